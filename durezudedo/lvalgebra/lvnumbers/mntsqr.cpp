// Montgomery squaring: classical square, then a separate reduction.
#include "lvlong.h"

void longMontgomerySqr(LvWord* r, const LvWord* x, const LvWord* m, LvWord mp, LvWordLen n) {
    longClassicSqr(r, x, n);
    longMontgomeryReduction(r, m, mp, n);
}

void longMontgomerySqrRsa(LvWord* r, const LvWord* x, const LvWord* m, LvWord mp, LvWordLen n) {
    longClassicSqr(r, x, n);
    longMontgomeryReductionRsa(r, m, mp, n);
}
