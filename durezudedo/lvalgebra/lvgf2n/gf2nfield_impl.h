// Bodies of the GF(2^m) word kernels. N is the word count fixed at compile time
// (the unrolled members); N = 0 takes it from the workspace (the generic kernels).
#ifndef LVALGEBRA_GF2NFIELD_IMPL_H
#define LVALGEBRA_GF2NFIELD_IMPL_H

#include "LvException.h"
#include "lvgf2nfield.h"

namespace lvgf2n {

template <unsigned N>
inline unsigned words(LvWord m) {
    return N ? N : unsigned(m / 64 + 1);
}

template <unsigned N>
inline void addWords(LvWord* a, const LvWord* b, unsigned count) {
    const unsigned c = N ? N : count;
    for (unsigned i = 0; i < c; ++i) a[i] ^= b[i];
}

// a := a·z over n words.
template <unsigned N>
inline void shiftLeft1(LvWord* a, unsigned n) {
    const unsigned c = N ? N : n;
    for (unsigned i = c - 1; i > 0; --i) a[i] = (a[i] << 1) | (a[i - 1] >> 63);
    a[0] <<= 1;
}

// a := a / z over n words (the low bit is dropped).
template <unsigned N>
inline void shiftRight1(LvWord* a, unsigned n) {
    const unsigned c = N ? N : n;
    for (unsigned i = 0; i + 1 < c; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
    a[c - 1] >>= 1;
}

template <unsigned N>
inline bool isOne(const LvWord* a, unsigned n) {
    const unsigned c = N ? N : n;
    if (a[0] != 1) return false;
    for (unsigned i = 1; i < c; ++i)
        if (a[i]) return false;
    return true;
}

template <unsigned N>
inline bool isZero(const LvWord* a, unsigned n) {
    const unsigned c = N ? N : n;
    LvWord acc = 0;
    for (unsigned i = 0; i < c; ++i) acc |= a[i];
    return acc == 0;
}

// u > v as unsigned integers, compared from the top word down.
template <unsigned N>
inline bool greater(const LvWord* u, const LvWord* v, unsigned n) {
    const unsigned c = N ? N : n;
    for (unsigned i = c; i-- > 0;)
        if (u[i] != v[i]) return u[i] > v[i];
    return false;
}

// Right-to-left shift-and-add over the bits of B below degree m, reducing A by f
// whenever its bit m appears.
template <unsigned N>
void mulKernel(LvWord* ws) {
    const LvWord m = ws[2];
    const unsigned n = words<N>(m);
    const LvWord top = ws[1];
    const LvWord* f = ws + 3;
    LvWord* A = ws + n + 3;
    const LvWord* B = ws + 2 * n + 3;
    LvWord* P = ws + 3 * n + 3;
    for (unsigned i = 0; i < n; ++i) P[i] = 0;
    ws[0] = 1;
    unsigned word = 0;
    for (LvWord i = 0; i < m; ++i) {
        if (B[word] & ws[0]) addWords<N>(P, A, n);
        shiftLeft1<N>(A, n);
        if (A[n - 1] & top) addWords<N>(A, f, n);
        ws[0] <<= 1;
        if (ws[0] == 0) {
            ws[0] = 1;
            ++word;
        }
    }
}

// Halves x in GF(2^m): x/z when x is even, (x + f)/z otherwise.
template <unsigned N>
inline void halveG(LvWord* g, const LvWord* f, unsigned n) {
    if (g[0] & 1) addWords<N>(g, f, n);
    shiftRight1<N>(g, n);
}

// Binary extended Euclid: g_u·d ≡ u and g_v·d ≡ v (mod f) throughout. When d and
// f share a factor (f reducible, or d a multiple of f) u and v meet and one of
// them becomes zero; that ends in an exception instead of a loop.
template <unsigned N>
void invKernel(LvWord* ws) {
    const LvWord m = ws[1];
    const unsigned n = words<N>(m);
    const LvWord top = ws[0];
    const LvWord* f = ws + 2;
    LvWord* u = ws + n + 2;
    LvWord* v = ws + 2 * n + 2;
    LvWord* gu = ws + 3 * n + 2;
    LvWord* gv = ws + 4 * n + 2;
    // Halving by (g + f)/z is exact only for an f with a constant term.
    if ((f[0] & 1) == 0)
        LV_THROW(LvDivByZeroException, "Division by zero.", "void gf2nfield_inv(LvWord* workspace)");
    const LvWord* result;
    for (;;) {
        if (isOne<N>(u, n)) {
            result = gu;
            break;
        }
        if (isOne<N>(v, n)) {
            result = gv;
            break;
        }
        if (isZero<N>(u, n) || isZero<N>(v, n))
            LV_THROW(LvDivByZeroException, "Division by zero.", "void gf2nfield_inv(LvWord* workspace)");
        while ((u[0] & 1) == 0) {
            shiftRight1<N>(u, n);
            halveG<N>(gu, f, n);
        }
        while ((v[0] & 1) == 0) {
            shiftRight1<N>(v, n);
            halveG<N>(gv, f, n);
        }
        if (greater<N>(u, v, n)) {
            addWords<N>(u, v, n);
            addWords<N>(gu, gv, n);
        } else {
            addWords<N>(v, u, n);
            addWords<N>(gv, gu, n);
        }
    }
    for (unsigned i = 0; i < n; ++i) u[i] = result[i];
    if (u[n - 1] & top) addWords<N>(u, f, n);
}

}  // namespace lvgf2n

#define LV_GF2N_MUL_DEFINE(N)                                                   \
    void gf2nfield_add_##N(LvWord* a, const LvWord* b, unsigned) {              \
        lvgf2n::addWords<N>(a, b, N);                                           \
    }                                                                           \
    void gf2nfield_mul_##N(LvWord* ws) { lvgf2n::mulKernel<N>(ws); }

#define LV_GF2N_INV_DEFINE(N) \
    void gf2nfield_inv_##N(LvWord* ws) { lvgf2n::invKernel<N>(ws); }

#endif
