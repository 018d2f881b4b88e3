// The point kernel of LvEp's secret multiples, on plain words, for a field
// product F (F::mul(t, a, b, c) and F::sqr(t, a, c) leave the Montgomery
// product, below p, in the low n words of the 2n words of t). Included by
// ep_secret_kernel.cpp (the fixed-size routines) and ep_secret.cpp (the
// constant-time product of other word counts, and the affine conversion).
// The coordinates stay in the Montgomery form of p; neither the steps nor the
// memory reads follow the scalar or the points' coordinates: the table is
// read whole by masks, every window adds (a zero window's sum is formed and
// dropped), and the point at infinity is taken by mask. Every value reaches
// the functions as a pointer or a number (no struct of pointers on a frame),
// so that the binary constant-time check follows them word for word.
#ifndef LVALGEBRA_LVEP_EP_SECRET_IMPL_H
#define LVALGEBRA_LVEP_EP_SECRET_IMPL_H

#include "lvep/ep_secret_kernel.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/lvspecial.h"
#include "lvnumbers/lvwordops.h"

namespace {

using lvepk::EpCurve;

// The empty asm hides a mask's value from the optimiser, which would
// otherwise see that it is all ones or zero and turn the masked reads below
// back into a choice of address or a branch.
inline LvWord hide(LvWord mask) {
    __asm__("" : "+r"(mask));
    return mask;
}

// All ones when the n words of a are zero, else 0.
inline LvWord zeroMask(const LvWord* a, unsigned n) {
    LvWord d = 0;
    for (unsigned i = 0; i < n; ++i) d |= a[i];
    return hide(((d | (LvWord(0) - d)) >> 63) - 1);
}

// Whether the n words of a are zero, published: the sums of the secret
// multiples publish that their two points have equal x (and whether they are
// equal), met only for a scalar that is a multiple of the order, or by a
// chance of about 2^-(bits of p). Out of line, so that the binary check can
// take its answer as the public fact it is.
__attribute__((noinline)) bool publicZero(const LvWord* a, unsigned n) {
    LvWord z = zeroMask(a, n);
    LV_CT_PUBLIC(&z, sizeof z);
    return z != 0;
}

// r := a where mask is all ones, else r unchanged.
inline void pick(LvWord* r, const LvWord* a, LvWord mask, unsigned n) {
    mask = hide(mask);
    for (unsigned i = 0; i < n; ++i) r[i] = (a[i] & mask) | (r[i] & ~mask);
}

// Forward: gcc turns a backward copy into a vector loop behind overlap
// tests, slower than the copy itself at these lengths (a few words).
inline void copyWords(LvWord* d, const LvWord* s, unsigned n) {
    for (unsigned i = 0; i < n; ++i) d[i] = s[i];
}

inline void zeroWords(LvWord* d, unsigned n) {
    for (unsigned i = 0; i < n; ++i) d[i] = 0;
}

// The field GF(p) on n words in Montgomery form, values below p; w is the
// scratch (2n words for the product).
template <class F>
inline void fMul(const EpCurve* c, LvWord* w, LvWord* r, const LvWord* a, const LvWord* b) {
    F::mul(w, a, b, c);
    copyWords(r, w, c->n);
}
template <class F>
inline void fSqr(const EpCurve* c, LvWord* w, LvWord* r, const LvWord* a) {
    F::sqr(w, a, c);
    copyWords(r, w, c->n);
}
// r := a + b: the sum less p kept when the sum carried or did not borrow.
inline void fAdd(const EpCurve* c, LvWord* w, LvWord* r, const LvWord* a, const LvWord* b) {
    const unsigned n = c->n;
    const LvWord* p = c->p;
    LvWord cy = 0, br = 0;
    for (unsigned i = 0; i < n; ++i) r[i] = lvw::addc(a[i], b[i], cy);
    for (unsigned i = 0; i < n; ++i) w[i] = lvw::subb(r[i], p[i], br);
    pick(r, w, LvWord(0) - (cy | (br ^ 1)), n);
}
// r := a − b: p added back by mask when the difference borrowed.
inline void fSub(const EpCurve* c, LvWord* r, const LvWord* a, const LvWord* b) {
    const unsigned n = c->n;
    const LvWord* p = c->p;
    LvWord br = 0, cy = 0;
    for (unsigned i = 0; i < n; ++i) r[i] = lvw::subb(a[i], b[i], br);
    const LvWord m = hide(LvWord(0) - br);
    for (unsigned i = 0; i < n; ++i) r[i] = lvw::addc(r[i], p[i] & m, cy);
}

// The Montgomery 1 (W^n mod p) in the scratch's last n words, from W^(2n) by a
// product with the plain 1; returns where it is.
template <class F>
inline const LvWord* setOne(const EpCurve* c, LvWord* w) {
    const unsigned n = c->n;
    LvWord* T = w + 2 * n;
    LvWord* plain = T;
    zeroWords(plain, n);
    plain[0] = 1;
    fMul<F>(c, w, T + 14 * n, c->R2, plain);
    return T + 14 * n;
}

#define LV_EPK_ROUTES(X) \
    X(0, 3)              \
    X(2, 4)              \
    X(4, 5)              \
    X(6, 6)              \
    X(8, 7)              \
    X(10, 8)             \
    X(12, 12)            \
    X(14, 16)

// The fixed-size Montgomery product and square of c's routine: route 2k is
// the general routine of its word count, 2k + 1 the one of moduli whose
// middle words are zero. The sixteen routes are every value of the switch (a
// default would leave a path of no product, which gcc moves into a cold
// section).
struct FixedMont {
    static void mul(LvWord* t, const LvWord* a, const LvWord* b, const EpCurve* c) {
        const LvWord* p = c->p;
        const LvWord mp = c->mp;
        const unsigned n = c->n;
        switch (unsigned(c->route) & 15) {
#define LV_EPK_MUL(r, N)                       \
    case r:                                    \
        mul_mont##N(t, a, b, p, mp, n);        \
        break;                                 \
    case r + 1:                                \
        mul_mont##N##_type1(t, a, b, p, mp, n); \
        break;
            LV_EPK_ROUTES(LV_EPK_MUL)
#undef LV_EPK_MUL
        }
    }
    static void sqr(LvWord* t, const LvWord* a, const EpCurve* c) {
        const LvWord* p = c->p;
        const LvWord mp = c->mp;
        const unsigned n = c->n;
        switch (unsigned(c->route) & 15) {
#define LV_EPK_SQR(r, N)                    \
    case r:                                 \
        sqr_mont##N(t, a, p, mp, n);        \
        break;                              \
    case r + 1:                             \
        sqr_mont##N##_type1(t, a, p, mp, n); \
        break;
            LV_EPK_ROUTES(LV_EPK_SQR)
#undef LV_EPK_SQR
        }
    }
};


// Jacobian points (X, Y, Z) as 3n words; Z = 0 is the point at infinity.
inline void setInfinity(const EpCurve* c, const LvWord* w, LvWord* P) {
    const unsigned n = c->n;
    const LvWord* one = w + 16 * n;
    copyWords(P, one, n);
    copyWords(P + n, one, n);
    zeroWords(P + 2 * n, n);
}

// P := 2P by the formulas alone: the infinity (X, Y, 0) stays at infinity
// (Z' = 2·Y·Z), and no point of odd order has Y = 0.
template <class F>
void dbl(const EpCurve* c, LvWord* w, LvWord* P) {
    const unsigned n = c->n;
    LvWord* T = w + 2 * n;
    const LvWord* one = T + 14 * n;
    LvWord *X = P, *Y = P + n, *Z = P + 2 * n;
    LvWord *M = T, *S = T + n, *U = T + 2 * n, *V = T + 3 * n;
    if (c->aMinus3) {
        // M = 3·(X − Z²)·(X + Z²)
        fSqr<F>(c, w, U, Z);
        fSub(c, V, X, U);
        fAdd(c, w, U, X, U);
        fMul<F>(c, w, V, V, U);
        fAdd(c, w, M, V, V);
        fAdd(c, w, M, M, V);
    } else {
        // M = 3·X² + a·Z⁴
        fSqr<F>(c, w, U, Z);
        fSqr<F>(c, w, U, U);
        fMul<F>(c, w, U, U, c->A);
        fSqr<F>(c, w, V, X);
        fAdd(c, w, M, V, V);
        fAdd(c, w, M, M, V);
        fAdd(c, w, M, M, U);
    }
    fMul<F>(c, w, U, Y, Z);
    fAdd(c, w, Z, U, U);  // 2·Y·Z
    fSqr<F>(c, w, V, Y);  // Y²
    fMul<F>(c, w, S, X, V);
    fAdd(c, w, S, S, S);
    fAdd(c, w, S, S, S);  // 4·X·Y²
    fSqr<F>(c, w, X, M);
    fSub(c, X, X, S);
    fSub(c, X, X, S);  // M² − 2S
    fSqr<F>(c, w, V, V);
    fAdd(c, w, V, V, V);
    fAdd(c, w, V, V, V);
    fAdd(c, w, V, V, V);  // 8·Y⁴
    fSub(c, S, S, X);
    fMul<F>(c, w, Y, M, S);
    fSub(c, Y, Y, V);  // M·(S − X') − 8·Y⁴
    // A point of order 2 (Y = 0, on curves with even order) doubles to the
    // infinity; it is kept as (1, 1, 0), by mask.
    const LvWord inf = zeroMask(Z, n);
    pick(X, one, inf, n);
    pick(Y, one, inf, n);
}

// P := P + Q with no branch on either point: P at infinity is replaced by
// Q and Q at infinity keeps P, by masks. Equal x (P = ±Q, or both at
// infinity) is published (publicZero) and then doubles or gives the infinity.
template <class F>
void add(const EpCurve* c, LvWord* w, LvWord* P, const LvWord* Q) {
    const unsigned n = c->n;
    LvWord* T = w + 2 * n;
    LvWord *X = P, *Y = P + n, *Z = P + 2 * n;
    const LvWord *XQ = Q, *YQ = Q + n, *ZQ = Q + 2 * n;
    LvWord *U1 = T, *U2 = T + n, *S1 = T + 2 * n, *S2 = T + 3 * n, *H = T + 4 * n, *R = T + 5 * n;
    LvWord *ZZ = T + 6 * n, *QQ = T + 7 * n, *W = T + 8 * n, *V = T + 9 * n;
    const LvWord pInf = zeroMask(Z, n), qInf = zeroMask(ZQ, n);
    LvWord* saved = T + 10 * n;
    copyWords(saved, P, 3 * n);
    fSqr<F>(c, w, QQ, ZQ);
    fSqr<F>(c, w, ZZ, Z);
    fMul<F>(c, w, U1, X, QQ);
    fMul<F>(c, w, U2, XQ, ZZ);
    fMul<F>(c, w, S1, Y, QQ);
    fMul<F>(c, w, S1, S1, ZQ);
    fMul<F>(c, w, S2, YQ, ZZ);
    fMul<F>(c, w, S2, S2, Z);
    fSub(c, H, U2, U1);
    fSub(c, R, S2, S1);
    if (publicZero(H, n)) {
        if (publicZero(R, n)) {
            copyWords(P, Q, 3 * n);
            dbl<F>(c, w, P);
        } else {
            setInfinity(c, w, P);
        }
        return;
    }
    fMul<F>(c, w, Z, Z, ZQ);
    fMul<F>(c, w, Z, Z, H);  // Z1·Z2·H
    fSqr<F>(c, w, W, H);     // H²
    fMul<F>(c, w, V, U1, W);  // U1·H²
    fMul<F>(c, w, W, W, H);   // H³
    fSqr<F>(c, w, X, R);
    fSub(c, X, X, W);
    fSub(c, X, X, V);
    fSub(c, X, X, V);  // R² − H³ − 2·U1·H²
    fSub(c, V, V, X);
    fMul<F>(c, w, Y, R, V);
    fMul<F>(c, w, S1, S1, W);
    fSub(c, Y, Y, S1);  // R·(U1·H² − X') − S1·H³
    pick(P, Q, pInf, 3 * n);
    pick(P, saved, qInf, 3 * n);
}

// Bit i of the n words of e (0 above them); i is public.
inline LvWord bitAt(const LvWord* e, unsigned n, unsigned i) {
    const unsigned j = i / 64;
    return j < n ? (e[j] >> (i & 63)) & 1 : 0;
}

// Left to right with a fixed window: the table of j·G for j = 1 … 2^w − 1
// (entry 0 repeats G, whose sum a zero window forms and drops), w doublings
// and one masked addition per window, over `bits` bits of e. The scratch is
// laid out as lvepk::multipleScratch counts it.
template <class F>
void multiple(LvWord* out, const EpCurve* c, const LvWord* G, const LvWord* e, unsigned eWords,
              unsigned bits, LvWord* scratch) {
    const unsigned n = c->n, P3 = 3 * n;
    LvWord* w = scratch;
    setOne<F>(c, w);
    const unsigned win = bits > 300 ? 5 : 4, size = 1u << win;
    LvWord* table = scratch + 17 * size_t(n);
    LvWord* acc = table + size_t(size) * P3;
    LvWord* sum = acc + P3;
    LvWord* sel = sum + P3;
    LvWord* e1 = table + P3;
    copyWords(e1, G, P3);
    copyWords(table, e1, P3);
    copyWords(table + 2 * P3, e1, P3);
    dbl<F>(c, w, table + 2 * P3);
    for (unsigned j = 3; j < size; ++j) {
        LvWord* E = table + size_t(j) * P3;
        copyWords(E, E - P3, P3);
        add<F>(c, w, E, e1);
    }
    setInfinity(c, w, acc);
    for (unsigned i = (bits + win - 1) / win; i-- > 0;) {
        LvWord u = 0;
        for (unsigned j = win; j-- > 0;) u = (u << 1) | bitAt(e, eWords, win * i + j);
        for (unsigned j = 0; j < win; ++j) dbl<F>(c, w, acc);
        longSelectEntry(sel, table, size, u, P3);
        copyWords(sum, acc, P3);
        add<F>(c, w, sum, sel);
        pick(acc, sum, LvWord(0) - ((u | (LvWord(0) - u)) >> 63), P3);
    }
    copyWords(out, acc, P3);
}

}  // namespace

#endif
