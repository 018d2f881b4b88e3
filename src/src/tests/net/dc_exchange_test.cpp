// The network manager's directory-protocol exchanges against a loopback
// server thread that plays scripted frames: the CRL by issuer, the certificate
// search, the full download into a memory database, and the bounds of each
// exchange (timeouts, oversized requests, endless answers). Certificates and
// the CRL come from the openssl command line.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dbconfig.h"
#include "src/src/tests/net/dc_double.h"
#include "src/src/net/dcproto.h"
#include "src/src/net/dcsocket.h"
#include "src/src/net/netmgr.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

using namespace dctest;

// Material made once with the openssl command line: a CA, its CRL and three
// certificates it issued.
struct Material {
  // The openssl commands below use bare file names such as ca.key, and the results are read back
  // through this same directory.
  suitetest::ScratchDir dir;
  std::string crl;
  std::vector<std::string> certs;

  // Each step runs only if the ones before it succeeded, because `ok` short-circuits the chain.
  Material()
  {
    // `openssl ca -gencrl` takes its database, CRL number, digest and validity from this file. The
    // index is left empty, so the CRL lists no revoked certificate.
    const std::string conf =
        "[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\ncrlnumber=crlnumber\ndefault_md=sha256\n"
        "default_crl_days=30\n";
    suitetest::writeFile(dir.file("ca.cnf"), conf);
    suitetest::writeFile(dir.file("index.txt"), std::string());
    suitetest::writeFile(dir.file("crlnumber"), std::string("01\n"));
    bool ok = suitetest::run(dir,
                             "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 "
                             "-subj '/C=PL/O=Example/CN=Test CA'");
    ok = ok && suitetest::run(dir, "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem "
                                   "&& openssl crl -in crl.pem -outform DER -out crl.der");
    // Certificate i gets the subject "User i" and the serial 100 + i, so certs[1] is User 1 with
    // serial 101.
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      ok = ok && suitetest::run(dir, "openssl req -new -newkey rsa:2048 -nodes -keyout u" + n + ".key -out u" + n +
                                         ".csr -subj '/C=PL/O=Example/CN=User " + n +
                                         "' && openssl x509 -req -in u" + n +
                                         ".csr -CA ca.pem -CAkey ca.key -set_serial " + std::to_string(100 + i) +
                                         " -days 30 -outform DER -out u" + n + ".der");
      // The push happens even after a failed command, so `certs` has three entries and the tests
      // can index 0 to 2.
      certs.push_back(suitetest::readFile<std::string>(dir.file("u" + n + ".der")));
    }
    // EXPECT is used because a gtest ASSERT returns from its function with a value and so cannot
    // stand in a constructor.
    EXPECT_TRUE(ok) << "openssl failed in " << dir.path();
    crl = suitetest::readFile<std::string>(dir.file("crl.der"));
  }
};

// The function-local static is built at the first call and shared by the later tests, so the four
// RSA keys are generated once per process. Tests must not change it.
Material& material()
{
  static Material m;
  return m;
}

class DcExchange : public ::testing::Test {
protected:
  // The issuer text is the CA subject /C=PL/O=Example/CN=Test CA in RFC 2253 order, which puts the
  // last name part first. Option 18 stays 0 here; the no-net check below sets it to 1, and the
  // download then returns without certificates.
  DcExchange()
  {
    ctx.cfgManager.init(&ctx);
    ctx.cfgManager.setIntOpt(17, 2, true);
    ctx.cfgManager.setIntOpt(18, 0, true);
    ctx.netManager.timeoutMs = 2000;
    EXPECT_TRUE(issuer.buildRfc2253("CN=Test CA,O=Example,C=PL", -1, false));
  }

  // Runs the CRL query against the scripted server with the fixture's issuer. The call blocks
  // until the exchange ends, while the script runs on the server's own thread.
  CommonError crl(DcServer& server, ASNsequenceList<SignedCertRevList>& out, X509time* time = nullptr)
  {
    return ctx.netManager.queryForCRLDc("127.0.0.1", server.port(), issuer, time, out);
  }

