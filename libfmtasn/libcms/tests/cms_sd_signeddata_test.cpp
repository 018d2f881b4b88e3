// SignedData: openssl messages (attached, detached, streamed with indefinite
// lengths, EC, RSA-PSS, several signers, key identifiers, extra
// certificates, a CRL) read whole and streamed in chunk tables with the same
// result, checked against libcrypto and written back byte for byte; a
// message written streaming is read by the openssl command and libcrypto;
// the element dispatch, copying and clearing on small hand-made messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "asnoids.h"
#include "cmschoice.h"
#include "cms_sd_util.h"
#include "continfo/continfo.h"
#include "signeddata.h"
#include "suite_asn.h"

using asnc::encode;
using asnc::hex;
using asnc::readFrom;
using asnc::toHex;
using cmssd::Bytes;

namespace {

using SignedMessage = ContentInfo<SignedData>;

// What a SignedData holds, as encodings, for comparing two reads.
struct Parts {
    Bytes version, digestAlgorithms, contentType, content;
    int contentPresent = 0;
    bool certsPresent = false, crlsPresent = false;
    std::vector<Bytes> certs, crls, signers;
};

template <class T>
std::vector<Bytes> encodings(const ASNsetList<T>& set)
{
    std::vector<Bytes> out;
    for (__ListPosition* p = set.GetHeadPosition(); p != nullptr;)
        out.push_back(encode(*ASNsetList<T>::GetNext(p)));
    return out;
}

Bytes octets(const ASNoctstr& o) { return suitetest::octets<Bytes>(o); }

Parts partsOf(const SignedData& sd, bool contentHeld = true)
{
    Parts p;
    p.version = encode(sd.version);
    p.digestAlgorithms = encode(sd.digestAlgorithms);
    p.contentType = encode(sd.encapContentInfo.contentType);
    p.contentPresent = sd.encapContentInfo.contentPresent;
    if (p.contentPresent && contentHeld)
        p.content = octets(sd.encapContentInfo.content.inner);
    p.certsPresent = sd.certificatesPresent;
    p.crlsPresent = sd.crlsPresent;
    p.certs = encodings(sd.certificates);
    p.crls = encodings(sd.crls);
    p.signers = encodings(sd.signerInfos);
    return p;
}

void expectSameParts(const Parts& a, const Parts& b)
{
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.digestAlgorithms, b.digestAlgorithms);
    EXPECT_EQ(a.contentType, b.contentType);
    EXPECT_EQ(a.contentPresent, b.contentPresent);
    EXPECT_EQ(a.content, b.content);
    EXPECT_EQ(a.certsPresent, b.certsPresent);
    EXPECT_EQ(a.crlsPresent, b.crlsPresent);
    EXPECT_EQ(a.certs, b.certs);
    EXPECT_EQ(a.crls, b.crls);
    EXPECT_EQ(a.signers, b.signers);
}

std::vector<Bytes> sorted(std::vector<Bytes> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

struct MessageCase {
    const char* name;
    bool der;  // definite lengths throughout: written back byte for byte
    bool attached;
    int signers;
};

std::vector<std::pair<MessageCase, Bytes>> openslMessages()
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    std::vector<std::pair<MessageCase, Bytes>> out;
    const MessageCase cases[] = {
        {"attached", true, true, 1},          {"detached", true, false, 1},   {"stream_attached", false, true, 1},
        {"stream_ec_keyid", false, true, 1}, {"ec", true, true, 1},          {"pss", true, true, 1},
        {"two_signers", true, true, 2},       {"keyid", true, true, 1},       {"noattr", true, true, 1},
        {"nocerts", true, true, 1},           {"stream_two", false, true, 2}, {"degenerate", true, false, 0},
    };
    for (const MessageCase& c : cases)
        out.push_back({c, fx.msg[c.name]});
    out.push_back({{"attached with a CRL", true, true, 1}, cmssd::withCrl(fx.msg["attached"], fx.f("crl.pem"))});
    out.push_back({{"two signers with a CRL", true, true, 2}, cmssd::withCrl(fx.msg["two_signers"], fx.f("crl.pem"))});
    return out;
}

