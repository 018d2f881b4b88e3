#include "actions/MorvelanAbstractActionDialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QHideEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QRunnable>
#include <QThreadPool>
#include <QTimer>

#include "actions/MVQuestionAnswer.h"
#include "actions/MorvelanAbstractActionQThread.h"
#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QuestionEvents.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ThreadHandoff.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/pinapi.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/WindowPlacement.h"
#include "ui_MorvelanAbstractActionDialog.h"

QPoint MorvelanAbstractActionDialog::m_lastDialogLocation(0, 0);

namespace {
// How long results and progress may wait to be shown: a batch of small files
// ends several tasks in that time, and each redraw of the tree lays out every
// row again.
constexpr int kRedrawIntervalMs = 100;
// How long closing the dialog waits at most for the tasks of a concurrent
// run, whose calls it cancels first.
constexpr int kCoreWaitMs = 30000;

bool isSuccess(int code) { return code >= 0 && code <= 10; }

// Runs a worker on the pool while the dialog may still hold it: the worker
// is deleted by whichever of the two lets it go last. What the GUI thread
// set up before the start is handed over as a worker's events are.
class WorkerRunnable : public QRunnable {
public:
  explicit WorkerRunnable(QSharedPointer<MorvelanAbstractActionQThread> w) : worker(std::move(w)) {}
  void run() override
  {
    threadhandoff::received();
    worker->run();
  }

private:
  QSharedPointer<MorvelanAbstractActionQThread> worker;
};
}  // namespace

MorvelanAbstractActionDialog::MorvelanAbstractActionDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_MorvelanAbstractActionDialog)
{
  // Only the window type: no further hints, and a parent does not turn the
  // dialog into a child widget.
  setWindowFlags(Qt::Dialog);
  ui->setupUi(this);
  setWindowTitle(appDisplayName());

  QtGuiSelectedFilesTreeWidget* tree = ui->selectedFilesTreeWidget;
  MVToolBar* bar = ui->mvFileToolbar;
  connect(bar, &MVToolBar::signalRemoveAll, tree, &QtGuiSelectedFilesTreeWidget::onRemoveAllAction);
  connect(bar, &MVToolBar::signalAddFolder, tree, &QtGuiSelectedFilesTreeWidget::onAddFolderAction);
  connect(bar, &MVToolBar::signalAddFiles, tree, &QtGuiSelectedFilesTreeWidget::onAddFileAction);
  connect(bar, &MVToolBar::signalRemoveFile, tree, &QtGuiSelectedFilesTreeWidget::onRemoveFileAction);
  connect(bar, &MVToolBar::signalAddAttachments, tree, &QtGuiSelectedFilesTreeWidget::onAddAttachmentAction);

  QtGuiSignDialogButtonBox* box = ui->buttonBox;
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(box->nextButton, &QPushButton::clicked, this, &MorvelanAbstractActionDialog::verifyBeforeActionStart);
  connect(this, &MorvelanAbstractActionDialog::statusSet, tree, &QtGuiSelectedFilesTreeWidget::appendResult);
  connect(box->optionsButton, &QPushButton::clicked, this, &MorvelanAbstractActionDialog::showOptionsDialog);
  connect(tree, &QtGuiSelectedFilesTreeWidget::treeItemSelected, this,
          &MorvelanAbstractActionDialog::onTreeItemSelectionChanged);

  switchToActionStartView();

  redrawTimer = new QTimer(this);
  redrawTimer->setSingleShot(true);
  redrawTimer->setInterval(kRedrawIntervalMs);
  connect(redrawTimer, &QTimer::timeout, this, &MorvelanAbstractActionDialog::showPendingUpdates);

  threadPool = QThreadPool::globalInstance();
  threadPool->setMaxThreadCount(4);
  startedTaskCount = 0;
  taskCount = 0;

  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->prepareProfile(false);
    mrvGuiCtx->eventReceiver = this;
  }

  showNormal();
  activateWindow();
  customAdjust();
}

MorvelanAbstractActionDialog::~MorvelanAbstractActionDialog()
{
  for (const std::unique_ptr<QEvent>& update : pendingUpdates)
    if (update->type() == MVResultEvent::kType)
      delete static_cast<MVResultEvent*>(update.get())->treeItem;
  pendingUpdates.clear();
  // A task stuck in a network wait is cancelled, so that the waits below end
  // at once; the bound stays as a last resort.
  for (MRVctx* core : taskCores)
    (void)mrvCancelPendingCalls(core, 1);
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->cancelWorkerCalls(true);
  // A clone may go only when no task uses it any more.
  if (!taskCores.empty() && (runningTasks == 0 || threadPool->waitForDone(kCoreWaitMs)))
    runningTasks = 0;
  releaseTaskCores();
  delete progressDialog;
  progressDialog = nullptr;
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->resetGuiContext();
    mrvGuiCtx->deinit(true);
  }
  delete actionThreadFactory;
}

