// DSA cross-checked with libcrypto both ways, and the edge cases of keys,
// signatures and domain generation.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "LvException.h"
#include "LvHashFactory.h"
#include "dl_testutil.h"
#include "lvdsa.h"

using dltest::Bytes;
using dltest::unhex;

namespace {

Bytes num(const LvN& v) {
    Bytes b(v.octets() ? v.octets() : 1);
    v.asOctetString(b.data(), (unsigned)b.size(), false);
    return b;
}

// The first domain of a given size in the 186-3 SigGen file, as a valid domain.
struct FileDomain {
    LvDsaKeyDomain d;
    explicit FileDomain(const std::string& mod) {
        for (const auto& r : dltest::readCavp(dltest::vectorsRoot() + "asymmetric/DSA/FIPS_186-3/SigGen.txt")) {
            if (r.section.find(mod) == 0 && r.has("P") && r.has("G") && !r.has("Msg")) {
                const Bytes p = unhex(r["P"]), q = unhex(r["Q"]), g = unhex(r["G"]);
                d.setP(p.data(), (unsigned)p.size());
                d.setQ(q.data(), (unsigned)q.size());
                d.setG(g.data(), (unsigned)g.size());
                d.setValidWithoutValidation();
                return;
            }
        }
    }
};

EVP_PKEY* toEvp(const LvDsaKeyDomain& d, const LvN& y, const LvN* x) {
    OSSL_PARAM_BLD* b = OSSL_PARAM_BLD_new();
    auto bnOf = [](const LvN& v) {
        const Bytes o = num(v);
        return BN_bin2bn(o.data(), (int)o.size(), nullptr);
    };
    BIGNUM *p = bnOf(d.getP()), *q = bnOf(d.getQ()), *g = bnOf(d.getG()), *Y = bnOf(y), *X = x ? bnOf(*x) : nullptr;
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_FFC_P, p);
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_FFC_Q, q);
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_FFC_G, g);
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_PUB_KEY, Y);
    if (X) OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_PRIV_KEY, X);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(b);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
    EVP_PKEY* k = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &k, X ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(b);
    BN_free(p), BN_free(q), BN_free(g), BN_free(Y), BN_free(X);
    return k;
}

Bytes digestOf(LvHashAlgo a, const Bytes& m) {
    std::unique_ptr<LvHash> h(lvHashCreateObject(a));
    h->init();
    h->step(m.data(), (unsigned)m.size());
    h->finish();
    return Bytes(h->getHashPtr(), h->getHashPtr() + h->getHashOctets());
}

TEST(LvDsaSigOpenssl, BothDirectionsOnRandomKeys) {
    dltest::ScriptedRbg rbg;
    for (const char* mod : {"mod = L=1024, N=160", "mod = L=2048, N=224", "mod = L=2048, N=256", "mod = L=3072, N=256"}) {
        FileDomain fd(mod);
        ASSERT_TRUE(fd.d.isCompleat()) << mod;
        for (LvHashAlgo h : {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA512}) {
            SCOPED_TRACE(std::string(mod) + " hash " + std::to_string(h));
            LvDsaPublicKey pub;
            LvDsaPrivateKey priv;
            generateKeyPair(pub, priv, &fd.d, &rbg);
            EXPECT_TRUE(pub.isValid());
            EVP_PKEY* k = toEvp(fd.d, pub.getY(), &priv.getX());
            ASSERT_NE(nullptr, k);
            const Bytes dig = digestOf(h, Bytes{1, 2, 3, (uint8_t)h});
            LvDsaSig s;
            s.setHashAlgo(h);
            s.setPrivateKey(&priv);
            s.setRbg(&rbg);
            Bytes sig(s.getMaxSignatureOctets());
            sig.resize(s.sign(dig.data(), (unsigned)dig.size(), sig.data(), (unsigned)sig.size()));
            Bytes der{0x30, (uint8_t)sig.size()};
            der.insert(der.end(), sig.begin(), sig.end());
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(k, nullptr);
            EVP_PKEY_verify_init(ctx);
            EXPECT_EQ(1, EVP_PKEY_verify(ctx, der.data(), der.size(), dig.data(), dig.size()));
            EVP_PKEY_CTX_free(ctx);
            ctx = EVP_PKEY_CTX_new(k, nullptr);
            EVP_PKEY_sign_init(ctx);
            size_t len = 0;
            EVP_PKEY_sign(ctx, nullptr, &len, dig.data(), dig.size());
            Bytes theirs(len);
            EVP_PKEY_sign(ctx, theirs.data(), &len, dig.data(), dig.size());
            theirs.resize(len);
            EVP_PKEY_CTX_free(ctx);
            LvDsaSig v;
            v.setPublicKey(&pub);
            EXPECT_TRUE(v.verify(dig.data(), (unsigned)dig.size(), theirs.data() + 2, (unsigned)theirs.size() - 2));
            EVP_PKEY_free(k);
        }
    }
}

