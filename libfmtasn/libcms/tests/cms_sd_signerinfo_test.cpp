// SignerInfo: the identifier and attribute dispatch of the whole readers
// (definite and indefinite), the streamed reader at every split and in
// chunk tables, writing, copying, the signed-attribute digest against what
// libcrypto signed, and ContentHints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZirizException.h"
#include "algmap.h"
#include "cms_sd_util.h"
#include "signerinfo.h"
#include "suite_asn.h"

using asnc::encode;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;
using cmssd::Bytes;

namespace {

// Hexadecimal TLV with its length computed: tag and contents in hex.
std::string tlv(const std::string& tagHex, const std::string& body) { return suitetest::tlvHex(tagHex, body); }

// CMS pairs version 1 with an issuer and serial number and version 3 with a key identifier, and
// the shapes below keep to that pairing.
const std::string kVersion1 = "02 01 01";
const std::string kVersion3 = "02 01 03";
// A name holding the single attribute commonName "test", followed by serial number 5. The two sit
// together in one outer SEQUENCE, so its tag 30 is what tells this identifier from the key
// identifier.
const std::string kIssuerSerial =
    tlv("30", tlv("30", tlv("31", tlv("30", "06 03 55 04 03 0C 04 74 65 73 74"))) + " 02 01 05");
// Implicitly tagged [0] in primitive form: the four bytes stand directly under tag 80, with no
// inner OCTET STRING header.
const std::string kKeyId = "80 04 01 02 03 04";
const std::string kSha256 = tlv("30", "06 09 60 86 48 01 65 03 04 02 01 05 00");
const std::string kRsaSha256 = tlv("30", "06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
const std::string kSignature = "04 03 01 02 03";
// contentType = id-data, and a messageDigest whose (shorter) encoding sorts
// before it in DER.
const std::string kAttrContentType = tlv("30", "06 09 2A 86 48 86 F7 0D 01 09 03 " + tlv("31", "06 09 2A 86 48 86 F7 0D 01 07 01"));
const std::string kAttrDigest = tlv("30", "06 09 2A 86 48 86 F7 0D 01 09 04 " + tlv("31", "04 04 AA BB CC DD"));
const std::string kUnsigned = tlv("A1", tlv("30", "06 03 2A 03 04 " + tlv("31", "04 03 61 62 63")));

// One SignerInfo encoding and what a reader must report for it. The body leaves out the outer
// SEQUENCE header so that the same elements can be wrapped with a definite or an indefinite
// length.
struct Shape {
    const char* name;
    std::string body;
    int sidIsKeyId;
    int signedPresent;
    int unsignedPresent;
    // Stays 0 both for an absent set and for a present but empty one ("A0 00"), so only
    // signedPresent tells these two apart.
    unsigned signedCount;
};

// The order matters: WholeReadFailures picks entries 0 and 3 by index, for the shape without
// attributes and the one ending in unsigned attributes. The list is built anew on every call.
std::vector<Shape> shapes()
{
    return {
        {"issuer and serial, no attributes", kVersion1 + kIssuerSerial + kSha256 + kRsaSha256 + kSignature, 0, 0, 0,
         0},
        {"key identifier with signed attributes",
         kVersion3 + kKeyId + kSha256 + tlv("A0", kAttrDigest + kAttrContentType) + kRsaSha256 + kSignature, 1, 1, 0,
         2},
        {"present but empty signed attributes", kVersion1 + kIssuerSerial + kSha256 + "A0 00" + kRsaSha256 + kSignature,
         0, 1, 0, 0},
        {"unsigned attributes", kVersion1 + kIssuerSerial + kSha256 + tlv("A0", kAttrContentType) + kRsaSha256 +
                                    kSignature + kUnsigned,
         0, 1, 1, 1},
        {"only unsigned attributes", kVersion1 + kIssuerSerial + kSha256 + kRsaSha256 + kSignature + kUnsigned, 0, 0,
         1, 0},
    };
}

std::string join(const std::string& a, const std::string& b) { return a + " " + b; }

Bytes definite(const Shape& s) { return hex(tlv("30", s.body)); }
// Only the outer SEQUENCE becomes indefinite (30 80 ... 00 00). The elements inside keep the
// lengths they have in the body.
Bytes indefinite(const Shape& s) { return hex(join("30 80 " + s.body, "00 00")); }

void expectShape(const SignerInfo& si, const Shape& s)
{
    EXPECT_EQ(si.sidIsKeyId, s.sidIsKeyId);
    EXPECT_EQ(si.signedAttrsPresent, s.signedPresent);
    EXPECT_EQ(si.unsignedAttrsPresent, s.unsignedPresent);
    EXPECT_EQ(static_cast<unsigned>(si.signedAttrs.GetCount()), s.signedCount);
    EXPECT_EQ(toHex(encode(si.signature)), toHex(hex(kSignature)));
    // The identifier is a choice, so only the member selected by the flag is compared. The values
    // are compared as encodings, which checks the tag as well: 80 for the key identifier, 30 for
    // issuer and serial.
    if (s.sidIsKeyId) {
        EXPECT_EQ(toHex(encode(si.subjectKeyIdentifier)), toHex(hex(kKeyId)));
    } else {
        EXPECT_EQ(toHex(encode(si.issuerAndSerialNumber)), toHex(hex(kIssuerSerial)));
    }
}

TEST(CmsSdSignerInfo, WholeReadsDispatchAndWriteBack)
{
    for (const Shape& s : shapes()) {
        for (bool ndef : {false, true}) {
            SCOPED_TRACE(std::string(s.name) + (ndef ? " / indefinite" : " / definite"));
            Bytes in = ndef ? indefinite(s) : definite(s);
            SignerInfo si;
            // A successful read returns the number of bytes consumed. Comparing it with the input
            // size also proves that the two end-of-contents bytes of the indefinite form were
            // taken.
            ASSERT_EQ(readFrom(si, in), static_cast<long>(in.size()));
            expectShape(si, s);
            // Written back as received, the identifier and the sets included.
            EXPECT_EQ(toHex(encode(si)), toHex(in));
        }
    }
}

// Each input breaks one rule of the structure while the elements around it stay well formed, so a
// failure can be traced to that rule.
TEST(CmsSdSignerInfo, WholeReadFailures)
{
    // This shape ends in unsigned attributes, the last optional element, so whatever is appended
    // to its body can no longer match a field.
    const Shape s = shapes()[3];
    struct Case {
        const char* name;
        std::string in;
    } cases[] = {
        {"element after the unsigned attributes", tlv("30", s.body + " 05 00")},
        {"signature missing", tlv("30", kVersion1 + kIssuerSerial + kSha256 + kRsaSha256)},
        {"identifier that is no issuer and serial", tlv("30", kVersion1 + "02 01 05" + kSha256 + kRsaSha256 + kSignature)},
        {"indefinite, unsigned attributes not closed", "30 80 " + s.body + " 05 00 00 00"},
        {"indefinite without end", "30 80 " + shapes()[0].body},
        // The identifiers are matched whole: class, constructed bit and number.
        {"key identifier constructed", tlv("30", kVersion3 + tlv("A0", "04 02 01 02") + kSha256 + kRsaSha256 + kSignature)},
        {"key identifier as application 0", tlv("30", kVersion3 + "40 02 01 02" + kSha256 + kRsaSha256 + kSignature)},
        {"issuer and serial as [16]", tlv("30", kVersion1 + tlv("B0", tlv("30", "") + " 02 01 05") + kSha256 + kRsaSha256 +
                                                    kSignature)},
        {"signed attributes as application 0",
         tlv("30", kVersion1 + kIssuerSerial + kSha256 + tlv("60", kAttrContentType) + kRsaSha256 + kSignature)},
        {"signed attributes primitive", tlv("30", kVersion1 + kIssuerSerial + kSha256 + "80 00" + kRsaSha256 + kSignature)},
        {"unsigned attributes as [5]", tlv("30", kVersion1 + kIssuerSerial + kSha256 + kRsaSha256 + kSignature +
                                                     tlv("A5", tlv("30", "06 03 2A 03 04 " + tlv("31", "04 01 61"))))},
        {"indefinite, unsigned attributes as [5]",
         "30 80 " + kVersion1 + kIssuerSerial + kSha256 + kRsaSha256 + kSignature + " " +
             tlv("A5", tlv("30", "06 03 2A 03 04 " + tlv("31", "04 01 61"))) + " 00 00"},
    };
    // A fresh object for each case keeps fields of an earlier failed read from influencing the
    // next. The check accepts zero or any negative result, since the exact code is not what
    // matters here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignerInfo si;
        EXPECT_LE(readFrom(si, hex(c.in)), 0);
    }
}

TEST(CmsSdSignerInfo, StreamedAtEverySplitMatchesWholeRead)
{
    for (const Shape& s : shapes()) {
        for (bool ndef : {false, true}) {
            Bytes in = ndef ? indefinite(s) : definite(s);
            SignerInfo whole;
            ASSERT_EQ(readFrom(whole, in), static_cast<long>(in.size()));
            // Feeds the input in pieces of each size from one byte up to the full length. Tags,
            // lengths and contents are thereby cut at many positions, and the last round delivers
            // everything at once.
            for (std::size_t piece = 1; piece <= in.size(); ++piece) {
                SCOPED_TRACE(std::string(s.name) + (ndef ? " / indefinite / " : " / definite / ") +
                             std::to_string(piece));
                SignerInfo streamed;
                MemFile out;
                ASSERT_EQ(asnc::streamIn(streamed, in, piece, out), static_cast<long>(in.size()));
                expectShape(streamed, s);
                // The whole read serves as the reference: agreeing fields are not enough, the
                // re-encoding must match too, including an indefinite outer length.
                EXPECT_EQ(toHex(encode(streamed)), toHex(encode(whole)));
                // A SignerInfo has no content to pass through while streaming, so nothing may
                // reach the output file.
                EXPECT_EQ(out.len, 0);
            }
        }
    }
}

// Separates a refusal (0) from input that merely stopped too early (EASN_INCOMPLETE). In the
// overrun case the outer length is 6 and the version uses 3, which leaves 3 bytes, while the
// identifier needs 2 + 5 = 7. The bytes are there in the input but lie outside the SEQUENCE. In
// the last case the input stops after a tag, before its length.
TEST(CmsSdSignerInfo, StreamedReadRefusesWrongElements)
{
    struct Case {
        const char* name;
        std::string in;
        long result;
    } cases[] = {
        {"SET where the signature algorithm or signed attributes belong",
         tlv("30", kVersion1 + kIssuerSerial + kSha256 + tlv("31", kAttrContentType) + kRsaSha256 + kSignature), 0},
        {"[2] as identifier", tlv("30", kVersion1 + "82 01 00" + kSha256 + kRsaSha256 + kSignature), 0},
        {"[2] after the signature", tlv("30", kVersion1 + kIssuerSerial + kSha256 + kRsaSha256 + kSignature + " A2 00"),
         0},
        {"identifier running past the contents", "30 06 " + kVersion1 + " 80 05 01 02 03 04 05", 0},
        {"input ends in a header", "30 80 " + kVersion1 + " 30", EASN_INCOMPLETE},
    };
    for (const Case& c : cases) {
        // The result must not depend on the chunking. 1000 exceeds every input here, so that round
        // hands over the input in one piece.
        for (std::size_t piece : {1u, 5u, 1000u}) {
            SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(piece));
            SignerInfo si;
            MemFile out;
            EXPECT_EQ(asnc::streamIn(si, hex(c.in), piece, out), c.result);
        }
    }
}

