// ECDH, the X9.63 derivation and the ECIES key encapsulation: NIST KAS
// vectors, RFC 7027 brainpool vectors, libcrypto cross-checks and the checks
// of the peer's point against our own domain.
#include "ecdsa_testutil.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/kdf.h>

#include "lvaeswrap.h"
#include "lvgeneraldh.h"

using dltest::Bytes;
using dltest::unhex;

namespace {

struct KeyPair {
    LvGeneralDsaPublicKey pub;
    LvGeneralDsaPrivateKey priv;
};

void makeKeys(KeyPair& k, const LvGeneralDsaKeyDomain* d, const Bytes& priv, const Bytes& x, const Bytes& y) {
    k.priv.setDomain(d);
    k.priv.setLogH(priv.data(), (unsigned)priv.size());
    k.pub.setDomain(d);
    const Bytes q = ectest::uncompressed(d, x, y);
    k.pub.setH(q.data(), (unsigned)q.size());
    k.priv.setH(q.data(), (unsigned)q.size());
}

Bytes agree(const LvGeneralDsaPrivateKey& own, const LvGeneralDsaPublicKey& peer) {
    LvGeneralDhSecret dh;
    dh.setPrivateKey(&own);
    dh.setPublicKey(&peer);
    dh.generateSecret();
    Bytes z(dh.getSecretOctets());
    dh.getSecret(z.data(), (unsigned)z.size());
    return z;
}

TEST(LvGeneralDhSecretKas, NistStaticUnifiedZ) {
    const std::string file =
        dltest::vectorsRoot() + "asymmetric/ECDH/KASValidityTest_ECCStaticUnified_NOKC_ZZOnly_init.fax";
    const std::map<std::string, const char*> curveOf = {
        {"EA", "P-192"}, {"EB", "P-224"}, {"EC", "P-256"}, {"ED", "P-384"}, {"EE", "P-521"}};
    std::map<std::string, unsigned> seen;
    unsigned pass = 0, fail = 0;
    for (const auto& r : dltest::readCavp(file)) {
        if (!r.has("dsIUT")) continue;
        const std::string set = r.section.substr(0, 2);
        if (!curveOf.count(set) || seen[set]++ >= 6) continue;
        const LvGeneralDsaKeyDomain* d = ectest::findCurve(curveOf.at(set))->domain;
        KeyPair iut, cavs;
        bool ok;
        try {
            makeKeys(iut, d, unhex(r["dsIUT"]), unhex(r["QsIUTx"]), unhex(r["QsIUTy"]));
            makeKeys(cavs, d, unhex(r["dsCAVS"]), unhex(r["QsCAVSx"]), unhex(r["QsCAVSy"]));
            ok = dltest::hex(agree(iut.priv, cavs.pub)) == dltest::hex(ectest::pad(unhex(r["Z"]), ectest::fieldOctets(d)));
        } catch (const LvException&) {
            ok = false;
        }
        const bool expect = r["Result"][0] == 'P';
        EXPECT_EQ(expect, ok) << set << " " << r["Result"];
        (expect ? pass : fail)++;
    }
    EXPECT_GT(pass, 5u);
    EXPECT_GT(fail, 3u);
}

TEST(LvGeneralDhSecretKas, Rfc7027BrainpoolSecrets) {
    for (const auto& r : dltest::readCavp(dltest::vectorsRoot() + "asymmetric/ECDH/brainpool.txt")) {
        if (!r.has("curve")) continue;
        const ectest::NamedCurve* c = ectest::findCurve(r["curve"]);
        if (!c) {
            ASSERT_EQ("brainpoolP512r1", r["curve"]);
            c = nullptr;
        }
        const LvGeneralDsaKeyDomain* d = c ? c->domain : &LV_ECC_KEY_DOMAIN_BRAINPOOL_P512R1;
        KeyPair a, b;
        makeKeys(a, d, unhex(r["dA"]), unhex(r["x_qA"]), unhex(r["y_qA"]));
        makeKeys(b, d, unhex(r["dB"]), unhex(r["x_qB"]), unhex(r["y_qB"]));
        const Bytes xz = ectest::pad(unhex(r["x_Z"]), ectest::fieldOctets(d));
        EXPECT_EQ(dltest::hex(xz), dltest::hex(agree(a.priv, b.pub))) << r["curve"];
        EXPECT_EQ(dltest::hex(xz), dltest::hex(agree(b.priv, a.pub))) << r["curve"];
    }
}

// Random keys on our side and on libcrypto's agree the same secret both ways.
// Both generators: the signing key pair (its signature self-test) and the key of
// one agreement (its d·G check): libcrypto derives with our public point and we
// with our private value, so a public point other than d·G shows.
TEST(LvGeneralDhSecretOpenssl, AgreesWithLibcrypto) {
    for (const char* name : {"P-256", "P-384", "P-521", "secp256k1", "brainpoolP256r1", "K-233", "B-283"}) {
        for (bool agreementKey : {false, true}) {
            SCOPED_TRACE(agreementKey ? "agreement key" : "signing key");
            const ectest::NamedCurve* c = ectest::findCurve(name);
            dltest::ScriptedRbg rbg;
            KeyPair ours;
            if (agreementKey)
                generateAgreementKeyPair(ours.pub, ours.priv, c->domain, &rbg);
            else
                generateKeyPair(ours.pub, ours.priv, c->domain, &rbg);
            EVP_PKEY* theirs = EVP_EC_gen(c->openssl);
            ASSERT_NE(nullptr, theirs);
            // Their public point into our key.
            size_t qlen = 0;
            EVP_PKEY_get_octet_string_param(theirs, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &qlen);
            Bytes q(qlen);
            EVP_PKEY_get_octet_string_param(theirs, OSSL_PKEY_PARAM_PUB_KEY, q.data(), q.size(), &qlen);
            // libcrypto may hand out a compressed point; we take both forms.
            LvGeneralDsaPublicKey theirPub;
            theirPub.setDomain(c->domain);
            theirPub.setH(q.data(), (unsigned)q.size());
            const Bytes ourZ = agree(ours.priv, theirPub);
            // Our public point into theirs.
            Bytes enc(ours.pub.getKeyOctets());
            enc.resize(ours.pub.getH(enc.data(), (unsigned)enc.size()));
            EVP_PKEY* ourEvp = ectest::toEvp(c->openssl, enc);
            EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(theirs, nullptr);
            ASSERT_EQ(1, EVP_PKEY_derive_init(ctx));
            ASSERT_EQ(1, EVP_PKEY_derive_set_peer(ctx, ourEvp));
            size_t zlen = 0;
            EVP_PKEY_derive(ctx, nullptr, &zlen);
            Bytes z(zlen);
            ASSERT_EQ(1, EVP_PKEY_derive(ctx, z.data(), &zlen));
            EXPECT_EQ(dltest::hex(z), dltest::hex(ourZ)) << name;
            EVP_PKEY_CTX_free(ctx);
            EVP_PKEY_free(ourEvp);
            EVP_PKEY_free(theirs);
        }
    }
}

// A private value at or above the order agrees as its residue does: one word
// above the order, twice the order's words (reduced on fixed words) and longer
// (by division). A multiple of the order gives the point at infinity, refused.
TEST(LvGeneralDhSecretPrivateValue, TakenModuloTheOrder) {
    for (const char* name : {"P-192", "P-256", "P-384", "P-521", "brainpoolP256r1"}) {
        SCOPED_TRACE(name);
        const LvGeneralDsaKeyDomain* d = ectest::findCurve(name)->domain;
        dltest::ScriptedRbg rbg;
        KeyPair a, b;
        generateKeyPair(a.pub, a.priv, d, &rbg);
        generateKeyPair(b.pub, b.priv, d, &rbg);
        const Bytes z = agree(a.priv, b.pub);
        const LvN n(d->getGenOrder()), x(a.priv.getLogH());
        const unsigned w = 64 * n.digits();
        const struct {
            const char* what;
            LvN v;
        } same[] = {{"x + n", x + n}, {"x + 3n", x + n * 3u}, {"x + n·2^w", x + (n << w)},
                    {"x + n·2^(2w)", x + (n << (2 * w))}};
        for (const auto& c : same) {
            LvGeneralDsaPrivateKey k(a.priv);
            k.setLogH(c.v);
            EXPECT_EQ(dltest::hex(z), dltest::hex(agree(k, b.pub))) << c.what;
        }
        for (const LvN& v : {n, n << w, n << (2 * w)}) {
            LvGeneralDsaPrivateKey k(a.priv);
            k.setLogH(v);
            EXPECT_THROW(agree(k, b.pub), LvException);
        }
    }
}

// The agreement key's check: its own pair passes; a public point of another
// key, or of another curve, does not.
TEST(LvGeneralDhSecretAgreementKey, ConsistencyCheckFindsAForeignPublicPoint) {
    const ectest::NamedCurve* p256 = ectest::findCurve("P-256");
    const ectest::NamedCurve* p384 = ectest::findCurve("P-384");
    dltest::ScriptedRbg rbg;
    KeyPair a, b, other;
    generateAgreementKeyPair(a.pub, a.priv, p256->domain, &rbg);
    generateAgreementKeyPair(b.pub, b.priv, p256->domain, &rbg);
    generateAgreementKeyPair(other.pub, other.priv, p384->domain, &rbg);
    EXPECT_TRUE(isConsistentAgreementKeyPair(a.pub, a.priv));
    EXPECT_TRUE(isConsistentAgreementKeyPair(b.pub, b.priv));
    EXPECT_FALSE(isConsistentAgreementKeyPair(b.pub, a.priv));
    EXPECT_FALSE(isConsistentAgreementKeyPair(other.pub, a.priv));
    // The signing test still accepts the same pair.
    EXPECT_TRUE(isComplementaryKeyPair(a.pub, a.priv, &rbg));
    EXPECT_THROW(generateAgreementKeyPair(a.pub, a.priv, p256->domain, nullptr), LvNotInitException);
}

TEST(LvGeneralDhSecretPeerChecks, RefusesForeignOrDegeneratePoints) {
    dltest::ScriptedRbg rbg;
    KeyPair p256, k256;
    generateKeyPair(p256.pub, p256.priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &rbg);
    generateKeyPair(k256.pub, k256.priv, &LV_ECC_KEY_DOMAIN_SECP256_K1, &rbg);
    LvGeneralDhSecret dh;
    dh.setPrivateKey(&p256.priv);
    dh.setPublicKey(&k256.pub);  // a valid point, but of another curve
    EXPECT_THROW(dh.generateSecret(), LvException);
    // The neutral element is refused when the key is set.
    LvGeneralDsaPublicKey inf;
    inf.setDomain(&LV_ECC_KEY_DOMAIN_FIPS186_P256);
    const unsigned char zero = 0;
    inf.setH(&zero, 1);
    EXPECT_THROW(dh.setPublicKey(&inf), LvInvalidKeyException);
    // On a cofactor-2 binary curve a point of order 2 is refused by the subgroup check.
    const LvE2nDsaKeyDomain& b163 = LV_ECC_KEY_DOMAIN_FIPS186_B163;
    KeyPair bk;
    generateKeyPair(bk.pub, bk.priv, &b163, &rbg);
    // (0, sqrt(b)) has order 2: build it as sqrt(b) = b^(2^(m-1)).
    LvGF2n y(*b163.getCurve().getB());
    for (unsigned i = 0; i < 162; ++i) y *= y;
    Bytes pt(1 + 2 * 21, 0);
    pt[0] = 0x04;
    y.asOctetString(pt.data() + 22, 21);
    LvGeneralDsaPublicKey order2;
    order2.setDomain(&b163);
    order2.setH(pt.data(), (unsigned)pt.size());
    EXPECT_TRUE(order2.isPartiallyValid());
    EXPECT_FALSE(order2.isValid());
    LvGeneralDhSecret dh2;
    dh2.setPrivateKey(&bk.priv);
    dh2.setPublicKey(&order2);
    EXPECT_THROW(dh2.generateSecret(), LvInvalidKeyException);
    // setPrivateKey after setPublicKey leaves no public key.
    dh2.setPublicKey(&bk.pub);
    dh2.setPrivateKey(&bk.priv);
    EXPECT_THROW(dh2.generateSecret(), LvNotInitException);
}

Bytes opensslX963(const char* digest, const Bytes& z, const Bytes& info, size_t outLen) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "X963KDF", nullptr);
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    OSSL_PARAM params[4];
    params[0] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0);
    params[1] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<uint8_t*>(z.data()), z.size());
    params[2] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<uint8_t*>(info.data()), info.size());
    params[3] = OSSL_PARAM_construct_end();
    Bytes out(outLen);
    EVP_KDF_derive(ctx, out.data(), out.size(), params);
    EVP_KDF_CTX_free(ctx);
    EVP_KDF_free(kdf);
    return out;
}

