// LvModulus reduction data and LvZn residues in all three representations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "LvException.h"
#include "lvnumbers/lvaddmul_cpu.h"
#include "lvnumbers/lvzn.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

const char* P256 = "0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
// A 256-bit prime other than P-256 (2^256 − 189).
const char* P256B = "0xffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff43";

LvN bnToN(const BIGNUM* b) {
    std::string s = "0x" + hexOf(b);
    return LvN(s.c_str());
}

// The extra octet matters for zero: octets() is 0 there, but asOctetString writes one 0 octet. The
// returned length, not the buffer size, goes to BN_bin2bn, because the output is not padded.
Bn nToBn(const LvN& n) {
    std::vector<unsigned char> o(n.octets() + 1);
    unsigned len = n.asOctetString(o.data(), (unsigned)o.size(), false);
    return Bn(BN_bin2bn(o.data(), (int)len, nullptr));
}

// The primes come from OpenSSL's own generator and not from the seeded Rng, so they differ between
// runs and a failure here need not repeat.
Bn randomPrime(int bits) {
    Bn p(BN_new());
    BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr);
    return p;
}

}  // namespace

// The options act as bits: 0x20 asks for a special-form reduction, 0x08 for Montgomery, 0x10 for
// the RSA kind, and 0x01 shows up as factor state 1. The cases pin which one wins when several are
// set and what happens when the modulus does not suit the request.
TEST(LvModulusTest, OptionWordsChooseReductionData) {
    LvModulus p256(P256, 0x29);
    // A recognised special prime takes precedence over the Montgomery bit in the same option word,
    // so the kind stays 0.
    EXPECT_EQ(p256.getSpecialBits(), 256u);
    EXPECT_EQ(p256.getReductionKind(), 0);
    EXPECT_EQ(p256.getFactorState(), 1);
    EXPECT_EQ(p256.getSpecialMul(), &mul_fips_p256);

    // The same options on a prime without a special form fall back to Montgomery, with the kernels
    // for four 64-bit words.
    LvModulus other(P256B, 0x29);
    EXPECT_EQ(other.getSpecialBits(), 0u);
    EXPECT_EQ(other.getReductionKind(), 1);
    EXPECT_EQ(other.getMontMul(), &mul_mont4);
    EXPECT_EQ(other.getMontSqr(), &sqr_mont4);
    EXPECT_EQ(other.getFactorState(), 1);
    // The Montgomery factor is the negated inverse of the lowest word modulo 2^64, so their
    // product is -1, that is, all ones.
    EXPECT_EQ(other.words()[0] * other.getMontFactor(), ~0ull);

    LvModulus type1("0x80000000000000000000000000000000000000000000000000000000000000bd", 8);
    EXPECT_EQ(type1.getMontMul(), &mul_mont4_type1);

    // With no Montgomery bit to fall back on, an unrecognised prime gets the plain kind 0.
    LvModulus onlySpecial(P256B, 0x20);
    EXPECT_EQ(onlySpecial.getReductionKind(), 0);
    EXPECT_EQ(onlySpecial.getSpecialBits(), 0u);

    // When both the Montgomery and the RSA bit are set, Montgomery wins.
    LvModulus both(P256B, 0x18);
    EXPECT_EQ(both.getReductionKind(), 1);

    // Montgomery reduction needs an inverse of the modulus modulo 2^64, which no even number has.
    // The request is not refused: the modulus gets kind 3 and a zero factor.
    LvModulus even("1000000", 8);
    EXPECT_EQ(even.getReductionKind(), 3);
    EXPECT_EQ(even.getMontFactor(), 0u);

    // Bit 570 lies in the ninth word. That length gets the general routine, although the words
    // between top and bottom are zero just as in the type1 cases.
    LvModulus nine = LvModulus((LvN(1, 1) << 570) + 1u, 8);
    EXPECT_EQ(nine.digits(), 9u);
    EXPECT_EQ(nine.getMontMul(), &longMontgomeryMul);
    LvModulus twelve = LvModulus((LvN(1, 1) << 760) + 3u, 8);
    EXPECT_EQ(twelve.getMontMul(), &mul_mont12_type1);
    // Bits 700 and 701 fall in word 10, so the words between the lowest and the top one are no
    // longer all zero, and the general 12-word kernel replaces the type1 one.
    LvModulus twelveB = LvModulus((LvN(3, 1) << 700) + 3u + (LvN(1, 1) << 760), 8);
    EXPECT_EQ(twelveB.getMontMul(), &mul_mont12);

    LvModulus rsa(P256B, 0x10);
    EXPECT_EQ(rsa.getReductionKind(), 2);
    // A four-word modulus uses five words in the RSA kind, one more than its own length.
    EXPECT_EQ(rsa.getRsaWords(), 5u);

    // Too long for any key of the system: refused before arithmetic.
    EXPECT_THROW(LvModulus((LvN(1, 1) << 16384) + 1u, 8), LvArgumentRangeException);
    // The limit is 16384 bits: 2^16383 + 1 has exactly that many and is accepted, while 2^16384 +
    // 1 above has one more.
    EXPECT_NO_THROW(LvModulus((LvN(1, 1) << 16383) + 1u, 8));
}

