// DSA and Diffie-Hellman key domains over GF(p): p, a prime q dividing p - 1 and
// a generator g of the subgroup of order q, with the FIPS 186 seed and counter
// from which p and q are generated and checked.
#ifndef LVASYM_LVGFPKEYDOMAIN_H
#define LVASYM_LVGFPKEYDOMAIN_H

#include "LvRbg.h"
#include "lvgeneraldsakeydomain.h"
#include "lvmultiplicativemodulusgroup.h"

#define LV_GFP_80_BITS_SECURITY_LEVEL_Q_BITS 160
#define LV_GFP_80_BITS_SECURITY_LEVEL_P_BITS 1024

class LvGFpKeyDomain : public LvGeneralDsaKeyDomain {
public:
    LvGFpKeyDomain();
    LvGFpKeyDomain(const LvGFpKeyDomain&) = delete;
    LvGFpKeyDomain& operator=(const LvGFpKeyDomain&) = delete;
    ~LvGFpKeyDomain() override;

    bool validation() override;
    bool isCompleat() const override;
    int getKeyDomainType() const override;

    virtual void setP(const char* text);
    virtual void setP(const LvOctet* oct, unsigned len);
    virtual void setQ(const char* text);
    virtual void setQ(const LvOctet* oct, unsigned len);
    virtual void setG(const char* text);
    virtual void setG(const LvOctet* oct, unsigned len);
    virtual void setSeed(const char* text);
    virtual void setSeed(const LvOctet* oct, unsigned len);
    virtual void setCounter(const char* text);
    virtual void setCounter(const LvOctet* oct, unsigned len);
    virtual void setValidationParams(const char* seed, const char* counter);
    virtual void setValidationParams(const LvOctet* seed, unsigned seedLen, const LvOctet* counter,
                                     unsigned counterLen);
    virtual const LvMultiplicativeModulusGroup& getP() const;
    virtual unsigned getP(LvOctet* oct, unsigned len) const;
    virtual const LvModulus& getQ() const;
    virtual unsigned getQ(LvOctet* oct, unsigned len) const;
    virtual LvN getG() const;
    virtual unsigned getG(LvOctet* oct, unsigned len) const;
    virtual unsigned getSeed(LvOctet* oct, unsigned len) const;
    virtual LvWord getCounter() const;
    virtual unsigned getCounter(LvOctet* oct, unsigned len) const;
    virtual bool generateParams(const LvOctet* seed, unsigned seedLen, unsigned qBits, unsigned pBits,
                                int (*interrupt)(void*), void* interruptCtx);
    virtual bool generateParams(LvRbg* rbg, unsigned qBits, unsigned pBits, int (*interrupt)(void*),
                                void* interruptCtx);
    // FIPS 186-2 Appendix 2.2 generalised to any sizes; seed is a 20-octet buffer
    // that ends holding the seed of the round that produced q.
    virtual void generateGFpKeyDomain_Fips186_2(LvOctet* seed, unsigned qBits, unsigned pBits,
                                                int (*interrupt)(void*), void* interruptCtx);
    // FIPS 186-3 A.1.1.2: increments seed in place before each q candidate and
    // reports through the operation status.
    virtual void generateGFpKeyDomain_Fips186_3(LvOctet* seed, int seedBits, int qBits, int pBits, LvHash* hash,
                                                int (*interrupt)(void*), void* interruptCtx);

private:
    void setModulus(const LvN& p);
    void finish(const LvN& p, const LvN& q);

    LvMultiplicativeModulusGroup gfp;
    LvOctMem seed;
    LvN counter;
};

class LvDsaKeyDomain : public LvGFpKeyDomain {
public:
    int getKeyDomainType() const override;
    // Only the 80-bit level sizes (160, 1024).
    bool generateParams(const LvOctet* seed, unsigned seedLen, unsigned qBits, unsigned pBits,
                        int (*interrupt)(void*), void* interruptCtx) override;
    bool generateParams(LvRbg* rbg, unsigned qBits, unsigned pBits, int (*interrupt)(void*),
                        void* interruptCtx) override;
};

class LvDhGFpKeyDomain : public LvGFpKeyDomain {
public:
    int getKeyDomainType() const override;
    // qBits >= 160 and pBits >= 1024.
    bool generateParams(const LvOctet* seed, unsigned seedLen, unsigned qBits, unsigned pBits,
                        int (*interrupt)(void*), void* interruptCtx) override;
    bool generateParams(LvRbg* rbg, unsigned qBits, unsigned pBits, int (*interrupt)(void*),
                        void* interruptCtx) override;
};

#endif
