// LvEpPoint: Jacobian addition and subtraction (IEEE 1363 A.10.5) on the scratch
// residues of the receiving point.
#include "lvep/lveppoint.h"

// g := g + h, or g := g - h when negate is set.
void LvEpPoint::addPoint(const LvEpPoint& h, bool negate) {
    if (h.Z == 0) return;
    if (Z == 0) {
        *this = h;
        if (negate) Y = -h.Y;
        return;
    }
    const bool hAffine = h.Z == 1;
    T1 = X;
    T2 = Y;
    T3 = Z;
    T4 = h.X;
    T5 = h.Y;
    if (negate) {
        T0 = T5;
        T0 -= T5;  // zero without a temporary
        T0 -= h.Y;
        T5 = T0;
    }
    if (!hAffine) {
        T6 = h.Z;
        T7 = T6;
        T7 *= T6;
        T1 *= T7;
        T7 *= T6;
        T2 *= T7;
    }
    T7 = T3;
    T7 *= T3;
    T4 *= T7;
    T7 *= T3;
    T5 *= T7;
    T0 = T1;  // T4 := T1 - T4
    T0 -= T4;
    T4 = T0;
    T0 = T2;  // T5 := T2 - T5
    T0 -= T5;
    T5 = T0;
    if (T4 == 0) {
        if (T5 == 0) {
            // Equal points: the double of h (with the sign applied).
            *this = h;
            if (negate) Y = -h.Y;
            curve->add(this);
        } else {
            setInfinity();
        }
        return;
    }
    // T1 := 2T1 - T4, T2 := 2T2 - T5
    T0 = T1;
    T1 += T0;
    T1 -= T4;
    T0 = T2;
    T2 += T0;
    T2 -= T5;
    if (!hAffine) T3 *= T6;
    T3 *= T4;
    T7 = T4;
    T7 *= T4;
    T4 *= T7;
    T7 *= T1;
    T1 = T5;
    T1 *= T5;
    T1 -= T7;
    T7 -= T1;
    T7 -= T1;
    T5 *= T7;
    T4 *= T2;
    T2 = T5;
    T2 -= T4;
    T2 *= curve->getHalf();
    X = T1;
    Y = T2;
    Z = T3;
}
