#include "zudavaruvo/Http_Connection.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <strings.h>
#include <vector>

namespace ZUDAVARUVO {

const HttpCode httpCodes[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};
const unsigned int httpCodesCount = sizeof httpCodes / sizeof httpCodes[0];

namespace {

// Status values of readContent besides the connection's read statuses.
const int ContentNoBody304 = 2;
const int ContentTooLong = 8;
const int ContentMismatch = 16;

// Without a caller's maximum, a declared length reserves at most this much at
// once; a larger body grows the buffer as it arrives.
const uint64_t MaxUnboundedReserve = 1u << 20;

std::string lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// RFC 7230 token characters, as allowed in a field name.
bool isTokenChar(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::strchr("\"(),/:;<=>?@[\\]{}", c) == nullptr;
}

bool parseDecimal(const std::string& s, uint64_t limit, uint64_t& out)
{
    if (s.empty()) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
        if (v > limit) return false;
    }
    out = v;
    return true;
}

// digits [ "." digits ], independent of the locale's decimal point.
bool parseVersion(const std::string& s, float& out)
{
    size_t dot = s.find('.');
    std::string whole = s.substr(0, dot);
    std::string frac = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    uint64_t w = 0, f = 0;
    if (!parseDecimal(whole, 999, w)) return false;
    if (dot != std::string::npos && (frac.size() > 6 || !parseDecimal(frac, 999999, f))) return false;
    float v = static_cast<float>(w);
    float scale = 1.0f;
    for (size_t i = 0; i < frac.size(); ++i) scale *= 10.0f;
    out = v + static_cast<float>(f) / scale;
    return true;
}

// The elements of a comma-separated field value, blanks around them removed;
// empty elements (as in "a, , b") are dropped, as RFC 9110 (5.6.1) lets a
// recipient do.
std::vector<std::string> listElements(const std::string& value)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = item.find_first_not_of(" \t");
        if (b != std::string::npos) {
            size_t e = item.find_last_not_of(" \t");
            out.push_back(item.substr(b, e - b + 1));
        }
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

// How the transfer codings frame the body (RFC 9112, 6.1 and 6.3): chunked
// as the final coding is decoded; a response whose final coding is another
// runs to the end of the connection; chunked applied twice, or no coding
// at all, is an error.
enum TransferFraming { FramingChunked, FramingUntilClosed, FramingBad };

TransferFraming transferFraming(const std::string& transferEncoding)
{
    std::vector<std::string> codings = listElements(lower(transferEncoding));
    if (codings.empty()) return FramingBad;
    if (std::count(codings.begin(), codings.end(), std::string("chunked")) > 1) return FramingBad;
    return codings.back() == "chunked" ? FramingChunked : FramingUntilClosed;
}

// A Content-Length value: one decimal number, or a list of the same number
// repeated (RFC 9110, 8.6); false for anything else, an empty element too.
bool parseContentLength(const std::string& value, uint64_t& out)
{
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t comma = value.find(',', start);
        std::string item = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t b = item.find_first_not_of(" \t");
        size_t e = item.find_last_not_of(" \t");
        item = b == std::string::npos ? std::string() : item.substr(b, e - b + 1);
        uint64_t v = 0;
        if (!parseDecimal(item, UINT32_MAX, v)) return false;
        if (!first && v != out) return false;
        out = v;
        first = false;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Field values may hold visible characters, blanks, tabs and octets above
// 0x7F; other control characters (NUL among them) make the line malformed
// (RFC 9110, 5.5).
bool validFieldValue(const std::string& value)
{
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

} // namespace

Abs_Http_Connection::Abs_Http_Connection()
    : statusCode(500), maxBodySize(0), maxHeaderBytes(0), headerBytes(0), body(nullptr), bodyLength(0),
      contentLengthKnown(false), httpVersion(0.0f), chunkedMode(0)
{
}

Abs_Http_Connection::~Abs_Http_Connection() {}

std::string Abs_Http_Connection::getHeaderFieldValue(const char* name)
{
    if (!name) return std::string();
    if (strcasecmp(name, "host") == 0) return host;
    if (strcasecmp(name, "from") == 0) return from;
    if (strcasecmp(name, "user-agent") == 0) return userAgent;
    if (strcasecmp(name, "connection") == 0) return connection;
    if (strcasecmp(name, "content-encoding") == 0) return contentEncoding;
    if (strcasecmp(name, "content-type") == 0) return contentType;
    return std::string();
}

const char* Abs_Http_Connection::httpReasonByStatus(int status)
{
    const HttpCode* end = httpCodes + httpCodesCount;
    const HttpCode* it =
        std::lower_bound(httpCodes, end, status, [](const HttpCode& c, int s) { return c.code < s; });
    return it != end && it->code == status ? it->phrase : nullptr;
}

void Abs_Http_Connection::nextToken(const std::string& line)
{
    while (linePos < line.size() && isBlank(line[static_cast<size_t>(linePos)])) ++linePos;
}

bool Abs_Http_Connection::getToken(const std::string& line, std::string& token)
{
    if (line.empty() || linePos >= line.size()) return false;
    size_t start = static_cast<size_t>(linePos);
    size_t end = start;
    while (end < line.size() && std::strchr("\t \r\n", line[end]) == nullptr && line[end] != '\0') ++end;
    token.assign(line, start, end - start);
    linePos = end;
    return true;
}

bool Abs_Http_Connection::getValue(const std::string& line, std::string& value)
{
    if (line.empty() || linePos >= line.size()) return false;
    value.assign(line, static_cast<size_t>(linePos), std::string::npos);
    linePos = line.size();
    return true;
}

Abs_Http_Connection::ChunkScan Abs_Http_Connection::scanChunks(size_t& pos, std::string& out) const
{
    const uint64_t limit = maxBodySize != 0 ? maxBodySize : UINT32_MAX;
    for (;;) {
        // Chunk-size line: hex digits, optional blanks, optional extension, line end.
        size_t p = pos;
        uint64_t size = 0;
        size_t digits = 0;
        while (p < buffer.size() && std::isxdigit(static_cast<unsigned char>(buffer[p]))) {
            int c = std::tolower(static_cast<unsigned char>(buffer[p]));
            size = size * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
            if (size > 0x7FFFFFFFu) return ChunkBad;
            ++p;
            ++digits;
        }
        if (p == buffer.size()) return ChunkNeedMore;
        if (digits == 0) return ChunkBad;
        size_t lf = buffer.find('\n', p);
        if (lf == std::string::npos) return buffer.size() - pos > MaxLine ? ChunkBad : ChunkNeedMore;
        if (lf - pos > MaxLine) return ChunkBad;
        size_t q = p;
        while (q < lf && isBlank(buffer[q])) ++q;
        if (q < lf && buffer[q] == ';') {
            for (++q; q < lf && buffer[q] != '\r'; ++q)
                if (static_cast<unsigned char>(buffer[q]) < 0x20 && buffer[q] != '\t') return ChunkBad;
        }
        if (q < lf && buffer[q] == '\r') ++q;
        if (q != lf) return ChunkBad;
        size_t data = lf + 1;
        if (size == 0) {
            // Trailer fields up to the empty line; they are not kept.
            size_t t = data;
            for (;;) {
                size_t e = buffer.find('\n', t);
                if (e == std::string::npos)
                    return buffer.size() - data > MaxHead ? ChunkBad : ChunkNeedMore;
                if (e - data > MaxHead) return ChunkBad;
                bool empty = e == t || (e == t + 1 && buffer[t] == '\r');
                t = e + 1;
                if (empty) {
                    pos = t;
                    return ChunkDone;
                }
            }
        }
        if (out.size() + size > limit) return ChunkTooLong;
        if (buffer.size() - data < size + 1) return ChunkNeedMore;
        size_t after = data + static_cast<size_t>(size);
        size_t next;
        if (buffer[after] == '\n') {
            next = after + 1;
        } else if (buffer[after] == '\r') {
            if (after + 1 == buffer.size()) return ChunkNeedMore;
            if (buffer[after + 1] != '\n') return ChunkBad;
            next = after + 2;
        } else {
            return ChunkBad;
        }
        out.append(buffer, data, static_cast<size_t>(size));
        pos = next;
    }
}

bool Abs_Http_Connection::parseChunked(std::string& out)
{
    size_t pos = static_cast<size_t>(readPos);
    if (pos > buffer.size()) return false;
    if (scanChunks(pos, out) != ChunkDone) return false;
    readPos = pos;
    return true;
}

int Abs_Http_Connection::readDeclaredLength()
{
    if (maxBodySize != 0 && bodyLength > maxBodySize) return ContentTooLong;
    const size_t start = headerBytes;
    if (start > buffer.size()) return ReadError;
    const size_t have = buffer.size() - start;
    if (have > bodyLength) return ContentMismatch;
    if (bodyLength == 0) return ContentMismatch;
    // The body gets storage of its own that the reads fill without clearing
    // it first. Without a limit a declared length reserves at most
    // MaxUnboundedReserve up front; the rest grows as the data arrive.
    uint64_t cap = bodyLength;
    if (maxBodySize == 0) cap = std::min<uint64_t>(cap, std::max<uint64_t>(MaxUnboundedReserve, have));
    declaredBody.reset(new unsigned char[static_cast<size_t>(cap)]);
    if (have != 0) std::memcpy(declaredBody.get(), &buffer[start], have);
    size_t filled = have;
    while (filled < bodyLength) {
        if (filled == cap) {
            const uint64_t grown = std::min<uint64_t>(bodyLength, cap * 2);
            std::unique_ptr<unsigned char[]> bigger(new unsigned char[static_cast<size_t>(grown)]);
            std::memcpy(bigger.get(), declaredBody.get(), filled);
            declaredBody = std::move(bigger);
            cap = grown;
        }
        long t = GetClockTick();
        const uint64_t room = std::min<uint64_t>(cap - filled, static_cast<uint64_t>(bodyLength) - filled);
        int st = readInto(declaredBody.get() + filled, room < ChunkSize ? static_cast<unsigned int>(room) : ChunkSize);
        spendBudget(t);
        if (st != ReadOk) return st;
        filled += lastRead;
    }
    body = declaredBody.get();
    return ReadOk;
}

int Abs_Http_Connection::readChunked()
{
    if (statusCode == 304) return ContentNoBody304;
    size_t pos = headerBytes;
    if (pos > buffer.size()) return ReadError;
    std::string out;
    for (;;) {
        ChunkScan scan = scanChunks(pos, out);
        if (scan == ChunkDone) break;
        if (scan == ChunkBad) return ContentMismatch;
        if (scan == ChunkTooLong) return ContentTooLong;
        long t = GetClockTick();
        int st = read2Buffer();
        spendBudget(t);
        if (st != ReadOk) return st;
    }
    readPos = pos;
    decodedBody = std::move(out);
    body = reinterpret_cast<unsigned char*>(&decodedBody[0]);
    bodyLength = static_cast<uint32_t>(decodedBody.size());
    return ReadOk;
}

int Abs_Http_Connection::readUntilClosed()
{
    const size_t start = headerBytes;
    if (start > buffer.size()) return ReadError;
    const uint64_t limit = maxBodySize != 0 ? maxBodySize : UINT32_MAX;
    for (;;) {
        if (buffer.size() - start > limit) return ContentTooLong;
        long t = GetClockTick();
        int st = read2Buffer();
        spendBudget(t);
        if (st == ReadPeerClosed) break;
        if (st != ReadOk) return st;
    }
    if (buffer.size() - start > limit) return ContentTooLong;
    if (buffer.size() == start) return ContentMismatch;
    body = reinterpret_cast<unsigned char*>(&buffer[start]);
    bodyLength = static_cast<uint32_t>(buffer.size() - start);
    return ReadOk;
}

int Abs_Http_Connection::readContent()
{
    // Chunked coding wins over a declared length (RFC 7230, 3.3.3).
    if (chunkedMode == 1) return readChunked();
    if (contentLengthKnown) return readDeclaredLength();
    return readUntilClosed();
}

Http_Client_Connection::Http_Client_Connection() {}

Http_Client_Connection::~Http_Client_Connection() {}

void Http_Client_Connection::close()
{
    reasonPhrase.clear();
    date.clear();
    server.clear();
    lastModified.clear();
}

int Http_Client_Connection::readHttp(bool wantBody, bool reset)
{
    initBuffer(8192, reset);
    maxHeaderBytes = MaxHead;
    int st = readResponse();
    if (st == HttpOk && statusCode == 200 && wantBody) return readBody();
    return st;
}

int Http_Client_Connection::readBody()
{
    int st = readContent();
    switch (st) {
    case 0: return HttpOk;
    case ReadTimeout: return HttpTimeout;
    case ContentTooLong: return HttpBodyTooLong;
    case ContentMismatch: return HttpBodyMismatch;
    case ReadPeerClosed: return HttpPeerClosed;
    default: return HttpSocketError;
    }
}

int Http_Client_Connection::readHeadLine(std::string& line, bool statusLine)
{
    bool crlf = false;
    int st = readLineFromBuffer(line, crlf);
    switch (st) {
    case ReadOk: break;
    case ReadTimeout: return HttpTimeout;
    case ReadLineTooLong: return HttpLineTooLong;
    case ReadPeerClosed: return HttpPeerClosed;
    case ReadTlsAlert: return statusLine ? HttpTlsAlert : HttpSocketError;
    default: return HttpSocketError;
    }
    headerBytes += static_cast<uint32_t>(line.size() + (crlf ? 2 : 1));
    const uint32_t limit = maxHeaderBytes != 0 ? maxHeaderBytes : MaxHead;
    if (headerBytes >= limit) return HttpHeadTooLong;
    // A lone LF ends a line; a lone CR does not (RFC 9112, 2.2): read as a
    // line end it would split one field into two.
    if (!crlf && readPos != 0 && buffer[static_cast<size_t>(readPos) - 1] == '\r') return HttpMalformed;
    linePos = 0;
    return HttpOk;
}

int Http_Client_Connection::readResponse()
{
    headerBytes = 0;
    // The framing of one response never carries over to the next.
    body = nullptr;
    bodyLength = 0;
    contentLengthKnown = false;
    transferEncoding.clear();
    chunkedMode = 0;
    location.clear();

    std::string line;
    do {
        int st = readHeadLine(line, true);
        if (st != HttpOk) return st;
    } while (line.empty());
    bool lengthSeen = false;
    std::string codings;

    std::string token;
    nextToken(line);
    if (!getToken(line, token) || token.empty()) return HttpMalformed;
    size_t slash = token.find('/');
    if (slash == std::string::npos) return HttpMalformed;
    float version = 0.0f;
    if (!parseVersion(token.substr(slash + 1), version)) return HttpMalformed;
    httpVersion = version;
    nextToken(line);
    uint64_t code = 0;
    if (!getToken(line, token) || !parseDecimal(token, 999999999, code)) return HttpMalformed;
    statusCode = static_cast<int32_t>(code);
    nextToken(line);
    getValue(line, reasonPhrase);

    for (;;) {
        int st = readHeadLine(line, false);
        if (st != HttpOk) return st;
        if (line.empty()) break;
        // field-name ":" OWS field-value OWS; no blank before the colon.
        size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 0) return HttpMalformed;
        for (size_t i = 0; i < colon; ++i)
            if (!isTokenChar(static_cast<unsigned char>(line[i]))) return HttpMalformed;
        std::string name = lower(line.substr(0, colon));
        linePos = colon + 1;
        nextToken(line);
        std::string value;
        getValue(line, value);
        while (!value.empty() && isBlank(value.back())) value.pop_back();
        if (!validFieldValue(value)) return HttpMalformed;

        if (name == "location") {
            if (statusCode == 301 || statusCode == 302 || statusCode == 303) location = value;
        } else if (name == "host") {
            host = value;
        } else if (name == "server") {
            server = value;
        } else if (name == "last-modified") {
            lastModified = value;
        } else if (name == "date") {
            date = value;
        } else if (name == "from") {
            from = value;
        } else if (name == "user-agent") {
            userAgent = value;
        } else if (name == "content-type") {
            contentType = value;
        } else if (name == "content-encoding") {
            contentEncoding = value;
        } else if (name == "connection") {
            connection = value;
        } else if (name == "transfer-encoding") {
            // Repeated fields are one list, in the order they came.
            codings += codings.empty() ? value : ", " + value;
            transferEncoding = codings;
        } else if (name == "content-length") {
            // Lengths that disagree leave the body's end unknown: the
            // response is refused rather than one of them believed.
            uint64_t length = 0;
            if (!parseContentLength(value, length)) return HttpMalformed;
            if (lengthSeen && length != bodyLength) return HttpMalformed;
            bodyLength = static_cast<uint32_t>(length);
            contentLengthKnown = true;
            lengthSeen = true;
        }
    }
    if (!codings.empty()) {
        // Transfer codings belong to HTTP/1.1; in an older response the
        // framing cannot be trusted (RFC 9112, 6.1).
        if (httpVersion < 1.05f) return HttpMalformed;
        // A transfer coding overrides a declared length; only chunked is decoded,
        // any other coding runs to the end of the connection.
        const TransferFraming framing = transferFraming(codings);
        if (framing == FramingBad) return HttpMalformed;
        chunkedMode = framing == FramingChunked ? 1 : 0;
        contentLengthKnown = false;
    }
    return HttpOk;
}

} // namespace ZUDAVARUVO
