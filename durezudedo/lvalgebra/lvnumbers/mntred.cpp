// Montgomery reduction of a 2n-word value.
#include "lvlong.h"
#include "lvmontexp.h"
#include "lvwordops.h"

namespace {

// Row i adds u·m at word i; its carry word goes to t[i + n], and the carry out of
// that word is held back and added with the next row's (so no long propagation).
inline LvWord reduceLoop(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    LvWord extra = 0;
#ifdef LV_HAVE_ADX_KERNEL
    if (n >= 4 && lvcpu::hasMulxAdx) {
        extra = lvcpu::montRedAdx(t, m, mp, n);
        for (LvWordLen i = 0; i < n; ++i) t[i] = t[i + n];
        return extra;
    }
#endif
    for (LvWordLen i = 0; i < n; ++i) {
        const LvWord u = t[i] * mp;
        const LvWord c = lvw::addMulRow(t + i, m, n, u);
        LvWord k = 0;
        LvWord s = lvw::addc(t[i + n], c, k);
        LvWord k2 = 0;
        t[i + n] = lvw::addc(s, extra, k2);
        extra = k + k2;
    }
    for (LvWordLen i = 0; i < n; ++i) t[i] = t[i + n];
    return extra;
}

}  // namespace

void longMontgomeryReduction(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    if (reduceLoop(t, m, mp, n) || longCmp(t, m, n) >= 0) longSub(t, m, n, 0);
}

void longMontgomeryReductionRsa(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    reduceLoop(t, m, mp, n);
}

LvWord longMontgomeryReductionCarry(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    return reduceLoop(t, m, mp, n);
}
