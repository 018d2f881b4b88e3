// Reading one xenc:EncryptedData and opening it with the user's key.
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "ZirizException.h"
#include "asnoids.h"
#include "asnocstr.h"
#include "keytrans.h"
#include "lvgeneraldh.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/algnames.h"
#include "src/src/names/conv_xml.h"
#include "src/src/keys/msgctx.h"
#include "src/src/keys/seskeydata.h"
#include "src/src/keys/seskeyfailure.h"
#include "xmlb64transform.h"
#include "xmlencryption.h"
#include "xmlmisc.h"

namespace {

// Report texts are in Polish because the user reads them. This one ends in a colon and a space,
// since formatError and the content errors append their detail directly; kSessionKeyFailed is also
// used alone, so the details added to it bring their own leading space.
const char kUnprotectError[] = "Błąd podczas odbezpieczania wiadomości: ";
const char kSessionKeyFailed[] = "Odszyfrowanie klucza sesyjnego nie powiodło się";

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// Writes one tagged entry to the context's report. In this code errors go out as tag "E" with
// class 2 and the success notice as tag "I" with class 1. Without a context nothing is written, so
// parsing code may report without testing for one.
void reportTagged(MRVctx* ctx, const char* name, int msgClass, const std::string& text)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag(name);
    tag.msgClass = msgClass;
    ctx->report << tag << text;
}

void reportError(MRVctx* ctx, const std::string& text) { reportTagged(ctx, "E", 2, text); }

// Copies the value into a string and frees libxml2's allocation. An absent attribute and an empty
// one both give an empty string; `present` tells them apart, being true for Algorithm="" and false
// when the attribute is missing.
std::string attribute(xmlNode* node, const char* name, bool* present = nullptr)
{
    xmlChar* v = xmlGetProp(node, X(name));
    if (present != nullptr)
        *present = v != nullptr;
    if (v == nullptr)
        return std::string();
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Unlike attribute(), `present` is false here for an empty value too, so the callers' hasText
// tests refuse both a missing node and an element without content. White space alone still counts
// as text.
std::string textOf(xmlNode* node, bool* present = nullptr)
{
    xmlChar* v = node != nullptr ? xmlNodeGetContent(node) : nullptr;
    if (present != nullptr)
        *present = v != nullptr && *v != '\0';
    if (v == nullptr)
        return std::string();
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// Both helpers accept null and return null for it, so lookups can be chained and loops end without
// a separate test. They skip text and comments between elements, which lets indented documents
// read like compact ones.
xmlNode* nextElement(xmlNode* node) { return node == nullptr ? nullptr : XmlGetNextElementNode(node->next); }
xmlNode* firstElement(xmlNode* node) { return node == nullptr ? nullptr : XmlGetNextElementNode(node->children); }

// Base64 with white space removed; throws the transform's 140 when malformed.
std::string decodeBase64(const std::string& text)
{
    std::string compact;
    XmlB64MemoryTransform::removeWhiteSpaces(reinterpret_cast<const unsigned char*>(text.data()),
                                             static_cast<unsigned long>(text.size()), compact);
    XmlB64MemoryTransform b64(true);
    b64.execute(reinterpret_cast<const unsigned char*>(compact.data()), static_cast<unsigned long>(compact.size()));
    return b64.output();
}

// Compares the whole URI, case included, and leaves `out` untouched when it returns false. An
// algorithm added here must also be known to bcOidToParameters, because openContent throws when
// that call gives no block size for the identifier.
bool contentAlgorithmOf(const std::string& uri, ASNobjectId& out)
{
    struct Row {
        const char* uri;
        const ASNobjectId* oid;
    } rows[] = {
        {"http://www.w3.org/2001/04/xmlenc#tripledes-cbc", &OID_DES_EDE3_CBC},
        {"http://www.w3.org/2001/04/xmlenc#aes128-cbc", &OID_AES128_CBC},
        {"http://www.w3.org/2001/04/xmlenc#aes192-cbc", &OID_AES192_CBC},
        {"http://www.w3.org/2001/04/xmlenc#aes256-cbc", &OID_AES256_CBC},
    };
    for (const Row& r : rows)
        if (uri == r.uri) {
            out = *r.oid;
            return true;
        }
    return false;
}

// Parser messages would quote the decrypted text: none is written while
// plaintext is parsed.
void silentError(void*, xmlErrorPtr) {}

// Swaps libxml2's structured error handler for the silent one for the lifetime of the object. The
// former handler and its context are read before the swap and put back by the destructor, so every
// return path of openContent after the parse restores them.
class QuietParse {
public:
    QuietParse() : m_handler(xmlStructuredError), m_context(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, silentError);
    }
    ~QuietParse() { xmlSetStructuredErrorFunc(m_context, m_handler); }
    QuietParse(const QuietParse&) = delete;
    QuietParse& operator=(const QuietParse&) = delete;

private:
    xmlStructuredErrorFunc m_handler;
    void* m_context;
};

// Wipes a string that held decrypted data before it is released.
struct WipeString {
    // A reference, not a copy: declare the object after the string it watches. Locals are
    // destroyed in reverse order, so the string still exists when this destructor writes to its
    // memory.
    std::string& s;
    ~WipeString()
    {
        if (!s.empty())
            std::memset(&s[0], 0, s.size());
    }
};

// The recipient's certificates and subject key identifier from the
// EncryptedKey's X509Data. A value that cannot be read names no key.
void readRecipientX509(EncryptedKeyInfo& entry, xmlNode* x509Data)
{
    // Set before any value is read, so an X509Data with nothing readable still counts as naming a
    // recipient. XmlEncCreator::decrypt then does not try such an entry with each of the user's
    // keys.
    entry.recipientNamed = true;
    for (xmlNode* child = firstElement(x509Data); child != nullptr; child = nextElement(child)) {
        const bool isCert = XmlCheckNodeName(child, "X509Certificate", XML_NS_DSIG);
        const bool isSki = !isCert && XmlCheckNodeName(child, "X509SKI", XML_NS_DSIG);
        if (!isCert && !isSki)
            continue;
        std::string octets;
        try {
            octets = decodeBase64(textOf(child));
        } catch (const MrvApiException&) {
            continue;
        }
        if (octets.empty())
            continue;
        if (isSki) {
            entry.recipientSki.assign(octets.begin(), octets.end());
            continue;
        }
        auto cert = std::make_shared<SignedCertificate>();
        // The certificate must use up all decoded octets: with 900 octets given, a reader that
        // stops at 896 returns 896 and the certificate is dropped, because trailing data means the
        // value is not exactly one certificate.
        if (cert->readFromBuff(octets.data(), static_cast<long>(octets.size()), 0) == static_cast<long>(octets.size()))
            entry.recipientCerts.push_back(cert);
    }
}

// The subject key identifier xmlsec1 writes for a certificate: the
// extension's value, else the SHA-1 of the subject public key.
std::vector<unsigned char> subjectKeyIdOf(const SignedCertificate& cert)
{
    const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_SUBJECT_KEY_IDENTIFIER);
    if (ext != nullptr) {
        ASNoctstr ski;
        if (ski.readFromOctStr(&ext->extnValue, 0) > 0 && ski.getContentsLength() > 0) {
            const auto* p = reinterpret_cast<const unsigned char*>(ski.getMemory());
            return std::vector<unsigned char>(p, p + ski.getContentsLength());
        }
    }
    unsigned char hash[20];
    if (!cert.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(hash))
        return {};
    return std::vector<unsigned char>(hash, hash + sizeof hash);
}

