// Gcd and inversion kernels against the published corners and BIGNUM.
#include <gtest/gtest.h>

#include <openssl/err.h>

#include "LvException.h"
#include "mp_testutil.h"

using namespace mptest;

TEST(MpGcdTest, CornersAndAgreement) {
    struct Case {
        Words x, y, g;
    } cases[] = {{{12}, {18}, {6}}, {{0}, {7}, {7}}, {{1}, {99}, {1}}, {{0, 1}, {1ull << 32}, {1ull << 32}}};
    for (const auto& c : cases) {
        Words r(2, 5), e(2, 5);
        longvGcdStein(c.x.data(), (LvWordLen)c.x.size(), c.y.data(), (LvWordLen)c.y.size(),
                      r.data(), 2);
        longGcdEuclid(c.x.data(), (LvWordLen)c.x.size(), c.y.data(), (LvWordLen)c.y.size(),
                      e.data(), 2);
        Words g = c.g;
        g.resize(2);
        EXPECT_EQ(r, g);
        EXPECT_EQ(e, g);
    }
    Words a{35}, b{64}, d{21};
    EXPECT_TRUE(longAreCoprime(a.data(), 1, b.data(), 1));
    EXPECT_FALSE(longAreCoprime(a.data(), 1, d.data(), 1));

    Rng rng(20);
    Ctx ctx(BN_CTX_new());
    for (int it = 0; it < 150; ++it) {
        size_t nx = 1 + rng.next() % 30, ny = 1 + rng.next() % 30;
        Words x = rng.words(nx), y = rng.words(ny);
        Words f = rng.words(1 + rng.next() % 3);  // a common factor
        Words xf(nx + f.size()), yf(ny + f.size());
        longvMulClassical(x.data(), (LvWordLen)nx, f.data(), (LvWordLen)f.size(), xf.data(),
                          (LvWordLen)xf.size());
        longvMulClassical(y.data(), (LvWordLen)ny, f.data(), (LvWordLen)f.size(), yf.data(),
                          (LvWordLen)yf.size());
        Bn X = toBn(xf), Y = toBn(yf), G(BN_new());
        BN_gcd(G.get(), X.get(), Y.get(), ctx.get());
        const LvWordLen c = (LvWordLen)std::max(xf.size(), yf.size());
        Words r(c), e(c);
        longvGcdStein(xf.data(), (LvWordLen)xf.size(), yf.data(), (LvWordLen)yf.size(), r.data(), c);
        longGcdEuclid(xf.data(), (LvWordLen)xf.size(), yf.data(), (LvWordLen)yf.size(), e.data(), c);
        EXPECT_EQ(hexOf(r), hexOf(G.get()));
        EXPECT_EQ(hexOf(e), hexOf(G.get()));
    }
}

TEST(MpInverseTest, PublishedCorners) {
    Words three{3}, seven{7}, six{6}, nine{9}, one{1}, two{2}, ten{10}, four{4}, inv(2, 0);
    EXPECT_EQ(longInverseEuclid(three.data(), 1, seven.data(), 1, inv.data(), 1), 0);
    EXPECT_EQ(inv[0], 5u);
    EXPECT_EQ(longInverseEuclid(six.data(), 1, nine.data(), 1, inv.data(), 1), 7);
    EXPECT_EQ(inv[0], 3u);
    EXPECT_THROW(longInverseEuclid(three.data(), 1, one.data(), 1, inv.data(), 1),
                 LvDivByZeroException);

    EXPECT_EQ(longvInverseSteinOddModulus(two.data(), 1, nine.data(), 1, inv.data()), 0);
    EXPECT_EQ(inv[0], 5u);
    EXPECT_THROW(longvInverseSteinOddModulus(two.data(), 1, ten.data(), 1, inv.data()),
                 LvLibNotImplementedException);
    EXPECT_EQ(longvInverseSteinOddModulus(three.data(), 1, nine.data(), 1, inv.data()), 7);

    EXPECT_EQ(longvInverseStein(three.data(), 1, ten.data(), 1, inv.data(), 1), 0);
    EXPECT_EQ(inv[0], 7u);
    EXPECT_EQ(longvInverseStein(seven.data(), 1, four.data(), 1, inv.data(), 1), 0);
    EXPECT_EQ(inv[0], 3u);
    EXPECT_EQ(longvInverseStein(four.data(), 1, ten.data(), 1, inv.data(), 1), 7);
    Words zero{0};
    EXPECT_THROW(longvInverseStein(zero.data(), 1, ten.data(), 1, inv.data(), 1),
                 LvDivByZeroException);

    Words w{0, 1};
    Words three2{3, 0}, inv2(2, 0);
    EXPECT_EQ(longvInverseSteinEgcd(three2.data(), 2, w.data(), 2, inv2.data(), 2), 0);
    EXPECT_EQ(inv2[0] * 3, 1u);

    EXPECT_EQ(specialmodinv(inv.data(), three.data(), seven.data(), 1), 0);
    EXPECT_EQ(inv[0], 5u);
    Words m1{6};
    EXPECT_EQ(specialmodinv(inv.data(), m1.data(), seven.data(), 1), 0);
    EXPECT_EQ(inv[0], 6u);
    EXPECT_EQ(specialmodinv(inv.data(), zero.data(), seven.data(), 1), 1);
    EXPECT_EQ(specialmodinv(inv.data(), two.data(), four.data(), 1), 1);
    EXPECT_EQ(specialmodinv(inv.data(), six.data(), ten.data(), 1), 1);
}

