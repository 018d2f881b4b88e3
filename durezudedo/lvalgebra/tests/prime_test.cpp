// Primality: Rabin-Miller, the sieved searches, roots of prime order and the
// Jacobi-sums proof, against known primes and pseudoprimes and against
// libcrypto's BN_check_prime on random numbers.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "LvException.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "lvprime/lvprime.h"

namespace {

// Reads decimal digits as well as the 0x form of P256 and P384, so one table can hold both kinds
// of number as strings.
LvN dec(const char* s) { return LvN(s); }


// The caller owns the returned BIGNUM and has to free it, as bnPrime does. The spare octet keeps
// the buffer non-empty for any x, and only the n octets actually written are passed on.
BIGNUM* toBn(const LvN& x) {
    std::vector<unsigned char> o(x.octets() + 1);
    const unsigned int n = x.asOctetString(o.data(), (unsigned int)o.size(), false);
    return BN_bin2bn(o.data(), (int)n, nullptr);
}

// BN_check_prime returns 1 for a probable prime, 0 for a composite and -1 on error, so a libcrypto
// failure reads here as "not prime".
bool bnPrime(const LvN& x) {
    BIGNUM* b = toBn(x);
    BN_CTX* ctx = BN_CTX_new();
    const int r = BN_check_prime(b, ctx, nullptr);
    BN_CTX_free(ctx);
    BN_free(b);
    return r == 1;
}

// Each instance starts from the same fixed seed, so the draws of one test do not depend on which
// tests ran before it. Within a test the order of draws matters: an extra draw shifts the later
// inputs.
struct SeededRbg {
    LvRbgHashIso18031 rbg;
    SeededRbg() {
        static const LvOctet seed[32] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                         17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        rbg.init(seed, sizeof seed);
    }
};

// Well-known primes and composites that defeat weaker tests.
const char* const P256 = "0xffffffff00000001000000000000000000000000ffffffffffffffffffffffff";
const char* const P384 =
    "0xfffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffff0000000000000000ffffffff";

}  // namespace

TEST(PrimeRabinMiller, SmallNumbersAndBaseRules) {
    struct Case {
        unsigned int n;
        std::vector<unsigned int> bases;
        bool expected;
    } cases[] = {
        {0, {2}, false}, {1, {2}, false}, {4, {2}, false}, {9, {2}, false}, {12, {2}, false},
        {2, {2}, true},  {3, {2}, true},  {5, {2}, true},  {7, {2}, true},  {11, {2}, true},
        {15, {5}, false},       // gcd step finds the factor 5
        {13, {13, 26}, true},   // both bases are multiples of n: skipped
        {2047, {2}, true},      // 23 * 89, a strong pseudoprime to base 2
        {2047, {3}, false},
        {3215031751u, {2, 3, 5, 7}, true},  // strong pseudoprime to the first four primes
        {3215031751u, {11}, false},
    };
    // True means only that no base refuted n. 2047 passes base 2 because 2^11 = 2048 = 1 mod 2047
    // and 2046 = 2 * 1023 with 1023 = 11 * 93, so 2^1023 = 1. For 13 no base is left to refute it,
    // which also gives true.
    for (const Case& c : cases) {
        std::vector<LvN> b;
        for (unsigned int x : c.bases) b.emplace_back(x, 1);
        EXPECT_EQ(rabinMillerTest(LvN(c.n, 1), b.data(), (unsigned int)b.size()), c.expected) << c.n;
    }
}

TEST(PrimeRabinMiller, IterationCountsAndCarmichael) {
    // The count drops as the bit length grows; 255/256 and 511/512 pin both sides of a step.
    EXPECT_EQ(lvRabinMillerIterations(255), 50u);
    EXPECT_EQ(lvRabinMillerIterations(256), 16u);
    EXPECT_EQ(lvRabinMillerIterations(511), 16u);
    EXPECT_EQ(lvRabinMillerIterations(512), 7u);
    EXPECT_EQ(lvRabinMillerIterations(1024), 5u);
    // 561 = 3 * 11 * 17 satisfies a^560 = 1 for every base coprime to it. The strong test still
    // refutes it: with base 2, 2^140 = 67 and 2^280 = 1 mod 561, a square root of 1 other than 1
    // and -1.
    EXPECT_FALSE(isStrongPseudoPrime(LvN(561, 1), nullptr));
    EXPECT_FALSE(isStrongPseudoPrime(LvN(0, 1), nullptr));
    EXPECT_TRUE(isStrongPseudoPrime(dec(P256), nullptr));
    SeededRbg r;
    EXPECT_TRUE(isStrongPseudoPrime(LvN(2, 1), &r.rbg));
    EXPECT_FALSE(isStrongPseudoPrime(LvN(3215031751u, 1), &r.rbg));
    // A strong pseudoprime to bases 2..37 (Arnault's style numbers are
    // caught by random bases): 3825123056546413051.
    EXPECT_FALSE(isStrongPseudoPrime(dec("3825123056546413051"), &r.rbg));
}

