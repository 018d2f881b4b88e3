// Verification with keys the crypto library cannot work with: a modulus too
// short for the DigestInfo of the hash makes the library raise an exception,
// which every verification form of the key structures, and the certificate
// and CRL verifications above them, report as "signature invalid". Arguments
// the caller got wrong still raise their documented exception, and degenerate
// DSA groups and EC points keep their "key unusable" results.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZirizException.h"
#include "algid.h"
#include "asnoids.h"
#include "asnocstr.h"
#include "crl.h"
#include "dsapukey.h"
#include "ecpubkey.h"
#include "keys_testutil.h"
#include "rsaparam.h"
#include "rsapukey.h"
#include "signcert.h"
#include "subpubki.h"

using namespace keystest;

namespace {

const LvHashAlgo kSha256 = LV_HASH_DHF_ALGO_SHA256, kSha512 = LV_HASH_DHF_ALGO_SHA512;

// RSAPublicKey { n = 0x01000209, e = 23 }: four modulus octets, far fewer
// than a SHA-256 DigestInfo needs.
const char kShortKeyHex[] = "3009020401000209020117";

void loadShortKey(RSAPublicKey& k) { EXPECT_EQ(readAll(k, unhex(kShortKeyHex)), 11); }

void load512BitKey(RSAPublicKey& k) { EXPECT_GT(readAll(k, readFixture("keys_rsa512_pub.der")), 0); }

AlgorithmIdentifier pkcsAlgo(LvHashAlgo hash)
{
    AlgorithmIdentifier a;
    EXPECT_TRUE(a.buildRsaPkcsV15SignAlgoId(hash));
    return a;
}

AlgorithmIdentifier pssAlgo(LvHashAlgo hash, unsigned long salt)
{
    RsaPssParams params;
    EXPECT_TRUE(params.build(hash, LV_MGF_ALGO_MGF1, hash, salt, 1));
    AlgorithmIdentifier a;
    EXPECT_TRUE(a.build(OID_RSASSA_PSS, &params));
    return a;
}

// The key, the digest's hash and a signature no longer than the modulus, so
// that the checks reach the crypto library.
struct RsaFault {
    const char* name;
    void (*load)(RSAPublicKey&);
    LvHashAlgo hash;
    unsigned int sigLen;
};

const RsaFault kRsaFaults[] = {
    {"32-bit modulus, SHA-256", loadShortKey, kSha256, 4},
    // A 512-bit key cannot hold a SHA-512 DigestInfo either.
    {"512-bit modulus, SHA-512", load512BitKey, kSha512, 64},
};

Bytes signatureOf(unsigned int n)
{
    Bytes s(n, 0x5A);
    s[0] = 0x00;  // below every modulus of that length
    return s;
}

}  // namespace

