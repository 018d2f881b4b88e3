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

unsigned int integerElementLen(const LvN& v) {
    unsigned int n = v.octets();
    if (n == 0) n = 1;
    else if (v(v.bits() - 1) != 0 && v.bits() % 8 == 0) ++n;
    return 1 + getLengthCodingOctets(n) + n;
}

unsigned int writeIntegerElement(const LvN& v, unsigned char* out) {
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

}  // namespace lvdl