TEST(LvGeneralDhSecretX963, MatchesLibcryptoForBlockBoundaries) {
    const Bytes z = unhex("96c05619d56c328ab95fe84b18264b08725b85e33fd34f08");
    const Bytes info = unhex("0102030405");
    LvGeneralDhSecret dh(LV_HASH_DHF_ALGO_SHA256);
    for (unsigned len : {16u, 32u, 33u, 64u}) {
        Bytes out(len);
        dh.deriveKey(out.data(), len, info.data(), (unsigned)info.size(), z.data(), (unsigned)z.size());
        EXPECT_EQ(dltest::hex(opensslX963("SHA256", z, info, len)), dltest::hex(out)) << len;
    }
    // The first block of a 33-octet output is the 32-octet output.
    Bytes a(32), b(33);
    dh.deriveKey(a.data(), 32, nullptr, 0, z.data(), (unsigned)z.size());
    dh.deriveKey(b.data(), 33, nullptr, 0, z.data(), (unsigned)z.size());
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin()));
}

// The CMS flow: both sides derive one key-encryption key; the sender wraps the
// content key, the recipient unwraps it.
TEST(LvKemEciesFlow, StaticAgreementWrapsAndUnwraps) {
    dltest::ScriptedRbg rbg;
    KeyPair alice, bob;
    generateKeyPair(alice.pub, alice.priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &rbg);
    generateKeyPair(bob.pub, bob.priv, &LV_ECC_KEY_DOMAIN_FIPS186_P256, &rbg);
    const Bytes info = unhex("3015300b060960864801650304010505a0060404000000803000");
    Bytes kekA(16), kekB(16);
    for (int side = 0; side < 2; ++side) {
        LvKemEcies kem(32);
        kem.setPrivateKey(side == 0 ? &alice.priv : &bob.priv);
        kem.setPublicKey(side == 0 ? &bob.pub : &alice.pub);
        kem.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
        kem.setDerivedKeyLen(16);
        kem.generateKey(info.data(), (unsigned)info.size());
        Bytes& k = side == 0 ? kekA : kekB;
        EXPECT_EQ(16u, kem.getDerivedKey(k.data(), 16));
        EXPECT_THROW(kem.getDerivedKey(k.data(), 15), LvArgumentRangeException);
        EXPECT_THROW(kem.getDerivedKey(nullptr, 16), LvArgumentRangeException);
    }
    EXPECT_EQ(kekA, kekB);
    const Bytes z = agree(alice.priv, bob.pub);
    EXPECT_EQ(dltest::hex(opensslX963("SHA256", z, info, 16)), dltest::hex(kekA));

    Bytes cek = unhex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), wrapped(40);
    LvAesWrap w(kekA.data(), 16);
    ASSERT_EQ(0u, w.wrap(cek.data(), 32, wrapped.data(), 40));
    LvKemEcies rec(32);
    rec.setPrivateKey(&bob.priv);
    rec.setPublicKey(&alice.pub);
    rec.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    rec.setDerivedKeyLen(16);
    rec.generateKey(info.data(), (unsigned)info.size());
    rec.decryptKey(wrapped.data(), 40);
    Bytes plain(32);
    EXPECT_EQ(32u, rec.getPlainKey(plain.data(), 32));
    EXPECT_EQ(cek, plain);
    // A wrapped key of another length, or under another key, is refused.
    EXPECT_THROW(rec.decryptKey(wrapped.data(), 32), LvArgumentRangeException);
    EXPECT_THROW(rec.decryptKey(wrapped.data(), 39), LvArgumentRangeException);
    wrapped[10] ^= 1;
    EXPECT_THROW(rec.decryptKey(wrapped.data(), 40), LvInvalidKeyException);
}

