#pragma once
// The base of every working wizard page: a tool bar, the processed-files
// tree, an output-folder tab and a task queue. It runs the queue on the
// global thread pool one task at a time, answers the workers' events
// (results, progress, and the questions through the engine's question
// protocol) and hands its results on to the next page. GUI thread only.
#include <QSharedPointer>
#include <QString>

#include <list>
#include <memory>

#include "actions/MVResultEvent.h"
#include "actions/MVToolBar.h"
#include "actions/MorvelanAbstractActionWizard.h"
#include "engine/MVTaskParam.h"

class MorvelanAbstractActionQThread;
class MorvelanAbstractActionQThreadFactory;
class QGroupBox;
class QTabWidget;
class QThreadPool;
class QVBoxLayout;
class QtGuiOutputFolderWidget;
class QtGuiProgressDialog;
class QtGuiSelectedFilesTreeWidget;

// The widgets of the page's form, named as their object names.
struct Ui_BasicTypeWizardPage {
  QVBoxLayout* verticalLayout_3 = nullptr;
  MVToolBar* mvFileToolbar = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QGroupBox* selectedFilesGroupBox = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QtGuiSelectedFilesTreeWidget* selectedFilesTreeWidget = nullptr;
  QTabWidget* optionsTabWidget = nullptr;
  QWidget* outputFolderTab = nullptr;
  QVBoxLayout* verticalLayout_4 = nullptr;
  QtGuiOutputFolderWidget* outputFolderWidget = nullptr;

  void setupUi(QWidget* page);
  void retranslateUi(QWidget* page);
};

class BasicTypeWizardPage : public MorvelanAbstractActionWizardPage {
  Q_OBJECT
public:
  explicit BasicTypeWizardPage(QWidget* parent = nullptr);
  // Frees the factory and the tree items of results never shown.
  ~BasicTypeWizardPage() override;
  BasicTypeWizardPage(const BasicTypeWizardPage&) = delete;
  BasicTypeWizardPage& operator=(const BasicTypeWizardPage&) = delete;

  // Becomes the engine's event receiver, takes the pool, shows the stored
  // results and calls initializePage().
  void initialize() override;
  // validatePage(), then true.
  bool validate() override;
  // Every stored result, oldest first, to the tree; then none is stored.
  virtual void displayResults();

  // The run was cancelled; the first call after a cancel posts the one
  // progress event of 100 that closes the progress dialog.
  bool isTaskExecutionCanceled();
  // Starts the front task of the queue (one worker at a time).
  void startTask();
  void setActionThread(MorvelanAbstractActionQThread* thread) { actionThread = thread; }
  // Takes the factory; a replaced one is deleted, the last one with the page.
  void setActionThreadFactory(MorvelanAbstractActionQThreadFactory* factory);
  MorvelanAbstractActionQThreadFactory* getActionThreadFactory() const { return actionThreadFactory; }

  void insertDynamicWidget(QWidget* widget);
  void removeDynamicWidget(QWidget* widget);
  void initCustomComponents();
  void setToolButtonEnabled(MVToolBar::ToolButtonType type, bool enabled);
  void setToolButtonVisible(MVToolBar::ToolButtonType type, bool visible);
  void setGroupBoxText(const QString& text);
  void initializeAppThreadPool();

  // The run's state, for the pages that start runs and for tests.
  bool isCancelled() const { return cancelled; }
  int startedTasks() const { return startedTaskCount; }
  std::size_t queuedTasks() const { return tasks.size(); }
  std::size_t storedResults() const { return results.size(); }
  QtGuiSelectedFilesTreeWidget* filesTree() const;
  MVToolBar* toolBar() const;
  QGroupBox* groupBox() const;
  QTabWidget* optionsTab() const;
  QtGuiOutputFolderWidget* outputFolder() const;
  // A run's progress dialog is open: a page starts no other run meanwhile.
  bool isRunning() const;
  // The progress dialog of the last run; null before the first.
  QtGuiProgressDialog* runProgressDialog() const { return progressDialog.get(); }

Q_SIGNALS:
  void statusSet(MVResultEvent* resultEvent);
  void progressSet(ProgressBarEvent progresBarEvent);
  void resultSet(MVResultEvent);
  void resultClear();
  void processedFileName(QString actualFileName);
  void userDataDelete();
  void tasksFinished();

public Q_SLOTS:
  // Stores a copy of a result of the previous page.
  virtual void setResult(MVResultEvent result);
  virtual void initializePage() {}
  virtual void validatePage() {}
  // Stops the run after the running task (the progress dialog's cancel).
  virtual void cancelTaskExceution();
  // Forgets the stored results.
  virtual void clearResult();

protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Starts a run over `tasks`: the run state is reset, a new progress dialog
  // with `actionLabel` is wired to the page and shown, and the first task
  // starts; the dialog closes when the run ends or its cancel has taken
  // effect. An empty queue ends at once with tasksFinished().
  void runTasks(const QString& actionLabel);
  // Frees the tree items of stored results that no tree adopted.
  static void dropResultItems(std::list<MVResultEvent>& list);

  QThreadPool* threadPool = nullptr;
  int startedTaskCount = 0;
  double taskCount = 0;
  std::unique_ptr<Ui_BasicTypeWizardPage> ui;
  MorvelanAbstractActionQThread* actionThread = nullptr;
  MorvelanAbstractActionQThreadFactory* actionThreadFactory = nullptr;
  std::list<MVResultEvent> results;
  bool cancelled = false;
  bool finalProgressPending = true;
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> badFiles;

private:
  std::unique_ptr<QtGuiProgressDialog> progressDialog;
};