TEST(MpInverseTest, RandomAgainstBignum) {
    Rng rng(21);
    Ctx ctx(BN_CTX_new());
    for (int it = 0; it < 250; ++it) {
        const LvWordLen n = 1 + (LvWordLen)(rng.next() % 20);
        Words m = rng.words(n);
        if (it % 2 == 0) m[0] |= 1;  // odd moduli half of the time
        if (n == 1 && m[0] < 2) m[0] = 3;
        Words x = rng.words(n);
        Bn M = toBn(m), X = toBn(x), Xr(BN_new()), I(BN_new());
        BN_mod(Xr.get(), X.get(), M.get(), ctx.get());
        Words xr = fromBn(Xr.get(), n);
        const bool has = BN_mod_inverse(I.get(), Xr.get(), M.get(), ctx.get()) != nullptr;
        ERR_clear_error();
        const std::string want = has ? hexOf(I.get()) : "";

        Words inv(n, 0);
        int r = specialmodinv(inv.data(), xr.data(), m.data(), n);
        EXPECT_EQ(r == 0, has) << it;
        if (has) {
            EXPECT_EQ(hexOf(inv), want) << it;
        }

        // In place: inv is the operand array.
        Words inplace = xr;
        r = specialmodinv(inplace.data(), inplace.data(), m.data(), n);
        if (has) {
            EXPECT_EQ(hexOf(inplace), want) << it;
        }

        if (BN_is_zero(Xr.get())) continue;
        Words e = xr, f = m, ie(n, 0);
        LvRet re = longInverseEuclid(e.data(), n, f.data(), n, ie.data(), n);
        EXPECT_EQ(re == 0, has) << it;
        if (has) {
            EXPECT_EQ(hexOf(ie), want) << it;
        }

        Words a = xr, b = m, is(n + 1, 0);
        LvRet rs = longvInverseStein(a.data(), n, b.data(), n, is.data(), n);
        EXPECT_EQ(rs == 0, has) << it;
        if (has) {
            EXPECT_EQ(hexOf(is), want) << it;
        }

        Words ig(n, 0);
        LvRet rg = longvInverseSteinEgcd(xr.data(), n, m.data(), n, ig.data(), n);
        EXPECT_EQ(rg == 0, has) << it;
        if (has) {
            EXPECT_EQ(hexOf(ig), want) << it;
        }
    }
}

// Odd moduli take the batched binary gcd: every size up to 4096 bits, moduli
// whose top word is full, one bit or a few bits long, the values 1, 2, m - 1
// and m - 2, random values, and values sharing a factor with m (no inverse).
TEST(MpInverseTest, OddModuliAgainstBignum) {
    Rng rng(22);
    Ctx ctx(BN_CTX_new());
    const LvWordLen sizes[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 31, 32, 33, 48, 64};
    for (LvWordLen n : sizes) {
        for (int shape = 0; shape < 3; ++shape) {
            Words m = rng.words(n);
            m[0] |= 1;
            if (shape == 1) m[n - 1] = 1;
            if (shape == 2) m[n - 1] &= 0xff;
            if (m[n - 1] == 0) m[n - 1] = 1;
            if (n == 1 && m[0] < 5) m[0] = 5;
            Bn M = toBn(m);
            std::vector<Words> values;
            Words small(n, 0);
            small[0] = 1;
            values.push_back(small);
            small[0] = 2;
            values.push_back(small);
            for (LvWord k : {LvWord(1), LvWord(2)}) {
                Words v = m;
                v[0] -= k;  // m is odd and above 4: no borrow
                values.push_back(v);
            }
            for (int r = 0; r < 6; ++r) {
                Bn X = toBn(rng.words(n)), Xr(BN_new());
                BN_mod(Xr.get(), X.get(), M.get(), ctx.get());
                values.push_back(fromBn(Xr.get(), n));
            }
            // A common odd factor: m·3 and 3·y below it, when it fits.
            if (m[n - 1] < (LvWord(1) << 62)) {
                Bn M3(BN_new()), Y(BN_new()), T(BN_new());
                BN_mul_word(BN_copy(M3.get(), M.get()), 3);
                Words m3 = fromBn(M3.get(), n);
                BN_rand_range(Y.get(), M.get());
                BN_mul_word(BN_copy(T.get(), Y.get()), 3);
                Words y3 = fromBn(T.get(), n), inv(n, 7);
                EXPECT_EQ(specialmodinv(inv.data(), y3.data(), m3.data(), n), 1) << n << " " << shape;
            }
            for (size_t i = 0; i < values.size(); ++i) {
                const Words& x = values[i];
                Bn X = toBn(x), I(BN_new());
                const bool has = BN_mod_inverse(I.get(), X.get(), M.get(), ctx.get()) != nullptr;
                ERR_clear_error();
                Words inv(n, 7);
                const int r = specialmodinv(inv.data(), x.data(), m.data(), n);
                ASSERT_EQ(r == 0, has) << n << " " << shape << " " << i;
                if (has) {
                    EXPECT_EQ(hexOf(inv), hexOf(I.get())) << n << " " << shape << " " << i;
                }
            }
        }
    }
}

