// Signed objects with a main and an alternative signature through ISigned:
// a certificate made by `openssl req`, re-signed with an RSA main key and an
// ML-DSA alternative key, then checked by `openssl x509 -text`, `openssl
// verify -check_ss_sig`, `asn1parse`, and python's ML-DSA (which also builds
// the PreTBSCertificate form with pyasn1); a CRL the same way.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "asnoids.h"
#include "compsig.h"
#include "crl.h"
#include "isigned.h"
#include "keys_testutil.h"
#include "lvml_dsa.h"
#include "pq_testutil.h"
#include "signcert.h"
#include "softprivkey.h"
#include "subpubki.h"

namespace {

using keystest::TestRbg;
using pqtest::bytes;
using suitetest::Bytes;

const unsigned char kDecodedOnly = 0x02;  // read without keeping the encoding

std::vector<std::string> extensionOids(const Extensions& list)
{
    std::vector<std::string> out;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        std::string s;
        Extensions::GetNext(p)->extnID.convToString(s);
        out.push_back(s);
    }
    return out;
}

Bytes extensionValue(const Extensions& list, const ASNobjectId& oid)
{
    const Extension* e = list.findExtension(oid);
    return e == nullptr ? Bytes() : Bytes(e->extnValue.getMemory(), e->extnValue.getMemory() + e->extnValue.getContentsLength());
}

void setExtensionValue(Extensions& list, const ASNobjectId& oid, const Bytes& der)
{
    Extension* e = list.findExtension(oid);
    ASSERT_NE(e, nullptr);
    e->extnValue.build(reinterpret_cast<const char*>(der.data()), der.size());
}

void removeExtension(Extensions& list, const ASNobjectId& oid)
{
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        __ListPosition* at = p;
        Extension* e = Extensions::GetNext(p);
        if (e->extnID == oid) {
            list.RemoveAt(at);
            delete e;
        }
    }
}

class HybridCertificate : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes rsaDer = keystest::readFixture("keys_rsa2048_prv.der");
        ASSERT_GT(suitetest::readAll(rsaKey.key, rsaDer), 0);
        rsaKey.rbg = &rbg;
        suitetest::writeFile(dir.file("rsa.der"), rsaDer);
        ASSERT_TRUE(suitetest::run(dir, "openssl rsa -inform DER -in rsa.der -out rsa.pem && "
                                        "openssl req -x509 -new -key rsa.pem -subj /CN=hybrid -days 30 "
                                        "-outform DER -out orig.der"));
        ASSERT_GT(suitetest::readAll(cert, suitetest::readFile(dir.file("orig.der")), kDecodedOnly), 0);

        seed.assign(32, 0x42);
        LvMLDSAPublicKey pub;
        LvMLDSAPrivateKey prv;
        LvMLDSAPrivateKey::generate(LvCryptoMech::LV_NIST_SECURITY_LEVEL_3, pub, prv,
                                    reinterpret_cast<const char*>(seed.data()));
        mlKey << prv;
        mlPub << pub;
        ASSERT_TRUE(mlSpki.buildMLDSA(mlPub));
    }

    // Signs `cert` with the RSA main key and, when `alt`, the ML-DSA key.
    void signHybrid(bool alt = true)
    {
        ISigned& s = cert;
        s.sign(&rsaKey, LV_HASH_DHF_ALGO_SHA256, alt ? &mlKey : nullptr, static_cast<LvHashAlgo>(0));
    }

    Extensions& exts() { return cert.tbsCertificate.extensions.inner; }

    // The certificate written out and read back as another would receive it.
    void reread(SignedCertificate& out)
    {
        const Bytes der = suitetest::encode(cert);
        ASSERT_GT(suitetest::readAll(out, der), 0);
    }

    suitetest::ScratchDir dir;
    TestRbg rbg;
    SoftIRSAPrivateKey rsaKey;
    SignedCertificate cert;
    std::vector<uint8_t> seed;
    MLDSAPrivateKey mlKey;
    MLDSAPublicKey mlPub;
    SubPubKeyInfo mlSpki;
};

