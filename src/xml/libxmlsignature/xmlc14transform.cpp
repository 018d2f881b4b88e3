#include "xmlc14transform.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "xmlmisc.h"
#include "xmlsignature.h"
#include "xmlstreamobject.h"

namespace {

// The prefix list as the null-ended array libxml2 takes; the strings stay
// owned by the list.
std::vector<xmlChar*> prefixArray(const std::list<std::string>& prefixes)
{
    std::vector<xmlChar*> array;
    array.reserve(prefixes.size() + 1);
    for (const std::string& p : prefixes)
        array.push_back(reinterpret_cast<xmlChar*>(const_cast<char*>(p.c_str())));
    array.push_back(nullptr);
    return array;
}

xmlOutputBuffer* newBuffer()
{
    xmlOutputBuffer* buffer = xmlAllocOutputBuffer(nullptr);
    if (buffer == nullptr)
        throw MrvApiException(xmlcode::kMem);
    return buffer;
}

int mode(bool exclusive, bool version11)
{
    return exclusive ? XML_C14N_EXCLUSIVE_1_0 : version11 ? XML_C14N_1_1 : XML_C14N_1_0;
}

// Narrows the tree that xmlC14NExecute walks, for as long as it lives, and
// puts every link back at its end. libxml2 visits every node of the document
// and asks the visibility callback about each one, its attributes and its
// namespaces; in a large document that walk costs more than the digest.
// - A single subtree (no processing instructions kept from outside it): only
//   the path from the document down to it stays linked. The ancestors still
//   give the namespaces and xml: attributes in scope; their other children
//   are outside the node set and give no output.
// - The document without some subtrees (that hold no processing instruction
//   where those are kept): those subtrees are unlinked, and every node that
//   remains is visible, so no callback is needed.
// libxml2 restores its namespace stack after every element, so a subtree
// that gives no output leaves nothing behind: the octets are the same.
class NarrowedWalk {
public:
    NarrowedWalk(xmlDoc* doc, const std::vector<xmlNode*>& listed, bool inside, bool keepProcessingInstructions,
                 xmlC14NIsVisibleCallback& callback)
    {
        if (doc == nullptr || callback == nullptr || listed.empty())
            return;
        if (inside) {
            if (listed.size() == 1 && !keepProcessingInstructions && linkable(doc, listed.front()))
                keepPathTo(doc, listed.front());
        } else {
            for (xmlNode* node : listed)
                if (node != nullptr && node->doc == doc &&
                    (!unlinkable(node) || (keepProcessingInstructions && holdsInstruction(node))))
                    return;
            for (xmlNode* node : listed)
                if (node != nullptr && node->doc == doc && node->parent != nullptr)
                    unlink(node);
            callback = nullptr;
        }
    }
    ~NarrowedWalk()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            it->node->children = it->children;
            it->node->last = it->last;
            it->node->prev = it->prev;
            it->node->next = it->next;
        }
        if (m_doc != nullptr) {
            m_doc->children = m_docChildren;
            m_doc->last = m_docLast;
        }
    }
    NarrowedWalk(const NarrowedWalk&) = delete;
    NarrowedWalk& operator=(const NarrowedWalk&) = delete;