// The certificates of the user's decryption keys, as the key manager looks
// them up: the current encryption certificate, then a token's certificates.
std::vector<std::shared_ptr<SignedCertificate>> userDecryptionCerts(KeyManager& km)
{
    std::vector<std::shared_ptr<SignedCertificate>> out;
    if (km.encCert)
        out.push_back(std::make_shared<SignedCertificate>(*km.encCert));
    const int device = km.mrvCtx != nullptr ? km.mrvCtx->cfgManager.getDevType() : km.deviceType;
    if (device == KDEV_PKCS11) {
        for (__ListPosition* p = km.userCerts.GetHeadPosition(); p != nullptr;) {
            const SignedCertificate* c = km.userCerts.GetNext(p);
            if (c == nullptr)
                continue;
            // A token usually holds the current encryption certificate as well. Skipping equal
            // certificates keeps the same key from being tried twice for one entry.
            bool seen = false;
            for (const auto& o : out)
                seen = seen || *o == *c;
            if (!seen)
                out.push_back(std::make_shared<SignedCertificate>(*c));
        }
    }
    return out;
}

// Names the entry's recipient by issuer and serial number where only its
// certificate or subject key identifier named it: the user's certificate that
// equals a stated one, or whose identifier is the stated one. A stated
// certificate none of the user's equals still names its own issuer and
// serial, for the key archive.
void identifyRecipient(EncryptedKeyInfo& entry, const std::vector<std::shared_ptr<SignedCertificate>>& own)
{
    for (const auto& stated : entry.recipientCerts)
        for (const auto& c : own)
            if (*c == *stated) {
                XmlEncParser::saveEncIssuerAndSN(entry, *c);
                return;
            }
    if (!entry.recipientSki.empty())
        for (const auto& c : own)
            if (subjectKeyIdOf(*c) == entry.recipientSki) {
                XmlEncParser::saveEncIssuerAndSN(entry, *c);
                return;
            }
    if (!entry.identified && !entry.recipientCerts.empty())
        XmlEncParser::saveEncIssuerAndSN(entry, *entry.recipientCerts.front());
}

// The EncryptedKey a ds:RetrievalMethod of the EncryptedData's KeyInfo names
// in this document: "#id" and "#xpointer(id('id'))" alike. Null for another
// type or a reference that names no EncryptedKey; the retrieved element is
// read as it stands (no RetrievalMethod is followed from it).
xmlNode* retrievedEncryptedKey(xmlNode* root, xmlNode* retrievalMethod)
{
    // A missing Type is accepted, but one that is present must be exactly the EncryptedKey type;
    // an empty Type="" is therefore refused.
    bool typed = false;
    const std::string type = attribute(retrievalMethod, "Type", &typed);
    if (typed && type != "http://www.w3.org/2001/04/xmlenc#EncryptedKey")
        return nullptr;
    // Only references within the document are followed. A lone "#" has size 1 and is refused,
    // since it names nothing; for "#k1" the search gets "k1". The name of the element found is not
    // tested here: parseKeyInfo does that before reading it.
    const std::string uri = attribute(retrievalMethod, "URI");
    if (uri.size() < 2 || uri[0] != '#' || root == nullptr)
        return nullptr;
    xmlNode* found = nullptr;
    try {
        XmlSignature::findIdNode(root, uri.c_str() + 1, &found);
    } catch (const MrvApiException&) {
        return nullptr;
    }
    return found;
}

int sessionKeyFailure(MRVctx* ctx, int last);
int openContent(MRVctx* ctx, XmlEncParser& parser, MsgCtx& msgCtx, xmlNode** out, xmlNode* encryptedData,
                bool report);

}  // namespace

XmlEncParser::~XmlEncParser() = default;

// Does not return: it reports the detail and throws. The parse methods depend on this, as they use
// a pointer right after the test that called formatError for null.
void XmlEncParser::formatError(const char* detail, int code)
{
    reportError(m_ctx, std::string(kUnprotectError) + detail);
    throw MrvApiException(code);
}

// The border between exceptions and result codes: a refusal anywhere in the parse becomes its own
// code and exhausted memory becomes kMem. Other exception types pass through to the caller.
int XmlEncParser::parseEncrypted(xmlNode* root, xmlNode* encryptedData)
{
    try {
        if (encryptedData == nullptr)
            formatError("błędny format XML (brak elementu xenc:EncryptedData)");
        // Registers the identifiers before parsing, because parseKeyInfo may have to resolve a
        // RetrievalMethod that refers to an element by its identifier.
        XmlAddIDs(encryptedData, XML_SIGNATURE_IDS);
        parseEncryptedData(root, encryptedData);
    } catch (const MrvApiException& e) {
        return e.getCode();
    } catch (const std::bad_alloc&) {
        return xmlcode::kMem;
    }
    return 0;
}

