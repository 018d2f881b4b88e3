#include "actions/BasicTypeWizardPage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include "actions/MVQuestionAnswer.h"
#include "actions/MorvelanAbstractActionQThread.h"
#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QuestionEvents.h"
#include "engine/MrvGuiCtx.h"
#include "engine/ThreadHandoff.h"

void Ui_BasicTypeWizardPage::setupUi(QWidget* page)
{
  page->setObjectName(QStringLiteral("BasicTypeWizardPage"));
  page->resize(833, 570);
  verticalLayout_3 = new QVBoxLayout(page);
  verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
  verticalLayout_3->setSpacing(0);
  verticalLayout_3->setContentsMargins(0, 0, 0, 0);

  mvFileToolbar = new MVToolBar(page);
  mvFileToolbar->setObjectName(QStringLiteral("mvFileToolbar"));
  mvFileToolbar->setMinimumHeight(60);
  verticalLayout_3->addWidget(mvFileToolbar);

  verticalLayout = new QVBoxLayout();
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  verticalLayout->setSpacing(12);
  verticalLayout->setContentsMargins(9, 9, 9, 9);

  selectedFilesGroupBox = new QGroupBox(page);
  selectedFilesGroupBox->setObjectName(QStringLiteral("selectedFilesGroupBox"));
  selectedFilesGroupBox->setFlat(true);
  selectedFilesGroupBox->setStyleSheet(QStringLiteral("QGroupBox{ \nfont-weight: bold;\n}"));
  verticalLayout_2 = new QVBoxLayout(selectedFilesGroupBox);
  verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
  verticalLayout_2->setSpacing(0);
  const QMargins margins = verticalLayout_2->contentsMargins();
  verticalLayout_2->setContentsMargins(0, margins.top(), 0, margins.bottom());

  selectedFilesTreeWidget = new QtGuiSelectedFilesTreeWidget(selectedFilesGroupBox);
  selectedFilesTreeWidget->setObjectName(QStringLiteral("selectedFilesTreeWidget"));
  selectedFilesTreeWidget->setMinimumSize(380, 180);
  selectedFilesTreeWidget->setFrameShape(QFrame::Box);
  selectedFilesTreeWidget->setFrameShadow(QFrame::Plain);
  selectedFilesTreeWidget->setLineWidth(0);
  selectedFilesTreeWidget->setMidLineWidth(0);
  selectedFilesTreeWidget->setUniformRowHeights(false);
  selectedFilesTreeWidget->setAnimated(true);
  selectedFilesTreeWidget->header()->setVisible(false);
  selectedFilesTreeWidget->header()->setMinimumSectionSize(40);
  selectedFilesTreeWidget->header()->setDefaultSectionSize(40);
  selectedFilesTreeWidget->header()->setHighlightSections(false);
  selectedFilesTreeWidget->header()->setSortIndicatorShown(false);
  selectedFilesTreeWidget->header()->setStretchLastSection(true);
  verticalLayout_2->addWidget(selectedFilesTreeWidget);
  verticalLayout->addWidget(selectedFilesGroupBox, 1);

  optionsTabWidget = new QTabWidget(page);
  optionsTabWidget->setObjectName(QStringLiteral("optionsTabWidget"));
  outputFolderTab = new QWidget();
  outputFolderTab->setObjectName(QStringLiteral("outputFolderTab"));
  verticalLayout_4 = new QVBoxLayout(outputFolderTab);
  verticalLayout_4->setObjectName(QStringLiteral("verticalLayout_4"));
  outputFolderWidget = new QtGuiOutputFolderWidget(outputFolderTab);
  outputFolderWidget->setObjectName(QStringLiteral("outputFolderWidget"));
  outputFolderWidget->setFixedHeight(95);
  verticalLayout_4->addWidget(outputFolderWidget);
  optionsTabWidget->addTab(outputFolderTab, QString());
  optionsTabWidget->setCurrentIndex(0);
  verticalLayout->addWidget(optionsTabWidget);

  verticalLayout_3->addLayout(verticalLayout, 1);
  retranslateUi(page);
}

