// XmlSigParser: the driver over one ds:Signature, its element walk, the
// reading of ds:KeyInfo and the choice of the signing certificate.
#include <cstring>
#include <new>

#include "MemFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xadesparser.h"
#include "xmlmisc.h"
#include "xmlsignature.h"
#include "rsapukey.h"

namespace {

// The three texts below reach the user's report; the first two end in a space because callers
// append the element concerned in brackets.
const char kMalformed[] = "błędny format podpisu XML ";
const char kMalformedKeyInfo[] = "błędny format elementu KeyInfo ";
const char kAmbiguousSigner[] =
    "błędny format podpisu (nie można jednoznacznie wskazać certyfikatu do weryfikacji podpisu)";
// A SignatureValue longer than this is not a signature of any key we read.
constexpr std::size_t kMaxSignatureValue = 32768;
// X509SerialNumber digits read; RFC 5280 serials are at most 20 octets.
constexpr std::size_t kMaxSerialDigits = 128;

// Adds one error entry to the report of the context. A null context drops the entry, so callers
// may pass null and still get the exception code from fail.
void report(MRVctx* ctx, const std::string& detail)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << (std::string("Błąd podczas weryfikacji podpisu: ") + detail);
}

// Never returns, so code after a check that calls it can rely on the checked condition. The report
// entry is written first because the exception carries just the code.
[[noreturn]] void fail(MRVctx* ctx, const std::string& detail, int code)
{
    report(ctx, detail);
    throw MrvApiException(code);
}

// Copies an attribute's value and returns true, also when the value is empty. When the attribute
// is missing, value keeps its former content, so callers must test the result or start from a
// known string.
bool attribute(xmlNode* node, const char* name, std::string& value)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr)
        return false;
    value.assign(reinterpret_cast<const char*>(v));
    // xmlGetProp hands over an allocated copy, which is released here once the string holds its
    // own.
    xmlFree(v);
    return true;
}

