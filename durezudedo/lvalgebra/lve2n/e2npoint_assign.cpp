// LvE2nPoint: assignment copies the curve, the coordinates and the flag only.
#include "lve2n/lve2npoint.h"

LvE2nPoint& LvE2nPoint::operator=(const LvE2nPoint& p) {
    if (this == &p) return *this;
    curve = p.curve;
    const LvGF2nField* f = curve ? curve->getField() : nullptr;
    if (x.getField() != f || x.getWordCount() != p.x.getWordCount()) x.setField(f);
    if (y.getField() != f || y.getWordCount() != p.y.getWordCount()) y.setField(f);
    if (f) {
        x.setPoly(p.x);
        y.setPoly(p.y);
    }
    infinity = p.infinity;
    return *this;
}