void MorvelanAbstractActionDialog::setFileFilter(QString)
{
  ui->selectedFilesTreeWidget->setFileFilterString(createFileFilter());
}

void MorvelanAbstractActionDialog::setActionTitle(QString title) { ui->textLabel->setText(title); }

void MorvelanAbstractActionDialog::setActionIcon(QString path)
{
  const QPixmap image(path);
  ui->iconLabel->setPixmap(image.scaled(42, 42, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QString MorvelanAbstractActionDialog::createFileFilter()
{
  return QCoreApplication::translate("QDialog", "Wszystkie pliki (*.*)");
}

void MorvelanAbstractActionDialog::setSelectedFilesTitle(const QString& title)
{
  ui->selectedFilesGroupBox->setTitle(title);
}

void MorvelanAbstractActionDialog::setOptionsAvailable(bool available)
{
  ui->buttonBox->setOptionsAvailable(available);
}

void MorvelanAbstractActionDialog::setToolButtonEnabled(MVToolBar::ToolButtonType type, bool enabled)
{
  ui->mvFileToolbar->setToolButtonEnabled(type, enabled);
}

void MorvelanAbstractActionDialog::setToolButtonVisible(MVToolBar::ToolButtonType type, bool visible)
{
  ui->mvFileToolbar->setToolButtonVisible(type, visible);
}

void MorvelanAbstractActionDialog::initCustomComponents()
{
  ui->selectedFilesTreeWidget->initCustomComponenets();
  ui->outputFolderWidget->initCustomComponenets();
  ui->selectedFilesTreeWidget->setDialogParent(this);
  setOutputFolderVisibility();
  ui->selectedFilesTreeWidget->setFileFilterString(createFileFilter());
}

void MorvelanAbstractActionDialog::addFileList(const QStringList& paths)
{
  QStringList files;
  for (const QString& path : paths) {
    if (QFileInfo(path).isDir())
      ui->selectedFilesTreeWidget->folderAdded(path);
    else
      files.append(path);
  }
  if (!files.isEmpty())
    ui->selectedFilesTreeWidget->filesAdded(files);
}

void MorvelanAbstractActionDialog::setActionThreadFactory(MorvelanAbstractActionQThreadFactory* factory)
{
  if (factory == actionThreadFactory)
    return;
  delete actionThreadFactory;
  actionThreadFactory = factory;
}

void MorvelanAbstractActionDialog::startTaskProcessing(const QString& actionLabel)
{
  if (tasks.empty()) {
    displayResults();
    return;
  }
  delete progressDialog;
  progressDialog = new QtGuiProgressDialog(nullptr);
  progressDialog->setActionLabel(actionLabel);
  connect(this, &MorvelanAbstractActionDialog::progressSet, progressDialog, &QtGuiProgressDialog::selectProgress);
  connect(progressDialog, &QtGuiProgressDialog::tasksExecutionCompleted, this,
          &MorvelanAbstractActionDialog::displayResults);
  connect(progressDialog, &QtGuiProgressDialog::tasksExecutionCancelled, this,
          &MorvelanAbstractActionDialog::cancelTaskExceution);
  connect(this, &MorvelanAbstractActionDialog::processedFileName, progressDialog,
          &QtGuiProgressDialog::setFileNameLabel);
  taskCount = static_cast<double>(tasks.size());
  if (mrvGuiCtx != nullptr) {
    mrvGuiCtx->cancelRequested = false;
    mrvGuiCtx->cancelWorkerCalls(false);
  }
  releaseTaskCores();
  firstTaskSucceeded = false;
  runningTasks = 0;
  finishedTasks = 0;
  taskSlots = mrvGuiCtx != nullptr && actionThreadFactory != nullptr ? mrvGuiCtx->concurrentTaskSlots(tasks) : 1;
  holdColumnsForRun(true);
  progressDialog->show();
  ui->buttonBox->setButtonEnabled(QtGuiSignDialogButtonBox::Options, false);
  startTask();
}

void MorvelanAbstractActionDialog::holdColumnsForRun(bool hold)
{
  if (hold == runHoldsColumns)
    return;
  runHoldsColumns = hold;
  ui->selectedFilesTreeWidget->holdFittedColumns(hold);
}

void MorvelanAbstractActionDialog::startTask()
{
  if (tasks.empty()) {
    if (runningTasks == 0)
      hideProgressDialog();
    return;
  }
  if (actionThreadFactory == nullptr)
    return;
  // The first task alone (it may ask the PIN); then one on each spare clone.
  // Tasks that end together give their clones back before their progress
  // events come: the first of those events starts a task on each clone, and
  // the others find none spare and start nothing.
  const bool concurrent = !taskCores.empty();
  while (!tasks.empty() && (!concurrent || !spareCores.empty())) {
    QSharedPointer<MorvelanAbstractActionQThread> worker(actionThreadFactory->createQThread(this));
    if (worker.isNull())
      return;
    // The pool runs the worker through a runnable of its own, which it deletes.
    worker->setAutoDelete(false);
    QSharedPointer<MVTaskParam> task = tasks.front();
    tasks.pop_front();
    worker->setTaskParams(task);
    if (concurrent) {
      MRVctx* core = spareCores.back();
      spareCores.pop_back();
      worker->setCoreCtx(core);
      coreOfTask[task.data()] = core;
    } else {
      runningWorker = worker;
      actionThread = worker.data();
    }
    ++startedTaskCount;
    ++runningTasks;
    // The label names the task started last: at once when nothing waits to
    // be shown, else with the next redraw (a new text relays the progress
    // dialog out, which per task of a batch of small files costs a fifth of
    // the window's time).
    const QString name = task ? task->input : QString();
    if (pendingUpdates.empty() && !redrawTimer->isActive()) {
      fileNamePending = false;
      Q_EMIT processedFileName(name);
    } else {
      pendingFileName = name;
      fileNamePending = true;
      if (!redrawTimer->isActive())
        redrawTimer->start();
    }
    worker->setEstimatedTime(static_cast<double>(startedTaskCount * 100) / taskCount);
    {
      threadhandoff::Sending sending;
      threadPool->start(new WorkerRunnable(worker), 0);
    }
    if (!concurrent)
      break;
  }
}

bool MorvelanAbstractActionDialog::makeTaskCores()
{
  if (mrvGuiCtx == nullptr || mrvGuiCtx->ctx.session() == nullptr)
    return false;
  for (int i = 0; i < taskSlots; ++i) {
    MRVctx* core = nullptr;
    if (mrvCloneCtx(mrvGuiCtx->ctx.session(), &core) > 10 || core == nullptr)
      break;
    taskCores.push_back(core);
    // The clone has the session's PIN and certificate, not its opened key:
    // the key file is opened with that PIN once per clone.
    if (mrvAuthenticateEx(core, 0) > 10) {
      (void)mrvDeinit(core);
      taskCores.pop_back();
      break;
    }
  }
  if (taskCores.size() < 2) {
    releaseTaskCores();
    return false;
  }
  spareCores = taskCores;
  return true;
}

void MorvelanAbstractActionDialog::releaseTaskCores()
{
  if (runningTasks == 0)
    for (MRVctx* core : taskCores)
      (void)mrvDeinit(core);
  taskCores.clear();
  spareCores.clear();
  coreOfTask.clear();
}

void MorvelanAbstractActionDialog::showPendingUpdates()
{
  redrawTimer->stop();
  if (pendingUpdates.empty()) {
    showPendingFileName();
    return;
  }
  std::vector<std::unique_ptr<QEvent>> batch;
  batch.swap(pendingUpdates);
  QWidget* tree = ui->selectedFilesTreeWidget;
  const bool treeUpdates = tree->updatesEnabled();
  const QPointer<QtGuiProgressDialog> progress = progressDialog;
  const bool progressUpdates = progress != nullptr && progress->updatesEnabled();
  tree->setUpdatesEnabled(false);
  if (progressUpdates)
    progress->setUpdatesEnabled(false);
  const QPointer<QtGuiSelectedFilesTreeWidget> files = qobject_cast<QtGuiSelectedFilesTreeWidget*>(tree);
  if (files != nullptr)
    files->holdFittedColumns(true);
  for (const std::unique_ptr<QEvent>& update : batch) {
    if (update->type() == MVResultEvent::kType)
      Q_EMIT statusSet(static_cast<MVResultEvent*>(update.get()));
    else
      Q_EMIT progressSet(*static_cast<ProgressBarEvent*>(update.get()));
  }
  if (files != nullptr)
    files->holdFittedColumns(false);
  if (progressUpdates && progress != nullptr)
    progress->setUpdatesEnabled(true);
  tree->setUpdatesEnabled(treeUpdates);
  showPendingFileName();
}

void MorvelanAbstractActionDialog::showPendingFileName()
{
  if (!fileNamePending)
    return;
  fileNamePending = false;
  // After the run's last progress the progress dialog is gone.
  if (progressDialog != nullptr && progressDialog->isVisible())
    Q_EMIT processedFileName(pendingFileName);
}

void MorvelanAbstractActionDialog::displayResultForBadParams()
{
  const MrvOpType op = mrvGuiCtx != nullptr ? mrvGuiCtx->opType : MRV_OP_SIGN;
  for (const MVBadFileParam& bad : badFiles) {
    QSharedPointer<MVTaskParam> task(new MVTaskParam(op));
    task->input = bad.path;
    task->rejection = bad.cause;
    MVResultEvent result;
    result.task = task;
    result.treeItem = nullptr;
    result.addResult(bad.code, QString(), op, true);
    Q_EMIT statusSet(&result);
  }
}

void MorvelanAbstractActionDialog::hideProgressDialog()
{
  if (progressDialog != nullptr)
    progressDialog->hide();
}

void MorvelanAbstractActionDialog::switchToActionStartView()
{
  ui->outputFolderWidget->show();
  ui->mvFileToolbar->show();
  ui->buttonBox->switchToActionStartView();
  ui->mvFileToolbar->createToolButtons({MVToolBar::AddFiles, MVToolBar::AddFolder, MVToolBar::RemoveFile,
                                        MVToolBar::RemoveAll, MVToolBar::AddAttachments, MVToolBar::Separator,
                                        MVToolBar::DocumentView, MVToolBar::Help});
  connect(ui->mvFileToolbar, &MVToolBar::signalDocumentView, ui->selectedFilesTreeWidget,
          &QtGuiSelectedFilesTreeWidget::viewDocument, Qt::UniqueConnection);
}

void MorvelanAbstractActionDialog::switchToActionEndView(bool withReport)
{
  ui->outputFolderWidget->hide();
  ui->outputFolderGroupBox->hide();
  ui->buttonBox->switchToActionEndView();

  QtGuiSelectedFilesTreeWidget* tree = ui->selectedFilesTreeWidget;
  tree->setAcceptDrops(false);
  tree->setDragEnabled(false);
  tree->setDragDropMode(QAbstractItemView::NoDragDrop);
  if (mrvGuiCtx != nullptr && mrvGuiCtx->xmlSignatureMode)
    tree->setXPointerEditable(false);
  tree->setContextMenuItems({QtGuiSelectedFilesTreeWidget::PresentDoc, QtGuiSelectedFilesTreeWidget::Separator,
                             QtGuiSelectedFilesTreeWidget::ShowRaport});

  QList<MVToolBar::ToolButtonType> buttons{MVToolBar::DocumentView, MVToolBar::OpenDirectory};
  if (withReport)
    buttons.append(MVToolBar::RaportView);
  buttons << MVToolBar::Separator << MVToolBar::Help;
  MVToolBar* bar = ui->mvFileToolbar;
  bar->createToolButtons(buttons);

  disconnect(bar, nullptr, tree, nullptr);
  connect(bar, &MVToolBar::signalDocumentView, tree, &QtGuiSelectedFilesTreeWidget::viewDocument);
  connect(bar, &MVToolBar::signalOpenDirectory, tree, &QtGuiSelectedFilesTreeWidget::openDirectory);
  connect(bar, &MVToolBar::signalRaportView, tree, &QtGuiSelectedFilesTreeWidget::onShowRaportAction);
}

void MorvelanAbstractActionDialog::customAdjust()
{
  const QRect desktop = QApplication::desktop()->geometry();
  const int difference = desktop.bottom() - desktop.top();
  if (difference <= 898) {
    setMinimumHeight(difference - 119);
    adjustSize();
  }
  // Where the user left the last one; else centred as every window opens.
  if (m_lastDialogLocation != QPoint(0, 0)) {
    move(m_lastDialogLocation);
    setProperty(windowplacement::kPlacesItself, true);
  }
}

void MorvelanAbstractActionDialog::setOutputFolderVisibility()
{
  if (mrvGuiCtx == nullptr)
    return;
  bool shown;
  switch (mrvGuiCtx->opType) {
    case MRV_OP_SIGN:
    case MRV_OP_PROTECT:
    case MRV_OP_VERIFY:
    case MRV_OP_DECRYPT_VERIFY:
    case MRV_OP_SEAL:
      shown = true;
      break;
    case MRV_OP_ADD_SIGNATURE:
    case MRV_OP_TIMESTAMP:
    case MRV_OP_COUNTERSIGN:
    case MRV_OP_ADD_LONG:
    case MRV_OP_ADD_ARCHIVE:
      shown = false;
      break;
    default:
      return;
  }
  ui->outputFolderGroupBox->setVisible(shown);
  ui->outputFolderGroupBox->setEnabled(shown);
}

void MorvelanAbstractActionDialog::cancelTaskExceution()
{
  // A task still running stops inside the core and puts no result in place.
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->cancelRun();
  ui->buttonBox->setButtonEnabled(QtGuiSignDialogButtonBox::Options, true);
}

void MorvelanAbstractActionDialog::verifyBeforeActionStart()
{
  if (ui->outputFolderWidget->acceptSettings())
    startAction();
}


bool MorvelanAbstractActionDialog::event(QEvent* event)
{
  // The workers' results and progress come from other threads.
  threadhandoff::received();
  switch (static_cast<int>(event->type())) {
    case MVResultEvent::kType: {
      event->accept();
      auto* result = static_cast<MVResultEvent*>(event);
      if (finishedTasks == 0 && !result->task.isNull() && isSuccess(result->getResultCode(0)))
        firstTaskSucceeded = true;
      // The worker used its context for the last time before it posted this.
      const auto used = result->task.isNull() ? coreOfTask.end() : coreOfTask.find(result->task.data());
      if (used != coreOfTask.end()) {
        spareCores.push_back(used->second);
        coreOfTask.erase(used);
      }
      // The copy shares the task and takes the subtree the tree adopts.
      pendingUpdates.push_back(std::make_unique<MVResultEvent>(*result));
      result->treeItem = nullptr;
      if (!redrawTimer->isActive())
        redrawTimer->start();
      return true;
    }
    case ProgressBarEvent::kType: {
      event->accept();
      if (runningTasks > 0)
        --runningTasks;
      ++finishedTasks;
      auto progress = std::make_unique<ProgressBarEvent>(*static_cast<ProgressBarEvent*>(event));
      // Tasks of a concurrent run end in any order: the share is that of the
      // tasks ended so far.
      if (taskSlots > 1 && taskCount > 0)
        progress->setValue(MorvelanAbstractActionQThread::progressValue(finishedTasks * 100.0 / taskCount));
      pendingUpdates.push_back(std::move(progress));
      // The task is over: the next one starts now.
      actionThread = nullptr;
      runningWorker.reset();
      if (taskSlots > 1 && taskCores.empty() && finishedTasks == 1 && firstTaskSucceeded && !tasks.empty())
        (void)makeTaskCores();
      if (tasks.empty() && runningTasks == 0) {
        // The run's end is shown at once, before the progress dialog goes;
        // the columns fit their contents once, at its end.
        showPendingUpdates();
        holdColumnsForRun(false);
        releaseTaskCores();
        // A cancel of the run ends with it: the session's calls work again.
        if (mrvGuiCtx != nullptr)
          mrvGuiCtx->cancelWorkerCalls(false);
      } else if (!redrawTimer->isActive()) {
        redrawTimer->start();
      }
      startTask();
      return true;
    }
    case ShowOverwriteExtQuestionDialogEvent::kType:
    case ShowRenameDialogEvent::kType:
    case ShowPinDialogEvent::kType:
    case ShowMessageBoxEvent::kType:
      if (dynamic_cast<MVQuestionEvent*>(event) == nullptr)
        return QDialog::event(event);
      // The user sees the results so far before answering.
      showPendingUpdates();
      mvAnswerQuestion(event);
      event->accept();
      return true;
    case MorvelanEventAddGuiTask::kType: {
      auto* add = static_cast<MorvelanEventAddGuiTask*>(event);
      tasks.push_back(add->task);
      taskCount += 1;
      if (!runningWorker.isNull())
        runningWorker->setEstimatedTime(static_cast<double>(startedTaskCount * 100) / taskCount);
      event->accept();
      return true;
    }
    default:
      break;
  }
  return QDialog::event(event);
}

void MorvelanAbstractActionDialog::hideEvent(QHideEvent* event)
{
  m_lastDialogLocation = pos();
  QDialog::hideEvent(event);
}

void MorvelanAbstractActionDialog::changeEvent(QEvent* event)
{
  QDialog::changeEvent(event);
  if (event->type() != QEvent::LanguageChange)
    return;
  // The two image labels keep their pictures: an empty text would clear them.
  ui->textLabel->setText(tr("Podpis elektroniczny"));
  ui->selectedFilesGroupBox->setTitle(tr("GroupBox"));
  ui->outputFolderGroupBox->setTitle(tr("Katalogi wyjściowe"));
  ui->verticalGroupBox->setTitle(QString());
}
