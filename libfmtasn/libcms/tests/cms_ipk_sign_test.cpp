// SignedData signers through IPrivateKey (the module's build): soft RSA keys
// (PKCS#1 v1.5 and PSS) and an EC key sign, `openssl cms -verify` accepts
// the messages; the signed attributes are signed and written in DER SET OF
// order; the signing-certificate attribute follows the hash; the signature
// algorithm is the key's own, also for a signer named by key identifier.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "LvRbgHashIso18031.h"
#include "MemFile.h"
#include "compsig.h"
#include "asnoids.h"
#include "continfo/continfo.h"
#include "dsapukey.h"
#include "ecprvkey.h"
#include "signeddata.h"
#include "softprivkey.h"
#include "suite_asn.h"
#include "suite_cli.h"
#include "x509time.h"

namespace {

using suitetest::Bytes;
using SignedMessage = ContentInfo<SignedData>;

class Rbg : public LvRbgHashIso18031 {
public:
    Rbg()
    {
        static const LvOctet seed[32] = {3, 1, 4, 1, 5, 9, 2, 6};
        init(seed, sizeof seed);
    }
};

// An EC key behind the digest-signing interface; IPrivateKey::sign hashes
// the data and comes here.
class EcKey : public IECDSAPrivateKey {
public:
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const override
    {
        DSASignature sig;
        if (key.createSignature(reinterpret_cast<const unsigned char*>(digest.data()), static_cast<int>(digest.size()),
                                hash, &rbg, sig) != 1)
            return {};
        std::vector<char> der;
        sig.writeToVector(der);
        return der;
    }
    ECPrivateKey* getKey() const override { return &key; }
    mutable ECPrivateKey key;
    mutable Rbg rbg;
};

struct Signers {
    suitetest::ScratchDir dir;
    bool ok = false;
    Bytes content;
    Rbg rbg;
    SoftIRSAPrivateKey rsa;
    EcKey ec;
    SignedCertificate rsaCert, ecCert;
};

Signers& signers()
{
    static Signers s;
    static bool made = [] {
        auto run = [&](const std::string& c) { return suitetest::run(s.dir, c); };
        if (!run("openssl req -x509 -newkey rsa:2048 -nodes -keyout rsa.key -subj /CN=rsa-signer -days 30 "
                 "-outform DER -out rsa.der && openssl rsa -in rsa.key -traditional -outform DER -out rsa.pk1 && "
                 "openssl x509 -inform DER -in rsa.der -out rsa.pem") ||
            !run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key "
                 "-subj /CN=ec-signer -days 30 -outform DER -out ec.der && "
                 "openssl ec -in ec.key -outform DER -out ec.sec1 && openssl x509 -inform DER -in ec.der -out ec.pem"))
            return false;
        for (int i = 0; i < 3000; ++i)
            s.content.push_back(static_cast<uint8_t>('a' + i % 26));
        suitetest::writeFile(s.dir.file("m.bin"), s.content);
        s.rsa.rbg = &s.rbg;
        return suitetest::readAll(s.rsa.key, suitetest::readFile(s.dir.file("rsa.pk1"))) > 0 &&
               suitetest::readAll(s.ec.key, suitetest::readFile(s.dir.file("ec.sec1"))) > 0 &&
               suitetest::readAll(s.rsaCert, suitetest::readFile(s.dir.file("rsa.der"))) > 0 &&
               suitetest::readAll(s.ecCert, suitetest::readFile(s.dir.file("ec.der"))) > 0;
    }();
    s.ok = made;
    return s;
}

void startMessage(SignedMessage& m, const Bytes& content)
{
    m.contentType = OID_PKCS7_SIGNED_DATA;
    m.contentPresent = 1;
    SignedData& sd = m.content.inner;
    sd.version = 1ULL;
    sd.encapContentInfo.contentType = OID_PKCS7_DATA;
    sd.encapContentInfo.contentPresent = 1;
    sd.encapContentInfo.content.inner.build(reinterpret_cast<const char*>(content.data()), content.size());
}

bool opensslVerifies(const Signers& s, const Bytes& der, const std::string& extra = "")
{
    suitetest::writeFile(s.dir.file("s.der"), der);
    std::string out;
    const bool ok = suitetest::run(s.dir, "openssl cms -verify -binary -noverify -inform DER -in s.der -out o.bin" + extra,
                                   out);
    return ok && suitetest::readFile(s.dir.file("o.bin")) == s.content;
}

SignerInfo* firstSigner(SignedData& sd)
{
    __ListPosition* p = sd.signerInfos.GetHeadPosition();
    return p == nullptr ? nullptr : ASNsetList<SignerInfo>::GetNext(p);
}

