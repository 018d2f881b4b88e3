// Fixed-window exponentiation for secret exponents and the Montgomery products it
// is built on, at the RSA sizes, against BIGNUM; the processor path against the
// portable loops.
#include <gtest/gtest.h>

#include <utility>

#include "lvnumbers/lvaddmul_cpu.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/lvwordops.h"
#include "lvnumbers/mont_secret_kernel.h"
#include "mp_testutil.h"
#include "suite_need.h"

using namespace mptest;

namespace {

const LvWord ONES = ~(LvWord)0;
// One and three words (the portable loops only), five and seventeen words (the
// processor loops' single-word tails), then the RSA sizes and halves.
const unsigned int SIZES[] = {64, 192, 320, 1088, 512, 1024, 1536, 2048, 3072, 4096};

// Moduli that put the carries at their limits: every bit set, only the top and
// the bottom bit set, and random with the top bit set.
enum Shape { ALL_ONES, TOP_BIT, RANDOM };
const Shape SHAPES[] = {ALL_ONES, TOP_BIT, RANDOM};
const char* const SHAPE_NAMES[] = {"all ones", "top bit", "random"};

Words modulus(Rng& rng, size_t n, Shape s) {
    Words m(n, 0);
    if (s == ALL_ONES) return Words(n, ONES);
    if (s == TOP_BIT) {
        m[0] = 1;
        m[n - 1] |= (LvWord)1 << 63;
        return m;
    }
    m = rng.words(n);
    m[0] |= 1;
    m[n - 1] |= (LvWord)1 << 63;
    return m;
}

// x mod m, and W^k mod m, in n words.
Words modOf(const Words& x, const Words& m) {
    Ctx ctx(BN_CTX_new());
    Bn X = toBn(x), M = toBn(m), R(BN_new());
    BN_mod(R.get(), X.get(), M.get(), ctx.get());
    return fromBn(R.get(), m.size());
}

Words powerOfW(unsigned int k, const Words& m) {
    Ctx ctx(BN_CTX_new());
    Bn R(BN_new()), M = toBn(m);
    BN_one(R.get());
    BN_lshift(R.get(), R.get(), (int)(64 * k));
    BN_mod(R.get(), R.get(), M.get(), ctx.get());
    return fromBn(R.get(), m.size());
}

Words expOf(const Words& x, const Words& e, const Words& m) {
    Ctx ctx(BN_CTX_new());
    Bn X = toBn(x), E = toBn(e), M = toBn(m), R(BN_new());
    BN_mod_exp(R.get(), X.get(), E.get(), M.get(), ctx.get());
    return fromBn(R.get(), m.size());
}

// x^e mod m by the fixed-window exponentiation, e read as `bits` bits.
Words fixedExp(const Words& x, const Words& e, unsigned int bits, const Words& m) {
    const LvWordLen n = (LvWordLen)m.size();
    const Words one = powerOfW(n, m), rr = powerOfW(2 * n, m);
    Words r(n, ONES);
    longMontExpFixed(r.data(), x.data(), e.data(), (LvWordLen)e.size(), bits, m.data(),
                     longMontFactor(m[0]), one.data(), rr.data(), n);
    return r;
}

struct PowerCase {
    const char* what;
    Words x, e;
    unsigned int bits;
};

// Bases 0, 1, m − 1 and random; exponents 0, 1, full length with every bit set,
// random of the modulus length, a short one read at the modulus length, and one
// of half the length read at its own length.
std::vector<PowerCase> powerCases(Rng& rng, const Words& m) {
    const size_t n = m.size();
    const unsigned int bits = (unsigned int)(64 * n);
    Words zero(n, 0), one(n, 0), last = m;
    one[0] = 1;
    last[0] -= 1;
    const Words x = modOf(rng.words(n), m);
    const size_t halfWords = n > 1 ? n / 2 : 1;
    Words half = rng.words(halfWords);
    half.back() |= (LvWord)1 << 63;  // read at exactly its own length
    return {{"0^e", zero, rng.words(n), bits},
            {"x^0", x, Words(1, 0), bits},
            {"x^1", x, Words(1, 1), bits},
            {"1^e", one, rng.words(n), bits},
            {"(m-1)^ones", last, Words(n, ONES), bits},
            {"x^random", x, rng.words(n), bits},
            {"x^short", x, rng.words(n > 2 ? 2 : 1), bits},
            {"x^half", x, half, (unsigned int)(64 * halfWords)}};
}

// The value of the n words r and the carry word top.
Bn valueOf(const Words& r, LvWord top) {
    Words v = r;
    v.push_back(top);
    return toBn(v);
}

// The two powers of longMontExpFixedPair; `served` tells whether the pair kernel
// took them (the outputs are left as they were when it did not).
std::pair<Words, Words> pairExp(const PowerCase& a, const Words& mA, const PowerCase& b,
                                const Words& mB, bool& served) {
    const LvWordLen n = (LvWordLen)mA.size();
    const Words oneA = powerOfW(n, mA), rrA = powerOfW(2 * n, mA);
    const Words oneB = powerOfW(n, mB), rrB = powerOfW(2 * n, mB);
    Words rA(n, ONES), rB(n, ONES);
    served = longMontExpFixedPair(rA.data(), rB.data(), a.x.data(), b.x.data(), a.e.data(),
                                  (LvWordLen)a.e.size(), a.bits, b.e.data(), (LvWordLen)b.e.size(),
                                  b.bits, mA.data(), longMontFactor(mA[0]), oneA.data(), rrA.data(),
                                  mB.data(), longMontFactor(mB[0]), oneB.data(), rrB.data(), n);
    return {rA, rB};
}

// The processor paths of the DSA nonce's kernels; each flag only where the
// processor has it (so on another machine, or in portable mode, a row takes
// the next path down).
struct KernelPath {
    const char* what;
    bool ifma, adx;
};
const KernelPath KERNEL_PATHS[] = {{"IFMA", true, true}, {"MULX/ADX", false, true}, {"portable", false, false}};

// The processor flags of one path, restored when the scope ends.
struct PathFlags {
    const bool ifma = lvcpu::hasIfma, adx = lvcpu::hasMulxAdx;
    explicit PathFlags(const KernelPath& p) {
        lvcpu::hasIfma = ifma && p.ifma;
        lvcpu::hasMulxAdx = adx && p.adx;
    }
    ~PathFlags() {
        lvcpu::hasIfma = ifma;
        lvcpu::hasMulxAdx = adx;
    }
};

// x^e mod m and a^(m − 2) mod m (m of `bits` bits) by the nonce's kernels, on
// scratch that starts with every bit set: the kernels must not rely on a
// cleared one.
Words kernelPow(const Words& x, const Words& e, unsigned int bits, const Words& m) {
    const unsigned n = (unsigned)m.size();
    const Words rr = powerOfW(2 * n, m);
    Words w(lvmontk::powScratch(n, bits), ONES), r(n, ONES);
    lvmontk::powFixed(r.data(), x.data(), e.data(), (unsigned)e.size(), bits, m.data(), longMontFactor(m[0]),
                      rr.data(), n, w.data());
    return r;
}

Words kernelInverse(const Words& a, const Words& m, unsigned int bits) {
    const unsigned n = (unsigned)m.size();
    const Words rr = powerOfW(2 * n, m);
    Words w(lvmontk::inverseScratch(n, bits), ONES), r(n, ONES);
    lvmontk::inverseFixed(r.data(), a.data(), m.data(), longMontFactor(m[0]), rr.data(), n, bits, w.data());
    return r;
}

}  // namespace

