// LvE2n: the group primitives on points of this curve.
#include "lve2n/lve2npoint.h"

// The arithmetic is done by the operators of LvE2nPoint, on g in place; the elements passed in
// must be of that type. Doubling tests for infinity here because twice() reads the coordinates
// without looking at the flag.
void LvE2n::add(LvGroupElem* g) const {
    LvE2nPoint* p = static_cast<LvE2nPoint*>(g);
    if (p->isFinite()) p->twice();
}

void LvE2n::add(LvGroupElem* g, const LvGroupElem* h) const {
    *static_cast<LvE2nPoint*>(g) += *static_cast<const LvE2nPoint*>(h);
}

void LvE2n::rev(LvGroupElem* g) const { static_cast<LvE2nPoint*>(g)->negate(); }

void LvE2n::sub(LvGroupElem* g, const LvGroupElem* h) const {
    *static_cast<LvE2nPoint*>(g) -= *static_cast<const LvE2nPoint*>(h);
}

bool LvE2n::eq(const LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h) return true;
    return *static_cast<const LvE2nPoint*>(g) == *static_cast<const LvE2nPoint*>(h);
}

bool LvE2n::isMember(const LvGroupElem* g) const {
    const LvE2nPoint* p = static_cast<const LvE2nPoint*>(g);
    // The curve is compared by address, so a point of an equal copy is no member.
    return p->getCurve() == this && p->isCorrectPoint();
}
