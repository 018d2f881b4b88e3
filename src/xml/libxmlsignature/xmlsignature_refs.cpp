// Reading ds:Reference and ds:Transforms, and building the transform chains
// that digest same-document and detached references.
#include <libxml/uri.h>
#include <strings.h>

#include <cstring>
#include <stdexcept>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/misc/messagedigests.h"
#include "xmlb64transform.h"
#include "xmlc14transform.h"
#include "xmlmisc.h"
#include "xmlnodesettransform.h"
#include "xmlsha1transform.h"
#include "xmlsignature.h"
#include "xmlxpathfiltertransform.h"
#include "xmlxpathtransform.h"
#include "xmlxslttransform.h"

namespace {

const char kMalformed[] = "błędny format podpisu XML ";
const char kNotImplemented[] = "funkcjonalność niezaimplementowana ";
const char kRunFailed[] = "błąd wykonania transformacji dla elementu wskazanego w ds:Reference";

// Reached with a null ctx when checkManifest reads the references of a manifest; nothing is
// written then.
void report(MRVctx* ctx, const std::string& detail)
{
    if (ctx == nullptr)
        return;
    InfoFile::Tag tag("E");
    tag.msgClass = 2;
    ctx->report << tag << (std::string("Błąd podczas weryfikacji podpisu: ") + detail);
}

// Being noreturn, it lets classifyReferenceUri end in a call to it without a return value.
[[noreturn]] void fail(MRVctx* ctx, const std::string& detail, int code)
{
    report(ctx, detail);
    throw MrvApiException(code);
}

// On false the output keeps its old content. processReference uses this for the optional Type,
// which simply stays empty when absent.
bool attribute(xmlNode* node, const char* name, std::string& value)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (v == nullptr)
        return false;
    value.assign(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return true;
}

bool isCanonicalisation(XmlTransformType t) { return xmlIsC14n(t); }

bool isExclusive(XmlTransformType t) { return t == XML_TRANSFORM_EXC_C14N || t == XML_TRANSFORM_EXC_C14N_WC; }

// Counts enveloped-signature as a filter, unlike hasNodeSetFilter below, which looks for the XPath
// kinds alone. processTransforms needs both views.
bool isNodeSetFilter(XmlTransformType t)
{
    return t == XML_TRANSFORM_ENVELOPED || t == XML_TRANSFORM_XPATH || t == XML_TRANSFORM_XPATH_FILTER2;
}

bool hasNodeSetFilter(const std::vector<XmlTransformParameter>& parameters)
{
    for (const XmlTransformParameter& p : parameters)
        if (p.type == XML_TRANSFORM_XPATH || p.type == XML_TRANSFORM_XPATH_FILTER2)
            return true;
    return false;
}

// Whether the chain needs node sets carried between transforms: more than
// one node-set transform, or XPath Filter 2.0 at all.
bool needsNodeSetPipeline(const std::vector<XmlTransformParameter>& parameters)
{
    // A list of XPath and C14N counts one filter and takes the simple path. Enveloped-signature
    // followed by XPath counts two and needs the pipeline. A single XPath Filter 2.0 needs it at
    // once.
    int filters = 0;
    for (const XmlTransformParameter& p : parameters) {
        if (p.type == XML_TRANSFORM_XPATH_FILTER2)
            return true;
        if (isNodeSetFilter(p.type))
            ++filters;
    }
    return filters > 1;
}

// The shortcut for the enveloped form written as XPath holds only where "ds"
// means the signature namespace (or is not declared at all).
bool dsMeansSignature(xmlNode* node)
{
    // xmlSearchNs climbs through the ancestors, so a declaration of "ds" on the root is found as
    // well. If "ds" is bound to some other namespace there, the expression has to be evaluated as
    // written.
    xmlNs* ns = xmlSearchNs(node->doc, node, reinterpret_cast<const xmlChar*>(XML_NS_DSIG_PREFIX));
    return ns == nullptr || (ns->href != nullptr && std::strcmp(reinterpret_cast<const char*>(ns->href), XML_NS_DSIG) == 0);
}

bool needsDsBinding(xmlNode* transformsNode)
{
    // True when ds:Transforms has no prefix of its own, as in a signature written with a default
    // namespace. An expression using "ds:" could then have no binding in the document, so the
    // callers register one.
    return transformsNode != nullptr && (transformsNode->ns == nullptr || transformsNode->ns->prefix == nullptr);
}

// Makes the canonicalisation of a subtree from the parameters of a transform; null gives inclusive
// C14N 1.0. Comments are not decided here, so a caller that may keep them sets withComments
// itself.
XmlC14DocTransform* subtreeCanonicalisation(const XmlTransformParameter* p)
{
    auto* c = new XmlC14DocTransform(XML_TRANSFORM_C14N);
    if (p != nullptr && isExclusive(p->type)) {
        c->exclusive = true;
        c->prefixes = p->prefixes;
    }
    c->version11 = p != nullptr && xmlC14n11(p->type);
    return c;
}

}  // namespace

