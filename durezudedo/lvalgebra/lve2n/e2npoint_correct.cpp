// LvE2nPoint: the curve equation x^3 + a·x^2 + b = y^2 + x·y.
#include "lve2n/lve2npoint.h"

namespace {

// A coordinate must be a field element: nothing at or above degree m.
bool reduced(const LvGF2n& v) {
    const unsigned m = v.getFieldDeg();
    const LvWord* w = v.getWords();
    for (unsigned i = 0; i < v.getWordCount(); ++i) {
        const unsigned low = 64 * i;
        if (low >= m) {
            if (w[i]) return false;
        } else if (m - low < 64 && (w[i] >> (m - low))) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool LvE2nPoint::isCorrectPoint() const {
    if (infinity) return true;
    if (!curve || x.getField() != curve->getField() || y.getField() != curve->getField()) return false;
    if (!reduced(x) || !reduced(y)) return false;
    LvGF2n lhs(x);
    lhs += *curve->getA();
    lhs *= x;
    lhs *= x;
    lhs += *curve->getB();
    LvGF2n rhs(y);
    rhs += x;
    rhs *= y;
    return lhs == rhs;
}
