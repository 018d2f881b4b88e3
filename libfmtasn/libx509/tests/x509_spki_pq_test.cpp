// SubjectPublicKeyInfo verification by signature identifier in the module's
// build: keys that do not fit, algorithms recognised but not computed, the
// RSA digest checks, EC domains, ML-DSA and composite keys. Signatures come
// from libcrypto and the published composite vector file.
#if defined(SUITE_MODULE_BUILD)

#include <gtest/gtest.h>
#include <openssl/rsa.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "compsig.h"
#include "eck_util.h"
#include "keys_testutil.h"
#include "pq_testutil.h"
#include "pqalgos.h"
#include "subpubki.h"

namespace {

using pqtest::bytes;
using pqtest::chars;
using suitetest::Bytes;

// Wraps whole octets as a BIT STRING, with no unused bits, as the verify calls take signatures and
// keys.
struct Bits : ASNbitstr {
    explicit Bits(const Bytes& b) { build(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()), 0); }
};

// An identifier with its parameters absent, which is different from a NULL parameter.
struct Alg : AlgorithmIdentifier {
    explicit Alg(const char* oid) { build(ASNobjectId(oid), nullptr); }
};

// An unknown name throws, so a misspelled identifier fails the test at once instead of checking
// the wrong vector.
const pqtest::Vector& vectorNamed(const std::string& id)
{
    for (const pqtest::Vector& v : pqtest::vectors().tests)
        if (v.tcId == id)
            return v;
    throw std::runtime_error("no vector " + id);
}

// A SubjectPublicKeyInfo read from DER built here around the key octets.
bool spkiOf(const char* oid, const Bytes& key, SubPubKeyInfo& out)
{
    // The key octets are encoded and read back on purpose: the read also takes the key apart into
    // members such as mldsaKey and ecKey, and it is where key octets that do not fit the
    // identifier are refused.
    SubPubKeyInfo s;
    if (!s.algorithm.build(ASNobjectId(oid), nullptr) ||
        s.subjectPublicKey.build(reinterpret_cast<const char*>(key.data()), static_cast<long>(key.size()), 0) <= 0)
        return false;
    const Bytes der = suitetest::encode(s);
    // A read that stops before the end counts as a failure too.
    return suitetest::readAll(out, der) == static_cast<long>(der.size());
}

// An RSA signature of a digest by libcrypto; saltLen < -10 means PKCS#1 v1.5.
Bytes rsaSign(EVP_PKEY* k, const EVP_MD* md, const Bytes& digest, int saltLen)
{
    suitetest::Ctx c(EVP_PKEY_CTX_new(k, nullptr));
    // The buffer is larger than needed. EVP_PKEY_sign takes its size in n and puts the real length
    // there, 256 for a 2048-bit key, to which the result is cut. An empty result means that some
    // step failed.
    Bytes sig(1024);
    size_t n = sig.size();
    if (!c || EVP_PKEY_sign_init(c.get()) <= 0 || EVP_PKEY_CTX_set_signature_md(c.get(), md) <= 0)
        return Bytes();
    // libcrypto gives small negative salt lengths a meaning of their own, such as -1 for the
    // digest's length, so those must stay on the PSS side of the limit. Below it the padding is
    // left alone, since PKCS#1 v1.5 is the default for RSA keys.
    if (saltLen > -10 && (EVP_PKEY_CTX_set_rsa_padding(c.get(), RSA_PKCS1_PSS_PADDING) <= 0 ||
                          EVP_PKEY_CTX_set_rsa_pss_saltlen(c.get(), saltLen) <= 0))
        return Bytes();
    if (EVP_PKEY_sign(c.get(), sig.data(), &n, digest.data(), digest.size()) <= 0)
        return Bytes();
    sig.resize(n);
    return sig;
}

// Far enough below the limit in rsaSign to select PKCS#1 v1.5.
const int kPkcs1 = -100;
// Passed where no separate hash is named, as for the mask function or for ML-DSA.
const LvHashAlgo kNone = static_cast<LvHashAlgo>(0);

// The private key stays in libcrypto and signs; the library sees only the public half, read from
// its encoding.
class RsaSpki : public ::testing::Test {
protected:
    void SetUp() override
    {
        const Bytes der = keystest::readFixture("keys_rsa2048_prv.der");
        key = keystest::privateKeyFromDer(EVP_PKEY_RSA, der);
        ASSERT_TRUE(key);
        ASSERT_GT(suitetest::readAll(spki, ecktest::spkiOf(key.get())), 0);
        digest = keystest::digestOf(3, {'a', 'b', 'c'});
    }

