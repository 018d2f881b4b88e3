// LvE2n: assignment and creation of points, decoding of the octet forms.
#include <memory>

#include "LvException.h"
#include "lve2n/lve2npoint.h"

void LvE2n::assign(LvGroupElem* g, const LvGroupElem* h) const {
    LvE2nPoint* p = static_cast<LvE2nPoint*>(g);
    if (h)
        *p = *static_cast<const LvE2nPoint*>(h);
    else
        *p = LvE2nPoint(this);
}

void LvE2n::assign(LvGroupElem* g, const LvOctet* oct, unsigned len) const {
    std::unique_ptr<LvGroupElem> t(createNew(oct, len));
    assign(g, t.get());
}

LvGroupElem* LvE2n::createNew(const LvGroupElem* h) const {
    if (h) return new LvE2nPoint(*static_cast<const LvE2nPoint*>(h));
    return new LvE2nPoint(this);
}

namespace {

// A coordinate of N octets is a field element only with nothing at or above bit m.
bool fitsField(const LvOctet* c, unsigned m) { return m % 8 == 0 || (c[0] >> (m % 8)) == 0; }

}  // namespace

// 04: x then y; 06 or 07: the same with the bit of y/x (0 for x = 0) in the
// first octet (hybrid form); 02 or 03: compressed x with that bit; 00 alone:
// the point at infinity. Every other first octet is refused. A finite point
// must lie on this curve.
LvGroupElem* LvE2n::createNew(const LvOctet* oct, unsigned len) const {
    if (len == 0)
        LV_THROW(LvArgumentRangeException, "Length of input buffer (const LvOctet *oct) must be more than 0.",
                 "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
    const unsigned N = (field.getDeg() + 7) / 8;
    std::unique_ptr<LvE2nPoint> p(new LvE2nPoint(this));
    const LvOctet p0 = oct[0];
    if (p0 == 0x04 || p0 == 0x06 || p0 == 0x07) {
        if (len != 2 * N + 1)
            LV_THROW(LvArgumentRangeException, "Wrong size of input buffer (const LvOctet *oct).",
                     "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
        p->x.setPoly(oct + 1, N);
        p->y.setPoly(oct + 1 + N, N);
        p->infinity = false;
        const unsigned m = field.getDeg();
        if (!fitsField(oct + 1, m) || !fitsField(oct + 1 + N, m) || !p->isCorrectPoint())
            LV_THROW(LvLibNotImplementedException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
        if (p0 != 0x04) {
            unsigned yBit = 0;
            if (p->x != 0u) {
                LvGF2n z(p->y);
                z /= p->x;
                yBit = unsigned(z.getWords()[0] & 1);
            }
            if (yBit != (p0 & 1u))
                LV_THROW(LvWrongSyntaxException, "Parity of y does not match the Elliptic Curve point form.",
                         "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
        }
    } else if (p0 == 0x02 || p0 == 0x03) {
        if (len != N + 1)
            LV_THROW(LvArgumentRangeException, "Wrong size of input buffer (const LvOctet *oct).",
                     "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
        p->x.setPoly(oct + 1, N);
        LvGF2n beta(p->x);
        beta *= p->x;
        LvGF2n xa(p->x);
        xa += a;
        beta *= xa;
        beta += b;
        LvGF2n y1, y2;
        if (!fitsField(oct + 1, field.getDeg()) || p->x == 0u || solve(p->x, beta, y1, y2) == 0)
            LV_THROW(LvLibNotImplementedException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
        LvGF2n z(y1);
        z /= p->x;
        const unsigned yBit = p0 & 1;
        p->y.setPoly((z.getWords()[0] & 1) == yBit ? y1 : y2);
        p->infinity = false;
        if (!p->isCorrectPoint())
            LV_THROW(LvLibNotImplementedException, "Point is not on the Elliptic Curve.",
                     "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
    } else if (p0 != 0 || len != 1) {
        LV_THROW(LvWrongSyntaxException, "Wrong syntax of Elliptic Curve point.",
                 "LvGroupElem* LvE2n::createNew(const LvOctet *oct, unsigned int len) const");
    }
    return p.release();
}
