#include "xmlnodesettransform.h"

#include <set>
#include <unordered_set>
#include <utility>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "xmlsignature.h"
#include "xmlxpathtransform.h"

namespace {

// The element an XPath namespace node belongs to: libxml2 keeps it in the
// copy's `next`.
xmlNode* nsParent(const xmlNode* n) { return reinterpret_cast<xmlNode*>(reinterpret_cast<const xmlNs*>(n)->next); }

// The node a node hangs from: an attribute's or namespace node's element,
// every other node's parent.
xmlNode* parentOf(const xmlNode* n) { return n->type == XML_NAMESPACE_DECL ? nsParent(n) : n->parent; }

std::string nsPrefix(const xmlNode* n)
{
    const xmlNs* ns = reinterpret_cast<const xmlNs*>(n);
    return ns->prefix != nullptr ? reinterpret_cast<const char*>(ns->prefix) : std::string();
}

// A node set as a membership test: nodes by address, namespace nodes (which
// XPath copies) by their element and prefix.
class Members {
public:
    explicit Members(const xmlNodeSet* set)
    {
        for (int i = 0; set != nullptr && i < set->nodeNr; ++i) {
            const xmlNode* n = set->nodeTab[i];
            if (n == nullptr)
                continue;
            if (n->type == XML_NAMESPACE_DECL)
                m_namespaces.emplace(nsParent(n), nsPrefix(n));
            else
                m_nodes.insert(n);
        }
    }
    bool has(const xmlNode* n) const
    {
        if (n->type == XML_NAMESPACE_DECL)
            return m_namespaces.count(std::make_pair(static_cast<const xmlNode*>(nsParent(n)), nsPrefix(n))) != 0;
        return m_nodes.count(n) != 0;
    }
    // The node or one of its ancestors is a member: the subtree expansion of
    // XPath Filter 2.0.
    bool hasSubtreeOf(const xmlNode* n) const
    {
        if (has(n))
            return true;
        for (const xmlNode* e = parentOf(n); e != nullptr; e = e->parent)
            if (m_nodes.count(e) != 0)
                return true;
        return false;
    }

private:
    std::unordered_set<const xmlNode*> m_nodes;
    std::set<std::pair<const xmlNode*, std::string>> m_namespaces;
};

bool insideElement(const xmlNode* n, const xmlNode* element)
{
    if (element == nullptr)
        return false;
    if (n == element)
        return true;
    for (const xmlNode* e = parentOf(n); e != nullptr; e = e->parent)
        if (e == element)
            return true;
    return false;
}

struct ObjectGuard {
    xmlXPathObject* object = nullptr;
    ~ObjectGuard()
    {
        if (object != nullptr)
            xmlXPathFreeObject(object);
    }
};

}  // namespace

XmlNodeSetPipeline::~XmlNodeSetPipeline()
{
    if (m_output != nullptr)
        xmlXPathFreeNodeSet(m_output);
}

xmlXPathObject* XmlNodeSetPipeline::evaluate(const std::string& expression, xmlNode* here, xmlNode* contextNode)
{
    xmlNode* scope = here != nullptr ? here : xmlDocGetRootElement(m_doc);
    xmlXPathContext* ctx = xmlMakeXPathContext(m_doc, scope, here != nullptr ? here : scope, m_namespaces);
    if (contextNode != nullptr)
        ctx->node = contextNode;
    xmlXPathObject* result = xmlXPathEval(reinterpret_cast<const xmlChar*>(expression.c_str()), ctx);
    xmlXPathFreeContext(ctx);
    if (result == nullptr)
        throw MrvApiException(xmlcode::kTransformFailed);
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    return result;
}

void XmlNodeSetPipeline::execute()
{
    ZIRIZ_ASSERT(m_doc != NULL);
    if (m_output != nullptr) {
        xmlXPathFreeNodeSet(m_output);
        m_output = nullptr;
    }
    // The reference's own node set: every node of the document or of the
    // named element's subtree, comments left out.
    ObjectGuard input;
    input.object = evaluate(m_subtree != nullptr ? "(.//. | .//@* | .//namespace::*)[not(self::comment())]"
                                                 : "(//. | //@* | //namespace::*)[not(self::comment())]",
                            nullptr, m_subtree);
    xmlNodeSet* nodes = input.object->nodesetval;
    const int count = nodes != nullptr ? nodes->nodeNr : 0;
    std::vector<char> keep(static_cast<std::size_t>(count), 1);

    for (const XmlTransformParameter& step : m_steps) {
        if (step.type == XML_TRANSFORM_ENVELOPED) {
            for (int i = 0; i < count; ++i)
                if (keep[i] && insideElement(nodes->nodeTab[i], m_signature))
                    keep[i] = 0;
        } else if (step.type == XML_TRANSFORM_XPATH) {
            // A node stays when the expression is true for it.
            ObjectGuard selected;
            selected.object = evaluate((m_subtree != nullptr ? "(.//. | .//@* | .//namespace::*)[boolean("
                                                             : "(//. | //@* | //namespace::*)[boolean(") +
                                           step.text + ")]",
                                       step.node, m_subtree);
            const Members members(selected.object->nodesetval);
            for (int i = 0; i < count; ++i)
                if (keep[i] && !members.has(nodes->nodeTab[i]))
                    keep[i] = 0;
        } else if (step.type == XML_TRANSFORM_XPATH_FILTER2) {
            // The filter node set starts as the whole document; each XPath
            // element's subtrees are intersected with it, subtracted from it
            // or added to it in turn, and the input keeps what the filter holds.
            std::vector<char> filter(static_cast<std::size_t>(count), 1);
            for (const XmlFilter2Step& f : step.filters) {
                ObjectGuard selected;
                selected.object = evaluate(f.expression, f.node, nullptr);
                const Members members(selected.object->nodesetval);
                for (int i = 0; i < count; ++i) {
                    if (!keep[i])
                        continue;
                    const bool in = members.hasSubtreeOf(nodes->nodeTab[i]);
                    if (f.operation == XmlFilter2Step::Intersect)
                        filter[i] = filter[i] && in;
                    else if (f.operation == XmlFilter2Step::Subtract)
                        filter[i] = filter[i] && !in;
                    else
                        filter[i] = filter[i] || in;
                }
            }
            for (int i = 0; i < count; ++i)
                keep[i] = keep[i] && filter[i];
        } else {
            throw MrvApiException(xmlcode::kTransformFailed);
        }
    }

    // The input's own set keeps the nodes that stay, in document order; the
    // namespace nodes left out are the set's copies and are freed here.
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        xmlNode* n = nodes->nodeTab[i];
        if (keep[i]) {
            nodes->nodeTab[kept++] = n;
        } else if (n != nullptr && n->type == XML_NAMESPACE_DECL) {
            xmlXPathNodeSetFreeNs(reinterpret_cast<xmlNs*>(n));
        }
    }
    if (nodes != nullptr)
        nodes->nodeNr = kept;
    if (kept == 0)
        throw MrvApiException(xmlcode::kEmptyTransform);
    m_output = nodes;
    input.object->nodesetval = nullptr;
}
