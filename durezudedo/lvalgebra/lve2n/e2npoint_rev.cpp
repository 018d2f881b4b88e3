// LvE2nPoint: negation, -(x, y) = (x, x + y).
#include "lve2n/lve2npoint.h"

void LvE2nPoint::negate() {
    if (!infinity) y += x;
}

LvE2nPoint LvE2nPoint::operator-() const {
    LvE2nPoint r(*this);
    r.negate();
    return r;
}