// Requires EncryptionMethod, KeyInfo and CipherData in exactly this order as the first child
// elements, each found as the sibling after the previous one. Elements after CipherData are not
// looked at.
void XmlEncParser::parseEncryptedData(xmlNode* root, xmlNode* encryptedData)
{
    id = attribute(encryptedData, "Id");
    xmlNode* method = firstElement(encryptedData);
    if (method == nullptr || !XmlCheckNodeName(method, "EncryptionMethod", XML_NS_ENC))
        formatError("błędny format XML (brak elementu xenc:EncryptionMethod)");
    bool present = false;
    const std::string uri = attribute(method, "Algorithm", &present);
    if (!present)
        formatError("błędny format XML (element xenc:EncryptionMethod brak atrybutu Algorithm)");
    if (!contentAlgorithmOf(uri, contentAlgorithm))
        formatError(
            "błędny format XML (element xenc:EncryptionMethod atrybut Algorithm: nieznany algorytm szyfrowania "
            "symetrycznego)");
    xmlNode* keyInfo = nextElement(method);
    if (keyInfo == nullptr || !XmlCheckNodeName(keyInfo, "KeyInfo", XML_NS_DSIG))
        formatError("błędny format XML (brak elementu ds:KeyInfo)");
    parseKeyInfo(root, keyInfo);
    xmlNode* cipherData = nextElement(keyInfo);
    if (cipherData == nullptr || !XmlCheckNodeName(cipherData, "CipherData", XML_NS_ENC))
        formatError("błędny format XML (brak elementu xenc:CipherData)");
    xmlNode* cipherValueNode = firstElement(cipherData);
    if (cipherValueNode == nullptr || !XmlCheckNodeName(cipherValueNode, "CipherValue", XML_NS_ENC))
        formatError("błędny format XML (brak elementu xenc:CipherValue)");
    bool hasText = false;
    // Kept as Base64 text. openContent decodes it after a session key has been obtained, so
    // malformed content shows up there as a content error and not as a parse failure.
    cipherValue = textOf(cipherValueNode, &hasText);
    if (!hasText)
        formatError("błędny format XML (element xenc:CipherData)");
}

// Collects EncryptedKey elements, whether they stand in the KeyInfo itself or are named by a
// RetrievalMethod, in document order. Other children are passed over, but an EncryptedKey that
// cannot be parsed ends the whole parse, even if other entries are readable. At least one entry
// must result.
void XmlEncParser::parseKeyInfo(xmlNode* root, xmlNode* keyInfo)
{
    // Each retrieval searches the whole document: their number is bounded,
    // and an EncryptedKey named twice is read once.
    const int kMaxRetrievals = 16;
    int retrievals = 0;
    std::vector<xmlNode*> retrieved;
    for (xmlNode* child = firstElement(keyInfo); child != nullptr; child = nextElement(child)) {
        xmlNode* encryptedKey = child;
        if (XmlCheckNodeName(child, "RetrievalMethod", XML_NS_DSIG)) {
            // Counted before the duplicate test, since the search has a cost even when it leads to
            // a known element: the seventeenth RetrievalMethod is refused although all of them may
            // name the same key.
            if (++retrievals > kMaxRetrievals)
                formatError("błędny format XML (zbyt wiele elementów ds:RetrievalMethod)");
            encryptedKey = retrievedEncryptedKey(root, child);
            // Null results are remembered as well. The first one is dropped by the name test
            // below, and later ones are skipped here.
            if (std::find(retrieved.begin(), retrieved.end(), encryptedKey) != retrieved.end())
                continue;
            retrieved.push_back(encryptedKey);
        }
        if (encryptedKey == nullptr || !XmlCheckNodeName(encryptedKey, "EncryptedKey", XML_NS_ENC))
            continue;
        // The entry is created in place and filled through a reference to the last element.
        // parseEncryptedKey must not add to encryptedKeys, because growth of the vector would
        // invalidate that reference.
        encryptedKeys.emplace_back();
        parseEncryptedKey(root, encryptedKey, encryptedKeys.back());
    }
    if (encryptedKeys.empty())
        formatError("błędny format XML (brak elementu xenc:EncryptedKey)");
}

void XmlEncParser::parseEncryptedKey(xmlNode*, xmlNode* encryptedKey, EncryptedKeyInfo& entry)
{
    xmlNode* method = firstElement(encryptedKey);
    if (method == nullptr || !XmlCheckNodeName(method, "EncryptionMethod", XML_NS_ENC))
        formatError("błędny format XML (brak elementu xenc:EncryptionMethod)");
    bool present = false;
    const std::string uri = attribute(method, "Algorithm", &present);
    if (!present)
        formatError("błędny format XML (element xenc:EncryptionMethod brak atrybutu Algorithm)");
    // The key type decides how the session key is opened: 0 is RSA key transport, 1 is an AES key
    // wrap under a key derived from an agreement. The algorithm must be set before the KeyInfo is
    // read, because parseKeyDerivationMethod computes the wrap length from it.
    if (uri == XML_ALGO_RSA_15) {
        entry.keyType = 0;
        entry.keyEncryptionAlgorithm = OID_rsaEncryption;
    } else if (uri == "http://www.w3.org/2001/04/xmlenc#kw-aes128") {
        entry.keyType = 1;
        entry.keyEncryptionAlgorithm = OID_AES128_WRAP;
    } else if (uri == "http://www.w3.org/2001/04/xmlenc#kw-aes192") {
        entry.keyType = 1;
        entry.keyEncryptionAlgorithm = OID_AES192_WRAP;
    } else if (uri == "http://www.w3.org/2001/04/xmlenc#kw-aes256") {
        entry.keyType = 1;
        entry.keyEncryptionAlgorithm = OID_AES256_WRAP;
    } else {
        reportError(m_ctx, std::string(kUnprotectError) +
                               "błędny format XML (element xenc:EncryptionMethod atrybut Algorithm: nieznany algorytm "
                               "szyfrowania asymetrycznego): " +
                               uri);
        throw MrvApiException(xmlcode::kInvMsg);
    }
    xmlNode* next = nextElement(method);
    if (next == nullptr)
        formatError("błędny format XML (błędna składnia elementu xenc:EncryptedKey)");
    // Read before the KeyInfo so that an issuer and serial number found there replace those of the
    // Recipient attribute.
    parseRecipientCert(entry, encryptedKey);
    // KeyInfo is optional in an EncryptedKey. When present, parseEncKeyInfoNode returns the
    // element after it, so `next` should then be CipherData, just as in a key without KeyInfo.
    if (XmlCheckNodeName(next, "KeyInfo", XML_NS_DSIG))
        next = parseEncKeyInfoNode(entry, next);
    if (next == nullptr || !XmlCheckNodeName(next, "CipherData", XML_NS_ENC))
        formatError("błędny format XML (brak elementu xenc:CipherData)");
    xmlNode* value = firstElement(next);
    if (value == nullptr || !XmlCheckNodeName(value, "CipherValue", XML_NS_ENC))
        formatError("błędny format XML (brak elementu xenc:CipherValue)");
    bool hasText = false;
    const std::string text = textOf(value, &hasText);
    if (!hasText)
        formatError("błędny format XML (element xenc:CipherData)");
    std::string octets;
    try {
        octets = decodeBase64(text);
    } catch (const MrvApiException&) {
        reportError(m_ctx, std::string(kUnprotectError) + "błędny format XML (element xenc:CipherData)");
        throw;
    }
    entry.encryptedKey.assign(octets.begin(), octets.end());
}

