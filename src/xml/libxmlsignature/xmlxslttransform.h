// XSLT transforms and the process-wide collection of registered stylesheets.
// Stylesheets are never taken from a signature: they are compiled from files
// the application names, and a context uses only the names it allows.
// Every stylesheet runs under security preferences that forbid reading and
// writing files, creating directories and the network.
#ifndef XMLSIGNATURE_XMLXSLTTRANSFORM_H
#define XMLSIGNATURE_XMLXSLTTRANSFORM_H

#include <libxslt/xsltInternals.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "xmltransform.h"

struct MRVctx;

class XmlXsltCollection {
public:
    static XmlXsltCollection& getInstance();

    // Compiles a stylesheet file under its base name: 0, 20 (null path, empty
    // or taken name), 56 (cannot open), the reader's code, or 89 (not a stylesheet).
    int add(const char* path);
    // The stylesheet of a name, shared: removing it keeps it alive while used.
    std::shared_ptr<xsltStylesheet> get(const char* name);
    // Removes every stylesheet (those in use live on with their users).
    void free();

    // The names a context may use; kept in the context, so they end with it.
    void allow(MRVctx* ctx, const std::string& name);
    void disallowAll(MRVctx* ctx);
    bool allowed(const MRVctx* ctx, const std::string& name);

private:
    XmlXsltCollection() = default;
    std::recursive_mutex m_lock;
    std::map<std::string, std::shared_ptr<xsltStylesheet>> m_stylesheets;
};

class XmlXsltBaseTransform : public XmlTransform {
public:
    XmlXsltBaseTransform(XmlTransformIoType input, std::shared_ptr<xsltStylesheet> stylesheet)
        : XmlTransform(XML_TRANSFORM_XPATH, input, XML_IO_NODE), m_stylesheet(std::move(stylesheet))
    {
    }
    ~XmlXsltBaseTransform() override;

    // The stylesheet a context may use under `name`; null when the context
    // does not allow it. Allowed but never added is an internal error.
    static std::shared_ptr<xsltStylesheet> GetRegisteredXslt(MRVctx* ctx, const std::string& name);
    // Compiles stylesheet text into this transform's own stylesheet: 60 when
    // it is not XML, 59 when it is not a stylesheet.
    int parseStylesheet(const std::string& text);

    xmlNode* getRootNode() override { return m_root; }

protected:
    // Applies the stylesheet to doc under the restricted preferences; 140 on
    // no result or a result without root element.
    void apply(xmlDoc* doc);

    xmlDoc* m_result = nullptr;
    xmlNode* m_root = nullptr;
    std::shared_ptr<xsltStylesheet> m_stylesheet;
};

class XmlXsltFileTransform : public XmlXsltBaseTransform {
public:
    explicit XmlXsltFileTransform(std::shared_ptr<xsltStylesheet> stylesheet)
        : XmlXsltBaseTransform(XML_IO_DOCUMENT, std::move(stylesheet))
    {
    }
    void execute(MVxmlDoc* detachedDoc) override;
};

class XmlXsltMemoryTransform : public XmlXsltBaseTransform {
public:
    explicit XmlXsltMemoryTransform(std::shared_ptr<xsltStylesheet> stylesheet = nullptr)
        : XmlXsltBaseTransform(XML_IO_OCTETS, std::move(stylesheet))
    {
    }
    void execute(const unsigned char* data, unsigned long length) override;
};

#endif
