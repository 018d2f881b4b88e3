/*
 * Talks to an FTP server over a control connection and fetches a file over a data connection that
 * the server opens back to this client. The client object is itself the listening socket, while
 * the control socket is owned by `m_controlSocket` and only borrowed by `control`. Calls go
 * through `exchange`, which sends one line and reads one reply; the caller then judges
 * `replyCode`. `open` has to succeed before the other operations will send anything, and `close`
 * or the destructor gives both sockets up. Exceptions of the socket layer are turned into status
 * codes, with the reason in `statusText`.
 */
#include "src/src/net/ftpclient.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

using ZUDAVARUVO::Abs_Connection;
using ZUDAVARUVO::Abs_Socket;
using ZUDAVARUVO::abs_socket_exception;

namespace {

// `text` points at string literals, so `ftpReasonByStatus` can hand the pointer out without anyone
// having to free it.
struct FtpCode {
  int code;
  const char* text;
};

// The reply codes of RFC 959, ascending.
constexpr FtpCode ftpCodes[] = {
    {110, "Restart marker reply"},
    {120, "Service ready in nnn minutes"},
    {125, "Data connection already open; transfer starting"},
    {150, "File status okay; about to open data connection"},
    {200, "Command okay"},
    {202, "Command not imlemented, superfluous at this site"},
    {211, "System status, or system help reply"},
    {212, "Directory status"},
    {213, "File status"},
    {214, "Help message"},
    {220, "Service ready for new user"},
    {221, "Service closing control connection"},
    {225, "Data connection open; no transfer in progress"},
    {226, "Closing data connection"},
    {227, "Entering [passive, active] mode"},
    {230, "User logged in, proceed"},
    {250, "Requested file action okay, completed"},
    {331, "User name okay, need password"},
    {332, "Need account for login"},
    {350, "Requested file action pending further information"},
    {354, "Start mail input"},
    {421, "Service not available, closing control connection"},
    {425, "Can't open data connection"},
    {426, "Connection closed; transfer aborted"},
    {450, "Requested file action not taken: file unavailable"},
    {451, "Requested action aborted: local error in processing"},
    {452, "Requested action not taken: insufficient storage space in system"},
    {500, "Syntax error, command unrecognized"},
    {501, "Syntax error in parameters or arguments"},
    {502, "Command not implemented"},
    {503, "Bad sequence of commands"},
    {504, "Command not implemented for that parameter"},
    {530, "Not logged in"},
    {532, "Need account for storing files"},
    {550, "Requested action not taken: file unavailable"},
    {552, "Requested file action aborted: exceeded storage allocation"},
    {553, "Requested action not taken: file name not allowed"},
};

// Marks a `statusText` that quotes the server; texts for timeouts and local failures go without
// it.
const char* const replyPrefix = "Odpowiedz serwera ftp: ";

// The leading decimal digits of `line`: the code and the digits' length; false
// without a digit or for a number beyond int.
bool leadingCode(const std::string& line, int& code, size_t& digits)
{
  // Wider than int, so that one more digit cannot overflow before the range test: "2147483648"
  // becomes 214748364 * 10 + 8, which exceeds INT_MAX and is refused.
  long long value = 0;
  size_t i = 0;
  while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
    value = value * 10 + (line[i] - '0');
    if (value > INT_MAX)
      return false;
    ++i;
  }
  if (i == 0)
    return false;
  code = static_cast<int>(value);
  digits = i;
  return true;
}

// A command argument must not end the command line early.
bool isSafeArgument(const char* text)
{
  // Null is refused here too, so callers may append the text to a std::string after this test. An
  // empty string passes.
  return text != nullptr && std::strpbrk(text, "\r\n") == nullptr;
}

} // namespace

// ---------------------------------------------------------------- connection

