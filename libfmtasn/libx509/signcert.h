// The X.509 certificate (RFC 5280, 4.1): SignedCertificate, its signed body
// TBSCertificate and the body's Validity. A certificate reads itself from DER
// or, through the process-wide read hook, from DUD text; keeps and writes back
// the encoding it read; copies and compares itself; answers questions about
// its key, validity period and CA status; and is signed and verified with keys
// held in memory or behind the key interfaces.
#ifndef LIBX509_SIGNCERT_H
#define LIBX509_SIGNCERT_H

#include <cstdint>
#include <vector>

#include "LvHash.h"
#include "LvMgf.h"
#include "algid.h"
#include "asnbitst.h"
#include "asnexpl.h"
#include "asnint.h"
#include "asnseql.h"
#include "dname.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "keyiface.h"
#include "rsaprkey.h"
#include "rsapukey.h"
#include "subpubki.h"
#include "x509ext.h"
#include "x509time.h"
#if defined(SUITE_MODULE_BUILD)
#include <list>

#include "isigned.h"
#ifndef LV_ISIGNED_BASE
#define LV_ISIGNED_BASE , public ISigned
#endif
#else
#ifndef LV_ISIGNED_BASE
#define LV_ISIGNED_BASE
#endif
#endif

class LvRbg;

// Validity ::= SEQUENCE { notBefore Time, notAfter Time }. A new value holds
// UTCTimes, which become GeneralizedTimes when built for a year from 2050 on
// (RFC 5280, 4.1.2.5); a read value keeps the types it read.
class Validity : public ASNsequenceF {
public:
    Validity();
    ~Validity() override;

    Validity& operator=(const Validity& other);
    // Both times equal as instants.
    bool operator==(const Validity& other) const;
    bool operator!=(const Validity& other) const { return !(*this == other); }

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    X509time notBefore;
    X509time notAfter;
};

class TBSCertificate : public ASNsequenceF {
public:
    TBSCertificate();
    ~TBSCertificate() override;

    TBSCertificate& operator=(const TBSCertificate& other);
    // Serial number, signature algorithm, validity, names, unique identifiers
    // and extensions; the version and the subject key take no part.
    bool operator==(const TBSCertificate& other) const;
    bool operator!=(const TBSCertificate& other) const { return !(*this == other); }
    bool isDefault_version() const { return getVersion() == 0; }
    // The version number (0 v1, 1 v2, 2 v3); -1 when it does not fit.
    long long getVersion() const;

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // -1 before notBefore, 1 after notAfter, 0 within (both ends included).
    // The time_t form compares at minute precision on the stored fields.
    int timeVerify(long t) const;
    int timeVerify(const X509time& t) const;

    int keyBits() const { return subjectPublicKeyInfo.keyBits(); }
    int keyBytes() const { return subjectPublicKeyInfo.keyBytes(); }
    // Bits for an EC key, octets for every other key.
    int keyLen() const;
    int getKeyAlgo() const { return subjectPublicKeyInfo.getKeyAlgo(); }

    ASNexpl<ASNinteger> version;
    ASNinteger serialNumber;
    AlgorithmIdentifier signature;
    DistinguishedName issuer;
    Validity validity;
    DistinguishedName subject;
    SubPubKeyInfo subjectPublicKeyInfo;
    ASNbitstr issuerUniqueID;
    ASNbitstr subjectUniqueID;
    bool issuerUniqueIDPresent;
    bool subjectUniqueIDPresent;
    // [3] EXPLICIT Extensions; written for a body of v3 or later with extensions,
    // as the reader takes them.
    ASNexpl<Extensions> extensions;

private:
    bool writesUniqueIds() const { return getVersion() != 0; }
    bool writesExtensions() const { return getVersion() >= 2 && extensions.inner.GetCount() > 0; }
};

class SignedCertificate : public ASNsequenceF LV_ISIGNED_BASE {
public:
    // The read hook: certificate, stream, maximum length, read flags; the read result.
    typedef long (*ReadCallback)(SignedCertificate* cert, GenericFile* file, long maxLength, unsigned char flags);

    SignedCertificate();
    SignedCertificate(const SignedCertificate& other);
    ~SignedCertificate() override;

