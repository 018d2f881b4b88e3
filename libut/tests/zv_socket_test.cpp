// Sockets, waits and the buffered connection of the portability layer, over
// loopback and socket pairs.
#include "zudavaruvo/Abs_Connection.h"
#include "zudavaruvo/Abs_Socket.h"
#include "zv_testsupport.h"
#include "suite_need.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace ZUDAVARUVO;

namespace {

// Drives the socket class, the readiness functions and the buffered connection against real kernel
// sockets: loopback listeners, socket pairs and, for one look-up, a private network namespace.
// Most connection tests build a Pair, send raw bytes through its peer end and check the status and
// the buffer on the wrapped end. Failures are compared as text, so a helper turns a thrown
// exception into its message and a call that throws nothing into a marker. The cancel tests run
// the blocking call in a worker and bound the wait for its result, and the look-up test starts
// this same program again to run its disabled half.
template <class F>
std::string thrownText(F f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// A connected pair: `ours` is wrapped in an Abs_Socket, `peer` is raw.
struct Pair {
    Pair()
    {
        int fds[2];
        // A non-fatal check, because the ASSERT forms return from the function and do not compile
        // in a constructor.
        EXPECT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
        socket = new Abs_Socket(SOCK_STREAM, fds[0]);
        peer = fds[1];
        conn.attach(socket);
    }
    // The Pair, not the connection, deletes the socket. As a member, conn is destroyed after this
    // body, so when the socket it was attached to is already gone.
    ~Pair()
    {
        closePeer();
        delete socket;
    }
    void closePeer()
    {
        // The -1 mark makes a second call do nothing. Tests close the peer early and the
        // destructor calls this again; closing the old number twice could hit a descriptor opened
        // since.
        if (peer != -1) ::close(peer);
        peer = -1;
    }
    Abs_Socket* socket;
    int peer;
    Abs_Connection conn;
};

} // namespace

TEST(ZvAbsSocket, GetSockNameForms)
{
    sockaddr_in a{};
    Abs_Socket::GetSockName("127.0.0.1", 8080, &a);
    EXPECT_EQ(AF_INET, a.sin_family);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), a.sin_addr.s_addr);
    EXPECT_EQ(htons(8080), a.sin_port);
    // Reuses the filled address, so the port argument changes to 1 while the look-up must again
    // give the IPv4 loopback address.
    Abs_Socket::GetSockName("localhost", 1, &a);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), a.sin_addr.s_addr);

    // The cast gives both elements the type const char*; a bare nullptr would leave the braced
    // list without a common element type.
    for (const char* bad : {"", static_cast<const char*>(nullptr)})
        EXPECT_EQ("Abs_Socket::GetSockName: błędny argument", thrownText([&] { Abs_Socket::GetSockName(bad, 1, &a); }));
    EXPECT_EQ("Abs_Socket::GetSockName: błędny argument",
              thrownText([&] { Abs_Socket::GetSockName("127.0.0.1", 1, nullptr); }));
}

TEST(ZvAbsSocket, SleepArguments)
{
    // Of the negative values tried, -1 alone is refused as an endless wait; -5 returns without an
    // exception, just as 0 does. The text names Wait although Sleep is called.
    EXPECT_EQ("Abs_Socket::Wait: can't wait INFINITE.", thrownText([] { Abs_Socket::Sleep(-1); }));
    EXPECT_NO_THROW(Abs_Socket::Sleep(0));
    EXPECT_NO_THROW(Abs_Socket::Sleep(-5));
    EXPECT_NO_THROW(Abs_Socket::Sleep(2));
}