int Ftp_Connection::readFTPReply(std::string& text, int& code)
{
  // `text` and `code` are written only when a whole reply has been read; on a failure they keep
  // the values of the previous reply.
  if (socket == nullptr)
    return ZUDAVARUVO::ReadError;
  // Bytes of earlier replies are dropped; the budget covers this reply only.
  initBuffer(0, false);
  readTimeout = replyTimeout;
  std::string line;
  bool crlf = false;
  int st = readLineFromBuffer(line, crlf);
  // A peer that closes in mid-reply counts as a read error, so callers see just ok, timeout or
  // error.
  if (st != ZUDAVARUVO::ReadOk)
    return st == ZUDAVARUVO::ReadTimeout ? ZUDAVARUVO::ReadTimeout : ZUDAVARUVO::ReadError;
  size_t digits = 0;
  int first = 0;
  if (!leadingCode(line, first, digits))
    return ZUDAVARUVO::ReadError;
  // "220 Ready" has 3 digits and its text starts at 4. In "220-Hello" position 3 holds the dash,
  // which opens a multi-line reply. A bare "220" leaves `pos` at the end, and the text is empty.
  size_t pos = digits;
  while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
    ++pos;
  if (pos >= line.size() || line[pos] != '-') {
    code = first;
    text = line.substr(pos);
    return ZUDAVARUVO::ReadOk;
  }
  // A multi-line reply ends with a line of the same code and a space.
  const std::string end = line.substr(0, digits) + " ";
  // Counting starts at 1 because the first line is already read. The lines between the first and
  // the last are dropped: "230-Welcome", "230-Rules", "230 Done" yields 230 and "Done".
  for (int lines = 1; lines < MaxReplyLines; ++lines) {
    st = readLineFromBuffer(line, crlf);
    if (st != ZUDAVARUVO::ReadOk)
      return st == ZUDAVARUVO::ReadTimeout ? ZUDAVARUVO::ReadTimeout : ZUDAVARUVO::ReadError;
    // A line shorter than `end` simply compares unequal, so empty lines inside a reply do no harm.
    if (line.compare(0, end.size(), end) == 0) {
      code = first;
      text = line.substr(end.size());
      return ZUDAVARUVO::ReadOk;
    }
  }
  return ZUDAVARUVO::ReadError;
}

int Ftp_Connection::readFTPData(std::string& data)
{
  if (socket == nullptr)
    return ZUDAVARUVO::ReadError;
  // Counts this transfer only. `data` may already hold bytes of the caller, and these do not use
  // up MaxData.
  size_t received = 0;
  // Whatever was read ahead into the buffer belongs to the data.
  auto take = [&]() -> bool {
    const size_t from = readPos < buffer.size() ? static_cast<size_t>(readPos) : buffer.size();
    const size_t n = buffer.size() - from;
    // The piece that crosses the limit is cut, not dropped: with 10 bytes of room left and 25 in
    // the buffer, 10 are appended, `overLimit` is set and the read ends with an error.
    const bool fits = received + n <= MaxData;
    const size_t keep = fits ? n : MaxData - received;
    data.append(buffer, from, keep);
    received += keep;
    // Emptied after copying, or the next round would append the same bytes again.
    buffer.clear();
    readPos = 0;
    overLimit = !fits;
    return fits;
  };
  if (!take())
    return ZUDAVARUVO::ReadError;
  for (;;) {
    const int st = read2Buffer();
    // The close is the regular end of the data, since the stream carries no length. Whether the
    // file was complete is settled by the server's final reply, which `get` reads afterwards.
    if (st == ZUDAVARUVO::ReadPeerClosed)
      return ZUDAVARUVO::ReadOk;
    if (st == ZUDAVARUVO::ReadTimeout)
      return ZUDAVARUVO::ReadTimeout;
    if (st != ZUDAVARUVO::ReadOk)
      return ZUDAVARUVO::ReadError;
    if (!take())
      return ZUDAVARUVO::ReadError;
  }
}

// ---------------------------------------------------------------- client

Ftp_Client::Ftp_Client() : Abs_Socket(SOCK_STREAM) {}

// Drops the connections without sending QUIT; only `close` says goodbye to the server.
Ftp_Client::~Ftp_Client() { release(); }

void Ftp_Client::release()
{
  // `control` holds a plain pointer to the control socket, so it is detached before that socket is
  // destroyed.
  control.attach(nullptr);
  m_controlSocket.reset();
  Abs_Socket::Close(fd);
  connected = false;
}

unsigned int Ftp_Client::waitBudget() const
{
  // A `readTimeout` of 3 gives 3000 ms; zero or a negative value gives 5000.
  return readTimeout > 0 ? static_cast<unsigned int>(readTimeout) * 1000u : 5000u;
}

const char* Ftp_Client::ftpReasonByStatus(int code)
{
  const FtpCode* end = ftpCodes + sizeof ftpCodes / sizeof ftpCodes[0];
  // The binary search relies on the table being ascending. 240 lands on the entry for 250, whose
  // code differs, so the result is null; 600 lands on `end`, which must be tested before it is
  // dereferenced.
  const FtpCode* it = std::lower_bound(ftpCodes, end, code, [](const FtpCode& c, int v) { return c.code < v; });
  return it != end && it->code == code ? it->text : nullptr;
}