// W^(2c) mod n, the Montgomery constant of both odd kinds, against BIGNUM for
// the lengths where building it by doublings is easiest to get wrong: the top
// bit at a word's end or start, all ones (a subtraction at nearly every step),
// one word, the smallest moduli and the longest accepted.
TEST(LvModulusTest, MontgomerySquareOfRMatchesBignum) {
    Ctx ctx(BN_CTX_new());
    Rng rng(77);
    // Gives an odd number of exactly the requested length: random words rounded up, cut to size,
    // then top and lowest bit forced on. For 2049 bits that is 33 words with a single bit in the
    // last.
    auto oddWithBits = [&](unsigned bits) {
        Words w = rng.words((bits + 63) / 64);
        Bn b = toBn(w);
        BN_mask_bits(b.get(), (int)bits);
        BN_set_bit(b.get(), (int)bits - 1);
        BN_set_bit(b.get(), 0);
        return LvN(("0x" + hexOf(b.get())).c_str());
    };
    struct Case {
        const char* what;
        LvN n;
    } cases[] = {
        {"three", LvN(3, 1)},
        {"one word, top bit set", LvN("0xf1ea5eed0000003d")},
        {"one word, small", LvN(0x10001, 1)},
        {"all ones, 2048 bits", (LvN(1, 1) << 2048) - 1u},
        {"2048 bits", oddWithBits(2048)},
        {"2047 bits", oddWithBits(2047)},
        {"top word holds one bit", oddWithBits(2049)},
        {"1025 bits, all ones", (LvN(1, 1) << 1025) - 1u},
        {"3072 bits", oddWithBits(3072)},
        {"16383 bits", oddWithBits(16383)},
        {"16384 bits", oddWithBits(16384)},
    };
    for (const Case& cs : cases) {
        const unsigned c = cs.n.digits();
        Bn M = nToBn(cs.n), R2(BN_new()), Rr(BN_new());
        // With W = 2^64, W^(2c) is 2^(128c); a 2048-bit modulus has c = 32, so bit 4096 is set
        // before reducing.
        BN_set_bit(R2.get(), (int)(128 * c));
        BN_mod(R2.get(), R2.get(), M.get(), ctx.get());
        for (unsigned long options : {0x08ul, 0x10ul}) {
            const LvModulus m(cs.n, options);
            // This has to be an ASSERT, because the next line reads c words from the constant and
            // would run past a shorter one.
            ASSERT_EQ(m.getMontR2().count(), c) << cs.what;
            const Words got(m.getMontR2().getWords(), m.getMontR2().getWords() + c);
            EXPECT_EQ(BN_cmp(toBn(got).get(), R2.get()), 0) << cs.what << " options " << options;
            // A product through the whole kind, which also uses the R powers.
            Words xw = rng.words(c), yw = rng.words(c);
            // The random operands have as many words as the modulus and may exceed it, so the
            // constructor has to reduce them as BN_mod_mul does.
            LvZn x(xw.data(), c, m), y(yw.data(), c, m);
            BN_mod_mul(Rr.get(), toBn(xw).get(), toBn(yw).get(), M.get(), ctx.get());
            EXPECT_TRUE((x * y).asLvN() == bnToN(Rr.get())) << cs.what << " options " << options;
            // Exponentiation runs in the plain Montgomery form, from R and R^2.
            const Bn E = toBn(Words{0x10001});
            BN_mod_exp(Rr.get(), toBn(xw).get(), E.get(), M.get(), ctx.get());
            EXPECT_TRUE((x ^ LvN(0x10001, 1)).asLvN() == bnToN(Rr.get())) << cs.what << " options " << options;
        }
    }
}

