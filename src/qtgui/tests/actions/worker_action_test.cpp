// The worker action's end as the GUI thread sees it: the worker's wake-up
// is a posted call, delivered with the posted events (no poll timer has to
// fire), and an action destroyed while its work runs gets nothing when the
// work ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "actions/MVWorkerAction.h"

namespace {

// Bound of every wait for the pool: a work that does not end fails the test
// instead of hanging it.
constexpr int kPoolWaitMs = 30000;

// A gate the work waits at until the test opens it.
class Gate {
public:
  void open()
  {
    std::lock_guard<std::mutex> g(m_);
    open_ = true;
    cv_.notify_all();
  }
  void pass()
  {
    std::unique_lock<std::mutex> g(m_);
    cv_.wait(g, [this] { return open_; });
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

TEST(WorkerAction, EndIsDeliveredWithThePostedEventsWithoutAPoll)
{
  std::atomic<int> ran{0};
  MVWorkerAction action([&ran](const std::atomic<bool>&) { ++ran; });
  int finished = 0;
  QObject::connect(&action, &MVWorkerAction::finished, [&finished] { ++finished; });
  action.start();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kPoolWaitMs));
  EXPECT_EQ(1, ran.load());
  // The worker has ended and posted its wake-up; the poll timer is not run
  // here (timers are no posted events).
  EXPECT_TRUE(action.isRunning());
  QCoreApplication::sendPostedEvents(&action);
  EXPECT_EQ(1, finished);
  EXPECT_FALSE(action.isRunning());
  // A later poll or wake-up does not end it twice.
  EXPECT_TRUE(action.waitFor(0));
  QCoreApplication::processEvents();
  EXPECT_EQ(1, finished);
}

TEST(WorkerAction, ActionDestroyedWhileItsWorkRunsGetsNothingAtTheEnd)
{
  Gate started, gate;
  std::atomic<bool> sawCancel{false};
  int finished = 0;
  {
    auto action = std::make_unique<MVWorkerAction>([&](const std::atomic<bool>& cancelled) {
      started.open();
      gate.pass();
      sawCancel = cancelled.load();
    });
    QObject::connect(action.get(), &MVWorkerAction::finished, [&finished] { ++finished; });
    action->start();
    // Destroyed once the work runs (an action destroyed earlier skips it).
    started.pass();
  }
  gate.open();
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(kPoolWaitMs));
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_TRUE(sawCancel.load());
  EXPECT_EQ(0, finished);
}

TEST(WorkerAction, WaitForReturnsOnceTheWorkHasEnded)
{
  Gate gate;
  MVWorkerAction action([&gate](const std::atomic<bool>&) { gate.pass(); });
  action.start();
  EXPECT_FALSE(action.waitFor(0));
  gate.open();
  EXPECT_TRUE(action.waitFor(kPoolWaitMs));
  EXPECT_FALSE(action.isRunning());
}

}  // namespace
