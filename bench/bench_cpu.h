// Processor time beside wall time, and runs pinned to one core, for the
// benchmarks whose sides are whole operations over large documents or whole
// processes. A side that works on a second thread wins on wall time where a
// spare core is free and loses where a signing service runs one job a core:
// the processor time and the pinned run show what the wall time hides.
//
// BENCH_METERED(fn, shape) registers fn twice, as "fn" and "fn/pinned", each
// with the counter cpu_s: processor seconds per iteration, user and system
// time of this process and all its threads and of the child processes it
// waited for (a peer run as a command), or the measured processes' own where
// the body sets cpu_s itself (bench_process.h). "/pinned" runs with every
// thread of the process, and the children started meanwhile, on one
// processor: the first of the allowed set, or SUITE_BENCH_CORE where that
// names one of them.
#ifndef BENCH_BENCH_CPU_H
#define BENCH_BENCH_CPU_H

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace benchcpu {

inline double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

// Processor seconds used so far by this process and its waited-for children.
inline double processSeconds()
{
  rusage self{}, kids{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &kids);
  return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(kids.ru_utime) + seconds(kids.ru_stime);
}

// The threads of this process.
inline std::vector<pid_t> threads()
{
  std::vector<pid_t> ids;
  DIR* d = ::opendir("/proc/self/task");
  if (d == nullptr)
    return ids;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.')
      ids.push_back(static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10)));
  ::closedir(d);
  return ids;
}

// The processor time of the timed part of a benchmark loop whose body pauses
// the timer around work that is not measured (building a dialog, moving
// outputs away): pause() and resume() beside PauseTiming and ResumeTiming,
// report() at the end of the loop sets cpu_s per iteration, which metered()
// then keeps. Without it cpu_s would count the paused work that the wall
// time leaves out.
class TimedCpu {
public:
  TimedCpu() : start_(processSeconds()) {}
  void pause() { pausedAt_ = processSeconds(); }
  void resume() { paused_ += processSeconds() - pausedAt_; }
  double used() const { return processSeconds() - start_ - paused_; }
  void report(benchmark::State& state) const
  {
    if (state.iterations() > 0)
      state.counters["cpu_s"] = used() / static_cast<double>(state.iterations());
  }

private:
  double start_;
  double pausedAt_ = 0.0;
  double paused_ = 0.0;
};

// Every thread of this process on one processor while it lives; the earlier
// set is given back at its end.
class OneCore {
public:
  OneCore()
  {
    CPU_ZERO(&saved_);
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0)
      return;
    int core = -1;
    if (const char* want = std::getenv("SUITE_BENCH_CORE")) {
      const int n = std::atoi(want);
      if (n >= 0 && n < CPU_SETSIZE && CPU_ISSET(n, &saved_))
        core = n;
    }
    for (int i = 0; core < 0 && i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &saved_))
        core = i;
    if (core < 0)
      return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ok_ = apply(one);
  }
  ~OneCore() { apply(saved_); }
  OneCore(const OneCore&) = delete;
  OneCore& operator=(const OneCore&) = delete;
  bool ok() const { return ok_; }

private:
  // The calling thread first, so that threads it starts inherit the set.
  static bool apply(const cpu_set_t& set)
  {
    bool all = ::sched_setaffinity(0, sizeof set, &set) == 0;
    for (pid_t tid : threads())
      if (::sched_setaffinity(tid, sizeof set, &set) != 0)
        all = false;
    return all;
  }
  cpu_set_t saved_;
  bool ok_ = false;
};

// Runs the benchmark body `fn` with its processor time counted, on one core
// when `pinned`.
template <class Fn>
void metered(benchmark::State& state, Fn fn, bool pinned)
{
  std::unique_ptr<OneCore> pin;
  if (pinned) {
    pin.reset(new OneCore);
    if (!pin->ok()) {
      state.SkipWithError("the threads could not be pinned to one core");
      return;
    }
  }
  const double start = processSeconds();
  fn(state);
  const double used = processSeconds() - start;
  // A body that runs each side as a measured process sets the process's own
  // figure (bench_process.h, Totals), which stays.
  if (state.iterations() > 0 && state.counters.find("cpu_s") == state.counters.end())
    state.counters["cpu_s"] = used / static_cast<double>(state.iterations());
}

// Registers `name` and `name/pinned`; `shape` sets arguments, units and the
// like on each.
template <class Fn, class Shape>
int registerMetered(const std::string& name, Fn fn, Shape shape)
{
  shape(benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { metered(s, fn, false); }));
  shape(benchmark::RegisterBenchmark((name + "/pinned").c_str(), [fn](benchmark::State& s) { metered(s, fn, true); }));
  return 0;
}

// The usual shapes: milliseconds, of processor or of wall time.
inline void millis(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); }
inline void realMillis(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }

}  // namespace benchcpu

#define BENCH_METERED_CAT2(a, b) a##b
#define BENCH_METERED_CAT(a, b) BENCH_METERED_CAT2(a, b)
#define BENCH_METERED(fn, shape) \
  static const int BENCH_METERED_CAT(benchMetered_, __LINE__) = benchcpu::registerMetered(#fn, fn, shape)

#endif
