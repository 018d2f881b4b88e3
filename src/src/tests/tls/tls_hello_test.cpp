// ClientHello, ServerHello and HelloRetryRequest: bodies read and written
// back, malformed bodies and extension data, the extension setters and
// getters, the two passes of pre_shared_key; and the hellos of real peers:
// those of `openssl s_client` and `gnutls-cli` captured by a listener here,
// and the ServerHellos that `openssl s_server` and `gnutls-serv` send to ours.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "ZirizException.h"
#include "src/src/tls/clienthellomsg.h"
#include "src/src/tls/serverhellomsg.h"
#include "src/src/tls/sessionparameters.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tls13ecdhe.h"
#include "src/src/tests/tls/tls_peer.h"

using namespace TLSAPI;
using namespace tlspeer;

namespace {

// ---- body builders

// All but the last n bytes.
Bytes cut(const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(n)); }

// Builds one extension as it goes on the wire: two bytes of type, two of length, then the data.
// ext(43, {2, 3, 4}) gives 00 2B 00 03 02 03 04, seven bytes. The length is taken from the data,
// so malformed cases damage the data or the block around it, not this header.
Bytes ext(uint16_t type, const Bytes& data) { return cat({be(type, 2), be(data.size(), 2), data}); }

// Puts the two-byte total length in front of extensions already joined with cat. Cases that need a
// wrong total write it by hand with be() instead, since this one cannot disagree with its content.
Bytes block(const Bytes& exts) { return cat({be(exts.size(), 2), exts}); }

// The bytes run from 0xA0 to 0xBF and are all different, so a reader that shifted or reordered the
// random would fail the byte comparison of a round trip.
const Bytes kRandom = [] {
    Bytes r(32);
    for (int i = 0; i < 32; ++i)
        r[i] = static_cast<unsigned char>(0xA0 + i);
    return r;
}();

// ClientHello body up to and including the compression methods.
Bytes chHead(const Bytes& sid = {1, 2, 3}, const Bytes& suites = {0x13, 0x01, 0xC0, 0x2F},
             const Bytes& methods = {0})
{
    // Each length field comes from the argument itself, so a caller gets an illegal length by
    // passing an illegal vector: Bytes(33, 1) as session id yields a length byte of 33 followed by
    // 33 bytes. With the defaults the body has 2 + 32 + 1 + 3 + 2 + 4 + 1 + 1 = 46 bytes.
    return cat({{0x03, 0x03}, kRandom, be(sid.size(), 1), sid, be(suites.size(), 2), suites,
                be(methods.size(), 1), methods});
}

// ServerHello body up to and including the compression method, where an extension block would
// follow. Unlike the ClientHello it carries one suite and one method without length fields: 2 + 32
// + 1 + 2 + 2 + 1 = 40 bytes by default.
Bytes shHead(uint16_t version = 0x0303, const Bytes& sid = {9, 9}, uint16_t suite = 0x1301)
{
    return cat({be(version, 2), kRandom, be(sid.size(), 1), sid, be(suite, 2), {0}});
}

// Reads a bare body, without the four header bytes of a handshake message. The body reader sees no
// announced length, so a truncated body comes back as IO_MORE_INPUT; only the factory, which knows
// the length, can call it a decode error. Each call replaces the message held in `msg`.
IOStatus readCH(const Bytes& body, std::unique_ptr<ClientHelloMsg>& msg, int disabled = 0)
{
    msg = std::make_unique<ClientHelloMsg>(nullptr, disabled);
    InputBuffer in(body.data(), body.size());
    return msg->read(in);
}

// Counterpart of readCH for the ServerHello; the body starts at the version field here too, so
// callers holding a full message must drop its first four bytes.
IOStatus readSH(const Bytes& body, std::unique_ptr<ServerHelloMsg>& msg, int disabled = 0)
{
    msg = std::make_unique<ServerHelloMsg>(nullptr, disabled);
    InputBuffer in(body.data(), body.size());
    return msg->read(in);
}

// Encodes the message with its handshake header, which is why callers compare with framed(type,
// body). The size check holds getSize(), header included, against what was really written. It does
// not abort, so the bytes are returned for the caller's own comparison even when it fails.
Bytes written(const HandshakeMsg& m)
{
    OutputBuffer out;
    m.write(out);
    EXPECT_EQ(out.size(), m.getSize()) << "length field disagrees with the encoding";
    return bytesOf(out);
}

// Content of a length-prefixed vector without the prefix, for comparison with a literal byte list.
template <typename V>
Bytes vecBytes(const V& v)
{
    return Bytes(v.bytes(), v.bytes() + v.size());
}

// ---- ClientHello bodies

TEST(TlsClientHello, ReadsBodiesAndWritesThemBack)
{
    // Data of a server_name extension: list length 6, name type 0, name length 3, then the name. 6
    // is 1 + 2 + 3.
    const Bytes sni = ext(0, {0, 6, 0, 0, 3, 'a', 'b', 'c'});
    const Bytes unknown = ext(0x7A7A, {1, 2});
    // `present` tells a missing block from an empty one. Both leave zero extensions, but the
    // second occupies two bytes that must be written back, so the message has to remember the
    // difference.
    struct Case {
        const char* name;
        Bytes body;
        bool present;
        std::size_t extensions;
    } cases[] = {
        {"no extension block", chHead(), false, 0},
        {"empty extension block", cat({chHead(), {0, 0}}), true, 0},
        {"empty session id and null compression only", cat({chHead({}, {0, 0x2F}, {0}), block(sni)}), true, 1},
        {"32-byte session id", cat({chHead(Bytes(32, 7)), block(sni)}), true, 1},
        {"duplicates and unknown types kept in order", cat({chHead(), block(cat({unknown, sni, unknown, ext(0, {})}))}),
         true, 4},
        {"extension with empty data last", cat({chHead(), block(cat({sni, ext(23, {})}))}), true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ClientHelloMsg> m;
        ASSERT_EQ(readCH(c.body, m), IO_OK);
        EXPECT_EQ(m->extensionsPresent, c.present);
        EXPECT_EQ(m->extensions.size(), c.extensions);
        // Comparing the whole message also covers the type byte 1 and the three-byte length, and
        // shows that unknown and repeated extensions are neither dropped nor reordered.
        EXPECT_EQ(written(*m), framed(1, c.body));
    }
    // Both entries of a repeated type are kept; lookups see the first.
    std::unique_ptr<ClientHelloMsg> m;
    // The first entry offers 0x0304 and the second 0x0303, so the value found below tells which of
    // the two the lookup used.
    ASSERT_EQ(readCH(cat({chHead(), block(cat({ext(43, {2, 3, 4}), ext(43, {2, 3, 3}), unknown}))}), m), IO_OK);
    SupportedVersions v;
    ASSERT_TRUE(m->getSupportedVersionsExtension(v));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v.items[0].value, 0x0304);
    // Compares addresses: the lookup returns a pointer into the message's own list, here to the
    // third entry. Such a pointer must not be kept across calls that add or move extensions.
    EXPECT_EQ(m->getExtensionFromClientHelloExtensionList(TLSExtensionType(0x7A7A)), &m->extensions[2]);
}

