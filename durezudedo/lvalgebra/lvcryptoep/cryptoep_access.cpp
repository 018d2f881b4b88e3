// LvCryptoEp: SEC 1 octet forms of points, the Diffie-Hellman secrets and the number of a point.
#include <memory>

#include "LvException.h"
#include "lvcryptoep/cryptoep_fast.h"
#include "lvcryptoep/cryptoep_impl.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvcryptoep/p256_kernel.h"
#include "lvnumbers/lvctcheck.h"

// 04: x then y; 06 or 07: the same with the parity of y in the first octet
// (hybrid form); 02 or 03: x with the parity of y; 00 alone: the point at
// infinity. Every other first octet is refused. A finite point must lie on
// this curve with both coordinates below p.
LvGroupElem* LvCryptoEp::createNew(const unsigned char* oct, unsigned int len) const {
    if (len == 0)
        LV_THROW(LvArgumentRangeException, "Length of input buffer (const LvOctet *oct) must be more than 0.",
                 "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
    const unsigned int n = p.octets();
    const unsigned char p0 = oct[0];
    std::unique_ptr<LvCryptoEpPoint> r;
    if (p0 == 0x04 || p0 == 0x06 || p0 == 0x07) {
        if (len != 2 * n + 1)
            LV_THROW(LvArgumentRangeException, "Wrong size of input buffer (const LvOctet *oct).",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        const LvN x(oct + 1, n, 0), y(oct + 1 + n, n, 0);
        if (x >= p || y >= p)
            LV_THROW(LvArgumentRangeException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        if (p0 != 0x04 && (y.isOdd() ? 1u : 0u) != (p0 & 1u))
            LV_THROW(LvWrongSyntaxException, "Parity of y does not match the Elliptic Curve point form.",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        r.reset(new LvCryptoEpPoint(x, y, this));
    } else if (p0 == 0x02 || p0 == 0x03) {
        if (len != n + 1)
            LV_THROW(LvLibNotImplementedException, "Elliptic Curve point compresion is not implemented.",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        const LvN xn(oct + 1, n, 0);
        if (xn >= p)
            LV_THROW(LvArgumentRangeException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        const LvZn x(xn, &p);
        LvZn rhs = x * x;
        rhs += getA();
        rhs *= x;
        rhs += getB();
        LvZn y = sqrt(rhs);
        LvN yn = y.asLvN();
        if (unsigned(yn.isOdd() ? 1 : 0) != (p0 & 1u)) yn = (-y).asLvN();
        // y = 0 has no root of odd parity.
        if (unsigned(yn.isOdd() ? 1 : 0) != (p0 & 1u))
            LV_THROW(LvWrongSyntaxException, "Parity of y does not match the Elliptic Curve point form.",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        r.reset(new LvCryptoEpPoint(xn, yn, this));
    } else {
        if (p0 != 0)
            LV_THROW(LvWrongSyntaxException, "Unknown form of Elliptic Curve point.",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        if (len != 1)
            LV_THROW(LvWrongSyntaxException, "Wrong length of input buffer (const LvOctet *oct).",
                     "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
        return new LvCryptoEpPoint(this);
    }
    if (!r->isCorrectPoint())
        LV_THROW(LvArgumentRangeException, "Point is not on the Elliptic Curve.",
                 "LvGroupElem* LvCryptoEp::createNew(const LvOctet *oct, unsigned int len) const");
    return r.release();
}

unsigned int LvCryptoEp::getOctetStringEncodingLen(const LvGroupElem* g) const {
    if (!g)
        LV_THROW(LvNotInitException, "Not initialised element (const LvGroupElem *g).",
                 "unsigned int LvCryptoEp::getOctetStringEncodingLen(const LvGroupElem *g) const");
    return static_cast<const LvCryptoEpPoint*>(g)->isInfinity() ? 1 : 2 * p.octets() + 1;
}

unsigned int LvCryptoEp::asOctetString(const LvGroupElem* g, unsigned char* oct, unsigned int len) const {
    if (len == 0) return 0;
    if (!g)
        LV_THROW(LvNotInitException, "Not initialised element (const LvGroupElem *g).",
                 "unsigned int LvCryptoEp::asOctetString(const LvGroupElem *g, LvOctet *oct, unsigned int len) const");
    const LvCryptoEpPoint* P = static_cast<const LvCryptoEpPoint*>(g);
    if (P->isInfinity()) {
        oct[0] = 0;
        return 1;
    }
    const unsigned int n = p.octets();
    if (len < n + 1) return 0;
    LvN x, y;
    P->getAffine(x, y);
    if (len >= 2 * n + 1) {
        oct[0] = 0x04;
        x.asOctetString(oct + 1, n, true);
        y.asOctetString(oct + 1 + n, n, true);
        return 2 * n + 1;
    }
    oct[0] = y.isOdd() ? 0x03 : 0x02;
    x.asOctetString(oct + 1, n, true);
    return n + 1;
}

namespace {

// n big-endian octets of the words w (least significant first), every word
// read whatever its value.
void wordsToOctets(unsigned char* oct, unsigned int n, const LvWord* w) {
    for (unsigned int i = 0; i < n; ++i) oct[n - 1 - i] = static_cast<unsigned char>(w[i / 8] >> (8 * (i % 8)));
}

}  // namespace

bool LvCryptoEp::secretAffineOctets(const LvGroupElem* g, unsigned char* oct, bool& finite) const {
    const LvCryptoEpPoint* P = static_cast<const LvCryptoEpPoint*>(g);
    if (!fast || !fast->inv || P->getCurve() != this) return false;
    const unsigned int k = words, s = stride, n = p.octets();
    const LvWord* w = P->coordinates();
    LvWord any = 0;
    for (unsigned int i = 0; i < k; ++i) any |= w[2 * s + i];
    LvWord inf = ((any | (LvWord(0) - any)) >> 63) ^ 1;
    LV_CT_PUBLIC(&inf, sizeof inf);
    finite = inf == 0;
    if (!finite) return true;
    // x in the first 3k words, y in the next (the products need 3k words), 1/Z
    // and its powers in the last.
    LvWordMem t(9 * k);
    LvWord* x = t.getWords();
    LvWord* y = x + 3 * k;
    LvWord* zi = y + 3 * k;
    if (fast == &lvcryptoep::kFastP256) {
        // The dedicated kernel's chain is the faster one.
        lvp256k::kernel().affine(x, y, w, s);
    } else {
        fast->inv(zi, w + 2 * s);
        field.copy(y, zi);
        field.sqr(zi);
        field.copy(x, w);
        field.mul(x, zi);
        field.mul(zi, y);
        field.copy(y, w + s);
        field.mul(y, zi);
    }
    wordsToOctets(oct, n, x);
    wordsToOctets(oct + n, n, y);
    longClear(t.getWords(), 9 * k);
    return true;
}

// The affine form by the fixed chain, then published: the point becomes (x, y,
// 1) as a decoded point is, and its later encodings invert only that 1.
void LvCryptoEp::publishSecret(LvGroupElem* g) const {
    const unsigned int n = p.octets();
    LvOctMem buf(2 * n);
    bool finite = false;
    if (!g || !secretAffineOctets(g, buf, finite) || !finite) return;
    LV_CT_PUBLIC(static_cast<unsigned char*>(buf), 2 * n);
    const unsigned char* o = buf;
    LvCryptoEpPoint* P = static_cast<LvCryptoEpPoint*>(g);
    *P = LvCryptoEpPoint(LvN(o, n, 0), LvN(o + n, n, 0), this);
    P->publicValue = true;
}

// The shared point is secret: its affine form on fixed words where the prime
// has the fixed chain.
LvConvOS LvCryptoEp::asDhSecret(const LvGroupElem* g) const {
    const unsigned int n = p.octets();
    LvOctMem buf(2 * n + 1);
    bool finite = false;
    const bool fixed = g && secretAffineOctets(g, static_cast<unsigned char*>(buf) + 1, finite);
    if (fixed ? !finite : (g && static_cast<const LvCryptoEpPoint*>(g)->isInfinity()))
        LV_THROW(LvArgumentRangeException, "Neutral point is not allowed as DH secret.",
                 "LvConvOS LvCryptoEp::asDhSecret(const LvGroupElem *g) const");
    if (!fixed) asOctetString(g, buf, 2 * n + 1);
    return LvConvOS(static_cast<const unsigned char*>(buf) + 1, n);
}

LvConvOS LvCryptoEp::asDhSecretLong(const LvGroupElem* g) const {
    const unsigned int n = p.octets();
    LvOctMem buf(2 * n + 1);
    bool finite = false;
    const bool fixed = g && secretAffineOctets(g, static_cast<unsigned char*>(buf) + 1, finite);
    if (fixed ? !finite : (g && static_cast<const LvCryptoEpPoint*>(g)->isInfinity()))
        LV_THROW(LvArgumentRangeException, "Neutral point is not allowed as DH secret.",
                 "LvConvOS LvCryptoEp::asDhSecretLong(const LvGroupElem *g) const");
    if (!fixed) asOctetString(g, buf, 2 * n + 1);
    return LvConvOS(static_cast<const unsigned char*>(buf) + 1, 2 * n);
}

LvN LvCryptoEp::asLvN(const LvGroupElem* g) const {
    if (static_cast<const LvCryptoEpPoint*>(g)->isInfinity())
        LV_THROW(LvDivByZeroException, "Converted element is point at infinity.",
                 "LvN LvCryptoEp::asLvN(const LvGroupElem *g) const");
    const unsigned int n = p.octets();
    LvOctMem buf(2 * n + 1);
    asOctetString(g, buf, 2 * n + 1);
    return LvN(static_cast<const unsigned char*>(buf) + 1, n, 0);
}
