// Montgomery multiplication, interleaved: one word of x per step.
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

namespace {

// One pass of the interleaved loop; returns the top carry word (0 or 1).
inline LvWord montLoop(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m, LvWord mp,
                       LvWordLen n) {
    for (LvWordLen j = 0; j < n; ++j) r[j] = 0;
    LvWord top = 0;
    for (LvWordLen i = 0; i < n; ++i) {
        const LvWord xi = x[i];
        LvWord c = 0;
        for (LvWordLen j = 0; j < n; ++j) r[j] = mac(xi, y[j], r[j], c, c);
        LvWord rn = top + c;
        LvWord rn1 = rn < c ? 1 : 0;
        const LvWord u = r[0] * mp;
        mac(u, m[0], r[0], 0, c);
        for (LvWordLen j = 1; j < n; ++j) r[j - 1] = mac(u, m[j], r[j], c, c);
        LvWord k = 0;
        r[n - 1] = addc(rn, c, k);
        top = rn1 + k;
    }
    return top;
}

}  // namespace

void longMontgomeryMul(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m, LvWord mp,
                       LvWordLen n) {
    const LvWord top = montLoop(r, x, y, m, mp, n);
    if (top || longCmp(r, m, n) >= 0) longSub(r, m, n, 0);
}

LvWord longMontgomeryMulRsa(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m,
                            LvWord mp, LvWordLen n) {
    return montLoop(r, x, y, m, mp, n);
}
