// Canonicalisation transforms (Canonical XML 1.0 and Exclusive XML
// Canonicalization 1.0, with or without comments) of a visible part of a
// document, of a node set, and of a whole detached document.
#ifndef XMLSIGNATURE_XMLC14TRANSFORM_H
#define XMLSIGNATURE_XMLC14TRANSFORM_H

#include <libxml/c14n.h>
#include <libxml/xmlIO.h>

#include <functional>
#include <list>
#include <string>
#include <vector>

#include "xmltransform.h"

class XmlMarkerSplicer;

// Shared output: a libxml2 memory buffer or a libxml2 string, owned.
class XmlC14Output {
public:
    XmlC14Output() = default;
    XmlC14Output(const XmlC14Output&) = delete;
    XmlC14Output& operator=(const XmlC14Output&) = delete;
    ~XmlC14Output() { reset(); }

    void reset();
    const unsigned char* data() const;
    unsigned long length() const;

    // Replaces the output by its form with the streamed texts of `doc` in
    // place of their markers; false when a source does not read back.
    bool splice(const _xmlDoc* doc);

    xmlChar* text = nullptr;
    xmlOutputBuffer* buffer = nullptr;
    // The output after splice, when it had a marker.
    std::string spliced;
    bool isSpliced = false;
};

// The longest canonical form of one text, comment or attribute value that the
// canonicalisations take (libxml2 holds it in an int): a document with a
// longer one is refused with 137. Tests lower it to reach the refusal with
// small values; returns the limit it replaces.
std::size_t xmlSetCanonicalValueLimit(std::size_t limit);

// Canonicalises the node's document with visibility decided by the listed
// subtrees (the start node when the list is empty).
class XmlC14DocTransform : public XmlTransform {
public:
    explicit XmlC14DocTransform(XmlTransformType type = XML_TRANSFORM_C14N)
        : XmlTransform(type, XML_IO_NODE, XML_IO_OCTETS)
    {
    }
    ~XmlC14DocTransform() override;

    void execute(xmlNode* node) override;
    const unsigned char* getOutputData() override { return m_out.data(); }
    unsigned long getOutputDataLen() override { return m_out.length(); }

    // When set, the canonical octets are handed to the sink as they are
    // made and not kept (getOutputData then gives nothing); a sink that
    // throws fails the transform. sunkLength() counts what it received.
    std::function<void(const unsigned char*, unsigned long)> sink;
    unsigned long long sunkLength() const { return m_sunk; }

    std::vector<xmlNode*> visibility;
    std::list<std::string> prefixes;
    bool withComments = false;
    // true: the nodes inside the listed subtrees; false: those outside them.
    bool inside = true;
    bool exclusive = false;
    // Canonical XML 1.1 (inclusive only).
    bool version11 = false;
    bool keepProcessingInstructions = false;

private:
    static int sinkWrite(void* self, const char* buffer, int length);
    // The streamed texts' splicer between libxml2 and the sink, while one runs.
    XmlMarkerSplicer* m_splicer = nullptr;
    // The visibility test of the listed subtrees; null when every node of the
    // document is visible anyway.
    xmlC14NIsVisibleCallback visibilityCallback() const;
    XmlC14Output m_out;
    unsigned long long m_sunk = 0;
    bool m_sinkFailed = false;
};

// Canonicalises exactly the nodes of a node set.
class XmlC14NodeSetTransform : public XmlTransform {
public:
    explicit XmlC14NodeSetTransform(xmlDoc* doc)
        : XmlTransform(XML_TRANSFORM_C14N, XML_IO_NODESET, XML_IO_OCTETS), document(doc)
    {
    }
    ~XmlC14NodeSetTransform() override;

    // A missing node set is refused (140): libxml2 would read it as the
    // whole document.
    void execute(xmlNodeSet* nodes) override;
    const unsigned char* getOutputData() override { return m_out.data(); }
    unsigned long getOutputDataLen() override { return m_out.length(); }

    std::list<std::string> prefixes;
    xmlDoc* document;
    bool withComments = false;
    bool exclusive = false;
    bool version11 = false;

private:
    XmlC14Output m_out;
};

// Canonicalises a whole document, parsing it from its source when needed.
class XmlC14FileTransform : public XmlTransform {
public:
    explicit XmlC14FileTransform(bool comments = false, bool isExclusive = false)
        : XmlTransform(comments ? XML_TRANSFORM_C14N_WC : XML_TRANSFORM_C14N, XML_IO_DOCUMENT, XML_IO_OCTETS),
          withComments(comments), exclusive(isExclusive)
    {
    }
    ~XmlC14FileTransform() override;

    void execute(MVxmlDoc* doc) override;
    const unsigned char* getOutputData() override { return m_out.data(); }
    unsigned long getOutputDataLen() override { return m_out.length(); }

    bool withComments;
    bool exclusive;
    bool version11 = false;

private:
    XmlC14Output m_out;
};

#endif
