// The special-prime reductions and their product routines against libcrypto
// (BN_mod and the BN_nist_mod_* routines) and against the generic division: corner
// values, products of values next to p, every pattern of all-zero and all-one limbs
// (which drives the signed carry of the term sums to both ends), random full-width
// buffers, and the words each reduction clears or leaves alone.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "lvnumbers/lvmulfixed.h"
#include "lvnumbers/lvspecial.h"
#include "mp_testutil.h"

using namespace mptest;

namespace {

typedef void (*Reduction)(LvWord* t);
typedef int (*NistMod)(BIGNUM* r, const BIGNUM* a, const BIGNUM* p, BN_CTX* ctx);

struct Prime {
    const char* name;
    const LvWord* words;
    unsigned c;
    Reduction reduce;
    LvSpecialMul mul;
    LvSpecialSqr sqr;
    NistMod nist;       // libcrypto's own fast reduction, where it has one
    unsigned readWords; // the words of the 2c-word buffer the reduction reads
};

const Prime kPrimes[] = {
    {"secp160r1", SECG_P160, 3, reduction_secg_p160, mul_secg_p160, sqr_secg_p160, nullptr, 5},
    {"P-192", FIPS_P192, 3, reduction_fips_p192, mul_fips_p192, sqr_fips_p192, BN_nist_mod_192, 6},
    {"P-224", FIPS_P224, 4, reduction_fips_p224, mul_fips_p224, sqr_fips_p224, BN_nist_mod_224, 7},
    {"P-256", FIPS_P256, 4, reduction_fips_p256, mul_fips_p256, sqr_fips_p256, BN_nist_mod_256, 8},
    {"P-384", FIPS_P384, 6, reduction_fips_p384, mul_fips_p384, sqr_fips_p384, BN_nist_mod_384, 12},
    {"P-521", FIPS_P521, 9, reduction_fips_p521, mul_fips_p521, sqr_fips_p521, BN_nist_mod_521, 18},
    {"p544", FFT_P544, 9, reduction_fft_p544, mul_fft_p544, sqr_fft_p544, nullptr, 18},
    {"p1088", FFT_P1088, 17, reduction_fft_p1088, mul_fft_p1088, sqr_fft_p1088, nullptr, 34},
};

class SpecialPrimeChecker {
public:
    explicit SpecialPrimeChecker(const Prime& p)
        : p_(p), pw_(p.words, p.words + p.c), P_(toBn(pw_)), ctx_(BN_CTX_new()) {}

    const Words& prime() const { return pw_; }

    // t mod p by BN_mod over the words the reduction reads.
    std::string expected(const Words& t) const {
        Bn T = toBn(t.data(), p_.readWords), R(BN_new());
        BN_mod(R.get(), T.get(), P_.get(), ctx_.get());
        return hexOf(R.get());
    }

    // Reduces a copy of t (2c words) and checks the residue against BN_mod, the
    // generic division and, for t < p², libcrypto's NIST routine.
    void checkReduction(const Words& t, const std::string& what) const {
        ASSERT_EQ(t.size(), 2 * p_.c);
        Words r = t;
        p_.reduce(r.data());
        const Words low(r.begin(), r.begin() + p_.c);
        const std::string want = expected(t);
        EXPECT_EQ(hexOf(low), want) << p_.name << " " << what << " t=" << hexOf(t);
        Words g(t.begin(), t.begin() + p_.readWords);
        longvModClassical(g.data(), (LvWordLen)g.size(), pw_.data(), p_.c);
        EXPECT_EQ(hexOf(Words(g.begin(), g.begin() + p_.c)), want) << p_.name << " " << what;
        if (p_.nist && belowSquare(t)) {
            Bn T = toBn(t), R(BN_new());
            ASSERT_EQ(p_.nist(R.get(), T.get(), P_.get(), ctx_.get()), 1);
            EXPECT_EQ(hexOf(R.get()), want) << p_.name << " " << what << " (BN_nist_mod)";
        }
    }

    // a·b and a² through the product routines against BN_mod_mul.
    void checkProducts(const Words& a, const Words& b, const std::string& what) const {
        Bn A = toBn(a), B = toBn(b), R(BN_new());
        Words r(2 * p_.c, 0x5A5A5A5A5A5A5A5Aull);
        BN_mod_mul(R.get(), A.get(), B.get(), P_.get(), ctx_.get());
        p_.mul(r.data(), a.data(), b.data());
        EXPECT_EQ(hexOf(Words(r.begin(), r.begin() + p_.c)), hexOf(R.get())) << p_.name << " mul " << what;
        BN_mod_mul(R.get(), A.get(), A.get(), P_.get(), ctx_.get());
        std::fill(r.begin(), r.end(), 0xA5A5A5A5A5A5A5A5ull);
        p_.sqr(r.data(), a.data());
        EXPECT_EQ(hexOf(Words(r.begin(), r.begin() + p_.c)), hexOf(R.get())) << p_.name << " sqr " << what;
    }

