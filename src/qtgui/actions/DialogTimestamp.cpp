/*
 * Takes time stamping from the file list to the result view. The constructor only records the
 * operation type in the shared engine context and sets up the view, so the dialog opens without a
 * session. startAction() then opens the session, authenticates, sorts the paths into tasks and
 * badFiles and starts the queue; a step that fails returns with the dialog still open.
 */
#include "actions/DialogTimestamp.h"

#include "actions/MorvelanActionThreads.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiSelectedFilesTreeWidgetItem.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "ui_MorvelanAbstractActionDialog.h"

// The dialog's texts belong to the QObject context, all but its file filter.

DialogTimestamp::DialogTimestamp(QWidget* parent) : MorvelanAbstractActionDialog(parent)
{
  setActionTitle(QObject::tr("Znakowanie czasem"));
  setActionIcon(QStringLiteral(":/images/images/czas.svg"));
  setOptionsAvailable(false);
  setSelectedFilesTitle(QObject::tr("Lista plików"));
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->opType = MRV_OP_TIMESTAMP;
  initCustomComponents();
  setToolButtonVisible(MVToolBar::AddAttachments, false);
  setToolButtonEnabled(MVToolBar::AddAttachments, false);
}

DialogTimestamp::~DialogTimestamp() = default;

QString DialogTimestamp::createFileFilter()
{
  return tr("Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)") + QStringLiteral(";;") +
         tr("Pliki XML (*.xml)") + QStringLiteral(";;") + tr("Wszystkie pliki (*.*)");
}

void DialogTimestamp::startAction()
{
  const QStringList paths = ui->selectedFilesTreeWidget->topLevelPaths();
  if (paths.isEmpty()) {
    MorvelanMessageBox box;
    box.setText(QObject::tr("Nie wskazano żadnych plików."));
    box.exec();
    return;
  }
  if (mrvGuiCtx == nullptr)
    return;
  if (mrvGuiCtx->profileType == MRVPROFILE_TYPE_PKCS11 &&
      Pkcs11Utils::Instance().checkCard(mrvGuiCtx->getPkcs11LibraryList()) != 0)
    return;
  // The constructor does not call init(), so a session that cannot be opened shows up here, after
  // the file list and the card have been checked.
  if (!mrvGuiCtx->init())
    return;
  // Unlike adding a signature, the user authenticates before the files are
  // looked at.
  if (!mrvGuiCtx->auth(true, false, true, true, true, false, nullptr) || !mrvGuiCtx->checkSigningCertificate())
    return;
  // Fills both lists: tasks for the queue, badFiles for the rejected paths. When this succeeds
  // with every file rejected, the run still goes on, and the user has already authenticated by
  // then.
  if (!mrvGuiCtx->buildTaskList(MRV_OP_TIMESTAMP, paths, tasks, badFiles))
    return;
  setActionThreadFactory(new MorvelanTimestampThreadFactory);
  displayResultForBadParams();
  startTaskProcessing(QObject::tr("Znakowanie czasem :"));
}

void DialogTimestamp::displayResults()
{
  switchToActionEndView(true);
  setSelectedFilesTitle(QObject::tr("Zakończono operację znakowania czasem"));
}

void DialogTimestamp::displayCancelResults()
{
  cancelTaskExceution();
  switchToActionEndView(true);
  setSelectedFilesTitle(QObject::tr("Przerwano operację znakowania czasem"));
}
