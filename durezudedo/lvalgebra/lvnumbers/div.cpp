// Classical long division with remainder (Knuth's Algorithm D, normalised divisor).
#include "lvlong.h"
#include "LvException.h"
#include "lvwordops.h"

using namespace lvw;

namespace {


// Divides x (nx words, x >= m) by m; the remainder goes to rem (nx words, may be x)
// and, when q is not null, the quotient to q with its significant length in *nq.
void divide(const LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm, LvWord* q,
            LvWordLen* nq, LvWord* rem) {
    // One block holds U with nx + 2 words, P with nm + 1 and D with nm.
    Scratch blk(nx + 2 * nm + 3);
    LvWord* U = blk.p;
    LvWord* P = U + nx + 2;
    LvWord* D = P + nm + 1;

    const LvWordLen dn = sigLen(m, nm);
    longAssign(D, m, dn);
    // Shifting both operands by s sets the divisor's top bit and keeps the quotient. For 17 / 5, s
    // is 61; the estimate is 3 and the remainder 2·2^61, which shifts back to 2.
    const unsigned s = (unsigned)__builtin_clzl(D[dn - 1]);
    if (s) longBitShl(D, dn, s);

    longAssign(U, x, nx);
    U[nx] = 0;
    U[nx + 1] = 0;
    if (s) longBitShl(U, nx + 1, s);
    LvWordLen L = sigLen(U, nx + 2);
    // Guarantees at least one pass of the digit loop.
    if (L == dn) L = dn + 1;

    LvWordLen qn;
    // With a normalised divisor this leading digit can only be 1. Subtracting it leaves the top
    // part below D, so each later digit fits one word.
    if (longCmp(U + (L - dn), D, dn) >= 0) {
        longSub(U + (L - dn), D, dn, 0);
        if (q) q[L - dn] = 1;
        qn = L - dn + 1;
    } else {
        qn = L - dn;
    }

    const LvWord d = D[dn - 1];
    for (LvWordLen j = L - dn; j-- > 0;) {
        const LvWord t = U[j + dn];
        LvWord qh;
        // Here the two-word quotient would overflow a word, so the largest digit is the starting
        // estimate.
        if (t == d) {
            qh = ~(LvWord)0;
        } else {
            const dword num = ((dword)t << 64) | (dn >= 1 ? U[j + dn - 1] : 0);
            qh = (LvWord)(num / d);
        }
        P[dn] = longAssignMultiple(P, D, qh, dn);
        // The estimate uses only the top divisor word and may be too large; each step takes back
        // one D.
        while (longCmp(P, U + j, dn + 1) > 0) {
            P[dn] -= longSub(P, D, dn, 0);
            --qh;
        }
        longSub(U + j, P, dn + 1, 0);
        if (q) q[j] = qh;
    }
    if (q) {
        while (qn > 0 && q[qn - 1] == 0) --qn;
        *nq = qn;
    }
    if (s) longBitShr(U, dn, s);
    // x is overwritten only now, and words above the remainder become zero.
    longvAssign(rem, nx, U, dn);
}

bool isZero(const LvWord* m, LvWordLen nm) { return nm == 0 || longEqualsZero(m, nm); }

}  // namespace

void longvDivClassical(LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm, LvWord* q,
                       LvWordLen* nq) {
    if (isZero(m, nm))
        LV_THROW(LvDivByZeroException, "Division by zero.",
                 "void longvDivClassical(LvWord*, LvWordLen, const LvWord*, LvWordLen, LvWord*, "
                 "LvWordLen*)");
    // When x is below m it already is the remainder, and q stays unwritten.
    if (nx == 0 || longvCmp(x, nx, m, nm) < 0) {
        *nq = 0;
        return;
    }
    divide(x, nx, m, nm, q, nq, x);
}

void longvModClassical(LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm, LvWord* c,
                       LvWordLen cWords) {
    if (isZero(m, nm))
        LV_THROW(LvDivByZeroException, "Division by zero.",
                 "void longvModClassical(LvWord*, LvWordLen, const LvWord*, LvWordLen, LvWord*, "
                 "LvWordLen)");
    // x ends up holding the remainder even when c is a separate buffer.
    if (nx != 0 && longvCmp(x, nx, m, nm) >= 0) divide(x, nx, m, nm, nullptr, nullptr, x);
    if (c != x) longvAssign(c, cWords, x, nx);
}

void longvModClassical(LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm) {
    longvModClassical(x, nx, m, nm, x, nx);
}