// Reads one ds:Reference: an optional ds:Transforms, then ds:DigestMethod and ds:DigestValue, and
// nothing after them. Both the signature's own references and those of a manifest come through
// here. The transforms are only located, not interpreted, and *transforms is written only if the
// element exists, so the caller must preset it to null. digest receives decoded bytes, not base64
// text.
void XmlSignature::processReference(MRVctx* ctx, xmlNode* reference, LvHashAlgo& algo, xmlNode** transforms,
                                    std::string& uri, std::string& type, std::string& digest)
{
    ZIRIZ_ASSERT(reference != NULL);
    xmlNode* child = XmlGetNextElementNode(reference->children);
    if (child == nullptr)
        fail(ctx, std::string(kMalformed) + "(element ds:Transforms)", xmlcode::kInvMsg);
    if (XmlCheckNodeName(child, XML_NODE_TRANSFORMS, XML_NS_DSIG)) {
        if (transforms != nullptr)
            *transforms = child;
        child = XmlGetNextElementNode(child->next);
    }
    if (child == nullptr || !XmlCheckNodeName(child, XML_NODE_DIGESTMETHOD, XML_NS_DSIG))
        fail(ctx, std::string(kMalformed) + "(element ds:DigestMethod)", xmlcode::kInvMsg);
    std::string method;
    if (!attribute(child, XML_ATTR_ALGORITHM, method))
        fail(ctx, std::string(kMalformed) + "(element ds:DigestMethod atrybut Algorithm)", xmlcode::kInvMsg);
    // A hash this program does not know is told apart from a malformed message: the code is
    // kNotImpl, not kInvMsg.
    if (!xmlHashToLv(method, &algo))
        fail(ctx, std::string(kNotImplemented) + "(element ds:DigestMethod atrybut Algorithm)", xmlcode::kNotImpl);
    xmlNode* value = XmlGetNextElementNode(child->next);
    if (value == nullptr || !XmlCheckNodeName(value, XML_NODE_DIGESTVALUE, XML_NS_DSIG))
        fail(ctx, std::string(kMalformed) + "(element ds:DigestValue)", xmlcode::kInvMsg);
    if (XmlGetNextElementNode(value->next) != nullptr)
        fail(ctx, std::string(kMalformed) + "(element spoza schematu XML Signature)", xmlcode::kInvMsg);
    // Only a missing URI is refused. An empty one is valid and means the whole document.
    if (!attribute(reference, XML_ATTR_URI, uri))
        fail(ctx, std::string(kMalformed) + "(element ds:Reference atrybut URI)", xmlcode::kInvMsg);
    // The result is ignored on purpose, since Type is optional.
    attribute(reference, XML_ATTR_TYPE, type);
    xmlChar* text = xmlNodeGetContent(value);
    if (text == nullptr)
        fail(ctx, std::string(kMalformed) + "(element ds:DigestValue)", xmlcode::kInvMsg);
    XmlB64MemoryTransform b64(true);
    try {
        // Decoding may throw, and text comes from libxml2 and has no owner object. It is therefore
        // freed in the handler as well as on the normal path, and the decoder's exception goes on
        // with its own code.
        b64.execute(text, static_cast<unsigned long>(std::strlen(reinterpret_cast<const char*>(text))));
    } catch (const MrvApiException&) {
        xmlFree(text);
        report(ctx, std::string(kMalformed) + "(element ds:DigestValue)");
        throw;
    }
    xmlFree(text);
    digest = b64.output();
}

