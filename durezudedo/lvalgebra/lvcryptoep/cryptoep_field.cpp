// Field functions of the special-prime curves: fixed word counts, one conditional
// correction in addition and subtraction, and the prime's own reduction after the
// unrolled product kernels.
#include "lvcryptoep/cryptoep_impl.h"
#include "lvnumbers/lvmulfixed.h"
#include "lvnumbers/lvspecial.h"

namespace {

typedef unsigned __int128 Wide;

template <unsigned K>
inline void fCopy(LvWord* a, const LvWord* b) {
    for (unsigned i = 0; i < K; ++i) a[i] = b[i];
}

template <unsigned K>
inline bool fEq(const LvWord* a, const LvWord* b) {
    LvWord d = 0;
    for (unsigned i = 0; i < K; ++i) d |= a[i] ^ b[i];
    return d == 0;
}

template <unsigned K>
inline bool fEqZero(const LvWord* a) {
    LvWord d = 0;
    for (unsigned i = 0; i < K; ++i) d |= a[i];
    return d == 0;
}

template <unsigned K>
inline bool fEqOne(const LvWord* a) {
    LvWord d = a[0] ^ 1;
    for (unsigned i = 1; i < K; ++i) d |= a[i];
    return d == 0;
}

// r := a - b over K words; returns the borrow.
template <unsigned K>
inline LvWord subWords(LvWord* r, const LvWord* a, const LvWord* b) {
    LvWord borrow = 0;
    for (unsigned i = 0; i < K; ++i) {
        const Wide d = Wide(a[i]) - b[i] - borrow;
        r[i] = LvWord(d);
        borrow = LvWord(d >> 64) & 1;
    }
    return borrow;
}

// a := a + b over K words; returns the carry.
template <unsigned K>
inline LvWord addWords(LvWord* a, const LvWord* b) {
    LvWord carry = 0;
    for (unsigned i = 0; i < K; ++i) {
        const Wide s = Wide(a[i]) + b[i] + carry;
        a[i] = LvWord(s);
        carry = LvWord(s >> 64);
    }
    return carry;
}

template <unsigned K>
inline void fMinus(LvWord* a, const LvWord* p) {
    if (fEqZero<K>(a)) return;
    subWords<K>(a + K, p, a);
    fCopy<K>(a, a + K);
}

template <unsigned K>
inline void fAdd(LvWord* a, const LvWord* b, const LvWord* p) {
    const LvWord carry = addWords<K>(a, b);
    LvWord t[K];
    const LvWord borrow = subWords<K>(t, a, p);
    // a ≥ p exactly when subtracting p does not borrow, or the sum carried out.
    if (carry || !borrow) fCopy<K>(a, t);
}

template <unsigned K>
inline void fSub(LvWord* a, const LvWord* b, const LvWord* p) {
    if (subWords<K>(a, a, b)) addWords<K>(a, p);
}

}  // namespace

#define LV_CRYPTOEP_FIELD_DEF(name, K, P, MUL, SQR, RED)                                   \
    void field_##name##_copy(LvWord* a, const LvWord* b) { fCopy<K>(a, b); }               \
    bool field_##name##_eq(const LvWord* a, const LvWord* b) { return fEq<K>(a, b); }      \
    bool field_##name##_eq_zero(const LvWord* a) { return fEqZero<K>(a); }                 \
    bool field_##name##_eq_one(const LvWord* a) { return fEqOne<K>(a); }                   \
    void field_##name##_minus(LvWord* a) { fMinus<K>(a, P); }                              \
    void field_##name##_add(LvWord* a, const LvWord* b) { fAdd<K>(a, b, P); }              \
    void field_##name##_sub(LvWord* a, const LvWord* b) { fSub<K>(a, b, P); }              \
    void field_##name##_mul(LvWord* a, const LvWord* b) {                                  \
        MUL(a + K, a, b);                                                                  \
        RED(a + K);                                                                        \
        fCopy<K>(a, a + K);                                                                \
    }                                                                                      \
    void field_##name##_sqr(LvWord* a) {                                                   \
        SQR(a + K, a);                                                                     \
        RED(a + K);                                                                        \
        fCopy<K>(a, a + K);                                                                \
    }