TEST(CmsSdSignerInfo, MissingStreamStateAsserts)
{
    SignerInfo si;
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    try {
        // Called directly, without the streaming set-up that would normally come first, so the
        // stream context is still NULL. The reader must raise its assertion instead of using it.
        si.doReadContents(&none, -1, &none);
        FAIL() << "no exception";
    } catch (const ZirizException& e) {
        // The expected text stops within the source file name, so whatever follows it in the
        // message does not affect the match.
        EXPECT_NE(std::string(e.what()).find("Assertion streamCtx != NULL failed in libfmtasn/libcms/sgnrinfo"),
                  std::string::npos);
    }
}

TEST(CmsSdSignerInfo, CopyIsDeepAndWritesTheSame)
{
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        SignerInfo src;
        Bytes in = definite(s);
        ASSERT_GT(readFrom(src, in), 0);
        SignerInfo copy;
        copy = src;
        EXPECT_EQ(toHex(encode(copy)), toHex(in));
        // Changes the source after the copy was taken. If the signature or either attribute set
        // were shared, the second encoding of the copy would show it, for instance as 04 01 78 in
        // place of the signature.
        src.signature.build("x", 1);
        src.signedAttrs.clean();
        src.unsignedAttrs.clean();
        EXPECT_EQ(toHex(encode(copy)), toHex(in));
    }
}