TEST(ZvAbsSocket, ConnectFailuresAndProxyRefusal)
{
    Abs_Socket s(SOCK_STREAM);
    EXPECT_EQ("Abs_Socket::connect: błędny argument", thrownText([&] { s.connect(nullptr, 80); }));
    EXPECT_EQ("Abs_Socket::connectProxy: niedozwolone wywolanie", thrownText([&] { s.connectProxy("127.0.0.1", 80); }));
    // The port was bound and closed without ever listening, so the kernel refuses the connect at
    // once and no time limit is needed.
    std::string text = thrownText([&] { s.connect("127.0.0.1", zvtest::unusedPort()); });
    EXPECT_TRUE(startsWith(text, "Nie można nawiązać połączenia z: 127.0.0.1. Błąd gniazda: ")) << text;
    // The errno stays in lastError beside the text, so a caller can tell the cause without parsing
    // the message.
    EXPECT_EQ(ECONNREFUSED, s.lastError);
}

TEST(ZvAbsSocket, NonBlockingConnectReturnsAndWritabilityFollows)
{
    // The predicate never holds, so the handler keeps the connection open for up to 300 ms and
    // sends nothing. That silence is what lets the later zero-length wait for readability time
    // out.
    zvtest::LoopbackServer server([](int fd, int) { zvtest::readFor(fd, 300, [](const std::string&) { return false; }); });
    Abs_Socket s(SOCK_STREAM);
    s.setNonBlock(true);
    EXPECT_NO_THROW(s.connect("127.0.0.1", server.port));
    // The first argument of wait picks the direction: false waits until the socket is writable,
    // true until it is readable. Writability without an error is how a non-blocking connect
    // reports that it is complete.
    EXPECT_EQ(WaitWritable, s.wait(false, 2000));
    s.setNonBlock(false);
    EXPECT_EQ(WaitTimeout, s.wait(true, 0));
    sockaddr_in local{}, peer{};
    s.getLocalName(local);
    s.getPeerName(peer);
    // Ports in a sockaddr_in are in network byte order, so the server's port is converted before
    // the comparison.
    EXPECT_EQ(htons(static_cast<uint16_t>(server.port)), peer.sin_port);
    EXPECT_NE(0, local.sin_port);
}

TEST(ZvAbsSocket, FailedNonBlockingConnectIsAPendingError)
{
    // The request to a full queue is dropped, so the connect is surely still
    // pending when it returns; with the listener gone, its next try is refused.
    zvtest::FullListener listener;
    // The rest depends on a full queue: with room in it the handshake would complete, and the
    // zero-length wait below would report a writable socket instead of a time-out.
    ASSERT_TRUE(listener.full());
    Abs_Socket s(SOCK_STREAM);
    s.setNonBlock(true);
    ASSERT_NO_THROW(s.connect("127.0.0.1", listener.port));
    EXPECT_EQ(WaitTimeout, s.wait(false, 0));
    listener.closeListener();
    // The refusal comes only when the kernel repeats the dropped request, which takes a second or
    // so, hence a limit far above that. The wait must report the pending error and not mere
    // writability.
    EXPECT_EQ(WaitError, s.wait(false, 10000));
    EXPECT_EQ(ECONNREFUSED, s.lastError);
}

TEST(ZvAbsSocket, ServerSideCalls)
{
    Abs_Socket listener(SOCK_STREAM);
    listener.setReuseAddr();
    in_addr loop{htonl(INADDR_LOOPBACK)};
    // The reuse option counts only if it is set before the bind. Port 0 lets the kernel pick a
    // free port, which getLocalName reads back for the client.
    listener.bind(&loop, 0);
    listener.listen(4);
    sockaddr_in addr{};
    listener.getLocalName(addr);
    // The kernel completes the handshake into the listen queue before accept is called, so client
    // and server can share this one thread without a deadlock.
    int client = zvtest::connectTo(ntohs(addr.sin_port));
    ASSERT_GE(client, 0);
    sockaddr_in peer{};
    int fd = listener.accept(&peer);
    Abs_Socket_Factory factory(SOCK_STREAM);
    // accept hands out a bare descriptor; the factory wraps it in an object that the test deletes.
    // Called without an argument, as further down, getSocket opens a new descriptor of the
    // factory's type.
    Abs_Socket* accepted = factory.getSocket(fd);
    EXPECT_EQ(fd, accepted->fd);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), peer.sin_addr.s_addr);

    Abs_Connection conn;
    conn.attach(accepted);
    EXPECT_EQ("127.0.0.1", conn.getPeerAddressString());
    EXPECT_TRUE(conn.isServerConnected());

    zvtest::sendAll(client, "hello");
    // The wait comes before the count, since availableReadBytes reports what has already arrived.
    EXPECT_EQ(WaitReadable, accepted->wait(true, 2000));
    EXPECT_EQ(5, accepted->availableReadBytes());
    ::close(client);
    delete accepted;

    Abs_Socket* fresh = factory.getSocket();
    EXPECT_GE(fresh->fd, 0);
    delete fresh;
}

