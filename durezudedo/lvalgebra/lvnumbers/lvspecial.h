// Fixed reduction routines: the special primes and the unrolled Montgomery sizes.
// A routine for c-word moduli takes c-word operands below the modulus and a result
// buffer of 2c words; the residue is left, fully reduced, in the low c words.
#ifndef LVALGEBRA_LVSPECIAL_H
#define LVALGEBRA_LVSPECIAL_H

#include "lvlong.h"

extern const LvWord SECG_P160[3];
extern const LvWord FIPS_P192[3];
extern const LvWord FIPS_P224[4];
extern const LvWord FIPS_P256[4];
extern const LvWord FIPS_P384[6];
extern const LvWord FIPS_P521[9];
extern const LvWord FFT_P544[9];
extern const LvWord FFT_P1088[17];

typedef void (*LvSpecialMul)(LvWord* r, const LvWord* a, const LvWord* b);
typedef void (*LvSpecialSqr)(LvWord* r, const LvWord* a);
typedef void (*LvMontMul)(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* n,
                          LvWord nPrime, LvWordLen count);
typedef void (*LvMontSqr)(LvWord* r, const LvWord* a, const LvWord* n, LvWord nPrime,
                          LvWordLen count);

#define LV_SPECIAL_DECL(name)                                        \
    void mul_##name(LvWord* r, const LvWord* a, const LvWord* b);    \
    void sqr_##name(LvWord* r, const LvWord* a);                     \
    void reduction_##name(LvWord* t);

LV_SPECIAL_DECL(secg_p160)
LV_SPECIAL_DECL(fips_p192)
LV_SPECIAL_DECL(fips_p224)
LV_SPECIAL_DECL(fips_p256)
LV_SPECIAL_DECL(fips_p384)
LV_SPECIAL_DECL(fips_p521)
LV_SPECIAL_DECL(fft_p544)
LV_SPECIAL_DECL(fft_p1088)
#undef LV_SPECIAL_DECL

#define LV_MONT_DECL(sfx)                                                                 \
    void reduction_mont##sfx(LvWord* t, const LvWord* n, LvWord nPrime);                  \
    void mul_mont##sfx(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* n,       \
                       LvWord nPrime, LvWordLen count);                                   \
    void sqr_mont##sfx(LvWord* r, const LvWord* a, const LvWord* n, LvWord nPrime,        \
                       LvWordLen count);

#define LV_MONT_DECL2(N) LV_MONT_DECL(N) LV_MONT_DECL(N##_type1)
LV_MONT_DECL2(3)
LV_MONT_DECL2(4)
LV_MONT_DECL2(5)
LV_MONT_DECL2(6)
LV_MONT_DECL2(7)
LV_MONT_DECL2(8)
LV_MONT_DECL2(12)
LV_MONT_DECL2(16)
#undef LV_MONT_DECL2
#undef LV_MONT_DECL

#endif
