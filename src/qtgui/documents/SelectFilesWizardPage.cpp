#include "documents/SelectFilesWizardPage.h"

#include <QFileInfo>
#include <QTabWidget>

#include "actions/MorvelanActionThreads.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/MorvelanMessageBox.h"

SelectFilesWizardPage::SelectFilesWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  filesTree()->setFileFilterString(buildFileFilter(true, false).join(QStringLiteral(";;")));
}

QStringList SelectFilesWizardPage::buildFileFilter(bool signatureFiles, bool withPdf)
{
  QStringList filters;
  if (signatureFiles) {
    QString patterns = QStringLiteral("*.pem *.sig *.xades *.p7s *.eml *.asics *.asice *.xml");
    if (withPdf)
      patterns += QStringLiteral(" *.pdf");
    filters << tr("Pliki z podpisami (%1)").arg(patterns);
  }
  filters << tr("Dokumenty xml (*.xml)");
  if (withPdf)
    filters << tr("Dokumenty pdf (*.pdf)");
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
  BasicTypeWizardPage::initCustomComponents();
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  MVToolBar* bar = toolBar();
  bar->createToolButtons({MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile, MVToolBar::RemoveAll,
                          MVToolBar::Separator, MVToolBar::DocumentView, MVToolBar::Help});
  disconnect(bar, nullptr, tree, nullptr);
  connect(bar, &MVToolBar::signalAddFiles, tree, &QtGuiSelectedFilesTreeWidget::onAddFileAction);
  connect(bar, &MVToolBar::signalAddFolder, tree, &QtGuiSelectedFilesTreeWidget::onAddFolderAction);
  connect(bar, &MVToolBar::signalRemoveFile, tree, &QtGuiSelectedFilesTreeWidget::onRemoveFileAction);
  connect(bar, &MVToolBar::signalRemoveAll, tree, &QtGuiSelectedFilesTreeWidget::onRemoveAllAction);
  connect(bar, &MVToolBar::signalDocumentView, tree, &QtGuiSelectedFilesTreeWidget::viewDocument);
  // A counter-signature is written beside its input: no output folder.
  const bool folders = wizardKind != 2;
  optionsTab()->setVisible(folders);
  optionsTab()->setEnabled(folders);
  if (folders)
    outputFolder()->initCustomComponenets();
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
  const MrvOpType op = wizardKind == 2 ? MRV_OP_COUNTERSIGN : mrvGuiCtx->opType;
  if (!mrvGuiCtx->buildTaskList(op, paths, tasks, badFiles))
    return;
  // The verification of the counter-signature wizard asks no PIN: the
  // engine knows the run by this flag.
  mrvGuiCtx->fromVerifyWizard = true;
  setActionThreadFactory(new MorvelanVerifyThreadFactory);
  // The next page shows this run only; refused files reach it as failed
  // results.
  Q_EMIT resultClear();
  for (const MVBadFileParam& bad : badFiles) {
    QSharedPointer<MVTaskParam> task(new MVTaskParam(op));
    task->input = bad.path;
    MVResultEvent refused;
    refused.task = task;
    refused.addResult(bad.code, QString(), MRV_OP_VERIFY, true);
    Q_EMIT resultSet(refused);
  }
  badFiles.clear();
  runTasks(tr("Weryfikacja podpisów :"));
}
