// Reduction kernels: Montgomery (general, RSA kind, digit, unrolled), Barrett,
// Findlay and the special primes, against BIGNUM.
#include <gtest/gtest.h>

#include "lvnumbers/lvaddmul_cpu.h"
#include "lvnumbers/lvmulfixed.h"
#include "lvnumbers/lvspecial.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

// Checks the modular reduction kernels on little-endian vectors of 64-bit words, with W = 2^64 in
// the formulas. Operands come from oddModulus and below, and the expected Montgomery values from
// montRef, which works them out with BIGNUM alone. The general kernels are compared with montRef
// first and then serve as reference for the unrolled ones. The last three tests run the same input
// with lvcpu::hasMulxAdx off and at its saved value. That flag is shared, so each test restores it
// after its kernel calls and before comparing. Many kernels want a destination of 2n words but
// leave the result in the low n.
const LvWord ONES = ~(LvWord)0;

// a·W^(−n) mod m, or (a·b)·W^(−n) mod m, by BIGNUM.
std::string montRef(const Words& a, const Words& b, const Words& m) {
    Ctx ctx(BN_CTX_new());
    // The product is formed without reduction first, so a and b may exceed m or differ from it in
    // length. Callers use this to pass a 2n-word value together with b = {1}.
    Bn A = toBn(a), B = toBn(b), M = toBn(m), R(BN_new()), Rinv(BN_new()), T(BN_new());
    BN_one(R.get());
    // The exponent counts the words of the vector, leading zeros included. A modulus extended by a
    // zero word therefore gets W^(n+1), which is what the RSA kind divides by.
    BN_lshift(R.get(), R.get(), (int)(64 * m.size()));
    // R is a power of two, so this inverse exists only for odd m.
    BN_mod_inverse(Rinv.get(), R.get(), M.get(), ctx.get());
    BN_mul(T.get(), A.get(), B.get(), ctx.get());
    BN_mod_mul(T.get(), T.get(), Rinv.get(), M.get(), ctx.get());
    return hexOf(T.get());
}

// Draws a full-width random value and reduces it, so the result is below m and still has m.size()
// words. It advances the caller's generator, so adding or moving a call changes all later operands
// of that test.
Words below(Rng& rng, const Words& m) {
    Ctx ctx(BN_CTX_new());
    Words x = rng.words(m.size());
    Bn X = toBn(x), M = toBn(m), R(BN_new());
    BN_mod(R.get(), X.get(), M.get(), ctx.get());
    return fromBn(R.get(), m.size());
}

// The lowest bit is set because a Montgomery factor exists only for an odd low word, and the top
// word is kept non-zero so that the modulus really has n words. n must be at least 1.
Words oddModulus(Rng& rng, size_t n) {
    Words m = rng.words(n);
    m[0] |= 1;
    if (m[n - 1] == 0) m[n - 1] = 1;
    return m;
}

}  // namespace

TEST(MpMontgomeryTest, OneWordCorner) {
    Words m{ONES - 58};  // 2^64 − 59
    const LvWord mp = longMontFactor(m[0]);
    // The word product wraps modulo W, so ONES stands for −1.
    EXPECT_EQ(m[0] * mp, ONES);  // n0·n' ≡ −1
    // Montgomery forms of 2 and 3: 2·W mod m = 2·59, 3·59.
    Words a{2 * 59}, b{3 * 59}, r(1), back(1);
    // W mod m is 59, so the product is (2·59)·(3·59)/59 = 6·59 = 354, the Montgomery form of 6.
    longMontgomeryMul(r.data(), a.data(), b.data(), m.data(), mp, 1);
    EXPECT_EQ(r[0], 6u * 59);
    longMnt2Int(back.data(), r.data(), m.data(), 1);
    EXPECT_EQ(back[0], 6u);
    Words t{0, 0};
    longMontgomeryReduction(t.data(), m.data(), mp, 1);
    EXPECT_EQ(t[0], 0u);
    // t = m is the case where the final subtraction has to act on equality. The quotient digit is
    // m·mp mod W = W − 1, and (m + (W − 1)·m)/W = m, which must still become 0.
    Words tm{m[0], 0};
    longMontgomeryReduction(tm.data(), m.data(), mp, 1);
    EXPECT_EQ(tm[0], 0u);
}

