// LvCryptoEp: the curve y^2 = x^3 + a·x + b over one of six primes with a
// dedicated field implementation (secp160r1, P-192, P-224, P-256, P-384, P-521):
// coordinates are fixed-length word arrays, the field operations a table of
// nine functions chosen by the prime, and a generator keeps its multiples 2^i·G.
#ifndef LVALGEBRA_LVCRYPTOEP_H
#define LVALGEBRA_LVCRYPTOEP_H

#include "lvabeliangroup.h"
#include "lvnumbers/lvzn.h"

// Every operand is a word array holding a residue modulo p in its first k words;
// mul and sqr need 3k words at a (the product is formed above the value), minus 2k.
struct LvCryptoEpField {
    void (*copy)(LvWord* a, const LvWord* b);
    bool (*eq)(const LvWord* a, const LvWord* b);
    bool (*eq_zero)(const LvWord* a);
    bool (*eq_one)(const LvWord* a);
    void (*minus)(LvWord* a);
    void (*add)(LvWord* a, const LvWord* b);
    void (*sub)(LvWord* a, const LvWord* b);
    void (*mul)(LvWord* a, const LvWord* b);
    void (*sqr)(LvWord* a);
};

struct LvCryptoEpFast;
namespace lvcryptoep {
struct Scalar;
}

class LvCryptoEp : public LvAbelianGroup {
public:
    LvCryptoEp();
    LvCryptoEp(const char* a, const char* b, const char* p);
    LvCryptoEp(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
               const unsigned char* p, unsigned int pLen);
    ~LvCryptoEp() override;

    void setFielaArithmetic(const LvN& p);
    static bool hasImplementation(const LvN& p);

    const LvN& getP() const { return p; }
    unsigned int getP(unsigned char* oct, unsigned int len) const;
    LvZn getA() const;
    LvZn getB() const;
    unsigned int getA(unsigned char* oct, unsigned int len) const;
    unsigned int getB(unsigned char* oct, unsigned int len) const;
    const LvModulus* getModulus() const { return &p; }
    unsigned int getWords() const { return words; }
    unsigned int getStride() const { return stride; }
    const LvCryptoEpField& getFieldFunctions() const { return field; }
    bool isAMinus3() const { return aIsMinus3; }
    const LvWord* getAWords() const { return a.getWords(); }
    const LvWord* getBWords() const { return b.getWords(); }
    // The number of points, which pads secret scalars; set for the standard
    // curve of each prime, 0 (unknown) otherwise unless given here.
    void setPoints(const LvN& points);
    const LvN& getPoints() const { return points; }
    // Whether G (Z = 1) is the generator of a precomputed comb for this curve.
    bool hasCombFor(const LvWord* G) const;

    using LvAbelianGroup::assign;
    using LvAbelianGroup::assignMultiple;
    using LvAbelianGroup::createNew;
    void assign(LvGroupElem* g, const LvGroupElem* h) const override;
    void assign(LvGroupElem* g, const unsigned char* oct, unsigned int len) const override;
    void assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const override;
    void assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const override;
    void assignScalarProductPublic(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                   const LvGroupElem* g2) const override;
    LvGroupElem* createNew(const LvGroupElem* h) const override;
    LvGroupElem* createNew(const unsigned char* oct, unsigned int len) const override;
    void add(LvGroupElem* g) const override;
    void add(LvGroupElem* g, const LvGroupElem* h) const override;
    void rev(LvGroupElem* g) const override;
    void sub(LvGroupElem* g, const LvGroupElem* h) const override;
    bool eq(const LvGroupElem* g, const LvGroupElem* h) const override;
    bool isMember(const LvGroupElem* g) const override;
    unsigned int getOctetStringEncodingLen(const LvGroupElem* g) const override;
    unsigned int asOctetString(const LvGroupElem* g, unsigned char* oct, unsigned int len) const override;
    LvConvOS asDhSecret(const LvGroupElem* g) const override;
    LvConvOS asDhSecretLong(const LvGroupElem* g) const override;
    LvN asLvN(const LvGroupElem* g) const override;

    LvN getScalarPeriod() const override;
    unsigned int getScalarBits() const override;
    void assignMultipleSecret(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int eBits,
                              const LvGroupElem* g) const override;
    LvN asPublicLvN(const LvGroupElem* g) const override;
    void publishSecret(LvGroupElem* g) const override;

    void point_addition(unsigned long* P, const unsigned long* Q, int sign) const;
    void point_doubling(unsigned long* P) const;

private:
    void init(const LvN& a, const LvN& b, const LvN& prime);
    void setInfinityWords(LvWord* P) const;
    void multiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g, bool secret) const;
    void multipleOf(LvGroupElem* r, const lvcryptoep::Scalar& e, const LvN* publicE, const LvGroupElem* g,
                    bool secret) const;
    unsigned int coefficient(const LvWord* c, unsigned char* oct, unsigned int len) const;
    // x then y (2·p.octets() octets) of a secret point on fixed words, by the
    // fixed inversion chain; only whether the point is the infinity (finite
    // false, oct untouched) is published. False where the prime has no fixed
    // chain or g is not of this curve.
    bool secretAffineOctets(const LvGroupElem* g, unsigned char* oct, bool& finite) const;

    LvCryptoEpField field;
    LvModulus p;
    uint32_t words;
    LvWordMem half;
    LvWordMem a;
    LvWordMem b;
    uint32_t stride;
    bool aIsMinus3;
    LvN points;
    const LvCryptoEpFast* fast;  // the inline formulas of the prime
};

#endif