// The attribute is optional and a value that is not exactly one certificate is ignored. A readable
// certificate identifies the recipient at once, and its public key settles the key type: 1 for an
// EC key, 0 otherwise, replacing the type the algorithm gave.
void XmlEncParser::parseRecipientCert(EncryptedKeyInfo& entry, xmlNode* encryptedKey)
{
    bool present = false;
    const std::string text = attribute(encryptedKey, "Recipient", &present);
    if (!present || text.empty())
        return;
    SignedCertificate cert;
    if (cert.readFromBuff(text.data(), static_cast<long>(text.size()), 0) != static_cast<long>(text.size()))
        return;
    saveEncIssuerAndSN(entry, cert);
    entry.recipientSubject = cert.tbsCertificate.subject;
    entry.recipientCertRead = 1;
    entry.keyType = cert.tbsCertificate.subjectPublicKeyInfo.algorithm.algorithm == OID_EC_PUBLIC_KEY ? 1 : 0;
}

// Marks the entry as identified, which tryDecryptSessionKey requires. The same method serves
// certain recipients and guessed ones; for a guess, decrypt clears the mark again after the
// attempt.
void XmlEncParser::saveEncIssuerAndSN(EncryptedKeyInfo& entry, const SignedCertificate& certificate)
{
    entry.issuer = certificate.tbsCertificate.issuer;
    entry.serialNumber = certificate.tbsCertificate.serialNumber;
    entry.identified = true;
}

xmlNode* XmlEncParser::parseEncKeyInfoNode(EncryptedKeyInfo& entry, xmlNode* keyInfo)
{
    for (xmlNode* child = firstElement(keyInfo); child != nullptr; child = nextElement(child)) {
        if (XmlCheckNodeName(child, "AgreementMethod", XML_NS_ENC))
            parseKeyAgreementMethod(entry, child);
        else if (XmlCheckNodeName(child, "X509Data", XML_NS_DSIG)) {
            // The order matters little for the values, but both calls are needed: the first takes
            // an issuer and serial number, the second the certificates and key identifier that
            // identifyRecipient compares later.
            parseX509Data(entry, child);
            readRecipientX509(entry, child);
        }
    }
    return nextElement(keyInfo);
}

void XmlEncParser::parseKeyAgreementMethod(EncryptedKeyInfo& entry, xmlNode* agreementMethod)
{
    for (xmlNode* child = firstElement(agreementMethod); child != nullptr; child = nextElement(child)) {
        if (XmlCheckNodeName(child, "OriginatorKeyInfo", XML_NS_ENC))
            parseOriginatorKeyInfo(entry, child);
        else if (XmlCheckNodeName(child, "KeyDerivationMethod", XML_NS_ENC11))
            parseKeyDerivationMethod(entry, child);
    }
}

void XmlEncParser::parseKeyDerivationMethod(EncryptedKeyInfo& entry, xmlNode* node)
{
    // A method without an algorithm leaves the derivation fields as they were. One that states
    // something other than HKDF ends the parse with kInvPar, so the user sees an unsupported
    // algorithm and not a missing key.
    const std::string uri = attribute(node, "Algorithm");
    if (uri.empty())
        return;
    if (uri != XML_ALGO_HKDF)
        throw MrvApiException(xmlcode::kInvPar, "Nieobsługiwany algorytm KDF");
    // These are the values used when HKDFParams or its children are absent: HKDF, recorded as 3,
    // with SHA-256 and the length of the wrapping key. The parameters read below can change only
    // the PRF; a stated length is merely checked.
    entry.kdf = 3;
    entry.kdfPrf = LV_HASH_DHF_ALGO_SHA256;
    entry.kdfKeyLength = XmlEncCreator::keyWrapLength(entry.keyEncryptionAlgorithm);
    xmlNode* params = XmlGetChild(node->children, XML_NODE_HKDFPARAMS, XML_NS_DSIG_MORE);
    if (params == nullptr)
        return;
    // The derivation follows what the document states; what it cannot follow
    // is refused here rather than ending in a key that fails to unwrap.
    const auto refuse = [this](const std::string& detail) {
        reportError(m_ctx, std::string(kUnprotectError) + "niewspierane parametry HKDF (" + detail + ")");
        throw MrvApiException(xmlcode::kInvPar, "Nieobsługiwane parametry HKDF");
    };
    for (xmlNode* child = firstElement(params); child != nullptr; child = nextElement(child)) {
        if (XmlCheckNodeName(child, "PRF", XML_NS_DSIG_MORE)) {
            const std::string prf = attribute(child, "Algorithm");
            entry.kdfPrf = XmlEncCreator::hkdfPrfOf(prf);
            // A zero from hkdfPrfOf means the PRF is not supported. The URI comes from the
            // document, so no more than 120 characters of it go into the report.
            if (entry.kdfPrf == 0)
                refuse("PRF: " + prf.substr(0, 120));
        } else if (XmlCheckNodeName(child, "KeyLength", XML_NS_DSIG_MORE)) {
            std::string text = textOf(child);
            const std::size_t first = text.find_first_not_of(" \t\r\n");
            const std::size_t last = text.find_last_not_of(" \t\r\n");
            text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
            // The key wrap fixes the length: anything else cannot unwrap. The
            // element counts bits; documents written before by this system
            // stated octets, and since an AES key wrap's length in octets (16,
            // 24, 32) is no length in bits of any other, that form still reads.
            const unsigned want = entry.kdfKeyLength;
            // For the AES-256 wrap `want` is 32, so "256" and "32" are accepted and "128" is
            // refused. If the wrap length is unknown, `want` is 0 and any stated KeyLength is
            // refused.
            if (want == 0 || (text != std::to_string(8 * want) && text != std::to_string(want)))
                refuse("KeyLength: " + text.substr(0, 20));
        } else if (XmlCheckNodeName(child, "Salt", XML_NS_DSIG_MORE) ||
                   XmlCheckNodeName(child, "Info", XML_NS_DSIG_MORE)) {
            // tryDecryptSessionKey derives the key without salt or info. Ignoring these elements
            // would give a different wrapping key and a failure later with no hint of the cause.
            refuse(reinterpret_cast<const char*>(child->name));
        }
    }
}