// The signed attributes held in reverse DER order: a verifier digests them as
// held, a signer sorts them first and the SignerInfo then writes that order.
TEST(CmsSdSignerInfo, SignedAttributeDigestOrder)
{
    // The content-type attribute encodes as 30 18 ... and the digest attribute as 30 13 ..., so
    // DER puts the digest first because 13 is below 18 in the second byte. Here they are held the
    // other way round.
    const std::string attrs = kAttrContentType + kAttrDigest;
    Bytes in = hex(tlv("30", kVersion1 + kIssuerSerial + kSha256 + tlv("A0", attrs) + kRsaSha256 + kSignature));
    SignerInfo si;
    ASSERT_GT(readFrom(si, in), 0);
    // The digest covers the attributes under the universal SET tag 31, not under the [0] tag A0
    // that they carry inside the SignerInfo.
    const Bytes asHeld = hex(tlv("31", attrs));
    const Bytes sorted = hex(tlv("31", kAttrDigest + kAttrContentType));

    MemFile m;
    ASSERT_GT(si.encodeSignedAttrs(&m, false), 0);
    EXPECT_EQ(toHex(Bytes(m.pBuf, m.pBuf + m.len)), toHex(asHeld));
    unsigned char d[32];
    // This call must come before the sorting one below: sorting changes the held set itself, after
    // which the received order is gone.
    ASSERT_EQ(si.digestSignedAttrs(LV_HASH_DHF_ALGO_SHA256, d, sizeof d, false), 1);
    EXPECT_EQ(std::vector<unsigned char>(d, d + 32), cmssd::sha(EVP_sha256(), asHeld));
    // The [0] is back in place.
    EXPECT_EQ(toHex(encode(si)), toHex(in));

    // With true the attributes are sorted in place. The encoding checked next therefore differs
    // from the input in exactly that order, so the written message agrees with what was digested.
    ASSERT_EQ(si.digestSignedAttrs(LV_HASH_DHF_ALGO_SHA256, d, sizeof d, true), 1);
    EXPECT_EQ(std::vector<unsigned char>(d, d + 32), cmssd::sha(EVP_sha256(), sorted));
    EXPECT_EQ(toHex(encode(si)),
              toHex(hex(tlv("30", kVersion1 + kIssuerSerial + kSha256 + tlv("A0", kAttrDigest + kAttrContentType) +
                                      kRsaSha256 + kSignature))));
    // SHA-256 needs 32 bytes. A buffer declared as 20 must be rejected with an exception, not
    // filled with a shortened digest.
    EXPECT_THROW(si.digestSignedAttrs(LV_HASH_DHF_ALGO_SHA256, d, 20, false), ZirizException);
}