TEST(LvModulusTest, FactorisationAndRsaData) {
    Bn P = randomPrime(256), Q = randomPrime(256), N(BN_new()), C(BN_new());
    Ctx ctx(BN_CTX_new());
    BN_mul(N.get(), P.get(), Q.get(), ctx.get());
    // C is the inverse of q modulo p, the CRT coefficient that setRsaData takes with p and q in
    // this order.
    BN_mod_inverse(C.get(), Q.get(), P.get(), ctx.get());
    LvModulus p(bnToN(P.get()), 9), q(bnToN(Q.get()), 9);
    LvModulus n(bnToN(N.get()), 8);

    LvModulus m(n);
    // p is odd, so p + 3 is even and cannot divide the odd n. A non-divisor is ignored silently,
    // whereas zero throws.
    m.setFactorization(LvN(3, 1) + p);  // not a divisor: nothing changes
    EXPECT_EQ(m.getFactorState(), 0);
    EXPECT_EQ(m.getFactorCount(), 0u);
    EXPECT_THROW(m.setFactorization(LvN()), LvDivByZeroException);

    m.setRsaData(p, q, bnToN(C.get()));
    EXPECT_EQ(m.getFactorState() & 0xE, 0xE);
    EXPECT_EQ(m.getFactorCount(), 2u);
    EXPECT_TRUE(m.getFactors()[0] == p);
    EXPECT_TRUE(m.getFactors()[1] == q);
    EXPECT_EQ(m.getFactorExponents()[1], 1);
    // Adding RSA data moves a modulus built for Montgomery to kind 2. The stored p also becomes
    // kind 2 with factor state 0, though the p passed in was built with option bits 9, so it is
    // not a plain copy of the argument.
    EXPECT_EQ(m.getReductionKind(), 2);
    EXPECT_EQ(m.getRsaP()->getReductionKind(), 2);
    EXPECT_EQ(m.getRsaP()->getFactorState(), 0);

    // q that is not n/p: the factorisation is kept, the CRT data are not.
    LvModulus bad(n);
    bad.setRsaData(p, p, bnToN(C.get()));
    EXPECT_FALSE(bad.hasRsaData());
    EXPECT_EQ(bad.getRsaP(), nullptr);

    // A copy owns its own p and q.
    LvModulus* src = new LvModulus(m);
    LvModulus copy(*src);
    delete src;
    ASSERT_TRUE(copy.hasRsaData());
    EXPECT_TRUE(*copy.getRsaQ() == q);
    LvZn x(LvN("123456789"), copy);
    // The power 2^100 is computed with RSA data, with no factorisation and with prime factors
    // alone; the three routes must agree on the residue.
    LvZn y = x ^ (LvN(1, 1) << 100);
    LvModulus plain(n);
    LvZn xp(LvN("123456789"), plain);
    EXPECT_TRUE((xp ^ (LvN(1, 1) << 100)).asLvN() == y.asLvN());
    // A prime factorisation without RSA data: the general CRT gives the same power.
    LvModulus factored(n);
    factored.setPrimeFactorization(p);
    ASSERT_EQ(factored.getFactorState() & 0x6, 0x6);
    EXPECT_FALSE(factored.hasRsaData());
    LvZn xf(LvN("123456789"), factored);
    EXPECT_TRUE((xf ^ (LvN(1, 1) << 100)).asLvN() == y.asLvN());
    LvModulus assigned;
    assigned = copy;
    LvModulus& alias = assigned;
    // An assignment that released its own p and q before copying from the right side would lose
    // them here.
    assigned = alias;  // self-assignment leaves it unchanged
    EXPECT_TRUE(assigned.hasRsaData());
}

