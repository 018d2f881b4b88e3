// Reader of HTTP/1.x responses over a buffered connection: status line, the
// header fields the system keeps, and the body (declared length, end of
// connection, or chunked transfer coding).
#ifndef LIBUT_ZUDAVARUVO_HTTP_CONNECTION_H
#define LIBUT_ZUDAVARUVO_HTTP_CONNECTION_H

#include "zudavaruvo/Abs_Connection.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZUDAVARUVO {

enum HttpReadStatus : int {
    HttpOk = 0,
    HttpMalformed = 1,
    HttpTimeout = 2,
    HttpSocketError = 3,
    HttpBodyMismatch = 4,   // the body does not match its declared length, or there is none
    HttpBodyTooLong = 5,
    HttpHeadTooLong = 6,
    HttpLineTooLong = 7,
    HttpPeerClosed = 8,
    HttpTlsAlert = 9,
};

struct HttpCode {
    int code;
    const char* phrase;
};
extern const HttpCode httpCodes[];
extern const unsigned int httpCodesCount;

class Abs_Http_Connection : public Abs_Connection {
public:
    static const unsigned int MaxHead = 16384;

    Abs_Http_Connection();
    ~Abs_Http_Connection() override;
    virtual int readHttp(bool readBody, bool reset) = 0;

    std::string getHeaderFieldValue(const char* name);
    static const char* httpReasonByStatus(int status);
    void nextToken(const std::string& line);
    bool getToken(const std::string& line, std::string& token);
    bool getValue(const std::string& line, std::string& value);
    // Decodes the chunked body buffered from readPos.
    bool parseChunked(std::string& out);
    int readContent();

    int32_t statusCode;
    uint32_t maxBodySize;
    uint32_t maxHeaderBytes;
    uint32_t headerBytes;
    unsigned char* body;
    uint32_t bodyLength;
    bool contentLengthKnown;
    std::string decodedBody;
    // Storage of a body of declared length.
    std::unique_ptr<unsigned char[]> declaredBody;
    std::string contentType;
    std::string contentEncoding;
    float httpVersion;
    std::string host;
    std::string from;
    std::string userAgent;
    std::string connection;
    std::string transferEncoding;
    int32_t chunkedMode;

protected:
    int readDeclaredLength();
    int readChunked();
    int readUntilClosed();
    // Outcome of decoding the chunks buffered so far.
    enum ChunkScan { ChunkDone, ChunkNeedMore, ChunkBad, ChunkTooLong };
    ChunkScan scanChunks(size_t& pos, std::string& out) const;
};

class Http_Client_Connection : public Abs_Http_Connection {
public:
    Http_Client_Connection();
    ~Http_Client_Connection() override;
    void close() override;
    int readHttp(bool readBody, bool reset) override;
    int readResponse();
    int readBody();

    std::string reasonPhrase;
    std::string date;
    std::string server;
    std::string lastModified;
    std::string location;

private:
    int readHeadLine(std::string& line, bool statusLine);
};

} // namespace ZUDAVARUVO

#endif