private:
    struct Links {
        xmlNode* node;
        xmlNode* children;
        xmlNode* last;
        xmlNode* prev;
        xmlNode* next;
    };

    static bool childKind(const xmlNode* node)
    {
        return node->type == XML_ELEMENT_NODE || node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
               node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE || node->type == XML_ENTITY_REF_NODE;
    }

    // A node of a child list whose parents reach the document.
    static bool linkable(xmlDoc* doc, const xmlNode* node)
    {
        if (node == nullptr || node->doc != doc)
            return false;
        for (const xmlNode* cur = node; cur != nullptr; cur = cur->parent) {
            if (cur->parent == reinterpret_cast<const xmlNode*>(doc))
                return childKind(cur);
            if (!childKind(cur) || cur->parent == nullptr || cur->parent->type != XML_ELEMENT_NODE)
                return false;
        }
        return false;
    }

    // A node that can leave its parent element's child list, or one in no
    // list (no part of the walk). The document's own children stay: where
    // the document element stands decides how top-level nodes are written.
    static bool unlinkable(const xmlNode* node)
    {
        return childKind(node) && (node->parent == nullptr || node->parent->type == XML_ELEMENT_NODE);
    }

    // Whether the subtree has a processing instruction, which stays visible
    // where they are kept.
    static bool holdsInstruction(const xmlNode* node)
    {
        for (const xmlNode* cur = node; cur != nullptr;) {
            if (cur->type == XML_PI_NODE)
                return true;
            if (cur->type == XML_ELEMENT_NODE && cur->children != nullptr) {
                cur = cur->children;
                continue;
            }
            while (cur != node && cur->next == nullptr)
                cur = cur->parent;
            if (cur == node)
                break;
            cur = cur->next;
        }
        return false;
    }

    void save(xmlNode* node)
    {
        if (node != nullptr)
            m_saved.push_back(Links{node, node->children, node->last, node->prev, node->next});
    }

    void saveDoc(xmlDoc* doc)
    {
        if (m_doc == nullptr) {
            m_doc = doc;
            m_docChildren = doc->children;
            m_docLast = doc->last;
        }
    }

    void keepPathTo(xmlDoc* doc, xmlNode* node)
    {
        for (xmlNode* cur = node; cur != nullptr && cur != reinterpret_cast<xmlNode*>(doc); cur = cur->parent) {
            save(cur);
            if (cur->parent == reinterpret_cast<xmlNode*>(doc)) {
                saveDoc(doc);
                doc->children = doc->last = cur;
            } else {
                save(cur->parent);
                cur->parent->children = cur->parent->last = cur;
            }
            cur->prev = cur->next = nullptr;
        }
    }

    void unlink(xmlNode* node)
    {
        xmlNode* parent = node->parent;
        save(node->prev);
        save(node->next);
        save(parent);
        if (node->prev != nullptr)
            node->prev->next = node->next;
        else if (parent->children == node)
            parent->children = node->next;
        if (node->next != nullptr)
            node->next->prev = node->prev;
        else if (parent->last == node)
            parent->last = node->prev;
    }

    std::vector<Links> m_saved;
    xmlDoc* m_doc = nullptr;
    xmlNode* m_docChildren = nullptr;
    xmlNode* m_docLast = nullptr;
};

// libxml2 canonicalises a text or an attribute value in a buffer whose size
// is an int: a value whose canonical form could pass that is refused (137)
// before the canonicalisation starts. Each character canonicalisation escapes
// grows by at most four octets ("&#xD;").
std::atomic<std::size_t> g_canonicalValueLimit{static_cast<std::size_t>(INT_MAX) - 1024};

bool canonicalFits(const xmlChar* value)
{
    if (value == nullptr)
        return true;
    const std::size_t limit = g_canonicalValueLimit.load();
    const std::size_t length = std::strlen(reinterpret_cast<const char*>(value));
    if (length <= limit / 5)
        return true;
    std::size_t grown = length;
    for (const xmlChar* p = value; *p != 0; ++p)
        if (*p == '&' || *p == '<' || *p == '>' || *p == '"' || *p == '\r' || *p == '\t' || *p == '\n')
            grown += 4;
    return grown <= limit;
}

void refuseValuesPastTheLimit(const xmlDoc* doc)
{
    if (doc == nullptr)
        return;
    std::vector<const xmlNode*> pending;
    for (const xmlNode* n = doc->children; n != nullptr; n = n->next)
        pending.push_back(n);
    while (!pending.empty()) {
        const xmlNode* n = pending.back();
        pending.pop_back();
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE ||
            n->type == XML_PI_NODE) {
            if (!canonicalFits(n->content))
                throw MrvApiException(xmlcode::kNotImpl);
            continue;
        }
        if (n->type != XML_ELEMENT_NODE)
            continue;
        for (const xmlAttr* a = n->properties; a != nullptr; a = a->next)
            for (const xmlNode* v = a->children; v != nullptr; v = v->next)
                if (!canonicalFits(v->content))
                    throw MrvApiException(xmlcode::kNotImpl);
        for (const xmlNode* c = n->children; c != nullptr; c = c->next)
            pending.push_back(c);
    }
}

}  // namespace

