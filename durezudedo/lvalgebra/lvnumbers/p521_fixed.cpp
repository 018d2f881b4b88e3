// The P-521 entries of the special-prime routines (lvspecial.h) on the limbs
// of p521_field.h, in an object of their own: the binary-level constant-time
// check covers every function of the objects it is given.
#include "lvspecial.h"
#include "p521_field.h"

// P-521 over 18 words: with t = L + H·2^576 and 2^576 ≡ 2^55, L + H·2^55 in
// limbs; words 9 … 17 are only read.
void reduction_fips_p521(LvWord* t) {
    LvWord l[lvp521::kLimbs], h[lvp521::kLimbs];
    LvWord c[lvp521::kLimbs] = {LvWord(1) << 55};
    lvp521::fromWords(l, t);
    lvp521::fromWords(h, t + 9);
    lvp521::mul(h, h, c);
    lvp521::add(l, l, h);
    lvp521::toWords(t, l);
}

// P-521: the operands in the nine 58-bit limbs of p521_field.h, whose product
// folds as it forms, and back to words below p; no step depends on the values.
void mul_fips_p521(LvWord* r, const LvWord* a, const LvWord* b) {
    LvWord x[lvp521::kLimbs], y[lvp521::kLimbs];
    lvp521::fromWords(x, a);
    lvp521::fromWords(y, b);
    lvp521::mul(x, x, y);
    lvp521::toWords(r, x);
}

void sqr_fips_p521(LvWord* r, const LvWord* a) {
    LvWord x[lvp521::kLimbs];
    lvp521::fromWords(x, a);
    lvp521::sqr(x, x);
    lvp521::toWords(r, x);
}
