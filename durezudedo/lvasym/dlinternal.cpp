// Helpers shared by the DSA, ECDSA and Diffie-Hellman units.
#include "lvdlinternal.h"

#include <vector>

#include "LvDer.h"
#include "LvException.h"
#include "LvRbg.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/mont_secret_kernel.h"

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

LvZn invertModPrime(const LvZn& a) {
    const LvModulus* n = a.getModulus();
    if (a.getRepresentation() != 1 || n->getReductionKind() != 1) return LvZn(1, n) / a;
    // Zero has no inverse: the division raises; only the fact that it was zero shows.
    if (longIsZeroPublic(a.getV().getWords(), a.getWordCount())) return LvZn(1, n) / a;
    LvZn r(a);
    r.secretExp(LvN(*n) - 2u, n->bits());
    return r;
}

void reduceDraw(LvWord* k, const unsigned char* draw, unsigned int len, const LvModulus& q) {
    const unsigned int c = q.digits();
    if (len > 16 * c)
        LV_THROW(LvArgumentRangeException, "Random draw is longer than twice the modulus.",
                 "void lvdl::reduceDraw(LvWord*, const unsigned char*, unsigned int, const LvModulus&)");
    const LvWordMem w(draw, len, true);
    LvWordMem t(2 * c);
    longvAssign(t.getWords(), 2 * c, w.getWords(), w.count());
    longModWideCt(k, t.getWords(), q.words(), q.getMontFactor(), q.getMontR2().getWords(), c);
}

void invertSecret(LvWord* r, const LvWord* a, const LvModulus& q) {
    const unsigned int c = q.digits();
    LvWordMem w(lvmontk::inverseScratch(c, q.bits()));
    lvmontk::inverseFixed(r, a, q.words(), q.getMontFactor(), q.getMontR2().getWords(), c, q.bits(), w.getWords());
    longClear(w.getWords(), w.count());
}

void reduceSecret(LvWord* r, const LvN& v, const LvModulus& q) {
    const unsigned int c = q.digits();
    if (v.digits() > 2 * c) {
        const LvN m = v % q;
        longvAssign(r, c, m.words(), m.digits());
        return;
    }
    LvWordMem t(2 * c);
    longvAssign(t.getWords(), 2 * c, v.words(), v.digits());
    longModWideCt(r, t.getWords(), q.words(), q.getMontFactor(), q.getMontR2().getWords(), c);
    longClear(t.getWords(), 2 * c);
}

void addModCt(LvWord* a, const LvWord* b, const LvModulus& q) {
    const unsigned int c = q.digits();
    LvWordMem t(c);
    const LvWord carry = longAdd(a, b, c, 0);
    longAssign(t.getWords(), a, c);
    const LvWord borrow = longSub(t.getWords(), q.words(), c, 0);
    // Keep the difference when the sum carried or did not borrow.
    const LvWord keep = LvWord(0) - (carry | (borrow ^ 1));
    for (unsigned int i = 0; i < c; ++i) a[i] = (t.getWords()[i] & keep) | (a[i] & ~keep);
    longClear(t.getWords(), c);
}

void padNonce(LvWord* e, const LvWord* k, const LvModulus& q) {
    const unsigned int c = q.digits(), top = q.bits();
    LvWordMem t(c + 1);
    // Carries by words, not by the branching increments of longvAdd.
    longAssign(e, k, c);
    e[c] = longAdd(e, q.words(), c, 0);
    longAssign(t.getWords(), e, c + 1);
    t.getWords()[c] += longAdd(t.getWords(), q.words(), c, 0);
    const LvWord low = LvWord(0) - (((e[top / 64] >> (top % 64)) & 1) ^ 1);
    for (unsigned int i = 0; i <= c; ++i) e[i] = (t.getWords()[i] & low) | (e[i] & ~low);
    longClear(t.getWords(), c + 1);
}

void countDraw(unsigned& draws) {
    if (++draws >= kMaxDraws)
        LV_THROW(LvInternalErrorException, "Random generator gives no usable value.",
                 "void lvdl::countDraw(unsigned&)");
}

namespace {

// Whether lo <= x <= hi (all of n words), by the borrows of two subtractions;
// the answer alone is published.
bool inRangePublic(const LvWord* x, const LvWord* lo, const LvWord* hi, unsigned int n) {
    LvWordMem t(n);
    longAssign(t.getWords(), x, n);
    const LvWord below = longSub(t.getWords(), lo, n, 0);
    longAssign(t.getWords(), hi, n);
    const LvWord above = longSub(t.getWords(), x, n, 0);
    longClear(t.getWords(), n);
    LvWord keep = (below | above) ^ 1;
    LV_CT_PUBLIC(&keep, sizeof keep);
    return keep != 0;
}

}  // namespace

void drawPrivate(LvWord* x, LvRbg* rbg, unsigned int len, const LvModulus& q) {
    const unsigned int c = q.digits();
    LvWordMem lo(c), hi(c);
    lo.getWords()[0] = 2;
    longAssign(hi.getWords(), q.words(), c);
    longSub(hi.getWords(), lo.getWords(), c, 0);
    LvOctMem buf(len);
    unsigned draws = 0;
    do {
        countDraw(draws);
        rbg->fillOctets(buf, len);
        reduceDraw(x, buf, len, q);
    } while (!inRangePublic(x, lo.getWords(), hi.getWords(), c));
}

void drawShortPrivate(LvWord* x, LvRbg* rbg, unsigned int bits) {
    const unsigned int c = (bits + 63) / 64;
    LvWordMem lo(c), hi(c);
    lo.getWords()[0] = 2;
    for (unsigned int i = 0; i < c; ++i) hi.getWords()[i] = ~LvWord(0);
    if (bits % 64) hi.getWords()[c - 1] = (LvWord(1) << (bits % 64)) - 1;
    unsigned draws = 0;
    do {
        countDraw(draws);
        rbg->fillWords(x, c);
        x[c - 1] &= hi.getWords()[c - 1];
    } while (!inRangePublic(x, lo.getWords(), hi.getWords(), c));
}

LvN fixedNumber(const LvWord* w, unsigned int n) {
    LvN v(0u, n);
    for (unsigned int i = 0; i < n; ++i) v[i] = w[i];
    return v;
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
