// PKCS#8 private keys (RFC 5208): PrivateKeyInfo, the envelope that carries a
// typed key structure (RSA, DSA, EC, Diffie-Hellman, KEA) with its algorithm
// identifier and optional attributes, and EncryptedPrivateKeyInfo, its
// password-encrypted form under the PKCS#12 SHA-1 schemes.
#ifndef LIBPKCS12_PKCS8_H
#define LIBPKCS12_PKCS8_H

#include <string>

#include "LvBc.h"
#include "algid.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "asnsetl.h"
#include "attribute.h"
#include "dhparam.h"
#include "dsapukey.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "rsaparam.h"
#include "rsaprkey.h"
#include "subpubki.h"

// PrivateKeyInfo ::= SEQUENCE { version INTEGER, privateKeyAlgorithm
//   AlgorithmIdentifier, privateKey OCTET STRING, attributes [0] IMPLICIT SET
//   OF Attribute OPTIONAL }. The attributes are written only when there is one.
//
// Results of the get functions: 0 success, 1 the key is of another algorithm,
// 2 version not 0, key or parameters malformed, or a derived value that cannot
// be computed, 3 read error or memory exhausted, 4 parameters asked for but absent.
class PrivateKeyInfo : public ASNsequenceF {
public:
    // A tag below 0x40 gives the SEQUENCE tag; any other is used constructed.
    explicit PrivateKeyInfo(unsigned char tag = 0);
    ~PrivateKeyInfo() override;

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // ---- building: version 0, the algorithm, the DER of the key; true when written
    bool build(const ASNobjectId& alg, const ASNobject& key, const ASNobject* params);
    bool build(const char* algOidText, const ASNobject& key, const ASNobject* params);
    bool build(const AlgorithmIdentifier& alg, const ASNobject& key);
    bool buildRSA(const RSAPrivateKey& key);
    bool buildRSAPss(const RSAPrivateKey& key, const RsaPssParams* params);
    bool buildRSAOaep(const RSAPrivateKey& key, const RsaOaepParams* params);
    // RFC 5208 form: Dss-Parms as parameters, INTEGER x as the key.
    bool buildDSA(const ASNinteger& x, const DSAParameters* params);
    bool buildDSA(const DSAPrivateKey& key);
    // NULL parameters and the whole DSAPrivateKey { version, p, q, g, y, x }.
    bool buildDSAWithoutParams(const DSAPrivateKey& key);
    bool buildDSAWithoutParams(const ASNinteger& x, const DSAParameters* params, const ASNinteger* y);
    bool buildPkcs3DH(const ASNinteger& x, const Pkcs3DHParameter* params);
    bool buildX942DH(const ASNinteger& x, const X942DomainParameters* params);
    bool buildKEA(const ASNinteger& x, const DSAParameters* params);
    bool buildKEA(const ASNinteger& x, const ASNoctstr& keyId);
    bool buildKEA(const ASNinteger& x, const unsigned char* keyId, unsigned long length);
    // ECPrivateKey { 1, d, [0] named curve only, [1] public point when given }
    // under { id-ecPublicKey, the parameters or NULL }.
    bool buildEC(const ASNoctstr& d, const ECDomainParameters* params, const ASNoctstr* publicPoint);
    bool buildEC(const ASNoctstr& d, const ECDomainParameters* params, const ECPublicKey& publicKey);
    bool buildEC(const ECPrivateKey& key, bool withPublicKey);
    bool buildECDSA(const ECPrivateKey& key);

    static bool computeKEAKeyId(const DSAParameters& params, ASNoctstr& keyId);

    // ---- reading
    int getAnyKey(ASNobject& key, ASNobject* params) const;
    int getRSA(RSAPrivateKey& key) const;
    int getRSA(RSAPrivateKey& key, ASNobject* params) const;
    int getDSA(DSAPrivateKey& key) const;
    int getDSA(ASNinteger& x, DSAParameters* params, ASNinteger* y) const;
    int getEC(ECPrivateKey& key) const;
    int getECDSA(ECPrivateKey& key) const;
    int getEC(ASNoctstr& d, ECDomainParameters* params, ASNoctstr* publicPoint) const;
    int getPkcs3DH(ASNinteger& x, Pkcs3DHParameter* params, ASNinteger* y) const;
    int getX942DH(ASNinteger& x, X942DomainParameters* params, ASNinteger* y) const;
    int getKEA(ASNinteger& x, DSAParameters* params, ASNinteger* y, ASNoctstr* keyId) const;
    // The matching SubjectPublicKeyInfo: a get code, 1 for an algorithm
    // without a public form here, 3 when it cannot be built.
    int exportPublic(SubPubKeyInfo& spki) const;