TEST(MpFixedExpTest, PowersAgainstBignum) {
    Rng rng(2048);
    for (unsigned int size : SIZES) {
        const size_t n = size / 64;
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            for (const PowerCase& c : powerCases(rng, m)) {
                EXPECT_EQ(hexOf(fixedExp(c.x, c.e, c.bits, m)), hexOf(expOf(c.x, c.e, m)))
                    << size << " " << SHAPE_NAMES[shape] << " " << c.what;
            }
        }
    }
}

// What the exponentiation relies on: the Montgomery product and square of any
// operands below W^n (not only below m) is a value V = top·W^n + r with
// V·W^n ≡ a·b (mod m) and V < W^n + m, on both paths, equal to BIGNUM's
// Montgomery product once reduced.
TEST(MpFixedExpTest, ProductsOfOperandsBelowWordPower) {
    Rng rng(64);
    const bool saved = lvcpu::hasMulxAdx;
    for (unsigned int size : SIZES) {
        const size_t n = size / 64;
        const LvWordLen N = (LvWordLen)n;
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            const LvWord mp = longMontFactor(m[0]);
            Ctx ctx(BN_CTX_new());
            Bn M = toBn(m);
            BN_MONT_CTX* mont = BN_MONT_CTX_new();
            ASSERT_EQ(BN_MONT_CTX_set(mont, M.get(), ctx.get()), 1);
            Bn limit(BN_new());
            BN_one(limit.get());
            BN_lshift(limit.get(), limit.get(), (int)(64 * n));
            BN_add(limit.get(), limit.get(), M.get());
            const Words operands[][2] = {{Words(n, ONES), Words(n, ONES)},
                                         {Words(n, ONES), rng.words(n)},
                                         {rng.words(n), rng.words(n)}};
            for (const auto& ab : operands) {
                const Words& a = ab[0];
                const Words& b = ab[1];
                Bn A = toBn(modOf(a, m)), B = toBn(modOf(b, m)), Want(BN_new());
                BN_mod_mul_montgomery(Want.get(), A.get(), B.get(), mont, ctx.get());
                Bn WantSq(BN_new());
                BN_mod_mul_montgomery(WantSq.get(), A.get(), A.get(), mont, ctx.get());
                Words mul[2], sqr[2];
                LvWord mulTop[2], sqrTop[2];
                for (int path = 0; path < 2; ++path) {
                    lvcpu::hasMulxAdx = path ? saved : false;
                    mul[path].assign(n, 0);
                    mulTop[path] = longMontgomeryMulRsa(mul[path].data(), a.data(), b.data(),
                                                        m.data(), mp, N);
                    sqr[path].assign(2 * n, 0);
                    longClassicSqr(sqr[path].data(), a.data(), N);
                    sqrTop[path] = longMontgomeryReductionCarry(sqr[path].data(), m.data(), mp, N);
                    sqr[path].resize(n);
                }
                lvcpu::hasMulxAdx = saved;
                for (int path = 0; path < 2; ++path) {
                    EXPECT_LE(mulTop[path], 1u);
                    EXPECT_LE(sqrTop[path], 1u);
                    Bn V = valueOf(mul[path], mulTop[path]), S = valueOf(sqr[path], sqrTop[path]);
                    EXPECT_LT(BN_cmp(V.get(), limit.get()), 0) << size << SHAPE_NAMES[shape];
                    EXPECT_LT(BN_cmp(S.get(), limit.get()), 0) << size << SHAPE_NAMES[shape];
                    BN_mod(V.get(), V.get(), M.get(), ctx.get());
                    BN_mod(S.get(), S.get(), M.get(), ctx.get());
                    EXPECT_EQ(hexOf(V.get()), hexOf(Want.get())) << size << SHAPE_NAMES[shape];
                    EXPECT_EQ(hexOf(S.get()), hexOf(WantSq.get())) << size << SHAPE_NAMES[shape];
                }
                EXPECT_EQ(mul[0], mul[1]) << size << SHAPE_NAMES[shape];
                EXPECT_EQ(mulTop[0], mulTop[1]) << size << SHAPE_NAMES[shape];
                EXPECT_EQ(sqr[0], sqr[1]) << size << SHAPE_NAMES[shape];
                EXPECT_EQ(sqrTop[0], sqrTop[1]) << size << SHAPE_NAMES[shape];
            }
            BN_MONT_CTX_free(mont);
        }
    }
}

