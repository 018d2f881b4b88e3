// Binary content of an enveloping ds:Object that is never held in the tree:
// the Object's text is a marker, and wherever the canonical form or the
// serialised document is produced the marker is replaced by the Base64 of the
// source, read and encoded block by block.
#ifndef XMLSIGNATURE_XMLSTREAMOBJECT_H
#define XMLSIGNATURE_XMLSTREAMOBJECT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GenericFile;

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
};

// The sink of encoded text; false stops the encoding.
using XmlTextSink = std::function<bool(const char* text, std::size_t length)>;

// Encodes `source` from its start as one Base64 line without breaks, in
// blocks of a fixed size. `length` receives the bytes read. False when the
// source cannot be read or the sink refuses.
bool xmlStreamBase64(GenericFile* source, const XmlTextSink& sink, std::uint64_t* length);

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
