// The PKCS#12 file (the PFX of RFC 7292): built incrementally from private
// keys, certificates and other objects under a password (init, update, final),
// read as an ASN.1 value, and taken apart again with the password.
#ifndef LIBPKCS12_PFX_H
#define LIBPKCS12_PFX_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "LvBc.h"
#include "PtrList.h"
#include "asnint.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "asnseql.h"
#include "attribute.h"
#include "continfo/continfo.h"
#include "p12bags.h"
#include "p12mac.h"
#include "p12pbe.h"
#include "pkcs8.h"
#include "signcert.h"

// The encryptor of a configuration: PBES2 when the configuration holds it,
// otherwise PBES1. `salt` is shared with the encryptor, not copied.
std::unique_ptr<PfxEncryption> createPfxEncryptor(PfxPbeConfig config, const std::wstring& password,
                                                  std::vector<char>& salt);

// What a read PFX shows of its protection without the password: the scheme of
// every shrouded key of its plain safes, the scheme of every encrypted safe,
// and its MAC. Schemes not known here are left out; a file without a MAC
// leaves it unset.
struct PfxProtection {
    std::vector<PfxPbeConfig> keys;
    std::vector<PfxPbeConfig> safes;
    std::unique_ptr<PfxMacConfig> mac;
};

// PFX ::= SEQUENCE { version INTEGER, authSafe ContentInfo, macData MacData }
//
// The AuthenticatedSafe built by final: one id-encryptedData element with every
// certificate bag (when there are certificates), then one id-data element per
// key (a pkcs8ShroudedKeyBag) and one id-encryptedData element per additional
// bag (a secretBag whose SecretBag carries the queued bag's type and value).
// The reader also takes the earlier form of an additional bag: a secretBag
// whose value is an EncryptedData of the DER of the queued bag.
class Pfx : public ASNsequenceF {
public:
    Pfx();
    ~Pfx() override;
    Pfx(const Pfx&) = delete;
    Pfx& operator=(const Pfx&) = delete;

    long read_contents(GenericFile* file, long length) override;
    long read_ndfl_contents(GenericFile* file, long maxLen) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    void digestOfBody(LvHash* hash) const override;

    // ---- building
    // Version 3, authSafe of type id-data, and no queued content. Returns 1.
    int init();

    // Queue a key with its bag attributes: 1 queued, 0 not (nothing is left
    // half-queued). The friendly name is stored as 16-bit units, high octet
    // first when bigEndianName is true.
    int update(const PrivateKeyInfo* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
               int localKeyIdLength);
    int update(const PrivateKeyInfo* key);
    int update(const PrivateKeyInfo* key, const char* localKeyId, int localKeyIdLength);
    int update(const RSAPrivateKey* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
               int localKeyIdLength);
    int update(const RSAPrivateKey* key);
    int update(const RSAPrivateKey* key, const char* localKeyId, int localKeyIdLength);
    int update(const DSAPrivateKey* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
               int localKeyIdLength);
    int update(const DSAPrivateKey* key);
    int update(const DSAPrivateKey* key, const char* localKeyId, int localKeyIdLength);
    int update(const ECPrivateKey* key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
               int localKeyIdLength);
    int update(const ECPrivateKey* key);
    int update(const ECPrivateKey* key, const char* localKeyId, int localKeyIdLength);

    // Queue a certificate bag: 1 queued, 0 not.
    int update(const SignedCertificate* cert, bool bigEndianName, const wchar_t* friendlyName,
               const char* localKeyId, int localKeyIdLength);
    int update(const SignedCertificate* cert);
    int update(const SignedCertificate* cert, const char* localKeyId, int localKeyIdLength);

    // Queue an additional bag of type `bagType` holding `value`; the queued bag,
    // or null when it cannot be queued.
    SafeBag* update(const ASNobject& value, const ASNobjectId& bagType);
    bool update(const ASNobject* value, const ASNobjectId* bagType);

    // localKeyId (OCTET STRING) and friendlyName (BMPString of the given
    // octets), each when given (non-null, length above 0).
    static bool addAttributes(SafeBag* bag, const char* friendlyName, int friendlyNameLength, const char* localKeyId,
                              int localKeyIdLength);

    // Assemble the authenticated safe and the MAC: 1, or 0 with the
    // authenticated safe left empty. A crypto-library failure is raised as
    // ZirizException with the library's text.
    int final(PfxEncryption& keyEncryption, PfxEncryption& otherEncryption, PfxMacHandler& mac);
    // Encryptors and MAC over one salt chain that starts as the seed.
    int final(PfxPbeConfig keys, PfxPbeConfig others, const PfxMacConfig& macConfig, const std::wstring& password,
              const char* seed, int seedLength);
    int final(PfxPbeConfig config, const PfxMacConfig& macConfig, const std::wstring& password, const char* seed,
              int seedLength);
    // LV_BC_ALGO_TDES: 3-key triple DES; LV_BC_ALGO_RC2: 40-bit RC2; 2048
    // iterations and an HMAC-SHA-1 MAC with a 16-octet salt. 0 for any other.
    int final(LvBcAlgo algo, const std::wstring& password, const char* seed, int seedLength);

    // The steps of final.
    int addCerts(PfxEncryption& encryption);
    int addKeys(PfxEncryption& encryption);
    int addAdditionalData(PfxEncryption& encryption);
    int computeMac(PfxMacHandler& mac);