    // ---- queries
    SubPubKeyInfo::KeyAlgo getKeyAlgo() const;
    bool isRsaKey() const;
    bool isEcKey() const;
    bool isDsaKey() const;
    bool isDhKey() const;
    bool isX942DhKey() const;
    bool isKeaKey() const;
    bool isVersionZero() const;

    // ---- attributes
    bool addAttribute(const ASNobjectId& type, const ASNobject& value, bool replace);
    bool removeAttribute(const ASNobjectId& type);
    bool getAttribute(const ASNobjectId& type, ASNobject& out, unsigned index) const;
    Attribute* findAttribute(const ASNobjectId& type) const;
    bool addFriendlyNameAttribute(const char* utf8, int length);
    bool getFriendlyNameAttribute(std::string& utf8) const;
    bool removeFriendlyNameAttribute();
    bool isFriendlyNameAttributePresent() const;
    bool addLocalKeyIdAttribute(const unsigned char* bytes, unsigned long length);
    bool getLocalKeyIdAttribute(std::string& bytes) const;
    bool removeLocalKeyIdAttribute();
    bool isLocalKeyIdAttributePresent() const;

    ASNinteger version;
    AlgorithmIdentifier privateKeyAlgorithm;
    ASNoctstr privateKey;
    ASNsetList<Attribute> attributes;

private:
    int checkVersion() const;
    int readKey(ASNobject& key) const;
    int readParams(ASNobject& params) const;
    // The Diffie-Hellman getters: `isKind` tells the key algorithm, `Params`
    // the domain that computes the public value.
    template <class Params>
    int getDH(bool (PrivateKeyInfo::*isKind)() const, ASNinteger& x, Params* params, ASNinteger* y) const;
};

// EncryptedPrivateKeyInfo ::= SEQUENCE { encryptionAlgorithm
//   AlgorithmIdentifier, encryptedData OCTET STRING }.
class EncryptedPrivateKeyInfo : public ASNsequenceF {
public:
    explicit EncryptedPrivateKeyInfo(unsigned char tag = 0);
    ~EncryptedPrivateKeyInfo() override;

    EncryptedPrivateKeyInfo& operator=(const EncryptedPrivateKeyInfo& other);

    void clean() override;
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // PKCS#12 PBE: cipher 4 (triple DES, 24-octet key) or 7 (RC2, 5 or 16
    // octets); key and IV from the SHA-1 derivation over the password octets
    // as passed. 1 encrypted, -1 the salt, the parameters or the key cannot be
    // stored, or the cipher failed. Any other cipher is an assertion failure.
    int encryptBcWithSha1(LvBcAlgo cipher, int keyLength, const char* password, int passwordLength,
                          const char* salt, int saltLength, long iterations, const PrivateKeyInfo& key);
    int encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength, const char* salt,
                          int saltLength, long iterations, const PrivateKeyInfo& key);
    int encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength, const char* salt,
                          int saltLength, long iterations, const RSAPrivateKey& key);
    int encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength, const char* salt,
                          int saltLength, long iterations, const DSAPrivateKey& key);
    int encryptBcWithSha1(LvBcAlgo cipher, const char* password, int passwordLength, const char* salt,
                          int saltLength, long iterations, const ECPrivateKey& key);

    // 1 decrypted and read, 0 the cipher's decryption error (a wrong password
    // as a rule), -1 parameters not pkcs-12PbeParams or memory exhausted, -2
    // scheme not accepted, parameters absent, unreadable or out of range, -3
    // the plaintext is not exactly one PrivateKeyInfo.
    int decryptBcWithSha1(const char* password, int passwordLength, PrivateKeyInfo& key) const;
    // The typed forms also give -2 for a version other than 0 or another
    // algorithm (RSA: rsaEncryption only; DSA: the whole DSAPrivateKey form).
    int decryptBcWithSha1(const char* password, int passwordLength, RSAPrivateKey& key) const;
    int decryptBcWithSha1(const char* password, int passwordLength, DSAPrivateKey& key) const;
    int decryptBcWithSha1(const char* password, int passwordLength, ECPrivateKey& key) const;

    AlgorithmIdentifier encryptionAlgorithm;
    ASNoctstr encryptedData;
};

#endif
