// LvE2n: construction, copying and the quadratic twist.
#include "lve2n/lve2n.h"

#include "LvException.h"

// Builds, copies and twists curves. The coefficients refer to the field inside their own object,
// so the field is made first, and a copy binds a and b to its own field before taking over their
// polynomials. The number of points is zero until setPoints() supplies it.
LvE2n::LvE2n() : points(0, 1) {}

LvE2n::LvE2n(const char* a_, const char* b_, const char* f_) : field(f_), points(0, 1) {
    // Runs before the coefficients are built, so no element is made in an oversized field.
    checkDegree();
    a = LvGF2n(a_, &field);
    b = LvGF2n(b_, &field);
}

LvE2n::LvE2n(const LvOctet* a_, unsigned aLen, const LvOctet* b_, unsigned bLen, const LvOctet* f_,
             unsigned fLen)
    : field(f_, fLen), points(0, 1) {
    checkDegree();
    a = LvGF2n(a_, aLen, &field);
    b = LvGF2n(b_, bLen, &field);
}

LvE2n::LvE2n(const LvE2n& o) : LvAbelianGroup(o), field(o.field), points(o.points) {
    a.setField(&field);
    a.setPoly(o.a);
    b.setField(&field);
    b.setPoly(o.b);
}

LvE2n& LvE2n::operator=(const LvE2n& o) {
    if (this == &o) return *this;
    field = o.field;
    a.setField(&field);
    a.setPoly(o.a);
    b.setField(&field);
    b.setPoly(o.b);
    points = o.points;
    return *this;
}

LvE2n::~LvE2n() {}

void LvE2n::checkDegree() const {
    if (field.getDeg() > LV_E2N_MAX_DEGREE)
        LV_THROW(LvArgumentRangeException, "Degree of binary field is too large.",
                 "LvE2n::LvE2n(const LvOctet *a, unsigned aLen, const LvOctet *b, unsigned bLen, const LvOctet *f, "
                 "unsigned fLen)");
}

void LvE2n::setPoints(const LvN& p) { points = p; }

LvN LvE2n::getScalarPeriod() const { return points; }

// For m of 3 or more, Hasse's bound keeps the curve order below 2^(m+1), so m + 1 bits hold it.
unsigned LvE2n::getScalarBits() const { return field.getDeg() + 1; }

LvE2n twist(const LvE2n& e) {
    LvE2n t(e);
    // The trace of a has to flip while b stays: trace 1 becomes a = 0, trace 0 an element of trace
    // 1.
    if (trace(e.a) == 1)
        t.a = LvGF2n(&t.field);
    else
        t.a.setPoly(findWithTraceOne(&t.field));
    // Zero means the order is not known, and the twist then keeps zero too.
    if (e.points != 0u) {
        const unsigned m = e.field.getDeg();
        LvN sum = LvN(1, 1) << (m + 1);
        sum += 2u;
        // With m = 3 and 14 points the sum is 16 + 2 = 18, which leaves 4 for the twist.
        t.points = sum - e.points;
    }
    return t;
}
