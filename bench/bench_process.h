// Runs a program as its own process for the benchmarks whose peer (or our
// side) is a whole process: its output streams on /dev/null, waited for.
#ifndef BENCH_BENCH_PROCESS_H
#define BENCH_BENCH_PROCESS_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

extern "C" char** environ;

namespace benchprocess {

// Starts `argv[0] argv[1...]` with its output and errors sent to /dev/null
// and, where `fd` >= 0, that descriptor as the child's descriptor 3; the
// program is looked up on PATH when `searchPath` is set. The child's pid, or
// -1 when it could not be started.
inline pid_t spawnQuiet(std::vector<std::string> all, int fd, bool searchPath)
{
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  if (fd >= 0)
    posix_spawn_file_actions_adddup2(&fa, fd, 3);
  pid_t pid = -1;
  const int rc = searchPath ? posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Runs `program ARGS...` (looked up on PATH when it has no slash); true on
// exit status 0. `peakKiB` gets the child's ru_maxrss, which holds this
// process's own peak at the exec (see runChild): no memory figure of the
// program; a benchmark that measures the program runs it with runChild.
inline bool run(const std::string& program, const std::vector<std::string>& args, long& peakKiB)
{
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = spawnQuiet(std::move(all), -1, true);
  if (pid < 0)
    return false;
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid)
    return false;
  peakKiB = ru.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What one measured process used, from the wait4 of its own parent.
struct Usage {
  long peakKiB = 0;         // ru_maxrss
  double cpuSeconds = 0.0;  // user and system time, all its threads
};

// Runs `program ARGS...` through the launcher at `launcher`
// (bench/launch/peak_launch.cpp, which waits for it): `used` is then that
// program's own peak and processor time, whatever this process's own peak
// is (a run of many benchmarks raises it, and a child started from here
// begins with it). getrusage(RUSAGE_CHILDREN) is no substitute: its peak is
// the largest of every child waited for, the launcher's included. True on
// exit status 0 with the figures read.
inline bool runChild(const std::string& launcher, const std::string& program, const std::vector<std::string>& args,
                     Usage& used)
{
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return false;
  std::vector<std::string> all = {launcher, "3", program};
  all.insert(all.end(), args.begin(), args.end());
  const pid_t pid = spawnQuiet(std::move(all), fds[1], false);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return false;
  }
  char line[96] = {};
  std::size_t got = 0;
  for (ssize_t n; got + 1 < sizeof line && (n = ::read(fds[0], line + got, sizeof line - 1 - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid)
    return false;
  char* end = nullptr;
  const long kib = std::strtol(line, &end, 10);
  char* at = end;
  const long long user = std::strtoll(at, &end, 10);
  at = end;
  const long long system = std::strtoll(at, &end, 10);
  if (end == line || *end != '\n' || kib <= 0 || user < 0 || system < 0)
    return false;
  used.peakKiB = kib;
  used.cpuSeconds = static_cast<double>(user + system) / 1e6;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The figures of a benchmark that runs one measured process per iteration:
// the largest peak and the processor time per process.
struct Totals {
  long peakKiB = 0;
  double cpuSeconds = 0.0;
  long runs = 0;

  void add(const Usage& u)
  {
    peakKiB = u.peakKiB > peakKiB ? u.peakKiB : peakKiB;
    cpuSeconds += u.cpuSeconds;
    ++runs;
  }
  // rss_mib and cpu_s of the measured processes; cpu_s stands in for the
  // benchmark program's own figure (bench_cpu.h keeps a cpu_s set here).
  template <class State>
  void report(State& state) const
  {
    if (runs == 0)
      return;
    state.counters["rss_mib"] = static_cast<double>(peakKiB) / 1024.0;
    state.counters["cpu_s"] = cpuSeconds / static_cast<double>(runs);
  }
};

}  // namespace benchprocess

#endif