// libcrypto's view of the message against the SignedData read here.
void expectAsLibcryptoReads(const Bytes& der, const SignedData& sd, const MessageCase& mc)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    cmssd::CmsPtr cms = cmssd::parseCmsBio(der);
    ASSERT_TRUE(cms);

    std::vector<Bytes> certs;
    STACK_OF(X509)* lc = CMS_get1_certs(cms.get());
    for (int i = 0; i < sk_X509_num(lc); ++i)
        certs.push_back(cmssd::derOfCert(sk_X509_value(lc, i)));
    EXPECT_EQ(sorted(encodings(sd.certificates)), sorted(certs));
    EXPECT_EQ(sd.certificatesPresent, !certs.empty());

    std::vector<Bytes> crls;
    STACK_OF(X509_CRL)* lr = CMS_get1_crls(cms.get());
    for (int i = 0; i < sk_X509_CRL_num(lr); ++i)
        crls.push_back(cmssd::derOfCrl(sk_X509_CRL_value(lr, i)));
    EXPECT_EQ(sorted(encodings(sd.crls)), sorted(crls));
    EXPECT_EQ(sd.crlsPresent, !crls.empty());

    ASN1_OCTET_STRING** lcontent = CMS_get0_content(cms.get());
    ASSERT_EQ(sd.encapContentInfo.contentPresent, mc.attached ? 1 : 0);
    if (mc.attached) {
        ASSERT_TRUE(lcontent && *lcontent);
        EXPECT_EQ(octets(sd.encapContentInfo.content.inner), Bytes(fx.content.begin(), fx.content.end()));
    }

    STACK_OF(CMS_SignerInfo)* sis = CMS_get0_SignerInfos(cms.get());
    ASSERT_EQ(sd.signerInfos.GetCount(), mc.signers);
    ASSERT_EQ(sk_CMS_SignerInfo_num(sis), mc.signers);
    X509* rsa = cmssd::loadCert(fx.f("rsa.pem"));
    X509* ec = cmssd::loadCert(fx.f("ec.pem"));
    // The held order of a whole read is the received order.
    int i = 0;
    for (__ListPosition* p = sd.signerInfos.GetHeadPosition(); p != nullptr; ++i) {
        SignerInfo* si = ASNsetList<SignerInfo>::GetNext(p);
        CMS_SignerInfo* lsi = sk_CMS_SignerInfo_value(sis, i);
        cmssd::SignerId id = cmssd::signerIdOf(lsi);
        ASSERT_EQ(si->sidIsKeyId, id.byKeyId ? 1 : 0);
        if (!id.byKeyId) {
            EXPECT_EQ(encode(si->issuerAndSerialNumber.issuer), id.issuer);
            EXPECT_EQ(octets(si->issuerAndSerialNumber.serialNumber), id.serial);
        } else {
            EXPECT_EQ(octets(si->subjectKeyIdentifier), id.keyId);
        }
        if (si->signedAttrsPresent) {
            std::vector<unsigned char> d(64);
            const char* oidText = nullptr;
            LvHashAlgo algo{};
            std::string dotted;
            ASSERT_TRUE(si->digestAlgorithm.algorithm.convToString(dotted));
            if (dotted == "2.16.840.1.101.3.4.2.1")
                algo = LV_HASH_DHF_ALGO_SHA256, d.resize(32), oidText = "sha256";
            else if (dotted == "2.16.840.1.101.3.4.2.2")
                algo = LV_HASH_DHF_ALGO_SHA384, d.resize(48), oidText = "sha384";
            else if (dotted == "2.16.840.1.101.3.4.2.3")
                algo = LV_HASH_DHF_ALGO_SHA512, d.resize(64), oidText = "sha512";
            ASSERT_NE(oidText, nullptr) << dotted;
            ASSERT_EQ(si->digestSignedAttrs(algo, d.data(), static_cast<long>(d.size()), false), 1);
            X509* cert = CMS_SignerInfo_cert_cmp(lsi, rsa) == 0 ? rsa : ec;
            EXPECT_TRUE(cmssd::signatureCoversDigest(lsi, cert, d));
        }
    }
    sk_X509_pop_free(lc, X509_free);
    sk_X509_CRL_pop_free(lr, X509_CRL_free);
    X509_free(rsa);
    X509_free(ec);
}

