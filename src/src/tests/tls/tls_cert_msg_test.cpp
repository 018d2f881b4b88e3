// Certificate and CertificateRequest messages: their wire forms through the
// handshake message factory (lists that must end exactly at their declared
// length), the certificates they hand out, and the getters of the TLS 1.3
// request.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "src/src/tls/certificatemsg13.h"
#include "src/src/tls/certificaterequestmsg.h"
#include "src/src/tls/certificaterequestmsg13.h"
#include "src/src/validation/certpath.h"
#include "libut/MemFile.h"
#include "suite_ossl.h"
#include "src/src/tls/tlsasymmetricalgorithm.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

// Turns spaced hex into bytes. Spaces are dropped before pairing, so a table row may group its
// digits by field: "0000 00" gives three zero bytes. The loop takes whole pairs, so a lone last
// digit is left out ("abc" gives just ab), and an empty string gives an empty vector. std::stoi
// throws when a pair does not start with a hex digit.
Bytes hexBytes(const std::string& hex)
{
    Bytes b;
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        b.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return b;
}

// Puts the four-byte handshake header in front of a body: the type, then the body length as 24
// bits, high byte first. A body of 270 bytes gets the length 00 01 0e.
Bytes framed(uint8_t type, const Bytes& body)
{
    Bytes m = {type, static_cast<unsigned char>(body.size() >> 16), static_cast<unsigned char>(body.size() >> 8),
               static_cast<unsigned char>(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// Runs the factory over one framed message; the message when it read.
IOStatus readMessage(uint8_t type, const Bytes& body, VarLenInt<2> version, std::unique_ptr<TLSMsg>& out,
                     const VarLenInt<2>** keep = nullptr)
{
    // The slot is picked by the low two bits of the version, so V11 (0x0302) uses slot 2. The
    // array is static because the message handed back outlives this call. Versions that agree in
    // those two bits share a slot, and a later read would then change the value that an earlier
    // message points to.
    static VarLenInt<2> versions[4];
    // The messages keep a pointer to the connection's version.
    VarLenInt<2>* v = &versions[version.value & 3];
    *v = version;
    if (keep) *keep = v;
    const Bytes wire = framed(type, body);
    InputBuffer in;
    in.add(wire.data(), wire.size());
    TLSMsg* raw = nullptr;
    const IOStatus r = HandshakeMsg::ReadHandshakeMsg(KEX_ECDHE, LV_HASH_DHF_ALGO_SHA256, nullptr, *v, 0, in, &raw);
    // Ownership is taken whatever the status, so a message left behind by a failed read is still
    // freed, and callers can test the pointer for null.
    out.reset(raw);
    return r;
}

// Serialises a message, header included, and checks on the way that getSize agrees with the number
// of bytes written. The check is an EXPECT, so the bytes are returned even when the two differ.
Bytes written(const TLSMsg& m)
{
    OutputBuffer out;
    m.write(out);
    EXPECT_EQ(out.size(), m.getSize());
    return Bytes(out.data.begin(), out.data.end());
}

// Makes a self-signed certificate valid for one hour. The key is new on every call, so two calls
// with the same name give different bytes; a test has to keep the result and compare against that.
Bytes certDer(const char* cn)
{
    suitetest::Pkey key(EVP_EC_gen("P-256"));
    suitetest::X509Ptr x(X509_new());
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(x.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x.get()), 7);
    X509_gmtime_adj(X509_getm_notBefore(x.get()), 0);
    X509_gmtime_adj(X509_getm_notAfter(x.get()), 3600);
    X509_NAME* name = X509_get_subject_name(x.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // The issuer is copied from the subject, so this has to follow the adding of the CN entry.
    X509_set_issuer_name(x.get(), name);
    X509_set_pubkey(x.get(), key.get());
    // Signing comes last because the signature covers the fields set above; a later change would
    // leave it invalid.
    X509_sign(x.get(), key.get(), EVP_sha256());
    return suitetest::i2dBytes<Bytes>(x.get(), i2d_X509);
}

// Gives the DER of a name with a single CN, which is the form an entry of an authorities list
// carries after its two-byte length.
Bytes nameDer(const char* cn)
{
    std::unique_ptr<X509_NAME, decltype(&X509_NAME_free)> n(X509_NAME_new(), X509_NAME_free);
    X509_NAME_add_entry_by_txt(n.get(), "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    return suitetest::i2dBytes<Bytes>(n.get(), i2d_X509_NAME);
}

const VarLenInt<2> V11{0x0302};

// One row of a wire table. The body is hex without the handshake header, which readMessage adds,
// and the status is what the factory must return for it.
struct WireCase {
    const char* what;
    VarLenInt<2> version;
    const char* body;
    IOStatus status;
};

// Reads each row and, when it is accepted, writes it out again and compares the bytes. A wrong
// status leaves this helper through ASSERT and skips the remaining rows, yet the calling test
// carries on after the call.
void runWireCases(uint8_t type, const std::vector<WireCase>& cases)
{
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TLSMsg> msg;
        const Bytes body = hexBytes(c.body);
        ASSERT_EQ(c.status, readMessage(type, body, c.version, msg));
        if (c.status != IO_OK) {
            // A refused body must not leave a half-read message with the caller.
            EXPECT_EQ(nullptr, msg);
            continue;
        }
        // What reads writes back byte for byte.
        EXPECT_EQ(framed(type, body), written(*msg));
    }
}

TEST(TlsCertMsg, CertificateListsEndAtTheirLength)
{
    // The lengths nest, and each level has to come out exactly. In the two-certificate row the
    // list length 00000a is 10, twice a 3-byte length plus 2 bytes of data. In the long 1.3 row
    // the list length 16 hex is 22: the first entry takes 3 + 2 + 2 + 9 bytes, where 9 is its two
    // extensions of 5 and 4 bytes, and the second takes 3 + 1 + 2. Each refused row breaks one of
    // these sums or has an empty certificate.
    runWireCases(HT_CERTIFICATE, {
        {"empty list", TLS_VERSION_33, "000000", IO_OK},
        {"two certificates", TLS_VERSION_33, "00000a 000002 aabb 000002 ccdd", IO_OK},
        {"an empty certificate", TLS_VERSION_33, "000003 000000", IO_DECODE_ERROR},
        {"certificate past the list", TLS_VERSION_33, "000004 000002 aabb", IO_DECODE_ERROR},
        {"list ends inside a length", TLS_VERSION_33, "000007 000002 aabb 0000 00", IO_DECODE_ERROR},
        {"list longer than the body", TLS_VERSION_33, "000009 000002 aabb", IO_DECODE_ERROR},
        {"a byte after the list", TLS_VERSION_33, "000005 000002 aabb ee", IO_DECODE_ERROR},
        {"1.3 empty", TLS_VERSION_34, "00 000000", IO_OK},
        {"1.3 context and extensions", TLS_VERSION_34,
         "02 0102 000016 000002 aabb 0009 0005 0001 ee 0012 0000 000001 cc 0000", IO_OK},
        {"1.3 empty cert_data", TLS_VERSION_34, "00 000005 000000 0000", IO_DECODE_ERROR},
        {"1.3 extension block past the list", TLS_VERSION_34, "00 000006 000001 aa 0004 0000", IO_DECODE_ERROR},
        {"1.3 extension past its block", TLS_VERSION_34, "00 00000a 000001 aa 0004 0000 0001 ff", IO_DECODE_ERROR},
        {"1.3 entry past the list", TLS_VERSION_34, "00 000004 000001 aa 0000", IO_DECODE_ERROR},
        {"1.3 context longer than the body", TLS_VERSION_34, "05 0102", IO_DECODE_ERROR},
        {"1.3 a byte after the list", TLS_VERSION_34, "00 000000 00", IO_DECODE_ERROR},
    });
}

TEST(TlsCertMsg, ContextOf255BytesRoundTrips)
{
    // The context length is a single byte, so 255 is the largest context that can be sent.
    Bytes body = {0xff};
    body.insert(body.end(), 255, 0x5a);
    const Bytes list = hexBytes("000002 aabb 0004 002a 0000");
    // The list is 11 bytes long, so two zero bytes and its size make up the 24-bit length. The
    // whole body is 1 + 255 + 3 + 11 = 270 bytes, which also needs the second byte of the length
    // in the handshake header.
    body.insert(body.end(), {0, 0, static_cast<unsigned char>(list.size())});
    body.insert(body.end(), list.begin(), list.end());
    std::unique_ptr<TLSMsg> msg;
    ASSERT_EQ(IO_OK, readMessage(HT_CERTIFICATE, body, TLS_VERSION_34, msg));
    // The cast succeeds only if the factory chose the TLS 1.3 class from the version it was given.
    auto* m = dynamic_cast<CertificateMsg13*>(msg.get());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(255u, m->certificateRequestContext.size());
    ASSERT_EQ(1u, m->certificateList.size());
    // The extension type 002a in the list is 42 in decimal.
    EXPECT_EQ(42, m->certificateList[0].extensions.at(0).type);
    EXPECT_EQ(framed(HT_CERTIFICATE, body), written(*m));
    // clear keeps the context.
    m->clear();
    EXPECT_TRUE(m->empty());
    // What remains is the 255-byte context, its one length byte and the three bytes of an empty
    // list length, 259 in all.
    EXPECT_EQ(255u + 1 + 3, m->length.value);
}

TEST(TlsCertMsg, GetCertificatesDropsWhatDoesNotDecode)
{
    const Bytes a = certDer("a"), b = certDer("b");
    // A SEQUENCE that declares three content bytes but has two, so it cannot be decoded as a
    // certificate.
    const Bytes junk = {0x30, 0x03, 0x02, 0x01};
    for (bool tls13 : {false, true}) {
        SCOPED_TRACE(tls13);
        std::unique_ptr<CertificateMsg> m(tls13 ? new CertificateMsg13(nullptr) : new CertificateMsg(nullptr));
        ASNsequenceList<SignedCertificate> list;
        // A placeholder that tells the outcomes apart: it survives the call on the empty message,
        // and it is gone after the next call, where the count is 2 and not 3.
        asnAddNewElement<SignedCertificate>(list);
        // An empty message leaves the list as it was.
        EXPECT_EQ(0, m->getCertificates(list));
        EXPECT_EQ(1, list.GetCount());

        m->addCertificate(a.data(), a.size());
        m->addCertificate(junk.data(), junk.size());
        m->addCertificate(b.data(), b.size());
        // The return value counts the certificates that decoded. The junk between the two good
        // ones neither stops the walk nor takes a place in the list.
        EXPECT_EQ(2, m->getCertificates(list));
        ASSERT_EQ(2, list.GetCount());
        MemFile der;
        // Writing the head of the list back to DER shows that the order of the message is kept and
        // that the certificate is unchanged.
        list.GetAt(list.GetHeadPosition())->write(&der);
        EXPECT_EQ(a, Bytes(der.pBuf, der.pBuf + der.len));

        // The message as it goes on the wire reads back the same.
        std::unique_ptr<TLSMsg> back;
        const Bytes wire = written(*m);
        // The first four bytes are skipped because readMessage frames the body again with its own
        // header.
        ASSERT_EQ(IO_OK, readMessage(HT_CERTIFICATE, Bytes(wire.begin() + 4, wire.end()),
                                     tls13 ? TLS_VERSION_34 : TLS_VERSION_33, back));
        EXPECT_EQ(wire, written(*back));
    }
}

TEST(TlsCertMsg, BuildWritesThePathEndEntityFirst)
{
    const Bytes ee = certDer("ee"), ca = certDer("ca"), root = certDer("root");
    CertificatePath path;
    // The three certificates are each self-signed and unrelated, so the order checked below is the
    // order in which they were added to the path, not one found by matching issuers.
    for (const Bytes* d : {&ee, &ca, &root}) {
        SignedCertificate c;
        ASSERT_GT(c.readFromBuff(reinterpret_cast<const char*>(d->data()), static_cast<long>(d->size()), 0), 0);
        path.add(new CertificateItem(c));
    }
    for (bool tls13 : {false, true}) {
        SCOPED_TRACE(tls13);
        std::unique_ptr<CertificateMsg> m(tls13 ? new CertificateMsg13(nullptr) : new CertificateMsg(nullptr));
        // A one-byte leftover entry. It must be missing from the result, which shows that build
        // replaces the contents and does not append to them.
        m->addCertificate(root.data(), 1);
        ASSERT_EQ(IO_OK, m->build(path));
        std::vector<Bytes> got;
        // The 1.3 message keeps its entries in certificateList, where each certificate sits beside
        // its extensions, while the older one uses certificates. The static_cast holds because
        // tls13 also chose the class created above.
        if (tls13) {
            for (const auto& e : static_cast<CertificateMsg13*>(m.get())->certificateList)
                got.emplace_back(e.certData.bytes(), e.certData.bytes() + e.certData.size());
        } else {
            for (const auto& c : m->certificates) got.emplace_back(c.bytes(), c.bytes() + c.size());
        }
        EXPECT_EQ((std::vector<Bytes>{ee, ca, root}), got);
        CertificatePath none;
        // Building from an empty path clears the three entries of the previous build and still
        // succeeds.
        ASSERT_EQ(IO_OK, m->build(none));
        EXPECT_TRUE(m->empty());
        // An empty message still has its length fields: three bytes for the list and, in TLS 1.3,
        // one more for the empty context.
        EXPECT_EQ(tls13 ? 4u : 3u, m->length.value);
    }
}

TEST(TlsCertMsg, RequestListsEndAtTheirLength)
{
    // Two kinds of refusal are told apart. A count below its minimum (no certificate type, or
    // fewer than two bytes of schemes) is IO_OUT_OF_BOUNDS; contents that do not fit their
    // declared length are IO_DECODE_ERROR. A scheme list of 3 passes the minimum but cuts a
    // two-byte scheme in half, so it is a decode error. The name 3000 is an empty SEQUENCE, the
    // shortest DER name. In the 1.1 row the authorities follow the types directly.
    runWireCases(HT_CERTIFICATE_REQUEST, {
        {"types, schemes and no authorities", TLS_VERSION_33, "02 0140 0004 0401 0804 0000", IO_OK},
        {"one authority", TLS_VERSION_33, "01 01 0002 0403 0004 0002 3000", IO_OK},
        {"no type", TLS_VERSION_33, "00 0002 0401 0000", IO_OUT_OF_BOUNDS},
        {"scheme list of 0", TLS_VERSION_33, "01 01 0000 0000", IO_OUT_OF_BOUNDS},
        {"scheme list of 1", TLS_VERSION_33, "01 01 0001 04 0000", IO_OUT_OF_BOUNDS},
        {"odd scheme list", TLS_VERSION_33, "01 01 0003 040108 0000", IO_DECODE_ERROR},
        {"empty name", TLS_VERSION_33, "01 01 0002 0401 0002 0000", IO_DECODE_ERROR},
        {"name past the list", TLS_VERSION_33, "01 01 0002 0401 0003 0002 3000", IO_DECODE_ERROR},
        {"a byte after the list", TLS_VERSION_33, "01 01 0002 0401 0000 ff", IO_DECODE_ERROR},
        {"1.1 has no scheme list", V11, "01 01 0004 0002 3000", IO_OK},
        {"1.3 no extensions", TLS_VERSION_34, "00 0000", IO_OK},
        {"1.3 context and two extensions", TLS_VERSION_34, "01 07 000a 000d 0002 0000 002f 0000", IO_OK},
        {"1.3 extension past the block", TLS_VERSION_34, "00 0005 000d 0002 0000", IO_DECODE_ERROR},
        {"1.3 a byte after the block", TLS_VERSION_34, "00 0000 00", IO_DECODE_ERROR},
    });

    // Under TLS 1.1 the schemes a server added stay off the wire.
    const VarLenInt<2> v = V11;
    CertificateRequestMsg m(v);
    m.addCrtType(CLIENT_CRT_ECDSA_SIGN);
    m.addSupportedSignatureAlgorithm(4, 3);
    // The body is one type (40 hex) and an empty authorities list, with no trace of the scheme
    // added above.
    EXPECT_EQ(framed(HT_CERTIFICATE_REQUEST, hexBytes("01 40 0000")), written(m));
    EXPECT_TRUE(m.checkCrtType(CLIENT_CRT_ECDSA_SIGN));
    EXPECT_FALSE(m.checkCrtType(CLIENT_CRT_RSA_SIGN));
}

TEST(TlsCertMsg, RequestWritesWhatTheServerAdded)
{
    const VarLenInt<2> v = TLS_VERSION_33;
    CertificateRequestMsg m(v);
    // A TLS 1.2 request with nothing added has one byte for the type count, two for the scheme
    // list length and two for the authorities length.
    EXPECT_EQ(5u, m.length.value);
    m.addCrtType(CLIENT_CRT_RSA_SIGN);
    // The arguments are hash, then signature, but the wire order depends on the signature: (4, 8)
    // is written as 08 04, the RSA-PSS scheme value, while (4, 1) is written as 04 01. The order
    // of the calls is kept as the order of the list.
    m.addSupportedSignatureAlgorithm(4, 8);
    m.addSupportedSignatureAlgorithm(4, 1);
    const Bytes dn = nameDer("Root");
    m.addCertificateAuthorities({std::string(dn.begin(), dn.end())});
    Bytes body = hexBytes("01 01 0004 0804 0401");
    body.push_back(0);
    // The list length covers the name and its own two-byte length. The name "Root" takes 17 bytes,
    // so the two lengths are 19 and 17. Setting the high bytes to zero works as long as the name
    // stays this short.
    body.push_back(static_cast<unsigned char>(dn.size() + 2));
    body.push_back(0);
    body.push_back(static_cast<unsigned char>(dn.size()));
    body.insert(body.end(), dn.begin(), dn.end());
    EXPECT_EQ(framed(HT_CERTIFICATE_REQUEST, body), written(m));
}

TEST(TlsCertMsg, Request13SignatureAlgorithms)
{
    CertificateRequestMsg13 m;
    SignatureAlgorithms out;
    // Without the extension the getter reports false.
    EXPECT_FALSE(m.getSignatureAlgorithms(out));

    // Replacing keeps the extension's place.
    const Bytes sni = {1, 2};
    m.extensions.emplace_back(EXT_CERTIFICATE_AUTHORITIES, sni.data(), sni.size());
    // These two bytes are no valid scheme list, because they read as a length of 0x0102 with
    // nothing behind it. The setter has to replace them without needing to parse them.
    m.extensions.emplace_back(EXT_SIGNATURE_ALGORITHMS, sni.data(), sni.size());
    m.extensions.emplace_back(TLSExtensionType(99), sni.data(), 0);
    SignatureAlgorithms in;
    in.items = {SignatureAndHashAlgorithm(4, 8), SignatureAndHashAlgorithm(4, 3)};
    m.setSignatureAlgorithms(in);
    // Still three extensions: the old data was overwritten at index 1, and no second
    // signature_algorithms was appended.
    ASSERT_EQ(3u, m.extensions.size());
    EXPECT_EQ(EXT_SIGNATURE_ALGORITHMS, m.extensions[1].type);
    ASSERT_TRUE(m.getSignatureAlgorithms(out));
    ASSERT_EQ(2u, out.size());
    // Reading 08 04 back gives signature 8 and hash 4 again, so the swapped order on the wire does
    // not show in the parsed items.
    EXPECT_EQ(8, out.items[0].signature);
    EXPECT_EQ(4, out.items[0].hash);
    // The block length 0014 is 20: 6 bytes for the authorities extension, 10 for the schemes and 4
    // for the empty extension 99 (0063).
    EXPECT_EQ(framed(HT_CERTIFICATE_REQUEST, hexBytes("00 0014 002f 0002 0102 000d 0006 0004 0804 0403 0063 0000")),
              written(m));

    // The data is the content of the extension: a two-byte list length, then two bytes for each
    // scheme. The list has to be non-empty, even in length and exactly as long as the data that
    // follows.
    struct Row {
        const char* what;
        const char* data;
        bool ok;
    } rows[] = {
        {"one scheme", "0002 0804", true},
        {"empty list", "0000", false},
        {"odd list", "0003 080403", false},
        {"list shorter than the data", "0002 0804 0403", false},
        {"list longer than the data", "0004 0804", false},
        {"no length", "00", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const Bytes d = hexBytes(r.data);
        CertificateRequestMsg13 q;
        q.extensions.emplace_back(EXT_SIGNATURE_ALGORITHMS, d.data(), d.size());
        // Only the first signature_algorithms counts.
        const Bytes good = hexBytes("0002 0403");
        // In the five failing rows a valid list stands behind the bad one, so a getter that walked
        // on to it would return true and fail the test.
        q.extensions.emplace_back(EXT_SIGNATURE_ALGORITHMS, good.data(), good.size());
        EXPECT_EQ(r.ok, q.getSignatureAlgorithms(out));
    }
}

TEST(TlsCertMsg, Request13CertificateAuthorities)
{
    const Bytes root = nameDer("Root"), other = nameDer("Other");
    // Builds the data of one certificate_authorities extension: each name behind its two-byte
    // length, and the total in front. For "Root" (17 bytes) and "Other" (18) the total is 19 + 20
    // = 39.
    auto caData = [](const std::vector<Bytes>& names) {
        Bytes list;
        for (const Bytes& n : names) {
            list.push_back(static_cast<unsigned char>(n.size() >> 8));
            list.push_back(static_cast<unsigned char>(n.size()));
            list.insert(list.end(), n.begin(), n.end());
        }
        Bytes d = {static_cast<unsigned char>(list.size() >> 8), static_cast<unsigned char>(list.size())};
        d.insert(d.end(), list.begin(), list.end());
        return d;
    };
    // The third name appears in none of the extensions below, so it shows whether a request
    // accepts issuers it did not list.
    DistinguishedName rootName, otherName, thirdName;
    ASSERT_GT(rootName.readFromBuff(reinterpret_cast<const char*>(root.data()), static_cast<long>(root.size()), 0), 0);
    ASSERT_GT(otherName.readFromBuff(reinterpret_cast<const char*>(other.data()), static_cast<long>(other.size()), 0), 0);
    const Bytes third = nameDer("Third");
    ASSERT_GT(thirdName.readFromBuff(reinterpret_cast<const char*>(third.data()), static_cast<long>(third.size()), 0), 0);

    Bytes cut = caData({root});
    cut.push_back(0);  // a byte after the list
    // An OCTET STRING that declares one byte and has none. Its entry length is right, so the list
    // is well formed and just this name fails to decode.
    const Bytes junkName = {0x04, 0x01};
    // With no names collected the request accepts every issuer; with at least one it accepts just
    // those collected. In the row where a malformed extension stands in the middle, "Other" is
    // collected, the walk stops, and "Root" behind it is never seen: one name, and "Root" is
    // refused.
    struct Row {
        const char* what;
        std::vector<Bytes> extensions;  // data of each certificate_authorities
        std::size_t names;
        bool acceptsRoot, acceptsThird;
    } rows[] = {
        {"none: every issuer", {}, 0, true, true},
        {"one list", {caData({root, other})}, 2, true, false},
        {"two extensions", {caData({other}), caData({root})}, 2, true, false},
        {"malformed: every issuer", {cut}, 0, true, true},
        {"malformed ends the walk", {caData({other}), cut, caData({root})}, 1, false, false},
        {"undecodable name skipped", {caData({junkName, root})}, 1, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CertificateRequestMsg13 m;
        for (const Bytes& d : r.extensions) m.extensions.emplace_back(EXT_CERTIFICATE_AUTHORITIES, d.data(), d.size());
        // A new list for each row, so the count belongs to that row alone.
        std::list<std::shared_ptr<DistinguishedName>> names;
        m.getCertificateAuthorities(names);
        EXPECT_EQ(r.names, names.size());
        EXPECT_EQ(r.acceptsRoot, m.checkCertificateAuthorities(rootName));
        EXPECT_EQ(r.acceptsThird, m.checkCertificateAuthorities(thirdName));
    }
}

}  // namespace
