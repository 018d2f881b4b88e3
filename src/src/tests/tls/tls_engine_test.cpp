// The connection engine with crafted records and a connection whose handshake
// is a test double: partial input, record and message assembly, every
// refusal with the alert it sends, protection of application data, the
// suite switches at ChangeCipherSpec, Finished of TLS 1.0 to 1.3 against
// libcrypto's PRF and HKDF, KeyUpdate, the user's certificate paths and the
// judgement of the peer's Certificate with the host-name check.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tls/alertmsg.h"
#include "src/src/tls/certificatemsg.h"
#include "src/src/tests/validation/certpath_support.h"
#include "dbconfig.h"
#include "src/src/tls/changecipher.h"
#include "src/src/tls/keyupdatemsg.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tests/tls/tls_record_oracle.h"
#include "src/src/tls/tlsconnection.h"

using namespace TLSAPI;
using tlstest::Bytes;

namespace {

// ---- bytes

Bytes rec(uint8_t type, uint16_t version, const Bytes& body)
{
    Bytes b{type, static_cast<unsigned char>(version >> 8), static_cast<unsigned char>(version),
            static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes hs(uint8_t type, const Bytes& body = {})
{
    Bytes b{type, static_cast<unsigned char>(body.size() >> 16), static_cast<unsigned char>(body.size() >> 8),
            static_cast<unsigned char>(body.size())};
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

Bytes bytesOf(const OutputBuffer& o) { return Bytes(o.data.begin(), o.data.end()); }

const Bytes kHelloDone = hs(HT_SERVER_HELLO_DONE);
const Bytes kHelloRequest = hs(HT_HELLO_REQUEST);

// ---- the test double

// The engine under a handshake that only records what it is handed. Finished
// and KeyUpdate go to the engine's services, as the real handshakes do.
class FakeConn : public TLSConnection {
public:
    FakeConn(MRVctx* c, TLSConnectionEnd end, std::vector<TLSCipherSuite> suites = {0xC02F})
        : TLSConnection(c, end, suites, TLSOptions())
    {
    }

    // The server's certificate paths are not what these tests are about.
    int init() override
    {
        if (isClient()) return TLSConnection::init();
        deinit();
        return initRehandshake();
    }
    int initRehandshake() override
    {
        TLSConnection::initRehandshake();
        setCurrentStep(isClient() ? HS_SEND_HELLO : HS_WAIT_HELLO);
        return 0;
    }
    void filterSelectedCipherSuites() override { ++filtered; }
    int processMessage(HandshakeMsg* m, OutputBuffer& toSend) override
    {
        if (!m) {
            // Stands for the ClientHello.
            const ServerHelloDoneMsg hello;
            const int st = createRecord(&hello, toSend);
            setCurrentStep(HS_WAIT_HELLO);
            return st;
        }
        seen.push_back(m->handshakeType);
        if (m->handshakeType == HT_FINISHED) {
            FinishedMsg* f = static_cast<FinishedMsg*>(m);
            lastFinished = f->verifyData;
            int st = processFinished(f);
            if (st == 0 && answerFinished) st = createFinished(toSend);
            if (st == 0) setCurrentStep(HS_CONNECTED);
            return st;
        }
        if (m->handshakeType == HT_KEY_UPDATE) return processKeyUpdate(static_cast<KeyUpdateMsg*>(m), toSend);
        if (answer == 3) return fatal(answerAlert);
        return answer;
    }

    int filtered = 0;
    std::vector<int> seen;
    std::vector<unsigned char> lastFinished;
    bool answerFinished = false;
    int answer = 0;
    TLSAlertDescription answerAlert = ALERT_HANDSHAKE_FAILURE;
};

struct Result {
    int status;
    long length;
    Bytes toSend;
    Bytes appData;
};

Result feed(TLSConnection& c, const Bytes& in)
{
    OutputBuffer toSend, appData;
    long n = static_cast<long>(in.size());
    const int st = c.unprotect(in.empty() ? nullptr : in.data(), &n, toSend, appData);
    return {st, n, bytesOf(toSend), bytesOf(appData)};
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override { tlstest::seedFixed(ctx); }
    std::unique_ptr<FakeConn> make(TLSConnectionEnd end, uint16_t version = 0x0301)
    {
        std::unique_ptr<FakeConn> c(new FakeConn(&ctx, end));
        EXPECT_EQ(0, c->init());
        c->securityParameters.session.version = VarLenInt<2>(version);
        return c;
    }
    MRVctx ctx;
};

// ---- input loop

TEST_F(Engine, ClientStartsWithEmptyInputAndArgumentsAreChecked)
{
    auto client = make(TLS_END_CLIENT);
    EXPECT_EQ(1, client->filtered);
    OutputBuffer toSend, appData;
    long n = 0;
    EXPECT_EQ(0, client->processData(nullptr, &n, toSend, appData));
    EXPECT_EQ(rec(22, 0x0301, kHelloDone), bytesOf(toSend));
    OutputBuffer again;
    EXPECT_EQ(1, client->processData(nullptr, &n, again, appData));
    EXPECT_TRUE(again.empty());

    auto server = make(TLS_END_SERVER);
    EXPECT_EQ(1, server->processData(nullptr, &n, again, appData));
    EXPECT_TRUE(again.empty());

    n = -1;
    EXPECT_EQ(2, server->processData(reinterpret_cast<const unsigned char*>("x"), &n, again, appData));
    n = 5;
    EXPECT_EQ(2, server->processData(nullptr, &n, again, appData));
    EXPECT_EQ(2, server->processData(nullptr, nullptr, again, appData));
}

TEST_F(Engine, RecordsAndMessagesAssembleFromPartialInput)
{
    {
        SCOPED_TRACE("a header in pieces");
        auto c = make(TLS_END_SERVER);
        const Bytes r = rec(22, 0x0301, kHelloDone);
        Result x = feed(*c, Bytes(r.begin(), r.begin() + 3));
        EXPECT_EQ(1, x.status);
        EXPECT_EQ(2, x.length);
        x = feed(*c, Bytes(r.begin() + 3, r.begin() + 5));
        EXPECT_EQ(1, x.status);
        EXPECT_EQ(4, x.length);
        EXPECT_TRUE(c->seen.empty());
        x = feed(*c, Bytes(r.begin() + 5, r.end()));
        EXPECT_EQ(0, x.status);
        EXPECT_EQ((std::vector<int>{HT_SERVER_HELLO_DONE}), c->seen);
        EXPECT_TRUE(c->records.empty());
    }
    {
        SCOPED_TRACE("two records, the second half there");
        auto c = make(TLS_END_SERVER);
        const Bytes r1 = rec(22, 0x0301, kHelloDone);
        const Bytes r2 = rec(22, 0x0301, cat({kHelloRequest, kHelloDone}));
        Result x = feed(*c, cat({r1, Bytes(r2.begin(), r2.begin() + 7)}));
        EXPECT_EQ(1, x.status);
        EXPECT_EQ(static_cast<long>(r2.size() - 7), x.length);
        EXPECT_EQ((std::vector<int>{HT_SERVER_HELLO_DONE}), c->seen);
        x = feed(*c, Bytes(r2.begin() + 7, r2.end()));
        EXPECT_EQ(0, x.status);
        EXPECT_EQ((std::vector<int>{HT_SERVER_HELLO_DONE, HT_HELLO_REQUEST, HT_SERVER_HELLO_DONE}), c->seen);
    }
    {
        SCOPED_TRACE("a message split over two records in two calls");
        auto c = make(TLS_END_SERVER);
        const Bytes first = rec(22, 0x0301, Bytes(kHelloDone.begin(), kHelloDone.begin() + 2));
        Result x = feed(*c, first);
        EXPECT_EQ(1, x.status);
        EXPECT_EQ(static_cast<long>(first.size()), x.length);  // unchanged
        EXPECT_TRUE(c->seen.empty());
        x = feed(*c, rec(22, 0x0301, Bytes(kHelloDone.begin() + 2, kHelloDone.end())));
        EXPECT_EQ(0, x.status);
        EXPECT_EQ((std::vector<int>{HT_SERVER_HELLO_DONE}), c->seen);
    }
}

// Every refusal of the input loop, with the alert that goes out in plaintext
// on a connection that has not negotiated a version.
TEST_F(Engine, RefusalsSendTheirAlert)
{
    struct Case {
        const char* name;
        std::function<void(FakeConn&)> setup;
        Bytes input;
        int status;
        int alert;  // -1: nothing is sent
    };
    const Bytes pendingHeader = rec(22, 0x0301, Bytes(kHelloDone.begin(), kHelloDone.begin() + 2));
    auto none = [](FakeConn&) {};
    auto tls12 = [](FakeConn& c) { c.securityParameters.session.version = TLS_VERSION_33; };
    auto tls13 = [](FakeConn& c) { c.securityParameters.session.version = TLS_VERSION_34; };
    auto tls12Flight = [](FakeConn& c) {
        c.securityParameters.session.version = TLS_VERSION_33;
        c.setCurrentStep(HS_WAIT_FLIGHT);
    };
    const Case cases[] = {
        {"application data before the handshake", none, rec(23, 0x0301, {1, 2, 3}), 3, 10},
        {"unknown content type", none, rec(30, 0x0301, {1}), 3, 10},
        {"record version 0x0304 once TLS 1.2 is settled", tls12Flight, rec(22, 0x0304, kHelloDone), 3, 70},
        {"record version 0x0300 once TLS 1.2 is settled", tls12Flight, rec(22, 0x0300, kHelloDone), 3, 70},
        {"record length 18433", none, {22, 3, 3, 0x48, 0x01}, 3, 22},
        {"plaintext longer than 2^14", tls12, rec(22, 0x0303, Bytes(16385, 0)), 3, 22},
        {"empty handshake record", none, rec(22, 0x0301, {}), 3, 10},
        {"empty alert record", none, rec(21, 0x0301, {}), 3, 10},
        {"empty change_cipher_spec record", none, rec(20, 0x0301, {}), 3, 10},
        {"alert while a handshake message is pending", none, cat({pendingHeader, rec(21, 0x0301, {1, 0})}), 3, 10},
        {"change_cipher_spec while a handshake message is pending", none,
         cat({pendingHeader, rec(20, 0x0301, {1})}), 3, 10},
        {"application data while a handshake message is pending",
         [](FakeConn& c) {
             c.securityParameters.session.version = TLS_VERSION_33;
             c.setCurrentStep(HS_CONNECTED);
         },
         cat({rec(22, 0x0303, {HT_HELLO_REQUEST, 0}), rec(23, 0x0303, {1})}), 3, 10},
        {"handshake while half an alert is pending", none, cat({rec(21, 0x0301, {1}), rec(22, 0x0301, kHelloDone)}),
         3, 10},
        {"handshake length 2^24 - 1", none, rec(22, 0x0301, {HT_SERVER_HELLO_DONE, 0xFF, 0xFF, 0xFF}), 3, 50},
        {"handshake length 256 KiB + 1", none, rec(22, 0x0301, {HT_SERVER_HELLO_DONE, 0x04, 0x00, 0x01}), 3, 50},
        {"handshake length 256 KiB waits", none, rec(22, 0x0301, {HT_SERVER_HELLO_DONE, 0x04, 0x00, 0x00}), 1, -1},
        {"message with a body it cannot have", none, rec(22, 0x0301, hs(HT_SERVER_HELLO_DONE, {0})), 3, 50},
        {"message not allowed under the version", none, rec(22, 0x0301, hs(HT_KEY_UPDATE, {0})), 3, 10},
        // RFC 8446 4.6.3: a value outside the field's range is illegal_parameter, a wrong length decode_error.
        {"message field out of its range", tls13, rec(22, 0x0303, hs(HT_KEY_UPDATE, {2})), 3, 47},
        {"message field of the wrong length", tls13, rec(22, 0x0303, hs(HT_KEY_UPDATE, {1, 1})), 3, 50},
        {"change_cipher_spec out of step", [](FakeConn& c) {
             c.securityParameters.session.version = TLS_VERSION_33;
             c.setCurrentStep(HS_WAIT_FLIGHT);
         },
         rec(20, 0x0303, {1}), 3, 10},
        {"change_cipher_spec with nothing pending", [](FakeConn& c) {
             c.securityParameters.session.version = TLS_VERSION_33;
             c.setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);
         },
         rec(20, 0x0303, {1}), 3, 10},
        {"handshake refuses with its own alert", [](FakeConn& c) { c.answer = 3; }, rec(22, 0x0301, kHelloDone), 3,
         40},
        {"handshake fails without an alert", [](FakeConn& c) { c.answer = 7; }, rec(22, 0x0301, kHelloDone), 3, 80},
        {"truncated record", none, Bytes{22, 3, 1, 0, 4, 14, 0, 0}, 1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make(TLS_END_SERVER);
        k.setup(*c);
        const Result r = feed(*c, k.input);
        EXPECT_EQ(k.status, r.status);
        if (k.alert < 0) {
            EXPECT_TRUE(r.toSend.empty());
            TLSAlertLevel l;
            TLSAlertDescription d;
            EXPECT_EQ(2, c->getAlert(l, d));
            continue;
        }
        const uint16_t wire = c->version() == TLS_VERSION_31 ? 0x0301 : 0x0303;
        EXPECT_EQ(rec(21, wire, {2, static_cast<unsigned char>(k.alert)}), r.toSend);
        TLSAlertLevel l = 0;
        TLSAlertDescription d = 0;
        ASSERT_EQ(0, c->getAlert(l, d));
        EXPECT_EQ(2, l);
        EXPECT_EQ(k.alert, d);
    }
}

TEST_F(Engine, TheTruncatedRecordReportsWhatIsMissing)
{
    auto c = make(TLS_END_SERVER);
    const Result r = feed(*c, Bytes{22, 3, 1, 0, 4, 14, 0, 0});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(1, r.length);
}

TEST_F(Engine, ReceivedAlertsEndTheCallAndAreReportedOnce)
{
    auto c = make(TLS_END_SERVER);
    // The handshake message after the alert stays unread.
    Result r = feed(*c, cat({rec(21, 0x0301, {1, 0}), rec(22, 0x0301, kHelloDone)}));
    EXPECT_EQ(4, r.status);
    EXPECT_TRUE(r.toSend.empty());
    EXPECT_TRUE(c->seen.empty());
    TLSAlertLevel l = 0;
    TLSAlertDescription d = -1;
    ASSERT_EQ(0, c->getAlert(l, d));
    EXPECT_EQ(1, l);
    EXPECT_EQ(0, d);

    auto f = make(TLS_END_SERVER);
    r = feed(*f, rec(21, 0x0301, {2, 40}));
    EXPECT_EQ(4, r.status);
    ASSERT_EQ(0, f->getAlert(l, d));
    EXPECT_EQ(2, l);
    EXPECT_EQ(40, d);
    // A later call that succeeds reports no alert.
    r = feed(*f, rec(22, 0x0301, kHelloDone));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(2, f->getAlert(l, d));
}

// ---- protected records

struct Keys {
    std::unique_ptr<TLSCipherSuiteBase> ours, peers;
};

// A suite for one direction and the peer's matching one.
Keys keyed(MRVctx* ctx, TLSCipherSuite suite, uint16_t version, TLSConnectionEnd ourEnd, unsigned label = 0)
{
    tlstest::Keyed a = tlstest::makeKeyed(ctx, suite, version, ourEnd, true);
    tlstest::Keyed b = tlstest::makeKeyed(ctx, suite, version, ourEnd == TLS_END_CLIENT ? TLS_END_SERVER : TLS_END_CLIENT,
                                          false);
    if (label) {
        const Bytes k = tlstest::keyBytes(a.suite->keySet.key.size(), label);
        a.suite->keySet.key.assign(k.begin(), k.end());
        b.suite->keySet.key.assign(k.begin(), k.end());
    }
    if (version == 0x0304) {
        const Bytes s = tlstest::keyBytes(32, label + 7);
        a.suite->keySet.secret.assign(s.begin(), s.end());
        b.suite->keySet.secret.assign(s.begin(), s.end());
    }
    return {std::move(a.suite), std::move(b.suite)};
}

// The peer's records, protected with its suite.
Bytes sealed(TLSCipherSuiteBase* suite, uint64_t& seq, uint16_t version, uint8_t type, const Bytes& data)
{
    OutputBuffer plain, out;
    plain.write_fragment(data.data(), data.size());
    EXPECT_EQ(IO_OK, TLSRecord::WriteTLSRecords(seq, VarLenInt<2>(version), suite, TLSContentType(type), plain, out));
    return bytesOf(out);
}

// Opens every record of `wire` with the peer's suite: (type, plaintext) each.
std::vector<std::pair<int, Bytes>> opened(TLSCipherSuiteBase* suite, uint64_t& seq, uint16_t version, const Bytes& wire)
{
    std::vector<std::pair<int, Bytes>> out;
    InputBuffer in(wire.data(), wire.size());
    while (in.remaining() > 0) {
        TLSRecord r;
        r.version = VarLenInt<2>(version);
        std::size_t missing = 0;
        const IOStatus st = r.read(seq, suite, in, missing);
        EXPECT_EQ(IO_OK, st);
        if (st != IO_OK) break;
        out.emplace_back(r.type, bytesOf(r.fragment));
    }
    return out;
}

TEST_F(Engine, ProtectedRecordFaultsTls12)
{
    const TLSCipherSuite suite = 0x002F;  // AES-128-CBC with HMAC-SHA1
    auto setup = [&](FakeConn& c, Keys& k) {
        k = keyed(&ctx, suite, 0x0303, TLS_END_SERVER);
        c.securityParameters.session.version = TLS_VERSION_33;
        c.readSuite = k.ours.release();
    };
    {
        SCOPED_TRACE("a good record");
        auto c = make(TLS_END_SERVER);
        Keys k;
        setup(*c, k);
        uint64_t seq = 0;
        const Result r = feed(*c, sealed(k.peers.get(), seq, 0x0303, 22, kHelloDone));
        EXPECT_EQ(0, r.status);
        EXPECT_EQ((std::vector<int>{HT_SERVER_HELLO_DONE}), c->seen);
        EXPECT_EQ(1u, c->readSequenceNumber);
    }
    {
        SCOPED_TRACE("a bad MAC");
        auto c = make(TLS_END_SERVER);
        Keys k;
        setup(*c, k);
        uint64_t seq = 0;
        Bytes wire = sealed(k.peers.get(), seq, 0x0303, 22, kHelloDone);
        wire.back() ^= 1;
        const Result r = feed(*c, wire);
        EXPECT_EQ(3, r.status);
        EXPECT_EQ(rec(21, 0x0303, {2, 20}), r.toSend);
    }
    {
        SCOPED_TRACE("bad padding");
        auto c = make(TLS_END_SERVER);
        Keys k;
        setup(*c, k);
        tlstest::Keyed o = tlstest::makeKeyed(&ctx, suite, 0x0303, TLS_END_CLIENT, false);
        const Bytes plain = kHelloDone;
        Bytes content = plain;
        const Bytes mac = o.oracle.hmac(0, 22, 0x0303, plain);
        content.insert(content.end(), mac.begin(), mac.end());
        // 4 + 20 bytes, then 8 bytes of padding that claim 7 but hold a 6.
        Bytes pad(8, 7);
        pad[2] = 6;
        content.insert(content.end(), pad.begin(), pad.end());
        const Bytes iv = tlstest::pattern(16, 3);
        Bytes fragment = iv;
        const Bytes ct =
            tlstest::Oracle::cipher(tlstest::evpCipher(o.oracle.keyLength, false), o.oracle.keys.key, iv, content, true);
        fragment.insert(fragment.end(), ct.begin(), ct.end());
        const Result r = feed(*c, rec(22, 0x0303, fragment));
        EXPECT_EQ(3, r.status);
        EXPECT_EQ(rec(21, 0x0303, {2, 20}), r.toSend);
    }
}

TEST_F(Engine, PlaintextUnderTls13KeysIsUnexpectedAndTheAlertGoesOutProtected)
{
    auto c = make(TLS_END_CLIENT, 0x0304);
    Keys in = keyed(&ctx, 0x1301, 0x0304, TLS_END_CLIENT, 1);
    Keys out = keyed(&ctx, 0x1301, 0x0304, TLS_END_CLIENT, 2);
    c->readSuite = in.ours.release();
    c->writeSuite = out.ours.release();
    const Result r = feed(*c, rec(21, 0x0303, {2, 40}));
    EXPECT_EQ(3, r.status);
    uint64_t seq = 0;
    const auto got = opened(out.peers.get(), seq, 0x0304, r.toSend);
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(21, got[0].first);
    EXPECT_EQ((Bytes{2, 10}), got[0].second);

    // The same alert protected is an ordinary received alert.
    auto d = make(TLS_END_CLIENT, 0x0304);
    Keys in2 = keyed(&ctx, 0x1301, 0x0304, TLS_END_CLIENT, 1);
    d->readSuite = in2.ours.release();
    uint64_t peerSeq = 0;
    EXPECT_EQ(4, feed(*d, sealed(in2.peers.get(), peerSeq, 0x0304, 21, {2, 40})).status);
}

// ---- ChangeCipherSpec

TEST_F(Engine, Tls12ChangeCipherSpecPutsThePendingReadSuiteInForce)
{
    auto c = make(TLS_END_SERVER, 0x0303);
    Keys k = keyed(&ctx, 0x002F, 0x0303, TLS_END_SERVER);
    c->pendingReadSuite = k.ours.release();
    c->setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);
    c->readSequenceNumber = 5;
    uint64_t peerSeq = 0;
    const Result r = feed(*c, cat({rec(20, 0x0303, {1}), sealed(k.peers.get(), peerSeq, 0x0303, 22, kHelloDone)}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ(HS_WAIT_FINISHED, c->getCurrentStep());
    EXPECT_EQ(nullptr, c->pendingReadSuite);
    EXPECT_NE(nullptr, c->readSuite);
    EXPECT_EQ(1u, c->readSequenceNumber);  // restarted at 0, then one record
    EXPECT_EQ((std::vector<int>{HT_SERVER_HELLO_DONE}), c->seen);
    EXPECT_TRUE(r.toSend.empty());
}

TEST_F(Engine, Tls13TakesOneCompatibilityChangeCipherSpec)
{
    struct Case {
        const char* name;
        TLSConnectionEnd end;
        bool afterPeerFinished;
        Bytes input;
        int status;
        bool answered;  // a client's own change_cipher_spec leads toSend
    };
    const Bytes ccs = rec(20, 0x0303, {1});
    const Case cases[] = {
        {"one, client", TLS_END_CLIENT, false, ccs, 0, true},
        {"one, server", TLS_END_SERVER, false, ccs, 0, false},
        {"two records", TLS_END_SERVER, false, cat({ccs, ccs}), 3, false},
        {"two in one record", TLS_END_CLIENT, false, rec(20, 0x0303, {1, 1}), 3, true},
        {"value 02", TLS_END_SERVER, false, rec(20, 0x0303, {2}), 3, false},
        {"after the peer's Finished", TLS_END_CLIENT, true, ccs, 3, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make(k.end, 0x0304);
        c->setCurrentStep(HS_WAIT_FLIGHT);
        c->peerFinishedSeen = k.afterPeerFinished;
        const Result r = feed(*c, k.input);
        EXPECT_EQ(k.status, r.status);
        if (k.status == 3) {
            // The client's answer to the first one still goes out, before the alert.
            EXPECT_EQ(k.answered ? cat({ccs, rec(21, 0x0303, {2, 10})}) : rec(21, 0x0303, {2, 10}), r.toSend);
            continue;
        }
        EXPECT_TRUE(c->compatCcsSeen);
        EXPECT_EQ(HS_WAIT_FLIGHT, c->getCurrentStep());
        EXPECT_EQ(k.answered ? ccs : Bytes(), r.toSend);
    }
}

// ---- output

TEST_F(Engine, ProtectOnlyUnderApplicationKeys)
{
    for (uint16_t v : {0x0303, 0x0304}) {
        SCOPED_TRACE(v);
        auto c = make(TLS_END_CLIENT, v);
        Keys k = keyed(&ctx, v == 0x0304 ? 0x1301 : 0xC02F, v, TLS_END_CLIENT);
        c->writeSuite = k.ours.release();
        c->setCurrentStep(HS_WAIT_FINISHED);
        OutputBuffer out;
        const unsigned char data[3] = {1, 2, 3};
        EXPECT_EQ(2, c->protect(data, 3, out));
        EXPECT_TRUE(out.empty());
        EXPECT_EQ(0u, c->writeSequenceNumber);
    }

    auto c = make(TLS_END_CLIENT, 0x0303);
    Keys k = keyed(&ctx, 0xC02F, 0x0303, TLS_END_CLIENT);
    c->writeSuite = k.ours.release();
    c->setCurrentStep(HS_CONNECTED);
    const Bytes data = tlstest::pattern(20000, 9);
    OutputBuffer out;
    ASSERT_EQ(0, c->protect(data.data(), static_cast<long>(data.size()), out));
    uint64_t seq = 0;
    const auto got = opened(k.peers.get(), seq, 0x0303, bytesOf(out));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(16384u, got[0].second.size());
    EXPECT_EQ(3616u, got[1].second.size());
    EXPECT_EQ(23, got[0].first);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 16384), got[0].second);
    EXPECT_EQ(Bytes(data.begin() + 16384, data.end()), got[1].second);
}

TEST_F(Engine, GetMessageWritesWithoutTouchingTheHandshake)
{
    auto c = make(TLS_END_SERVER);
    OutputBuffer out;
    EXPECT_EQ(0, c->getMessage(CLOSE_NOTIFY, out));
    EXPECT_EQ((Bytes{0x15, 3, 1, 0, 2, 1, 0}), bytesOf(out));
    OutputBuffer hr;
    EXPECT_EQ(0, c->getMessage(HELLO_REQUEST, hr));
    EXPECT_EQ((Bytes{0x16, 3, 1, 0, 4, 0, 0, 0, 0}), bytesOf(hr));
    OutputBuffer none;
    EXPECT_EQ(2, c->getMessage(TLSMessageType(5), none));
    EXPECT_TRUE(none.empty());

    // Under a suite: protected, the sequence number advances, nothing else.
    auto d = make(TLS_END_SERVER, 0x0303);
    Keys k = keyed(&ctx, 0xC02F, 0x0303, TLS_END_SERVER);
    d->writeSuite = k.ours.release();
    d->setCurrentStep(HS_CONNECTED);
    unsigned char before[32], after[32];
    d->securityParameters.getHandshakeHashSha256(before);
    OutputBuffer sealedOut;
    ASSERT_EQ(0, d->getMessage(HELLO_REQUEST, sealedOut));
    ASSERT_EQ(0, d->getMessage(CLOSE_NOTIFY, sealedOut));
    d->securityParameters.getHandshakeHashSha256(after);
    EXPECT_EQ(0, std::memcmp(before, after, 32));
    EXPECT_EQ(2u, d->writeSequenceNumber);
    EXPECT_EQ(HS_CONNECTED, d->getCurrentStep());
    uint64_t seq = 0;
    const auto got = opened(k.peers.get(), seq, 0x0303, bytesOf(sealedOut));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(22, got[0].first);
    EXPECT_EQ(kHelloRequest, got[0].second);
    EXPECT_EQ(21, got[1].first);
    EXPECT_EQ((Bytes{1, 0}), got[1].second);
}

TEST_F(Engine, HandshakeStatusByStepAndResumption)
{
    auto c = make(TLS_END_CLIENT);
    EXPECT_EQ(HAND_NOT_FINISH, c->getHandshakeStatus());
    c->setCurrentStep(HS_WAIT_FINISHED);
    c->abbreviated = true;
    EXPECT_EQ(HAND_NOT_FINISH, c->getHandshakeStatus());
    c->setCurrentStep(HS_CONNECTED);
    EXPECT_TRUE(c->established);
    EXPECT_EQ(HAND_ABBR_OK, c->getHandshakeStatus());
    c->abbreviated = false;
    EXPECT_EQ(HAND_FULL_OK, c->getHandshakeStatus());
    // A new handshake refuses application data until it completes.
    c->initRehandshake();
    EXPECT_FALSE(c->established);
    c->securityParameters.session.version = TLS_VERSION_33;
    EXPECT_EQ(3, feed(*c, rec(23, 0x0303, {1})).status);
}

// ---- Finished of every version, against libcrypto

Bytes tls1Prf(const char* digest, const Bytes& secret, const std::string& label, const Bytes& seed, std::size_t n)
{
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "TLS1-PRF", nullptr);
    EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(kdf);
    Bytes fullSeed(label.begin(), label.end());
    fullSeed.insert(fullSeed.end(), seed.begin(), seed.end());
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SECRET, const_cast<unsigned char*>(secret.data()),
                                          secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SEED, fullSeed.data(), fullSeed.size()),
        OSSL_PARAM_construct_end()};
    Bytes out(n);
    EXPECT_EQ(1, EVP_KDF_derive(kctx, out.data(), n, params));
    EVP_KDF_CTX_free(kctx);
    EVP_KDF_free(kdf);
    return out;
}

Bytes digestOf(const EVP_MD* md, const Bytes& data)
{
    unsigned char out[64];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), out, &n, md, nullptr);
    return Bytes(out, out + n);
}

