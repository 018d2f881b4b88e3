// LvEpPoint: construction, assignment, the curve equation and equality.
#include "lvep/lveppoint.h"

#include <initializer_list>

#include "LvException.h"

// Binds points to a curve and compares them without leaving Jacobian coordinates. Constructors
// that take coordinates first delegate to the curve constructor, whose set() makes the point at
// infinity and gives the scratch residues the curve's modulus, then overwrite X, Y and Z. The
// curve is held by pointer, so it must outlive the point.
LvEpPoint::LvEpPoint() : curve(nullptr) {}

LvEpPoint::LvEpPoint(const LvEp* c) : curve(nullptr) { set(c); }

LvEpPoint::LvEpPoint(const LvEp& c) : LvEpPoint(&c) {}

LvEpPoint::LvEpPoint(const LvN& x, unsigned int yBit, const LvEp* c) : LvEpPoint(c) {
    const LvModulus* m = c->getModulus();
    X = LvZn(x, m);
    // Y := sqrt(X·(X^2 + a) + b), with the parity of the bit.
    LvZn rhs = X * X;
    rhs += c->getA();
    rhs *= X;
    rhs += c->getB();
    Y = sqrt(rhs);
    Z = LvZn(1, m);
    // For odd p a nonzero root Y and its negative p - Y differ in parity, so one negation is
    // enough: with p = 23 and root 7, bit 0 selects 16.
    if (unsigned(Y.asLvN().isOdd() ? 1 : 0) != (yBit & 1)) Y = -Y;
}

LvEpPoint::LvEpPoint(const LvN& x, unsigned int yBit, const LvEp& c) : LvEpPoint(x, yBit, &c) {}

LvEpPoint::LvEpPoint(const LvN& x, const LvN& y, const LvEp* c) : LvEpPoint(c) {
    const LvModulus* m = c->getModulus();
    X = LvZn(x, m);
    Y = LvZn(y, m);
    Z = LvZn(1, m);
}

LvEpPoint::LvEpPoint(const LvN& x, const LvN& y, const LvEp& c) : LvEpPoint(x, y, &c) {}

LvEpPoint::LvEpPoint(const LvN& X_, const LvN& Y_, const LvN& Z_, const LvEp* c) : LvEpPoint(c) {
    const LvModulus* m = c->getModulus();
    X = LvZn(X_, m);
    Y = LvZn(Y_, m);
    Z = LvZn(Z_, m);
}

LvEpPoint::LvEpPoint(const LvN& X_, const LvN& Y_, const LvN& Z_, const LvEp& c) : LvEpPoint(X_, Y_, Z_, &c) {}

LvEpPoint::~LvEpPoint() {}

LvEpPoint& LvEpPoint::operator=(const LvEpPoint& o) {
    if (this == &o) return *this;
    curve = o.curve;
    X = o.X;
    Y = o.Y;
    Z = o.Z;
    // The scratch residues follow the curve (a blank point gets them here).
    const LvModulus* m = curve ? curve->getModulus() : nullptr;
    if (m)
        for (LvZn* t : {&T0, &T1, &T2, &T3, &T4, &T5, &T6, &T7})
            if (t->getModulus() != m) *t = LvZn(m);
    return *this;
}

void LvEpPoint::set(const LvEp* c) {
    curve = c;
    const LvModulus* m = c->getModulus();
    X = LvZn(1, m);
    Y = LvZn(1, m);
    Z = LvZn(m);
    for (LvZn* t : {&T0, &T1, &T2, &T3, &T4, &T5, &T6, &T7})
        if (t->getModulus() != m) *t = LvZn(m);
}

void LvEpPoint::setInfinity() {
    const LvModulus* m = curve->getModulus();
    X = LvZn(1, m);
    Y = LvZn(1, m);
    Z = LvZn(m);
}

bool LvEpPoint::isCorrectPoint() const {
    // A blank point fails, while infinity as set() leaves it, (1, 1, 0), passes: both terms with Z
    // vanish and 1 = 1 remains.
    if (!curve) return false;
    // Y^2 = X^3 + a·X·Z^4 + b·Z^6
    const LvZn z2 = Z * Z;
    const LvZn z4 = z2 * z2;
    LvZn rhs = X * X;
    rhs *= X;
    LvZn t = curve->getA() * X;
    t *= z4;
    rhs += t;
    t = curve->getB() * z4;
    t *= z2;
    rhs += t;
    return Y * Y == rhs;
}

bool LvEpPoint::operator==(const LvEpPoint& o) const {
    if (!curve || !o.curve)
        LV_THROW(LvNotInitException, "Elliptic Curve not initialised.",
                 "bool LvEpPoint::operator ==(const LvEpPoint &P) const");
    // Infinity is decided by Z alone, before the cross products, whose factors vanish at Z = 0.
    const bool inf1 = Z == 0, inf2 = o.Z == 0;
    if (inf1 || inf2) return inf1 && inf2;
    // Cross-multiplying avoids two inversions: (x, y, 1) and (4x, 8y, 2) match, as x·4 = 4x·1 and
    // y·8 = 8y·1.
    const LvZn z1s = Z * Z, z2s = o.Z * o.Z;
    if (!(X * z2s == o.X * z1s)) return false;
    return Y * (z2s * o.Z) == o.Y * (z1s * Z);
}

void LvEpPoint::getAffine(LvN& x, LvN& y) const {
    const LvModulus* m = curve->getModulus();
    LvZn zi(1, m);
    zi /= Z;
    LvZn zi2 = zi * zi;
    x = (X * zi2).asLvN();
    // zi2 turns from Z^-2 into Z^-3 here, so x has to be taken first.
    zi2 *= zi;
    y = (Y * zi2).asLvN();
}