  MRVctx ctx;
  DistinguishedName issuer;
};

TEST_F(DcExchange, CrlInPartsIsJoinedAndTheExchangeEnded)
{
  const std::string der = material().crl;
  ASSERT_FALSE(der.empty());
  // The script captures `der` by reference from the test's thread; that holds because the server
  // is joined before the test's locals go away.
  DcServer server([&](Peer& peer, DcServer& s) {
    if (!s.expect(peer))
      return;
    // Three parts of at most 300 octets, sent in one go.
    std::vector<std::string> parts;
    // Cuts the CRL into consecutive pieces, the last one possibly shorter: 700 octets would give
    // 300, 300 and 100.
    for (size_t at = 0; at < der.size(); at += 300)
      parts.push_back(der.substr(at, 300));
    // The first frame carries the number of parts as a single octet, so this script can announce
    // at most 255 parts. Joining all frames into one send makes the client split them out of one
    // byte stream itself.
    std::string all = frameOf(std::string(1, static_cast<char>(parts.size())));
    for (const std::string& p : parts)
      all += frameOf(p);
    peer.send(all);
    // Reads the client's end frame, which becomes requests[1] below.
    s.expect(peer);
    peer.waitForClose();
  });
  X509time since;
  // This moment appears in the request as UTCTime with a two-digit year: 2026-01-02 03:04:05
  // becomes 260102030405Z, which is searched for below.
  since.build(2026, 1, 2, 3, 4, 5, 0, true);
  ASNsequenceList<SignedCertRevList> crls;
  EXPECT_EQ(crl(server, crls, &since), CE_OK);
  ASSERT_EQ(crls.GetCount(), 1);
  // Comparing the re-encoded CRL octet by octet shows that no part was lost, repeated or put out
  // of order.
  EXPECT_EQ(derOf(*crls.GetAt(crls.GetHeadPosition())), der);

  // `requests()` joins the server thread first, so it belongs after the client call; before it,
  // the script would still be waiting for a client.
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // Frame types seen in these tests: 1 asks for a CRL and 5 ends that exchange; 0 starts a
  // certificate search and 6 a full download, both ended by 4; 7 acknowledges one downloaded
  // certificate.
  EXPECT_EQ(typeOf(requests[0]), 1);
  EXPECT_EQ(typeOf(requests[1]), 5);
  ASNQuennarRequestFrame first;
  ASSERT_GT(first.readFromBuff(requests[0].data(), static_cast<long>(requests[0].size()), 0), 0);
  ASNCrlRequest asked;
  ASSERT_EQ(asked << first.body, 1);
  EXPECT_TRUE(asked.issuer == issuer);
  ASSERT_TRUE(asked.timePresent);
  EXPECT_NE(derOf(asked.time).find("260102030405Z"), std::string::npos);
}

TEST_F(DcExchange, CrlAnswersThatAreNotOneCrl)
{
  const std::string der = material().crl;
  // A reply is a count frame followed by part frames. Once the announced parts have arrived, the
  // client sends its end frame even if the joined octets are then rejected, and also for a count
  // of zero. A zero count needs std::string(1, '\0'), since a plain literal would give an empty
  // payload.
  struct Case {
    const char* what;
    std::string reply;  // raw octets after the request
    bool endFrame;      // the client sends its end frame
    CommonError expected;
  } cases[] = {
      {"no parts", frameOf(std::string(1, '\0')), true, CommonError(16)},
      {"a count of two octets", frameOf(std::string(2, '\x01')), false, CommonError(25)},
      {"trailing octets after the CRL", frameOf("\x01") + frameOf(der + std::string(1, '\0')), true, CommonError(25)},
      {"a CRL cut short", frameOf("\x01") + frameOf(der.substr(0, der.size() - 1)), true, CommonError(25)},
      {"not a CRL", frameOf("\x01") + frameOf(std::string("\x02\x01\x05", 3)), true, CommonError(25)},
      {"closed before the parts", frameOf("\x02") + frameOf(der), false, CommonError(19)},
  };
  for (const Case& c : cases) {
    DcServer server([&](Peer& peer, DcServer& s) {
      if (!s.expect(peer))
        return;
      peer.send(c.reply);
      // Without an end frame to read, the script returns at once and the server closes the
      // connection. In the last case that close comes after one of two announced parts and leads
      // to 19.
      if (c.endFrame)
        s.expect(peer);
    });
    ASNsequenceList<SignedCertRevList> crls;
    EXPECT_EQ(crl(server, crls), c.expected) << c.what;
    // The output list stays empty after each of these failures, unlike the certificate search,
    // which keeps what it found before an error.
    EXPECT_EQ(crls.GetCount(), 0) << c.what;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.endFrame ? 2u : 1u) << c.what;
    if (c.endFrame) {
      EXPECT_EQ(typeOf(requests[1]), 5) << c.what;
    }
  }
}