int Ftp_Client::connectionError(int status)
{
  // Sets the text as well as choosing the code, so a caller wanting another text has to assign it
  // after this call.
  switch (status) {
  case ZUDAVARUVO::ReadTimeout:
    statusText = "timeout";
    return FTP_TIMEOUT;
  case ZUDAVARUVO::ReadError:
    statusText = "blad odczytu lub zapisu danych";
    return FTP_IO;
  default:
    statusText = "nierozpoznany status bledu";
    return FTP_OTHER;
  }
}

// FTP_OK means only that a reply came, not that the server agreed. When the read fails,
// `replyCode` and `replyText` still belong to the previous reply. Exceptions from writing are left
// to the callers, which catch them.
int Ftp_Client::exchange(const std::string& command)
{
  const std::string line = command + "\r\n";
  control.writeSocket(line.data(), static_cast<unsigned int>(line.size()));
  const int st = control.readFTPReply(replyText, replyCode);
  if (st != ZUDAVARUVO::ReadOk)
    return connectionError(st);
  statusText = replyPrefix + replyText;
  return FTP_OK;
}

int Ftp_Client::open(const char* host, int port)
{
  // A second `open` leaves the running session as it is.
  if (connected)
    return FTP_ALREADY_CONNECTED;
  try {
    m_controlSocket.reset(new Abs_Socket(SOCK_STREAM));
    Abs_Socket& s = *m_controlSocket;
    // The control and data connections watch the client's cancel flag.
    s.cancelFlag = cancelFlag;
    if (connectTimeout > 0) {
      // A blocking connect could not be limited, so the socket connects in non-blocking mode and
      // becomes writable once the attempt is decided. Blocking mode is restored afterwards.
      s.setNonBlock(true);
      s.connect(host, port);
      const ZUDAVARUVO::WaitStatus w = s.wait(false, static_cast<unsigned int>(connectTimeout) * 1000u);
      if (w != ZUDAVARUVO::WaitWritable) {
        statusText = w == ZUDAVARUVO::WaitTimeout ? "timeout" : "Nie można nawiązać połączenia z: " + std::string(host);
        release();
        return w == ZUDAVARUVO::WaitTimeout ? FTP_TIMEOUT : FTP_OTHER;
      }
      s.setNonBlock(false);
    } else {
      s.connect(host, port);
    }
    // The listening socket for the data connections, on the address the
    // server knows us by (the one PORT announces).
    if (fd == -1) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd == -1) {
        lastError = ZUDAVARUVO::sockError();
        throw abs_socket_exception("Błąd funkcji socket");
      }
    }
    // The local address is known only once the control socket is connected, hence the bind after
    // the connect. Port 0 lets the system pick a free port, which `get` reads back for PORT.
    sockaddr_in local{};
    s.getLocalName(local);
    bind(&local.sin_addr, 0);
    control.attach(&s);
    if (readTimeout > 0) {
      control.replyTimeout = static_cast<unsigned int>(readTimeout) * 1000u;
      s.waitTimeout = control.replyTimeout;
    }
    // The server speaks first: the greeting is read without sending a command, which is why
    // `exchange` is not used.
    const int st = control.readFTPReply(replyText, replyCode);
    if (st != ZUDAVARUVO::ReadOk) {
      const int rc = connectionError(st);
      release();
      return rc;
    }
    statusText = replyPrefix + replyText;
    // Any other greeting ends the attempt, 120 included. `replyCode` and `statusText` stay
    // readable after the release.
    if (replyCode != 220) {
      release();
      return FTP_UNEXPECTED;
    }
    // Set last, so a failure on the way never leaves a client that looks connected.
    connected = true;
    return FTP_OK;
  } catch (const abs_socket_exception& e) {
    statusText = e.what();
    release();
    return FTP_SOCKET;
  }
}

