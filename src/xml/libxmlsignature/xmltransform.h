// The transform framework: the abstract transform with its typed input and
// output, the chain that hands one transform's output to the next, the record
// of one requested or read transform, the URI maps, and the libxml2 output
// callbacks that write into a GenericFile.
#ifndef XMLSIGNATURE_XMLTRANSFORM_H
#define XMLSIGNATURE_XMLTRANSFORM_H

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxslt/xsltInternals.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "LvHash.h"
#include "StlPointerList.h"
#include "xmlconst.h"

class MVxmlDoc;
struct MRVctx;

enum XmlTransformIoType : int {
    XML_IO_NONE = 0,
    XML_IO_NODESET = 1,
    XML_IO_NODE = 2,
    XML_IO_OCTETS = 3,
    XML_IO_DOCUMENT = 4
};

// The canonicalisation methods: every kind, with comments, exclusive, 1.1.
inline bool xmlIsC14n(XmlTransformType t)
{
    return t == XML_TRANSFORM_C14N || t == XML_TRANSFORM_C14N_WC || t == XML_TRANSFORM_EXC_C14N ||
           t == XML_TRANSFORM_EXC_C14N_WC || t == XML_TRANSFORM_C14N11 || t == XML_TRANSFORM_C14N11_WC;
}
inline bool xmlC14nWithComments(XmlTransformType t)
{
    return t == XML_TRANSFORM_C14N_WC || t == XML_TRANSFORM_EXC_C14N_WC || t == XML_TRANSFORM_C14N11_WC;
}
inline bool xmlC14nExclusive(XmlTransformType t) { return t == XML_TRANSFORM_EXC_C14N || t == XML_TRANSFORM_EXC_C14N_WC; }
inline bool xmlC14n11(XmlTransformType t) { return t == XML_TRANSFORM_C14N11 || t == XML_TRANSFORM_C14N11_WC; }

// One XPath element of an XPath Filter 2.0 transform.
struct XmlFilter2Step {
    enum Operation { Intersect, Subtract, Union };
    Operation operation = Subtract;
    std::string expression;
    // The XPath element: its declarations in scope and here().
    xmlNode* node = nullptr;
};

// One transform of a reference, as a signer asks for it or as a ds:Transform
// element reads.
struct XmlTransformParameter {
    XmlTransformType type = XML_TRANSFORM_BASE64;
    // XPath expression (4, 10), or the stylesheet's name when a signer adds XSLT.
    std::string text;
    // The registered stylesheet found for an XSLT transform read from a
    // signature; shared with the stylesheet collection, so that removing it
    // there never frees one a chain still uses.
    std::shared_ptr<xsltStylesheet> stylesheet;
    // Inclusive-namespace prefixes of an exclusive canonicalisation.
    std::list<std::string> prefixes;
    // The XPath element of an XPath or XPath Filter 2.0 transform read from a
    // signature: its in-scope namespace declarations bind the expression's
    // prefixes, and here() is that element.
    xmlNode* node = nullptr;
    // The XPath elements of an XPath Filter 2.0 transform, in order.
    std::vector<XmlFilter2Step> filters;
};

class XmlTransform {
public:
    XmlTransform(XmlTransformType type, XmlTransformIoType input, XmlTransformIoType output)
        : m_type(type), m_outputType(output), m_inputType(input)
    {
    }
    XmlTransform(const XmlTransform&) = delete;
    XmlTransform& operator=(const XmlTransform&) = delete;
    virtual ~XmlTransform();

    virtual const unsigned char* getOutputData();
    virtual unsigned long getOutputDataLen();
    virtual xmlNodeSet* getOutputNodes();
    virtual xmlNode* getRootNode();
    virtual void execute();
    virtual void execute(xmlNodeSet* nodes);
    virtual void execute(xmlNode* node);
    virtual void execute(const unsigned char* data, unsigned long length);
    virtual void execute(MVxmlDoc* doc);

    XmlTransformType getType() const { return m_type; }
    XmlTransformIoType getInputType() const { return m_inputType; }
    XmlTransformIoType getOutputType() const { return m_outputType; }

    // 0 with `type` set, or 137 for a URI that names no transform. A digest
    // URI reads as the Base64 transform.
    static int GetTransformType(const std::string& uri, XmlTransformType& type);
    // Fills the parameters of the ds:Transform element `node` for the type
    // already set; raises MrvApiException 89 or 137.
    static void GetTransformParameters(MRVctx* ctx, xmlNode* node, XmlTransformParameter& parameter);

protected:
    XmlTransformType m_type;
    XmlTransformIoType m_outputType;
    XmlTransformIoType m_inputType;
};

// A chain of transforms, run in order; owns its transforms and the node set it
// carries between two of them.
class XmlTransforms {
public:
    XmlTransforms() = default;
    XmlTransforms(const XmlTransforms&) = delete;
    XmlTransforms& operator=(const XmlTransforms&) = delete;
    virtual ~XmlTransforms();

    void add(XmlTransform* transform) { m_list.AddTail(transform); }
    bool empty() const { return m_list.GetCount() == 0; }
    StlPointerList<XmlTransform>& list() { return m_list; }

    void execute(xmlNode* start, MVxmlDoc* doc);
    void execute() { execute(nullptr, nullptr); }
    void execute(xmlNode* start) { execute(start, nullptr); }
    void execute(MVxmlDoc* doc) { execute(nullptr, doc); }

    XmlTransformIoType getInputTransformType();
    XmlTransformIoType getOutputTransformType();
    const unsigned char* getOutputData();
    unsigned long getOutputDataLen();

private:
    XmlTransform* first();
    XmlTransform* last();

    StlPointerList<XmlTransform> m_list{true};
    xmlNodeSet* m_nodes = nullptr;
};

// Digest URI to algorithm and back (the seven rows of xmlHashAlgoMap).
bool xmlHashToLv(const std::string& uri, LvHashAlgo* algo);
bool lvHashToXml(const LvHashAlgo& algo, std::string* uri);

// libxml2 output callbacks over a GenericFile* context. Closing leaves the
// file open: it belongs to whoever made the output buffer.
int XmlOutputWriteCallback(void* context, const char* buffer, int length);
int XmlOutputCloseCallback(void* context);

#endif
