// Buffered reader over an attached socket: lines and whole bodies within a read
// budget in milliseconds.
#ifndef LIBUT_ZUDAVARUVO_ABS_CONNECTION_H
#define LIBUT_ZUDAVARUVO_ABS_CONNECTION_H

#include "zudavaruvo/Abs_Socket.h"

#include <cstdint>
#include <netinet/in.h>
#include <string>

namespace ZUDAVARUVO {

// Read status of the connection's readers.
enum ReadStatus : int {
    ReadOk = 0,
    ReadTimeout = 1,     // the budget is 0, or no data arrived within it
    ReadLineTooLong = 32,
    ReadPeerClosed = 64,
    ReadError = 128,     // socket error, or the read position lies beyond the buffer
    ReadTlsAlert = 256,  // the peer's first bytes are a TLS alert record
};

// The alert a TLS server sends to a client that speaks plain HTTP to it.
extern const unsigned char tlsAlertProtocolVersion[7];

class Abs_Connection {
public:
    static const unsigned int ChunkSize = 81920;
    static const unsigned int MaxLine = 10240;
    // The most one read of a line takes.
    static const unsigned int HeadRead = 16384;

    Abs_Connection();
    Abs_Connection(const Abs_Connection&) = delete;
    Abs_Connection& operator=(const Abs_Connection&) = delete;
    virtual ~Abs_Connection();
    virtual void close() {}

    void attach(Abs_Socket* socket);
    void initBuffer(unsigned int reserve, bool reset);
    void writeSocket(const char* data, unsigned int length);

    // One read appended to `buffer`. With `expected` (bytes the caller knows
    // belong to what it reads, such as the rest of a declared body) the read
    // goes straight into the buffer's end and takes at most that many, and
    // at most ChunkSize; without, it passes through `chunk`.
    int read2Buffer(unsigned int expected = 0);
    // One read of at most `want` bytes into `into` (a timeout, error, closed
    // peer or the TLS alert as read2Buffer gives them); lastRead holds the
    // count on ReadOk. Only the first read since attach can be the alert:
    // when its bytes begin with an alert record header (isTlsAlertRecord).
    int readInto(unsigned char* into, unsigned int want);
    // Whether the `n` bytes at `p` begin with a whole TLS alert record:
    // content type 21, version 3.0 to 3.3, length 2, level 1 or 2.
    static bool isTlsAlertRecord(const unsigned char* p, unsigned int n)
    {
        return n >= 7 && p[0] == 0x15 && p[1] == 0x03 && p[2] <= 0x03 && p[3] == 0 && p[4] == 2 &&
               (p[5] == 1 || p[5] == 2);
    }
    // endedByCrLf is set for a CR LF line end; a lone LF or CR also ends a
    // line (one byte), with endedByCrLf clear.
    int readLineFromBuffer(std::string& line, bool& endedByCrLf);
    int readWhole2Buffer(bool& lastChunk);
    bool isTheLastChunk();

    int getLocalName(sockaddr_in& address);
    sockaddr_in getPeerAddress();
    std::string getPeerAddressString();
    bool isClientConnected();
    bool isServerConnected();

    static long GetClockTick();
    static long GetClockDiff(const long& start);
    static int32_t ClockTicks;

    unsigned int readTimeout;
    uint64_t linePos;
    std::string buffer;
    uint64_t readPos;
    unsigned int lastRead = 0;
    int32_t bytesRead;
    int32_t bytesWritten;
    Abs_Socket* socket;
    sockaddr_in peerAddress;
    bool peerAddressKnown;
    unsigned char chunk[ChunkSize];

protected:
    // Subtracts the milliseconds since start from the budget, not below 0.
    void spendBudget(long start);
    // The last readWhole2Buffer ended on a read of 0 bytes.
    bool lastReadClosed = false;
    // A read since attach has brought bytes.
    bool streamStarted = false;
};

} // namespace ZUDAVARUVO

#endif