// The public-exponent power against BIGNUM on both paths: bases 0, 1, 2, m − 1 and
// random; exponents 0 and 1, the short RSA ones, an even one (its last step is
// the product by the plain 1), every bit set and a random word.
TEST(MpFixedExpTest, PublicPowersAgainstBignum) {
    Rng rng(65537);
    const bool saved = lvcpu::hasMulxAdx;
    const LvWord exponents[] = {0, 1, 3, 17, 65537, 0x10000, ONES, rng.next()};
    for (unsigned int size : SIZES) {
        const size_t n = size / 64;
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            const Words rr = powerOfW(2 * (unsigned int)n, m);
            Words zero(n, 0), one(n, 0), two(n, 0), last = m;
            one[0] = 1;
            two[0] = 2;
            last[0] -= 1;
            const Words bases[] = {zero, one, modOf(two, m), last, modOf(rng.words(n), m)};
            for (const Words& x : bases) {
                for (LvWord e : exponents) {
                    const Words want = expOf(x, Words(1, e), m);
                    for (int path = 0; path < 2; ++path) {
                        lvcpu::hasMulxAdx = path ? saved : false;
                        Words r(n, ONES);
                        longMontExpPublic(r.data(), x.data(), e, m.data(), longMontFactor(m[0]),
                                          rr.data(), (LvWordLen)n);
                        lvcpu::hasMulxAdx = saved;
                        EXPECT_EQ(hexOf(r), hexOf(want)) << size << " " << SHAPE_NAMES[shape]
                                                         << " e=" << e << " path " << path;
                    }
                }
            }
        }
    }
}

