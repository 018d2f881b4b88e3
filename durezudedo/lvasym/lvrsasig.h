// RSA signature schemes: the raw primitive with masking of the private
// operation, RSASSA-PKCS1-v1_5 and RSASSA-PSS (RFC 8017).
#ifndef LVASYM_LVRSASIG_H
#define LVASYM_LVRSASIG_H

#include <cstdint>

#include "LvMgf.h"
#include "lvasymbase.h"
#include "lvnumbers/lvzn.h"
#include "lvrsakeys.h"

class LvRbg;

// Option bit of LvRsaSig: mask (blind) the private operation.
#define LV_RSA_SIG_OPTION_MASKING 0x1ull

class LvRsaSig : public LvAsymSig {
public:
    LvRsaSig();
    LvRsaSig(const LvRsaSig& other);
    LvRsaSig& operator=(const LvRsaSig& other);
    ~LvRsaSig() override;

    unsigned int getKeyBits(LvAsymKeyType type) const override;
    unsigned int getMaxSignatureOctets() const override;
    // Raw RSASP1 of the message representative (masked when option bit 0 is set).
    unsigned int sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                      unsigned int signatureLen) override;
    // RSAVP1 and comparison with the expected block.
    bool verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                unsigned int signatureLen) override;

    virtual void setPublicKey(const LvRsaPublicKey* key);
    virtual void setPrivateKey(const LvRsaPrivateKey* key);
    virtual const LvRsaPublicKey* getPublicKey() const;
    virtual const LvRsaPrivateKey* getPrivateKey() const;
    virtual unsigned long long setOptions(unsigned long long options);
    virtual void setRbg(LvRbg* rbg);

protected:
    // Key length in octets of whichever key is set (0 for none).
    unsigned int keyOctets() const;
    // The private operation on m; writes exactly k octets. Raises as the raw sign does.
    unsigned int privateOperation(const LvOctet* m, unsigned int mLen, LvOctet* signature,
                                  unsigned int signatureLen);
    // s^e mod n into exactly k octets of out; false when the signature is out
    // of range (not below n). Raises for no key and an over-long signature.
    bool publicOperation(const LvOctet* signature, unsigned int signatureLen, LvOctMem& out) const;

    LvRbg* rbg;
    const LvRsaPublicKey* publicKey;
    const LvRsaPrivateKey* privateKey;
    unsigned long long options;
    // Kept for the class's shape; the masking pair now lives with the key
    // (LvRsaPrivateKey::takeMask), shared by every scheme that uses it.
    bool maskingReady;
    LvZn maskA;
    LvZn maskB;
};

class LvRsaSigPkcsV15 : public LvRsaSig {
public:
    LvRsaSigPkcsV15();
    ~LvRsaSigPkcsV15() override;

    unsigned int sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                      unsigned int signatureLen) override;
    bool verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                unsigned int signatureLen) override;
    // EMSA-PKCS1-v1_5 without the leading zero octet: k - 1 octets.
    unsigned int encode(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen) override;
    // The same with the hash AlgorithmIdentifier holding the OID alone (no NULL).
    unsigned int encodeDigestInfoWithoutHashParameters(LvOctMem& encoding, const LvOctet* digest,
                                                       unsigned int digestLen);

private:
    unsigned int encodeBlock(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen,
                             bool withNull, const char*& error);
};

class LvRsaSigPkcsPss : public LvRsaSig {
public:
    LvRsaSigPkcsPss();
    LvRsaSigPkcsPss(unsigned int saltLen, LvRbg* rbg, LvHashAlgo hashAlgo, LvMgfAlgo mgfAlgo,
                    LvHashAlgo mgfHashAlgo);
    LvRsaSigPkcsPss(const LvRsaSigPkcsPss& other);
    LvRsaSigPkcsPss& operator=(const LvRsaSigPkcsPss& other);
    ~LvRsaSigPkcsPss() override;

    unsigned int sign(const LvOctet* digest, unsigned int digestLen, LvOctet* signature,
                      unsigned int signatureLen) override;
    bool verify(const LvOctet* digest, unsigned int digestLen, const LvOctet* signature,
                unsigned int signatureLen) override;
    // EMSA-PSS-ENCODE: emLen octets.
    unsigned int encode(LvOctMem& encoding, const LvOctet* digest, unsigned int digestLen) override;

    unsigned int getSaltLen() const { return saltLen; }

private:
    // H = Hash(eight zero octets || mHash || salt), its first hLen octets into out.
    void saltedHash(const LvOctet* mHash, unsigned int mHashLen, const LvOctet* salt, LvOctet* out);

    uint32_t saltLen;
    LvMgf* mgf;
};

#endif