// The text content of an element; false when there is none or it is empty.
bool textContent(xmlNode* node, std::string& out)
{
    // libxml2 joins the text of all descendants into a new buffer, so text split by comments or
    // nested elements arrives as one string.
    xmlChar* v = xmlNodeGetContent(node);
    if (v == nullptr)
        return false;
    out.assign(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return !out.empty();
}

// Base64 text to octets; the decoder's failure (140) is raised after the
// report entry.
std::string decodeBase64(MRVctx* ctx, const std::string& text, const std::string& detail)
{
    XmlB64MemoryTransform b64(true);
    try {
        b64.execute(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned long>(text.size()));
    } catch (const MrvApiException&) {
        // Rethrown unchanged so that the decoder's own code, not kInvMsg, travels up to
        // processSignature and becomes its result.
        report(ctx, detail);
        throw;
    }
    return b64.output();
}

// A DER value that fills `der` exactly.
template <class T>
bool readWhole(T& object, const std::string& der)
{
    // The upper bound keeps the casts to long below exact where long has 32 bits; a larger size
    // would turn negative.
    if (der.empty() || der.size() > 0x7fffffffu)
        return false;
    MemFile m(const_cast<char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    // Comparing the octets read with the full size refuses trailing data: an object of 898 octets
    // in a buffer of 900 gives 898 and fails.
    return object.read(&m, static_cast<long>(der.size()), 3) == static_cast<long>(der.size());
}

// Applies the exact-fill rule of readWhole through readDer. For a security token, a false result
// makes processKeyInfoNode try the same octets as a path.
bool readCertificate(SignedCertificate& cert, const std::string& der)
{
    if (der.empty() || der.size() > 0x7fffffffu)
        return false;
    MemFile m(const_cast<char*>(der.data()), static_cast<long>(der.size()), 0, 0);
    return cert.readDer(&m, static_cast<long>(der.size()), 3) == static_cast<long>(der.size());
}

// The first certificate of a DER SEQUENCE OF Certificate (a PKI path).
bool readFirstOfPath(SignedCertificate& cert, const std::string& der)
{
    // Parses the two headers by hand, since just the extent of the first certificate is needed;
    // later certificates of the path are not looked at.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    const std::size_t n = der.size();
    if (n < 2 || p[0] != 0x30)
        return false;
    std::size_t header = 2;
    std::size_t length = p[1];
    // The top bit marks the long form, whose low seven bits count the length octets. For 30 82 05
    // DC, count is 2, length becomes 0x05DC = 1500 and header 4, so the whole value must hold 1504
    // octets.
    if (length & 0x80) {
        const std::size_t count = length & 0x7f;
        // A count of zero is the indefinite form, which DER forbids. More than four length octets
        // are refused, which also keeps the shifts below within 32 bits.
        if (count == 0 || count > 4 || n < 2 + count)
            return false;
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = (length << 8) | p[2 + i];
        header += count;
    }
    // An empty path is refused, and the outer sequence must end exactly where the data ends.
    if (length == 0 || header + length != n)
        return false;
    // The first element: its own header gives its extent.
    const std::string rest = der.substr(header);
    const unsigned char* q = reinterpret_cast<const unsigned char*>(rest.data());
    if (rest.size() < 2 || q[0] != 0x30)
        return false;
    std::size_t h2 = 2;
    std::size_t l2 = q[1];
    if (l2 & 0x80) {
        const std::size_t count = l2 & 0x7f;
        if (count == 0 || count > 4 || rest.size() < 2 + count)
            return false;
        l2 = 0;
        for (std::size_t i = 0; i < count; ++i)
            l2 = (l2 << 8) | q[2 + i];
        h2 += count;
    }
    // Unlike the outer check, this one allows octets to remain, because further certificates may
    // follow the first.
    if (h2 + l2 > rest.size())
        return false;
    // The slice is cut to the header plus content of the first element, because readCertificate
    // refuses input with anything left over.
    return readCertificate(cert, rest.substr(0, h2 + l2));
}

// A decimal X509SerialNumber into the integer; false (left empty) when it is
// not a plain non-negative decimal number of bounded length.
bool readSerial(const std::string& text, ASNinteger& serial)
{
    // White space is trimmed at both ends only; a space or line break between digits fails the
    // digit check below.
    std::size_t b = text.find_first_not_of(" \t\r\n");
    std::size_t e = text.find_last_not_of(" \t\r\n");
    if (b == std::string::npos)
        return false;
    const std::string digits = text.substr(b, e - b + 1);
    // The length is checked before converting, since every digit walks over all octets gathered so
    // far and the work grows with the square of the length.
    if (digits.empty() || digits.size() > kMaxSerialDigits)
        return false;
    std::vector<unsigned char> value;  // big-endian
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        // Each digit multiplies the number by ten and adds itself, working from the last octet to
        // the first. For "256" the octets go 02, then 19 (25), then 25 * 10 + 6 = 256 leaves 00
        // with carry 1, which gives 01 00.
        unsigned carry = static_cast<unsigned>(c - '0');
        for (auto it = value.rbegin(); it != value.rend(); ++it) {
            unsigned v = *it * 10u + carry;
            *it = static_cast<unsigned char>(v & 0xff);
            carry = v >> 8;
        }
        // What is left of the carry becomes a new leading octet. It is at most 9, as 255 * 10 + 9
        // = 2559 shifted right by 8 is 9. Leading zeros of the text leave no carry and so add no
        // octet.
        while (carry != 0) {
            value.insert(value.begin(), static_cast<unsigned char>(carry & 0xff));
            carry >>= 8;
        }
    }
    // Text made of zeros alone has added nothing, yet the integer needs one content octet.
    if (value.empty())
        value.push_back(0);
    return serial.buildNonNegative(value.data(), static_cast<unsigned long>(value.size())) >= 0;
}

// Whether a reference of the signature evaluates XPath or XPointer: an
// xpointer() URI, or an XPath, XPath Filter 2.0 or XSLT transform.
bool usesIdFunctions(xmlNode* signatureNode)
{
    // Runs before the structure of the signature has been checked, so a missing child merely
    // answers false and processSignatureNode reports the error.
    xmlNode* signedInfo = XmlGetNextElementNode(signatureNode->children);
    if (signedInfo == nullptr)
        return false;
    // The walk covers every child element of SignedInfo. The canonicalisation and signature method
    // elements pass through it too and normally match neither test.
    for (xmlNode* ref = XmlGetNextElementNode(signedInfo->children); ref != nullptr;
         ref = XmlGetNextElementNode(ref->next)) {
        std::string uri;
        if (attribute(ref, XML_ATTR_URI, uri) && uri.find("xpointer(") != std::string::npos)
            return true;
        // The XML Signature schema puts Transforms first inside a Reference, so looking at the
        // first child element is enough.
        xmlNode* transforms = XmlGetNextElementNode(ref->children);
        if (transforms == nullptr || !XmlCheckNodeName(transforms, XML_NODE_TRANSFORMS, XML_NS_DSIG))
            continue;
        for (xmlNode* t = XmlGetNextElementNode(transforms->children); t != nullptr;
             t = XmlGetNextElementNode(t->next)) {
            std::string algorithm;
            // The initial value just gives the variable a defined state; type is read after
            // GetTransformType has returned 0. An algorithm it does not recognise is passed over
            // here.
            XmlTransformType type = XML_TRANSFORM_BASE64;
            if (!attribute(t, XML_ATTR_ALGORITHM, algorithm) || XmlTransform::GetTransformType(algorithm, type) != 0)
                continue;
            if (type == XML_TRANSFORM_XPATH || type == XML_TRANSFORM_XPATH_FILTER2 || type == XML_TRANSFORM_XSLT ||
                type == XML_TRANSFORM_XPOINTER)
                return true;
        }
    }
    return false;
}

}  // namespace

