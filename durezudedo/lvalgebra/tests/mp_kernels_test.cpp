// Word-array kernels: addition, comparison, bits, shifts, division and text.
#include <gtest/gtest.h>

#include <cstring>

#include "LvException.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {
const LvWord ONES = ~(LvWord)0;
}

TEST(MpAddSubTest, CarriesBorrowsAndEmptyArrays) {
    Words a{ONES, ONES, ONES};
    EXPECT_EQ(longInc(a.data(), 3), 1u);
    EXPECT_EQ(a, (Words{0, 0, 0}));
    EXPECT_EQ(longDec(a.data(), 3), 1u);
    EXPECT_EQ(a, (Words{ONES, ONES, ONES}));
    EXPECT_EQ(longInc(a.data(), 0), 1u);
    EXPECT_EQ(longDec(a.data(), 0), 1u);
    EXPECT_EQ(a, (Words{ONES, ONES, ONES}));

    Words x{ONES, 5, 7};
    Words y{1};
    EXPECT_EQ(longvAdd(x.data(), 3, y.data(), 1, 0), 0u);
    EXPECT_EQ(x, (Words{0, 6, 7}));
    EXPECT_EQ(longvSub(x.data(), 3, y.data(), 1, 1), 0u);
    EXPECT_EQ(x, (Words{ONES - 1, 5, 7}));
    EXPECT_EQ(longAdd(x.data(), y.data(), 0, 1), 1u);

    // Three-operand forms: the longer operand wins, the carry is returned.
    Words r(4, 99);
    Words big{ONES, ONES};
    EXPECT_EQ(longvAdd(y.data(), 1, big.data(), 2, 0, r.data(), 4), 1u);
    EXPECT_EQ(r, (Words{0, 0, 0, 0}));
    EXPECT_EQ(longvSub(big.data(), 2, y.data(), 1, 0, r.data(), 3), 0u);
    EXPECT_EQ(r[0], ONES - 1);
    EXPECT_EQ(r[1], ONES);
    EXPECT_EQ(r[2], 0u);
}

TEST(MpAddSubTest, RandomAgainstBignum) {
    Rng rng(1);
    Ctx ctx(BN_CTX_new());
    for (int it = 0; it < 300; ++it) {
        size_t na = 1 + rng.next() % 70, nb = 1 + rng.next() % na;
        Words a = rng.words(na), b = rng.words(nb);
        Bn A = toBn(a), B = toBn(b);
        Words s = a;
        LvWord c = longvAdd(s.data(), na, b.data(), nb, 0);
        Bn S(BN_new());
        BN_add(S.get(), A.get(), B.get());
        Words sc = s;
        sc.push_back(c);
        EXPECT_EQ(hexOf(sc), hexOf(S.get()));
        if (BN_cmp(A.get(), B.get()) >= 0) {
            Words d = a;
            EXPECT_EQ(longvSub(d.data(), na, b.data(), nb, 0), 0u);
            BN_sub(S.get(), A.get(), B.get());
            EXPECT_EQ(hexOf(d), hexOf(S.get()));
        }
        EXPECT_EQ(longvCmp(a.data(), na, b.data(), nb), BN_cmp(A.get(), B.get()));
    }
}

TEST(MpCompareTest, LengthsAndDigits) {
    Words a{5, 0, 0}, b{5}, c{5, 0, 1};
    EXPECT_EQ(longvCmp(a.data(), 3, b.data(), 1), 0);
    EXPECT_EQ(longvCmp(c.data(), 3, b.data(), 1), 1);
    EXPECT_EQ(longvCmp(b.data(), 1, c.data(), 3), -1);
    EXPECT_EQ(longCmp(a.data(), c.data(), 0), 0);
    EXPECT_TRUE(longEqualsZero(a.data(), 0));
    EXPECT_TRUE(longEqualsDigit(a.data(), 3, 5));
    EXPECT_FALSE(longEqualsOne(a.data(), 3));
    EXPECT_EQ(longCmpDigit(c.data(), 3, 7), 1);
    EXPECT_EQ(longCmpDigit(a.data(), 3, 6), -1);
}

