// Service exceptions read from fault-detail XML (faultdetail.h).
#include "faultdetail.h"

#include <cstring>

#include <libxml/parser.h>
#include <libxml/tree.h>

namespace connector {
namespace faultdetail {

namespace {

const char* localName(const xmlNode* n)
{
  const char* name = reinterpret_cast<const char*>(n->name);
  if (name == nullptr)
    return "";
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

bool named(const xmlNode* n, const char* name)
{
  return n != nullptr && n->type == XML_ELEMENT_NODE && std::strcmp(localName(n), name) == 0;
}

std::string textOf(const xmlNode* n)
{
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c != nullptr ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

// The parsed document of a WSSignException element, or null.
xmlDoc* readException(const char* xml)
{
  if (xml == nullptr)
    return nullptr;
  const std::size_t n = strnlen(xml, MAX_DETAIL + 1);
  if (n == 0 || n > MAX_DETAIL)
    return nullptr;
  xmlDoc* doc = xmlReadMemory(xml, static_cast<int>(n), "detail.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr)
    return nullptr;
  if (!named(xmlDocGetRootElement(doc), "WSSignException")) {
    xmlFreeDoc(doc);
    return nullptr;
  }
  return doc;
}

// The two optional children of an error or violation entry.
Item readItem(const xmlNode* entry, const char* first)
{
  Item item;
  for (const xmlNode* c = entry->children; c != nullptr; c = c->next) {
    if (named(c, first) && !item.hasFirst) {
      item.hasFirst = true;
      item.first = textOf(c);
    } else if (named(c, "message") && !item.hasMessage) {
      item.hasMessage = true;
      item.message = textOf(c);
    }
  }
  return item;
}

}  // namespace

bool parseSignException(const char* xml, SignException& out)
{
  out = SignException();
  xmlDoc* doc = readException(xml);
  if (doc == nullptr)
    return false;
  for (const xmlNode* c = xmlDocGetRootElement(doc)->children; c != nullptr; c = c->next) {
    if (!named(c, "problem"))
      continue;
    out.hasProblem = true;
    for (const xmlNode* p = c->children; p != nullptr; p = p->next) {
      if (named(p, "errors"))
        out.errors.push_back(readItem(p, "code"));
      else if (named(p, "violations"))
        out.violations.push_back(readItem(p, "field"));
    }
    break;
  }
  xmlFreeDoc(doc);
  return true;
}

namespace {

// The code and message children of a seal exception element.
void readSealException(const xmlNode* exception, SealException& out)
{
  for (const xmlNode* c = exception->children; c != nullptr; c = c->next) {
    if (named(c, "code") && !out.hasCode) {
      out.hasCode = true;
      out.code = textOf(c);
    } else if (named(c, "message") && !out.hasMessage) {
      out.hasMessage = true;
      out.message = textOf(c);
    }
  }
}

// The first child element of `parent` with this local name, or null.
const xmlNode* child(const xmlNode* parent, const char* name)
{
  for (const xmlNode* c = parent != nullptr ? parent->children : nullptr; c != nullptr; c = c->next)
    if (named(c, name))
      return c;
  return nullptr;
}

}  // namespace

bool parseSealException(const char* xml, SealException& out)
{
  out = SealException();
  xmlDoc* doc = readException(xml);
  if (doc == nullptr)
    return false;
  readSealException(xmlDocGetRootElement(doc), out);
  xmlFreeDoc(doc);
  return true;
}

bool parseSealExceptionInReply(const std::string& reply, SealException& out)
{
  out = SealException();
  std::size_t start = 0;
  if (reply.compare(0, 5, "HTTP/") == 0) {
    const std::size_t crlf = reply.find("\r\n\r\n");
    const std::size_t lf = reply.find("\n\n");
    if (crlf == std::string::npos && lf == std::string::npos)
      return false;
    start = crlf != std::string::npos && (lf == std::string::npos || crlf < lf) ? crlf + 4 : lf + 2;
  }
  const std::size_t n = reply.size() - start;
  if (n == 0 || n > MAX_DETAIL)
    return false;
  // No network, no entity substitution, no DTD: the reply is the peer's.
  xmlDoc* doc = xmlReadMemory(reply.data() + start, static_cast<int>(n), "reply.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr)
    return false;
  if (doc->intSubset != nullptr) {
    xmlFreeDoc(doc);
    return false;
  }
  const xmlNode* envelope = xmlDocGetRootElement(doc);
  const xmlNode* fault = named(envelope, "Envelope") ? child(child(envelope, "Body"), "Fault") : nullptr;
  // SOAP 1.1 names it detail, SOAP 1.2 Detail.
  const xmlNode* detail = child(fault, "detail");
  if (detail == nullptr)
    detail = child(fault, "Detail");
  const xmlNode* exception = child(detail, "WSSignException");
  if (exception != nullptr)
    readSealException(exception, out);
  xmlFreeDoc(doc);
  return exception != nullptr;
}

}  // namespace faultdetail
}  // namespace connector