TEST(LvZnTest, IntsTextAndComparisons) {
    LvModulus seven("7", 0), ten("10", 8);
    // Negative ints become the least non-negative residue: -7 gives 0 modulo 7 and 3 modulo 10.
    EXPECT_TRUE(LvZn(-7, seven) == 0);
    EXPECT_TRUE(LvZn(-7, ten).asLvN() == 3u);
    // This is the smallest int, whose negation does not fit in an int. Since 2^31 is 2 modulo 7,
    // the residue is 7 - 2 = 5.
    EXPECT_TRUE(LvZn(-2147483647 - 1, seven).asLvN() == (unsigned)(7 - 2147483648u % 7));
    LvModulus p(P256B, 8);
    EXPECT_TRUE(LvZn("-1", p).asLvN() == LvN(p) - 1u);
    EXPECT_TRUE(LvZn("-0", p) == 0);
    LvZn five(5, seven);
    EXPECT_STREQ((const char*)LvConvASCII(five), "5 mod (7)");
    LvZn none;
    // A residue without a modulus cannot take a value. One built on a zero modulus can exist but
    // throws the same on assignment, while constructing it with a value throws the division error
    // instead.
    EXPECT_THROW(none = 3, LvNotInitException);
    LvModulus zero;
    LvZn zz(zero);
    EXPECT_THROW(zz = 3, LvNotInitException);
    EXPECT_THROW(LvZn(5, zero), LvDivByZeroException);
}

