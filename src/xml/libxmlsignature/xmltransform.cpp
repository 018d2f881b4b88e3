/*
 * Runs a list of transforms in order and turns algorithm identifiers and transform elements into
 * the types and parameters they need. XmlTransforms::execute carries the state between steps:
 * octets, a node set or a node, picked by each transform's declared input and output type. The
 * chain owns the node set in m_nodes, while octets stay with the transform that made them.
 * GetTransformParameters relies on parameter.type being set beforehand and throws MrvApiException
 * for an element it cannot accept. The output callbacks at the end write to a GenericFile.
 */
#include "xmltransform.h"

#include <cstring>
#include <stdexcept>

#include "GenericFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "xmlc14transform.h"
#include "xmlmisc.h"
#include "xmlsignature.h"
#include "xmlxslttransform.h"

// ---- The base: every execute of a kind the transform does not take is an
// internal error.

XmlTransform::~XmlTransform() = default;

// Null and 0 are the answers for a kind of output that a transform does not produce. The chain
// asks only the getter that matches getOutputType, so a subclass overrides just that one.
const unsigned char* XmlTransform::getOutputData() { return nullptr; }
unsigned long XmlTransform::getOutputDataLen() { return 0; }
xmlNodeSet* XmlTransform::getOutputNodes() { return nullptr; }
xmlNode* XmlTransform::getRootNode() { return nullptr; }
void XmlTransform::execute() { ZIRIZ_ASSERT(0); }
void XmlTransform::execute(xmlNodeSet*) { ZIRIZ_ASSERT(0); }
void XmlTransform::execute(xmlNode*) { ZIRIZ_ASSERT(0); }
void XmlTransform::execute(const unsigned char*, unsigned long) { ZIRIZ_ASSERT(0); }
void XmlTransform::execute(MVxmlDoc*) { ZIRIZ_ASSERT(0); }

// ---- The chain.

XmlTransforms::~XmlTransforms()
{
    // A node set is still here when the last run ended with one or stopped with one waiting for a
    // later step.
    if (m_nodes != nullptr)
        xmlXPathFreeNodeSet(m_nodes);
}

// Throws on an empty list, so callers can use the result without a null check.
XmlTransform* XmlTransforms::first()
{
    if (m_list.IsEmpty())
        throw std::runtime_error("empty transform chain!");
    return m_list.GetHead();
}

XmlTransform* XmlTransforms::last()
{
    if (m_list.IsEmpty())
        throw std::runtime_error("empty transform chain!");
    return m_list.GetTail();
}

// The start node and the document are separate inputs: a step of type XML_IO_NODE gets the node,
// one of type XML_IO_DOCUMENT gets doc. Any exception from a step ends the run, and later steps do
// not execute.
void XmlTransforms::execute(xmlNode* start, MVxmlDoc* doc)
{
    // Called only for its exception, so that an empty chain fails before anything is changed.
    first();
    // Canonicalisations read streamed texts from their source; every other
    // transform (XPath, XSLT, Base64 of the node's text) needs them in the tree.
    if (start != nullptr && xmlStreamedTexts(start->doc) != nullptr) {
        // One transform of another kind is enough to need the texts in the tree, wherever it
        // stands in the chain.
        bool canonicalOnly = true;
        for (XmlTransform* t : m_list)
            canonicalOnly = canonicalOnly && dynamic_cast<XmlC14DocTransform*>(t) != nullptr;
        if (!canonicalOnly && !xmlMaterialiseStreamed(start->doc))
            throw MrvApiException(xmlcode::kReadInFile);
    }
    // Drops the result of an earlier run, so the chain can be executed again without leaking it or
    // feeding it to the new run.
    if (m_nodes != nullptr) {
        xmlXPathFreeNodeSet(m_nodes);
        m_nodes = nullptr;
    }
    const unsigned char* data = nullptr;
    unsigned long length = 0;
    // Remains the start node until a step with node output replaces it. Steps that give octets or
    // node sets leave it alone.
    xmlNode* node = start;
    for (XmlTransform* t : m_list) {
        switch (t->getInputType()) {
        case XML_IO_NONE:
            t->execute();
            break;
        case XML_IO_NODESET: {
            // Ownership moves to the local pointer for the call, so the set is freed exactly once
            // whether execute returns or throws. The transform must not free it.
            xmlNodeSet* nodes = m_nodes;
            m_nodes = nullptr;
            try {
                t->execute(nodes);
            } catch (...) {
                if (nodes != nullptr)
                    xmlXPathFreeNodeSet(nodes);
                throw;
            }
            // The input set is gone before the output is fetched below, so a transform must return
            // a set of its own from getOutputNodes and never the one it was given.
            if (nodes != nullptr)
                xmlXPathFreeNodeSet(nodes);
            break;
        }
        case XML_IO_NODE:
            t->execute(node);
            break;
        case XML_IO_DOCUMENT:
            t->execute(doc);
            break;
        default:
            // Octets are used up by the step that reads them. Clearing them keeps a later step
            // from receiving the same data twice.
            t->execute(data, length);
            data = nullptr;
            length = 0;
            break;
        }
        switch (t->getOutputType()) {
        case XML_IO_NODESET:
            // A set can still be held when this step took some other input. It is freed here
            // because the new one replaces it.
            if (m_nodes != nullptr)
                xmlXPathFreeNodeSet(m_nodes);
            m_nodes = t->getOutputNodes();
            break;
        case XML_IO_NODE:
            node = t->getRootNode();
            break;
        // A transform that declares no output type is asked for octets as well; the base getters
        // then give null and 0.
        case XML_IO_NONE:
        case XML_IO_OCTETS:
            data = t->getOutputData();
            length = t->getOutputDataLen();
            break;
        default:
            ZIRIZ_ASSERT(0);
        }
    }
}

