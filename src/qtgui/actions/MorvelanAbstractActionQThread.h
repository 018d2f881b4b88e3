#pragma once
// The worker of one task: a runnable of the global thread pool that prepares
// the task's files, runs the operation through the engine (mrvGuiCtx), asks
// the user through the engine's question events when it must, finishes the
// files and reports to the widget that created it with a result event (1001)
// and then a progress event (1002), whatever happened; the engine's relay
// hands the two over on the GUI thread while the widget lives. The pool
// deletes the worker after run().
#include <QPointer>
#include <QRunnable>
#include <QSharedPointer>

#include <atomic>

#include "engine/MVTaskParam.h"

class MVResultEvent;
struct MRVctx;
class QObject;
class QTreeWidgetItem;
class QWidget;

class MorvelanAbstractActionQThread : public QRunnable {
public:
  explicit MorvelanAbstractActionQThread(QWidget* receiver);
  ~MorvelanAbstractActionQThread() override;
  MorvelanAbstractActionQThread(const MorvelanAbstractActionQThread&) = delete;
  MorvelanAbstractActionQThread& operator=(const MorvelanAbstractActionQThread&) = delete;

  // Shares the task (releasing the previous one).
  void setTaskParams(const QSharedPointer<MVTaskParam>& task) { taskParams = task; }
  // The progress share in percent reported when the task is over; may be
  // changed from the GUI thread while the worker runs (read once, at the end).
  void setEstimatedTime(const double& share) { estimatedTime.store(share); }
  // The core context the task runs on (a clone of the engine's session, not
  // owned, used by no other task meanwhile); null: the engine's session.
  void setCoreCtx(MRVctx* core) { coreCtx = core; }

  // PINs, file preparation, the operation (again after a wrong or missing
  // PIN), file completion; then the logout the PIN policy asks for, the
  // task's overall result in front of its results, and the two events.
  void run() override;

  // The operation; the base does nothing and returns 0. A core code (0..10
  // success), -1 skipped or -20 internal error.
  virtual int task(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  // The engine's file preparation unless the task is skipped or the run
  // cancelled; a skipped task gets its skip item and -1, a failure the error
  // item of the operation.
  virtual int fileOperationsBegin(QSharedPointer<MVTaskParam> task, MVResultEvent* event);
  // The engine's file completion.
  virtual int fileOperationsEnd(QSharedPointer<MVTaskParam> task, MVResultEvent* event);

  // The progress value of a share: truncated toward zero, NaN as 0, and
  // limited to the range of int.
  static int progressValue(double share);

protected:
  QSharedPointer<MVTaskParam> taskParams;
  std::atomic<double> estimatedTime{0.0};
  MRVctx* coreCtx = nullptr;
  // Not owned; events are dropped when it is gone (the engine's relay looks
  // at it on the GUI thread).
  QPointer<QObject> receiver;

private:
  // Steps 2 to 6 of run(); `prepared` is true while working files of the
  // engine's preparation are not yet in place.
  int runSteps(MVResultEvent* event, bool& prepared);
};

// Creates the worker of a run's operation; the dialog or page that runs the
// queue owns its factory. The base creates none.
class MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThreadFactory() = default;
  virtual ~MorvelanAbstractActionQThreadFactory() = default;
  MorvelanAbstractActionQThreadFactory(const MorvelanAbstractActionQThreadFactory&) = delete;
  MorvelanAbstractActionQThreadFactory& operator=(const MorvelanAbstractActionQThreadFactory&) = delete;

  virtual MorvelanAbstractActionQThread* createQThread(QWidget* receiver);
};
