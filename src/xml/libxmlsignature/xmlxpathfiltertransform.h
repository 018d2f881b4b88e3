// XPath Filter 2.0, "subtract": a copy of the document without the subtrees
// that the expression selects.
#ifndef XMLSIGNATURE_XMLXPATHFILTERTRANSFORM_H
#define XMLSIGNATURE_XMLXPATHFILTERTRANSFORM_H

#include <libxml/tree.h>

#include <map>
#include <string>

#include "xmltransform.h"

class XmlXPathFilterTransform : public XmlTransform {
public:
    XmlXPathFilterTransform(xmlNode* here, const std::string& expression)
        : XmlTransform(XML_TRANSFORM_XPATH, XML_IO_NONE, XML_IO_NODE), m_root(here), m_expression(expression)
    {
    }
    ~XmlXPathFilterTransform() override;

    void registerNamespace(const std::string& prefix, const std::string& href) { m_namespaces[prefix] = href; }
    // The signature's document is never changed: the copy is filtered. A
    // result that is not a plain node set of removable nodes gives 140;
    // removing the document element leaves nothing to digest (139).
    void execute() override;
    xmlNode* getRootNode() override { return m_root; }

private:
    xmlNode* m_root;
    xmlDoc* m_copy = nullptr;
    std::string m_expression;
    std::map<std::string, std::string> m_namespaces;
};

#endif