TEST(MpBitsTest, OldestAndSingleBits) {
    Words one{1}, zero{0}, two{0, 1};
    EXPECT_EQ(longOldestBit(one.data(), 1), 0u);
    EXPECT_EQ(longOldestBit(zero.data(), 1), ~0u);
    EXPECT_EQ(longOldestBit(zero.data(), 0), ~0u);
    EXPECT_EQ(longOldestWord(two.data(), 2), 1u);
    EXPECT_EQ(longOldestOctet(two.data(), 2), 8u);
    EXPECT_EQ(longOldestNibble(zero.data(), 1), ~0u);
    Words w{0, 0};
    EXPECT_EQ(longSetBit(w.data(), 2, 127), 0u);
    EXPECT_EQ(w[1], (LvWord)1 << 63);
    EXPECT_EQ(longGetBit(w.data(), 2, 127), 1u);
    EXPECT_EQ(longGetBit(w.data(), 2, 128), ~0u);
    EXPECT_EQ(longSetBit(w.data(), 2, 128), ~0u);
    EXPECT_EQ(longInvertBit(w.data(), 2, 3), 0u);
    EXPECT_EQ(w[0], 8u);
    EXPECT_EQ(longClearBit(w.data(), 2, 3), 0u);
    EXPECT_EQ(w[0], 0u);
    Words n{0xFEDCBA9876543210ull};
    EXPECT_EQ(longGetNibble(n.data(), 1, 15), 0xFu);
    EXPECT_EQ(longGetNibble(n.data(), 1, 1), 1u);
    EXPECT_EQ(longGetNibble(n.data(), 1, 16), ~0u);
}

TEST(MpShiftTest, WordAndBitShifts) {
    Words a{1, 2, 3};
    longWordShr(a.data(), 3, 4);
    EXPECT_EQ(a, (Words{1, 2, 3}));
    longWordShl(a.data(), 3, 0);
    EXPECT_EQ(a, (Words{1, 2, 3}));
    longWordShl(a.data(), 3, 1);
    EXPECT_EQ(a, (Words{0, 1, 2}));
    longWordShr(a.data(), 3, 1);
    EXPECT_EQ(a, (Words{1, 2, 0}));
    longWordShr(a.data(), 3, 3);
    EXPECT_EQ(a, (Words{0, 0, 0}));

    Words one{1};
    EXPECT_EQ(longBitShr(one.data(), 1, 1), (LvWord)1 << 63);
    EXPECT_EQ(one[0], 0u);
    one[0] = 1;
    EXPECT_EQ(longBitShr(one.data(), 1, 64), 1u);
    EXPECT_EQ(one[0], 0u);
    one[0] = 1;
    EXPECT_EQ(longBitShr(one.data(), 1, 0), 0u);
    EXPECT_EQ(one[0], 1u);

    Words b{0x8000000000000001ull, 0x4000000000000000ull};
    EXPECT_EQ(longBitShl(b.data(), 2, 2), 1u);
    EXPECT_EQ(b, (Words{4, 2}));
    Words c{7, 9};
    EXPECT_EQ(longBitShl(c.data(), 2, 64), 9u);
    EXPECT_EQ(c, (Words{0, 7}));
    Words d{0xAB, 0xCD};
    EXPECT_EQ(longOctetShr(d.data(), 2, 1), (LvWord)0xAB << 56);
    EXPECT_EQ(d, (Words{(LvWord)0xCD << 56, 0}));

    Rng rng(2);
    for (int it = 0; it < 200; ++it) {
        size_t n = 1 + rng.next() % 20;
        Words x = rng.words(n);
        unsigned s = (unsigned)(rng.next() % (64 * n + 1));
        Bn X = toBn(x), R(BN_new());
        Words l = x, r = x;
        longBitShr(r.data(), (LvWordLen)n, s);
        BN_rshift(R.get(), X.get(), (int)s);
        EXPECT_EQ(hexOf(r), hexOf(R.get()));
        longBitShl(l.data(), (LvWordLen)n, s);
        BN_lshift(R.get(), X.get(), (int)s);
        BN_mask_bits(R.get(), (int)(64 * n));
        EXPECT_EQ(hexOf(l), hexOf(R.get()));
    }
}