// Entry point that turns the parser's exceptions into return codes. A result of 0 means the
// signature was read and a signer was named; it does not mean that the value verifies, because
// chooseSigner also accepts a signer whose key was not confirmed. verifySignatureValue gives that
// verdict.
int XmlSigParser::processSignature(MRVctx* ctx, xmlNode* signatureNode)
{
    if (signatureNode == nullptr)
        return xmlcode::kInvPar;
    signature = signatureNode;
    try {
        // The document's identifier table serves XPath and XPointer only
        // (id()); identifiers of references are compared directly.
        // Registering every identifier of a large document costs more than
        // digesting it, so it is done only for a signature that needs it.
        if (usesIdFunctions(signatureNode))
            XmlAddIDs(root != nullptr ? root : signatureNode, XML_SIGNATURE_IDS);
        processSignatureNode(ctx, signatureNode, documents);
    } catch (const MrvApiException& e) {
        return e.getCode();
    } catch (const std::bad_alloc&) {
        return xmlcode::kMem;
    }
    return 0;
}

// Works in two stages. The first walks the children and notes the nodes of KeyInfo,
// QualifyingProperties and SignedProperties; the second processes SignedInfo, then KeyInfo, then
// canonicalises and picks the signer. Each later step uses what earlier ones stored in members, so
// the order matters.
void XmlSigParser::processSignatureNode(MRVctx* ctx, xmlNode* signatureNode, MVxmlDocs& docs)
{
    ZIRIZ_ASSERT(signatureNode != NULL);
    signature = signatureNode;
    // Without a root set beforehand, the signature element itself bounds the searches for
    // identifiers.
    if (root == nullptr)
        root = signatureNode;
    attribute(signatureNode, XML_ATTR_ID, signatureId);

    // ds:SignedInfo, then ds:SignatureValue.
    xmlNode* child = XmlGetNextElementNode(signatureNode->children);
    if (child == nullptr || !XmlCheckNodeName(child, XML_NODE_SIGNEDINFO, XML_NS_DSIG))
        fail(ctx, std::string(kMalformed) + "(element ds:SignedInfo)", xmlcode::kInvMsg);
    // Kept aside instead of being processed at once, so that the identifiers of KeyInfo and
    // SignedProperties are already known when the references are handled.
    xmlNode* signedInfo = child;
    child = XmlGetNextElementNode(child->next);
    const std::string valueDetail = std::string(kMalformed) + "(element ds:SignatureValue)";
    if (child == nullptr || !XmlCheckNodeName(child, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG))
        fail(ctx, valueDetail, xmlcode::kInvMsg);
    signatureValueNode = child;
    std::string text;
    if (!textContent(child, text))
        fail(ctx, valueDetail, xmlcode::kInvMsg);
    signatureValue = decodeBase64(ctx, text, valueDetail);
    // Decoding may succeed and still give nothing, for instance from white space alone, so the
    // decoded size is checked as well as the text.
    if (signatureValue.empty() || signatureValue.size() > kMaxSignatureValue)
        fail(ctx, valueDetail, xmlcode::kInvMsg);

    // ds:KeyInfo if present, then only ds:Object.
    child = XmlGetNextElementNode(child->next);
    // KeyInfo is accepted solely in this position. A second one, or one placed after an Object,
    // falls into the loop below and is refused as a foreign element.
    if (child != nullptr && XmlCheckNodeName(child, XML_NODE_KEYINFO, XML_NS_DSIG)) {
        keyInfoNode = child;
        child = XmlGetNextElementNode(child->next);
    }
    for (; child != nullptr; child = XmlGetNextElementNode(child->next)) {
        if (!XmlCheckNodeName(child, XML_NODE_OBJECT, XML_NS_DSIG))
            fail(ctx, std::string(kMalformed) + "(element spoza schematu XML Signature)", xmlcode::kInvMsg);
        xmlNode* first = XmlGetNextElementNode(child->children);
        // An Object that is empty or starts with some other element is legal content and is passed
        // over.
        if (first == nullptr)
            continue;
        const bool v132 = XmlCheckNodeName(first, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V132);
        const bool v111 = XmlCheckNodeName(first, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V111);
        if (!v132 && !v111)
            continue;
        // A second set of properties is refused, so there is no doubt about which one the
        // signature uses.
        if (qualifyingPropertiesNode != nullptr)
            fail(ctx, std::string(kMalformed) + "(element etsi:QualifyingProperties)", xmlcode::kInvMsg);
        qualifyingPropertiesNode = first;
        // The namespace is switched before the search below, which looks for SignedProperties
        // under etsiNamespace and would miss the older one otherwise.
        if (v111) {
            xades111 = true;
            etsiNamespace = XML_NS_ETSI_V111;
        }
        // The properties themselves are read by the properties layer, which
        // takes the node from here. The SignedProperties element is fixed
        // now: a reference signs the properties only when it digests this
        // very element.
        for (xmlNode* p = XmlGetNextElementNode(first->children); p != nullptr; p = XmlGetNextElementNode(p->next)) {
            if (XmlCheckNodeName(p, XML_NODE_ETSI_SIGNEDPROPERTIES, etsiNamespace.c_str())) {
                signedPropertiesNode = p;
                attribute(p, XML_ATTR_ID, signedPropertiesId);
                break;
            }
        }
    }

    if (keyInfoNode != nullptr)
        attribute(keyInfoNode, XML_ATTR_ID, keyInfoId);

    processSignedInfoNode(ctx, signedInfo, docs);

    // KeyInfo is optional. Without it nothing is added here to certificates or issuerSerials, and
    // chooseSigner fails if both are empty.
    if (keyInfoNode != nullptr)
        processKeyInfoNode(ctx, root, keyInfoNode, keyInfoId, certificates, crls, issuerSerials, subjectNames);

    // Has to precede chooseSigner, which tests keys against the canonical octets and treats an
    // empty result as nothing to test.
    try {
        canonicaliseSignedInfo();
    } catch (const MrvApiException&) {
        report(ctx, "błąd wykonania transformacji dla elementu ds:SignedInfo");
        throw;
    }

    // XML Signature stores r and s side by side at equal width, while the key classes verify a DER
    // sequence of two integers. A P-256 value of 64 octets thus splits into 32 for r and 32 for s.
    // From here on signatureValue holds the DER form and no longer the octets of the document, so
    // the conversion must run once and before any verification.
    if (scheme == KEY_SCHEME_DSA || scheme == KEY_SCHEME_ECDSA) {
        MemFile der;
        if (!convertPlainSignatureToDsaSignature(reinterpret_cast<const unsigned char*>(signatureValue.data()),
                                                 static_cast<unsigned long>(signatureValue.size()), der))
            fail(ctx, valueDetail, xmlcode::kInvMsg);
        signatureValue.assign(reinterpret_cast<const char*>(der.pBuf), static_cast<std::size_t>(der.len));
    }

    // The signer is chosen by the key that verifies the canonical SignedInfo.
    chooseSigner(ctx);
}

