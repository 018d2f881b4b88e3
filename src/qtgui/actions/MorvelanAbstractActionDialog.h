#pragma once
// The base of the one-page action dialogs (signing, add-signature,
// time-stamp): banner, file tool bar, processed-files tree, output folder and
// button box. It keeps the task queue of a run, starts the tasks on the
// global thread pool through a worker factory (one at a time; where the
// engine allows it, after the first task several at once, each on a clone of
// the session), and is the GUI thread's end of the workers' events: results,
// progress, the questions to the user (answered through the engine's
// question protocol) and added tasks. Results and progress are shown in
// batches from a timer, in the order they came, and at once at the run's end.
// Concrete dialogs fill the queue in startAction() and show the results in
// displayResults(). GUI thread only.
#include <QDialog>
#include <QPoint>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <list>
#include <map>
#include <memory>
#include <vector>

#include "actions/MVResultEvent.h"
#include "actions/MVToolBar.h"
#include "engine/MVTaskParam.h"

class MorvelanAbstractActionQThread;
class MorvelanAbstractActionQThreadFactory;
class QThreadPool;
class QTimer;
struct MRVctx;
class QtGuiProgressDialog;
class Ui_MorvelanAbstractActionDialog;

class MorvelanAbstractActionDialog : public QDialog {
  Q_OBJECT
public:
  // Builds the dialog, makes it the engine's event receiver and shows it.
  explicit MorvelanAbstractActionDialog(QWidget* parent = nullptr);
  // Ends the engine's per-run state and its use of the core context.
  ~MorvelanAbstractActionDialog() override;
  MorvelanAbstractActionDialog(const MorvelanAbstractActionDialog&) = delete;
  MorvelanAbstractActionDialog& operator=(const MorvelanAbstractActionDialog&) = delete;

  // Gives the file tree the text of createFileFilter(); the argument is not used.
  virtual void setFileFilter(QString filter);
  virtual void setActionTitle(QString title);
  // The image at `path`, scaled to 42 x 42, as the banner's icon.
  virtual void setActionIcon(QString path);
  // The filter of the file tree's chooser; the base offers all files.
  virtual QString createFileFilter();

  void setSelectedFilesTitle(const QString& title);
  void setOptionsAvailable(bool available);
  void setToolButtonEnabled(MVToolBar::ToolButtonType type, bool enabled);
  void setToolButtonVisible(MVToolBar::ToolButtonType type, bool visible);

  // Paths from the command line: folders go to the tree at once, the other
  // paths together at the end, in their order.
  void addFileList(const QStringList& paths);
  // The application object (not owned, not used by the dialog).
  void setApp(QObject* application) { app = application; }
  QObject* getApp() const { return app; }
  // Takes the factory, deleting the one held so far.
  void setActionThreadFactory(MorvelanAbstractActionQThreadFactory* factory);

  // Starts the run over `tasks`: an empty queue goes to displayResults() at
  // once; otherwise a new progress dialog and the first task.
  void startTaskProcessing(const QString& actionLabel);
  // Starts the front task of the queue, and further ones while the run has
  // free slots; with an empty queue and no task running hides the progress
  // dialog.
  void startTask();
  // Shows every refused file of `badFiles` as a failed result in the tree.
  void displayResultForBadParams();
  void hideProgressDialog();

  void switchToActionStartView();
  void switchToActionEndView(bool withReport);
  // Minimum height on a low desktop, then the shared position or centred.
  void customAdjust();
  // The output folder group by the engine's current operation.
  void setOutputFolderVisibility();

  // The position of the last action dialog or wizard that was hidden; (0, 0)
  // means none: the next one is centred.
  static QPoint m_lastDialogLocation;

Q_SIGNALS:
  void statusSet(MVResultEvent* resultEvent);
  void progressSet(ProgressBarEvent progressEvent);
  void processedFileName(QString actualFileName);

public Q_SLOTS:
  virtual void startAction() {}
  virtual void showOptionsDialog() {}
  virtual void onTreeItemSelectionChanged(int selectedItemType) { (void)selectedItemType; }
  virtual void displayResults() {}
  // Sets the engine's cancel flag: the remaining tasks are started and
  // report themselves skipped, so the run ends as usual.
  void cancelTaskExceution();

protected Q_SLOTS:
  // startAction() once the output folder settings are accepted.
  void verifyBeforeActionStart();

protected:
  bool event(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Called by the concrete dialog's constructor after its own set-up.
  void initCustomComponents();

  std::unique_ptr<Ui_MorvelanAbstractActionDialog> ui;
  QThreadPool* threadPool = nullptr;
  int startedTaskCount = 0;
  double taskCount = 0;
  std::list<QSharedPointer<MVTaskParam>> tasks;
  std::list<MVBadFileParam> badFiles;
  QObject* app = nullptr;
  // The worker started last while its task runs (from its start to its
  // progress event); null otherwise.
  MorvelanAbstractActionQThread* actionThread = nullptr;
  MorvelanAbstractActionQThreadFactory* actionThreadFactory = nullptr;
  QtGuiProgressDialog* progressDialog = nullptr;

  // The tasks of the run that may run at once (from the engine, at the
  // run's start); the tasks running and those that ended.
  int taskSlots = 1;
  int runningTasks = 0;
  int finishedTasks = 0;

private:
  // Shows the results and progress that came since the last time, in their
  // order, the tree and the progress dialog redrawn once.
  void showPendingUpdates();
  // Gives the progress dialog the file name of the task started last, when
  // one waits.
  void showPendingFileName();
  // The session's clones for the concurrent part of a run; false when fewer
  // than two could be made (the run goes on one task at a time).
  bool makeTaskCores();
  // Ends the clones; those of tasks still running are left to the process.
  void releaseTaskCores();

  // Keeps the running worker alive for a share update of an added task even
  // when the pool thread has already finished it.
  QSharedPointer<MorvelanAbstractActionQThread> runningWorker;
  // Copies of the result and progress events not yet shown.
  std::vector<std::unique_ptr<QEvent>> pendingUpdates;
  // The input of the task started last, for the progress dialog's file
  // label, while it waits for the next redraw.
  QString pendingFileName;
  bool fileNamePending = false;
  QTimer* redrawTimer = nullptr;
  // Whether the run's first task succeeded (its PIN is then known).
  bool firstTaskSucceeded = false;
  // Holds the file list's fitted columns from the run's start to its end
  // (a run changes no column's contents but the first): every result's
  // change of the list would otherwise fit them again over every row.
  void holdColumnsForRun(bool hold);
  bool runHoldsColumns = false;
  std::vector<MRVctx*> taskCores;
  std::vector<MRVctx*> spareCores;
  std::map<const MVTaskParam*, MRVctx*> coreOfTask;
};
