#include "xmlmisc.h"
#include "xmlsignature.h"

#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <vector>

#include "MemFile.h"
#include "ZirizException.h"
#include "dsapukey.h"
#include "src/api/core/MrvApiException.h"
#include "xmlconst.h"

namespace {

bool sameText(const xmlChar* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(reinterpret_cast<const char*>(a), b) == 0;
}

// The node (for an attribute or a namespace node, the element given as parent)
// lies inside one of the listed subtrees.
bool insideListed(const std::vector<xmlNode*>& list, xmlNode* node, xmlNode* parent)
{
    xmlNode* cur = node;
    if (node != nullptr && node->type == XML_NAMESPACE_DECL)
        cur = parent;
    for (; cur != nullptr; cur = cur->parent) {
        for (xmlNode* listed : list)
            if (listed == cur)
                return true;
        if (cur->type == XML_DOCUMENT_NODE || cur->type == XML_HTML_DOCUMENT_NODE)
            break;
    }
    return false;
}

const std::vector<xmlNode*>* asList(void* list)
{
    return static_cast<const std::vector<xmlNode*>*>(list);
}

}  // namespace

// ---- Prefix table.

XmlNamespacePrefixToHref::XmlNamespacePrefixToHref()
{
    m_map.emplace(XML_NS_DSIG_PREFIX, XML_NS_DSIG);
    m_map.emplace(XML_NS_DSIG11_PREFIX, XML_NS_DSIG11);
    m_map.emplace(XML_NS_ETSI_PREFIX, XML_NS_ETSI_V132);
    m_map.emplace(XML_NS_XSL_PREFIX, XML_NS_XSLT);
    m_map.emplace(XML_NS_ENC_PREFIX, XML_NS_ENC);
    m_map.emplace(XML_NS_ENC11_PREFIX, XML_NS_ENC11);
    m_map.emplace(XML_NS_WSSE_PREFIX, XML_NS_WSSE);
    m_map.emplace(XML_NS_EXC_C14N_PREFIX, XML_NS_EXC_C14N);
}

const XmlNamespacePrefixToHref& XmlNamespacePrefixToHref::instance()
{
    static const XmlNamespacePrefixToHref table;
    return table;
}

const char* XmlNamespacePrefixToHref::find(const std::string& prefix) const
{
    auto it = m_map.find(prefix);
    return it == m_map.end() ? nullptr : it->second.c_str();
}

// ---- Walking and matching.

xmlNode* XmlGetNextElementNode(xmlNode* node)
{
    while (node != nullptr && node->type != XML_ELEMENT_NODE)
        node = node->next;
    return node;
}