// The processor kernels give the same powers as the portable loops, word for word.
TEST(MpFixedExpTest, ProcessorPathMatchesPortable) {
    SUITE_SKIP_UNLESS(lvcpu::hasMulxAdx, "no MULX/ADX path on this processor or it is switched off");
    Rng rng(3072);
    for (unsigned int size : SIZES) {
        const size_t n = size / 64;
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            const Words x = modOf(rng.words(n), m), e = rng.words(n);
            const Words fast = fixedExp(x, e, size, m);
            const bool ifma = lvcpu::hasIfma;
            lvcpu::hasIfma = false;
            const Words adx = fixedExp(x, e, size, m);
            lvcpu::hasMulxAdx = false;
            const Words portable = fixedExp(x, e, size, m);
            lvcpu::hasMulxAdx = true;
            lvcpu::hasIfma = ifma;
            EXPECT_EQ(adx, portable) << size << " " << SHAPE_NAMES[shape];
            EXPECT_EQ(fast, portable) << size << " " << SHAPE_NAMES[shape];
        }
    }
}

// The AVX-512 IFMA kernels (52-bit limbs) at the sizes they serve. The product
// a·b·R^(−1) with R = W^n·2^k, for operands below 2m (the almost reduced values
// the power keeps), is below 2m and congruent to BIGNUM's; the powers match
// BIGNUM and the MULX/ADX and portable paths on the edge bases and exponents.
TEST(MpFixedExpTest, IfmaKernelsAgainstBignumAndOtherPaths) {
    SUITE_SKIP_UNLESS(lvcpu::hasIfma, "no AVX-512 IFMA/VL path on this processor or it is switched off");
    Rng rng(52);
    const unsigned int sizes[] = {1024, 1536, 2048};
    for (unsigned int size : sizes) {
        const size_t n = size / 64;
        const LvWordLen N = (LvWordLen)n;
        ASSERT_TRUE(lvcpu::ifmaServes(N));
        const unsigned int k = lvcpu::ifmaRadixShift(N);
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            const LvWord mp = longMontFactor(m[0]);
            Ctx ctx(BN_CTX_new());
            Bn M = toBn(m), Rinv(BN_new()), R(BN_new()), twoM(BN_new());
            BN_one(R.get());
            BN_lshift(R.get(), R.get(), (int)(64 * n + k));
            ASSERT_NE(BN_mod_inverse(Rinv.get(), R.get(), M.get(), ctx.get()), nullptr);
            BN_lshift1(twoM.get(), M.get());
            // 0, 1, m − 1, m, 2m − 1 (the largest almost reduced value), random.
            Words zero(n, 0), one(n, 0), last = m;
            one[0] = 1;
            last[0] -= 1;
            Bn T(BN_new());
            BN_sub(T.get(), twoM.get(), BN_value_one());
            const Words almost = fromBn(T.get(), n + 1);
            std::vector<Words> values = {zero, one, last, m, modOf(rng.words(n), m)};
            for (Words& v : values) v.push_back(0);
            values.push_back(almost);
            for (const Words& a : values) {
                for (const Words& b : values) {
                    Words r(n + 1, ONES);
                    lvcpu::montMulIfma(r.data(), a.data(), b.data(), m.data(), mp, N);
                    Bn A = toBn(a), B = toBn(b), V = toBn(r), Want(BN_new());
                    BN_mod_mul(Want.get(), A.get(), B.get(), M.get(), ctx.get());
                    BN_mod_mul(Want.get(), Want.get(), Rinv.get(), M.get(), ctx.get());
                    EXPECT_LT(BN_cmp(V.get(), twoM.get()), 0) << size << SHAPE_NAMES[shape];
                    BN_mod(V.get(), V.get(), M.get(), ctx.get());
                    EXPECT_EQ(hexOf(V.get()), hexOf(Want.get())) << size << SHAPE_NAMES[shape];
                }
            }
            for (const PowerCase& c : powerCases(rng, m)) {
                const Words want = expOf(c.x, c.e, m);
                const Words fast = fixedExp(c.x, c.e, c.bits, m);
                lvcpu::hasIfma = false;
                const Words adx = fixedExp(c.x, c.e, c.bits, m);
                const bool saved = lvcpu::hasMulxAdx;
                lvcpu::hasMulxAdx = false;
                const Words portable = fixedExp(c.x, c.e, c.bits, m);
                lvcpu::hasMulxAdx = saved;
                lvcpu::hasIfma = true;
                EXPECT_EQ(hexOf(fast), hexOf(want)) << size << " " << SHAPE_NAMES[shape] << " " << c.what;
                EXPECT_EQ(fast, adx) << size << " " << SHAPE_NAMES[shape] << " " << c.what;
                EXPECT_EQ(fast, portable) << size << " " << SHAPE_NAMES[shape] << " " << c.what;
            }
        }
    }
}