TEST(CmsSdSignedData, OpensslMessagesReadWholeAndStreamedAlike)
{
    ASSERT_TRUE(cmssd::fixtures().ok);
    const cmssd::Fixtures& fx = cmssd::fixtures();
    unsigned seed = 1;
    for (const auto& m : openslMessages()) {
        const MessageCase& mc = m.first;
        const Bytes& der = m.second;
        SCOPED_TRACE(mc.name);
        ASSERT_FALSE(der.empty());
        SignedMessage whole;
        ASSERT_EQ(readFrom(whole, der), static_cast<long>(der.size()));
        ASSERT_EQ(whole.contentPresent, 1);
        EXPECT_TRUE(whole.contentType == OID_PKCS7_SIGNED_DATA);
        const SignedData& sd = whole.content.inner;
        EXPECT_TRUE(sd.encapContentInfo.contentType == OID_PKCS7_DATA);
        expectAsLibcryptoReads(der, sd, mc);
        if (mc.der) {
            EXPECT_EQ(toHex(encode(whole)), toHex(der));
        }
        const Parts wp = partsOf(sd);

        for (const auto& table : cmssd::chunkTables(seed++)) {
            SCOPED_TRACE("chunk table starting " + std::to_string(table[0]) + " of " + std::to_string(table.size()));
            SignedMessage streamed;
            MemFile out;
            ASSERT_EQ(cmssd::streamChunks(streamed, der, table, out), static_cast<long>(der.size()));
            expectSameParts(partsOf(streamed.content.inner), wp);
            EXPECT_EQ(encode(streamed), encode(whole));
            EXPECT_EQ(out.len, 0);
        }
        // The content passed through to the output instead of being held.
        SignedMessage passing;
        passing.content.inner.encapContentInfo.content.inner.setMoveBodyToOut(true, -1);
        MemFile out;
        ASSERT_EQ(cmssd::streamChunks(passing, der, {1000, 1, 333}, out), static_cast<long>(der.size()));
        EXPECT_EQ(Bytes(out.pBuf, out.pBuf + out.len), mc.attached ? Bytes(fx.content.begin(), fx.content.end()) : Bytes());
        Parts pp = partsOf(passing.content.inner, false);
        Parts wq = partsOf(sd, false);
        expectSameParts(pp, wq);
    }
}

