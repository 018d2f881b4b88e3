/*
 * Exchanges length-prefixed messages with a server over one TCP connection, using two queues.
 * Outgoing payloads are framed and queued by addMessage and leave the queue in send; incoming
 * octets go from recv through the state machine in receive, which queues complete payloads for
 * readMessage. Connect must succeed before messages are queued, and after a peer has closed, close
 * must be called before connecting again, because the connected flag stays set until then. Sending
 * and reading share waitFor, which applies the timeout, the deadline and the cancel flag. The read
 * counters run on for the life of the object.
 */
#include "src/src/net/dcsocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "zudavaruvo/CancelWait.h"

namespace {

// Unsigned, because received octets are compared as unsigned char; a signed char holding AA would
// be negative and never match.
const unsigned char kMarker = 0xAA;
const int kMarkerCount = 4;

// These states continue the marker count, in which 0 to 3 are markers seen, so ST_LEN_LOW must
// stay equal to kMarkerCount.
enum : int { ST_LEN_LOW = 4, ST_LEN_HIGH = 5, ST_PAYLOAD = 6 };

bool setBlocking(int fd, bool blocking)
{
  const int fl = ::fcntl(fd, F_GETFL, 0);
  if (fl < 0)
    return false;
  return ::fcntl(fd, F_SETFL, blocking ? (fl & ~O_NONBLOCK) : (fl | O_NONBLOCK)) == 0;
}

}  // namespace

MessageClientSocket::MessageClientSocket()
    : connected(false),
      fd(-1),
      peerAddress(0),
      partial(nullptr),
      partialReceived(0),
      partialExpected(0),
      receiveState(0),
      incoming(true),
      outgoing(true),
      deadlineMs(0),
      messagesRead(0),
      bytesRead(0)
{
}

MessageClientSocket::~MessageClientSocket() { close(); }

// The steady clock does not jump when the system time is set, so deadlines must be computed from
// this value and not from wall time.
int64_t MessageClientSocket::steadyNowMs()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Works in any state, since deleting a null array does nothing. Code that has handed the array on
// must null partial first, or it would be freed twice.
void MessageClientSocket::dropPartial()
{
  delete[] partial;
  partial = nullptr;
  partialReceived = 0;
  partialExpected = 0;
  receiveState = 0;
}

void MessageClientSocket::closeDescriptor()
{
  if (fd >= 0)
    ::close(fd);
  fd = -1;
  connected = false;
}

int MessageClientSocket::connect(const char* address, int port, long timeoutSeconds)
{
  if (connected)
    return MCS_SOCKET;
  closeDescriptor();
  // Half a message from an earlier connection must not be continued with octets of the new stream.
  dropPartial();
  incoming.Clean();

  in_addr ip{};
  if (address == nullptr || ::inet_pton(AF_INET, address, &ip) != 1 || port <= 0 || port > 65535)
    return MCS_SOCKET;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr = ip;
  peerAddress = ip.s_addr;

  fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return MCS_SOCKET;

  // With a zero timeout the connect blocks in the kernel, and the cancel flag is not consulted
  // meanwhile.
  if (timeoutSeconds == 0) {
    const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    if (rc == 0 || errno == EINPROGRESS) {
      connected = true;
      return MCS_OK;
    }
    closeDescriptor();
    return MCS_SOCKET;
  }

  if (!setBlocking(fd, false)) {
    closeDescriptor();
    return MCS_SOCKET;
  }
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno != EINPROGRESS) {
    closeDescriptor();
    return MCS_SOCKET;
  }
  if (rc != 0) {
    // 5 seconds become 5000 ms. A negative timeout becomes 0, so a connect that does not finish at
    // once ends with MCS_TIMEOUT.
    const long limitMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : 0;
    const int64_t until = steadyNowMs() + limitMs;
    for (;;) {
      // Recomputed on each pass, so signals that interrupt the poll cannot lengthen the total
      // wait.
      const int64_t left = until - steadyNowMs();
      if (left <= 0) {
        closeDescriptor();
        return MCS_TIMEOUT;
      }
      pollfd p{fd, POLLOUT, 0};
      bool cancelled = false;
      rc = ZUDAVARUVO::pollCancellable(&p, 1, static_cast<long>(left), cancelFlag, cancelled);
      if (cancelled) {
        closeDescriptor();
        return MCS_CANCELLED;
      }
      if (rc < 0 && errno == EINTR)
        continue;
      if (rc == 0) {
        closeDescriptor();
        return MCS_TIMEOUT;
      }
      if (rc < 0) {
        closeDescriptor();
        return MCS_SOCKET;
      }
      break;
    }
    // A failed connect also makes the socket writable, so only SO_ERROR tells whether the
    // connection was really made.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      closeDescriptor();
      return MCS_SOCKET;
    }
  }
  // Later calls rely on waitFor for their timeouts, so the descriptor goes back to blocking mode.
  if (!setBlocking(fd, true)) {
    closeDescriptor();
    return MCS_SOCKET;
  }
  connected = true;
  return MCS_OK;
}