int Ftp_Client::login(const char* user, const char* password)
{
  if (!connected)
    return FTP_NOT_CONNECTED;
  // Both arguments are tested before USER goes out, so a bad password does not leave a
  // half-finished login.
  if (!isSafeArgument(user) || !isSafeArgument(password)) {
    statusText = "niedozwolony znak w poleceniu ftp";
    return FTP_OTHER;
  }
  try {
    int rc = exchange(std::string("USER ") + user);
    if (rc != FTP_OK)
      return rc;
    // The password is sent only on request. A server that answers USER with 230 has logged the
    // user in already; 332 ends as FTP_UNEXPECTED.
    if (replyCode == 331) {
      rc = exchange(std::string("PASS ") + password);
      if (rc != FTP_OK)
        return rc;
    }
    if (replyCode == 230)
      return FTP_OK;
    return replyCode == 530 ? FTP_LOGIN_REFUSED : FTP_UNEXPECTED;
  } catch (const abs_socket_exception& e) {
    statusText = e.what();
    return FTP_IO;
  }
}

int Ftp_Client::simpleCommand(const std::string& command, int expected, int refused)
{
  if (!connected)
    return FTP_NOT_CONNECTED;
  try {
    const int rc = exchange(command);
    if (rc != FTP_OK)
      return rc;
    // Every reply other than `expected` gives the same `refused` code; the server's own words
    // remain in `statusText`.
    return replyCode == expected ? FTP_OK : refused;
  } catch (const abs_socket_exception& e) {
    statusText = e.what();
    return FTP_IO;
  }
}

// Image type: the server sends the file's bytes unchanged.
int Ftp_Client::binary() { return simpleCommand("TYPE I", 200, FTP_REFUSED); }

// In this type line ends travel as CR LF, and `get` appends them as they arrive, without
// converting them back.
int Ftp_Client::ascii() { return simpleCommand("TYPE A", 200, FTP_REFUSED); }

int Ftp_Client::cd(const char* dir)
{
  // Tested only when connected, so that an unconnected client reports FTP_NOT_CONNECTED whatever
  // the argument is.
  if (connected && !isSafeArgument(dir)) {
    statusText = "niedozwolony znak w poleceniu ftp";
    return FTP_OTHER;
  }
  // The string is built before `simpleCommand` looks at `connected`, so a null `dir` can get here
  // and must not reach std::string.
  return simpleCommand(std::string("CWD ") + (dir ? dir : ""), 250, FTP_REFUSED);
}

int Ftp_Client::size64(const char* path, long long& size)
{
  if (!connected)
    return FTP_NOT_CONNECTED;
  if (!isSafeArgument(path)) {
    statusText = "niedozwolony znak w poleceniu ftp";
    return FTP_OTHER;
  }
  // A successful SIZE restores the earlier text; after a failure the text tells about the SIZE
  // command. `size` is written on success only.
  const std::string keep = statusText;
  try {
    const int rc = exchange(std::string("SIZE ") + path);
    if (rc != FTP_OK)
      return rc;
    if (replyCode == 213) {
      const char* p = replyText.c_str();
      while (*p == ' ' || *p == '\t')
        ++p;
      long long value = 0;
      bool any = false;
      bool negative = *p == '-';
      if (*p == '-' || *p == '+')
        ++p;
      for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
        // Stops while value * 10 + 9 still fits. `p` then rests on a digit, which the test below
        // takes as a number too large.
        if (value > (LLONG_MAX - 9) / 10)
          break;
        value = value * 10 + (*p - '0');
        any = true;
      }
      // Refuses a text without digits and one cut short by the overflow guard. Text after the
      // number is ignored: "1234 bytes" gives 1234.
      if (!any || std::isdigit(static_cast<unsigned char>(*p))) {
        return FTP_OTHER;
      }
      size = negative ? -value : value;
      statusText = keep;
      return FTP_OK;
    }
    return replyCode == 550 ? FTP_UNAVAILABLE : FTP_OTHER;
  } catch (const abs_socket_exception& e) {
    statusText = e.what();
    return FTP_IO;
  }
}

int Ftp_Client::size(const char* path, int& size)
{
  long long value = 0;
  const int rc = size64(path, value);
  if (rc != FTP_OK)
    return rc;
  // A file of 3000000000 bytes gives FTP_OTHER here and leaves `size` untouched.
  if (value > INT_MAX || value < INT_MIN)
    return FTP_OTHER;
  size = static_cast<int>(value);
  return FTP_OK;
}

