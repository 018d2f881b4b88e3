// Multiplication kernels: classical, fixed sizes and Karatsuba.
#include <gtest/gtest.h>

#include "lvnumbers/lvmulfixed.h"
#include "lvnumbers/lvaddmul_cpu.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {
// Checks the multiplication kernels on vectors of 64-bit words, least significant word first, with
// W = 2^64 in the formulas. The references are hand-worked values, BIGNUM products from bnMul and
// the classical kernels. The fixed-size and Karatsuba tests rely on the classical kernels that
// ClassicalFormsAgainstBignum compares with BIGNUM, so read a failure there first. Accumulating
// kernels are tested by adding a product and subtracting it again. The fixed-size test switches
// the shared flag lvcpu::hasMulxAdx and has to put it back for later tests.
const LvWord ONES = ~(LvWord)0;

std::string bnMul(const Words& a, const Words& b) {
    Ctx ctx(BN_CTX_new());
    Bn A = toBn(a), B = toBn(b), R(BN_new());
    BN_mul(R.get(), A.get(), B.get(), ctx.get());
    return hexOf(R.get());
}
}  // namespace

TEST(MpMulTest, ByOneWord) {
    Words a{ONES, ONES}, r(2);
    // (W² − 1)·(W − 1) = (W − 2)·W² + (W² − W + 1), so the returned high word is ONES − 1 and the
    // low words are {1, ONES}.
    EXPECT_EQ(longAssignMultiple(r.data(), a.data(), ONES, 2), ONES - 1);
    EXPECT_EQ(r, (Words{1, ONES}));
    // Length 0 touches no word and gives carry 0.
    EXPECT_EQ(longAssignMultiple(r.data(), a.data(), 5, 0), 0u);
    Words acc{ONES, ONES};
    // Adding W² − 1 to the same product gives W³ − W = (W − 1)·W² + (W − 1)·W: carry ONES, words
    // {0, ONES}.
    EXPECT_EQ(longAddMultiple(acc.data(), a.data(), ONES, 2), ONES);
    EXPECT_EQ(acc, (Words{0, ONES}));
    Words s{0, 0};
    EXPECT_EQ(longSubMultiple(s.data(), a.data(), 2, 2), 2u);  // 0 − 2·(W²−1) = 2 − 2W²
    EXPECT_EQ(s, (Words{2, 0}));
    Words z{7, 9};
    EXPECT_EQ(longClassicMul(z.data(), 0, 2), 0u);
    EXPECT_EQ(z, (Words{0, 0}));
}

TEST(MpMulTest, ClassicalFormsAgainstBignum) {
    Rng rng(10);
    for (int it = 0; it < 200; ++it) {
        size_t na = 1 + rng.next() % 40, nb = 1 + rng.next() % 40;
        Words a = rng.words(na), b = rng.words(nb);
        const std::string want = bnMul(a, b);
        // The non-zero fill shows that the kernel overwrites its destination; one that added to
        // the old contents would miss the BIGNUM value.
        Words r(na + nb, 0x55);
        longvMulClassical(a.data(), (LvWordLen)na, b.data(), (LvWordLen)nb, r.data(),
                          (LvWordLen)(na + nb));
        EXPECT_EQ(hexOf(r), want);
        Words r2(na + nb, 0x55);
        longClassicMul(r2.data(), a.data(), (LvWordLen)na, b.data(), (LvWordLen)nb);
        EXPECT_EQ(hexOf(r2), want);
        Words sq(2 * na, 0x77);
        longClassicSqr(sq.data(), a.data(), (LvWordLen)na);
        EXPECT_EQ(hexOf(sq), bnMul(a, a));
        // longMulClassical takes a single length for both operands, so it can only join in when
        // the two random lengths happen to agree.
        if (na == nb) {
            Words r3(2 * na, 0x11);
            longMulClassical(a.data(), b.data(), r3.data(), (LvWordLen)na);
            EXPECT_EQ(hexOf(r3), want);
        }
        // Accumulating forms: r + a·b − a·b gives r back.
        Words acc = rng.words(na + nb + 1);
        Words orig = acc;
        // If r + a·b passes W^(na+nb+1), the carry c is lost from acc, and taking a·b away again
        // must borrow exactly the same count. Hence both c == br and the restored words are
        // required.
        LvWord c = longvAddMulClassical(a.data(), (LvWordLen)na, b.data(), (LvWordLen)nb,
                                        acc.data(), (LvWordLen)acc.size());
        LvWord br = longvSubMulClassical(a.data(), (LvWordLen)na, b.data(), (LvWordLen)nb,
                                         acc.data(), (LvWordLen)acc.size());
        EXPECT_EQ(c, br);
        EXPECT_EQ(acc, orig);
    }
}

