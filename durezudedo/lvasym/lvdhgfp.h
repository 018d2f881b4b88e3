// Diffie-Hellman over GF(p): agreement between keys of one domain with its key
// derivation, and the client side of an ephemeral TLS exchange that knows only
// the server's p, g and Ys.
#ifndef LVASYM_LVDHGFP_H
#define LVASYM_LVDHGFP_H

#include "LvRbg.h"
#include "lvasymbase.h"
#include "lvdsa.h"

class LvDhGFpPrivateKey : public LvGFpPrivateKey {};
class LvDhGFpPublicKey : public LvGFpPublicKey {};

class LvDhGFpSecret : public LvAsymSecret {
public:
    LvDhGFpSecret();
    LvDhGFpSecret(const LvDhGFpSecret& other);
    LvDhGFpSecret& operator=(const LvDhGFpSecret&) = delete;
    ~LvDhGFpSecret() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    // Checks the peer's y against our domain (2 <= y <= p - 2, y^q = 1) first.
    void generateSecret() override;

    virtual void setPublicKey(const LvDhGFpPublicKey* key);
    virtual void setPrivateKey(const LvDhGFpPrivateKey* key);
    virtual const LvDhGFpPublicKey* getPublicKey() const;
    virtual const LvDhGFpPrivateKey* getPrivateKey() const;
    // Hash(Z || a1 || counter || a2 || a3 || a5 || a4) for counter = 1, 2, ...
    virtual void deriveKey(LvOctet* key, unsigned keyLen, const LvOctet* a1, unsigned a1Len, const LvOctet* a2,
                           unsigned a2Len, const LvOctet* a3, unsigned a3Len, const LvOctet* a4, unsigned a4Len,
                           const LvOctet* a5, unsigned a5Len);

private:
    const LvDhGFpPublicKey* peer;     // not owned
    const LvDhGFpPrivateKey* own;     // not owned
    LvHash* kdfHash;                  // owned
};

class LvDhGFpPublicKey_CTLSV1 : public LvPublicKey {
public:
    LvDhGFpPublicKey_CTLSV1();
    ~LvDhGFpPublicKey_CTLSV1() override;

    unsigned int getKeyBits() const override;
    bool isReady() const override;
    bool isValid() const override;

    void setY(const LvOctet* oct, unsigned len);
    unsigned getY(LvOctet* oct, unsigned len) const;

private:
    LvN y;
};

class LvDhGFpSecret_CTLSV1 : public LvAsymSecret {
public:
    LvDhGFpSecret_CTLSV1();
    ~LvDhGFpSecret_CTLSV1() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    // Refuses a server value outside [2, p - 2].
    void generateSecret() override;
    unsigned int getSecretOctets() const override;
    unsigned int getSecret(LvOctet* out, unsigned int len) const override;

    void setP(const LvOctet* oct, unsigned len);
    void setG(const LvOctet* oct, unsigned len);
    void setServerPublicKey(const LvOctet* oct, unsigned len);
    void generateKeyPair(LvDhGFpPublicKey_CTLSV1& publicKey, LvRbg* rbg);
    unsigned getClientPublicKey(LvOctet* oct, unsigned len) const;

private:
    LvModulus p;
    LvN g;
    LvN ys;
    LvN x;
    LvN yc;
    LvOctMem premaster;
};

// x uniform in [2, q - 2]; with exponentBits non-zero and below the bit length
// of q - 2, x is drawn from [2, 2^exponentBits) instead (a short exponent, for
// a safe-prime group whose q is as long as p).
void generateKeyPair(LvDhGFpPublicKey& publicKey, LvDhGFpPrivateKey& privateKey, const LvDhGFpKeyDomain* domain,
                     LvRbg* rbg, unsigned exponentBits = 0);

// Bits of the private exponent of an ephemeral TLS key pair over a p of
// pBits bits: at least twice the group's security strength; 0 above 15360.
unsigned lvDhTlsExponentBits(unsigned pBits);

#endif
