// RFC 5958 OneAsymmetricKey, the version-2 private-key envelope with its
// optional public key, and its ML-DSA and composite contents in the module's
// build:
//   OneAsymmetricKey ::= SEQUENCE { version INTEGER, privateKeyAlgorithm
//     AlgorithmIdentifier, privateKey OCTET STRING,
//     attributes [0] IMPLICIT Attributes OPTIONAL,
//     publicKey [1] IMPLICIT BIT STRING OPTIONAL }
// After privateKey only [0] and then [1] may follow; anything else, or
// trailing octets, fails the read. The attribute list keeps its order.
//
// Results of the getters: 0 success, 2 not this kind of key, a version other
// than 0 or 1, or contents that do not decode, 3 out of memory.
#ifndef LIBPKCS12_ONEASYMKEY_H
#define LIBPKCS12_ONEASYMKEY_H

#if defined(SUITE_MODULE_BUILD)

#include <memory>

#include "algid.h"
#include "asnbitst.h"
#include "asnint.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "attribute.h"
#include "compsig.h"
#include "ecpubkey.h"
#include "mldsakey.h"
#include "rsapukey.h"

class OneAsymmetricKey : public ASNsequenceF {
public:
    // A tag below 0x40 gives the SEQUENCE tag; any other is used constructed.
    explicit OneAsymmetricKey(unsigned char tag = 0);
    ~OneAsymmetricKey() override;
    OneAsymmetricKey(const OneAsymmetricKey&) = delete;

    // Copies the mandatory fields; the optional ones only where the source
    // has them (the target keeps its own otherwise).
    OneAsymmetricKey& operator=(const OneAsymmetricKey& other);

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Version 0, 1 or not set.
    bool isVersionKnown() const;
    bool isMLDSAKey() const;
    bool isCompositeKey() const;

    // privateKey = the DER of `key`; with a public key version 1 and a [1]
    // BIT STRING holding its DER, else version 0.
    bool build(const AlgorithmIdentifier& algorithm, const ASNobject& key, const ASNobject* publicKeyObject);
    // privateKey = the octets; with public-key bits version 1 and a copy of them.
    bool build(const ASNobjectId& oid, const ASNoctstr& keyOctets, const ASNbitstr* publicKeyBits);
    bool buildMLDSA(const MLDSAPrivateKey& key, const MLDSAPublicKey* publicKey);
    bool buildComposite(const CompositeSignatureIPrivateKeySoft& key, const ASNbitstr* publicKeyBits);
    bool buildComposite(const CompositeSignatureIPrivateKeySoft& key, const MLDSAPublicKey& mldsa,
                        const RSAPublicKey* rsa);
    bool buildComposite(const CompositeSignatureIPrivateKeySoft& key, const MLDSAPublicKey& mldsa,
                        const ECPublicKey* ec);

    int getMLDSA(MLDSAPrivateKey& key, std::shared_ptr<MLDSAPublicKey>* publicKeyOut) const;
    // `key` gets the composite's algorithm and both halves.
    int getComposite(CompositeSignatureIPrivateKeySoft& key) const;

    ASNinteger version;
    AlgorithmIdentifier privateKeyAlgorithm;
    ASNoctstr privateKey;
    std::unique_ptr<ASNsequenceList<Attribute>> attributes;  // [0], null when absent
    std::unique_ptr<ASNbitstr> publicKey;                    // [1], null when absent

private:
    bool takePublicKey(const ASNany& element);
    bool takeAttributes(const ASNany& element);
};

#endif
#endif