// A message written streaming: header and surrounding structure come out at
// once, the content passes in chunks; libcrypto and the openssl command
// read it, and the signature still verifies.
TEST(CmsSdSignedData, StreamingWriteIsReadByOpenssl)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    for (const char* name : {"attached", "two_signers", "pss"}) {
        SCOPED_TRACE(name);
        SignedMessage src;
        ASSERT_GT(readFrom(src, fx.msg[name]), 0);

        SignedMessage msg;
        msg.contentType = OID_PKCS7_SIGNED_DATA;
        msg.contentPresent = 1;
        // A deep copy without the content, which is streamed.
        SignedData& sd = msg.content.inner;
        {
            SignedData copy(src.content.inner);
            sd.version = copy.version;
            sd.digestAlgorithms = copy.digestAlgorithms;
            sd.encapContentInfo.contentType = copy.encapContentInfo.contentType;
            sd.certificates = copy.certificates;
            sd.certificatesPresent = copy.certificatesPresent;
            sd.signerInfos = copy.signerInfos;
        }
        sd.encapContentInfo.contentPresent = 1;
        msg.flags |= ASN_FLAG_NDEF;
        msg.content.flags |= ASN_FLAG_NDEF;
        sd.flags |= ASN_FLAG_NDEF;
        sd.encapContentInfo.flags |= ASN_FLAG_NDEF;
        sd.encapContentInfo.content.flags |= ASN_FLAG_NDEF;
        ASNoctstr& body = sd.encapContentInfo.content.inner;
        body.tag = 0x24;
        body.flags |= ASN_FLAG_NDEF | ASN_FLAG_CONSTRUCTED;
        body.setMoveBodyToOut(true, -1);

        MemFile out;
        const std::size_t piece = 4096;
        long r = EASN_INCOMPLETE;
        for (std::size_t pos = 0; pos < fx.content.size(); pos += piece) {
            std::size_t n = std::min(piece, fx.content.size() - pos);
            MemFile chunk(const_cast<char*>(fx.content.data() + pos), static_cast<long>(n), 0, 0);
            bool last = pos + n == fx.content.size();
            r = msg.doWriteData(chunk, last, &out);
            if (!last) {
                ASSERT_EQ(r, EASN_INCOMPLETE);
                // The structure before the content is out after the first call.
                ASSERT_GT(out.len, 100);
            }
        }
        Bytes written(out.pBuf, out.pBuf + out.len);
        ASSERT_EQ(r, static_cast<long>(written.size()));
        EXPECT_EQ(static_cast<unsigned char>(written[1]), 0x80);

        ASSERT_TRUE(cmssd::parseCmsBio(written));
        asnc::TempDir dir;
        {
            std::ofstream f(dir.file("w.der"), std::ios::binary);
            f.write(written.data(), static_cast<std::streamsize>(written.size()));
        }
        EXPECT_TRUE(asnc::run("openssl cms -cmsout -print -inform DER -in " + dir.file("w.der")));
        EXPECT_TRUE(asnc::run("openssl cms -verify -binary -inform DER -in " + dir.file("w.der") + " -CAfile " +
                              fx.f("ca.pem") + " -purpose any -out " + dir.file("o.bin")));
        EXPECT_EQ(asnc::readFile(dir.file("o.bin")), Bytes(fx.content.begin(), fx.content.end()));

        // And it reads back here, whole and streamed.
        SignedMessage back;
        ASSERT_EQ(readFrom(back, written), static_cast<long>(written.size()));
        expectSameParts(partsOf(back.content.inner), partsOf(src.content.inner));
        SignedMessage backStreamed;
        MemFile o2;
        ASSERT_EQ(cmssd::streamChunks(backStreamed, written, {7, 1, 500}, o2), static_cast<long>(written.size()));
        EXPECT_EQ(encode(backStreamed), written);
    }
}

// ---------------------------------------------------------------------------
// Hand-made messages

std::string tlv(const std::string& tagHex, const std::string& body) { return suitetest::tlvHex(tagHex, body); }

const std::string kVersion = "02 01 01";
const std::string kDigestAlgs = tlv("31", tlv("30", "06 09 60 86 48 01 65 03 04 02 01 05 00"));
const std::string kEncap = tlv("30", "06 09 2A 86 48 86 F7 0D 01 07 01 " + tlv("A0", "04 03 61 62 63"));
const std::string kSigner =
    tlv("30", "02 01 03 80 02 01 02 " + tlv("30", "06 09 60 86 48 01 65 03 04 02 01 05 00") +
                  tlv("30", "06 09 2A 86 48 86 F7 0D 01 01 0B 05 00") + "04 01 00");
const std::string kSigners = tlv("31", kSigner);
const std::string kOtherRevInfo = tlv("A1", "06 03 2A 03 04 04 02 01 02");
const std::string kHead = kVersion + " " + kDigestAlgs + " " + kEncap;

std::string certHex(const std::string& path)
{
    X509* x = cmssd::loadCert(path);
    std::string h = toHex(cmssd::derOfCert(x));
    X509_free(x);
    return h;
}