TEST(MpMontgomeryTest, GeneralKernelsAgainstBignum) {
    Rng rng(30);
    for (int it = 0; it < 200; ++it) {
        const size_t n = 1 + rng.next() % 40;
        Words m = oddModulus(rng, n);
        if (it % 4 == 0) m[n - 1] = ONES;  // top carries in the last step
        const LvWord mp = longMontFactor(m[0]);
        // Operands are drawn only after the top word of m has been settled, since they have to lie
        // below the final modulus.
        Words a = below(rng, m), b = below(rng, m);
        const LvWordLen N = (LvWordLen)n;
        Words r(n), s(2 * n), back(n);
        longMontgomeryMul(r.data(), a.data(), b.data(), m.data(), mp, N);
        EXPECT_EQ(hexOf(r), montRef(a, b, m));
        EXPECT_LT(longCmp(r.data(), m.data(), N), 0);
        // The squaring works in 2n words and leaves its result in the low n, so the rest is cut
        // off before the comparison.
        longMontgomerySqr(s.data(), a.data(), m.data(), mp, N);
        s.resize(n);
        EXPECT_EQ(hexOf(s), montRef(a, a, m));
        longMnt2Int(back.data(), a.data(), m.data(), N);
        // Leaving Montgomery form is the same as a Montgomery product with 1.
        EXPECT_EQ(hexOf(back), montRef(a, Words{1}, m));

        // Digit kernels.
        LvWord mpd = 0;
        // The digit setup has to arrive at the same factor as longMontFactor, −1/m[0] mod W.
        EXPECT_EQ(longInvModMontgomeryDgt(m.data(), N, &mpd), 0);
        EXPECT_EQ(mpd, mp);
        Words t(2 * n);
        longMulClassical(a.data(), b.data(), t.data(), N);
        Words rd(n);
        // This kernel takes the finished 2n-word product, so multiplication and reduction are
        // separate steps here.
        longvModMontgomeryDgt(t.data(), 2 * N, m.data(), N, &mpd, rd.data(), N);
        EXPECT_EQ(hexOf(rd), montRef(a, b, m));
        Words xr = a;
        // Converts xr in place to a·W^n mod m. Converting back must give a itself, not just
        // something congruent to it, because a is already below m.
        EXPECT_EQ(longvResMontgomeryDgt(xr.data(), N, m.data(), N), 0);
        Words back2(n);
        longMnt2Int(back2.data(), xr.data(), m.data(), N);
        EXPECT_EQ(back2, a);
    }
}

TEST(MpMontgomeryTest, RsaKindStaysBelowTwiceModulus) {
    Rng rng(31);
    for (int it = 0; it < 100; ++it) {
        const size_t c = 1 + rng.next() % 33;
        Words m = oddModulus(rng, c);
        m.push_back(0);  // the RSA kind runs over one extra zero word
        // The extra word is what keeps results below 2m without a final subtraction. With m < W^c
        // and R = W^(c+1), 4m is below R, so inputs below 2m give (a·b + u·m)/R < m·(4m/R + 1) <
        // 2m.
        const LvWordLen n = (LvWordLen)(c + 1);
        const LvWord mp = longMontFactor(m[0]);
        Words twoM = m;
        longAdd(twoM.data(), m.data(), n, 0);
        // Inputs below 2m.
        Words a = below(rng, m), b = below(rng, m);
        // Moves a into the range from m to 2m, while b stays below m, so one operand is unreduced.
        longAdd(a.data(), m.data(), n, 0);
        Words r(n), s(2 * n);
        EXPECT_EQ(longMontgomeryMulRsa(r.data(), a.data(), b.data(), m.data(), mp, n), 0u);
        EXPECT_LT(longCmp(r.data(), twoM.data(), n), 0);
        longMontgomerySqrRsa(s.data(), a.data(), m.data(), mp, n);
        EXPECT_LT(longCmp(s.data(), twoM.data(), n), 0);
        Ctx ctx(BN_CTX_new());
        Bn R = toBn(r), M = toBn(m);
        // A result below 2m may still be m too large, so it is reduced before being compared with
        // the reference.
        BN_mod(R.get(), R.get(), M.get(), ctx.get());
        EXPECT_EQ(hexOf(R.get()), montRef(a, b, m));
    }
}

