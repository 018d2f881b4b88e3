// Keys over a discrete-logarithm key domain and the DSA signature over any
// group (ECDSA on a curve). Signatures are the DER INTEGERs r and s without the
// enclosing SEQUENCE header.
#ifndef LVASYM_LVGENERALDSA_H
#define LVASYM_LVGENERALDSA_H

#include "LvRbg.h"
#include "lvasymbase.h"
#include "lvgeneraldsakeydomain.h"

class LvGeneralDsaPrivateKey : public LvPrivateKey {
public:
    LvGeneralDsaPrivateKey();
    LvGeneralDsaPrivateKey(const LvGeneralDsaPrivateKey& other);
    LvGeneralDsaPrivateKey& operator=(const LvGeneralDsaPrivateKey& other);
    ~LvGeneralDsaPrivateKey() override;

    unsigned int getKeyBits() const override;
    bool isReadyToPublic() const override;
    bool isReadyToPrivate() const override;
    unsigned int getPublicKeyBits() const override;

    virtual void setDomain(const LvGeneralDsaKeyDomain* domain);
    virtual const LvGeneralDsaKeyDomain* getDomain() const;
    virtual unsigned int getLogH(unsigned char* oct, unsigned int len) const;
    virtual const LvN& getLogH() const;
    virtual void setLogH(const unsigned char* oct, unsigned int len);
    virtual void setLogH(const LvN& d);
    virtual unsigned int getH(unsigned char* oct, unsigned int len) const;
    virtual const LvGroupElem* getH() const;
    virtual void setH(const unsigned char* oct, unsigned int len);
    virtual void setH(const LvGroupElem* h);

private:
    const LvGeneralDsaKeyDomain* domain;  // not owned
    LvN log;
    LvGroupElem* H;  // owned
};

class LvGeneralDsaPublicKey : public LvPublicKey {
public:
    LvGeneralDsaPublicKey();
    LvGeneralDsaPublicKey(const LvGeneralDsaPublicKey& other);
    LvGeneralDsaPublicKey& operator=(const LvGeneralDsaPublicKey& other);
    ~LvGeneralDsaPublicKey() override;

    unsigned int getKeyBits() const override;
    bool isReady() const override;
    bool isValid() const override;

    virtual void setDomain(const LvGeneralDsaKeyDomain* domain);
    virtual const LvGeneralDsaKeyDomain* getDomain() const;
    virtual unsigned int getH(unsigned char* oct, unsigned int len) const;
    virtual const LvGroupElem* getH() const;
    virtual void setH(const unsigned char* oct, unsigned int len);
    virtual void setH(const LvGroupElem* h);

    // Membership and not the neutral element (no subgroup check).
    bool isPartiallyValid() const;

private:
    const LvGeneralDsaKeyDomain* domain;  // not owned
    LvGroupElem* H;                       // owned
};

class LvGeneralDsaSig : public LvAsymSig {
public:
    LvGeneralDsaSig();
    ~LvGeneralDsaSig() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    unsigned int getMaxSignatureOctets() const override;
    using LvAsymSig::hashAndVerify;
    bool longMsgHashAndVerify(const LvOctet* signature, unsigned int signatureLen) override;
    unsigned int sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                      unsigned int signatureMaxLen) override;
    bool verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                unsigned int signatureLen) override;

    virtual void setPublicKey(const LvGeneralDsaPublicKey* key);
    virtual void setPrivateKey(const LvGeneralDsaPrivateKey* key);
    virtual const LvGeneralDsaPublicKey* getPublicKey() const;
    virtual const LvGeneralDsaPrivateKey* getPrivateKey() const;
    virtual void setRbg(LvRbg* rbg);
    virtual bool longMsgHashAndVerify(const unsigned char* r, unsigned int rLen, const unsigned char* s,
                                      unsigned int sLen);
    virtual bool hashAndVerify(const unsigned char* msg, unsigned int msgLen, const unsigned char* r,
                               unsigned int rLen, const unsigned char* s, unsigned int sLen);
    virtual bool verify(const unsigned char* digest, unsigned int digestLen, const unsigned char* r,
                        unsigned int rLen, const unsigned char* s, unsigned int sLen);
    bool hashAndVerify(const unsigned char* msg, unsigned int msgLen, const unsigned char* signature,
                       unsigned int signatureLen);

private:
    const LvGeneralDsaPublicKey* publicKey;    // not owned
    const LvGeneralDsaPrivateKey* privateKey;  // not owned
    LvRbg* rbg;                                // not owned
};

void generateKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv, const LvGeneralDsaKeyDomain* domain,
                     LvRbg* rbg);
bool isComplementaryKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv, LvRbg* rbg);
// A key pair for one key agreement (an ephemeral ECDH or ECIES key), never used
// to sign: generated as by generateKeyPair, but checked by
// isConsistentAgreementKeyPair instead of a signature and its verification.
void generateAgreementKeyPair(LvGeneralDsaPublicKey& pub, LvGeneralDsaPrivateKey& priv,
                              const LvGeneralDsaKeyDomain* domain, LvRbg* rbg);
// The public element is a member of the private key's group other than the
// neutral element, and equals d·G.
bool isConsistentAgreementKeyPair(const LvGeneralDsaPublicKey& pub, const LvGeneralDsaPrivateKey& priv);

#endif