bool XmlC14Output::splice(const xmlDoc* doc)
{
    const std::vector<XmlStreamedObject>* texts = xmlStreamedTexts(doc);
    if (texts == nullptr || isSpliced)
        return true;
    const unsigned char* d = data();
    const unsigned long n = length();
    std::string out;
    XmlMarkerSplicer splicer(*texts, [&out](const char* p, std::size_t k) {
        out.append(p, k);
        return true;
    });
    if (!splicer.feed(reinterpret_cast<const char*>(d), n) || !splicer.finish())
        return false;
    if (out.size() == n)
        return true;
    reset();
    spliced = std::move(out);
    isSpliced = true;
    return true;
}

void XmlC14Output::reset()
{
    spliced.clear();
    spliced.shrink_to_fit();
    isSpliced = false;
    if (text != nullptr)
        xmlFree(text);
    text = nullptr;
    if (buffer != nullptr)
        xmlOutputBufferClose(buffer);
    buffer = nullptr;
}

const unsigned char* XmlC14Output::data() const
{
    if (isSpliced)
        return reinterpret_cast<const unsigned char*>(spliced.data());
    if (buffer != nullptr)
        return xmlOutputBufferGetContent(buffer);
    return text;
}

unsigned long XmlC14Output::length() const
{
    if (isSpliced)
        return static_cast<unsigned long>(spliced.size());
    if (text != nullptr)
        return static_cast<unsigned long>(std::strlen(reinterpret_cast<const char*>(text)));
    if (buffer != nullptr)
        return static_cast<unsigned long>(xmlOutputBufferGetSize(buffer));
    return 0;
}

XmlC14DocTransform::~XmlC14DocTransform() = default;

xmlC14NIsVisibleCallback XmlC14DocTransform::visibilityCallback() const
{
    if (inside && visibility.size() == 1 && visibility.front()->doc != nullptr) {
        // The document element alone, with nothing but a DTD beside it: every
        // node of the document is visible, and libxml2 needs no callback.
        xmlDoc* doc = visibility.front()->doc;
        bool alone = xmlDocGetRootElement(doc) == visibility.front();
        for (xmlNode* n = doc->children; alone && n != nullptr; n = n->next)
            alone = n == visibility.front() || n->type == XML_DTD_NODE;
        if (alone)
            return nullptr;
    }
    if (inside)
        return keepProcessingInstructions ? XmlIsNodeVisibleWithPI : XmlIsNodeVisible;
    return keepProcessingInstructions ? XmlIsNodeNotVisibleWithPI : XmlIsNodeNotVisible;
}

int XmlC14DocTransform::sinkWrite(void* self, const char* buffer, int length)
{
    auto* t = static_cast<XmlC14DocTransform*>(self);
    if (length <= 0)
        return 0;
    // A cancel of the signing ends the canonical output at its next piece.
    if (xmlCancelRequested()) {
        t->m_sinkFailed = true;
        return -1;
    }
    try {
        if (t->m_splicer != nullptr) {
            if (!t->m_splicer->feed(buffer, static_cast<std::size_t>(length)))
                throw MrvApiException(xmlcode::kReadInFile);
        } else {
            t->sink(reinterpret_cast<const unsigned char*>(buffer), static_cast<unsigned long>(length));
        }
    } catch (...) {
        // libxml2 is C: the failure is carried out by the flag.
        t->m_sinkFailed = true;
        return -1;
    }
    t->m_sunk += static_cast<unsigned long long>(length);
    return length;
}

std::size_t xmlSetCanonicalValueLimit(std::size_t limit) { return g_canonicalValueLimit.exchange(limit); }

