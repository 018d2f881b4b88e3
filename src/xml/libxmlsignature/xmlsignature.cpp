#include "xmlsignature.h"

#include <libxml/tree.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "GenericFile.h"
#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xmlmisc.h"

// ---- Identifier resolution.

namespace {

// The identifier a same-document fragment names, or false for a form that is
// not accepted. "xpointer(/)" is reported through `wholeDocument`.
bool identifierOf(const std::string& fragment, std::string& name, bool& wholeDocument)
{
    wholeDocument = false;
    if (fragment == "xpointer(/)") {
        wholeDocument = true;
        return true;
    }
    static const char head[] = "xpointer(id(";
    static const char tail[] = "))";
    const std::size_t headLen = sizeof head - 1;
    const std::size_t tailLen = sizeof tail - 1;
    std::string candidate = fragment;
    if (fragment.compare(0, headLen, head) == 0) {
        if (fragment.size() < headLen + tailLen + 2 ||
            fragment.compare(fragment.size() - tailLen, tailLen, tail) != 0)
            return false;
        std::string quoted = fragment.substr(headLen, fragment.size() - headLen - tailLen);
        char q = quoted.front();
        if ((q != '\'' && q != '"') || quoted.back() != q)
            return false;
        candidate = quoted.substr(1, quoted.size() - 2);
    }
    // An identifier is an XML name without colon: no quote, bracket, slash or
    // space can reach any expression through it.
    if (candidate.empty() || xmlValidateNCName(reinterpret_cast<const xmlChar*>(candidate.c_str()), 0) != 0)
        return false;
    name = candidate;
    return true;
}

// An identifier attribute's name ("Id", "id", "ID", no namespace), tested by
// its first letter before the whole name: every attribute of a large
// document comes here.
bool identifierName(const xmlAttr* attr)
{
    const xmlChar* n = attr->name;
    if (attr->ns != nullptr || n == nullptr)
        return false;
    for (const char* const* id = XML_SIGNATURE_IDS; *id != nullptr; ++id)
        if (n[0] == static_cast<xmlChar>((*id)[0]) && xmlStrEqual(n, reinterpret_cast<const xmlChar*>(*id)))
            return true;
    return false;
}

bool carriesIdentifier(xmlNode* element, const std::string& name)
{
    for (xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        if (!identifierName(attr) && attr->atype != XML_ATTRIBUTE_ID)
            continue;
        const xmlNode* only = attr->children;
        if (only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE) {
            // A value of one text node is its content: compared in place.
            if (only->content != nullptr && name == reinterpret_cast<const char*>(only->content))
                return true;
            continue;
        }
        xmlChar* value = xmlNodeListGetString(element->doc, attr->children, 1);
        bool equal = value != nullptr && name == reinterpret_cast<const char*>(value);
        if (value != nullptr)
            xmlFree(value);
        if (equal)
            return true;
    }
    return false;
}

}  // namespace

// ---- The identifier index.
//
// One index per document, made by the first look-up: every identifier
// value with every element carrying it, so that a duplicate stays visible.
// libxml2's node callbacks count every node made or freed in the process;
// an index made before the count last moved is made again, so that it never
// names a freed node nor misses a new one. Changes that neither make nor
// free a node (a subtree adopted from another document, an attribute
// declared as ID) count through xmlTreeChanged. A node moved inside its
// document is told by the look-up itself, which takes only the elements
// below the root it is given.

namespace {

std::atomic<unsigned long long> g_treeGeneration{1};
std::atomic<unsigned long long> g_idVisits{0};

struct IdIndex {
    unsigned long long generation = 0;  // of `ids`; 0 while there are none
    unsigned long long walkedAt = 0;    // of the last look-up that walked
    std::unordered_map<std::string, std::vector<xmlNode*>> ids;
};

std::mutex g_indexMutex;
std::unordered_map<const xmlDoc*, std::unique_ptr<IdIndex>> g_indexes;

void nodeMade(xmlNode*) { g_treeGeneration.fetch_add(1, std::memory_order_relaxed); }

void nodeFreed(xmlNode* node)
{
    g_treeGeneration.fetch_add(1, std::memory_order_relaxed);
    if (node != nullptr && (node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE)) {
        std::lock_guard<std::mutex> lock(g_indexMutex);
        g_indexes.erase(reinterpret_cast<const xmlDoc*>(node));
    }
}

}  // namespace

