// AlgorithmIdentifier: SEQUENCE { algorithm OBJECT IDENTIFIER,
// parameters ANY DEFINED BY algorithm OPTIONAL }, with the builders of the
// digest, signature and public-key identifiers.
#ifndef LIBX509_ALGID_H
#define LIBX509_ALGID_H

#include "LvHash.h"
#include "asnany.h"
#include "asnobjid.h"
#include "asnseql.h"

class DSAParameters;
class ECDomainParameters;

class AlgorithmIdentifier : public ASNsequenceF {
public:
    explicit AlgorithmIdentifier(unsigned char tag = 0x30);
    // Raises std::logic_error "AlgorithmIdentified::build failed" when the
    // source cannot be copied.
    AlgorithmIdentifier(const AlgorithmIdentifier& other);
    ~AlgorithmIdentifier() override;

    AlgorithmIdentifier& operator=(const AlgorithmIdentifier& other);
    bool operator==(const AlgorithmIdentifier& other) const;
    bool operator!=(const AlgorithmIdentifier& other) const { return !(*this == other); }

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // The identifier, and parameters copied from `params` (absent for null).
    bool build(const ASNobjectId& oid, const ASNobject* params);
    bool build(const char* dottedOid, const ASNobject* params);
    // Digest and signature identifiers of a hash. Digest and RSA identifiers
    // carry NULL parameters; DSA and ECDSA signature identifiers carry none
    // (RFC 3279, RFC 5758 3.2). A hash without an identifier for the scheme
    // answers false and leaves the object unchanged.
    bool buildDigestAlgoId(LvHashAlgo hash);
    bool buildRsaPkcsV15SignAlgoId(LvHashAlgo hash);
    bool buildDsaSignAlgoId(LvHashAlgo hash);
    bool buildEcdsaSignAlgoId(LvHashAlgo hash);
    // rsaEncryption with NULL parameters.
    bool buildRsaPublicKeyAlgoId();
    // id-dsa and id-ecPublicKey with the domain's encoding as parameters, NULL
    // without one. Defined with the domain classes, which this unit does not
    // see, as buildKeyAlgoId(OID_DSA, params) and buildKeyAlgoId(OID_EC_PUBLIC_KEY, params).
    bool buildDsaPublicKeyAlgoId(const DSAParameters* params);
    bool buildEcdsaPublicKeyAlgoId(const ECDomainParameters* params);
    // A key identifier: `params` captured as the parameters, NULL for none.
    bool buildKeyAlgoId(const ASNobjectId& oid, const ASNobject* params);

    // Sets NULL parameters (05 00), marked present.
    void setNullParameters();
#if defined(SUITE_MODULE_BUILD)
    // The pure ML-DSA signature identifier of a level, parameters absent; any
    // hash other than 0 throws (HashML-DSA identifiers are not built).
    bool buildMLDSASigAlgoOID(LvCryptoMech::NISTSecurityLevel level, LvHashAlgo hash);
#endif

    ASNobjectId algorithm;
    ASNany parameters;
    bool parametersPresent;
};

#endif