void XmlC14DocTransform::execute(xmlNode* idNode)
{
    ZIRIZ_ASSERT(idNode != NULL);
    m_out.reset();
    refuseValuesPastTheLimit(idNode->doc);
    if (sink) {
        m_sunk = 0;
        m_sinkFailed = false;
        xmlOutputBuffer* out = xmlOutputBufferCreateIO(sinkWrite, nullptr, this, nullptr);
        if (out == nullptr)
            throw MrvApiException(xmlcode::kMem);
        std::vector<xmlChar*> inclusive = prefixArray(prefixes);
        if (visibility.empty())
            visibility.push_back(idNode);
        xmlC14NIsVisibleCallback callback = visibilityCallback();
        // Streamed texts reach the sink from their source in place of their
        // markers, block by block.
        std::unique_ptr<XmlMarkerSplicer> splicer;
        if (const std::vector<XmlStreamedObject>* texts = xmlStreamedTexts(idNode->doc)) {
            splicer.reset(new XmlMarkerSplicer(*texts, [this](const char* p, std::size_t n) {
                sink(reinterpret_cast<const unsigned char*>(p), static_cast<unsigned long>(n));
                return true;
            }));
        }
        m_splicer = splicer.get();
        int rc;
        {
            NarrowedWalk narrowed(idNode->doc, visibility, inside, keepProcessingInstructions, callback);
            rc = xmlC14NExecute(idNode->doc, callback, callback != nullptr ? &visibility : nullptr, mode(exclusive, version11),
                                inclusive.data(), withComments ? 1 : 0, out);
        }
        const int closed = xmlOutputBufferClose(out);
        m_splicer = nullptr;
        bool finished = true;
        if (splicer != nullptr && !m_sinkFailed) {
            try {
                finished = splicer->finish();
            } catch (...) {
                finished = false;
            }
        }
        if (rc < 0 || closed < 0 || m_sinkFailed || !finished || m_sunk == 0)
            throw MrvApiException(xmlcode::kTransformFailed);
        return;
    }
    m_out.buffer = newBuffer();
    std::vector<xmlChar*> inclusive = prefixArray(prefixes);
    if (visibility.empty())
        visibility.push_back(idNode);
    xmlC14NIsVisibleCallback callback = visibilityCallback();
    int rc;
    {
        NarrowedWalk narrowed(idNode->doc, visibility, inside, keepProcessingInstructions, callback);
        rc = xmlC14NExecute(idNode->doc, callback, callback != nullptr ? &visibility : nullptr, mode(exclusive, version11),
                            inclusive.data(), withComments ? 1 : 0, m_out.buffer);
    }
    if (rc < 0 || xmlOutputBufferGetSize(m_out.buffer) == 0 || !m_out.splice(idNode->doc)) {
        m_out.reset();
        throw MrvApiException(xmlcode::kTransformFailed);
    }
}

XmlC14NodeSetTransform::~XmlC14NodeSetTransform() = default;

void XmlC14NodeSetTransform::execute(xmlNodeSet* nodes)
{
    m_out.reset();
    if (nodes == nullptr || document == nullptr)
        throw MrvApiException(xmlcode::kTransformFailed);
    refuseValuesPastTheLimit(document);
    std::vector<xmlChar*> inclusive = prefixArray(prefixes);
    xmlChar* text = nullptr;
    int n = xmlC14NDocDumpMemory(document, nodes, mode(exclusive, version11), inclusive.data(), withComments ? 1 : 0, &text);
    if (n <= 0) {
        if (text != nullptr)
            xmlFree(text);
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    m_out.text = text;
    if (!m_out.splice(document)) {
        m_out.reset();
        throw MrvApiException(xmlcode::kTransformFailed);
    }
}

XmlC14FileTransform::~XmlC14FileTransform() = default;

void XmlC14FileTransform::execute(MVxmlDoc* detachedDoc)
{
    ZIRIZ_ASSERT(detachedDoc != NULL);
    int rc = detachedDoc->ensureParsed(nullptr);
    if (rc != 0)
        throw MrvApiException(rc);
    xmlDoc* doc = detachedDoc->tree->getDoc();
    if (doc == nullptr || xmlDocGetRootElement(doc) == nullptr)
        throw MrvApiException(xmlcode::kTransformFailed);
    refuseValuesPastTheLimit(doc);
    m_out.reset();
    m_out.buffer = newBuffer();
    rc = xmlC14NExecute(doc, nullptr, nullptr, mode(exclusive, version11), nullptr, withComments ? 1 : 0, m_out.buffer);
    if (rc < 0 || xmlOutputBufferGetSize(m_out.buffer) == 0 || !m_out.splice(doc)) {
        m_out.reset();
        throw MrvApiException(xmlcode::kTransformFailed);
    }
}