TEST(ZvAbsSocket, DatagramSendTo)
{
    Abs_Socket rx(SOCK_DGRAM);
    in_addr loop{htonl(INADDR_LOOPBACK)};
    rx.bind(&loop, 0);
    sockaddr_in addr{};
    rx.getLocalName(addr);
    Abs_Socket tx(SOCK_DGRAM);
    const unsigned char msg[] = "ping";
    // The array has five bytes with its terminating zero; passing 4 leaves that zero out of the
    // datagram.
    EXPECT_EQ(4, tx.sendTo(msg, 4, "127.0.0.1", ntohs(addr.sin_port)));
    unsigned char got[16] = {0};
    // Bounds the read: a datagram that never came would end it with -2 instead of hanging the
    // test.
    rx.waitTimeout = 2000;
    EXPECT_EQ(4, rx.read(got, sizeof got));
    EXPECT_EQ(0, std::memcmp(got, "ping", 4));
}

TEST(ZvAbsSocket, ReadAndWriteWithWaitTimeout)
{
    Pair p;
    unsigned char buf[8];
    // The three results of read must stay distinct: -2 when the wait runs out, a positive count
    // for data and 0 for the end of the stream.
    p.socket->waitTimeout = 30;
    EXPECT_EQ(-2, p.socket->read(buf, sizeof buf)) << "nothing arrives within the wait";
    zvtest::sendAll(p.peer, "abc");
    EXPECT_EQ(3, p.socket->read(buf, sizeof buf));
    p.closePeer();
    EXPECT_EQ(0, p.socket->read(buf, sizeof buf)) << "peer closed";
}

// A read or write without a wait limit, on a peer that neither sends nor
// reads, ends with the cancel exception once the owner's flag is set.
TEST(ZvAbsSocket, UnlimitedWaitsEndAtTheCancel)
{
    for (const bool forRead : {true, false}) {
        SCOPED_TRACE(forRead ? "read" : "write");
        Pair p;
        std::atomic<bool> flag{false};
        p.socket->cancelFlag = &flag;
        // For waitTimeout 0 means no limit, so nothing but the flag can end a wait on this idle
        // peer.
        p.socket->waitTimeout = 0;
        std::promise<std::string> thrown;
        std::future<std::string> done = thrown.get_future();
        std::thread worker([&] {
            std::vector<unsigned char> data(1 << 16, 'x');
            thrown.set_value(thrownText([&] {
                if (forRead) {
                    p.socket->read(data.data(), static_cast<unsigned int>(data.size()));
                } else {
                    // More than the pair's buffers hold: the write must wait.
                    for (int i = 0; i < 1024; ++i) p.socket->write(data.data(), static_cast<unsigned int>(data.size()));
                }
            }));
        });
        // Shows that the call is really blocked before the flag is set; a call that had already
        // returned would have fulfilled the promise and proved nothing about the cancel.
        EXPECT_EQ(std::future_status::timeout, done.wait_for(std::chrono::milliseconds(200))) << "it did not wait";
        flag.store(true);
        const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the wait goes on after the cancel";
        if (!ended) p.closePeer();  // lets a read that did not end go
        // The worker uses the pair, the flag and the promise by reference, so it has to end before
        // this round's scope does.
        worker.join();
        const std::string text = done.get();
        EXPECT_NE(std::string::npos, text.find("Operacja anulowana")) << text;
    }
}

