// LvE2n: octet encoding of points, the Diffie-Hellman secrets and the number of a point.
#include "LvException.h"
#include "lve2n/lve2npoint.h"

// Points leave the curve here as octets or as a number. The encoder writes a single zero octet for
// infinity, or 04 followed by both coordinates at fixed width. Both secret functions run it into a
// local buffer, take a return value of 1 as the sign of infinity, and hand out what follows the
// first octet. The number of a point is its x alone, so a point and its negative share it.
unsigned LvE2n::getOctetStringEncodingLen(const LvGroupElem* g) const {
    if (!g)
        LV_THROW(LvNotInitException, "Not initialised element (const LvGroupElem *g).",
                 "unsigned int LvE2n::getOctetStringEncodingLen(const LvGroupElem *g) const");
    const LvE2nPoint* p = static_cast<const LvE2nPoint*>(g);
    // The degree is rounded up to whole octets: m = 163 gives 21 octets a coordinate and 43 in
    // all.
    return p->isFinite() ? 2 * ((field.getDeg() + 7) / 8) + 1 : 1;
}

unsigned LvE2n::asOctetString(const LvGroupElem* g, LvOctet* oct, unsigned len) const {
    if (!g)
        LV_THROW(LvNotInitException, "Not initialised element (const LvGroupElem *g).",
                 "unsigned int LvE2n::asOctetString(const LvGroupElem *g, LvOctet *oct, unsigned int len) const");
    const LvE2nPoint* p = static_cast<const LvE2nPoint*>(g);
    const unsigned N = (field.getDeg() + 7) / 8;
    const unsigned need = p->isFinite() ? 2 * N + 1 : 1;
    // Tested before the first write, so a refused buffer stays as it was.
    if (len < need)
        LV_THROW(LvArgumentRangeException, "Too small output buffer (LvOctet *oct).",
                 "unsigned int LvE2n::asOctetString(const LvGroupElem *g, LvOctet *oct, unsigned int len) const");
    if (!p->isFinite()) {
        oct[0] = 0;
        return 1;
    }
    oct[0] = 0x04;
    p->getX().asOctetString(oct + 1, N);
    p->getY().asOctetString(oct + 1 + N, N);
    return need;
}

LvConvOS LvE2n::asDhSecret(const LvGroupElem* g) const {
    const unsigned N = (field.getDeg() + 7) / 8;
    LvOctMem buf(2 * N + 1);
    // For m of 1 or more a finite point returns at least 3, so 1 can only mean infinity. A null g
    // throws inside the call.
    if (asOctetString(g, buf, 2 * N + 1) == 1)
        LV_THROW(LvArgumentRangeException, "Neutral point as DH secret is not allowed.",
                 "LvConvOS LvE2n::asDhSecret(const LvGroupElem *g) const");
    return LvConvOS(static_cast<const LvOctet*>(buf) + 1, N);
}

LvConvOS LvE2n::asDhSecretLong(const LvGroupElem* g) const {
    const unsigned N = (field.getDeg() + 7) / 8;
    LvOctMem buf(2 * N + 1);
    if (asOctetString(g, buf, 2 * N + 1) == 1)
        LV_THROW(LvArgumentRangeException, "Neutral point as DH secret is not allowed.",
                 "LvConvOS LvE2n::asDhSecretLong(const LvGroupElem *g) const");
    // x and then y, without the leading 04.
    return LvConvOS(static_cast<const LvOctet*>(buf) + 1, 2 * N);
}

LvN LvE2n::asLvN(const LvGroupElem* g) const {
    const LvE2nPoint* p = static_cast<const LvE2nPoint*>(g);
    if (!p->isFinite())
        LV_THROW(LvDivByZeroException, "Converted element is point at infinity.",
                 "LvN LvE2n::asLvN(const LvGroupElem *g) const");
    return p->getX().asLvN();
}