TEST(LvDsaSigEdges, LengthsAndRefusals) {
    dltest::ScriptedRbg rbg;
    FileDomain fd("mod = L=1024, N=160");
    LvDsaPublicKey pub;
    LvDsaPrivateKey priv;
    generateKeyPair(pub, priv, &fd.d, &rbg);
    LvDsaSig s;
    s.setRbg(&rbg);
    s.setPrivateKey(&priv);
    EXPECT_EQ(54u, s.getMaxSignatureOctets());
    EXPECT_EQ(0u, s.getKeyBits(LV_ASYM_KEY_TYPE_PUBLIC));
    EXPECT_EQ(160u, s.getKeyBits(LV_ASYM_KEY_TYPE_ANY));
    const Bytes d20(20, 3), d21(21, 3);
    Bytes sig(54);
    EXPECT_THROW(s.sign(d20.data(), 20, sig.data(), 54), LvMessageToLongException);  // no hash selected
    s.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    EXPECT_THROW(s.sign(d21.data(), 21, sig.data(), 54), LvMessageToLongException);
    const unsigned n = s.sign(d20.data(), 20, sig.data(), 54);
    // Two DER INTEGERs r and s below q, one after the other: their lengths vary
    // with the leading octets of the values.
    EXPECT_LE(n, 46u);
    ASSERT_GE(n, 6u);
    EXPECT_EQ(0x02, sig[0]);
    const unsigned rLen = sig[1];
    ASSERT_LT(rLen + 3, n);
    EXPECT_EQ(0x02, sig[2 + rLen]);
    EXPECT_EQ(n, 4 + rLen + sig[3 + rLen]);
    Bytes other(54);
    const unsigned n2 = s.sign(d20.data(), 20, other.data(), 54);
    EXPECT_NE(Bytes(sig.begin(), sig.begin() + n), Bytes(other.begin(), other.begin() + n2));
    EXPECT_THROW(s.sign(d20.data(), 20, sig.data(), 40), LvArgumentRangeException);
    LvDsaSig v;
    v.setPublicKey(&pub);
    EXPECT_TRUE(v.verify(d20.data(), 20, other.data(), n2));
    const Bytes q = num(fd.d.getQ()), one{1}, zero{0};
    EXPECT_FALSE(v.verify(d20.data(), 20, q.data(), (unsigned)q.size(), one.data(), 1));
    EXPECT_FALSE(v.verify(d20.data(), 20, one.data(), 1, zero.data(), 1));
    Bytes bad = d20;
    bad[19] ^= 1;
    EXPECT_FALSE(v.verify(bad.data(), 20, other.data(), n2));
    EXPECT_FALSE(v.verify(d20.data(), 20, other.data(), n2 - 1));  // s overruns the value
    LvDsaSig none;
    EXPECT_THROW(none.verify(d20.data(), 20, other.data(), n2), LvNotInitException);
    EXPECT_THROW(none.getMaxSignatureOctets(), LvNotInitException);
    // Public-key checks: y = 1, p, g, p - 1 are invalid; y = 0 raises.
    LvDsaPublicKey k;
    k.setDomain(&fd.d);
    for (const LvN& y : {LvN(1u, 1), LvN(fd.d.getP()), fd.d.getG(), LvN(fd.d.getP()) - 1u}) {
        k.setY(y);
        EXPECT_FALSE(k.isValid());
    }
    k.setY(LvN(0u, 1));
    EXPECT_THROW(k.isValid(), LvNotInitException);
    // Unchecked domains are refused; q = 3 is too small for key generation.
    LvDsaKeyDomain unchecked;
    EXPECT_THROW(k.setDomain(&unchecked), LvInvalidKeyException);
    LvDsaKeyDomain tiny;
    tiny.setP("7");
    tiny.setQ("3");
    tiny.setG("2");
    EXPECT_THROW(generateKeyPair(pub, priv, &tiny, &rbg), LvArgumentRangeException);
    LvDsaPublicKey noDomain;
    EXPECT_THROW(noDomain.getQ(), LvNotInitException);
    // An even p has no Montgomery form for the nonce's power: signing refuses
    // the domain.
    LvDsaKeyDomain even;
    const Bytes pe = num(LvN(fd.d.getP()) + 1u), qe = num(fd.d.getQ()), ge = num(fd.d.getG());
    even.setP(pe.data(), (unsigned)pe.size());
    even.setQ(qe.data(), (unsigned)qe.size());
    even.setG(ge.data(), (unsigned)ge.size());
    even.setValidWithoutValidation();
    LvDsaPrivateKey evenKey;
    evenKey.setDomain(&even);
    evenKey.setX(priv.getX());
    LvDsaSig evenSig;
    evenSig.setRbg(&rbg);
    evenSig.setHashAlgo(LV_HASH_DHF_ALGO_SHA1);
    evenSig.setPrivateKey(&evenKey);
    EXPECT_THROW(evenSig.sign(d20.data(), 20, sig.data(), 54), LvInvalidKeyException);
}