void XmlEncParser::parseOriginatorKeyInfo(EncryptedKeyInfo& entry, xmlNode* originatorKeyInfo)
{
    // The originator's X509Data names the sender's certificate, never the
    // recipient: it takes no part in choosing the decryption key.
    for (xmlNode* child = firstElement(originatorKeyInfo); child != nullptr; child = nextElement(child)) {
        if (XmlCheckNodeName(child, "KeyValue", XML_NS_DSIG)) {
            if (xmlNode* ec = XmlGetChild(child->children, "ECKeyValue", XML_NS_DSIG11))
                parseECKeyValue(entry, ec);
        }
    }
}

// Reads the sender's public point and accepts it only after checks of encoding, curve and
// position. Each early return after the key is marked as refused leaves that mark, and
// tryDecryptSessionKey then does not use the entry. Success clears it on the last line.
void XmlEncParser::parseECKeyValue(EncryptedKeyInfo& entry, xmlNode* ecKeyValue)
{
    xmlNode* curveNode = XmlGetChild(ecKeyValue->children, "NamedCurve", XML_NS_DSIG11);
    bool present = false;
    std::string curve = curveNode != nullptr ? attribute(curveNode, "URI", &present) : std::string();
    if (!present)
        return;
    // Removes the eight characters of the prefix, so "urn:oid:1.2.840.10045.3.1.7" becomes
    // "1.2.840.10045.3.1.7". A URI without the prefix is taken as the identifier itself.
    if (curve.compare(0, 8, "urn:oid:") == 0)
        curve.erase(0, 8);
    xmlNode* keyNode = XmlGetChild(ecKeyValue->children, "PublicKey", XML_NS_DSIG11);
    bool hasText = false;
    const std::string text = textOf(keyNode, &hasText);
    if (!hasText)
        return;
    // From here on an originator key is stated: until it is accepted, the
    // entry cannot be opened.
    entry.originatorKey.reset();
    entry.originatorRefused = true;
    std::string point;
    try {
        point = decodeBase64(text);
    } catch (const MrvApiException&) {
        point.clear();
    }
    // An uncompressed point starts with the octet 4, followed by both coordinates. The empty test
    // comes first, so that point[0] is read only when it exists; malformed Base64 also arrives
    // here as an empty string.
    if (point.empty() || static_cast<unsigned char>(point[0]) != 4) {
        reportError(m_ctx, std::string(kSessionKeyFailed) + " Klucz powinien być w formacie nieskompresowanym");
        return;
    }
    auto key = std::make_shared<ECPublicKey>();
    if (key->ASNbitstr::build(point.data(), static_cast<long>(point.size()), 0) != 1) {
        reportError(m_ctx, std::string(kSessionKeyFailed) + " Klucz publiczny ECDSA zapisany w nieprawidłowym formacie");
        return;
    }
    ASNobjectId curveOid;
    // The text must convert to a binary identifier before it is built, so that a curve name which
    // is not a dotted number is reported as such and never reaches the comparison with the user's
    // curve.
    if (ASNobjectId::convertOidTextToBin(curve.c_str()).empty() || curveOid.build(curve.c_str()) <= 0) {
        reportError(m_ctx, std::string(kSessionKeyFailed) + " nazwa krzywej w nieprawidłowym formacie");
        return;
    }
    // The originator's point must lie on the curve of the user's decryption
    // key, be a member of its group other than the neutral element, before
    // any agreement is computed with it.
    const SignedCertificate* own = m_ctx != nullptr ? m_ctx->keyManager.encCert.get() : nullptr;
    ECPublicKey ownKey;
    ECDomainParameters params;
    if (own == nullptr || !own->tbsCertificate.subjectPublicKeyInfo.getEC(ownKey, &params) || params.getType() != 2 ||
        !(params.namedCurve == curveOid) || params.getLvDomain() == nullptr) {
        reportError(m_ctx, std::string(kSessionKeyFailed) + " Krzywa klucza nadawcy różni się od krzywej klucza adresata");
        return;
    }
    // One format octet plus two coordinates of full length: with keyBytes() of 32 the point must
    // have 1 + 64 = 65 octets. A shorter or longer value is refused before the key is given a
    // domain.
    bool valid = point.size() == 1 + 2 * static_cast<std::size_t>(params.keyBytes());
    if (valid) {
        try {
            if (!key->setKeyDomain(params)) {
                valid = false;
            } else {
                LvGeneralDsaPublicKey check;
                check.setDomain(params.getLvDomain());
                if (key->pubExport(check) != 0) {
                    valid = false;
                } else {
                    // The validator computes no secret here; it exists for setPublicKey, whose
                    // exception on a key it rejects is caught below and turned into the same
                    // refusal as the other failures.
                    LvGeneralDhSecret validator(LV_HASH_DHF_ALGO_SHA256);
                    validator.setPublicKey(&check);
                }
            }
        } catch (const std::exception&) {
            valid = false;
        }
    }
    if (!valid) {
        reportError(m_ctx, std::string(kSessionKeyFailed) + " Klucz publiczny nadawcy nie leży na krzywej");
        return;
    }
    entry.originatorKey = key;
    entry.originatorRefused = false;
}