    suitetest::Pkey key;
    SubPubKeyInfo spki;
    Bytes digest;
};

TEST_F(RsaSpki, Pkcs1DigestChecks)
{
    const Bytes sig = rsaSign(key.get(), EVP_sha256(), digest, kPkcs1);
    ASSERT_EQ(sig.size(), 256u);
    // Goes through the key type and the hash, with a digest as input. The mask function, its hash
    // and the salt are arguments of the same call but have no part in PKCS#1 v1.5.
    auto verify = [&](const Bytes& d, const Bytes& s) {
        return spki.verifySignatureDigest(SubPubKeyInfo::KEY_ALGO_RSA, LV_HASH_DHF_ALGO_SHA256, d.data(), d.size(),
                                          Bits(s), LV_MGF_ALGO_MGF1, kNone, 0, {});
    };
    EXPECT_EQ(verify(digest, sig), 1);
    // The same faulty input gives different numbers at the two levels: with one octet too many the
    // RSA key's own method returns 1, while the SubjectPublicKeyInfo returns 0 and keeps 1 for a
    // valid signature. The two results must not be read alike.
    Bytes longer = sig;
    longer.push_back(0);
    EXPECT_EQ(spki.rsaKey.verifySignatureDigestPkcsV15(digest.data(), 32, LV_HASH_DHF_ALGO_SHA256, longer.data(),
                                                       static_cast<unsigned>(longer.size())),
              1);
    EXPECT_EQ(verify(digest, longer), 0);
    // SHA-256 needs 32 octets; with 20 the key's method reports 3, which the outer call again
    // turns into 0.
    const Bytes short20(digest.begin(), digest.begin() + 20);
    EXPECT_EQ(spki.rsaKey.verifySignatureDigestPkcsV15(short20.data(), 20, LV_HASH_DHF_ALGO_SHA256, sig.data(), 256),
              3);
    EXPECT_EQ(verify(short20, sig), 0);
    EXPECT_EQ(verify(digest, Bytes()), 0);

    // Through the identifier: the table's hash over the data.
    const Bytes data = {'a', 'b', 'c'};
    // The fixture's digest is that of "abc", so hashing the data by the identifier must lead to
    // the same signature check.
    EXPECT_EQ(spki.verifySignature(Alg("1.2.840.113549.1.1.11"), data.data(), data.size(), Bits(sig)), 1);
    // This identifier means SHA-384 with RSA, so the same data gives another digest and the
    // signature fails.
    EXPECT_EQ(spki.verifySignature(Alg("1.2.840.113549.1.1.12"), data.data(), data.size(), Bits(sig)), 0);
}