TEST(LvKemEciesFlow, EncapsulationGivesTheRecipientTheSameKey) {
    dltest::ScriptedRbg rbg;
    KeyPair bob;
    generateKeyPair(bob.pub, bob.priv, &LV_ECC_KEY_DOMAIN_FIPS186_P384, &rbg);
    LvKemEcies kem(24);
    kem.setKdfAlgo(LV_MGF_ALGO_KDF2);
    kem.setHashAlgo(LV_HASH_DHF_ALGO_SHA384);
    kem.setPublicKey(&bob.pub);
    kem.encryptKey(&rbg);
    Bytes eph(kem.getEncryptedKeyOctets()), key(24);
    ASSERT_EQ(97u, kem.getEncryptedKey(eph.data(), (unsigned)eph.size()));
    kem.getPlainKey(key.data(), 24);
    // The recipient: ECDH with the ephemeral point, then KDF2 over the secret.
    LvGeneralDsaPublicKey ephPub;
    ephPub.setDomain(&LV_ECC_KEY_DOMAIN_FIPS186_P384);
    ephPub.setH(eph.data(), (unsigned)eph.size());
    const Bytes z = agree(bob.priv, ephPub);
    Bytes expect(24);
    LvKdf2(LV_HASH_DHF_ALGO_SHA384, 0).generateMask(expect.data(), 24, z.data(), (unsigned)z.size());
    EXPECT_EQ(expect, key);
}

