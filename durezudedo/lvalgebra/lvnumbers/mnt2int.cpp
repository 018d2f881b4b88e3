// Leaving Montgomery form: r = a·W^(−n) mod m.
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

void longMnt2Int(LvWord* r, const LvWord* a, const LvWord* m, LvWordLen n) {
    const LvWord mp = longMontFactor(m[0]);
    for (LvWordLen j = 0; j < n; ++j) r[j] = 0;
    LvWord top = 0;
    for (LvWordLen i = 0; i < n; ++i) {
        LvWord c = 0;
        r[0] = addc(r[0], a[i], c);
        for (LvWordLen j = 1; c && j < n; ++j) r[j] = addc(r[j], 0, c);
        top += c;
        const LvWord u = r[0] * mp;
        mac(u, m[0], r[0], 0, c);
        for (LvWordLen j = 1; j < n; ++j) r[j - 1] = mac(u, m[j], r[j], c, c);
        LvWord k = 0;
        r[n - 1] = addc(top, c, k);
        top = k;
    }
    if (top || longCmp(r, m, n) >= 0) longSub(r, m, n, 0);
}