XmlTransformIoType XmlTransforms::getInputTransformType() { return first()->getInputType(); }
XmlTransformIoType XmlTransforms::getOutputTransformType() { return last()->getOutputType(); }

// The pointer belongs to the last transform and is not to be freed by the caller. Null is returned
// when the chain ends in a node set or a node.
const unsigned char* XmlTransforms::getOutputData()
{
    XmlTransform* t = last();
    if (t->getOutputType() != XML_IO_OCTETS && t->getOutputType() != XML_IO_NONE)
        return nullptr;
    return t->getOutputData();
}

// 0 can mean empty octets or a result of another kind; getOutputTransformType tells them apart.
unsigned long XmlTransforms::getOutputDataLen()
{
    XmlTransform* t = last();
    if (t->getOutputType() != XML_IO_OCTETS && t->getOutputType() != XML_IO_NONE)
        return 0;
    return t->getOutputDataLen();
}

// ---- Identifiers.

bool xmlHashToLv(const std::string& uri, LvHashAlgo* algo)
{
    for (std::size_t i = 0; i < xmlHashAlgoMapSize; ++i) {
        if (uri == xmlHashAlgoMap[i].uri) {
            if (algo != nullptr)
                *algo = xmlHashAlgoMap[i].algo;
            return true;
        }
    }
    return false;
}

// When several entries share an algorithm, the first one in the table gives the identifier. The
// string is left unchanged when none matches.
bool lvHashToXml(const LvHashAlgo& algo, std::string* uri)
{
    for (std::size_t i = 0; i < xmlHashAlgoMapSize; ++i) {
        if (algo == xmlHashAlgoMap[i].algo) {
            if (uri != nullptr)
                *uri = xmlHashAlgoMap[i].uri;
            return true;
        }
    }
    return false;
}

// Hash identifiers are looked up first and give XML_TRANSFORM_BASE64 without a look at the
// transform table. An unknown identifier returns kNotImpl and leaves type as it was.
int XmlTransform::GetTransformType(const std::string& uri, XmlTransformType& type)
{
    if (xmlHashToLv(uri, nullptr)) {
        type = XML_TRANSFORM_BASE64;
        return 0;
    }
    for (std::size_t i = 0; i < transformAlgoMapSize; ++i) {
        if (uri == transformAlgoMap[i].uri) {
            type = transformAlgoMap[i].type;
            return 0;
        }
    }
    return xmlcode::kNotImpl;
}