// The pair kernel (both CRT halves of RSA-2048 in one pass): each half equals
// BIGNUM's power, whatever the other half holds, for moduli at the carry limits,
// moduli one bit and 63 bits shorter than their 16 words (the primes of keys
// whose p and q differ in length), and exponents of different lengths read at
// different bit counts side by side. It refuses, writing nothing, other word
// counts, a modulus whose top word is zero, and a processor without IFMA.
TEST(MpFixedExpTest, PairKernelAgainstBignum) {
    SUITE_SKIP_UNLESS(lvcpu::hasIfma, "no AVX-512 IFMA/VL path on this processor or it is switched off");
    Rng rng(1024);
    const size_t n = 16;
    Words shortBit = modulus(rng, n, RANDOM), shortWord = modulus(rng, n, RANDOM);
    shortBit[n - 1] &= ~((LvWord)1 << 63);
    shortWord[n - 1] = 1;
    const struct {
        const char* what;
        Words a, b;
    } pairs[] = {
        {"all ones, random", modulus(rng, n, ALL_ONES), modulus(rng, n, RANDOM)},
        {"random, top bit", modulus(rng, n, RANDOM), modulus(rng, n, TOP_BIT)},
        {"random, one bit shorter", modulus(rng, n, RANDOM), shortBit},
        {"63 bits shorter, random", shortWord, modulus(rng, n, RANDOM)},
    };
    for (const auto& pr : pairs) {
        ASSERT_TRUE(longMontExpPairServes(pr.a.data(), pr.b.data(), (LvWordLen)n)) << pr.what;
        const std::vector<PowerCase> as = powerCases(rng, pr.a), bs = powerCases(rng, pr.b);
        for (size_t i = 0; i < as.size(); ++i) {
            // Each case of A beside one of B with other exponent shapes and lengths.
            const PowerCase& a = as[i];
            const PowerCase& b = bs[(i + 3) % bs.size()];
            bool served = false;
            const auto r = pairExp(a, pr.a, b, pr.b, served);
            ASSERT_TRUE(served) << pr.what;
            EXPECT_EQ(hexOf(r.first), hexOf(expOf(a.x, a.e, pr.a))) << pr.what << " A " << a.what;
            EXPECT_EQ(hexOf(r.second), hexOf(expOf(b.x, b.e, pr.b))) << pr.what << " B " << b.what;
        }
    }

    const Words m24a = modulus(rng, 24, RANDOM), m24b = modulus(rng, 24, RANDOM);
    Words topZero = modulus(rng, n, RANDOM);
    topZero[n - 1] = 0;
    const Words m16 = modulus(rng, n, RANDOM);
    const struct {
        const char* what;
        Words a, b;
        bool ifma;
    } refused[] = {
        {"24 words", m24a, m24b, true},
        {"top word zero", m16, topZero, true},
        {"IFMA switched off", m16, m16, false},
    };
    for (const auto& c : refused) {
        const bool saved = lvcpu::hasIfma;
        lvcpu::hasIfma = c.ifma;
        const PowerCase a = powerCases(rng, c.a)[5], b = powerCases(rng, c.b)[5];
        bool served = true;
        const auto r = pairExp(a, c.a, b, c.b, served);
        EXPECT_FALSE(longMontExpPairServes(c.a.data(), c.b.data(), (LvWordLen)c.a.size())) << c.what;
        lvcpu::hasIfma = saved;
        EXPECT_FALSE(served) << c.what;
        EXPECT_EQ(r.first, Words(c.a.size(), ONES)) << c.what;
        EXPECT_EQ(r.second, Words(c.b.size(), ONES)) << c.what;
    }
}