// HMAC(Expand-Label(secret, "finished", "", L), transcript hash).
Bytes tls13Finished(const EVP_MD* md, const Bytes& secret, const Bytes& transcriptHash)
{
    const std::size_t L = static_cast<std::size_t>(EVP_MD_get_size(md));
    const std::string label = "tls13 finished";
    Bytes info{static_cast<unsigned char>(L >> 8), static_cast<unsigned char>(L),
               static_cast<unsigned char>(label.size())};
    info.insert(info.end(), label.begin(), label.end());
    info.push_back(0);
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX* kctx = EVP_KDF_CTX_new(kdf);
    int mode = EVP_KDF_HKDF_MODE_EXPAND_ONLY;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(EVP_MD_get0_name(md)), 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<unsigned char*>(secret.data()), secret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, info.data(), info.size()), OSSL_PARAM_construct_end()};
    Bytes key(L);
    EXPECT_EQ(1, EVP_KDF_derive(kctx, key.data(), L, params));
    EVP_KDF_CTX_free(kctx);
    EVP_KDF_free(kdf);
    unsigned char out[64];
    unsigned n = 0;
    HMAC(md, key.data(), static_cast<int>(L), transcriptHash.data(), transcriptHash.size(), out, &n);
    return Bytes(out, out + n);
}