int Ftp_Client::acceptData(std::unique_ptr<Abs_Socket>& data)
{
  const sockaddr_in controlPeer = control.getPeerAddress();
  const long start = Abs_Connection::GetClockTick();
  const unsigned int budget = waitBudget();
  for (;;) {
    // One budget covers the whole loop, so connections from other addresses do not extend it: of
    // 5000 ms with 1200 spent, 3800 remain. A negative clock difference is raised to 0, as it
    // would turn into a huge unsigned number.
    const long spent = std::max(0L, Abs_Connection::GetClockDiff(start));
    if (static_cast<unsigned long>(spent) >= budget)
      return FTP_TIMEOUT;
    if (wait(true, budget - static_cast<unsigned int>(spent)) != ZUDAVARUVO::WaitReadable)
      return FTP_TIMEOUT;
    sockaddr_in peer{};
    int n = accept(&peer);
    // Only the server we talk to may deliver the data.
    if (peer.sin_addr.s_addr != controlPeer.sin_addr.s_addr) {
      Abs_Socket::Close(n);
      continue;
    }
    data.reset(new Abs_Socket(SOCK_STREAM, n));
    data->cancelFlag = cancelFlag;
    return FTP_OK;
  }
}

int Ftp_Client::get(const char* path, std::string& data)
{
  if (!connected)
    return FTP_NOT_CONNECTED;
  if (!isSafeArgument(path)) {
    statusText = "niedozwolony znak w poleceniu ftp";
    return FTP_OTHER;
  }
  try {
    long long announced = 0;
    // The size is just a hint for reserving memory; without a positive one the transfer goes on.
    // The cap keeps a huge announced number from causing a huge allocation.
    if (size64(path, announced) == FTP_OK && announced > 0)
      data.reserve(data.size() + static_cast<size_t>(std::min<long long>(announced, Ftp_Connection::MaxData)));

    sockaddr_in local{};
    control.getLocalName(local);
    sockaddr_in listening{};
    getLocalName(listening);
    // Listening starts before PORT is sent, so the port already accepts when the server learns of
    // it.
    listen(1);
    // The address is in network byte order, so its bytes in memory already have the order PORT
    // wants. The port is split into high and low byte: 50000 becomes 195,80.
    const unsigned char* a = reinterpret_cast<const unsigned char*>(&local.sin_addr.s_addr);
    const unsigned int p = ntohs(listening.sin_port);
    const std::string port = "PORT " + std::to_string(a[0]) + "," + std::to_string(a[1]) + "," + std::to_string(a[2])
                             + "," + std::to_string(a[3]) + "," + std::to_string(p >> 8) + ","
                             + std::to_string(p & 0xFF);
    int rc = exchange(port);
    if (rc != FTP_OK)
      return rc;
    if (replyCode != 200)
      return FTP_REFUSED;

    rc = exchange(std::string("RETR ") + path);
    if (rc != FTP_OK)
      return rc;
    // Both codes are preliminary: the data follow, and a second reply comes after them.
    if (replyCode != 150 && replyCode != 125)
      return FTP_UNAVAILABLE;

    std::unique_ptr<Abs_Socket> dataSocket;
    if (acceptData(dataSocket) != FTP_OK) {
      statusText = "timeout";
      return FTP_TIMEOUT;
    }
    {
      Ftp_Connection dataConnection;
      dataConnection.attach(dataSocket.get());
      const int st = dataConnection.readFTPData(data);
      // The data connection only borrows the socket, so it is detached before the socket is
      // closed. This happens before the final reply is awaited.
      dataConnection.attach(nullptr);
      dataSocket.reset();
      if (st != ZUDAVARUVO::ReadOk) {
        rc = connectionError(st);
        // Replaces the read error text set by `connectionError`; the returned code stays FTP_IO.
        if (dataConnection.overLimit)
          statusText = "przekroczony limit rozmiaru danych";
        return rc;
      }
    }
    const int st = control.readFTPReply(replyText, replyCode);
    if (st != ZUDAVARUVO::ReadOk)
      return connectionError(st);
    statusText = replyPrefix + replyText;
    // With FTP_NOT_CONFIRMED the received bytes are nevertheless in `data`.
    return replyCode == 226 ? FTP_OK : FTP_NOT_CONFIRMED;
  } catch (const abs_socket_exception& e) {
    statusText = e.what();
    return FTP_IO;
  }
}

int Ftp_Client::close()
{
  if (!connected)
    return FTP_NOT_CONNECTED;
  int rc = FTP_OK;
  try {
    rc = exchange("QUIT");
  } catch (const abs_socket_exception& e) {
    statusText = e.what();
    rc = FTP_IO;
  }
  // The sockets go whatever became of QUIT. The reply code is not judged, so any readable reply
  // counts as success.
  release();
  return rc;
}
