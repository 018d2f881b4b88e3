// Montgomery multiplication, squaring and reduction unrolled for fixed word counts,
// each in a general form and a type1 form for moduli h·W^(N−1) + l.
#include "lvmulfixed_impl.h"
#include "lvspecial.h"

using lvw::dword;

namespace {

// t[N..2N) with the carry bit `top` above it is below 2n: moved down to t[0..N)
// and brought below n by one subtraction when it is at least n. No branch
// depends on the values (the moduli of EC fields and group orders, DSA's q and
// short RSA primes come here with secret operands).
template <unsigned N>
inline void finish(LvWord* t, const LvWord* n, LvWord top) {
    LvWord d[N];
    LvWord br = 0;
    for (unsigned i = 0; i < N; ++i) d[i] = lvw::subb(t[i + N], n[i], br);
    // Kept as it is exactly when the subtraction borrows and no carry sits on top.
    const LvWord keep = (LvWord)0 - (br & (top ^ 1));
    for (unsigned i = 0; i < N; ++i) t[i] = (t[i + N] & keep) | (d[i] & ~keep);
}

// Adds c at t[pos] and carries through every word up to t[2N - 1] (a loop
// that stopped at the last carry would take as long as the carry runs);
// returns the carry out of the top.
template <unsigned N>
inline LvWord carryUp(LvWord* t, unsigned pos, LvWord c) {
    for (unsigned j = pos; j < 2 * N; ++j) {
        const lvw::dword s = (lvw::dword)t[j] + c;
        t[j] = (LvWord)s;
        c = (LvWord)(s >> 64);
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
    // Row i's carry word goes into t[i + N], the top of what row i + 1 adds to,
    // together with the bit left over from the word below; that bit moves up
    // one word a row and is the carry out of the top after the last.
    LvWord hi = 0;
    for (unsigned i = 0; i < N; ++i) {
        const LvWord u = t[i] * np;
        const LvWord c = lvfixed::addRow<N>(t + i, n, u);
        const lvw::dword s = (lvw::dword)t[i + N] + c + hi;
        t[i + N] = (LvWord)s;
        hi = (LvWord)(s >> 64);
    }
    finish<N>(t, n, hi);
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