TEST(LvZnTest, RepresentationsAgreeWithBignum) {
    Ctx ctx(BN_CTX_new());
    Bn P = randomPrime(300);
    Bn Pc = randomPrime(512), Qc = randomPrime(512), N(BN_new());
    BN_mul(N.get(), Pc.get(), Qc.get(), ctx.get());
    struct Mod {
        const char* what;
        LvModulus m;
    } mods[] = {{"plain", LvModulus(bnToN(N.get()), 0)},
                {"montgomery", LvModulus(bnToN(N.get()), 8)},
                {"rsa kind", LvModulus(bnToN(N.get()), 0x10)},
                {"rsa kind, top word partly used", LvModulus(bnToN(P.get()), 0x10)},
                {"rsa kind, one word", LvModulus(LvN("0xf1ea5eed0000003d"), 0x10)},
                {"special P-256", LvModulus(P256, 0x29)},
                {"montgomery 5 words", LvModulus(bnToN(P.get()), 9)},
                {"even", LvModulus(bnToN(N.get()) * 2u, 8)}};
    Rng rng(50);
    for (auto& md : mods) {
        Bn M = nToBn(md.m);
        LvZn one(1, md.m), zero(md.m);
        // In Montgomery form the stored words of 1 are not the integer 1, so comparison with an
        // int must respect the representation.
        EXPECT_TRUE(one == 1) << md.what;
        EXPECT_FALSE(one == 0) << md.what;
        EXPECT_TRUE(zero == 0) << md.what;
        EXPECT_FALSE(zero == 1) << md.what;
        for (int it = 0; it < 12; ++it) {
            // x gets one word more than the modulus, so its construction must do a real reduction;
            // y has the same length but may still be larger than the modulus.
            Words xw = rng.words(md.m.digits() + 1), yw = rng.words(md.m.digits());
            Bn X = toBn(xw), Y = toBn(yw), R(BN_new()), T(BN_new());
            LvZn x(xw.data(), (unsigned)xw.size(), md.m), y(yw.data(), (unsigned)yw.size(), md.m);
            BN_mod(R.get(), X.get(), M.get(), ctx.get());
            EXPECT_TRUE(x.asLvN() == bnToN(R.get())) << md.what;
            BN_mod_add(R.get(), X.get(), Y.get(), M.get(), ctx.get());
            EXPECT_TRUE((x + y).asLvN() == bnToN(R.get())) << md.what;
            BN_mod_sub(R.get(), X.get(), Y.get(), M.get(), ctx.get());
            EXPECT_TRUE((x - y).asLvN() == bnToN(R.get())) << md.what;
            BN_mod_mul(R.get(), X.get(), Y.get(), M.get(), ctx.get());
            EXPECT_TRUE((x * y).asLvN() == bnToN(R.get())) << md.what;
            BN_mod_sqr(R.get(), X.get(), M.get(), ctx.get());
            EXPECT_TRUE((x * x).asLvN() == bnToN(R.get())) << md.what;
            LvZn inc(x);
            ++inc;
            --inc;
            EXPECT_TRUE(inc.asLvN() == x.asLvN()) << md.what;
            // Exponents of 32 and 33 bits and a full-size one.
            for (unsigned bits : {32u, 33u, 300u}) {
                Words ew = rng.words((bits + 63) / 64);
                Bn E = toBn(ew);
                // Masking and then setting the top bit fixes the exponent's length exactly; 32
                // bits is the longest that fits an unsigned int, and 33 the first that does not.
                BN_mask_bits(E.get(), (int)bits);
                BN_set_bit(E.get(), (int)bits - 1);
                BN_mod_exp(R.get(), X.get(), E.get(), M.get(), ctx.get());
                EXPECT_TRUE((x ^ bnToN(E.get())).asLvN() == bnToN(R.get())) << md.what << bits;
            }
            // BN_mod_inverse returns null when Y shares a factor with the modulus, as an even Y
            // does with the even one; division is compared only where an inverse exists.
            if (BN_mod_inverse(T.get(), Y.get(), M.get(), ctx.get())) {
                BN_mod_mul(R.get(), X.get(), T.get(), M.get(), ctx.get());
                EXPECT_TRUE((x / y).asLvN() == bnToN(R.get())) << md.what;
            }
        }
        EXPECT_TRUE((LvZn(7, md.m) ^ LvN()) == 1) << md.what;
        EXPECT_TRUE((LvZn(7, md.m) ^ 0u) == 1) << md.what;
    }
}

TEST(LvZnTest, DivisionErrors) {
    LvModulus nine("9", 8), seven("7", 0);
    LvZn z(0, seven), one(1, seven), zero(0, seven);
    // Zero over zero is 0 for residues too, in line with LvN, while a nonzero numerator throws.
    EXPECT_TRUE((z / zero) == 0);
    EXPECT_THROW(one / zero, LvDivByZeroException);
    // 3 shares a factor with 9 and has no inverse, which raises a different exception from
    // division by zero. 2 has the inverse 5, since 2 * 5 = 10 is 1 modulo 9.
    EXPECT_THROW(LvZn(1, nine) / LvZn(3, nine), LvInvException);
    EXPECT_TRUE((LvZn(1, nine) / LvZn(2, nine)).asLvN() == 5u);
}

