// Gcd and inversion kernels: Euclid, Stein and the extended binary gcd.
#include "LvException.h"
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

namespace {

inline LvWordLen maxLen(LvWordLen a, LvWordLen b) { return a > b ? a : b; }

// Writes v (c words) shifted left by i bits into r (nr words).
void writeShifted(LvWord* r, LvWordLen nr, const LvWord* v, LvWordLen c, unsigned i) {
    longvAssign(r, nr, v, c);
    if (i) longBitShl(r, nr, i);
}

}  // namespace

void longGcdEuclid(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord* r,
                   LvWordLen nr) {
    if (longEqualsZero(x, nx)) return longvAssign(r, nr, y, ny);
    if (longEqualsZero(y, ny)) return longvAssign(r, nr, x, nx);
    if (longEqualsOne(x, nx) || longEqualsOne(y, ny)) return longAssignDigit(r, nr, 1);
    const LvWordLen c = maxLen(nx, ny);
    Scratch s(2 * c);
    LvWord* A = s.p;
    LvWord* B = s.p + c;
    longvAssign(A, c, x, nx);
    longvAssign(B, c, y, ny);
    if (longCmp(A, B, c) < 0) longSwap(A, B, c);
    for (;;) {
        longvModClassical(A, c, B, c);
        if (longEqualsZero(A, c)) return longvAssign(r, nr, B, c);
        longSwap(A, B, c);
        if (longEqualsOne(B, c)) return longAssignDigit(r, nr, 1);
    }
}

void longvGcdStein(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord* r,
                   LvWordLen nr) {
    if (longEqualsZero(x, nx)) return longvAssign(r, nr, y, ny);
    if (longEqualsZero(y, ny)) return longvAssign(r, nr, x, nx);
    if (longEqualsOne(x, nx) || longEqualsOne(y, ny)) return longAssignDigit(r, nr, 1);
    const LvWordLen c = maxLen(nx, ny);
    Scratch s(2 * c);
    LvWord* u = s.p;
    LvWord* v = s.p + c;
    longvAssign(u, c, x, nx);
    longvAssign(v, c, y, ny);
    unsigned i = 0;
    while (!(u[0] & 1) && !(v[0] & 1)) {
        longSingleBitShr(u, c);
        longSingleBitShr(v, c);
        ++i;
    }
    static const LvWord one = 1;
    for (;;) {
        if (v[0] & 1) {
            for (;;) {
                if (!(u[0] & 1)) {
                    longSingleBitShr(u, c);
                    if (longEqualsOne(u, c)) return writeShifted(r, nr, &one, 1, i);
                    continue;
                }
                const int cmp = longCmp(u, v, c);
                if (cmp == 0) return writeShifted(r, nr, u, c, i);
                if (cmp > 0) {
                    longSub(u, v, c, 0);
                } else {
                    longSub(v, u, c, 0);
                    break;
                }
            }
        }
        while (!(v[0] & 1)) {
            longSingleBitShr(v, c);
            if (longEqualsOne(v, c)) return writeShifted(r, nr, &one, 1, i);
        }
    }
}

void longGcdStein(LvWord* x, LvWord* y, LvWord* r, LvWordLen n) { longvGcdStein(x, n, y, n, r, n); }

bool longAreCoprime(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny) {
    const LvWordLen c = maxLen(nx, ny);
    Scratch g(c);
    longvGcdStein(x, nx, y, ny, g.p, c);
    return longEqualsOne(g.p, c);
}

#define LV_INV_EUCLID_FN \
    "LvRet longInverseEuclid(LvWord*, LvWordLen, LvWord*, LvWordLen, LvWord*, LvWordLen)"