void XmlEncParser::parseX509Data(EncryptedKeyInfo& entry, xmlNode* x509Data)
{
    xmlNode* issuerSerial = XmlGetChild(x509Data->children, "X509IssuerSerial", XML_NS_DSIG);
    if (issuerSerial == nullptr)
        return;
    xmlNode* nameNode = XmlGetChild(issuerSerial->children, "X509IssuerName", XML_NS_DSIG);
    xmlNode* serialNode = XmlGetChild(issuerSerial->children, "X509SerialNumber", XML_NS_DSIG);
    if (nameNode == nullptr || serialNode == nullptr)
        return;
    try {
        DistinguishedName issuer;
        XmlStringToDn(textOf(nameNode), issuer);
        std::string serialText = textOf(serialNode);
        // Trims white space at both ends, so an indented " 17\n" is converted as "17". The
        // trailing part goes first; if nothing but white space was there, the string is already
        // empty when the leading part is examined.
        while (!serialText.empty() && std::strchr(" \t\r\n", serialText.back()) != nullptr)
            serialText.pop_back();
        std::size_t lead = serialText.find_first_not_of(" \t\r\n");
        serialText.erase(0, lead == std::string::npos ? serialText.size() : lead);
        ASNinteger serial;
        XmlStringToASNpositiveInteger(serialText, serial);
        // An issuer name without components identifies nobody. Nothing is assigned before both
        // values have been read, so a bad serial number cannot leave a new issuer beside an old
        // number.
        if (issuer.GetHeadPosition() == nullptr)
            return;
        entry.issuer = issuer;
        entry.serialNumber = serial;
        entry.identified = true;
    } catch (const std::exception&) {
        // A name or number that cannot be read leaves the entry as it was.
    }
}

// Tries to obtain the session key for one entry and leaves it in msgCtx. 0 means success; any
// other value lets decrypt go on to its next attempt, and the last such value is what
// sessionKeyFailure translates. `index` is counted from 1 and appears only in the report.
int XmlEncParser::tryDecryptSessionKey(MsgCtx& msgCtx, EncryptedKeyInfo& entry, int index)
{
    msgCtx.typeOfKey = entry.keyType;
    InfoFile::Level section(m_ctx->report, ("Dane o adresacie " + std::to_string(index)).c_str());
    if (!entry.identified)
        return 1;
    m_ctx->report << InfoFile::Tag("Wystawiony przez") << entry.issuer;
    m_ctx->report << InfoFile::Tag("Numer seryjny: ") << entry.serialNumber;
    KeyManager& km = m_ctx->keyManager;
    // Looks up by issuer and serial number alone, which is why an entry must be identified first
    // and why a guess is written into the entry before the attempt.
    const SignedCertificate* found = km.findDecryptKey(entry.serialNumber, entry.issuer, true);
    if (found == nullptr)
        return 1;
    // Issuer and serial number are only a name. When the document also states certificates, the
    // one found must equal at least one of them, otherwise the entry is meant for a different
    // certificate. Guessed entries state none and skip this test.
    if (!entry.recipientCerts.empty()) {
        bool stated = false;
        for (const auto& c : entry.recipientCerts)
            stated = stated || *c == *found;
        if (!stated)
            return 1;
    }
    m_ctx->report.write("Certyfikat adresata odpowiada aktualnemu certyfikatowi użytkownika");
    // An agreement needs the sender's accepted public key. Stopping here covers both a key refused
    // in parseECKeyValue and an entry that stated none.
    if (entry.keyType == 1 && (entry.originatorRefused || !entry.originatorKey))
        return 1;
    SessionKeyData data;
    data.contentAlgorithm = contentAlgorithm;
    data.encryptedKey = entry.encryptedKey;
    // The configured hash is only a starting value; for an agreement it is replaced below by the
    // PRF that the document states.
    data.kdfHash = m_ctx->cfgManager.getHashAlgo(false, true, false);
    // Declared outside the branch because `data` keeps a pointer to it, which must remain valid
    // until decryptSesKey has returned.
    SharedInfo sharedInfo(0);
    if (entry.keyType == 1) {
        // The derivation the EncryptedKey states: HKDF with its PRF, without
        // salt or info, to the key length of its AES key wrap.
        if (entry.kdf != 3)
            return 1;
        if (!sharedInfo.keyInfo.build(entry.keyEncryptionAlgorithm, nullptr) ||
            !sharedInfo.setSuppPubInfo(entry.keyEncryptionAlgorithm))
            return 4;
        data.kdfHash = entry.kdfPrf;
        data.kdfVariant = 3;
        data.sharedInfo = &sharedInfo;
        // This entry's own originator key, not the one of an entry read later.
        km.originatorEcKey = entry.originatorKey;
    }
    if (data.encryptedKey.empty())
        return 18;
    try {
        return km.decryptSesKey(entry.issuer, entry.serialNumber, &msgCtx, data);
    } catch (const std::invalid_argument&) {
        return 1;
    }
}

