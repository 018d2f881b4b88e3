// Montgomery reduction of a 2n-word value.
#include "lvlong.h"
#include "lvwordops.h"

namespace {

inline LvWord reduceLoop(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    LvWord count = 0;
    for (LvWordLen i = 0; i < n; ++i) {
        const LvWord u = t[i] * mp;
        const LvWord c = longAddMultiple(t + i, m, u, n);
        count += longAddDigit(t + i + n, n - i, c);
    }
    for (LvWordLen i = 0; i < n; ++i) t[i] = t[i + n];
    return count;
}

}  // namespace

void longMontgomeryReduction(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    if (reduceLoop(t, m, mp, n) || longCmp(t, m, n) >= 0) longSub(t, m, n, 0);
}

void longMontgomeryReductionRsa(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n) {
    reduceLoop(t, m, mp, n);
}
