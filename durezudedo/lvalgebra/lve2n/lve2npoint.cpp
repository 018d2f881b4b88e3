// LvE2nPoint: construction and assignment.
#include "lve2n/lve2npoint.h"

// A point built from a curve alone starts at infinity, while one built from coordinates is finite
// and not tested against the equation; isCorrectPoint() does that. Going to infinity sets only the
// flag and leaves x and y stale.
LvE2nPoint::LvE2nPoint() : curve(nullptr), infinity(false) {}

LvE2nPoint::LvE2nPoint(const LvE2n* c) : curve(c), x(c->getField()), y(c->getField()), infinity(true) {}

LvE2nPoint::LvE2nPoint(const char* x_, const char* y_, const LvE2n* c)
    : curve(c), x(x_, c->getField()), y(y_, c->getField()), infinity(false) {}

LvE2nPoint::LvE2nPoint(const LvOctet* x_, unsigned xLen, const LvOctet* y_, unsigned yLen, const LvE2n* c)
    : curve(c), x(x_, xLen, c->getField()), y(y_, yLen, c->getField()), infinity(false) {}

LvE2nPoint::~LvE2nPoint() {}

void LvE2nPoint::setInfinity() { infinity = true; }

// The work elements follow the point's field; binding allocates only once.
void LvE2nPoint::bindWork() {
    // Needs a curve. Comparing field pointers lets repeated additions skip setField().
    const LvGF2nField* f = curve->getField();
    if (savedX.getField() != f) savedX.setField(f);
    if (savedY.getField() != f) savedY.setField(f);
    if (lambda.getField() != f) lambda.setField(f);
}