TEST(MpAssignTest, PackingOverlapAndFitting) {
    Words digits{0x11111111, 0x22222222, 0x33333333, 0x44444444};
    Words packed(2);
    longAssign(packed.data(), digits.data(), 4, 2);
    EXPECT_EQ(packed, (Words{0x2222222211111111ull, 0x4444444433333333ull}));
    Words v{1, 2, 3, 4};
    longAssign(v.data() + 1, v.data(), 3);  // destination above an overlapping source
    EXPECT_EQ(v, (Words{1, 1, 2, 3}));
    Words d(3, 9);
    longvAssign(d.data(), 3, v.data(), 1);
    EXPECT_EQ(d, (Words{1, 0, 0}));
    Words e{5, 6}, f{7, 8};
    longSwap(e.data(), f.data(), 2);
    EXPECT_EQ(e, (Words{7, 8}));
    longvClear(2, e.data(), (LvWordLen)2, f.data(), (LvWordLen)1);
    EXPECT_EQ(e, (Words{0, 0}));
    EXPECT_EQ(f, (Words{0, 6}));
}

TEST(MpDivTest, PublishedCorners) {
    struct Case {
        const char* what;
        Words x, m, q, r;
    } cases[] = {
        {"100 by 7", {100}, {7}, {14}, {2}},
        {"W^2 by W-1", {0, 0, 1}, {ONES}, {1, 1}, {1}},
        {"estimate t = d", {0, 0, (LvWord)1 << 63}, {1, (LvWord)1 << 63}, {ONES},
         {1, ((LvWord)1 << 63) - 1}},
        {"divisor with leading zero word", {5, 0, 9}, {3, 0}, {1, 0, 3}, {2}},
    };
    for (const auto& c : cases) {
        Words x = c.x, q(x.size() + 1, 0);
        LvWordLen nq = 99;
        longvDivClassical(x.data(), (LvWordLen)x.size(), c.m.data(), (LvWordLen)c.m.size(),
                          q.data(), &nq);
        ASSERT_EQ(nq, c.q.size()) << c.what;
        EXPECT_EQ(Words(q.begin(), q.begin() + nq), c.q) << c.what;
        Words rr = c.r;
        rr.resize(x.size(), 0);
        EXPECT_EQ(x, rr) << c.what;
    }
    Words five{5}, seven{7}, q(2);
    LvWordLen nq = 99;
    longvDivClassical(five.data(), 1, seven.data(), 1, q.data(), &nq);
    EXPECT_EQ(nq, 0u);
    EXPECT_EQ(five[0], 5u);
    Words c(2, 9);
    longvModClassical(five.data(), 1, seven.data(), 1, c.data(), 2);
    EXPECT_EQ(c, (Words{5, 0}));
    Words zero{0};
    EXPECT_THROW(longvDivClassical(five.data(), 1, zero.data(), 1, q.data(), &nq),
                 LvDivByZeroException);
    EXPECT_THROW(longvModClassical(five.data(), 1, zero.data(), 0), LvDivByZeroException);
    EXPECT_EQ(five[0], 5u);
}

TEST(MpDivTest, RandomAgainstBignum) {
    Rng rng(3);
    Ctx ctx(BN_CTX_new());
    for (int it = 0; it < 1500; ++it) {
        size_t nm = 1 + rng.next() % 70;
        size_t nx = nm + rng.next() % 8;
        Words m = rng.words(nm), x = rng.words(nx);
        if (it % 3 == 0) m[nm - 1] |= (LvWord)1 << 63;  // divisor with the top bit set
        if (it % 5 == 0)
            for (size_t i = 0; i < nx; ++i) x[i] = ONES;
        if (it % 7 == 0 && nm > 1)  // x just below a multiple of m: quotient corrections
            for (size_t i = 0; i < nm; ++i) x[nx - nm + i] = m[i];
        Bn X = toBn(x), M = toBn(m), Q(BN_new()), R(BN_new());
        BN_div(Q.get(), R.get(), X.get(), M.get(), ctx.get());
        Words xr = x, q(nx + 1, 0);
        LvWordLen nq = 0;
        longvDivClassical(xr.data(), (LvWordLen)nx, m.data(), (LvWordLen)nm, q.data(), &nq);
        q.resize(nq ? nq : 1);
        if (BN_cmp(X.get(), M.get()) >= 0) {
            EXPECT_EQ(hexOf(q), hexOf(Q.get())) << it;
            if (nq) {
            EXPECT_NE(q[nq - 1], 0u);
        }
        }
        EXPECT_EQ(hexOf(xr), hexOf(R.get())) << it;
        Words xm = x, c(nm);
        longvModClassical(xm.data(), (LvWordLen)nx, m.data(), (LvWordLen)nm, c.data(),
                          (LvWordLen)nm);
        EXPECT_EQ(hexOf(c), hexOf(R.get())) << it;
    }
}

