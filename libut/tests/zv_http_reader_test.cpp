// The HTTP response reader over a socket pair whose far end plays the server.
#include "zudavaruvo/Http_Connection.h"
#include "zv_testsupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <string>
#include <thread>

using namespace ZUDAVARUVO;

namespace {

struct Served {
    explicit Served(const std::string& answer, bool closeAfter = true)
    {
        int fds[2];
        EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        socket = new Abs_Socket(SOCK_STREAM, fds[0]);
        peer = fds[1];
        conn.attach(socket);
        conn.readTimeout = 2000;
        zvtest::sendAll(peer, answer);
        if (closeAfter) closePeer();
    }
    ~Served()
    {
        closePeer();
        delete socket;
    }
    void closePeer()
    {
        if (peer != -1) ::close(peer);
        peer = -1;
    }
    std::string body() const
    {
        return conn.body ? std::string(reinterpret_cast<const char*>(conn.body), conn.bodyLength) : "<null>";
    }
    Abs_Socket* socket;
    int peer;
    Http_Client_Connection conn;
};

} // namespace

TEST(ZvHttpReader, Responses)
{
    struct Case {
        const char* name;
        std::string answer;
        int status;
        int code;
        std::string body;
    } cases[] = {
        {"declared length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0, 200, "hello"},
        {"declared length of 0", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 4, 200, "<null>"},
        {"no blank after the colon", "HTTP/1.1 200 OK\r\nContent-Length:5\r\n\r\nhello", 0, 200, "hello"},
        {"tab after the colon, blanks after value", "HTTP/1.1 200 OK\r\nContent-Length:\t5  \r\n\r\nhello", 0, 200,
         "hello"},
        {"blank before the colon", "HTTP/1.1 200 OK\r\nContent-Length : 5\r\n\r\nhello", 1, 200, "<null>"},
        {"field without colon", "HTTP/1.1 200 OK\r\nBroken\r\n\r\nhello", 1, 200, "<null>"},
        {"folded continuation line", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  more\r\n\r\n", 1, 200, "<null>"},
        {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 5abc\r\n\r\nhello", 1, 200, "<null>"},
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nhello", 1, 200, "<null>"},
        {"length above 32 bits", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\nhello", 1, 200, "<null>"},
        {"more bytes than declared", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nhello", 4, 200, "<null>"},
        {"fewer bytes than declared, peer closes", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", 8, 200,
         "<null>"},
        {"status line without slash", "HTTP1.1 200 OK\r\n\r\n", 1, 500, "<null>"},
        {"version not a number", "HTTP/x.y 200 OK\r\n\r\n", 1, 500, "<null>"},
        {"code not a number", "HTTP/1.1 2x0 OK\r\n\r\n", 1, 500, "<null>"},
        {"code missing", "HTTP/1.1\r\n\r\n", 1, 500, "<null>"},
        {"not found: body not read", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nabc", 0, 404, "<null>"},
        {"until close", "HTTP/1.0 200 OK\r\n\r\nwhole body", 0, 200, "whole body"},
        {"until close, nothing", "HTTP/1.0 200 OK\r\n\r\n", 4, 200, "<null>"},
        {"lone LF line ends", "HTTP/1.0 200 OK\nContent-Length: 2\n\nhi", 0, 200, "hi"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", 0,
         200, "hello world"},
        {"chunked with trailer and upper-case size",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\nX-T: 1\r\n\r\n", 0, 200,
         "0123456789"},
        {"chunked wins over a declared length",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", 0, 200, "ab"},
        {"chunk without CR LF after data", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n",
         4, 200, "<null>"},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 4, 200,
         "<null>"},
        {"chunk size overflow",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nab\r\n0\r\n\r\n", 4, 200, "<null>"},
        {"chunked cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", 8, 200, "<null>"},
        {"field names in any case", "HTTP/1.1 200 OK\r\ncOnTeNt-LeNgTh: 2\r\n\r\nhi", 0, 200, "hi"},
        {"folded continuation line after Content-Length",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\t3\r\n\r\nhi", 1, 200, "<null>"},
        {"two Content-Length fields that disagree",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nhello", 1, 200, "<null>"},
        {"a Content-Length list that disagrees", "HTTP/1.1 200 OK\r\nContent-Length: 2, 5\r\n\r\nhello", 1, 200,
         "<null>"},
        {"a Content-Length list with an empty element", "HTTP/1.1 200 OK\r\nContent-Length: 2,\r\n\r\nhi", 1, 200,
         "<null>"},
        {"the same Content-Length twice",
         "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nhi", 0, 200, "hi"},
        {"the same Content-Length as a list", "HTTP/1.1 200 OK\r\nContent-Length: 2, 2\r\n\r\nhi", 0, 200, "hi"},
        {"chunked wins over a declared length in either order",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 30\r\n\r\n2\r\nab\r\n0\r\n\r\n", 0,
         200, "ab"},
        {"chunked last of two Transfer-Encoding fields",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         0, 200, "ab"},
        {"chunked before another coding: read to the end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n"
         "2\r\nab\r\n0\r\n\r\n",
         0, 200, "2\r\nab\r\n0\r\n\r\n"},
        {"chunked twice", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", 1,
         200, "<null>"},
        {"another coding alone: read to the end",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\nwhole", 0, 200, "whole"},
        {"empty Transfer-Encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: ,\r\n\r\nwhole", 1, 200, "<null>"},
        {"Transfer-Encoding in an HTTP/1.0 answer",
         "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", 1, 200, "<null>"},
        {"a lone CR inside a field line",
         "HTTP/1.1 200 OK\r\nX-A: 1\rContent-Length: 2\r\n\r\nhi", 1, 200, "<null>"},
        {"a NUL byte in a field value", std::string("HTTP/1.1 200 OK\r\nX-A: a") + '\0' + "b\r\nContent-Length: 2\r\n\r\nhi",
         1, 200, "<null>"},
        {"an octet above 0x7F in a field value", "HTTP/1.1 200 OK\r\nServer: caf\xC3\xA9\r\nContent-Length: 2\r\n\r\nhi",
         0, 200, "hi"},
        {"TLS alert instead of a status line", std::string("\x15\x03\x01\x00\x02\x02\x46", 7), 9, 500, "<null>"},
        {"peer closes before answering", "", 8, 500, "<null>"},
    };
    for (const Case& c : cases) {
        Served s(c.answer);
        EXPECT_EQ(c.status, s.conn.readHttp(true, true)) << c.name;
        EXPECT_EQ(c.code, s.conn.statusCode) << c.name;
        if (c.status == 0) {
            EXPECT_EQ(c.body, s.body()) << c.name;
        }
    }
}

TEST(ZvHttpReader, StatusLineFieldsAndHeadCount)
{
    Served s("\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\nServer: loop\r\nDate: today\r\n"
             "Last-Modified: yesterday\r\nContent-Type: text/plain\r\nCONNECTION: close\r\n\r\nhello");
    ASSERT_EQ(0, s.conn.readHttp(true, true));
    EXPECT_FLOAT_EQ(1.1f, s.conn.httpVersion);
    EXPECT_EQ("OK", s.conn.reasonPhrase);
    EXPECT_EQ("loop", s.conn.server);
    EXPECT_EQ("today", s.conn.date);
    EXPECT_EQ("yesterday", s.conn.lastModified);
    EXPECT_EQ("close", s.conn.getHeaderFieldValue("Connection"));
    EXPECT_EQ("text/plain", s.conn.getHeaderFieldValue("CONTENT-TYPE"));
    EXPECT_EQ("", s.conn.getHeaderFieldValue("server")) << "not one of the kept names";
    EXPECT_EQ(5u, s.conn.bodyLength);
    // Two empty lines, then every line with its CR LF.
    size_t head = s.conn.buffer.find("hello");
    EXPECT_EQ(head, s.conn.headerBytes);
    s.conn.close();
    EXPECT_EQ("", s.conn.reasonPhrase);
    EXPECT_EQ("", s.conn.server);
    EXPECT_EQ("close", s.conn.connection) << "close clears only the four client fields";
}

TEST(ZvHttpReader, MissingReasonPhraseKeepsThePreviousOne)
{
    Served s("HTTP/1.1 200\r\nContent-Length: 1\r\n\r\nx");
    s.conn.reasonPhrase = "earlier";
    ASSERT_EQ(0, s.conn.readHttp(true, true));
    EXPECT_EQ("earlier", s.conn.reasonPhrase);
}

TEST(ZvHttpReader, LocationOnlyAfterRedirects)
{
    for (int code : {301, 302, 303, 200, 307}) {
        Served s("HTTP/1.1 " + std::to_string(code) + " X\r\nLocation: http://127.0.0.1/next\r\n\r\n");
        ASSERT_EQ(0, s.conn.readHttp(false, true));
        bool redirect = code >= 301 && code <= 303;
        EXPECT_EQ(redirect ? "http://127.0.0.1/next" : "", s.conn.location) << code;
    }
}

TEST(ZvHttpReader, HeadAndLineLimits)
{
    std::string big = "HTTP/1.1 200 OK\r\n";
    while (big.size() < 16384) big += "X-Filler: " + std::string(100, 'f') + "\r\n";
    {
        Served s(big + "\r\n");
        EXPECT_EQ(6, s.conn.readHttp(true, true));
    }
    {
        Served s("HTTP/1.1 200 OK\r\nX-Long: " + std::string(10300, 'l') + "\r\n\r\n");
        EXPECT_EQ(7, s.conn.readHttp(true, true));
    }
}

TEST(ZvHttpReader, MaximumBodySize)
{
    struct Case {
        const char* name;
        std::string answer;
        int status;
    } cases[] = {
        {"declared above the maximum", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 5},
        {"until close above the maximum", "HTTP/1.0 200 OK\r\n\r\n0123456789", 5},
        {"chunked above the maximum", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n", 5},
        {"at the maximum", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n0123", 0},
    };
    for (const Case& c : cases) {
        Served s(c.answer);
        s.conn.maxBodySize = 4;
        EXPECT_EQ(c.status, s.conn.readHttp(true, true)) << c.name;
    }
}

TEST(ZvHttpReader, HugeDeclaredLengthReservesBoundedMemory)
{
    Served s("HTTP/1.1 200 OK\r\nContent-Length: 4000000000\r\n\r\nonly a little");
    EXPECT_EQ(8, s.conn.readHttp(true, true));
    EXPECT_LT(s.conn.buffer.capacity(), 4u << 20);
}

// A declared body longer than the up-front reservation, arriving in pieces
// of every size, is kept whole and in order.
TEST(ZvHttpReader, LongDeclaredBodyGrowsItsStorage)
{
    for (const uint32_t limit : {0u, 8u << 20}) {
        SCOPED_TRACE(limit);
        std::string payload(3 * 1024 * 1024 + 5, '\0');
        for (size_t i = 0; i < payload.size(); ++i)
            payload[i] = static_cast<char>(i * 7 + (i >> 12));
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n\r\n";
        int fds[2];
        ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        std::thread server([&] {
            // Head and the first bytes together, then pieces of growing size.
            zvtest::sendAll(fds[1], head + payload.substr(0, 1000));
            size_t at = 1000;
            for (size_t piece = 1; at < payload.size(); piece = piece * 3 + 1) {
                const size_t n = std::min(piece, payload.size() - at);
                zvtest::sendAll(fds[1], payload.substr(at, n));
                at += n;
            }
            ::close(fds[1]);
        });
        Abs_Socket socket(SOCK_STREAM, fds[0]);
        Http_Client_Connection conn;
        conn.attach(&socket);
        conn.readTimeout = 10000;
        conn.maxBodySize = limit;
        EXPECT_EQ(0, conn.readHttp(true, true));
        server.join();
        ASSERT_NE(nullptr, conn.body);
        ASSERT_EQ(payload.size(), conn.bodyLength);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), reinterpret_cast<const char*>(conn.body)));
    }
}

TEST(ZvHttpReader, StallingServerRunsOutOfTime)
{
    struct Case {
        const char* name;
        std::string sent;
    } cases[] = {
        {"in the status line", "HTTP/1.1 2"},
        {"in the head", "HTTP/1.1 200 OK\r\nContent-"},
        {"in a declared body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
        {"in a chunked body", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"},
        {"in a body until close", "HTTP/1.1 200 OK\r\n\r\nabc"},
    };
    for (const Case& c : cases) {
        Served s(c.sent, false);
        s.conn.readTimeout = 60;
        EXPECT_EQ(2, s.conn.readHttp(true, true)) << c.name;
    }
}

TEST(ZvHttpReader, ChunkedBodyArrivingInPieces)
{
    Served s("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", false);
    std::thread writer([&] {
        for (const char* piece : {"4\r", "\nwiki\r\n", "5\r\npedia\r", "\n0\r\n", "\r\n"}) {
            Abs_Socket::Sleep(10);
            zvtest::sendAll(s.peer, piece);
        }
    });
    EXPECT_EQ(0, s.conn.readHttp(true, true));
    writer.join();
    EXPECT_EQ("wikipedia", s.body());
}

TEST(ZvHttpReader, InterimAnswerThenFinalInTheSameBuffer)
{
    // The interim answer declares a length; the final one is delimited by the
    // close. Framing must not carry over from one to the other.
    Served s("HTTP/1.1 100 Continue\r\nContent-Length: 99\r\n\r\nHTTP/1.1 200 OK\r\n\r\nfinal");
    ASSERT_EQ(0, s.conn.readHttp(true, true));
    EXPECT_EQ(100, s.conn.statusCode);
    ASSERT_EQ(0, s.conn.readHttp(true, false));
    EXPECT_EQ(200, s.conn.statusCode);
    EXPECT_EQ("final", s.body());
}

TEST(ZvHttpReader, ParseChunkedOnBufferedBytes)
{
    Http_Client_Connection c;
    c.buffer = "3\r\nabc\r\n0\r\n\r\nafter";
    std::string out;
    EXPECT_TRUE(c.parseChunked(out));
    EXPECT_EQ("abc", out);
    EXPECT_EQ("after", c.buffer.substr(static_cast<size_t>(c.readPos)));
    c.buffer = "3\r\nab";
    c.readPos = 0;
    out.clear();
    EXPECT_FALSE(c.parseChunked(out)) << "incomplete";
    c.buffer = ";\r\n";
    c.readPos = 0;
    EXPECT_FALSE(c.parseChunked(out)) << "no digits";
}

TEST(ZvHttpReader, TokenReaders)
{
    Http_Client_Connection c;
    std::string line = "  GET\t/x  rest of it  ";
    std::string t;
    c.linePos = 0;
    c.nextToken(line);
    EXPECT_EQ(2u, c.linePos);
    ASSERT_TRUE(c.getToken(line, t));
    EXPECT_EQ("GET", t);
    c.nextToken(line);
    ASSERT_TRUE(c.getToken(line, t));
    EXPECT_EQ("/x", t);
    ASSERT_TRUE(c.getToken(line, t));
    EXPECT_EQ("", t) << "standing on a blank";
    c.nextToken(line);
    ASSERT_TRUE(c.getValue(line, t));
    EXPECT_EQ("rest of it  ", t);
    EXPECT_FALSE(c.getToken(line, t));
    EXPECT_FALSE(c.getValue(line, t));
    c.linePos = 0;
    EXPECT_FALSE(c.getToken("", t));
}

TEST(ZvHttpReader, ReasonPhraseTable)
{
    EXPECT_EQ(nullptr, Abs_Http_Connection::httpReasonByStatus(418));
    EXPECT_STREQ("Moved Temporarily", Abs_Http_Connection::httpReasonByStatus(302));
    EXPECT_STREQ("Continue", Abs_Http_Connection::httpReasonByStatus(100));
    EXPECT_STREQ("HTTP Version Not Supported", Abs_Http_Connection::httpReasonByStatus(505));
    EXPECT_EQ(37u, httpCodesCount);
    for (unsigned i = 1; i < httpCodesCount; ++i) EXPECT_LT(httpCodes[i - 1].code, httpCodes[i].code);
}