LvRet longInverseEuclid(LvWord* e, LvWordLen eWords, LvWord* f, LvWordLen fWords, LvWord* inv,
                        LvWordLen invWords) {
    if (fWords == 0 || longEqualsOne(f, fWords) || longEqualsZero(f, fWords) || eWords == 0 ||
        longEqualsZero(e, eWords))
        LV_THROW(LvDivByZeroException, "Division by zero.", LV_INV_EUCLID_FN);
    if (longEqualsOne(e, eWords)) {
        longAssignDigit(inv, invWords, 1);
        return LV_RET_OK;
    }
    const LvWordLen c = maxLen(eWords, fWords);
    Scratch s(7 * c + 5);
    LvWord* A = s.p;
    LvWord* B = A + c;
    LvWord* X0 = B + c;
    LvWord* X1 = X0 + c + 1;
    LvWord* Q = X1 + c + 1;
    LvWord* T = Q + c + 1;
    X1[0] = 1;
    longvAssign(A, c, e, eWords);
    longvAssign(B, c, f, fWords);
    if (longCmp(A, B, c) < 0) longSwap(A, B, c);
    int parity = 0;
    for (;;) {
        longClear(Q, c + 1);
        LvWordLen nq;
        longvDivClassical(A, c, B, c, Q, &nq);
        if (longEqualsZero(A, c)) {
            longvAssign(inv, invWords, B, c);
            return LV_RET_NO_INVERSE;
        }
        longvMulClassical(X1, c + 1, Q, c + 1, T, 2 * c + 2);
        longvModClassical(T, 2 * c + 2, f, fWords);
        longAdd(X0, T, c + 1, 0);
        longvModClassical(X0, c + 1, f, fWords);
        longSwap(X0, X1, c + 1);
        longSwap(A, B, c);
        parity = 1 - parity;
        if (longEqualsOne(B, c)) {
            if (parity) {
                longvAssign(T, c + 1, f, fWords);
                longSub(T, X1, c + 1, 0);
                longvAssign(inv, invWords, T, c + 1);
            } else {
                longvAssign(inv, invWords, X1, c + 1);
            }
            return LV_RET_OK;
        }
    }
}

namespace {

// x = 2x mod b over c + 1 words (x < b).
void dblMod(LvWord* x, const LvWord* b, LvWordLen c) {
    longSingleBitShl(x, c + 1);
    if (longCmp(x, b, c + 1) >= 0) longSub(x, b, c + 1, 0);
}

// x = x − y mod b (x, y < b), c + 1 words.
void subMod(LvWord* x, const LvWord* y, const LvWord* b, LvWordLen c) {
    if (longCmp(x, y, c + 1) < 0) longAdd(x, b, c + 1, 0);
    longSub(x, y, c + 1, 0);
}

// p = p / 2 mod b for odd b, c + 1 words.
void halfMod(LvWord* p, const LvWord* b, LvWordLen c) {
    if (p[0] & 1) longAdd(p, b, c + 1, 0);
    longSingleBitShr(p, c + 1);
}

}  // namespace

#define LV_INV_ODD_FN \
    "LvRet longvInverseSteinOddModulus(LvWord*, LvWordLen, LvWord*, LvWordLen, LvWord*)"