TEST(MpTextTest, ParsersOnCorners) {
    Words a(4, 77);
    EXPECT_EQ(longDec2LvWord(a.data(), ""), 1);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(longDec2LvWord(a.data(), "0"), 1);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(longDec2LvWord(a.data(), "18446744073709551616"), 2);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[1], 1u);
    EXPECT_EQ(longDec2LvWord(a.data(), "123"), 1);
    EXPECT_EQ(a[0], 123u);
    EXPECT_EQ(longHex2LvWord(a.data(), "000ff"), 1);
    EXPECT_EQ(a[0], 255u);
    EXPECT_EQ(longHex2LvWord(a.data(), "FF"), 1);
    EXPECT_EQ(a[0], 255u);
    EXPECT_EQ(longHex2LvWord(a.data(), "fffffffffffffffff"), 2);
    EXPECT_EQ(a[0], ONES);
    EXPECT_EQ(a[1], 15u);
    EXPECT_EQ(longHex2LvWord(a.data(), "000"), 1);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(longOct2LvWord(a.data(), "777"), 1u);
    EXPECT_EQ(a[0], 511u);
    EXPECT_EQ(longOct2LvWord(a.data(), "1000000000000000000000"), 1u);
    EXPECT_EQ(a[0], (LvWord)1 << 63);
    EXPECT_EQ(longOct2LvWord(a.data(), "2000000000000000000000"), 2u);
    EXPECT_EQ(a[0], 0u);
    EXPECT_EQ(a[1], 1u);
    // Characters outside the base end the number instead of overflowing its room.
    EXPECT_EQ(longDec2LvWord(a.data(), "12x9999999999999999999999999"), 1);
    EXPECT_EQ(a[0], 12u);
    EXPECT_EQ(longOct2LvWord(a.data(), "178"), 1u);
    EXPECT_EQ(a[0], 15u);
}

TEST(MpTextTest, WritersOnCorners) {
    char buf[64];
    Words z{0, 0}, eight{8}, w{0, 1};
    longLvWord2Oct(buf, z.data(), 2);
    EXPECT_STREQ(buf, "0");
    longLvWord2Oct(buf, eight.data(), 1);
    EXPECT_STREQ(buf, "10");
    longLvWord2Oct(buf, w.data(), 2);
    EXPECT_STREQ(buf, "2000000000000000000000");
    struct Case {
        const char* oct;
        const char* dec;
    } cases[] = {{"10", "8"}, {"777", "511"}, {"0", "0"}, {"00", "0"}, {"7", "7"},
                 {"2000000000000000000000", "18446744073709551616"}};
    for (const auto& c : cases) {
        std::strcpy(buf, c.oct);
        longOct2Dec(buf);
        EXPECT_STREQ(buf, c.dec) << c.oct;
    }
}

TEST(MpTextTest, RoundTripAgainstBignum) {
    Rng rng(4);
    for (int it = 0; it < 60; ++it) {
        size_t n = 1 + rng.next() % 40;
        Words x = rng.words(n);
        Bn X = toBn(x);
        char* dec = BN_bn2dec(X.get());
        std::vector<char> buf(64 * n / 3 + 2);
        longLvWord2Oct(buf.data(), x.data(), (LvWordLen)n);
        longOct2Dec(buf.data());
        EXPECT_STREQ(buf.data(), dec);
        Words back(std::strlen(dec) / 16 + 1);
        int used = longDec2LvWord(back.data(), dec);
        back.resize(used);
        EXPECT_EQ(hexOf(back), hexOf(X.get()));
        OPENSSL_free(dec);
        char* hex = BN_bn2hex(X.get());
        Words hb(std::strlen(hex) / 16 + 1);
        hb.resize(longHex2LvWord(hb.data(), hex));
        EXPECT_EQ(hexOf(hb), hexOf(X.get()));
        OPENSSL_free(hex);
        std::vector<char> oct(64 * n / 3 + 2);
        longLvWord2Oct(oct.data(), x.data(), (LvWordLen)n);
        Words ob(3 * std::strlen(oct.data()) / 64 + 1);
        ob.resize(longOct2LvWord(ob.data(), oct.data()));
        EXPECT_EQ(hexOf(ob), hexOf(X.get()));
    }
}
