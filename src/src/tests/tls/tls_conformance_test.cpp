// Protocol conformance of our server and our client, record by record. The
// hellos, key exchanges and out-of-step messages are written byte by byte
// here (not by our TLS code) and fed to one side in memory; each row names
// the rule it checks and what must come back: a fatal alert, or the flight
// that shows the input was taken. Records that must be protected are sealed
// by libcrypto with the keys of a connection our client and server made.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/tls/tls_peer.h"
#include "src/src/tests/tls/tls_record_oracle.h"
#include "src/src/tls/tlsclientconnection.h"
#include "src/src/tls/tlsctx.h"
#include "src/src/tls/tlsserverconnection.h"

using namespace TLSAPI;
using tlspeer::be;
using tlspeer::Bytes;
using tlspeer::cat;
using tlspeer::framed;
using tlspeer::plainRecord;

namespace {

// ---- a small writer of hello and key-exchange bytes

Bytes vec8(const Bytes& b) { return cat({be(b.size(), 1), b}); }
// The length prefix is computed from the bytes passed in, so a caller can only write a wrong
// length by putting it inside `b`. An empty `b` gives 00 00, which is a present but empty vector.
Bytes vec16(const Bytes& b) { return cat({be(b.size(), 2), b}); }

// Writes the values back to back without a length in front, so {0x0401, 0x0403} becomes 04 01 04
// 03. The caller adds the prefix the field needs: vec16 for groups, signature schemes and suites,
// vec8 for supported_versions.
Bytes list16(std::initializer_list<unsigned> v)
{
    Bytes b;
    for (unsigned x : v)
        b = cat({b, be(x, 2)});
    return b;
}

// An uncompressed P-256 point of a fresh key (libcrypto's).
Bytes p256Point()
{
    // The private key is freed when this function returns; only the public point leaves it.
    // Exchanges that use the point can therefore not go on to anything that needs the shared
    // secret.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::size_t n = 0;
    // The first call passes no buffer and only learns the length; the second fills a vector of
    // exactly that size. For P-256 that is 65 bytes: 04, then 32 bytes of X and 32 of Y.
    EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, nullptr, 0, &n);
    Bytes point(n);
    EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), n, &n);
    return point;
}

// A ClientHello kept as fields and turned into bytes only by body(). The defaults are an
// acceptable TLS 1.2 hello for ECDHE-RSA, so a row changes just the field its rule is about.
// with() and without() return changed copies, which lets many rows start from one const object.
struct Hello {
    unsigned version = 0x0303;
    Bytes sessionId;
    std::vector<unsigned> suites = {0xC02F};
    Bytes compression = {0};
    // The extensions go on the wire in this order. As the data are raw bytes, a row can put a
    // malformed list here: {10, 00 02 00 17} offers P-256, {13, 00 04 04 01 04 03} offers two
    // schemes.
    std::vector<std::pair<unsigned, Bytes>> extensions = {
        {10, vec16(list16({23}))}, {11, {1, 0}}, {13, vec16(list16({0x0401, 0x0403}))}};

    // Changes this object and appends even when the type is already there, so two calls with one
    // type write the extension twice. with() replaces instead.
    Hello& ext(unsigned type, const Bytes& data)
    {
        extensions.emplace_back(type, data);
        return *this;
    }
    // TLS 1.3 with an empty list of shares (the server asks again for P-256).
    static Hello tls13()
    {
        // `version` stays 0x0303, because TLS 1.3 is offered through supported_versions (43), here
        // 02 03 04. Extension 51 holds 00 00, an empty list, which is valid and differs from the
        // row that sends extension 51 with no data at all.
        Hello h;
        h.suites = {0x1301};
        h.extensions = {{43, vec8(list16({0x0304}))},
                        {10, vec16(list16({23}))},
                        {13, vec16(list16({0x0804, 0x0403}))},
                        {51, vec16({})}};
        return h;
    }
    // The data of the first extension of `type` replaced.
    Hello with(unsigned type, const Bytes& data) const
    {
        // Works on a copy, so the shared hellos in serverRows() stay as they were.
        Hello h = *this;
        bool found = false;
        for (auto& e : h.extensions)
            if (e.first == type && !found) {
                e.second = data;
                found = true;
            }
        // A type that is not there yet is added at the end. The renegotiation_info rows rely on
        // this, since neither h12 nor scsv carries 0xFF01.
        if (!found)
            h.extensions.emplace_back(type, data);
        return h;
    }
    // Without the extensions of `type`.
    Hello without(unsigned type) const
    {
        Hello h = *this;
        // remove_if moves the kept entries to the front in their old order, and erase cuts off the
        // rest. If no entry matches, the copy equals the original.
        h.extensions.erase(std::remove_if(h.extensions.begin(), h.extensions.end(),
                                          [type](const std::pair<unsigned, Bytes>& e) { return e.first == type; }),
                           h.extensions.end());
        return h;
    }
    Bytes body() const
    {
        // The outer lengths are all derived from the contents, so a malformed extension is wrong
        // only inside its own data and the server must find the error there. With no extensions
        // the whole block is left out, including its two length bytes.
        Bytes suiteBytes;
        for (unsigned s : suites)
            suiteBytes = cat({suiteBytes, be(s, 2)});
        Bytes exts;
        for (const auto& e : extensions)
            exts = cat({exts, be(e.first, 2), vec16(e.second)});
        return cat({be(version, 2), Bytes(32, 0x5A), vec8(sessionId), vec16(suiteBytes), vec8(compression),
                    extensions.empty() ? Bytes() : vec16(exts)});
    }
    // The record header's version is independent of the hello's own `version`, which is how the
    // record version rows send 3.0, 3.4 or 3.255 around an otherwise unchanged hello.
    Bytes record(uint16_t recordVersion = 0x0301) const
    {
        return plainRecord(CT_HANDSHAKE, recordVersion, framed(HT_CLIENT_HELLO, body()));
    }
};