TEST(LvGFpKeyDomainGeneration, SizesSeedsAndValidity) {
    const Bytes seed = unhex("d5014e4b60ef2ba8b6211b4062ba3224e0427dd3");
    LvDsaKeyDomain a, b;
    EXPECT_FALSE(a.isCompleat());
    EXPECT_FALSE(a.generateParams(seed.data(), 20, 160, 2048, nullptr, nullptr));
    EXPECT_FALSE(a.generateParams(seed.data(), 20, 224, 2048, nullptr, nullptr));
    EXPECT_FALSE(a.generateParams(seed.data(), 19, 160, 1024, nullptr, nullptr));
    ASSERT_TRUE(a.generateParams(seed.data(), 20, 160, 1024, nullptr, nullptr));
    ASSERT_TRUE(b.generateParams(seed.data(), 20, 160, 1024, nullptr, nullptr));
    EXPECT_EQ(LV_VALID, a.isValid());
    EXPECT_EQ(num(a.getP()), num(b.getP()));
    EXPECT_EQ(num(a.getG()), num(b.getG()));
    EXPECT_EQ(a.getCounter(), b.getCounter());
    Bytes s(20);
    EXPECT_EQ(0u, a.getSeed(s.data(), 19));
    a.getSeed(s.data(), 20);
    s[3] ^= 1;
    a.setSeed(s.data(), 20);
    EXPECT_FALSE(a.validation());
    EXPECT_EQ(LV_INVALID, a.isValid());
    b.setCounter(LvConvASCII(std::to_string(b.getCounter() + 1).c_str()));
    EXPECT_FALSE(b.validation());
    // g = p - 1 (order 2) and a composite q are refused.
    LvDhGFpKeyDomain c;
    EXPECT_FALSE(c.generateParams(seed.data(), 20, 159, 1024, nullptr, nullptr));
    EXPECT_FALSE(c.generateParams(seed.data(), 20, 160, 1023, nullptr, nullptr));
    LvGFpKeyDomain g;
    EXPECT_FALSE(g.generateParams(seed.data(), 20, 160, 191, nullptr, nullptr));
    ASSERT_TRUE(g.generateParams(seed.data(), 20, 160, 192, nullptr, nullptr));
    EXPECT_EQ(LV_VALID, g.isValid());
    LvGFpKeyDomain pm1;
    pm1.setP(num(g.getP()).data(), (unsigned)num(g.getP()).size());
    pm1.setQ(num(g.getQ()).data(), (unsigned)num(g.getQ()).size());
    pm1.setG(num(LvN(g.getP()) - 1u).data(), (unsigned)num(LvN(g.getP()) - 1u).size());
    EXPECT_FALSE(pm1.validation());
    // Without a seed the domain is checked by primality alone; a composite q fails.
    LvGFpKeyDomain noSeed;
    noSeed.setP(num(g.getP()).data(), (unsigned)num(g.getP()).size());
    noSeed.setQ(num(g.getQ()).data(), (unsigned)num(g.getQ()).size());
    noSeed.setG(num(g.getG()).data(), (unsigned)num(g.getG()).size());
    EXPECT_TRUE(noSeed.validation());
    LvGFpKeyDomain shortSeed;
    shortSeed.setP(num(g.getP()).data(), (unsigned)num(g.getP()).size());
    shortSeed.setQ(num(g.getQ()).data(), (unsigned)num(g.getQ()).size());
    shortSeed.setG(num(g.getG()).data(), (unsigned)num(g.getG()).size());
    shortSeed.setSeed(seed.data(), 5);
    EXPECT_FALSE(shortSeed.validation());
}

