// LvE2nPoint: an affine point of a binary curve, or the point at infinity.
#ifndef LVALGEBRA_LVE2NPOINT_H
#define LVALGEBRA_LVE2NPOINT_H

#include "lve2n/lve2n.h"

// Holds an affine point and does the group arithmetic on it in place; the binary operators work on
// a copy. The infinity flag ranks above x and y, which mean nothing while it is set. The curve is
// borrowed and has to outlive the point's use of it.
class LvE2nPoint : public LvGroupElem {
public:
    LvE2nPoint();
    explicit LvE2nPoint(const LvE2n* curve);
    LvE2nPoint(const char* x, const char* y, const LvE2n* curve);
    LvE2nPoint(const LvOctet* x, unsigned xLen, const LvOctet* y, unsigned yLen, const LvE2n* curve);
    // Copy construction takes the work elements along; assignment leaves them out.
    LvE2nPoint(const LvE2nPoint& other) = default;
    LvE2nPoint& operator=(const LvE2nPoint& other);
    ~LvE2nPoint() override;

    void asGenerator() override {}

    LvE2nPoint& operator+=(const LvE2nPoint& p);
    LvE2nPoint operator+(const LvE2nPoint& p) const { return LvE2nPoint(*this) += p; }
    LvE2nPoint operator-() const;
    LvE2nPoint& operator-=(const LvE2nPoint& p);
    LvE2nPoint operator-(const LvE2nPoint& p) const { return LvE2nPoint(*this) -= p; }
    // Negation in place: (x, y) becomes (x, x + y).
    void negate();

    bool isCorrectPoint() const;
    bool operator==(const LvE2nPoint& p) const;
    bool operator!=(const LvE2nPoint& p) const { return !(*this == p); }
    bool isFinite() const { return !infinity; }

    const LvE2n* getCurve() const { return curve; }
    const LvGF2n& getX() const { return x; }
    const LvGF2n& getY() const { return y; }

private:
    void setInfinity();
    void bindWork();
    // The point must be finite. With x = 0 it is its own negative, so the result is infinity.
    void twice();

    const LvE2n* curve;  // not owned
    LvGF2n x;
    LvGF2n y;
    bool infinity;
    // Scratch for twice() and +=, bound by bindWork(); no value is carried from one call to the
    // next.
    LvGF2n savedX;
    LvGF2n savedY;
    LvGF2n lambda;

    // createNew() writes the coordinates and the flag directly.
    friend class LvE2n;
};

#endif
