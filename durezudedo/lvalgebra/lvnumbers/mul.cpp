// Classical multiplication and squaring kernels.
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

// Builds products and squares row by row: the one-word kernels multiply a number by one word and
// return the word carried out, and the full routines add such rows at rising offsets of r. In a
// plain product or square a row's carry lands in a word that no earlier row has set, so it is
// stored, not added. The accumulating routines start from a filled r, so there the carry has to
// run on upwards. Plain products clear r before they read a and b, so r must not overlap them.
LvWord longAssignMultiple(LvWord* r, const LvWord* a, LvWord w, LvWordLen n) {
    LvWord c = 0;
    for (LvWordLen i = 0; i < n; ++i) r[i] = mac(a[i], w, c, 0, c);
    return c;
}

LvWord longAddMultiple(LvWord* r, const LvWord* a, LvWord w, LvWordLen n) {
    return addMulRow(r, a, n, w);
}

LvWord longSubMultiple(LvWord* r, const LvWord* a, LvWord w, LvWordLen n) {
    LvWord c = 0;  // product carry plus borrow, at most W - 1
    for (LvWordLen i = 0; i < n; ++i) {
        LvWord hi;
        LvWord lo = mac(a[i], w, c, 0, hi);
        LvWord br = 0;
        r[i] = subb(r[i], lo, br);
        // Cannot overflow: product plus c is at most (W − 1)·W, and hi reaches W − 1 only with lo
        // = 0, which borrows nothing.
        c = hi + br;
    }
    return c;
}

LvWord longClassicMul(LvWord* a, LvWord w, LvWordLen n) { return longAssignMultiple(a, a, w, n); }

void longMulClassical(const LvWord* a, const LvWord* b, LvWord* r, LvWordLen n) {
    for (LvWordLen i = 0; i < 2 * n; ++i) r[i] = 0;
    for (LvWordLen i = 0; i < n; ++i) r[i + n] = longAddMultiple(r + i, b, a[i], n);
}

void longvMulClassical(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb, LvWord* r,
                       LvWordLen nr) {
    // nr must be at least na + nb; words above the product stay zero.
    for (LvWordLen i = 0; i < nr; ++i) r[i] = 0;
    for (LvWordLen i = 0; i < na; ++i) r[i + nb] = longAddMultiple(r + i, b, a[i], nb);
}

void longClassicMul(LvWord* r, const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb) {
    // Only the low nb words need clearing, since row i sets r[i + nb] itself.
    for (LvWordLen i = 0; i < nb; ++i) r[i] = 0;
    for (LvWordLen i = 0; i < na; ++i) r[i + nb] = longAddMultiple(r + i, b, a[i], nb);
}

void longClassicSqr(LvWord* r, const LvWord* a, LvWordLen n) {
    if (n == 0) return;
#ifdef LV_HAVE_ADX_KERNEL
    if (n >= 4 && lvcpu::hasMulxAdx) {
        lvcpu::sqrAdx(r, a, n);
        return;
    }
#endif
    r[0] = 0;
    // No row reaches this word: the last one, i = n − 2, stores its carry at 2n − 2.
    r[2 * n - 1] = 0;
    for (LvWordLen i = 1; i < n; ++i) r[i] = 0;
    // Cross products a[i]·a[j], i < j: row i adds at word 2i + 1 and ends at word i + n.
    for (LvWordLen i = 0; i + 1 < n; ++i)
        r[i + n] = addMulRow(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    // Doubling and the squares on the diagonal in one pass, one carry chain.
    LvWord c = 0, top = 0;
    // For a = {3, 5} the cross product 15 in r[1] doubles to 30, and the squares 9 and 25 give r =
    // {9, 30, 25, 0}.
    for (LvWordLen i = 0; i < n; ++i) {
        const dword sq = (dword)a[i] * a[i];
        const LvWord lo = r[2 * i], hi = r[2 * i + 1];
        const LvWord dlo = (lo << 1) | top;
        const LvWord dhi = (hi << 1) | (lo >> 63);
        top = hi >> 63;
        r[2 * i] = addc(dlo, (LvWord)sq, c);
        r[2 * i + 1] = addc(dhi, (LvWord)(sq >> 64), c);
    }
}

void longSqrClassical(const LvWord* a, LvWord* r, LvWordLen n) { longClassicSqr(r, a, n); }

LvWord longvAddMulClassical(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb,
                            LvWord* r, LvWordLen nr) {
    LvWord carries = 0;
    for (LvWordLen i = 0; i < nb; ++i) {
        LvWord c = longAddMultiple(r + i, a, b[i], na);
        // With nr ≥ na + nb at least one word is left here to take the carry.
        if (c) carries += longAddDigit(r + na + i, nr - na - i, c);
    }
    return carries;
}

LvWord longvSubMulClassical(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb,
                            LvWord* r, LvWordLen nr) {
    LvWord borrows = 0;
    for (LvWordLen i = 0; i < nb; ++i) {
        LvWord c = longSubMultiple(r + i, a, b[i], na);
        if (c) borrows += longSubDigit(r + na + i, nr - na - i, c);
    }
    return borrows;
}
