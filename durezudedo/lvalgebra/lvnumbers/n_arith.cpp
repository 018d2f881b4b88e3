// LvN: assignment, addition, subtraction, multiplication, shifts and powers.
#include "LvException.h"
#include "lvn.h"
#include "lvwordops.h"

using namespace lvw;

// Does the arithmetic in place on the number's words, low word first, with nDigits counting those
// in use. Words above nDigits may hold old values, so an operation that lengthens the number calls
// grow and then clears or sets the new words. Subtractions compare first and throw before they
// change anything, as no negative value can be held. Powers and the operators with an unsigned
// left side are built from the compound operators.
#define LV_REV_SUB_REASON "There is no proper subtraction result in natural numbers."

LvN& LvN::operator=(const LvN& other) {
    if (this != &other) {
        storage = other.storage;
        nDigits = other.nDigits;
    }
    return *this;
}

LvN& LvN::operator=(unsigned int value) {
    // Higher words keep their old contents; only nDigits puts them out of use.
    w()[0] = value;
    nDigits = 1;
    return *this;
}

LvN& LvN::operator+=(const LvN& y) {
    const unsigned int n = nDigits > y.nDigits ? nDigits : y.nDigits;
    grow(n + 1);
    longClear(w() + nDigits, n + 1 - nDigits);
    // y may be this very number: add from a copy of its words in that case.
    LvN copy;
    const LvN& src = (&y == this) ? (copy = y) : y;
    const LvWord c = longvAdd(w(), n, src.words(), src.nDigits, 0);
    nDigits = n;
    if (c) w()[nDigits++] = 1;
    return *this;
}

LvN& LvN::operator+=(unsigned int y) {
    grow(nDigits + 1);
    const LvWord c = longAddDigit(w(), nDigits, y);
    if (c) w()[nDigits++] = 1;
    return *this;
}

LvN& LvN::operator++() { return *this += 1u; }
LvN& LvN::operator++(int) { return *this += 1u; }

LvN& LvN::operator-=(const LvN& y) {
    if (compare(*this, y) < 0)
        LV_THROW(LvRevException, LV_REV_SUB_REASON, "LvN& LvN::operator-=(const LvN&)");
    // y may have leading zero words; without them ny ≤ nDigits, since y is not above this number.
    const LvWordLen ny = sigLen(y.words(), y.nDigits);
    longvSub(w(), nDigits, y.words(), ny, 0);
    normalize();
    return *this;
}

LvN& LvN::operator-=(unsigned int y) {
    if (compare(*this, y) < 0)
        LV_THROW(LvRevException, LV_REV_SUB_REASON, "LvN& LvN::operator-=(unsigned int)");
    longSubDigit(w(), nDigits, y);
    normalize();
    return *this;
}

LvN& LvN::operator--() {
    if (longEqualsZero(w(), nDigits))
        LV_THROW(LvRevException, "Decrementation is not allowed, because number is equel 0.",
                 "LvN& LvN::operator--()");
    longDec(w(), nDigits);
    normalize();
    return *this;
}

LvN& LvN::operator--(int) {
    if (longEqualsZero(w(), nDigits))
        LV_THROW(LvRevException, "Decrementation is not allowed, because number is equel 0.",
                 "LvN& LvN::operator--(int)");
    longDec(w(), nDigits);
    normalize();
    return *this;
}

LvN& LvN::operator*=(const LvN& y) {
    const unsigned int n = nDigits + y.nDigits;
    // The product gets its own buffer, so y may be this very number, as when operator^= squares
    // base.
    LvWordMem r(n);
    longClassicMul(r.getWords(), words(), nDigits, y.words(), y.nDigits);
    unsigned int d = n;
    // Nonzero factors without leading zero words give n or n − 1 words, so one test is enough for
    // them.
    if (d > 1 && r.getWords()[d - 1] == 0) --d;
    if (capacity() < n) {
        storage = r;
    } else {
        longAssign(w(), r.getWords(), n);
    }
    nDigits = d;
    return *this;
}

LvN& LvN::operator*=(unsigned int y) {
    const LvWord c = longClassicMul(w(), (LvWord)y, nDigits);
    if (c) {
        grow(nDigits + 1);
        w()[nDigits++] = c;
    }
    return *this;
}

LvN& LvN::operator<<=(unsigned int n) {
    // One word for each full 64 bits and one for the bits pushed over a word's end: n = 70 adds
    // two.
    const unsigned int total = nDigits + n / 64 + 1;
    grow(total);
    longClear(w() + nDigits, total - nDigits);
    longBitShl(w(), total, n);
    nDigits = total;
    normalize();
    return *this;
}

LvN& LvN::operator>>=(unsigned int n) {
    if (n / 64 >= nDigits) {
        w()[0] = 0;
        nDigits = 1;
        return *this;
    }
    longBitShr(w(), nDigits, n);
    // Whole words shifted out are dropped: n = 130 on three words leaves one.
    nDigits -= n / 64;
    normalize();
    return *this;
}

LvN& LvN::operator^=(unsigned int e) {
    LvN base(*this);
    *this = 1u;
    // Square and multiply from the low bit: for e = 5 base runs through x, x², x⁴ and the result
    // takes x and x⁴. e = 0 gives 1.
    while (e) {
        if (e & 1) *this *= base;
        e >>= 1;
        // After the last bit the square would go unused.
        if (e) base *= base;
    }
    normalize();
    return *this;
}

// The temporary made from a is the left operand, so a − b throws when b is larger.
LvN operator+(unsigned int a, const LvN& b) { return LvN(a, 1) += b; }
LvN operator-(unsigned int a, const LvN& b) { return LvN(a, 1) -= b; }
LvN operator*(unsigned int a, const LvN& b) { return LvN(a, 1) *= b; }
LvN operator/(unsigned int a, const LvN& b) { return LvN(a, 1) /= b; }
LvN operator%(unsigned int a, const LvN& b) { return LvN(a, 1) %= b; }