int MessageClientSocket::addMessage(const char* data, int length)
{
  if (!connected)
    return MCS_SOCKET;
  if (length < 0 || length > kMaxPayload || (length > 0 && data == nullptr))
    return MCS_SOCKET;
  // A payload of 300 octets gives a frame of 306, with the length octets 2C 01. The data is
  // copied, so the caller keeps its own array.
  const int total = kMarkerCount + 2 + length;
  char* frame = new (std::nothrow) char[total];
  if (frame == nullptr)
    return MCS_MEMORY;
  std::memset(frame, kMarker, kMarkerCount);
  frame[kMarkerCount] = static_cast<char>(length & 0xFF);
  frame[kMarkerCount + 1] = static_cast<char>((length >> 8) & 0xFF);
  if (length > 0)
    std::memcpy(frame + kMarkerCount + 2, data, static_cast<size_t>(length));
  // From here the Message owns the frame, which is why the failure path below deletes only the
  // message.
  Message* m = new (std::nothrow) Message(frame, total);
  if (m == nullptr) {
    delete[] frame;
    return MCS_MEMORY;
  }
  try {
    outgoing.AddTail(m);
  } catch (const std::bad_alloc&) {
    delete m;
    return MCS_MEMORY;
  }
  return MCS_OK;
}

int MessageClientSocket::waitFor(short events, long timeoutMs)
{
  const int64_t until = steadyNowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  for (;;) {
    const int64_t now = steadyNowMs();
    // Past the deadline nothing more is read, even from a peer whose data is
    // always ready.
    if (deadlineMs != 0 && now >= deadlineMs)
      return MCS_TIMEOUT;
    // The nearer limit wins: with a timeout of 5000 ms and a deadline 1200 ms away, the poll waits
    // 1200 ms.
    int64_t left = until - now;
    if (deadlineMs != 0 && deadlineMs - now < left)
      left = deadlineMs - now;
    if (left < 0)
      left = 0;
    pollfd p{fd, events, 0};
    bool cancelled = false;
    const int rc = ZUDAVARUVO::pollCancellable(&p, 1, static_cast<long>(left), cancelFlag, cancelled);
    if (cancelled)
      return MCS_CANCELLED;
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc < 0)
      return MCS_SOCKET;
    if (rc == 0)
      return MCS_TIMEOUT;
    // The returned events are not examined, so an error or hang-up also gives MCS_OK and shows up
    // in the send or recv that follows.
    return MCS_OK;
  }
}

int MessageClientSocket::send(long timeoutMs)
{
  while (!outgoing.IsEmpty()) {
    if (!connected)
      return MCS_SOCKET;
    Message* m = TypedPointerList<Message>::GetAt(outgoing.GetHeadPosition());
    int written = 0;
    while (written < m->length) {
      const int w = waitFor(POLLOUT, timeoutMs);
      if (w != MCS_OK)
        return w;
      // One call may take only part of the frame, hence the loop over written. MSG_NOSIGNAL turns
      // a broken connection into an error result instead of a SIGPIPE.
      const ssize_t n = ::send(fd, m->data + written, static_cast<size_t>(m->length - written), MSG_NOSIGNAL);
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (n < 0)
        return MCS_SOCKET;
      written += static_cast<int>(n);
    }
    delete static_cast<Message*>(outgoing.RemoveHead());
  }
  return MCS_OK;
}

