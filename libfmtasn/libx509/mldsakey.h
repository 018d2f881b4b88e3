// ASN.1 forms of ML-DSA keys: the public key as an OCTET STRING of its raw
// encoding, and the module's private-key container
//   MLDSAPrivateKey ::= SEQUENCE { version INTEGER, privateKeyAlgorithm
//     AlgorithmIdentifier, privateKey OCTET STRING,
//     publicKey [0] IMPLICIT OCTET STRING OPTIONAL }
// which also signs through IPrivateKey.
#ifndef LIBX509_MLDSAKEY_H
#define LIBX509_MLDSAKEY_H

#if defined(SUITE_MODULE_BUILD)

#include <vector>

#include "algid.h"
#include "asnbitst.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "iprivkey.h"
#include "lvml_dsa.h"

class MLDSAPublicKey : public ASNoctstr {
public:
    explicit MLDSAPublicKey(unsigned char tag = 0) : ASNoctstr(tag) {}
    ~MLDSAPublicKey() override;

    // Throws LvArgumentRangeException for a key of no ML-DSA length.
    void operator>>(LvMLDSAPublicKey& key) const;
    void operator<<(const LvMLDSAPublicKey& key);

    // False, never an exception, for a key or signature of a wrong length.
    bool verifySignature(const std::vector<char>& message, std::vector<char> signature,
                         const std::vector<char>& context) const;
    // The BIT STRING's value after its unused-bits octet (not checked).
    bool verifySignature(const std::vector<char>& message, const ASNbitstr& signature,
                         const std::vector<char>& context) const;
    // Over the object's DER, or its digest under `hash` when hash is not 0.
    bool verifySignature(const ASNobject& object, ASNbitstr& signature, LvHashAlgo hash,
                         const std::vector<char>& context) const;
};

class MLDSAPrivateKey : public ASNsequenceF, public IPrivateKey {
public:
    explicit MLDSAPrivateKey(unsigned char tag = 0);
    ~MLDSAPrivateKey() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Throws std::runtime_error when privateKey has no ML-DSA length.
    void operator>>(LvMLDSAPrivateKey& key) const;
    // privateKey and the algorithm of the key's level; version and publicKey stay.
    void operator<<(const LvMLDSAPrivateKey& key);
    MLDSAPrivateKey& operator=(const MLDSAPrivateKey& other);

    using IPrivateKey::sign;
    // Pure ML-DSA over `data` as given: the hash is not used.
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context) override;
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;

    // M' = domain byte (1 with a pre-hash OID, else 0), the context length's
    // low eight bits, the context, the OID's DER and the message. The context
    // is not limited here: HashML-DSA callers refuse contexts over 255 octets.
    static std::vector<char> prepareMForMLDSA(const std::vector<char>& message, const std::vector<char>& context,
                                              const std::vector<char>& hashOid);

    ASNinteger version;
    AlgorithmIdentifier privateKeyAlgorithm;
    ASNoctstr privateKey;
    MLDSAPublicKey publicKey;
    bool hasPublicKey;
};

#endif
#endif
