// Templates behind the fixed-size multiplication family (not public). The word
// count is a compile-time constant, so the compiler unrolls the rows.
#ifndef LVALGEBRA_LVMULFIXED_IMPL_H
#define LVALGEBRA_LVMULFIXED_IMPL_H

#include "lvwordops.h"

namespace lvfixed {

using lvw::dword;

// One row: r[0..N) += a[0..N)·w, returns the carry word.
template <unsigned N>
inline LvWord addRow(LvWord* r, const LvWord* a, LvWord w) {
#ifdef LV_HAVE_ADX_KERNEL
    if (N % 4 == 0 && lvcpu::hasMulxAdx) return lvcpu::addMulAdx(r, a, N / 4, w, 0);
#endif
    LvWord c = 0;
    for (unsigned j = 0; j < N; ++j) {
        dword t = (dword)a[j] * w + r[j] + c;
        r[j] = (LvWord)t;
        c = (LvWord)(t >> 64);
    }
    return c;
}

template <unsigned N>
inline void mul(LvWord* r, const LvWord* a, const LvWord* b) {
#ifdef LV_HAVE_ADX_KERNEL
    if (N == 4 && lvcpu::hasMulxAdx) {
        lvcpu::mul4Adx(r, a, b);
        return;
    }
#endif
    {
        LvWord c = 0;
        for (unsigned j = 0; j < N; ++j) {
            dword t = (dword)b[j] * a[0] + c;
            r[j] = (LvWord)t;
            c = (LvWord)(t >> 64);
        }
        r[N] = c;
    }
    for (unsigned i = 1; i < N; ++i) r[i + N] = addRow<N>(r + i, b, a[i]);
}

template <unsigned N>
inline void sqr(LvWord* r, const LvWord* a) {
#ifdef LV_HAVE_ADX_KERNEL
    // From eight words on, the ADX squaring (rows in rounds of eight words) beats
    // the unrolled 128-bit loops below.
    if (N >= 8 && lvcpu::hasMulxAdx) {
        lvcpu::sqrAdx(r, a, N);
        return;
    }
#endif
    for (unsigned i = 0; i < 2 * N; ++i) r[i] = 0;
    for (unsigned i = 0; i + 1 < N; ++i) {
        LvWord c = 0;
        for (unsigned j = i + 1; j < N; ++j) {
            dword t = (dword)a[i] * a[j] + r[i + j] + c;
            r[i + j] = (LvWord)t;
            c = (LvWord)(t >> 64);
        }
        r[i + N] = c;
    }
    LvWord top = 0;
    for (unsigned i = 0; i < 2 * N; ++i) {
        LvWord w = r[i];
        r[i] = (w << 1) | top;
        top = w >> 63;
    }
    LvWord c = 0;
    for (unsigned i = 0; i < N; ++i) {
        dword sq = (dword)a[i] * a[i];
        r[2 * i] = lvw::addc(r[2 * i], (LvWord)sq, c);
        r[2 * i + 1] = lvw::addc(r[2 * i + 1], (LvWord)(sq >> 64), c);
    }
}

}  // namespace lvfixed

#endif