int MessageClientSocket::receive(const char* bytes, long count)
{
  for (long i = 0; i < count;) {
    if (bytesRead >= kMaxReadBytes)
      return MCS_TIMEOUT;
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (receiveState < kMarkerCount) {
      // Any other octet restarts the count: after AA AA 01, four new markers are needed.
      receiveState = b == kMarker ? receiveState + 1 : 0;
      ++i;
      ++bytesRead;
      continue;
    }
    if (receiveState == ST_LEN_LOW) {
      partialExpected = b;
      receiveState = ST_LEN_HIGH;
      ++i;
      ++bytesRead;
      continue;
    }
    if (receiveState == ST_LEN_HIGH) {
      // Low octet 2C and high octet 01 give 44 + 256 = 300.
      partialExpected |= static_cast<int>(b) << 8;
      partialReceived = 0;
      // An empty payload still hands out an array, so that the caller always
      // owns one.
      partial = new (std::nothrow) char[partialExpected > 0 ? partialExpected : 1];
      if (partial == nullptr) {
        dropPartial();
        return MCS_MEMORY;
      }
      receiveState = ST_PAYLOAD;
      ++i;
      ++bytesRead;
      // A zero length has no payload octets to wait for, so it falls through and completes the
      // message at once.
      if (partialExpected > 0)
        continue;
    } else {
      // Copies as much as the message still needs, the chunk still holds and the read bound still
      // allows. All three are above zero here, so each pass makes progress.
      long take = partialExpected - partialReceived;
      if (take > count - i)
        take = count - i;
      if (take > kMaxReadBytes - bytesRead)
        take = kMaxReadBytes - bytesRead;
      std::memcpy(partial + partialReceived, bytes + i, static_cast<size_t>(take));
      partialReceived += static_cast<int>(take);
      i += take;
      bytesRead += take;
      if (partialReceived < partialExpected)
        continue;
    }
    // The message is complete.
    if (messagesRead >= kMaxMessages) {
      // The message beyond the bound is discarded, while those queued earlier stay available to
      // readMessage.
      dropPartial();
      return MCS_TIMEOUT;
    }
    Message* m = new (std::nothrow) Message(partial, partialExpected);
    if (m == nullptr) {
      dropPartial();
      return MCS_MEMORY;
    }
    // The array now belongs to the message; without this, dropPartial would free it while it sits
    // in the queue.
    partial = nullptr;
    try {
      incoming.AddTail(m);
    } catch (const std::bad_alloc&) {
      delete m;
      dropPartial();
      return MCS_MEMORY;
    }
    ++messagesRead;
    dropPartial();
  }
  return MCS_OK;
}

int MessageClientSocket::readMessage(char*& data, int& length, long timeoutMs)
{
  while (incoming.IsEmpty()) {
    if (!connected)
      return MCS_SOCKET;
    if (bytesRead >= kMaxReadBytes || messagesRead >= kMaxMessages)
      return MCS_TIMEOUT;
    const int w = waitFor(POLLIN, timeoutMs);
    if (w != MCS_OK)
      return w;
    char chunk[kReceiveChunk];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n < 0)
      return MCS_SOCKET;
    // Zero means the peer has ended its side; a message still under assembly is not handed out.
    if (n == 0)
      return MCS_CLOSED;
    const int r = receive(chunk, static_cast<long>(n));
    // Messages completed before a read bound was reached are still handed
    // out; the next read reports the bound.
    if (r == MCS_MEMORY || (r != MCS_OK && incoming.IsEmpty()))
      return r;
  }
  Message* m = static_cast<Message*>(incoming.RemoveHead());
  data = m->data;
  length = m->length;
  // Detaches the array so that deleting the message does not free what the caller now owns.
  m->data = nullptr;
  delete m;
  return MCS_OK;
}

int MessageClientSocket::close()
{
  incoming.Clean();
  outgoing.Clean();
  dropPartial();
  int result = MCS_OK;
  if (fd >= 0 && ::close(fd) != 0)
    result = MCS_SOCKET;
  // Reset even when closing failed, because the number may already be reused by another descriptor
  // and must not be closed again.
  fd = -1;
  connected = false;
  return result;
}
