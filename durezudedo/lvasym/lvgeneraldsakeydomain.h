// Key domains of the discrete-logarithm schemes: a group with a generator, the
// generator's order, the group order and the cofactor. LvGeneralDsaKeyDomain
// works over any group of the library; LvEpDsaKeyDomain and LvE2nDsaKeyDomain own
// a prime or binary curve and add the ANSI X9.62 / SEC 1 domain checks.
#ifndef LVASYM_LVGENERALDSAKEYDOMAIN_H
#define LVASYM_LVGENERALDSAKEYDOMAIN_H

#include <memory>

#include "LvOctMem.h"
#include "lvasymbase.h"
#include "lvcryptoep/lvcryptoep.h"
#include "lve2n/lve2n.h"
#include "lvep/lvep.h"
#include "lvgroup.h"
#include "lvnumbers/lvmodulus.h"

enum {
    LV_KEY_DOMAIN_TYPE_GENERAL = 1,
    LV_KEY_DOMAIN_TYPE_E2N = 2,
    LV_KEY_DOMAIN_TYPE_EP = 3,
    LV_KEY_DOMAIN_TYPE_GFP = 4,
    LV_KEY_DOMAIN_TYPE_DH_GFP = 5,
    LV_KEY_DOMAIN_TYPE_DSA = 6
};

class LvGeneralDsaKeyDomain : public LvAsymKeyDomain {
public:
    LvGeneralDsaKeyDomain();
    // Takes the group pointer, a copy of the generator and both orders; the copy
    // starts unchecked and without a cofactor.
    LvGeneralDsaKeyDomain(const LvGeneralDsaKeyDomain& other);
    LvGeneralDsaKeyDomain& operator=(const LvGeneralDsaKeyDomain& other);
    ~LvGeneralDsaKeyDomain() override;

    bool validation() override;
    bool isCompleat() const override;
    int getKeyDomainType() const override;

    virtual void setGroup(const LvGroup* group);
    virtual void setGen(const LvGroupElem* elem);
    virtual void setGen(const unsigned char* oct, unsigned int len);
    virtual void setGroupOrder(const LvModulus& order);
    virtual void setGroupOrder(const unsigned char* oct, unsigned int len);
    virtual void setGenOrder(const LvModulus& order);
    virtual void setGenOrder(const unsigned char* oct, unsigned int len);
    virtual void setCofactor(const LvN& cofactor);
    virtual void setCofactor(const unsigned char* oct, unsigned int len);
    virtual const LvGroup* getGroup() const;
    virtual const LvGroupElem* getGen() const;
    virtual unsigned int getGen(unsigned char* oct, unsigned int len) const;
    virtual const LvModulus& getGroupOrder() const;
    virtual unsigned int getGroupOrder(unsigned char* oct, unsigned int len) const;
    virtual const LvModulus& getGenOrder() const;
    virtual unsigned int getGenOrder(unsigned char* oct, unsigned int len) const;
    virtual const LvN& getCofactor() const;
    virtual unsigned int getCofactor(unsigned char* oct, unsigned int len) const;

protected:
    const LvGroup* group;  // not owned
    LvGroupElem* gen;      // owned, created by the group
    LvModulus groupOrder;
    LvModulus genOrder;
    LvN cofactor;
};

class LvEpDsaKeyDomain : public LvGeneralDsaKeyDomain {
public:
    LvEpDsaKeyDomain();
    LvEpDsaKeyDomain(const char* a, const char* b, const char* p, const char* base, const char* order,
                     const char* cofactor, LvValid state);
    LvEpDsaKeyDomain(const LvEpDsaKeyDomain&) = delete;
    LvEpDsaKeyDomain& operator=(const LvEpDsaKeyDomain&) = delete;
    ~LvEpDsaKeyDomain() override;

    bool validation() override;
    int getKeyDomainType() const override;

    virtual void setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
                          const unsigned char* p, unsigned int pLen);
    virtual void setBase(const unsigned char* oct, unsigned int len);
    virtual void setOrder(const unsigned char* oct, unsigned int len);
    virtual void setSeed(const unsigned char* oct, unsigned int len);
    virtual unsigned int getA(unsigned char* oct, unsigned int len) const;
    virtual unsigned int getB(unsigned char* oct, unsigned int len) const;
    virtual unsigned int getPrime(unsigned char* oct, unsigned int len) const;
    virtual unsigned int getBase(unsigned char* oct, unsigned int len);
    virtual unsigned int getOrder(unsigned char* oct, unsigned int len);
    virtual unsigned int getSeed(unsigned char* oct, unsigned int len);

    bool isSpecialPrime() const { return specialPrime; }
    const LvEp& getCurve() const { return curve; }

private:
    bool specialPrime;
    LvEp curve;
    std::unique_ptr<LvCryptoEp> cryptoCurve;
    LvOctMem seed;
};

class LvE2nDsaKeyDomain : public LvGeneralDsaKeyDomain {
public:
    LvE2nDsaKeyDomain();
    LvE2nDsaKeyDomain(const char* a, const char* b, const char* f, const char* base, const char* order,
                      const char* cofactor, LvValid state, const char* seed);
    LvE2nDsaKeyDomain(const LvE2nDsaKeyDomain&) = delete;
    LvE2nDsaKeyDomain& operator=(const LvE2nDsaKeyDomain&) = delete;
    ~LvE2nDsaKeyDomain() override;

    bool validation() override;
    int getKeyDomainType() const override;

    virtual void setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
                          const unsigned char* f, unsigned int fLen);
    virtual void setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
                          unsigned int m, unsigned int k);
    virtual void setCurve(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen,
                          unsigned int m, unsigned int k1, unsigned int k2, unsigned int k3);
    virtual void setBase(const unsigned char* oct, unsigned int len);
    virtual void setOrder(const unsigned char* oct, unsigned int len);
    virtual void setSeed(const unsigned char* oct, unsigned int len);
    virtual unsigned int getA(unsigned char* oct, unsigned int len);
    virtual unsigned int getB(unsigned char* oct, unsigned int len);
    virtual unsigned int getGF2nBaseType() const;
    virtual unsigned int getF(unsigned int& m, unsigned char* oct, unsigned int len);
    virtual unsigned int getTrinomial(unsigned int& m, unsigned int& k) const;
    virtual unsigned int getPentanomial(unsigned int& m, unsigned int& k1, unsigned int& k2, unsigned int& k3) const;
    virtual unsigned int getBase(unsigned char* oct, unsigned int len);
    virtual unsigned int getOrder(unsigned char* oct, unsigned int len);
    virtual unsigned int getSeed(unsigned char* oct, unsigned int len);

    const LvE2n& getCurve() const { return curve; }

private:
    LvE2n curve;
    LvOctMem seed;
};

#endif
