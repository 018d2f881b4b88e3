#include "documents/SelectFilesWizardPage.h"

#include <QFileInfo>
#include <QIcon>
#include <QTabWidget>
#include <QTreeWidgetItem>

#include "actions/MorvelanActionThreads.h"
#include "cards/Pkcs11Utils.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ResultTree.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/profiles/mrvprofile_int.h"

SelectFilesWizardPage::SelectFilesWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  MVToolBar* bar = toolBar();
  connect(bar, &MVToolBar::signalRemoveAll, tree, &QtGuiSelectedFilesTreeWidget::onRemoveAllAction);
  connect(bar, &MVToolBar::signalAddFolder, tree, &QtGuiSelectedFilesTreeWidget::onAddFolderAction);
  connect(bar, &MVToolBar::signalAddFiles, tree, &QtGuiSelectedFilesTreeWidget::onAddFileAction);
  connect(bar, &MVToolBar::signalRemoveFile, tree, &QtGuiSelectedFilesTreeWidget::onRemoveFileAction);
  connect(bar, &MVToolBar::signalDocumentView, tree, &QtGuiSelectedFilesTreeWidget::viewDocument);
  // The workers of this page's runs post their events here.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->eventReceiver = this;
  bar->createToolButtons({MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile, MVToolBar::RemoveAll,
                          MVToolBar::DocumentView, MVToolBar::Help});
  tree->setFileFilterString(buildFileFilter(true, false).join(QStringLiteral(";;")));
}

QStringList SelectFilesWizardPage::buildFileFilter(bool signatureFiles, bool withPdf)
{
  QStringList filters;
  if (signatureFiles && withPdf)
    filters << tr("Pliki z podpisami") + QStringLiteral(" (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice *.pdf *.xml)");
  else if (signatureFiles)
    filters << tr("Pliki z podpisami") + QStringLiteral(" (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice *.xml)");
  if (signatureFiles && withPdf)
    filters << tr("Dokumenty pdf (*.pdf)");
  if (signatureFiles)
    filters << tr("Dokumenty xml (*.xml)");
  filters << tr("Wszystkie pliki (*.*)");
  return filters;
}

void SelectFilesWizardPage::setFileFilterList(const QStringList& filters)
{
  filesTree()->setFileFilterString(filters.join(QStringLiteral(";;")));
}

void SelectFilesWizardPage::addFileList(const QStringList& paths)
{
  QStringList files;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir())
      filesTree()->folderAdded(path);
    else
      files.append(path);
  }
  if (!files.isEmpty())
    filesTree()->filesAdded(files);
}

void SelectFilesWizardPage::initCustomComponents()
{
  filesTree()->initCustomComponenets();
  // A counter-signature is written beside its input: no output folder.
  const bool folders = wizardKind != 2 && (mrvGuiCtx == nullptr || mrvGuiCtx->opType != MRV_OP_COUNTERSIGN);
  optionsTab()->setVisible(folders);
  optionsTab()->setEnabled(folders);
  outputFolder()->setVisible(folders);
  outputFolder()->setEnabled(folders);
  if (folders)
    outputFolder()->initCustomComponenets();
  setToolButtonVisible(MVToolBar::DocumentView, true);
  setToolButtonEnabled(MVToolBar::DocumentView, true);
  // Until the result page clears it, a counter-signature worker on a card
  // profile asks no PIN: this is the verification stage.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->fromVerifyWizard = true;
}

SelectFilesWizardPage::VerifyAuthSteps SelectFilesWizardPage::verifyAuthSteps(int profileType, bool verifyAskPin,
                                                                            bool askForCard, bool forcePin,
                                                                            bool keyFileOpened)
{
  VerifyAuthSteps steps;
  const bool card = profileType == MRVPROFILE_TYPE_PKCS11;
  steps.checkCard = card && (verifyAskPin || askForCard || forcePin);
  // A verification needs no private key. A key file's configuration record
  // (the profile's trust points) is protected by the file's password only,
  // so its password is asked until the session has opened the file once; a
  // card asks when the settings say so.
  const bool keyFile = profileType == MRVPROFILE_TYPE_PKCS12;
  steps.askPin = (keyFile && !keyFileOpened) || forcePin || (card && verifyAskPin);
  return steps;
}