// Sorts a URI into 0 for the whole document, 1 for a fragment of it and 2 for detached data, and
// puts what is to be looked up into target. An empty URI gives 0 with an empty target, "#Doc1"
// gives 1 with "Doc1", and "data.txt" gives 2 with "data.txt". What fits none of these throws.
int XmlSignature::classifyReferenceUri(MRVctx* ctx, const std::string& uri, const std::vector<std::string>& suppliedUris,
                                       std::string& target)
{
    target.clear();
    if (uri.empty())
        return 0;
    xmlURI* parsed = xmlParseURI(uri.c_str());
    // Text that is not a valid URI is taken as a plain name. A name with a space, such as "my
    // file.txt", ends up here and is used unchanged.
    if (parsed == nullptr) {
        target = uri;
        return 2;
    }
    // The parts are copied into strings because xmlFreeURI releases them before they are used.
    const std::string scheme = parsed->scheme != nullptr ? parsed->scheme : "";
    const std::string path = parsed->path != nullptr ? parsed->path : "";
    const bool hasFragment = parsed->fragment != nullptr;
    xmlFreeURI(parsed);
    if (!scheme.empty()) {
        // Comes before the tests on the scheme, so a caller can supply a digest for a URI, say an
        // http one, that would be refused otherwise. The match is on the exact text.
        for (const std::string& supplied : suppliedUris) {
            if (supplied == uri) {
                target = uri;
                return 2;
            }
        }
        if (scheme.size() >= 4 && strncasecmp(scheme.c_str(), "file", 4) == 0) {
            if (path.empty())
                fail(ctx, std::string(kMalformed) + "(element ds:Reference)", xmlcode::kInvMsg);
            if (hasFragment)
                fail(ctx, std::string(kNotImplemented) + "(element ds:Reference atrybut URI)", xmlcode::kNotImpl);
            target = path;
            return 2;
        }
        // If the caller did supply digests and none fits, the signature is reported as lacking the
        // expected reference; without any, the scheme is merely unsupported.
        if (!suppliedUris.empty())
            fail(ctx, "brak oczekiwanej referencji w podpisie (element ds:Reference)", xmlcode::kInvMsg);
        fail(ctx, std::string(kNotImplemented) + "(element ds:Reference atrybut URI)", xmlcode::kNotImpl);
    }
    std::size_t hash = uri.find('#');
    if (hash != std::string::npos) {
        // The fragment as written: libxml2 would unescape it.
        target = uri.substr(hash + 1);
        return 1;
    }
    if (!path.empty()) {
        // This is the path as libxml2 parsed it, with escapes resolved: "a%20b.txt" becomes "a
        // b.txt", which is the form a document's name has to match.
        target = path;
        return 2;
    }
    fail(ctx, std::string(kNotImplemented) + "(element ds:Reference atrybut URI)", xmlcode::kNotImpl);
}