// Three kinds of refusal are kept apart: a length outside its permitted range is IO_OUT_OF_BOUNDS,
// a structure that does not fit its frame is IO_DECODE_ERROR, and input that ends too early is
// IO_MORE_INPUT.
TEST(TlsClientHello, RefusesMalformedBodies)
{
    // Seven bytes long. Announcing 8 makes the block run past the body, so more input is wanted;
    // announcing 6 ends the block inside this extension, which no further input could mend.
    const Bytes good = ext(43, {2, 3, 4});
    // `want` is the result of the body reader alone. A suite list of length 1 is under the minimum
    // of 2 and so out of bounds, while length 3 passes the range check and fails because it is not
    // a whole number of two-byte suites. The cases with `disabled` set show that an ignored block
    // must still be well framed.
    struct Case {
        const char* name;
        Bytes body;
        int disabled;
        IOStatus want;
    } cases[] = {
        {"session id of 33 bytes", chHead(Bytes(33, 1)), 0, IO_OUT_OF_BOUNDS},
        {"cipher_suites of length 0", chHead({}, {}), 0, IO_OUT_OF_BOUNDS},
        {"cipher_suites of length 1", chHead({}, {0x13}), 0, IO_OUT_OF_BOUNDS},
        {"cipher_suites of odd length", chHead({}, {0x13, 0x01, 0x13}), 0, IO_DECODE_ERROR},
        {"no compression method", chHead({}, {0x13, 0x01}, {}), 0, IO_OUT_OF_BOUNDS},
        {"cut inside the random", Bytes{3, 3, 1, 2, 3}, 0, IO_MORE_INPUT},
        {"cut inside the suites", cut(chHead(), 3), 0, IO_MORE_INPUT},
        {"one byte after the methods", cat({chHead(), {0}}), 0, IO_MORE_INPUT},
        {"block longer than the body", cat({chHead(), be(good.size() + 1, 2), good}), 0, IO_MORE_INPUT},
        {"extension crosses the block end", cat({chHead(), be(good.size() - 1, 2), good}), 0, IO_DECODE_ERROR},
        {"byte after the block", cat({chHead(), block(good), {0}}), 0, IO_DECODE_ERROR},
        {"ignored block still framed: crossing", cat({chHead(), be(good.size() - 1, 2), good}), 1, IO_DECODE_ERROR},
        {"ignored block still framed: trailing", cat({chHead(), block(good), {0}}), 1, IO_DECODE_ERROR},
        {"ignored block still framed: short", cat({chHead(), {0, 9, 0}}), 1, IO_MORE_INPUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ClientHelloMsg> m;
        EXPECT_EQ(readCH(c.body, m, c.disabled), c.want);
        // Through the factory a short body is a decode error: it was all there.
        InputBuffer in;
        // The header added here states the length of the damaged body, so the factory holds a
        // complete message and must not ask for more bytes. IO_MORE_INPUT at this point would
        // leave a connection waiting for data that is not coming.
        const Bytes wire = framed(1, c.body);
        in.add(wire.data(), wire.size());
        TLSMsg* out = nullptr;
        EXPECT_EQ(HandshakeMsg::ReadHandshakeMsg(KEX_NONE, LvHashAlgo(0), nullptr, VarLenInt<2>(0), c.disabled, in, &out),
                  c.want == IO_MORE_INPUT ? IO_DECODE_ERROR : c.want);
        // On failure no message is handed out, so the caller has nothing to free.
        EXPECT_EQ(out, nullptr);
    }
}

// With extensions disabled the message behaves as if the block did not exist, on reading, on
// writing and in the length it reports.
TEST(TlsClientHello, DisabledExtensionsAreIgnoredOnReadAndNotWritten)
{
    const Bytes body = cat({chHead(), block(ext(43, {2, 3, 4}))});
    std::unique_ptr<ClientHelloMsg> m;
    ASSERT_EQ(readCH(body, m, 1), IO_OK);
    EXPECT_FALSE(m->extensionsPresent);
    EXPECT_TRUE(m->extensions.empty());
    // The body read had a block of nine bytes (2 + 7); what is written back is the head alone.
    EXPECT_EQ(written(*m), framed(1, chHead()));
    ASSERT_EQ(m->getSupportedProtocolVersions().size(), 1u);
    // Without supported_versions the offered versions fall back to a single entry, the version
    // field of the hello itself.
    EXPECT_EQ(m->getSupportedProtocolVersions()[0].value, 0x0303);

    // Setters still fill the list, but nothing of it is written or counted.
    m->setPSKExchangeModesExtension();
    // The list does grow, so its size says nothing about what is sent. written() also checks
    // getSize(), which shows that the ignored entry is not counted in the length.
    EXPECT_EQ(m->extensions.size(), 1u);
    EXPECT_EQ(written(*m), framed(1, chHead()));
}

// An absent extension gives false, the same answer as malformed data does in
// GettersDecodeWholeExtensionsOnly. A caller that must tell the two apart has to look the
// extension up in the list first, where absence is a null pointer.
TEST(TlsClientHello, WithoutExtensionsEveryGetterIsFalse)
{
    std::unique_ptr<ClientHelloMsg> m;
    ASSERT_EQ(readCH(chHead(), m), IO_OK);
    SupportedGroups g;
    SignatureAlgorithms s;
    SupportedVersions v;
    CookieData c;
    PSKExchangeModes pm;
    KeyShareList ks;
    RenegotiationInfo ri;
    PSKIdentities ids;
    PSKBinders bs;
    EXPECT_FALSE(m->getSupportedEllipticCurvesExtension(g));
    EXPECT_FALSE(m->getSupportedSignatureAlgorithms(s));
    EXPECT_FALSE(m->getSupportedVersionsExtension(v));
    EXPECT_FALSE(m->getCookieData(c));
    EXPECT_FALSE(m->getPSKExchangeModesExtension(pm));
    EXPECT_FALSE(m->getKeyShareExtension(ks));
    EXPECT_FALSE(m->getRenegotiationInfoExtension(ri));
    EXPECT_FALSE(m->getPSKExtension(ids, bs));
    EXPECT_EQ(m->getExtensionFromClientHelloExtensionList(EXT_SERVER_NAME), nullptr);
    ASSERT_EQ(m->getSupportedProtocolVersions().size(), 1u);
    EXPECT_EQ(m->getSupportedProtocolVersions()[0].value, 0x0303);
}

// One getter run over one extension's data.
struct GetterCase {
    const char* name;
    uint16_t type;
    Bytes data;
    bool ok;
};

// Runs the getter belonging to an extension type and passes on only its verdict; the decoded value
// is dropped.
bool runGetter(const ClientHelloMsg& m, uint16_t type)
{
    // An unknown type is reported as a failure of the test. A plain false would let a mistyped
    // number pass unnoticed in the cases that expect false.
    switch (type) {
    case 10: { SupportedGroups v; return m.getSupportedEllipticCurvesExtension(v); }
    case 13: { SignatureAlgorithms v; return m.getSupportedSignatureAlgorithms(v); }
    case 43: { SupportedVersions v; return m.getSupportedVersionsExtension(v); }
    case 44: { CookieData v; return m.getCookieData(v); }
    case 45: { PSKExchangeModes v; return m.getPSKExchangeModesExtension(v); }
    case 51: { KeyShareList v; return m.getKeyShareExtension(v); }
    case 65281: { RenegotiationInfo v; return m.getRenegotiationInfoExtension(v); }
    case 41: { PSKIdentities i; PSKBinders b; return m.getPSKExtension(i, b); }
    default: ADD_FAILURE() << "no getter for " << type; return false;
    }
}

// One key share entry: group 23, key length 65, then an uncompressed point, marked by the leading
// 4. That makes 2 + 2 + 65 = 69 bytes. The coordinates are filler and come from no key pair, as
// only the framing is under test.
Bytes p256Share()
{
    Bytes point(65, 0x11);
    point[0] = 4;
    return cat({be(23, 2), be(point.size(), 2), point});
}

// One identity with a ticket age of 0x01020304, followed by `binders` binders of equal length. For
// a 3-byte identity and one 32-byte binder: 2 + (2 + 3 + 4) + 2 + (1 + 32) = 46 bytes. The number
// of binders is free, so it can differ from the number of identities.
Bytes pskData(const Bytes& identity, std::size_t binderLength, std::size_t binders = 1)
{
    const Bytes ids = cat({be(identity.size(), 2), identity, be(0x01020304, 4)});
    Bytes bs;
    for (std::size_t i = 0; i < binders; ++i)
        bs = cat({bs, be(binderLength, 1), Bytes(binderLength, 0x5A)});
    return cat({be(ids.size(), 2), ids, be(bs.size(), 2), bs});
}

// A getter succeeds only if its structure uses up the extension's data to the last byte.
TEST(TlsClientHello, GettersDecodeWholeExtensionsOnly)
{
    const Bytes share = p256Share();
    // An empty list is refused for groups, cookie and psk modes but accepted for key shares, since
    // a TLS 1.3 client may send none and wait for a retry. In the last case the list holds 7
    // bytes: the identity takes 2 + 2 of them, leaving 3 for an age of 4. Two binders for one
    // identity are accepted, so matching the counts is left to the code that uses them.
    const GetterCase cases[] = {
        {"groups", 10, {0, 4, 0, 23, 0, 24}, true},
        {"groups, empty list", 10, {0, 0}, false},
        {"groups, odd length", 10, {0, 3, 0, 23, 0}, false},
        {"groups, byte after the list", 10, {0, 2, 0, 23, 0}, false},
        {"signature algorithms", 13, {0, 4, 8, 4, 4, 1}, true},
        {"signature algorithms, one byte", 13, {0, 1, 4}, false},
        {"signature algorithms, list longer than data", 13, {0, 6, 8, 4, 4, 1}, false},
        {"versions", 43, {4, 3, 4, 3, 3}, true},
        {"versions, one byte", 43, {1, 3}, false},
        {"versions, byte after the list", 43, {2, 3, 4, 0}, false},
        {"cookie", 44, {0, 2, 0xAB, 0xCD}, true},
        {"cookie, empty", 44, {0, 0}, false},
        {"cookie, byte after", 44, {0, 1, 0xAB, 0xCD}, false},
        {"psk modes", 45, {1, 1}, true},
        {"psk modes, none", 45, {0}, false},
        {"psk modes, byte after", 45, {1, 1, 0}, false},
        {"key shares", 51, cat({be(share.size(), 2), share}), true},
        {"key shares, empty list", 51, {0, 0}, true},
        {"key shares, list ends inside an entry", 51, cat({be(share.size() - 1, 2), share}), false},
        {"key shares, byte after", 51, cat({be(share.size(), 2), share, {0}}), false},
        {"key shares, empty key_exchange", 51, {0, 4, 0, 23, 0, 0}, false},
        {"renegotiation info, empty", 65281, {0}, true},
        {"renegotiation info, byte after", 65281, {0, 0}, false},
        {"pre_shared_key", 41, pskData({1, 2, 3}, 32), true},
        {"pre_shared_key, two binders", 41, pskData({1}, 48, 2), true},
        {"pre_shared_key, identities of 6 bytes", 41, cat({{0, 6, 0, 0, 1, 2, 3, 4}, be(33, 2), {32}, Bytes(32, 1)}),
         false},
        {"pre_shared_key, binder of 31 bytes", 41, pskData({1, 2, 3}, 31), false},
        {"pre_shared_key, byte after the binders", 41, cat({pskData({1, 2, 3}, 32), {0}}), false},
        {"pre_shared_key, identity crosses the list", 41,
         cat({{0, 7, 0, 2, 1, 2, 0, 0, 0, 0}, be(33, 2), {32}, Bytes(32, 1)}), false},
    };
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ClientHelloMsg> m;
        // The hello itself must read without error even when the extension's data is bad: the data
        // is kept as it came and decoded only when a getter asks for it.
        ASSERT_EQ(readCH(cat({chHead(), block(ext(c.type, c.data))}), m), IO_OK);
        EXPECT_EQ(runGetter(*m, c.type), c.ok);
    }
}

