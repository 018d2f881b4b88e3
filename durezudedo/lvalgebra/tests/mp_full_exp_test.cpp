// Full-length powers (the non-CRT RSA, DSA and DH sizes): the public sliding
// windows and the secret fixed windows on the processor path and on the portable
// loops, against BIGNUM's BN_mod_exp, for moduli at and around 2048 bits (the
// 32-word reduction in registers) and smaller ones; the 32-word reduction's
// carries at their limits.
#include <gtest/gtest.h>

#include <string>

#include "lvnumbers/lvaddmul_cpu.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/lvzn.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

const LvWord ONES = ~(LvWord)0;

enum Shape { RANDOM, ALL_ONES, TOP_AND_BOTTOM };
const char* const SHAPE_NAMES[] = {"random", "all ones", "top and bottom bit"};

// An odd modulus of exactly `bits` bits.
Bn modulusOf(int bits, Shape s) {
    Bn m(BN_new());
    if (s == RANDOM) {
        BN_rand(m.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
    } else if (s == ALL_ONES) {
        BN_one(m.get());
        BN_lshift(m.get(), m.get(), bits);
        BN_sub_word(m.get(), 1);
    } else {
        BN_one(m.get());
        BN_lshift(m.get(), m.get(), bits - 1);
        BN_add_word(m.get(), 1);
    }
    return m;
}

LvN toN(const BIGNUM* b) {
    const std::string s = "0x" + hexOf(b);
    return LvN(s.c_str());
}

Bn toBn(const LvN& n) {
    std::vector<unsigned char> o(n.octets() + 1);
    const unsigned len = n.asOctetString(o.data(), (unsigned)o.size(), false);
    return Bn(BN_bin2bn(o.data(), (int)len, nullptr));
}

Bn randomBits(int bits) {
    Bn r(BN_new());
    BN_rand(r.get(), bits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
    return r;
}

// A full-length exponent with few set bits: long runs of zeros between windows.
Bn sparse(int bits) {
    Bn r(BN_new());
    BN_zero(r.get());
    for (int b = bits - 1; b >= 0; b -= 97) BN_set_bit(r.get(), b);
    BN_set_bit(r.get(), 0);
    return r;
}

struct PowerCase {
    std::string what;
    Bn x, e;
};

// Bases 0, 1, m − 1 and random; exponents 0, 1, every bit set, random and sparse
// at the modulus length, and random ones on both sides of each change of the
// window width (24, 80, 240 and 672 bits).
std::vector<PowerCase> powerCases(const BIGNUM* m, int bits) {
    Ctx ctx(BN_CTX_new());
    auto word = [](BN_ULONG w) {
        Bn b(BN_new());
        BN_set_word(b.get(), w);
        return b;
    };
    auto ones = [](int k) {
        Bn b(BN_new());
        BN_one(b.get());
        BN_lshift(b.get(), b.get(), k);
        BN_sub_word(b.get(), 1);
        return b;
    };
    Bn x(BN_new()), last(BN_dup(m));
    BN_rand_range(x.get(), m);
    BN_sub_word(last.get(), 1);
    std::vector<PowerCase> out;
    out.push_back({"0^random", word(0), randomBits(bits)});
    out.push_back({"1^random", word(1), randomBits(bits)});
    out.push_back({"(m-1)^ones", Bn(BN_dup(last.get())), ones(bits)});
    out.push_back({"(m-1)^random", Bn(BN_dup(last.get())), randomBits(bits)});
    out.push_back({"x^0", Bn(BN_dup(x.get())), word(0)});
    out.push_back({"x^1", Bn(BN_dup(x.get())), word(1)});
    out.push_back({"x^ones", Bn(BN_dup(x.get())), ones(bits)});
    out.push_back({"x^random", Bn(BN_dup(x.get())), randomBits(bits)});
    out.push_back({"x^sparse", Bn(BN_dup(x.get())), sparse(bits)});
    for (int k : {23, 24, 79, 80, 239, 240, 671, 672}) {
        if (k < bits)
            out.push_back({"x^" + std::to_string(k) + " bits", Bn(BN_dup(x.get())), randomBits(k)});
    }
    return out;
}

}  // namespace

// Every power on both paths: the public operator (the sliding windows from 33
// bits on), the sliding windows called directly, and the secret fixed windows
// over the modulus length, equal to BN_mod_exp. 2040 to 2048 bits take the
// 32-word reduction in registers, 2049 bits and 1985 bits the general rows, the
// small sizes the single-word tails and the unrolled members.
TEST(MpFullExpTest, PowersOnBothPathsAgainstBignum) {
    const bool saved = lvcpu::hasMulxAdx;
    const int sizes[] = {2048, 2047, 2040, 2049, 1985, 1024, 521, 192, 64};
    Ctx ctx(BN_CTX_new());
    for (int bits : sizes) {
        for (Shape shape : {RANDOM, ALL_ONES, TOP_AND_BOTTOM}) {
            const Bn M = modulusOf(bits, shape);
            const LvModulus m(toN(M.get()), LV_MODULUS_MONTGOMERY);
            for (const PowerCase& c : powerCases(M.get(), bits)) {
                Bn want(BN_new());
                ASSERT_EQ(BN_mod_exp(want.get(), c.x.get(), c.e.get(), M.get(), ctx.get()), 1);
                const std::string where =
                    std::to_string(bits) + " bits, " + SHAPE_NAMES[shape] + ", " + c.what;
                const LvN x = toN(c.x.get()), e = toN(c.e.get());
                for (int path = 0; path < 2; ++path) {
                    lvcpu::hasMulxAdx = path ? saved : false;
                    LvZn pub = LvZn(x, m) ^ e;
                    LvZn window(x, m);
                    window.windowExp(e);
                    LvZn secret(x, m);
                    secret.secretExp(e, m.bits());
                    lvcpu::hasMulxAdx = saved;
                    const std::string w = hexOf(want.get());
                    const std::string on = where + ", path " + std::to_string(path);
                    EXPECT_EQ(hexOf(toBn(pub.asLvN()).get()), w) << on << ", public";
                    EXPECT_EQ(hexOf(toBn(window.asLvN()).get()), w) << on << ", window";
                    EXPECT_EQ(hexOf(toBn(secret.asLvN()).get()), w) << on << ", secret";
                }
            }
        }
    }
}

// The 32-word reduction keeps eight words of t in registers per block of eight
// rows and carries between the blocks: inputs that fill every word (so that the
// carry into each block's top words and out of t[63] is taken), words all ones at
// the block boundaries only, and random ones, over moduli with every bit set,
// only the top and bottom bits, and random. The value top·W^32 + t[32..64) must
// be congruent to t·W^(−32), below W^32 + m, and equal on both paths.
TEST(MpFullExpTest, ReductionCarriesAtTheLimits) {
    const bool saved = lvcpu::hasMulxAdx;
    const size_t n = 32;
    Rng rng(2048);
    Ctx ctx(BN_CTX_new());
    Bn Wn(BN_new()), WnInv(BN_new());
    BN_one(Wn.get());
    BN_lshift(Wn.get(), Wn.get(), 64 * (int)n);
    for (Shape shape : {RANDOM, ALL_ONES, TOP_AND_BOTTOM}) {
        const Bn M = modulusOf(64 * (int)n, shape);
        const Words m = fromBn(M.get(), n);
        const LvWord mp = longMontFactor(m[0]);
        ASSERT_NE(BN_mod_inverse(WnInv.get(), Wn.get(), M.get(), ctx.get()), nullptr);
        Bn limit(BN_new());
        BN_add(limit.get(), Wn.get(), M.get());
        Words boundaries = rng.words(2 * n);
        for (size_t i = 0; i < 2 * n; ++i)
            if (i % 8 == 7 || i % 8 == 0) boundaries[i] = ONES;
        Words belowTop(2 * n, ONES);
        belowTop[2 * n - 1] = m[n - 1] - 1;
        const struct {
            const char* what;
            Words t;
        } cases[] = {{"all ones", Words(2 * n, ONES)},
                     {"below m·W^n", belowTop},
                     {"block boundaries", boundaries},
                     {"random", rng.words(2 * n)},
                     {"zero", Words(2 * n, 0)}};
        for (const auto& c : cases) {
            Words r[2];
            LvWord top[2];
            for (int path = 0; path < 2; ++path) {
                lvcpu::hasMulxAdx = path ? saved : false;
                r[path] = c.t;
                top[path] =
                    longMontgomeryReductionCarry(r[path].data(), m.data(), mp, (LvWordLen)n);
                r[path].resize(n);
            }
            lvcpu::hasMulxAdx = saved;
            const std::string where = std::string(SHAPE_NAMES[shape]) + ", " + c.what;
            EXPECT_EQ(r[0], r[1]) << where;
            EXPECT_EQ(top[0], top[1]) << where;
            EXPECT_LE(top[1], 1u) << where;
            Words v = r[1];
            v.push_back(top[1]);
            Bn V = mptest::toBn(v), T = mptest::toBn(c.t), Want(BN_new()), Got(BN_new());
            EXPECT_LT(BN_cmp(V.get(), limit.get()), 0) << where;
            BN_mod_mul(Want.get(), T.get(), WnInv.get(), M.get(), ctx.get());
            BN_nnmod(Got.get(), V.get(), M.get(), ctx.get());
            EXPECT_EQ(hexOf(Got.get()), hexOf(Want.get())) << where;
        }
    }
}
