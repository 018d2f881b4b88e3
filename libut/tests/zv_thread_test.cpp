// Threads, recursive mutexes and counting conditions of the portability layer.
#include "zudavaruvo/Abs_Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

using namespace ZUDAVARUVO;

namespace {

// Checks counting conditions, recursive mutexes, single threads and the thread manager, using
// short sleeps to show that something has not happened yet. A created thread blocks until its
// startCounter is raised, runs its function and brings the counter back to 0, which the tests wait
// for; the manager's groupCounter does the same for a group. A shared Probe counts the runs.
// Unless a thread was created to delete itself or is kept by a manager, the test deletes the
// thread object.
template <class F>
std::string thrownText(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

} // namespace

TEST(ZvAbsCond, LimitsStopTheCounterButUnboundedDirectionsRun)
{
    // A limit of -1 means none in that direction. Within 0 to 3 from 0, five inc calls stop at 3
    // and one dec gives 2; a start of 7 above a maximum of 1 stays 7.
    struct Case {
        const char* name;
        int minV, maxV, start;
        int incs, decs;
        int expected;
    } cases[] = {
        {"inc at upper limit stays", 0, 1, 1, 1, 0, 1},
        {"dec at lower limit stays", 0, 1, 0, 0, 1, 0},
        {"no upper limit", 0, -1, 0, 5, 0, 5},
        {"no lower limit", -1, 1, 0, 0, 3, -3},
        {"start value beyond the limit is kept", 0, 1, 7, 0, 0, 7},
        {"up then down within limits", 0, 3, 0, 5, 1, 2},
    };
    for (const Case& c : cases) {
        Abs_Cond cond(c.minV, c.maxV, c.start);
        // inc and dec return 0 even when a limit keeps the counter where it is, so the result does
        // not tell whether it moved.
        for (int i = 0; i < c.incs; ++i) EXPECT_EQ(0, cond.inc());
        for (int i = 0; i < c.decs; ++i) EXPECT_EQ(0, cond.dec());
        EXPECT_EQ(c.expected, cond.get()) << c.name;
    }
}

TEST(ZvAbsCond, WaitModes)
{
    Abs_Cond cond(0, -1, 3);
    // With the counter at 3, targets 3 and 5 end the wait and 2 times out: despite its name,
    // wait_lt is satisfied when the counter is at or below the target.
    EXPECT_EQ(0, cond.wait_lt(3, 1)) << "equal value ends a wait_lt at once";
    EXPECT_EQ(0, cond.wait_lt(5, 1));
    EXPECT_EQ(0, cond.wait_eq(3, 1));
    EXPECT_EQ(0, cond.wait(0, 7, 1)) << "unknown mode does not wait";
    EXPECT_EQ(1, cond.wait_eq(4, 1)) << "a positive timeout ends the wait";
    EXPECT_EQ(1, cond.wait_lt(2, 1));
}

TEST(ZvAbsCond, WaiterWakesWhenAnotherThreadReachesTheTarget)
{
    Abs_Cond cond(0, -1, 0);
    std::thread t([&] {
        for (int i = 0; i < 3; ++i) {
            Abs_Thread::ThreadWait(5);
            cond.inc();
        }
    });
    // The thread stops at exactly 3, so the equality still holds however late the waiter wakes up.
    EXPECT_EQ(0, cond.wait_eq(3, 10));
    t.join();
    // An untimed wait whose state already holds returns at once.
    EXPECT_EQ(0, cond.wait_eq(3, 0));
    // Zero and negative timeouts both stand for a wait without limit, so these calls return only
    // because the counter already fits.
    EXPECT_EQ(0, cond.wait_lt(3, -4));
}

TEST(ZvAbsMutex, MisuseTexts)
{
    // The first argument false leaves the mutex uncreated, so lock and unlock must raise until
    // create is called. After destroy it is back in that state.
    Abs_Mutex m(false, false);
    EXPECT_FALSE(m.isCreated());
    EXPECT_EQ("Abs_Mutex::lock. Mutex lock failed - not initiated.", thrownText([&] { m.lock(); }));
    EXPECT_EQ("Abs_Mutex::unlock(). Mutex unlock failed - not initiated.", thrownText([&] { m.unlock(); }));
    EXPECT_TRUE(m.create("name", nullptr, true));
    EXPECT_EQ("Abs_Mutex::create(). Mutex create failed - second create.",
              thrownText([&] { m.create(nullptr, nullptr, false); }));
    EXPECT_THROW(m.create(nullptr, nullptr, false), abs_sync_exception);
    m.destroy();
    EXPECT_THROW(m.lock(), abs_sync_exception);
}

TEST(ZvAbsMutex, RecursiveAndExclusive)
{
    Abs_Mutex m(true, false);
    m.lock();
    m.lock();  // the owner may lock again
    std::atomic<bool> otherGotIt{false};
    std::thread other([&] {
        m.lock();
        otherGotIt = true;
        m.unlock();
    });
    Abs_Thread::ThreadWait(20);
    EXPECT_FALSE(otherGotIt) << "another thread must wait while the owner holds the mutex";
    // Two locks need two unlocks. After this one the owner still holds the mutex once, and the
    // sleep gives the other thread time to get in wrongly.
    m.unlock();
    Abs_Thread::ThreadWait(20);
    EXPECT_FALSE(otherGotIt) << "one unlock per lock";
    m.unlock();
    other.join();
    EXPECT_TRUE(otherGotIt);
}

TEST(ZvAbsMutex, MovedFromMutexDestroysNothing)
{
    Abs_Mutex a(true, false);
    // Both destructors run at the end of the test, but only b still has a system mutex to destroy;
    // a behaves like one never created.
    Abs_Mutex b(std::move(a));
    EXPECT_FALSE(a.isCreated());
    EXPECT_TRUE(b.isCreated());
    EXPECT_THROW(a.lock(), abs_sync_exception);
    b.lock();
    b.unlock();
}

namespace {

// runs is atomic because several threads may share one probe. done is optional and belongs to the
// test.
struct Probe {
    std::atomic<int> runs{0};
    bool raise = false;
    Abs_Cond* done = nullptr;
};

void probeFunction(void* p)
{
    Probe* probe = static_cast<Probe*>(p);
    // The run is counted before the signal and before the exception, so a test woken by either
    // finds the final count.
    ++probe->runs;
    if (probe->done) probe->done->inc();
    if (probe->raise) throw std::runtime_error("thread failure");
}

} // namespace

TEST(ZvAbsThread, FunctionRunsOnlyAfterTheStartSignal)
{
    Probe probe;
    Abs_Thread* t = Abs_Thread::CreateThread(&probe, probeFunction);
    EXPECT_FALSE(t->selfDelete);
    EXPECT_NE(0u, t->threadId.load());
    Abs_Thread::ThreadWait(30);
    EXPECT_EQ(0, probe.runs) << "created threads are blocked until started";
    // Raising the counter before waiting matters: the wait for 0 can then end only after the
    // thread has run and lowered it again.
    t->startCounter.inc();
    EXPECT_EQ(0, t->startCounter.wait_eq(0, 10));
    EXPECT_EQ(1, probe.runs);
    delete t;
}

TEST(ZvAbsThread, RaisingFunctionStillSignalsTheEnd)
{
    Probe probe;
    probe.raise = true;
    Abs_Thread* t = Abs_Thread::CreateThread(&probe, probeFunction);
    t->startCounter.inc();
    // An exception leaving a thread's function would end the whole process, so the wrapper has to
    // catch it and still lower the counter.
    EXPECT_EQ(0, t->startCounter.wait_eq(0, 10));
    EXPECT_EQ(1, probe.runs);
    delete t;
}

TEST(ZvAbsThread, NeverStartedThreadIsReleasedWithoutRunning)
{
    Probe probe;
    Abs_Thread* t = Abs_Thread::CreateThread(&probe, probeFunction);
    delete t;  // joins the system thread; must not hang or run the function
    EXPECT_EQ(0, probe.runs);
}

TEST(ZvAbsThread, DetachedThreadFreesItself)
{
    Probe probe;
    Abs_Cond done(0, -1, 0);
    probe.done = &done;
    Abs_Thread* t = Abs_Thread::CreateThread(&probe, probeFunction, 1);
    EXPECT_TRUE(t->selfDelete);
    t->startCounter.inc();  // the object is the thread's from here on
    // The thread may free its object at any moment after the start, so the test waits on its own
    // condition and no longer touches t.
    EXPECT_EQ(0, done.wait_eq(1, 10));
    // The leak checker reports the object if the thread did not free it.
    Abs_Thread::ThreadWait(50);
}

TEST(ZvAbsThread, CreationFailureRaisesTheSystemCallText)
{
    Probe probe;
    // 12345 is no valid contention scope, so the attribute call fails and the exception comes
    // before a thread exists; the probe stays at 0.
    EXPECT_EQ("'pthread_attr_setscope' error.",
              thrownText([&] { Abs_Thread::CreateThread(&probe, probeFunction, -1, -1, 12345); }));
    EXPECT_THROW(Abs_Thread::CreateThread(&probe, probeFunction, -1, -1, 12345), abs_thread_exception);
    EXPECT_EQ(0, probe.runs);
}

TEST(ZvAbsThreadMgr, StartsThreadsAndWaitsForAll)
{
    Probe probe;
    {
        Abs_Thread_Mgr mgr;
        // createThreads starts its threads itself and keeps them in the manager, so the test
        // neither raises a counter nor deletes anything.
        mgr.createThreads(4, &probe, probeFunction);
        EXPECT_EQ(4u, mgr.threads.size());
        EXPECT_TRUE(mgr.waitForThreads(10));
        EXPECT_EQ(0, mgr.groupCounter.get());
    }
    EXPECT_EQ(4, probe.runs);
}

TEST(ZvAbsThreadMgr, NoThreadsAndDetachedThreads)
{
    Probe probe;
    Abs_Thread_Mgr none;
    none.createThreads(0, &probe, probeFunction);
    // Zero and negative counts create nothing, and a wait for an empty group succeeds.
    none.createThreads(-3, &probe, probeFunction);
    EXPECT_TRUE(none.threads.empty());
    EXPECT_TRUE(none.waitForThreads(1));

    Abs_Thread_Mgr detached(-1, -1, 1);
    detached.createThreads(3, &probe, probeFunction);
    EXPECT_TRUE(detached.threads.empty()) << "self-deleting threads are not kept";
    // Detached threads are missing from the list but still counted in the group, which is why the
    // manager can wait for them.
    EXPECT_TRUE(detached.waitForThreads(10));
    EXPECT_EQ(3, probe.runs);
    // Leaves the threads time to free their objects after their last count.
    Abs_Thread::ThreadWait(50);
}

TEST(ZvAbsThreadMgr, SingleThreadIsCountedBeforeItStarts)
{
    Probe probe;
    Abs_Thread_Mgr mgr;
    // Unlike createThreads, this neither starts the thread nor keeps it in the list, so the caller
    // does the start and the delete. Counting it before the start keeps waitForThreads from
    // succeeding too early.
    Abs_Thread* t = mgr.createThread(&probe, probeFunction);
    EXPECT_EQ(1, mgr.groupCounter.get());
    EXPECT_TRUE(mgr.threads.empty());
    t->startCounter.inc();
    EXPECT_TRUE(mgr.waitForThreads(10));
    // The thread's own end signal is awaited as well as the group's before its object is deleted.
    EXPECT_EQ(0, t->startCounter.wait_eq(0, 10));
    delete t;
    EXPECT_EQ(1, probe.runs);
}