// Parses the element, builds the list of key attempts, opens the session key with each in turn and
// lets openContent put the plaintext in place of the element. It returns at the first success, or
// at the first entry with a known recipient whose session key opens, whatever its content then
// gives. After success `encryptedData` has been freed and must not be used by the caller.
int XmlEncCreator::decrypt(MRVctx* ctx, xmlNode** out, xmlNode* encryptedData)
{
    if (ctx == nullptr || out == nullptr || encryptedData == nullptr || encryptedData->doc == nullptr)
        return xmlcode::kInvPar;
    xmlEngineInit();
    ZIRIZ_ASSERT(ctx->keyManager.getUserEncDN() != NULL);
    XmlEncParser parser(ctx);
    xmlNode* root = xmlDocGetRootElement(encryptedData->doc);
    int rc = parser.parseEncrypted(root, encryptedData);
    if (rc != 0)
        return rc;
    // Holds after every successful parse, since parseKeyInfo refuses a KeyInfo that yields no
    // entry.
    ZIRIZ_ASSERT(parser.encryptedKeys.size() != 0);

    KeyManager& km = ctx->keyManager;
    // One attempt per entry that names its recipient; an entry that names
    // none is tried with each of the user's decryption keys. A transported
    // key opened with the wrong RSA key is a random one, so a guessed key is
    // taken only once the content decrypts and reads as XML.
    struct Attempt {
        // An index, with the certificate held separately, because the same entry can appear in
        // several attempts with different guesses. A null guess means the entry is tried as it
        // stands.
        std::size_t entry;
        std::shared_ptr<SignedCertificate> guess;
    };
    const std::vector<std::shared_ptr<SignedCertificate>> own = userDecryptionCerts(km);
    std::vector<Attempt> attempts;
    for (std::size_t i = 0; i < parser.encryptedKeys.size(); ++i) {
        EncryptedKeyInfo& entry = parser.encryptedKeys[i];
        if (entry.recipientNamed)
            identifyRecipient(entry, own);
        // With an identified entry, an unnamed entry and three own certificates the list has four
        // attempts: one for the first entry and three guesses for the second. An entry that named
        // a recipient nobody could identify still gets one attempt, which fails at once but is
        // shown in the report.
        if (entry.identified || entry.recipientNamed || own.empty()) {
            attempts.push_back({i, nullptr});
            continue;
        }
        for (const auto& c : own)
            attempts.push_back({i, c});
    }
    // Starts at 1 and is non-zero whenever the loop runs to its end, because an attempt that
    // succeeds with 0 either returns or sets it back to 1. sessionKeyFailure is thus never given a
    // success value.
    int last = 1;
    int contentRc = 0;
    for (const Attempt& a : attempts) {
        EncryptedKeyInfo& entry = parser.encryptedKeys[a.entry];
        if (a.guess)
            XmlEncParser::saveEncIssuerAndSN(entry, *a.guess);
        // On a token the key lookup makes the certificate it tries the
        // decryption certificate: an attempt that fails gives the earlier
        // one back, so that later attempts and operations use it.
        const std::shared_ptr<SignedCertificate> encCert = km.encCert;
        const std::vector<unsigned char> encKeyId = km.selectedEncKeyId;
        const auto restore = [&km, &encCert, &encKeyId] {
            km.encCert = encCert;
            km.selectedEncKeyId = encKeyId;
        };
        // A fresh context for each attempt, so that no key or cipher state of a failed attempt is
        // carried into the next.
        MsgCtx msgCtx;
        last = parser.tryDecryptSessionKey(msgCtx, entry, static_cast<int>(a.entry + 1));
        // The originator key belongs to this entry alone; cleared here, it cannot take part in the
        // next attempt or in a later operation of the key manager.
        km.originatorEcKey.reset();
        // Makes the entry unnamed again. The guessed issuer and serial number stay in it, but the
        // next guess overwrites them before they are used.
        if (a.guess)
            entry.identified = false;
        if (last != 0) {
            restore();
            continue;
        }
        // The recipient was stated, so a failure of the content is a real error of the message: it
        // is reported and returned, and no other entry is tried.
        if (!a.guess) {
            reportTagged(ctx, "I", 1, "Klucz sesyjny został poprawnie odszyfrowany");
            return openContent(ctx, parser, msgCtx, out, encryptedData, true);
        }
        const int rc = openContent(ctx, parser, msgCtx, out, encryptedData, false);
        if (rc == 0) {
            reportTagged(ctx, "I", 1, "Klucz sesyjny został poprawnie odszyfrowany");
            return 0;
        }
        restore();
        // Keeps the first content error of a guessed key, while `last` goes back to 1 so that the
        // attempt counts as a key that did not fit.
        if (contentRc == 0)
            contentRc = rc;
        last = 1;
    }
    // kInvMsg and 78 are what a wrong guess is expected to give: unreadable XML or bad padding.
    // They end as the general session key failure. Another code, such as 62 from reading or
    // writing, says something about the operation itself and is returned.
    if (contentRc != 0 && contentRc != xmlcode::kInvMsg && contentRc != 78)
        return contentRc;
    return sessionKeyFailure(ctx, last);
}

