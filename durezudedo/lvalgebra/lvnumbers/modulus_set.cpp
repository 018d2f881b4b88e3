// LvModulus: reduction data for an options word, and the factorisation.
#include "LvException.h"
#include "lvlong.h"
#include "lvmodulus.h"

namespace {

struct SpecialPrime {
    bool (LvN::*is)() const;
    unsigned int bits;
    LvSpecialMul mul;
    LvSpecialSqr sqr;
};

// Tested in this order; the first match wins.
const SpecialPrime SPECIAL_PRIMES[] = {
    {&LvN::isSecgP160, 160, mul_secg_p160, sqr_secg_p160},
    {&LvN::isFipsP192, 192, mul_fips_p192, sqr_fips_p192},
    {&LvN::isFipsP224, 224, mul_fips_p224, sqr_fips_p224},
    {&LvN::isFipsP256, 256, mul_fips_p256, sqr_fips_p256},
    {&LvN::isFipsP384, 384, mul_fips_p384, sqr_fips_p384},
    {&LvN::isFipsP521, 521, mul_fips_p521, sqr_fips_p521},
    {&LvN::isFftP544, 544, mul_fft_p544, sqr_fft_p544},
    {&LvN::isFftP1088, 1088, mul_fft_p1088, sqr_fft_p1088},
};

struct MontRoutines {
    unsigned int words;
    LvMontMul mul, mul1;
    LvMontSqr sqr, sqr1;
};

const MontRoutines MONT_ROUTINES[] = {
    {3, mul_mont3, mul_mont3_type1, sqr_mont3, sqr_mont3_type1},
    {4, mul_mont4, mul_mont4_type1, sqr_mont4, sqr_mont4_type1},
    {5, mul_mont5, mul_mont5_type1, sqr_mont5, sqr_mont5_type1},
    {6, mul_mont6, mul_mont6_type1, sqr_mont6, sqr_mont6_type1},
    {7, mul_mont7, mul_mont7_type1, sqr_mont7, sqr_mont7_type1},
    {8, mul_mont8, mul_mont8_type1, sqr_mont8, sqr_mont8_type1},
    {12, mul_mont12, mul_mont12_type1, sqr_mont12, sqr_mont12_type1},
    {16, mul_mont16, mul_mont16_type1, sqr_mont16, sqr_mont16_type1},
};

// 2^shift mod n in `words` words. For the shifts used here (at most 2·64(c+1))
// one division costs less than the chains of Montgomery products that would
// lead to the same powers.
LvWordMem powerOfTwoMod(const LvN& n, unsigned int shift, unsigned int words) {
    LvN r = (LvN(1, 1) << shift) % n;
    LvWordMem out(words);
    longvAssign(out.getWords(), words, r.words(), r.digits());
    return out;
}

// x·2^-64 mod m for x < m (c words), one word of Montgomery reduction: with
// q = x0·mp (mp = -1/m mod 2^64), x + q·m is a multiple of 2^64 below 2^64·m,
// so the quotient is already below m.
LvWordMem dropOneWord(const LvWordMem& x, const LvWord* m, LvWord mp, unsigned int c) {
    LvWordMem t(c + 1);
    LvWord* w = t.getWords();
    longAssign(w, x.getWords(), c);
    w[c] = 0;
    w[c] = longAddMultiple(w, m, w[0] * mp, c);
    LvWordMem out(c);
    longAssign(out.getWords(), w + 1, c);
    return out;
}

// x·x/R mod m (R = 2^(64c)), fully reduced.
LvWordMem montSquare(const LvWordMem& x, const LvWord* m, LvWord mp, unsigned int c) {
    LvWordMem t(2 * c);
    longMontgomerySqr(t.getWords(), x.getWords(), m, mp, c);
    LvWordMem out(c);
    longAssign(out.getWords(), t.getWords(), c);
    return out;
}

// `v` (c words) in c + 1 words, the top one zero.
LvWordMem widened(const LvWordMem& v, unsigned int c) {
    LvWordMem out(c + 1);
    longvAssign(out.getWords(), c + 1, v.getWords(), c);
    return out;
}

}  // namespace