TEST(MpMulTest, FixedSizeMembersMatchClassical) {
    typedef void (*Mul)(LvWord*, const LvWord*, const LvWord*);
    typedef void (*Sqr)(LvWord*, const LvWord*);
    struct Member {
        unsigned n;
        Mul mul;
        Sqr sqr;
    } members[] = {{3, mul_classic3, sqr_classic3},    {4, mul_classic4, sqr_classic4},
                   {5, mul_classic5, sqr_classic5},    {6, mul_classic6, sqr_classic6},
                   {7, mul_classic7, sqr_classic7},    {8, mul_classic8, sqr_classic8},
                   {9, mul_classic9, sqr_classic9},    {12, mul_classic12, sqr_classic12},
                   {16, mul_classic16, sqr_classic16}, {17, mul_classic17, sqr_classic17},
                   {34, mul_classic34, sqr_classic34}};
    Rng rng(11);
    const bool saved = lvcpu::hasMulxAdx;
    for (const auto& m : members) {
        Words top(m.n, 0);
        // Only the highest bit is set, so the square is 2^(128n − 2), a single bit in the top word
        // of the result.
        top[m.n - 1] = (LvWord)1 << 63;
        std::vector<Words> inputs{Words(m.n, ONES), Words(m.n, 0), top, rng.words(m.n),
                                  rng.words(m.n)};
        // The reference products come from the portable loops; each member runs on
        // both the portable and the processor-specific path.
        for (int path = 0; path < 2; ++path) {
            for (const auto& a : inputs)
                for (const auto& b : inputs) {
                    Words want(2 * m.n), got(2 * m.n, 0x33);
                    // The flag is forced off again before each reference product, because the
                    // previous pass may have left it on for the member under test.
                    lvcpu::hasMulxAdx = false;
                    longMulClassical(a.data(), b.data(), want.data(), m.n);
                    // Path 1 uses the saved value rather than true, so where the flag was off from
                    // the start both passes take the portable path.
                    lvcpu::hasMulxAdx = path ? saved : false;
                    m.mul(got.data(), a.data(), b.data());
                    EXPECT_EQ(got, want) << m.n << " path " << path;
                }
            for (const auto& a : inputs) {
                Words want(2 * m.n), got(2 * m.n, 0x33);
                lvcpu::hasMulxAdx = false;
                longMulClassical(a.data(), a.data(), want.data(), m.n);
                lvcpu::hasMulxAdx = path ? saved : false;
                m.sqr(got.data(), a.data());
                EXPECT_EQ(got, want) << m.n << " path " << path;
            }
        }
        lvcpu::hasMulxAdx = saved;
    }
}

TEST(MpKaratsubaTest, BalancedAroundThreshold) {
    Rng rng(12);
    for (LvWordLen n : {1u, 31u, 32u, 33u, 34u, 64u, 65u, 97u}) {
        for (int kind = 0; kind < 2; ++kind) {
            // Kind 1 has a product that can be checked by hand: (W^n − 1)² = W^(2n) − 2·W^n + 1,
            // for n = 1 the words {1, ONES − 1}.
            Words x = kind ? Words(n, ONES) : rng.words(n);
            Words y = kind ? Words(n, ONES) : rng.words(n);
            Words want(2 * n), got(2 * n);
            longMulClassical(x.data(), y.data(), want.data(), n);
            longMulKaratsuba(x.data(), y.data(), got.data(), n);
            EXPECT_EQ(got, want) << n;
            longClassicSqr(want.data(), x.data(), n);
            longSqrKaratsuba(x.data(), got.data(), n);
            EXPECT_EQ(got, want) << n;
        }
    }
}

TEST(MpKaratsubaTest, UnbalancedAccumulatingForms) {
    Rng rng(13);
    // Either operand may be the longer one (140×67 and 67×140), and the lengths range from equal
    // to more than twice as long.
    struct Shape {
        LvWordLen nx, ny;
    } shapes[] = {{66, 65}, {66, 66}, {70, 66}, {140, 67}, {67, 140}, {200, 133}, {40, 20}};
    for (const auto& s : shapes) {
        for (int kind = 0; kind < 2; ++kind) {
            Words x = kind ? Words(s.nx, ONES) : rng.words(s.nx);
            Words y = kind ? Words(s.ny, ONES) : rng.words(s.ny);
            const Words x0 = x, y0 = y;
            const LvWordLen nr = s.nx + s.ny;
            Words want(nr), got(nr);
            longvMulClassical(x.data(), s.nx, y.data(), s.ny, want.data(), nr);
            // The return value is 0 because a product of nx and ny words always fits in nx + ny
            // words.
            EXPECT_EQ(longvMulKaratsuba(x.data(), s.nx, y.data(), s.ny, got.data(), nr), 0u);
            EXPECT_EQ(got, want) << s.nx << "x" << s.ny;
            EXPECT_EQ(x, x0);
            EXPECT_EQ(y, y0);
            // r + x·y − x·y over one extra word: the counts cancel and r comes back.
            Words r = rng.words(nr + 1), r0 = r;
            LvWord c = longvAddMulKaratsuba(x.data(), s.nx, y.data(), s.ny, r.data(), nr + 1, 32);
            LvWord b = longvSubMulKaratsuba(x.data(), s.nx, y.data(), s.ny, r.data(), nr + 1, 32);
            EXPECT_EQ(c, b);
            EXPECT_EQ(r, r0);
            EXPECT_EQ(x, x0);
        }
    }
}

TEST(MpKaratsubaTest, ShiftedHelpersAreInverse) {
    Rng rng(14);
    // The subtraction must come first, as the cumulative addition is what undoes it. Shifts 1 and
    // 3 divide the length 12, while 7 does not and is more than half of it.
    for (LvWordLen g : {1u, 3u, 7u}) {
        Words r = rng.words(12), r0 = r;
        LvWord a = longSubShifted(r.data(), 12, g);
        LvWord b = longCumulativeAddShifted(r.data(), 12, g);
        EXPECT_EQ(r, r0);
        EXPECT_EQ(a, b);
    }
}
