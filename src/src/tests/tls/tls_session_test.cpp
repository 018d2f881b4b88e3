// Session parameters: the byte-exact resumption form of TLS 1.2 and TLS 1.3
// sessions, its refusals, peer chains against libcrypto's certificates, the
// ticket list and the wiping of secrets.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "libut/ZirizException.h"
#include "src/src/tls/sessioncache.h"
#include "src/src/tls/sessionparameters.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the output buffer's contents into a plain vector, so that gtest compares by value and
// prints the bytes when a wire image differs.
Bytes bytesOf(const OutputBuffer& o) { return Bytes(o.data.begin(), o.data.end()); }

// Ascending rather than constant bytes, so a field that is shifted, reversed or cut shows up in a
// comparison: filled(48, 0xA0) runs from 0xA0 to 0xCF. The cast wraps modulo 256 if v + i passes
// 0xFF.
Bytes filled(std::size_t n, unsigned char v)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(v + i);
    return b;
}

// A self-signed EC certificate from libcrypto, DER.
Bytes makeCertificate(const char* cn)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 7);
    X509_gmtime_adj(X509_getm_notBefore(x), 0);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    // Takes its own reference to the key, which is why both x and key are freed below. The subject
    // name fetched next is different: it belongs to x and must not be freed.
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_sign(x, key, EVP_sha256());
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself and returns its length. The
    // buffer therefore has to go back through OPENSSL_free once it is copied.
    const int n = i2d_X509(x, &der);
    Bytes out(der, der + n);
    OPENSSL_free(der);
    X509_free(x);
    EVP_PKEY_free(key);
    return out;
}

void fillTls12(SessionParameters& s)
{
    s.version = TLS_VERSION_33;
    s.cipherSuite = 0xC02F;
    const Bytes ms = filled(48, 0xA0);
    s.setMasterSecret(ms.data(), ms.size());
}

// Adds one ticket with recognisable contents: the PSK counts up from 0x10, the ticket from 0x40,
// and the age-add 0x01020304 has four different bytes so that its order on the wire can be
// checked. The lifetime is in seconds, counted from receivedAt.
void addTicket(SessionParameters& s, std::size_t pskLength, std::size_t ticketLength, uint32_t lifetime,
               std::time_t receivedAt)
{
    TicketPsk psk;
    const Bytes p = filled(pskLength, 0x10);
    psk.assign(p.data(), p.size());
    TicketBytes ticket;
    const Bytes t = filled(ticketLength, 0x40);
    ticket.assign(t.data(), t.size());
    s.addResumptionTicket(psk, ticket, VarLenInt<4>(lifetime), VarLenInt<4>(0x01020304), receivedAt);
}

// The default receivedAt is evaluated at each call, so a session filled without it holds a ticket
// that is fresh for 7200 s and passes the expiry check when read back.
void fillTls13(SessionParameters& s, TLSCipherSuite suite = 0x1301, std::size_t pskLength = 32,
               std::time_t receivedAt = std::time(nullptr))
{
    s.version = TLS_VERSION_34;
    s.cipherSuite = suite;
    s.namedGroup = TLSSupportedEllipticCurves(23);
    addTicket(s, pskLength, 96, 7200, receivedAt);
}

TEST(TlsSessionForm, Tls12IsFiftyFourBytesAndReadsBack)
{
    SessionParameters s;
    fillTls12(s);
    OutputBuffer out;
    ASSERT_EQ(IO_OK, s.write(out));
    // Version as major and minor byte, then the suite low byte first (0xC02F becomes 2F C0), then
    // two zero bytes. With the 48-byte master secret that makes 6 + 48 = 54.
    Bytes expected = {0x03, 0x03, 0x2F, 0xC0, 0x00, 0x00};
    const Bytes ms = filled(48, 0xA0);
    expected.insert(expected.end(), ms.begin(), ms.end());
    EXPECT_EQ(expected, bytesOf(out));

    SessionParameters back;
    InputBuffer in(out.data.data(), out.size());
    ASSERT_EQ(IO_OK, back.read(in));
    EXPECT_EQ(TLS_VERSION_33, back.version);
    EXPECT_EQ(0xC02Fu, back.cipherSuite);
    EXPECT_EQ(0, std::memcmp(ms.data(), back.masterSecret, 48));
    EXPECT_TRUE(back.cryptoParamCompare(s));

    // Every truncation is "more input".
    for (std::size_t n : {0, 1, 5, 40, 53}) {
        // A fresh object for each length, so nothing read from a longer prefix can carry over. The
        // longest prefix, 53, is one byte short; at 54 a session without certificates is complete.
        SessionParameters t;
        InputBuffer part(out.data.data(), n);
        EXPECT_EQ(IO_MORE_INPUT, t.read(part)) << n;
    }
}