// ---- what a side sent back

struct Sent {
    // Stays -1 until give() stores what unprotect returned. The checks here treat 0 and 1 as input
    // taken and 3 as a fatal alert.
    int status = -1;
    int alert = -1;              // the connection's alert after status 3
    std::vector<Bytes> records;  // whole records
    Bytes appData;

    // The plaintext handshake messages at the front.
    std::vector<Bytes> handshake() const
    {
        // The record bodies are joined before they are split into messages, because one message
        // may span records and one record may hold several. Reading stops at the first record of
        // another type; what follows a ChangeCipherSpec may be encrypted and would not parse.
        Bytes stream;
        for (const Bytes& r : records) {
            if (r[0] != CT_HANDSHAKE)
                break;
            stream.insert(stream.end(), r.begin() + 5, r.end());
        }
        return tlspeer::splitHandshake(stream);
    }
    // Finds only an unencrypted fatal alert: 5 header bytes, level 2 and the description make 7.
    // An alert protected by TLS 1.3 keys is longer and never matches, so the record limit test
    // counts records instead.
    bool alertSent(int description) const
    {
        for (const Bytes& r : records)
            if (r[0] == CT_ALERT && r.size() == 7 && r[5] == 2 && r[6] == description)
                return true;
        return false;
    }
};

// Cuts the output at the record headers. Each entry has at least the 5 header bytes, which lets
// callers read r[0] without a size check.
std::vector<Bytes> recordsOf(const Bytes& wire)
{
    std::vector<Bytes> out;
    std::size_t p = 0;
    while (p + 5 <= wire.size()) {
        // Bytes 3 and 4 of the header are the length: with 00 02 at p = 0 the record ends at 7.
        // The min() keeps a record whose length runs past the output as a shorter last entry
        // instead of reading beyond the end. Fewer than 5 bytes left over are dropped.
        const std::size_t end = std::min(wire.size(), p + 5 + (std::size_t(wire[p + 3]) << 8 | wire[p + 4]));
        out.emplace_back(wire.begin() + static_cast<long>(p), wire.begin() + static_cast<long>(end));
        p = end;
    }
    return out;
}

// The one place where the rows feed a side. It passes all the bytes in one call and gathers
// status, alert, records and application data, so each Sent describes the answer to that input
// alone.
Sent give(TLSConnection& c, const Bytes& bytes)
{
    OutputBuffer out, app;
    long n = static_cast<long>(bytes.size());
    Sent s;
    s.status = c.unprotect(bytes.data(), &n, out, app);
    // The description is copied only after status 3; otherwise `alert` keeps -1, which equals no
    // alert number.
    if (s.status == 3)
        s.alert = c.alertDescription;
    s.records = recordsOf(tlspeer::bytesOf(out));
    s.appData = tlspeer::bytesOf(app);
    return s;
}

// The extensions of a ServerHello message (header included), by type.
std::map<unsigned, Bytes> helloExtensions(const Bytes& msg)
{
    std::map<unsigned, Bytes> out;
    // Offset of the session id length: 4 bytes of message header, 2 of version and 32 of random
    // make 38. Then come the id, 2 bytes of suite and 1 of compression, so with a 32-byte id the
    // extension block starts at 38 + 33 + 3 = 74.
    std::size_t p = 4 + 2 + 32;
    p += 1 + msg.at(p);
    p += 3;
    // A TLS 1.2 ServerHello may end after the compression method. That gives an empty map, the
    // same as an empty extension block.
    if (p + 2 > msg.size())
        return out;
    const std::size_t end = p + 2 + (std::size_t(msg[p]) << 8 | msg[p + 1]);
    // Each entry is type, length and data, so an empty renegotiation_info FF 01 00 01 00 moves p
    // on by 5.
    for (p += 2; p + 4 <= end;) {
        const unsigned type = unsigned(msg[p]) << 8 | msg[p + 1];
        const std::size_t len = std::size_t(msg[p + 2]) << 8 | msg[p + 3];
        // Of two extensions with one type the first is kept; the map does not show that there was
        // a second.
        if (!out.count(type))
            out[type] = Bytes(msg.begin() + static_cast<long>(p + 4), msg.begin() + static_cast<long>(p + 4 + len));
        p += 4 + len;
    }
    return out;
}

void setOpt(TLSContext& c, TLSOption id, unsigned long v)
{
    // The value is handed over as 8 bytes, least significant first: 1 becomes 01 followed by seven
    // zero bytes.
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
    c.setOption(id, b, 8);
}

