// LvE2nPoint: equality of points.
#include "lve2n/lve2npoint.h"

// Two infinities are equal whatever coordinates they still hold; the curve is not compared.
bool LvE2nPoint::operator==(const LvE2nPoint& p) const {
    if (infinity != p.infinity) return false;
    if (infinity) return true;
    return x == p.x && y == p.y;
}