// The child half of NameLookUpEndsAtTheCancel, run by it in a network and
// mount namespace of its own whose resolver is a silent server on
// 127.0.0.1:53: a connect by name waits in the look-up until the cancel.
TEST(ZvAbsSocketChild, DISABLED_NameLookUpEndsAtTheCancel)
{
    // The DISABLED_ prefix keeps this half out of ordinary runs, and the variable, set by the
    // parent's command line, stops a run by hand before it tries to bind port 53 on the host.
    ASSERT_NE(nullptr, std::getenv("ZV_DNS_CHILD")) << "the child half of ZvAbsSocket.NameLookUpEndsAtTheCancel";
    const int resolver = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(resolver, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(53);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, ::bind(resolver, reinterpret_cast<sockaddr*>(&at), sizeof at)) << std::strerror(errno);
    std::atomic<bool> flag{false};
    std::promise<std::string> thrown;
    std::future<std::string> done = thrown.get_future();
    std::thread worker([&] {
        Abs_Socket socket(SOCK_STREAM);
        socket.cancelFlag = &flag;
        thrown.set_value(thrownText([&] { socket.connect("stall.example.test", 80); }));
    });
    // The look-up's first query reaches the silent server: the call waits there.
    pollfd p{resolver, POLLIN, 0};
    // The query is only polled for, never read or answered, so the look-up stays in its wait when
    // the flag is set next.
    EXPECT_EQ(1, ::poll(&p, 1, 10000)) << "no query reached the resolver";
    flag.store(true);
    const bool ended = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(ended) << "the look-up goes on after the cancel";
    if (!ended) {
        worker.detach();  // the resolver's own time-out would end it
        return;
    }
    worker.join();
    const std::string text = done.get();
    EXPECT_NE(std::string::npos, text.find("Operacja anulowana")) << text;
    ::close(resolver);
}

