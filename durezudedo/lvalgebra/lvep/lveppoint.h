// LvEpPoint: a point of an LvEp in Jacobian coordinates (X, Y, Z), the affine
// point (X/Z^2, Y/Z^3) for Z != 0 and the point at infinity for Z = 0.
#ifndef LVALGEBRA_LVEPPOINT_H
#define LVALGEBRA_LVEPPOINT_H

#include "lvep/lvep.h"

class LvEpPoint : public LvGroupElem {
public:
    LvEpPoint();
    explicit LvEpPoint(const LvEp* curve);
    explicit LvEpPoint(const LvEp& curve);
    // Decompression from x and the parity of y.
    LvEpPoint(const LvN& x, unsigned int yBit, const LvEp* curve);
    LvEpPoint(const LvN& x, unsigned int yBit, const LvEp& curve);
    LvEpPoint(const LvN& x, const LvN& y, const LvEp* curve);
    LvEpPoint(const LvN& x, const LvN& y, const LvEp& curve);
    LvEpPoint(const LvN& X, const LvN& Y, const LvN& Z, const LvEp* curve);
    LvEpPoint(const LvN& X, const LvN& Y, const LvN& Z, const LvEp& curve);
    LvEpPoint(const LvEpPoint& other) = default;
    LvEpPoint& operator=(const LvEpPoint& other);
    ~LvEpPoint() override;

    void asGenerator() override {}

    void set(const LvEp* curve);
    void set(const LvEp& curve) { set(&curve); }
    bool isCorrectPoint() const;
    bool operator==(const LvEpPoint& p) const;
    bool operator!=(const LvEpPoint& p) const { return !(*this == p); }
    bool isInfinity() const { return Z == 0; }

    const LvEp* getCurve() const { return curve; }
    const LvZn& getX() const { return X; }
    const LvZn& getY() const { return Y; }
    const LvZn& getZ() const { return Z; }
    // The affine coordinates; the point must be finite.
    void getAffine(LvN& x, LvN& y) const;

private:
    void setInfinity();
    void addPoint(const LvEpPoint& h, bool negate);

    const LvEp* curve;  // not owned
    LvZn X, Y, Z;
    LvZn T0, T1, T2, T3, T4, T5, T6, T7;

    friend class LvEp;
};

#endif
