// GHASH against the published GCM example and against libcrypto's AES-GCM tags.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>

#include "HashTestUtil.h"

namespace {

// Holds LvGhash128 to fixed values and rebuilds AES-GCM tags with it. libcrypto's gcm makes a
// ciphertext and tag; aesBlock makes the hash key and the mask, and the masked GHASH result must
// equal the tag. The hash key is set first, then a session runs init, stepAAD, finishAAD, step,
// finish. Further tests check that copies own their keys and that AAD calls are refused outside a
// session.
Bytes aesBlock(const Bytes &key, const Bytes &in) {
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
    EVP_CIPHER_CTX_set_padding(c, 0);
    Bytes out(16);
    int n = 0;
    EVP_EncryptUpdate(c, out.data(), &n, in.data(), 16);
    EVP_CIPHER_CTX_free(c);
    return out;
}

// Ciphertext and tag of AES-128-GCM from libcrypto.
void gcm(const Bytes &key, const Bytes &iv, const Bytes &aad, const Bytes &pt, Bytes &ct, Bytes &tag) {
    EVP_CIPHER_CTX *c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, EVP_aes_128_gcm(), nullptr, nullptr, nullptr);
    // The IV length has to be set before the IV itself is passed, or the default of 12 octets
    // would be read from it.
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_EncryptInit_ex(c, nullptr, nullptr, key.data(), iv.data());
    int n = 0;
    // A null output pointer marks the input as AAD, which must go in before the plaintext.
    if (!aad.empty()) EVP_EncryptUpdate(c, nullptr, &n, aad.data(), static_cast<int>(aad.size()));
    ct.assign(pt.size(), 0);
    if (!pt.empty()) EVP_EncryptUpdate(c, ct.data(), &n, pt.data(), static_cast<int>(pt.size()));
    EVP_EncryptFinal_ex(c, nullptr, &n);
    tag.assign(16, 0);
    // The tag exists only after the final call.
    EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(c);
}

}  // namespace

TEST(LvGhash128Gcm, PublishedExampleAndZeroInput) {
    LvGhash128 g;
    Bytes h = fromHex("66e94bd4ef8a2c3b884cfa59ca342b2e");
    g.setHashConst(h.data());
    g.init();
    g.finishAAD();
    Bytes c = fromHex("0388dace60b6a392f328c2b971b2fe78");
    g.step(c.data(), 16);
    g.finish();
    EXPECT_EQ("f38cbb1ad69223dcc3457ae5b6b0f885", digestHex(g));
    // With neither AAD nor data the length block is zero too, so the result is zero whatever the
    // key.
    g.init();
    g.finish();
    EXPECT_EQ("00000000000000000000000000000000", digestHex(g));

    // GCM keeps the coefficient of x^0 in the top bit of the first octet, so 0x80 followed by
    // zeros is the field's one and the product is H.
    unsigned char x[16] = {0x80};
    g.gf128MulByConst(x);
    EXPECT_EQ(toHex(h), toHex(x, 16));
    unsigned char z[16] = {};
    g.gf128MulByConst(z);
    EXPECT_EQ(std::string(32, '0'), toHex(z, 16));
}

TEST(LvGhash128Gcm, TagsMatchLibcrypto) {
    std::mt19937 rng(99);
    auto rnd = [&](size_t n) {
        Bytes b(n);
        for (auto &v : b) v = static_cast<unsigned char>(rng());
        return b;
    };
    LvGhash128 g;
    for (int trial = 0; trial < 60; ++trial) {
        Bytes key = rnd(16);
        // One trial in three has an IV of 16 to 22 octets, the others 12, so both ways of making
        // j0 run. Trial 3 has a 19-octet IV, 21 octets of AAD and 33 of plaintext.
        Bytes iv = rnd(trial % 3 == 0 ? 16 + trial % 7 : 12);
        Bytes aad = rnd(trial * 7 % 45), pt = rnd(trial * 11 % 70);
        Bytes ct, tag;
        gcm(key, iv, aad, pt, ct, tag);
        // The hash key is the encryption of the zero block.
        Bytes h = aesBlock(key, Bytes(16, 0));
        g.setHashConst(h.data());
        Bytes j0(16);
        if (iv.size() == 12) {
            std::copy(iv.begin(), iv.end(), j0.begin());
            // A 12-octet IV is followed by a 32-bit big-endian counter of 1; other lengths are
            // hashed with GHASH as data without AAD.
            j0[15] = 1;
        } else {
            g.process(iv.data(), static_cast<unsigned int>(iv.size()));
            g.getHash(16, j0.data());
        }
        g.init();
        // The uneven cut makes stepAAD carry a part block from call to call: 21 octets go in as 7
        // and 14.
        size_t cut = aad.size() / 3;
        g.stepAAD(aad.data(), static_cast<unsigned int>(cut));
        g.stepAAD(aad.data() + cut, static_cast<unsigned int>(aad.size() - cut));
        g.finishAAD();
        g.step(ct.data(), static_cast<unsigned int>(ct.size()));
        // The clone is taken with the session open, so it must carry the key and the running state
        // to reach the same digest.
        std::unique_ptr<LvHash> clone(g.copyObject());
        g.finish();
        clone->finish();
        Bytes ej0 = aesBlock(key, j0);
        Bytes s(g.getHashPtr(), g.getHashPtr() + 16);
        // The tag is the GHASH result XORed with the encrypted first counter block.
        for (int i = 0; i < 16; ++i) s[i] ^= ej0[i];
        ASSERT_EQ(toHex(tag), toHex(s)) << trial;
        EXPECT_EQ(digestHex(g), digestHex(*clone));
    }
}

// Copies and assignments carry the key: each object keeps its own table, so
// keying one again leaves the others as they were.
TEST(LvGhash128Gcm, CopiesAndAssignmentsKeepTheirKeys) {
    const Bytes h1 = fromHex("66e94bd4ef8a2c3b884cfa59ca342b2e"), h2 = fromHex("b83b533708bf535d0aa6e52980d53b78");
    // The field's one times H is H.
    auto hashKeyOf = [](const LvGhash128 &g) {
        unsigned char x[16] = {0x80};
        g.gf128MulByConst(x);
        return toHex(x, 16);
    };
    LvGhash128 a;
    a.setHashConst(h1.data());
    LvGhash128 b(a);
    LvGhash128 c;
    c.setHashConst(h2.data());
    EXPECT_EQ(toHex(h2), hashKeyOf(c));
    c = a;
    // Keying a again after b and c were made from it shows whether they share its table: both must
    // still answer with h1.
    a.setHashConst(h2.data());
    EXPECT_EQ(toHex(h2), hashKeyOf(a));
    EXPECT_EQ(toHex(h1), hashKeyOf(b));
    EXPECT_EQ(toHex(h1), hashKeyOf(c));
    LvGhash128 &same = a;
    // Self-assignment must leave the key in place.
    a = same;
    EXPECT_EQ(toHex(h2), hashKeyOf(a));
}

TEST(LvGhash128Gcm, SessionChecks) {
    LvGhash128 g;
    unsigned char d[16] = {};
    EXPECT_THROW(g.stepAAD(d, 1), LvFsmException);
    EXPECT_THROW(g.finishAAD(), LvFsmException);
    // The check above already fails if nothing is thrown; this one looks only at the function
    // named in the text.
    try {
        g.finishAAD();
    } catch (LvException &e) {
        EXPECT_NE(nullptr, strstr(e.what(), "FUNCTION: LvGhash128::finishAAD(void)\n"));
    }
}
