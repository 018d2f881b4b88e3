// XML Encryption as the system writes and reads it: the creator turns the
// references of an XML context into xenc:EncryptedData elements (the data
// under a fresh AES-CBC or triple-DES-CBC key, one xenc:EncryptedKey per
// recipient by RSA PKCS#1 v1.5 key transport or by ECDH-ES with HKDF and
// AES-256 key wrap), and opens one EncryptedData with the user's key, putting
// the plain nodes back where it stood. The parser reads one EncryptedData.
#ifndef XML_LIBXMLSIGNATURE_XMLENCRYPTION_H
#define XML_LIBXMLSIGNATURE_XMLENCRYPTION_H

#include <libxml/tree.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "MemFile.h"
#include "asnint.h"
#include "asnobjid.h"
#include "dname.h"
#include "ecdomain.h"
#include "ecpubkey.h"
#include "signcert.h"
#include "xmlsignature.h"

struct MRVctx;
struct MsgCtx;
class MVxmlCtx;

// The kind of one encryption.
enum XmlEncType : int {
    XML_ENC_DOCUMENT = 0,  // the whole document; the EncryptedData gets a MimeType
    XML_ENC_ELEMENT = 1,   // Type http://www.w3.org/2001/04/xmlenc#Element
    XML_ENC_CONTENT = 2    // Type http://www.w3.org/2001/04/xmlenc#Content
};


// One recipient of an EncryptedData (not copyable: kept in a deque).
struct EncryptedKeyInfo {
    // The session key as transported (RSA) or wrapped (key agreement).
    std::vector<unsigned char> encryptedKey;
    // issuer and serialNumber are set.
    bool identified = false;
    DistinguishedName issuer;
    ASNinteger serialNumber;
    // rsaEncryption, or id-aes128/192/256-wrap for key agreement.
    ASNobjectId keyEncryptionAlgorithm;
    // Base64 (one line) of an uncompressed EC point: the recipient's, then the
    // originator's ephemeral key once the key is wrapped.
    std::string ecPublicKey;
    // Dotted OID of a named curve; empty when the curve has no name.
    std::string namedCurve;
    // 0 none, 3 HKDF.
    std::int32_t kdf = 0;
    // The HKDF's PRF hash and the octets it derives (the key length of the
    // wrap algorithm; the document's KeyLength states it in bits), as the
    // document states them; a document without
    // HKDFParams derives with HMAC-SHA-256 to the wrap key's length.
    LvHashAlgo kdfPrf = LV_HASH_DHF_ALGO_SHA256;
    std::uint32_t kdfKeyLength = 0;
    // 0 RSA key transport, 1 EC key agreement.
    std::uint8_t keyType = 0;
    // Filled from a Recipient attribute's certificate (parser only).
    std::uint8_t recipientCertRead = 0;
    DistinguishedName recipientSubject;
    // The parser's originator key of this entry, checked against the user's
    // curve; null when none was read or it was refused.
    std::shared_ptr<ECPublicKey> originatorKey;
    // The entry's originator key was refused: the entry cannot be opened.
    bool originatorRefused = false;
    // The recipient as the KeyInfo's X509Data names it besides (or instead
    // of) X509IssuerSerial: its certificates and subject key identifier.
    std::vector<std::shared_ptr<SignedCertificate>> recipientCerts;
    std::vector<unsigned char> recipientSki;
    // The EncryptedKey's KeyInfo holds an X509Data: an entry without one is
    // tried with each of the user's decryption keys.
    bool recipientNamed = false;
};

class XmlEncCreator {
public:
    explicit XmlEncCreator(MVxmlCtx* ctx);
    XmlEncCreator(const XmlEncCreator&) = delete;
    XmlEncCreator& operator=(const XmlEncCreator&) = delete;
    ~XmlEncCreator();

    // Appends a reference to encrypt: 0, or 20 for a null reference. The
    // reference stays its document's.
    int addReference(MVxmlRef* ref);

    // Encrypts every reference for the recipients of the address list
    // (comma-separated, as the recipient lookup reads it). Bit 2 of
    // keyInfoFlags names each recipient by issuer and serial number. `out`
    // receives the EncryptedData (whole document) or the changed document's
    // root element. 0 or a result code.
    int encrypt(MRVctx* ctx, xmlNode** out, const char* recipients, std::uint32_t keyInfoFlags);
    // The same for recipients whose certificates are already in hand.
    int encryptFor(MRVctx* ctx, xmlNode** out, const std::vector<const SignedCertificate*>& recipients,
                   std::uint32_t keyInfoFlags);

    // Opens one EncryptedData element with the user's key; `out` receives the
    // last node put in its place. 0 or a result code.
    static int decrypt(MRVctx* ctx, xmlNode** out, xmlNode* encryptedData);

    // The Base64 text (one line) of the key's uncompressed point, 04 || X || Y.
    // Throws std::runtime_error when the point cannot be exported, or when it
    // is in any other form.
    static std::string encodePublicKey(const ECPublicKey& ecPublicKey);
    static void fillEcKeyParameters(EncryptedKeyInfo& entry, const ECPublicKey& ecPublicKey,
                                    const ECDomainParameters& domainParameters);

