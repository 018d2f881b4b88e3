// RSA public and private keys (PKCS#1 RSAPublicKey and two-prime RSAPrivateKey).
#ifndef LVASYM_LVRSAKEYS_H
#define LVASYM_LVRSAKEYS_H

#include <mutex>

#include "LvConv.h"
#include "lvasymbase.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvn.h"
#include "lvnumbers/lvzn.h"

class LvRbg;

class LvRsaPublicKey : public LvPublicKey {
public:
    LvRsaPublicKey();
    LvRsaPublicKey(const LvN& n, const LvN& e);
    ~LvRsaPublicKey() override;

    unsigned int getKeyBits() const override;
    bool isReady() const override;
    bool isValid() const override;

    virtual const LvModulus& getN() const;
    virtual unsigned int getN(LvOctet* out, unsigned int outLen) const;
    virtual const LvN& getE() const;
    virtual unsigned int getE(LvOctet* out, unsigned int outLen) const;
    virtual void setN(const char* text);
    virtual void setN(const LvOctet* octets, unsigned int len);
    virtual void setE(const char* text);
    virtual void setE(const LvOctet* octets, unsigned int len);

private:
    LvModulus n;
    LvN e;
};

class LvRsaPrivateKey : public LvPrivateKey {
public:
    LvRsaPrivateKey();
    LvRsaPrivateKey(const LvN& n, const LvN& d);
    // Completes the key from n, d and the first prime p.
    LvRsaPrivateKey(const LvN& n, const LvN& d, const LvN& p);
    // Copies the numbers; the copy draws its own masking pair.
    LvRsaPrivateKey(const LvRsaPrivateKey& other);
    LvRsaPrivateKey& operator=(const LvRsaPrivateKey& other);
    ~LvRsaPrivateKey() override;

    unsigned int getKeyBits() const override;
    unsigned int getPublicKeyBits() const override;
    bool isReadyToPublic() const override;
    bool isReadyToPrivate() const override;
    // Installs the CRT data (p, q, iqmp) on the modulus after checking them.
    void optimize() override;

    virtual void setV(const char* text);
    virtual void setV(const LvOctet* octets, unsigned int len);
    virtual void setN(const char* text);
    virtual void setN(const LvOctet* octets, unsigned int len);
    virtual void setE(const char* text);
    virtual void setE(const LvOctet* octets, unsigned int len);
    virtual void setD(const char* text);
    virtual void setD(const LvOctet* octets, unsigned int len);
    virtual void setP(const char* text);
    virtual void setP(const LvOctet* octets, unsigned int len);
    virtual void setQ(const char* text);
    virtual void setQ(const LvOctet* octets, unsigned int len);
    virtual void setDMP(const char* text);
    virtual void setDMP(const LvOctet* octets, unsigned int len);
    virtual void setDMQ(const char* text);
    virtual void setDMQ(const LvOctet* octets, unsigned int len);
    virtual void setIQMP(const char* text);
    virtual void setIQMP(const LvOctet* octets, unsigned int len);
    virtual unsigned int getV(LvOctet* out, unsigned int outLen) const;
    virtual const LvModulus& getN() const;
    virtual unsigned int getN(LvOctet* out, unsigned int outLen) const;
    virtual const LvN& getE() const;
    virtual unsigned int getE(LvOctet* out, unsigned int outLen) const;
    virtual const LvN& getD() const;
    virtual unsigned int getD(LvOctet* out, unsigned int outLen) const;
    virtual unsigned int getP(LvOctet* out, unsigned int outLen) const;
    virtual unsigned int getQ(LvOctet* out, unsigned int outLen) const;
    virtual unsigned int getDMP(LvOctet* out, unsigned int outLen) const;
    // dP = d mod (p − 1) and dQ = d mod (q − 1), which the private operation
    // takes under CRT data (optimize() derives them from d when absent).
    const LvN& getDMP() const { return dmp1; }
    const LvN& getDMQ() const { return dmq1; }
    virtual unsigned int getDMQ(LvOctet* out, unsigned int outLen) const;
    virtual unsigned int getIQMP(LvOctet* out, unsigned int outLen) const;

    operator LvConvASCII() const;

    // Uses of one masking draw before a fresh one.
    static constexpr unsigned int MASK_USES = 32;
    // A masking pair a = r^e, b = r^-1 (mod n) for one private operation.
    // The key holds the pair and squares it per use (r -> r^2), so that the
    // inversion is paid once per MASK_USES operations; every caller gets a
    // different pair. A fresh r comes from rbg (the operating system when
    // null). Safe to call from several threads on one key.
    void takeMask(LvRbg* rbg, LvZn& a, LvZn& b) const;
    // Forgets the held pair; the next operation draws a fresh one. Called
    // after a failed private operation and whenever n or e changes.
    void dropMask() const;

private:
    void copyNumbers(const LvRsaPrivateKey& other);

    LvN v;
    LvModulus n;
    LvN e;
    LvN d;
    LvModulus p;
    LvModulus q;
    LvN dmp1;
    LvN dmq1;
    LvN iqmp;

    // The held masking pair (the next one to hand out) over n, and how many
    // pairs its draw has given; 0 when there is none. The storage wipes itself.
    mutable std::mutex maskLock;
    mutable LvZn maskA;
    mutable LvZn maskB;
    mutable unsigned int maskUses;
};

#endif
