#include "xmlxpathtransform.h"

#include <libxml/xpointer.h>

#include "ZirizException.h"
#include "src/api/core/MrvApiException.h"
#include "xmlmisc.h"

void hereFunction(xmlXPathParserContext* ctxt, int nargs)
{
    if (ctxt == nullptr)
        return;
    if (nargs != 0) {
        xmlXPathErr(ctxt, XPATH_INVALID_ARITY);
        return;
    }
    if (ctxt->valueNr < 0) {
        xmlXPathErr(ctxt, XPATH_STACK_ERROR);
        return;
    }
    if (ctxt->context == nullptr || ctxt->context->here == nullptr) {
        xmlXPathErr(ctxt, XPTR_SYNTAX_ERROR);
        return;
    }
    valuePush(ctxt, xmlXPathNewNodeSet(ctxt->context->here));
}

xmlXPathContext* xmlMakeLimitedXPathContext(xmlDoc* doc, xmlNode* scope)
{
    xmlXPathContext* ctx = xmlXPathNewContext(doc);
    if (ctx == nullptr)
        throw MrvApiException(xmlcode::kMem);
    ctx->opLimit = kXmlXPathOpLimit;
    ctx->opCount = 0;
    if (XmlRegisterNamespaces(ctx, scope) != 0) {
        xmlXPathFreeContext(ctx);
        ZIRIZ_ASSERT(0);
    }
    return ctx;
}

xmlXPathContext* xmlMakeXPathContext(xmlDoc* doc, xmlNode* scope, xmlNode* here,
                                     const std::map<std::string, std::string>& namespaces)
{
    xmlXPathContext* ctx = xmlMakeLimitedXPathContext(doc, scope);
    // Declarations in scope win over the map.
    for (const auto& entry : namespaces) {
        const xmlChar* prefix = reinterpret_cast<const xmlChar*>(entry.first.c_str());
        if (xmlXPathNsLookup(ctx, prefix) != nullptr)
            continue;
        if (xmlXPathRegisterNs(ctx, prefix, reinterpret_cast<const xmlChar*>(entry.second.c_str())) != 0) {
            xmlXPathFreeContext(ctx);
            throw MrvApiException(xmlcode::kTransformFailed);
        }
    }
    if (xmlXPathRegisterFunc(ctx, reinterpret_cast<const xmlChar*>("here"), hereFunction) != 0) {
        xmlXPathFreeContext(ctx);
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    ctx->xptr = 1;
    ctx->here = here;
    return ctx;
}

XmlXPathTransform::~XmlXPathTransform() = default;

void XmlXPathTransform::execute()
{
    ZIRIZ_ASSERT(m_here != NULL && m_here->doc != NULL);
    const std::string full = (m_subtree != nullptr ? "(.//. | .//@* | .//namespace::*)[boolean("
                                                   : "(//. | //@* | //namespace::*)[boolean(") +
                             m_expression + ")]";
    xmlXPathContext* ctx = xmlMakeXPathContext(m_here->doc, m_here, m_here, m_namespaces);
    if (m_subtree != nullptr)
        ctx->node = m_subtree;
    xmlXPathObject* result = xmlXPathEval(reinterpret_cast<const xmlChar*>(full.c_str()), ctx);
    xmlXPathFreeContext(ctx);
    if (result == nullptr)
        throw MrvApiException(xmlcode::kTransformFailed);
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    xmlNodeSet* nodes = result->nodesetval;
    result->nodesetval = nullptr;
    xmlXPathFreeObject(result);
    if (nodes == nullptr || nodes->nodeNr == 0) {
        if (nodes != nullptr)
            xmlXPathFreeNodeSet(nodes);
        throw MrvApiException(xmlcode::kEmptyTransform);
    }
    m_output = nodes;
}

XmlXPointerTransform::~XmlXPointerTransform() = default;

void XmlXPointerTransform::execute()
{
    ZIRIZ_ASSERT(m_context != NULL && m_context->doc != NULL);
    xmlXPathContext* ctx = xmlXPtrNewContext(m_context->doc, m_context, nullptr);
    if (ctx == nullptr)
        throw MrvApiException(xmlcode::kMem);
    ctx->opLimit = kXmlXPathOpLimit;
    ctx->opCount = 0;
    if (XmlRegisterNamespaces(ctx, m_context) != 0) {
        xmlXPathFreeContext(ctx);
        ZIRIZ_ASSERT(0);
    }
    xmlXPathObject* result = xmlXPtrEval(reinterpret_cast<const xmlChar*>(m_expression.c_str()), ctx);
    xmlXPathFreeContext(ctx);
    if (result == nullptr)
        throw MrvApiException(xmlcode::kEmptyTransform);
    if (result->type != XPATH_NODESET) {
        xmlXPathFreeObject(result);
        throw MrvApiException(xmlcode::kTransformFailed);
    }
    xmlNodeSet* nodes = result->nodesetval;
    result->nodesetval = nullptr;
    xmlXPathFreeObject(result);
    if (nodes == nullptr || nodes->nodeNr == 0) {
        if (nodes != nullptr)
            xmlXPathFreeNodeSet(nodes);
        throw MrvApiException(xmlcode::kEmptyTransform);
    }
    m_output = nodes;
}