TEST_F(HybridCertificate, RsaMainAndMldsaAlternativeOnASelfIssuedCertificate)
{
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    const std::vector<std::string> oids = extensionOids(exts());
    ASSERT_GE(oids.size(), 3u);
    EXPECT_EQ(oids[oids.size() - 3], "2.5.29.72");
    EXPECT_EQ(oids[oids.size() - 2], "2.5.29.73");
    EXPECT_EQ(oids[oids.size() - 1], "2.5.29.74");

    SignedCertificate back;
    reread(back);
    for (const ASNobjectId* oid : {&OID_SUBJECT_ALT_PUBLIC_KEY_INFO, &OID_ALT_SIGNATURE_ALGORITHM, &OID_ALT_SIGNATURE_VALUE}) {
        const Extension* e = back.tbsCertificate.extensions.inner.findExtension(*oid);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<int>(e->critical), 0);
    }
    const ISigned& s = back;
    EXPECT_EQ(s.verify(back), 1);
    EXPECT_EQ(s.verify(back.tbsCertificate.subjectPublicKeyInfo), 1);

    // The alternative signature alone, flipped: refused; the main one stands.
    AlgorithmIdentifier altAlg;
    ASNbitstr altSig;
    const Bytes algDer = extensionValue(back.tbsCertificate.extensions.inner, OID_ALT_SIGNATURE_ALGORITHM);
    Bytes sigDer = extensionValue(back.tbsCertificate.extensions.inner, OID_ALT_SIGNATURE_VALUE);
    ASSERT_GT(suitetest::readAll(altAlg, algDer), 0);
    EXPECT_TRUE(altAlg.algorithm == ASNobjectId("2.16.840.1.101.3.4.3.18"));
    ASSERT_GT(suitetest::readAll(altSig, sigDer), 0);
    EXPECT_EQ(s.verify(mlSpki, altAlg, altSig), 1);
    sigDer[sigDer.size() / 2] ^= 0x01;
    ASNbitstr flipped;
    ASSERT_GT(suitetest::readAll(flipped, sigDer), 0);
    EXPECT_EQ(s.verify(mlSpki, altAlg, flipped), -3);
    EXPECT_EQ(s.verify(back.tbsCertificate.subjectPublicKeyInfo), 1);

    // The oracles: openssl reads it and accepts the main signature; one pair
    // of alternative-signature extensions.
    suitetest::writeFile(dir.file("hybrid.der"), suitetest::encode(back));
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "openssl x509 -inform DER -in hybrid.der -noout -text", out)) << out;
    EXPECT_NE(out.find("2.5.29.74"), std::string::npos) << out;
    ASSERT_TRUE(suitetest::run(dir, "openssl x509 -inform DER -in hybrid.der -out hybrid.pem && "
                                    "openssl verify -check_ss_sig -CAfile hybrid.pem hybrid.pem",
                               out))
        << out;
    ASSERT_TRUE(suitetest::run(dir, "openssl asn1parse -inform DER -in hybrid.der", out));
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count(":2.5.29.73"), 1u);
    EXPECT_EQ(count(":2.5.29.74"), 1u);
}

// Signing again replaces the pair; the new alternative signature covers the
// current algorithm fields.
TEST_F(HybridCertificate, SigningAgainReplacesThePair)
{
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    signHybrid();
    const std::vector<std::string> oids = extensionOids(exts());
    EXPECT_EQ(std::count(oids.begin(), oids.end(), "2.5.29.73"), 1);
    EXPECT_EQ(std::count(oids.begin(), oids.end(), "2.5.29.74"), 1);
    EXPECT_EQ(oids.back(), "2.5.29.74");
    SignedCertificate back;
    reread(back);
    EXPECT_EQ(static_cast<const ISigned&>(back).verify(back), 1);
}