// The callbacks are libxml2's per thread (with a default for threads that
// start using it later): each thread that parses or looks up sets its own.
void xmlWatchTreeChanges()
{
    static std::once_flag defaults;
    std::call_once(defaults, [] {
        xmlThrDefRegisterNodeDefault(nodeMade);
        xmlThrDefDeregisterNodeDefault(nodeFreed);
    });
    thread_local bool watched = false;
    if (!watched) {
        xmlRegisterNodeDefault(nodeMade);
        xmlDeregisterNodeDefault(nodeFreed);
        // A tree changed in this thread before is not known to be unchanged.
        xmlTreeChanged();
        watched = true;
    }
}

namespace {

// Every element value of an identifier attribute of `element`, once each.
template <class F>
void identifiersOf(xmlNode* element, F&& each)
{
    std::vector<std::string> seen;
    for (xmlAttr* attr = element->properties; attr != nullptr; attr = attr->next) {
        if (!identifierName(attr) && attr->atype != XML_ATTRIBUTE_ID)
            continue;
        std::string value;
        const xmlNode* only = attr->children;
        if (only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE) {
            if (only->content == nullptr)
                continue;
            value = reinterpret_cast<const char*>(only->content);
        } else {
            xmlChar* v = xmlNodeListGetString(element->doc, attr->children, 1);
            if (v == nullptr)
                continue;
            value = reinterpret_cast<const char*>(v);
            xmlFree(v);
        }
        if (std::find(seen.begin(), seen.end(), value) != seen.end())
            continue;
        seen.push_back(value);
        each(value);
    }
}

// Calls `visit` for every element of the subtree of `top` (itself included)
// in document order, without recursion.
template <class F>
void walkElements(xmlNode* top, F&& visit)
{
    xmlNode* cur = top;
    while (cur != nullptr) {
        if (cur->type == XML_ELEMENT_NODE) {
            g_idVisits.fetch_add(1, std::memory_order_relaxed);
            visit(cur);
            if (cur->children != nullptr) {
                cur = cur->children;
                continue;
            }
        }
        while (cur != nullptr && cur != top && cur->next == nullptr)
            cur = cur->parent;
        if (cur == nullptr || cur == top)
            break;
        cur = cur->next;
    }
}

// Whether `node` lies in its document's tree (its parents reach the document).
bool inDocumentTree(const xmlNode* node)
{
    for (const xmlNode* cur = node; cur != nullptr; cur = cur->parent)
        if (cur->parent == reinterpret_cast<const xmlNode*>(cur->doc))
            return cur->doc != nullptr;
    return false;
}

bool below(const xmlNode* node, const xmlNode* root)
{
    for (const xmlNode* cur = node; cur != nullptr; cur = cur->parent)
        if (cur == root)
            return true;
    return false;
}

// The elements of the subtree of `root` that carry `name`, by the index of
// its document (made again when stale); false, with nothing found, where the
// caller walks the subtree itself. The first look-up after a change walks:
// making the index costs more than a walk (a string and an entry for every
// identifier), which pays only where a document is looked up again before
// it changes (many references), not where a signature being made adds a
// node between its few look-ups.
bool indexedCarriers(xmlNode* root, const std::string& name, std::vector<xmlNode*>& carriers)
{
    xmlWatchTreeChanges();
    xmlDoc* doc = root->doc;
    std::lock_guard<std::mutex> lock(g_indexMutex);
    std::unique_ptr<IdIndex>& index = g_indexes[doc];
    const unsigned long long now = g_treeGeneration.load(std::memory_order_relaxed);
    if (!index)
        index.reset(new IdIndex());
    if (index->generation != now && index->walkedAt != now) {
        index->walkedAt = now;
        return false;
    }
    if (index->generation != now) {
        index->ids.clear();
        for (xmlNode* top = doc->children; top != nullptr; top = top->next)
            walkElements(top, [&](xmlNode* element) {
                identifiersOf(element, [&](const std::string& value) { index->ids[value].push_back(element); });
            });
        // Walking makes no node: the index is as new as the count it read.
        index->generation = now;
    }
    auto it = index->ids.find(name);
    if (it != index->ids.end())
        for (xmlNode* element : it->second)
            if (below(element, root))
                carriers.push_back(element);
    return true;
}

}  // namespace

