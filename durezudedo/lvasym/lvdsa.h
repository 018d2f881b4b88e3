// Keys over a GF(p) domain and DSA over GF(p) (FIPS 186): signatures are the DER
// INTEGERs r and s without the enclosing SEQUENCE header.
#ifndef LVASYM_LVDSA_H
#define LVASYM_LVDSA_H

#include "LvRbg.h"
#include "lvasymbase.h"
#include "lvgfpkeydomain.h"

class LvGFpPrivateKey : public LvPrivateKey {
public:
    LvGFpPrivateKey();
    ~LvGFpPrivateKey() override;

    unsigned int getKeyBits() const override;
    bool isReadyToEncrypt() const override;
    bool isReadyToDecrypt() const override;
    bool isReadyToPublic() const override;
    bool isReadyToPrivate() const override;
    unsigned int getPublicKeyBits() const override;

    virtual void setDomain(const LvGFpKeyDomain* keyDomain);
    virtual void setX(const LvN& x);
    virtual void setX(const char* text);
    virtual void setX(const LvOctet* oct, unsigned len);
    virtual void setY(const LvN& y);
    virtual void setY(const char* text);
    virtual void setY(const LvOctet* oct, unsigned len);
    virtual const LvGFpKeyDomain* getDomain() const;
    virtual const LvN& getX() const;
    virtual unsigned getX(LvOctet* dst, unsigned len) const;
    virtual const LvN& getY() const;
    virtual unsigned getY(LvOctet* dst, unsigned len) const;
    virtual const LvMultiplicativeModulusGroup& getP() const;
    virtual unsigned getP(LvOctet* dst, unsigned len) const;
    virtual const LvModulus& getQ() const;
    virtual unsigned getQ(LvOctet* dst, unsigned len) const;
    virtual LvN getG() const;
    virtual unsigned getG(LvOctet* dst, unsigned len) const;

protected:
    const LvGFpKeyDomain* domain;  // not owned
    LvN x;
    LvN y;
};

class LvGFpPublicKey : public LvPublicKey {
public:
    LvGFpPublicKey();
    ~LvGFpPublicKey() override;

    unsigned int getKeyBits() const override;
    bool isReady() const override;
    // 2 <= y <= p - 1, y != g and y^q = 1.
    bool isValid() const override;

    virtual void setDomain(const LvGFpKeyDomain* keyDomain);
    virtual void setY(const LvN& y);
    virtual void setY(const char* text);
    virtual void setY(const LvOctet* oct, unsigned len);
    virtual const LvGFpKeyDomain* getDomain() const;
    virtual const LvN& getY() const;
    virtual unsigned getY(LvOctet* dst, unsigned len) const;
    virtual const LvMultiplicativeModulusGroup& getP() const;
    virtual unsigned getP(LvOctet* dst, unsigned len) const;
    virtual const LvModulus& getQ() const;
    virtual unsigned getQ(LvOctet* dst, unsigned len) const;
    virtual LvN getG() const;
    virtual unsigned getG(LvOctet* dst, unsigned len) const;

protected:
    const LvGFpKeyDomain* domain;  // not owned
    LvN y;
};

class LvDsaPrivateKey : public LvGFpPrivateKey {};
class LvDsaPublicKey : public LvGFpPublicKey {};

class LvDsaSig : public LvAsymSig {
public:
    LvDsaSig();
    ~LvDsaSig() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    unsigned int getMaxSignatureOctets() const override;
    using LvAsymSig::hashAndVerify;
    bool longMsgHashAndVerify(const LvOctet* signature, unsigned int signatureLen) override;
    unsigned int sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                      unsigned int signatureLen) override;
    bool verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                unsigned int signatureLen) override;

    virtual void setPublicKey(const LvDsaPublicKey* key);
    virtual void setPrivateKey(const LvDsaPrivateKey* key);
    virtual const LvDsaPublicKey* getPublicKey() const;
    virtual const LvDsaPrivateKey* getPrivateKey() const;
    virtual void setRbg(LvRbg* rbg);
    virtual bool longMsgHashAndVerify(const LvOctet* rOctets, unsigned rLen, const LvOctet* sOctets, unsigned sLen);
    virtual bool hashAndVerify(const LvOctet* msg, unsigned msgLen, const LvOctet* rOctets, unsigned rLen,
                               const LvOctet* sOctets, unsigned sLen);
    virtual bool verify(const LvOctet* digest, unsigned digestLen, const LvOctet* rOctets, unsigned rLen,
                        const LvOctet* sOctets, unsigned sLen);
    bool hashAndVerify(const LvOctet* msg, unsigned msgLen, const LvOctet* signature, unsigned signatureLen);

private:
    const LvDsaPublicKey* publicKey;    // not owned
    const LvDsaPrivateKey* privateKey;  // not owned
    LvRbg* rbg;                         // not owned
};

void generateKeyPair(LvDsaPublicKey& publicKey, LvDsaPrivateKey& privateKey, const LvDsaKeyDomain* domain,
                     LvRbg* rbg);
bool isComplementaryKeyPair(LvDsaPublicKey& publicKey, LvDsaPrivateKey& privateKey, LvRbg* rbg);

#endif