// A client and a server that share a master secret and a transcript; both
// send their Finished and then exchange application data.
class FinishedPair : public Engine {
protected:
    void start(uint16_t version, TLSCipherSuite suite)
    {
        client = make(TLS_END_CLIENT, version);
        server = make(TLS_END_SERVER, version);
        master = tlstest::keyBytes(48, 11);
        transcript = cat({hs(HT_CLIENT_HELLO, tlstest::pattern(90, 1)), hs(HT_SERVER_HELLO, tlstest::pattern(70, 2)),
                          hs(HT_SERVER_HELLO_DONE)});
        for (FakeConn* c : {client.get(), server.get()}) {
            c->securityParameters.session.cipherSuite = suite;
            c->securityParameters.session.setMasterSecret(master.data(), 48);
            c->securityParameters.updateHandshakeHash(transcript.data(), transcript.size());
            ASSERT_EQ(0, c->updateCipherSuites());
            if (version != 0x0304) c->securityParameters.computeKeySet(c->pendingWriteSuite, c->pendingReadSuite);
        }
    }
    std::unique_ptr<FakeConn> client, server;
    Bytes master, transcript;
};

TEST_F(FinishedPair, Tls10To12MatchThePrfAndSwitchSuites)
{
    struct Case {
        uint16_t version;
        TLSCipherSuite suite;
        const char* prfDigest;
        const EVP_MD* transcriptHash;  // null: MD5 || SHA-1
    };
    const Case cases[] = {
        {0x0301, 0x002F, "MD5-SHA1", nullptr},
        {0x0302, 0xC013, "MD5-SHA1", nullptr},
        {0x0303, 0xC02F, "SHA256", EVP_sha256()},
        {0x0303, 0xC030, "SHA384", EVP_sha384()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.suite);
        start(k.version, k.suite);
        Bytes seed;
        if (k.transcriptHash) {
            seed = digestOf(k.transcriptHash, transcript);
        } else {
            seed = digestOf(EVP_md5(), transcript);
            const Bytes sha1 = digestOf(EVP_sha1(), transcript);
            seed.insert(seed.end(), sha1.begin(), sha1.end());
        }
        const Bytes wantClient = tls1Prf(k.prfDigest, master, "client finished", seed, 12);

        OutputBuffer flight;
        ASSERT_EQ(0, client->createFinished(flight));
        EXPECT_EQ(wantClient, client->ownVerifyData);
        EXPECT_EQ(nullptr, client->pendingWriteSuite);
        ASSERT_NE(nullptr, client->writeSuite);
        client->setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);

        // The server reads CCS and Finished, verifies, and answers with its own.
        server->setCurrentStep(HS_WAIT_CHANGE_CIPHER_SPEC);
        server->answerFinished = true;
        Result r = feed(*server, bytesOf(flight));
        ASSERT_EQ(0, r.status);
        EXPECT_EQ(wantClient, server->lastFinished);
        EXPECT_EQ(wantClient, server->peerVerifyData);
        EXPECT_EQ(HS_CONNECTED, server->getCurrentStep());

        // Its Finished covers the client's.
        const Bytes clientFinished = hs(HT_FINISHED, wantClient);
        const Bytes all = cat({transcript, clientFinished});
        Bytes seed2;
        if (k.transcriptHash) {
            seed2 = digestOf(k.transcriptHash, all);
        } else {
            seed2 = digestOf(EVP_md5(), all);
            const Bytes sha1 = digestOf(EVP_sha1(), all);
            seed2.insert(seed2.end(), sha1.begin(), sha1.end());
        }
        const Bytes wantServer = tls1Prf(k.prfDigest, master, "server finished", seed2, 12);
        EXPECT_EQ(wantServer, server->ownVerifyData);

        r = feed(*client, r.toSend);
        ASSERT_EQ(0, r.status);
        EXPECT_EQ(wantServer, client->lastFinished);
        EXPECT_EQ(HS_CONNECTED, client->getCurrentStep());

        // Application data both ways under the new suites.
        OutputBuffer toServer, toClient;
        const Bytes hello = tlstest::pattern(100, 4);
        ASSERT_EQ(0, client->protect(hello.data(), 100, toServer));
        r = feed(*server, bytesOf(toServer));
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(hello, r.appData);
        ASSERT_EQ(0, server->protect(hello.data(), 50, toClient));
        r = feed(*client, bytesOf(toClient));
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 50), r.appData);
    }
}