void xmlTreeChanged() { g_treeGeneration.fetch_add(1, std::memory_order_relaxed); }

unsigned long long XmlSignature::identifierVisits() { return g_idVisits.load(std::memory_order_relaxed); }

void XmlSignature::findIdNode(xmlNode* root, const char* id, xmlNode** out)
{
    ZIRIZ_ASSERT(root != NULL && out != NULL);
    std::string name;
    bool whole = false;
    if (id == nullptr || !identifierOf(id, name, whole))
        throw MrvApiException(xmlcode::kNotImpl);
    if (whole) {
        xmlNode* element = root->doc != nullptr ? xmlDocGetRootElement(root->doc) : root;
        if (element == nullptr)
            throw MrvApiException(xmlcode::kEmptyTransform);
        *out = element;
        return;
    }
    // Every element of the subtree counts: an identifier that two elements
    // carry names no element, whichever was registered first.
    std::vector<xmlNode*> carriers;
    if (root->doc == nullptr || !inDocumentTree(root) || !indexedCarriers(root, name, carriers)) {
        // A subtree outside any document's tree is walked as it is.
        walkElements(root, [&](xmlNode* element) {
            if (carriers.size() < 2 && carriesIdentifier(element, name))
                carriers.push_back(element);
        });
    }
    if (carriers.size() > 1)
        throw MrvApiException(xmlcode::kInvMsg);
    if (carriers.empty())
        throw MrvApiException(xmlcode::kEmptyTransform);
    *out = carriers.front();
}

// ---- ec:InclusiveNamespaces.

void XmlSigParser::processInclusiveNamespaces(MRVctx* ctx, xmlNode* node, std::list<std::string>& prefixes)
{
    auto fail = [ctx](const char* detail) {
        if (ctx != nullptr) {
            InfoFile::Tag tag("E");
            tag.msgClass = 2;
            ctx->report << tag << (std::string("Błąd podczas weryfikacji podpisu: ") + detail);
        }
        throw MrvApiException(xmlcode::kInvMsg);
    };
    if (node == nullptr || !XmlCheckNodeName(node, XML_NODE_INCLUSIVENAMESPACES, XML_NS_EXC_C14N))
        fail("błędny format podpisu XML (element ec:InclusiveNamespaces)");
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(XML_ATTR_PREFIXLIST));
    if (value == nullptr)
        fail("błędny format podpisu XML (element ec:InclusiveNamespaces brak atrybutu PrefixList)");
    std::string list(reinterpret_cast<const char*>(value));
    xmlFree(value);
    if (list.empty())
        return;
    std::list<std::string> tokens;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && std::strchr(" \t\n\r\v\f", list[i]) != nullptr)
            ++i;
        std::size_t start = i;
        while (i < list.size() && std::strchr(" \t\n\r\v\f", list[i]) == nullptr)
            ++i;
        if (i > start)
            tokens.push_back(list.substr(start, i - start));
    }
    prefixes = std::move(tokens);
}

// ---- Documents and references.

MVxmlRef::MVxmlRef(MVxmlDoc* doc, const char* uriText, bool isEnveloped, const char* typeText) : document(doc)
{
    if (uriText != nullptr)
        uri = uriText;
    enveloped = isEnveloped;
    if (typeText != nullptr)
        refType = typeText;
}