TEST(CmsSdSignedData, ElementDispatch)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    const std::string ca = certHex(fx.f("ca.pem"));
    const std::string ee = certHex(fx.f("rsa.pem"));
    // The two certificates in DER SET OF order.
    const std::string lo = std::min(hex(ca), hex(ee)) == hex(ca) ? ca : ee;
    const std::string hi = lo == ca ? ee : ca;
    const std::string attrCert = tlv("A2", "30 03 02 01 07");
    const std::string crls = tlv("A1", kOtherRevInfo);
    struct Case {
        const char* name;
        std::string body;
        bool definiteOk, indefiniteOk;
        bool certs, crls;
        int certCount, signers;
        std::string certsOut;  // the certificates as written back (empty: as read)
    } cases[] = {
        {"no certificates or crls", kHead + kSigners, true, true, false, false, 0, 1, ""},
        {"present but empty certificates", kHead + "A0 00 " + kSigners, true, true, true, false, 0, 1, ""},
        {"certificates and crls", kHead + tlv("A0", lo + hi) + crls + kSigners, true, true, true, true, 2, 1, ""},
        {"attribute certificate dropped", kHead + tlv("A0", hi + attrCert + lo) + kSigners, true, true, true,
         false, 2, 1, tlv("A0", lo + hi)},
        {"crls before certificates", kHead + crls + tlv("A0", lo) + kSigners, false, true, true, true, 1, 1, ""},
        {"second certificates", kHead + tlv("A0", lo) + tlv("A0", hi) + kSigners, false, false, true, false, 1, 1,
         ""},
        {"second crls", kHead + crls + crls + kSigners, false, false, false, true, 0, 1, ""},
        {"ends after the content", kHead, false, true, false, false, 0, 0, ""},
        {"element after the signers", kHead + kSigners + " 05 00", false, false, false, false, 0, 1, ""},
        {"primitive [0] as certificates", kHead + " 80 00 " + kSigners, false, false, false, false, 0, 1, ""},
        {"primitive [1] as crls", kHead + " 81 00 " + kSigners, false, false, false, false, 0, 1, ""},
        // Only the context class is the certificates' and crls' own.
        {"application [0] as certificates", kHead + tlv("60", lo) + kSigners, false, false, false, false, 0, 1, ""},
        {"private [1] as crls", kHead + tlv("E1", kOtherRevInfo) + kSigners, false, false, false, false, 0, 1, ""},
        {"constructed BOOLEAN as crls", kHead + tlv("21", kOtherRevInfo) + kSigners, false, false, false, false, 0, 1,
         ""},
    };
    for (const Case& c : cases) {
        for (bool ndef : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ndef ? " / indefinite" : " / definite"));
            Bytes in = hex(ndef ? "30 80 " + c.body + " 00 00" : tlv("30", c.body));
            SignedData sd;
            long r = readFrom(sd, in);
            if (!(ndef ? c.indefiniteOk : c.definiteOk)) {
                EXPECT_LE(r, 0);
                continue;
            }
            ASSERT_EQ(r, static_cast<long>(in.size()));
            EXPECT_EQ(sd.certificatesPresent, c.certs);
            EXPECT_EQ(sd.crlsPresent, c.crls);
            EXPECT_EQ(sd.certificates.GetCount(), c.certCount);
            EXPECT_EQ(sd.signerInfos.GetCount(), c.signers);
            if (!c.certsOut.empty()) {
                EXPECT_EQ(toHex(encode(sd.certificates)), toHex(hex(c.certsOut)));
            } else if (!ndef) {
                EXPECT_EQ(toHex(encode(sd)), toHex(in));
            }
        }
    }
}

TEST(CmsSdSignedData, StreamedDispatchAtEverySplit)
{
    struct Case {
        const char* name;
        std::string in;
        long result;  // 0: refused; otherwise the whole input
    } cases[] = {
        {"definite with crls", tlv("30", kHead + tlv("A1", kOtherRevInfo) + kSigners), 1},
        {"indefinite, empty certificates", "30 80 " + kHead + " A0 00 " + kSigners + " 00 00", 1},
        {"indefinite ending after the content", "30 80 " + kHead + " 00 00", 1},
        {"[2] after the content", tlv("30", kHead + " A2 00 " + kSigners), 0},
        {"[2] after the certificates", tlv("30", kHead + " A0 00 A2 00 " + kSigners), 0},
        {"[0] after the crls", tlv("30", kHead + tlv("A1", kOtherRevInfo) + " A0 00 " + kSigners), 0},
        {"definite ending after the content", tlv("30", kHead) + " 31 00", 0},
        {"primitive [0] as certificates", "30 80 " + kHead + " 80 00 " + kSigners + " 00 00", 0},
    };
    for (const Case& c : cases) {
        Bytes in = hex(c.in);
        SignedData whole;
        long wr = readFrom(whole, in);
        for (std::size_t piece = 1; piece <= in.size(); piece += (piece < 8 ? 1 : 5)) {
            SCOPED_TRACE(std::string(c.name) + " / " + std::to_string(piece));
            SignedData streamed;
            MemFile out;
            long r = asnc::streamIn(streamed, in, piece, out);
            if (c.result == 0) {
                EXPECT_EQ(r, 0);
                continue;
            }
            ASSERT_EQ(r, static_cast<long>(in.size()));
            ASSERT_EQ(wr, r);
            expectSameParts(partsOf(streamed), partsOf(whole));
        }
    }
}

