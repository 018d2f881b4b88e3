// LvE2nPoint: subtraction adds the negation.
#include "lve2n/lve2npoint.h"

LvE2nPoint& LvE2nPoint::operator-=(const LvE2nPoint& p) {
    LvE2nPoint neg(p);
    neg.negate();
    return *this += neg;
}
