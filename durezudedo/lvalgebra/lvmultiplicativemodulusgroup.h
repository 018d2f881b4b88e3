// LvMultiplicativeModulusGroup: the group Z_p^* written additively; its elements
// are LvZn residues modulo the group object itself, which must outlive them.
#ifndef LVALGEBRA_LVMULTIPLICATIVEMODULUSGROUP_H
#define LVALGEBRA_LVMULTIPLICATIVEMODULUSGROUP_H

#include "lvabeliangroup.h"
#include "lvnumbers/lvzn.h"

// Joins a modulus and an abelian group in one object, so the group can pass itself as the modulus
// of the residues it creates. The generic algorithms of the base classes see only the additive
// interface, and the overrides translate it into products, squares and inverses. Secret and public
// scalars take separate paths, and the caller picks the path by the method called. The using
// declarations keep the base overloads visible beside the overrides, for example the multiple by
// an unsigned int.
class LvMultiplicativeModulusGroup : public LvModulus, public LvAbelianGroup {
public:
    LvMultiplicativeModulusGroup();
    LvMultiplicativeModulusGroup(const LvMultiplicativeModulusGroup& other);
    // The options go unchanged to LvModulus; the group adds no interpretation of its own.
    LvMultiplicativeModulusGroup(const LvN& p, unsigned long options);
    LvMultiplicativeModulusGroup(const char* p, unsigned long options);
    LvMultiplicativeModulusGroup(const unsigned long* p, unsigned int count, unsigned long options);
    LvMultiplicativeModulusGroup(const LvWordMem& p, unsigned long options);
    LvMultiplicativeModulusGroup(const LvConvAsn& p, unsigned long options);
    LvMultiplicativeModulusGroup& operator=(const LvMultiplicativeModulusGroup& other);
    ~LvMultiplicativeModulusGroup() override;

    using LvAbelianGroup::assign;
    using LvAbelianGroup::assignMultiple;
    using LvAbelianGroup::createNew;
    void assign(LvGroupElem* g, const LvGroupElem* h) const override;
    void assign(LvGroupElem* g, const unsigned char* oct, unsigned int len) const override;
    LvGroupElem* createNew(const LvGroupElem* h) const override;
    // The caller owns the new element and must delete it before this group goes away.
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

    // Both secret operations below use this as their exponent length; here it is the bit length of
    // the modulus instead of the base's 0.
    unsigned int getScalarBits() const override;

    // Secret scalars: powers by LvZn::secretExp over the bit length of the
    // modulus; public ones: the variable windows and the joint table.
    void assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const override;
    void assignScalarProduct(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                             const LvGroupElem* g2) const override;
    // Choose this only when the scalar may be known to anyone, since its value may influence the
    // running time.
    void assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const override;
    void assignScalarProductPublic(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                   const LvGroupElem* g2) const override;
};

#endif