const char* XmlGetNodeNsHref(const xmlNode* node)
{
    if (node == nullptr || node->ns == nullptr)
        return nullptr;
    if (node->ns->href != nullptr)
        return reinterpret_cast<const char*>(node->ns->href);
    xmlNs* decl = xmlSearchNs(node->doc, const_cast<xmlNode*>(node), node->ns->prefix);
    if (decl == nullptr || decl->href == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(decl->href);
}

bool XmlCheckNodeName(const xmlNode* node, const char* name, const char* nsHref)
{
    if (node == nullptr || node->name == nullptr || name == nullptr || !sameText(node->name, name))
        return false;
    if (nsHref == nullptr || node->ns == nullptr)
        return true;
    if (node->ns->href != nullptr)
        return sameText(node->ns->href, nsHref);
    xmlNs* decl = xmlSearchNs(node->doc, const_cast<xmlNode*>(node), node->ns->prefix);
    if (decl == nullptr || decl->href == nullptr)
        return true;
    return sameText(decl->href, nsHref);
}

xmlNode* XmlFindNode(xmlNode* start, const char* name, const char* nsHref, int depth)
{
    for (xmlNode* cur = start; cur != nullptr; cur = cur->next) {
        if (cur->name != nullptr && XmlCheckNodeName(cur, name, nsHref))
            return cur;
        if (depth != 0 && cur->children != nullptr && cur->type != XML_ATTRIBUTE_NODE) {
            xmlNode* found = XmlFindNode(cur->children, name, nsHref, depth < 0 ? depth : depth - 1);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

xmlNode* XmlGetChild(xmlNode* start, const char* name, const char* nsHref)
{
    for (xmlNode* cur = start; cur != nullptr; cur = cur->next) {
        if (XmlCheckNodeName(cur, name, nsHref))
            return cur;
        if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
            xmlNode* found = XmlFindNode(cur->children, name, nsHref, 0);
            if (found != nullptr)
                return found;
        }
    }
    return nullptr;
}

xmlNode* XmlFindParent(xmlNode* node, xmlNode* ancestor)
{
    for (xmlNode* cur = node; cur != nullptr; cur = cur->parent)
        if (cur == ancestor)
            return ancestor;
    return nullptr;
}

xmlNode* XmlFindParent(xmlNode* node, const char* name, const char* nsHref)
{
    for (xmlNode* cur = node; cur != nullptr; cur = cur->parent) {
        if (cur->type == XML_DOCUMENT_NODE)
            break;
        if (cur->name != nullptr && XmlCheckNodeName(cur, name, nsHref))
            return cur;
    }
    return nullptr;
}

// ---- Building.

xmlNode* XmlAddChild(xmlNode* parent, const char* name, const char* prefix)
{
    if (parent == nullptr || name == nullptr || *name == '\0')
        ZIRIZ_ASSERT(0);
    const xmlChar* xname = reinterpret_cast<const xmlChar*>(name);
    if (prefix == nullptr) {
        // No namespace of its own: the element inherits the parent's namespace.
        xmlNode* child = xmlNewChild(parent, parent->ns, xname, nullptr);
        if (child == nullptr)
            throw MrvApiException(xmlcode::kMem);
        return child;
    }
    const xmlChar* xprefix = reinterpret_cast<const xmlChar*>(prefix);
    xmlNs* inScope = xmlSearchNs(parent->doc, parent, xprefix);
    if (inScope != nullptr && inScope->href != nullptr) {
        xmlNs* use = inScope;
        // Under a default namespace that is the prefix's namespace, the element
        // is written without prefix.
        if (parent->ns != nullptr && parent->ns->prefix == nullptr && parent->ns->href != nullptr &&
            xmlStrEqual(parent->ns->href, inScope->href))
            use = parent->ns;
        xmlNode* child = xmlNewChild(parent, use, xname, nullptr);
        if (child == nullptr)
            throw MrvApiException(xmlcode::kMem);
        return child;
    }
    const char* href = XmlNamespacePrefixToHref::instance().find(prefix);
    if (href == nullptr)
        ZIRIZ_ASSERT(0);
    xmlNode* child = xmlNewDocNode(parent->doc, nullptr, xname, nullptr);
    if (child == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNs* ns = xmlNewNs(child, reinterpret_cast<const xmlChar*>(href), xprefix);
    if (ns == nullptr) {
        xmlFreeNode(child);
        throw MrvApiException(xmlcode::kMem);
    }
    xmlSetNs(child, ns);
    if (xmlAddChild(parent, child) == nullptr) {
        xmlFreeNode(child);
        throw MrvApiException(xmlcode::kMem);
    }
    return child;
}

void XmlAddIDs(xmlNode* node, const char* const* names)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE || names == nullptr)
        return;
    // Iterative walk: the depth of a hostile document does not reach the stack.
    xmlNode* cur = node;
    while (cur != nullptr) {
        if (cur->type == XML_ELEMENT_NODE) {
            for (xmlAttr* attr = cur->properties; attr != nullptr; attr = attr->next) {
                for (const char* const* n = names; *n != nullptr; ++n) {
                    if (!sameText(attr->name, *n))
                        continue;
                    xmlChar* value = xmlNodeListGetString(node->doc, attr->children, 1);
                    if (value != nullptr) {
                        if (xmlGetID(node->doc, value) == nullptr) {
                            xmlAddID(nullptr, node->doc, value, attr);
                            xmlTreeChanged();
                        }
                        xmlFree(value);
                    }
                    break;
                }
            }
            if (cur->children != nullptr) {
                cur = cur->children;
                continue;
            }
        }
        while (cur != nullptr && cur != node && cur->next == nullptr)
            cur = cur->parent;
        if (cur == nullptr || cur == node)
            break;
        cur = cur->next;
    }
}

int XmlRegisterNamespaces(xmlXPathContext* context, xmlNode* node)
{
    for (xmlNode* cur = node; cur != nullptr; cur = cur->parent) {
        if (cur->type != XML_ELEMENT_NODE)
            continue;
        for (xmlNs* ns = cur->nsDef; ns != nullptr; ns = ns->next) {
            if (ns->prefix == nullptr || ns->href == nullptr)
                continue;
            if (xmlXPathNsLookup(context, ns->prefix) != nullptr)
                continue;
            if (xmlXPathRegisterNs(context, ns->prefix, ns->href) != 0)
                return -1;
        }
    }
    return 0;
}

// ---- Visibility.

int XmlIsNodeVisible(void* list, xmlNode* node, xmlNode* parent)
{
    const std::vector<xmlNode*>* l = asList(list);
    if (l == nullptr || l->empty())
        return 1;
    return insideListed(*l, node, parent) ? 1 : 0;
}

int XmlIsNodeNotVisible(void* list, xmlNode* node, xmlNode* parent)
{
    const std::vector<xmlNode*>* l = asList(list);
    if (l == nullptr || l->empty())
        return 1;
    return insideListed(*l, node, parent) ? 0 : 1;
}

int XmlIsNodeVisibleWithPI(void* list, xmlNode* node, xmlNode* parent)
{
    if (node != nullptr && node->type == XML_PI_NODE)
        return 1;
    return XmlIsNodeVisible(list, node, parent);
}

int XmlIsNodeNotVisibleWithPI(void* list, xmlNode* node, xmlNode* parent)
{
    if (node != nullptr && node->type == XML_PI_NODE)
        return 1;
    return XmlIsNodeNotVisible(list, node, parent);
}

// ---- Serialising.

void dumpXmlNode(xmlNode* node, std::string& text)
{
    xmlBuffer* buffer = xmlBufferCreate();
    if (buffer == nullptr)
        throw MrvApiException(xmlcode::kMem);
    xmlNodeDump(buffer, node != nullptr ? node->doc : nullptr, node, 0, 1);
    text.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                static_cast<std::size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
}

// ---- Signature values.

namespace {

void stripZeros(const unsigned char*& p, std::size_t& n)
{
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
}

bool setExactly(MemFile& out, std::size_t size)
{
    out.set_pos(0);
    if (out.set_size(static_cast<std::int64_t>(size)) != 1)
        return false;
    if (size > 0)
        std::memset(out[0], 0, size);
    return true;
}

}  // namespace

bool convertDsaSignatureToPlainSignature(const DSASignature& signature, MemFile& out, unsigned minHalf)
{
    const unsigned char* r = reinterpret_cast<const unsigned char*>(signature.r.getMemory());
    std::size_t rn = r != nullptr ? static_cast<std::size_t>(signature.r.getContentsLength()) : 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(signature.s.getMemory());
    std::size_t sn = s != nullptr ? static_cast<std::size_t>(signature.s.getContentsLength()) : 0;
    stripZeros(r, rn);
    stripZeros(s, sn);
    std::size_t w = rn > sn ? rn : sn;
    if (w < minHalf)
        w = minHalf;
    // Build first, so that a failure leaves `out` as it was where possible.
    std::vector<unsigned char> plain(2 * w, 0);
    if (rn > 0)
        std::memcpy(plain.data() + (w - rn), r, rn);
    if (sn > 0)
        std::memcpy(plain.data() + (2 * w - sn), s, sn);
    if (!setExactly(out, plain.size()))
        return false;
    if (!plain.empty())
        std::memcpy(out[0], plain.data(), plain.size());
    return true;
}

bool convertDsaSignatureToPlainSignature(const unsigned char* der, unsigned long length, MemFile& out,
                                         unsigned minHalf)
{
    if (der == nullptr || length == 0)
        return false;
    DSASignature signature;
    long read = signature.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(length), 0);
    if (read <= 0 || static_cast<unsigned long>(read) != length)
        return false;
    return convertDsaSignatureToPlainSignature(signature, out, minHalf);
}

bool convertPlainSignatureToDsaSignature(const unsigned char* plain, unsigned long length, DSASignature& signature)
{
    if (length % 2 != 0)
        return false;
    unsigned long half = length / 2;
    if (signature.r.buildNonNegative(plain, half) != 1)
        return false;
    if (signature.s.buildNonNegative(plain != nullptr ? plain + half : nullptr, half) != 1)
        return false;
    return true;
}

bool convertPlainSignatureToDsaSignature(const unsigned char* plain, unsigned long length, MemFile& out)
{
    DSASignature signature;
    if (!convertPlainSignatureToDsaSignature(plain, length, signature))
        return false;
    std::vector<char> der;
    long written = signature.writeToVector(der);
    if (written <= 0 || der.empty())
        return false;
    if (!setExactly(out, der.size()))
        return false;
    std::memcpy(out[0], der.data(), der.size());
    return true;
}
