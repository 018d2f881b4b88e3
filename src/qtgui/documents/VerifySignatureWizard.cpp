#include "documents/VerifySignatureWizard.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

#include <algorithm>

#include "actions/ConvertLongEndWizardPage.h"
#include "actions/ConvertLongStartWizardPage.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/SelectFilesWizardPage.h"
#include "documents/VerifyResultWizardPage.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"

namespace {

void showButton(QtGuiSignDialogButtonBox* box, QtGuiSignDialogButtonBox::ButtonType type, bool shown)
{
  box->setButtonVisible(type, shown);
  box->setButtonEnabled(type, shown);
}

}  // namespace

VerifySignatureWizard::VerifySignatureWizard(MrvOpType op, QWidget* parent) : MorvelanAbstractActionWizard(parent)
{
  archiveMode = false;
  // A failed profile does not stop the wizard: the engine has told the user,
  // and its initialisation refuses the verification later.
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->opType = op;
    (void)mrvGuiCtx->prepareProfile(false);
  }
  QtGuiSignDialogButtonBox* box = buttonBox();
  QStackedWidget* stack = pages();

  selectFilePage = new SelectFilesWizardPage(nullptr);
  selectFilePage->setObjectName(QStringLiteral("selectFilePage"));
  selectFilePage->wizardKind = 1;
  selectFilePage->setFileFilterList(SelectFilesWizardPage::buildFileFilter(true, true));
  stack->addWidget(selectFilePage);  // current now: initialised, initializePage(0)

  verifyResultPage = new VerifyResultWizardPage(nullptr);
  verifyResultPage->setObjectName(QStringLiteral("verifyResultPage"));
  stack->addWidget(verifyResultPage);

  convertLongStartPage = new ConvertLongStartWizardPage(nullptr);
  convertLongStartPage->setObjectName(QStringLiteral("convertLongStartPage"));
  stack->addWidget(convertLongStartPage);

  convertLongEndPage = new ConvertLongEndWizardPage(nullptr);
  convertLongEndPage->setObjectName(QStringLiteral("convertLongEndPage"));
  stack->addWidget(convertLongEndPage);

  // The stack keeps its pages in z-order; the file page goes first, so that
  // a look-up of the wizard's file list by its name finds this page's list,
  // not a result list of a later page.
  selectFilePage->lower();

  setActionIcon(QStringLiteral(":/images/images/weryfikuj.png"));
  selectFilePage->setGroupBoxText(tr("Lista plików"));
  selectFilePage->wizardKind = 1;
  verifyResultPage->setGroupBoxText(tr("Weryfikacja zakończona"));
  verifyResultPage->wizardKind = 1;
  // The tool bar and the output folders of the file page, for this wizard.
  selectFilePage->initCustomComponents();

  for (QtGuiSignDialogButtonBox::ButtonType type :
       {QtGuiSignDialogButtonBox::Close, QtGuiSignDialogButtonBox::Options, QtGuiSignDialogButtonBox::Next})
    showButton(box, type, false);

  connect(selectFilePage, &BasicTypeWizardPage::resultSet, verifyResultPage, &BasicTypeWizardPage::setResult);
  connect(selectFilePage, &BasicTypeWizardPage::resultClear, verifyResultPage, &BasicTypeWizardPage::clearResult);
  connect(verifyResultPage, &BasicTypeWizardPage::userDataDelete, verifyResultPage,
          &VerifyResultWizardPage::deleteUserData);
  connect(box->verifyButton, &QPushButton::clicked, selectFilePage, &SelectFilesWizardPage::startVerify);
  connect(selectFilePage, &BasicTypeWizardPage::tasksFinished, this, &MorvelanAbstractActionWizard::nextPage);
  connect(verifyResultPage, &VerifyResultWizardPage::verifiedFilesListSet, convertLongStartPage,
          &ConvertLongStartWizardPage::setFiles);
  connect(convertLongStartPage, &BasicTypeWizardPage::resultSet, convertLongEndPage,
          &BasicTypeWizardPage::setResult);
  connect(convertLongStartPage, &BasicTypeWizardPage::resultClear, convertLongEndPage,
          &BasicTypeWizardPage::clearResult);

  // Wide enough by default for the widest page's tool bar in the window's
  // language (the result page's, with every action, needs more than the
  // wizards' usual width), so that no action hides behind the bar's
  // extension menu; never wider than the desktop. The stack's own hint
  // follows its current page only: each page is asked.
  ensurePolished();
  int wide = std::max(width(), sizeHint().width());
  for (int i = 0; i < stack->count(); ++i)
    wide = std::max(wide, stack->widget(i)->sizeHint().width());
  if (QScreen* screen = QGuiApplication::primaryScreen())
    wide = std::min(wide, screen->availableGeometry().width() - 40);
  if (wide > width())
    resize(wide, height());
}

VerifySignatureWizard::~VerifySignatureWizard()
{
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->resetGuiContext();
    mrvGuiCtx->deinit(false);
  }
  Pkcs11Utils::Instance().deinitLibrary();
}

bool VerifySignatureWizard::getVerifiedList(QStringList& list)
{
  verifyResultPage->getVerifiedFilesList(list);
  return true;
}

void VerifySignatureWizard::addFileList(const QStringList& paths) { selectFilePage->addFileList(paths); }

void VerifySignatureWizard::setForceVerifyAskPin(bool force) { selectFilePage->setForceVerifyAskPin(force); }