    // A source that kept its encoding is re-read from those octets (through
    // the hook, with read flags 3); any other is copied component by component.
    SignedCertificate& operator=(const SignedCertificate& other);
    // Signature bits, outer signature algorithm and the DER of the bodies equal.
    bool operator==(const SignedCertificate& other) const;
    bool operator!=(const SignedCertificate& other) const { return !(*this == other); }

    // Read flags 0 mean 3 (keep an own copy of the encoding); with a hook set
    // the hook reads.
    long read(GenericFile* file, long maxLength, unsigned char flags) override;
    // The plain DER read, without the hook.
    long readDer(GenericFile* file, long maxLength, unsigned char flags);

    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    static bool setReadCallback(ReadCallback hook);
    static bool setReadBinAndBase64Callback();
    // DER, or else the first "CERTIFICATE" block of DUD text (explanatory
    // text before it is skipped): the octets consumed, 0 or a negative read
    // result.
    static long readBinAndB64Callback(SignedCertificate* cert, GenericFile* file, long maxLength,
                                      unsigned char flags);

    // The basicConstraints extension says cA TRUE.
    bool isCaCrt() const;

    // ---- signing ----
    // The digest of the body's DER; raises std::runtime_error when it fails.
    std::vector<char> createVectorDataToBeSigned(LvHashAlgo hash);

    // Through a key interface: the identifier goes into the outer field and the
    // body's signature field alike; failures raise std::runtime_error.
    void signRSAPkcs(const IRSAPrivateKey& key, LvHashAlgo hash);
    void signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash, LvMgfAlgo mgf, unsigned long saltLength);
    void signRSAPss(const IRSAPrivateKey& key, LvHashAlgo hash);
    void signECDSA(const IECDSAPrivateKey* key, LvHashAlgo hash);
    void signECDSA(const IECDSAPrivateKey& key, LvHashAlgo hash) { signECDSA(&key, hash); }

    // With a key held in memory: 1 signed, other values as the key reports
    // them (see the implementation).
    int signRSAPkcs(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg, LvMgfAlgo mgf, LvHashAlgo mgfHash,
                   unsigned long saltLength);
    int SignRSAPss(RSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    int signDSA(DSAPrivateKey& key, LvHashAlgo hash, LvRbg& rbg);
    // A null domain signs with the key's own named or specified domain.
    int signECDSA(ECPrivateKey& key, const ECSpecifiedDomain* domain, LvHashAlgo hash, LvRbg* rbg);

    // ---- verification: 1 valid ----
    // With the body's signature identifier: -1 key does not fit, 0 signature
    // value unreadable, -2 other failure, -3 no match or no signature, -4 unknown algorithm.
    int verify(SubPubKeyInfo& key) const;
    int verify(SignedCertificate& issuer) const;
    int autoVerify();
    int verifyRSA(RSAPublicKey& key) const;
    int verifyECDSA(ECPublicKey& key, const ECSpecifiedDomain& domain) const;
    int verifyECDSA(ECPublicKey& key, const ASNobjectId& namedCurve) const;
    int verifyECDSA(ECPublicKey& key, const ECDomainParameters& params) const;
    int verifyDSA(DSAPublicKey& key, const DSAParameters& params) const;

#if defined(SUITE_MODULE_BUILD)
    // ISigned: the main signature covers tbsCertificate; the alternative-signature
    // data is SEQUENCE { tbsCertificate without altSignatureValue, signatureAlgorithm }.
    const ASNobject* getObjectToBeSigned() const override;
    ASNbitstr* getSignatureField() const override;
    std::list<AlgorithmIdentifier*> getAlgorithmIdentifierFields() const override;
    std::vector<char> getObjectToBeSignedWithoutSignatureAndAddSignatureField() const override;
    std::vector<char> getPreTbsDataToBeSigned() const override;
    Extensions* getExtensionField() const override;
#endif

    TBSCertificate tbsCertificate;
    AlgorithmIdentifier signatureAlgorithm;
    ASNbitstr signatureValue;

    static ReadCallback readCallback;

private:
    void shareKeptKeys(const SignedCertificate& other);
    // The certificate of the first armour in the text from `start`;
    // EASN_NOMATCH when there is none.
    static long readArmour(SignedCertificate* cert, GenericFile* file, std::int64_t start, long maxLength);
};

#endif
