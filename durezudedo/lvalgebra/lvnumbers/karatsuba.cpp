// Karatsuba multiplication and squaring.
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

void longMulKaratsuba(LvWord* x, LvWord* y, LvWord* r, LvWordLen n) {
    longMulKaratsubaInternal(x, y, r, n, 32);
}

void longMulKaratsubaInternal(LvWord* x, LvWord* y, LvWord* r, LvWordLen n, LvWordLen t) {
    Scratch A(n / 2 + 2), B(n / 2 + 2), T(2 * n + 4), S1(n + 4), S2(n + 4), M(n + 4);
    if (n <= t) {
        longMulClassical(x, y, r, n);
        return;
    }
    const LvWordLen e = (n % 2) ? n + 1 : n;
    const LvWordLen h = e / 2;
    const LvWordLen hiLen = n - h;  // words of the high halves present in x and y

    longvAssign(A.p, h + 1, x + h, hiLen);
    longvAssign(B.p, h + 1, y + h, hiLen);
    longvAdd(A.p, h + 1, x, h, 0, S1.p, h + 1);
    longvAdd(B.p, h + 1, y, h, 0, S2.p, h + 1);
    longMulKaratsubaInternal(S1.p, S2.p, M.p, h + 1, t);

    longMulKaratsubaInternal(A.p, B.p, S1.p, h + 1, t);
    longvAssign(A.p, h + 1, x, h);
    longvAssign(B.p, h + 1, y, h);
    longMulKaratsubaInternal(A.p, B.p, S2.p, h + 1, t);

    longSub(M.p, S1.p, e + 2, 0);
    longSub(M.p, S2.p, e + 2, 0);

    longvAssign(T.p, 2 * e, S2.p, e + 2);
    if (longAdd(T.p + h, M.p, e + 2, 0)) longInc(T.p + h + e + 2, 2 * e - (h + e + 2));
    longAdd(T.p + e, S1.p, e, 0);
    longAssign(r, T.p, 2 * n);
}

void longSqrKaratsuba(LvWord* x, LvWord* r, LvWordLen n) {
    Scratch T(2 * n + 4), L(n + 4), H(n + 4), M(n + 4);
    if (n < 32) {
        longSqrClassical(x, r, n);
        return;
    }
    const LvWordLen b = (n % 2) ? n + 1 : n;
    const LvWordLen h = b / 2;
    longvAssign(T.p, b, x, n);
    LvWord* xl = T.p;
    LvWord* xh = T.p + h;
    longSqrKaratsuba(xh, L.p, h);
    longSqrKaratsuba(xl, H.p, h);
    longMulClassical(xl, xh, M.p, h);
    M.p[b] = 0;
    longSingleBitShl(M.p, b + 1);
    longvAssign(T.p, 2 * b, H.p, b);
    if (longAdd(T.p + h, M.p, b + 1, 0)) longInc(T.p + h + b + 1, 2 * b - (h + b + 1));
    longAdd(T.p + b, L.p, b, 0);
    longAssign(r, T.p, 2 * n);
}

LvWord longSubShifted(LvWord* r, LvWordLen n, LvWordLen g) {
    LvWord amount = r[n - g];
    for (LvWordLen i = n - g; i-- > 0;) amount += longSubDigit(r + i + g, n - i - g, r[i]);
    return amount;
}

LvWord longCumulativeAddShifted(LvWord* r, LvWordLen n, LvWordLen g) {
    LvWord amount = 0;
    for (LvWordLen i = g; i < n; ++i) amount += longAddDigit(r + i, n - i, r[i - g]);
    return amount + r[n - g];
}

namespace {

// r[pos..nr) += a (na words, cut to what r holds); returns the carry out of r.
LvWord addAt(LvWord* r, LvWordLen nr, LvWordLen pos, const LvWord* a, LvWordLen na) {
    if (pos >= nr) return 0;
    LvWordLen room = nr - pos;
    return longvAdd(r + pos, room, a, na < room ? na : room, 0);
}

LvWord subAt(LvWord* r, LvWordLen nr, LvWordLen pos, const LvWord* a, LvWordLen na) {
    if (pos >= nr) return 0;
    LvWordLen room = nr - pos;
    return longvSub(r + pos, room, a, na < room ? na : room, 0);
}

// r ± x·y over nr words; returns the net count of carries (or borrows) out of r.
template <bool Sub>
LvWord accumulate(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r, LvWordLen nr,
                  LvWordLen t) {
    if (nx < ny) {
        LvWord* p = x; x = y; y = p;
        LvWordLen q = nx; nx = ny; ny = q;
    }
    const LvWordLen e = ny - ny / 2, g = ny / 2;
    if (g <= t)
        return Sub ? longvSubMulClassical(x, nx, y, ny, r, nr)
                   : longvAddMulClassical(x, nx, y, ny, r, nr);
    const LvWordLen h = nx - g;
    LvWord* x0 = x;
    LvWord* x1 = x + g;
    LvWord* y0 = y;
    LvWord* y1 = y + g;

    // "out" counts carries for the sum form, borrows for the difference form.
    LvWord out = 0;
    const LvWord l = longvAdd(x1, h, x0, g, 0);
    const LvWord m = longvAdd(y1, e, y0, g, 0);
    auto plus = [&](LvWord* rr, LvWordLen nn, LvWordLen pos, const LvWord* a, LvWordLen na) {
        return Sub ? subAt(rr, nn, pos, a, na) : addAt(rr, nn, pos, a, na);
    };
    out += accumulate<Sub>(x1, h, y1, e, r + g, nr - g, t);
    if (l) out += plus(r, nr, nx, y1, e);
    if (m) out += plus(r, nr, ny, x1, h);
    if (l && m && nx + ny - g < nr)
        out += Sub ? longDec(r + nx + ny - g, nr - (nx + ny - g))
                   : longInc(r + nx + ny - g, nr - (nx + ny - g));
    longvSub(x1, h, x0, g, 0);
    longvSub(y1, e, y0, g, 0);

    // With D = 1 − W^g: r ± x·y = D·((r ± M·W^g)/D ∓ x1·y1·W^g) then D·(·/D ± x0·y0).
    // A division by D raises the virtual word above r, a multiplication lowers it.
    auto divD = [&]() {
        LvWord a = longCumulativeAddShifted(r, nr, g);
        if (Sub) out -= a; else out += a;
    };
    auto mulD = [&]() {
        LvWord a = longSubShifted(r, nr, g);
        if (Sub) out += a; else out -= a;
    };
    divD();
    out -= accumulate<!Sub>(x1, h, y1, e, r + g, nr - g, t);
    mulD();
    divD();
    out += accumulate<Sub>(x0, g, y0, g, r, nr, t);
    mulD();
    return out;
}

}  // namespace

LvWord longvAddMulKaratsuba(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                            LvWordLen nr, LvWordLen t) {
    return accumulate<false>(x, nx, y, ny, r, nr, t);
}

LvWord longvSubMulKaratsuba(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                            LvWordLen nr, LvWordLen t) {
    return accumulate<true>(x, nx, y, ny, r, nr, t);
}

LvWord longvMulKaratsubaInternal(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                                 LvWordLen nr, LvWordLen t) {
    longClear(r, nr);
    return longvAddMulKaratsuba(x, nx, y, ny, r, nr, t);
}

LvWord longvMulKaratsuba(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                         LvWordLen nr) {
    return longvMulKaratsubaInternal(x, nx, y, ny, r, nr, 32);
}
