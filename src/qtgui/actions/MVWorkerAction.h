#pragma once
// One long step of a window (a child process, a network or service call) run
// on the engine's workers, the global thread pool the operation workers run
// on, while the GUI thread keeps its event loop: the windows repaint, timers
// fire, the user can cancel.
//
// The work never calls back into a window. It ends by setting a flag of its
// shared state, which the action polls on the GUI thread; so an action that
// is cancelled, or destroyed with its window, leaves a work that may still
// run but reaches nothing that is gone. The work must own, or share, all it
// touches. Such a work still counts: the engine's end and the application's
// end tell it to stop and wait for it (engine/MVWorkerThreads.h). A worker that must ask the user does so through the engine's
// question protocol (MrvGuiCtx::sendEvent).
#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class PleaseWaitDialog;
class QWidget;

class MVWorkerAction : public QObject {
  Q_OBJECT
public:
  // The work; `cancelled` turns true when the user cancels (a work that can
  // stop early reads it).
  using Work = std::function<void(const std::atomic<bool>& cancelled)>;

  explicit MVWorkerAction(Work work, QObject* parent = nullptr);
  // A work still running is cancelled (the canceller runs, unless a cancel
  // ran it already) and left to end on its own.
  ~MVWorkerAction() override;
  MVWorkerAction(const MVWorkerAction&) = delete;
  MVWorkerAction& operator=(const MVWorkerAction&) = delete;

  // Runs on the GUI thread when the action is cancelled, to stop a call that
  // blocks the work (the core's stop of a download, a closed connection).
  void setCanceller(std::function<void()> canceller) { canceller_ = std::move(canceller); }

  // Queues the work on the global pool; once per action.
  void start();
  // Sets the cancel flag, runs the canceller and emits cancelled(); the work
  // is abandoned unless it ends on its own. Nothing once the work has ended.
  void cancel();
  bool isRunning() const;
  bool isCancelled() const;
  // Runs the event loop until the work has ended or `ms` have passed; true
  // when it ended.
  bool waitFor(int ms);
  // The same without the event loop, for a teardown that must not deliver
  // events any more: blocks at most `ms`.
  bool join(int ms);

Q_SIGNALS:
  // The work has ended (also after a cancel, when it ended in the grace
  // time of the caller's waitFor).
  void finished();
  void cancelled();

private:
  struct State;
  void poll();

  std::shared_ptr<State> state_;
  Work pending_;
  std::function<void()> canceller_;
  QTimer poll_;
  bool started_ = false;
  bool ended_ = false;
};

enum class MVWaitResult { Finished, Cancelled };

// The modal form for a step a window's code waits for: the work runs on a
// worker behind a "please wait" box (the given one, else a box of its own
// over `parent`) that offers cancel. After a cancel the canceller runs, and
// the work gets at most `graceMs` to end; then it is abandoned. Finished when
// the work ended without a cancel. Off the GUI thread, or without an
// application, the work runs on the calling thread.
MVWaitResult mvRunWithWait(QWidget* parent, const MVWorkerAction::Work& work,
                           const std::function<void()>& canceller = {}, PleaseWaitDialog* box = nullptr,
                           int graceMs = 1000);
