/*
 * Takes the adding of signatures from the file list to the result view. The constructor readies
 * the shared engine context; startAction() turns the listed paths into tasks and badFiles,
 * authenticates when there is something to sign, and starts the queue. A check that fails ends the
 * start before any processing and leaves the dialog open. The two display methods switch to the
 * end view, one for a finished run and one for an interrupted run.
 */
#include "actions/DialogAddSignature.h"

#include <QMetaObject>

#include "actions/MorvelanActionThreads.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSelectedFilesTreeWidgetItem.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "settings/SettingsSignatureDialog.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "ui_MorvelanAbstractActionDialog.h"

DialogAddSignature::DialogAddSignature(QWidget* parent) : MorvelanAbstractActionDialog(parent)
{
  setActionTitle(tr("Dodawanie podpisu"));
  setActionIcon(QStringLiteral(":/images/images/dodaj_podpis.svg"));
  setOptionsAvailable(true);
  setSelectedFilesTitle(tr("Lista plików"));
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->opType = MRV_OP_ADD_SIGNATURE;
  // Without a profile or a session there is nothing to add a signature
  // with; the engine has told the user why.
  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init()) {
    // Queued, because the object is still being constructed: the close runs once control is back
    // in the event loop. The return below skips the set-up of the custom components.
    QMetaObject::invokeMethod(this, "close", Qt::QueuedConnection);
    return;
  }
  initCustomComponents();
  setToolButtonVisible(MVToolBar::AddAttachments, false);
  setToolButtonEnabled(MVToolBar::AddAttachments, false);
}

DialogAddSignature::~DialogAddSignature() = default;

QString DialogAddSignature::createFileFilter()
{
  return tr("Pliki z podpisami") + QStringLiteral(" (*.pem *.sig *.xades *.p7s *.eml *.xml)") +
         QStringLiteral(";;") + tr("Wszystkie pliki (*.*)");
}

void DialogAddSignature::startAction()
{
  const QStringList paths = ui->selectedFilesTreeWidget->topLevelPaths();
  if (paths.isEmpty()) {
    MorvelanMessageBox box;
    box.setText(tr("Nie wskazano żadnych plików."));
    box.exec();
    return;
  }
  if (mrvGuiCtx == nullptr)
    return;
  // The profile type is tested first, so the card is checked only with a PKCS#11 profile; any
  // result but 0 ends the start before tasks are built.
  if (mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11 &&
      Pkcs11Utils::Instance().checkCard(mrvGuiCtx->getPkcs11LibraryList()) != 0)
    return;
  if (!mrvGuiCtx->buildTaskList(MRV_OP_ADD_SIGNATURE, paths, tasks, badFiles))
    return;
  // Every file rejected: the results show the rejections, no PIN is asked.
  if (!tasks.empty()) {
    // Evaluated left to right: the certificate is checked only after a successful authentication,
    // and a failure of either ends the start.
    if (!mrvGuiCtx->auth(true, false, true, true, true, false, nullptr) || !mrvGuiCtx->checkSigningCertificate())
      return;
    setActionThreadFactory(new MorvelanAddSignatureThreadFactory);
  }
  displayResultForBadParams();
  startTaskProcessing(tr("Dodawanie podpisu :"));
}

void DialogAddSignature::showOptionsDialog()
{
  SettingsSignatureDialog dialog(false, nullptr);
  dialog.showOptionsFormatPodpisu(false, false);
  dialog.showOptionsFormatRozszerzeniaPodpisu(false, false);
  dialog.showOptionsRodzajZobowiazania(true, true);
  // What the user accepts, the settings page stores itself.
  (void)dialog.exec();
}

void DialogAddSignature::displayCancelResults()
{
  cancelTaskExceution();
  switchToActionEndView(true);
  setSelectedFilesTitle(tr("Przerwano operację dodawania podpisu"));
}

void DialogAddSignature::displayResults()
{
  switchToActionEndView(true);
  setSelectedFilesTitle(tr("Zakończono operację dodawania podpisu"));
}
