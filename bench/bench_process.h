// Runs a program as its own process for the benchmarks whose peer (or our
// side) is a whole process: its output streams on /dev/null, waited for.
#ifndef BENCH_BENCH_PROCESS_H
#define BENCH_BENCH_PROCESS_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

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

}  // namespace benchprocess

#endif