TEST_F(HybridCertificate, IncompleteExtensionsAndInconsistentFields)
{
    // An alternative key but no alternative signature: -5 whatever the main one.
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid(false);
    {
        SignedCertificate back;
        reread(back);
        EXPECT_EQ(static_cast<const ISigned&>(back).verify(back), -5);
        EXPECT_EQ(static_cast<const ISigned&>(back).verify(back.tbsCertificate.subjectPublicKeyInfo), 1);
    }
    // The pair without an alternative key: the main signature alone decides.
    signHybrid();
    removeExtension(exts(), OID_SUBJECT_ALT_PUBLIC_KEY_INFO);
    signHybrid(false);
    {
        SignedCertificate back;
        reread(back);
        EXPECT_EQ(static_cast<const ISigned&>(back).verify(back), 1);
    }
    // The issuer's alternative key decides, not the subject's: an issuer
    // without one checks the main signature only.
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    SignedCertificate plainIssuer;
    ASSERT_GT(suitetest::readAll(plainIssuer, suitetest::readFile(dir.file("orig.der"))), 0);
    const ISigned& s = cert;
    EXPECT_EQ(s.verify(plainIssuer), 1);
    EXPECT_EQ(s.verify(cert), 1);

    // Outer and inner algorithm fields that differ give -1 everywhere; their
    // parameters alone do not matter.
    cert.tbsCertificate.signature.build(ASNobjectId("1.2.840.113549.1.1.12"), nullptr);
    EXPECT_EQ(s.verify(cert.tbsCertificate.subjectPublicKeyInfo), -1);
    EXPECT_EQ(s.verifyRSA(cert.tbsCertificate.subjectPublicKeyInfo.rsaKey), -1);
    EXPECT_EQ(s.verify(plainIssuer), -1);
    cert.tbsCertificate.signature.build(ASNobjectId("1.2.840.113549.1.1.11"), nullptr);
    EXPECT_TRUE(s.isAlgorithmIdentifiersConsistent(s.getAlgorithmIdentifierFields()));
    EXPECT_THROW(s.isAlgorithmIdentifiersConsistent({}), std::runtime_error);
}

TEST_F(HybridCertificate, AlternativeDataIsStable)
{
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    const ISigned& s = cert;
    const std::vector<char> data = s.getObjectToBeSignedWithoutSignatureAndAddSignatureField();
    ASSERT_FALSE(data.empty());

    // altSignatureValue and the main signature are not covered.
    setExtensionValue(exts(), OID_ALT_SIGNATURE_VALUE, {0x03, 0x02, 0x00, 0x55});
    EXPECT_EQ(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField(), data);
    removeExtension(exts(), OID_ALT_SIGNATURE_VALUE);
    EXPECT_EQ(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField(), data);
    cert.signatureValue.build("\x01\x02", 2, 0);
    EXPECT_EQ(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField(), data);

    // The outer algorithm and altSignatureAlgorithm are.
    cert.signatureAlgorithm.build(ASNobjectId("1.2.840.113549.1.1.12"), nullptr);
    EXPECT_NE(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField(), data);
    cert.signatureAlgorithm.build(ASNobjectId("1.2.840.113549.1.1.11"), nullptr);
    cert.signatureAlgorithm.setNullParameters();
    EXPECT_EQ(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField(), data);
    setExtensionValue(exts(), OID_ALT_SIGNATURE_ALGORITHM, {0x30, 0x0B, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65,
                                                             0x03, 0x04, 0x03, 0x11});
    EXPECT_NE(s.getObjectToBeSignedWithoutSignatureAndAddSignatureField(), data);

    // It is SEQUENCE { TBS without altSignatureValue, signature algorithm }.
    std::vector<char> tbs, alg;
    cert.tbsCertificate.writeToVector(tbs);
    cert.signatureAlgorithm.writeToVector(alg);
    const std::vector<char> now = s.getObjectToBeSignedWithoutSignatureAndAddSignatureField();
    ASSERT_GT(now.size(), 4u);
    EXPECT_EQ(now[0], 0x30);
    EXPECT_TRUE(std::equal(alg.rbegin(), alg.rend(), now.rbegin()));
}