// The reduced Montgomery product and the reduction of 2n words that the secret
// steps after a power take (the DSA nonce and its inverse, Z), against BIGNUM on
// both paths: operands at their limits (zero, W^n − 1, m − 1) and random; the
// results are below m.
TEST(MpFixedExpTest, ReducedProductAndWideReductionAgainstBignum) {
    Rng rng(521);
    const bool saved = lvcpu::hasMulxAdx;
    for (unsigned int size : SIZES) {
        const size_t n = size / 64;
        const LvWordLen N = (LvWordLen)n;
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            const LvWord mp = longMontFactor(m[0]);
            const Words rr = powerOfW(2 * (unsigned int)n, m);
            Ctx ctx(BN_CTX_new());
            Bn M = toBn(m), Winv(BN_new());
            Bn W = toBn(powerOfW((unsigned int)n, m));
            BN_mod_inverse(Winv.get(), W.get(), M.get(), ctx.get());
            Words last = m;
            last[0] -= 1;
            const Words as[] = {Words(n, 0), Words(n, ONES), rng.words(n)};
            const Words bs[] = {Words(n, 0), last, modOf(rng.words(n), m)};
            Words wide(2 * n, 0), mHigh(2 * n, 0);
            for (size_t i = 0; i < n; ++i) {
                wide[i] = m[i];
                mHigh[n + i] = m[i];
            }
            const Words ts[] = {Words(2 * n, 0), wide, mHigh, Words(2 * n, ONES), rng.words(2 * n)};
            for (int path = 0; path < 2; ++path) {
                lvcpu::hasMulxAdx = path ? saved : false;
                for (const Words& a : as) {
                    for (const Words& b : bs) {
                        Words r(n, ONES);
                        longMontMulCt(r.data(), a.data(), b.data(), m.data(), mp, N);
                        Bn want(BN_new());
                        BN_mod_mul(want.get(), toBn(a).get(), toBn(b).get(), M.get(), ctx.get());
                        BN_mod_mul(want.get(), want.get(), Winv.get(), M.get(), ctx.get());
                        EXPECT_EQ(hexOf(r), hexOf(fromBn(want.get(), n))) << size << SHAPE_NAMES[shape];
                    }
                }
                for (const Words& t : ts) {
                    Words r(n, ONES);
                    longModWideCt(r.data(), t.data(), m.data(), mp, rr.data(), N);
                    EXPECT_EQ(hexOf(r), hexOf(modOf(t, m))) << size << SHAPE_NAMES[shape];
                }
            }
            lvcpu::hasMulxAdx = saved;
        }
    }
}

