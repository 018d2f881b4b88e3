// Montgomery multiplication, interleaved: one word of x per step. The steps run
// in a window that slides up a stack buffer, so no step shifts the words down.
#include <cstring>

#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

namespace {

// Moduli up to this many words (RSA kind of 16384 bits included) use the stack buffer.
const LvWordLen STACK_WORDS = 260;

// t[pos] += c, the overflow into t[pos + 1].
inline void addTop(LvWord* t, LvWordLen pos, LvWord c) {
    LvWord k = 0;
    t[pos] = addc(t[pos], c, k);
    t[pos + 1] += k;
}

// Returns the top carry word; the result is t[n..2n).
inline LvWord montWindow(LvWord* t, const LvWord* x, const LvWord* y, const LvWord* m, LvWord mp,
                         LvWordLen n) {
    std::memset(t, 0, sizeof(LvWord) * (2 * n + 2));
#ifdef LV_HAVE_ADX_KERNEL
    if (n >= 4 && lvcpu::hasMulxAdx) return lvcpu::montMulAdx(t, x, y, m, mp, n);
#endif
    for (LvWordLen i = 0; i < n; ++i) {
        addTop(t, i + n, addMulRow(t + i, y, n, x[i]));
        const LvWord u = t[i] * mp;
        addTop(t, i + n, addMulRow(t + i, m, n, u));
    }
    return t[2 * n];
}

inline void wipeStack(LvWord* t, LvWordLen n) {
    std::memset(t, 0, sizeof(LvWord) * n);
    __asm__ __volatile__("" : : "r"(t) : "memory");
}

// The same steps shifting the n + 2 words of r down after each step (any size).
LvWord montShift(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m, LvWord mp,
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
    LvWord top;
    if (n <= STACK_WORDS) {
        LvWord t[2 * STACK_WORDS + 2];
        top = montWindow(t, x, y, m, mp, n);
        longAssign(r, t + n, n);
        wipeStack(t, 2 * n + 2);
    } else {
        top = montShift(r, x, y, m, mp, n);
    }
    if (top || longCmp(r, m, n) >= 0) longSub(r, m, n, 0);
}

LvWord longMontgomeryMulRsa(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m,
                            LvWord mp, LvWordLen n) {
    if (n <= STACK_WORDS) {
        LvWord t[2 * STACK_WORDS + 2];
        const LvWord top = montWindow(t, x, y, m, mp, n);
        longAssign(r, t + n, n);
        wipeStack(t, 2 * n + 2);
        return top;
    }
    return montShift(r, x, y, m, mp, n);
}