// Our server and our client with the factory defaults, the server on the
// session PKI's RSA leaf.
struct Sides {
    // `leaf` names the server's certificate and must fit the suites a row offers: the ECDHE-ECDSA
    // rows pass "srv-ec", the others keep the RSA leaf.
    explicit Sides(const char* leaf = "srv-rsa") : serverCore(leaf)
    {
        // The server has to know every suite a row wants picked, otherwise a handshake_failure row
        // could pass for the wrong reason and the rows that expect a suite would fail. A row with
        // a new suite needs it added here.
        static const TLSCipherSuite suites[] = {0xC02F, 0xC02B, 0xC013, 0x0067, 0x003C, 0x1301, 0x1302};
        serverTls.setCipherSuites(suites, sizeof suites / sizeof suites[0]);
        setOpt(clientTls, TLS_IGNORE_CRL_CHECK, 1);
    }
    // The caller owns the connection. EXPECT_EQ does not stop the function, so a failed
    // createSession can come back as null, and the tests check for that before using it.
    std::unique_ptr<TLSServerConnection> server()
    {
        TLSSession* s = nullptr;
        EXPECT_EQ(0, serverTls.createSession(&s, &serverCore.ctx)) << serverTls.errorText;
        return std::unique_ptr<TLSServerConnection>(dynamic_cast<TLSServerConnection*>(s));
    }
    // A client that has sent its ClientHello (into `hello`).
    std::unique_ptr<TLSClientConnection> client(const std::vector<TLSCipherSuite>& suites, Bytes& hello)
    {
        // This sets the suites on the shared client context, so they must be in place before
        // createSession makes the connection.
        clientTls.setCipherSuites(suites.data(), static_cast<long>(suites.size()));
        TLSSession* s = nullptr;
        EXPECT_EQ(0, clientTls.createSession(&s, &clientCore.ctx)) << clientTls.errorText;
        std::unique_ptr<TLSClientConnection> c(dynamic_cast<TLSClientConnection*>(s));
        if (!c)
            return c;
        // The name has to be set before the unprotect below, since that call already writes the
        // ClientHello.
        c->serverName = "localhost";
        OutputBuffer out, app;
        // A call with zero input bytes is what starts the client. Nothing has been received, and
        // the output is its hello. The pointer still refers to a real byte, not to null.
        long zero = 0;
        static const unsigned char nothing = 0;
        EXPECT_EQ(0, c->unprotect(&nothing, &zero, out, app));
        hello = tlspeer::bytesOf(out);
        return c;
    }

    // Members are destroyed in reverse order, so the contexts go before the cores whose ctx their
    // sessions were created with. The tests likewise declare Sides ahead of the connections, which
    // are then destroyed first.
    tlspeer::SessionCore clientCore;
    tlspeer::SessionCore serverCore;
    TLSContext clientTls{true};
    TLSContext serverTls{false};
};

// What a row expects: a fatal alert (sent, and recorded by the side), or
// that the input was taken (status 0 or 1) and `taken` holds for the answer.
struct Expect {
    // With -1 the input must be taken. `taken` may be empty, so Expect{} accepts any answer with
    // status 0 or 1.
    int alert = -1;
    std::function<void(const Sent&, TLSConnection&)> taken;
};

Expect alert(int description) { return Expect{description, nullptr}; }

// Compares one answer with one row. The ASSERT below returns from this function only, so the
// calling test goes on to its next row.
void check(const Expect& e, const Sent& s, TLSConnection& c)
{
    // A refusal must show in three places: the status, the alert the connection recorded, and the
    // alert record in its output. Checking only the first two would miss a side that closes
    // without telling its peer.
    if (e.alert >= 0) {
        EXPECT_EQ(s.status, 3);
        EXPECT_EQ(s.alert, e.alert);
        EXPECT_TRUE(s.alertSent(e.alert)) << "the alert did not go out";
        return;
    }
    ASSERT_TRUE(s.status == 0 || s.status == 1) << "status " << s.status << " alert " << s.alert;
    if (e.taken)
        e.taken(s, c);
}

// The server answered with a ServerHello first; `ext` checks its extensions.
Expect serverHello(std::function<void(const std::map<unsigned, Bytes>&)> ext = nullptr)
{
    // `ext` is captured by value because the Expect outlives this call. The emptiness check comes
    // first, since a refused hello leaves no handshake message to index.
    return Expect{-1, [ext](const Sent& s, TLSConnection&) {
                      const std::vector<Bytes> msgs = s.handshake();
                      ASSERT_FALSE(msgs.empty());
                      ASSERT_EQ(msgs[0][0], HT_SERVER_HELLO);
                      if (ext)
                          ext(helloExtensions(msgs[0]));
                  }};
}

// The expected data are the single byte 0, the length of an empty renegotiated_connection, and not
// an extension with no data. The count is tested again before at(), because at() would throw when
// the EXPECT above has failed.
Expect withRenegotiationInfo(bool present)
{
    return serverHello([present](const std::map<unsigned, Bytes>& e) {
        EXPECT_EQ(e.count(0xFF01), present ? 1u : 0u);
        if (present && e.count(0xFF01)) {
            EXPECT_EQ(e.at(0xFF01), Bytes{0});
        }
    });
}

// ---- the server

struct ServerRow {
    // One server case. SCOPED_TRACE prints `rule` with any failure, so it should tell the rows
    // apart.
    const char* rule;
    std::vector<Bytes> records;  // given one by one; the last one's answer counts
    Expect expect;
    const char* leaf = "srv-rsa";  // the server's certificate
};

