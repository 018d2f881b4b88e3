// X.509 SubjectPublicKeyInfo (RFC 5280, 4.1.2.7): the public-key currency of the
// suite. It classifies the key algorithm, keeps the decoded RSA, DSA and EC forms
// of the key, reports key sizes and identifiers, and verifies signatures for
// certificates, CRLs, OCSP messages, requests and signed data.
#ifndef LIBX509_SUBPUBKI_H
#define LIBX509_SUBPUBKI_H

#include "algid.h"
#include "asnbitst.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "dhparam.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "rsaparam.h"
#include "rsapukey.h"
#if defined(SUITE_MODULE_BUILD)
#include <vector>

#include "LvMgf.h"
#include "mldsakey.h"

struct SignatureAlgoParameters;
#endif

extern const char* oidGost2001Txt;
extern const char* oidGost94Txt;
extern const ASNobjectId oidGost2001;
extern const ASNobjectId oidGost94;

class SubPubKeyInfo : public ASNsequenceF {
public:
    typedef int KeyAlgo;
    enum {
        KEY_ALGO_UNKNOWN = 0,
        KEY_ALGO_RSA = 1,
        KEY_ALGO_DSA = 2,
        KEY_ALGO_EC = 3,
        KEY_ALGO_RSA_PSS = 4,
        KEY_ALGO_RSA_OAEP = 5,
        KEY_ALGO_ECDH = 51,
        KEY_ALGO_ECMQV = 52,
        KEY_ALGO_DH_PKCS3 = 101,
        KEY_ALGO_DH_X942 = 102,
        KEY_ALGO_KEA = 201,
        KEY_ALGO_GOST94 = 202,
        KEY_ALGO_GOST2001 = 203
    };

    explicit SubPubKeyInfo(unsigned char tag = 0);
    ~SubPubKeyInfo() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // Classification.
    static KeyAlgo getKeyAlgo(const ASNobjectId& oid);
    static KeyAlgo getKeyAlgo(const char* dotted);
    KeyAlgo getKeyAlgo() const { return getKeyAlgo(algorithm.algorithm); }
    static const ASNobjectId* getKeyAlgoOID(KeyAlgo algo);
    static const char* getKeyAlgoOIDTxt(KeyAlgo algo);
    static bool isRsaAnyKeyOid(const ASNobjectId& oid);
    static bool isRsaAnyKeyOid(const char* dotted);
    static bool isEcAnyKeyOid(const ASNobjectId& oid);
    static bool isEcAnyKeyOid(const char* dotted);
    bool isRsaKey() const { return isRsaAnyKeyOid(algorithm.algorithm); }
    bool isEcKey() const { return isEcAnyKeyOid(algorithm.algorithm); }
    bool isDsaKey() const;
    bool isDhKey() const;
    bool isX942DhKey() const;
    bool isKeaKey() const;
    KeyAlgo getKeyContentsType() const;

    // Building.
    bool buildRSA(const unsigned char* n, unsigned long nLen, const unsigned char* e, unsigned long eLen);
    bool buildRSA(const ASNinteger& n, const ASNinteger& e);
    bool buildRSA(const RSAPublicKey& key);
    bool buildRSAPss(const unsigned char* n, unsigned long nLen, const unsigned char* e, unsigned long eLen,
                     const RsaPssParams* params);
    bool buildRSAPss(const ASNinteger& n, const ASNinteger& e, const RsaPssParams* params);
    bool buildRSAPss(const RSAPublicKey& key, const RsaPssParams* params);
    bool buildRSAOaep(const unsigned char* n, unsigned long nLen, const unsigned char* e, unsigned long eLen,
                      const RsaOaepParams* params);
    bool buildRSAOaep(const ASNinteger& n, const ASNinteger& e, const RsaOaepParams* params);
    bool buildRSAOaep(const RSAPublicKey& key, const RsaOaepParams* params);
    bool buildDSA(const ASNinteger& y, const DSAParameters& params);
    bool buildDSA(const DSAPublicKey& y, const DSAParameters& params);
    bool buildKEA(const ASNinteger& y, const unsigned char* identifier, unsigned long len);
    bool buildKEA(const ASNinteger& y, const ASNoctstr& identifier);
    bool buildKEA(const ASNinteger& y, const DSAParameters& params);
    bool build(const ASNobjectId& oid, const ASNobject& key, const ASNobject* parameters);
    bool build(const AlgorithmIdentifier& algo, const ASNobject& key);
    bool build(KeyAlgo algo, const ASNobject& key, const ASNobject* parameters);
    bool buildEC(const ECPublicKey& key, const ECDomainParameters& params);
    bool buildECDSA(const ECPublicKey& key, const ECDomainParameters& params);
    bool buildECDH(const ECPublicKey& key, const ECDomainParameters& params);
    bool buildECMQV(const ECPublicKey& key, const ECDomainParameters& params);
    bool buildPkcs3DH(const ASNinteger& y, const Pkcs3DHParameter& params);
    bool buildX942DH(const ASNinteger& y, const X942DomainParameters& params);
    bool build(const ASNobjectId& oid, const unsigned char* key, unsigned long len, const ASNobject* parameters);
    bool build(const AlgorithmIdentifier& algo, const unsigned char* key, unsigned long len);
    bool buildEC(const ASNoctstr& point, const ECDomainParameters& params);

