// Inside the special-prime curves: the field function families and the table
// of the six primes with their standard curves.
#ifndef LVALGEBRA_CRYPTOEP_IMPL_H
#define LVALGEBRA_CRYPTOEP_IMPL_H

#include "lvcryptoep/cryptoep_fast.h"
#include "lvcryptoep/lvcryptoep.h"

#define LV_CRYPTOEP_FIELD_DECL(name)                              \
    void field_##name##_copy(LvWord* a, const LvWord* b);         \
    bool field_##name##_eq(const LvWord* a, const LvWord* b);     \
    bool field_##name##_eq_zero(const LvWord* a);                 \
    bool field_##name##_eq_one(const LvWord* a);                  \
    void field_##name##_minus(LvWord* a);                         \
    void field_##name##_add(LvWord* a, const LvWord* b);          \
    void field_##name##_sub(LvWord* a, const LvWord* b);          \
    void field_##name##_mul(LvWord* a, const LvWord* b);          \
    void field_##name##_sqr(LvWord* a);
LV_CRYPTOEP_FIELD_DECL(secp160)
LV_CRYPTOEP_FIELD_DECL(fipsp192)
LV_CRYPTOEP_FIELD_DECL(fipsp224)
LV_CRYPTOEP_FIELD_DECL(fipsp256)
LV_CRYPTOEP_FIELD_DECL(fipsp384)
LV_CRYPTOEP_FIELD_DECL(fipsp521)
#undef LV_CRYPTOEP_FIELD_DECL

namespace lvcryptoep {

// One prime: its decimal text, its field functions, and the coefficient b and
// the group order (cofactor 1) of its standard curve, in hexadecimal.
struct PrimeEntry {
    const char* decimal;
    LvCryptoEpField field;
    const LvCryptoEpFast* fast;
    const char* standardB;
    const char* standardOrder;
};

extern const PrimeEntry kPrimes[6];

extern const LvCryptoEpFast kFastSecp160;
extern const LvCryptoEpFast kFastP192;
extern const LvCryptoEpFast kFastP224;
extern const LvCryptoEpFast kFastP256;
extern const LvCryptoEpFast kFastP384;
extern const LvCryptoEpFast kFastP521;

}  // namespace lvcryptoep

#endif