TEST(ZvAbsSocket, NameLookUpEndsAtTheCancel)
{
    // Tries the same unshare options on a command that does nothing, so a system without the right
    // to create the namespaces skips the test instead of failing it.
    SUITE_SKIP_UNLESS(std::system("unshare -mn true >/dev/null 2>&1") == 0,
                      "no private network and mount namespace (unshare -mn)");
    char self[4096];
    // readlink writes no terminating zero; one byte is held back so that the zero can be added at
    // index n.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    // mkdtemp replaces the X letters in place, so this must be a writable array and not a pointer
    // to a literal.
    char dir[] = "/tmp/zvdnsXXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(dir));
    const std::string conf = std::string(dir) + "/resolv.conf", log = std::string(dir) + "/child.log";
    {
        std::FILE* f = std::fopen(conf.c_str(), "w");
        ASSERT_NE(nullptr, f);
        // With 30 seconds for a try, a look-up that ignores the cancel outlasts the 10 seconds the
        // child allows it, so the resolver's own time-out cannot pass for a cancel.
        std::fputs("nameserver 127.0.0.1\noptions timeout:30 attempts:2\n", f);
        std::fclose(f);
    }
    // The bind mount hides the system's resolver file inside the new mount namespace only. A new
    // network namespace starts with its loopback down, so lo is brought up before the child binds
    // to it. exec makes the test program's exit status that of the command, and timeout ends a
    // child that hangs after 120 seconds.
    const std::string cmd = "ZV_DNS_CHILD=1 timeout 120 unshare -mn sh -c \"mount --bind '" + conf +
                            "' /etc/resolv.conf && ip link set lo up && exec '" + self +
                            "' --gtest_also_run_disabled_tests --gtest_filter=ZvAbsSocketChild."
                            "DISABLED_NameLookUpEndsAtTheCancel\" >'" + log + "' 2>&1";
    const int status = std::system(cmd.c_str());
    std::string out;
    if (std::FILE* f = std::fopen(log.c_str(), "r")) {
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
        std::fclose(f);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // A filter that matches no test also exits with 0, so the log has to show that one test ran
    // and passed.
    EXPECT_NE(std::string::npos, out.find("[  PASSED  ] 1 test.")) << out;
    // The files go first, since rmdir removes only an empty directory.
    std::remove(conf.c_str());
    std::remove(log.c_str());
    ::rmdir(dir);
}

TEST(ZvAbsSocket, WriteToAVanishedPeerRaisesInsteadOfSignalling)
{
    Pair p;
    p.closePeer();
    std::vector<unsigned char> data(1 << 16, 'x');
    // The count in the message is the size asked for: 1 << 16 is 65536.
    std::string text = thrownText([&] { p.socket->write(data.data(), static_cast<unsigned int>(data.size())); });
    EXPECT_TRUE(startsWith(text, "Gniazdo: ")) << text;
    EXPECT_NE(std::string::npos, text.find(". Błąd zapisu 65536 bajtow. Błąd gniazda: ")) << text;
    // A write to a closed stream peer raises SIGPIPE by default, which would end the process, so
    // reaching this check shows that the signal was held off and EPIPE was reported instead.
    EXPECT_EQ(EPIPE, p.socket->lastError);
}

TEST(ZvAbsSocket, WriteWaitTimeoutText)
{
    Pair p;
    p.socket->waitTimeout = 20;
    std::vector<unsigned char> data(1 << 16, 'x');
    // Fill the pair's buffers until the writability wait times out.
    std::string text;
    // The peer never reads, so early writes fit in the kernel's buffers and a later one must wait.
    // 256 rounds of 65536 bytes make 16 MiB, which bounds the loop should no write ever time out.
    for (int i = 0; i < 256 && text.empty(); ++i) {
        try {
            p.socket->write(data.data(), static_cast<unsigned int>(data.size()));
        } catch (const abs_socket_exception& e) {
            text = e.what();
        }
    }
    EXPECT_TRUE(startsWith(text, "Gniazdo: ")) << text;
    EXPECT_NE(std::string::npos, text.find(". Błąd czekania na zapis: Błąd gniazda: timeout")) << text;
}

TEST(ZvSelect, Modes)
{
    Pair a, b;
    Abs_Socket* set[] = {a.socket, b.socket};
    // Select returns the array index of a ready socket, or -1 if there is none. Mode 0 asks for
    // readability.
    EXPECT_EQ(-1, Select(set, 2, 1, 1000)) << "modes other than 0 and 8 do not wait";
    EXPECT_EQ(-1, Select(set, 2, 0, 0)) << "nothing readable";
    zvtest::sendAll(b.peer, "x");
    EXPECT_EQ(1, Select(set, 2, 0, 2000));
    zvtest::sendAll(a.peer, "x");
    // The byte sent to b has not been read, so both sockets are ready here and index 0 wins over
    // index 1.
    EXPECT_EQ(0, Select(set, 2, 0, 2000)) << "first ready socket in array order";
    EXPECT_EQ(-1, Select(nullptr, 0, 8, 5));
}

// Only the first bytes of the stream can be a TLS server's alert, and only
// when they are a whole alert record; everything else, later bytes that
// look like one included, is data.
TEST(ZvAbsConnection, TlsAlertOnlyAsTheStreamsFirstRecord)
{
    // The binary strings are built with an explicit length because they contain zero bytes, at
    // which the plain constructor would stop.
    struct Case {
        const char* name;
        std::string before;  // read first, as data
        std::string bytes;
        int status;
    } cases[] = {
        {"protocol_version, TLS 1.0 record", "", std::string("\x15\x03\x01\x00\x02\x02\x46", 7), 256},
        {"handshake_failure, TLS 1.2 record", "", std::string("\x15\x03\x03\x00\x02\x02\x28", 7), 256},
        {"warning level", "", std::string("\x15\x03\x03\x00\x02\x01\x00", 7), 256},
        {"plain text", "", "abcdefg", 0},
        {"handshake content type", "", std::string("\x16\x03\x01\x00\x02\x02\x46", 7), 0},
        {"record version 3.4", "", std::string("\x15\x03\x04\x00\x02\x02\x46", 7), 0},
        {"three bytes long", "", std::string("\x15\x03\x01\x00\x03\x02\x46", 7), 0},
        {"level 3", "", std::string("\x15\x03\x01\x00\x02\x03\x46", 7), 0},
        {"six bytes of one", "", std::string("\x15\x03\x01\x00\x02\x02", 6), 0},
        {"after other bytes", "HTTP/1.0 200 OK\r\n\r\n", std::string("\x15\x03\x01\x00\x02\x02\x46", 7), 0},
    };
    // Through the chunk, and straight into the buffer for expected bytes.
    for (unsigned int expected : {0u, 7u, 100u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", expected " + std::to_string(expected));
            Pair p;
            // Reading these bytes first moves the stream past its start, after which the same
            // seven bytes must arrive as data.
            if (!c.before.empty()) {
                zvtest::sendAll(p.peer, c.before);
                ASSERT_EQ(0, p.conn.read2Buffer());
                ASSERT_EQ(c.before, p.conn.buffer);
            }
            zvtest::sendAll(p.peer, c.bytes);
            EXPECT_EQ(c.status, p.conn.read2Buffer(expected));
            // With status 256 the alert is kept out of the buffer, which holds just the earlier
            // bytes; with status 0 the new bytes are appended to them.
            EXPECT_EQ(c.before + (c.status == 0 ? c.bytes.substr(0, expected == 0 ? 7 : expected) : ""),
                      p.conn.buffer);
        }
    }
    // A new stream on the same connection starts over.
    Pair p;
    zvtest::sendAll(p.peer, "data");
    ASSERT_EQ(0, p.conn.read2Buffer());
    int fds[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds));
    Abs_Socket second(SOCK_STREAM, fds[0]);
    // The connection has already read data, so the alert below is recognised only if attach resets
    // that state. The first socket still belongs to the Pair, which deletes it.
    p.conn.attach(&second);
    zvtest::sendAll(fds[1], std::string("\x15\x03\x01\x00\x02\x02\x46", 7));
    EXPECT_EQ(256, p.conn.read2Buffer());
    ::close(fds[1]);
}