    // Getting the key out.
    bool getRSA(RSAPublicKey& key, ASNobject* parameters) const;
    bool getRSAPss(RSAPublicKey& key, RsaPssParams* params) const;
    bool getRSAOaep(RSAPublicKey& key, RsaOaepParams* params) const;
    bool getDSA(DSAPublicKey& y, DSAParameters* params) const;
    bool getDSA(ASNinteger& y, DSAParameters* params) const;
    bool getPkcs3DH(ASNinteger& y, Pkcs3DHParameter* params) const;
    bool getX942DH(ASNinteger& y, X942DomainParameters* params) const;
    bool getKEA(ASNinteger& y, ASNoctstr* identifier) const;
    bool getEC(ECPublicKey& key, ECDomainParameters* params) const;
    bool getECDSA(ECPublicKey& key, ECDomainParameters* params) const { return getEC(key, params); }
    bool getEC(ASNoctstr& point, ECDomainParameters* params) const;
    bool getAnyKey(ASNobject& key, ASNobject* parameters) const;
    bool getAnyKey(ASNobject& key, ASNobject* parameters, bool& parametersPresent) const;

    // Sizes, identifiers and verification.
    int keyBits() const;
    int keyBytes() const { return (keyBits() + 7) / 8; }
    int getCurveOrder() const;
    bool computeKeyIdentifierSha1Hash(unsigned char output[20]) const;
    bool computeKeyIdentifierSha1Hash64(unsigned char output[8]) const;
    static void computeKEAKeyId(const DSAParameters& params, unsigned char output[10]);
    static bool computeKEAKeyId(const DSAParameters& params, ASNoctstr& output);

    // 1 valid, 0 not valid (also a check the crypto library cannot carry out
    // with this key), -1 key or domain unusable, -2 signature value
    // unreadable, -3 key does not fit the algorithm, -4 not supported.
    int verifySignatureDigest(const AlgorithmIdentifier& sigAlg, const unsigned char* digest, unsigned long len,
                              const unsigned char* signature, unsigned long sigLen);
    int verifySignature(const AlgorithmIdentifier& sigAlg, const ASNobject& obj, const unsigned char* signature,
                        unsigned long sigLen);
    int verifySignature(const AlgorithmIdentifier& sigAlg, const unsigned char* data, unsigned long len,
                        const unsigned char* signature, unsigned long sigLen);

#if defined(SUITE_MODULE_BUILD)
    // Post-quantum and composite keys, and verification by the signature
    // identifier. Results: 1 valid, 0 not valid (also a DSA, ECDSA or
    // composite value that does not decode or split), -1 key or domain
    // unusable or a key that does not fit the algorithm, -4 algorithm unknown
    // or not computed (EdDSA, HashML-DSA, SLH-DSA), unreadable PSS parameters.
    bool isCompositeKey() const;
    bool isMLDSAKey() const { return isMLDSAKey(getKeyAlgo()); }
    static bool isMLDSAKey(KeyAlgo algo) { return algo >= 300 && algo <= 302; }
    bool buildMLDSA(const MLDSAPublicKey& key);
    bool getMLDSA(const ASNbitstr& bits, MLDSAPublicKey& key) const;
    bool buildComposite(const AlgorithmIdentifier& algo, const MLDSAPublicKey& mldsa, const ASNobject& traditionalKey);
    // Fills the cached key of that kind from `bits`; other codes throw.
    void getKey(KeyAlgo algo, const ASNbitstr& bits);
    // 1 with the outputs set from the identifier's PSS parameters (or left
    // as given when it has none), -4 when they cannot be read.
    static int checkRSAPSSParameters(const AlgorithmIdentifier& algo, LvMgfAlgo& mgf, LvHashAlgo& mgfHash,
                                     unsigned& saltLength);
    // mgfHash 0: `hash`; saltLength 0xFFFFFFFF: the digest's length.
    int verifySignatureDigest(KeyAlgo algo, LvHashAlgo hash, const unsigned char* digest, unsigned long digestLength,
                              const ASNbitstr& signature, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned saltLength,
                              const std::vector<char>& context);
    // `data`: the digest under the identifier's hash, the message itself for
    // ML-DSA, the composite pre-hash for composites.
    int verifySignatureDigest(const AlgorithmIdentifier& sigAlg, const unsigned char* data, unsigned long length,
                              const ASNbitstr& signature);
    int verifySignature(const AlgorithmIdentifier& sigAlg, const ASNobject& obj, const ASNbitstr& signature);
    int verifySignature(const AlgorithmIdentifier& sigAlg, const unsigned char* data, unsigned long length,
                        const ASNbitstr& signature);

    MLDSAPublicKey mldsaKey;
#endif

    bool operator==(const SubPubKeyInfo& other) const;
    bool operator!=(const SubPubKeyInfo& other) const { return !(*this == other); }
    SubPubKeyInfo& operator=(const SubPubKeyInfo& other);

    // The key octets: the BIT STRING contents after the unused-bits octet.
    const unsigned char* keyOctets(unsigned long& count) const;

    AlgorithmIdentifier algorithm;
    ASNbitstr subjectPublicKey;

    RSAPublicKey rsaKey;
    DSAPublicKey dsaKey;
    DSAParameters dsaParams;
    ECPublicKey ecKey;
    ECDomainParameters ecParams;

private:
    bool decodeKey();
#if defined(SUITE_MODULE_BUILD)
    bool decodePQKey();
    static bool isPQSignatureAlgo(const AlgorithmIdentifier& sigAlg);
    int fitsAlgorithm(const SignatureAlgoParameters& p) const;
#endif
    bool buildRsaCommon(const ASNobjectId& oid, const ASNobject* params, const unsigned char* n, unsigned long nLen,
                        const unsigned char* e, unsigned long eLen);
    bool readParams(ASNobject& params) const;
};

#endif