TEST(TlsSessionForm, Tls13IsTwoHundredTwoBytesAndReadsBack)
{
    SessionParameters s;
    // Ten seconds back, so the time read back cannot be mistaken for the moment of reading, while
    // the ticket is still far inside its 7200 s.
    const std::time_t when = std::time(nullptr) - 10;
    fillTls13(s, 0x1301, 32, when);
    OutputBuffer out;
    ASSERT_EQ(IO_OK, s.write(out));
    // 54 bytes laid out as in TLS 1.2, group 1, PSK length 1, PSK 32, ticket length 2, ticket 96,
    // age-add 4, lifetime 4, time of receipt 8: 202 in all. Tests below patch this image by
    // offset, so a change of layout must be carried over to them.
    ASSERT_EQ(202u, out.size());
    Bytes expected = {0x03, 0x04, 0x01, 0x13, 0x00, 0x00};
    // fillTls13 sets no master secret, yet its 48-byte place is still present and holds 0x77,
    // which keeps the group byte at offset 54.
    expected.insert(expected.end(), 48, 0x77);
    expected.push_back(23);
    expected.push_back(32);
    const Bytes psk = filled(32, 0x10), ticket = filled(96, 0x40);
    expected.insert(expected.end(), psk.begin(), psk.end());
    expected.push_back(0);
    expected.push_back(96);
    expected.insert(expected.end(), ticket.begin(), ticket.end());
    // Age-add comes before lifetime, both high byte first: 0x00001C20 is 7200.
    expected.insert(expected.end(), {1, 2, 3, 4, 0, 0, 0x1C, 0x20});
    // The time of receipt is the one multi-byte field after the suite that is stored low byte
    // first, always in eight bytes whatever the width of time_t.
    for (int i = 0; i < 8; ++i)
        expected.push_back(static_cast<unsigned char>(static_cast<uint64_t>(when) >> (8 * i)));
    EXPECT_EQ(expected, bytesOf(out));

    SessionParameters back;
    InputBuffer in(out.data.data(), out.size());
    ASSERT_EQ(IO_OK, back.read(in));
    ASSERT_EQ(1u, back.resumptionTickets.size());
    const TLS13ResumptionTicket& t = back.resumptionTickets.front();
    EXPECT_EQ(Bytes(t.psk.bytes(), t.psk.bytes() + t.psk.size()), psk);
    EXPECT_EQ(Bytes(t.ticket.bytes(), t.ticket.bytes() + t.ticket.size()), ticket);
    EXPECT_EQ(7200u, t.ticketLifetime.value);
    EXPECT_EQ(0x01020304u, t.ticketAgeAdd.value);
    EXPECT_EQ(when, t.receivedAt);
    EXPECT_TRUE(back.cryptoParamCompare(s));

    for (std::size_t n : {54, 55, 56, 100, 201}) {
        // The prefixes stop before the group (54), before the PSK length (55), before the PSK
        // (56), inside the ticket (100) and one byte before the end (201). Unlike in TLS 1.2, 54
        // bytes are not a whole session here.
        SessionParameters p;
        InputBuffer part(out.data.data(), n);
        EXPECT_EQ(IO_MORE_INPUT, p.read(part)) << n;
    }
}