TEST(KeysVerifyFailures, EveryRsaFormReportsInvalid)
{
    const Bytes data = {'s', 'i', 'g', 'n', 'e', 'd'};
    ASNoctstr obj;
    ASSERT_GT(obj.build(reinterpret_cast<const char*>(data.data()), static_cast<long>(data.size())), 0);
    for (const RsaFault& f : kRsaFaults) {
        SCOPED_TRACE(f.name);
        const Bytes digest = digestOf(f.hash, data);
        const Bytes sig = signatureOf(f.sigLen);
        const unsigned char* d = digest.data();
        const unsigned int dl = static_cast<unsigned int>(digest.size());
        const unsigned char* s = sig.data();
        const unsigned int sl = f.sigLen;
        const AlgorithmIdentifier pkcs = pkcsAlgo(f.hash), pss = pssAlgo(f.hash, 0);
        const LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
        struct Form {
            const char* name;
            std::function<int(RSAPublicKey&)> verify;
        } forms[] = {
            {"v1.5 digest", [&](RSAPublicKey& k) { return k.verifySignatureDigestPkcsV15(d, dl, f.hash, s, sl); }},
            {"v1.5 data", [&](RSAPublicKey& k) { return k.verifySignaturePkcsV15(data.data(), 6, f.hash, s, sl); }},
            {"v1.5 object", [&](RSAPublicKey& k) { return k.verifySignaturePkcsV15(obj, f.hash, s, sl); }},
            {"v1.5 object, OID", [&](RSAPublicKey& k) { return k.verifySignaturePkcsV15(obj, pkcs.algorithm, s, sl); }},
            {"PSS digest",
             [&](RSAPublicKey& k) { return k.verifySignatureDigestPkcsPss(d, dl, f.hash, s, sl, mgf, f.hash, 0); }},
            {"PSS data",
             [&](RSAPublicKey& k) { return k.verifySignaturePkcsPss(data.data(), 6, f.hash, s, sl, mgf, f.hash, 0); }},
            {"PSS object",
             [&](RSAPublicKey& k) { return k.verifySignaturePkcsPss(obj, f.hash, s, sl, mgf, f.hash, 0); }},
            {"PSS object, identifier", [&](RSAPublicKey& k) { return k.verifySignaturePkcsPss(obj, pss, s, sl); }},
            {"identifier v1.5, object", [&](RSAPublicKey& k) { return k.verifySignature(obj, pkcs, s, sl); }},
            {"identifier v1.5, data", [&](RSAPublicKey& k) { return k.verifySignature(data.data(), 6, pkcs, s, sl); }},
            {"identifier v1.5, digest", [&](RSAPublicKey& k) { return k.verifySignatureDigest(d, dl, pkcs, s, sl); }},
            {"identifier PSS, digest", [&](RSAPublicKey& k) { return k.verifySignatureDigest(d, dl, pss, s, sl); }},
            {"raw", [&](RSAPublicKey& k) { return k.verifyRaw(d, sl, s, sl); }},
        };
        for (const Form& form : forms) {
            SCOPED_TRACE(form.name);
            RSAPublicKey k;
            f.load(k);
            int r = -1;
            EXPECT_NO_THROW(r = form.verify(k));
            EXPECT_EQ(r, 1);
            // The kept library key gives the same answer the second time.
            EXPECT_NO_THROW(r = form.verify(k));
            EXPECT_EQ(r, 1);
        }

        // The key inside a SubjectPublicKeyInfo: "not valid" for every entry point.
        RSAPublicKey key;
        f.load(key);
        SubPubKeyInfo spki;
        ASSERT_TRUE(spki.buildRSA(key));
        EXPECT_EQ(spki.verifySignatureDigest(pkcs, d, dl, s, sl), 0);
        EXPECT_EQ(spki.verifySignature(pkcs, data.data(), 6, s, sl), 0);
        EXPECT_EQ(spki.verifySignature(pkcs, obj, s, sl), 0);
    }
}

TEST(KeysVerifyFailures, CallerErrorsStillRaise)
{
    RSAPublicKey k;
    loadShortKey(k);
    const Bytes digest(32, 1), sig = signatureOf(4);
    EXPECT_THROW(k.verifySignatureDigestPkcsV15(nullptr, 32, kSha256, sig.data(), 4), ZirizException);
    EXPECT_THROW(k.verifySignatureDigestPkcsV15(digest.data(), 32, kSha256, nullptr, 4), ZirizException);
    EXPECT_THROW(k.verifySignaturePkcsV15(nullptr, 32, kSha256, sig.data(), 4), ZirizException);
    EXPECT_THROW(k.verifyRaw(nullptr, 4, sig.data(), 4), ZirizException);
    // A digest of the wrong length is still a parameter error, not "invalid".
    EXPECT_EQ(k.verifySignatureDigestPkcsV15(digest.data(), 20, kSha256, sig.data(), 4), 3);
}

// Degenerate groups and points are refused as unusable keys before any
// arithmetic that could fail; none of them raises.
TEST(KeysVerifyFailures, DegenerateDsaGroupsAndEcPoints)
{
    const Bytes digest(32, 0x11);
    struct Dsa {
        const char* name;
        Bytes p, q, g, y;
    } groups[] = {
        {"even q", {23}, {4}, {2}, {3}},
        {"q = 2", {23}, {2}, {2}, {3}},
        {"q above p", {23}, {0x7F, 0xFF}, {4}, {18}},
        {"p = 1", {1}, {11}, {4}, {18}},
        {"even p", {22}, {11}, {4}, {18}},
        {"g = 0", {23}, {11}, {0}, {18}},
        {"q does not divide p - 1", {23}, {9}, {4}, {18}},
    };
    for (const Dsa& c : groups) {
        SCOPED_TRACE(c.name);
        DSAParameters params;
        DSAPublicKey y;
        DSASignature sig;
        ASSERT_EQ(params.p.buildNonNegative(c.p.data(), c.p.size()), 1);
        ASSERT_EQ(params.q.buildNonNegative(c.q.data(), c.q.size()), 1);
        ASSERT_EQ(params.g.buildNonNegative(c.g.data(), c.g.size()), 1);
        ASSERT_EQ(y.buildNonNegative(c.y.data(), c.y.size()), 1);
        const Bytes one = {1};
        ASSERT_EQ(sig.r.buildNonNegative(one.data(), 1), 1);
        ASSERT_EQ(sig.s.buildNonNegative(one.data(), 1), 1);
        int r = -1;
        EXPECT_NO_THROW(r = y.dsaVerify(digest.data(), 32, kSha256, params, sig));
        EXPECT_EQ(r, 2);
    }

    // P-256 points: one off the curve and the identity are unusable; a
    // compressed point with a real x verifies nothing.
    Bytes offCurve(65, 0x01);
    offCurve[0] = 0x04;
    Bytes compressed(33, 0x05);
    compressed[0] = 0x02;
    struct Ec {
        const char* name;
        Bytes point;
        int result;
    } points[] = {{"off the curve", offCurve, -3}, {"identity", {0x00}, -3}, {"compressed", compressed, -1}};
    DSASignature sig;
    const Bytes four = {1, 2, 3, 4};
    ASSERT_EQ(sig.r.buildNonNegative(four.data(), 4), 1);
    ASSERT_EQ(sig.s.buildNonNegative(four.data(), 4), 1);
    for (const Ec& c : points) {
        SCOPED_TRACE(c.name);
        ASNoctstr octets;
        ASSERT_GT(octets.build(reinterpret_cast<const char*>(c.point.data()), static_cast<long>(c.point.size())), 0);
        ECPublicKey key;
        ASSERT_TRUE(key.buildEC(octets, nullptr));
        ASSERT_TRUE(key.setKeyDomain(OID_CERTICOM_ECC_EP_256_R1));
        int r = 0;
        EXPECT_NO_THROW(r = key.verifySignatureDigest(digest.data(), 32, kSha256, sig));
        EXPECT_EQ(r, c.result);
    }
}

