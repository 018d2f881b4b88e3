// FTP control replies over arbitrary bytes: the input is what a server sends
// before it closes the connection. Replies are read until one fails; each that
// reads has a code from the digits that start its first line and a text no
// longer than a line may be, and every read ends at once (the peer has closed).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "src/src/net/ftpclient.h"

namespace {

[[noreturn]] void fail(const char* what)
{
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // All of the input must fit the socket buffer, so that it is written at once.
  if (size > 65536)
    return 0;
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
    return 0;
  int sndbuf = 1 << 18;
  ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
  size_t sent = 0;
  while (sent < size) {
    const ssize_t n = ::send(fds[0], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0)
      break;
    sent += static_cast<size_t>(n);
  }
  ::close(fds[0]);

  ZUDAVARUVO::Abs_Socket socket(SOCK_STREAM, fds[1]);
  Ftp_Connection connection;
  connection.attach(&socket);
  connection.replyTimeout = 5000;
  size_t replies = 0;
  for (;;) {
    std::string text;
    int code = -1;
    const int st = connection.readFTPReply(text, code);
    if (st == 1)
      fail("a closed peer timed out");
    if (st != 0) {
      if (st != 128)
        fail("a read status outside 0, 1 and 128");
      break;
    }
    if (code < 0)
      fail("a negative reply code");
    if (text.size() > ZUDAVARUVO::Abs_Connection::MaxLine)
      fail("a reply text longer than a line");
    // Every reply consumes at least its code and a line end.
    if (++replies > size / 2 + 1)
      fail("more replies than the input holds");
  }
  return 0;
}
