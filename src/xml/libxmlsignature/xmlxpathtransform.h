// XPath node selection for references (with the here() function) and XPointer
// evaluation for node searches and identifiers.
#ifndef XMLSIGNATURE_XMLXPATHTRANSFORM_H
#define XMLSIGNATURE_XMLXPATHTRANSFORM_H

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <map>
#include <string>

#include "xmltransform.h"

// Every XPath or XPointer evaluation of outside expressions stops after this
// many operations: an expression in a signature cannot hold the thread.
constexpr unsigned long kXmlXPathOpLimit = 100000000UL;

// here(): the node set holding the evaluation context's here node.
void hereFunction(xmlXPathParserContext* ctxt, int nargs);

// An XPath context over `doc` under the operation limit of every outside
// expression, with the namespaces declared in scope at `scope`.
xmlXPathContext* xmlMakeLimitedXPathContext(xmlDoc* doc, xmlNode* scope);

// Makes an XPath context on doc with the operation limit, the prefixed
// declarations in scope at `scope`, then the map's prefixes not bound yet,
// and here() bound to `here`. 100 when libxml2 cannot make it, 140 when a map
// entry cannot be registered; the declarations failing is an internal error.
xmlXPathContext* xmlMakeXPathContext(xmlDoc* doc, xmlNode* scope, xmlNode* here,
                                     const std::map<std::string, std::string>& namespaces);

// Selects the nodes of the here node's document for which the expression is
// true (elements, text, comments, PIs, attributes and namespace nodes).
class XmlXPathTransform : public XmlTransform {
public:
    XmlXPathTransform(xmlNode* here, const std::string& expression)
        : XmlTransform(XML_TRANSFORM_XPATH, XML_IO_NONE, XML_IO_NODESET), m_here(here), m_expression(expression)
    {
    }
    ~XmlXPathTransform() override;

    void registerNamespace(const std::string& prefix, const std::string& href) { m_namespaces[prefix] = href; }
    // Limits the selection to the subtree of `subtree` (a reference to one
    // element): without it every node of the document is tested.
    void setSubtree(xmlNode* subtree) { m_subtree = subtree; }
    void execute() override;
    // The chain takes the node set over; the transform never frees it.
    xmlNodeSet* getOutputNodes() override { return m_output; }

private:
    xmlNode* m_here;
    xmlNode* m_subtree = nullptr;
    xmlNodeSet* m_output = nullptr;
    std::string m_expression;
    std::map<std::string, std::string> m_namespaces;
};

// Evaluates an XPointer expression with the context node as its here node.
class XmlXPointerTransform : public XmlTransform {
public:
    XmlXPointerTransform(xmlNode* context, const std::string& expression)
        : XmlTransform(XML_TRANSFORM_XPOINTER, XML_IO_NONE, XML_IO_NODESET), m_context(context),
          m_expression(expression)
    {
    }
    ~XmlXPointerTransform() override;

    void execute() override;
    xmlNodeSet* getOutputNodes() override { return m_output; }

private:
    xmlNode* m_context;
    xmlNodeSet* m_output = nullptr;
    std::string m_expression;
};

#endif
