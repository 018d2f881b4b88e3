#include "actions/MVWorkerAction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include "cardservice/PleaseWaitDialog.h"
#include "engine/MVWorkerThreads.h"

namespace {

// How often the GUI thread looks whether the work has ended.
constexpr int kPollMs = 10;

}  // namespace

struct MVWorkerAction::State {
  std::atomic<bool> cancelled{false};
  std::atomic<bool> done{false};
};

MVWorkerAction::MVWorkerAction(Work work, QObject* parent) : QObject(parent), state_(std::make_shared<State>())
{
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &MVWorkerAction::poll);
  // Handed to the worker at the start: from then on only the worker holds it.
  pending_ = std::move(work);
}

MVWorkerAction::~MVWorkerAction()
{
  // A work left behind is told to stop, and its blocking call stopped while
  // what the canceller reaches still lives; no signal: the action is going.
  if (!started_ || ended_ || state_->done.load() || state_->cancelled.exchange(true))
    return;
  if (canceller_)
    canceller_();
}

void MVWorkerAction::start()
{
  if (started_)
    return;
  started_ = true;
  std::shared_ptr<State> state = state_;
  Work work = std::move(pending_);
  pending_ = nullptr;
  // Counted until it ends, so that the application's end (or the engine's)
  // tells an abandoned work to stop and waits for it.
  const long job = mvworkers::enter([state] { state->cancelled.store(true); });
  QThreadPool::globalInstance()->start([state, work, job] {
    mvworkers::markThread();
    try {
      if (work && !state->cancelled.load())
        work(state->cancelled);
    } catch (...) {
      // A work's failure is its own to report; the action only ends.
    }
    state->done.store(true);
    mvworkers::leave(job);
  });
  poll_.start();
}

void MVWorkerAction::cancel()
{
  if (!started_ || ended_ || state_->cancelled.load())
    return;
  state_->cancelled.store(true);
  if (canceller_)
    canceller_();
  Q_EMIT cancelled();
}

bool MVWorkerAction::isRunning() const { return started_ && !ended_; }

bool MVWorkerAction::isCancelled() const { return state_->cancelled.load(); }

bool MVWorkerAction::waitFor(int ms)
{
  QElapsedTimer clock;
  clock.start();
  while (started_ && !ended_) {
    if (state_->done.load()) {
      poll();
      break;
    }
    if (clock.elapsed() >= ms)
      break;
    QEventLoop loop;
    QTimer::singleShot(kPollMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return ended_;
}

bool MVWorkerAction::join(int ms)
{
  QElapsedTimer clock;
  clock.start();
  while (started_ && !ended_ && !state_->done.load() && clock.elapsed() < ms)
    QThread::msleep(2);
  if (started_ && !ended_ && state_->done.load()) {
    // Ended here; no signal: the caller is going away.
    ended_ = true;
    poll_.stop();
  }
  return !started_ || ended_;
}

void MVWorkerAction::poll()
{
  if (ended_ || !state_->done.load())
    return;
  ended_ = true;
  poll_.stop();
  Q_EMIT finished();
}

MVWaitResult mvRunWithWait(QWidget* parent, const MVWorkerAction::Work& work,
                           const std::function<void()>& canceller, PleaseWaitDialog* box, int graceMs)
{
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    std::atomic<bool> never{false};
    if (work)
      work(never);
    return MVWaitResult::Finished;
  }
  std::unique_ptr<PleaseWaitDialog> own;
  QPointer<PleaseWaitDialog> shown = box;
  if (shown.isNull()) {
    own.reset(new PleaseWaitDialog(parent));
    shown = own.get();
  }
  shown->setCancellable(true);

  MVWorkerAction action(work);
  action.setCanceller(canceller);
  QEventLoop loop;
  QObject::connect(&action, &MVWorkerAction::finished, &loop, &QEventLoop::quit);
  QObject::connect(&action, &MVWorkerAction::cancelled, &loop, &QEventLoop::quit);
  QObject::connect(shown.data(), &PleaseWaitDialog::cancelRequested, &action, &MVWorkerAction::cancel);
  action.start();
  if (action.isRunning())
    loop.exec();
  const bool cancelled = action.isCancelled();
  if (cancelled)
    action.waitFor(graceMs);
  if (!shown.isNull()) {
    QObject::disconnect(shown.data(), &PleaseWaitDialog::cancelRequested, &action, &MVWorkerAction::cancel);
    shown->setCancellable(false);
  }
  return cancelled ? MVWaitResult::Cancelled : MVWaitResult::Finished;
}