void Ui_BasicTypeWizardPage::retranslateUi(QWidget* page)
{
  page->setWindowTitle(QString());
  selectedFilesGroupBox->setTitle(QCoreApplication::translate("BasicTypeWizardPage", "GroupBox"));
  optionsTabWidget->setTabText(optionsTabWidget->indexOf(outputFolderTab),
                               QCoreApplication::translate("BasicTypeWizardPage", "Katalogi wyjściowe"));
}

BasicTypeWizardPage::BasicTypeWizardPage(QWidget* parent)
    : MorvelanAbstractActionWizardPage(parent), ui(new Ui_BasicTypeWizardPage)
{
  ui->setupUi(this);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  ui->selectedFilesTreeWidget->setDialogParent(this);
}

BasicTypeWizardPage::~BasicTypeWizardPage()
{
  // A worker still queued for this page drops its events once the page is
  // gone (it holds the page through a guarded pointer).
  if (mrvGuiCtx != nullptr && mrvGuiCtx->eventReceiver == this)
    mrvGuiCtx->eventReceiver = nullptr;
  dropResultItems(results);
  delete actionThreadFactory;
}

void BasicTypeWizardPage::dropResultItems(std::list<MVResultEvent>& list)
{
  for (MVResultEvent& result : list) {
    delete result.treeItem;
    result.treeItem = nullptr;
  }
  list.clear();
}

QtGuiSelectedFilesTreeWidget* BasicTypeWizardPage::filesTree() const { return ui->selectedFilesTreeWidget; }
MVToolBar* BasicTypeWizardPage::toolBar() const { return ui->mvFileToolbar; }
QGroupBox* BasicTypeWizardPage::groupBox() const { return ui->selectedFilesGroupBox; }
QTabWidget* BasicTypeWizardPage::optionsTab() const { return ui->optionsTabWidget; }
QtGuiOutputFolderWidget* BasicTypeWizardPage::outputFolder() const { return ui->outputFolderWidget; }

void BasicTypeWizardPage::initialize()
{
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->eventReceiver = this;
  initializeAppThreadPool();
  displayResults();
  initializePage();
}

bool BasicTypeWizardPage::validate()
{
  validatePage();
  return true;
}

void BasicTypeWizardPage::displayResults()
{
  for (MVResultEvent& result : results)
    ui->selectedFilesTreeWidget->appendResult(&result);
  dropResultItems(results);
}

void BasicTypeWizardPage::setResult(MVResultEvent result) { results.push_back(result); }

void BasicTypeWizardPage::clearResult() { dropResultItems(results); }

void BasicTypeWizardPage::cancelTaskExceution() { cancelled = true; }

bool BasicTypeWizardPage::isTaskExecutionCanceled()
{
  if (cancelled && finalProgressPending) {
    finalProgressPending = false;
    auto* closing = new ProgressBarEvent;
    closing->setValue(100);
    closing->setFileName(QString());
    QCoreApplication::postEvent(this, closing);
  }
  return cancelled;
}

void BasicTypeWizardPage::startTask()
{
  if (tasks.empty()) {
    if (!cancelled)
      Q_EMIT tasksFinished();
    return;
  }
  if (isTaskExecutionCanceled())
    return;
  if (actionThreadFactory == nullptr)
    return;
  MorvelanAbstractActionQThread* worker = actionThreadFactory->createQThread(this);
  actionThread = worker;
  if (worker == nullptr)
    return;
  worker->setAutoDelete(true);
  const QSharedPointer<MVTaskParam> task = tasks.front();
  tasks.pop_front();
  worker->setTaskParams(task);
  ++startedTaskCount;
  Q_EMIT processedFileName(task ? task->input : QString());
  worker->setEstimatedTime(static_cast<double>(startedTaskCount) * 100.0 / taskCount);
  initializeAppThreadPool();
  threadPool->start(worker, 0);
}