// Expected bytes are read behind what the buffer holds, never more than
// expected, and a read that brings nothing leaves the buffer as it was.
TEST(ZvAbsConnection, ExpectedBytesGoStraightIntoTheBuffer)
{
    Pair p;
    p.conn.buffer = "head";
    zvtest::sendAll(p.peer, "0123456789");
    // Takes four of the ten bytes and leaves six in the socket. The next call asks for 100 and
    // returns with those six instead of waiting for more.
    ASSERT_EQ(0, p.conn.read2Buffer(4));
    EXPECT_EQ("head0123", p.conn.buffer);
    EXPECT_EQ(4, p.conn.bytesRead);
    ASSERT_EQ(0, p.conn.read2Buffer(100));
    EXPECT_EQ("head0123456789", p.conn.buffer);
    // Counts what came from the socket, 4 + 6 = 10, and not the four characters put into the
    // buffer by hand.
    EXPECT_EQ(10, p.conn.bytesRead);
    p.closePeer();
    // 64 is the status for a peer that has closed.
    EXPECT_EQ(64, p.conn.read2Buffer(10));
    EXPECT_EQ("head0123456789", p.conn.buffer);
    EXPECT_EQ(10, p.conn.bytesRead);
}

TEST(ZvAbsConnection, LineLengthLimit)
{
    // The limit of 10240 characters does not count the line end. One more gives status 32 even
    // when no line end has come, so an endless line is refused without waiting for its end. An
    // empty line is valid.
    struct Case {
        size_t length;
        bool lineEnd;
        int status;
    } cases[] = {
        {10240, true, 0},
        {10241, true, 32},
        {10241, false, 32},
        {0, true, 0},
    };
    for (const Case& c : cases) {
        Pair p;
        zvtest::sendAll(p.peer, std::string(c.length, 'a') + (c.lineEnd ? "\r\n" : ""));
        std::string line;
        bool crlf = false;
        EXPECT_EQ(c.status, p.conn.readLineFromBuffer(line, crlf)) << c.length;
        if (c.status == 0) {
            EXPECT_EQ(c.length, line.size());
            EXPECT_TRUE(crlf);
        }
    }
}

