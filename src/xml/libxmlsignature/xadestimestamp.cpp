// XAdES time-stamps. The signature time-stamp (the T form): the canonical
// ds:SignatureValue element is digested, a token is asked from the profile's
// time-stamp servers, and xades:SignatureTimeStamp with the canonicalisation
// used (1.3.2) or a HashDataInfo naming the value (1.1.1) and the
// encapsulated token goes into the unsigned signature properties. The
// archive time-stamp (the A form) covers the referenced data and the whole
// signature with its validation data.
#include <libxml/tree.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Base64.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/messagedigests.h"
#include "src/src/net/tsclient.h"
#include "xmlc14transform.h"
#include "xmlctx.h"
#include "xmlmisc.h"
#include "xmlsigcreator.h"

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

std::string base64(const unsigned char* data, std::size_t length)
{
    std::string text(4 * ((length + 2) / 3), '\0');
    const long written = base64_encode_buffer(data, static_cast<long>(length), &text[0]);
    if (written < 0)
        throw MrvApiException(xmlcode::kMem);
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string attributeOf(xmlNode* node, const char* name);

}  // namespace

std::string XmlSigCreator::signatureTimeStampInput(xmlNode* signature, const std::string& method)
{
    ZIRIZ_ASSERT(signature != NULL);
    xmlNode* value = XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG);
    if (value == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    XmlC14DocTransform c14n(XML_TRANSFORM_C14N);
    c14n.exclusive = method == XML_ALGO_EXC_C14N || method == XML_ALGO_EXC_C14N_WC;
    c14n.withComments = method == XML_ALGO_C14N_WC || method == XML_ALGO_EXC_C14N_WC;
    c14n.execute(value);
    if (c14n.getOutputData() == nullptr || c14n.getOutputDataLen() == 0)
        throw MrvApiException(xmlcode::kTransformFailed);
    return std::string(reinterpret_cast<const char*>(c14n.getOutputData()), c14n.getOutputDataLen());
}

