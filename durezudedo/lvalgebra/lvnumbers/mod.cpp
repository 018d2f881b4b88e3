// Digit Montgomery, Barrett and Findlay reductions with their set-up kernels.
#include "lvlong.h"
#include "lvwordops.h"

using namespace lvw;

// Reduces multi-word numbers by three methods, each pairing a set-up that derives constants from
// the modulus with a reduction that uses them. The constants must come from the same modulus and
// length as the later reduction. Overloads without a result buffer write the residue back over the
// input, which works because the input is read before the result is written.
LvRet longInvModMontgomeryDgt(LvWord* m, LvWordLen, LvWord* mp) {
    if (m[0] == 0) return LV_RET_BAD_MODULUS;
    if (!(m[0] & 1)) return LV_RET_NO_INVERSE;
    // The inverse is taken modulo 2^64, which needs two words, and then negated. For m[0] = 3 the
    // inverse is 0xAAAAAAAAAAAAAAAB and *mp is 0x5555555555555555, so 3·mp = 2^64 − 1, that is −1.
    const LvWord x[2] = {m[0], 0};
    const LvWord w[2] = {0, 1};
    LvWord inv[2] = {0, 0};
    LvRet r = longvInverseSteinEgcd(x, 2, w, 2, inv, 2);
    if (r != LV_RET_OK) return r;
    *mp = (LvWord)0 - inv[0];
    return LV_RET_OK;
}

LvRet longvResMontgomeryDgt(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen nm) {
    if (nm == 0 || longEqualsZero(m, nm)) return LV_RET_BAD_MODULUS;
    Scratch s(nx + nm);
    // Starting nm words up, over zeroed low words, multiplies x by 2^(64·nm). With one word and m
    // = 7, x = 2 becomes 4, as 2^64 mod 7 is 2.
    longAssign(s.p + nm, x, nx);
    longvModClassical(s.p, nx + nm, m, nm, x, nx);
    return LV_RET_OK;
}

void longvModMontgomeryDgt(LvWord* t, LvWordLen nt, LvWord* m, LvWordLen n, LvWord* mp,
                           LvWord* r, LvWordLen nr) {
    Scratch s(2 * n + 1);
    LvWord* B = s.p;
    longvAssign(B, 2 * n + 1, t, nt);
    for (LvWordLen i = 0; i < n; ++i) {
        // As *mp is −1/m mod 2^64, this multiple of m turns B[i] into zero. The carry may run up
        // to B[2n], hence n + 1 − i words below.
        const LvWord c = longAddMultiple(B + i, m, B[i] * (*mp), n);
        longAddDigit(B + n + i, n + 1 - i, c);
    }
    // The low n words are now zero, so B + n is the quotient by 2^(64n). For t < m·2^(64n) it is
    // below 2m, and one subtraction is enough.
    if (B[2 * n] != 0 || longCmp(B + n, m, n) >= 0) longSub(B + n, m, n, 0);
    longvAssign(r, nr, B + n, n);
}

void longvModMontgomeryDgt(LvWord* t, LvWordLen nt, LvWord* m, LvWordLen n, LvWord* mp) {
    longvModMontgomeryDgt(t, nt, m, n, mp, t, nt);
}

LvRet longModBarrettSetup(LvWord* mu, LvWord* m, LvWordLen k) {
    // A modulus with a zero top word would give a quotient longer than mu holds:
    // it is refused before the division.
    if (k == 0 || m[k - 1] == 0) return LV_RET_BAD_MODULUS;
    Scratch num(2 * k + 1), q(2 * k + 2);
    // The set 1 makes num 2^(128k), so the quotient is floor(2^(128k)/m).
    num.p[2 * k] = 1;
    LvWordLen nq = 0;
    longvDivClassical(num.p, 2 * k + 1, m, k, q.p, &nq);
    // The reduction multiplies by k + 1 words of mu, so a longer quotient is refused: k = 1 and m
    // = 1 would give 2^128, which takes three words.
    if (nq > k + 1) return LV_RET_BAD_MODULUS;
    longvAssign(mu, k + 2, q.p, k + 2);
    return LV_RET_OK;
}