TEST(MpMontgomeryTest, DigitSetupCodes) {
    Words one{1}, zero{0}, four{4};
    LvWord mp = 0;
    // For modulus 1 the factor is ONES, since 1·ONES ≡ −1 mod W. A zero modulus is refused with
    // code 8 and an even one with code 7.
    EXPECT_EQ(longInvModMontgomeryDgt(one.data(), 1, &mp), 0);
    EXPECT_EQ(mp, ONES);
    EXPECT_EQ(longInvModMontgomeryDgt(zero.data(), 1, &mp), 8);
    EXPECT_EQ(longInvModMontgomeryDgt(four.data(), 1, &mp), 7);
    Words x{5};
    EXPECT_EQ(longvResMontgomeryDgt(x.data(), 1, zero.data(), 1), 8);
}

TEST(MpMontgomeryTest, UnrolledMembersAgainstGeneral) {
    // mul and sqr accept any odd modulus of n words; mul1 and sqr1 are run only on moduli whose
    // inner words are zero.
    struct Member {
        unsigned n;
        LvMontMul mul, mul1;
        LvMontSqr sqr, sqr1;
    } members[] = {
        {3, mul_mont3, mul_mont3_type1, sqr_mont3, sqr_mont3_type1},
        {4, mul_mont4, mul_mont4_type1, sqr_mont4, sqr_mont4_type1},
        {5, mul_mont5, mul_mont5_type1, sqr_mont5, sqr_mont5_type1},
        {6, mul_mont6, mul_mont6_type1, sqr_mont6, sqr_mont6_type1},
        {7, mul_mont7, mul_mont7_type1, sqr_mont7, sqr_mont7_type1},
        {8, mul_mont8, mul_mont8_type1, sqr_mont8, sqr_mont8_type1},
        {12, mul_mont12, mul_mont12_type1, sqr_mont12, sqr_mont12_type1},
        {16, mul_mont16, mul_mont16_type1, sqr_mont16, sqr_mont16_type1},
    };
    Rng rng(32);
    for (const auto& mem : members) {
        for (int it = 0; it < 20; ++it) {
            Words m = oddModulus(rng, mem.n);
            Words m1(mem.n, 0);  // type1: inner words zero
            m1[0] = m[0];
            // The top word must not be zero, or the modulus would be shorter than n words. The low
            // word is copied from an odd modulus, so m1 is odd as well.
            m1[mem.n - 1] = m[mem.n - 1] | 1;
            // This comes after m1 has been built, so m1 keeps its random end words while m becomes
            // W^n − 1.
            if (it == 0) m = Words(mem.n, ONES);
            for (int kind = 0; kind < 2; ++kind) {
                const Words& mod = kind ? m1 : m;
                const LvWord mp = longMontFactor(mod[0]);
                Words a = below(rng, mod), b = below(rng, mod);
                // The unrolled kernels get 2n words to work in; only the low n are compared.
                Words want(mem.n), got(2 * mem.n);
                longMontgomeryMul(want.data(), a.data(), b.data(), mod.data(), mp, mem.n);
                (kind ? mem.mul1 : mem.mul)(got.data(), a.data(), b.data(), mod.data(), mp, mem.n);
                EXPECT_EQ(Words(got.begin(), got.begin() + mem.n), want) << mem.n << " " << kind;
                longMontgomeryMul(want.data(), a.data(), a.data(), mod.data(), mp, mem.n);
                (kind ? mem.sqr1 : mem.sqr)(got.data(), a.data(), mod.data(), mp, mem.n);
                EXPECT_EQ(Words(got.begin(), got.begin() + mem.n), want) << mem.n << " " << kind;
            }
        }
    }
    // A value of exactly n before the final step reduces to 0: t = n·W^N.
    Words n3 = {ONES, 5, ONES};
    Words t(6, 0);
    for (int i = 0; i < 3; ++i) t[3 + i] = n3[i];
    // The low three words are zero, so every quotient digit is 0 and the value left for the final
    // step is n itself. A final step that subtracted only for values above n would return n
    // instead of 0.
    reduction_mont3(t.data(), n3.data(), longMontFactor(n3[0]));
    EXPECT_EQ(Words(t.begin(), t.begin() + 3), (Words{0, 0, 0}));
}

