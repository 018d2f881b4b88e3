// Private keys held outside the ASN.1 library (a card, a token, a software key
// store). The certificate, CRL, OCSP and CMS code sign digests and decrypt
// session keys through these interfaces and never sees the key material; the
// code that holds the keys implements them.
#ifndef LIBX509_KEYIFACE_H
#define LIBX509_KEYIFACE_H

#include <vector>

#include "LvHash.h"
#include "LvMgf.h"

class ECPrivateKey;

class IRSAPrivateKey {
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
};

class IECDSAPrivateKey {
public:
    virtual ~IECDSAPrivateKey() {}

    // ECDSA signature of a digest made with `hash`: the DER of
    // Ecdsa-Sig-Value SEQUENCE { r INTEGER, s INTEGER }.
    virtual std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const = 0;
    // The key, from which key agreement takes the private scalar and the curve
    // domain; owned by the implementer.
    virtual ECPrivateKey* getKey() const = 0;
};

#endif
