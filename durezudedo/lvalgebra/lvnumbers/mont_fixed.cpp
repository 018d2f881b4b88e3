// Montgomery multiplication, squaring and reduction unrolled for fixed word counts,
// each in a general form and a type1 form for moduli h·W^(N−1) + l.
#include "lvmulfixed_impl.h"
#include "lvspecial.h"

using lvw::dword;

namespace {

template <unsigned N>
inline void finish(LvWord* t, const LvWord* n, LvWord count) {
    for (unsigned i = 0; i < N; ++i) t[i] = t[i + N];
    bool sub = count != 0;
    if (!sub) {
        sub = true;  // equal counts as greater-or-equal
        for (unsigned i = N; i-- > 0;)
            if (t[i] != n[i]) {
                sub = t[i] > n[i];
                break;
            }
    }
    if (sub) {
        LvWord br = 0;
        for (unsigned i = 0; i < N; ++i) t[i] = lvw::subb(t[i], n[i], br);
    }
}

// Adds c at t[pos], carrying up to t[2N − 1]; returns the carry out of the top.
template <unsigned N>
inline LvWord carryUp(LvWord* t, unsigned pos, LvWord c) {
    for (unsigned j = pos; c && j < 2 * N; ++j) {
        t[j] += c;
        c = t[j] < c ? 1 : 0;
    }
    return c;
}

template <unsigned N>
inline void reduce(LvWord* t, const LvWord* n, LvWord np) {
#ifdef LV_HAVE_ADX_KERNEL
    if (N == 4 && lvcpu::hasMulxAdx) {
        finish<N>(t, n, lvcpu::red4Adx(t, n, np));
        return;
    }
#endif
    LvWord count = 0;
    for (unsigned i = 0; i < N; ++i) {
        const LvWord u = t[i] * np;
        const LvWord c = lvfixed::addRow<N>(t + i, n, u);
        count += carryUp<N>(t, i + N, c);
    }
    finish<N>(t, n, count);
}

template <unsigned N>
inline void reduceType1(LvWord* t, const LvWord* n, LvWord np) {
    LvWord count = 0;
    const LvWord l = n[0], h = n[N - 1];
    for (unsigned i = 0; i < N; ++i) {
        const LvWord u = t[i] * np;
        dword p = (dword)u * l + t[i];
        t[i] = (LvWord)p;
        count += carryUp<N>(t, i + 1, (LvWord)(p >> 64));
        dword q = (dword)u * h + t[i + N - 1];
        t[i + N - 1] = (LvWord)q;
        count += carryUp<N>(t, i + N, (LvWord)(q >> 64));
    }
    finish<N>(t, n, count);
}

}  // namespace

#define LV_MONT_DEF(N)                                                                         \
    void reduction_mont##N(LvWord* t, const LvWord* n, LvWord np) { reduce<N>(t, n, np); }     \
    void mul_mont##N(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* n, LvWord np,  \
                     LvWordLen) {                                                              \
        lvfixed::mul<N>(r, a, b);                                                              \
        reduce<N>(r, n, np);                                                                   \
    }                                                                                          \
    void sqr_mont##N(LvWord* r, const LvWord* a, const LvWord* n, LvWord np, LvWordLen) {      \
        lvfixed::sqr<N>(r, a);                                                                 \
        reduce<N>(r, n, np);                                                                   \
    }                                                                                          \
    void reduction_mont##N##_type1(LvWord* t, const LvWord* n, LvWord np) {                    \
        reduceType1<N>(t, n, np);                                                              \
    }                                                                                          \
    void mul_mont##N##_type1(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* n,     \
                             LvWord np, LvWordLen) {                                           \
        lvfixed::mul<N>(r, a, b);                                                              \
        reduceType1<N>(r, n, np);                                                              \
    }                                                                                          \
    void sqr_mont##N##_type1(LvWord* r, const LvWord* a, const LvWord* n, LvWord np,           \
                             LvWordLen) {                                                      \
        lvfixed::sqr<N>(r, a);                                                                 \
        reduceType1<N>(r, n, np);                                                              \
    }

LV_MONT_DEF(3)
LV_MONT_DEF(4)
LV_MONT_DEF(5)
LV_MONT_DEF(6)
LV_MONT_DEF(7)
LV_MONT_DEF(8)
LV_MONT_DEF(12)
LV_MONT_DEF(16)