void BasicTypeWizardPage::runTasks(const QString& actionLabel)
{
  // A new run starts clean, also after a cancelled one: otherwise no task
  // would start and no closing progress event would come.
  cancelled = false;
  finalProgressPending = true;
  startedTaskCount = 0;
  taskCount = static_cast<double>(tasks.size());
  if (tasks.empty()) {
    Q_EMIT tasksFinished();
    return;
  }
  progressDialog.reset(new QtGuiProgressDialog(nullptr));
  progressDialog->setActionLabel(actionLabel);
  connect(this, &BasicTypeWizardPage::progressSet, progressDialog.get(), &QtGuiProgressDialog::selectProgress);
  connect(progressDialog.get(), &QtGuiProgressDialog::tasksExecutionCancelled, this,
          &BasicTypeWizardPage::cancelTaskExceution);
  connect(this, &BasicTypeWizardPage::processedFileName, progressDialog.get(),
          &QtGuiProgressDialog::setFileNameLabel);
  progressDialog->show();
  startTask();
}

bool BasicTypeWizardPage::isRunning() const { return progressDialog != nullptr && progressDialog->isVisible(); }

void BasicTypeWizardPage::setActionThreadFactory(MorvelanAbstractActionQThreadFactory* factory)
{
  if (factory == actionThreadFactory)
    return;
  delete actionThreadFactory;
  actionThreadFactory = factory;
}

void BasicTypeWizardPage::insertDynamicWidget(QWidget* widget) { ui->verticalLayout->addWidget(widget); }

void BasicTypeWizardPage::removeDynamicWidget(QWidget* widget) { ui->verticalLayout->removeWidget(widget); }

void BasicTypeWizardPage::initCustomComponents() { ui->selectedFilesTreeWidget->initCustomComponenets(); }

void BasicTypeWizardPage::setToolButtonEnabled(MVToolBar::ToolButtonType type, bool enabled)
{
  ui->mvFileToolbar->setToolButtonEnabled(type, enabled);
}

void BasicTypeWizardPage::setToolButtonVisible(MVToolBar::ToolButtonType type, bool visible)
{
  ui->mvFileToolbar->setToolButtonVisible(type, visible);
}

void BasicTypeWizardPage::setGroupBoxText(const QString& text) { ui->selectedFilesGroupBox->setTitle(text); }

void BasicTypeWizardPage::initializeAppThreadPool()
{
  if (threadPool != nullptr)
    return;
  threadPool = QThreadPool::globalInstance();
  threadPool->setMaxThreadCount(4);
}


bool BasicTypeWizardPage::event(QEvent* event)
{
  // The workers' results and progress come from other threads.
  threadhandoff::received();
  switch (static_cast<int>(event->type())) {
    case MVResultEvent::kType: {
      event->accept();
      const MVResultEvent copy(*static_cast<MVResultEvent*>(event));
      Q_EMIT resultSet(copy);
      if (cancelled)
        Q_EMIT resultClear();
      return true;
    }
    case ProgressBarEvent::kType: {
      event->accept();
      actionThread = nullptr;
      Q_EMIT progressSet(*static_cast<ProgressBarEvent*>(event));
      startTask();
      return true;
    }
    case ShowOverwriteExtQuestionDialogEvent::kType:
    case ShowRenameDialogEvent::kType:
    case ShowPinDialogEvent::kType:
    case ShowMessageBoxEvent::kType:
      if (dynamic_cast<MVQuestionEvent*>(event) == nullptr)
        break;
      mvAnswerQuestion(event);
      event->accept();
      return true;
    default:
      break;
  }
  return MorvelanAbstractActionWizardPage::event(event);
}

void BasicTypeWizardPage::changeEvent(QEvent* event)
{
  MorvelanAbstractActionWizardPage::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
}
