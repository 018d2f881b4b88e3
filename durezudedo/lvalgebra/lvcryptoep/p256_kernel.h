// The P-256 point kernel (not public): the field in Montgomery form (R = 2^256;
// the low word of p is all ones, so each reduction step multiplies by the low
// word itself), the point formulas on fixed arrays with every field operation
// inline, and the multiples built on them. Values enter and leave in plain form,
// so callers see the same coordinates' meaning as with the generic code.
// Two builds of the same source: a portable one and one compiled for BMI2, ADX
// and AVX2 (p256_kernel_bmi2.cpp, its products in MULX/ADCX/ADOX code), taken
// while lvcpu::hasMulxAdx is set on a processor with AVX2. Both give the same
// words for every entry.
#ifndef LVALGEBRA_P256_KERNEL_H
#define LVALGEBRA_P256_KERNEL_H

#include "lvnumbers/lvlong.h"

namespace lvp256k {

// The order of the generator, least significant word first.
extern const LvWord kOrder[4];

// 7-bit signed windows over 259 bits: 37 rows of the 64 multiples j·128^i·G
// (fewer rows, so fewer additions, than 6-bit windows; each row is read in
// full for a secret scalar, so the rows cost more to scan).
const unsigned kCombRows = 37, kCombWidth = 7;

struct Kernel {
    // Montgomery product and square (a·b/R mod p, in [0, p)); operands below
    // p (one of the two may be any value below 2^256); r may be either.
    void (*mul)(LvWord* r, const LvWord* a, const LvWord* b);
    void (*sqr)(LvWord* r, const LvWord* a);
    // a·R mod p for any a below 2^256, and a/R mod p.
    void (*toMont)(LvWord* r, const LvWord* a);
    void (*fromMont)(LvWord* r, const LvWord* a);
    // 1/a mod p as a^(p − 2) by a fixed chain (0 for a = 0), plain in and out.
    void (*inv)(LvWord* r, const LvWord* a);
    // x := X/Z², y := Y/Z³ of the plain Jacobian point at P (X, Y, Z at P,
    // P + stride, P + 2·stride) by the fixed chain; 0, 0 for Z = 0.
    void (*affine)(LvWord* x, LvWord* y, const LvWord* P, unsigned stride);
    // 1/a mod n for the order n of the generator, a below n, by a fixed chain
    // (0 for a = 0).
    void (*invOrder)(LvWord* r, const LvWord* a);
    // R := e·G for the standard generator from the comb table (built on first
    // use), e given by n words and below 2^258. With secret, every row is read
    // in full by masks and every row adds; else zero digits skip. R receives
    // plain Jacobian X, Y, Z at R, R + stride, R + 2·stride (infinity as
    // (1, 1, 0)).
    void (*comb)(LvWord* R, unsigned stride, const LvWord* e, unsigned n, bool secret);
    // R := e·P for a public e (variable time) by the width-5 non-adjacent form;
    // P plain Jacobian with the same stride. False, R untouched, when e has more
    // than kWnafMaxWords significant words.
    bool (*wnaf)(LvWord* R, unsigned stride, const LvWord* e, unsigned n, const LvWord* P);
    // R := e·P for a secret e by a fixed signed window (the same steps and
    // memory reads for every e below 2^259); P plain Jacobian with the same
    // stride. False, R untouched, for a longer e.
    bool (*mulSecret)(LvWord* R, unsigned stride, const LvWord* e, unsigned n, const LvWord* P);
    // a + b and a − b mod p for a, b below p (the same in either form); r may
    // be either.
    void (*add)(LvWord* r, const LvWord* a, const LvWord* b);
    void (*sub)(LvWord* r, const LvWord* a, const LvWord* b);
};

const unsigned kWnafMaxWords = 8;

// The portable build, and the BMI2/ADX build (null where it is not compiled).
const Kernel& portableKernel();
const Kernel* bmi2Kernel();
// The build this run takes.
const Kernel& kernel();

}  // namespace lvp256k

#endif
