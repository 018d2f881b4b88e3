// The signature driver (one-call, stepwise and split r/s verification) on top
// of ECDSA and DSA: a message signed one way verifies every other way.
#include "ecdsa_testutil.h"

#include <gtest/gtest.h>

#include "lvdsa.h"
#include "lvgeneraldh.h"

using dltest::Bytes;

namespace {

// Signs msg once and hands that one signature to each verification entry in turn, so a
// disagreement between the entries shows up as a failed check. The signer needs its private key
// and generator set, the verifier its public key. msg must have at least 3 octets, because the
// stepwise pass splits it there.
template <typename Sig>
void checkDriver(Sig& signer, Sig& verifier, const Bytes& msg) {
    Bytes sig(signer.getMaxSignatureOctets());
    const unsigned n =
        signer.signProcess(msg.data(), (unsigned)msg.size(), sig.data(), (unsigned)sig.size(), LV_HASH_DHF_ALGO_SHA256);
    // signProcess() returns the length it wrote, which can be below the maximum; the unused tail
    // has to go before sig is taken apart.
    sig.resize(n);
    EXPECT_TRUE(verifier.verifyProcess(msg.data(), (unsigned)msg.size(), sig.data(), n, LV_HASH_DHF_ALGO_SHA256));
    // Stepwise over two pieces.
    verifier.verifyInit(LV_HASH_DHF_ALGO_SHA256);
    verifier.verifyStep(msg.data(), 3);
    verifier.verifyStep(msg.data() + 3, (unsigned)msg.size() - 3);
    EXPECT_TRUE(verifier.verifyFinish(sig.data(), n));
    // With r and s handed over apart.
    const unsigned rLen = sig[1];
    // The signature is two tag-length-value elements back to back. With rLen = 32, r fills octets
    // 2 to 33, octet 34 is the tag of s, octet 35 its length, and s starts at 36. One length octet
    // is enough while each number stays below 128 octets.
    const unsigned char* r = sig.data() + 2;
    const unsigned sLen = sig[3 + rLen];
    const unsigned char* s = sig.data() + 4 + rLen;
    // hashAndVerify() takes no algorithm argument, so the hash is chosen beforehand.
    verifier.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    EXPECT_TRUE(verifier.hashAndVerify(msg.data(), (unsigned)msg.size(), r, rLen, s, sLen));
    EXPECT_TRUE(verifier.hashAndVerify(msg.data(), (unsigned)msg.size(), sig.data(), n));
    Bytes other = msg;
    other[0] ^= 1;
    EXPECT_FALSE(verifier.hashAndVerify(other.data(), (unsigned)other.size(), r, rLen, s, sLen));
}

TEST(LvGeneralDsaSigDriver, SignAndVerifyThroughEveryEntry) {
    dltest::ScriptedRbg rbg;
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    generateKeyPair(pub, priv, &LV_ECC_KEY_DOMAIN_BRAINPOOL_P256R1, &rbg);
    LvGeneralDsaSig s, v;
    s.setPrivateKey(&priv);
    s.setRbg(&rbg);
    v.setPublicKey(&pub);
    checkDriver(s, v, Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g'});
}

TEST(LvDsaSigDriver, SignAndVerifyThroughEveryEntry) {
    dltest::ScriptedRbg rbg;
    LvDsaKeyDomain d;
    const Bytes seed(20, 0x42);
    ASSERT_TRUE(d.generateParams(seed.data(), 20, 160, 1024, nullptr, nullptr));
    // ASSERT rather than EXPECT: keys drawn in a domain that failed would make the later checks
    // meaningless.
    ASSERT_EQ(LV_VALID, d.isValid());
    LvDsaPublicKey pub;
    LvDsaPrivateKey priv;
    generateKeyPair(pub, priv, &d, &rbg);
    LvDsaSig s, v;
    s.setPrivateKey(&priv);
    s.setRbg(&rbg);
    v.setPublicKey(&pub);
    // SHA-256 digests are cut to the 160 bits of q.
    checkDriver(s, v, Bytes{'a', 'b', 'c', 'd', 'e', 'f', 'g'});
}

TEST(LvKemEciesKeys, PrivateKeySizesTheEncryptedKey) {
    dltest::ScriptedRbg rbg;
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
    generateKeyPair(pub, priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &rbg);
    LvKemEcies kem;
    kem.setPublicKey(&pub);
    kem.setPrivateKey(&priv);
    // 1 + 2·32 octets, the uncompressed P-256 point.
    EXPECT_EQ(65u, kem.getEncryptedKeyOctets());
    // setPrivateKey() has displaced the public key. A secret is generated towards a public key, so
    // that call throws until the key is set again below.
    EXPECT_EQ(nullptr, kem.getPublicKey());
    EXPECT_THROW(kem.generateSecret(), LvNotInitException);
    kem.setPublicKey(&pub);
    std::unique_ptr<LvKem> copy(kem.copyObject());
    EXPECT_EQ(65u, copy->getEncryptedKeyOctets());
    EXPECT_EQ(520u, kem.getKeyBits(LV_ASYM_KEY_TYPE_ANY));  // the peer point's encoding
    EXPECT_EQ(65u, kem.getKeyOctets(LV_ASYM_KEY_TYPE_ANY));
}

}  // namespace

#include "lvdlinternal.h"

namespace {

// The nonce inversion by Fermat equals the library's division for orders of
// 2 to 9 words, at the edges and at random values.
TEST(LvDlNonceInversion, MatchesDivision) {
    dltest::ScriptedRbg rbg;
    for (const LvGeneralDsaKeyDomain* d :
         {(const LvGeneralDsaKeyDomain*)&LV_ECC_KEY_DOMAIN_SECP112_R1, (const LvGeneralDsaKeyDomain*)&LV_ECC_KEY_DOMAIN_FIPS186_P192,
          (const LvGeneralDsaKeyDomain*)&LV_ECC_KEY_DOMAIN_FIPS186_P256, (const LvGeneralDsaKeyDomain*)&LV_ECC_KEY_DOMAIN_FIPS186_P521,
          (const LvGeneralDsaKeyDomain*)&LV_ECC_KEY_DOMAIN_FIPS186_K163}) {
        const LvModulus& n = d->getGenOrder();
        std::vector<LvN> values = {LvN(1u, 1), LvN(2u, 1), LvN(n) - 1u};
        for (int i = 0; i < 8; ++i) values.push_back(LvN(0u, 1).random(n, &rbg));
        for (const LvN& v : values) {
            // random() may return 0, which has no inverse.
            if (v == 0u) continue;
            const LvZn a(v, &n);
            EXPECT_TRUE(lvdl::invertModPrime(a) == LvZn(1, &n) / a);
            // Multiplying back does not depend on the division, so it would catch an error shared
            // by both inversions.
            EXPECT_TRUE(lvdl::invertModPrime(a) * a == 1);
        }
        // 0 to the power n − 2 is just 0, so an inversion by Fermat has to reject this input
        // explicitly.
        EXPECT_THROW(lvdl::invertModPrime(LvZn(0, &n)), LvException);
    }
}

}  // namespace