TEST(PrimeSearch, TableAndSieve) {
    SeededRbg r;
    struct Case {
        const char* n;
        const char* next;
    } cases[] = {
        {"0", "2"}, {"1", "2"}, {"2", "3"}, {"7", "11"}, {"1000", "1009"},
        {"18446744073709551616", "18446744073709551629"},  // 2^64 + 13
    };
    // The result lies strictly above the start, even when the start is prime: 2 gives 3 and 7
    // gives 11.
    for (const Case& c : cases) {
        EXPECT_EQ(nextPrime(dec(c.n)), dec(c.next)) << c.n;
        EXPECT_EQ(nextStrongPseudoPrime(dec(c.n), &r.rbg), dec(c.next)) << c.n;
        EXPECT_EQ(nextStrongPseudoPrime(dec(c.n), nullptr), dec(c.next)) << c.n;
    }
}

TEST(PrimeSearch, AgreesWithLibcryptoOnRandomStarts) {
    SeededRbg r;
    for (unsigned int bits : {40u, 100u, 300u}) {
        LvN start;
        start.random(bits, &r.rbg);
        const LvN p = nextStrongPseudoPrime(start, &r.rbg);
        EXPECT_TRUE(bnPrime(p));
        // Walks the gap so that a skipped prime is noticed too. It begins at start + 1 because the
        // search excludes the start itself.
        for (LvN x = start + 1u; x < p; x += 1u) ASSERT_FALSE(bnPrime(x)) << bits;
    }
}

TEST(PrimeRoots, ElementsOfPrimeOrder) {
    // 4 = 2^((23 - 1) / 11), and 4^11 = 2^22 = 1 mod 23. Ten elements have order 11, so this
    // equality also pins which one is chosen.
    EXPECT_EQ(rootOfPrimeDegree(LvN(23, 1), LvN(11, 1)), LvN(4, 1));
    // Order 4 mod 13: r^4 = 1 and r^2 != 1.
    const LvN r = rootOfPrimePowerDegree(LvN(13, 1), LvN(2, 1), 2);
    // 12 is -1 mod 13, which makes the order exactly 4. Both 5 and 8 satisfy this, so either root
    // is accepted.
    EXPECT_EQ(((r * r) % 13u), LvN(12, 1));
    EXPECT_THROW(rootOfPrimeDegree(LvN(23, 1), LvN(0, 1)), LvDivByZeroException);
    EXPECT_THROW(rootOfPrimeDegree(LvN(0, 1), LvN(11, 1)), LvRevException);
}

