// Binary content of an enveloping ds:Object that is never held in the tree:
// the Object's text is a marker, and wherever the canonical form or the
// serialised document is produced the marker is replaced by the Base64 of the
// source, read and encoded block by block.
#ifndef XMLSIGNATURE_XMLSTREAMOBJECT_H
#define XMLSIGNATURE_XMLSTREAMOBJECT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GenericFile;
struct _xmlDoc;
struct _xmlNode;

struct XmlStreamedObject {
    // The text standing for the content in the tree (letters and digits only,
    // so that canonicalisation and serialisation copy it unchanged).
    std::string marker;
    // The content; read from its start each time it is needed.
    GenericFile* source = nullptr;
    // The content's length when it was digested: a source that reads back
    // differently later fails instead of giving a signature that does not
    // verify.
    std::uint64_t length = 0;
    // A parsed document's text left in the file it was read from: `length`
    // bytes of the source from `offset`, which are the text and its
    // canonical form as they stand (no Base64 encoding).
    bool verbatim = false;
    std::uint64_t offset = 0;
    // The text node holding the marker (parsed documents only).
    _xmlNode* node = nullptr;
};

// The sink of encoded text; false stops the encoding.
using XmlTextSink = std::function<bool(const char* text, std::size_t length)>;

// Encodes `source` from its start as one Base64 line without breaks, in
// blocks of a fixed size. `length` receives the bytes read. False when the
// source cannot be read or the sink refuses.
bool xmlStreamBase64(GenericFile* source, const XmlTextSink& sink, std::uint64_t* length);

// Copies `length` bytes of `source` from `offset` to the sink in blocks; the
// source's position is restored. False when it cannot be read in full or the
// sink refuses.
bool xmlStreamRange(GenericFile* source, std::uint64_t offset, std::uint64_t length, const XmlTextSink& sink);

// The texts of a parsed document that stayed in its source (see XmlReader),
// null when there are none.
const std::vector<XmlStreamedObject>* xmlStreamedTexts(const _xmlDoc* doc);
// The streamed text that is the whole content of `element`, or null.
const XmlStreamedObject* xmlStreamedTextOf(const _xmlNode* element);
// Puts every streamed text of the document into its tree after all, for the
// code that reads the tree in other ways than canonicalisation (XPath, XSLT,
// serialisation, copies). False when a source does not read back.
bool xmlMaterialiseStreamed(_xmlDoc* doc);

// Makes the text that `fill` hands to its sink (in pieces of any size) the
// content of the text node `node`. libxml2 takes text lengths as int: a text
// longer than 1 GiB goes on in text nodes of its own after `node`, each at
// most that long and ending on a whole UTF-8 character, which
// canonicalisation, serialisation and the element's content give one after
// the other as the one text. False when `fill` fails or memory runs out; the
// node then holds what it held before, and no node was added.
bool xmlSetLongText(_xmlNode* node, const std::function<bool(const XmlTextSink& sink)>& fill);
// The longest text one node is given (1 GiB, also the most it takes); tests
// lower it to reach the pieces with small texts. Returns the limit it
// replaces.
std::size_t xmlSetTextNodeLimit(std::size_t limit);

// The cancel flag (a context's callsCancelled) that the block loops of the
// calling thread poll while a scope lives: the Base64 streaming, the copies
// of ranges, the digest of a detached document and the canonical output
// stream stop at their next block once it is set. Scopes nest; the inner
// one's flag counts until it ends.
class XmlCancelScope {
public:
    explicit XmlCancelScope(const std::atomic<bool>* flag);
    ~XmlCancelScope();
    XmlCancelScope(const XmlCancelScope&) = delete;
    XmlCancelScope& operator=(const XmlCancelScope&) = delete;

private:
    const std::atomic<bool>* m_previous;
};
// True once the flag of the thread's scope is set.
bool xmlCancelRequested();

// A new marker: "mvxmlstream" and 32 random hexadecimal digits.
std::string xmlStreamMarker();

// Passes text on to a sink, with every marker of `objects` replaced by the
// Base64 of its source. Markers may be split across calls of feed.
class XmlMarkerSplicer {
public:
    XmlMarkerSplicer(const std::vector<XmlStreamedObject>& objects, XmlTextSink sink);
    bool feed(const char* data, std::size_t length);
    // Passes on what is held back; false when a source failed on the way.
    bool finish();
    // An object whose source failed to read back as it was digested.
    bool sourceFailed() const { return m_sourceFailed; }

private:
    bool flushUpTo(std::size_t keep);

    const std::vector<XmlStreamedObject>& m_objects;
    XmlTextSink m_sink;
    std::string m_pending;
    std::size_t m_longest = 0;
    bool m_sourceFailed = false;
};

#endif