    // The HKDF of EC recipients: its PRF (SHA-224, -256, -384 or -512) and
    // the length of the key it derives, 16, 24 or 32 octets, which chooses
    // AES-128, -192 or -256 key wrap. 0, or 20 for anything else (the
    // setting stays as it was). Default HMAC-SHA-256 and 32.
    int setKeyDerivation(LvHashAlgo prf, unsigned keyLength);

    // The XML identifier of an HKDF PRF, null for a hash without one; and
    // the hash of an identifier, 0 for an unknown one.
    static const char* hkdfPrfUri(LvHashAlgo prf);
    static LvHashAlgo hkdfPrfOf(const std::string& uri);
    // The key length of an AES key wrap algorithm, 0 for another algorithm.
    static unsigned keyWrapLength(const ASNobjectId& wrap);

    // The recipients of the last EncryptedData built.
    std::deque<EncryptedKeyInfo> m_encryptedKeys;
    // The document of the last whole-document EncryptedData.
    XmlReader* templateDocument() const { return m_template.get(); }

private:
    int encryptReference(MRVctx* ctx, xmlNode** out, MVxmlRef* ref,
                         const std::vector<const SignedCertificate*>& recipients, std::uint32_t keyInfoFlags,
                         bool& done);
    int encryptSessionKey(MRVctx* ctx, MsgCtx& msgCtx, const std::vector<const SignedCertificate*>& recipients);
    int encryptSingleKey(EncryptedKeyInfo& entry, MRVctx* ctx, MsgCtx& msgCtx, const SignedCertificate& cert);
    int buildEncryptedData(xmlNode* encryptedData, const ASNobjectId& contentAlgorithm, XmlEncType kind,
                           std::uint32_t keyInfoFlags, const char* mimeType, const std::string& cipherText);
    void buildKeyInfo(xmlNode* keyInfo, const EncryptedKeyInfo& entry, std::uint32_t keyInfoFlags);
    static void addIssuerAndSerial(xmlNode* keyInfo, const EncryptedKeyInfo& entry);
    static void addAgreementMethod(xmlNode* keyInfo, const EncryptedKeyInfo& entry);
    static void addKeyDerivationMethod(xmlNode* agreementMethod, const EncryptedKeyInfo& entry);

    MVxmlCtx* m_context;
    LvHashAlgo m_kdfPrf = LV_HASH_DHF_ALGO_SHA256;
    unsigned m_kekLength = 32;
    std::unique_ptr<XmlReader> m_template;
    MVxmlRefs m_references{false};
};

class XmlEncParser {
public:
    explicit XmlEncParser(MRVctx* ctx) : m_ctx(ctx) {}
    XmlEncParser(const XmlEncParser&) = delete;
    XmlEncParser& operator=(const XmlEncParser&) = delete;
    ~XmlEncParser();

    // Registers the subtree's Id attributes and reads the EncryptedData:
    // 0, the code of a format error (89 after a report entry; 20 for an
    // unsupported key derivation; 140 for a damaged EncryptedKey value), or
    // 100.
    int parseEncrypted(xmlNode* root, xmlNode* encryptedData);

    void parseEncryptedData(xmlNode* root, xmlNode* encryptedData);
    void parseKeyInfo(xmlNode* root, xmlNode* keyInfo);
    void parseEncryptedKey(xmlNode* root, xmlNode* encryptedKey, EncryptedKeyInfo& entry);
    xmlNode* parseEncKeyInfoNode(EncryptedKeyInfo& entry, xmlNode* keyInfo);
    void parseKeyAgreementMethod(EncryptedKeyInfo& entry, xmlNode* agreementMethod);
    void parseKeyDerivationMethod(EncryptedKeyInfo& entry, xmlNode* node);
    void parseOriginatorKeyInfo(EncryptedKeyInfo& entry, xmlNode* originatorKeyInfo);
    void parseECKeyValue(EncryptedKeyInfo& entry, xmlNode* ecKeyValue);
    void parseX509Data(EncryptedKeyInfo& entry, xmlNode* x509Data);
    void parseRecipientCert(EncryptedKeyInfo& entry, xmlNode* encryptedKey);
    static void saveEncIssuerAndSN(EncryptedKeyInfo& entry, const SignedCertificate& certificate);

    // 0 when the entry's session key is now in msgCtx; 1 when the entry does
    // not name one of the user's keys; else the key manager's result.
    int tryDecryptSessionKey(MsgCtx& msgCtx, EncryptedKeyInfo& entry, int index);

    MRVctx* m_ctx;
    std::string id;
    ASNobjectId contentAlgorithm;
    std::deque<EncryptedKeyInfo> encryptedKeys;
    // The CipherValue text as found (Base64, white space allowed).
    std::string cipherValue;

private:
    [[noreturn]] void formatError(const char* detail, int code = 89);
};

#endif