    // p − d, or d itself when negative offsets are not wanted.
    Words minus(LvWord d) const {
        Bn D(BN_new()), R(BN_new());
        BN_set_word(D.get(), d);
        BN_sub(R.get(), P_.get(), D.get());
        return fromBn(R.get(), p_.c);
    }

    // k·p + d (d may be negative), as 2c words; empty when outside [0, 2^(64·read)).
    Words multiplePlus(unsigned k, long d) const {
        Bn R(BN_new()), D(BN_new());
        BN_copy(R.get(), P_.get());
        BN_mul_word(R.get(), k);
        BN_set_word(D.get(), (BN_ULONG)(d < 0 ? -d : d));
        if (d < 0)
            BN_sub(R.get(), R.get(), D.get());
        else
            BN_add(R.get(), R.get(), D.get());
        if (BN_is_negative(R.get()) || BN_num_bits(R.get()) > 64 * (int)p_.readWords) return Words();
        return fromBn(R.get(), 2 * p_.c);
    }

private:
    bool belowSquare(const Words& t) const {
        Bn T = toBn(t), S(BN_new());
        BN_sqr(S.get(), P_.get(), ctx_.get());
        return BN_cmp(T.get(), S.get()) < 0;
    }

    const Prime& p_;
    Words pw_;
    Bn P_;
    Ctx ctx_;
};

// Products of the values a caller can give: 0, 1, 2, p − 1, p − 2, values just
// above powers of two and random values below p.
TEST(MpSpecialPrimesTest, ProductsOfCornerAndRandomValues) {
    Rng rng(71);
    for (const Prime& p : kPrimes) {
        SpecialPrimeChecker chk(p);
        std::vector<Words> vals{Words(p.c, 0), chk.minus(1), chk.minus(2)};
        for (LvWord small : {1, 2, 3}) {
            Words w(p.c, 0);
            w[0] = small;
            vals.push_back(w);
        }
        for (unsigned i = 0; i < p.c; ++i) {  // 2^(64i) and 2^(64i) − 1 ("carries at every word")
            Words w(p.c, 0);
            w[i] = 1;
            vals.push_back(w);
            Words m(p.c, 0);
            for (unsigned j = 0; j < i; ++j) m[j] = ~(LvWord)0;
            if (i) vals.push_back(m);
        }
        Bn P = toBn(chk.prime());
        for (int i = 0; i < 40; ++i) {
            Bn X = toBn(rng.words(p.c)), R(BN_new());
            Ctx ctx(BN_CTX_new());
            BN_mod(R.get(), X.get(), P.get(), ctx.get());
            vals.push_back(fromBn(R.get(), p.c));
        }
        for (size_t i = 0; i < vals.size(); ++i)
            for (size_t j = i; j < vals.size(); j += 1 + (j % 5)) chk.checkProducts(vals[i], vals[j], std::to_string(i) + "," + std::to_string(j));
        // (p − 1)² ≡ 1 and 0·x = 0.
        Words r(2 * p.c), one(p.c, 0);
        one[0] = 1;
        const Words pm1 = chk.minus(1);
        p.mul(r.data(), pm1.data(), pm1.data());
        EXPECT_EQ(Words(r.begin(), r.begin() + p.c), one) << p.name;
        p.sqr(r.data(), pm1.data());
        EXPECT_EQ(Words(r.begin(), r.begin() + p.c), one) << p.name;
    }
}

// Buffers next to multiples of p, (p − 1)² and the largest values the reduction
// reads, against BN_mod and the generic division.
TEST(MpSpecialPrimesTest, ReductionNearMultiplesOfP) {
    for (const Prime& p : kPrimes) {
        SpecialPrimeChecker chk(p);
        for (unsigned k : {0u, 1u, 2u, 3u, 7u, 1000u, 0xFFFFFFFFu})
            for (long d : {-2L, -1L, 0L, 1L, 2L, 0x7FFFFFFFL}) {
                const Words t = chk.multiplePlus(k, d);
                if (!t.empty()) chk.checkReduction(t, "k=" + std::to_string(k) + " d=" + std::to_string(d));
            }
        // (p − 1)² and p² − 1, the largest product of two residues and one above it.
        const Words pm1 = chk.minus(1);
        Bn P = toBn(chk.prime()), S(BN_new()), One(BN_new());
        Ctx ctx(BN_CTX_new());
        BN_sqr(S.get(), P.get(), ctx.get());
        BN_one(One.get());
        BN_sub(S.get(), S.get(), One.get());
        chk.checkReduction(fromBn(S.get(), 2 * p.c), "p^2-1");
        Bn Q = toBn(pm1);
        BN_sqr(S.get(), Q.get(), ctx.get());
        chk.checkReduction(fromBn(S.get(), 2 * p.c), "(p-1)^2");
        // All read words set.
        Words ones(2 * p.c, 0);
        for (unsigned i = 0; i < p.readWords; ++i) ones[i] = ~(LvWord)0;
        if (p.words != FFT_P544 && p.words != FFT_P1088) chk.checkReduction(ones, "all ones");
        if (p.words == FIPS_P521) {
            // 2^1042 − 1 and − 2: low part and high part add up to 2^522 − 1 and − 2.
            Words t(18, ~(LvWord)0);
            t[16] = 0x3FFFF;
            t[17] = 0;
            chk.checkReduction(t, "2^1042-1");
            t[0] -= 1;
            chk.checkReduction(t, "2^1042-2");
        }
    }
}

// Every combination of all-zero and all-one 32-bit limbs (sampled for the wider
// primes): these take the signed carry of the term sums to its extremes and make
// each limb's carry ripple.
TEST(MpSpecialPrimesTest, ReductionOfLimbPatterns) {
    Rng rng(72);
    for (const Prime& p : kPrimes) {
        if (p.words == FFT_P544 || p.words == FFT_P1088) continue;  // products only, below
        SpecialPrimeChecker chk(p);
        const unsigned limbs = 2 * p.readWords;
        const bool all = limbs <= 16;
        const unsigned long count = all ? (1ul << limbs) : 6000;
        for (unsigned long n = 0; n < count; ++n) {
            Words t(2 * p.c, 0);
            for (unsigned l = 0; l < limbs; ++l) {
                bool set;
                if (all)
                    set = (n >> l) & 1;
                else
                    set = (rng.next() >> 17) & 1;
                if (set) t[l / 2] |= (LvWord)0xFFFFFFFFu << (32 * (l % 2));
            }
            if (!all && n % 3 == 0) t[rng.next() % p.readWords] ^= (LvWord)1 << (rng.next() % 64);
            chk.checkReduction(t, "pattern " + std::to_string(n));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The largest and the smallest term sum of each NIST prime: every limb with a
// positive (negative) weight in the sum set to all ones, the others zero. These
// give the extreme carries out of the top limb (1 and −1 for P-224, 4 and −4 for
// P-256, 3 and −1 for P-384).
TEST(MpSpecialPrimesTest, ReductionAtExtremeTermSums) {
    struct Case {
        const char* what;
        const Prime* prime;
        std::vector<int> limbs;
    } cases[] = {
        {"P-224 max", &kPrimes[2], {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"P-224 min", &kPrimes[2], {11, 12, 13}},
        {"P-256 max", &kPrimes[3], {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15}},
        {"P-256 min", &kPrimes[3], {9, 10, 11, 12, 13}},
        {"P-384 max", &kPrimes[4], {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23}},
        {"P-384 min", &kPrimes[4], {21, 22}},
    };
    for (const Case& cs : cases) {
        SpecialPrimeChecker chk(*cs.prime);
        Words t(2 * cs.prime->c, 0);
        for (int l : cs.limbs) t[l / 2] |= (LvWord)0xFFFFFFFFu << (32 * (l % 2));
        chk.checkReduction(t, cs.what);
        // One below in the top limb and one above in the lowest limbs.
        Words u = t;
        u[cs.prime->readWords - 1] -= (LvWord)1 << 32;
        chk.checkReduction(u, std::string(cs.what) + " - 2^k");
        Words v = t;
        v[0] ^= 1;
        chk.checkReduction(v, std::string(cs.what) + " ^ 1");
    }
}

// Random buffers over the whole read width (not only products of residues): the
// term sums hold for any value of that width.
TEST(MpSpecialPrimesTest, ReductionOfRandomBuffers) {
    Rng rng(73);
    for (const Prime& p : kPrimes) {
        if (p.words == FFT_P544 || p.words == FFT_P1088) continue;
        SpecialPrimeChecker chk(p);
        for (int i = 0; i < 3000; ++i) {
            Words t(2 * p.c, 0);
            for (unsigned j = 0; j < p.readWords; ++j) t[j] = rng.word();
            chk.checkReduction(t, "random " + std::to_string(i));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// The words above the residue: cleared where the routine clears them, words a
// reduction does not read left alone, and P-521 only reading its upper half.
TEST(MpSpecialPrimesTest, UpperWordsClearedOrKept) {
    struct Case {
        Reduction reduce;
        unsigned c;
        unsigned firstCleared, endCleared;  // [first, end) become 0
    } cases[] = {
        {reduction_secg_p160, 3, 3, 5},  {reduction_fips_p192, 3, 3, 6}, {reduction_fips_p224, 4, 4, 7},
        {reduction_fips_p256, 4, 4, 8},  {reduction_fips_p384, 6, 6, 12}, {reduction_fips_p521, 9, 9, 9},
    };
    Rng rng(74);
    for (const Case& cs : cases) {
        Words t(2 * cs.c + 1);
        for (auto& w : t) w = rng.next();
        const Words before = t;
        cs.reduce(t.data());
        for (unsigned i = cs.c; i < t.size(); ++i) {
            if (i >= cs.firstCleared && i < cs.endCleared)
                EXPECT_EQ(t[i], 0u) << cs.c << " word " << i;
            else
                EXPECT_EQ(t[i], before[i]) << cs.c << " word " << i;
        }
    }
}

}  // namespace