TEST_F(FinishedPair, OneWrongByteIsDecryptError)
{
    for (uint16_t v : {0x0301, 0x0303}) {
        SCOPED_TRACE(v);
        start(v, v == 0x0301 ? 0x002F : 0xC02F);
        OutputBuffer flight;
        ASSERT_EQ(0, client->createFinished(flight));
        FinishedMsg wrong(12);
        wrong.verifyData = client->ownVerifyData;
        wrong.verifyData[7] ^= 0x20;
        EXPECT_EQ(3, server->processFinished(&wrong));
        EXPECT_EQ(2, server->alertLevel);
        EXPECT_EQ(51, server->alertDescription);

        FinishedMsg right(12);
        right.verifyData = client->ownVerifyData;
        EXPECT_EQ(0, server->processFinished(&right));
    }
}

TEST_F(FinishedPair, NoHashKnownIsDecryptError)
{
    auto c = make(TLS_END_SERVER, 0x0303);
    FinishedMsg f(12);
    EXPECT_EQ(3, c->processFinished(&f));
    EXPECT_EQ(51, c->alertDescription);
}

// TLS 1.3: the handshake keys are put in force by the handshake; the engine
// computes both Finished values, then installs the application keys.
TEST_F(FinishedPair, Tls13FinishedAndApplicationKeys)
{
    struct Case {
        TLSCipherSuite suite;
        const EVP_MD* md;
    };
    for (const Case& k : {Case{0x1301, EVP_sha256()}, Case{0x1302, EVP_sha384()}}) {
        SCOPED_TRACE(k.suite);
        start(0x0304, k.suite);
        const std::size_t L = static_cast<std::size_t>(EVP_MD_get_size(k.md));
        const Bytes cHs = tlstest::keyBytes(L, 21), sHs = tlstest::keyBytes(L, 22);
        const Bytes cKey = tlstest::keyBytes(client->pendingWriteSuite->getKeyLength(), 23);
        const Bytes sKey = tlstest::keyBytes(client->pendingWriteSuite->getKeyLength(), 24);
        const Bytes cIv = tlstest::keyBytes(12, 25), sIv = tlstest::keyBytes(12, 26);
        auto install = [](TLSCipherSuiteBase* s, const Bytes& secret, const Bytes& key, const Bytes& iv) {
            s->keySet.secret.assign(secret.begin(), secret.end());
            s->keySet.key.assign(key.begin(), key.end());
            s->keySet.iv.assign(iv.begin(), iv.end());
        };
        install(client->pendingWriteSuite, cHs, cKey, cIv);
        install(client->pendingReadSuite, sHs, sKey, sIv);
        install(server->pendingWriteSuite, sHs, sKey, sIv);
        install(server->pendingReadSuite, cHs, cKey, cIv);
        for (FakeConn* c : {client.get(), server.get()}) {
            c->readSuite = c->pendingReadSuite;
            c->writeSuite = c->pendingWriteSuite;
            c->pendingReadSuite = c->pendingWriteSuite = nullptr;
            c->setCurrentStep(HS_WAIT_FINISHED);
            c->securityParameters.session.setMasterSecret(master.data(), L);
        }

        OutputBuffer serverFlight;
        ASSERT_EQ(0, server->createFinished(serverFlight));
        const Bytes wantServer = tls13Finished(k.md, sHs, digestOf(k.md, transcript));
        client->answerFinished = true;
        Result r = feed(*client, bytesOf(serverFlight));
        ASSERT_EQ(0, r.status);
        EXPECT_EQ(wantServer, client->lastFinished);
        EXPECT_EQ(HS_CONNECTED, client->getCurrentStep());

        const Bytes wantClient =
            tls13Finished(k.md, cHs, digestOf(k.md, cat({transcript, hs(HT_FINISHED, wantServer)})));
        r = feed(*server, r.toSend);
        ASSERT_EQ(0, r.status);
        EXPECT_EQ(wantClient, server->lastFinished);
        EXPECT_EQ(HS_CONNECTED, server->getCurrentStep());

        // Both sides moved to the same application keys and resumption secret.
        EXPECT_EQ(Bytes(client->writeSuite->keySet.secret.begin(), client->writeSuite->keySet.secret.end()),
                  Bytes(server->readSuite->keySet.secret.begin(), server->readSuite->keySet.secret.end()));
        EXPECT_NE(cHs, Bytes(client->writeSuite->keySet.secret.begin(), client->writeSuite->keySet.secret.end()));
        EXPECT_EQ(0, std::memcmp(client->securityParameters.session.masterSecret,
                                 server->securityParameters.session.masterSecret, L));
        EXPECT_EQ(0u, client->writeSequenceNumber);
        EXPECT_EQ(0u, server->readSequenceNumber);
        OutputBuffer data;
        const Bytes hello = tlstest::pattern(33, 8);
        ASSERT_EQ(0, client->protect(hello.data(), 33, data));
        r = feed(*server, bytesOf(data));
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(hello, r.appData);
        OutputBuffer back;
        ASSERT_EQ(0, server->protect(hello.data(), 10, back));
        r = feed(*client, bytesOf(back));
        EXPECT_EQ(0, r.status);
        EXPECT_EQ(Bytes(hello.begin(), hello.begin() + 10), r.appData);
    }
}

