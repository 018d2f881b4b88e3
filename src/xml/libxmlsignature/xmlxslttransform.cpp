#include "xmlxslttransform.h"

#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltutils.h>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xmlsignature.h"

namespace {

struct StylesheetDeleter {
    void operator()(xsltStylesheet* s) const
    {
        if (s != nullptr)
            xsltFreeStylesheet(s);
    }
};

// One set of preferences for every transformation: nothing outside the input
// document is read or written.
xsltSecurityPrefs* restrictedPrefs()
{
    static xsltSecurityPrefs* prefs = [] {
        xsltSecurityPrefs* p = xsltNewSecurityPrefs();
        if (p != nullptr) {
            xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_FILE, xsltSecurityForbid);
            xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
            xsltSetSecurityPrefs(p, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
            xsltSetSecurityPrefs(p, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
            xsltSetSecurityPrefs(p, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
        }
        return p;
    }();
    return prefs;
}

std::shared_ptr<xsltStylesheet> compile(xmlDoc* doc)
{
    xsltStylesheet* sheet = xsltParseStylesheetDoc(doc);
    if (sheet == nullptr)
        return nullptr;
    return std::shared_ptr<xsltStylesheet>(sheet, StylesheetDeleter());
}

}  // namespace

XmlXsltCollection& XmlXsltCollection::getInstance()
{
    static XmlXsltCollection instance;
    return instance;
}

int XmlXsltCollection::add(const char* path)
{
    if (path == nullptr)
        return xmlcode::kInvPar;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::string p(path);
    std::size_t slash = p.find_last_of('/');
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (m_stylesheets.count(name) != 0)
        return xmlcode::kInvPar;
    XmlReader reader;
    int rc = reader.loadXml(path);
    if (rc != 0)
        return rc;
    if (name.empty()) {
        reader.freeDoc();
        return xmlcode::kInvPar;
    }
    xmlDoc* doc = reader.getDoc();
    std::shared_ptr<xsltStylesheet> sheet = compile(doc);
    if (!sheet) {
        reader.freeDoc();
        return xmlcode::kInvMsg;
    }
    m_stylesheets[name] = std::move(sheet);
    return 0;
}

std::shared_ptr<xsltStylesheet> XmlXsltCollection::get(const char* name)
{
    if (name == nullptr)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_stylesheets.find(name);
    return it == m_stylesheets.end() ? nullptr : it->second;
}

void XmlXsltCollection::free()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_stylesheets.clear();
}

void XmlXsltCollection::allow(MRVctx* ctx, const std::string& name)
{
    if (ctx == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ctx->allowedXslt.insert(name);
}

void XmlXsltCollection::disallowAll(MRVctx* ctx)
{
    if (ctx == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ctx->allowedXslt.clear();
}

bool XmlXsltCollection::allowed(const MRVctx* ctx, const std::string& name)
{
    if (ctx == nullptr)
        return false;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return ctx->allowedXslt.count(name) != 0;
}

std::shared_ptr<xsltStylesheet> XmlXsltBaseTransform::GetRegisteredXslt(MRVctx* ctx, const std::string& name)
{
    XmlXsltCollection& collection = XmlXsltCollection::getInstance();
    if (!collection.allowed(ctx, name))
        return nullptr;
    std::shared_ptr<xsltStylesheet> xslt = collection.get(name.c_str());
    ZIRIZ_ASSERT(xslt != NULL);
    return xslt;
}

XmlXsltBaseTransform::~XmlXsltBaseTransform()
{
    if (m_result != nullptr)
        xmlFreeDoc(m_result);
}

int XmlXsltBaseTransform::parseStylesheet(const std::string& text)
{
    XmlReader reader;
    if (reader.loadXml(text.data(), static_cast<unsigned>(text.size())) != 0)
        return 60;
    std::shared_ptr<xsltStylesheet> sheet = compile(reader.getDoc());
    if (!sheet) {
        reader.freeDoc();
        return xmlcode::kReadInFile;
    }
    m_stylesheet = std::move(sheet);
    return 0;
}

void XmlXsltBaseTransform::apply(xmlDoc* doc)
{
    ZIRIZ_ASSERT(m_stylesheet != NULL);
    if (m_result != nullptr) {
        xmlFreeDoc(m_result);
        m_result = nullptr;
        m_root = nullptr;
    }
    xsltTransformContext* tctxt = xsltNewTransformContext(m_stylesheet.get(), doc);
    if (tctxt == nullptr)
        throw MrvApiException(xmlcode::kMem);
    if (restrictedPrefs() == nullptr || xsltSetCtxtSecurityPrefs(restrictedPrefs(), tctxt) != 0) {
        xsltFreeTransformContext(tctxt);
        throw MrvApiException(xmlcode::kMem);
    }
    m_result = xsltApplyStylesheetUser(m_stylesheet.get(), doc, nullptr, nullptr, nullptr, tctxt);
    xsltFreeTransformContext(tctxt);
    m_root = m_result != nullptr ? xmlDocGetRootElement(m_result) : nullptr;
    if (m_root == nullptr)
        throw MrvApiException(xmlcode::kTransformFailed);
}

void XmlXsltFileTransform::execute(MVxmlDoc* detachedDoc)
{
    ZIRIZ_ASSERT(detachedDoc != NULL);
    int rc = detachedDoc->ensureParsed(nullptr);
    if (rc != 0)
        throw MrvApiException(rc);
    apply(detachedDoc->tree->getDoc());
}

void XmlXsltMemoryTransform::execute(const unsigned char* data, unsigned long length)
{
    XmlReader reader;
    if (data == nullptr || length == 0 || length > 0xffffffffUL ||
        reader.loadXml(reinterpret_cast<const char*>(data), static_cast<unsigned>(length)) != 0)
        throw MrvApiException(xmlcode::kReadInFile);
    try {
        apply(reader.getDoc());
    } catch (...) {
        reader.freeDoc();
        throw;
    }
    reader.freeDoc();
}