bool SelectFilesWizardPage::prepareVerification(const QStringList& paths)
{
  const ConfManager* settings = mrvGuiCtx->settings;
  auto steps = [&] {
    return verifyAuthSteps(mrvGuiCtx->profileType, settings != nullptr && settings->GuiVerifyAskPin != 0,
                           settings != nullptr && settings->GuiAllwaysAskForCard != 0, forceVerifyAskPin,
                           mrvKeyFileOpenedInt(mrvGuiCtx->ctx));
  };
  if (steps().checkCard && Pkcs11Utils::Instance().checkCard(mrvGuiCtx->getPkcs11LibraryList()) != 0)
    return false;
  if (!mrvGuiCtx->init())
    return false;
  (void)mrvGuiCtx->updateVerifyTime();
  if (!mrvGuiCtx->buildTaskList(mrvGuiCtx->opType, paths, tasks, badFiles))
    return false;
  // A session authenticated for sealing does not carry a verification.
  mrvGuiCtx->clearSealAuthentication();
  // Asked of the session's context once it exists.
  return mrvGuiCtx->auth(steps().askPin, true, true, true, true, false, nullptr);
}

void SelectFilesWizardPage::startVerify()
{
  const QStringList paths = filesTree()->topLevelPaths();
  if (paths.isEmpty()) {
    MorvelanMessageBox box;
    box.setText(tr("Nie wskazano żadnych plików."));
    box.exec();
    return;
  }
  if (mrvGuiCtx == nullptr || isRunning())
    return;
  if (wizardKind != 2 && !outputFolder()->acceptSettings())
    return;
  // The reasons of the files refused below are theirs alone, not a failure
  // text the core kept from before.
  ZirizTextBuffer::getInstance()->setZirizTxt("");
  const MrvOpType op = wizardKind == 2 ? MRV_OP_COUNTERSIGN : mrvGuiCtx->opType;
  if (wizardKind == 2) {
    // The counter-signatures authenticate on the next page: a session left
    // authenticated for sealing must not stand in for their signing PIN.
    mrvGuiCtx->clearSealAuthentication();
    if (!mrvGuiCtx->buildTaskList(op, paths, tasks, badFiles))
      return;
  } else if (!prepareVerification(paths)) {
    return;
  }
  // The verification of the counter-signature wizard asks no PIN: the
  // engine knows the run by this flag.
  mrvGuiCtx->fromVerifyWizard = true;
  setActionThreadFactory(new MorvelanVerifyThreadFactory);
  // Each result keeps its file's place in the list, so that the results
  // are shown in the order of the files (refused ones come first, and tasks
  // that waited for their documents last).
  const auto placeOf = [&paths](const QString& path) { return static_cast<std::int32_t>(paths.indexOf(path)); };
  for (const QSharedPointer<MVTaskParam>& task : tasks)
    task->fileOrder = placeOf(task->input);
  // The next page shows this run only; refused files reach it as failed
  // results.
  Q_EMIT resultClear();
  for (const MVBadFileParam& bad : badFiles) {
    QSharedPointer<MVTaskParam> task(new MVTaskParam(op));
    task->input = bad.path;
    task->fileOrder = placeOf(bad.path);
    MVResultEvent refused;
    refused.task = task;
    if (wizardKind == 2) {
      refused.addResult(bad.code, QString(), MRV_OP_VERIFY, true);
    } else {
      refused.addResult(bad.code, QString(), op, true);
      // The detached document of another chosen file is no failure of its own.
      auto* row = new QTreeWidgetItem(QtGuiSelectedFilesTreeWidget::SignedFileItem);
      row->setText(0, bad.path);
      row->setIcon(0, QIcon(bad.code == 208 ? QStringLiteral(":/images/images/doc_yellow.png")
                                            : QStringLiteral(":/images/images/doc_red.png")));
      auto* reason = new QTreeWidgetItem(row, 0);
      reason->setText(0, bad.code == 208 ? mrvGuiCtx->getErrorText(bad.code)
                                         : mrvGuiCtx->verifyFailureText(bad.path, bad.code, bad.cause));
      if (bad.code != 208)
        row->setData(0, resulttree::FailureCauseRole, mrvGuiCtx->verifyFailureCause(bad.code, bad.cause));
      refused.treeItem = row;
    }
    Q_EMIT resultSet(refused);
  }
  badFiles.clear();
  runTasks(tr("Weryfikowanie podpisów :"));
}
