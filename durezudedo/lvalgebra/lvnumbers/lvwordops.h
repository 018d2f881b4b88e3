// Inline word primitives shared by the kernels of this folder (not public).
#ifndef LVALGEBRA_LVWORDOPS_H
#define LVALGEBRA_LVWORDOPS_H

#include "lvaddmul_cpu.h"
#include "lvlong.h"

namespace lvw {

typedef unsigned __int128 dword;

inline LvWord addc(LvWord a, LvWord b, LvWord& c) {
    dword s = (dword)a + b + c;
    c = (LvWord)(s >> 64);
    return (LvWord)s;
}

inline LvWord subb(LvWord a, LvWord b, LvWord& br) {
    dword d = (dword)a - b - br;
    br = (LvWord)(d >> 64) & 1;
    return (LvWord)d;
}

// a*b + c + d never overflows 128 bits.
inline LvWord mac(LvWord a, LvWord b, LvWord c, LvWord d, LvWord& hi) {
    dword p = (dword)a * b + c + d;
    hi = (LvWord)(p >> 64);
    return (LvWord)p;
}

inline unsigned bitLen(LvWord w) { return w ? 64u - (unsigned)__builtin_clzl(w) : 0u; }

inline LvWordLen sigLen(const LvWord* a, LvWordLen n) {
    while (n > 0 && a[n - 1] == 0) --n;
    return n;
}

// r[0..n) += a[0..n)·w; returns the carry word (the kernel of every product row).
inline LvWord addMulRow(LvWord* r, const LvWord* a, LvWordLen n, LvWord w) {
    LvWord c = 0;
    LvWordLen i = 0;
#ifdef LV_HAVE_ADX_KERNEL
    if (n >= 4 && lvcpu::hasMulxAdx) {
        const LvWordLen lead = n % 4;
        for (; i < lead; ++i) r[i] = mac(a[i], w, r[i], c, c);
        return lvcpu::addMulAdx(r + lead, a + lead, n / 4, w, c);
    }
#endif
    for (; i < n; ++i) r[i] = mac(a[i], w, r[i], c, c);
    return c;
}

// a = (2a + bit) mod m for a < m and bit 0 or 1, without a branch (t: n
// words of scratch): 2a + bit < 2m, so m is taken off under a mask when the
// doubling carried out or the value reached m.
inline void shiftInMod(LvWord* a, LvWord bit, LvWord* t, const LvWord* m, LvWordLen n) {
    LvWord out = bit;
    for (LvWordLen i = 0; i < n; ++i) {
        const LvWord v = a[i];
        a[i] = (v << 1) | out;
        out = v >> 63;
    }
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) t[i] = subb(a[i], m[i], br);
    const LvWord keep = 0 - (out | (br ^ 1));
    for (LvWordLen i = 0; i < n; ++i) a[i] ^= (a[i] ^ t[i]) & keep;
}

// Clears a scratch block in a way the optimiser cannot drop.
inline void wipe(LvWord* p, LvWordLen n) {
    volatile LvWord* v = p;
    for (LvWordLen i = 0; i < n; ++i) v[i] = 0;
}

// Scratch words, zero on allocation, wiped before release.
struct Scratch {
    LvWord* p;
    LvWordLen n;
    explicit Scratch(LvWordLen len) : p(new LvWord[len ? len : 1]()), n(len) {}
    ~Scratch() {
        wipe(p, n);
        delete[] p;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

}  // namespace lvw

#endif