// Barrett's reduction by an even or odd m of c words with its reciprocal (the
// secret exponents reduced by p − 1): the reciprocal equals BIGNUM's quotient
// W^(2c) / m, and the remainders of 2c words at their limits (0, m − 1, m, the
// largest multiple of m and the values around it, W^(2c) − 1) and random equal
// BIGNUM's, for moduli whose top word is 1 (the estimate at its weakest), all
// ones, or random. W^(c−1) has a reciprocal of c + 2 words: it is refused.
TEST(MpFixedExpTest, BarrettReductionAgainstBignum) {
    Rng rng(1024);
    Ctx ctx(BN_CTX_new());
    for (const size_t c : {1, 2, 3, 16, 17}) {
        struct Mod {
            const char* what;
            Words m;
        };
        Words low(c, 0), ones(c, ONES), even = rng.words(c), small = rng.words(c);
        low[0] = 2;
        low[c - 1] += 1;
        ones[0] -= 1;
        even[0] &= ~(LvWord)1;
        even[c - 1] |= (LvWord)1 << 63;
        small[c - 1] = 3;
        const Mod mods[] = {{"top word 1", low},
                            {"all ones but bit 0", ones},
                            {"odd", Words(c, ONES)},
                            {"random even", even},
                            {"random, top word 3", small}};
        for (const Mod& md : mods) {
            const Words& m = md.m;
            const std::string what = std::to_string(c) + " words, " + md.what;
            Words mu(c + 1, ONES);
            ASSERT_TRUE(longReciprocalCt(mu.data(), m.data(), (LvWordLen)c)) << what;
            Bn M = toBn(m), Top(BN_new()), Q(BN_new()), Mult(BN_new());
            BN_one(Top.get());
            BN_lshift(Top.get(), Top.get(), (int)(128 * c));
            BN_div(Q.get(), nullptr, Top.get(), M.get(), ctx.get());
            EXPECT_EQ(hexOf(mu), hexOf(fromBn(Q.get(), c + 1))) << what;
            // The largest multiple of m below W^(2c).
            BN_sub_word(Top.get(), 1);
            BN_div(Q.get(), nullptr, Top.get(), M.get(), ctx.get());
            BN_mul(Mult.get(), Q.get(), M.get(), ctx.get());
            const Words mult = fromBn(Mult.get(), 2 * c);
            Words below = mult, above = mult, justM(2 * c, 0), lastM(2 * c, 0);
            LvWord br = 1;
            for (size_t i = 0; i < 2 * c; ++i) below[i] = lvw::subb(below[i], 0, br);
            LvWord cy = 0;
            for (size_t i = 0; i < 2 * c; ++i) {
                above[i] = lvw::addc(above[i], i < c ? m[i] - (i == 0) : 0, cy);
                if (i < c) justM[i] = lastM[i] = m[i];
            }
            lastM[0] -= 1;
            const Words xs[] = {Words(2 * c, 0), lastM, justM, mult, below, Words(2 * c, ONES),
                                rng.words(2 * c), rng.words(2 * c)};
            for (const Words& x : xs) {
                Words r(c, ONES);
                longBarrettCt(r.data(), x.data(), m.data(), mu.data(), (LvWordLen)c);
                EXPECT_EQ(hexOf(r), hexOf(modOf(x, m))) << what << ", x " << hexOf(x);
            }
            // The largest multiple plus m − 1, where it stays below W^(2c).
            if (cy == 0) {
                Words r(c, ONES);
                longBarrettCt(r.data(), above.data(), m.data(), mu.data(), (LvWordLen)c);
                EXPECT_EQ(hexOf(r), hexOf(modOf(above, m))) << what << ", multiple + m − 1";
            }
        }
        Words power(c, 0);
        power[c - 1] = 1;
        Words mu(c + 1, 0);
        EXPECT_FALSE(longReciprocalCt(mu.data(), power.data(), (LvWordLen)c)) << c << " words";
    }
}

