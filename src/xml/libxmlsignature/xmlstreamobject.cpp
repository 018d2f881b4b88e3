// Streamed enveloping content: Base64 in blocks and the marker splicer.
#include "xmlstreamobject.h"

#include <libxml/tree.h>
#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Base64.h"
#include "GenericFile.h"

namespace {

// Bytes read per block: whole Base64 groups, so that padding only ends the text.
constexpr std::size_t kBlock = 48 * 1024;
static_assert(kBlock % 3 == 0, "whole Base64 groups");

// The longest text of one node: well below int lengths, since libxml2's
// canonicaliser and serialiser grow their buffers for a text by doubling an
// int size.
constexpr std::size_t kTextNodeLimit = std::size_t(1) << 30;
std::atomic<std::size_t> g_textNodeLimit{kTextNodeLimit};

// Each thread has its own pointer, so a scope opened on one thread does not stop block loops on
// another. The flag is only borrowed and must outlive the scope that points here.
thread_local const std::atomic<bool>* t_cancel = nullptr;

}  // namespace

// The previous pointer is saved before it is replaced. Passing null turns polling off for the
// inner scope, even when an outer scope has a flag that is set.
XmlCancelScope::XmlCancelScope(const std::atomic<bool>* flag) : m_previous(t_cancel) { t_cancel = flag; }

// Restoring the saved pointer is right only when scopes end in reverse order on the thread that
// opened them.
XmlCancelScope::~XmlCancelScope() { t_cancel = m_previous; }

// With no scope on the thread the answer is false, so code that never opens one runs to its end.
bool xmlCancelRequested()
{
    return t_cancel != nullptr && t_cancel->load(std::memory_order_acquire);
}

// A limit of 0 or one above 1 GiB selects the full 1 GiB. The swap is atomic, and the returned
// value can be passed back later to restore the former limit.
std::size_t xmlSetTextNodeLimit(std::size_t limit)
{
    return g_textNodeLimit.exchange(limit > 0 && limit <= kTextNodeLimit ? limit : kTextNodeLimit);
}

bool xmlSetLongText(xmlNode* node, const std::function<bool(const XmlTextSink& sink)>& fill)
{
    if (node == nullptr || node->type != XML_TEXT_NODE)
        return false;
    // Read once, so that a limit changed on another thread cannot alter the cutting of a text
    // already under way.
    const std::size_t limit = g_textNodeLimit.load();
    // A copy is needed because setting the new content frees the old one.
    const std::string before = node->content != nullptr ? reinterpret_cast<const char*>(node->content) : "";
    // The original neighbour marks where the added nodes stop, so a rollback removes only what was
    // inserted before it.
    xmlNode* const next = node->next;
    std::string piece;
    xmlNode* last = nullptr;
    // Gives the first `n` octets held to the next node.
    auto emit = [&](std::size_t n) {
        const xmlChar* text = reinterpret_cast<const xmlChar*>(piece.data());
        if (last == nullptr) {
            xmlNodeSetContentLen(node, text, static_cast<int>(n));
            // Null content after a non-empty text means that the allocation failed. For an empty
            // text null is a normal result, hence the test of n.
            if (n > 0 && node->content == nullptr)
                return false;
            last = node;
        } else {
            xmlNode* t = xmlNewDocTextLen(node->doc, text, static_cast<int>(n));
            if (t == nullptr)
                return false;
            // Linked by hand: libxml2's own insertions join adjacent text
            // into one node, which is what must not happen here.
            t->parent = last->parent;
            t->prev = last;
            t->next = last->next;
            if (last->next != nullptr)
                last->next->prev = t;
            else if (last->parent != nullptr)
                last->parent->last = t;
            last->next = t;
            last = t;
        }
        piece.erase(0, n);
        return true;
    };
    bool failed = false;
    const bool filled = fill([&](const char* p, std::size_t n) {
        piece.append(p, n);
        // Strictly greater: a text of exactly the limit stays in one node, and piece[limit] is
        // always a valid index for the look-ahead below.
        while (piece.size() > limit) {
            // A node ends before a continuation octet, never inside a
            // character (text that is not UTF-8 is cut at the limit).
            auto continues = [&piece](std::size_t at) {
                return (static_cast<unsigned char>(piece[at]) & 0xC0) == 0x80;
            };
            // With a limit of 4 and the octets 61 62 63 E2 82 AC, index 4 holds the continuation
            // octet 82, so the cut moves back to 3. The node gets "abc" and the whole three-octet
            // character stays held for the next one.
            std::size_t cut = limit;
            for (int back = 0; back < 3 && cut > 1 && continues(cut); ++back)
                --cut;
            if (continues(cut))
                cut = limit;
            if (!emit(cut)) {
                failed = true;
                return false;
            }
        }
        return true;
    });
    // What is left after the last cut goes out here. A fill that gave no text at all also arrives
    // here and sets the node to empty content through emit(0).
    if (filled && !failed && ((last != nullptr && piece.empty()) || emit(piece.size())))
        return true;
    // A text cut short never stands in the tree: the node gets back what it
    // held, and the nodes added after it go.
    if (last != nullptr) {
        while (node->next != nullptr && node->next != next) {
            xmlNode* added = node->next;
            xmlUnlinkNode(added);
            xmlFreeNode(added);
        }
        xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(before.data()), static_cast<int>(before.size()));
    }
    return false;
}

