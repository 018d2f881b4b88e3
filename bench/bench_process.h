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
#include <vector>

extern "C" char** environ;

namespace benchprocess {

// Runs `program ARGS...` (looked up on PATH when it has no slash); true on
// exit status 0. `peakKiB` gets the process's peak resident set.
inline bool run(const std::string& program, const std::vector<std::string>& args, long& peakKiB)
{
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0)
    return false;
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid)
    return false;
  peakKiB = ru.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same through the launcher at `launcher` (bench/launch/peak_launch.cpp):
// `peakKiB` is then the program's own peak, whatever this process's own
// peak is (a run of many benchmarks raises it).
inline bool runMeasured(const std::string& launcher, const std::string& program, const std::vector<std::string>& args,
                        long& peakKiB)
{
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return false;
  std::vector<std::string> all = {launcher, "3", program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all)
    argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, launcher.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return false;
  }
  char line[32] = {};
  std::size_t got = 0;
  for (ssize_t n; got + 1 < sizeof line && (n = ::read(fds[0], line + got, sizeof line - 1 - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid)
    return false;
  char* end = nullptr;
  const long kib = std::strtol(line, &end, 10);
  if (end == line || *end != '\n')
    return false;
  peakKiB = kib;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace benchprocess

#endif