namespace {

// A certificate and a CRL named as issued by the short key, with
// sha256WithRSAEncryption and a signature of the modulus' length: no key can
// have made them, and every verification must say so.
struct ShortIssuer {
    SubPubKeyInfo spki;
    SignedCertificate issuer;
    SignedCertificate cert;
    SignedCertRevList crl;

    ShortIssuer()
    {
        RSAPublicKey key;
        loadShortKey(key);
        EXPECT_TRUE(spki.buildRSA(key));
        issuer.tbsCertificate.subjectPublicKeyInfo = spki;
        const AlgorithmIdentifier algo = pkcsAlgo(kSha256);
        const Bytes sig = signatureOf(4);
        const char* s = reinterpret_cast<const char*>(sig.data());

        TBSCertificate& t = cert.tbsCertificate;
        t.version.inner = 2ULL;
        t.serialNumber = 7ULL;
        EXPECT_TRUE(t.issuer.buildRfc2253("CN=Short Issuer,C=PL", -1, false));
        EXPECT_TRUE(t.subject.buildRfc2253("CN=Subject,C=PL", -1, false));
        t.validity.notBefore.build(2024, 1, 2, 3, 4, 5, 0, true);
        t.validity.notAfter.build(2034, 1, 2, 3, 4, 5, 0, true);
        t.subjectPublicKeyInfo = spki;
        t.signature = algo;
        cert.signatureAlgorithm = algo;
        EXPECT_EQ(cert.signatureValue.build(s, 4, 0), 1);

        TBSCertRevList& l = crl.tbsCertList;
        l.version = 1ULL;
        EXPECT_TRUE(l.issuer.buildRfc2253("CN=Short Issuer,C=PL", -1, false));
        l.thisUpdate.build(2024, 1, 2, 3, 4, 5, 0, true);
        l.signature = algo;
        crl.signatureAlgorithm = algo;
        EXPECT_EQ(crl.signatureValue.build(s, 4, 0), 1);
    }
};

}  // namespace

TEST(KeysVerifyFailures, CertificateAndCrlOfAShortIssuerDoNotVerify)
{
    ShortIssuer f;
    // -3 and -1 are what a signature that does not match gives.
    struct Entry {
        const char* name;
        std::function<int()> verify;
        int invalid;
    } entries[] = {
        {"certificate, key info", [&] { return f.cert.verify(f.spki); }, -3},
        {"certificate, issuer", [&] { return f.cert.verify(f.issuer); }, -3},
        {"certificate, own key", [&] { return f.cert.autoVerify(); }, -3},
        {"certificate, RSA key", [&] { return f.cert.verifyRSA(f.spki.rsaKey); }, -1},
        {"CRL, key info", [&] { return f.crl.verify(f.spki); }, -3},
        {"CRL, issuer", [&] { return f.crl.verify(f.issuer); }, -3},
        {"CRL, RSA key", [&] { return f.crl.verifyRSA(f.spki.rsaKey); }, -1},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        int r = 1;
        EXPECT_NO_THROW(r = e.verify());
        EXPECT_EQ(r, e.invalid);
    }
}
