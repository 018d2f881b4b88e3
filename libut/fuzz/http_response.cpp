// Feeds arbitrary bytes as a server's answer to the HTTP response reader: the
// bytes are written to one end of a socket pair, that end is closed, and the
// reader takes the answer from the other end.
#include "zudavaruvo/Http_Connection.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace ZUDAVARUVO;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The whole answer must fit in the pair's buffers before the reader runs.
    if (size > 65536) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    int sndbuf = 1 << 18;
    setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    size_t off = 0;
    while (off < size) {
        ssize_t n = send(fds[1], data + off, size - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(fds[1]);
    {
        Abs_Socket socket(SOCK_STREAM, fds[0]);
        Http_Client_Connection conn;
        conn.attach(&socket);
        conn.readTimeout = 1000;
        conn.maxBodySize = size > 0 && (data[0] & 1) ? 64 : 0;
        int st = conn.readHttp(true, true);
        // An interim answer is followed by the next one in the same buffer.
        for (int i = 0; i < 4 && st == HttpOk && conn.statusCode == 100; ++i) st = conn.readHttp(true, false);
        if (st == HttpOk && conn.body) {
            volatile uint8_t sink = 0;
            for (uint32_t i = 0; i < conn.bodyLength; ++i) sink = sink ^ conn.body[i];
            (void)sink;
        }
        conn.getHeaderFieldValue("connection");
    }
    return 0;
}