// Schemes whose first byte is 0x08 are kept the other way round from the older pairs: wire 08 04
// becomes hash 4 and signature 8, while 04 01 stays hash 4 and signature 1. Code that looks at
// `hash` or `signature` relies on this.
TEST(TlsClientHello, SignatureSchemesMapBothWays)
{
    struct Case {
        Bytes wire;
        uint8_t hash, signature;
    } cases[] = {
        {{0x04, 0x01}, 4, 1}, {{0x08, 0x04}, 4, 8}, {{0x06, 0x03}, 6, 3}, {{0x08, 0x07}, 7, 8}, {{0x02, 0x01}, 2, 1},
    };
    Bytes list;
    for (const Case& c : cases)
        list = cat({list, c.wire});
    std::unique_ptr<ClientHelloMsg> m;
    ASSERT_EQ(readCH(cat({chHead(), block(ext(13, cat({be(list.size(), 2), list})))}), m), IO_OK);
    SignatureAlgorithms got;
    ASSERT_TRUE(m->getSupportedSignatureAlgorithms(got));
    ASSERT_EQ(got.size(), std::size(cases));
    // Each entry holds its numbers twice, in `hash` and `signature` and again in `hashValue` and
    // `signatureValue`; the checks keep the two in step and the order as offered.
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got.items[i].hash, cases[i].hash);
        EXPECT_EQ(got.items[i].signature, cases[i].signature);
        EXPECT_EQ(got.items[i].hashValue, cases[i].hash);
        EXPECT_EQ(got.items[i].signatureValue, cases[i].signature);
    }
    // Setting the decoded list writes the same bytes.
    ClientHelloMsg out(nullptr, 0);
    // Writing has to undo the swap, so that hash 4 with signature 8 goes out as 08 04 again.
    out.setSupportedSignatureAlgorithms(got);
    EXPECT_EQ(vecBytes(out.extensions[0].data), cat({be(list.size(), 2), list}));
}

// ---- ClientHello setters