// The constant-time inverse (the RSA masking value's) over every modulus size
// the keys take, up to 16384 bits: the values 1, 2, m - 1, random values below
// m, short values (the masking draws' 128 to 256 bits), a value above m, and 0
// and values sharing a factor with m (no inverse: zero mask, inv zero); with
// the bit length of m and with the generous 64 n. Each against BIGNUM's
// inverse and the variable-time one, and x·inv = 1 (mod m).
TEST(MpInverseTest, ConstantTimeAgainstBignumAndVariableTime) {
    struct Case {
        const char* name;
        unsigned bits;       // of the modulus (its top bit set)
        unsigned shortBits;  // of the short values
        int randoms;
    } cases[] = {{"one word", 61, 16, 20}, {"full word", 64, 32, 20}, {"two words", 100, 64, 10},
                 {"1024", 1024, 128, 6},   {"2048", 2048, 128, 6},   {"3072", 3072, 128, 3},
                 {"4096", 4096, 192, 3},   {"8192", 8192, 256, 2},   {"16384", 16384, 256, 2}};
    Ctx ctx(BN_CTX_new());
    Rng rng(23);
    // A number of `bits` bits at most (the top one set for a modulus).
    auto draw = [&](unsigned bits, bool top) {
        Words w = rng.words((bits + 63) / 64);
        if (bits % 64) w.back() &= (LvWord(1) << (bits % 64)) - 1;
        if (top) w.back() |= LvWord(1) << ((bits - 1) % 64);
        return toBn(w);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LvWordLen n = (c.bits + 63) / 64;
        // An odd modulus divisible by 3 (so that multiples of 3 have no
        // inverse): a draw less its remainder by 3, less 3 more when even.
        Bn M = draw(c.bits, true), T(BN_new());
        BN_sub_word(M.get(), BN_mod_word(M.get(), 3));
        if (!BN_is_odd(M.get())) BN_sub_word(M.get(), 3);
        const Words m = fromBn(M.get(), n);
        std::vector<Words> values;
        auto add = [&](const BIGNUM* x) { values.push_back(fromBn(x, n)); };
        BN_one(T.get());
        add(T.get());
        BN_set_word(T.get(), 2);
        add(T.get());
        BN_sub(T.get(), M.get(), BN_value_one());
        add(T.get());
        BN_zero(T.get());
        add(T.get());
        // 2^bits - 1, above m.
        BN_zero(T.get());
        BN_set_bit(T.get(), (int)c.bits);
        BN_sub_word(T.get(), 1);
        add(T.get());
        for (int i = 0; i < c.randoms; ++i) {
            BN_mod(T.get(), draw(c.bits, false).get(), M.get(), ctx.get());
            add(T.get());
            add(draw(c.shortBits, false).get());
            // 3·y below m: gcd 3.
            BN_div_word(T.get(), 3);
            BN_mul_word(T.get(), 3);
            add(T.get());
        }
        for (size_t i = 0; i < values.size(); ++i) {
            const Words& x = values[i];
            Bn X = toBn(x), Xr(BN_new()), I(BN_new()), P(BN_new());
            BN_mod(Xr.get(), X.get(), M.get(), ctx.get());
            const bool has = BN_mod_inverse(I.get(), Xr.get(), M.get(), ctx.get()) != nullptr;
            ERR_clear_error();
            for (const unsigned bits : {c.bits, 64 * n}) {
                Words inv(n, 7), work(5 * longInverseOddCtLimbs(bits), 5);
                const LvWord ok = longInverseOddCt(inv.data(), x.data(), m.data(), n, bits, work.data());
                ASSERT_EQ(ok, has ? ~LvWord(0) : LvWord(0)) << "value " << i << " bits " << bits;
                if (!has) {
                    EXPECT_EQ(inv, Words(n, 0)) << "value " << i << " bits " << bits;
                    continue;
                }
                EXPECT_EQ(hexOf(inv), hexOf(I.get())) << "value " << i << " bits " << bits;
                BN_mod_mul(P.get(), Xr.get(), toBn(inv).get(), M.get(), ctx.get());
                EXPECT_TRUE(BN_is_one(P.get())) << "value " << i << " bits " << bits;
                Words old(n, 9);
                const Words xr = fromBn(Xr.get(), n);
                ASSERT_EQ(specialmodinv(old.data(), xr.data(), m.data(), n), 0) << "value " << i;
                EXPECT_EQ(inv, old) << "value " << i << " bits " << bits;
            }
        }
    }
}