// ---- KeyUpdate

class KeyUpdatePair : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        client = make(TLS_END_CLIENT, 0x0304);
        server = make(TLS_END_SERVER, 0x0304);
        Keys up = keyed(&ctx, 0x1301, 0x0304, TLS_END_CLIENT, 1);    // client to server
        Keys down = keyed(&ctx, 0x1301, 0x0304, TLS_END_SERVER, 2);  // server to client
        client->writeSuite = up.ours.release();
        server->readSuite = up.peers.release();
        server->writeSuite = down.ours.release();
        client->readSuite = down.peers.release();
        client->setCurrentStep(HS_CONNECTED);
        server->setCurrentStep(HS_CONNECTED);
    }
    // The client starts an update as a peer would: the message under the old
    // keys, then its own write keys move on.
    Bytes clientUpdate(uint8_t request)
    {
        const KeyUpdateMsg m(request);
        OutputBuffer out;
        EXPECT_EQ(0, client->createRecord(&m, out));
        client->securityParameters.updateApplicationKeysTLS13(client->writeSuite, nullptr);
        client->writeSequenceNumber = 0;
        return bytesOf(out);
    }
    Bytes data(FakeConn& c, const Bytes& d)
    {
        OutputBuffer out;
        EXPECT_EQ(0, c.protect(d.data(), static_cast<long>(d.size()), out));
        return bytesOf(out);
    }
    std::unique_ptr<FakeConn> client, server;
};