// Indefinite signed attributes are signed in their DER form.
TEST(CmsSdSignerInfo, IndefiniteSignedAttributesDigestAsDer)
{
    // The attribute takes 26 bytes, so the digest input starts 31 1A, without the 80 and the
    // closing 00 00 of the received form.
    Bytes in = hex(tlv("30", kVersion1 + kIssuerSerial + kSha256 + "A0 80 " + kAttrContentType + " 00 00 " +
                                 kRsaSha256 + kSignature));
    SignerInfo si;
    ASSERT_GT(readFrom(si, in), 0);
    unsigned char d[32];
    ASSERT_EQ(si.digestSignedAttrs(LV_HASH_DHF_ALGO_SHA256, d, sizeof d, false), 1);
    EXPECT_EQ(std::vector<unsigned char>(d, d + 32), cmssd::sha(EVP_sha256(), hex(tlv("31", kAttrContentType))));
    // Digesting in DER form must not convert the object: it still writes the attributes with their
    // indefinite length.
    EXPECT_EQ(toHex(encode(si)), toHex(in));
}

// Every signer of the openssl messages: the signed-attribute digest, after a
// whole and after a streamed read, is the digest of the received [0] with
// the tag SET, and the signer's signature verifies over it in libcrypto.
TEST(CmsSdSignerInfo, SignedAttributeDigestMatchesWhatLibcryptoSigned)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    X509* rsa = cmssd::loadCert(fx.f("rsa.pem"));
    X509* ec = cmssd::loadCert(fx.f("ec.pem"));
    int checked = 0;
    for (const char* name : {"attached", "detached", "ec", "pss", "two_signers", "keyid", "nocerts"}) {
        const Bytes& der = fx.msg[name];
        cmssd::CmsPtr cms = cmssd::parseCms(der);
        ASSERT_TRUE(cms) << name;
        STACK_OF(CMS_SignerInfo)* sis = CMS_get0_SignerInfos(cms.get());
        // Our encodings are paired with libcrypto's signers by position, so both lists must be in
        // message order. The count check that follows keeps the index valid for both.
        std::vector<Bytes> ours = cmssd::signerInfosOf(der);
        ASSERT_EQ(static_cast<int>(ours.size()), sk_CMS_SignerInfo_num(sis)) << name;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            SCOPED_TRACE(std::string(name) + " / signer " + std::to_string(i));
            CMS_SignerInfo* lsi = sk_CMS_SignerInfo_value(sis, static_cast<int>(i));
            // CMS_SignerInfo_cert_cmp returns 0 on a match. A signer that does not match the RSA
            // certificate is taken to be the EC one; a wrong choice would show up in the signature
            // check below.
            X509* cert = CMS_SignerInfo_cert_cmp(lsi, rsa) == 0 ? rsa : ec;
            SignerInfo whole;
            ASSERT_EQ(readFrom(whole, ours[i]), static_cast<long>(ours[i].size()));
            EXPECT_EQ(toHex(encode(whole)), toHex(ours[i]));
            SignerInfo streamed;
            MemFile out;
            ASSERT_EQ(cmssd::streamChunks(streamed, ours[i], cmssd::chunkTables(7 + i)[5], out),
                      static_cast<long>(ours[i].size()));
            EXPECT_EQ(toHex(encode(streamed)), toHex(ours[i]));

            int dlen = 0;
            LvHashAlgo algo{};
            // Supplies the digest length and the algorithm constant that digestSignedAttrs needs,
            // both derived from the OID read out of the message.
            ASSERT_NE(digestOidToParameters(whole.digestAlgorithm.algorithm, &dlen, &algo), nullptr);
            // The received [0] with its tag replaced.
            cmssd::Tlv top = cmssd::tlvAt(ours[i], 0);
            Bytes expected;
            // Cuts the signed attributes, header included, straight out of the received bytes. The
            // expected digest input thus does not depend on the encoder under test.
            for (const cmssd::Tlv& t : cmssd::children(ours[i], top))
                if (t.tag == 0xA0)
                    expected = cmssd::slice(ours[i], t.off, t.header + t.length);
            // Guards the write to the first byte and also requires that every signer in these
            // messages carries signed attributes.
            ASSERT_FALSE(expected.empty());
            // Both tags are one byte long, so the length and contents stay as they are: A0 1A ...
            // becomes 31 1A ....
            expected[0] = 0x31;
            std::string dotted;
            ASSERT_TRUE(whole.digestAlgorithm.algorithm.convToString(dotted));
            // Looks the digest up a second time through libcrypto, from the dotted OID, so a wrong
            // constant from digestOidToParameters would give differing digests. The object is
            // freed at once; the EVP_MD belongs to libcrypto and is not freed.
            ASN1_OBJECT* obj = OBJ_txt2obj(dotted.c_str(), 1);
            const EVP_MD* md = EVP_get_digestbyobj(obj);
            ASN1_OBJECT_free(obj);
            ASSERT_NE(md, nullptr);
            for (SignerInfo* si : {&whole, &streamed}) {
                std::vector<unsigned char> d(static_cast<std::size_t>(dlen));
                // False keeps the received order, as a verifier must: the signature covers the
                // bytes that were sent, sorted or not.
                ASSERT_EQ(si->digestSignedAttrs(algo, d.data(), dlen, false), 1);
                EXPECT_EQ(d, cmssd::sha(md, expected));
                EXPECT_TRUE(cmssd::signatureCoversDigest(lsi, cert, d));
            }
            // The identifier is the one libcrypto reads.
            cmssd::SignerId id = cmssd::signerIdOf(lsi);
            ASSERT_EQ(whole.sidIsKeyId, id.byKeyId ? 1 : 0);
            if (id.byKeyId) {
                // Key identifier and serial number are compared by contents alone, without tag and
                // length, whereas the issuer is compared as a complete encoding.
                EXPECT_EQ(Bytes(whole.subjectKeyIdentifier.getMemory(),
                                whole.subjectKeyIdentifier.getMemory() + whole.subjectKeyIdentifier.getContentsLength()),
                          id.keyId);
            } else {
                EXPECT_EQ(encode(whole.issuerAndSerialNumber.issuer), id.issuer);
                EXPECT_EQ(Bytes(whole.issuerAndSerialNumber.serialNumber.getMemory(),
                                whole.issuerAndSerialNumber.serialNumber.getMemory() +
                                    whole.issuerAndSerialNumber.serialNumber.getContentsLength()),
                          id.serial);
            }
            ++checked;
        }
    }
    // Seven messages give eight signers. The total catches a message whose signer list came out
    // empty on both sides, which the loop would otherwise pass over silently.
    EXPECT_EQ(checked, 8);
    X509_free(rsa);
    X509_free(ec);
}

