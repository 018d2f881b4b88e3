// Signed objects with a main and an alternative signature through ISigned:
// a certificate made by `openssl req`, re-signed with an RSA main key and an
// ML-DSA alternative key, then checked by `openssl x509 -text`, `openssl
// verify -check_ss_sig` and `asn1parse`; the ML-DSA key is the published
// ML-DSA-65 vector's, and python's asn1crypto builds the PreTBSCertificate
// form; a CRL the same way.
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
#include "suite_need.h"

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
        SUITE_NEED_PROGRAM("openssl", "openssl");
        const Bytes rsaDer = keystest::readFixture("keys_rsa2048_prv.der");
        ASSERT_GT(suitetest::readAll(rsaKey.key, rsaDer), 0);
        rsaKey.rbg = &rbg;
        suitetest::writeFile(dir.file("rsa.der"), rsaDer);
        ASSERT_TRUE(suitetest::run(dir, "openssl rsa -inform DER -in rsa.der -out rsa.pem && "
                                        "openssl req -x509 -new -key rsa.pem -subj /CN=hybrid -days 30 "
                                        "-outform DER -out orig.der"));
        ASSERT_GT(suitetest::readAll(cert, suitetest::readFile(dir.file("orig.der")), kDecodedOnly), 0);

        // The published ML-DSA-65 key: the seed gives the published public key.
        const pqtest::Vector* v = pqtest::vectorById("id-ML-DSA-65");
        ASSERT_NE(v, nullptr);
        ASSERT_EQ(v->sk.size(), 32u);
        seed = v->sk;
        LvMLDSAPublicKey pub;
        LvMLDSAPrivateKey::generate(LvCryptoMech::LV_NIST_SECURITY_LEVEL_3, pub, prv,
                                    reinterpret_cast<const char*>(seed.data()));
        ASSERT_EQ(bytes(pub.getKeyBytes()), v->pk);
        rawPub = pub;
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
    LvMLDSAPrivateKey prv;     // the raw key, signing outside ISigned
    LvMLDSAPublicKey rawPub;   // the raw key, verifying outside ISigned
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

// The alternative signature is a plain ML-DSA signature (no context) over the
// data ISigned names; a signature made over that data outside ISigned
// verifies; and the PreTBSCertificate form, built by python's asn1crypto from
// the TBS, is what ISigned signs and verifies.
TEST_F(HybridCertificate, MldsaAlternativeSignatureAndPreTbsForm)
{
    SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
    SUITE_NEED_PATH("/usr/lib/python3/dist-packages/asn1crypto", "python3-asn1crypto");
    cert.addAltSubPubKeyInfo(mlSpki);
    signHybrid();
    ISigned& s = cert;
    const std::vector<char> data = s.getObjectToBeSignedWithoutSignatureAndAddSignatureField();
    ASNbitstr ours;
    ASSERT_GT(suitetest::readAll(ours, extensionValue(exts(), OID_ALT_SIGNATURE_VALUE)), 0);
    const std::vector<char> ourSig(ours.getMemory() + 1, ours.getMemory() + ours.getContentsLength());
    EXPECT_TRUE(rawPub.verify(data, ourSig, {}));
    EXPECT_FALSE(rawPub.verify(data, ourSig, {'x'}));

    AlgorithmIdentifier alg;
    alg.build(ASNobjectId("2.16.840.1.101.3.4.3.18"), nullptr);
    const std::vector<char> theirs = prv.sign(data, {});
    ASNbitstr theirBits;
    theirBits.build(theirs.data(), static_cast<long>(theirs.size()), 0);
    EXPECT_EQ(s.verify(mlSpki, alg, theirBits), 1);
    const std::vector<char> withContext = prv.sign(data, {'x'});
    ASNbitstr contextBits;
    contextBits.build(withContext.data(), static_cast<long>(withContext.size()), 0);
    EXPECT_EQ(s.verify(mlSpki, alg, contextBits), -3) << "a signature with a context does not verify";

    // The PreTBSCertificate form: the TBS without its signature field and
    // without altSignatureValue.
    std::vector<char> tbs;
    cert.tbsCertificate.writeToVector(tbs);
    suitetest::writeFile(dir.file("tbs.der"), bytes(tbs));
    suitetest::writeFile(dir.file("pre.py"),
                         "from asn1crypto import core, x509\n"
                         "tbs = x509.TbsCertificate.load(open('tbs.der', 'rb').read())\n"
                         "parts = []\n"
                         "for name, _, _ in x509.TbsCertificate._fields:\n"
                         "    v = tbs[name]\n"
                         "    if name == 'signature' or isinstance(v, core.Void):\n"
                         "        continue\n"
                         "    if name == 'extensions':\n"
                         "        v = x509.Extensions([e for e in v if e['extn_id'].dotted != '2.5.29.74'], explicit=3)\n"
                         "    parts.append(v.dump())\n"
                         "body = b''.join(parts)\n"
                         "n = len(body)\n"
                         "size = bytes([n]) if n < 128 else bytes([0x80 | ((n.bit_length() + 7) // 8)]) + "
                         "n.to_bytes((n.bit_length() + 7) // 8, 'big')\n"
                         "open('pre.der', 'wb').write(b'\\x30' + size + body)\n");
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "/usr/bin/python3 pre.py", out)) << out;
    const Bytes pre = suitetest::readFile(dir.file("pre.der"));
    EXPECT_EQ(bytes(s.getPreTbsDataToBeSigned()), pre);
    EXPECT_LT(pre.size(), tbs.size());
    const std::vector<char> preSig = prv.sign(pqtest::chars(pre), {});
    ASNbitstr preBits;
    preBits.build(preSig.data(), static_cast<long>(preSig.size()), 0);
    EXPECT_EQ(s.verify(mlSpki, alg, preBits), 1);
    // Carried in the certificate and re-signed by the main key, it verifies
    // against the issuer.
    setExtensionValue(exts(), OID_ALT_SIGNATURE_VALUE, suitetest::encode(preBits));
    s.sign(&rsaKey, LV_HASH_DHF_ALGO_SHA256, nullptr, static_cast<LvHashAlgo>(0));
    SignedCertificate back;
    reread(back);
    EXPECT_EQ(static_cast<const ISigned&>(back).verify(back), 1);
}

// A certificate signed by ML-DSA alone (main signature): the raw key checks
// it over the TBS as received.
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
    const std::vector<char> sig(back.signatureValue.getMemory() + 1,
                                back.signatureValue.getMemory() + back.signatureValue.getContentsLength());
    EXPECT_TRUE(rawPub.verify(tbs, sig, {}));
    tbs.back() ^= 1;
    EXPECT_FALSE(rawPub.verify(tbs, sig, {}));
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
