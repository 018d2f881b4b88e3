// LvModulus: construction, copying and destruction.
#include "lvmodulus.h"

// The pointers and counts must start null and zero, because copyFrom allocates over them without
// freeing and releaseFactors deletes them. A new raw pointer member has to be handled here and in
// both of those methods.
#define LV_MODULUS_INIT                                                                       \
    factorState(0), factorCount(0), factors(nullptr), factorExponents(nullptr), rsaP(nullptr), \
        rsaQ(nullptr), rsaCoefficient(), reductionKind(0), montFactor(0), montMul(nullptr),    \
        montSqr(nullptr), rsaWords(0), rsaMul(nullptr), rsaSqr(nullptr), specialBits(0),       \
        specialMul(nullptr), specialSqr(nullptr)

LvModulus::LvModulus() : LvN(), LV_MODULUS_INIT {}

LvModulus::LvModulus(const LvOctet* octets, unsigned int length, LvConvFmt format,
                     unsigned long options)
    : LvN(octets, length, format), LV_MODULUS_INIT {
    addExtOptions(options);
}

LvModulus::LvModulus(const LvN& value, unsigned long options) : LvN(value), LV_MODULUS_INIT {
    addExtOptions(options);
}

LvModulus::LvModulus(const char* text, unsigned long options) : LvN(text), LV_MODULUS_INIT {
    addExtOptions(options);
}

LvModulus::LvModulus(const LvWord* words, unsigned int count, unsigned long options)
    : LvN(words, count), LV_MODULUS_INIT {
    addExtOptions(options);
}

LvModulus::LvModulus(const LvWordMem& words, unsigned long options)
    : LvN(words), LV_MODULUS_INIT {
    addExtOptions(options);
}

LvModulus::LvModulus(const LvConvAsn& der, unsigned long options) : LvN(der), LV_MODULUS_INIT {
    addExtOptions(options);
}

LvModulus::LvModulus(const LvModulus& other) : LvN(other), LV_MODULUS_INIT { copyFrom(other); }

LvModulus& LvModulus::operator=(const LvModulus& other) {
    // Without this test releaseFactors would free the very arrays that copyFrom reads next.
    if (this == &other) return *this;
    LvN::operator=(other);
    releaseFactors();
    copyFrom(other);
    return *this;
}

LvModulus::~LvModulus() { releaseFactors(); }

// Resets only what the object owns through pointers, and the coefficient. factorState stays as it
// was, so hasRsaData() can still be true while rsaP and rsaQ are null, until copyFrom overwrites
// the state.
void LvModulus::releaseFactors() {
    delete[] factors;  // each LvN wipes its words
    factors = nullptr;
    if (factorExponents) {
        // Needs the old factorCount, which is therefore reset only after this loop.
        for (unsigned i = 0; i < factorCount; ++i) factorExponents[i] = 0;
        delete[] factorExponents;
    }
    factorExponents = nullptr;
    factorCount = 0;
    delete rsaP;
    delete rsaQ;
    rsaP = nullptr;
    rsaQ = nullptr;
    rsaCoefficient = 0u;
}

// Expects the factor and prime pointers to be null already, as after LV_MODULUS_INIT or
// releaseFactors. Factors, exponents and primes are copied deeply, so each object deletes its own.
void LvModulus::copyFrom(const LvModulus& o) {
    factorState = o.factorState;
    factorCount = o.factorCount;
    if (o.factorCount) {
        factors = new LvN[o.factorCount];
        factorExponents = new int[o.factorCount];
        for (unsigned i = 0; i < o.factorCount; ++i) {
            factors[i] = o.factors[i];
            factorExponents[i] = o.factorExponents[i];
        }
    }
    // hasRsaData() wants all of the bits 0xE: a state of 0xF passes, 0x6 does not. Otherwise rsaP
    // and rsaQ stay null.
    if (o.hasRsaData() && o.rsaP && o.rsaQ) {
        // Recurses through the copy constructor, so a prime brings its own reduction data along.
        rsaP = new LvModulus(*o.rsaP);
        rsaQ = new LvModulus(*o.rsaQ);
        rsaCoefficient = o.rsaCoefficient;
    } else {
        rsaCoefficient = 0u;
    }
    reductionKind = o.reductionKind;
    montFactor = o.montFactor;
    montMul = o.montMul;
    montSqr = o.montSqr;
    montR = o.montR;
    montR2 = o.montR2;
    montR3 = o.montR3;
    rsaModulus = o.rsaModulus;
    rsaWords = o.rsaWords;
    rsaMul = o.rsaMul;
    rsaSqr = o.rsaSqr;
    rsaR = o.rsaR;
    rsaR2 = o.rsaR2;
    rsaR3 = o.rsaR3;
    // Copies the pointer only: a std::once_flag cannot be copied, and sharing it lets all copies
    // use one computed reciprocal.
    orderRecip = o.orderRecip;
    specialBits = o.specialBits;
    specialMul = o.specialMul;
    specialSqr = o.specialSqr;
}