void XmlSigCreator::addEtsiTimeStampV132(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature,
                                         LvHashAlgo algo)
{
    ZIRIZ_ASSERT(ctx != NULL && signature != NULL);
    // The stamp canonicalises the value as SignedInfo names it.
    std::string method = XML_ALGO_C14N;
    if (xmlNode* signedInfo = XmlGetChild(signature->children, XML_NODE_SIGNEDINFO, XML_NS_DSIG)) {
        xmlNode* cm = XmlGetChild(signedInfo->children, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG);
        const std::string named = cm != nullptr ? attributeOf(cm, XML_ATTR_ALGORITHM) : std::string();
        if (named == XML_ALGO_C14N_WC || named == XML_ALGO_EXC_C14N || named == XML_ALGO_EXC_C14N_WC)
            method = named;
    }
    const std::string input = signatureTimeStampInput(signature, method);
    MessageDigestCtx d(algo);
    d.init();
    d.step(reinterpret_cast<const unsigned char*>(input.data()), static_cast<unsigned long>(input.size()),
           "signature time-stamp");
    d.finish();
    std::string digest;
    if (d.getHash(digest) != 1 || digest.empty())
        throw ZirizException(std::string("digest of the signature value"), __LINE__);

    TimeStampResponses responses;
    const int rc = getTimeStampToken(ctx, tsaCtx, reinterpret_cast<const unsigned char*>(digest.data()),
                                     static_cast<unsigned>(digest.size()), algo, &responses);
    if (rc != 0)
        throw MrvApiException(rc);
    TimeStampResponse* response = responses.GetTail();
    ZIRIZ_ASSERT(response != NULL);
    MemFile der;
    if (response->timeStampToken.write(&der) <= 0 || der.pBuf == nullptr || der.len <= 0)
        throw MrvApiException(xmlcode::kMem);

    xmlNode* usp = addUnsignedSignatureProperties(xctx, signature);
    xmlNode* stamp = XmlAddChild(usp, XML_NODE_ETSI_SIGNATURETIMESTAMP, XML_NS_ETSI_PREFIX);
    std::string id;
    if (xctx != nullptr)
        xctx->getNewId("SgnTst_", id);
    else
        id = newId("SgnTst_");
    if (xmlSetProp(stamp, X(XML_ATTR_ID), X(id.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* methodNode = XmlAddChild(stamp, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG_PREFIX);
    if (xmlSetProp(methodNode, X(XML_ATTR_ALGORITHM), X(method.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* token = XmlAddChild(stamp, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP, XML_NS_ETSI_PREFIX);
    const std::string text = base64(der.pBuf, static_cast<std::size_t>(der.len));
    xmlNode* t = xmlNewDocTextLen(token->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (t == nullptr || xmlAddChild(token, t) == nullptr) {
        xmlFreeNode(t);
        throw MrvApiException(xmlcode::kMem);
    }
}

namespace {

std::string attributeOf(xmlNode* node, const char* name)
{
    std::string value;
    if (xmlChar* v = xmlGetProp(node, X(name))) {
        value = reinterpret_cast<const char*>(v);
        xmlFree(v);
    }
    return value;
}

bool isEtsi132(xmlNode* node, const char* name) { return XmlCheckNodeName(node, name, XML_NS_ETSI_V132); }

// Whether `node` holds xades:QualifyingProperties of any version as a child.
bool holdsQualifyingProperties(xmlNode* object)
{
    for (xmlNode* c = XmlGetNextElementNode(object->children); c != nullptr; c = XmlGetNextElementNode(c->next))
        if (c->name != nullptr && xmlStrEqual(c->name, X(XML_NODE_ETSI_QUALIFYINGPROPERTIES)))
            return true;
    return false;
}

}  // namespace

void XmlSigCreator::archiveTimeStampInput(xmlNode* signature, std::string& method, const XmlOctetSink& sink,
                                          xmlNode* verified, const std::vector<xmlNode*>* earlier, bool allObjects)
{
    ZIRIZ_ASSERT(signature != NULL);
    ZIRIZ_ASSERT(verified == NULL || earlier != NULL);
    xmlNode* signedInfo = XmlGetChild(signature->children, XML_NODE_SIGNEDINFO, XML_NS_DSIG);
    if (signedInfo == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    xmlNode* cm = XmlGetChild((verified != nullptr ? verified : signedInfo)->children, XML_NODE_CANONICALIZATIONMETHOD,
                              XML_NS_DSIG);
    if (cm == nullptr || xmlHasProp(cm, X(XML_ATTR_ALGORITHM)) == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    method = attributeOf(cm, XML_ATTR_ALGORITHM);

    std::vector<xmlNode*> includes;
    std::vector<std::string> referencedIds;
    for (xmlNode* c = XmlGetNextElementNode(signedInfo->children); c != nullptr; c = XmlGetNextElementNode(c->next)) {
        if (!XmlCheckNodeName(c, XML_NODE_REFERENCE, XML_NS_DSIG))
            continue;
        if (xmlHasProp(c, X(XML_ATTR_URI)) == nullptr)
            throw MrvApiException(xmlcode::kInvMsg);
        const std::string uri = attributeOf(c, XML_ATTR_URI);
        if (uri.size() > 1 && uri[0] == '#')
            referencedIds.push_back(uri.substr(1));
    }
    includes.push_back(signedInfo);
    xmlNode* value = XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG);
    if (value == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    includes.push_back(value);
    if (xmlNode* keyInfo = XmlGetChild(signature->children, XML_NODE_KEYINFO, XML_NS_DSIG))
        includes.push_back(keyInfo);

    xmlNode* qualifying = nullptr;
    xmlNode* qualifyingObject = nullptr;
    for (xmlNode* o = XmlGetNextElementNode(signature->children); o != nullptr && qualifying == nullptr;
         o = XmlGetNextElementNode(o->next)) {
        if (!XmlCheckNodeName(o, XML_NODE_OBJECT, XML_NS_DSIG))
            continue;
        qualifying = XmlGetChild(o->children, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V132);
        if (qualifying != nullptr)
            qualifyingObject = o;
    }
    xmlNode* unsignedProps =
        qualifying != nullptr ? XmlGetChild(qualifying->children, XML_NODE_ETSI_UNSIGNEDPROPERTIES, XML_NS_ETSI_V132)
                              : nullptr;
    xmlNode* usp = unsignedProps != nullptr ? XmlGetChild(unsignedProps->children,
                                                          XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES, XML_NS_ETSI_V132)
                                            : nullptr;
    // Only a 1.3.2 signature with its unsigned properties takes an archive time-stamp.
    if (usp == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    static const char* const kValidationData[] = {
        XML_NODE_ETSI_SIGNATURETIMESTAMP,       XML_NODE_ETSI_COUNTERSIGNATURE,
        XML_NODE_ETSI_COMPLETECERTIFICATEREFS,  XML_NODE_ETSI_COMPLETEREVOCATIONREFS,
        XML_NODE_ETSI_ATTRIBUTECERTIFICATEREFS, XML_NODE_ETSI_ATTRIBUTEREVOCATIONREFS,
        XML_NODE_ETSI_SIGANDREFSTIMESTAMP,      XML_NODE_ETSI_REFSONLYTIMESTAMP,
        XML_NODE_ETSI_CERTIFICATEVALUES,        XML_NODE_ETSI_REVOCATIONVALUES};
    for (xmlNode* c = XmlGetNextElementNode(usp->children); c != nullptr; c = XmlGetNextElementNode(c->next))
        for (const char* name : kValidationData)
            if (isEtsi132(c, name)) {
                includes.push_back(c);
                break;
            }
    for (xmlNode* c = XmlGetNextElementNode(usp->children); c != nullptr; c = XmlGetNextElementNode(c->next)) {
        if (verified == nullptr) {
            if (isEtsi132(c, XML_NODE_ETSI_ARCHIVETIMESTAMP))
                includes.push_back(c);
        } else if (c != verified && std::find(earlier->begin(), earlier->end(), c) != earlier->end()) {
            includes.push_back(c);
        }
    }
    for (xmlNode* o = XmlGetNextElementNode(signature->children); o != nullptr; o = XmlGetNextElementNode(o->next)) {
        if (!XmlCheckNodeName(o, XML_NODE_OBJECT, XML_NS_DSIG) || o == qualifyingObject || holdsQualifyingProperties(o))
            continue;
        const std::string id = attributeOf(o, XML_ATTR_ID);
        bool referenced = false;
        for (const std::string& r : referencedIds)
            referenced = referenced || (!id.empty() && r == id);
        if (!referenced || allObjects)
            includes.push_back(o);
    }

    // Each element's canonical form goes to the sink as it is made: the
    // text of a streamed ds:Object comes from its source block by block and
    // is never held whole.
    for (xmlNode* node : includes) {
        XmlC14DocTransform c14n(XML_TRANSFORM_C14N);
        c14n.exclusive = method == XML_ALGO_EXC_C14N || method == XML_ALGO_EXC_C14N_WC;
        c14n.withComments = method == XML_ALGO_C14N_WC || method == XML_ALGO_EXC_C14N_WC;
        c14n.sink = sink;
        c14n.execute(node);
        if (c14n.sunkLength() == 0)
            throw MrvApiException(xmlcode::kTransformFailed);
    }
}

std::string XmlSigCreator::archiveTimeStampInput(xmlNode* signature, std::string& method, xmlNode* verified,
                                                 const std::vector<xmlNode*>* earlier, bool allObjects)
{
    std::string octets;
    archiveTimeStampInput(signature, method, [&octets](const unsigned char* data, unsigned long length) {
        octets.append(reinterpret_cast<const char*>(data), length);
    }, verified, earlier, allObjects);
    return octets;
}

void XmlSigCreator::archiveTimeStampDigest(xmlNode* signature, std::string& method, MessageDigestCtx& digest,
                                           xmlNode* verified, const std::vector<xmlNode*>* earlier, bool allObjects)
{
    archiveTimeStampInput(signature, method, [&digest](const unsigned char* data, unsigned long length) {
        digest.step(data, length, "archive time-stamp");
    }, verified, earlier, allObjects);
}

void XmlSigCreator::addEtsiArchiveTimeStamp(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature,
                                            LvHashAlgo algo, const MessageDigestCtxList& referenced)
{
    ZIRIZ_ASSERT(ctx != NULL && signature != NULL);
    std::string method;
    MessageDigestCtxList running;
    running.appendCopies(referenced);
    MessageDigestCtx* d = running.getHashCtx(algo);
    ZIRIZ_ASSERT(d != NULL);
    archiveTimeStampDigest(signature, method, *d);
    d->finish();
    std::string digest;
    if (d->getHash(digest) != 1 || digest.empty())
        throw ZirizException(std::string("digest of the archive time-stamp input"), __LINE__);

    TimeStampResponses responses;
    const int rc = getTimeStampToken(ctx, tsaCtx, reinterpret_cast<const unsigned char*>(digest.data()),
                                     static_cast<unsigned>(digest.size()), algo, &responses);
    if (rc > 10)
        throw MrvApiException(rc);
    if (responses.GetCount() != 1) {
        InfoFile::Tag tag("E");
        tag.msgClass = 2;
        const char* text = mrvErrorTextAPI(ctx, 128);
        ctx->report << tag
                    << (std::string("Błąd podczas tworzenia postaci archiwalnej: ") + (text != nullptr ? text : ""));
        throw MrvApiException(156);
    }
    TimeStampResponse* response = responses.GetHead();
    MemFile der;
    if (response->timeStampToken.write(&der) <= 0 || der.pBuf == nullptr || der.len <= 0)
        throw MrvApiException(xmlcode::kMem);

    xmlNode* usp = addUnsignedSignatureProperties(xctx, signature);
    xmlNode* stamp = XmlAddChild(usp, XML_NODE_ETSI_ARCHIVETIMESTAMP, XML_NS_ETSI_PREFIX);
    std::string id;
    if (xctx != nullptr)
        xctx->getNewId("ArchTS_", id);
    else
        id = newId("ArchTS_");
    if (xmlSetProp(stamp, X(XML_ATTR_ID), X(id.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* cm = XmlAddChild(stamp, XML_NODE_CANONICALIZATIONMETHOD, XML_NS_DSIG_PREFIX);
    if (xmlSetProp(cm, X(XML_ATTR_ALGORITHM), X(method.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* token = XmlAddChild(stamp, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP, XML_NS_ETSI_PREFIX);
    const std::string text = base64(der.pBuf, static_cast<std::size_t>(der.len));
    xmlNode* t = xmlNewDocTextLen(token->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (t == nullptr || xmlAddChild(token, t) == nullptr) {
        xmlFreeNode(t);
        throw MrvApiException(xmlcode::kMem);
    }
}

namespace {

// The child of `parent` named `name` in `ns`, made when missing.
xmlNode* childIn(xmlNode* parent, xmlNs* ns, const char* name)
{
    for (xmlNode* c = XmlGetNextElementNode(parent->children); c != nullptr; c = XmlGetNextElementNode(c->next))
        if (c->ns == ns && xmlStrEqual(c->name, X(name)))
            return c;
    xmlNode* made = xmlNewChild(parent, ns, X(name), nullptr);
    if (made == nullptr)
        throw MrvApiException(xmlcode::kMem);
    return made;
}

xmlNode* newChild(xmlNode* parent, xmlNs* ns, const char* name)
{
    xmlNode* made = xmlNewChild(parent, ns, X(name), nullptr);
    if (made == nullptr)
        throw MrvApiException(xmlcode::kMem);
    return made;
}

}  // namespace

void XmlSigCreator::addEtsiTimeStampV111(MRVctx* ctx, MRVctx* tsaCtx, MVxmlCtx* xctx, xmlNode* signature,
                                         LvHashAlgo algo)
{
    ZIRIZ_ASSERT(ctx != NULL && signature != NULL);
    // The qualifying properties: a child or a grandchild of the signature.
    xmlNode* qualifying = nullptr;
    for (xmlNode* c = XmlGetNextElementNode(signature->children); c != nullptr && qualifying == nullptr;
         c = XmlGetNextElementNode(c->next)) {
        if (XmlCheckNodeName(c, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V111))
            qualifying = c;
        else
            qualifying = XmlGetChild(c->children, XML_NODE_ETSI_QUALIFYINGPROPERTIES, XML_NS_ETSI_V111);
    }
    if (qualifying == nullptr || qualifying->ns == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    xmlNode* value = XmlGetChild(signature->children, XML_NODE_SIGNATUREVALUE, XML_NS_DSIG);
    if (value == nullptr)
        throw MrvApiException(xmlcode::kInvMsg);
    std::string valueId = attributeOf(value, XML_ATTR_ID);
    if (valueId.empty()) {
        if (xctx != nullptr)
            xctx->getNewId("SgnVal_", valueId);
        else
            valueId = newId("SgnVal_");
        xmlAttr* attr = xmlSetProp(value, X(XML_ATTR_ID), X(valueId.c_str()));
        if (attr == nullptr)
            throw MrvApiException(xmlcode::kMem);
        // The new Id resolves like one the parser read.
        xmlAddID(nullptr, value->doc, X(valueId.c_str()), attr);
        xmlTreeChanged();
    }
    // The HashDataInfo transform names C14N 1.0, so the digest uses it.
    const std::string input = signatureTimeStampInput(signature);
    MessageDigestCtx d(algo);
    d.init();
    d.step(reinterpret_cast<const unsigned char*>(input.data()), static_cast<unsigned long>(input.size()),
           "signature time-stamp");
    d.finish();
    std::string digest;
    if (d.getHash(digest) != 1 || digest.empty())
        throw ZirizException(std::string("digest of the signature value"), __LINE__);
    TimeStampResponses responses;
    const int rc = getTimeStampToken(ctx, tsaCtx, reinterpret_cast<const unsigned char*>(digest.data()),
                                     static_cast<unsigned>(digest.size()), algo, &responses);
    if (rc != 0)
        throw MrvApiException(rc);
    TimeStampResponse* response = responses.GetTail();
    ZIRIZ_ASSERT(response != NULL);
    MemFile der;
    if (response->timeStampToken.write(&der) <= 0 || der.pBuf == nullptr || der.len <= 0)
        throw MrvApiException(xmlcode::kMem);

    xmlNs* ns = qualifying->ns;
    xmlNode* usp = childIn(childIn(qualifying, ns, XML_NODE_ETSI_UNSIGNEDPROPERTIES), ns,
                           XML_NODE_ETSI_UNSIGNEDSIGNATUREPROPERTIES);
    xmlNode* stamp = newChild(usp, ns, XML_NODE_ETSI_SIGNATURETIMESTAMP);
    std::string id;
    if (xctx != nullptr)
        xctx->getNewId("SigTS_", id);
    else
        id = newId("SigTS_");
    if (xmlSetProp(stamp, X(XML_ATTR_ID), X(id.c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* info = newChild(stamp, ns, XML_NODE_ETSI_HASHDATAINFO);
    if (xmlSetProp(info, X(XML_ATTR_URI), X(("#" + valueId).c_str())) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* transforms = newChild(info, signature->ns, XML_NODE_TRANSFORMS);
    xmlNode* transform = newChild(transforms, signature->ns, XML_NODE_TRANSFORM);
    if (xmlSetProp(transform, X(XML_ATTR_ALGORITHM), X(XML_ALGO_C14N)) == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* token = newChild(stamp, ns, XML_NODE_ETSI_ENCAPSULATEDTIMESTAMP);
    const std::string text = base64(der.pBuf, static_cast<std::size_t>(der.len));
    xmlNode* t = xmlNewDocTextLen(token->doc, X(text.c_str()), static_cast<int>(text.size()));
    if (t == nullptr || xmlAddChild(token, t) == nullptr) {
        xmlFreeNode(t);
        throw MrvApiException(xmlcode::kMem);
    }
}