LvRet longvInverseSteinOddModulus(LvWord* a, LvWordLen na, LvWord* b, LvWordLen nb, LvWord* inv) {
    if (na == 0 || longEqualsZero(a, na) || nb == 0 || longEqualsZero(b, nb) ||
        longEqualsOne(b, nb))
        LV_THROW(LvDivByZeroException, "Division by zero.", LV_INV_ODD_FN);
    if (!(b[0] & 1))
        LV_THROW(LvLibNotImplementedException,
                 "This algorithm is implemented only for odd numbers (LvWord *b).", LV_INV_ODD_FN);
    if (longEqualsOne(a, na)) {
        longAssignDigit(inv, nb, 1);
        return LV_RET_OK;
    }
    const LvWordLen c = maxLen(na, nb);
    // u, v: c words; x1, x2, p, bb: c + 1 words; product: 2c + 2 words.
    Scratch s(8 * c + 6);
    LvWord* u = s.p;
    LvWord* v = u + c;
    LvWord* x1 = v + c;
    LvWord* x2 = x1 + c + 1;
    LvWord* p = x2 + c + 1;
    LvWord* bb = p + c + 1;
    LvWord* prod = bb + c + 1;
    longvAssign(u, c, a, na);
    longvAssign(v, c, b, nb);
    longvAssign(bb, c + 1, b, nb);
    x1[0] = 1;
    p[0] = 1;
    const LvWord* fin = nullptr;
    for (;;) {
        if (v[0] & 1) {
            while (!(u[0] & 1)) {
                longSingleBitShr(u, c);
                dblMod(x2, bb, c);
                halfMod(p, bb, c);
            }
            if (longEqualsOne(u, c)) {
                fin = x1;
                break;
            }
            const int cmp = longCmp(u, v, c);
            if (cmp == 0) return LV_RET_NO_INVERSE;
            if (cmp > 0) {
                longSub(u, v, c, 0);
                subMod(x1, x2, bb, c);
                if (longEqualsOne(u, c)) {
                    fin = x1;
                    break;
                }
                continue;
            }
            longSub(v, u, c, 0);
            subMod(x2, x1, bb, c);
        } else {
            longSingleBitShr(v, c);
            dblMod(x1, bb, c);
            halfMod(p, bb, c);
        }
        if (longEqualsOne(v, c)) {
            fin = x2;
            break;
        }
    }
    longMulClassical(p, fin, prod, c + 1);
    longvModClassical(prod, 2 * c + 2, b, nb);
    longAssign(inv, prod, c);
    return LV_RET_OK;
}

#define LV_INV_STEIN_FN \
    "LvRet longvInverseStein(LvWord*, LvWordLen, LvWord*, LvWordLen, LvWord*, LvWordLen)"

LvRet longvInverseStein(LvWord* a, LvWordLen na, LvWord* b, LvWordLen nb, LvWord* inv, LvWordLen) {
    if (na == 0 || longEqualsZero(a, na) || nb == 0 || longEqualsZero(b, nb) ||
        longEqualsOne(b, nb))
        LV_THROW(LvDivByZeroException, "Division by zero.", LV_INV_STEIN_FN);
    if (!(a[0] & 1) && !(b[0] & 1)) return LV_RET_NO_INVERSE;
    if (longEqualsOne(a, na)) {
        longAssignDigit(inv, nb, 1);
        return LV_RET_OK;
    }
    if (!(a[0] & 1)) return longvInverseSteinOddModulus(a, na, b, nb, inv);
    LvRet ret = longvInverseSteinOddModulus(b, nb, a, na, inv);
    if (ret != LV_RET_OK) return ret;
    const LvWordLen c = maxLen(na, nb);
    Scratch s(6 * c + 1);
    LvWord* bb = s.p;
    LvWord* t = bb + c;
    LvWord* z = t + 2 * c;
    longvAssign(bb, c, b, nb);
    longMulClassical(bb, inv, t, c);
    longDec(t, 2 * c);
    LvWordLen nq = 0;
    longvDivClassical(t, 2 * c, a, na, z, &nq);
    longvAssign(inv, nb, b, nb);
    longvSub(inv, nb, z, nq < nb ? nq : nb, 0);
    return LV_RET_OK;
}

LvRet longInverseStein(LvWord* a, LvWord* b, LvWord* inv, LvWordLen n) {
    return longvInverseStein(a, n, b, n, inv, n);
}

LvWord signedAdd(LvWord* a, LvWordLen na, int* sa, const LvWord* b, LvWordLen nb, int sb) {
    if (*sa == sb) return longvAdd(a, na, b, nb, 0);
    if (longvCmp(a, na, b, nb) >= 0) {
        longvSub(a, na, b, nb, 0);
    } else {
        Scratch t(na);
        longvAssign(t.p, na, b, nb);
        longSub(t.p, a, na, 0);
        longAssign(a, t.p, na);
        *sa = -*sa;
    }
    return 0;
}