// Operands at the ends of the range and moduli whose sums carry out of the top
// word or land just at or above n, where the final subtraction's choice turns.
TEST(MpMontgomeryTest, UnrolledMembersAtTheEdges) {
    struct Member {
        unsigned n;
        LvMontMul mul;
        LvMontSqr sqr;
    } members[] = {{3, mul_mont3, sqr_mont3}, {4, mul_mont4, sqr_mont4},   {5, mul_mont5, sqr_mont5},
                   {6, mul_mont6, sqr_mont6}, {7, mul_mont7, sqr_mont7},   {8, mul_mont8, sqr_mont8},
                   {12, mul_mont12, sqr_mont12}, {16, mul_mont16, sqr_mont16}};
    Rng rng(33);
    for (const auto& mem : members) {
        // The moduli span the full-length range: W^n − 1 at the top, 2^(64n − 1) + 1 at the bottom
        // and a random odd one.
        Words ones(mem.n, ONES), low(mem.n, 0), random = oddModulus(rng, mem.n);
        low[0] = 1;
        low[mem.n - 1] = (LvWord)1 << 63;  // the smallest modulus of full length
        for (const Words& m : {ones, low, random}) {
            const LvWord mp = longMontFactor(m[0]);
            Words m1 = m, m2 = m, one(mem.n, 0), two(mem.n, 0);
            // The modulus is odd, so its low word is at least 1 and no borrow can reach the next
            // word.
            m1[0] -= 1;  // n − 1
            m2[0] -= 2;  // n − 2
            one[0] = 1;
            two[0] = 2;
            Words zero(mem.n, 0);
            // 1·1 and (n − 1)·(n − 1) are congruent, so both pairs must end at the same residue
            // W^(−n), one from the smallest operands and the other from the largest.
            for (const Words* a : {&zero, &one, &two, &m1, &m2})
                for (const Words* b : {&one, &m1, &m2}) {
                    Words want(mem.n), got(2 * mem.n);
                    longMontgomeryMul(want.data(), a->data(), b->data(), m.data(), mp, mem.n);
                    mem.mul(got.data(), a->data(), b->data(), m.data(), mp, mem.n);
                    EXPECT_EQ(Words(got.begin(), got.begin() + mem.n), want) << mem.n << " " << hexOf(m);
                }
            for (const Words* a : {&zero, &one, &m1, &m2}) {
                Words want(mem.n), got(2 * mem.n);
                longMontgomeryMul(want.data(), a->data(), a->data(), m.data(), mp, mem.n);
                mem.sqr(got.data(), a->data(), m.data(), mp, mem.n);
                EXPECT_EQ(Words(got.begin(), got.begin() + mem.n), want) << mem.n << " sqr " << hexOf(m);
            }
        }
    }
}

TEST(MpBarrettFindlayTest, AgainstBignum) {
    // The Barrett constant takes k + 2 words, here 3 for a modulus of one word.
    Words seven{7}, mu(3);
    EXPECT_EQ(longModBarrettSetup(mu.data(), seven.data(), 1), 0);
    Words x{0, (LvWord)1 << 63};
    Words r(1);
    EXPECT_EQ(longvModBarrett(x.data(), 2, seven.data(), 1, mu.data(), r.data(), 1), 0);
    EXPECT_EQ(r[0], 2u);  // 2^127 mod 7 = 2
    Words zero{0}, one{1}, rr{42};
    // A zero modulus is refused with code 8 before the result is written, which the marker 42 in
    // rr shows.
    EXPECT_EQ(longvModBarrett(x.data(), 2, zero.data(), 1, mu.data(), rr.data(), 1), 8);
    EXPECT_EQ(rr[0], 42u);
    // Everything is 0 modulo 1, and the call returns that even though mu was set up for 7.
    EXPECT_EQ(longvModBarrett(x.data(), 2, one.data(), 1, mu.data(), rr.data(), 1), 0);
    EXPECT_EQ(rr[0], 0u);
    // The value is 5, but its top word is zero. Both setups refuse such a modulus with code 8, so
    // callers must pass the length without leading zero words.
    Words lead0{5, 0};
    Words mu2(4);
    EXPECT_EQ(longModBarrettSetup(mu2.data(), lead0.data(), 2), 8);
    Words tab0;
    // The table is empty here, so the refusal has to come before any table word is written.
    EXPECT_EQ(longModFindlaySetup(tab0.data(), lead0.data(), 2), 8);
    Words rf{42};
    EXPECT_EQ(longvModFindlay(x.data(), 2, zero.data(), 1, tab0.data(), rf.data(), 1), 8);
    EXPECT_EQ(rf[0], 42u);

    Rng rng(33);
    Ctx ctx(BN_CTX_new());
    for (int it = 0; it < 150; ++it) {
        const LvWordLen k = 1 + (LvWordLen)(rng.next() % 20);
        Words m = rng.words(k);
        if (m[k - 1] == 0) m[k - 1] = 1;
        // Keeps the one-word modulus at 2 or more, leaving the modulus 1 to the fixed case above.
        if (k == 1 && m[0] < 2) m[0] = 2;
        Words x = rng.words(2 * k);
        Bn X = toBn(x), M = toBn(m), R(BN_new());
        BN_mod(R.get(), X.get(), M.get(), ctx.get());
        Words mub(k + 2);
        // Barrett setup may decline a modulus, and then only the Barrett comparison is skipped.
        // The Findlay setup further down has to accept every modulus drawn here.
        if (longModBarrettSetup(mub.data(), m.data(), k) == 0) {
            Words out(k);
            EXPECT_EQ(longvModBarrett(x.data(), 2 * k, m.data(), k, mub.data(), out.data(), k), 0);
            EXPECT_EQ(hexOf(out), hexOf(R.get())) << it;
        }
        // The table needs k·(k − 1) + 1 words: 1 for k = 1, 3 for k = 2 and 381 for k = 20.
        Words tab(k * (k - 1) + 1);
        ASSERT_EQ(longModFindlaySetup(tab.data(), m.data(), k), 0);
        Words out(k);
        EXPECT_EQ(longvModFindlay(x.data(), 2 * k, m.data(), k, tab.data(), out.data(), k), 0);
        EXPECT_EQ(hexOf(out), hexOf(R.get())) << it;
    }
}