namespace {

// Reports the general failure and translates the key manager's value into a result code. A value
// without a translation comes back as 0, which would look like success to the caller, so it is
// thrown as an internal error.
int sessionKeyFailure(MRVctx* ctx, int last)
{
    reportError(ctx, kSessionKeyFailed);
    const int rc = sessionKeyFailureCode(ctx, last);
    if (rc == 0)
        throw ZirizException("decryptSesKey result " + std::to_string(last), __LINE__);
    return rc;
}

// Decrypts the content with the session key in msgCtx and puts the plaintext
// in the EncryptedData's place; the tree is left as it was on failure.
// `report` is false for a guessed key, whose failure only means that it was
// not the recipient's.
int openContent(MRVctx* ctx, XmlEncParser& parser, MsgCtx& msgCtx, xmlNode** out, xmlNode* encryptedData,
                bool report)
{
    KeyManager& km = ctx->keyManager;
    // Captures `report`, so the error paths below need no test of their own and a guessed key
    // leaves no error texts from here in the report.
    auto failed = [ctx, report](const std::string& text) {
        if (report)
            reportError(ctx, text);
    };
    // IV || CBC cipher text.
    unsigned int block = 0;
    // The upper limit protects the copy of the first block into msgCtx.iv, whose size is fixed;
    // the test for zero protects the remainder computed below.
    if (bcOidToParameters(parser.contentAlgorithm, &block, nullptr, nullptr, nullptr, nullptr) != 1 || block == 0 ||
        block > sizeof msgCtx.iv)
        throw ZirizException(std::string("bcOidToParameters(contentAlgorithm)"), __LINE__);
    std::string octets;
    WipeString octetsWipe{octets};
    try {
        octets = decodeBase64(parser.cipherValue);
    } catch (const MrvApiException&) {
        octets.clear();
    }
    // At least the IV and one cipher block are needed, and only whole blocks. With blocks of 16
    // octets, 32 is the shortest accepted length, 16 is too short and 40 leaves a remainder of 8.
    // Malformed Base64 was turned into an empty string and fails here as well.
    if (octets.size() < block + block || (octets.size() % block) != 0) {
        failed(std::string(kUnprotectError) + "błędny format XML (element xenc:CipherValue)");
        return xmlcode::kInvMsg;
    }
    msgCtx.bcAlgo = parser.contentAlgorithm;
    // Translates the key manager's values into result codes of the interface, as the two switches
    // below do; a value not listed is an internal error. This call has to come before the cipher
    // is set up with the message's own IV, or it could undo that setup.
    switch (km.processMsgInit(&msgCtx, MSG_DECRYPT, nullptr)) {
    case 0: break;
    case 2: return 113;
    case 18: return 77;
    case 20: return 39;
    default: throw ZirizException(std::string("processMsgInit result"), __LINE__);
    }
    // The IV is the first block; the cipher is keyed again with it. XML
    // Encryption lets the padding octets be arbitrary: only the last one, the
    // padding length, is checked.
    std::memcpy(msgCtx.iv, octets.data(), block);
    {
        unsigned int b = 0;
        LvBcAlgo algo = LV_BC_ALGO_AES;
        if (bcOidToParameters(msgCtx.bcAlgo, &b, &algo, nullptr, nullptr, nullptr) != 1)
            throw ZirizException(std::string("bcOidToParameters(bcAlgo)"), __LINE__);
        try {
            msgCtx.cipher.setPadAlgo(LV_SYM_ENC_PAD_ISO10126);
            msgCtx.cipher.setBlockCipher(algo);
            msgCtx.cipher.setKey(msgCtx.sesKey, static_cast<unsigned>(msgCtx.sesKeyLen));
            msgCtx.cipher.init(LV_SYM_ENC_DIR_DECRYPT, msgCtx.iv, msgCtx.cipher.getBlockOctets());
        } catch (const std::exception& e) {
            throw ZirizException(std::string(e.what()), __LINE__);
        }
    }
    // The input starts after the IV, which is not part of the cipher text. The pointer leads into
    // `octets`, so that string must stay unchanged until the step is done.
    MemFile in(&octets[block], static_cast<long>(octets.size() - block), 0);
    MemFile plain;
    switch (km.processMsgStep(&msgCtx, &in, &plain)) {
    case 0: break;
    case 2: return 113;
    case 9: return 59;
    case 11: return 62;
    case 18: return 77;
    case 20: return 39;
    default: throw ZirizException(std::string("processMsgStep result"), __LINE__);
    }
    switch (km.processMsgFinish(&msgCtx, &plain)) {
    case 0: break;
    case 2: return 113;
    // Padding can be judged only at the end of the data. 78 is one of the two codes that decrypt
    // takes as the sign of a wrong guess, so changing it here means changing the test there.
    case 10:
        failed(std::string(kUnprotectError) + "błędne dopełnienie danych");
        return 78;
    case 11: return 62;
    case 18: return 77;
    case 20: return 39;
    default: throw ZirizException(std::string("processMsgFinish result"), __LINE__);
    }

    const char* data = reinterpret_cast<const char*>(plain.pBuf);
    const int length = plain.len > 0 ? static_cast<int>(plain.len) : 0;
    // libxml2 takes the length of a fragment as an int. Larger plaintext is refused before the
    // narrowed `length` is used.
    if (plain.len > 0x7FFFFFFF)
        return xmlcode::kInvMsg;
    // Created before either parser runs and kept to the end of the function, so it covers both the
    // document and the fragment case.
    QuietParse quiet;
    xmlNode* parent = encryptedData->parent;
    if (parent == nullptr)
        return xmlcode::kInvMsg;
    // A document can have only one root element, so a fragment with several nodes or bare text
    // cannot stand here. In this case empty plaintext is an error, while inside another element it
    // simply removes the EncryptedData.
    if (parent->type == XML_DOCUMENT_NODE) {
        // The EncryptedData is the root: the plaintext is a document of its
        // own, read by the engine's guarded reader.
        XmlReader reader;
        if (length == 0 || reader.loadXml(data, static_cast<unsigned>(length)) != 0) {
            reader.freeDoc();
            failed(std::string(kUnprotectError) + "odszyfrowane dane nie są poprawnym dokumentem XML");
            return xmlcode::kInvMsg;
        }
        // A deep copy made for the target document, because the reader's document, which owns the
        // parsed nodes, is freed on the next line. The old root is replaced only once the copy
        // exists, so lack of memory leaves the tree unchanged.
        xmlNode* copy = xmlDocCopyNode(reader.getRoot(), encryptedData->doc, 1);
        reader.freeDoc();
        if (copy == nullptr)
            return xmlcode::kMem;
        // Setting the new root unlinks the old one without freeing it, so the EncryptedData has to
        // be freed separately.
        xmlDocSetRootElement(encryptedData->doc, copy);
        xmlFreeNode(encryptedData);
        *out = copy;
        return 0;
    }
    // A well-balanced fragment in the context of the EncryptedData's parent:
    // no DTD, no entity is substituted or loaded, nothing from the network.
    xmlNode* list = nullptr;
    if (length > 0) {
        const xmlParserErrors err =
            xmlParseInNodeContext(parent, data, length, XML_PARSE_NODICT | XML_PARSE_NONET, &list);
        // The parser may hand back nodes even with an error. They are not yet linked into the
        // tree, so they are freed here and the document stays as it was.
        if (err != XML_ERR_OK) {
            if (list != nullptr)
                xmlFreeNodeList(list);
            failed(std::string(kUnprotectError) + "odszyfrowane dane nie są poprawnym fragmentem XML");
            return xmlcode::kInvMsg;
        }
    }
    for (xmlNode* cur = list; cur != nullptr;) {
        // Read before the insertion: libxml2 merges a text node into a neighbouring text node and
        // frees it, after which cur->next could no longer be read. The links are cleared so that
        // the insertion does not act on the rest of the list.
        xmlNode* next = cur->next;
        cur->next = nullptr;
        cur->prev = nullptr;
        cur->parent = nullptr;
        // Inserting each node directly before the EncryptedData keeps their order: "<a/><b/>"
        // gives a, then b, then the EncryptedData. `*out` then becomes b, the last node inserted,
        // which is why it is taken before the element is unlinked.
        xmlAddPrevSibling(encryptedData, cur);
        cur = next;
    }
    *out = encryptedData->prev;
    xmlUnlinkNode(encryptedData);
    xmlFreeNode(encryptedData);
    return 0;
}

}  // namespace