// Appends what it finds to the containers passed in and does not clear them first. Errors leave as
// exceptions, so the returned 0 carries no further information. Entries appended before an error
// stay in the containers.
int XmlSigParser::processKeyInfoNode(MRVctx* ctx, xmlNode* rootNode, xmlNode* keyInfo, std::string& id,
                                     std::vector<std::unique_ptr<SignedCertificate>>& certs,
                                     std::vector<std::unique_ptr<SignedCertRevList>>& revocationLists,
                                     std::vector<std::unique_ptr<IssuerAndSerialNumber>>& serials,
                                     std::vector<std::string>& subjects)
{
    ZIRIZ_ASSERT(keyInfo != NULL);
    attribute(keyInfo, XML_ATTR_ID, id);

    // The token elements, in order.
    std::vector<xmlNode*> tokens;
    // Tokens are collected first and read in a second loop, so direct X509Data elements and those
    // reached through a security token reference share one reading path.
    for (xmlNode* c = XmlGetNextElementNode(keyInfo->children); c != nullptr; c = XmlGetNextElementNode(c->next)) {
        if (XmlCheckNodeName(c, XML_NODE_X509DATA, XML_NS_DSIG)) {
            tokens.push_back(c);
        } else if (XmlCheckNodeName(c, XML_NODE_SECURITYTOKENREFERENCE, XML_NS_WSSE)) {
            xmlNode* first = XmlGetNextElementNode(c->children);
            if (first == nullptr)
                continue;
            if (XmlCheckNodeName(first, XML_NODE_X509DATA, XML_NS_DSIG)) {
                tokens.push_back(first);
                continue;
            }
            std::string uri, valueType;
            // A reference of an unsupported kind is skipped without an error; KeyInfo fails only
            // if no token at all remains after the walk.
            if (!XmlCheckNodeName(first, "Reference", XML_NS_WSSE) || !attribute(first, "URI", uri) || uri.empty() ||
                !attribute(first, "ValueType", valueType) ||
                (valueType != XML_WSSE_X509V3 && valueType != XML_WSSE_X509PKIPATHV1))
                continue;
            xmlNode* token = nullptr;
            findIdNode(rootNode != nullptr ? rootNode : keyInfo, uri.c_str() + 1, &token);
            tokens.push_back(token);
        }
    }
    if (tokens.empty())
        fail(ctx, std::string(kMalformedKeyInfo) + "(elementy inne niż ds:X509Data nie są obsługiwane)",
             xmlcode::kInvMsg);

    for (xmlNode* token : tokens) {
        if (XmlCheckNodeName(token, XML_NODE_X509DATA, XML_NS_DSIG)) {
            // Children are read in document order, and X509Data may repeat or mix the kinds
            // handled here. Elements of other kinds are ignored.
            for (xmlNode* c = XmlGetNextElementNode(token->children); c != nullptr;
                 c = XmlGetNextElementNode(c->next)) {
                std::string text;
                if (XmlCheckNodeName(c, XML_NODE_X509CERTIFICATE, XML_NS_DSIG)) {
                    const std::string detail = std::string(kMalformedKeyInfo) + "(element ds:X509Certificate)";
                    if (!textContent(c, text))
                        fail(ctx, detail, xmlcode::kInvMsg);
                    std::string der = decodeBase64(ctx, text, detail);
                    auto cert = std::make_unique<SignedCertificate>();
                    if (!readCertificate(*cert, der))
                        fail(ctx, "błędny format certyfikatu (element ds:X509Certificate)", xmlcode::kInvMsg);
                    certs.push_back(std::move(cert));
                } else if (XmlCheckNodeName(c, XML_NODE_X509CRL, XML_NS_DSIG)) {
                    const std::string detail = std::string(kMalformedKeyInfo) + "(element ds:X509Crl)";
                    if (!textContent(c, text))
                        fail(ctx, detail, xmlcode::kInvMsg);
                    std::string der = decodeBase64(ctx, text, detail);
                    auto crl = std::make_unique<SignedCertRevList>();
                    if (!readWhole(*crl, der))
                        fail(ctx, "błędny format listy CRL (element ds:X509Crl)", xmlcode::kInvMsg);
                    revocationLists.push_back(std::move(crl));
                } else if (XmlCheckNodeName(c, XML_NODE_X509ISSUERSERIAL, XML_NS_DSIG)) {
                    // The serial number is read here; the issuer's name text is
                    // kept by the properties layer, so the name stays empty.
                    auto entry = std::make_unique<IssuerAndSerialNumber>();
                    for (xmlNode* part = XmlGetNextElementNode(c->children); part != nullptr;
                         part = XmlGetNextElementNode(part->next)) {
                        std::string value;
                        if (XmlCheckNodeName(part, XML_NODE_X509SERIALNUMBER, XML_NS_DSIG) &&
                            textContent(part, value))
                            readSerial(value, entry->serialNumber);
                    }
                    // One entry is added for each X509IssuerSerial element, and chooseSigner later
                    // counts these entries when no certificate settles the signer.
                    serials.push_back(std::move(entry));
                } else if (XmlCheckNodeName(c, XML_NODE_X509SUBJECTNAME, XML_NS_DSIG)) {
                    if (!textContent(c, text))
                        throw MrvApiException(xmlcode::kInvMsg);
                    subjects.push_back(text);
                }
            }
        } else if (XmlCheckNodeName(token, XML_NODE_BINARYSECURITYTOKEN, XML_NS_WSSE)) {
            std::string text;
            const std::string detail = std::string(kMalformedKeyInfo) + "(element wsse:BinarySecurityToken)";
            if (!textContent(token, text))
                fail(ctx, detail, xmlcode::kInvMsg);
            std::string der = decodeBase64(ctx, text, detail);
            auto cert = std::make_unique<SignedCertificate>();
            // The octets decide between the two forms, not the declared ValueType: a single
            // certificate is tried first, then a path. The second attempt gets a fresh object so
            // that nothing of the failed read remains in it.
            if (!readCertificate(*cert, der)) {
                cert = std::make_unique<SignedCertificate>();
                if (!readFirstOfPath(*cert, der))
                    fail(ctx, "błędny format certyfikatu (element wsse:BinarySecurityToken)", xmlcode::kInvMsg);
            }
            certs.push_back(std::move(cert));
        }
    }
    return 0;
}