TEST(MpSpecialPrimeTest, ReductionsAgainstBignum) {
    // c is the length in words. A null hex marks a prime whose reference value is computed from
    // powers of two instead.
    struct Prime {
        const char* name;
        const char* hex;
        const LvWord* words;
        unsigned c;
        LvSpecialMul mul;
        LvSpecialSqr sqr;
    } primes[] = {
        {"secp160r1", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF7FFFFFFF", SECG_P160, 3, mul_secg_p160,
         sqr_secg_p160},
        {"P-192", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFFFFFFFFFF", FIPS_P192, 3, mul_fips_p192,
         sqr_fips_p192},
        {"P-224", "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF000000000000000000000001", FIPS_P224, 4,
         mul_fips_p224, sqr_fips_p224},
        {"P-256", "FFFFFFFF00000001000000000000000000000000FFFFFFFFFFFFFFFFFFFFFFFF", FIPS_P256, 4,
         mul_fips_p256, sqr_fips_p256},
        {"P-384",
         "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEFFFFFFFF0000000000000000"
         "FFFFFFFF",
         FIPS_P384, 6, mul_fips_p384, sqr_fips_p384},
        {"P-521", nullptr, FIPS_P521, 9, mul_fips_p521, sqr_fips_p521},
        {"p544", nullptr, FFT_P544, 9, mul_fft_p544, sqr_fft_p544},
        {"p1088", nullptr, FFT_P1088, 17, mul_fft_p1088, sqr_fft_p1088},
    };
    Ctx ctx(BN_CTX_new());
    // The word tables against the published values (and 2^k forms for the others).
    Bn p521(BN_new()), p544(BN_new()), p1088(BN_new()), t(BN_new());
    BN_set_bit(p521.get(), 521);
    BN_sub_word(p521.get(), 1);
    // p544 = 2^544 − 2^32 + 1.
    BN_set_bit(p544.get(), 544);
    BN_set_bit(t.get(), 32);
    BN_sub(p544.get(), p544.get(), t.get());
    BN_add_word(p544.get(), 1);
    // p1088 = 2^1088 − 2^416 + 2^256 + 1. BN_set_bit only adds a bit, so t is cleared before each
    // new power.
    BN_set_bit(p1088.get(), 1088);
    BN_zero(t.get());
    BN_set_bit(t.get(), 416);
    BN_sub(p1088.get(), p1088.get(), t.get());
    BN_zero(t.get());
    BN_set_bit(t.get(), 256);
    BN_add(p1088.get(), p1088.get(), t.get());
    BN_add_word(p1088.get(), 1);
    // The order must follow the rows with a null hex, because extra walks this array as those rows
    // come up.
    const BIGNUM* computed[] = {p521.get(), p544.get(), p1088.get()};
    int extra = 0;
    Rng rng(34);
    for (const auto& p : primes) {
        Words pw(p.words, p.words + p.c);
        if (p.hex) {
            // The match also relies on hexOf printing no leading zeros: secp160r1 fills only two
            // and a half of its three words.
            EXPECT_EQ(hexOf(pw), p.hex) << p.name;
        } else {
            EXPECT_EQ(hexOf(pw), hexOf(computed[extra++])) << p.name;
        }
        Bn P = toBn(pw);
        Words pm1 = pw;
        pm1[0] -= 1;
        // The edge values p − 1, 0 and 1 come first, and index 2 doubles as the expected result 1
        // below.
        std::vector<Words> vals{pm1, Words(p.c, 0), Words(p.c, 0)};
        vals[2][0] = 1;
        for (int i = 0; i < 60; ++i) vals.push_back(below(rng, pw));
        Words r(2 * p.c);
        // (p − 1)² ≡ 1.
        p.mul(r.data(), pm1.data(), pm1.data());
        EXPECT_EQ(Words(r.begin(), r.begin() + p.c), vals[2]) << p.name;
        for (size_t i = 0; i < vals.size(); ++i) {
            const Words& a = vals[i];
            // With 63 values the partner index runs 3, 10, 17 up to 59 and then repeats, so b is
            // always a random value. The edge values take part as a and in the squares.
            const Words& b = vals[(i * 7 + 3) % vals.size()];
            Bn A = toBn(a), B = toBn(b), R(BN_new());
            BN_mod_mul(R.get(), A.get(), B.get(), P.get(), ctx.get());
            p.mul(r.data(), a.data(), b.data());
            EXPECT_EQ(hexOf(Words(r.begin(), r.begin() + p.c)), hexOf(R.get())) << p.name;
            BN_mod_mul(R.get(), A.get(), A.get(), P.get(), ctx.get());
            p.sqr(r.data(), a.data());
            EXPECT_EQ(hexOf(Words(r.begin(), r.begin() + p.c)), hexOf(R.get())) << p.name;
        }
    }
    // P-521's reduction only reads the upper words.
    Words a(9, 0), r(18, 0);
    a[0] = 12345;
    mul_classic9(r.data(), a.data(), a.data());
    for (int i = 9; i < 18; ++i) r[i] = 0;
    // Word 8 holds 521 − 512 = 9 bits of a residue, all set here. The number is 2^521 − 2^512 +
    // 12345², still below p, and the words above it are zero.
    r[8] = 0x1FF;
    Words upper(r.begin() + 9, r.end());
    reduction_fips_p521(r.data());
    EXPECT_EQ(Words(r.begin() + 9, r.end()), upper);
}

