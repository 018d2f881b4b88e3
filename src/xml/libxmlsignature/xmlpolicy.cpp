/*
 * Walks a signature policy tree in document order and fills a SignaturePolicyInfo, each process
 * function handing its child elements to the next one down. The walk is positional: a function
 * takes the first child element, checks its name and steps to the next sibling, so order matters
 * as much as presence nearly everywhere. Faults leave by two routes, a returned code or an
 * MrvApiException, and only loadSignaturePolicyFile folds the exception into a code. When
 * ds:Transforms is present, the digest of the transformed document must also match the stated one.
 */
#include "xmlpolicy.h"

#include <string>
#include <vector>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/src/names/conv_xml.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmlmisc.h"
#include "xmlsha1transform.h"
#include "xmlsignature.h"
#include "xmltransform.h"
#include "xmlxpathfiltertransform.h"
#include "xmlxpathtransform.h"

namespace {

// Used both as a return value and as an exception code, so a caller sees the same number by either
// route.
constexpr int kFormat = xmlcode::kInvMsg;

// Both steps accept null and so does named(), so a lookup past a missing element simply fails the
// next name check and needs no null test of its own.
xmlNode* firstElement(xmlNode* node) { return node == nullptr ? nullptr : XmlGetNextElementNode(node->children); }
xmlNode* nextElement(xmlNode* node) { return node == nullptr ? nullptr : XmlGetNextElementNode(node->next); }

// Elements of a policy are matched by local name only.
bool named(xmlNode* node, const char* name) { return node != nullptr && XmlCheckNodeName(node, name, nullptr); }

// The element's text; MrvApiException 89 when it has none.
std::string requiredText(xmlNode* node)
{
    // libxml2 returns an allocated copy, which has to be released on both ways out, before the
    // throw as well. The text is not trimmed here, so content of blanks alone counts as present.
    xmlChar* v = xmlNodeGetContent(node);
    if (v == nullptr || *v == '\0') {
        if (v != nullptr)
            xmlFree(v);
        throw MrvApiException(kFormat);
    }
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

// For " 1.2 \n" the first kept index is 1 and the last is 3, giving a length of 3 - 1 + 1 = 3.
// Text of blanks alone must return early, because substr from npos would throw std::out_of_range.
std::string trimmed(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return std::string();
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// An error entry nested in a second one, then 89.
[[noreturn]] void formatError(MRVctx* ctx, const char* text)
{
    // Without a context there is no report to write to, and the exception alone carries the
    // failure.
    if (ctx != nullptr) {
        InfoFile::Level outer(ctx->report, "E");
        InfoFile::Tag tag("E");
        tag.msgClass = 2;
        ctx->report << tag << text;
    }
    throw MrvApiException(kFormat);
}

// An object identifier element: its Identifier child (or its own text), as
// "urn:oid:" and dotted digits or the dotted digits alone.
bool readObjectIdentifier(xmlNode* element, ASNobjectId& out)
{
    xmlNode* identifier = firstElement(element);
    xmlNode* source = named(identifier, "Identifier") ? identifier : element;
    xmlChar* v = xmlNodeGetContent(source);
    if (v == nullptr)
        return false;
    std::string text = trimmed(reinterpret_cast<const char*>(v));
    xmlFree(v);
    // The prefix is 8 characters long: "urn:oid:1.2.3" becomes "1.2.3". On text shorter than that,
    // compare looks at what is there and reports a difference, so no length check is needed.
    if (text.compare(0, 8, "urn:oid:") == 0)
        text.erase(0, 8);
    // The digits are converted once as a trial, so that out is built only from text that converts.
    if (text.empty() || ASNobjectId::convertOidTextToBin(text.c_str()).empty())
        return false;
    return out.build(text.c_str()) > 0;
}

void readTime(xmlNode* element, ASNgenTime& out) { XmlDateTimeToTime(trimmed(requiredText(element)), out); }

}  // namespace

SignaturePolicyInfo::~SignaturePolicyInfo() = default;

// The policy is read into a local and dropped at the end; the caller learns only the code. The
// tree is freed on every path that follows a successful load.
int loadSignaturePolicyFile(MRVctx* ctx, const char* file)
{
    XmlReader reader;
    int rc = reader.loadXml(file);
    if (rc != 0)
        return rc;
    SignaturePolicyInfo info;
    try {
        rc = loadSignaturePolicy(ctx, reader.getRoot(), info);
    } catch (const MrvApiException& e) {
        rc = e.getCode();
    } catch (...) {
        // Exceptions of other types are not turned into a code; the tree is released first and
        // they travel on.
        reader.freeDoc();
        throw;
    }
    reader.freeDoc();
    return rc;
}

// Pass a fresh info: trust points are appended, not replaced, and fields read before a failure
// stay filled in. Callers have to handle both a non-zero return and an MrvApiException.
int loadSignaturePolicy(MRVctx* ctx, xmlNode* root, SignaturePolicyInfo& info)
{
    if (root == nullptr)
        return kFormat;
    if (!named(root, "SignaturePolicy"))
        formatError(ctx, "Błędny format polityki XML (brak elementu SignaturePolicy)");
    xmlNode* algo = firstElement(root);
    if (!named(algo, "SignPolicyDigestAlg"))
        formatError(ctx, "Błędny format polityki XML (brak elementu SignPolicyDigestAlg)");
    // The attribute value is another allocated copy. It goes into a std::string before being
    // freed, and a missing attribute becomes an empty string, which the check below refuses like
    // an unknown algorithm.
    xmlChar* uri = xmlGetProp(algo, reinterpret_cast<const xmlChar*>("Algorithm"));
    const std::string algorithm = uri != nullptr ? reinterpret_cast<const char*>(uri) : "";
    if (uri != nullptr)
        xmlFree(uri);
    if (algorithm.empty() || !xmlHashToLv(algorithm, &info.hashAlgorithm))
        formatError(ctx, "Błędny format polityki XML (element SignPolicyDigestAlg)");

    xmlNode* next = nextElement(algo);
    bool transformed = false;
    // The element is optional, and unlike the policy's own elements it must be in the XML
    // signature namespace.
    if (next != nullptr && XmlCheckNodeName(next, "Transforms", XML_NS_DSIG) && !named(next, "SignPolicyInfo")) {
        std::size_t count = 0;
        for (xmlNode* t = firstElement(next); t != nullptr; t = nextElement(t))
            ++count;
        if (count != 1)
            formatError(ctx, "Błędny format polityki XML (element ds:Transforms)");
        std::vector<XmlTransformParameter> parameters;
        try {
            // Whatever code the parsing of the transforms raises is replaced by the format error,
            // whereas a failure while running them keeps its own code.
            XmlSignature::processTransforms(ctx, next, parameters, nullptr);
        } catch (const MrvApiException&) {
            formatError(ctx, "Błędny format polityki XML (element ds:Transforms)");
        }
        // Accepts one XPath transform, or one XPath Filter 2.0 with a single subtract filter. The
        // order of the tests matters: the sizes are checked before element 0 of either vector is
        // touched.
        if (parameters.size() != 1 ||
            (parameters[0].type != XML_TRANSFORM_XPATH && parameters[0].type != XML_TRANSFORM_XPATH_FILTER2) ||
            (parameters[0].type == XML_TRANSFORM_XPATH_FILTER2 &&
             (parameters[0].filters.size() != 1 || parameters[0].filters[0].operation != XmlFilter2Step::Subtract)))
            formatError(ctx, "Błędny format polityki XML (element ds:Transforms)");
        try {
            XmlTransforms chain;
            // The canonicalisation has to suit the filter before it: the node set form, given the
            // root's document, follows XPath, and the document form follows Filter 2.0. The hash
            // comes last and uses the algorithm read above.
            if (parameters[0].type == XML_TRANSFORM_XPATH) {
                chain.add(new XmlXPathTransform(next, parameters[0].text));
                chain.add(new XmlC14NodeSetTransform(root->doc));
            } else {
                chain.add(new XmlXPathFilterTransform(next, parameters[0].text));
                chain.add(new XmlC14DocTransform());
            }
            chain.add(new XmlHashMemoryTransform(info.hashAlgorithm));
            chain.execute(root);
            // The digest is copied while the chain still exists, since the chain is destroyed at
            // the end of this block. It is raw octets that may include zeros, hence the explicit
            // length; a null pointer gives an empty string.
            const unsigned char* digest = chain.getOutputData();
            info.computedDigest.assign(reinterpret_cast<const char*>(digest),
                                       digest != nullptr ? chain.getOutputDataLen() : 0);
        } catch (const MrvApiException& e) {
            if (ctx != nullptr) {
                InfoFile::Level outer(ctx->report, "E");
                InfoFile::Tag tag("E");
                tag.msgClass = 2;
                ctx->report << tag << "Błąd wykonania transformacji ds:Transforms";
            }
            throw;
        }
        transformed = true;
        // Steps past ds:Transforms, so that next should be SignPolicyInfo whether or not the
        // optional element was there.
        next = nextElement(next);
    }
    if (!named(next, "SignPolicyInfo"))
        formatError(ctx, "Błędny format polityki XML (brak elementu SignPolicyInfo)");
    int rc = processSignPolicyInfo(next, info);
    if (rc != 0)
        return rc;
    xmlNode* digestNode = nextElement(next);
    if (!named(digestNode, "SignPolicyDigest"))
        formatError(ctx, "Błędny format polityki XML (brak elementu SignPolicyDigest)");
    std::string text;
    try {
        // Base64 text may be wrapped over lines, so white space goes before decoding: "AQID\n
        // BA==" becomes "AQIDBA==" and then the four octets 1, 2, 3, 4. The stored value is
        // binary, like the computed digest it is compared with.
        text = requiredText(digestNode);
        std::string compact;
        XmlB64MemoryTransform::removeWhiteSpaces(reinterpret_cast<const unsigned char*>(text.data()),
                                                 static_cast<unsigned long>(text.size()), compact);
        XmlB64MemoryTransform b64(true);
        b64.execute(reinterpret_cast<const unsigned char*>(compact.data()),
                    static_cast<unsigned long>(compact.size()));
        info.statedDigest = b64.output();
    } catch (const MrvApiException&) {
        if (ctx != nullptr) {
            InfoFile::Level outer(ctx->report, "E");
            InfoFile::Tag tag("E");
            tag.msgClass = 2;
            ctx->report << tag << "Błędny format polityki XML (element SignPolicyDigest)";
        }
        throw;
    }
    // The policy is the one its digest states only when the digest of its
    // transformed document equals it.
    if (transformed && info.computedDigest != info.statedDigest)
        formatError(ctx, "Błędny format polityki XML (element SignPolicyDigest)");
    return 0;
}

// The five children must come in exactly this sequence, and an extra element between them is a
// format error. A wrong or missing element is returned as the code, while an empty text is thrown
// by requiredText.
int processSignPolicyInfo(xmlNode* element, SignaturePolicyInfo& info)
{
    xmlNode* id = firstElement(element);
    if (!named(id, "SignPolicyIdentifier") || !readObjectIdentifier(id, info.policyIdentifier))
        return kFormat;
    xmlNode* date = nextElement(id);
    if (!named(date, "DateOfIssue"))
        return kFormat;
    readTime(date, info.dateOfIssue);
    xmlNode* issuer = nextElement(date);
    if (!named(issuer, "PolicyIssuerName"))
        return kFormat;
    // Names and descriptions are kept with their surrounding blanks, unlike the identifier and the
    // dates, which are trimmed.
    info.policyIssuerName = requiredText(issuer);
    xmlNode* field = nextElement(issuer);
    if (!named(field, "FieldOfApplication"))
        return kFormat;
    info.fieldOfApplication = requiredText(field);
    xmlNode* validation = nextElement(field);
    if (!named(validation, "SignatureValidationPolicy"))
        return kFormat;
    return processSignatureValidationPolicy(validation, info);
}

// All three parts are required, CommitmentRules included, although nothing is read from it.
int processSignatureValidationPolicy(xmlNode* element, SignaturePolicyInfo& info)
{
    xmlNode* period = firstElement(element);
    if (!named(period, "SigningPeriod"))
        return kFormat;
    int rc = processSigningPeriod(period, info);
    if (rc != 0)
        return rc;
    xmlNode* common = nextElement(period);
    if (!named(common, "CommonRules"))
        return kFormat;
    rc = processCommonRules(common, info);
    if (rc != 0)
        return rc;
    xmlNode* commitment = nextElement(common);
    if (!named(commitment, "CommitmentRules"))
        return kFormat;
    return processCommitmentRules(commitment, info);
}

// NotBefore is mandatory and NotAfter may be absent. Each flag is set only after its time was
// read, so an exception from readTime leaves it false.
int processSigningPeriod(xmlNode* element, SignaturePolicyInfo& info)
{
    xmlNode* notBefore = firstElement(element);
    if (!named(notBefore, "NotBefore"))
        return kFormat;
    readTime(notBefore, info.notBefore);
    info.notBeforePresent = true;
    xmlNode* notAfter = nextElement(notBefore);
    if (notAfter == nullptr)
        return 0;
    if (!named(notAfter, "NotAfter"))
        return kFormat;
    readTime(notAfter, info.notAfter);
    info.notAfterPresent = true;
    return 0;
}

// Unlike the stricter levels around it, this one skips elements it does not know. Several trust
// conditions are allowed, and their points collect in the same list.
int processCommonRules(xmlNode* element, SignaturePolicyInfo& info)
{
    for (xmlNode* child = firstElement(element); child != nullptr; child = nextElement(child)) {
        if (!named(child, "SigningCertTrustCondition"))
            continue;
        const int rc = processSigningCertTrustCondition(child, info);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int processSigningCertTrustCondition(xmlNode* element, SignaturePolicyInfo& info)
{
    xmlNode* trees = firstElement(element);
    if (named(trees, "SignerTrustTrees")) {
        const int rc = processSignerTrustTrees(trees, info);
        if (rc != 0)
            return rc;
    }
    // The signer's revocation requirements are not read.
    return 0;
}

// Every child must be a CertificateTrustPoint with TrustPoint as its first element. An element
// without children succeeds and adds nothing.
int processSignerTrustTrees(xmlNode* element, SignaturePolicyInfo& info)
{
    for (xmlNode* child = firstElement(element); child != nullptr; child = nextElement(child)) {
        if (!named(child, "CertificateTrustPoint"))
            return kFormat;
        xmlNode* point = firstElement(child);
        if (!named(point, "TrustPoint"))
            return kFormat;
        const int rc = processTrustPoint(point, info);
        if (rc != 0)
            return rc;
    }
    return 0;
}

int processTrustPoint(xmlNode* element, SignaturePolicyInfo& info)
{
    xmlNode* subject = firstElement(element);
    if (!named(subject, "X509SubjectName"))
        return kFormat;
    xmlChar* v = xmlNodeGetContent(subject);
    const std::string text = v != nullptr ? trimmed(reinterpret_cast<const char*>(v)) : std::string();
    if (v != nullptr)
        xmlFree(v);
    auto dn = std::make_unique<DistinguishedName>();
    try {
        XmlStringToDn(text, *dn);
    } catch (const MrvApiException& e) {
        // Only a format error becomes a return value; any other code keeps travelling as an
        // exception.
        if (e.getCode() != kFormat)
            throw;
        return kFormat;
    }
    // A parsed name without a single component is refused, so no empty name enters the trust
    // points.
    if (dn->GetHeadPosition() == nullptr)
        return kFormat;
    // The list takes ownership and dn is null afterwards. The flag is set together with the entry,
    // so here it becomes true only when the list holds at least one name.
    info.trustPoints.push_back(std::move(dn));
    info.trustPointsPresent = true;
    return 0;
}

int processSignerRevReq(xmlNode* element, SignaturePolicyInfo&)
{
    (void)named(firstElement(element), "EndRevReq");
    return kFormat;
}

int processEnuRevReq(xmlNode*, SignaturePolicyInfo&) { return kFormat; }

// The caller has already checked that the element is in its place; its content does not affect the
// result.
int processCommitmentRules(xmlNode*, SignaturePolicyInfo&) { return 0; }
