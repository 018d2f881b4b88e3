// Starts a program as a child of this small process and hands back what the
// child used: bench_peak_launch FD PROGRAM ARGS... writes the child's
// ru_maxrss (KiB) and its user and system time (microseconds), separated by
// spaces and ended by a newline, to descriptor FD, and exits with the
// child's exit status (127 when it could not be started, 126 when it ended
// by a signal). A benchmark that starts the measured program itself from a
// large process would see that process's own peak in the child's figure: a
// child begins in its parent's memory and the kernel carries that memory's
// peak into the child's at exec. This process is small when it forks, so
// its child's figure is the child's own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

long long micros(const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; }

}  // namespace

int main(int argc, char** argv)
{
  if (argc < 3)
    return 127;
  const int fd = std::atoi(argv[1]);
  const pid_t pid = ::fork();
  if (pid < 0)
    return 127;
  if (pid == 0) {
    ::close(fd);
    ::execvp(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage ru{};
  if (::wait4(pid, &status, 0, &ru) != pid)
    return 127;
  char line[80];
  const int n = std::snprintf(line, sizeof line, "%ld %lld %lld\n", ru.ru_maxrss, micros(ru.ru_utime),
                              micros(ru.ru_stime));
  if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) != n)
    return 127;
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return 126;
}