// The portable loops and the processor-specific rows give the same products.
TEST(MpKernelPathTest, PortableAndAdxRowsAgree) {
    Rng rng(35);
    const bool saved = lvcpu::hasMulxAdx;
    for (int it = 0; it < 60; ++it) {
        const size_t n = 1 + rng.next() % 36;
        Words m = oddModulus(rng, n);
        // Every third round uses W^n − 1, where each word of the modulus is at its maximum.
        if (it % 3 == 0) m = Words(n, ONES);
        const LvWord mp = longMontFactor(m[0]);
        Words a = below(rng, m), b = below(rng, m);
        const LvWordLen N = (LvWordLen)n;
        // Index 0 holds the portable results and index 1 those under the saved flag. If the flag
        // was off to begin with, both come from the portable loops.
        Words r[2], s[2], p[2];
        for (int path = 0; path < 2; ++path) {
            lvcpu::hasMulxAdx = path ? saved : false;
            r[path].assign(n, 0);
            s[path].assign(2 * n, 0);
            p[path].assign(2 * n, 0);
            longMontgomeryMul(r[path].data(), a.data(), b.data(), m.data(), mp, N);
            longMontgomerySqr(s[path].data(), a.data(), m.data(), mp, N);
            longMulClassical(a.data(), b.data(), p[path].data(), N);
        }
        lvcpu::hasMulxAdx = saved;
        // Only the portable result is compared with BIGNUM; the other path is tied to it by the
        // equality that follows.
        EXPECT_EQ(hexOf(r[0]), montRef(a, b, m));
        EXPECT_EQ(r[0], r[1]);
        // The upper n words are working space and may differ between the paths, so only the low
        // half has to agree.
        EXPECT_EQ(Words(s[0].begin(), s[0].begin() + n), Words(s[1].begin(), s[1].begin() + n));
        EXPECT_EQ(p[0], p[1]);
        // These are the lengths for which the selection below has an unrolled kernel. Its results
        // are held against those of the general kernels on both paths.
        if (n == 4 || n == 8 || n == 12 || n == 16) {
            Words f[2], q[2];
            for (int path = 0; path < 2; ++path) {
                lvcpu::hasMulxAdx = path ? saved : false;
                f[path].assign(2 * n, 0);
                q[path].assign(2 * n, 0);
                LvMontMul mul = n == 4 ? mul_mont4 : n == 8 ? mul_mont8 : n == 12 ? mul_mont12 : mul_mont16;
                LvMontSqr sqr = n == 4 ? sqr_mont4 : n == 8 ? sqr_mont8 : n == 12 ? sqr_mont12 : sqr_mont16;
                mul(f[path].data(), a.data(), b.data(), m.data(), mp, N);
                sqr(q[path].data(), a.data(), m.data(), mp, N);
            }
            lvcpu::hasMulxAdx = saved;
            EXPECT_EQ(Words(f[0].begin(), f[0].begin() + n), r[0]);
            EXPECT_EQ(Words(f[1].begin(), f[1].begin() + n), r[0]);
            EXPECT_EQ(Words(q[0].begin(), q[0].begin() + n), Words(s[0].begin(), s[0].begin() + n));
            EXPECT_EQ(Words(q[1].begin(), q[1].begin() + n), Words(s[0].begin(), s[0].begin() + n));
        }
    }
}

