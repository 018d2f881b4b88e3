// Helpers shared by the DSA, ECDSA and Diffie-Hellman units.
#include "lvdlinternal.h"

#include <vector>

#include "LvDer.h"
#include "LvException.h"

namespace lvdl {

void incrementSeed(unsigned char* s, unsigned int len) {
    for (unsigned int i = len; i-- > 0;)
        if (++s[i] != 0) break;
}

void addToSeed(unsigned char* s, unsigned int len, unsigned long long v) {
    unsigned int carry = 0;
    for (unsigned int i = len; i-- > 0 && (v != 0 || carry != 0);) {
        const unsigned int t = s[i] + (unsigned int)(v & 0xFF) + carry;
        s[i] = (unsigned char)t;
        carry = t >> 8;
        v >>= 8;
    }
}

// The value without leading zero words: numbers built from fixed-width octet
// fields (coordinates, digests) keep them, and bits()/octets() count from the
// top word in use, which would give a non-minimal INTEGER.
static LvN minimalForm(const LvN& v) { return LvN(v.words(), v.digits()); }

unsigned int integerElementLen(const LvN& value) {
    const LvN v = minimalForm(value);
    unsigned int n = v.octets();
    if (n == 0) n = 1;
    else if (v(v.bits() - 1) != 0 && v.bits() % 8 == 0) ++n;
    return 1 + getLengthCodingOctets(n) + n;
}

unsigned int writeIntegerElement(const LvN& value, unsigned char* out) {
    const LvN v = minimalForm(value);
    unsigned int n = v.octets();
    bool lead = false;
    if (n == 0) {
        n = 1;
    } else if (v.bits() % 8 == 0) {
        lead = true;
        ++n;
    }
    unsigned char* p = out;
    *p++ = 0x02;
    p += writeL(n, p);
    if (lead) {
        *p++ = 0x00;
        --n;
    }
    v.asOctetString(p, n, true);
    return (unsigned int)(p + n - out);
}

bool splitSignature(const unsigned char* sig, unsigned int len, const unsigned char*& r, unsigned int& rLen,
                    const unsigned char*& s, unsigned int& sLen) {
    if (!sig || len < 2) return false;
    const unsigned char* end = sig + len;
    try {
        if (isReallyConstructed(sig, end)) return false;
        const unsigned int first = getLengthILC(sig, end);
        if (first > len) return false;
        r = leaveIL(sig, end);
        rLen = getLengthC(sig, end);
        const unsigned char* second = sig + first;
        if (second >= end || isReallyConstructed(second, end)) return false;
        const unsigned int total = getLengthILC(second, end);
        if (total > (unsigned int)(end - second) || second + total != end) return false;
        s = leaveIL(second, end);
        sLen = getLengthC(second, end);
    } catch (const LvException&) {
        return false;
    }
    return true;
}

LvZn fixedExp(const LvZn& base, const LvN& e, unsigned int bits) {
    const unsigned int w = 4;
    LvZn table[1u << w];
    table[0] = LvZn(1, base.getModulus());
    for (unsigned int j = 1; j < (1u << w); ++j) table[j] = table[j - 1] * base;
    LvZn r = table[0];
    const unsigned int windows = (bits + w - 1) / w;
    for (unsigned int i = windows; i-- > 0;) {
        for (unsigned int k = 0; k < w; ++k) r *= r;
        unsigned int d = 0;
        for (unsigned int k = w; k-- > 0;) d = (d << 1) | (e(i * w + k) ? 1u : 0u);
        r *= table[d];
    }
    return r;
}

LvZn invertModPrime(const LvZn& a) {
    const LvModulus* n = a.getModulus();
    const unsigned c = a.getWordCount();
    if (a.getRepresentation() != 1 || n->getReductionKind() != 1 || n->getMontMul() == nullptr || c == 0 ||
        n->digits() != c)
        return LvZn(1, n) / a;
    if (a == 0) return LvZn(1, n) / a;  // raises the division's exception
    const LvMontMul mul = n->getMontMul();
    const LvWord nPrime = n->getMontFactor();
    const LvWord* m = n->words();
    const LvN e = LvN(*n) - 2u;
    const unsigned bits = n->bits();
    const unsigned w = 4;
    // table[j] = a^j in Montgomery form; table[0] is the Montgomery one.
    const LvZn one(1, n);
    LvWordMem table(c << w), r(c), t(2 * c + 2);
    LvWord* tb = table.getWords();
    for (unsigned i = 0; i < c; ++i) {
        tb[i] = one.getV().getWords()[i];
        tb[c + i] = a.getV().getWords()[i];
    }
    for (unsigned j = 2; j < (1u << w); ++j) {
        mul(t.getWords(), tb + (j - 1) * c, tb + c, m, nPrime, c);
        for (unsigned i = 0; i < c; ++i) tb[j * c + i] = t.getWords()[i];
    }
    LvWord* rw = r.getWords();
    for (unsigned i = 0; i < c; ++i) rw[i] = tb[i];
    for (unsigned win = (bits + w - 1) / w; win-- > 0;) {
        for (unsigned k = 0; k < w; ++k) {
            mul(t.getWords(), rw, rw, m, nPrime, c);
            for (unsigned i = 0; i < c; ++i) rw[i] = t.getWords()[i];
        }
        unsigned d = 0;
        for (unsigned k = w; k-- > 0;) d = (d << 1) | (e(win * w + k) ? 1u : 0u);
        mul(t.getWords(), rw, tb + d * c, m, nPrime, c);
        for (unsigned i = 0; i < c; ++i) rw[i] = t.getWords()[i];
    }
    // Out of the Montgomery form: r · 1 / R.
    LvWordMem plainOne(c);
    plainOne.getWords()[0] = 1;
    mul(t.getWords(), rw, plainOne.getWords(), m, nPrime, c);
    return LvZn(LvN(t.getWords(), c), n);
}

void countDraw(unsigned& draws) {
    if (++draws >= kMaxDraws)
        LV_THROW(LvInternalErrorException, "Random generator gives no usable value.",
                 "void lvdl::countDraw(unsigned&)");
}

LvN digestToNumber(const unsigned char* digest, unsigned int digestLen, unsigned int orderBits) {
    LvN e(digest, digestLen, 0);
    if (orderBits < 8 * digestLen) e >>= (8 * digestLen - orderBits);
    return e;
}

LvN integerSqrt(const LvN& value) {
    const LvN v = minimalForm(value);
    if (v < 2u) return v;
    // 2^ceil(bits/2) >= sqrt(v): the iterates fall until they reach the root.
    LvN x = LvN(1u, 1) << ((v.bits() + 1) / 2);
    for (unsigned int i = 0; i < v.bits() + 2; ++i) {
        const LvN y = (x + v / x) >> 1;
        if (y >= x) return x;
        x = y;
    }
    LV_THROW(LvInternalErrorException, "Square root did not converge.", "LvN lvdl::integerSqrt(const LvN&)");
}

LvN curveCofactor(const LvN& q, const LvN& n) {
    if (n == 0u) return LvN(0, 1);
    return (q + 1u + integerSqrt(q * 4u)) / n;
}

}  // namespace lvdl
