// Leaving Montgomery form: r = a·W^(−n) mod m.
#include "lvaddmul_cpu.h"
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

#ifdef LV_HAVE_ADX_KERNEL
namespace {
// Moduli up to this many words (the RSA kind of 16384 bits included) reduce on the stack.
const LvWordLen REDUCE_STACK_WORDS = 260;
}  // namespace
#endif

void longMnt2Int(LvWord* r, const LvWord* a, const LvWord* m, LvWordLen n) {
    const LvWord mp = longMontFactor(m[0]);
#ifdef LV_HAVE_ADX_KERNEL
    // One reduction of a (zero-extended to 2n words) by the whole-row kernel.
    if (n >= 4 && n <= REDUCE_STACK_WORDS && lvcpu::hasMulxAdx) {
        LvWord t[2 * REDUCE_STACK_WORDS];
        for (LvWordLen j = 0; j < n; ++j) t[j] = a[j];
        for (LvWordLen j = n; j < 2 * n; ++j) t[j] = 0;
        const LvWord top = lvcpu::montRedAdx(t, m, mp, n);
        for (LvWordLen j = 0; j < n; ++j) r[j] = t[n + j];
        for (LvWordLen j = 0; j < 2 * n; ++j) t[j] = 0;
        __asm__ __volatile__("" : : "r"(t) : "memory");
        if (top || longCmp(r, m, n) >= 0) longSub(r, m, n, 0);
        return;
    }
#endif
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