TEST(PrimeJacobiSums, CyclotomicPolynomials) {
    // Coefficients run from the constant term upwards and the return value is the degree. The
    // array is not cleared between calls: c[3], which is 1 after order 9, must read 0 after order
    // 12.
    int c[40] = {};
    EXPECT_EQ(cyclopol(c, 9), 6u);
    EXPECT_EQ(std::vector<int>(c, c + 7), (std::vector<int>{1, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(cyclopol(c, 6), 2u);
    EXPECT_EQ(std::vector<int>(c, c + 3), (std::vector<int>{1, -1, 1}));
    EXPECT_EQ(cyclopol(c, 12), 4u);
    EXPECT_EQ(std::vector<int>(c, c + 5), (std::vector<int>{1, 0, -1, 0, 1}));
}

TEST(PrimeJacobiSums, RootsOfUnityAndSums) {
    const LvN n(101, 1);
    const LvCyclotomicExtension ext8(8, 2, n);
    // The result here is the exponent plus one, leaving 0 for an element that is no root of unity:
    // 1 = ζ^0 gives 1 and ζ gives 2.
    EXPECT_EQ(rootOfUnityJS(LvCyclotomicRing(1, ext8), 2, 8), 1);
    int zeta[2] = {0, 1};
    const LvCyclotomicRing z(zeta, 2, ext8);
    EXPECT_EQ(rootOfUnityJS(z, 2, 8), 2);
    EXPECT_EQ(rootOfUnityJS(LvCyclotomicRing(ext8), 2, 8), 0);
    // This method returns the exponent itself, with 1 = ζ^8 reported as 8 and not 0. Since ζ^4 =
    // -1, ζ^5 is stored as -ζ, so negated powers must be recognised as well.
    EXPECT_EQ(z.rootOfUnity(), 1u);
    EXPECT_EQ((z ^ 5u).rootOfUnity(), 5u);
    EXPECT_EQ((z ^ 8u).rootOfUnity(), 8u);

    // 7 - 1 = 2 * 3, so 2 and 3 each have a prime power and a table, while 5 does not divide 6 and
    // yields 0 and a null pointer.
    const LvQJacobiSums js(7);
    EXPECT_EQ(js.getPK(2), 2);
    EXPECT_EQ(js.getPK(3), 3);
    EXPECT_EQ(js.getK(3), 1);
    EXPECT_EQ(js.getK(5), 0);
    EXPECT_EQ(js.getJ(5), nullptr);
    // J(p, q) has q - 2 terms.
    int sum = 0;
    // The three entries belong to the exponents 0 to 2 of a cube root of unity, and together they
    // count the 7 - 2 = 5 terms.
    for (int i = 0; i < 3; ++i) sum += js.getJ(3)[i];
    EXPECT_EQ(sum, 5);
    // Both objects are destroyed at the end of the test, so copying must not lead to one table
    // being freed twice.
    const LvQJacobiSums copy = js;
    EXPECT_EQ(copy.getJ(3)[0], js.getJ(3)[0]);
}

TEST(PrimeJacobiSums, KnownPrimesAndComposites) {
    struct Case {
        const char* n;
        bool prime;
    } cases[] = {
        {"0", false}, {"1", false}, {"4", false}, {"6", false}, {"8", false}, {"9", false}, {"10", false},
        {"12", false}, {"2", true}, {"3", true}, {"5", true}, {"7", true}, {"11", true}, {"13", true},
        {"17", true}, {"15", false}, {"21", false}, {"25", false},
        {"561", false}, {"1105", false}, {"41041", false}, {"3215031751", false},
        {"131071", true}, {"131101", true},  // 17 and 18 bits
        {"3825123056546413051", false}, {"18446744073709551629", true},
        {"2305843009213693951", true},  // 2^61 - 1
        {P256, true}, {P384, true},
        // p * q with p, q near 2^64
        {"340282366920938463463374607431768211457", false},  // 2^128 + 1 (Fermat F7, composite)
    };
    // isPrime takes no bases or generator, and must reject 3215031751, which passes the strong
    // test for 2, 3, 5 and 7.
    for (const Case& c : cases) EXPECT_EQ(isPrime(dec(c.n)), c.prime) << c.n;
}

TEST(PrimeJacobiSums, AgreesWithLibcryptoOnRandomOddNumbers) {
    SeededRbg r;
    for (unsigned int bits : {20u, 40u, 64u, 90u, 130u}) {
        for (int i = 0; i < 40; ++i) {
            LvN x;
            x.random(bits, &r.rbg);
            // Adding 1 to an even number only sets its lowest bit, so the bit length stays the
            // same.
            if (x.isEven()) x += 1u;
            ASSERT_EQ(isPrime(x), bnPrime(x)) << (const char*)(LvConvASCII)x;
        }
    }
    // Proven primes of growing size.
    for (unsigned int bits : {200u, 512u}) {
        LvN x;
        x.random(bits, &r.rbg);
        const LvN p = nextStrongPseudoPrime(x, &r.rbg);
        EXPECT_TRUE(isPrime(p)) << bits;
        // The product of two neighbouring primes is a composite without small factors, about twice
        // as long as p, so trial division alone cannot settle it.
        EXPECT_FALSE(isPrime(p * nextStrongPseudoPrime(p, &r.rbg))) << bits;
    }
}
