// Base64 decoding (the signature transform, and every reading of digest and
// signature values, certificates and CRLs) and encoding, and the text content
// of a node.
#ifndef XMLSIGNATURE_XMLB64TRANSFORM_H
#define XMLSIGNATURE_XMLB64TRANSFORM_H

#include <libxml/tree.h>

#include <string>

#include "xmltransform.h"

class XmlB64MemoryTransform : public XmlTransform {
public:
    explicit XmlB64MemoryTransform(bool decodeData = true)
        : XmlTransform(XML_TRANSFORM_BASE64, XML_IO_OCTETS, XML_IO_OCTETS), decode(decodeData)
    {
    }
    ~XmlB64MemoryTransform() override;

    // A length of 0 takes the data as NUL-terminated text. Nothing to encode,
    // or nothing decoded, gives 140.
    void execute(const unsigned char* data, unsigned long length) override;
    const unsigned char* getOutputData() override
    {
        return reinterpret_cast<const unsigned char*>(m_output.data());
    }
    unsigned long getOutputDataLen() override { return static_cast<unsigned long>(m_output.size()); }
    const std::string& output() const { return m_output; }

    // Appends the text without its spaces, tabs, line feeds and carriage returns.
    static void removeWhiteSpaces(const unsigned char* data, unsigned long length, std::string& out);

    bool decode;

private:
    std::string m_output;
};

class XmlNodeContToMemTransform : public XmlTransform {
public:
    XmlNodeContToMemTransform() : XmlTransform(XML_TRANSFORM_BASE64, XML_IO_NODE, XML_IO_OCTETS) {}
    ~XmlNodeContToMemTransform() override;

    // All descendant text; none gives 139.
    void execute(xmlNode* startNode) override;
    const unsigned char* getOutputData() override { return m_text; }
    unsigned long getOutputDataLen() override { return m_length; }

private:
    xmlChar* m_text = nullptr;
    unsigned long m_length = 0;
};

#endif
