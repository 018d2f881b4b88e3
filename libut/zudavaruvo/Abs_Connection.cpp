/*
 * Pulls bytes from a borrowed socket into one growing string and hands out lines or whole bodies
 * from it. Line reads go through read2Buffer and readInto, which waits, reads and sorts the
 * outcome into a ReadStatus; readWhole2Buffer talks to the socket directly. A socket has to be
 * attached first: without one the readers answer ReadError, while writing and the address calls
 * throw. Successive line reads share and reduce the budget readTimeout, and at 0 the readers no
 * longer touch the socket.
 */
#include "zudavaruvo/Abs_Connection.h"

#include <cstring>
#include <stdexcept>
#include <ctime>
#include <sys/times.h>
#include <unistd.h>

namespace ZUDAVARUVO {

const unsigned char tlsAlertProtocolVersion[7] = {0x15, 0x03, 0x01, 0x00, 0x02, 0x02, 0x46};

int32_t Abs_Connection::ClockTicks = static_cast<int32_t>(sysconf(_SC_CLK_TCK));

Abs_Connection::Abs_Connection()
    : readTimeout(5000), linePos(0), readPos(0), bytesRead(0), bytesWritten(0), socket(nullptr),
      peerAddress{}, peerAddressKnown(false)
{
    initBuffer(0, true);
}

Abs_Connection::~Abs_Connection()
{
    Abs_Connection::close();
}

// The pointer is stored, not owned: neither this nor the destructor closes or deletes a socket.
// Clearing streamStarted lets the alert test run again on the new stream's first read.
void Abs_Connection::attach(Abs_Socket* s)
{
    socket = s;
    streamStarted = false;
    initBuffer(0, true);
}

// With reset the buffer is emptied; without it only the consumed part goes. With 100 bytes
// buffered and readPos 60, the last 40 move to the front and readPos becomes 0. The counters
// restart in both cases.
void Abs_Connection::initBuffer(unsigned int reserve, bool reset)
{
    std::memset(chunk, 0, sizeof chunk);
    if (reset) {
        buffer.clear();
        if (reserve != 0) buffer.reserve(reserve);
    } else {
        buffer.erase(0, readPos < buffer.size() ? static_cast<size_t>(readPos) : buffer.size());
    }
    readPos = 0;
    bytesRead = 0;
    bytesWritten = 0;
    linePos = 0;
}

void Abs_Connection::writeSocket(const char* data, unsigned int length)
{
    if (!socket) throw abs_socket_exception("Abs_Connection::writeSocket: brak gniazda");
    socket->write(reinterpret_cast<const unsigned char*>(data), length);
    bytesWritten += static_cast<int32_t>(length);
}

// Compared before subtracting because both values are unsigned: 5000 less 1200 ms leaves 3800, but
// 6000 ms spent would wrap to a huge budget instead of 0.
void Abs_Connection::spendBudget(long start)
{
    long elapsed = GetClockDiff(start);
    if (elapsed < 0) elapsed = 0;
    readTimeout = static_cast<unsigned long>(elapsed) > readTimeout ? 0u
                                                                    : readTimeout - static_cast<unsigned int>(elapsed);
}

int Abs_Connection::readInto(unsigned char* into, unsigned int want)
{
    if (readTimeout == 0) return ReadTimeout;
    if (!socket) return ReadError;
    WaitStatus st = socket->wait(true, readTimeout);
    if (st == WaitTimeout) return ReadTimeout;
    if (st != WaitReadable) return ReadError;
    const int n = socket->read(into, want);
    if (n < 0 || static_cast<unsigned int>(n) > want) return ReadError;
    if (n == 0) return ReadPeerClosed;
    // A TLS server answers plain text with an alert record, as the first bytes
    // of the stream; the same bytes anywhere later are data.
    const bool first = !streamStarted;
    streamStarted = true;
    // An alert leaves bytesRead and lastRead untouched, so read2Buffer drops these bytes.
    if (first && isTlsAlertRecord(into, static_cast<unsigned int>(n))) return ReadTlsAlert;
    bytesRead += n;
    lastRead = static_cast<unsigned int>(n);
    return ReadOk;
}

int Abs_Connection::read2Buffer(unsigned int expected)
{
    if (expected != 0) {
        // The buffer grows by what is expected (set once here, then written
        // by the read) and keeps only what arrived.
        const size_t at = buffer.size();
        const unsigned int want = expected < ChunkSize ? expected : ChunkSize;
        buffer.resize(at + want);
        int st = ReadError;
        try {
            st = readInto(reinterpret_cast<unsigned char*>(&buffer[at]), want);
        } catch (...) {
            // Without this the filler bytes added by resize would stay and pass for received data.
            buffer.resize(at);
            throw;
        }
        buffer.resize(st == ReadOk ? at + lastRead : at);
        return st;
    }
    const int st = readInto(chunk, ChunkSize);
    if (st == ReadOk) buffer.append(reinterpret_cast<const char*>(chunk), lastRead);
    return st;
}

// Scans from readPos and refills until a line end turns up. The line and readPos change only on
// ReadOk, so after a timeout the partial line stays buffered and the next call takes it up again.
int Abs_Connection::readLineFromBuffer(std::string& line, bool& endedByCrLf)
{
    linePos = 0;
    bool needMore = false;
    for (;;) {
        endedByCrLf = false;
        long start = GetClockTick();
        if (readPos > buffer.size()) return ReadError;
        if (readPos == buffer.size() || needMore) {
            // A head's read takes one TLS record's worth straight into the
            // buffer: what follows the head (a body) is not copied twice.
            int st = read2Buffer(HeadRead);
            spendBudget(start);
            if (st != ReadOk) return st;
        }
        const size_t from = static_cast<size_t>(readPos);
        size_t end = buffer.find_first_of("\r\n", from);
        if (end != std::string::npos) {
            size_t length = end - from;
            if (length > MaxLine) return ReadLineTooLong;
            size_t terminator = 1;
            if (buffer[end] == '\r') {
                // A CR as the last buffered byte may be the first half of CR LF.
                if (end + 1 == buffer.size()) {
                    // Holding "GET" and a CR, the loop reads again and rescans from the same
                    // readPos; once the LF has come, length is 3, terminator 2 and readPos moves
                    // by 5. Deciding now would leave the LF behind as an empty extra line.
                    needMore = true;
                    continue;
                }
                if (buffer[end + 1] == '\n') {
                    terminator = 2;
                    endedByCrLf = true;
                }
            }
            line.assign(buffer, from, length);
            readPos = end + terminator;
            return ReadOk;
        }
        // More than 10240 pending bytes without a line end can no longer become an accepted line,
        // so a peer that never ends one can't grow the buffer without limit.
        if (buffer.size() - from > MaxLine) return ReadLineTooLong;
        needMore = true;
    }
}

// Waits once for up to readTimeout, without reducing it, then drains what is ready. A closed peer
// still gives ReadOk; the close shows only in lastReadClosed.
int Abs_Connection::readWhole2Buffer(bool& lastChunk)
{
    lastReadClosed = false;
    if (readTimeout == 0) return ReadTimeout;
    if (!socket) return ReadError;
    WaitStatus st = socket->wait(true, readTimeout);
    if (st == WaitTimeout) return ReadTimeout;
    if (st != WaitReadable) return ReadError;
    for (;;) {
        int n = socket->read(chunk, ChunkSize);
        if (n < 0) return ReadError;
        if (n == 0) lastReadClosed = true;
        bytesRead += n;
        buffer.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(n));
        // Read on at once only while more is ready: a blocking read on a peer
        // that has paused would never return.
        if (static_cast<unsigned int>(n) != ChunkSize || socket->wait(true, 0) != WaitReadable) break;
    }
    lastChunk = isTheLastChunk();
    return ReadOk;
}

