/*
 * Checks SHA-3 from the hash object down to the permutation. Digests are compared with libcrypto
 * or published values, both in one call and through init, step and finish. Other cases cover how a
 * session behaves when calls come out of order, what a copy keeps, and whether two ways of running
 * the 24 rounds agree.
 */
#include <gtest/gtest.h>

#include "HashTestUtil.h"

TEST(LvSha3Sponge, PaddingAtTheRateEdge) {
    // The SHA3-256 rate is 200 - 2 * 32 = 136 octets. A length of 135 leaves one octet for all the
    // padding, 136 needs an extra block, and 271 and 272 repeat this one block later.
    for (size_t n : {135u, 136u, 137u, 271u, 272u}) {
        Bytes msg(n, 0x3a);
        LvSha3 h(256);
        EXPECT_EQ(opensslHex("SHA3-256", msg), hashHex(h, msg)) << n;
        h.init();
        h.step(msg.data(), static_cast<unsigned int>(n - 1));
        h.step(msg.data() + n - 1, 1);
        h.finish();
        EXPECT_EQ(opensslHex("SHA3-256", msg), digestHex(h)) << n;
    }
}

TEST(LvSha3Sponge, SessionWithoutChecks) {
    Bytes abc = bytesOf("abc");
    const std::string expected = "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532";
    LvSha3 fresh(256);
    fresh.step(abc.data(), 3);  // no init on a new object
    fresh.finish();
    EXPECT_EQ(expected, digestHex(fresh));
    // A step after finish absorbs into the permuted state: neither message's digest.
    fresh.step(abc.data(), 3);
    fresh.finish();
    EXPECT_NE(expected, digestHex(fresh));
    fresh.init();
    // init alone leaves no digest to read, so the call throws before the null buffer matters.
    EXPECT_THROW(fresh.getHash(0, nullptr), LvFsmException);
}

TEST(LvSha3Sponge, SizesCopiesAndSettings) {
    // 100 is not a SHA-3 digest size; the object falls back to 256 bits.
    LvSha3 h(100);
    EXPECT_EQ(11, h.getHashAlgo());
    EXPECT_EQ(32u, h.getHashOctets());
    h.setHashBits(384);
    EXPECT_EQ(12, h.getHashAlgo());
    EXPECT_STREQ("SHA-3-384", h.getHashAlgoName());
    EXPECT_EQ(48u, h.getHashOctets());
    EXPECT_EQ(104u, h.getBlockOctets());
    LvSha3 s512(512);
    const unsigned int *oid = s512.getHashAlgoOid();
    EXPECT_EQ(2u, oid[0]);
    EXPECT_EQ(10u, oid[8]);
    EXPECT_EQ(0x0A, s512.getHashAlgoOidDer()[10]);

    Bytes msg(500, 0x77);
    LvSha3 a(224);
    a.setSecurityLevel(LvCryptoMech::LV_SECURITY_LEVEL_128);
    a.setStandards(1);
    a.init();
    // With a 144-octet rate, 201 octets leave 57 pending, which the copy must carry over. The
    // settings made above are not copied.
    a.step(msg.data(), 201);
    std::unique_ptr<LvHash> c(a.copyObject());
    EXPECT_EQ(0, c->securityLevel());
    EXPECT_EQ(0, c->standards());
    c->step(msg.data() + 201, 299);
    c->finish();
    EXPECT_EQ(opensslHex("SHA3-224", msg), digestHex(*c));
    a.step(msg.data() + 201, 299);
    a.finish();
    EXPECT_EQ(opensslHex("SHA3-224", msg), digestHex(a));
}

TEST(LvSha3Sponge, FusedRoundsEqualTheStepMappings) {
    Keccakp1600 a, b;
    unsigned char state[200];
    for (int i = 0; i < 200; ++i) state[i] = static_cast<unsigned char>(i * 29 + 7);
    a.fromBytes(state);
    b.fromBytes(state);
    a.f();
    for (int r = 0; r < 24; ++r) b.rnd(r);
    unsigned char oa[200], ob[200];
    a.toBytes(oa);
    b.toBytes(ob);
    EXPECT_EQ(toHex(oa, 200), toHex(ob, 200));
}
