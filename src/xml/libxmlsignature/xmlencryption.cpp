/*
 * Encrypts a whole document, one XML element or an element's content with a session key, and
 * stores that key encrypted for the recipients in a W3C XML Encryption EncryptedData tree.
 * References are queued first; encrypt resolves recipients to certificates and encryptFor then
 * works through the queue. For a reference, encryptSessionKey must run first, because it fills
 * m_encryptedKeys and the MsgCtx that the cipher steps and buildEncryptedData read. An element or
 * content result is copied into the reference's own document, while a whole-document result stays
 * in m_template, owned by the creator. Foreseen failures come back as numeric codes and unforeseen
 * ones are thrown.
 */
#include "xmlencryption.h"

#include <libxml/xmlsave.h>

#include <cstring>
#include <new>
#include <stdexcept>

#include "Base64.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "asnocstr.h"
#include "keytrans.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/algnames.h"
#include "src/src/names/conv_xml.h"
#include "src/src/keys/msgctx.h"
#include "src/src/keys/recipients.h"
#include "src/src/keys/seskeydata.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmltransform.h"

namespace {

// libxml2 takes its strings as unsigned UTF-8 bytes; this changes the pointer type and copies
// nothing.
const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

struct ContentCipher {
    const ASNobjectId* oid;
    const char* uri;
};

// Used for the content's EncryptionMethod and also consulted by keyEncryptionUri, so a new row
// here affects key encryption URIs too.
const ContentCipher kContentCiphers[] = {
    {&OID_DES_EDE3_CBC, "http://www.w3.org/2001/04/xmlenc#tripledes-cbc"},
    {&OID_AES128_CBC, "http://www.w3.org/2001/04/xmlenc#aes128-cbc"},
    {&OID_AES192_CBC, "http://www.w3.org/2001/04/xmlenc#aes192-cbc"},
    {&OID_AES256_CBC, "http://www.w3.org/2001/04/xmlenc#aes256-cbc"},
};

// Compares the identifiers by value, not by address. An algorithm outside the table gives nullptr,
// which callers have to test before using the result.
const char* contentUri(const ASNobjectId& oid)
{
    for (const ContentCipher& c : kContentCiphers)
        if (*c.oid == oid)
            return c.uri;
    return nullptr;
}

struct HkdfPrf {
    LvHashAlgo hash;
    const char* uri;
};

// One table serves both lookup directions and also decides which hashes setKeyDerivation accepts,
// so a PRF added here becomes selectable, writable and recognisable at once.
const HkdfPrf kHkdfPrfs[] = {
    {LV_HASH_DHF_ALGO_SHA224, XML_ALGO_HMAC_SHA224},
    {LV_HASH_DHF_ALGO_SHA256, XML_ALGO_HMAC_SHA256},
    {LV_HASH_DHF_ALGO_SHA384, XML_ALGO_HMAC_SHA384},
    {LV_HASH_DHF_ALGO_SHA512, XML_ALGO_HMAC_SHA512},
};

struct KeyWrap {
    // Length of the key encryption key in octets, so 16 stands for AES-128.
    unsigned length;
    const ASNobjectId* oid;
};

const KeyWrap kKeyWraps[] = {
    {16, &OID_AES128_WRAP},
    {24, &OID_AES192_WRAP},
    {32, &OID_AES256_WRAP},
};

// Key type 0 is RSA and yields its URI whatever algorithm the entry names; type 1 is EC, where the
// URI follows from the wrap algorithm. Any other type is refused by exception.
const char* keyEncryptionUri(const EncryptedKeyInfo& entry)
{
    if (entry.keyType == 0)
        return XML_ALGO_RSA_15;
    if (entry.keyType != 1)
        throw std::runtime_error("Unsupported type of key");
    // A CBC identifier on an EC entry is written with its content cipher URI, except triple DES.
    // That one falls through the wrap comparisons, matches none of them and ends in the exception.
    if (const char* uri = contentUri(entry.keyEncryptionAlgorithm))
        if (!(entry.keyEncryptionAlgorithm == OID_DES_EDE3_CBC))
            return uri;
    if (entry.keyEncryptionAlgorithm == OID_AES128_WRAP)
        return "http://www.w3.org/2001/04/xmlenc#kw-aes128";
    if (entry.keyEncryptionAlgorithm == OID_AES192_WRAP)
        return "http://www.w3.org/2001/04/xmlenc#kw-aes192";
    if (entry.keyEncryptionAlgorithm == OID_AES256_WRAP)
        return "http://www.w3.org/2001/04/xmlenc#kw-aes256";
    throw std::runtime_error("Unsupported key encipherment algorithm");
}

std::string base64Line(const unsigned char* data, std::size_t length)
{
    if (length == 0)
        return std::string();
    // Base64 turns every started group of 3 octets into 4 characters: 65 octets give 4 * (67 / 3)
    // = 4 * 22 = 88 characters.
    std::string text(4 * ((length + 2) / 3), '\0');
    const long n = base64_encode_buffer(data, static_cast<long>(length), &text[0]);
    // The encoder's return value decides the final length; zero or a negative result leaves an
    // empty string instead of a run of null characters.
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// Base64 in lines of 64 characters, each but the last ended by a line feed.
std::string base64Lines(const unsigned char* data, std::size_t length)
{
    const std::string line = base64Line(data, length);
    std::string out;
    out.reserve(line.size() + line.size() / 64 + 1);
    // For 88 characters the first pass appends 64, the second a line feed and the remaining 24.
    // The line feed goes before a later line, never after the last, and append stops at the end of
    // the string by itself.
    for (std::size_t i = 0; i < line.size(); i += 64) {
        if (i != 0)
            out += '\n';
        out.append(line, i, 64);
    }
    return out;
}

// Write callback for a libxml2 output buffer, with the target string as its context. Returning the
// full length tells libxml2 that everything was taken; a smaller or negative value would signal
// trouble.
int writeToString(void* context, const char* buffer, int length)
{
    if (length > 0)
        static_cast<std::string*>(context)->append(buffer, static_cast<std::size_t>(length));
    return length;
}

// The string belongs to whoever opened the buffer, so closing has nothing to release and reports
// success.
int closeString(void*) { return 0; }

// Replaces the value if the attribute already exists. A null result from libxml2 becomes an
// exception, so callers need no check of their own.
void setAttr(xmlNode* node, const char* name, const std::string& value)
{
    if (xmlSetProp(node, X(name), X(value.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
}

// libxml2 reads this content as XML character data in which entity references count, so special
// characters have to arrive escaped. Base64 text contains none.
void setText(xmlNode* node, const std::string& text)
{
    xmlNodeSetContentLen(node, X(text.c_str()), static_cast<int>(text.size()));
}

// The result codes of the key manager's message steps during encryption.
int mapStep(int rc, bool finish)
{
    // Some codes are meaningful at one stage only: 9 is reported as 59 while data is being
    // processed but is unexpected at the finish, and 10 is the reverse. The value -1 marks an
    // unexpected code, which encryptReference turns into an exception.
    switch (rc) {
    case 0: return 0;
    case 2: return 113;
    case 9: return finish ? -1 : 59;
    case 10: return finish ? 78 : -1;
    case 11: return 62;
    case 18: return 77;
    case 20: return 39;
    default: return -1;
    }
}

// A same-document fragment that names an element by its identifier: a bare
// name or "xpointer(id(...))".
bool namesIdentifier(const char* fragment)
{
    if (std::strncmp(fragment, "xpointer(id(", 12) == 0)
        return true;
    // xmlValidateNCName returns 0 for a valid name, and the second argument 0 forbids surrounding
    // blanks. So "part1" counts as an identifier, while "xpointer(/a/b)" fails because of its
    // parentheses and is left to the general pointer lookup.
    return xmlValidateNCName(reinterpret_cast<const xmlChar*>(fragment), 0) == 0;
}

}  // namespace

// Gives the uncompressed point, 04 || X || Y, as base64 on a single line. On a 256-bit curve that
// is 1 + 32 + 32 = 65 octets; the 64 after the prefix are even in number, as two coordinates of
// equal length must be.
std::string XmlEncCreator::encodePublicKey(const ECPublicKey& ecPublicKey)
{
    ASNoctstr point;
    if (!ecPublicKey.pubExport(point) || point.getContentsLength() <= 0 || point.getMemory() == nullptr)
        throw std::runtime_error("Nie udało się wyeksportować danych klucza publicznego");
    const long n = point.getContentsLength();
    const unsigned char* octets = reinterpret_cast<const unsigned char*>(point.getMemory());
    // Compressed (02, 03) and hybrid (06, 07) points are refused, as is a
    // lone 04 without coordinates.
    if (octets[0] != 0x04 || n < 3 || (n - 1) % 2 != 0)
        throw std::runtime_error("Klucz publiczny EC nie jest w postaci nieskompresowanej");
    return base64Line(octets, static_cast<std::size_t>(n));
}

// The curve name is set only for parameters of type 2, a named curve. It is cleared first so that
// a reused entry cannot keep an old name, and addAgreementMethod leaves out NamedCurve when it is
// empty.
void XmlEncCreator::fillEcKeyParameters(EncryptedKeyInfo& entry, const ECPublicKey& ecPublicKey,
                                        const ECDomainParameters& domainParameters)
{
    entry.ecPublicKey = encodePublicKey(ecPublicKey);
    entry.namedCurve.clear();
    if (domainParameters.getType() == 2)
        domainParameters.namedCurve.convToString(entry.namedCurve);
}

// The context may be null; element identifiers then take fixed values instead of coming from
// getNewId.
XmlEncCreator::XmlEncCreator(MVxmlCtx* ctx) : m_context(ctx) {}

// A node returned for a whole-document encryption lies inside this template, so callers must not
// use it after the creator is gone.
XmlEncCreator::~XmlEncCreator()
{
    if (m_template)
        m_template->freeDoc();
}

// Stores the pointer without looking for duplicates, so the referenced object has to stay alive
// until encryption, and one added twice comes up twice in the loop of encryptFor.
int XmlEncCreator::addReference(MVxmlRef* ref)
{
    if (ref == nullptr)
        return xmlcode::kInvPar;
    m_references.AddTail(ref);
    return 0;
}

int XmlEncCreator::encrypt(MRVctx* ctx, xmlNode** out, const char* recipients, std::uint32_t keyInfoFlags)
{
    if (ctx == nullptr || out == nullptr)
        return xmlcode::kInvPar;
    // Nothing to encrypt: no recipient is looked up.
    if (m_references.IsEmpty())
        return 0;
    RecipientPaths paths(true);
    const int rc = prepareRecipientsList(paths, recipients, ctx);
    // Only codes above 10 stop the run. Lower non-zero codes let it go on with the paths that were
    // found.
    if (rc > 10) {
        logMrvError(ctx, rc);
        return rc;
    }
    // These pointers refer to certificates held by paths, which therefore has to outlive the call
    // to encryptFor. The first certificate of a path is the one encrypted for, and empty paths are
    // passed over.
    std::vector<const SignedCertificate*> certificates;
    for (__ListPosition* p = paths.GetHeadPosition(); p != nullptr;) {
        CertificatePath* path = paths.GetNext(p);
        if (path != nullptr && !path->empty())
            certificates.push_back(&path->first()->certificate);
    }
    return encryptFor(ctx, out, certificates, keyInfoFlags);
}

// Stops at the first error or once a reference reports done, which a whole-document encryption
// does; references queued after it are then not processed. With an empty queue the result is 0 and
// out is left untouched.
int XmlEncCreator::encryptFor(MRVctx* ctx, xmlNode** out, const std::vector<const SignedCertificate*>& recipients,
                              std::uint32_t keyInfoFlags)
{
    if (ctx == nullptr || out == nullptr)
        return xmlcode::kInvPar;
    m_encryptedKeys.clear();
    // Every reference gets an EncryptedData of its own from a fresh template,
    // under a session key and IV of its own.
    for (MVxmlRef* ref : m_references) {
        bool done = false;
        const int rc = encryptReference(ctx, out, ref, recipients, keyInfoFlags, done);
        if (rc != 0 || done)
            return rc;
    }
    return 0;
}

// Creates the session key and encrypts it once per usable recipient, leaving the results in
// m_encryptedKeys and the cipher state in msgCtx. The message has to be initialised before the key
// is generated, and the key must exist before encryptSingleKey can wrap it.
int XmlEncCreator::encryptSessionKey(MRVctx* ctx, MsgCtx& msgCtx,
                                     const std::vector<const SignedCertificate*>& recipients)
{
    KeyManager& km = ctx->keyManager;
    switch (km.processMsgInit(&msgCtx, MSG_ENCRYPT, nullptr)) {
    case 0: break;
    case 2: return 113;
    case 20: return 39;
    default: throw ZirizException(std::string("processMsgInit result"), __LINE__);
    }
    const ASNobjectId& algo = ctx->cfgManager.getCfgFile().getSymAlgo(false);
    switch (km.generateSesKey(&msgCtx, algo)) {
    case 0: break;
    case 1: return 20;
    case 2: return 113;
    case 20: return 39;
    case 46: return 31;
    default: throw ZirizException(std::string("generateSesKey result"), __LINE__);
    }
    // Keys collected for an earlier reference belong to another session key and must not end up in
    // this EncryptedData.
    m_encryptedKeys.clear();
    for (const SignedCertificate* cert : recipients) {
        if (cert == nullptr)
            continue;
        // The entry is filled in place and removed again if its recipient fails, so one unusable
        // certificate does not stop the others: of three recipients with one unsupported key, two
        // entries remain. An exception from encryptSingleKey still ends the whole run.
        m_encryptedKeys.emplace_back();
        if (encryptSingleKey(m_encryptedKeys.back(), ctx, msgCtx, *cert) != 0)
            m_encryptedKeys.pop_back();
    }
    // Without a single encrypted key nobody could open the result, so this is an error. It also
    // guarantees the non-empty list that buildEncryptedData asserts.
    return m_encryptedKeys.empty() ? 91 : 0;
}

const char* XmlEncCreator::hkdfPrfUri(LvHashAlgo prf)
{
    for (const HkdfPrf& p : kHkdfPrfs)
        if (p.hash == prf)
            return p.uri;
    return nullptr;
}

// Inverse of hkdfPrfUri, by exact string comparison. An unknown URI yields zero cast to the
// enumeration, not an exception, so the caller has to check for it.
LvHashAlgo XmlEncCreator::hkdfPrfOf(const std::string& uri)
{
    for (const HkdfPrf& p : kHkdfPrfs)
        if (uri == p.uri)
            return p.hash;
    return static_cast<LvHashAlgo>(0);
}

// Answers in octets. Zero means that the algorithm is not one of the listed key wraps, and
// addKeyDerivationMethod relies on that to refuse it.
unsigned XmlEncCreator::keyWrapLength(const ASNobjectId& wrap)
{
    for (const KeyWrap& w : kKeyWraps)
        if (*w.oid == wrap)
            return w.length;
    return 0;
}

// Sets the derivation used for EC recipients encrypted afterwards. The length is in octets, so 32
// is accepted and 256 is refused. Both values are checked before either is stored, so a refused
// call leaves the previous pair in force.
int XmlEncCreator::setKeyDerivation(LvHashAlgo prf, unsigned keyLength)
{
    if (hkdfPrfUri(prf) == nullptr)
        return xmlcode::kInvPar;
    for (const KeyWrap& w : kKeyWraps) {
        if (w.length == keyLength) {
            m_kdfPrf = prf;
            m_kekLength = keyLength;
            return 0;
        }
    }
    return xmlcode::kInvPar;
}

// Encrypts the session key for one certificate and records in entry what its EncryptedKey element
// needs. A non-zero return makes encryptSessionKey drop the entry, so it may be left half filled.
// The recipient's public key is loaded into the shared msgCtx, replacing what the previous
// recipient left there.
int XmlEncCreator::encryptSingleKey(EncryptedKeyInfo& entry, MRVctx* ctx, MsgCtx& msgCtx,
                                    const SignedCertificate& cert)
{
    const TBSCertificate& tbs = cert.tbsCertificate;
    const ASNobjectId& keyOid = tbs.subjectPublicKeyInfo.algorithm.algorithm;
    const bool ec = keyOid == OID_EC_PUBLIC_KEY;
    // RSA keys appear under two object identifiers, and both lead to the same branch below.
    if (!ec && !(keyOid == OID_RSA) && !(keyOid == OID_rsaEncryption)) {
        InfoFile::Tag tag("E");
        tag.msgClass = 2;
        ctx->report << tag
                    << "XmlEncCreator::encryptSessionKey: wykryto próbę szyfrowania za pomocą klucza innego niż RSA "
                       "lub ECDSA. Certyfikat pominięty";
        return 77;
    }
    entry.issuer = tbs.issuer;
    entry.serialNumber = tbs.serialNumber;
    entry.identified = true;

    SessionKeyData data;
    SharedInfo sharedInfo(0);
    if (ec) {
        // ECDH-ES with a fresh ephemeral key on the recipient's named curve,
        // HKDF over Z (no salt, no info) with the creator's PRF to the key
        // length of its AES key wrap: the parameters the EncryptedKey states.
        ECDomainParameters params;
        if (!tbs.subjectPublicKeyInfo.getEC(msgCtx.ecKey, &params) || params.getType() != 2 ||
            !msgCtx.ecKey.setKeyDomain(params))
            return 81;
        // AES-256 wrap applies unless m_kekLength matches a table row; a length of 16, for
        // example, selects AES-128 wrap.
        const ASNobjectId* wrap = &OID_AES256_WRAP;
        for (const KeyWrap& w : kKeyWraps)
            if (w.length == m_kekLength)
                wrap = w.oid;
        msgCtx.typeOfKey = 1;
        fillEcKeyParameters(entry, msgCtx.ecKey, params);
        entry.keyEncryptionAlgorithm = *wrap;
        entry.kdf = 3;
        entry.kdfPrf = m_kdfPrf;
        entry.kdfKeyLength = keyWrapLength(*wrap);
        entry.keyType = 1;
        // Both shared info calls name the same wrap algorithm that the entry states. The object is
        // declared outside this branch because data keeps a pointer to it until encryptSesKey has
        // run.
        if (!sharedInfo.keyInfo.build(*wrap, nullptr) || !sharedInfo.setSuppPubInfo(*wrap))
            return 100;
        data.contentAlgorithm = *wrap;
        data.kdfHash = m_kdfPrf;
        data.kdfVariant = 3;
        data.curveOid = params.namedCurve;
        data.sharedInfo = &sharedInfo;
    } else {
        if (!tbs.subjectPublicKeyInfo.getRSA(msgCtx.rsaKey, nullptr))
            return 81;
        msgCtx.typeOfKey = 0;
        entry.keyType = 0;
        entry.keyEncryptionAlgorithm = OID_rsaEncryption;
        // For RSA this names the cipher of the message itself, whereas the EC branch names the key
        // wrap algorithm.
        data.contentAlgorithm = msgCtx.bcAlgo;
        data.kdfHash = ctx->cfgManager.getHashAlgo(false, true, false);
    }
    unsigned char scratch[32];
    const int rc = ctx->keyManager.encryptSesKey(&msgCtx, scratch, static_cast<int>(sizeof scratch), false, data);
    std::memset(scratch, 0, sizeof scratch);
    // The listed codes become return values that skip this recipient; any other code is thrown and
    // aborts the encryption.
    switch (rc) {
    case 0: break;
    case 14: return 81;
    case 20: return 39;
    case 25: return 44;
    default: throw std::invalid_argument("Błąd funkcji encryptSesKey " + std::to_string(rc));
    }
    entry.encryptedKey = data.encryptedKey;
    // fillEcKeyParameters stored the point of the certificate's key. When the key manager supplies
    // an ephemeral key, that one takes its place, because OriginatorKeyInfo has to carry the
    // sender's half of the key agreement.
    if (!data.ephemeralKey.empty())
        entry.ecPublicKey = data.ephemeralKey;
    return 0;
}

// Runs one reference from plaintext to finished EncryptedData. For a whole document, out receives
// the EncryptedData root and done is set; otherwise the target is replaced within its document,
// out receives that document's root and done stays false, so the caller's loop goes on.
int XmlEncCreator::encryptReference(MRVctx* ctx, xmlNode** out, MVxmlRef* ref,
                                    const std::vector<const SignedCertificate*>& recipients,
                                    std::uint32_t keyInfoFlags, bool& done)
{
    ZIRIZ_ASSERT(ref != NULL && ref->document != NULL);
    // A fresh template for this reference.
    auto tmpl = std::make_unique<XmlReader>();
    // The template's tree is freed on every way out unless it is kept.
    struct FreeTree {
        // A reference to the owning pointer, not a copy of the raw one: once tmpl has been moved
        // into m_template it is null here, and the kept tree survives.
        std::unique_ptr<XmlReader>& reader;
        ~FreeTree()
        {
            if (reader)
                reader->freeDoc();
        }
    } freeTree{tmpl};
    int rc = tmpl->loadXml(XML_ENCRYPTION_TEMPLATE, static_cast<unsigned>(std::strlen(XML_ENCRYPTION_TEMPLATE)));
    if (rc != 0)
        return rc;
    xmlNode* encDataNode = tmpl->getRoot();
    ZIRIZ_ASSERT(encDataNode != NULL);

    MsgCtx msgCtx;
    // Comes before the plaintext is read, so a run without usable recipients ends early. The block
    // length and IV used further down are taken from the msgCtx prepared here.
    rc = encryptSessionKey(ctx, msgCtx, recipients);
    if (rc != 0)
        return rc;

    MVxmlDoc* doc = ref->document;
    XmlEncType kind = XML_ENC_DOCUMENT;
    // An empty URI selects the whole document, whatever the reference type says. With a URI, the
    // type has to be exactly the Element or the Content URI.
    if (!ref->uri.empty()) {
        if (ref->refType == XML_ENC_TYPE_ELEMENT)
            kind = XML_ENC_ELEMENT;
        else if (ref->refType == XML_ENC_TYPE_CONTENT)
            kind = XML_ENC_CONTENT;
        else
            throw ZirizException(std::string("the reference's encryption type"), __LINE__);
    }

    // The plaintext.
    MemFile plain;
    const char* mimeType = nullptr;
    xmlNode* target = nullptr;
    if (kind == XML_ENC_DOCUMENT) {
        // An XML document is serialised from its parsed tree, while any other kind is copied octet
        // for octet from its source, rewound first because it may have been read before.
        if (doc->type == XML_DOC_XML) {
            rc = doc->ensureParsed(ctx);
            if (rc != 0)
                return rc;
            rc = MVxmlCtx::save(&plain, doc->tree->getRoot(), false);
            if (rc != 0)
                return rc;
            mimeType = "text/xml";
        } else {
            ZIRIZ_ASSERT(doc->source != NULL);
            if (doc->source->set_pos(0) != 0)
                return 59;
            char buffer[4096];
            for (;;) {
                std::uint64_t got = 0;
                doc->source->read(sizeof buffer, buffer, &got);
                if (got == 0)
                    break;
                if (plain.write(got, buffer) != 0)
                    return 61;
            }
            mimeType = "application/octet-stream";
        }
    } else {
        rc = doc->ensureParsed(ctx);
        if (rc != 0)
            return rc;
        // A same-document reference: "#" and an XPointer (or a bare name).
        // "#id" and "#xpointer(id('id'))" name the element that carries the
        // identifier, whether or not the document declares it as an ID.
        const char* pointer = ref->uri.c_str() + (ref->uri[0] == '#' ? 1 : 0);
        if (*pointer == '\0')
            return xmlcode::kInvPointer;
        if (namesIdentifier(pointer)) {
            try {
                XmlSignature::findIdNode(doc->tree->getRoot(), pointer, &target);
            } catch (const MrvApiException&) {
                return xmlcode::kInvPointer;
            }
        } else if (!XmlReader::getNode(doc->tree->getRoot(), pointer, &target)) {
            return xmlcode::kInvPointer;
        }
        if (target == nullptr || target->type != XML_ELEMENT_NODE)
            return xmlcode::kInvPointer;
        if (!xmlMaterialiseStreamed(target->doc))
            return xmlcode::kReadInFile;
        std::string text;
        // libxml2 collects output in this buffer and passes it to text through writeToString. The
        // string is complete only after the close below, so it must not be read earlier.
        xmlOutputBuffer* buffer = xmlOutputBufferCreateIO(writeToString, closeString, &text, nullptr);
        if (buffer == nullptr)
            return xmlcode::kMem;
        // For <a><b/>x</a>, element encryption takes the whole string, tags included, while
        // content encryption takes <b/>x. The format argument 0 keeps libxml2 from adding
        // indentation that would change the plaintext. An element without children gives an empty
        // plaintext, which is still encrypted.
        if (kind == XML_ENC_ELEMENT) {
            xmlNodeDumpOutput(buffer, target->doc, target, 0, 0, "UTF-8");
        } else {
            for (xmlNode* child = target->children; child != nullptr; child = child->next)
                xmlNodeDumpOutput(buffer, target->doc, child, 0, 0, "UTF-8");
        }
        if (xmlOutputBufferClose(buffer) < 0)
            return 61;
        if (!text.empty() && plain.write(text.size(), text.data()) != 0)
            return 61;
    }

    unsigned int block = 0;
    // The block length is also the IV length, so it must be non-zero and fit the IV buffer before
    // that many octets are copied from it.
    if (bcOidToParameters(msgCtx.bcAlgo, &block, nullptr, nullptr, nullptr, nullptr) != 1 || block == 0 ||
        block > sizeof msgCtx.iv)
        throw ZirizException(std::string("bcOidToParameters(bcAlgo)"), __LINE__);

    // IV || CBC cipher text.
    MemFile cipher;
    // XML Encryption expects the IV in front of the CBC cipher text: 16 octets for AES, 8 for
    // triple DES. It therefore goes into the output before any encrypted data.
    if (cipher.write(block, msgCtx.iv) != 0)
        return 62;
    // Writing left the position at the end of the plaintext; it goes back to the start for the
    // cipher step to read from there.
    plain.set_pos(0);
    KeyManager& km = ctx->keyManager;
    rc = mapStep(km.processMsgStep(&msgCtx, &plain, &cipher), false);
    if (rc < 0)
        throw ZirizException(std::string("processMsgStep result"), __LINE__);
    if (rc != 0)
        return rc;
    // The finish step writes to the same output, so the base64 text may be made only after it.
    rc = mapStep(km.processMsgFinish(&msgCtx, &cipher), true);
    if (rc < 0)
        throw ZirizException(std::string("processMsgFinish result"), __LINE__);
    if (rc != 0)
        return rc;
    const std::string cipherText =
        base64Lines(cipher.pBuf, cipher.len > 0 ? static_cast<std::size_t>(cipher.len) : 0);

    // Changes the template alone. The target element is still in place here, so an error up to
    // this point does not cost the caller any content.
    rc = buildEncryptedData(encDataNode, msgCtx.bcAlgo, kind, keyInfoFlags, mimeType, cipherText);
    if (rc != 0)
        return rc;

    if (kind == XML_ENC_DOCUMENT) {
        // A second whole-document encryption with the same creator frees the previous result, and
        // the node returned for it becomes invalid.
        if (m_template)
            m_template->freeDoc();
        m_template = std::move(tmpl);
        *out = m_template->getRoot();
        done = true;
        return 0;
    }
    xmlDoc* targetDoc = target->doc;
    // A deep copy made for the target document, because nodes of the template belong to another
    // document and go away with it.
    xmlNode* placed = xmlDocCopyNode(encDataNode, targetDoc, 1);
    tmpl->freeDoc();
    if (placed == nullptr)
        return xmlcode::kMem;
    if (kind == XML_ENC_ELEMENT) {
        // The root element is exchanged through the document itself, other elements through their
        // parent. Both ways unlink the old element without freeing it, hence the xmlFreeNode that
        // follows; pointers into the old subtree are invalid afterwards.
        if (target == xmlDocGetRootElement(targetDoc)) {
            xmlDocSetRootElement(targetDoc, placed);
        } else if (xmlReplaceNode(target, placed) == nullptr) {
            xmlFreeNode(placed);
            return xmlcode::kMem;
        }
        xmlFreeNode(target);
    } else {
        xmlNode* child = target->children;
        while (child != nullptr) {
            // The next sibling has to be fetched first, since unlinking clears the link and
            // freeing destroys the node.
            xmlNode* next = child->next;
            xmlUnlinkNode(child);
            xmlFreeNode(child);
            child = next;
        }
        if (xmlAddChild(target, placed) == nullptr) {
            xmlFreeNode(placed);
            return xmlcode::kMem;
        }
    }
    // The reader is handed the document again before its root is read, because element encryption
    // may have put a new root in place.
    doc->tree->setDoc(targetDoc);
    *out = doc->tree->getRoot();
    return 0;
}

// Fills the template's empty places: identifier, type or MIME type, cipher URI, cipher text and
// one EncryptedKey per entry. The MIME type is required for whole documents and ignored for the
// other two kinds.
int XmlEncCreator::buildEncryptedData(xmlNode* encryptedData, const ASNobjectId& contentAlgorithm, XmlEncType kind,
                                      std::uint32_t keyInfoFlags, const char* mimeType,
                                      const std::string& cipherText)
{
    std::string id;
    if (m_context != nullptr)
        m_context->getNewId("EncDta_", id);
    else
        id = "EncDta_1";
    setAttr(encryptedData, "Id", id);
    if (kind == XML_ENC_ELEMENT) {
        setAttr(encryptedData, "Type", XML_ENC_TYPE_ELEMENT);
    } else if (kind == XML_ENC_CONTENT) {
        setAttr(encryptedData, "Type", XML_ENC_TYPE_CONTENT);
    } else {
        ZIRIZ_ASSERT(mimeType != NULL);
        setAttr(encryptedData, "MimeType", mimeType);
    }
    xmlNode* encMethodNode = XmlFindNode(encryptedData->children, "EncryptionMethod", nullptr, 1);
    ZIRIZ_ASSERT(encMethodNode != NULL);
    const char* uri = contentUri(contentAlgorithm);
    if (uri == nullptr)
        return xmlcode::kMem;
    setAttr(encMethodNode, "Algorithm", uri);
    xmlNode* cipherValNode = XmlFindNode(encryptedData->children, "CipherValue", nullptr, 2);
    ZIRIZ_ASSERT(cipherValNode != NULL);
    setText(cipherValNode, cipherText);
    xmlNode* keyInfoNode = XmlFindNode(encryptedData->children, "KeyInfo", nullptr, 1);
    ZIRIZ_ASSERT(keyInfoNode != NULL);
    ZIRIZ_ASSERT(m_encryptedKeys.size() != 0);
    // Runs after the lookups above on purpose: each EncryptedKey brings its own EncryptionMethod,
    // CipherValue and sometimes KeyInfo, and those names would otherwise compete with the
    // template's nodes.
    for (const EncryptedKeyInfo& entry : m_encryptedKeys)
        buildKeyInfo(keyInfoNode, entry, keyInfoFlags);
    return 0;
}

void XmlEncCreator::buildKeyInfo(xmlNode* keyInfo, const EncryptedKeyInfo& entry, std::uint32_t keyInfoFlags)
{
    xmlNode* encryptedKey = XmlAddChild(keyInfo, "EncryptedKey", XML_NS_ENC_PREFIX);
    std::string id;
    if (m_context != nullptr)
        m_context->getNewId("EncKey_", id);
    else
        id = "EncKey_1";
    setAttr(encryptedKey, "Id", id);
    xmlNode* method = XmlAddChild(encryptedKey, "EncryptionMethod", XML_NS_ENC_PREFIX);
    setAttr(method, "Algorithm", keyEncryptionUri(entry));
    // Tests the bit of value 2, so flags of 2 or 3 add issuer and serial number while 1 does not.
    const bool issuerSerial = (keyInfoFlags & 2) != 0;
    // The inner KeyInfo is created only if something goes into it. An RSA entry without the flag
    // gets none; an EC entry needs one in any case, because the recipient cannot derive the key
    // without the agreement data.
    if (issuerSerial || entry.keyType == 1) {
        xmlNode* inner = XmlAddChild(encryptedKey, "KeyInfo", XML_NS_DSIG_PREFIX);
        if (issuerSerial)
            addIssuerAndSerial(inner, entry);
        if (entry.keyType == 1)
            addAgreementMethod(inner, entry);
    }
    xmlNode* cipherData = XmlAddChild(encryptedKey, "CipherData", XML_NS_ENC_PREFIX);
    xmlNode* cipherValue = XmlAddChild(cipherData, "CipherValue", XML_NS_ENC_PREFIX);
    setText(cipherValue, base64Line(entry.encryptedKey.data(), entry.encryptedKey.size()));
}

// Tells a recipient which certificate, and so which private key, this EncryptedKey is meant for.
// The issuer name precedes the serial number, as the XML Signature schema requires.
void XmlEncCreator::addIssuerAndSerial(xmlNode* keyInfo, const EncryptedKeyInfo& entry)
{
    xmlNode* x509Data = XmlAddChild(keyInfo, "X509Data", XML_NS_DSIG_PREFIX);
    xmlNode* issuerSerial = XmlAddChild(x509Data, "X509IssuerSerial", XML_NS_DSIG_PREFIX);
    std::string issuer;
    DnToXmlString(&entry.issuer, issuer);
    setText(XmlAddChild(issuerSerial, "X509IssuerName", XML_NS_DSIG_PREFIX), issuer);
    std::string serial;
    ASNintegerToXmlString(&entry.serialNumber, serial);
    setText(XmlAddChild(issuerSerial, "X509SerialNumber", XML_NS_DSIG_PREFIX), serial);
}

// Writes what the recipient needs to repeat the ECDH agreement: the derivation parameters, the
// curve and the sender's public point. Empty curve or point values leave out their elements.
void XmlEncCreator::addAgreementMethod(xmlNode* keyInfo, const EncryptedKeyInfo& entry)
{
    xmlNode* agreement = XmlAddChild(keyInfo, "AgreementMethod", XML_NS_ENC_PREFIX);
    setAttr(agreement, "Algorithm", XML_ALGO_ECDH_ES);
    addKeyDerivationMethod(agreement, entry);
    xmlNode* originator = XmlAddChild(agreement, "OriginatorKeyInfo", XML_NS_ENC_PREFIX);
    xmlNode* keyValue = XmlAddChild(originator, "KeyValue", XML_NS_DSIG_PREFIX);
    xmlNode* ecKeyValue = XmlAddChild(keyValue, "ECKeyValue", XML_NS_DSIG11_PREFIX);
    // The urn:oid: prefix is joined directly to the text, so namedCurve has to hold the dotted
    // form of the identifier.
    if (!entry.namedCurve.empty())
        setAttr(XmlAddChild(ecKeyValue, "NamedCurve", XML_NS_DSIG11_PREFIX), "URI", "urn:oid:" + entry.namedCurve);
    if (!entry.ecPublicKey.empty())
        setText(XmlAddChild(ecKeyValue, "PublicKey", XML_NS_DSIG11_PREFIX), entry.ecPublicKey);
}

// Kind 0 writes nothing and kind 3 writes HKDF; other kinds are refused. An exception thrown
// midway leaves a partly built branch, which hangs in the template's tree and is freed along with
// it.
void XmlEncCreator::addKeyDerivationMethod(xmlNode* agreementMethod, const EncryptedKeyInfo& entry)
{
    if (entry.kdf == 0)
        return;
    if (entry.kdf != 3)
        throw MrvApiException(xmlcode::kInvPar, "Niewspierany algorytm KDF");
    xmlNode* kdm = XmlAddChild(agreementMethod, "KeyDerivationMethod", XML_NS_ENC11_PREFIX);
    setAttr(kdm, "Algorithm", XML_ALGO_HKDF);
    xmlNode* params = xmlNewChild(kdm, nullptr, X("HKDFParams"), nullptr);
    if (params == nullptr)
        throw MrvApiException(xmlcode::kMem);
    // The namespace declaration needs an element to sit on, so HKDFParams is created first and
    // moved into the namespace afterwards. Its children receive the same namespace explicitly.
    xmlNs* ns = xmlNewNs(params, X(XML_NS_DSIG_MORE), X("rfc9231"));
    if (ns == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlSetNs(params, ns);
    const char* prfUri = hkdfPrfUri(entry.kdfPrf);
    // Falls back to the length implied by the wrap algorithm when none was recorded. The value is
    // in octets: 32 here is written as 8 * 32 = 256.
    const unsigned keyLength = entry.kdfKeyLength != 0 ? entry.kdfKeyLength : keyWrapLength(entry.keyEncryptionAlgorithm);
    if (prfUri == nullptr || keyLength == 0)
        throw MrvApiException(xmlcode::kInvPar, "Niewspierane parametry HKDF");
    xmlNode* prf = xmlNewChild(params, ns, X("PRF"), nullptr);
    // KeyLength counts bits (as the HKDF parameters define it), not octets.
    xmlNode* length = xmlNewChild(params, ns, X("KeyLength"), X(std::to_string(8 * keyLength).c_str()));
    if (prf == nullptr || length == nullptr)
        throw MrvApiException(xmlcode::kMem);
    setAttr(prf, "Algorithm", prfUri);
}