std::string dotted(const ASNobjectId& oid)
{
    std::string s;
    oid.convToString(s);
    return s;
}

TEST(IPrivateKeySigners, OpensslVerifiesAndAlgorithmComesFromTheKey)
{
    Signers& s = signers();
    ASSERT_TRUE(s.ok);
    enum Op { Pkcs, Pss, ECDsa };
    struct Case {
        const char* name;
        Op op;
        LvHashAlgo hash;
        const char* algorithm;
    } cases[] = {
        {"pkcs sha256", Pkcs, LV_HASH_DHF_ALGO_SHA256, "1.2.840.113549.1.1.11"},
        {"pkcs sha1", Pkcs, LV_HASH_DHF_ALGO_SHA1, "1.2.840.113549.1.1.5"},
        {"pss sha384", Pss, LV_HASH_DHF_ALGO_SHA384, "1.2.840.113549.1.1.10"},
        {"ecdsa sha256", ECDsa, LV_HASH_DHF_ALGO_SHA256, "1.2.840.10045.4.3.2"},
        {"ecdsa sha512", ECDsa, LV_HASH_DHF_ALGO_SHA512, "1.2.840.10045.4.3.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedMessage m;
        startMessage(m, s.content);
        SignedData& sd = m.content.inner;
        s.rsa.usePss = c.op == Pss;
        IPrivateKey& key = c.op == ECDsa ? static_cast<IPrivateKey&>(s.ec) : static_cast<IPrivateKey&>(s.rsa);
        if (c.op == Pkcs)
            sd.signPkcs(key, c.hash, s.rsaCert, nullptr, nullptr);
        else if (c.op == Pss)
            sd.signPss(key, c.hash, s.rsaCert, nullptr, nullptr);
        else
            sd.signECDsa(key, c.hash, s.ecCert, nullptr, nullptr);
        SignerInfo* si = firstSigner(sd);
        ASSERT_NE(si, nullptr);
        EXPECT_EQ(dotted(si->signatureAlgorithm.algorithm), c.algorithm);
        EXPECT_EQ(si->signatureAlgorithm.parametersPresent, c.op != ECDsa);  // NULL for PKCS#1, PSS parameters
        EXPECT_TRUE(opensslVerifies(s, suitetest::encode(m)));
    }
    s.rsa.usePss = false;
}

// Attributes given as signing time, content type, message digest are signed
// and written in DER SET OF order; the signature covers the SET (0x31)
// encoding, the SignerInfo writes [0].
TEST(IPrivateKeySigners, SignedAttributesInSetOrder)
{
    Signers& s = signers();
    ASSERT_TRUE(s.ok);
    SignedMessage m;
    startMessage(m, s.content);
    SignedData& sd = m.content.inner;
    ASNsetList<Attribute> attrs(0xA0);
    X509time when(TAG_UTCT_TIME);
    when.build(static_cast<long>(std::time(nullptr)), true);
    ASSERT_TRUE(addAttribute(attrs, OID_PKCS9_signingTime, when, true));
    ASNobjectId data(OID_PKCS7_DATA);
    ASSERT_TRUE(addAttribute(attrs, OID_PKCS9_CONTENT_TYPE, data, true));
    sd.signPkcs(static_cast<IPrivateKey&>(s.rsa), LV_HASH_DHF_ALGO_SHA256, s.rsaCert, &attrs, nullptr);
    SignerInfo* si = firstSigner(sd);
    ASSERT_NE(si, nullptr);
    std::vector<Bytes> order;
    for (__ListPosition* p = si->signedAttrs.GetHeadPosition(); p != nullptr;)
        order.push_back(suitetest::encode(*ASNsetList<Attribute>::GetNext(p)));
    ASSERT_GE(order.size(), 3u);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    const Bytes der = suitetest::encode(*si);
    EXPECT_NE(std::search(der.begin(), der.end(), order[0].begin(), order[0].end()), der.end());
    EXPECT_TRUE(opensslVerifies(s, suitetest::encode(m)));
}

// SHA-256 gives a signing-certificate-v2 attribute over the certificate's
// SHA-256, SHA-1 a signing-certificate (v1) over its SHA-1.
TEST(IPrivateKeySigners, SigningCertificateVersions)
{
    Signers& s = signers();
    ASSERT_TRUE(s.ok);
    struct Case {
        LvHashAlgo hash;
        const ASNobjectId* attribute;
        const ASNobjectId* absent;
        const char* dgst;
    } cases[] = {{LV_HASH_DHF_ALGO_SHA256, &OID_PKCS9_signingCertificateV2, &OID_PKCS9_signingCertificate, "sha256"},
                 {LV_HASH_DHF_ALGO_SHA1, &OID_PKCS9_signingCertificate, &OID_PKCS9_signingCertificateV2, "sha1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dgst);
        SignedMessage m;
        startMessage(m, s.content);
        SignedData& sd = m.content.inner;
        sd.signPkcs(static_cast<IPrivateKey&>(s.rsa), c.hash, s.rsaCert, nullptr, nullptr);
        SignerInfo* si = firstSigner(sd);
        ASSERT_NE(si, nullptr);
        EXPECT_EQ(findAttribute(si->signedAttrs, *c.absent), nullptr);
        const Attribute* a = findAttribute(si->signedAttrs, *c.attribute);
        ASSERT_NE(a, nullptr);
        ASSERT_TRUE(suitetest::run(s.dir, std::string("openssl dgst -") + c.dgst + " -binary rsa.der > cert.hash"));
        const Bytes want = suitetest::readFile(s.dir.file("cert.hash"));
        const Bytes value = suitetest::encode(*a);
        EXPECT_NE(std::search(value.begin(), value.end(), want.begin(), want.end()), value.end());
        EXPECT_TRUE(opensslVerifies(s, suitetest::encode(m)));
    }
}

// Named by subject key identifier: the key's own algorithm (RSA here), no
// certificate in the message; two signers with one hash share one digest
// algorithm entry.
TEST(IPrivateKeySigners, KeyIdentifierSignerAndSharedDigestAlgorithm)
{
    Signers& s = signers();
    ASSERT_TRUE(s.ok);
    const Extension* ski = s.rsaCert.tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_KEY_IDENTIFIER);
    ASSERT_NE(ski, nullptr);
    ASNoctstr keyId;
    ASSERT_GT(keyId.readFromOctStr(&ski->extnValue, 0), 0);
    SignedMessage m;
    startMessage(m, s.content);
    SignedData& sd = m.content.inner;
    sd.signPkcs(static_cast<IPrivateKey&>(s.rsa), LV_HASH_DHF_ALGO_SHA256, keyId, nullptr, nullptr);
    SignerInfo* si = firstSigner(sd);
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(dotted(si->signatureAlgorithm.algorithm), "1.2.840.113549.1.1.11");
    EXPECT_FALSE(sd.certificatesPresent);
    EXPECT_TRUE(opensslVerifies(s, suitetest::encode(m), " -certfile rsa.pem"));

    sd.signECDsa(static_cast<IPrivateKey&>(s.ec), LV_HASH_DHF_ALGO_SHA256, s.ecCert, nullptr, nullptr);
    EXPECT_EQ(sd.digestAlgorithms.GetCount(), 1);
    EXPECT_EQ(sd.signerInfos.GetCount(), 2);
    EXPECT_TRUE(opensslVerifies(s, suitetest::encode(m), " -certfile rsa.pem"));
}

// A composite key names its composite identifier; its signature over the
// SET encoding of the signed attributes verifies under its public key.
TEST(IPrivateKeySigners, CompositeKeySigner)
{
    Signers& s = signers();
    ASSERT_TRUE(s.ok);
    AlgorithmIdentifier alg;
    alg.build(ASNobjectId("1.3.6.1.5.5.7.6.40"), nullptr);
    CompositeSignatureIPrivateKeySoft key;
    MLDSAPublicKey mlPub;
    key.set(alg, std::vector<char>(32, 9), s.ec.key, s.rbg, &mlPub);
    ECPublicKey ecPub;
    ASSERT_TRUE(s.ec.key.pubExport(ecPub, nullptr));
    SubPubKeyInfo spki;
    ASSERT_TRUE(spki.buildComposite(alg, mlPub, ecPub));

    SignedMessage m;
    startMessage(m, s.content);
    SignedData& sd = m.content.inner;
    sd.signPkcs(key, LV_HASH_DHF_ALGO_SHA256, s.ecCert, nullptr, nullptr);
    SignerInfo* si = firstSigner(sd);
    ASSERT_NE(si, nullptr);
    EXPECT_EQ(dotted(si->signatureAlgorithm.algorithm), "1.3.6.1.5.5.7.6.40");
    EXPECT_FALSE(si->signatureAlgorithm.parametersPresent);
    MemFile attrs;
    ASSERT_GT(si->encodeSignedAttrs(&attrs, false), 0);
    ASSERT_EQ(static_cast<unsigned char>(attrs.pBuf[0]), 0x31);
    ASNbitstr sig;
    sig.build(si->signature.getMemory(), si->signature.getContentsLength(), 0);
    EXPECT_EQ(spki.verifySignature(alg, reinterpret_cast<const unsigned char*>(attrs.pBuf),
                                   static_cast<unsigned long>(attrs.len), sig),
              1);
}

}  // namespace

#endif