// Turns ds:Transforms into a list that buildSameDocumentChain or processDetachedReference can
// follow. Pass an empty list, as entries are appended to it. Enveloped-signature followed by
// exclusive C14N gives a list with just the C14N and *enveloped true; enveloped-signature, XPath
// and C14N gives all three in that order, also with the flag true.
void XmlSignature::processTransforms(MRVctx* ctx, xmlNode* transforms, std::vector<XmlTransformParameter>& parameters,
                                     bool* enveloped)
{
    ZIRIZ_ASSERT(transforms != NULL);
    // Reset first, so the caller sees false when no enveloped transform follows.
    if (enveloped != nullptr)
        *enveloped = false;
    xmlNode* child = XmlGetNextElementNode(transforms->children);
    // A ds:Transforms element without children is malformed; having no transforms is expressed by
    // leaving the element out.
    if (child == nullptr)
        fail(ctx, std::string(kMalformed) + "(element ds:Transform)", xmlcode::kInvMsg);
    const std::string unsupported = std::string(kNotImplemented) + "(nieobsługiwana transformacja w elemencie ds:Transform)";
    // Remembers an enveloped transform that is not in the list, in case an XPath filter follows
    // and it has to be put back in front.
    bool envelopedFirst = false;
    for (; child != nullptr; child = XmlGetNextElementNode(child->next)) {
        if (!XmlCheckNodeName(child, XML_NODE_TRANSFORM, XML_NS_DSIG))
            fail(ctx, std::string(kMalformed) + "(element ds:Transform)", xmlcode::kInvMsg);
        std::string algorithm;
        if (!attribute(child, XML_ATTR_ALGORITHM, algorithm))
            fail(ctx, std::string(kMalformed) + "(element ds:Transform atrybut Algorithm)", xmlcode::kInvMsg);
        XmlTransformParameter p;
        if (XmlTransform::GetTransformType(algorithm, p.type) != 0)
            fail(ctx, unsupported, xmlcode::kNotImpl);
        try {
            XmlTransform::GetTransformParameters(ctx, child, p);
        } catch (const MrvApiException& e) {
            // The report text follows the code of the exception. Other codes pass on without an
            // entry of their own.
            if (e.getCode() == xmlcode::kInvMsg)
                report(ctx, std::string(kMalformed) + "(element ds:Transform)");
            else if (e.getCode() == xmlcode::kNotImpl)
                report(ctx, unsupported);
            throw;
        }
        // Enveloped-signature, XPath and XPath Filter 2.0 each take the node
        // set before them: they stay in the list in their order, while a
        // canonicalisation before them (octets parsed back into the same
        // nodes) drops out. Enveloped-signature alone, before any of them,
        // is carried by the flag.
        if (p.type == XML_TRANSFORM_ENVELOPED) {
            // After an XPath filter the position matters, because the filter may look at the
            // signature that this transform removes, so it is kept as an entry.
            if (hasNodeSetFilter(parameters)) {
                parameters.push_back(std::move(p));
            } else {
                // Whatever stood before is dropped and the flag alone stands for the transform;
                // the caller answers it by switching to the whole-document form.
                parameters.clear();
                envelopedFirst = true;
            }
            if (enveloped != nullptr)
                *enveloped = true;
        } else if (p.type == XML_TRANSFORM_XPATH || p.type == XML_TRANSFORM_XPATH_FILTER2) {
            // Rebuilds the list so that only filters precede the new one. For enveloped-signature,
            // XPath, XPath the first XPath yields enveloped and XPath, and the second keeps both
            // and adds itself, giving three entries.
            std::vector<XmlTransformParameter> kept;
            if (envelopedFirst) {
                XmlTransformParameter e;
                e.type = XML_TRANSFORM_ENVELOPED;
                kept.push_back(std::move(e));
                // Cleared once the entry exists, or the next filter would put a second enveloped
                // entry in front.
                envelopedFirst = false;
            }
            for (XmlTransformParameter& q : parameters)
                if (isNodeSetFilter(q.type))
                    kept.push_back(std::move(q));
            kept.push_back(std::move(p));
            parameters = std::move(kept);
        } else {
            parameters.push_back(std::move(p));
        }
    }
}