// python's ML-DSA checks our alternative signature over our data, signs the
// data for us, and signs the PreTBSCertificate form that it builds itself with
// pyasn1: each verifies here.
TEST_F(HybridCertificate, MldsaCrossChecksWithPython)
{
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    ISigned& s = cert;
    const std::vector<char> data = s.getObjectToBeSignedWithoutSignatureAndAddSignatureField();
    const Bytes pub(mlPub.getMemory(), mlPub.getMemory() + mlPub.getContentsLength());
    ASNbitstr ours;
    ASSERT_GT(suitetest::readAll(ours, extensionValue(exts(), OID_ALT_SIGNATURE_VALUE)), 0);
    EXPECT_TRUE(pqtest::pythonMldsaVerifies(dir, 3, pub, bytes(data),
                                            Bytes(ours.getMemory() + 1, ours.getMemory() + ours.getContentsLength()),
                                            {}));

    AlgorithmIdentifier alg;
    alg.build(ASNobjectId("2.16.840.1.101.3.4.3.18"), nullptr);
    const Bytes theirs = pqtest::pythonMldsaSign(dir, 3, seed, bytes(data), {});
    ASNbitstr theirBits;
    theirBits.build(reinterpret_cast<const char*>(theirs.data()), static_cast<long>(theirs.size()), 0);
    EXPECT_EQ(s.verify(mlSpki, alg, theirBits), 1);

    // The PreTBSCertificate form: the TBS without its signature field and
    // without altSignatureValue.
    std::vector<char> tbs;
    cert.tbsCertificate.writeToVector(tbs);
    suitetest::writeFile(dir.file("tbs.der"), bytes(tbs));
    suitetest::writeFile(dir.file("seed"), seed);
    suitetest::writeFile(dir.file("pre.py"),
                         "from pyasn1.codec.der import decoder, encoder\n"
                         "from pyasn1.type import univ\n"
                         "from cryptography.hazmat.primitives.asymmetric import mldsa\n"
                         "tbs, _ = decoder.decode(open('tbs.der', 'rb').read())\n"
                         "skip = 2 if tbs[0].tagSet.superTags[-1].tagClass == 128 else 1\n"
                         "pre = univ.Sequence()\n"
                         "j = 0\n"
                         "for i in range(len(tbs)):\n"
                         "    if i == skip:\n"
                         "        continue\n"
                         "    c = tbs[i]\n"
                         "    if i == len(tbs) - 1 and c.tagSet.superTags[-1].tagId == 3:\n"
                         "        kept = c.clone()\n"
                         "        for e in c:\n"
                         "            if str(e[0]) != '2.5.29.74':\n"
                         "                kept.append(e)\n"
                         "        c = kept\n"
                         "    pre.setComponentByPosition(j, c)\n"
                         "    j += 1\n"
                         "der = encoder.encode(pre)\n"
                         "open('pre.der', 'wb').write(der)\n"
                         "k = mldsa.MLDSA65PrivateKey.from_seed_bytes(open('seed', 'rb').read())\n"
                         "open('pre.sig', 'wb').write(k.sign(der))\n");
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "python3 pre.py", out)) << out;
    EXPECT_EQ(bytes(s.getPreTbsDataToBeSigned()), suitetest::readFile(dir.file("pre.der")));
    const Bytes preSig = suitetest::readFile(dir.file("pre.sig"));
    ASNbitstr preBits;
    preBits.build(reinterpret_cast<const char*>(preSig.data()), static_cast<long>(preSig.size()), 0);
    EXPECT_EQ(s.verify(mlSpki, alg, preBits), 1);
    // Carried in the certificate and re-signed by the main key, it verifies
    // against the issuer.
    setExtensionValue(exts(), OID_ALT_SIGNATURE_VALUE, suitetest::encode(preBits));
    s.sign(&rsaKey, LV_HASH_DHF_ALGO_SHA256, nullptr, static_cast<LvHashAlgo>(0));
    SignedCertificate back;
    reread(back);
    EXPECT_EQ(static_cast<const ISigned&>(back).verify(back), 1);
}

// A certificate signed by ML-DSA alone (main signature): python checks it.
TEST_F(HybridCertificate, MldsaMainSignature)
{
    ISigned& s = cert;
    cert.tbsCertificate.subjectPublicKeyInfo = mlSpki;
    s.sign(&mlKey, static_cast<LvHashAlgo>(0), nullptr, static_cast<LvHashAlgo>(0));
    EXPECT_TRUE(cert.signatureAlgorithm.algorithm == ASNobjectId("2.16.840.1.101.3.4.3.18"));
    EXPECT_FALSE(cert.signatureAlgorithm.parametersPresent);
    SignedCertificate back;
    reread(back);
    EXPECT_EQ(static_cast<const ISigned&>(back).verify(back), 1);
    std::vector<char> tbs;
    back.tbsCertificate.writeToVector(tbs);
    const Bytes pub(mlPub.getMemory(), mlPub.getMemory() + mlPub.getContentsLength());
    EXPECT_TRUE(pqtest::pythonMldsaVerifies(
        dir, 3, pub, bytes(tbs),
        Bytes(back.signatureValue.getMemory() + 1, back.signatureValue.getMemory() + back.signatureValue.getContentsLength()),
        {}));
    // An RSA key does not fit an ML-DSA signature.
    SubPubKeyInfo rsaSpki;
    ASSERT_GT(suitetest::readAll(rsaSpki, keystest::readFixture("keys_rsapss_spki.der")), 0);
    EXPECT_EQ(static_cast<const ISigned&>(back).verify(rsaSpki), -1);
}