TEST_F(DcExchange, CertificateSearch)
{
  const auto& certs = material().certs;
  struct Case {
    const char* what;
    // These go out back to back, without waiting for the client between them. A type 2 frame
    // carries one certificate and type 3 ends the list.
    std::vector<std::string> answers;  // frame payloads
    CommonError expected;
    int found;
  } cases[] = {
      {"two certificates and the end",
       {answer(2, certs[0]), answer(2, certs[1]), answer(3, std::string("\x05\x00", 2))},
       CE_OK,
       2},
      {"the end at once", {answer(3, std::string("\x05\x00", 2))}, CE_OK, 0},
      {"a type 2 frame that holds no certificate",
       {answer(2, certs[0]), answer(2, std::string("\x02\x01\x05", 3))},
       CommonError(25),
       1},
      {"an unknown frame type", {answer(9, std::string("\x05\x00", 2))}, CommonError(25), 0},
      {"a message that is no frame", {std::string("\x30\x00", 2)}, CommonError(25), 0},
  };
  for (const Case& c : cases) {
    DcServer server([&](Peer& peer, DcServer& s) {
      if (!s.expect(peer))
        return;
      for (const std::string& a : c.answers)
        peer.sendFrame(a);
      // After a good answer the client's end frame is recorded; in the failure cases the script
      // just drains the connection until the client closes it.
      if (c.expected == CE_OK)
        s.expect(peer);
      peer.waitForClose();
    });
    DistinguishedName subject(0x30, "CN=User 0,O=Example,C=PL");
    ASNsequenceList<SignedCertificate> found;
    // The third argument selects the kind of search value and shows up as its context tag: 0 goes
    // out under 0x80, 2 under 0x82.
    EXPECT_EQ(ctx.netManager.queryForCertificatesDc("127.0.0.1", server.port(), 0, &subject, found), c.expected)
        << c.what;
    EXPECT_EQ(found.GetCount(), c.found) << c.what;
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty()) << c.what;
    EXPECT_EQ(typeOf(requests[0]), 0) << c.what;
    if (c.expected == CE_OK) {
      ASSERT_EQ(requests.size(), 2u) << c.what;
      EXPECT_EQ(typeOf(requests[1]), 4) << c.what;
    }
    // The request: an empty requester and the subject under [0].
    ASNQuennarRequestFrame f;
    ASSERT_GT(f.readFromBuff(requests[0].data(), static_cast<long>(requests[0].size()), 0), 0);
    ASNCertificateRequest req;
    ASSERT_EQ(req << f.body, 1);
    // No signing certificate is set in this test, so the requester is an empty SEQUENCE, 30 00.
    // The next test covers the other case.
    EXPECT_EQ(derOf(req.requester), std::string("\x30\x00", 2));
    const std::string value = derOf(req.value);
    // The tag is implicit: only the first octet of the name's DER changes to 0x80, while length
    // and content stay as they were.
    EXPECT_EQ(value, std::string(1, '\x80') + derOf(subject).substr(1));
  }
}