// The ECDHE ServerKeyExchange of the answer is signed with `scheme`.
Expect signedWith(const Bytes& scheme)
{
    return Expect{-1, [scheme](const Sent& s, TLSConnection&) {
                      const Bytes* ske = nullptr;
                      // The list needs a name: `ske` points into it and is used after the loop,
                      // when a temporary would be gone.
                      const std::vector<Bytes> msgs = s.handshake();
                      for (const Bytes& m : msgs)
                          if (m[0] == HT_SERVER_KEY_EXCHANGE)
                              ske = &m;
                      ASSERT_NE(ske, nullptr);
                      // curve_type, named_curve, point, then the scheme.
                      const std::size_t at = 4 + 3 + 1 + ske->at(4 + 3);
                      // The scheme follows the point. With a 65-byte point `at` is 4 + 3 + 1 + 65
                      // = 73, so bytes 73 and 74 are compared, 05 01 for rsa_pkcs1_sha384.
                      EXPECT_EQ(Bytes(ske->begin() + static_cast<long>(at), ske->begin() + static_cast<long>(at + 2)),
                                scheme);
                  }};
}

// The ServerHello names `suite` and no ServerKeyExchange follows.
Expect suiteWithoutKeyExchange(unsigned suite)
{
    return Expect{-1, [suite](const Sent& s, TLSConnection&) {
                      const std::vector<Bytes> msgs = s.handshake();
                      ASSERT_FALSE(msgs.empty());
                      ASSERT_EQ(msgs[0][0], HT_SERVER_HELLO);
                      const Bytes& sh = msgs[0];
                      // The suite comes right after the session id: with a 32-byte id at 4 + 2 +
                      // 32 + 1 + 32 = 71.
                      const std::size_t at = 4 + 2 + 32 + 1 + sh.at(4 + 2 + 32);
                      EXPECT_EQ(Bytes(sh.begin() + static_cast<long>(at), sh.begin() + static_cast<long>(at + 2)),
                                be(suite, 2));
                      // With RSA key exchange the client encrypts the secret to the certificate's
                      // key, so the server has nothing to sign. A ServerKeyExchange here would
                      // mean it had chosen a signing suite after all.
                      for (const Bytes& m : msgs)
                          EXPECT_NE(m[0], HT_SERVER_KEY_EXCHANGE);
                  }};
}

// Made once at start-up and shared by the rows as a valid public value.
const Bytes kPoint = p256Point();

// Flips the lowest bit of Y. For one X only two Y values lie on the curve, so the changed point is
// off it, while its length and leading 04 stay right. The refusal thus concerns the point itself
// and not its encoding.
Bytes offCurve()
{
    Bytes b = kPoint;
    b.back() ^= 1;
    return b;
}

// A client's key_share is a list with its own length in front of the entries. A server's is one
// bare entry, which is why the client rows do not use this.
Bytes keyShare(const Bytes& entries) { return vec16(entries); }