TEST_F(KeyUpdatePair, NotRequestedChangesOnlyTheReadKeys)
{
    const Bytes oldWrite(server->writeSuite->keySet.secret.begin(), server->writeSuite->keySet.secret.end());
    Result r = feed(*server, cat({clientUpdate(0), data(*client, {1, 2, 3})}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ((Bytes{1, 2, 3}), r.appData);
    EXPECT_TRUE(r.toSend.empty());
    EXPECT_EQ(1u, server->readSequenceNumber);
    EXPECT_EQ(oldWrite, Bytes(server->writeSuite->keySet.secret.begin(), server->writeSuite->keySet.secret.end()));
    // The client still reads the server with the old keys.
    r = feed(*client, data(*server, {4}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ((Bytes{4}), r.appData);
}

TEST_F(KeyUpdatePair, RequestedIsAnsweredUnderTheOldKeysThenWritesMoveOn)
{
    Result r = feed(*server, clientUpdate(1));
    ASSERT_EQ(0, r.status);
    ASSERT_FALSE(r.toSend.empty());
    EXPECT_EQ(0u, server->writeSequenceNumber);
    // The answer and what follows: the client reads the answer with the old
    // keys, moves its read keys, then reads the new generation.
    r = feed(*client, cat({r.toSend, data(*server, {7, 7})}));
    EXPECT_EQ(0, r.status);
    EXPECT_EQ((std::vector<int>{HT_KEY_UPDATE}), client->seen);
    EXPECT_EQ((Bytes{7, 7}), r.appData);
    EXPECT_TRUE(r.toSend.empty());  // an answer that asked for nothing gets none
}

TEST_F(KeyUpdatePair, OnlyUnderTls13AfterTheHandshake)
{
    auto c = make(TLS_END_SERVER, 0x0304);
    KeyUpdateMsg m(0);
    OutputBuffer out;
    EXPECT_EQ(3, c->processKeyUpdate(&m, out));
    EXPECT_EQ(ALERT_UNEXPECTED_MESSAGE, c->alertDescription);
}

// ---- the user's certificate paths

class UserPaths : public Engine {
protected:
    void SetUp() override
    {
        Engine::SetUp();
        ctx.cfgManager.setIntOpt(18, 1, true);
        using namespace certpath_test;
        rootKey = ecKey();
        root = makeCert(plan("Engine Root", 1), rootKey, nullptr, nullptr);
        CertSpec s = plan("Engine Sign", 2, false);
        signCert = ours(makeCert(s, ecKey(), root, rootKey));
        CertSpec e = plan("Engine Decrypt", 3, false);
        encCert = ours(makeCert(e, rsaKey(2048), root, rootKey));
        const Key otherKey = ecKey();
        strangerCert = ours(makeCert(plan("Stranger", 4, false), ecKey(),
                                     makeCert(plan("Stranger Root", 5), otherKey, nullptr, nullptr), otherKey));
        ASSERT_TRUE(signCert && encCert && strangerCert);
        ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    }
    // An empty in-memory certificate database: the search ends there.
    void withDatabase()
    {
        config.setAttr("dbtype", "w pamieci");
        config.setAttr("dbname", "tls_engine_paths");
        ctx.dbManager.init(&config);
        ASSERT_EQ(1, ctx.dbManager.createDb());
        dbOpen = true;
    }
    void TearDown() override
    {
        if (dbOpen) ctx.dbManager.deinit();
    }
    DbConfig config;
    bool dbOpen = false;
    certpath_test::Key rootKey;
    certpath_test::Cert root;
    std::shared_ptr<SignedCertificate> signCert, encCert, strangerCert;
};

TEST_F(UserPaths, ByWhatTheKeyManagerHolds)
{
    struct Case {
        const char* name;
        TLSConnectionEnd end;
        int sign, enc;  // 0 none, 1 signCert, 2 encCert, 3 strangerCert
        int status;
        const char* text;
        bool single;
        int signingItems, decryptionItems;
        bool signingSchemeSet, decryptionSchemeSet;
    };
    const Case cases[] = {
        {"server, nothing", TLS_END_SERVER, 0, 0, 5,
         "TLSConnection::setUserCrtPath. MORVELAN error: No paths for certificates provided", false, 0, 0, false,
         false},
        {"client, nothing", TLS_END_CLIENT, 0, 0, 5, "No signing user certificate", false, 0, 0, false, false},
        {"client, signing", TLS_END_CLIENT, 1, 0, 0, "", false, 2, 0, true, false},
        {"client, untrusted", TLS_END_CLIENT, 3, 0, 5, "No path to signing user certificate", false, 0, 0, false,
         false},
        {"server, one for both", TLS_END_SERVER, 1, 1, 0, "", true, 2, 0, true, true},
        {"server, decryption only", TLS_END_SERVER, 0, 2, 0, "", false, 0, 2, false, true},
        {"server, two certificates", TLS_END_SERVER, 1, 2, 0, "", false, 2, 0, true, false},
        {"server, untrusted for both", TLS_END_SERVER, 3, 3, 5,
         "TLSConnection::setUserCrtPath. No path for signing certificate", false, 0, 0, false, false},
        {"server, untrusted decryption", TLS_END_SERVER, 0, 3, 5,
         "TLSConnection::setUserCrtPath. No path for decrypt certificate", false, 0, 0, false, false},
        {"server, untrusted signing", TLS_END_SERVER, 3, 2, 5,
         "TLSConnection::setUserCrtPath. No path for signing certificate (2)", false, 0, 0, false, false},
    };
    auto pick = [&](int i) -> std::shared_ptr<SignedCertificate> {
        return i == 1 ? signCert : i == 2 ? encCert : i == 3 ? strangerCert : nullptr;
    };
    withDatabase();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ctx.keyManager.signCert = pick(k.sign);
        ctx.keyManager.encCert = pick(k.enc);
        FakeConn c(&ctx, k.end);
        EXPECT_EQ(k.status, c.setUserCrtPath());
        EXPECT_EQ(k.text, c.errorText);
        EXPECT_EQ(k.single, c.singleCertificate);
        EXPECT_EQ(k.signingItems, c.signingPath.GetCount());
        EXPECT_EQ(k.decryptionItems, c.decryptionPath.GetCount());
        EXPECT_EQ(k.signingSchemeSet, c.signingKeyScheme != -1);
        EXPECT_EQ(k.decryptionSchemeSet, c.decryptionKeyScheme != -1);
    }
}

TEST_F(UserPaths, ASearchThatCannotReadTheDatabaseIsInternal)
{
    // No certificate database is configured at all.
    ctx.keyManager.signCert = strangerCert;
    for (TLSConnectionEnd end : {TLS_END_CLIENT, TLS_END_SERVER}) {
        FakeConn c(&ctx, end);
        EXPECT_EQ(7, c.setUserCrtPath());
        EXPECT_EQ("TLSConnection::setUserCrtPath. MORVELAN findPath error: CE_DB", c.errorText);
        EXPECT_EQ(ALERT_INTERNAL_ERROR, c.alertDescription);
        EXPECT_TRUE(c.signingPath.empty());
    }
}

TEST_F(UserPaths, TheSentPathFollowsTheKeyExchange)
{
    ctx.keyManager.signCert = signCert;
    ctx.keyManager.encCert = encCert;
    FakeConn two(&ctx, TLS_END_SERVER);
    ASSERT_EQ(0, two.setUserCrtPath());
    two.keyExchange = KEX_RSA;
    EXPECT_EQ(&two.decryptionPath, &two.getLocalCertsPath());
    EXPECT_TRUE(two.getLocalCertsPath().empty());
    for (TLSKeyExchangeAlgorithm kx : {KEX_DHE, KEX_ECDHE}) {
        two.keyExchange = kx;
        EXPECT_EQ(&two.signingPath, &two.getLocalCertsPath());
    }

    ctx.keyManager.encCert = signCert;
    FakeConn one(&ctx, TLS_END_SERVER);
    ASSERT_EQ(0, one.setUserCrtPath());
    for (TLSKeyExchangeAlgorithm kx : {KEX_RSA, KEX_DHE, KEX_ECDHE}) {
        one.keyExchange = kx;
        EXPECT_EQ(&one.signingPath, &one.getLocalCertsPath());
    }
    FakeConn client(&ctx, TLS_END_CLIENT);
    client.keyExchange = KEX_RSA;
    EXPECT_EQ(&client.signingPath, &client.getLocalCertsPath());
}

TEST_F(UserPaths, FetchedCertificatesMoveIntoTheDatabase)
{
    {
        SCOPED_TRACE("nothing fetched");
        FakeConn c(&ctx, TLS_END_CLIENT);
        EXPECT_EQ(0, c.updateMorvelanDB());
    }
    {
        SCOPED_TRACE("no database to take them");
        ctx.netStore.AddTail(new SignedCertificate(*signCert));
        FakeConn c(&ctx, TLS_END_CLIENT);
        EXPECT_EQ(7, c.updateMorvelanDB());
        EXPECT_EQ(ALERT_INTERNAL_ERROR, c.alertDescription);
        EXPECT_EQ(0u, c.errorText.find("TLSConnection::updateMorvelanDB. MORVELAN error: "));
        EXPECT_GT(c.errorText.size(), std::strlen("TLSConnection::updateMorvelanDB. MORVELAN error: "));
        EXPECT_FALSE(ctx.netStore.IsEmpty());
    }
    {
        SCOPED_TRACE("stored");
        withDatabase();
        FakeConn c(&ctx, TLS_END_CLIENT);
        EXPECT_EQ(0, c.updateMorvelanDB());
        EXPECT_TRUE(ctx.netStore.IsEmpty());
    }
}

// ---- the peer's Certificate

// A Certificate message whose judgement gives a chosen result.
class JudgedCertificate : public CertificateMsg {
public:
    JudgedCertificate(MRVctx* c, int result) : CertificateMsg(c), result(result) {}
    int validatePeerCertificate(uint64_t ignoreCrlCheck, TLSConnectionEnd, TLSKeyExchangeAlgorithm,
                                ASNsequenceList<SignedCertificate>&, ASNsequenceList<SignedCertificate>&,
                                TlsPublicKey&, const SessionParameters&, std::string&) override
    {
        seenIgnore = ignoreCrlCheck;
        return result;
    }
    int result;
    uint64_t seenIgnore = 99;
};

std::vector<char> certDer(const std::string& cn, const std::string& altNames)
{
    using namespace certpath_test;
    CertSpec s = plan(cn, 7, false);
    if (!altNames.empty()) s.extra.push_back({NID_subject_alt_name, altNames});
    const Key k = ecKey();
    return der(makeCert(s, k, nullptr, nullptr));
}

TEST_F(Engine, PeerCertificateResultsBecomeAlerts)
{
    {
        SCOPED_TRACE("empty Certificate");
        auto c = make(TLS_END_SERVER);
        JudgedCertificate m(&ctx, 0);
        EXPECT_EQ(3, c->getPeerCertificates(&m));
        EXPECT_EQ(ALERT_CERTIFICATE_UNKNOWN, c->alertDescription);
        EXPECT_EQ("Brak certyfikatu klienta w nadesłanej wiadomości", c->errorText);
    }
    struct Case {
        int result;
        int alert;
        const char* text;  // null: unchanged
    };
    const Case cases[] = {
        {1, 80, "TLSConnection::getPeerCertificates. validatePeerCertificate. CRT_ERROR."},
        {2, 42, nullptr},
        {3, 48, nullptr},
        {4, 46, nullptr},
        {5, 44, nullptr},
        {6, 45, nullptr},
        {7, 43, nullptr},
        {99, 80, "TLSConnection::getPeerCertificates. validatePeerCertificate. unknown error."},
    };
    const std::vector<char> d = certDer("peer.example", "DNS:peer.example");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.result);
        auto c = make(TLS_END_SERVER);
        const unsigned char on = 1;
        c->options.setOption(TLS_IGNORE_CRL_CHECK, &on, 1);
        c->errorText = "before";
        JudgedCertificate m(&ctx, k.result);
        m.addCertificate(reinterpret_cast<const unsigned char*>(d.data()), d.size());
        EXPECT_EQ(3, c->getPeerCertificates(&m));
        EXPECT_EQ(1u, m.seenIgnore);
        EXPECT_EQ(k.alert, c->alertDescription);
        EXPECT_EQ(k.text ? std::string(k.text) : std::string("before"), c->errorText);
    }
}

TEST_F(Engine, ClientsCheckTheServerName)
{
    const std::vector<char> d = certDer("www.example.com", "DNS:www.example.com");
    struct Case {
        const char* name;
        TLSConnectionEnd end;
        const char* serverName;
        int status;
    };
    const Case cases[] = {
        {"matching name", TLS_END_CLIENT, "WWW.example.com", 0},
        {"other name", TLS_END_CLIENT, "mail.example.com", 3},
        {"client without a name", TLS_END_CLIENT, "", 3},
        {"servers do not check", TLS_END_SERVER, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = make(k.end);
        c->serverName = k.serverName;
        JudgedCertificate m(&ctx, 0);
        m.addCertificate(reinterpret_cast<const unsigned char*>(d.data()), d.size());
        EXPECT_EQ(k.status, c->getPeerCertificates(&m));
        if (k.status == 3) {
            EXPECT_EQ(ALERT_BAD_CERTIFICATE, c->alertDescription);
        }
    }
}

TEST(TlsHostName, MatchesLikeTheServiceIdentityRules)
{
    struct Case {
        const char* cn;
        const char* altNames;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"x", "DNS:*.example.com", "a.example.com", true},
        {"x", "DNS:*.example.com", "A.EXAMPLE.com", true},
        {"x", "DNS:*.example.com", "a.b.example.com", false},
        {"x", "DNS:*.example.com", "example.com", false},
        {"x", "DNS:*.com", "example.com", false},
        {"x", "DNS:w*.example.com", "www.example.com", false},
        {"x", "DNS:example.com", "www.example.com", false},
        {"www.example.com", "DNS:other.example.com", "www.example.com", false},
        {"www.example.com", "", "www.example.com", true},
        {"www.example.com", "", "www.example.com.", true},
        {"*.example.com", "", "www.example.com", true},
        {"www.example.com", "IP:192.0.2.1", "www.example.com", true},
        {"x", "DNS:a.example.com,DNS:b.example.com", "b.example.com", true},
        {"x", "IP:127.0.0.1", "127.0.0.1", true},
        {"x", "IP:127.0.0.2", "127.0.0.1", false},
        {"x", "DNS:127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "", "127.0.0.1", false},
        {"x", "IP:::1", "::1", true},
        {"x", "IP:127.0.0.1", "::1", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.altNames) + " / " + k.name);
        const std::vector<char> d = certDer(k.cn, k.altNames);
        SignedCertificate c;
        ASSERT_EQ(static_cast<long>(d.size()), c.readFromVector(d, 0));
        EXPECT_EQ(k.match, TLSConnection::certificateMatchesName(c, k.name));
    }
}

}  // namespace