TEST_F(DcExchange, RequesterIsTheSigningCertificatesSubject)
{
  auto mine = std::make_shared<SignedCertificate>();
  const std::string& der = material().certs[2];
  ASSERT_GT(mine->readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0);
  // With a signing certificate in the key manager, its subject replaces the empty requester in the
  // request.
  ctx.keyManager.signCert = mine;
  DcServer server([](Peer& peer, DcServer& s) {
    if (s.expect(peer) && peer.sendFrame(answer(3, std::string("\x05\x00", 2))))
      s.expect(peer);
    peer.waitForClose();
  });
  ASNCertificateID id;
  id.issuer = issuer;
  // The server ends the search at once whatever is asked, so this test is about the form of the
  // request, not about finding serial 101.
  id.serialNumber = 101;
  ASNsequenceList<SignedCertificate> found;
  EXPECT_EQ(ctx.netManager.queryForCertificatesDc("127.0.0.1", server.port(), 2, &id, found), CE_OK);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  ASNQuennarRequestFrame f;
  ASSERT_GT(f.readFromBuff(requests[0].data(), static_cast<long>(requests[0].size()), 0), 0);
  ASNCertificateRequest req;
  ASSERT_EQ(req << f.body, 1);
  EXPECT_EQ(derOf(req.requester), derOf(mine->tbsCertificate.subject));
  EXPECT_EQ(derOf(req.value), std::string(1, '\x82') + derOf(id).substr(1));
  ctx.keyManager.signCert.reset();
}

// The server sends one certificate, waits for its acknowledgement and only then sends the next, so
// a client that held back its acknowledgements would stall the script. The five recorded frames
// are the request, three acknowledgements and the end.
TEST_F(DcExchange, FullDownloadAcknowledgesStoresAndCountsExistingOnes)
{
  DbConfig config;
  config.setAttr("dbtype", "w pamieci");
  config.setAttr("dbname", "dcdownload");
  ctx.dbManager.init(&config);
  ASSERT_EQ(ctx.dbManager.createDb(), 1);
  ctx.certManager.init(&ctx);

  const auto& certs = material().certs;
  // One certificate is in the store already.
  SignedCertificate present;
  ASSERT_GT(present.readFromBuff(certs[1].data(), static_cast<long>(certs[1].size()), 0), 0);
  // The later download brings this certificate again; the duplicate must neither fail the exchange
  // nor be left out of the count, which is 3 and not 2.
  ASSERT_EQ(ctx.certManager.crtDb().insert(present), 1);

  ASNinteger newNumber;
  newNumber = 4242;
  DcServer server([&](Peer& peer, DcServer& s) {
    if (!s.expect(peer))
      return;
    for (const std::string& c : certs) {
      peer.sendFrame(answer(2, c));
      if (!s.expect(peer))  // the acknowledgement
        return;
    }
    // Here the final frame carries a number instead of NULL: 4242 is 0x1092, so its body is 02 02
    // 10 92. The client stores it in `last`, replacing 17.
    peer.sendFrame(answer(3, derOf(newNumber)));
    s.expect(peer);
    peer.waitForClose();
  });
  ASNinteger last;
  last = 17;
  // Starting at -1 shows that the call itself writes the count.
  long count = -1;
  EXPECT_EQ(ctx.netManager.queryForAllCertificates("127.0.0.1", server.port(), last, &count), CE_OK);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(last == 4242);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(typeOf(requests[0]), 6);
  for (int i = 1; i <= 3; ++i)
    EXPECT_EQ(typeOf(requests[i]), 7) << i;
  EXPECT_EQ(typeOf(requests[4]), 4);
  ASNQuennarRequestFrame f;
  ASSERT_GT(f.readFromBuff(requests[0].data(), static_cast<long>(requests[0].size()), 0), 0);
  ASNCertificateRequest req;
  ASSERT_EQ(req << f.body, 1);
  // The old number travels as the search value: the INTEGER 02 01 11 with its tag replaced by
  // 0x83.
  EXPECT_EQ(derOf(req.value), std::string("\x83\x01\x11", 3));  // [3] 17

  for (const std::string& c : certs) {
    SignedCertificate cert, stored;
    ASSERT_GT(cert.readFromBuff(c.data(), static_cast<long>(c.size()), 0), 0);
    // Looks up each certificate by issuer and serial number, including the one inserted
    // beforehand.
    EXPECT_EQ(ctx.certManager.crtDb().find(stored, nullptr, cert.tbsCertificate.issuer,
                                           cert.tbsCertificate.serialNumber),
              1);
  }
  ctx.dbManager.deinit();
}

