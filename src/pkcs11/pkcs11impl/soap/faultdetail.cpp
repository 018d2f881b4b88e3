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

bool parseSealException(const char* xml, SealException& out)
{
  out = SealException();
  xmlDoc* doc = readException(xml);
  if (doc == nullptr)
    return false;
  for (const xmlNode* c = xmlDocGetRootElement(doc)->children; c != nullptr; c = c->next) {
    if (named(c, "code") && !out.hasCode) {
      out.hasCode = true;
      out.code = textOf(c);
    } else if (named(c, "message") && !out.hasMessage) {
      out.hasMessage = true;
      out.message = textOf(c);
    }
  }
  xmlFreeDoc(doc);
  return true;
}

}  // namespace faultdetail
}  // namespace connector
