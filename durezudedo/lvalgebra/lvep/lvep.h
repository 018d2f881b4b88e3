// LvEp: the elliptic curve y^2 = x^3 + a·x + b over GF(p) for any prime p, a group
// of points in Jacobian coordinates (LvEpPoint) with the SEC 1 octet encodings.
#ifndef LVALGEBRA_LVEP_H
#define LVALGEBRA_LVEP_H

#include "lvabeliangroup.h"
#include "lvnumbers/lvzn.h"

// Prime fields of more than this many bits are refused before any arithmetic.
#define LV_EP_MAX_BITS 1024u

class LvEp : public LvAbelianGroup {
public:
    LvEp();
    explicit LvEp(const LvN& p);
    LvEp(const LvN& b, const LvN& p);
    LvEp(const LvN& a, const LvN& b, const LvN& p);
    LvEp(const char* a, const char* b, const char* p);
    LvEp(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
         const unsigned char* p, unsigned int pLen);
    LvEp(const LvN& x, const LvN& y, const LvN& a, const LvN& p);
    LvEp(const LvEp& other);
    LvEp& operator=(const LvEp& other);
    ~LvEp() override;

    void set(const LvN& b, const LvN& p);
    void set(const LvN& a, const LvN& b, const LvN& p);
    void set(const LvN& a, const LvN& b, const LvN& p, const LvN& points);

    const LvN& getP() const { return p; }
    unsigned int getP(unsigned char* oct, unsigned int len) const;
    const LvZn& getA() const { return a; }
    const LvZn& getB() const { return b; }
    unsigned int getA(unsigned char* oct, unsigned int len) const;
    unsigned int getB(unsigned char* oct, unsigned int len) const;
    const LvZn& getHalf() const { return half; }
    const LvModulus* getModulus() const { return &p; }
    bool isAMinus3() const { return aIsMinus3; }

    using LvAbelianGroup::assign;
    using LvAbelianGroup::createNew;
    void assign(LvGroupElem* g, const LvGroupElem* h) const override;
    void assign(LvGroupElem* g, const unsigned char* oct, unsigned int len) const override;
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

    // Secret scalars (private keys, nonces) run on fixed words of the field's
    // Montgomery form (ep_secret.cpp): a fixed window over a length fixed by the
    // caller or by the words of the scalar, every table entry read by mask,
    // every window added by mask, the point at infinity taken by mask. Public
    // scalars keep the generic window, which skips zero windows.
    using LvAbelianGroup::assignMultiple;
    void assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const override;
    void assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const override;
    void assignMultipleSecret(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int eBits,
                              const LvGroupElem* g) const override;
    LvN asPublicLvN(const LvGroupElem* g) const override;
    void publishSecret(LvGroupElem* g) const override;

    // Doubling for any a, and for a = -3.
    void pointDoublingType0(LvGroupElem* g) const;
    void pointDoublingType1(LvGroupElem* g) const;

private:
    void setPrime(const LvN& prime);
    void setCoefficients(const LvN& a, const LvN& b);
    unsigned int fieldOctets() const { return p.octets(); }
    unsigned int coefficient(const LvZn& c, unsigned char* oct, unsigned int len) const;
    // True when the fixed-word kernel serves this curve and point g (a modulus
    // of the plain Montgomery kind, g on this curve).
    bool kernelServes(const LvGroupElem* g) const;
    // x (and y where y is not null) of a point as plain field words, by the
    // fixed inversion chain; false for the point at infinity, which is the
    // one fact published. Needs kernelServes(g).
    bool affineWords(const LvGroupElem* g, LvWord* x, LvWord* y) const;
    // The uncompressed form (2·fieldOctets() + 1 octets) of a secret point the
    // same way; false for the point at infinity.
    bool secretOctets(const LvGroupElem* g, unsigned char* oct) const;
    void multipleWords(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int bits,
                       const LvGroupElem* g) const;

    LvModulus p;
    LvZn half;
    LvZn a;
    LvZn b;
    LvN points;
    bool aIsMinus3;
};

#endif