void XmlSigParser::chooseSigner(MRVctx* ctx)
{
    // KeyInfo's certificates come in no order and may hold the signer's
    // chain and more: the certificate whose key verifies SignatureValue is
    // the signer's; among certificates of one key, the one the signed XAdES
    // signing-certificate property names. Where no key verifies (the
    // properties layer then matches that property), an end-entity
    // certificate of KeyInfo, else the one certificate that issued none of
    // the others, else a lone issuer serial, names the signer.
    std::vector<SignedCertificate*> candidates;
    // The comparison with 1 matters because verifyValueWith returns negative codes for a key of
    // another type or an unsupported algorithm; such certificates are simply no candidates.
    if (!canonicalSignedInfo.empty())
        for (const auto& cert : certificates)
            if (verifyValueWith(*cert) == 1)
                candidates.push_back(cert.get());
    const bool verified = !candidates.empty();
    // With no verifying key, every certificate becomes a candidate and the choice rests on the
    // certificates' roles alone.
    if (!verified)
        for (const auto& cert : certificates)
            candidates.push_back(cert.get());
    SignedCertificate* chosen = nullptr;
    if (verified && candidates.size() > 1 && qualifyingPropertiesNode != nullptr) {
        // Certificates of one key: the one the signed signing-certificate
        // property names.
        XadesProperties properties;
        try {
            XadesPropertiesParser::parse(nullptr, *this, qualifyingPropertiesNode, properties);
        } catch (const MrvApiException&) {
            // Unreadable properties do not stop the choice here; the candidates stay as they are
            // and the end-entity rule below decides.
            properties.hasSigningCertificate = false;
        }
        std::vector<SignedCertificate*> named;
        if (properties.hasSigningCertificate)
            for (SignedCertificate* cert : candidates)
                if (XadesPropertiesParser::namesCertificate(properties.signingCertificate, *cert))
                    named.push_back(cert);
        // No match or several matches leave the candidates unchanged, so the property can narrow
        // the choice but not empty it.
        if (named.size() == 1)
            candidates = named;
    }
    // A key that verified settles the matter, even for a CA certificate. A lone candidate that did
    // not verify goes through the rules below instead.
    if (verified && candidates.size() == 1) {
        chosen = candidates.front();
    } else if (!candidates.empty()) {
        std::vector<SignedCertificate*> endEntities;
        for (SignedCertificate* cert : candidates)
            if (!cert->isCaCrt())
                endEntities.push_back(cert);
        // For an unverified leaf, intermediate and root, just the leaf is no CA and is chosen. Two
        // leaves give no basis for a choice, so the signature is refused.
        if (endEntities.size() > 1)
            fail(ctx, kAmbiguousSigner, xmlcode::kInvMsg);
        if (endEntities.size() == 1) {
            // CA certificates are weighed against each other only when KeyInfo has no issuer
            // serial; if it has one, that entry names the signer below.
            chosen = endEntities.front();
        } else if (issuerSerials.empty()) {
            // Every candidate a CA certificate: the end of the chain is the
            // one that issued none of the others.
            for (SignedCertificate* cert : candidates) {
                bool issuesAnother = false;
                for (const auto& other : certificates)
                    if (other.get() != cert && other->tbsCertificate.issuer == cert->tbsCertificate.subject &&
                        !(other->tbsCertificate.subject == other->tbsCertificate.issuer))
                        issuesAnother = true;
                if (issuesAnother)
                    continue;
                if (chosen != nullptr)
                    fail(ctx, kAmbiguousSigner, xmlcode::kInvMsg);
                chosen = cert;
            }
        }
    }
    signer = std::make_unique<IssuerAndSerialNumber>();
    if (chosen != nullptr) {
        // A plain pointer into certificates, which owns the object. It survives growth of that
        // vector, but not removal of the entry.
        signerCertificate = chosen;
        signerInKeyInfo = true;
        signer->issuer = chosen->tbsCertificate.issuer;
        signer->serialNumber = chosen->tbsCertificate.serialNumber;
        return;
    }
    // The last resort is exactly one issuer serial. It fills signer but gives no certificate, so
    // signerCertificate is not set on this path.
    if (issuerSerials.size() != 1) {
        // The empty entry made above is dropped before the error, so verifySignatureValue sees
        // that no signer was named.
        signer.reset();
        fail(ctx, kAmbiguousSigner, xmlcode::kInvMsg);
    }
    *signer = *issuerSerials.front();
}