TEST_F(DcExchange, FullDownloadChecksTheAddressAndNoNet)
{
  ASNinteger last;
  long count = -1;
  // The address must be exactly four dotted numbers: host names, a missing, extra or empty part
  // and a trailing space are each refused with 17. The count is reset in each round so that a zero
  // left from the previous one cannot pass.
  for (const char* bad : {"localhost", "127.0.0", "127.0.0.1.5", "127.0.0.1 ", "1..2.3", ""}) {
    count = -1;
    EXPECT_EQ(ctx.netManager.queryForAllCertificates(bad, 1, last, &count), CommonError(17)) << bad;
    EXPECT_EQ(count, 0) << bad;
  }
  // With this option at 1 the download reports success with a count of zero, not an error.
  ctx.cfgManager.setIntOpt(18, 1, true);
  count = -1;
  EXPECT_EQ(ctx.netManager.queryForAllCertificates("127.0.0.1", 1, last, &count), CE_OK);
  EXPECT_EQ(count, 0);
}

// A port on 127.0.0.1 where nothing listens.
int closedPort()
{
  // The zero port in `sa` makes the kernel choose a free one, and getsockname reads it back. The
  // socket never listens, so a connect after the close is refused. The kernel may hand the port
  // out again, so ask for it right before use.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  ::close(fd);
  return ntohs(sa.sin_port);
}