TEST(CmsSdSignedData, WritesPresentComponentsOnly)
{
    SignedData sd;
    Bytes in = hex(tlv("30", kHead + kSigners));
    ASSERT_GT(readFrom(sd, in), 0);
    EXPECT_EQ(toHex(encode(sd)), toHex(in));
    sd.certificatesPresent = true;
    EXPECT_EQ(toHex(encode(sd)), toHex(hex(tlv("30", kHead + " A0 00 " + kSigners))));
    sd.crlsPresent = true;
    EXPECT_EQ(toHex(encode(sd)), toHex(hex(tlv("30", kHead + " A0 00 A1 00 " + kSigners))));
    // lenOfBody and the digest cover exactly what is written.
    EXPECT_EQ(sd.getLength(), static_cast<long>(encode(sd).size()));
    EXPECT_EQ(asnc::digestOf(sd), cmssd::sha(EVP_sha256(), encode(sd)));
}

TEST(CmsSdSignedData, CopyAndClean)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    Bytes der = cmssd::withCrl(fx.msg["two_signers"], fx.f("crl.pem"));
    SignedMessage msg;
    ASSERT_GT(readFrom(msg, der), 0);
    const SignedData& src = msg.content.inner;
    SignedData copy(src);
    Bytes written = encode(copy);
    EXPECT_EQ(written, encode(src));
    EXPECT_EQ(toHex(encode(copy)), toHex(cmssd::signedDataOf(der)));
    SignedData back;
    ASSERT_EQ(readFrom(back, written), static_cast<long>(written.size()));
    expectSameParts(partsOf(back), partsOf(src));

    copy.clean();
    EXPECT_FALSE(copy.certificatesPresent);
    EXPECT_FALSE(copy.crlsPresent);
    EXPECT_EQ(copy.certificates.GetCount() + copy.crls.GetCount() + copy.signerInfos.GetCount() +
                  copy.digestAlgorithms.GetCount(),
              0);
    // The encapsulated content survives.
    EXPECT_TRUE(copy.encapContentInfo.contentType == OID_PKCS7_DATA);
    EXPECT_EQ(copy.encapContentInfo.contentPresent, 1);
    EXPECT_EQ(octets(copy.encapContentInfo.content.inner), Bytes(fx.content.begin(), fx.content.end()));
    // The source is untouched.
    EXPECT_EQ(encode(src), cmssd::signedDataOf(der));
}

TEST(CmsSdSignedData, MissingStreamStateAsserts)
{
    SignedData sd;
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    for (int write = 0; write < 2; ++write) {
        try {
            if (write)
                sd.doWriteContents(&none, true, &none);
            else
                sd.doReadContents(&none, -1, &none);
            FAIL() << "no exception";
        } catch (const ZirizException& e) {
            EXPECT_NE(std::string(e.what()).find("Assertion streamCtx != NULL failed in libfmtasn/libcms/sgndata"),
                      std::string::npos);
        }
    }
}

