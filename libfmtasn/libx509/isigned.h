// The signing and verification interface shared by the signed PKIX
// structures of the module's core (certificate, CRL, certification request,
// OCSP basic response): a main signature with any IPrivateKey, an optional
// alternative signature carried in the X.509 extensions subjectAltPublicKeyInfo
// (2.5.29.72), altSignatureAlgorithm (2.5.29.73) and altSignatureValue
// (2.5.29.74), and verification with bare keys, with a SubPubKeyInfo of any
// kind and against an issuer certificate.
//
// Verification results: 1 valid, -1 algorithm fields inconsistent or a key
// that does not fit, -2 key or domain unusable, -3 signature missing,
// unreadable or not valid, -4 algorithm unknown, -5 the issuer has an
// alternative key but the alternative-signature extensions are incomplete.
#ifndef LIBX509_ISIGNED_H
#define LIBX509_ISIGNED_H

#if defined(SUITE_MODULE_BUILD)

#include <list>
#include <vector>

#include "LvHash.h"

class ASNbitstr;
class ASNobject;
class ASNobjectId;
class AlgorithmIdentifier;
class DSAParameters;
class DSAPublicKey;
class ECDomainParameters;
class ECPublicKey;
class ECSpecifiedDomain;
class Extensions;
class IPrivateKey;
class RSAPublicKey;
class SignedCertificate;
class SubPubKeyInfo;

class ISigned {
public:
    virtual ~ISigned();

    // The part the main signature covers.
    virtual const ASNobject* getObjectToBeSigned() const = 0;
    virtual ASNbitstr* getSignatureField() const = 0;
    // Every field naming the signature algorithm, the main one first; the
    // pointers point into the object.
    virtual std::list<AlgorithmIdentifier*> getAlgorithmIdentifierFields() const = 0;
    // DER of SEQUENCE { part to be signed without altSignatureValue, outer
    // signature algorithm }: what the alternative signature covers. Empty for
    // structures without extensions.
    virtual std::vector<char> getObjectToBeSignedWithoutSignatureAndAddSignatureField() const;
    // The same data in the form other issuers use: the part to be signed
    // without its signature-algorithm field and without altSignatureValue.
    // Empty where the structure has no such form.
    virtual std::vector<char> getPreTbsDataToBeSigned() const;
    // The structure's extension list, or null when it has none.
    virtual Extensions* getExtensionField() const;

    // The bytes a signature covers, or their digest when hash is not 0.
    std::vector<char> getDataToBeSigned(LvHashAlgo hash, bool alternative) const;
    // Throws std::runtime_error for an empty list.
    bool isAlgorithmIdentifiersConsistent(const std::list<AlgorithmIdentifier*>& fields) const;

    // Signs with `key`; with `altKey` an alternative signature is added
    // first, replacing an alternative signature already present.
    void sign(IPrivateKey* key, LvHashAlgo hash, IPrivateKey* altKey, LvHashAlgo altHash);
    void addAltSubPubKeyInfo(const SubPubKeyInfo& altKey);

    int verifyRSA(RSAPublicKey& key) const;
    int verifyDSA(DSAPublicKey& key, const DSAParameters& params) const;
    int verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const;
    int verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const;
    int verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const;
    int verify(const SubPubKeyInfo& key) const;
    int verify(const SubPubKeyInfo& altKey, const AlgorithmIdentifier& altAlgorithm,
               const ASNbitstr& altSignature) const;
    // Main and alternative signature; the alternative key is the issuer's
    // subjectAltPublicKeyInfo.
    int verify(const SignedCertificate& issuer) const;

private:
    int verifyEcdsaCommon(ECPublicKey& key) const;
};

#endif
#endif