void LvModulus::addExtOptions(unsigned long options) {
    releaseFactors();
    factorState = 0;
    reductionKind = 0;
    specialBits = 0;
    specialMul = nullptr;
    specialSqr = nullptr;
    montMul = nullptr;
    montSqr = nullptr;
    rsaMul = nullptr;
    rsaSqr = nullptr;
    if (bits() > LV_MODULUS_MAX_BITS)
        LV_THROW(LvArgumentRangeException, "Modulus is longer than 16384 bits.",
                 "void LvModulus::addExtOptions(unsigned long)");
    if (options == 0) return;
    if (options & LV_MODULUS_PRIME) factorState = 1;
    if (options & LV_MODULUS_SPECIAL) {
        for (const SpecialPrime& sp : SPECIAL_PRIMES) {
            if ((this->*sp.is)()) {
                specialBits = sp.bits;
                specialMul = sp.mul;
                specialSqr = sp.sqr;
                return;
            }
        }
    }
    if ((options & (LV_MODULUS_MONTGOMERY | LV_MODULUS_MONTGOMERY_RSA)) == 0) return;
    if (isEven()) {
        reductionKind = 3;
        return;
    }
    reductionKind = 1;
    montFactor = longMontFactor(words()[0]);
    const unsigned int c = digits();
    if (options & LV_MODULUS_MONTGOMERY) {
        montMul = longMontgomeryMul;
        montSqr = longMontgomerySqr;
        for (const MontRoutines& mr : MONT_ROUTINES) {
            if (mr.words != c) continue;
            const bool type1 = longEqualsZero(words() + 1, c - 2);
            montMul = type1 ? mr.mul1 : mr.mul;
            montSqr = type1 ? mr.sqr1 : mr.sqr;
        }
        // R = 2^(64c): R from 2^64·R by one word of reduction, R^2 by a
        // division, R^3 = R^2·R^2/R.
        montR = dropOneWord(powerOfTwoMod(*this, 64 * (c + 1), c), words(), montFactor, c);
        montR2 = powerOfTwoMod(*this, 128 * c, c);
        montR3 = montSquare(montR2, words(), montFactor, c);
        return;
    }
    reductionKind = 2;
    rsaWords = c + 1;
    rsaModulus = LvWordMem(c + 1);
    longvAssign(rsaModulus.getWords(), c + 1, words(), c);
    rsaMul = [](LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp,
                LvWordLen n) { longMontgomeryMulRsa(r, a, b, m, mp, n); };
    rsaSqr = longMontgomerySqrRsa;
    // Exponentiation runs in the plain Montgomery form of c words.
    // With R = 2^(64c) and R' = 2^(64(c+1)) = 2^64·R: a = R' and R'^2 by
    // divisions, R = a/2^64 and R^2 = R'^2/2^128 by single words of
    // reduction, and R'^3 = (R'^2·R'^2/R)/2^64.
    const LvWord* m = words();
    const LvWordMem a = powerOfTwoMod(*this, 64 * (c + 1), c);
    const LvWordMem r2 = powerOfTwoMod(*this, 128 * (c + 1), c);
    montR = dropOneWord(a, m, montFactor, c);
    montR2 = dropOneWord(dropOneWord(r2, m, montFactor, c), m, montFactor, c);
    const LvWordMem r3 = dropOneWord(montSquare(r2, m, montFactor, c), m, montFactor, c);
    rsaR = widened(a, c);
    rsaR2 = widened(r2, c);
    rsaR3 = widened(r3, c);
}

void LvModulus::recordFactors(const LvN& f, int stateBits) {
    if (!((*this % f) == 0u)) return;  // a zero f raises the division's exception
    LvN other = *this / f;
    releaseFactors();
    factorState |= stateBits;
    factorCount = 2;
    factors = new LvN[2];
    factorExponents = new int[2];
    factors[0] = f;
    factors[1] = other;
    factorExponents[0] = 1;
    factorExponents[1] = 1;
}

void LvModulus::setFactorization(const LvN& f) {
    // RSA data are kept as they are: save and restore them around the new lists.
    LvModulus* p = rsaP;
    LvModulus* q = rsaQ;
    LvN coef = rsaCoefficient;
    rsaP = rsaQ = nullptr;
    recordFactors(f, 0x2);
    rsaP = p;
    rsaQ = q;
    rsaCoefficient = coef;
}

void LvModulus::setPrimeFactorization(const LvN& f) {
    LvModulus* p = rsaP;
    LvModulus* q = rsaQ;
    LvN coef = rsaCoefficient;
    rsaP = rsaQ = nullptr;
    recordFactors(f, 0x6);
    rsaP = p;
    rsaQ = q;
    rsaCoefficient = coef;
}

void LvModulus::setRsaData(const LvModulus& p, const LvModulus& q, const LvN& coefficient) {
    addExtOptions(LV_MODULUS_MONTGOMERY_RSA);
    setPrimeFactorization(p);
    if (factorCount == 0) return;
    // CRT data are kept only when p and q really are the two factors of n.
    if (compare(p, 1u) <= 0 || compare(q, 1u) <= 0 || !(factors[1] == q)) return;
    factorState |= 0xE;
    rsaP = new LvModulus(p);
    rsaP->addExtOptions(LV_MODULUS_MONTGOMERY_RSA);
    rsaQ = new LvModulus(q);
    rsaQ->addExtOptions(LV_MODULUS_MONTGOMERY_RSA);
    rsaP->orderRecip = std::make_shared<LvOrderRecip>();
    rsaQ->orderRecip = std::make_shared<LvOrderRecip>();
    rsaCoefficient = coefficient;
}