LvWord signedSub(LvWord* a, LvWordLen na, int* sa, const LvWord* b, LvWordLen nb, int sb) {
    return signedAdd(a, na, sa, b, nb, -sb);
}

void signedReduce(LvWord* A, int* sA, const LvWord* y, LvWordLen ny, LvWord* B, int* sB,
                  const LvWord* x, LvWordLen nx) {
    const bool aBig = longvCmp(A, ny + 1, y, ny) >= 0;
    const bool bBig = longvCmp(B, nx + 1, x, nx) >= 0;
    if (aBig) {
        // A·x + B·y stays the same: A loses sign(A)·y, B gains sign(A)·x.
        longvSub(A, ny + 1, y, ny, 0);
        signedAdd(B, nx + 1, sB, x, nx, *sA);
    } else if (bBig) {
        longvSub(B, nx + 1, x, nx, 0);
        signedAdd(A, ny + 1, sA, y, ny, *sB);
    }
}

LvRet longvInverseSteinEgcd(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny,
                            LvWord* inv, LvWordLen) {
    if (!(x[0] & 1) && !(y[0] & 1)) return LV_RET_NO_INVERSE;
    const LvWordLen c = maxLen(nx, ny);
    Scratch s(7 * c + 4);
    LvWord* u = s.p;
    LvWord* v = u + c;
    LvWord* A = v + c;
    LvWord* C = A + c + 1;
    LvWord* B = C + c + 1;
    LvWord* D = B + c + 1;
    longvAssign(u, c, x, nx);
    longvAssign(v, c, y, ny);
    A[0] = 1;
    D[0] = 1;
    int sA = 1, sB = 1, sC = 1, sD = 1;
    auto halve = [&](LvWord* w, LvWord* P, int* sP, LvWord* Q, int* sQ) {
        longSingleBitShr(w, c);
        if (!(P[0] & 1) && !(Q[0] & 1)) {
            longSingleBitShr(P, ny + 1);
            longSingleBitShr(Q, nx + 1);
        } else {
            signedAdd(P, ny + 1, sP, y, ny, 1);
            longSingleBitShr(P, ny + 1);
            signedSub(Q, nx + 1, sQ, x, nx, 1);
            longSingleBitShr(Q, nx + 1);
        }
    };
    while (!longEqualsZero(u, c)) {
        while (!(u[0] & 1)) halve(u, A, &sA, B, &sB);
        while (!(v[0] & 1)) halve(v, C, &sC, D, &sD);
        if (longCmp(u, v, c) < 0) {
            longSub(v, u, c, 0);
            signedSub(C, ny + 1, &sC, A, ny + 1, sA);
            signedSub(D, nx + 1, &sD, B, nx + 1, sB);
            signedReduce(C, &sC, y, ny, D, &sD, x, nx);
        } else {
            longSub(u, v, c, 0);
            signedSub(A, ny + 1, &sA, C, ny + 1, sC);
            signedSub(B, nx + 1, &sB, D, nx + 1, sD);
            signedReduce(A, &sA, y, ny, B, &sB, x, nx);
        }
    }
    if (!longEqualsOne(v, c)) return LV_RET_NO_INVERSE;
    if (longvCmp(C, ny + 1, y, ny) >= 0) longvModClassical(C, ny + 1, y, ny);
    if (sC > 0 || longEqualsZero(C, ny + 1)) {
        longvAssign(inv, ny, C, ny + 1);
    } else {
        Scratch t(ny);
        longAssign(t.p, y, ny);
        longSub(t.p, C, ny, 0);
        longAssign(inv, t.p, ny);
    }
    return LV_RET_OK;
}

LvRet longInverseSteinEgcd(LvWord* x, LvWord* y, LvWord* inv, LvWordLen n) {
    return longvInverseSteinEgcd(x, n, y, n, inv, n);
}