// The description comes before the mandatory type. Sizes: the type takes 11 bytes, so 2 + 11 = 13
// alone, and 18 with the 5-byte description. With the order reversed, the type is read first, the
// description counts as absent, and the leftover element makes the read fail.
TEST(CmsSdContentHints, DescriptionIsOptionalAndFirst)
{
    const std::string type = "06 09 2A 86 48 86 F7 0D 01 07 01";
    struct Case {
        const char* name;
        std::string in;
        long result;
        int present;
    } cases[] = {
        {"type only", tlv("30", type), 13, 0},
        {"description and type", tlv("30", "0C 03 61 62 63 " + type), 18, 1},
        {"type before description", tlv("30", type + " 0C 03 61 62 63"), 0, 0},
        {"description only", tlv("30", "0C 03 61 62 63"), 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContentHints h;
        Bytes in = hex(c.in);
        EXPECT_EQ(readFrom(h, in), c.result);
        // Checked after failed reads too. With only a description, the flag is already 1 when the
        // missing type ends the read with 0, so a failed read can leave the object partly filled.
        EXPECT_EQ(h.descriptionPresent, c.present);
        if (c.result > 0) {
            EXPECT_EQ(toHex(encode(h)), toHex(in));
            ContentHints copy;
            copy = h;
            EXPECT_EQ(toHex(encode(copy)), toHex(in));
        }
    }
    // Builds the value from fields instead of reading it. A new object has no description, so the
    // first encoding holds the type alone; text and flag are then set together to add it in front.
    ContentHints built;
    built.contentType = "1.2.840.113549.1.7.1";
    EXPECT_EQ(toHex(encode(built)), toHex(hex(tlv("30", type))));
    built.contentDescription = "abc";
    built.descriptionPresent = 1;
    EXPECT_EQ(toHex(encode(built)), toHex(hex(tlv("30", "0C 03 61 62 63 " + type))));
}

}  // namespace