// True only for a digest that was finished and equals the expected one. References and
// referenceDigests run in parallel by index, and an index without a digest counts as a mismatch,
// as does a reference marked notDigested.
bool XmlSigParser::referenceMatches(std::size_t i) const
{
    if (i >= references.size() || i >= referenceDigests.size() || references[i].notDigested)
        return false;
    const MessageDigestXml& d = *referenceDigests[i];
    const MessageDigestCtx* ctx = d.digests->getHashCtx(d.algo);
    if (ctx == nullptr || !ctx->isFinished())
        return false;
    std::string computed;
    if (ctx->getHash(computed) != 1)
        return false;
    // The emptiness test keeps an empty digest from matching an empty expected value.
    return !computed.empty() && computed == d.expected;
}

// The xmldsig-more RSA-PSS methods carry no parameters: MGF1 over the
// signature's own hash, a salt as long as that hash, trailer 0xBC. A key
// certificate of either rsaEncryption or id-RSASSA-PSS may sign them.
int XmlSigParser::verifyPssValue(SubPubKeyInfo& key)
{
    if (!key.isRsaKey())
        return -1;
    RSAPublicKey rsa;
    // The key is read in the rsaEncryption form first, then in the id-RSASSA-PSS form.
    if (!key.getRSA(rsa, nullptr) && !key.getRSAPss(rsa, nullptr))
        return -1;
    const int r = rsa.verifySignaturePkcsPss(reinterpret_cast<const unsigned char*>(canonicalSignedInfo.data()),
                                             static_cast<unsigned int>(canonicalSignedInfo.size()), signatureHash,
                                             reinterpret_cast<const unsigned char*>(signatureValue.data()),
                                             static_cast<unsigned int>(signatureValue.size()), LV_MGF_ALGO_MGF1,
                                             signatureHash, -1);
    // The RSA routine reports success as 0, whereas this class uses 1. The result is mapped to the
    // codes of verifyValueWith: 2 becomes -1 and every other value 0.
    if (r == 0)
        return 1;
    if (r == 2)
        return -1;
    return 0;
}