TEST(ZvAbsConnection, LineEndsAndWhatInitBufferKeeps)
{
    Pair p;
    zvtest::sendAll(p.peer, "first\r\nsecond\nthird\r\nrest");
    std::string line;
    bool crlf = false;
    ASSERT_EQ(0, p.conn.readLineFromBuffer(line, crlf));
    EXPECT_EQ("first", line);
    EXPECT_TRUE(crlf);
    ASSERT_EQ(0, p.conn.readLineFromBuffer(line, crlf));
    EXPECT_EQ("second", line) << "a lone LF ends a line without eating the next one";
    // The flag tells the two line ends apart: true after CR LF, false after a lone LF.
    EXPECT_FALSE(crlf);
    ASSERT_EQ(0, p.conn.readLineFromBuffer(line, crlf));
    EXPECT_EQ("third", line);
    // The three lines read so far are dropped, while the unread bytes that came with them move to
    // the front and readPos returns to 0. Losing them would lose the start of whatever follows the
    // lines.
    p.conn.initBuffer(0, false);
    EXPECT_EQ("rest", p.conn.buffer);
    EXPECT_EQ(0u, p.conn.readPos);
}

TEST(ZvAbsConnection, CrLfSplitAcrossReads)
{
    Pair p;
    // The pause lets the reader find a CR as the last byte it has. It must then wait for the LF;
    // otherwise the LF would turn up as an empty line before "next".
    std::thread writer([&] {
        zvtest::sendAll(p.peer, "split\r");
        Abs_Socket::Sleep(30);
        zvtest::sendAll(p.peer, "\nnext\r\n");
    });
    std::string line;
    bool crlf = false;
    EXPECT_EQ(0, p.conn.readLineFromBuffer(line, crlf));
    EXPECT_EQ("split", line);
    EXPECT_TRUE(crlf);
    EXPECT_EQ(0, p.conn.readLineFromBuffer(line, crlf));
    EXPECT_EQ("next", line);
    writer.join();
}

TEST(ZvAbsConnection, BudgetAndPeerStatuses)
{
    {
        Pair p;
        // Unlike waitTimeout, where 0 lifts the limit, a readTimeout of 0 leaves no time at all,
        // and both read functions return 1.
        p.conn.readTimeout = 0;
        std::string line;
        bool crlf;
        EXPECT_EQ(1, p.conn.readLineFromBuffer(line, crlf)) << "no budget";
        EXPECT_EQ(1, p.conn.read2Buffer());
    }
    {
        Pair p;
        p.conn.readTimeout = 50;
        std::string line;
        bool crlf;
        EXPECT_EQ(1, p.conn.readLineFromBuffer(line, crlf)) << "a silent peer";
    }
    {
        Pair p;
        zvtest::sendAll(p.peer, "no end");
        p.closePeer();
        std::string line;
        bool crlf;
        // A line cut off by the close is reported as 64 and not handed out as a complete line.
        EXPECT_EQ(64, p.conn.readLineFromBuffer(line, crlf));
    }
    {
        Pair p;
        // The buffer is empty, so position 5 lies outside it and must be reported before anything
        // is read from there.
        p.conn.readPos = 5;
        std::string line;
        bool crlf;
        EXPECT_EQ(128, p.conn.readLineFromBuffer(line, crlf)) << "read position beyond the buffer";
    }
}