// Translates the transform list into executable steps and sets *start to the node the chain is to
// run on. Nothing is run here. There are three routes: no transforms at all, several node-set
// filters, which share a pipeline, and a simple list handled step by step. On each of them the
// chain has to end in octets that can be digested; combinations that cannot are refused with
// kTransformFailed.
void XmlSignature::buildSameDocumentChain(xmlNode* root, xmlNode* signature, xmlNode* transformsNode, int uriType,
                                          const std::string& target,
                                          const std::vector<XmlTransformParameter>& parameters, XmlTransforms& chain,
                                          xmlNode** start)
{
    ZIRIZ_ASSERT(root != NULL && signature != NULL && start != NULL);
    // For a fragment the start is the element with that identifier. For the whole document it is
    // the signature, the node that has to be left out.
    if (uriType == 1)
        findIdNode(root, target.c_str(), start);
    else
        *start = signature;
    // Canonicalises the document around the signature: with inside false, visibility names what is
    // left out instead of what is kept. Each call makes a new transform that the caller adds to
    // the chain.
    auto wholeWithoutSignature = [&]() {
        auto* c = new XmlC14DocTransform();
        c->inside = false;
        c->keepProcessingInstructions = true;
        c->visibility.push_back(signature);
        return c;
    };
    auto refuse = [] { throw MrvApiException(xmlcode::kTransformFailed); };
    // An empty URI and a bare name leave comments out whatever follows; an
    // xpointer() fragment keeps them for a canonicalisation with comments.
    const bool xpointerFragment = target.compare(0, 9, "xpointer(") == 0;
    // With the URI "#Doc1" a canonicalisation with comments still drops them; with
    // "#xpointer(id('Doc1'))" it keeps them.
    auto comments = [&](XmlTransformType t) {
        return xpointerFragment && xmlC14nWithComments(t);
    };
    // A digest needs octets even if no transform is named, so a canonicalisation is supplied. This
    // is also the route of a lone enveloped-signature, which reaches here as an empty list with
    // uriType 0.
    if (parameters.empty()) {
        chain.add(uriType == 1 ? new XmlC14DocTransform() : wholeWithoutSignature());
        return;
    }
    if (needsNodeSetPipeline(parameters)) {
        ZIRIZ_ASSERT(transformsNode != NULL);
        // The node-set transforms in their order, then at most one
        // canonicalisation (inclusive C14N 1.0 when none is named).
        auto* pipeline = new XmlNodeSetPipeline(signature->doc, uriType == 1 ? *start : nullptr, signature);
        chain.add(pipeline);
        if (needsDsBinding(transformsNode))
            pipeline->registerNamespace(XML_NS_DSIG_PREFIX, XML_NS_DSIG);
        std::size_t i = 0;
        // Stops at the first entry that is not a filter; i then tells how many the pipeline has
        // taken.
        for (; i < parameters.size() && isNodeSetFilter(parameters[i].type); ++i)
            pipeline->add(parameters[i]);
        auto* c = new XmlC14NodeSetTransform(signature->doc);
        chain.add(c);
        if (i < parameters.size()) {
            const XmlTransformParameter& p = parameters[i];
            // What is left may be one canonicalisation at the very end. For enveloped, XPath,
            // C14N, i is 2 and i + 1 equals the size 3, which passes. With base64 added after the
            // C14N the size is 4 and the chain is refused.
            if (!isCanonicalisation(p.type) || i + 1 != parameters.size())
                refuse();
            c->exclusive = isExclusive(p.type);
            c->prefixes = p.prefixes;
            c->version11 = xmlC14n11(p.type);
        }
        return;
    }
    // Tracks what the last step hands on, so the next one can tell whether it gets octets or
    // nodes. OUT_C14N is octets too, kept apart because it came from a canonicalisation.
    enum { OUT_NONE, OUT_OCTETS, OUT_C14N, OUT_NODE, OUT_NODESET } out = OUT_NONE;
    // The canonicalisation standing in for the enveloped XPath: a
    // canonicalisation right after it chooses its kind.
    XmlC14DocTransform* shortcut = nullptr;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const XmlTransformParameter& p = parameters[i];
        const bool first = i == 0;
        switch (p.type) {
        case XML_TRANSFORM_BASE64:
            // As the first step, base64 works on the text content of the start node, which another
            // transform first brings into memory. Later it needs octets, so it may follow a
            // canonicalisation or another base64 but not a node set.
            if (first) {
                chain.add(new XmlNodeContToMemTransform());
            } else if (out != OUT_OCTETS && out != OUT_C14N) {
                refuse();
            }
            chain.add(new XmlB64MemoryTransform(true));
            out = OUT_OCTETS;
            break;
        case XML_TRANSFORM_XPATH:
            if (!first)
                refuse();
            // The shortcut replaces evaluating the expression by a canonicalisation that leaves
            // the signatures out. It holds only for the exact known text, a whole-document
            // reference and the right meaning of "ds"; otherwise the expression is evaluated node
            // by node in the branch below.
            if (p.text == XML_ENVELOPED_XPATH && uriType == 0 && transformsNode != nullptr &&
                dsMeansSignature(p.node != nullptr ? p.node : transformsNode)) {
                // Every signature of the document is left out, at any depth,
                // as the creator leaves them out.
                std::vector<xmlNode*> signatures;
                XmlReader::findNodes(root, "xmlns(ds=http://www.w3.org/2000/09/xmldsig#) xpointer(//ds:Signature)",
                                     signatures);
                auto* c = wholeWithoutSignature();
                // If the search finds none, the list falls back to this signature, so the one
                // being checked is left out in either case.
                c->visibility = signatures.empty() ? std::vector<xmlNode*>{signature} : signatures;
                chain.add(c);
                *start = signature;
                shortcut = c;
                out = OUT_C14N;
            } else {
                ZIRIZ_ASSERT(transformsNode != NULL);
                auto* x = new XmlXPathTransform(p.node != nullptr ? p.node : transformsNode, p.text);
                if (needsDsBinding(transformsNode))
                    x->registerNamespace(XML_NS_DSIG_PREFIX, XML_NS_DSIG);
                // A fragment reference limits the filter to its element, while for the whole
                // document no limit is set.
                if (uriType == 1)
                    x->setSubtree(*start);
                chain.add(x);
                out = OUT_NODESET;
            }
            break;
        case XML_TRANSFORM_XPATH_FILTER2: {
            if (!first)
                refuse();
            ZIRIZ_ASSERT(transformsNode != NULL);
            auto* f = new XmlXPathFilterTransform(p.node != nullptr ? p.node : transformsNode, p.text);
            if (needsDsBinding(transformsNode))
                f->registerNamespace(XML_NS_DSIG_PREFIX, XML_NS_DSIG);
            chain.add(f);
            out = OUT_NODE;
            break;
        }
        case XML_TRANSFORM_C14N:
        case XML_TRANSFORM_C14N_WC:
        case XML_TRANSFORM_EXC_C14N:
        case XML_TRANSFORM_EXC_C14N_WC:
        case XML_TRANSFORM_C14N11:
        case XML_TRANSFORM_C14N11_WC:
            if (first) {
                XmlC14DocTransform* c = nullptr;
                if (uriType == 1) {
                    // The subtree form works on the start element alone; the whole-document form
                    // below needs the same settings but must also leave the signature out.
                    c = subtreeCanonicalisation(&p);
                } else {
                    c = wholeWithoutSignature();
                    if (isExclusive(p.type)) {
                        c->exclusive = true;
                        c->prefixes = p.prefixes;
                    }
                    c->version11 = xmlC14n11(p.type);
                }
                // Set for both forms, since neither helper decides about comments.
                c->withComments = comments(p.type);
                chain.add(c);
            } else if (out == OUT_NODE) {
                chain.add(subtreeCanonicalisation(&p));
            } else if (out == OUT_NODESET) {
                // After an XPath filter the input is a set of nodes, not a subtree, so it takes
                // the canonicalisation that accepts such a set.
                auto* c = new XmlC14NodeSetTransform(transformsNode->doc);
                if (isExclusive(p.type)) {
                    c->exclusive = true;
                    c->prefixes = p.prefixes;
                }
                c->version11 = xmlC14n11(p.type);
                // No second transform is added: the one already in the chain is switched to the
                // kind named here. The enveloped XPath followed by exclusive C14N is thus a single
                // exclusive canonicalisation.
                chain.add(c);
            } else if (shortcut != nullptr) {
                // The node set of the XPath (no comments) in this kind.
                shortcut->exclusive = isExclusive(p.type);
                shortcut->version11 = xmlC14n11(p.type);
                shortcut->prefixes = p.prefixes;
            } else if (out != OUT_C14N) {
                refuse();
            }
            shortcut = nullptr;
            out = OUT_C14N;
            break;
        // An XSLT transform ends up here: it is supported for detached data only.
        default:
            refuse();
        }
    }
    // A node set cannot be digested, so a list that ends with the XPath filter gets inclusive C14N
    // 1.0 as its last step.
    if (out == OUT_NODESET)
        chain.add(new XmlC14NodeSetTransform(transformsNode->doc));
    else if (out == OUT_NODE)
        chain.add(new XmlC14DocTransform());
    else if (out == OUT_NONE)
        refuse();
}

