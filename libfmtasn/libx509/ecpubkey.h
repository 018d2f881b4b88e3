// The elliptic-curve public point as it travels in a subject public key BIT
// STRING (RFC 5480), and ECDSA verification with it through the crypto library.
#ifndef LIBX509_ECPUBKEY_H
#define LIBX509_ECPUBKEY_H

#include "LvHash.h"
#include "asnbitst.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "lvgeneraldsa.h"

class ECPublicKey : public ASNbitstr {
public:
    explicit ECPublicKey(unsigned char tag = 0);
    ECPublicKey(const ECPublicKey& other);
    ~ECPublicKey() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;

    bool buildEC(const ASNoctstr& point, const ECDomainParameters* params);
    bool buildEC(const LvGeneralDsaPublicKey& key);
    // 0 success, 1 memory exhausted, 2 empty or malformed point.
    int pubExport(LvGeneralDsaPublicKey& key) const;
    bool pubExport(ASNoctstr& point) const;

    bool setKeyDomain(const ECSpecifiedDomain& d);
    bool setKeyDomain(const ASNobjectId& curve);
    bool setKeyDomain(const ECDomainParameters& params);
    const LvGeneralDsaKeyDomain* getLvDomain() const { return lvDomain; }

    ECPublicKey& operator=(const ECPublicKey& other);
    ECPublicKey& operator=(const ASNbitstr& other);
    bool operator==(const ECPublicKey& other) const;
    bool operator!=(const ECPublicKey& other) const { return !(*this == other); }

    int keyBits() const;
    int keyBytes() const { return (keyBits() + 7) / 8; }
    void cleanEC();

    // Results: 1 valid, -1 invalid (also a check the crypto library cannot
    // carry out), 0 out of memory or no hash object, -2 unknown algorithm, -3
    // wrong digest length or unusable point, -4 no curve domain.
    int verifySignatureDigest(const unsigned char* digest, int len, const DSASignature& sig);
    int verifySignatureDigest(const unsigned char* digest, int len, LvHashAlgo algo, const DSASignature& sig);
    int verifySignatureDigest(const unsigned char* digest, int len, const ASNobjectId& sigAlg,
                              const DSASignature& sig);
    int verifySignatureData(const unsigned char* data, unsigned long len, LvHashAlgo algo, const DSASignature& sig);
    int verifySignatureData(const unsigned char* data, unsigned long len, const ASNobjectId& sigAlg,
                            const DSASignature& sig);
    int verifySignature(const ASNobject* obj, const ASNobjectId& sigAlg, const DSASignature& sig);
    int verifySignature(const ASNobject* obj, LvHashAlgo algo, const DSASignature& sig);

    LvGeneralDsaPublicKey lvKey;
    LvGeneralDsaSig verifier;
    const LvGeneralDsaKeyDomain* lvDomain;
    ECSpecifiedDomain domain;
    bool keyLoaded;
};

#endif