TEST(ZvAbsConnection, SlowPeerSpendsTheBudget)
{
    Pair p;
    std::atomic<bool> stop{false};
    std::thread dribble([&] {
        // 200 bytes at 15 ms each last about 3 seconds, ten times the reader's budget of 300 ms,
        // so the sender cannot run dry first. The flag ends it early.
        for (int i = 0; i < 200 && !stop; ++i) {
            zvtest::sendAll(p.peer, "a");
            Abs_Socket::Sleep(15);
        }
    });
    p.conn.readTimeout = 300;
    std::string line;
    bool crlf;
    // Each byte comes within the wait, but the whole line never does: the
    // reader must still end, with the budget used up.
    EXPECT_EQ(1, p.conn.readLineFromBuffer(line, crlf));
    // Several bytes in the buffer show that the reader went through repeated short waits, so it
    // was the total that ran out and not a single wait.
    EXPECT_GT(p.conn.buffer.size(), 2u);
    stop = true;
    dribble.join();
}

TEST(ZvAbsConnection, LastChunkRecognition)
{
    // The one accepted buffer ends in CR LF, a zero, CR LF and CR LF, seven bytes. The last chunk
    // alone has five, with no CR LF before the zero, so it is not recognised, and neither is an
    // end with a trailer.
    struct Case {
        const char* name;
        std::string buffer;
        bool last;
    } cases[] = {
        {"five-byte chunk then last chunk", "5\r\nhello\r\n0\r\n\r\n", true},
        {"last chunk alone", "0\r\n\r\n", false},
        {"trailer after the last chunk", "5\r\nhello\r\n0\r\nX-T: 1\r\n\r\n", false},
        {"no empty line", "5\r\nhello\r\n0\r\n", false},
        {"LF before the end", "abc\n\r\n\r\n", false},
        {"short", "\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        Abs_Connection conn;
        conn.buffer = c.buffer;
        EXPECT_EQ(c.last, conn.isTheLastChunk()) << c.name;
    }
}

TEST(ZvAbsConnection, ReadWholeTakesLargeAnswers)
{
    Pair p;
    std::string big(200000, 'z');
    big += "\r\n0\r\n\r\n";
    // A send of this size may block until the other side reads, so it needs a thread of its own.
    std::thread writer([&] { zvtest::sendAll(p.peer, big); });
    bool last = false;
    // One call may bring only part of the answer; each appends to the buffer and sets the flag
    // once the end is there. The text is 200000 + 7 bytes long, and 100 calls are the bound.
    for (int i = 0; i < 100 && !last; ++i) ASSERT_EQ(0, p.conn.readWhole2Buffer(last));
    writer.join();
    EXPECT_TRUE(last);
    EXPECT_EQ(big, p.conn.buffer);
    EXPECT_EQ(static_cast<int32_t>(big.size()), p.conn.bytesRead);
}

TEST(ZvAbsConnection, ClientConnectedProbe)
{
    Abs_Connection unattached;
    EXPECT_FALSE(unattached.isClientConnected());
    {
        Pair p;
        EXPECT_TRUE(p.conn.isClientConnected());
        zvtest::sendAll(p.peer, "x");
        // The probe takes a connected client to be a silent one: unread bytes count as not
        // connected, just like a close.
        EXPECT_FALSE(p.conn.isClientConnected()) << "pending data";
    }
    {
        Pair p;
        p.closePeer();
        EXPECT_FALSE(p.conn.isClientConnected()) << "closed peer";
    }
    {
        Pair p;
        Abs_Socket::Close(p.socket->fd);
        EXPECT_FALSE(p.conn.isClientConnected()) << "closed descriptor";
    }
}

TEST(ZvAbsConnection, ClockDiffCountsWallTime)
{
    long start = Abs_Connection::GetClockTick();
    Abs_Socket::Sleep(60);
    // A sleep uses almost no processor time, so a difference above 0 after 60 ms shows that
    // elapsed time is measured.
    EXPECT_GT(Abs_Connection::GetClockDiff(start), 0);
    EXPECT_GT(Abs_Connection::ClockTicks, 0);
}