void VerifySignatureWizard::setAccepted()
{
  QStringList list;
  (void)getVerifiedList(list);
  if (list.isEmpty()) {
    MorvelanMessageBox box(QMessageBox::Critical, appDisplayName(),
                           tr("Żaden z podpisów nie został poprawnie zweryfikowany.\nPrzekształcone do postaci LONG "
                              "mogą zostać tylko poprawnie zweryfikowane podpisy."),
                           QMessageBox::Ok);
    box.exec();
  }
  done(1);
}

void VerifySignatureWizard::setRejected() { done(0); }

void VerifySignatureWizard::initializePage(int idx)
{
  // Called while the first page is added: the pages after it do not exist yet.
  QtGuiSignDialogButtonBox* box = buttonBox();
  const MrvOpType op = mrvGuiCtx != nullptr ? mrvGuiCtx->opType : MRV_OP_VERIFY;
  switch (idx) {
    case 0:
      setActionTitle(op == MRV_OP_DECRYPT_VERIFY ? tr("Odszyfruj i zweryfikuj") : tr("Weryfikacja podpisu"));
      break;
    case 1:
      box->verifyButton->setText(tr("Utwórz postać LONG"));
      box->nextButton->setText(tr("Utwórz postać archiwalną"));
      showButton(box, QtGuiSignDialogButtonBox::Close, true);
      showButton(box, QtGuiSignDialogButtonBox::Cancel, false);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Verify, true);
      box->setButtonVisible(QtGuiSignDialogButtonBox::Next, true);
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Verify, verifyResultPage->canConvertToLongForm());
      box->setButtonEnabled(QtGuiSignDialogButtonBox::Next, verifyResultPage->canAddArchive());
      // A decrypted file is no signature to extend.
      if (op == MRV_OP_DECRYPT_VERIFY) {
        showButton(box, QtGuiSignDialogButtonBox::Verify, false);
        showButton(box, QtGuiSignDialogButtonBox::Next, false);
      }
      disconnect(box->verifyButton, &QPushButton::clicked, nullptr, nullptr);
      disconnect(box->nextButton, &QPushButton::clicked, nullptr, nullptr);
      connect(box->verifyButton, &QPushButton::clicked, this, &VerifySignatureWizard::nextPageLongForm);
      connect(box->nextButton, &QPushButton::clicked, this, &VerifySignatureWizard::nextPageArchiveForm);
      connect(verifyResultPage, &BasicTypeWizardPage::tasksFinished, this, &MorvelanAbstractActionWizard::nextPage,
              Qt::UniqueConnection);
      break;
    case 2:
      showButton(box, QtGuiSignDialogButtonBox::Close, true);
      if (archiveMode) {
        if (mrvGuiCtx != nullptr)
          mrvGuiCtx->opType = MRV_OP_ADD_ARCHIVE;
        showButton(box, QtGuiSignDialogButtonBox::Verify, false);
        setActionTitle(tr("Dodawanie postaci archiwalnej"));
      } else {
        if (mrvGuiCtx != nullptr)
          mrvGuiCtx->opType = MRV_OP_ADD_LONG;
        showButton(box, QtGuiSignDialogButtonBox::Next, false);
        setActionTitle(tr("Przekształcanie do postaci LONG"));
      }
      convertLongStartPage->archiveForm = archiveMode;
      convertLongEndPage->archiveForm = archiveMode;
      setActionIcon(QStringLiteral(":/images/images/long.png"));
      convertLongStartPage->setGroupBoxText(tr("Lista plików z podpisami"));
      disconnect(box->verifyButton, &QPushButton::clicked, nullptr, nullptr);
      disconnect(box->nextButton, &QPushButton::clicked, nullptr, nullptr);
      // Only one of the two shows; either starts the conversion.
      connect(box->verifyButton, &QPushButton::clicked, convertLongStartPage,
              &ConvertLongStartWizardPage::startConversion);
      connect(box->nextButton, &QPushButton::clicked, convertLongStartPage,
              &ConvertLongStartWizardPage::startConversion);
      connect(convertLongStartPage, &BasicTypeWizardPage::tasksFinished, this,
              &MorvelanAbstractActionWizard::nextPage, Qt::UniqueConnection);
      break;
    case 3:
      showButton(box, QtGuiSignDialogButtonBox::Close, true);
      showButton(box, QtGuiSignDialogButtonBox::Verify, false);
      showButton(box, QtGuiSignDialogButtonBox::Next, false);
      disconnect(box->verifyButton, &QPushButton::clicked, nullptr, nullptr);
      disconnect(box->nextButton, &QPushButton::clicked, nullptr, nullptr);
      convertLongEndPage->setGroupBoxText(archiveMode ? tr("Zakończono dodawanie postaci archiwalnej")
                                                      : tr("Zakończono konwertowanie do postaci LONG"));
      break;
    default:
      break;
  }
}

void VerifySignatureWizard::nextPageArchiveForm()
{
  archiveMode = true;
  convertLongStartPage->archiveForm = true;
  convertLongEndPage->archiveForm = true;
  verifyResultPage->startSelectConversionFiles();
}

void VerifySignatureWizard::nextPageLongForm()
{
  archiveMode = false;
  convertLongStartPage->archiveForm = false;
  convertLongEndPage->archiveForm = false;
  verifyResultPage->startSelectConversionFiles();
}
