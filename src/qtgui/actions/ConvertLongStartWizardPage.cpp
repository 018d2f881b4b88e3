#include "actions/ConvertLongStartWizardPage.h"

#include <QTabWidget>
#include <QTreeWidgetItem>

#include <memory>

#include "actions/MorvelanActionThreads.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"

ConvertLongStartWizardPage::ConvertLongStartWizardPage(QWidget* parent) : BasicTypeWizardPage(parent)
{
  initCustomComponents();
}

void ConvertLongStartWizardPage::initCustomComponents()
{
  BasicTypeWizardPage::initCustomComponents();
  filesTree()->setAcceptDrops(false);
  toolBar()->hide();
  optionsTab()->hide();
  optionsTab()->setEnabled(false);
}

void ConvertLongStartWizardPage::setFiles(QStringList& fileList) { files = fileList; }

void ConvertLongStartWizardPage::displayResults()
{
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (const QString& path : files) {
    auto* item = new QTreeWidgetItem(tree);
    item->setText(0, path);
    item->setSizeHint(0, QSize(40, 20));
    item->setCheckState(0, Qt::Checked);
  }
  tree->expandAll();
  tree->repaint();
}

void ConvertLongStartWizardPage::startConversion()
{
  QStringList paths;
  QtGuiSelectedFilesTreeWidget* tree = filesTree();
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = tree->topLevelItem(i);
    if (item->checkState(0) == Qt::Checked && !item->text(0).isEmpty())
      paths.append(item->text(0));
  }
  if (paths.isEmpty()) {
    MorvelanMessageBox box(QMessageBox::Information, appDisplayName(),
                           tr("Nie wybrano żadnego dokumentu."), QMessageBox::Ok);
    box.exec();
    return;
  }
  if (mrvGuiCtx == nullptr || isRunning())
    return;

  // A fresh session: the archive form signs its time-stamp request and asks
  // the PIN, the LONG form only verifies.
  (void)mrvGuiCtx->deinit(false);
  if (!mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init() ||
      !mrvGuiCtx->auth(archiveForm, !archiveForm, true, true, true, false, nullptr))
    return;
  // Both forms are built as LONG tasks; the worker decides what is done.
  if (!mrvGuiCtx->buildTaskList(MRV_OP_ADD_LONG, paths, tasks, badFiles))
    return;

  // The end page shows this run only; refused files reach it as failed
  // results, each with the engine's reason under its path.
  Q_EMIT resultClear();
  const MrvOpType op = mrvGuiCtx->opType;
  for (const MVBadFileParam& bad : badFiles) {
    QSharedPointer<MVTaskParam> task(new MVTaskParam(op));
    task->input = bad.path;
    MVResultEvent refused;
    refused.task = task;
    refused.addResult(bad.code, QString(), op, true);
    auto* row = new QTreeWidgetItem(QtGuiSelectedFilesTreeWidget::SignedFileItem);
    row->setText(0, bad.path);
    auto* reason = new QTreeWidgetItem(row, 0);
    reason->setText(0, mrvGuiCtx->getErrorText(bad.code));
    refused.treeItem = row;
    Q_EMIT resultSet(refused);
  }
  badFiles.clear();

  if (archiveForm)
    setActionThreadFactory(new ActionThreadAddArchiveFormFactory);
  else
    setActionThreadFactory(new MorvelanConvertToLongThreadFactory);
  const bool queued = !tasks.empty();
  runTasks(archiveForm ? tr("Dodawanie postaci archiwalnej :") : tr("Konwertowanie do postaci LONG :"));
  // runTasks reports the end of a run that finished (or had nothing to do);
  // a cancelled run ends here, once its progress dialog has closed, so that
  // the wizard still moves to the end page.
  if (queued && runProgressDialog() != nullptr) {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(runProgressDialog(), &QtGuiProgressDialog::tasksExecutionCompleted, this, [this, once] {
      disconnect(*once);
      if (cancelled)
        Q_EMIT tasksFinished();
    });
  }
}
