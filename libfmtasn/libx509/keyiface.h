// Private keys held outside the ASN.1 library (a card, a token, a software key
// store). The certificate, CRL, OCSP and CMS code sign digests and decrypt
// session keys through these interfaces and never sees the key material; the
// code that holds the keys implements them.
#ifndef LIBX509_KEYIFACE_H
#define LIBX509_KEYIFACE_H

#include <vector>

#include "LvHash.h"
#include "LvMgf.h"
#include "iprivkey.h"

class ECPrivateKey;

#if defined(SUITE_MODULE_BUILD)
// In the module's build both refinements are IPrivateKey as well. Their
// default sign hashes the data and signs the digest (RSA: PKCS#1 v1.5), so a
// key that only signs digests still signs through IPrivateKey.
#define LV_KEYIFACE_BASE : public IPrivateKey
#else
#define LV_KEYIFACE_BASE
#endif

class IRSAPrivateKey LV_KEYIFACE_BASE {
public:
    virtual ~IRSAPrivateKey() {}

    // RSASSA-PKCS1-v1_5 signature (RFC 8017, 8.2) of a digest made with `hash`;
    // the DigestInfo encoding is the key's business.
    virtual std::vector<char> signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const = 0;
    // RSASSA-PSS signature (RFC 8017, 8.1) of a digest made with `hash`, with
    // the mask generation `mgf` over the same hash and a salt of `saltLength` octets.
    virtual std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo mgf,
                                      unsigned long saltLength) const = 0;
    // Size of the modulus in bits.
    virtual long getKeyLength() const = 0;
    // RSAES-PKCS1-v1_5 decryption (RFC 8017, 7.2.2) of `length` octets.
    virtual std::vector<char> decrypt(const unsigned char* data, int length) const = 0;
#if defined(SUITE_MODULE_BUILD)
    using IPrivateKey::sign;
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context) override;
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;
#endif
};

class IECDSAPrivateKey LV_KEYIFACE_BASE {
public:
    virtual ~IECDSAPrivateKey() {}

    // ECDSA signature of a digest made with `hash`: the DER of
    // Ecdsa-Sig-Value SEQUENCE { r INTEGER, s INTEGER }.
    virtual std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const = 0;
    // The key, from which key agreement takes the private scalar and the curve
    // domain; owned by the implementer.
    virtual ECPrivateKey* getKey() const = 0;
#if defined(SUITE_MODULE_BUILD)
    using IPrivateKey::sign;
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context) override;
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;
#endif
};

#undef LV_KEYIFACE_BASE

#endif
