// LvE2nPoint: affine addition and doubling, one field division each.
#include "lve2n/lve2npoint.h"

void LvE2nPoint::twice() {
    if (x == 0u) {
        setInfinity();
        return;
    }
    bindWork();
    savedX.setPoly(x);
    savedY.setPoly(y);
    // λ = x1 + y1/x1
    lambda.setPoly(savedY);
    lambda /= savedX;
    lambda += savedX;
    // x3 = λ^2 + λ + a
    x.setPoly(lambda);
    x *= lambda;
    x += lambda;
    x += *curve->getA();
    // y3 = (x1 + x3)·λ + x3 + y1
    y.setPoly(savedX);
    y += x;
    y *= lambda;
    y += x;
    y += savedY;
}

LvE2nPoint& LvE2nPoint::operator+=(const LvE2nPoint& p) {
    if (infinity) {
        *this = p;
        return *this;
    }
    if (p.infinity) return *this;
    if (&p == this || *this == p) {
        twice();
        return *this;
    }
    if (x == p.x) {
        // p is the negative of this point.
        setInfinity();
        return *this;
    }
    bindWork();
    savedX.setPoly(x);
    savedY.setPoly(y);
    // λ = (y1 + y2)/(x1 + x2)
    lambda.setPoly(y);
    lambda += p.y;
    x += p.x;
    lambda /= x;
    // x3 = λ^2 + λ + x1 + x2 + a
    y.setPoly(lambda);
    y *= lambda;
    x += y;
    x += lambda;
    x += *curve->getA();
    // y3 = (x1 + x3)·λ + x3 + y1
    y.setPoly(savedX);
    y += x;
    y *= lambda;
    y += x;
    y += savedY;
    return *this;
}
