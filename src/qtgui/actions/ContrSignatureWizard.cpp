#include "actions/ContrSignatureWizard.h"

#include <QPushButton>
#include <QStackedWidget>

#include "actions/ContrSignResultWizardPage.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/SelectFilesWizardPage.h"
#include "documents/VerifyResultWizardPage.h"
#include "engine/MrvGuiCtx.h"
#include "settings/SettingsSignatureDialog.h"

ContrSignatureWizard::ContrSignatureWizard(QWidget* parent) : MorvelanAbstractActionWizard(parent)
{
  // The pages' trees follow the engine's operation from their first use.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->opType = MRV_OP_COUNTERSIGN;
  QtGuiSignDialogButtonBox* box = buttonBox();
  QStackedWidget* stack = pages();

  selectFilePage = new SelectFilesWizardPage(nullptr);
  selectFilePage->setObjectName(QStringLiteral("selectFilePage"));
  selectFilePage->wizardKind = 2;
  selectFilePage->setFileFilterList(SelectFilesWizardPage::buildFileFilter(true, false));
  stack->addWidget(selectFilePage);  // current now: initialised, initializePage(0)

  verifyResultPage = new VerifyResultWizardPage(nullptr);
  verifyResultPage->setObjectName(QStringLiteral("verifyResultPage"));
  stack->addWidget(verifyResultPage);

  contrResultPage = new ContrSignResultWizardPage(nullptr);
  contrResultPage->setObjectName(QStringLiteral("contrResultPage"));
  stack->addWidget(contrResultPage);

  setActionTitle(tr("Składanie kontrasygnaty"));
  setActionIcon(QStringLiteral(":/images/images/kontr.png"));
  selectFilePage->setGroupBoxText(tr("Lista plików"));
  verifyResultPage->setGroupBoxText(tr("Weryfikacja zakończona"));
  selectFilePage->wizardKind = 2;
  verifyResultPage->wizardKind = 2;
  box->verifyButton->setText(tr("&Dalej >"));

  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->opType = MRV_OP_COUNTERSIGN;
    mrvGuiCtx->prepareProfile(false);
  }
  selectFilePage->initCustomComponents();

  for (QtGuiSignDialogButtonBox::ButtonType type :
       {QtGuiSignDialogButtonBox::Close, QtGuiSignDialogButtonBox::Options, QtGuiSignDialogButtonBox::Next}) {
    box->setButtonEnabled(type, false);
    box->setButtonVisible(type, false);
  }
  box->setButtonVisible(QtGuiSignDialogButtonBox::Verify, true);
  box->setButtonEnabled(QtGuiSignDialogButtonBox::Verify, true);
  box->setButtonVisible(QtGuiSignDialogButtonBox::Cancel, true);
  box->setButtonEnabled(QtGuiSignDialogButtonBox::Cancel, true);

  connect(box->verifyButton, &QPushButton::clicked, selectFilePage, &SelectFilesWizardPage::startVerify);
  connect(selectFilePage, &BasicTypeWizardPage::tasksFinished, this, &MorvelanAbstractActionWizard::nextPage);
  connect(verifyResultPage, &BasicTypeWizardPage::tasksFinished, this, &MorvelanAbstractActionWizard::nextPage);
  connect(selectFilePage, &BasicTypeWizardPage::resultSet, verifyResultPage, &BasicTypeWizardPage::setResult);
  connect(verifyResultPage, &BasicTypeWizardPage::resultSet, contrResultPage, &BasicTypeWizardPage::setResult);
  connect(selectFilePage, &BasicTypeWizardPage::resultClear, verifyResultPage, &BasicTypeWizardPage::clearResult);
  connect(verifyResultPage, &BasicTypeWizardPage::resultClear, contrResultPage, &BasicTypeWizardPage::clearResult);
  connect(contrResultPage, &BasicTypeWizardPage::userDataDelete, verifyResultPage,
          &VerifyResultWizardPage::deleteUserData);
  connect(verifyResultPage, &BasicTypeWizardPage::userDataDelete, verifyResultPage,
          &VerifyResultWizardPage::deleteUserData);
}

ContrSignatureWizard::~ContrSignatureWizard()
{
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->resetGuiContext();
    mrvGuiCtx->deinit(false);
  }
  Pkcs11Utils::Instance().deinitLibrary();
}

void ContrSignatureWizard::addFileList(const QStringList& paths) { selectFilePage->addFileList(paths); }

void ContrSignatureWizard::setRejected() { done(0); }

void ContrSignatureWizard::initializePage(int idx)
{
  // Called while the first page is added: the pages after it do not exist yet.
  QtGuiSignDialogButtonBox* box = buttonBox();
  switch (idx) {
    case 0:
      box->setButtonVisible(QtGuiSignDialogButtonBox::Close, false);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Options, false);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Next, false);
      break;
    case 1:
      box->verifyButton->setText(tr("Dodaj kontrasygnatę"));
      box->setButtonVisible(QtGuiSignDialogButtonBox::Close, true);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Close, true);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Cancel, false);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Cancel, false);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Options, true);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Options, true);
      disconnect(box->verifyButton, &QPushButton::clicked, nullptr, nullptr);
      connect(box->optionsButton, &QPushButton::clicked, this, &ContrSignatureWizard::showOptionsDialog,
              Qt::UniqueConnection);
      connect(box->verifyButton, &QPushButton::clicked, verifyResultPage, &VerifyResultWizardPage::startCountersing);
      break;
    case 2:
      box->setButtonVisible(QtGuiSignDialogButtonBox::Verify, false);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Verify, false);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Close, true);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Close, true);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Cancel, false);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Cancel, false);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Options, false);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Options, false);
      for (QPushButton* button : {box->verifyButton, box->optionsButton, box->cancelButton, box->nextButton})
        disconnect(button, &QPushButton::clicked, nullptr, nullptr);
      break;
    default:
      break;
  }
}

void ContrSignatureWizard::showOptionsDialog()
{
  SettingsSignatureDialog dialog(false, nullptr);
  dialog.showOptionsFormatPodpisu(false, false);
  dialog.showOptionsFormatRozszerzeniaPodpisu(false, false);
  dialog.showOptionsRodzajZobowiazania(true, true);
  (void)dialog.exec();
}