// A source of 50000 bytes gives a block of 49152 bytes as 65536 characters, then the remaining 848
// bytes as 1132 characters with padding. An empty source succeeds without calling the sink and
// leaves the length at 0.
bool xmlStreamBase64(GenericFile* source, const XmlTextSink& sink, std::uint64_t* length)
{
    *length = 0;
    if (source == nullptr || source->set_pos(0) != 0)
        return false;
    std::vector<unsigned char> block(kBlock);
    std::vector<char> text(4 * kBlock / 3);
    std::size_t held = 0;
    for (;;) {
        // Short reads are topped up: only a full block or the end is encoded.
        std::uint64_t got = 0;
        if (xmlCancelRequested() || source->read(kBlock - held, block.data() + held, &got) != 0 ||
            got > kBlock - held)
            return false;
        held += static_cast<std::size_t>(got);
        *length += got;
        // Only a read of zero bytes counts as the end. Encoding a short read at once would put
        // padding in the middle of the text.
        if (held < kBlock && got != 0)
            continue;
        if (held > 0) {
            const long n = base64_encode_buffer(block.data(), static_cast<long>(held), text.data());
            if (n < 0 || !sink(text.data(), static_cast<std::size_t>(n)))
                return false;
        }
        if (got == 0)
            return true;
        held = 0;
    }
}

bool xmlStreamRange(GenericFile* source, std::uint64_t offset, std::uint64_t length, const XmlTextSink& sink)
{
    // Positions are signed 64-bit values, so a larger offset would turn negative in the cast
    // below.
    if (source == nullptr || offset > static_cast<std::uint64_t>(INT64_MAX))
        return false;
    const std::int64_t back = source->get_pos();
    if (back < 0 || source->set_pos(static_cast<std::int64_t>(offset)) != 0)
        return false;
    std::vector<char> block(kBlock);
    bool ok = true;
    while (ok && length > 0) {
        const std::uint64_t want = length < kBlock ? length : kBlock;
        std::uint64_t got = 0;
        // A read of zero bytes while length is still above 0 means that the source ends before the
        // range does, which is a failure and not a short success.
        if (xmlCancelRequested() || source->read(want, block.data(), &got) != 0 || got == 0 || got > want) {
            ok = false;
            break;
        }
        length -= got;
        ok = sink(block.data(), static_cast<std::size_t>(got));
    }
    // The position is put back before ok is looked at, so it is also restored after a failed read
    // or a refusing sink.
    return source->set_pos(back) == 0 && ok;
}

const std::vector<XmlStreamedObject>* xmlStreamedTexts(const xmlDoc* doc)
{
    // The document's _private field is cast without a check, so it must be null or point to a
    // vector of XmlStreamedObject. An empty vector is reported as null, the same as no list.
    if (doc == nullptr || doc->_private == nullptr)
        return nullptr;
    const auto* list = static_cast<const std::vector<XmlStreamedObject>*>(doc->_private);
    return list->empty() ? nullptr : list;
}

// The marker's text node must be the only child; an element with further children gives null. The
// result points into the document's list and is not valid once that entry is removed.
const XmlStreamedObject* xmlStreamedTextOf(const xmlNode* element)
{
    if (element == nullptr || element->children == nullptr || element->children != element->last)
        return nullptr;
    const std::vector<XmlStreamedObject>* list = xmlStreamedTexts(element->doc);
    if (list == nullptr)
        return nullptr;
    for (const XmlStreamedObject& o : *list)
        if (o.node == element->children)
            return &o;
    return nullptr;
}