    // ---- reading
    // Where the reading steps put what they find; the lists are the caller's
    // and are only appended to.
    struct Contents {
        TypedPointerList<PrivateKeyInfo>& keys;
        TypedPointerList<SignedCertificate>& certs;
        TypedPointerList<SafeBag>& others;
        TypedPointerList<TypedPointerList<Attribute>>* keyAttributes;
        TypedPointerList<TypedPointerList<Attribute>>* certAttributes;
    };

    // Result codes of the reading operations: 1 everything read; 0 a
    // decryption failed or the MAC does not match (wrong password or a damaged
    // file); -1 a structure does not match; -2 an encryption or MAC algorithm,
    // or parameters, not supported or out of range; -3 memory exhaustion or an
    // unexpected exception. The MAC is checked before anything is decrypted.
    int getContents(TypedPointerList<PrivateKeyInfo>& keys, TypedPointerList<SignedCertificate>& certs,
                    TypedPointerList<SafeBag>& others, const std::wstring& password,
                    TypedPointerList<TypedPointerList<Attribute>>* keyAttributes,
                    TypedPointerList<TypedPointerList<Attribute>>* certAttributes) const;
    int getContents(ASNsequenceList<PrivateKeyInfo>& keys, ASNsequenceList<SignedCertificate>& certs,
                    ASNsequenceList<SafeBag>& others, const std::wstring& password) const;

    // The protection the file shows (nothing is decrypted): 1, -1 a structure
    // does not match, -3 memory exhaustion or an unexpected exception.
    int getProtection(PfxProtection& out) const;

    // True when the password reproduces the stored MAC.
    bool verifyPassword(const std::wstring& password) const;
    // The MAC check with its reason: 1 match, 0 no match, -2 MAC algorithm,
    // salt or iteration count (above pbeMaxIterations()) refused, -3 memory or
    // an unexpected failure. The outcome of the last derivation is remembered
    // for its password and the file as it was, so that verifyPassword followed
    // by getContents derives the MAC key once.
    int checkMac(const std::wstring& password) const;
    // How many MAC key derivations this object has run (answers from the
    // remembered outcome do not count).
    unsigned long getMacDerivationCount() const;

    int getPkcs7DataContent(const ContentInfo<ASNany>& info, const std::wstring& password, Contents& out) const;
    int getPkcs7EncryptedDataContent(const ContentInfo<ASNany>& info, const std::wstring& password,
                                     Contents& out) const;
    int getSafeContents(const ASNoctstr& octets, const std::wstring& password, Contents& out) const;
    int getSafeContentsKeyBag(const SafeBag& bag, Contents& out) const;
    int getSafeContentsShroudedKeyBag(const SafeBag& bag, const std::wstring& password, Contents& out) const;
    int getSafeContentsCertBag(const SafeBag& bag, Contents& out) const;
    int getSafeContentsSecretBag(const SafeBag& bag, const std::wstring& password, Contents& out) const;

    ASNinteger version;
    ContentInfo<ASNoctstr> authSafe;
    MacData macData;

    // AuthenticatedSafe ::= SEQUENCE OF ContentInfo, decoded from (or encoded
    // into) the authSafe content.
    ASNsequenceList<ContentInfo<ASNany>> authenticatedSafe;

private:
    // The outcome (match or no match) of the last MAC derivation, found again
    // by a tag: an HMAC, under a random key of this object, over the password
    // and every input of the MAC (hash, count, salt, stored MAC, authSafe
    // octets). No password is kept; another password, or contents changed in
    // any way, give another tag. A new read or build forgets it as well.
    class MacMemo {
    public:
        static constexpr unsigned int TAG_OCTETS = 32;

        MacMemo() = default;
        ~MacMemo();
        MacMemo(const MacMemo&) = delete;
        MacMemo& operator=(const MacMemo&) = delete;

        // The tag of the password and MAC inputs; false when no key could be
        // made (then nothing is remembered).
        bool tagOf(const std::wstring& password, int hash, const Pfx& pfx, unsigned char* tag);
        // True with the remembered outcome when `tag` is the remembered tag.
        bool find(const unsigned char* tag, int& result);
        void remember(const unsigned char* tag, int result);
        void countDerivation();
        unsigned long derivations();
        void forget();

    private:
        std::mutex lock;
        unsigned char key[TAG_OCTETS] = {};
        bool keyed = false;
        unsigned char tag[TAG_OCTETS] = {};
        bool valid = false;
        int result = 0;
        unsigned long derived = 0;
    };

    int updateKey(const PrivateKeyInfo& key, bool bigEndianName, const wchar_t* friendlyName, const char* localKeyId,
                  int localKeyIdLength);
    int decodeAuthenticatedSafe();
    int appendData(ASNsequenceList<SafeBag>& contents);
    int addKeyAttributes(const SafeBag& bag, PrivateKeyInfo& key, Contents& out) const;
    int addCertAttributes(const SafeBag& bag, Contents& out) const;

    // Queues, created on first use.
    std::unique_ptr<ASNsequenceList<SafeBag>> certBags;
    std::unique_ptr<ASNsequenceList<SafeBag>> keyBags;
    std::unique_ptr<ASNsequenceList<PrivateKeyInfo>> keys;
    std::unique_ptr<ASNsequenceList<SafeBag>> additionalBags;

    mutable MacMemo macMemo;
};

#endif
