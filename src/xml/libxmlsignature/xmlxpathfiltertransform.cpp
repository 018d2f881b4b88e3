#include "xmlxpathfiltertransform.h"

#include <vector>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "xmlxpathtransform.h"

namespace {

// The node of `copy` at the place `node` has in its own document (the copy is
// a deep copy, so the child positions agree).
xmlNode* counterpart(xmlNode* node, xmlDoc* copy)
{
    std::vector<std::size_t> path;
    xmlNode* cur = node;
    while (cur != nullptr && cur->type != XML_DOCUMENT_NODE) {
        std::size_t index = 0;
        for (xmlNode* s = cur->prev; s != nullptr; s = s->prev)
            ++index;
        path.push_back(index);
        cur = cur->parent;
    }
    xmlNode* at = reinterpret_cast<xmlNode*>(copy);
    for (auto it = path.rbegin(); it != path.rend() && at != nullptr; ++it) {
        xmlNode* child = at->children;
        for (std::size_t i = 0; i < *it && child != nullptr; ++i)
            child = child->next;
        at = child;
    }
    return at;
}

}  // namespace

XmlXPathFilterTransform::~XmlXPathFilterTransform()
{
    if (m_copy != nullptr)
        xmlFreeDoc(m_copy);
}

void XmlXPathFilterTransform::execute()
{
    ZIRIZ_ASSERT(m_root != NULL && m_root->doc != NULL);
    xmlNode* here = m_root;
    if (m_copy != nullptr) {
        xmlFreeDoc(m_copy);
        m_copy = nullptr;
    }
    m_copy = xmlCopyDoc(here->doc, 1);
    if (m_copy == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNode* copyRoot = xmlDocGetRootElement(m_copy);
    xmlNode* copyHere = counterpart(here, m_copy);
    if (copyHere == nullptr)
        copyHere = copyRoot;
    m_root = copyRoot;

    xmlXPathContext* ctx = xmlMakeXPathContext(m_copy, copyHere, copyHere, m_namespaces);
    xmlXPathObject* result = xmlXPathEval(reinterpret_cast<const xmlChar*>(m_expression.c_str()), ctx);
    xmlXPathFreeContext(ctx);
    if (result == nullptr)
        throw MrvApiException(xmlcode::kTransformFailed);
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    xmlNodeSet* nodes = result->nodesetval;
    const int count = nodes != nullptr ? nodes->nodeNr : 0;
    // Only nodes that own a place in the tree can be taken out: namespace
    // nodes of a node set are copies, and the document node has no parent.
    for (int i = 0; i < count; ++i) {
        xmlNode* n = nodes->nodeTab[i];
        if (n == nullptr || n->type == XML_NAMESPACE_DECL || n->type == XML_DOCUMENT_NODE ||
            n->type == XML_HTML_DOCUMENT_NODE || n->type == XML_DTD_NODE || n->parent == nullptr) {
            xmlXPathFreeObject(result);
            throw MrvApiException(xmlcode::kTransformFailed);
        }
    }
    // Detach every selected node before freeing any, so that a node below
    // another selected one is freed exactly once (with its ancestor's subtree
    // or on its own, never both).
    std::vector<xmlNode*> detached;
    detached.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        xmlNode* n = nodes->nodeTab[i];
        xmlUnlinkNode(n);
        detached.push_back(n);
    }
    xmlXPathFreeObject(result);
    for (xmlNode* n : detached)
        xmlFreeNode(n);
    m_root = xmlDocGetRootElement(m_copy);
    if (m_root == nullptr)
        throw MrvApiException(xmlcode::kEmptyTransform);
}