bool xmlMaterialiseStreamed(xmlDoc* doc)
{
    if (xmlStreamedTexts(doc) == nullptr)
        return true;
    auto* list = static_cast<std::vector<XmlStreamedObject>*>(doc->_private);
    // Entries are taken from the back and dropped only once their text is in the tree. After a
    // failure the finished ones are gone from the list and the rest still stream, so the list
    // keeps matching the tree.
    while (!list->empty()) {
        const XmlStreamedObject& o = list->back();
        std::uint64_t copied = 0;
        if (!xmlSetLongText(o.node, [&o, &copied](const XmlTextSink& sink) {
                return xmlStreamRange(o.source, o.offset, o.length, [&sink, &copied](const char* p, std::size_t n) {
                    copied += n;
                    return sink(p, n);
                });
            }) || copied != o.length)
            return false;
        list->pop_back();
    }
    return true;
}

// The result has 43 characters: the 11 of the prefix and two digits for each of 16 bytes. A byte
// A7, for example, becomes "a7".
std::string xmlStreamMarker()
{
    unsigned char random[16];
    std::size_t filled = 0;
    while (filled < sizeof random) {
        const ssize_t n = getrandom(random + filled, sizeof random - filled, 0);
        if (n <= 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled < sizeof random) {
        // Uniqueness only (the marker is no secret): the clock stands in.
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::memcpy(random, &now, sizeof now);
    }
    static const char kHex[] = "0123456789abcdef";
    std::string marker = "mvxmlstream";
    for (unsigned char c : random) {
        marker += kHex[c >> 4];
        marker += kHex[c & 15];
    }
    return marker;
}

// The object list is kept by reference and the longest marker is measured once, so the list must
// outlive the splicer and its markers must not change meanwhile.
XmlMarkerSplicer::XmlMarkerSplicer(const std::vector<XmlStreamedObject>& objects, XmlTextSink sink)
    : m_objects(objects), m_sink(std::move(sink))
{
    for (const XmlStreamedObject& o : m_objects)
        m_longest = std::max(m_longest, o.marker.size());
}

// Sends all but the last `keep` octets. They are erased only after the sink has taken them.
bool XmlMarkerSplicer::flushUpTo(std::size_t keep)
{
    if (m_pending.size() <= keep)
        return true;
    const std::size_t n = m_pending.size() - keep;
    if (!m_sink(m_pending.data(), n))
        return false;
    m_pending.erase(0, n);
    return true;
}

bool XmlMarkerSplicer::feed(const char* data, std::size_t length)
{
    // Without markers nothing needs holding back. This return also keeps m_longest - 1 below from
    // wrapping round at 0.
    if (m_objects.empty())
        return length == 0 || m_sink(data, length);
    // With 43-character markers up to 42 octets stay held after a call. A marker split over two
    // calls is therefore whole in m_pending when the second part arrives.
    m_pending.append(data, length);
    for (;;) {
        // The earliest marker in what is held.
        std::size_t at = std::string::npos;
        const XmlStreamedObject* found = nullptr;
        for (const XmlStreamedObject& o : m_objects) {
            const std::size_t p = m_pending.find(o.marker);
            // npos is the largest value, so a marker that is not found never wins the comparison.
            if (p < at) {
                at = p;
                found = &o;
            }
        }
        if (found == nullptr)
            break;
        // Text in front of the marker must leave before the content does, or the output would be
        // out of order.
        if (at > 0 && !m_sink(m_pending.data(), at))
            return false;
        m_pending.erase(0, at + found->marker.size());
        std::uint64_t read = 0;
        // Tells a refusing sink from a failing source, as the streaming functions return false for
        // both. Only the second sets m_sourceFailed; a cancelled read counts there too.
        bool refused = false;
        if (found->verbatim) {
            // A parsed document's text, as it stands in its file.
            const bool copied = xmlStreamRange(found->source, found->offset, found->length,
                                               [this, &refused](const char* text, std::size_t n) {
                                                   refused = !m_sink(text, n);
                                                   return !refused;
                                               });
            if (refused)
                return false;
            if (!copied) {
                m_sourceFailed = true;
                return false;
            }
            continue;
        }
        const bool encoded = xmlStreamBase64(found->source, [this, &refused](const char* text, std::size_t n) {
            refused = !m_sink(text, n);
            return !refused;
        }, &read);
        if (refused)
            return false;
        // A source that reads without error but has another length than recorded is also a
        // failure, found only after its text has gone to the sink.
        if (!encoded || read != found->length) {
            m_sourceFailed = true;
            return false;
        }
    }
    // A marker's start may be at the end: that much stays held.
    return flushUpTo(m_longest - 1);
}

// Call it once after the last feed, or the held tail is lost. The result tells whether the sink
// took that tail; a source failure shows in feed's result and in sourceFailed.
bool XmlMarkerSplicer::finish() { return flushUpTo(0); }