namespace {

// Returns a copy and frees libxml2's string. A missing and an empty attribute both give an empty
// string, so `present` is what separates them.
std::string attribute(xmlNode* node, const char* name, bool* present)
{
    xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (present != nullptr)
        *present = v != nullptr;
    if (v == nullptr)
        return std::string();
    std::string s(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

}  // namespace

void XmlTransform::GetTransformParameters(MRVctx* ctx, xmlNode* node, XmlTransformParameter& parameter)
{
    ZIRIZ_ASSERT(node != NULL);
    switch (parameter.type) {
    case XML_TRANSFORM_BASE64:
    case XML_TRANSFORM_C14N:
    case XML_TRANSFORM_C14N_WC:
    case XML_TRANSFORM_C14N11:
    case XML_TRANSFORM_C14N11_WC:
    case XML_TRANSFORM_ENVELOPED:
        // XML_TRANSFORM_XPATH_FILTER2 shares the checks on the first XPath element with plain
        // XPath.
        return;
    case XML_TRANSFORM_XPATH:
    case XML_TRANSFORM_XPATH_FILTER2: {
        xmlNode* xpath = XmlGetNextElementNode(node->children);
        if (xpath == nullptr || !XmlCheckNodeName(xpath, XML_NODE_XPATH, nullptr))
            throw MrvApiException(xmlcode::kInvMsg);
        if (parameter.type == XML_TRANSFORM_XPATH_FILTER2) {
            // One or more XPath elements, each with its operation.
            parameter.filters.clear();
            // Each further element sibling must be an XPath element too. Their order is kept in
            // filters.
            for (xmlNode* x = xpath; x != nullptr; x = XmlGetNextElementNode(x->next)) {
                if (!XmlCheckNodeName(x, XML_NODE_XPATH, nullptr))
                    throw MrvApiException(xmlcode::kInvMsg);
                bool present = false;
                // A missing attribute arrives as an empty string, matches no operation and ends in
                // kNotImpl, like an unknown word.
                const std::string filter = attribute(x, XML_ATTR_FILTER, &present);
                XmlFilter2Step step;
                if (filter == "intersect")
                    step.operation = XmlFilter2Step::Intersect;
                else if (filter == "subtract")
                    step.operation = XmlFilter2Step::Subtract;
                else if (filter == "union")
                    step.operation = XmlFilter2Step::Union;
                else
                    throw MrvApiException(xmlcode::kNotImpl);
                // The content is a new allocation, so it is freed on the error path as well as
                // after the copy.
                xmlChar* t = xmlNodeGetContent(x);
                if (t == nullptr || *t == 0) {
                    if (t != nullptr)
                        xmlFree(t);
                    throw MrvApiException(xmlcode::kInvMsg);
                }
                step.expression.assign(reinterpret_cast<const char*>(t));
                xmlFree(t);
                // Points into the parsed tree without owning it, so the document must outlive the
                // parameters.
                step.node = x;
                parameter.filters.push_back(std::move(step));
            }
        }
        // Filter transforms reach this too: with an "intersect" followed by a "subtract", filters
        // holds both steps while text and node describe the first.
        xmlChar* text = xmlNodeGetContent(xpath);
        if (text == nullptr || *text == 0) {
            if (text != nullptr)
                xmlFree(text);
            throw MrvApiException(xmlcode::kInvMsg);
        }
        parameter.text.assign(reinterpret_cast<const char*>(text));
        xmlFree(text);
        parameter.node = xpath;
        return;
    }
    // The stylesheet itself is not compiled from the message. Its first child element must be an
    // include, whose href is looked up among the stylesheets registered with the context; an
    // unregistered one is refused.
    case XML_TRANSFORM_XSLT: {
        xmlNode* sheet = XmlGetNextElementNode(node->children);
        if (sheet == nullptr || !XmlCheckNodeName(sheet, XML_NODE_STYLESHEET, XML_NS_XSLT))
            throw MrvApiException(xmlcode::kInvMsg);
        xmlNode* include = XmlGetNextElementNode(sheet->children);
        if (include == nullptr || !XmlCheckNodeName(include, XML_NODE_INCLUDE, XML_NS_XSLT))
            throw MrvApiException(xmlcode::kInvMsg);
        bool present = false;
        std::string href = attribute(include, XML_ATTR_HREF, &present);
        if (!present)
            throw MrvApiException(xmlcode::kInvMsg);
        std::shared_ptr<xsltStylesheet> found = XmlXsltBaseTransform::GetRegisteredXslt(ctx, href);
        if (!found)
            throw MrvApiException(xmlcode::kInvMsg);
        // The shared pointer keeps the stylesheet alive for as long as the parameters hold it.
        parameter.stylesheet = std::move(found);
        return;
    }
    case XML_TRANSFORM_EXC_C14N:
    case XML_TRANSFORM_EXC_C14N_WC: {
        // The child element is optional; without it the prefixes stay as the caller passed them.
        xmlNode* child = XmlGetNextElementNode(node->children);
        if (child != nullptr)
            XmlSigParser::processInclusiveNamespaces(ctx, child, parameter.prefixes);
        return;
    }
    default:
        throw MrvApiException(xmlcode::kNotImpl);
    }
}

// ---- Output callbacks.

int XmlOutputWriteCallback(void* context, const char* buffer, int length)
{
    GenericFile* file = static_cast<GenericFile*>(context);
    // A negative length must stop here: cast to an unsigned 64-bit value, -1 would become
    // 18446744073709551615.
    if (file == nullptr || length < 0)
        return -1;
    if (length == 0)
        return 0;
    // Reports the full length or an error, never a partial count.
    return file->write(static_cast<std::uint64_t>(length), buffer) == 0 ? length : -1;
}

// Reports success and leaves the GenericFile open, so closing it remains the job of the code that
// opened it.
int XmlOutputCloseCallback(void*) { return 0; }
