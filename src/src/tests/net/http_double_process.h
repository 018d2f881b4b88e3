// The HTTP double of the tests (http_double.py, run by Debian's python3 on
// 127.0.0.1 with a port the kernel picks) as a child process: started with a
// working directory, its port read from the first line it prints (waited for
// at most 10 s), ended when the object goes, also when a test fails. The
// double runs while its standard input is open.
#ifndef HTTP_DOUBLE_PROCESS_H
#define HTTP_DOUBLE_PROCESS_H

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace nettest {

class HttpDoubleProcess {
public:
  // `dir` is the double's working directory (responder files, tsa.cnf).
  explicit HttpDoubleProcess(const std::string& dir)
  {
    int in[2], out[2];
    if (::pipe(in) != 0)
      return;
    if (::pipe(out) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    const std::string script = std::string(SUITE_SOURCE_DIR) + "/src/src/tests/net/http_double.py";
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl("/usr/bin/python3", "python3", script.c_str(), "--dir", dir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    m_stdin = in[1];
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && ::poll(&p, 1, 10000) == 1) {
      char buf[64];
      const ssize_t n = ::read(out[0], buf, sizeof buf);
      if (n <= 0)
        break;
      line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (line.rfind("PORT ", 0) == 0)
      m_port = std::atoi(line.c_str() + 5);
  }
  ~HttpDoubleProcess()
  {
    if (m_stdin >= 0)
      ::close(m_stdin);
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  HttpDoubleProcess(const HttpDoubleProcess&) = delete;
  HttpDoubleProcess& operator=(const HttpDoubleProcess&) = delete;

  // 0 when the double did not start.
  int port() const { return m_port; }

private:
  pid_t m_pid = -1;
  int m_stdin = -1;
  int m_port = 0;
};

}  // namespace nettest

#endif