long msSince(Clock::time_point start)
{
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

TEST_F(DcExchange, TimeoutsAndFailedConnects)
{
  ASNsequenceList<SignedCertRevList> crls;
  EXPECT_EQ(ctx.netManager.queryForCRLDc("127.0.0.1", closedPort(), issuer, nullptr, crls), CommonError(17));
  EXPECT_EQ(ctx.netManager.queryForCRLDc("no.such.host", 1, issuer, nullptr, crls), CommonError(17));

  // A silent server: the read waits the network time-out and gives 21.
  {
    // The lower bound below shows that the call really waited, with 50 ms of slack. The upper one
    // lies under the 5 s after which the script gives up, so it is the client's time-out that ends
    // the call and not the server's close.
    ctx.netManager.timeoutMs = 300;
    DcServer silent([](Peer& peer, DcServer& s) {
      s.expect(peer);
      peer.waitForClose();
    });
    const auto start = Clock::now();
    EXPECT_EQ(crl(silent, crls), CommonError(21));
    EXPECT_GE(msSince(start), 250);
    EXPECT_LT(msSince(start), 3000);
  }
  // A server that trickles octets that never form a frame: every read gets
  // data in time, the exchange's total deadline ends it with 21.
  {
    ctx.netManager.timeoutMs = 400;
    // Data comes about every 50 ms, so the 400 ms limit of a single read does not run out; the
    // 1000 ms total does. A frame must start with four AA octets, which this pattern never
    // contains.
    ctx.netManager.totalTimeoutMs = 1000;
    DcServer trickle([&](Peer& peer, DcServer& s) {
      s.expect(peer);
      const auto until = Clock::now() + std::chrono::seconds(5);
      while (Clock::now() < until && peer.send(std::string("\xAA\xAA\x00", 3)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    DistinguishedName subject;
    ASSERT_TRUE(subject.buildRfc2253("CN=User 0", -1, false));
    ASNsequenceList<SignedCertificate> certs;
    const auto start = Clock::now();
    EXPECT_EQ(ctx.netManager.queryForCertificatesDc("127.0.0.1", trickle.port(), 0, &subject, certs),
              CommonError(21));
    EXPECT_GE(msSince(start), 900);
    EXPECT_LT(msSince(start), 3000);
  }
}

TEST_F(DcExchange, SocketReadBoundsOverTheConnection)
{
  std::string empties;
  // An empty frame is just its 6-octet head, so this makes 600006 octets. The count must stay
  // above kMaxMessages for the case to reach the bound.
  for (int i = 0; i < 100001; ++i)
    empties += frameOf("");
  // Zeros never match a frame head, so no message is handed out while the octets add up past the
  // limit.
  const std::string junk(MessageClientSocket::kMaxReadBytes + 4096, '\x00');
  struct Case {
    const char* what;
    const std::string* bytes;
    long messages;  // handed out before the bound
  } cases[] = {
      {"one frame more than the frame bound", &empties, MessageClientSocket::kMaxMessages},
      {"more octets than the byte bound", &junk, 0},
  };
  for (const Case& c : cases) {
    DcServer flood([&](Peer& peer, DcServer&) { peer.send(*c.bytes); });
    MessageClientSocket s;
    ASSERT_EQ(s.connect("127.0.0.1", flood.port(), 2), MessageClientSocket::MCS_OK);
    // The deadline is an absolute steady-clock time, set a minute ahead so that the bounds are met
    // well before it. Exceeding a bound is reported with the same MCS_TIMEOUT code as running out
    // of time.
    s.setDeadline(MessageClientSocket::steadyNowMs() + 60000);
    long got = 0;
    int r = MessageClientSocket::MCS_OK;
    for (;;) {
      char* data = nullptr;
      int length = 0;
      r = s.readMessage(data, length, 5000);
      if (r != MessageClientSocket::MCS_OK)
        break;
      // A successful read hands over an array that the caller must free, also for an empty
      // message.
      delete[] data;
      ++got;
    }
    EXPECT_EQ(r, MessageClientSocket::MCS_TIMEOUT) << c.what;
    EXPECT_EQ(got, c.messages) << c.what;
    // The flood may still be blocked in its send, which has no time limit; closing this end makes
    // it fail, so the server's destructor can join the thread.
    s.close();
  }
}

TEST_F(DcExchange, RequestTooLargeForAFrameIsNotSent)
{
  // A request of more than 65535 octets cannot be framed: 1, and nothing goes
  // out before the connection is closed.
  const std::string big(70000, 'x');
  ASNoctstr email;
  ASSERT_EQ(email.build(big.data(), big.size()), 1);
  // The client closes without sending, so `expect` returns false and nothing is recorded.
  DcServer server([](Peer& peer, DcServer& s) { s.expect(peer); });
  ASNsequenceList<SignedCertificate> certs;
  EXPECT_EQ(ctx.netManager.queryForCertificatesDc("127.0.0.1", server.port(), 1, &email, certs), CommonError(1));
  EXPECT_TRUE(server.requests().empty());

  // This server reads and drops what it gets, so the large frame sent below can drain.
  DcServer sink([](Peer& peer, DcServer&) { peer.waitForClose(); });
  MessageClientSocket raw;
  ASSERT_EQ(raw.connect("127.0.0.1", sink.port(), 2), MessageClientSocket::MCS_OK);
  // The length field has two octets, so 65535 (0xFFFF) is the largest payload. The refused message
  // leaves the socket usable: the next one is accepted and sent.
  EXPECT_EQ(raw.addMessage(big.data(), 65536), MessageClientSocket::MCS_SOCKET);
  EXPECT_EQ(raw.addMessage(big.data(), 65535), MessageClientSocket::MCS_OK);
  EXPECT_EQ(raw.send(2000), MessageClientSocket::MCS_OK);
  EXPECT_EQ(raw.connect("127.0.0.1", sink.port(), 2), MessageClientSocket::MCS_SOCKET);  // already connected
  EXPECT_EQ(raw.close(), MessageClientSocket::MCS_OK);
}

}  // namespace
