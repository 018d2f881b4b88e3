// The PKCS#10 certification request (RFC 2986): CertificationRequestInfo with
// its PKCS#9 attributes (extension request, challenge password), and
// CertificationRequest, which signs the information with a key held in
// memory or behind a key interface and verifies that signature.
#ifndef LIBPKIX_PKCS10_H
#define LIBPKIX_PKCS10_H

#include <string>
#include <vector>

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnbitst.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "attribute.h"
#include "dname.h"
#include "subpubki.h"
#include "x509ext.h"
#if defined(SUITE_MODULE_BUILD)
#include <list>

#include "isigned.h"
#endif

#ifndef SUITE_MODULE_BUILD
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "keyiface.h"
#include "rsaprkey.h"
#include "rsapukey.h"

class LvRbg;
#endif

// CertificationRequestInfo ::= SEQUENCE { version INTEGER, subject Name,
//     subjectPKInfo SubjectPublicKeyInfo, attributes [0] IMPLICIT SET OF Attribute }
// The [0] element is written only while `attributesPresent` is set: every
// successful addition sets it, removing the last attribute clears it, and
// reading sets it exactly when the element was there (an empty set included).
class CertificationRequestInfo : public ASNsequenceF {
public:
    // A universal tag gives SEQUENCE; any other is kept, constructed.
    explicit CertificationRequestInfo(unsigned char tag = 0x30);
    CertificationRequestInfo(const CertificationRequestInfo& other);
    ~CertificationRequestInfo() override;

    // Copies every member; the attributes in the source's order (the
    // destination's set emptied when the source has none). Throws
    // std::bad_alloc, leaving no attributes, when one cannot be appended.
    CertificationRequestInfo& operator=(const CertificationRequestInfo& other);
    // Equal members; the attributes in any order.
    bool operator==(const CertificationRequestInfo& other) const;
    bool operator!=(const CertificationRequestInfo& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // ---- attributes; true on success ----
    // Puts `value` into the attribute of `type` (replacing its values, or
    // adding to them) or into a new attribute.
    bool addAttribute(const ASNobjectId& type, const ASNobject& value, bool replace);
    // Deletes the first attribute of `type`.
    bool removeAttribute(const ASNobjectId& type);
    // Decodes value `index` of the first attribute of `type` into `out`.
    bool getAttribute(const ASNobjectId& type, ASNobject& out, unsigned index) const;
    const Attribute* findAttribute(const ASNobjectId& type) const;
    Attribute* findAttribute(const ASNobjectId& type);

    // The extensionRequest attribute as a whole (its only value).
    bool addExtensionRequestAttribute(const Extensions& extensions);
    bool isExtensionRequestAttributePresent() const;
    bool getExtensionRequestAttribute(Extensions& out) const;
    bool removeExtensionRequestAttribute();

    // One extension inside the extensionRequest: added or replaced in place
    // (extnValue the DER of `value`), removed (the attribute with its last
    // extension), read, looked for.
    bool addExtensionRequest(const ASNobjectId& extnID, const ASNobject& value, bool critical);
    bool removeExtensionRequest(const ASNobjectId& extnID);
    bool getExtensionRequest(const ASNobjectId& extnID, ASNobject& value, bool* critical) const;
    bool isExtensionRequestPresent(const ASNobjectId& extnID) const;

    // The challengePassword: written as UTF8String (a negative length means
    // NUL-terminated), read from any directory string type as UTF-8; `tag`
    // (when not null) reports the type read.
    bool addChallengePasswordAttribute(const char* text, int length);
    bool removeChallengePasswordAttribute();
    bool getChallengePasswordAttribute(std::string& out, unsigned long* tag) const;
    bool isChallengePasswordAttributePresent() const;

    ASNinteger version;
    DistinguishedName subject;
    SubPubKeyInfo subjectPKInfo;
    ASNsetList<Attribute> attributes;
    bool attributesPresent;
};

// CertificationRequest ::= SEQUENCE { certificationRequestInfo,
//     signatureAlgorithm AlgorithmIdentifier, signature BIT STRING }
class CertificationRequest : public ASNsequenceF
#if defined(SUITE_MODULE_BUILD)
    , public ISigned
#endif
{
public:
    explicit CertificationRequest(unsigned char tag = 0x30);
    CertificationRequest(const CertificationRequest& other);
    ~CertificationRequest() override;

    CertificationRequest& operator=(const CertificationRequest& other);
    bool operator==(const CertificationRequest& other) const;
    bool operator!=(const CertificationRequest& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

#ifndef SUITE_MODULE_BUILD
    // Signing sets `signatureAlgorithm` and `signature` only: the information
    // is complete before. A failed signing may leave the identifier rebuilt
    // and the old signature in place.

    // The digest of the information's DER; raises std::runtime_error when it
    // cannot be made.
    std::vector<char> createVectorDataToBeSigned(LvHashAlgo hash);

    // Through a key interface; failures raise std::runtime_error, and what the
    // key raises passes through.
    void signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash);
    // MGF1 over `hash`: the key's PSS operation takes no other mask hash, so
    // `mgfHash` is not used.
    void signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                    unsigned long saltLength);
    // MGF1, salt as long as the digest.
    void signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash);
    void signECDSA(const IECDSAPrivateKey* key, LvHashAlgo hash);
    void signECDSA(const IECDSAPrivateKey& key, LvHashAlgo hash) { signECDSA(&key, hash); }

    // With a key held in memory; 1 signed.
    // RSA: -1 hash without an OID, digest length wrong or PSS parameters not
    // built; 0 identifier or output failure; -6 the random generator must be
    // re-seeded; -3 any other key failure.
    int signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                   unsigned long saltLength);
    // MGF1 over `hash`, salt as long as the digest.
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    // DSA: -1 key unusable, -2 the random generator must be re-seeded, -3 hash
    // without a dsa-with OID or digest length wrong, 0 identifier or output failure.
    int signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    // ECDSA on `domain`, or (null) on the key's own named or specified curve:
    // -4 no usable curve, -1 hash without an OID or digest length wrong, -3 key
    // unusable, -6 the random generator must be re-seeded, 0 output failure.
    int signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

    // ---- verification: 1 valid ----
    // Under `signatureAlgorithm`: -1 invalid or no signature, -2 key unusable,
    // 0 signature value unreadable, -3 key does not fit the algorithm, -4
    // unknown algorithm.
    int verify(SubPubKeyInfo& key) const;
    // With the request's own subjectPKInfo.
    int autoVerify();
    // -1 invalid, -3 not an RSA signature algorithm, -4 key unusable.
    int verifyRSA(RSAPublicKey& key) const;
    // -1 invalid or unreadable, -2 not a dsa-with algorithm or digest length
    // wrong, -3 key unusable.
    int verifyDSA(DSAPublicKey& key, const DSAParameters& params) const;
    // -1 invalid or unreadable, 0 signature value unreadable for lack of input
    // or memory, -2 unknown algorithm, digest length wrong or key unusable,
    // -4 the domain cannot be set. The parameters form: -2 for implicitlyCA or none.
    int verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const;
    int verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const;
    int verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const;
#else
    // ISigned: the signature covers certificationRequestInfo; a request has
    // no extensions field, so it carries no alternative signature.
    const ASNobject* getObjectToBeSigned() const override;
    ASNbitstr* getSignatureField() const override;
    std::list<AlgorithmIdentifier*> getAlgorithmIdentifierFields() const override;
#endif

    CertificationRequestInfo certificationRequestInfo;
    AlgorithmIdentifier signatureAlgorithm;
    ASNbitstr signature;
};

#endif