// Runs the transforms on a detached document and feeds the result to both digest lists. It only
// steps them: the caller initialises them beforehand and finishes them afterwards. chain comes in
// empty and receives the steps.
void XmlSignature::processDetachedReference(MRVctx* ctx, MVxmlDoc* doc, MessageDigestCtxList* referenceDigests,
                                            MessageDigestCtxList* combinedDigests,
                                            const std::vector<XmlTransformParameter>& parameters, XmlTransforms* chain)
{
    ZIRIZ_ASSERT(doc != NULL && chain != NULL);
    bool afterXslt = false;
    if (parameters.empty()) {
        // With no transforms the raw data is hashed. The digest lists go into the transform
        // itself, which is why this branch returns before the common feeding at the end; going on
        // would involve them a second time.
        chain->add(new XmlHashFileTransform(static_cast<LvHashAlgo>(0), referenceDigests, combinedDigests, false));
        try {
            chain->execute(doc);
        } catch (const MrvApiException&) {
            report(ctx, kRunFailed);
            throw;
        }
        return;
    }
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const XmlTransformParameter& p = parameters[i];
        // The first step reads from the document, so it has to be a file transform: a
        // canonicalisation or an XSLT. Any other kind adds nothing at this position, and if the
        // chain is still empty after the loop it is refused.
        if (i == 0) {
            if (isCanonicalisation(p.type)) {
                auto* c = new XmlC14FileTransform(xmlC14nWithComments(p.type), isExclusive(p.type));
                c->version11 = xmlC14n11(p.type);
                chain->add(c);
            } else if (p.type == XML_TRANSFORM_XSLT) {
                // An XSLT entry without a stylesheet cannot be run, so it fails before anything is
                // added.
                if (!p.stylesheet)
                    throw MrvApiException(xmlcode::kTransformFailed);
                chain->add(new XmlXsltFileTransform(p.stylesheet));
                afterXslt = true;
            }
            continue;
        }
        // XSLT is accepted as the first step only.
        if (p.type == XML_TRANSFORM_XSLT)
            throw MrvApiException(xmlcode::kTransformFailed);
        if (isCanonicalisation(p.type)) {
            // A later canonicalisation is accepted only directly on the result of an XSLT. XSLT
            // then C14N passes, while C14N then C14N is refused at the second.
            if (!afterXslt)
                throw MrvApiException(xmlcode::kTransformFailed);
            auto* c = new XmlC14DocTransform(XML_TRANSFORM_C14N);
            c->withComments = xmlC14nWithComments(p.type);
            c->exclusive = isExclusive(p.type);
            c->version11 = xmlC14n11(p.type);
            chain->add(c);
            // The XSLT result has now become octets. While the flag is still set after the loop,
            // as for a lone XSLT, the chain is refused.
            afterXslt = false;
        }
    }
    // A chain that gives no octets would digest nothing: refused.
    if (chain->empty() || afterXslt)
        throw MrvApiException(xmlcode::kTransformFailed);
    try {
        chain->execute(doc);
    } catch (const MrvApiException&) {
        report(ctx, kRunFailed);
        throw;
    }
    const unsigned char* data = chain->getOutputData();
    unsigned long length = chain->getOutputDataLen();
    // An empty result is treated as a failed transform, just as for same-document references, so
    // the digest of zero octets is never taken here.
    if (data == nullptr || length == 0)
        throw MrvApiException(xmlcode::kTransformFailed);
    if (referenceDigests != nullptr)
        referenceDigests->step(data, length, "detached");
    // The caller passes null when no combined algorithm was requested, hence the test.
    if (combinedDigests != nullptr)
        combinedDigests->step(data, length, "detached");
}
