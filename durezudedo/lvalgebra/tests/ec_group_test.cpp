// The group interface over Z_p^*: generic multiples and the joint sum of two
// multiples against libcrypto's modular exponentiation, and the element edges.
#include <gtest/gtest.h>

#include <memory>

#include "LvException.h"
#include "ec_testutil.h"
#include "lvmultiplicativemodulusgroup.h"

using namespace ectest;

namespace {

using Elem = std::unique_ptr<LvGroupElem>;

// The RFC 3526 2048-bit MODP prime.
const char* kModp2048 =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AACAA68FFFFFFFFFFFFFFFF";

// Each test gets a fresh group, and p is both libcrypto's reference modulus and the modulus handed
// to grp, so the two sides can only be compared because they share it.
struct ZpFixture : ::testing::Test {
    Bn p;
    Ctx ctx{BN_CTX_new()};
    std::unique_ptr<LvMultiplicativeModulusGroup> grp;
    void SetUp() override {
        // BN_hex2bn allocates the number only when the pointer starts out null; p then takes
        // ownership of it.
        BIGNUM* raw = nullptr;
        BN_hex2bn(&raw, kModp2048);
        p.reset(raw);
        grp.reset(new LvMultiplicativeModulusGroup(toLvN(p.get()), LV_MODULUS_PRIME | LV_MODULUS_MONTGOMERY));
    }
    Elem elem(const BIGNUM* v) {
        Bytes o = bnBytes(v);
        return Elem(grp->createNew(o.data(), unsigned(o.size())));
    }
    // The exponent goes in unreduced, so scalars longer than the modulus, such as the 2100-bit
    // ones, have a reference value too.
    Bn powmod(const BIGNUM* g, const BIGNUM* e) {
        Bn r(BN_new());
        BN_mod_exp(r.get(), g, e, p.get(), ctx.get());
        return r;
    }
};

TEST_F(ZpFixture, MultiplesAreModularPowers) {
    Bn g = randBelow(p.get()), h = randBelow(p.get());
    Elem G = elem(g.get()), H = elem(h.get());
    // Exponent lengths around the window changes of both methods.
    for (int bitsK : {1, 2, 3, 7, 22, 23, 95, 96, 256, 283, 284, 285, 2048, 2100}) {
        Bn k(BN_new()), l(BN_new());
        // BN_RAND_TOP_ONE sets the top bit, so k has exactly bitsK bits; otherwise a short draw
        // could miss the length being tested. For bitsK = 1 this always gives k = 1.
        BN_rand(k.get(), bitsK, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        // Above 40 bits l is 30 bits shorter than k (2048 gives 2018), so the joint method meets
        // scalars of unequal length; at or below 40 both have the same length.
        BN_rand(l.get(), bitsK > 40 ? bitsK - 30 : bitsK, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        Elem kG(grp->createMultiple(toLvN(k.get()), G.get()));
        EXPECT_EQ(grp->asLvN(kG.get()), toLvN(powmod(g.get(), k.get()).get())) << bitsK;
        // g^k · h^l, either scalar the larger one.
        Bn want(BN_new());
        // The powmod temporaries live until the end of the full expression, so their raw pointers
        // stay valid through the multiplication.
        BN_mod_mul(want.get(), powmod(g.get(), k.get()).get(), powmod(h.get(), l.get()).get(), p.get(), ctx.get());
        Elem sp(grp->createScalarProduct(toLvN(k.get()), G.get(), toLvN(l.get()), H.get()));
        EXPECT_EQ(grp->asLvN(sp.get()), toLvN(want.get())) << bitsK;
        Elem sp2(grp->createScalarProduct(toLvN(l.get()), H.get(), toLvN(k.get()), G.get()));
        EXPECT_EQ(grp->asLvN(sp2.get()), toLvN(want.get())) << bitsK;
    }
    // Same object twice: (k1 + k2)·g; equal scalars; a zero second scalar.
    const LvN k1(12345u, 1), k2(678u, 1);
    // Both bases are one object; the expected value is the single multiple by 12345 + 678 = 13023.
    Elem same(grp->createScalarProduct(k1, G.get(), k2, G.get()));
    Elem sum(grp->createMultiple(k1 + k2, G.get()));
    EXPECT_TRUE(grp->eq(same.get(), sum.get()));
    Elem eqs(grp->createScalarProduct(k1, G.get(), k1, H.get()));
    Elem a1(grp->createMultiple(k1, G.get())), a2(grp->createMultiple(k1, H.get()));
    // add accumulates into a1, which therefore holds g^k1 · h^k1 only from here on.
    grp->add(a1.get(), a2.get());
    EXPECT_TRUE(grp->eq(eqs.get(), a1.get()));
    Elem zero2(grp->createScalarProduct(k1, G.get(), LvN(0, 1), H.get()));
    Elem onlyG(grp->createMultiple(k1, G.get()));
    EXPECT_TRUE(grp->eq(zero2.get(), onlyG.get()));
    // Zero multiples and the unsigned form.
    Elem z1(grp->createMultiple(0u, G.get())), z2(grp->createMultiple(LvN(0, 1), G.get()));
    // The group is written additively but multiplies residues, so a zero multiple is the neutral
    // element 1.
    EXPECT_EQ(grp->asLvN(z1.get()), 1u);
    EXPECT_EQ(grp->asLvN(z2.get()), 1u);
    Elem u(grp->createMultiple(65537u, G.get()));
    Bn e(BN_new());
    BN_set_word(e.get(), 65537);
    EXPECT_EQ(grp->asLvN(u.get()), toLvN(powmod(g.get(), e.get()).get()));
    // The result may be an input.
    grp->assignMultiple(G.get(), LvN(65537u, 1), G.get());
    // G now holds g^65537, so checks that need the original g must come before the assignment; u
    // was computed from the old value.
    EXPECT_TRUE(grp->eq(G.get(), u.get()));
}

TEST_F(ZpFixture, ElementOperationsAndEncodings) {
    Bn g = randBelow(p.get()), h = randBelow(p.get());
    Elem G = elem(g.get()), H = elem(h.get());
    // The cast types the null as an element pointer; that form yields the neutral element.
    Elem one(grp->createNew(static_cast<const LvGroupElem*>(nullptr)));
    EXPECT_EQ(grp->asLvN(one.get()), 1u);
    // add(g) squares; rev then add gives h/g.
    Elem sq(grp->createNew(G.get()));
    grp->add(sq.get());
    Bn want(BN_new());
    BN_mod_sqr(want.get(), g.get(), p.get(), ctx.get());
    EXPECT_EQ(grp->asLvN(sq.get()), toLvN(want.get()));
    Elem r(grp->createRev(G.get()));
    grp->add(r.get(), H.get());
    // Works on a copy, because r = h/g is needed again for the comparison with createDif;
    // multiplying the copy by g must give back h.
    Elem back(grp->createNew(r.get()));
    grp->add(back.get(), G.get());
    EXPECT_TRUE(grp->eq(back.get(), H.get()));
    Elem d(grp->createDif(H.get(), G.get()));
    EXPECT_TRUE(grp->eq(d.get(), r.get()));
    Elem self(grp->createDif(G.get(), G.get()));
    EXPECT_EQ(grp->asLvN(self.get()), 1u);
    Elem s2(grp->createNew(G.get()));
    // Destination and operand are the same object, and the result must still be 1.
    grp->sub(s2.get(), s2.get());
    EXPECT_EQ(grp->asLvN(s2.get()), 1u);
    Elem twice(grp->createSum(G.get(), G.get()));
    EXPECT_TRUE(grp->eq(twice.get(), sq.get()));

    Elem zero(grp->createNew(Bytes{0}.data(), 1));
    // createNew accepts 0 although it has no inverse mod p, so membership has to be asked for
    // separately.
    EXPECT_FALSE(grp->isMember(zero.get()));
    EXPECT_TRUE(grp->isMember(G.get()));
    // Minimal encodings, zero-padded DH secrets.
    EXPECT_EQ(grp->getOctetStringEncodingLen(one.get()), 1u);
    unsigned char buf[300];
    EXPECT_EQ(grp->asOctetString(one.get(), buf, 1), 1u);
    EXPECT_EQ(buf[0], 1);
    // The length is measured because a g with leading zero bytes encodes in fewer than 256.
    const unsigned gl = grp->getOctetStringEncodingLen(G.get());
    // A buffer one byte short gives 0 instead of a truncated encoding.
    EXPECT_EQ(grp->asOctetString(G.get(), buf, gl - 1), 0u);
    EXPECT_EQ(grp->asOctetString(G.get(), buf, sizeof buf), gl);
    EXPECT_EQ(Bytes(buf, buf + gl), bnBytes(g.get()));
    EXPECT_THROW(grp->getOctetStringEncodingLen(nullptr), LvNotInitException);
    EXPECT_THROW(grp->asOctetString(nullptr, buf, 1), LvNotInitException);
    LvConvOS s = grp->asDhSecret(one.get());
    // The secret has the modulus length, 2048 / 8 = 256 bytes, so 1 becomes 255 zero bytes and a
    // final 1. The assertion is fatal because the indexing below relies on this length.
    ASSERT_EQ(s.getLen(), 256u);
    for (unsigned i = 0; i < 255; ++i) EXPECT_EQ(s.getBuf()[i], 0);
    EXPECT_EQ(s.getBuf()[255], 1);
    EXPECT_EQ(grp->asDhSecretLong(one.get()), s);
    // buf still holds G's encoding from the full-size call above, which makes this a round trip.
    Elem enc(grp->createNew(buf, gl));
    EXPECT_TRUE(grp->eq(enc.get(), G.get()));
}

}  // namespace
