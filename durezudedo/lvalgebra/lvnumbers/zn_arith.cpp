// LvZn: addition, subtraction, multiplication and division.
#include "LvException.h"
#include "lvwordops.h"
#include "lvzn.h"

using namespace lvw;

// b must share this modulus and representation: its words are added unconverted, over this
// object's wordCount.
LvZn& LvZn::operator+=(const LvZn& b) {
    // A carry means the true sum is the words plus 2^(64·wordCount). With one operand below the
    // modulus, this subtraction's borrow cancels the carry, and the loop then compares a plain
    // value.
    if (longAdd(vw(), b.vw(), wordCount, 0)) longSub(vw(), mw(), wordCount, 0);
    while (longCmp(vw(), mw(), wordCount) >= 0) longSub(vw(), mw(), wordCount, 0);
    return *this;
}

LvZn& LvZn::operator+=(int b) { return *this += LvZn(b, n); }

LvZn& LvZn::operator++() {
    // A null here means the stored form of 1 is plain 1, so an increment of the words will do.
    const LvWord* o = one();
    LvWord c;
    if (o) {
        c = longAdd(vw(), o, wordCount, 0);
    } else {
        c = longInc(vw(), wordCount);
    }
    if (c) longSub(vw(), mw(), wordCount, 0);
    while (longCmp(vw(), mw(), wordCount) >= 0) longSub(vw(), mw(), wordCount, 0);
    return *this;
}

LvZn& LvZn::operator++(int) { return ++*this; }

LvZn& LvZn::operator-=(const LvZn& b) {
    while (longCmp(vw(), mw(), wordCount) >= 0) longSub(vw(), mw(), wordCount, 0);
    // Adds the modulus until b fits: 2 − 5 modulo 7 becomes 9 − 5 = 4. A carry ends the loop, as
    // the sum then exceeds any b of wordCount words, and the borrow below cancels it. The result
    // is under the modulus even for an unreduced b.
    while (longCmp(vw(), b.vw(), wordCount) < 0) {
        if (longAdd(vw(), mw(), wordCount, 0)) break;
    }
    longSub(vw(), b.vw(), wordCount, 0);
    return *this;
}

LvZn& LvZn::operator-=(int b) { return *this -= LvZn(b, n); }

LvZn LvZn::operator-(int b) const {
    LvZn t(*this);
    t -= LvZn(b, n);
    return t;
}

LvZn LvZn::operator-() const {
    LvZn zero(n);
    zero -= *this;
    return zero;
}

LvZn& LvZn::operator--() { return *this -= LvZn(1, n); }
LvZn& LvZn::operator--(int) { return *this -= LvZn(1, n); }

LvZn& LvZn::operator*=(const LvZn& b) {
    scratch.reallocate(2 * wordCount);
    LvWord* s = scratch.getWords();
    const bool square = (&b == this) || longCmp(vw(), b.vw(), wordCount) == 0;
    switch (representation) {
        case 1:
            if (square) n->montSqr(s, vw(), mw(), n->montFactor, wordCount);
            else n->montMul(s, vw(), b.vw(), mw(), n->montFactor, wordCount);
            break;
        case 2:
            if (square) n->rsaSqr(s, vw(), mw(), n->montFactor, wordCount);
            else n->rsaMul(s, vw(), b.vw(), mw(), n->montFactor, wordCount);
            break;
        default:
            if (n->specialBits) {
                if (square) n->specialSqr(s, vw());
                else n->specialMul(s, vw(), b.vw());
                break;
            }
            // The remainder goes straight into vw(), so this path returns before the copy from s.
            longClassicMul(s, vw(), wordCount, b.vw(), wordCount);
            longvModClassical(s, 2 * wordCount, mw(), wordCount, vw(), wordCount);
            return *this;
    }
    longAssign(vw(), s, wordCount);
    return *this;
}

LvZn& LvZn::operator*=(int b) { return *this *= LvZn(b, n); }

// a is a copy, so inverting it in place spares the caller's divisor, and x /= x keeps its
// dividend.
LvZn& LvZn::operator/=(LvZn a) {
    // A divisor equal to the modulus is zero too, but shows zero words only once reduced.
    a.reduceBelowModulus();
    if (longEqualsZero(a.vw(), a.wordCount)) {
        // 0 / 0 gives 0; a nonzero dividend throws.
        if (isZeroValue()) {
            longClear(vw(), wordCount);
            return *this;
        }
        LV_THROW(LvDivByZeroException, "Division by zero.", "LvZn& LvZn::operator/=(LvZn)");
    }
    const unsigned int c = n->digits();
    if (specialmodinv(a.vw(), a.vw(), n->words(), c) != 0)
        LV_THROW(LvInvException, "There is no inversion of number a.v modulo number n->v.",
                 "LvZn& LvZn::operator/=(LvZn)");
    scratch.reallocate(2 * wordCount);
    LvWord* s = scratch.getWords();
    switch (representation) {
        case 1:
            // With xR and aR stored, the inverse taken above is a^-1·R^-1. This product gives
            // x·a^-1·R^-1; the next, by R^3, gives x·a^-1·R, back in the stored form.
            n->montMul(s, vw(), a.vw(), mw(), n->montFactor, wordCount);
            longAssign(vw(), s, wordCount);
            n->montMul(s, vw(), n->montR3.getWords(), mw(), n->montFactor, wordCount);
            longAssign(vw(), s, wordCount);
            break;
        case 2:
            n->rsaMul(s, vw(), a.vw(), mw(), n->montFactor, wordCount);
            longAssign(vw(), s, wordCount);
            n->rsaMul(s, vw(), n->rsaR3.getWords(), mw(), n->montFactor, wordCount);
            longAssign(vw(), s, wordCount);
            break;
        default:
            longClassicMul(s, vw(), wordCount, a.vw(), wordCount);
            longvModClassical(s, 2 * wordCount, mw(), wordCount, vw(), wordCount);
            break;
    }
    return *this;
}

LvZn& LvZn::operator/=(int a) { return *this /= LvZn(a, n); }

// The int becomes the left operand in z's modulus, which keeps the order for − and /: 1 / z is the
// inverse of z.
LvZn operator+(int a, const LvZn& z) { return LvZn(a, z.getModulus()) += z; }
LvZn operator-(int a, const LvZn& z) { return LvZn(a, z.getModulus()) -= z; }
LvZn operator*(int a, const LvZn& z) { return LvZn(a, z.getModulus()) *= z; }
LvZn operator/(int a, const LvZn& z) { return LvZn(a, z.getModulus()) /= z; }