// The records are finished bytes by the time this returns, as the lambdas inside the table are
// called on the spot. Each row holds its rule, the records, the expectation and, if not the RSA
// leaf, the certificate.
std::vector<ServerRow> serverRows()
{
    const Hello h12;
    const Hello h13 = Hello::tls13();
    // 0x00FF is a signal in the suite list and not a suite that can be chosen, so 0xC02F stands
    // beside it to be negotiated.
    const Hello scsv = [] {
        Hello h;
        h.suites = {0xC02F, 0x00FF};
        return h;
    }();
    // This replaces the whole default list, so the hello carries no signature_algorithms. One row
    // uses it as it is to provoke handshake_failure; those that need a scheme add extension 13.
    const Hello dhe = [] {
        Hello h;
        h.suites = {0x0067};
        h.extensions = {{10, vec16(list16({256}))}};  // ffdhe2048
        return h;
    }();
    // The DH rows send a ClientKeyExchange second, so their hello has to be accepted first.
    // Without the rsa_pkcs1_sha256 added here the server would refuse the hello and the row would
    // never reach Yc.
    const Bytes dheHello = dhe.with(13, vec16(list16({0x0401}))).record();
    const Bytes ecdheHello = h12.record();
    // `body` brings its own length prefix, one byte for an ECDH point and two for DH Yc, so a row
    // can also send an empty value.
    auto cke = [](const Bytes& body) { return plainRecord(CT_HANDSHAKE, 0x0303, framed(HT_CLIENT_KEY_EXCHANGE, body)); };
    // In the malformed signature_algorithms rows the first two bytes are the list's own length. 00
    // 04 04 01 claims four bytes and has two; 00 02 04 01 00 claims two and leaves one over; 00 03
    // 04 01 05 fits its data but cannot be split into pairs.
    return {
        // Record version of the ClientHello.
        {"RFC 5246 E.1: ClientHello in a record of version 3.0", {h12.record(0x0300)}, serverHello()},
        {"RFC 5246 E.1: ClientHello in a record of version 3.4", {h12.record(0x0304)}, serverHello()},
        {"RFC 5246 E.1: ClientHello in a record of version 3.255", {h12.record(0x03FF)}, serverHello()},
        {"RFC 8446 5.1: TLS 1.3 ClientHello in a record of version 3.0", {h13.record(0x0300)}, serverHello()},
        {"RFC 8446 5.1: TLS 1.3 ClientHello in a record of version 3.4", {h13.record(0x0304)}, serverHello()},

        // renegotiation_info in the ServerHello.
        {"RFC 5746 3.6: neither SCSV nor renegotiation_info: no renegotiation_info back", {h12.record()},
         withRenegotiationInfo(false)},
        {"RFC 5746 3.6: the SCSV alone: an empty renegotiation_info back", {scsv.record()},
         withRenegotiationInfo(true)},
        {"RFC 5746 3.6: an empty renegotiation_info alone", {h12.with(0xFF01, {0}).record()},
         withRenegotiationInfo(true)},
        {"RFC 5746 3.4: the SCSV and an empty renegotiation_info", {scsv.with(0xFF01, {0}).record()},
         withRenegotiationInfo(true)},
        {"RFC 5746 3.6: non-empty renegotiation_info on a first handshake", {h12.with(0xFF01, {1, 7}).record()},
         alert(ALERT_HANDSHAKE_FAILURE)},

        // Malformed extensions are decode errors, not absent ones.
        {"RFC 5246 7.2.2: TLS 1.2 signature_algorithms without data", {h12.with(13, {}).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 5246 7.2.2: TLS 1.2 signature_algorithms, empty list", {h12.with(13, {0, 0}).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 5246 7.2.2: TLS 1.2 signature_algorithms of odd length", {h12.with(13, {0, 3, 4, 1, 5}).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 5246 7.2.2: TLS 1.2 signature_algorithms with a byte after the list",
         {h12.with(13, {0, 2, 4, 1, 0}).record()}, alert(ALERT_DECODE_ERROR)},
        {"RFC 5246 7.2.2: TLS 1.2 signature_algorithms list longer than its data", {h12.with(13, {0, 4, 4, 1}).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 5246 7.2.2: TLS 1.2 signature_algorithms list shorter than its data",
         {h12.with(13, {0, 2, 4, 1, 5, 1}).record()}, alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: TLS 1.3 signature_algorithms, empty list", {h13.with(13, {0, 0}).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: TLS 1.3 signature_algorithms of odd length", {h13.with(13, {0, 3, 8, 4, 4}).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: TLS 1.3 key_share without data", {h13.with(51, {}).record()}, alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: TLS 1.3 key-share entry with an empty key", {h13.with(51, keyShare(cat({be(23, 2), be(0, 2)}))).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: TLS 1.3 key-share entry cut short",
         {h13.with(51, keyShare(cat({be(23, 2), be(65, 2), Bytes(kPoint.begin(), kPoint.begin() + 30)}))).record()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: TLS 1.3 supported_versions of odd length", {h13.with(43, {3, 3, 4, 3}).record()},
         alert(ALERT_DECODE_ERROR)},

        // Lengths outside their range.
        {"RFC 8446 6.2: session_id of 33 bytes", {[] { Hello h; h.sessionId = Bytes(33, 1); return h.record(); }()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: empty compression_methods", {[] { Hello h; h.compression = {}; return h.record(); }()},
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: handshake message longer than any (2^24 - 1)",
         {plainRecord(CT_HANDSHAKE, 0x0301, {HT_CLIENT_HELLO, 0xFF, 0xFF, 0xFF})}, alert(ALERT_DECODE_ERROR)},
        {"RFC 5246 7.4.7.2: empty DH Yc", {dheHello, cke(vec16({}))}, alert(ALERT_DECODE_ERROR)},

        // TLS 1.2 changes keys at the ChangeCipherSpec: a handshake message
        // it would split is refused.
        {"RFC 5246 7.1, RFC 8446 5.1: a ChangeCipherSpec inside the ClientKeyExchange is unexpected_message",
         {ecdheHello, [&] { const Bytes m = framed(HT_CLIENT_KEY_EXCHANGE, vec8(kPoint));
                            // The whole message is 4 + 1 + 65 = 70 bytes and only 20 are sent. The
                            // server must take this part without an alert and wait for the rest,
                            // so that it is the ChangeCipherSpec that gets refused.
                            return plainRecord(CT_HANDSHAKE, 0x0303, Bytes(m.begin(), m.begin() + 20)); }(),
          plainRecord(CT_CHANGE_CIPHER_SPEC, 0x0303, {1})},
         alert(ALERT_UNEXPECTED_MESSAGE)},
        {"RFC 5246 7.1: a ClientKeyExchange whose record ends at the ChangeCipherSpec is taken",
         {ecdheHello, cke(vec8(kPoint)), plainRecord(CT_CHANGE_CIPHER_SPEC, 0x0303, {1})}, Expect{}},

        // Invalid public values.
        {"RFC 7919 / RFC 5246 8.1.2: DH Yc of 1", {dheHello, cke(vec16({1}))}, alert(ALERT_ILLEGAL_PARAMETER)},
        {"RFC 8422 5.11: ECDH point off the curve", {ecdheHello, cke(vec8(offCurve()))},
         alert(ALERT_ILLEGAL_PARAMETER)},
        {"RFC 8446 4.2.8: TLS 1.3 share off the curve",
         {h13.with(51, keyShare(cat({be(23, 2), vec16(offCurve())}))).record()}, alert(ALERT_ILLEGAL_PARAMETER)},

        // Messages out of order as the first one.
        {"RFC 8446 4: ClientKeyExchange first", {cke(vec8(kPoint))}, alert(ALERT_UNEXPECTED_MESSAGE)},
        {"RFC 8446 4: Finished first", {plainRecord(CT_HANDSHAKE, 0x0301, framed(HT_FINISHED, Bytes(12, 0)))},
         alert(ALERT_UNEXPECTED_MESSAGE)},
        {"RFC 8446 4: Certificate first", {plainRecord(CT_HANDSHAKE, 0x0301, framed(HT_CERTIFICATE, {0, 0, 0}))},
         alert(ALERT_UNEXPECTED_MESSAGE)},

        // TLS 1.2 without signature_algorithms, or with SHA-1 pairs only:
        // no scheme left to sign a ServerKeyExchange with (RFC 9155 in
        // place of RFC 5246 7.4.1.4.1's SHA-1 default, 7.4.3: only a pair
        // the client listed), so handshake_failure, or a suite that signs
        // nothing when one is offered.
        {"RFC 9155: no signature_algorithms, ECDHE-RSA only: handshake_failure", {h12.without(13).record()},
         alert(ALERT_HANDSHAKE_FAILURE)},
        {"RFC 9155: no signature_algorithms, DHE-RSA only: handshake_failure", {dhe.record()},
         alert(ALERT_HANDSHAKE_FAILURE)},
        {"RFC 9155: rsa_pkcs1_sha1 only, ECDHE-RSA only: handshake_failure",
         {h12.with(13, vec16(list16({0x0201}))).record()}, alert(ALERT_HANDSHAKE_FAILURE)},
        {"RFC 9155: no signature_algorithms, ECDHE-RSA or RSA: RSA key exchange, no ServerKeyExchange",
         {[] { Hello h; h.suites = {0xC02F, 0x003C}; return h.without(13).record(); }()},
         suiteWithoutKeyExchange(0x003C)},
        {"RFC 9155: rsa_pkcs1_sha1 only, DHE-RSA or RSA: RSA key exchange, no ServerKeyExchange",
         {[&] { Hello h = dhe.with(13, vec16(list16({0x0201}))); h.suites = {0x0067, 0x003C}; return h.record(); }()},
         suiteWithoutKeyExchange(0x003C)},
        {"RFC 5246 7.4.3, RFC 9155: rsa_pkcs1_sha1 then sha384: signed with sha384",
         {h12.with(13, vec16(list16({0x0201, 0x0501}))).record()}, signedWith({5, 1})},
        {"RFC 5246 7.4.3, RFC 9155: ECDHE-ECDSA, ecdsa_sha1 only: handshake_failure",
         {[] { Hello h; h.suites = {0xC02B}; return h.with(13, vec16(list16({0x0203}))).record(); }()},
         alert(ALERT_HANDSHAKE_FAILURE), "srv-ec"},
        {"RFC 9155: ECDHE-ECDSA without signature_algorithms: handshake_failure",
         {[] { Hello h; h.suites = {0xC02B}; return h.without(13).record(); }()}, alert(ALERT_HANDSHAKE_FAILURE),
         "srv-ec"},
        {"RFC 5246 7.4.3: ECDHE-ECDSA, ecdsa_sha1 then ecdsa_secp256r1_sha256: signed with sha256",
         {[] { Hello h; h.suites = {0xC02B}; return h.with(13, vec16(list16({0x0203, 0x0403}))).record(); }()},
         signedWith({4, 3}), "srv-ec"},
    };
}

class Conformance : public ::testing::Test {
protected:
    // Runs before each test. All of them build Sides, whose server needs a certificate from this
    // PKI.
    void SetUp() override { SUITE_NEED(tlspeer::sessionPki().ok, "openssl could not make the test PKI", "openssl"); }
};

TEST_F(Conformance, ServerHellosAndFirstMessages)
{
    for (const ServerRow& r : serverRows()) {
        SCOPED_TRACE(r.rule);
        // Each row gets new contexts and a new connection, so an alert in one row cannot affect
        // the next.
        Sides sides(r.leaf);
        auto server = sides.server();
        ASSERT_NE(server, nullptr);
        Sent s;
        // Records go in one call each, in order. Those before the last must be taken, or the final
        // alert could come from an earlier step than the one the rule names. `s` is overwritten
        // each time, so check() sees the last answer.
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            s = give(*server, r.records[i]);
            if (i + 1 < r.records.size()) {
                ASSERT_TRUE(s.status == 0 || s.status == 1) << "record " << i << " alert " << s.alert;
            }
        }
        check(r.expect, s, *server);
    }
}

// ---- the client

// A ServerHello answering `clientHello` (a whole record): session id echoed.
Bytes serverHelloFor(const Bytes& clientHello, unsigned version, unsigned suite,
                     const std::vector<std::pair<unsigned, Bytes>>& exts, uint16_t recordVersion)
{
    // The 5 bytes of record header, 4 of message header, 2 of version and 32 of random put the
    // session id length at 43 and the id at 44. This relies on the ClientHello being at the front
    // of the client's output.
    const std::size_t sidAt = 5 + 4 + 2 + 32;
    const Bytes sid(clientHello.begin() + static_cast<long>(sidAt + 1),
                    clientHello.begin() + static_cast<long>(sidAt + 1 + clientHello.at(sidAt)));
    Bytes e;
    for (const auto& x : exts)
        e = cat({e, be(x.first, 2), vec16(x.second)});
    // A TLS 1.3 client must refuse a ServerHello that does not repeat its session id, so a wrong
    // echo would hide the rule under test. The version field is 0x0303 for TLS 1.3 too; extension
    // 43 makes the choice.
    const Bytes body = cat({be(version, 2), Bytes(32, 0x33), vec8(sid), be(suite, 2), {0}, vec16(e)});
    return plainRecord(CT_HANDSHAKE, recordVersion, framed(HT_SERVER_HELLO, body));
}

TEST_F(Conformance, ClientServerHellosAndFirstMessages)
{
    const std::vector<std::pair<unsigned, Bytes>> tls12 = {{0xFF01, {0}}};
    // In a ServerHello supported_versions is one bare version and key_share one bare entry: 00 17,
    // 00 41, then the 65 bytes of the point.
    const std::vector<std::pair<unsigned, Bytes>> tls13 = {{43, {3, 4}}, {51, cat({be(23, 2), vec16(kPoint)})}};
    // Takes the list by value, so tls12 and tls13 keep their valid data for the other rows. Unlike
    // Hello::with it does not add a missing type.
    auto with = [](std::vector<std::pair<unsigned, Bytes>> v, unsigned type, const Bytes& data) {
        for (auto& e : v)
            if (e.first == type)
                e.second = data;
        return v;
    };
    // The ServerHello was taken: the client waits for the server's next messages.
    const Expect waitsForFlight{-1, [](const Sent&, TLSConnection& c) { EXPECT_EQ(c.getCurrentStep(), HS_WAIT_FLIGHT); }};
    // `answer` is a function because the session id to echo is known only once this row's client
    // has written its hello. The rows that send another message first ignore the argument.
    struct Row {
        const char* rule;
        std::function<Bytes(const Bytes&)> answer;  // from the client's hello record
        Expect expect;
    } rows[] = {
        {"RFC 5246 E.1: TLS 1.2 ServerHello in a record of version 3.0",
         [&](const Bytes& ch) { return serverHelloFor(ch, 0x0303, 0xC02F, tls12, 0x0300); }, waitsForFlight},
        {"RFC 8446 5.1: TLS 1.2 ServerHello in a record of version 3.4",
         [&](const Bytes& ch) { return serverHelloFor(ch, 0x0303, 0xC02F, tls12, 0x0304); }, waitsForFlight},
        {"RFC 8446 5.1: TLS 1.3 ServerHello in a record of version 3.1",
         [&](const Bytes& ch) { return serverHelloFor(ch, 0x0303, 0x1301, tls13, 0x0301); }, waitsForFlight},
        {"RFC 5246 7.2.2: renegotiation_info whose length overruns its data",
         [&](const Bytes& ch) { return serverHelloFor(ch, 0x0303, 0xC02F, with(tls12, 0xFF01, {2}), 0x0303); },
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: key_share with the group only",
         [&](const Bytes& ch) { return serverHelloFor(ch, 0x0303, 0x1301, with(tls13, 51, be(23, 2)), 0x0303); },
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 6.2: key_share with an empty key",
         [&](const Bytes& ch) {
             // The entry is 00 17 00 00: well formed up to a key of length zero, where the row
             // above stops after the group.
             return serverHelloFor(ch, 0x0303, 0x1301, with(tls13, 51, cat({be(23, 2), be(0, 2)})), 0x0303);
         },
         alert(ALERT_DECODE_ERROR)},
        {"RFC 8446 4.2.8: key_share off the curve",
         [&](const Bytes& ch) {
             // The length is a correct 65 and only Y is wrong, hence illegal_parameter and not
             // decode_error.
             return serverHelloFor(ch, 0x0303, 0x1301, with(tls13, 51, cat({be(23, 2), vec16(offCurve())})), 0x0303);
         },
         alert(ALERT_ILLEGAL_PARAMETER)},
        {"RFC 8446 4: Finished first",
         [](const Bytes&) { return plainRecord(CT_HANDSHAKE, 0x0303, framed(HT_FINISHED, Bytes(12, 0))); },
         alert(ALERT_UNEXPECTED_MESSAGE)},
        {"RFC 8446 4: ServerHelloDone first",
         [](const Bytes&) { return plainRecord(CT_HANDSHAKE, 0x0303, framed(HT_SERVER_HELLO_DONE, {})); },
         alert(ALERT_UNEXPECTED_MESSAGE)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.rule);
        Sides sides;
        Bytes hello;
        // The client offers a TLS 1.3 and a TLS 1.2 suite, so either kind of ServerHello in the
        // table answers something it asked for.
        auto client = sides.client({0x1301, 0xC02F}, hello);
        ASSERT_NE(client, nullptr);
        ASSERT_FALSE(hello.empty());
        const Sent s = give(*client, r.answer(hello));
        check(r.expect, s, *client);
    }
}

// ---- TLS 1.3 record limits, on a connection our client and server made

// Runs the handshake to its end; false when it did not get there.
bool connect(TLSConnection& client, TLSConnection& server)
{
    // Starts the client with a zero-length call, so it must be given a client that has not sent
    // its hello yet.
    OutputBuffer first, none;
    long zero = 0;
    static const unsigned char nothing = 0;
    if (client.unprotect(&nothing, &zero, first, none) != 0)
        return false;
    Bytes pending = tlspeer::bytesOf(first);
    // Even rounds feed the server and odd ones the client. The server comes first because
    // `pending` starts as the ClientHello.
    TLSConnection* ends[2] = {&server, &client};
    // Ends when a side has nothing more to send, so messages sent after the handshake are read as
    // well. The limit of 12 rounds keeps two sides that go on answering each other from looping
    // forever.
    for (int round = 0; round < 12 && !pending.empty(); ++round) {
        const Sent s = give(*ends[round % 2], pending);
        if (s.status > 1)
            return false;
        pending.clear();
        for (const Bytes& r : s.records)
            pending.insert(pending.end(), r.begin(), r.end());
    }
    // Silence alone does not prove success, as a side may still be waiting for input. Both must
    // report that they finished.
    return client.getHandshakeStatus() != HAND_NOT_FINISH && server.getHandshakeStatus() != HAND_NOT_FINISH;
}

// A protected record the reader takes as the peer's next: `inner` (content,
// type and padding) sealed by libcrypto under the reader's read keys.
Bytes sealedInner(TLSConnection& reader, const Bytes& inner)
{
    // The reader's read keys are the ones its peer writes with, so a record sealed with them looks
    // like the peer's. They exist only after the handshake, so connect() has to succeed first.
    TLSCipherSuiteBase* suite = reader.readSuite;
    tlstest::Oracle o{0x0304, suite->getHash(), 0, suite->getKeyLength(), 16, true, {}};
    o.keys.key.assign(suite->keySet.key.begin(), suite->keySet.key.end());
    o.keys.iv.assign(suite->keySet.iv.begin(), suite->keySet.iv.end());
    // The sequence number goes into the nonce, so it must be the one the reader expects next. It
    // is not advanced here: a second record sealed before the reader has taken the first would
    // repeat the number and fail to open.
    return plainRecord(CT_APPLICATION_DATA, 0x0303, o.seal(reader.readSequenceNumber, CT_APPLICATION_DATA, inner));
}

TEST_F(Conformance, Tls13RecordLimitsBothWays)
{
    // Exactly 2^14 bytes, the most content one record may carry. With the type byte the inner
    // plaintext is 16385, which is allowed; one byte of padding makes it 16386, which is not.
    const Bytes data = tlstest::pattern(16384);
    struct Row {
        const char* rule;
        // Built from the live reader, whose keys and sequence number sealing needs. The first two
        // rows ignore it: their bytes are not sealed at all. 16641 is refused by size, while 16640
        // passes that check and fails at its tag.
        std::function<Bytes(TLSConnection&)> record;
        int alert;  // -1: the data are taken
    } rows[] = {
        {"RFC 8446 5.2: TLSCiphertext of 2^14 + 257 bytes",
         [](TLSConnection&) { return plainRecord(CT_APPLICATION_DATA, 0x0303, Bytes(16641, 7)); },
         ALERT_RECORD_OVERFLOW},
        {"RFC 8446 5.2: TLSCiphertext of 2^14 + 256 bytes is opened (and fails its tag)",
         [](TLSConnection&) { return plainRecord(CT_APPLICATION_DATA, 0x0303, Bytes(16640, 7)); },
         ALERT_BAD_RECORD_MAC},
        {"RFC 8446 5.4: inner plaintext of 2^14 + 2 bytes with its padding",
         [&](TLSConnection& c) { return sealedInner(c, cat({data, {CT_APPLICATION_DATA, 0}})); },
         ALERT_RECORD_OVERFLOW},
        {"RFC 8446 5.4: inner plaintext of 2^14 + 2 bytes, padding alone over the limit",
         [&](TLSConnection& c) {
             // 100 bytes of content, 1 of type and 16285 of zeros make 16386. The content is far
             // below the limit, so this fails if a side counts only what is left after removing
             // the padding.
             return sealedInner(c, cat({Bytes(data.begin(), data.begin() + 100), {CT_APPLICATION_DATA},
                                        Bytes(16384 - 99, 0)}));
         },
         ALERT_RECORD_OVERFLOW},
        {"RFC 8446 5.4: inner plaintext of 2^14 + 1 bytes",
         [&](TLSConnection& c) { return sealedInner(c, cat({data, {CT_APPLICATION_DATA}})); }, -1},
    };
    // Both directions run because each side has its own reader to test. Every case makes a new
    // connection, since a fatal alert ends the one it used.
    for (const Row& r : rows)
        for (bool toServer : {true, false}) {
            SCOPED_TRACE(std::string(r.rule) + (toServer ? ", to the server" : ", to the client"));
            Sides sides;
            // TLS 1.2 is switched off at the server and the client offers only a TLS 1.3 suite;
            // the isTLS13() check below confirms the result before any limit is tested.
            setOpt(sides.serverTls, TLS_USE_VERSION_12, 0);
            static const TLSCipherSuite only13[] = {0x1301};
            sides.clientTls.setCipherSuites(only13, 1);
            // Sides::client() is not used here because it already sends the hello, and connect()
            // starts the client itself.
            TLSSession* cs = nullptr;
            ASSERT_EQ(0, sides.clientTls.createSession(&cs, &sides.clientCore.ctx));
            std::unique_ptr<TLSClientConnection> client(dynamic_cast<TLSClientConnection*>(cs));
            ASSERT_NE(client, nullptr);
            client->serverName = "localhost";
            auto server = sides.server();
            ASSERT_NE(server, nullptr);
            ASSERT_TRUE(connect(*client, *server)) << client->errorText << " " << server->errorText;
            ASSERT_TRUE(client->isTLS13());
            // The cast gives both branches the common base type; without it the conditional would
            // mix two unrelated connection classes.
            TLSConnection& reader = toServer ? static_cast<TLSConnection&>(*server) : *client;
            const Sent s = give(reader, r.record(reader));
            if (r.alert < 0) {
                EXPECT_EQ(s.status, 0) << "alert " << s.alert;
                // The type byte must be gone and all 16384 bytes delivered, so the largest allowed
                // record is neither refused nor cut.
                EXPECT_EQ(s.appData, data);
                continue;
            }
            EXPECT_EQ(s.status, 3);
            EXPECT_EQ(s.alert, r.alert);
            // After the handshake the alert is encrypted and its description cannot be read from
            // the output. The recorded alert and the count of one record stand in for alertSent().
            EXPECT_EQ(s.records.size(), 1u) << "the alert goes out alone";
        }
}

}  // namespace