TEST(CmsSdRevocationInfo, ChoiceAndOtherFormat)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    X509_CRL* crl = cmssd::loadCrl(fx.f("crl.pem"));
    Bytes crlDer = cmssd::derOfCrl(crl);
    X509_CRL_free(crl);
    struct Case {
        const char* name;
        Bytes in;
        int index;
    } cases[] = {
        {"crl", crlDer, 0},
        {"other format", hex(kOtherRevInfo), 1},
        {"other format without value", hex(tlv("A1", "06 03 2A 03 04")), -1},
        {"other format with trailing octets", hex(tlv("A1", "06 03 2A 03 04 04 00 05 00")), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RevocationInfoChoice r;
        long res = readFrom(r, c.in);
        if (c.index < 0) {
            EXPECT_LE(res, 0);
            continue;
        }
        ASSERT_EQ(res, static_cast<long>(c.in.size()));
        EXPECT_EQ(r.getChosenIndex(), c.index);
        EXPECT_EQ(encode(r), c.in);
        RevocationInfoChoice copy;
        copy = r;
        EXPECT_EQ(encode(copy), c.in);
    }
}

TEST(CmsSdCertificateChoices, CertificateDecodedOtherKindsHeldAsReceived)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    X509* x = cmssd::loadCert(fx.f("rsa.pem"));
    Bytes cert = cmssd::derOfCert(x);
    X509_free(x);
    struct Case {
        const char* name;
        Bytes in;
        int index;
    } cases[] = {
        {"certificate", cert, 0},
        {"extended certificate [0]", hex(tlv("A0", "30 03 02 01 01")), 1},
        {"v1 attribute certificate [1]", hex(tlv("A1", "30 03 02 01 01")), 2},
        {"v2 attribute certificate [2]", hex(tlv("A2", "30 03 02 01 01")), 3},
        {"other [3]", hex(tlv("A3", "06 03 2A 03 04 05 00")), 4},
        {"[4]", hex(tlv("A4", "05 00")), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CertificateChoices choice;
        long r = readFrom(choice, c.in);
        if (c.index < 0) {
            EXPECT_LE(r, 0);
            continue;
        }
        ASSERT_EQ(r, static_cast<long>(c.in.size()));
        EXPECT_EQ(choice.getChosenIndex(), c.index);
        EXPECT_EQ(encode(choice), c.in);
        if (c.index == 0) {
            // Decoded: the fields are there, not only the octets.
            EXPECT_EQ(encode(choice.certificate), cert);
            EXPECT_GT(choice.certificate.lenOfBody(), 0);
        }
        CertificateChoices copy;
        copy = choice;
        EXPECT_EQ(copy.getChosenIndex(), c.index);
        EXPECT_EQ(encode(copy), c.in);
    }
}

// Detached: nothing to stream, the whole message comes out in one call and
// libcrypto reads it with the content absent.
TEST(CmsSdSignedData, StreamingWriteOfADetachedSignature)
{
    cmssd::Fixtures& fx = cmssd::fixtures();
    ASSERT_TRUE(fx.ok);
    SignedMessage msg;
    ASSERT_GT(readFrom(msg, fx.msg["detached"]), 0);
    msg.flags |= ASN_FLAG_NDEF;
    msg.content.flags |= ASN_FLAG_NDEF;
    msg.content.inner.flags |= ASN_FLAG_NDEF;
    msg.content.inner.encapContentInfo.flags |= ASN_FLAG_NDEF;
    Bytes whole = encode(msg);
    MemFile none(const_cast<char*>(""), 0, 0, 0);
    MemFile out;
    long r = msg.doWriteData(none, true, &out);
    Bytes written(out.pBuf, out.pBuf + out.len);
    ASSERT_EQ(r, static_cast<long>(written.size()));
    EXPECT_EQ(written, whole);
    cmssd::CmsPtr cms = cmssd::parseCmsBio(written);
    ASSERT_TRUE(cms);
    EXPECT_EQ(CMS_is_detached(cms.get()), 1);
    SignedMessage back;
    MemFile o2;
    ASSERT_EQ(cmssd::streamChunks(back, written, {1}, o2), static_cast<long>(written.size()));
    EXPECT_EQ(back.content.inner.encapContentInfo.contentPresent, 0);
    EXPECT_EQ(encode(back), written);
}

}  // namespace
