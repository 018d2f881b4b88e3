// LvEp's multiples by secret scalars on plain words: the curve's public words
// as the point kernel reads them, and its entries (the multiple and the affine
// conversion) for the word counts that have fixed-size Montgomery routines (ep_secret_kernel.cpp, an object of its own
// for the binary constant-time check).
#ifndef LVALGEBRA_LVEP_EP_SECRET_KERNEL_H
#define LVALGEBRA_LVEP_EP_SECRET_KERNEL_H

#include <cstddef>

#include "lvnumbers/lvlong.h"

namespace lvepk {

// The public words of a curve over GF(p): p (n words), its Montgomery factor,
// W^(2n) mod p, a in Montgomery form (read only when a is not -3), and which
// fixed-size Montgomery routine serves p (FixedMont in ep_secret_impl.h).
struct EpCurve {
    const LvWord* p;
    const LvWord* A;
    const LvWord* R2;
    LvWord mp;
    unsigned n;
    unsigned pBits;
    unsigned aMinus3;
    int route;
};

// Words of scratch the multiple takes: the field's 2n, the point formulas'
// 15n (the last n the Montgomery 1), and the table of 2^w points with the
// accumulator, the sum and the selected entry.
inline size_t multipleScratch(unsigned n, unsigned bits) {
    const size_t size = bits > 300 ? 32 : 16;
    return 17 * size_t(n) + (size + 3) * 3 * size_t(n);
}

// acc (3n words, Jacobian X, Y, Z in Montgomery form) := e·G for the point G
// (3n words, not the infinity) and the `bits` low bits of the eWords words of
// e, through c's fixed-size routine (c.route >= 0). scratch holds
// multipleScratch(n, bits) words; the caller clears it.
void multipleFixed(LvWord* acc, const EpCurve* c, const LvWord* G, const LvWord* e, unsigned eWords,
                   unsigned bits, LvWord* scratch);

// Words of scratch the affine conversion takes: the field's 2n, the point
// formulas' 15n (the last n the Montgomery 1), the 16 powers of Z, the
// selected one and the exponent.
inline size_t affineScratch(unsigned n) { return 35 * size_t(n); }

// x := X/Z² and y := Y/Z³ (y may be null) as plain words for the point P (3n
// words, Jacobian in Montgomery form, Z not 0), through c's fixed-size routine
// (c.route >= 0). w holds affineScratch(n) words; the caller clears it.
void affineFixed(const EpCurve* c, LvWord* w, const LvWord* P, LvWord* x, LvWord* y);

}  // namespace lvepk

#endif