TEST(LvKemEciesErrors, LengthsAndFunctions) {
    LvKemEcies kem;
    EXPECT_THROW(kem.generateKey(nullptr, 0), LvArgumentRangeException);
    EXPECT_THROW(kem.deriveKey(nullptr, 0, nullptr, 0), LvArgumentRangeException);
    Bytes z(32, 7), out(32);
    kem.setHashAlgo(LV_HASH_DHF_ALGO_SHA256);
    kem.setHashAlgoOctets(32);
    kem.setKdfAlgo(LV_MGF_ALGO_HKDF);
    kem.deriveKey(nullptr, 0, z.data(), 32);
    EXPECT_EQ(32u, kem.getDerivedKey(out.data(), 32));
    kem.setKdfAlgo((LvMgfAlgo)4);
    EXPECT_THROW(kem.deriveKey(nullptr, 0, z.data(), 32), LvLibNotImplementedException);
    kem.setKdfAlgo(LV_MGF_ALGO_KDF2);
    const unsigned char info[1] = {1};
    EXPECT_THROW(kem.deriveKey(info, 1, z.data(), 32), LvException);
    LvKemEcies small(16);
    Bytes b(15);
    EXPECT_THROW(small.getPlainKey(b.data(), 15), LvArgumentRangeException);
}

}  // namespace