// The DSA nonce's power (lvmontk::powFixed) against BIGNUM on every processor
// path: the edge bases and exponents at every size (the IFMA sizes among them)
// and modulus shape, the result fully reduced.
TEST(MpFixedExpTest, NonceKernelPowersOnEveryPath) {
    Rng rng(186);
    for (unsigned int size : SIZES) {
        const size_t n = size / 64;
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, n, shape);
            for (const PowerCase& c : powerCases(rng, m)) {
                const std::string want = hexOf(expOf(c.x, c.e, m));
                for (const KernelPath& path : KERNEL_PATHS) {
                    const PathFlags flags(path);
                    EXPECT_EQ(hexOf(kernelPow(c.x, c.e, c.bits, m)), want)
                        << size << " " << SHAPE_NAMES[shape] << " " << c.what << ", " << path.what;
                }
            }
        }
    }
}

// The nonce's inverse (lvmontk::inverseFixed) on every path: a^(m − 2) mod m for
// the modulus shapes, and for primes of the DSA and curve order sizes (one
// with IFMA's 16 words) the inverse itself, a·r ≡ 1, with 0 giving 0.
TEST(MpFixedExpTest, NonceKernelInversesOnEveryPath) {
    Rng rng(2);
    Ctx ctx(BN_CTX_new());
    const auto edges = [&rng](const Words& m) {
        Words one(m.size(), 0), two(m.size(), 0), last = m;
        one[0] = 1;
        two[0] = 2;
        last[0] -= 1;
        return std::vector<Words>{one, two, last, modOf(rng.words(m.size()), m)};
    };
    for (unsigned int size : SIZES) {
        for (Shape shape : SHAPES) {
            const Words m = modulus(rng, size / 64, shape);
            Bn E = toBn(m);
            BN_sub_word(E.get(), 2);
            const Words e = fromBn(E.get(), m.size());
            for (const Words& a : edges(m)) {
                const std::string want = hexOf(expOf(a, e, m));
                for (const KernelPath& path : KERNEL_PATHS) {
                    const PathFlags flags(path);
                    EXPECT_EQ(hexOf(kernelInverse(a, m, size)), want)
                        << size << " " << SHAPE_NAMES[shape] << ", " << path.what;
                }
            }
        }
    }
    for (const int bits : {61, 160, 224, 256, 384, 521, 1024}) {
        Bn P(BN_new());
        ASSERT_EQ(BN_generate_prime_ex(P.get(), bits, 0, nullptr, nullptr, nullptr), 1);
        const Words m = fromBn(P.get(), (bits + 63) / 64);
        std::vector<Words> as = edges(m);
        as.push_back(Words(m.size(), 0));
        for (const Words& a : as) {
            for (const KernelPath& path : KERNEL_PATHS) {
                const PathFlags flags(path);
                const Words r = kernelInverse(a, m, (unsigned)bits);
                Bn Prod(BN_new());
                BN_mod_mul(Prod.get(), toBn(a).get(), toBn(r).get(), P.get(), ctx.get());
                EXPECT_EQ(hexOf(Prod.get()), hexOf(a == Words(m.size(), 0) ? Words(1, 0) : Words(1, 1)))
                    << bits << " bits, a " << hexOf(a) << ", " << path.what;
                EXPECT_LT(BN_cmp(toBn(r).get(), P.get()), 0) << bits << " bits, " << path.what;
            }
        }
    }
}
