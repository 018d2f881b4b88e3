// LvE2n: the binary elliptic curve y^2 + x·y = x^3 + a·x^2 + b over GF(2^m) as a
// group of affine points (LvE2nPoint) with a separate flag for the point at infinity.
#ifndef LVALGEBRA_LVE2N_H
#define LVALGEBRA_LVE2N_H

#include "lvabeliangroup.h"
#include "lvgf2n/lvgf2n.h"

// Curves over fields of more than this degree are refused before any arithmetic.
#define LV_E2N_MAX_DEGREE 1024u

class LvE2n : public LvAbelianGroup {
public:
    LvE2n();
    LvE2n(const char* a, const char* b, const char* f);
    LvE2n(const LvOctet* a, unsigned aLen, const LvOctet* b, unsigned bLen, const LvOctet* f, unsigned fLen);
    LvE2n(const LvE2n& other);
    LvE2n& operator=(const LvE2n& other);
    ~LvE2n() override;

    const LvGF2nField* getField() const { return &field; }
    const LvGF2n* getA() const { return &a; }
    const LvGF2n* getB() const { return &b; }
    void setPoints(const LvN& points);
    const LvN& getPoints() const { return points; }

    using LvAbelianGroup::assign;
    using LvAbelianGroup::createNew;
    void assign(LvGroupElem* g, const LvGroupElem* h) const override;
    void assign(LvGroupElem* g, const LvOctet* oct, unsigned len) const override;
    LvGroupElem* createNew(const LvGroupElem* h) const override;
    LvGroupElem* createNew(const LvOctet* oct, unsigned len) const override;
    void add(LvGroupElem* g) const override;
    void add(LvGroupElem* g, const LvGroupElem* h) const override;
    void rev(LvGroupElem* g) const override;
    void sub(LvGroupElem* g, const LvGroupElem* h) const override;
    bool eq(const LvGroupElem* g, const LvGroupElem* h) const override;
    bool isMember(const LvGroupElem* g) const override;
    unsigned getOctetStringEncodingLen(const LvGroupElem* g) const override;
    unsigned asOctetString(const LvGroupElem* g, LvOctet* oct, unsigned len) const override;
    LvConvOS asDhSecret(const LvGroupElem* g) const override;
    LvConvOS asDhSecretLong(const LvGroupElem* g) const override;
    LvN asLvN(const LvGroupElem* g) const override;

    LvN getScalarPeriod() const override;
    unsigned getScalarBits() const override;

private:
    void checkDegree() const;

    LvGF2nField field;
    LvGF2n a;
    LvGF2n b;
    LvN points;

    friend LvE2n twist(const LvE2n& e);
};

// The quadratic twist: a replaced so that its trace changes; #E' = 2^(m+1) + 2 - #E.
LvE2n twist(const LvE2n& e);

#endif