MVxmlRef::~MVxmlRef() { delete dataObjectFormat; }

int MVxmlRef::addTransform(XmlTransformType type, const void* data, long length)
{
    XmlTransformParameter parameter;
    parameter.type = type;
    const char* text = static_cast<const char*>(data);
    const bool xmlDocument = document != nullptr && document->type == XML_DOC_XML;
    switch (type) {
    case XML_TRANSFORM_XSLT: {
        if (!xmlDocument || text == nullptr || length < 1)
            return xmlcode::kInvPar;
        std::string path(text, static_cast<std::size_t>(length));
        std::size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty())
            return xmlcode::kInvPar;
        parameter.text = name;
        break;
    }
    case XML_TRANSFORM_C14N:
    case XML_TRANSFORM_C14N_WC:
        if (!xmlDocument)
            return xmlcode::kInvPar;
        break;
    case XML_TRANSFORM_EXC_C14N:
    case XML_TRANSFORM_EXC_C14N_WC:
        if (text != nullptr && length > 0) {
            std::string words(text, static_cast<std::size_t>(length));
            std::size_t i = 0;
            while (i < words.size()) {
                while (i < words.size() && std::strchr(" \t\n\r\v\f", words[i]) != nullptr)
                    ++i;
                std::size_t start = i;
                while (i < words.size() && std::strchr(" \t\n\r\v\f", words[i]) == nullptr)
                    ++i;
                if (i > start)
                    parameter.prefixes.push_back(words.substr(start, i - start));
            }
        }
        break;
    case XML_TRANSFORM_XPATH:
        if (text != nullptr && length > 0)
            parameter.text.assign(text, static_cast<std::size_t>(length));
        break;
    case XML_TRANSFORM_ENVELOPED_XPATH:
        parameter.text = XML_ENVELOPED_XPATH;
        break;
    default:
        return xmlcode::kNotImpl;
    }
    transforms.push_back(std::move(parameter));
    return 0;
}

void MVxmlRef::setDetachedReferenceHash(LvHashAlgo algo, const char* digest, const char* uriText)
{
    digestAlgo = algo;
    digestValue = digest != nullptr ? digest : "";
    externalDigest = true;
    if (uriText != nullptr)
        uri = uriText;
}

DataObjectFormat* MVxmlRef::getDataObjectFormat()
{
    if (dataObjectFormat == nullptr)
        dataObjectFormat = new DataObjectFormat();
    return dataObjectFormat;
}

MVxmlDoc::MVxmlDoc(XmlDocType docType) : type(docType)
{
    if (type == XML_DOC_XML)
        tree = new XmlReader();
}

MVxmlDoc::MVxmlDoc(MVxmlCtx* ctx, XmlDocType docType, GenericFile* dataSource, bool owns, bool memory,
                   const char* path)
    : type(docType), source(dataSource), ownsSource(owns), inMemory(memory), tree(new XmlReader()), context(ctx)
{
    ZIRIZ_ASSERT(docType != XML_DOC_DETECT);
    if (path != nullptr) {
        std::string p(path);
        std::size_t slash = p.find_last_of('/');
        name = slash == std::string::npos ? p : p.substr(slash + 1);
    }
}

MVxmlDoc::~MVxmlDoc()
{
    references.Clean();
    if (tree != nullptr) {
        tree->freeDoc();
        delete tree;
    }
    if (ownsSource)
        delete source;
}

int MVxmlDoc::ensureParsed(MRVctx* reportContext)
{
    if (tree == nullptr)
        tree = new XmlReader();
    if (tree->getDoc() != nullptr)
        return 0;
    if (source == nullptr || source->set_pos(0) != 0)
        return xmlcode::kReadInFile;
    // An owned source lives as long as the tree: large Object text may stay in it.
    tree->streamLargeText = ownsSource;
    return tree->loadXml(source, reportContext);
}