// Returns 1 when references and value verify, 0 when the value does not, -1 without a usable
// certificate or key, -2 for a reference that does not match, -3 when parts are missing and -4 for
// an unsupported algorithm. Callers must compare with 1, since the negative codes are also true in
// a condition.
int XmlSigParser::verifySignatureValue()
{
    // An empty reference list is refused here because the loop below would pass it without
    // checking anything.
    if (signer == nullptr || canonicalSignedInfo.empty() || signatureValue.empty() || references.empty())
        return -3;
    // The signature value covers just the digests listed in SignedInfo, so the signed data is
    // bound to it only if every reference matches.
    for (std::size_t i = 0; i < references.size(); ++i)
        if (!referenceMatches(i))
            return -2;
    if (signerCertificate == nullptr)
        return -1;
    return verifyValueWith(*signerCertificate);
}

// Checks the value against one certificate's key and leaves the references aside, which lets
// chooseSigner try certificate after certificate. It expects DSA and ECDSA values already
// converted to DER.
int XmlSigParser::verifyValueWith(SignedCertificate& certificate)
{
    if (canonicalSignedInfo.empty() || signatureValue.empty())
        return -3;
    SubPubKeyInfo& key = certificate.tbsCertificate.subjectPublicKeyInfo;
    // PSS takes its own path because its parameters are passed to the RSA routine directly instead
    // of through an algorithm identifier.
    if (scheme == KEY_SCHEME_RSA_PSS)
        return verifyPssValue(key);
    AlgorithmIdentifier algorithm;
    bool built = false;
    switch (scheme) {
    case KEY_SCHEME_RSA:
        built = algorithm.buildRsaPkcsV15SignAlgoId(signatureHash);
        break;
    case KEY_SCHEME_DSA:
        // The writer's table holds dsa-with-sha1 only; dsa-with-sha256 is
        // named by its identifier for reading.
        if (signatureHash == LV_HASH_DHF_ALGO_SHA256) {
            ASNobjectId oid;
            built = oid.build("2.16.840.1.101.3.4.3.2") > 0 && algorithm.build(oid, nullptr);
        } else {
            built = algorithm.buildDsaSignAlgoId(signatureHash);
        }
        break;
    case KEY_SCHEME_ECDSA:
        built = algorithm.buildEcdsaSignAlgoId(signatureHash);
        break;
    default:
        return -4;
    }
    if (!built)
        return -4;
    // Compares the type of key with the scheme before verifying; a certificate with another type
    // of key yields -1 and not a failed signature.
    const bool fits = scheme == KEY_SCHEME_RSA ? key.isRsaKey() : scheme == KEY_SCHEME_ECDSA ? key.isEcKey() : key.isDsaKey();
    if (!fits)
        return -1;
    const int r = key.verifySignature(algorithm, reinterpret_cast<const unsigned char*>(canonicalSignedInfo.data()),
                                      static_cast<unsigned long>(canonicalSignedInfo.size()),
                                      reinterpret_cast<const unsigned char*>(signatureValue.data()),
                                      static_cast<unsigned long>(signatureValue.size()));
    if (r == 1)
        return 1;
    // The key's codes are translated, not passed on: its -3 becomes -1, because -3 from this
    // method means missing data. Values not listed here become 0.
    if (r == -3)
        return -1;
    if (r == -4)
        return -4;
    return 0;
}
