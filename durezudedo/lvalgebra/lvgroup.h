// LvGroup: the abstract additive group on which the discrete-logarithm schemes
// run, with the generic multiples built on the primitives of each concrete group.
// Elements are created by their group, owned by the caller and deleted through
// the virtual destructor of LvGroupElem.
#ifndef LVALGEBRA_LVGROUP_H
#define LVALGEBRA_LVGROUP_H

#include "LvConv.h"
#include "lvgroupelem.h"
#include "lvnumbers/lvn.h"

class LvGroup {
public:
    virtual ~LvGroup();

    virtual void assign(LvGroupElem* r, const LvGroupElem* h) const = 0;
    virtual void assign(LvGroupElem* r, const unsigned char* oct, unsigned int len) const = 0;
    virtual void assignSum(LvGroupElem* r, const LvGroupElem* g, const LvGroupElem* h) const;
    virtual void assignRev(LvGroupElem* r, const LvGroupElem* g) const;
    virtual void assignDif(LvGroupElem* r, const LvGroupElem* g, const LvGroupElem* h) const;
    virtual void assignMultiple(LvGroupElem* r, unsigned int n, const LvGroupElem* g) const;
    virtual void assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const;
    virtual void assignScalarProduct(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                     const LvGroupElem* g2) const;
    virtual LvGroupElem* createNew(const LvGroupElem* h) const = 0;
    virtual LvGroupElem* createNew(const unsigned char* oct, unsigned int len) const = 0;
    virtual LvGroupElem* createSum(const LvGroupElem* g, const LvGroupElem* h) const;
    virtual LvGroupElem* createRev(const LvGroupElem* g) const;
    virtual LvGroupElem* createDif(const LvGroupElem* g, const LvGroupElem* h) const;
    virtual LvGroupElem* createMultiple(unsigned int n, const LvGroupElem* g) const;
    virtual LvGroupElem* createMultiple(const LvN& k, const LvGroupElem* g) const;
    virtual LvGroupElem* createScalarProduct(const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                             const LvGroupElem* g2) const;
    virtual void add(LvGroupElem* g) const = 0;
    virtual void add(LvGroupElem* g, const LvGroupElem* h) const = 0;
    virtual void rev(LvGroupElem* g) const = 0;
    virtual void sub(LvGroupElem* g, const LvGroupElem* h) const = 0;
    virtual bool eq(const LvGroupElem* g, const LvGroupElem* h) const = 0;
    virtual bool isMember(const LvGroupElem* g) const = 0;
    virtual unsigned int getOctetStringEncodingLen(const LvGroupElem* g) const = 0;
    virtual unsigned int asOctetString(const LvGroupElem* g, unsigned char* oct, unsigned int len) const = 0;
    virtual LvConvOS asDhSecret(const LvGroupElem* g) const = 0;
    virtual LvConvOS asDhSecretLong(const LvGroupElem* g) const = 0;
    virtual LvN asLvN(const LvGroupElem* g) const = 0;

    // Scalars of a multiple may be secret (nonces, private keys); the multiple
    // then runs a number of iterations that does not depend on the scalar:
    // a known period N (a positive multiple of the order of every element, 0
    // when unknown) turns k into k mod N + N or + 2N, one bit longer than N;
    // without one the windows are padded to getScalarBits() bits.
    virtual LvN getScalarPeriod() const;

    // The same multiples for scalars that are public (signature verification,
    // order checks): the caller says so, and a group may then skip zero digits
    // and use variable-time inversion. By default they are the ones above.
    virtual void assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const;
    virtual void assignScalarProductPublic(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                           const LvGroupElem* g2) const;
    LvGroupElem* createMultiplePublic(const LvN& k, const LvGroupElem* g) const;
    LvGroupElem* createScalarProductPublic(const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                           const LvGroupElem* g2) const;
    virtual unsigned int getScalarBits() const;

    // r := e·g for a secret e given in eWords words whose bit length eBits is
    // public and fixed by the caller (a nonce padded by the order of g to one
    // bit more than the order): the multiple reads neither e's length nor its
    // value, and runs the same steps for every e of that length. By default
    // the multiple of assignMultiple.
    virtual void assignMultipleSecret(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int eBits,
                                      const LvGroupElem* g) const;
    // The number of an element (as asLvN) that the caller publishes (r of a
    // signature) although the element came from a secret multiple: formed
    // without a branch on the element's coordinates, then marked public. By
    // default asLvN.
    virtual LvN asPublicLvN(const LvGroupElem* g) const;
    // An element from a secret multiple that the caller publishes whole (the
    // public element of a key pair), brought to the form its encodings read
    // (affine coordinates) without a branch on its coordinates and marked
    // public, so that no later encoding or comparison reads a secret. By
    // default the element stays as it is.
    virtual void publishSecret(LvGroupElem* g) const;

protected:
    // The scalar with the padding above; the multiple of g is unchanged.
    LvN padScalar(const LvN& k) const;
};

#endif