TEST_F(RsaSpki, PssSaltLengths)
{
    // RSA_PSS_SALTLEN_DIGEST makes the salt as long as the digest, here 32 octets; the second
    // signature has no salt at all.
    const Bytes withDigestSalt = rsaSign(key.get(), EVP_sha256(), digest, RSA_PSS_SALTLEN_DIGEST);
    const Bytes withEmptySalt = rsaSign(key.get(), EVP_sha256(), digest, 0);
    ASSERT_FALSE(withDigestSalt.empty());
    ASSERT_FALSE(withEmptySalt.empty());
    // The value 0xFFFFFFFF stands for a salt of the digest's length and not for any length: it
    // accepts the 32-octet salt and refuses the empty one. Any other number must match the salt
    // exactly.
    struct Case {
        const Bytes* sig;
        unsigned salt;
        int expected;
    } cases[] = {
        {&withDigestSalt, 0xFFFFFFFFu, 1}, {&withDigestSalt, 32, 1}, {&withDigestSalt, 0, 0},
        {&withEmptySalt, 0, 1},            {&withEmptySalt, 0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(spki.verifySignatureDigest(SubPubKeyInfo::KEY_ALGO_RSA_PSS, LV_HASH_DHF_ALGO_SHA256, digest.data(),
                                             digest.size(), Bits(*c.sig), LV_MGF_ALGO_MGF1, kNone, c.salt, {}),
                  c.expected)
            << c.salt;
    const Bytes short20(digest.begin(), digest.begin() + 20);
    // A digest of the wrong length gives 3 here as well, although the signature itself is a good
    // one.
    EXPECT_EQ(spki.rsaKey.verifySignatureDigestPkcsPss(short20.data(), 20, LV_HASH_DHF_ALGO_SHA256,
                                                       withDigestSalt.data(), 256, LV_MGF_ALGO_MGF1, kNone, -1),
              3);
}

// id-RSASSA-PSS without parameters: SHA-1, MGF1 with SHA-1, a 20-octet salt.
TEST_F(RsaSpki, PssIdentifierWithoutParameters)
{
    const Bytes data = {'x', 'y', 'z'};
    const Bytes d1 = keystest::digestOf(1, data);
    // The signature is made with just the values that absent parameters stand for, so it has to
    // verify without them being spelled out.
    const Bytes sig = rsaSign(key.get(), EVP_sha1(), d1, 20);
    ASSERT_FALSE(sig.empty());
    EXPECT_EQ(spki.verifySignature(Alg("1.2.840.113549.1.1.10"), data.data(), data.size(), Bits(sig)), 1);
    // A sound SHA-256 signature must fail: the hash is never guessed from the signature.
    const Bytes sig256 = rsaSign(key.get(), EVP_sha256(), keystest::digestOf(3, data), 32);
    EXPECT_EQ(spki.verifySignature(Alg("1.2.840.113549.1.1.10"), data.data(), data.size(), Bits(sig256)), 0);
    LvMgfAlgo mgf = LV_MGF_ALGO_MGF1;
    LvHashAlgo mh = kNone;
    // Set beforehand to show that absent parameters leave it untouched. As this value means the
    // digest's length, SHA-1 then leads to the default of 20.
    unsigned salt = 0xFFFFFFFFu;
    EXPECT_EQ(SubPubKeyInfo::checkRSAPSSParameters(Alg("1.2.840.113549.1.1.10"), mgf, mh, salt), 1);
    EXPECT_EQ(salt, 0xFFFFFFFFu);

    // Unreadable parameters give -4.
    AlgorithmIdentifier broken;
    // An object identifier stands where the parameter SEQUENCE belongs.
    ASNobjectId notParams("1.2.3");
    broken.build(ASNobjectId("1.2.840.113549.1.1.10"), &notParams);
    EXPECT_EQ(SubPubKeyInfo::checkRSAPSSParameters(broken, mgf, mh, salt), -4);
    // The signature would verify under the defaults, so -4 shows that unreadable parameters are
    // not treated as absent ones.
    EXPECT_EQ(spki.verifySignature(broken, data.data(), data.size(), Bits(sig)), -4);
}

TEST(EcSpki, DomainAndDigestFailures)
{
    suitetest::Pkey k = ecktest::genEcKey("P-256", false);
    ASSERT_TRUE(k);
    SubPubKeyInfo spki;
    ASSERT_GT(suitetest::readAll(spki, ecktest::spkiOf(k.get())), 0);
    const Bytes data = {'e', 'c'};
    const Bytes sig = ecktest::osslSignDigest(k.get(), keystest::digestOf(3, data));
    const Alg ecdsaSha256("1.2.840.10045.4.3.2");
    EXPECT_EQ(spki.verifySignature(ecdsaSha256, data.data(), data.size(), Bits(sig)), 1);
    // The signature octets serve as the message here: everything is well-formed, only the digest
    // is wrong.
    EXPECT_EQ(spki.verifySignature(ecdsaSha256, sig.data(), sig.size(), Bits(sig)), 0);
    // The SEQUENCE announces three octets and one follows. Broken signature encodings count as not
    // verified, 0, not as an error code.
    EXPECT_EQ(spki.verifySignature(ecdsaSha256, data.data(), data.size(), Bits(Bytes{0x30, 0x03, 0x02})), 0);
    // The numbers inside are still right; one octet after the value is enough to refuse it.
    Bytes trailing = sig;
    trailing.push_back(0);
    EXPECT_EQ(spki.verifySignature(ecdsaSha256, data.data(), data.size(), Bits(trailing)), 0);

    // The same point under implicitlyCA parameters: no domain to set.
    SubPubKeyInfo implicit;
    // NULL parameters name no curve. The point is the valid one from above, so the missing domain
    // is the only difference.
    implicit.algorithm.build(ASNobjectId("1.2.840.10045.2.1"), nullptr);
    implicit.algorithm.setNullParameters();
    implicit.subjectPublicKey = spki.subjectPublicKey;
    const Bytes der = suitetest::encode(implicit);
    SubPubKeyInfo back;
    // Reading such a key succeeds; the lack of a domain shows only on verifying, as -1.
    ASSERT_GT(suitetest::readAll(back, der), 0);
    EXPECT_EQ(back.verifySignature(ecdsaSha256, data.data(), data.size(), Bits(sig)), -1);
}

// Keys that do not fit the signature's algorithm give -1; algorithms that are
// recognised but not computed give -4. Nothing throws.
TEST(PqSpki, KeyFitAndUncomputedAlgorithms)
{
    SubPubKeyInfo rsaPss, rsa, ml44, compPss44, ec;
    ASSERT_GT(suitetest::readAll(rsaPss, keystest::readFixture("keys_rsapss_spki.der")), 0);
    // The temporary key lives until the end of the whole expression, so the pointer from get() is
    // valid while spkiOf uses it.
    ASSERT_GT(suitetest::readAll(rsa, ecktest::spkiOf(keystest::privateKeyFromDer(
                                          EVP_PKEY_RSA, keystest::readFixture("keys_rsa2048_prv.der"))
                                                           .get())),
              0);
    ASSERT_TRUE(spkiOf("2.16.840.1.101.3.4.3.17", vectorNamed("id-ML-DSA-44").pk, ml44));
    ASSERT_TRUE(spkiOf("1.3.6.1.5.5.7.6.37", vectorNamed("id-MLDSA44-RSA2048-PSS-SHA256").pk, compPss44));
    ASSERT_GT(suitetest::readAll(ec, ecktest::spkiOf(ecktest::genEcKey("P-256", false).get())), 0);
    // A composite key has an ML-DSA half, yet the two kinds are told apart by the identifier, and
    // each predicate must answer only for its own.
    EXPECT_TRUE(ml44.isMLDSAKey());
    EXPECT_FALSE(ml44.isCompositeKey());
    EXPECT_TRUE(compPss44.isCompositeKey());
    EXPECT_FALSE(rsa.isMLDSAKey());

    // Algorithm support is decided before key fit: the Ed25519, Ed448, hash ML-DSA and SLH-DSA
    // rows use an ML-DSA key that would not fit either, and still expect -4 and not -1. Within one
    // family the exact set counts, so an ML-DSA-44 key refuses an ML-DSA-65 signature.
    struct Case {
        const char* name;
        SubPubKeyInfo* key;
        const char* sigOid;
        int expected;
    } cases[] = {
        {"pss key, ml-dsa signature", &rsaPss, "2.16.840.1.101.3.4.3.17", -1},
        {"pss key, composite signature", &rsaPss, "1.3.6.1.5.5.7.6.37", -1},
        {"rsa key, ml-dsa signature", &rsa, "2.16.840.1.101.3.4.3.17", -1},
        {"ml-dsa-44 key, ml-dsa-65 signature", &ml44, "2.16.840.1.101.3.4.3.18", -1},
        {"ml-dsa key, rsa signature", &ml44, "1.2.840.113549.1.1.11", -1},
        {"ml-dsa key, ecdsa signature", &ml44, "1.2.840.10045.4.3.2", -1},
        {"composite key, other composite", &compPss44, "1.3.6.1.5.5.7.6.38", -1},
        {"composite key, its ml-dsa alone", &compPss44, "2.16.840.1.101.3.4.3.17", -1},
        {"ec key, rsa signature", &ec, "1.2.840.113549.1.1.11", -1},
        {"ec key, composite signature", &ec, "1.3.6.1.5.5.7.6.40", -1},
        {"ed25519", &ml44, "1.3.101.112", -4},
        {"ed448", &ml44, "1.3.101.113", -4},
        {"hash ml-dsa", &ml44, "2.16.840.1.101.3.4.3.32", -4},
        {"slh-dsa", &ml44, "2.16.840.1.101.3.4.3.20", -4},
        {"ed25519 composite", &compPss44, "1.3.6.1.5.5.7.6.39", -4},
        {"ed448 composite", &compPss44, "1.3.6.1.5.5.7.6.51", -4},
        {"unknown", &rsa, "1.2.3.4", -4},
    };
    const Bytes data = {'d'};
    // These octets are no valid signature for any row, but the expected codes are never 0, so each
    // case must be settled before the signature is looked at.
    const Bytes sig(300, 1);
    for (const Case& c : cases) {
        const Alg alg(c.sigOid);
        // All three entry points, with data, with a digest and with data held in a BIT STRING,
        // have to give the same code.
        EXPECT_EQ(c.key->verifySignature(alg, data.data(), data.size(), Bits(sig)), c.expected) << c.name;
        EXPECT_EQ(c.key->verifySignatureDigest(alg, data.data(), data.size(), Bits(sig)), c.expected) << c.name;
        EXPECT_EQ(c.key->verifySignature(alg, Bits(data), Bits(sig)), c.expected) << c.name;
    }
}

// The published ML-DSA-65 signatures, over the message with no context and
// with the file's context, verify by the signature identifier.
TEST(PqSpki, MldsaVerifiesTheMessageItself)
{
    const pqtest::Vector& v = vectorNamed("id-ML-DSA-65");
    const auto& f = pqtest::vectors();
    const Bytes& pub = v.pk;
    const Bytes& msg = f.m;
    const Bytes& sig = v.s;
    // The fixed signature size of ML-DSA-65; the cut signature below relies on having the full one
    // here.
    ASSERT_EQ(sig.size(), 3309u);
    SubPubKeyInfo spki;
    ASSERT_TRUE(spkiOf("2.16.840.1.101.3.4.3.18", pub, spki));
    const Alg alg("2.16.840.1.101.3.4.3.18");
    // ML-DSA takes the message itself, so the call that normally expects a digest is given the
    // same octets as verifySignature and both succeed.
    EXPECT_EQ(spki.verifySignatureDigest(alg, msg.data(), msg.size(), Bits(sig)), 1);
    EXPECT_EQ(spki.verifySignature(alg, msg.data(), msg.size(), Bits(sig)), 1);
    Bytes other = msg;
    other.back() ^= 1;
    EXPECT_EQ(spki.verifySignature(alg, other.data(), other.size(), Bits(sig)), 0);
    // With 3308 octets the result is a plain 0, neither an exception nor an error code.
    EXPECT_EQ(spki.verifySignature(alg, msg.data(), msg.size(), Bits(Bytes(sig.begin(), sig.end() - 1))), 0);
    // The signer's context verifies; another context, or none, fails.
    EXPECT_EQ(spki.verifySignatureDigest(KEY_ALGO_MLDSA65, kNone, msg.data(), msg.size(), Bits(v.sWithContext),
                                         LV_MGF_ALGO_MGF1, kNone, 0, chars(f.ctx)),
              1);
    // The call by identifier passes no context, so a signature made with one cannot verify here.
    EXPECT_EQ(spki.verifySignature(alg, msg.data(), msg.size(), Bits(v.sWithContext)), 0);
    EXPECT_EQ(spki.verifySignatureDigest(KEY_ALGO_MLDSA65, kNone, msg.data(), msg.size(), Bits(sig), LV_MGF_ALGO_MGF1,
                                         kNone, 0, {'c'}),
              0);

    // buildMLDSA takes the level from the key's length.
    MLDSAPublicKey raw;
    // The raw key has no identifier of its own; its 1952 octets are what selects ML-DSA-65.
    raw.build(reinterpret_cast<const char*>(pub.data()), pub.size());
    SubPubKeyInfo built;
    ASSERT_TRUE(built.buildMLDSA(raw));
    EXPECT_TRUE(built.algorithm.algorithm == ASNobjectId("2.16.840.1.101.3.4.3.18"));
    // ML-DSA identifiers must leave the parameters out, or the encoding would differ from the one
    // read above.
    EXPECT_FALSE(built.algorithm.parametersPresent);
    EXPECT_EQ(built.verifySignature(alg, msg.data(), msg.size(), Bits(sig)), 1);
    EXPECT_EQ(suitetest::encode(built), suitetest::encode(spki));
    // 1951 octets match no level, so the build is refused instead of taking the nearest one.
    MLDSAPublicKey shortKey;
    shortKey.build(reinterpret_cast<const char*>(pub.data()), pub.size() - 1);
    EXPECT_FALSE(SubPubKeyInfo().buildMLDSA(shortKey));
}

TEST(PqSpki, CompositeReadsAndShortSignatures)
{
    const pqtest::Vector& v = vectorNamed("id-MLDSA65-ECDSA-P256-SHA512");
    SubPubKeyInfo spki;
    ASSERT_TRUE(spkiOf("1.3.6.1.5.5.7.6.45", v.pk, spki));
    // The composite key is the ML-DSA-65 key of 1952 octets followed directly by the EC point,
    // with no length between them. The curve, P-256, is not in the key octets and follows from the
    // identifier.
    EXPECT_EQ(spki.mldsaKey.getContentsLength(), 1952);
    EXPECT_TRUE(spki.ecParams.compare(ASNobjectId("1.2.840.10045.3.1.7")));
    const Alg alg("1.3.6.1.5.5.7.6.45");
    const auto& f = pqtest::vectors();
    EXPECT_EQ(spki.verifySignature(alg, f.m.data(), f.m.size(), Bits(v.s)), 1);
    // Lengths 0 and 3309 leave nothing at all, or a whole ML-DSA signature with an empty ECDSA
    // half. One half alone must never be enough.
    for (size_t n : {size_t(0), size_t(3309)})
        EXPECT_EQ(spki.verifySignature(alg, f.m.data(), f.m.size(), Bits(Bytes(v.s.begin(), v.s.begin() + n))), 0);

    // Key octets holding the ML-DSA half alone, or nothing, fail the read;
    // so does an RSA half with trailing octets.
    SubPubKeyInfo bad;
    EXPECT_FALSE(spkiOf("1.3.6.1.5.5.7.6.45", Bytes(v.pk.begin(), v.pk.begin() + 1952), bad));
    EXPECT_FALSE(spkiOf("1.3.6.1.5.5.7.6.45", Bytes(), bad));
    // The unchanged key is read first, so the octet added afterwards is the only reason for the
    // refusal.
    Bytes rsaPk = vectorNamed("id-MLDSA44-RSA2048-PKCS15-SHA256").pk;
    EXPECT_TRUE(spkiOf("1.3.6.1.5.5.7.6.38", rsaPk, bad));
    rsaPk.push_back(0);
    EXPECT_FALSE(spkiOf("1.3.6.1.5.5.7.6.38", rsaPk, bad));

    // buildComposite refuses identifiers without a computed traditional half.
    MLDSAPublicKey ml;
    // Both halves are taken from the key read above, so the build can be compared with it in the
    // end.
    ml = spki.mldsaKey;
    SubPubKeyInfo other;
    // The first identifier is plain ML-DSA-65 and no composite; the second pairs ML-DSA-65 with
    // Ed25519. The third does use P-256, but its ML-DSA-44 half has 1312 octets and not 1952.
    EXPECT_FALSE(other.buildComposite(Alg("2.16.840.1.101.3.4.3.18"), ml, spki.ecKey));
    EXPECT_FALSE(other.buildComposite(Alg("1.3.6.1.5.5.7.6.48"), ml, spki.ecKey));
    EXPECT_FALSE(other.buildComposite(Alg("1.3.6.1.5.5.7.6.40"), ml, spki.ecKey));  // ML-DSA-44 size
    ASSERT_TRUE(other.buildComposite(alg, ml, spki.ecKey));
    EXPECT_EQ(suitetest::encode(other), suitetest::encode(spki));
}

TEST(PqSpki, DispatchErrors)
{
    SubPubKeyInfo spki;
    ASSERT_TRUE(spkiOf("2.16.840.1.101.3.4.3.17", vectorNamed("id-ML-DSA-44").pk, spki));
    const Bytes b = {1};
    try {
        // Asked by key type, an algorithm that is not handled throws, whereas the call by
        // signature identifier returned -4 for Ed25519. Callers that choose the type themselves
        // need to expect the exception.
        spki.getKey(KEY_ALGO_ED25519, Bits(b));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SubPubKeyInfo::getKey");
    }
    try {
        // Composite keys have no path through the key type either; they verify through their
        // signature identifier.
        spki.verifySignatureDigest(KEY_ALGO_COMPOSITE_FIRST, kNone, b.data(), 1, Bits(b), LV_MGF_ALGO_MGF1, kNone, 0,
                                   {});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "SubPubKeyInfo::verifySignatureDigest");
    }
    // getKey fills the cached ML-DSA key from other key octets.
    const Bytes pk65 = vectorNamed("id-ML-DSA-65").pk;
    // The object held a key of the ML-DSA-44 size until now. The length of 1952 shows that the old
    // key was replaced and not kept.
    spki.getKey(KEY_ALGO_MLDSA65, Bits(pk65));
    EXPECT_EQ(spki.mldsaKey.getContentsLength(), 1952);
}

}  // namespace

#endif