void longModBarrettClear(LvWord* mu, LvWordLen k) { longClear(mu, k + 2); }

LvRet longvModBarrett(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* mu, LvWord* r,
                      LvWordLen nr) {
    if (k == 0 || longEqualsZero(m, k)) return LV_RET_BAD_MODULUS;
    if (longEqualsOne(m, k)) {
        longClear(r, nr);
        return LV_RET_OK;
    }
    Scratch s(nx + 5 * k + 7);
    LvWord* q2 = s.p;              // 2k + 2 words
    LvWord* mm = q2 + 2 * k + 2;   // k + 1 words
    LvWord* r2 = mm + k + 1;       // 2k + 2 words (product), compared over k + 2
    LvWord* r1 = r2 + 2 * k + 2;   // k + 2 words
    // Estimates the quotient from the words of x from k − 1 up, so x must have 2k words. Dropping
    // the low k + 1 words of the product gives q3.
    longMulClassical(x + k - 1, mu, q2, k + 1);
    const LvWord* q3 = q2 + k + 1;
    longvAssign(mm, k + 1, m, k);
    longMulClassical(q3, mm, r2, k + 1);
    r2[k + 1] = 0;
    longvAssign(r1, k + 2, x, k + 1);
    // Both sides are cut to k + 1 words, so r2 can exceed r1 although the true difference is not
    // negative; the guard word adds 2^(64(k+1)) back.
    if (longCmp(r2, r1, k + 2) > 0) r1[k + 1] = 1;
    longSub(r1, r2, k + 2, 0);
    // At most two subtractions with a matching mu; anything else falls back.
    int rounds = 0;
    while (longvCmp(r1, k + 2, m, k) >= 0) {
        if (++rounds > 3) {
            longvModClassical(r1, k + 2, m, k);
            break;
        }
        longvSub(r1, k + 2, m, k, 0);
    }
    longvAssign(r, nr, r1, k);
    return LV_RET_OK;
}

LvRet longvModBarrett(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* mu) {
    return longvModBarrett(x, nx, m, k, mu, x, nx);
}

LvRet longModFindlaySetup(LvWord* tab, LvWord* m, LvWordLen k) {
    if (k == 0 || m[k - 1] == 0) return LV_RET_BAD_MODULUS;
    Scratch w(2 * k + 1);
    // Row j − k − 1 holds 2^(64j) mod m. For k = 3 the rows are for j = 4 and 5, six words in all;
    // k = 1 needs none.
    for (LvWordLen j = k + 1; j < 2 * k; ++j) {
        longClear(w.p, 2 * k + 1);
        w.p[j] = 1;
        longvModClassical(w.p, 2 * k + 1, m, k);
        longAssign(tab + (j - k - 1) * k, w.p, k);
    }
    return LV_RET_OK;
}

void longModFindlayClear(LvWord* tab, LvWordLen k) { longClear(tab, k * (k - 1)); }

LvRet longvModFindlay(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* tab, LvWord* r,
                      LvWordLen nr) {
    if (k == 0 || longEqualsZero(m, k)) return LV_RET_BAD_MODULUS;
    if (longEqualsOne(m, k)) {
        longClear(r, nr);
        return LV_RET_OK;
    }
    const LvWordLen ns = (nx > k + 2 ? nx : k + 2) + 1;
    Scratch s(ns);
    LvWord* S = s.p;
    longAssign(S, x, k + 1);
    for (LvWordLen j = k + 1; j < 2 * k; ++j) {
        // Replaces x[j]·2^(64j) by x[j] times its table row, which keeps the residue. For k = 2
        // just x[3] is folded, onto x[0..2]. The sum fits k + 2 words, so the division below is
        // short.
        const LvWord c = longAddMultiple(S, tab + (j - k - 1) * k, x[j], k);
        LvWord cc = 0;
        S[k] = addc(S[k], c, cc);
        if (cc) longInc(S + k + 1, ns - k - 1);
    }
    longvModClassical(S, k + 2, m, k);
    longvAssign(r, nr, S, k);
    return LV_RET_OK;
}

LvRet longvModFindlay(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* tab) {
    return longvModFindlay(x, nx, m, k, tab, x, nx);
}
