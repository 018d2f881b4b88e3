// LvN: division, remainder and divisibility.
#include "LvException.h"
#include "lvn.h"
#include "lvwordops.h"

using namespace lvw;

// Reduces division, remainder and divisibility to the word routines once the special cases are
// settled. sigLen leaves out the divisor's leading zero words, and a count of 0 marks a zero
// divisor. A dividend below the divisor is answered directly, so the word routines get at least as
// many dividend words as divisor words.
LvN& LvN::operator/=(const LvN& d) {
    const LvWordLen nd = sigLen(d.words(), d.nDigits);
    if (nd == 0) {
        // 0 / 0 is taken as 0, whereas operator%= throws for a zero modulus whatever the number
        // is.
        if (longEqualsZero(words(), nDigits)) return *this = 0u;
        LV_THROW(LvDivByZeroException, "Division by zero.", "LvN& LvN::operator/=(const LvN&)");
    }
    if (compare(*this, d) < 0) return *this = 0u;
    // The quotient has at most digits(x) − (significant digits of d) + 1 words.
    const unsigned int nq = nDigits - nd + 1;
    // Five words by two give up to four; the comparison above keeps nq at 1 or more.
    LvWordMem q(nq);
    LvWordMem rem(storage);
    LvWordLen used = 0;
    longvDivClassical(rem.getWords(), nDigits, d.words(), nd, q.getWords(), &used);
    storage = q;
    nDigits = used ? used : 1;
    return *this;
}

LvN& LvN::operator/=(unsigned int d) { return *this /= LvN(d, 1); }

LvN& LvN::operator%=(const LvN& m) {
    const LvWordLen nm = sigLen(m.words(), m.nDigits);
    if (nm == 0)
        LV_THROW(LvDivByZeroException, "Division by zero.", "LvN& LvN::operator%=(const LvN&)");
    if (compare(*this, m) < 0) return *this;
    longvModClassical(w(), nDigits, m.words(), nm);
    normalize();
    return *this;
}

LvN& LvN::operator%=(unsigned int m) { return *this %= LvN(m, 1); }

bool operator|(const LvN& d, const LvN& n) {
    // Zero divides only zero: 0 | 0 is true, 0 | 5 throws.
    if (longEqualsZero(d.words(), d.digits())) {
        if (longEqualsZero(n.words(), n.digits())) return true;
        LV_THROW(LvDivByZeroException, "Division by zero.", "bool operator|(const LvN&, const LvN&)");
    }
    return (n % d) == 0u;
}

bool operator|(unsigned int d, const LvN& n) { return LvN(d, 1) | n; }
bool operator|(const LvN& d, unsigned int n) { return d | LvN(n, 1); }
