// Pinning a benchmark to one core: every thread of the process, those that
// ran before and those started meanwhile, and the earlier set given back.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "../bench_cpu.h"

namespace {

cpu_set_t affinityOf(pid_t tid)
{
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(0, ::sched_getaffinity(tid, sizeof set, &set));
  return set;
}

// A thread that waits until told to end, its id published.
class Waiter {
public:
  Waiter()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(m_);
          tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
          cv_.notify_all();
          cv_.wait(lock, [this] { return done_; });
        })
  {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [this] { return tid_ != 0; });
  }
  ~Waiter()
  {
    {
      std::lock_guard<std::mutex> lock(m_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  pid_t tid() const { return tid_; }

private:
  std::mutex m_;
  std::condition_variable cv_;
  pid_t tid_ = 0;
  bool done_ = false;
  std::thread thread_;
};

TEST(BenchOneCore, EveryThreadOnOneCoreAndTheSetGivenBack)
{
  const cpu_set_t before = affinityOf(0);
  Waiter earlier;
  {
    benchcpu::OneCore pin;
    ASSERT_TRUE(pin.ok());
    Waiter later;
    const cpu_set_t mine = affinityOf(0);
    ASSERT_EQ(1, CPU_COUNT(&mine));
    for (pid_t tid : {earlier.tid(), later.tid()}) {
      SCOPED_TRACE(tid);
      const cpu_set_t theirs = affinityOf(tid);
      EXPECT_TRUE(CPU_EQUAL(&mine, &theirs));
    }
  }
  for (pid_t tid : {static_cast<pid_t>(0), earlier.tid()}) {
    SCOPED_TRACE(tid);
    const cpu_set_t now = affinityOf(tid);
    EXPECT_TRUE(CPU_EQUAL(&before, &now));
  }
}

// SUITE_BENCH_CORE picks the core where it names an allowed one.
TEST(BenchOneCore, TheNamedCoreWhereAllowed)
{
  const cpu_set_t before = affinityOf(0);
  int last = -1;
  for (int i = 0; i < CPU_SETSIZE; ++i)
    if (CPU_ISSET(i, &before))
      last = i;
  ASSERT_GE(last, 0);
  ::setenv("SUITE_BENCH_CORE", std::to_string(last).c_str(), 1);
  {
    benchcpu::OneCore pin;
    ASSERT_TRUE(pin.ok());
    const cpu_set_t now = affinityOf(0);
    EXPECT_TRUE(CPU_ISSET(last, &now));
    EXPECT_EQ(1, CPU_COUNT(&now));
  }
  ::unsetenv("SUITE_BENCH_CORE");
}

}  // namespace
