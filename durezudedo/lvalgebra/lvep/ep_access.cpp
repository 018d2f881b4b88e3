// LvEp: SEC 1 octet forms of points, the Diffie-Hellman secrets and the number of a point.
#include <memory>

#include "LvException.h"
#include "lvep/lveppoint.h"

// 04: x then y; 06 or 07: the same with the parity of y in the first octet
// (hybrid form); 02 or 03: x with the parity of y; 00 alone: the point at
// infinity. Every other first octet is refused. A finite point must lie on
// this curve with both coordinates below p.
LvGroupElem* LvEp::createNew(const unsigned char* oct, unsigned int len) const {
    // The first octet is read below, so empty input has to stop here.
    if (len == 0)
        LV_THROW(LvArgumentRangeException, "Number of octets (const LvOctet *oct) must be more than 0",
                 "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
    const unsigned int n = fieldOctets();
    const unsigned char p0 = oct[0];
    std::unique_ptr<LvEpPoint> pt;
    if (p0 == 0x04 || p0 == 0x06 || p0 == 0x07) {
        // The length must match exactly; with n = 32 that is 65 octets, and trailing octets are
        // refused.
        if (len != 2 * n + 1)
            LV_THROW(LvArgumentRangeException, "Wrong number of (const LvOctet *oct) octets.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
        const LvN x(oct + 1, n, 0), y(oct + 1 + n, n, 0);
        // Refused rather than reduced: x and x + p are the same field element, and only the
        // smaller may stand for it.
        if (x >= p || y >= p)
            LV_THROW(LvArgumentRangeException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
        // The low bit of the first octet is the parity claimed for y: 07 needs an odd y, 06 an
        // even one. 04 claims nothing and skips the test.
        if (p0 != 0x04 && (y.isOdd() ? 1u : 0u) != (p0 & 1u))
            LV_THROW(LvWrongSyntaxException, "Parity of y does not match the Elliptic Curve point form.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
        // Only the range is known to be right at this point; the curve equation is tested at the
        // end, for both forms together.
        pt.reset(new LvEpPoint(x, y, this));
    } else if (p0 == 0x02 || p0 == 0x03) {
        if (len != n + 1)
            LV_THROW(LvArgumentRangeException, "Wrong number of (const LvOctet *oct) octets.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
        const LvN x(oct + 1, n, 0);
        if (x >= p)
            LV_THROW(LvArgumentRangeException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
        // Here y is not in the input: it follows from x and the wanted parity bit.
        pt.reset(new LvEpPoint(x, p0 & 1u, this));
        // y = 0 has no root of odd parity.
        if ((pt->Y.asLvN().isOdd() ? 1u : 0u) != (p0 & 1u))
            LV_THROW(LvWrongSyntaxException, "Parity of y does not match the Elliptic Curve point form.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
    } else {
        // Infinity is exactly one octet, so 00 with anything after it is refused.
        if (p0 != 0 || len != 1)
            LV_THROW(LvWrongSyntaxException, "Wrong encoging of Elliptic Curve point.",
                     "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
        return new LvEpPoint(this);
    }
    if (!pt->isCorrectPoint())
        LV_THROW(LvArgumentRangeException, "Point is not on the Elliptic Curve.",
                 "LvGroupElem* LvEp::createNew(const LvOctet *oct, unsigned int len) const");
    // Ownership passes to the caller; up to here the smart pointer frees the point when a test
    // throws.
    return pt.release();
}

unsigned int LvEp::getOctetStringEncodingLen(const LvGroupElem* g) const {
    if (!g)
        LV_THROW(LvNotInitException, "Uninitialised element (const LvGroupElem *g).",
                 "unsigned int LvEp::getOctetStringEncodingLen(const LvGroupElem *g) const");
    // Z = 0 marks infinity, so the size is known without an affine conversion. The finite size is
    // that of the uncompressed form, 65 octets with n = 32.
    return static_cast<const LvEpPoint*>(g)->Z == 0 ? 1 : 2 * fieldOctets() + 1;
}

unsigned int LvEp::asOctetString(const LvGroupElem* g, unsigned char* oct, unsigned int len) const {
    // Comes before the null test, so a zero length returns 0 even for a null g.
    if (len == 0) return 0;
    if (!g)
        LV_THROW(LvNotInitException, "Uninitialised element (const LvGroupElem *g).",
                 "unsigned int LvEp::asOctetString(const LvGroupElem *g, LvOctet *oct, unsigned int len) const");
    const LvEpPoint* pt = static_cast<const LvEpPoint*>(g);
    if (pt->Z == 0) {
        oct[0] = 0;
        return 1;
    }
    const unsigned int n = fieldOctets();
    // A return of 0 means that not even the compressed form fits, and nothing has been written.
    // LvE2n throws for a short buffer instead.
    if (len < n + 1) return 0;
    LvN x, y;
    pt->getAffine(x, y);
    // The buffer size picks the form: with n = 32, 65 octets or more give 04 with x and y, while
    // 33 to 64 give x and the parity of y. The caller has to go by the returned length.
    if (len >= 2 * n + 1) {
        oct[0] = 0x04;
        x.asOctetString(oct + 1, n, true);
        y.asOctetString(oct + 1 + n, n, true);
        return 2 * n + 1;
    }
    // The same parity bit that createNew() checks when it reads the point back.
    oct[0] = y.isOdd() ? 0x03 : 0x02;
    x.asOctetString(oct + 1, n, true);
    return n + 1;
}

LvConvOS LvEp::asDhSecret(const LvGroupElem* g) const {
    const unsigned int n = fieldOctets();
    LvOctMem buf(2 * n + 1);
    // The shared point is secret: its affine form on fixed words, where the
    // kernel serves.
    const bool fixed = g && kernelServes(g);
    // Where the kernel serves, secretOctets() fills buf and a false result is treated as infinity;
    // otherwise Z decides. A null g passes this test and is refused by asOctetString() below.
    if (fixed ? !secretOctets(g, buf) : (g && static_cast<const LvEpPoint*>(g)->Z == 0))
        LV_THROW(LvArgumentRangeException, "Neutral point as DH secret is not allowed.",
                 "LvConvOS LvEp::asDhSecret(const LvGroupElem *g) const");
    // The full length forces the uncompressed form, so x starts at octet 1.
    if (!fixed) asOctetString(g, buf, 2 * n + 1);
    // x alone, n octets, without the leading form octet.
    return LvConvOS(static_cast<const unsigned char*>(buf) + 1, n);
}

LvConvOS LvEp::asDhSecretLong(const LvGroupElem* g) const {
    const unsigned int n = fieldOctets();
    LvOctMem buf(2 * n + 1);
    // The shared point is secret: its affine form on fixed words, where the
    // kernel serves.
    const bool fixed = g && kernelServes(g);
    // Infinity must be caught before encoding: asOctetString() would write just one octet for it,
    // and the whole of buf is returned below.
    if (fixed ? !secretOctets(g, buf) : (g && static_cast<const LvEpPoint*>(g)->Z == 0))
        LV_THROW(LvArgumentRangeException, "Neutral point as DH secret is not allowed.",
                 "LvConvOS LvEp::asDhSecretLong(const LvGroupElem *g) const");
    if (!fixed) asOctetString(g, buf, 2 * n + 1);
    // The leading form octet is kept here, giving 2 * n + 1 octets, whereas
    // LvE2n::asDhSecretLong() drops it and returns 2 * N.
    return LvConvOS(static_cast<const unsigned char*>(buf), 2 * n + 1);
}

LvN LvEp::asLvN(const LvGroupElem* g) const {
    const LvEpPoint* pt = static_cast<const LvEpPoint*>(g);
    // Infinity has no affine x, so it is refused before the conversion.
    if (pt->Z == 0)
        LV_THROW(LvDivByZeroException, "Converted elementi is point at infinity.",
                 "LvN LvEp::asLvN(const LvGroupElem *g) const");
    LvN x, y;
    pt->getAffine(x, y);
    // y is dropped, so a point and its negative give the same number.
    return x;
}
