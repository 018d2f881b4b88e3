// A node set carried from transform to transform: the reference's own node
// set, filtered by enveloped-signature, XPath and XPath Filter 2.0 in the
// order the signature names them, handed to the canonicalisation at the end.
#ifndef XMLSIGNATURE_XMLNODESETTRANSFORM_H
#define XMLSIGNATURE_XMLNODESETTRANSFORM_H

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <map>
#include <string>
#include <vector>

#include "xmltransform.h"

class XmlNodeSetPipeline : public XmlTransform {
public:
    // `subtree`: the element a same-document reference names (null: the
    // whole document); `signature`: the element enveloped-signature leaves out.
    XmlNodeSetPipeline(xmlDoc* doc, xmlNode* subtree, xmlNode* signature)
        : XmlTransform(XML_TRANSFORM_XPATH, XML_IO_NONE, XML_IO_NODESET), m_doc(doc), m_subtree(subtree),
          m_signature(signature)
    {
    }
    ~XmlNodeSetPipeline() override;

    // One transform of the chain: enveloped-signature, XPath or XPath
    // Filter 2.0 (its parameter's filters).
    void add(const XmlTransformParameter& parameter) { m_steps.push_back(parameter); }
    void registerNamespace(const std::string& prefix, const std::string& href) { m_namespaces[prefix] = href; }
    // 140 for an expression that fails or gives no node set, 139 when no
    // node is left.
    void execute() override;
    // The chain takes the node set over.
    xmlNodeSet* getOutputNodes() override
    {
        xmlNodeSet* out = m_output;
        m_output = nullptr;
        return out;
    }

private:
    xmlXPathObject* evaluate(const std::string& expression, xmlNode* here, xmlNode* contextNode);

    xmlDoc* m_doc;
    xmlNode* m_subtree;
    xmlNode* m_signature;
    std::vector<XmlTransformParameter> m_steps;
    std::map<std::string, std::string> m_namespaces;
    xmlNodeSet* m_output = nullptr;
};

#endif