int stopAtThird(void* ctx) { return ++*static_cast<int*>(ctx) >= 3 ? 42 : 0; }

TEST(LvGFpKeyDomainGeneration, InterruptStopsWithItsValue) {
    const Bytes seed = unhex("d5014e4b60ef2ba8b6211b4062ba3224e0427dd3");
    LvGFpKeyDomain d;
    int calls = 0;
    try {
        d.generateParams(seed.data(), 20, 160, 1024, stopAtThird, &calls);
        FAIL() << "no interrupt";
    } catch (const LvInterruptException& e) {
        EXPECT_EQ(42, e.getIntNumber());
    }
    EXPECT_EQ(LV_UNCHECKED, d.isValid());
}

TEST(LvGFpKeyDomainGeneration, Fips186_3Refusals) {
    std::unique_ptr<LvHash> sha256(lvHashCreateObject(LV_HASH_DHF_ALGO_SHA256));
    Bytes seed(32, 0x11);
    struct Case {
        const char* text;
        int standards, options, level, seedBits, qBits, pBits;
    } cases[] = {
        {"Fips standard is enabled: pBits must be equal to 1024 when qBits is 160 for domain generation process. "
         "Check FIPS 186-3 A.1.1.2 (1).",
         LvCryptoMech::LV_STANDARD_FIPS, 0, 0, 256, 160, 2048},
        {"Domain size is too small for this security level.", 0, 0, 129, 256, 224, 2048},
        {"CheckIfShallIsFulfilled option is enabled: seedBits shall be at least equal to qBits for domain generation "
         "process.",
         LvCryptoMech::LV_STANDARD_FIPS, LvCryptoMech::LV_SECURITY_OPTION_CHECK_IF_SHALL_IS_FULFILLED, 200, 160, 224,
         1024},
        {"Seed is too small. Check FIPS 186-3 A.1.1.2 (2).", 0, 0, 0, 160, 224, 1024},
    };
    for (const Case& c : cases) {
        LvGFpKeyDomain d;
        d.setStandards(c.standards);
        d.setSecurityOptions(c.options);
        d.setSecurityLevel((LvCryptoMech::SecurityLevel)c.level);
        d.generateGFpKeyDomain_Fips186_3(seed.data(), c.seedBits, c.qBits, c.pBits, sha256.get(), nullptr, nullptr);
        EXPECT_EQ(LvCryptoMech::LV_OPERATION_STATUS_FAILED, d.operationStatus());
        EXPECT_STREQ(c.text, (const char*)d.operationStatusStr());
        EXPECT_TRUE(LvN(d.getP()) == 0u);
    }
    LvGFpKeyDomain d;
    Bytes small(19, 1);
    EXPECT_THROW(
        d.generateGFpKeyDomain_Fips186_3(small.data(), 152, 128, 1024, sha256.get(), nullptr, nullptr),
        LvBadKeyLengthException);
}

}  // namespace