TEST(LvZnTest, CrtAndSquareRoots) {
    LvModulus three("3", 0), five("5", 0), seven("7", 0), thirteen("13", 0);
    LvZn single(4, seven);
    EXPECT_TRUE(crt(&single, 1) == 4u);
    LvZn pair[2] = {LvZn(2, three), LvZn(3, five)};
    // 8 is the one value below 3 * 5 = 15 that leaves 2 modulo 3 and 3 modulo 5.
    EXPECT_TRUE(crt(pair, 2) == 8u);
    EXPECT_TRUE(sqrt(LvZn(4, seven)).asLvN() == 2u);
    // Each nonzero square has two roots, and the result need not be the smaller: 11 * 11 = 121 = 9
    // * 13 + 4, though 2 is a root as well.
    EXPECT_TRUE(sqrt(LvZn(4, thirteen)).asLvN() == 11u);
    EXPECT_TRUE(sqrt(LvZn(0, thirteen)) == 0);
    // Non-residues end in an exception for both kinds of prime.
    EXPECT_THROW(sqrt(LvZn(3, seven)), LvArgumentRangeException);
    EXPECT_THROW(sqrt(LvZn(2, thirteen)), LvArgumentRangeException);

    // Square roots modulo a prime ≡ 1 (mod 4) with a large power of two in p − 1.
    Ctx ctx(BN_CTX_new());
    // p - 1 is 2^96 times an odd number, so the root search has to work through a long chain of
    // powers of two.
    LvModulus p224("0xffffffffffffffffffffffffffffffff000000000000000000000001", 0x29);
    Rng rng(51);
    for (int it = 0; it < 10; ++it) {
        Words w = rng.words(4);
        LvZn x(w.data(), 4, p224);
        LvZn sq = x * x;
        LvZn r = sqrt(sq);
        // The squares are compared because sqrt may return either x or its negative.
        EXPECT_TRUE((r * r).asLvN() == sq.asLvN());
    }
}

// Exponents of one word (the RSA public ones among them) on Montgomery moduli of
// every length the unrolled kernels cover, with all-ones, top-bit-only and random
// moduli and bases at the edges, on the portable and the processor-specific path.
TEST(LvZnTest, SmallExponentsAtKernelLengths) {
    Ctx ctx(BN_CTX_new());
    Rng rng(52);
    // The flag is global to the process, so its value is kept here and put back after each
    // computation, before the expectation runs; otherwise later tests would run on the wrong path.
    const bool saved = lvcpu::hasMulxAdx;
    const unsigned int exponents[] = {0u, 1u, 2u, 3u, 17u, 65537u, 0x80000000u, 0xFFFFFFFFu};
    for (const size_t n : {3u, 5u, 16u, 24u, 32u, 33u, 48u, 64u}) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            Words mw = rng.words(n);
            if (pattern == 0) mw = Words(n, ~(LvWord)0);
            if (pattern == 1) {
                mw = Words(n, 0);
                mw[n - 1] = (LvWord)1 << 63;
            }
            // Montgomery needs an odd modulus. This turns the top-bit-only pattern into 2^(64n-1)
            // + 1 and leaves the all-ones one unchanged.
            mw[0] |= 1;
            Bn M = toBn(mw), Mm1(BN_dup(M.get()));
            BN_sub_word(Mm1.get(), 1);
            const LvModulus m(bnToN(M.get()), LV_MODULUS_MONTGOMERY);
            const Words xr = rng.words(n);
            Bn X = toBn(xr);
            BN_mod(X.get(), X.get(), M.get(), ctx.get());
            Bn Z(BN_new());
            BN_zero(Z.get());
            // The array only borrows its pointers: BN_value_one is a static constant that must not
            // be freed, and the others stay owned by X, Mm1 and Z. M - 1 acts as -1, so its powers
            // alternate between 1 and M - 1.
            const BIGNUM* bases[] = {X.get(), Mm1.get(), BN_value_one(), Z.get()};
            for (const BIGNUM* B : bases) {
                for (const unsigned int e : exponents) {
                    Bn E(BN_new()), R(BN_new());
                    BN_set_word(E.get(), e);
                    BN_mod_exp(R.get(), B, E.get(), M.get(), ctx.get());
                    for (int path = 0; path < 2; ++path) {
                        // Path 0 forces the portable code; path 1 uses whatever the processor
                        // offered at the start. Where the feature is absent, both rounds run the
                        // portable code, as it must never be switched on without support.
                        lvcpu::hasMulxAdx = path ? saved : false;
                        LvZn z(bnToN(B), m);
                        z ^= e;
                        const bool same = z.asLvN() == bnToN(R.get());
                        lvcpu::hasMulxAdx = saved;
                        EXPECT_TRUE(same) << n << " pattern " << pattern << " e " << e << " path " << path;
                    }
                }
            }
        }
    }
}