// Tests the buffer's tail for a last line that starts with 0 and is followed by a blank line,
// without parsing chunk sizes. For "5\r\nhello\r\n0\r\n\r\n" (15 bytes) the backward scan starts
// at index 10, finds the LF at 9 and sees '0' after it.
bool Abs_Connection::isTheLastChunk()
{
    const size_t n = buffer.size();
    if (n < 6) return false;
    if (buffer.compare(n - 4, 4, "\r\n\r\n") != 0) return false;
    if (buffer[n - 5] == '\n') return false;
    for (size_t i = n - 5; i >= 1; --i) {
        if (buffer[i] == '\n') return buffer[i + 1] == '0';
    }
    return false;
}

int Abs_Connection::getLocalName(sockaddr_in& address)
{
    if (!socket) throw abs_socket_exception("Abs_Connection::getLocalName: brak gniazda");
    socket->getLocalName(address);
    return 0;
}

sockaddr_in Abs_Connection::getPeerAddress()
{
    if (!peerAddressKnown) {
        if (!socket) throw abs_socket_exception("Abs_Connection::getPeerAddress: brak gniazda");
        socket->getPeerName(peerAddress);
        // Set after the call, so a failed getPeerName is tried again next time.
        peerAddressKnown = true;
    }
    return peerAddress;
}

std::string Abs_Connection::getPeerAddressString()
{
    sockaddr_in a = getPeerAddress();
    // s_addr is in network order, so its bytes in memory already follow the dotted notation on any
    // machine.
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&a.sin_addr.s_addr);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "."
           + std::to_string(b[3]);
}

// An idle connection counts as connected. Readable input gives false, be it the end of the stream
// or bytes still waiting, so the answer fits only a peer that is expected to be silent.
bool Abs_Connection::isClientConnected()
{
    if (!socket || socket->fd == -1) return false;
    try {
        return socket->wait(true, 0) != WaitReadable;
    } catch (const std::exception&) {
        // A hang-up or an invalid descriptor: not connected any more.
        return false;
    }
}

// Asks for room to write with a zero wait, so a full send buffer also gives false.
bool Abs_Connection::isServerConnected()
{
    if (!socket || socket->fd == -1) return false;
    try {
        return socket->wait(false, 0) == WaitWritable;
    } catch (const std::exception&) {
        return false;
    }
}

long Abs_Connection::GetClockTick()
{
    // The elapsed real time in milliseconds: the read budget is spent by
    // waiting, not by CPU. The monotonic clock needs no system call per read.
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
        throw std::runtime_error("Abs_Connection::GetClockTick(): clock_gettime failed");
    return static_cast<long>(ts.tv_sec) * 1000L + static_cast<long>(ts.tv_nsec / 1000000L);
}

long Abs_Connection::GetClockDiff(const long& start) { return GetClockTick() - start; }

} // namespace ZUDAVARUVO