// The whole-operation ADX kernels (reduction, multiplication, squaring) against
// the portable loops and BIGNUM at every length from 1 to 70 words, for moduli
// and operands with all bits set, only the top bit set, and at random; the RSA
// kind on a modulus with a zero top word and operands up to twice the modulus.
TEST(MpKernelPathTest, AdxKernelsAgreeAtEveryLength) {
    Rng rng(71);
    const bool saved = lvcpu::hasMulxAdx;
    for (size_t n = 1; n <= 70; ++n) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            Words m = pattern == 0 ? Words(n, ONES) : oddModulus(rng, n);
            if (pattern == 1) m[n - 1] |= (LvWord)1 << 63;
            const LvWord mp = longMontFactor(m[0]);
            Words mm1 = m;
            mm1[0] -= 1;  // m − 1: every operand word as large as it gets
            // Pattern 0 multiplies m − 1 by itself, pattern 1 a random a by m − 1, and pattern 2
            // two random values.
            const Words a = pattern == 0 ? mm1 : below(rng, m);
            const Words b = pattern == 2 ? below(rng, m) : mm1;
            const LvWordLen N = (LvWordLen)n;
            Words mul[2], sqr[2], red[2], csq[2];
            for (int path = 0; path < 2; ++path) {
                lvcpu::hasMulxAdx = path ? saved : false;
                mul[path].assign(n, 0);
                sqr[path].assign(2 * n, 0);
                csq[path].assign(2 * n, 0);
                longMontgomeryMul(mul[path].data(), a.data(), b.data(), m.data(), mp, N);
                longMontgomerySqr(sqr[path].data(), a.data(), m.data(), mp, N);
                longClassicSqr(csq[path].data(), b.data(), N);
                // The reduction works in place, so it gets a copy and csq keeps the plain square
                // for its own comparison. As b < m < W^n, b² stays below m·W^n.
                red[path] = csq[path];
                longMontgomeryReduction(red[path].data(), m.data(), mp, N);
                sqr[path].resize(n);
                red[path].resize(n);
            }
            lvcpu::hasMulxAdx = saved;
            EXPECT_EQ(hexOf(mul[1]), montRef(a, b, m)) << n << " " << pattern;
            EXPECT_EQ(hexOf(sqr[1]), montRef(a, a, m)) << n << " " << pattern;
            // This also vouches for the square modulo m, since red started out as b².
            EXPECT_EQ(hexOf(red[1]), montRef(b, b, m)) << n << " " << pattern;
            EXPECT_EQ(mul[0], mul[1]) << n;
            EXPECT_EQ(sqr[0], sqr[1]) << n;
            EXPECT_EQ(red[0], red[1]) << n;
            EXPECT_EQ(csq[0], csq[1]) << n;

            // RSA kind: n + 1 words with a zero top word, operands below 2m.
            Words me = m, ae = a, be = b;
            // The added zero word leaves m[0] alone, so the same mp still fits.
            me.push_back(0);
            ae.push_back(0);
            be.push_back(0);
            longAdd(ae.data(), me.data(), N + 1, 0);  // a + m < 2m
            Words rm[2], rs[2];
            LvWord cm[2];
            for (int path = 0; path < 2; ++path) {
                lvcpu::hasMulxAdx = path ? saved : false;
                rm[path].assign(n + 1, 0);
                rs[path].assign(2 * n + 2, 0);
                cm[path] = longMontgomeryMulRsa(rm[path].data(), ae.data(), be.data(), me.data(),
                                                mp, N + 1);
                longMontgomerySqrRsa(rs[path].data(), ae.data(), me.data(), mp, N + 1);
                rs[path].resize(n + 1);
            }
            lvcpu::hasMulxAdx = saved;
            // No carry may come out: the result is below 2m, which fits in n + 1 words because the
            // top word of me is zero.
            EXPECT_EQ(cm[0], 0u);
            EXPECT_EQ(cm[1], 0u);
            EXPECT_EQ(rm[0], rm[1]) << n;
            EXPECT_EQ(rs[0], rs[1]) << n;
            Words twice = me;
            longAdd(twice.data(), me.data(), N + 1, 0);
            EXPECT_LT(longCmp(rm[1].data(), twice.data(), N + 1), 0) << n;
            EXPECT_LT(longCmp(rs[1].data(), twice.data(), N + 1), 0) << n;
            // Brought below m, the RSA-kind result is the Montgomery product over n + 1 words.
            Words low = rm[1];
            // One subtraction is enough because the result is below 2m. Both values have n + 1
            // words, so montRef divides by W^(n+1) as the kernel does.
            if (longCmp(low.data(), me.data(), N + 1) >= 0) longSub(low.data(), me.data(), N + 1, 0);
            EXPECT_EQ(hexOf(Words(low.begin(), low.end())), montRef(ae, be, me)) << n;
        }
    }
}