TEST(TlsClientHello, SettersBuildDataAndPlaceExtensions)
{
    // Two rules are under test: an extension keeps the place its first setter call gave it, and a
    // repeated call either replaces the data or leaves it, but adds no second entry.
    ClientHelloMsg m(nullptr, 0);
    // One suite and one compression method are needed for the read-back at the end: the reader
    // refuses a hello in which either list is empty.
    m.addCipherSuite(VarLenInt<2>(0x1301));
    m.addCompressionMethod(VarLenInt<1>(0));
    m.setServerNameIndicationExtension("abc");
    SupportedGroups g;
    g.items = {VarLenInt<2>(23), VarLenInt<2>(24)};
    m.setSupportedEllipticCurvesExtension(g);
    EcPointFormats pf;
    pf.items = {VarLenInt<1>(0)};
    m.setEcPointFormatsExtension(pf);
    m.setPSKExchangeModesExtension();
    m.setPSKExchangeModesExtension();
    m.setSessionTicketExtension();
    m.setEncryptThenMacExtension();
    m.setExtendedMasterSecretExtension();
    m.setExtendedMasterSecretExtension();
    SupportedVersions v;
    v.items = {VarLenInt<2>(0x0304)};
    m.setSupportedVersionsExtension(v);
    RenegotiationInfo ri;
    m.setRenegotiationInfoExtension(ri);
    // A second call replaces data in place: the order stays that of the first.
    g.items = {VarLenInt<2>(25)};
    m.setSupportedEllipticCurvesExtension(g);
    m.setServerNameIndicationExtension("example.org");
    pf.items = {VarLenInt<1>(0), VarLenInt<1>(1)};
    m.setEcPointFormatsExtension(pf);  // add once: the first data stays

    // Expected entries in the order of the first calls. The groups hold only 25 and the name is
    // the longer one, as both were replaced, whereas the point formats still hold the single 0 of
    // the first call. In the name entry 14 is 1 + 2 + 11.
    struct Want {
        uint16_t type;
        Bytes data;
    } want[] = {
        {0, cat({{0, 14, 0, 0, 11}, Bytes{'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'o', 'r', 'g'}})},
        {10, {0, 2, 0, 25}},
        {11, {1, 0}},
        {45, {1, 1}},
        {35, {}},
        {22, {}},
        {23, {}},
        {43, {2, 3, 4}},
        {65281, {0}},
    };
    ASSERT_EQ(m.extensions.size(), std::size(want));
    for (std::size_t i = 0; i < m.extensions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.extensions[i].type, want[i].type);
        // `type` and `typeValue` record the same number in two forms, and a setter has to fill
        // both.
        EXPECT_EQ(m.extensions[i].typeValue.value, want[i].type);
        EXPECT_EQ(vecBytes(m.extensions[i].data), want[i].data);
    }
    ClientHelloMsg sni3(nullptr, 0);
    sni3.setServerNameIndicationExtension("abc");
    EXPECT_EQ(vecBytes(sni3.extensions[0].data), (Bytes{0, 6, 0, 0, 3, 'a', 'b', 'c'}));
    // An empty name empties the data but leaves the entry in the list, so the extension would
    // still be sent, with length zero.
    sni3.setServerNameIndicationExtension("");
    EXPECT_TRUE(sni3.extensions[0].data.empty());

    // What is written reads back to the same message.
    const Bytes wire = written(m);
    std::unique_ptr<ClientHelloMsg> back;
    // Skips the handshake header, one byte of type and three of length, because readCH takes a
    // body.
    ASSERT_EQ(readCH(Bytes(wire.begin() + 4, wire.end()), back), IO_OK);
    EXPECT_EQ(written(*back), wire);
    ASSERT_EQ(back->getSupportedProtocolVersions().size(), 1u);
    // Once supported_versions is present it alone decides: the list holds 0x0304 and not the
    // version field as well.
    EXPECT_EQ(back->getSupportedProtocolVersions()[0].value, 0x0304);
}

TEST(TlsClientHello, RandomAndSessionIdComeFromTheContext)
{
    std::string error;
    MRVctx ctx;
    seedFixed(ctx);
    ClientHelloMsg s(&ctx, 0);
    ASSERT_EQ(s.generateRandom(error), 0);
    ASSERT_EQ(s.setRandomSessionID(error), 0);
    EXPECT_EQ(s.getSessionID().size(), 32u);
    // The two fields come from separate draws; equal bytes would mean that the second draw
    // repeated the first.
    EXPECT_NE(Bytes(s.random.bytes, s.random.bytes + 32), s.getSessionID());
    // Header 4, version 2, random 32, session id 1 + 32, then the empty suite list with its 2
    // length bytes and the empty method list with 1: 74 bytes. No block is counted, as no
    // extension was set.
    EXPECT_EQ(s.getSize(), 4u + 2 + 32 + 1 + 32 + 2 + 1);
    ClientHelloMsg copy(s);
    EXPECT_EQ(written(copy), written(s));
}

// ---- pre_shared_key

std::list<TLS13ResumptionTicket> tickets(std::initializer_list<std::pair<Bytes, uint32_t>> rows, std::time_t at)
{
    // All tickets of one list share the same arrival time; a row supplies only the ticket bytes
    // and its age_add.
    std::list<TLS13ResumptionTicket> out;
    for (const auto& r : rows) {
        TLS13ResumptionTicket t;
        t.ticket.assign(r.first.data(), r.first.size());
        t.ticketAgeAdd.value = r.second;
        t.receivedAt = at;
        out.push_back(t);
    }
    return out;
}

// Builds the binder list in the order given, which has to be the order of the identities, since a
// binder belongs to the identity at the same position.
PSKBinders bindersOf(std::initializer_list<Bytes> rows)
{
    PSKBinders b;
    for (const Bytes& r : rows) {
        PSKBinder one;
        one.assign(r.data(), r.size());
        b.items.push_back(one);
    }
    return b;
}

TEST(TlsClientHello, PreSharedKeyFirstPassObfuscatesAgesAndZeroesBinders)
{
    // A fixed clock is passed in, so the expected ages are constants.
    const std::time_t now = 1700000000;
    // The value sent is the ticket's age in milliseconds plus 777 plus age_add, modulo 2^32. In
    // the first case 5000 + 777 = 5777, and adding 0xFFFFFF00 is the same as taking away 256,
    // which leaves 5521, or 0x1591. A sum kept in more than 32 bits would miss the wrap.
    struct Case {
        const char* name;
        uint32_t ageAdd;
        std::time_t receivedAt;
        uint32_t want;
    } cases[] = {
        {"5 s ago, age_add wraps", 0xFFFFFF00u, now - 5, 0x00001591u},
        {"just now", 0, now, 777},
        {"an hour ago", 1000, now - 3600, 1000 + 3600000 + 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClientHelloMsg m(nullptr, 0);
        m.setPSKExtensionPart1(tickets({{{7, 7, 7}, c.ageAdd}}, c.receivedAt), 32, now);
        PSKIdentities ids;
        PSKBinders bs;
        ASSERT_TRUE(m.getPSKExtension(ids, bs));
        ASSERT_EQ(ids.size(), 1u);
        EXPECT_EQ(vecBytes(ids.items[0].identity), (Bytes{7, 7, 7}));
        EXPECT_EQ(ids.items[0].obfuscatedTicketAge.value, c.want);
        ASSERT_EQ(bs.size(), 1u);
        // The zero bytes hold the place of the real binders, so the hello has its final length
        // before any binder can be computed.
        EXPECT_EQ(vecBytes(bs.items[0]), Bytes(32, 0));
    }
    ClientHelloMsg empty(nullptr, 0);
    // With no tickets the extension is still added, holding just two zero list lengths. A caller
    // without tickets should therefore not make this call if it wants no pre_shared_key in the
    // hello.
    empty.setPSKExtensionPart1({}, 32, now);
    EXPECT_EQ(vecBytes(empty.extensions[0].data), (Bytes{0, 0, 0, 0}));
}

// The second pass may change only the binder bytes and the position of the extension. The binders
// are computed over the hello up to the binder list, so the identities and the lengths must stay
// as the first pass left them.
TEST(TlsClientHello, PreSharedKeySecondPassFillsBindersAndMovesToTheEnd)
{
    const std::time_t now = 1700000000;
    ClientHelloMsg m(nullptr, 0);
    m.addCipherSuite(VarLenInt<2>(0x1302));
    m.addCompressionMethod(VarLenInt<1>(0));
    m.setPSKExchangeModesExtension();
    m.setPSKExtensionPart1(tickets({{{1, 2, 3}, 5}, {{4, 5, 6, 7}, 9}}, now - 1), 48, now);
    // Remembered before the cookie is added, to show later that the second pass itself leaves the
    // length alone.
    const std::size_t length = m.length.value;
    const Bytes identities = [&] {
        const Bytes d = vecBytes(m.extensions[1].data);
        // Cuts off the binder list: 2 bytes of list length and two binders of 1 + 48 each, 100
        // bytes. What stays is the identity part, 2 + (2 + 3 + 4) + (2 + 4 + 4) = 21 bytes.
        return Bytes(d.begin(), d.end() - (2 + 2 * 49));
    }();

    // After a retry the client adds a cookie; the second pass puts the
    // pre_shared_key behind it.
    CookieData cookie;
    cookie.items = {VarLenInt<1>(0xC0), VarLenInt<1>(0x0C)};
    m.setCookieData(cookie);
    const Bytes b1(48, 0x11), b2(48, 0x22);
    // TLS 1.3 requires pre_shared_key to be the last extension. The cookie was appended behind it,
    // so filling the binders also has to move the entry to the end.
    m.setPSKExtensionPart2(bindersOf({b1, b2}));
    ASSERT_EQ(m.extensions.size(), 3u);
    EXPECT_EQ(m.extensions[0].type, EXT_PSK_KEY_EXCHANGE_MODES);
    EXPECT_EQ(m.extensions[1].type, EXT_COOKIE);
    EXPECT_EQ(m.extensions[2].type, EXT_PRE_SHARED_KEY);
    // The cookie costs 4 bytes of type and length, 2 of its own length field and 2 of content.
    // Moving an entry and overwriting its zeroes add nothing.
    EXPECT_EQ(m.length.value, length + 4 + 4);  // only the cookie was added
    PSKIdentities ids;
    PSKBinders bs;
    ASSERT_TRUE(m.getPSKExtension(ids, bs));
    ASSERT_EQ(bs.size(), 2u);
    EXPECT_EQ(vecBytes(bs.items[0]), b1);
    EXPECT_EQ(vecBytes(bs.items[1]), b2);
    const Bytes data = vecBytes(m.extensions[2].data);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + identities.size()), identities);

    // Running it again (new binders after a retry) keeps it last.
    m.setPSKExtensionPart2(bindersOf({b2, b1}));
    ASSERT_TRUE(m.getPSKExtension(ids, bs));
    EXPECT_EQ(vecBytes(bs.items[0]), b2);
    EXPECT_EQ(m.extensions.back().type, EXT_PRE_SHARED_KEY);

    // Binders that do not match the placeholders are refused and nothing
    // changes.
    const Bytes before = written(m);
    // Too few binders, one of the wrong length, and too many. The check has to come before any
    // byte is changed, because the message must afterwards still be written exactly as before.
    for (const PSKBinders& bad :
         {bindersOf({b1}), bindersOf({b1, Bytes(32, 1)}), bindersOf({b1, b2, b1})}) {
        EXPECT_THROW(m.setPSKExtensionPart2(bad), ZirizException);
        EXPECT_EQ(written(m), before);
    }

    // The first pass must have run: without a pre_shared_key entry there are no placeholders to
    // fill, and the call throws.
    ClientHelloMsg none(nullptr, 0);
    try {
        none.setPSKExtensionPart2(bindersOf({b1}));
        ADD_FAILURE() << "no exception";
    } catch (const ZirizException& e) {
        // The text is compared exactly, so rewording the exception breaks this test. It is Polish
        // for "this extension should already be here".
        EXPECT_STREQ(e.what(), "to rozszerzenie juz powinno tu byc");
    }
}

// ---- ServerHello

TEST(TlsServerHello, ReadsVersionsAndExtensions)
{
    // `serverVersion` is the version field as read from the wire, `protocolVersion` the version in
    // force. They differ only when supported_versions holds exactly two bytes; with one or three
    // bytes the message still reads without error and the wire field counts.
    struct Case {
        const char* name;
        Bytes body;
        int disabled;
        uint16_t serverVersion, protocolVersion;
        bool present;
    } cases[] = {
        {"TLS 1.2 without extensions", shHead(0x0303), 0, 0x0303, 0x0303, false},
        {"TLS 1.0 without extensions", shHead(0x0301), 0, 0x0301, 0x0301, false},
        {"TLS 1.3 by supported_versions", cat({shHead(0x0303), block(ext(43, {3, 4}))}), 0, 0x0303, 0x0304, true},
        {"supported_versions of one byte", cat({shHead(0x0303), block(ext(43, {3}))}), 0, 0x0303, 0x0303, true},
        {"supported_versions of three bytes", cat({shHead(0x0303), block(ext(43, {3, 4, 0}))}), 0, 0x0303, 0x0303,
         true},
        {"supported_versions ignored when disabled", cat({shHead(0x0303), block(ext(43, {3, 4}))}), 1, 0x0303, 0x0303,
         false},
        {"empty extension block", cat({shHead(0x0303), {0, 0}}), 0, 0x0303, 0x0303, true},
        {"first of two supported_versions", cat({shHead(0x0303), block(cat({ext(43, {3, 4}), ext(43, {3, 3})}))}), 0,
         0x0303, 0x0304, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ServerHelloMsg> m;
        ASSERT_EQ(readSH(c.body, m, c.disabled), IO_OK);
        EXPECT_EQ(m->serverVersion.value, c.serverVersion);
        EXPECT_EQ(m->protocolVersion.value, c.protocolVersion);
        EXPECT_EQ(m->extensionsPresent, c.present);
        EXPECT_EQ(m->cipherSuite, 0x1301u);
        EXPECT_EQ(m->getSessionID(), (Bytes{9, 9}));
        // With extensions disabled the block is dropped on reading, so only the enabled cases can
        // be written back to the same bytes.
        if (!c.disabled) {
            EXPECT_EQ(written(*m), framed(2, c.body));
        }
        VarLenInt<2> v;
        VarLenInt<2> idx;
        RenegotiationInfo ri;
        CookieData ck;
        // A body without a block, or one whose block was ignored, gives false from these getters
        // and needs no separate check by the caller.
        if (!c.present) {
            EXPECT_FALSE(m->getProtocolVersionExtension(v));
            EXPECT_FALSE(m->getSelectedPSKIdentity(idx));
            EXPECT_FALSE(m->getRenegotiationInfoExtension(ri));
            EXPECT_FALSE(m->getCookieData(ck));
        }
    }
}

TEST(TlsServerHello, RefusesMalformedBodiesAndExtensionData)
{
    // The cut by 2 takes the compression method and half of the suite. In the crossing case the
    // block announces 5 bytes for an extension of 4 + 2, so it ends one byte early. A single byte
    // after the method is the first half of a block length, hence IO_MORE_INPUT.
    struct Case {
        const char* name;
        Bytes body;
        IOStatus want;
    } cases[] = {
        {"session id of 33 bytes", shHead(0x0303, Bytes(33, 0)), IO_OUT_OF_BOUNDS},
        {"cut inside the suite", cut(shHead(), 2), IO_MORE_INPUT},
        {"cut inside the random", Bytes{3, 3, 0}, IO_MORE_INPUT},
        {"one byte after the method", cat({shHead(), {0}}), IO_MORE_INPUT},
        {"extension crosses the block", cat({shHead(), {0, 5}, ext(43, {3, 4})}), IO_DECODE_ERROR},
        {"byte after the block", cat({shHead(), block(ext(43, {3, 4})), {0}}), IO_DECODE_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ServerHelloMsg> m;
        EXPECT_EQ(readSH(c.body, m), c.want);
    }

    // Unlike the ClientHello's list of identities, pre_shared_key here is one two-byte index into
    // that list. Bad data fails in the getter and not while the message is read.
    struct Getter {
        const char* name;
        uint16_t type;
        Bytes data;
        bool ok;
    } getters[] = {
        {"selected identity", 41, {0, 1}, true},
        {"selected identity, three bytes", 41, {0, 1, 0}, false},
        {"selected identity, one byte", 41, {0}, false},
        {"renegotiation info", 65281, {2, 1, 2}, true},
        {"renegotiation info, byte after", 65281, {1, 1, 2}, false},
        {"cookie", 44, {0, 1, 5}, true},
        {"cookie, empty", 44, {0, 0}, false},
        {"cookie, byte after", 44, {0, 1, 5, 5}, false},
        {"version, empty", 43, {}, false},
    };
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.name);
        std::unique_ptr<ServerHelloMsg> m;
        ASSERT_EQ(readSH(cat({shHead(), block(ext(g.type, g.data))}), m), IO_OK);
        // Stays false unless a getter says otherwise; the last branch serves type 43.
        bool ok = false;
        if (g.type == 41) {
            VarLenInt<2> v;
            ok = m->getSelectedPSKIdentity(v);
            if (ok) {
                EXPECT_EQ(v.value, 1);
            }
        } else if (g.type == 65281) {
            RenegotiationInfo v;
            ok = m->getRenegotiationInfoExtension(v);
        } else if (g.type == 44) {
            CookieData v;
            ok = m->getCookieData(v);
        } else {
            VarLenInt<2> v;
            ok = m->getProtocolVersionExtension(v);
        }
        EXPECT_EQ(ok, g.ok);
    }
}

TEST(TlsServerHello, BuildsTheFieldsTheServerSets)
{
    // TLS 1.3 does not appear in the version field: 0x0304 is kept in protocolVersion while 0x0303
    // goes on the wire. Older versions are the same in both.
    struct Case {
        uint16_t version, wire;
    } cases[] = {{0x0304, 0x0303}, {0x0303, 0x0303}, {0x0302, 0x0302}, {0x0301, 0x0301}};
    for (const Case& c : cases) {
        ServerHelloMsg m(nullptr, 0);
        m.setProtocolVersion(VarLenInt<2>(c.version));
        EXPECT_EQ(m.protocolVersion.value, c.version);
        EXPECT_EQ(m.serverVersion.value, c.wire);
    }

    ServerHelloMsg m(nullptr, 0);
    m.setProtocolVersion(TLS_VERSION_34);
    m.setSessionID({1, 2});
    // setSessionID appends to what is there. After {1, 2} and {3} the id is {1, 2, 3}, so setting
    // it twice does not replace it.
    m.setSessionID({3});
    m.setCipherSuite(0x1302);
    m.setCompressionMethod(0);
    // This extension is what tells the reader about TLS 1.3, because the version field written is
    // 0x0303. Without it the read-back below would end with protocolVersion 0x0303.
    m.setProtocolVersionExtension(TLS_VERSION_34);
    m.setSelectedPSKIdentity(VarLenInt<2>(0));
    TLS13KeyShare share;
    share.setDomain(TLSSupportedEllipticCurves(23));
    share.keyExchange.assign(Bytes(65, 4).data(), 65);
    m.setServerKeyShare(share);
    TLS13KeyShare other;
    other.setDomain(TLSSupportedEllipticCurves(24));
    other.keyExchange.assign(Bytes(97, 4).data(), 97);
    m.setServerKeyShare(other);  // replaces in place
    ASSERT_EQ(m.extensions.size(), 3u);
    EXPECT_EQ(m.extensions[2].type, EXT_KEY_SHARE);
    // A server's key share is a single entry without a list length: group 2, key length 2, key 97.
    // The size of the second share also shows that nothing of the first was left behind.
    EXPECT_EQ(m.extensions[2].data.size(), 4u + 97);
    EXPECT_EQ(m.getSessionID(), (Bytes{1, 2, 3}));

    const Bytes wire = written(m);
    std::unique_ptr<ServerHelloMsg> back;
    ASSERT_EQ(readSH(Bytes(wire.begin() + 4, wire.end()), back), IO_OK);
    EXPECT_EQ(back->protocolVersion.value, 0x0304);
    EXPECT_EQ(back->cipherSuite, 0x1302u);
    TLS13KeyShare got;
    ASSERT_TRUE(back->getServerKeyShare(got));
    EXPECT_EQ(got.group, 24);
    EXPECT_EQ(got.keyExchange.size(), 97u);
    // The message carries supported_versions and a key share, as a retry does, but not the special
    // random, and that is what counts.
    EXPECT_FALSE(back->isHelloRetryRequest());
}

TEST(TlsServerHello, HelloRetryRequestFormAndRecognition)
{
    ServerHelloMsg hrr(nullptr, 0);
    hrr.setProtocolVersion(TLS_VERSION_34);
    hrr.setSessionID(Bytes(32, 0x5E));
    hrr.setCipherSuite(0x1301);
    hrr.setProtocolVersionExtension(TLS_VERSION_34);
    TLS13KeyShare group;
    // A retry names the group it wants and sends no key, so the extension holds the two group
    // bytes only.
    group.groupOnly = true;
    group.setDomain(TLSSupportedEllipticCurves(24));
    hrr.setServerKeyShare(group);
    // Version, suite and group are all in place, yet the message is not a retry until
    // setHelloRetryRequest gives it the special random.
    EXPECT_FALSE(hrr.isHelloRetryRequest());
    hrr.setHelloRetryRequest();
    EXPECT_TRUE(hrr.isHelloRetryRequest());
    EXPECT_EQ(vecBytes(hrr.extensions[1].data), (Bytes{0, 24}));

    // Through the factory, as a client receives it.
    const Bytes wire = written(hrr);
    // The random starts after 4 header bytes and 2 version bytes, so it fills bytes 6 to 37.
    EXPECT_EQ(Bytes(wire.begin() + 6, wire.begin() + 38),
              Bytes(Random::HELLO_RETRY_BYTES, Random::HELLO_RETRY_BYTES + 32));
    // HelloRetryRequest has no handshake type of its own. The factory returns a ServerHelloMsg,
    // and a client has to ask isHelloRetryRequest() before treating the message as an answer.
    InputBuffer in(wire.data(), wire.size());
    TLSMsg* raw = nullptr;
    ASSERT_EQ(HandshakeMsg::ReadHandshakeMsg(KEX_NONE, LvHashAlgo(0), nullptr, VarLenInt<2>(0), 0, in, &raw), IO_OK);
    std::unique_ptr<TLSMsg> msg(raw);
    auto* got = dynamic_cast<ServerHelloMsg*>(msg.get());
    ASSERT_NE(got, nullptr);
    EXPECT_TRUE(got->isHelloRetryRequest());
    TLS13KeyShare onlyGroup;
    // Nothing in the data tells the two forms apart, so the caller must set groupOnly before
    // decoding, according to whether the message is a retry.
    onlyGroup.groupOnly = true;
    ASSERT_TRUE(got->getServerKeyShare(onlyGroup));
    EXPECT_EQ(onlyGroup.group, 24);
    // The group alone does not decode as a full share.
    TLS13KeyShare full;
    EXPECT_FALSE(got->getServerKeyShare(full));

    // The special random with another negotiated version is a ServerHello.
    ServerHelloMsg tls12(nullptr, 0);
    tls12.setProtocolVersion(TLS_VERSION_33);
    tls12.setHelloRetryRequest();
    EXPECT_FALSE(tls12.isHelloRetryRequest());

    // A full share read as group-only leaves the key behind: refused.
    ServerHelloMsg sh(nullptr, 0);
    TLS13KeyShare share;
    share.setDomain(TLSSupportedEllipticCurves(23));
    share.keyExchange.assign(Bytes(65, 4).data(), 65);
    sh.setServerKeyShare(share);
    TLS13KeyShare asGroup;
    asGroup.groupOnly = true;
    // Group-only decoding takes 2 of the 69 bytes; the 67 left over make the getter fail, by the
    // same rule of complete use as for the other extensions.
    EXPECT_FALSE(sh.getServerKeyShare(asGroup));
    TLS13KeyShare asFull;
    EXPECT_TRUE(sh.getServerKeyShare(asFull));
}

TEST(TlsHellos, FactoryReadsThemOnlyWhenComplete)
{
    ClientHelloMsg ch(nullptr, 0);
    ch.addCipherSuite(VarLenInt<2>(0x1301));
    ch.addCompressionMethod(VarLenInt<1>(0));
    ch.setPSKExchangeModesExtension();
    ServerHelloMsg sh(nullptr, 0);
    sh.setProtocolVersion(TLS_VERSION_34);
    sh.setProtocolVersionExtension(TLS_VERSION_34);
    // The casts give both pointers one type, without which the braced list could not be iterated.
    for (const HandshakeMsg* m : {static_cast<const HandshakeMsg*>(&ch), static_cast<const HandshakeMsg*>(&sh)}) {
        const Bytes wire = written(*m);
        // Tries each proper prefix, from nothing at all up to one byte short of the message.
        for (std::size_t cut = 0; cut < wire.size(); ++cut) {
            InputBuffer in(wire.data(), cut);
            TLSMsg* raw = nullptr;
            ASSERT_EQ(HandshakeMsg::ReadHandshakeMsg(KEX_NONE, LvHashAlgo(0), nullptr, TLS_VERSION_34, 0, in, &raw),
                      IO_MORE_INPUT);
            // An incomplete message must leave the read position at the start, so that a caller
            // can append the next bytes and try again from the header.
            EXPECT_EQ(in.pos, 0u);
        }
        InputBuffer in(wire.data(), wire.size());
        TLSMsg* raw = nullptr;
        ASSERT_EQ(HandshakeMsg::ReadHandshakeMsg(KEX_NONE, LvHashAlgo(0), nullptr, TLS_VERSION_34, 0, in, &raw), IO_OK);
        std::unique_ptr<TLSMsg> msg(raw);
        // typeid of a reference to a polymorphic object gives its dynamic type, so equality below
        // means that the factory chose the very class that wrote the bytes.
        const TLSMsg& got = *msg;
        EXPECT_EQ(typeid(got), typeid(*m));
        OutputBuffer out;
        msg->write(out);
        EXPECT_EQ(bytesOf(out), wire);
    }
}

// ---- hellos of real peers

// Every getter over a peer's ClientHello; what the peer must have sent.
struct HelloFacts {
    // `tls13` says that the peer offers TLS 1.3, perhaps along with older versions; `psk` says
    // that it tries to resume a session.
    bool tls13;
    bool psk;
};

void checkPeerHello(const ClientHelloMsg& m, const HelloFacts& f)
{
    EXPECT_TRUE(m.extensionsPresent);
    EXPECT_FALSE(m.cipherSuites.empty());
    EXPECT_FALSE(m.compressionMethods.empty());
    SupportedGroups g;
    SignatureAlgorithms s;
    SupportedVersions v;
    CookieData c;
    PSKExchangeModes pm;
    KeyShareList ks;
    RenegotiationInfo ri;
    PSKIdentities ids;
    PSKBinders bs;
    EXPECT_TRUE(m.getSupportedEllipticCurvesExtension(g));
    // No cookie may appear, in a second hello either: a client only echoes a cookie from the
    // retry, and retryFor sends none.
    EXPECT_FALSE(m.getCookieData(c));
    const std::vector<VarLenInt<2>> versions = m.getSupportedProtocolVersions();
    // A failed ASSERT leaves only this function, not the test that called it. Here it keeps the
    // checks below from working on an empty list.
    ASSERT_FALSE(versions.empty());
    bool has13 = false;
    for (const VarLenInt<2>& x : versions)
        has13 = has13 || x == TLS_VERSION_34;
    EXPECT_EQ(has13, f.tls13);
    // A client that stops at TLS 1.2 is expected to send no supported_versions at all, and its
    // versions then come from the version field.
    EXPECT_EQ(m.getSupportedVersionsExtension(v), f.tls13);
    if (f.tls13) {
        EXPECT_TRUE(m.getSupportedSignatureAlgorithms(s));
        EXPECT_FALSE(s.empty());
        EXPECT_TRUE(m.getPSKExchangeModesExtension(pm));
        ASSERT_TRUE(m.getKeyShareExtension(ks));
        EXPECT_FALSE(ks.empty());
        for (const TLS13KeyShare& k : ks.items)
            EXPECT_FALSE(k.keyExchange.empty());
    } else {
        // Renegotiation protection: the extension or the signalling suite.
        bool scsv = false;
        // 0x00FF is no real cipher suite but the signal that stands in for an empty
        // renegotiation_info extension.
        for (const VarLenInt<2>& x : m.cipherSuites)
            scsv = scsv || x.value == 0x00FF;
        EXPECT_TRUE(m.getRenegotiationInfoExtension(ri) || scsv);
    }
    EXPECT_EQ(m.getPSKExtension(ids, bs), f.psk);
    if (f.psk) {
        // The getter accepts unequal counts, so the pairing of identities and binders is checked
        // here.
        EXPECT_EQ(ids.size(), bs.size());
        EXPECT_EQ(m.extensions.back().type, EXT_PRE_SHARED_KEY);
    }
}

// A listener here captures the first hello of a peer's client; `answer`,
// when given, is sent back and the second hello is captured too.
struct Captured {
    // `second` stays null if no answer was sent or no further hello came. `firstWire` holds the
    // message with its four-byte handshake header but without record headers.
    std::unique_ptr<ClientHelloMsg> first, second;
    Bytes firstWire;
};

// Collects records until a whole handshake message is there and decodes it. The result is null if
// a record cannot be read or the message is not a ClientHello, so callers must test it.
std::unique_ptr<ClientHelloMsg> readPeerHello(const Socket& s, Bytes* wire)
{
    Bytes stream;
    // The limit of four records keeps a peer that sends only fragments or other records from
    // holding the test up.
    for (int i = 0; i < 4; ++i) {
        Record r;
        if (!readRecord(s, r))
            return nullptr;
        // A TLS 1.3 client in compatibility mode may send change_cipher_spec before its second
        // hello; it carries no handshake bytes and must not get into the stream.
        if (r.type == CT_CHANGE_CIPHER_SPEC)
            continue;
        EXPECT_EQ(r.type, CT_HANDSHAKE);
        // A hello may be spread over several records, so the bodies are joined before the message
        // is looked for.
        stream.insert(stream.end(), r.body.begin(), r.body.end());
        if (!splitHandshake(stream).empty())
            break;
    }
    InputBuffer in(stream.data(), stream.size());
    TLSMsg* raw = nullptr;
    EXPECT_EQ(HandshakeMsg::ReadHandshakeMsg(KEX_NONE, LvHashAlgo(0), nullptr, VarLenInt<2>(0), 0, in, &raw), IO_OK);
    std::unique_ptr<TLSMsg> msg(raw);
    auto* ch = dynamic_cast<ClientHelloMsg*>(msg.get());
    if (ch == nullptr)
        return nullptr;
    // Ownership passes from msg to out through ch. Without the release both pointers would delete
    // the same object.
    msg.release();
    std::unique_ptr<ClientHelloMsg> out(ch);
    // Written back byte for byte.
    EXPECT_EQ(toHex(written(*out)), toHex(Bytes(stream.begin(), stream.begin() + in.pos)));
    // in.pos is where the factory stopped, so bytes behind the hello are left out.
    if (wire)
        *wire = Bytes(stream.begin(), stream.begin() + in.pos);
    return out;
}

// Runs a client command against a listener here and keeps what it sends. The first "PORT" in the
// command is replaced by the listener's port.
Captured capture(const suitetest::ScratchDir& dir, const std::string& command,
                 const std::function<Bytes(const ClientHelloMsg&)>& answer = nullptr)
{
    Captured c;
    uint16_t port = 0;
    // Listening starts before the client does, so the client cannot be refused for being quicker
    // than the test.
    Socket listener = Socket::listenLoopback(port);
    EXPECT_TRUE(listener.ok());
    std::string line = command;
    const std::size_t at = line.find("PORT");
    if (at != std::string::npos)
        line.replace(at, 4, std::to_string(port));
    // exec replaces the shell with the client, so the process held by `client` is the peer itself
    // and no shell is left between them.
    Process client({"sh", "-c", "exec " + line}, dir.file("client.out"));
    Socket s = listener.accept(10000);
    EXPECT_TRUE(s.ok()) << "no connection from: " << line;
    if (!s.ok())
        return c;
    c.first = readPeerHello(s, &c.firstWire);
    // The answer is built from the first hello, because a retry has to repeat values taken from
    // it.
    if (c.first && answer) {
        s.send(answer(*c.first));
        c.second = readPeerHello(s, nullptr);
    }
    return c;
}

class PeerHelloTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new suitetest::ScratchDir();
        // The keys are made once for the whole suite. If the EC key fails, the RSA key is not
        // tried, and `ready` stays false.
        ready = makeServerKey(*dir, "ec") && makeServerKey(*dir, "rsa");
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override
    {
        // Asked before each test and not in SetUpTestSuite, so that the outcome is recorded for
        // the single test.
        SUITE_NEED(ready, "openssl could not make a server key", "openssl");
    }
    static suitetest::ScratchDir* dir;
    static bool ready;
};
suitetest::ScratchDir* PeerHelloTest::dir = nullptr;
bool PeerHelloTest::ready = false;

TEST_F(PeerHelloTest, ClientHellosOfOpensslAndGnutlsParse)
{
    // A real session for -sess_in: s_client against s_server, keeping the
    // ticket it got.
    const std::string session = dir->file("session.pem");
    {
        // The server lives only in this block and is gone before the captures begin, which need
        // just the session file.
        OpensslServer server(*dir, "ticket", {"-cert", dir->file("ec.crt"), "-key", dir->file("ec.key"), "-tls1_3"});
        ASSERT_NE(server.port, 0);
        std::string out;
        // In TLS 1.3 the ticket arrives after the handshake. The second of sleep holds the
        // client's input open long enough to receive it before Q ends the session; timeout bounds
        // the whole run.
        suitetest::run(*dir,
                       "(sleep 1; echo Q) | timeout 10 openssl s_client -connect 127.0.0.1:" +
                           std::to_string(server.port) + " -tls1_3 -sess_out " + session,
                       out);
    }
    const bool haveSession = !suitetest::readFile(session).empty();

    // `version` is the field in the hello, not the highest version offered: TLS 1.3 clients put
    // 0x0303 there. The older versions need SECLEVEL=0, as OpenSSL may not offer them at its
    // default security level.
    struct Case {
        const char* name;
        std::string command;
        HelloFacts facts;
        uint16_t version;  // legacy_version expected
        bool ticketExtension;
    } cases[] = {
        {"s_client TLS 1.3", "openssl s_client -connect 127.0.0.1:PORT -tls1_3", {true, false}, 0x0303, true},
        {"s_client TLS 1.2", "openssl s_client -connect 127.0.0.1:PORT -tls1_2", {false, false}, 0x0303, true},
        {"s_client TLS 1.1", "openssl s_client -connect 127.0.0.1:PORT -tls1_1 -cipher ALL:@SECLEVEL=0",
         {false, false}, 0x0302, true},
        {"s_client TLS 1.0", "openssl s_client -connect 127.0.0.1:PORT -tls1 -cipher ALL:@SECLEVEL=0", {false, false},
         0x0301, true},
        {"s_client any version", "openssl s_client -connect 127.0.0.1:PORT -cipher ALL:@SECLEVEL=0", {true, false},
         0x0303, true},
        {"s_client resuming with a PSK", "openssl s_client -connect 127.0.0.1:PORT -tls1_3 -sess_in " + session,
         {true, true}, 0x0303, true},
        {"gnutls-cli default", "gnutls-cli --insecure -p PORT 127.0.0.1", {true, false}, 0x0303, true},
        {"gnutls-cli TLS 1.2", "gnutls-cli --insecure --priority NORMAL:-VERS-ALL:+VERS-TLS1.2 -p PORT 127.0.0.1",
         {false, false}, 0x0303, true},
        {"gnutls-cli TLS 1.0", "gnutls-cli --insecure --priority NORMAL:-VERS-ALL:+VERS-TLS1.0 -p PORT 127.0.0.1",
         {false, false}, 0x0301, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a saved session only the resuming case is lost: the failure is recorded and the
        // loop goes on with the others.
        if (c.facts.psk && !haveSession) {
            ADD_FAILURE() << "s_client kept no session";
            continue;
        }
        const Captured got = capture(*dir, c.command);
        ASSERT_TRUE(got.first);
        EXPECT_EQ(got.first->clientVersion.value, c.version);
        checkPeerHello(*got.first, c.facts);
        EXPECT_EQ(got.first->getExtensionFromClientHelloExtensionList(EXT_SESSION_TICKET) != nullptr, c.ticketExtension);
        // The same message read from its body alone, with extensions
        // disabled: the block is framed and dropped.
        std::unique_ptr<ClientHelloMsg> plain;
        // Drops the handshake header, since readCH starts at the version field.
        const Bytes body(got.firstWire.begin() + 4, got.firstWire.end());
        ASSERT_EQ(readCH(body, plain, 1), IO_OK);
        EXPECT_FALSE(plain->extensionsPresent);
        // The suites come before the block, so ignoring the extensions must not change them.
        EXPECT_EQ(plain->cipherSuites.size(), got.first->cipherSuites.size());
    }
}

// Our HelloRetryRequest, asking for another group; the peer's second hello
// must carry a share of it.
Bytes retryFor(const ClientHelloMsg& ch, uint16_t group)
{
    ServerHelloMsg hrr(nullptr, 0);
    hrr.setProtocolVersion(TLS_VERSION_34);
    // A TLS 1.3 client compares the echoed session id with its own and gives up if they differ.
    hrr.setSessionID(ch.getSessionID());
    // The suite must be one that the client offered, so the first of its list is taken.
    hrr.setCipherSuite(ch.cipherSuites.front().value);
    hrr.setProtocolVersionExtension(TLS_VERSION_34);
    TLS13KeyShare share;
    share.groupOnly = true;
    share.setDomain(TLSSupportedEllipticCurves(group));
    hrr.setServerKeyShare(share);
    hrr.setHelloRetryRequest();
    // Nothing is encrypted yet at this point, so the retry goes out as a plain handshake record.
    return plainRecord(CT_HANDSHAKE, 0x0303, written(hrr));
}

TEST_F(PeerHelloTest, SecondHellosAfterOurRetryParse)
{
    // `group` is the one the retry asks for. In the s_client case P-384 stands second in -groups,
    // so the client supports it and can answer the retry with a share of it.
    struct Case {
        const char* name;
        const char* command;
        uint16_t group;
    } cases[] = {
        {"s_client asked for P-384", "openssl s_client -connect 127.0.0.1:PORT -tls1_3 -groups X25519:P-384", 24},
        {"gnutls-cli asked for P-256", "gnutls-cli --insecure -p PORT 127.0.0.1", 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Captured got = capture(*dir, c.command, [&](const ClientHelloMsg& ch) { return retryFor(ch, c.group); });
        ASSERT_TRUE(got.first);
        ASSERT_TRUE(got.second) << "no second hello";
        checkPeerHello(*got.second, {true, false});
        KeyShareList ks;
        ASSERT_TRUE(got.second->getKeyShareExtension(ks));
        // After a retry the client must replace its shares by a single one of the requested group.
        ASSERT_EQ(ks.size(), 1u);
        EXPECT_EQ(ks.items[0].group, c.group);
        // The second hello belongs to the same handshake, so the client must repeat its session id
        // and its random unchanged.
        EXPECT_EQ(got.second->getSessionID(), got.first->getSessionID());
        EXPECT_EQ(Bytes(got.second->random.bytes, got.second->random.bytes + 32),
                  Bytes(got.first->random.bytes, got.first->random.bytes + 32));
    }
}

// Our ClientHello for one version, with a share for TLS 1.3.
Bytes ourHello(MRVctx& ctx, uint16_t version, TLS13KeyShare* share)
{
    // Builds a hello that one server can answer in any of the four versions tested. `share` is
    // used only for 0x0304 and must then hold a generated key.
    ClientHelloMsg ch(&ctx, 0);
    std::string error;
    EXPECT_EQ(ch.generateRandom(error), 0);
    EXPECT_EQ(ch.setRandomSessionID(error), 0);
    // TLS 1.3 is announced by supported_versions alone; the version field stays at 0x0303.
    ch.clientVersion = VarLenInt<2>(version == 0x0304 ? 0x0303 : version);
    // One list serves all versions. 0x1301 and 0x1302 are for TLS 1.3 only, while 0xC013 and
    // 0x002F are the ones that a server with an RSA key can still choose in TLS 1.0 and 1.1.
    for (uint16_t suite : {0x1301, 0x1302, 0xC02B, 0xC02C, 0xC023, 0xC02F, 0xC013, 0x002F})
        ch.addCipherSuite(VarLenInt<2>(suite));
    ch.addCompressionMethod(VarLenInt<1>(0));
    ch.setServerNameIndicationExtension("localhost");
    SupportedGroups groups;
    // Group 23 is also the group of the share, so a TLS 1.3 server can answer at once, without a
    // retry.
    groups.items = {VarLenInt<2>(23), VarLenInt<2>(24)};
    ch.setSupportedEllipticCurvesExtension(groups);
    EcPointFormats formats;
    formats.items = {VarLenInt<1>(0)};
    ch.setEcPointFormatsExtension(formats);
    SignatureAlgorithms schemes;
    // Each scheme is split into its two wire bytes; uint8_t(v) keeps the low one, so 0x0804 is
    // passed as 08 and 04.
    for (uint16_t v : {0x0403, 0x0804, 0x0401, 0x0503})
        schemes.items.push_back(SignatureAndHashAlgorithm::fromWire(uint8_t(v >> 8), uint8_t(v)));
    ch.setSupportedSignatureAlgorithms(schemes);
    RenegotiationInfo reneg;
    ch.setRenegotiationInfoExtension(reneg);
    // The older versions are sent without these extensions, which leaves the version field to
    // decide what the server negotiates.
    if (version == 0x0304) {
        SupportedVersions versions;
        versions.items = {TLS_VERSION_34, TLS_VERSION_33};
        ch.setSupportedVersionsExtension(versions);
        ch.setPSKExchangeModesExtension();
        KeyShareList shares;
        shares.items.push_back(*share);
        ch.setKeyShareExtension(shares);
    }
    // The record header says 0x0301, the customary value for a first ClientHello, whatever version
    // the hello itself offers.
    return plainRecord(CT_HANDSHAKE, 0x0301, written(ch));
}

// The peer's ServerHello as our client reads it.
void checkServerHello(const Bytes& stream, uint16_t version)
{
    // Only the first message is looked at; older versions may send the certificate and more behind
    // it in the same stream.
    const std::vector<Bytes> msgs = splitHandshake(stream);
    ASSERT_FALSE(msgs.empty()) << "no handshake message came back";
    InputBuffer in(msgs[0].data(), msgs[0].size());
    TLSMsg* raw = nullptr;
    ASSERT_EQ(HandshakeMsg::ReadHandshakeMsg(KEX_NONE, LvHashAlgo(0), nullptr, VarLenInt<2>(0), 0, in, &raw), IO_OK);
    std::unique_ptr<TLSMsg> msg(raw);
    auto* sh = dynamic_cast<ServerHelloMsg*>(msg.get());
    ASSERT_NE(sh, nullptr);
    EXPECT_EQ(toHex(written(*sh)), toHex(msgs[0]));
    EXPECT_EQ(sh->protocolVersion.value, version);
    EXPECT_FALSE(sh->isHelloRetryRequest());
    VarLenInt<2> v;
    // The extension has to be there for TLS 1.3 and has to be absent for older versions, and the
    // same goes for the key share below.
    EXPECT_EQ(sh->getProtocolVersionExtension(v), version == 0x0304);
    TLS13KeyShare share;
    EXPECT_EQ(sh->getServerKeyShare(share), version == 0x0304);
    if (version == 0x0304) {
        // The server must answer in the group of the offered share; 65 bytes are an uncompressed
        // P-256 point.
        EXPECT_EQ(share.group, 23);
        EXPECT_EQ(share.keyExchange.size(), 65u);
        EXPECT_TRUE(sh->cipherSuite == 0x1301 || sh->cipherSuite == 0x1302);
    } else {
        RenegotiationInfo ri;
        EXPECT_TRUE(sh->getRenegotiationInfoExtension(ri));
    }
}

// Sends our hello, returns the handshake bytes of the first records back.
Bytes helloExchange(uint16_t port, const Bytes& hello)
{
    // A failed connection or send returns no bytes, which checkServerHello then reports as a
    // missing handshake message.
    Socket s = Socket::connectLoopback(port);
    if (!s.ok() || !s.send(hello))
        return {};
    Bytes stream;
    // Stops as soon as one message is complete, which for TLS 1.3 comes before the encrypted
    // records. The handshake is left unfinished when the socket closes.
    for (int i = 0; i < 4 && splitHandshake(stream).empty(); ++i) {
        Record r;
        // An alert ends the loop as well, so a server that refuses the hello shows up as an empty
        // answer.
        if (!readRecord(s, r) || r.type != CT_HANDSHAKE)
            break;
        stream.insert(stream.end(), r.body.begin(), r.body.end());
    }
    return stream;
}

TEST_F(PeerHelloTest, OpensslServerHellosToOurHellos)
{
    for (uint16_t version : {0x0301, 0x0302, 0x0303, 0x0304}) {
        SCOPED_TRACE(version);
        // A fresh server for each version, with an RSA key and the security level lowered so that
        // TLS 1.0 and 1.1 are accepted.
        OpensslServer server(*dir, "sh",
                             {"-cert", dir->file("rsa.crt"), "-key", dir->file("rsa.key"), "-cipher", "ALL:@SECLEVEL=0"});
        ASSERT_NE(server.port, 0);
        MRVctx ctx;
        // The cast keeps the low byte, 1 to 4, so each version runs from a seed of its own.
        seedFixed(ctx, static_cast<unsigned char>(version));
        TLS13KeyShare share;
        share.setDomain(TLSSupportedEllipticCurves(23));
        TLS13EcDhe kx(TLS_END_CLIENT, &ctx);
        // Fills `share` with the public key, so it must come before ourHello copies the share into
        // the hello. No secret is derived, since only the ServerHello is read.
        ASSERT_EQ(kx.generateExchangeKey(&share), IO_OK);
        checkServerHello(helloExchange(server.port, ourHello(ctx, version, &share)), version);
    }
}

// gnutls-serv binds every address: it runs in a network namespace of its
// own, with only the loopback interface up, in a child process that also
// sends our hellos and keeps what came back.
TEST_F(PeerHelloTest, GnutlsServerHellosToOurHellos)
{
    SUITE_NEED_PROGRAM("gnutls-serv", "gnutls-bin");
    TLS_NEED_LOOPBACK_NAMESPACE();
    const uint16_t versions[] = {0x0301, 0x0302, 0x0303, 0x0304};
    // The hellos are built before the fork, so a failed expectation inside ourHello is recorded in
    // this process and not lost in the child.
    std::vector<Bytes> hellos;
    MRVctx ctx;
    seedFixed(ctx, 77);
    TLS13KeyShare share;
    share.setDomain(TLSSupportedEllipticCurves(23));
    TLS13EcDhe kx(TLS_END_CLIENT, &ctx);
    ASSERT_EQ(kx.generateExchangeKey(&share), IO_OK);
    for (uint16_t v : versions)
        hellos.push_back(ourHello(ctx, v, &share));

    // The child shares no memory with this process after the fork; this file brings the answers
    // back.
    const std::string result = dir->file("gnutls-answers");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int code = 0;
        // The exit code is the child's only report: 3 means that no namespace could be made, 4
        // that its loopback interface did not come up.
        if (::unshare(CLONE_NEWNET) != 0) {
            code = 3;
        } else if (std::system("ip link set lo up >/dev/null 2>&1") != 0) {
            code = 4;
        } else {
            // In the fresh namespace nothing else can hold the port.
            Process serv({"gnutls-serv", "-p", "5556", "--priority", "NORMAL:+VERS-TLS1.0:+VERS-TLS1.1",
                          "--x509certfile", dir->file("rsa.crt"), "--x509keyfile", dir->file("rsa.key")},
                         dir->file("gnutls-serv.out"));
            // The stream and the server both end with this block, before _exit, which runs no
            // destructors and would lose bytes still in the stream's buffer.
            std::ofstream out(result, std::ios::binary);
            for (const Bytes& h : hellos) {
                const Bytes back = helloExchange(5556, h);
                // Each answer is stored as a four-byte length in the machine's own byte order and
                // then its bytes. A missing answer is stored as length 0, so the later ones still
                // line up with their versions.
                const uint32_t n = static_cast<uint32_t>(back.size());
                out.write(reinterpret_cast<const char*>(&n), 4);
                out.write(reinterpret_cast<const char*>(back.data()), n);
            }
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this comes before WEXITSTATUS is used.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "3 or 4: the network namespace could not be made this time";
    const Bytes all = suitetest::readFile(result);
    std::size_t p = 0;
    for (uint16_t v : versions) {
        SCOPED_TRACE(v);
        // The length field must lie fully inside the file before it is copied, and the check after
        // the copy does the same for the answer. A short file then fails the test instead of being
        // read past its end.
        ASSERT_LE(p + 4, all.size());
        uint32_t n;
        // memcpy, because the length may start at any offset and need not be aligned for a
        // uint32_t.
        std::memcpy(&n, all.data() + p, 4);
        ASSERT_LE(p + 4 + n, all.size());
        checkServerHello(Bytes(all.begin() + p + 4, all.begin() + p + 4 + n), v);
        p += 4 + n;
    }
}

}  // namespace