LV_CRYPTOEP_FIELD_DEF(secp160, 3, SECG_P160, mul_classic3, sqr_classic3, reduction_secg_p160)
LV_CRYPTOEP_FIELD_DEF(fipsp192, 3, FIPS_P192, mul_classic3, sqr_classic3, reduction_fips_p192)
LV_CRYPTOEP_FIELD_DEF(fipsp224, 4, FIPS_P224, mul_classic4, sqr_classic4, reduction_fips_p224)
LV_CRYPTOEP_FIELD_DEF(fipsp256, 4, FIPS_P256, mul_classic4, sqr_classic4, reduction_fips_p256)
LV_CRYPTOEP_FIELD_DEF(fipsp384, 6, FIPS_P384, mul_classic6, sqr_classic6, reduction_fips_p384)
LV_CRYPTOEP_FIELD_DEF(fipsp521, 9, FIPS_P521, mul_classic9, sqr_classic9, reduction_fips_p521)
#undef LV_CRYPTOEP_FIELD_DEF

#define LV_CRYPTOEP_TABLE(name)                                                                    \
    {                                                                                              \
        field_##name##_copy, field_##name##_eq, field_##name##_eq_zero, field_##name##_eq_one,     \
            field_##name##_minus, field_##name##_add, field_##name##_sub, field_##name##_mul,      \
            field_##name##_sqr                                                                     \
    }

namespace lvcryptoep {

const PrimeEntry kPrimes[6] = {
    {"1461501637330902918203684832716283019653785059327", LV_CRYPTOEP_TABLE(secp160),
     "1c97befc54bd7a8b65acf89f81d4d4adc565fa45", "0100000000000000000001f4c8f927aed3ca752257"},
    {"6277101735386680763835789423207666416083908700390324961279", LV_CRYPTOEP_TABLE(fipsp192),
     "64210519e59c80e70fa7e9ab72243049feb8deecc146b9b1", "ffffffffffffffffffffffff99def836146bc9b1b4d22831"},
    {"26959946667150639794667015087019630673557916260026308143510066298881", LV_CRYPTOEP_TABLE(fipsp224),
     "b4050a850c04b3abf54132565044b0b7d7bfd8ba270b39432355ffb4",
     "ffffffffffffffffffffffffffff16a2e0b8f03e13dd29455c5c2a3d"},
    {"115792089210356248762697446949407573530086143415290314195533631308867097853951", LV_CRYPTOEP_TABLE(fipsp256),
     "5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604b",
     "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551"},
    {"39402006196394479212279040100143613805079739270465446667948293404245721771496870329047266088258938001861606973"
     "112319",
     LV_CRYPTOEP_TABLE(fipsp384),
     "b3312fa7e23ee7e4988e056be3f82d19181d9c6efe8141120314088f5013875ac656398d8a2ed19d2a85c8edd3ec2aef",
     "ffffffffffffffffffffffffffffffffffffffffffffffffc7634d81f4372ddf581a0db248b0a77aecec196accc52973"},
    {"68647976601306097149819007990813932172694353001433054093944634591855431833976560521225596406614545549772963113"
     "91480858037121987999716643812574028291115057151",
     LV_CRYPTOEP_TABLE(fipsp521),
     "0051953eb9618e1c9a1f929a21a0b68540eea2da725b99b315f3b8b489918ef109e156193951ec7e937b1652c0bd3bb1bf073573df883d2c"
     "34f1ef451fd46b503f00",
     "01fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffa51868783bf2f966b7fcc0148f709a5d03bb5c9b8899c"
     "47aebb6fb71e91386409"},
};

}  // namespace lvcryptoep
