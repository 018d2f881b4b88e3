// The TCP client of the directory protocol of "dc" servers. Every message
// travels in a frame: four marker octets AA AA AA AA, the payload length as an
// unsigned 16-bit little-endian number, then the payload. The receiver does not
// trust alignment: it skips anything before four consecutive markers.
#ifndef SRC_DCSOCKET_H
#define SRC_DCSOCKET_H

#include <atomic>
#include <cstdint>

#include "PtrList.h"

class MessageClientSocket {
public:
  // Results of the operations.
  enum : int {
    MCS_OK = 0,
    MCS_SOCKET = 1,   // socket error, not connected, or already connected
    MCS_CLOSED = 2,   // the peer closed the connection
    MCS_TIMEOUT = 4,  // a wait, the exchange's deadline or its read bounds ran out
    MCS_MEMORY = 5,
    MCS_CANCELLED = 6,  // the owner's cancel flag ended a wait
  };

  // The length field of a frame cannot carry more.
  static constexpr int kMaxPayload = 65535;
  // What one exchange may read from its peer: complete messages and octets
  // received. Past either the read ends with MCS_TIMEOUT, like the deadline.
  static constexpr long kMaxMessages = 100000;
  static constexpr long kMaxReadBytes = 64L * 1024 * 1024;
  // Octets taken from the socket by one receive.
  static constexpr int kReceiveChunk = 1024;

  // One message or frame: an owned array and its length.
  struct Message {
    Message(char* d, int n) : data(d), length(n) {}
    ~Message() { delete[] data; }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    char* data;
    int length;
  };

  MessageClientSocket();
  virtual ~MessageClientSocket();
  MessageClientSocket(const MessageClientSocket&) = delete;
  MessageClientSocket& operator=(const MessageClientSocket&) = delete;

  // Connects to a dotted IPv4 address. A non-zero timeout connects without
  // blocking and waits up to that many seconds.
  int connect(const char* address, int port, long timeoutSeconds);
  // Queues one frame around `data`; a payload the length field cannot carry
  // is refused with MCS_SOCKET.
  int addMessage(const char* data, int length);
  // Sends every queued frame; each wait for writability lasts up to
  // `timeoutMs`, and never past the deadline.
  int send(long timeoutMs);
  // The next complete message; the caller owns `data` (delete[]). Each wait
  // for input lasts up to `timeoutMs`, and never past the deadline.
  int readMessage(char*& data, int& length, long timeoutMs);
  int close();

  // Runs received octets through the receive state machine and queues every
  // message they complete: MCS_OK, MCS_MEMORY, or MCS_TIMEOUT past the bounds
  // of kMaxMessages and kMaxReadBytes.
  int receive(const char* bytes, long count);
  // Ends every later wait at this instant of the steady clock (milliseconds,
  // see steadyNowMs); 0 sets no deadline.
  void setDeadline(int64_t steadyMs) { deadlineMs = steadyMs; }
  static int64_t steadyNowMs();
  // Every later wait (connect, send, read) ends with MCS_CANCELLED once the
  // flag reads true; the flag is not owned and outlives the socket.
  void setCancelFlag(const std::atomic<bool>* flag) { cancelFlag = flag; }

  // Complete incoming messages not yet handed out.
  int pendingMessages() const { return incoming.GetCount(); }

private:
  // Waits for `events` on the descriptor up to `timeoutMs` and the deadline:
  // MCS_OK, MCS_SOCKET, MCS_TIMEOUT or MCS_CANCELLED.
  int waitFor(short events, long timeoutMs);
  void dropPartial();
  void closeDescriptor();

  bool connected;
  int fd;
  uint32_t peerAddress;  // IPv4, network order
  // The incoming message under assembly.
  char* partial;
  int partialReceived;
  int partialExpected;
  // 0 to 3 markers seen, 4 the low length octet next, 5 the high one, 6 payload.
  int receiveState;
  TypedPointerList<Message> incoming;
  TypedPointerList<Message> outgoing;

  int64_t deadlineMs;
  const std::atomic<bool>* cancelFlag = nullptr;
  long messagesRead;
  long bytesRead;
};

#endif
