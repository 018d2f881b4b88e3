// LvModulus: a modulus with the reduction data chosen by its options word, and
// optional knowledge of its factorisation (RSA data for CRT exponentiation).
#ifndef LVALGEBRA_LVMODULUS_H
#define LVALGEBRA_LVMODULUS_H

#include <memory>
#include <mutex>

#include "lvn.h"
#include "lvspecial.h"

#define LV_MODULUS_PRIME 0x01ul
#define LV_MODULUS_MONTGOMERY 0x08ul
#define LV_MODULUS_MONTGOMERY_RSA 0x10ul
#define LV_MODULUS_SPECIAL 0x20ul

// Moduli longer than this are refused before any arithmetic (RSA and DSA keys
// of the system are at most this long).
#define LV_MODULUS_MAX_BITS 16384u

// For a CRT prime f of c words: floor(W^(2c) / (f − 1)) in c + 1 words, for
// the reduction of secret exponents by f − 1. Taken at the first such reduction
// (a private key's own operation has its exponents reduced already), once for
// all threads, and shared by the copies of the prime; empty where it does not
// fit in c + 1 words.
struct LvOrderRecip {
    std::once_flag once;
    LvWordMem words;
};

class LvModulus : public LvN {
public:
    LvModulus();
    LvModulus(const LvOctet* octets, unsigned int length, LvConvFmt format, unsigned long options);
    LvModulus(const LvN& value, unsigned long options);
    LvModulus(const char* text, unsigned long options);
    LvModulus(const LvWord* words, unsigned int count, unsigned long options);
    LvModulus(const LvWordMem& words, unsigned long options);
    LvModulus(const LvConvAsn& der, unsigned long options);
    LvModulus(const LvModulus& other);
    LvModulus& operator=(const LvModulus& other);
    ~LvModulus() override;

    void addExtOptions(unsigned long options);
    void setFactorization(const LvN& f);
    void setPrimeFactorization(const LvN& f);
    void setRsaData(const LvModulus& p, const LvModulus& q, const LvN& coefficient);

    int getFactorState() const { return factorState; }
    unsigned int getFactorCount() const { return factorCount; }
    const LvN* getFactors() const { return factors; }
    const int* getFactorExponents() const { return factorExponents; }
    const LvModulus* getRsaP() const { return rsaP; }
    const LvModulus* getRsaQ() const { return rsaQ; }
    const LvN& getRsaCoefficient() const { return rsaCoefficient; }
    bool hasRsaData() const { return (factorState & 0xE) == 0xE; }
    int getReductionKind() const { return reductionKind; }
    LvWord getMontFactor() const { return montFactor; }
    // W^(2c) mod n for the c words of n, in both Montgomery kinds.
    const LvWordMem& getMontR2() const { return montR2; }
    LvMontMul getMontMul() const { return montMul; }
    LvMontSqr getMontSqr() const { return montSqr; }
    LvMontMul getRsaMul() const { return rsaMul; }
    LvMontSqr getRsaSqr() const { return rsaSqr; }
    unsigned int getRsaWords() const { return rsaWords; }
    unsigned int getSpecialBits() const { return specialBits; }
    LvSpecialMul getSpecialMul() const { return specialMul; }
    LvSpecialSqr getSpecialSqr() const { return specialSqr; }

private:
    void releaseFactors();
    void copyFrom(const LvModulus& other);
    void recordFactors(const LvN& f, int bits);

    int32_t factorState;
    uint32_t factorCount;
    LvN* factors;
    int* factorExponents;
    LvModulus* rsaP;
    LvModulus* rsaQ;
    LvN rsaCoefficient;
    int32_t reductionKind;
    LvWord montFactor;
    LvMontMul montMul;
    LvMontSqr montSqr;
    LvWordMem montR, montR2, montR3;
    LvWordMem rsaModulus;
    uint32_t rsaWords;
    LvMontMul rsaMul;
    LvMontSqr rsaSqr;
    LvWordMem rsaR, rsaR2, rsaR3;
    std::shared_ptr<LvOrderRecip> orderRecip;  // CRT primes only
    uint32_t specialBits;
    LvSpecialMul specialMul;
    LvSpecialSqr specialSqr;

    friend class LvZn;
    friend struct LvCtMarks;  // the constant-time check's marks (lvctmarks.h)
};

#endif