// Leaving Montgomery form and reducing inputs that fill every word: a up to
// W^n − 1 (above m) for longMnt2Int, and a 2n-word t just below m·W^n for the
// reduction, on both paths and against BIGNUM, at every length from 1 to 70.
TEST(MpKernelPathTest, FullWidthInputsAtEveryLength) {
    Rng rng(73);
    const bool saved = lvcpu::hasMulxAdx;
    for (size_t n = 1; n <= 70; ++n) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            Words m = pattern == 0 ? Words(n, ONES) : oddModulus(rng, n);
            if (pattern == 1) {
                m = Words(n, 0);
                m[0] = 1;
                // Or-ing the bit in matters for n = 1, where the low and top word are the same:
                // the modulus becomes 2^63 + 1 and stays odd.
                m[n - 1] |= (LvWord)1 << 63;
            }
            const LvWord mp = longMontFactor(m[0]);
            const LvWordLen N = (LvWordLen)n;
            // a: all ones (above m unless m is all ones too), then random words.
            const Words a = pattern == 2 ? rng.words(n) : Words(n, ONES);
            // t: the top word one below m's (so t < m·W^n), all other words full.
            Words t = rng.words(2 * n);
            if (pattern != 2)
                for (auto& w : t) w = ONES;
            // Needs a non-zero top word in m, which all three patterns provide. For n = 1 this
            // makes t = (m − 1)·W + W − 1 = m·W − 1, the largest value below the bound.
            t[2 * n - 1] = m[n - 1] - 1;
            Words back[2], red[2];
            for (int path = 0; path < 2; ++path) {
                lvcpu::hasMulxAdx = path ? saved : false;
                back[path].assign(n, 0);
                // For a below W^n the value before the final step is at most m. Pattern 0 reaches
                // it: a equals m, so the kernel has to subtract once more and return 0.
                longMnt2Int(back[path].data(), a.data(), m.data(), N);
                red[path] = t;
                longMontgomeryReduction(red[path].data(), m.data(), mp, N);
                red[path].resize(n);
            }
            lvcpu::hasMulxAdx = saved;
            EXPECT_EQ(hexOf(back[1]), montRef(a, Words{1}, m)) << n << " " << pattern;
            // t has 2n words, but montRef takes its power of W from the length of m, so it still
            // divides by W^n.
            EXPECT_EQ(hexOf(red[1]), montRef(t, Words{1}, m)) << n << " " << pattern;
            EXPECT_EQ(back[0], back[1]) << n << " " << pattern;
            EXPECT_EQ(red[0], red[1]) << n << " " << pattern;
        }
    }
}