TEST_F(HybridCertificate, BareKeyEdgeCases)
{
    signHybrid(false);
    const ISigned& s = cert;
    RSAPublicKey& rsa = cert.tbsCertificate.subjectPublicKeyInfo.rsaKey;
    EXPECT_EQ(s.verifyRSA(rsa), 1);
    // A signature BIT STRING holding its unused-bits octet alone.
    ASNbitstr saved;
    saved = cert.signatureValue;
    cert.signatureValue.build("", 0, 0);
    EXPECT_EQ(s.verifyRSA(rsa), -3);
    EXPECT_EQ(s.verify(cert.tbsCertificate.subjectPublicKeyInfo), -3);
    cert.signatureValue = saved;
    // RSASSA-PSS is verified through a SubPubKeyInfo only.
    rsaKey.usePss = true;
    signHybrid(false);
    EXPECT_EQ(s.verifyRSA(rsa), -4);
    EXPECT_EQ(s.verify(cert.tbsCertificate.subjectPublicKeyInfo), 1);
    // implicitlyCA gives no domain to verify with.
    ECDomainParameters implicit;
    ASNnull null;
    implicit = null;
    ECPublicKey ec;
    EXPECT_EQ(s.verifyECDSA(ec, implicit), -2);
}

// A CRL signed with an RSA main key and an ML-DSA alternative key verifies
// against the hybrid issuer, and openssl reads it.
TEST_F(HybridCertificate, CrlWithAlternativeSignature)
{
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    SignedCertificate issuer;
    reread(issuer);
    suitetest::writeFile(dir.file("issuer.der"), suitetest::encode(issuer));
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[ca]\ndefault_ca=c\n[c]\ndatabase=index.txt\ncrlnumber=crlnumber\n"
                         "default_md=sha256\ndefault_crl_days=30\ncrl_extensions=e\n[e]\n"
                         "authorityKeyIdentifier=keyid\n");
    ASSERT_TRUE(suitetest::run(dir, "touch index.txt && echo 01 > crlnumber && "
                                    "openssl x509 -inform DER -in issuer.der -out issuer.pem && "
                                    "openssl ca -config ca.cnf -gencrl -keyfile rsa.pem -cert issuer.pem "
                                    "-out crl.pem && openssl crl -in crl.pem -outform DER -out crl.der"));
    SignedCertRevList crl;
    ASSERT_GT(suitetest::readAll(crl, suitetest::readFile(dir.file("crl.der")), kDecodedOnly), 0);
    ISigned& s = crl;
    s.sign(&rsaKey, LV_HASH_DHF_ALGO_SHA256, &mlKey, static_cast<LvHashAlgo>(0));
    suitetest::writeFile(dir.file("hybrid-crl.der"), suitetest::encode(crl));
    SignedCertRevList back;
    ASSERT_GT(suitetest::readAll(back, suitetest::readFile(dir.file("hybrid-crl.der"))), 0);
    EXPECT_EQ(static_cast<const ISigned&>(back).verify(issuer), 1);
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "openssl crl -inform DER -in hybrid-crl.der -noout -text", out)) << out;
    EXPECT_NE(out.find("2.5.29.73"), std::string::npos) << out;
    EXPECT_TRUE(suitetest::run(dir, "openssl crl -inform DER -in hybrid-crl.der -noout -CAfile issuer.pem", out))
        << out;

    // Its PreTBSCertList form drops the signature field.
    const std::vector<char> pre = s.getPreTbsDataToBeSigned();
    std::vector<char> sigAlg;
    crl.tbsCertList.signature.writeToVector(sigAlg);
    EXPECT_TRUE(std::search(pre.begin(), pre.end(), sigAlg.begin(), sigAlg.end()) == pre.end());

    // A tampered alternative signature, the main one made again: refused by
    // the issuer check.
    Bytes v = extensionValue(crl.tbsCertList.crlExtensions.inner, OID_ALT_SIGNATURE_VALUE);
    v[v.size() - 1] ^= 1;
    setExtensionValue(crl.tbsCertList.crlExtensions.inner, OID_ALT_SIGNATURE_VALUE, v);
    s.sign(&rsaKey, LV_HASH_DHF_ALGO_SHA256, nullptr, static_cast<LvHashAlgo>(0));
    EXPECT_EQ(s.verify(issuer.tbsCertificate.subjectPublicKeyInfo), 1);
    EXPECT_EQ(s.verify(issuer), -3);
}

}  // namespace

#endif