TEST(TlsSessionForm, Tls13Refusals)
{
    struct Case {
        const char* what;
        TLSCipherSuite suite;
        std::size_t pskLength;
        std::time_t receivedAt;
        int groupByte;  // -1: keep
        IOStatus expected;
    };
    const std::time_t now = std::time(nullptr);
    // In the expired case the age equals the lifetime, 7200 s, so a ticket is already refused at
    // exactly its lifetime. The 31-byte PSK is out of bounds as a length, whereas 32 bytes with
    // 0x1302 is an allowed length that does not suit the suite, hence the different status.
    const Case cases[] = {
        {"expired ticket", 0x1301, 32, now - 7200, -1, IO_INTERNAL_ERROR},
        {"SHA-384 suite, 32-byte PSK", 0x1302, 32, now, -1, IO_INTERNAL_ERROR},
        {"SHA-384 suite, 48-byte PSK", 0x1302, 48, now, -1, IO_OK},
        {"31-byte PSK", 0x1302, 31, now, -1, IO_OUT_OF_BOUNDS},
        {"group 29", 0x1301, 32, now, 29, IO_INTERNAL_ERROR},
        {"group 25", 0x1301, 32, now, 25, IO_OK},
        {"TLS 1.2 suite number", 0xC02F, 32, now, -1, IO_INTERNAL_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionParameters s;
        s.version = TLS_VERSION_34;
        s.cipherSuite = c.suite;
        // A PSK below 32 bytes is first written at 32 and then shortened in the written bytes, so
        // the short length is met by read() alone.
        std::size_t psk = c.pskLength < 32 ? 32 : c.pskLength;
        addTicket(s, psk, 96, 7200, c.receivedAt);
        OutputBuffer out;
        // Writing succeeds for every case, even the expired ticket and the unsuitable suite: these
        // refusals belong to read().
        ASSERT_EQ(IO_OK, s.write(out));
        if (c.pskLength < 32) {
            // Shorten the PSK on the wire.
            out.data[55] = static_cast<unsigned char>(c.pskLength);
            // Offset 55 holds the PSK length and 56 the first PSK byte. Removing one byte along
            // with the lowered length keeps the later fields aligned, so only the length can be at
            // fault.
            out.data.erase(out.data.begin() + 56);
        }
        if (c.groupByte >= 0)
            out.data[54] = static_cast<unsigned char>(c.groupByte);
        SessionParameters back;
        InputBuffer in(out.data.data(), out.size());
        EXPECT_EQ(c.expected, back.read(in));
    }
    // An empty ticket on the wire is out of bounds.
    SessionParameters s;
    fillTls13(s);
    OutputBuffer out;
    ASSERT_EQ(IO_OK, s.write(out));
    // 88 = 54 + group 1 + PSK length 1 + PSK 32, which cuts just before the ticket length. The two
    // zeros make that length 0, and the 16 bytes after it stand in for age-add, lifetime and time
    // (4 + 4 + 8), so the input is not merely too short.
    Bytes cut(out.data.begin(), out.data.begin() + 88);
    cut.push_back(0);
    cut.push_back(0);
    cut.insert(cut.end(), 16, 0);
    SessionParameters back;
    InputBuffer in(cut.data(), cut.size());
    EXPECT_EQ(IO_OUT_OF_BOUNDS, back.read(in));
}

TEST(TlsSessionForm, PeerChainRoundTripsAsDer)
{
    const Bytes a = makeCertificate("leaf"), b = makeCertificate("ca");
    SessionParameters s;
    fillTls12(s);
    for (const Bytes* der : {&a, &b}) {
        SignedCertificate* c = asnAddNewElement<SignedCertificate>(s.peerCertificates.list());
        ASSERT_EQ(static_cast<long>(der->size()),
                  c->readFromBuff(reinterpret_cast<const char*>(der->data()), static_cast<long>(der->size()), 0));
    }
    OutputBuffer out;
    ASSERT_EQ(IO_OK, s.write(out));
    // The certificates follow the 54 fixed bytes back to back, with no count or length in front;
    // each one's own DER header marks where it ends.
    Bytes expected(out.data.begin(), out.data.begin() + 54);
    expected.insert(expected.end(), a.begin(), a.end());
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(expected, bytesOf(out));

    SessionParameters back;
    InputBuffer in(out.data.data(), out.size());
    ASSERT_EQ(IO_OK, back.read(in));
    ASSERT_EQ(2, back.peerCertificates.GetCount());

    // A copy and a resumed session carry deep copies of the chain.
    SessionParameters copy(back);
    SessionParameters resumed;
    resumed.resume(&copy);
    OutputBuffer again;
    ASSERT_EQ(IO_OK, resumed.write(again));
    EXPECT_EQ(bytesOf(out), bytesOf(again));
    EXPECT_EQ(2, copy.peerCertificates.GetCount());

    // Resuming from a session that is not kept takes its chain over, the same
    // certificates in the same order, and leaves it without them.
    SessionParameters taken;
    // An existing entry in the target's chain must be replaced, not added to: if it survived, the
    // bytes compared below would differ.
    taken.peerCertificates.list().AddTail(new SignedCertificate());
    taken.resume(std::move(copy));
    OutputBuffer moved;
    ASSERT_EQ(IO_OK, taken.write(moved));
    EXPECT_EQ(bytesOf(out), bytesOf(moved));
    EXPECT_EQ(0, copy.peerCertificates.GetCount());

    // The chain read back decodes, on demand, to the same certificates.
    SessionParameters decoded;
    InputBuffer in3(out.data.data(), out.size());
    ASSERT_EQ(IO_OK, decoded.read(in3));
    ASSERT_EQ(2, decoded.peerCertificates.list().GetCount());
    OutputBuffer reencoded;
    ASSERT_TRUE(decoded.peerCertificates.writeDer(reencoded));
    EXPECT_EQ(Bytes(expected.begin() + 54, expected.end()), bytesOf(reencoded));
}

// The certificate bytes of a stored session must be whole DER SEQUENCEs;
// anything else is refused when the session is read, with no chain kept.
TEST(TlsSessionForm, StoredChainFramingRefusals)
{
    SessionParameters s;
    fillTls12(s);
    OutputBuffer head;
    ASSERT_EQ(IO_OK, s.write(head));
    const Bytes cert = makeCertificate("leaf");
    struct Case {
        const char* what;
        Bytes tail;
    };
    // One byte short of what its header announces. In the certificate part this gives
    // IO_INTERNAL_ERROR, not the IO_MORE_INPUT that a cut in the fixed part gives.
    Bytes cut(cert.begin(), cert.end() - 1);
    Bytes trailing = cert;
    trailing.insert(trailing.end(), {0x30, 0x03, 0x02, 0x01});
    // The trailing element claims three content bytes and has two. The four-byte length encodes a
    // complete one-byte element and is still refused, so the limit is on the form of the length,
    // not its value.
    const Case cases[] = {
        {"truncated certificate", cut},
        {"trailing partial element", trailing},
        {"not a SEQUENCE", {0x04, 0x01, 0x00}},
        {"indefinite length", {0x30, 0x80, 0x00, 0x00}},
        {"four length bytes", {0x30, 0x84, 0x00, 0x00, 0x00, 0x01, 0x00}},
        {"lone tag", {0x30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes wire = bytesOf(head);
        wire.insert(wire.end(), c.tail.begin(), c.tail.end());
        SessionParameters back;
        InputBuffer in(wire.data(), wire.size());
        EXPECT_EQ(IO_INTERNAL_ERROR, back.read(in));
        EXPECT_EQ(0, back.peerCertificates.GetCount());
    }
}

// A stored chain travels through copies and resumptions as the same bytes
// without being decoded: a well-framed element that is no certificate comes
// out of a copy intact, and fails only when the certificates are asked for,
// with an exception and an empty chain.
TEST(TlsSessionForm, StoredChainDecodedOnlyWhenAsked)
{
    SessionParameters s;
    fillTls12(s);
    OutputBuffer head;
    ASSERT_EQ(IO_OK, s.write(head));
    Bytes wire = bytesOf(head);
    const Bytes cert = makeCertificate("leaf");
    wire.insert(wire.end(), cert.begin(), cert.end());
    // A SEQUENCE holding the INTEGER 5: its framing is right, so read() accepts it and counts it
    // as a second element, though it cannot decode as a certificate.
    wire.insert(wire.end(), {0x30, 0x03, 0x02, 0x01, 0x05});

    SessionParameters back;
    InputBuffer in(wire.data(), wire.size());
    ASSERT_EQ(IO_OK, back.read(in));
    EXPECT_EQ(2, back.peerCertificates.GetCount());
    SessionParameters copy(back);
    SessionParameters resumed;
    resumed.resume(&copy);
    SessionParameters taken;
    taken.resume(std::move(resumed));
    EXPECT_EQ(0, resumed.peerCertificates.GetCount());
    for (const SessionParameters* p : {&back, &copy, &taken}) {
        OutputBuffer again;
        ASSERT_EQ(IO_OK, p->write(again));
        EXPECT_EQ(wire, bytesOf(again));
    }
    // list() is what triggers decoding. One bad element discards the whole chain, including the
    // valid certificate in front of it.
    EXPECT_THROW(taken.peerCertificates.list(), ZirizException);
    EXPECT_EQ(0, taken.peerCertificates.GetCount());
    // The copies keep their own undecoded form.
    EXPECT_EQ(2, copy.peerCertificates.GetCount());
}

// The server's cache keeps a decoded chain in its shared DER form: each entry
// found decodes to the certificates stored, and a change to a found copy's
// chain leaves the entry alone.
TEST(TlsSessionForm, CachedChainSharedAndIntact)
{
    const Bytes a = makeCertificate("client"), b = makeCertificate("ca");
    SessionParameters s;
    fillTls12(s);
    for (const Bytes* der : {&a, &b}) {
        SignedCertificate* c = asnAddNewElement<SignedCertificate>(s.peerCertificates.list());
        ASSERT_EQ(static_cast<long>(der->size()),
                  c->readFromBuff(reinterpret_cast<const char*>(der->data()), static_cast<long>(der->size()), 0));
    }
    Bytes chain = a;
    chain.insert(chain.end(), b.begin(), b.end());
    SessionCache cache;
    const CacheKey id(32, 0x5A);
    cache.add(id, s);
    // The second round is the real check: the first ends by deleting a certificate from its found
    // copy, and the entry must still yield both.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<SessionParameters> found = cache.find(id);
        ASSERT_NE(found, nullptr);
        ASSERT_EQ(2, found->peerCertificates.list().GetCount());
        OutputBuffer der;
        ASSERT_TRUE(found->peerCertificates.writeDer(der));
        EXPECT_EQ(chain, bytesOf(der));
        found->peerCertificates.list().DeleteTail();
    }
    // The session given to the cache keeps its own decoded chain.
    EXPECT_EQ(2, s.peerCertificates.list().GetCount());
}

TEST(TlsSessionRules, SignatureAlgorithmByTableAndComparison)
{
    SessionParameters s;
    // -1 is the answer for suites without an algorithm in the table, among them the TLS 1.3 suite
    // and 0.
    const std::pair<TLSCipherSuite, int> table[] = {
        {0x002F, 1}, {0xFF33, 1}, {0xC030, 1}, {0xC02B, 3}, {0xC024, 3}, {0x009C, -1}, {0x1301, -1}, {0, -1}};
    for (const auto& row : table) {
        s.cipherSuite = row.first;
        EXPECT_EQ(row.second, s.getSelectedSignatureAlgorithm()) << std::hex << row.first;
    }
    SessionParameters a, b;
    fillTls12(a);
    fillTls12(b);
    EXPECT_TRUE(a.cryptoParamCompare(b));
    // The group alone is enough to make two sessions differ, even with equal version, suite and
    // master secret.
    b.namedGroup = TLSSupportedEllipticCurves(24);
    EXPECT_FALSE(a.cryptoParamCompare(b));
}

TEST(TlsSessionRules, TicketsKeepCallOrderAndAtMostEight)
{
    SessionParameters s;
    // Lifetimes serve as labels for the order. Received at time 0, these tickets are long expired,
    // yet adding keeps them: age plays no part here.
    for (uint32_t i = 0; i < 3; ++i)
        addTicket(s, 32, 1 + i, 100 + i, 0);
    ASSERT_EQ(3u, s.resumptionTickets.size());
    uint32_t expect = 100;
    for (const auto& t : s.resumptionTickets)
        EXPECT_EQ(expect++, t.ticketLifetime.value);
    // Twelve tickets, labelled 100 to 111, have now been added; dropping the four oldest leaves
    // 104 to 111.
    for (uint32_t i = 3; i < 12; ++i)
        addTicket(s, 32, 1, 100 + i, 0);
    ASSERT_EQ(SessionParameters::MAX_TICKETS, s.resumptionTickets.size());
    EXPECT_EQ(104u, s.resumptionTickets.front().ticketLifetime.value);  // oldest dropped
    EXPECT_EQ(111u, s.resumptionTickets.back().ticketLifetime.value);

    SessionParameters noTicket;
    noTicket.version = TLS_VERSION_34;
    noTicket.cipherSuite = 0x1301;
    OutputBuffer out;
    // A TLS 1.3 session can be resumed only through a ticket, so without one there is nothing to
    // write.
    EXPECT_EQ(IO_NO_SESSION, noTicket.write(out));
}

TEST(TlsSessionRules, DestructionWipesSecrets)
{
    // The object is built in an array the test owns, so its bytes can still be examined once the
    // destructor has run. The alignas is required, since a plain char array need not be aligned
    // for the type.
    alignas(SessionParameters) unsigned char storage[sizeof(SessionParameters)];
    SessionParameters* s = new (storage) SessionParameters;
    fillTls12(*s);
    // The offset is taken while the object is alive; afterwards the bytes are reached only through
    // storage. They held 0xA0 to 0xCF, so zeros can come only from the wipe.
    const std::size_t off = reinterpret_cast<unsigned char*>(s->masterSecret) - storage;
    s->~SessionParameters();
    const Bytes zeros(48, 0);
    EXPECT_EQ(zeros, Bytes(storage + off, storage + off + 48));

}

}  // namespace
