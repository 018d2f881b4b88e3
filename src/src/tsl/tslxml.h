// Small helpers over libxml2 trees shared by the trusted-list readers and the
// XML signature code: elements and attributes found by local name, the text
// of an element (its first text child), trimming, Base64 of certificates and
// the owner of a string libxml2 allocated.
#ifndef SRC_TSLXML_H
#define SRC_TSLXML_H

#include <libxml/tree.h>

#include <string>
#include <vector>

// First child of any kind named `name`; null when `node` is null or none matches.
xmlNode* findChild(xmlNode* node, const char* name);
// First attribute of `node` named `name` (local name); null when none.
xmlAttr* findAttr(xmlNode* node, const char* name);
xmlNode* getNextElementNodeMrv(xmlNode* node);
xmlNode* getChildElementNode(xmlNode* node);

// The content of the first text child; false when there is none.
bool getNodeText(const xmlNode* node, std::string& out);
// The value of attribute `name` (local name); false when absent.
bool getAttrText(xmlNode* node, const char* name, std::string& out);

void trimStringLeft(std::string& s);
void trimStringRight(std::string& s);
void trimString(std::string& s);
std::string removeWhiteChars(const std::string& text);
// Base64 of `text` without blanks and equals signs; MrvApiException 170 with
// "Błąd dekodowania B64 certyfikatu" when nothing decodes.
void getBase64String(const std::string& text, std::vector<char>& out);
void replaceAll(std::string& s, const std::string& from, const std::string& to);

// Owns a string that libxml2 allocated and frees it with xmlFree.
class XmlContentGuard {
public:
  // A null pointer throws std::bad_alloc.
  explicit XmlContentGuard(xmlChar* ptr);
  ~XmlContentGuard();
  XmlContentGuard(const XmlContentGuard&) = delete;
  XmlContentGuard& operator=(const XmlContentGuard&) = delete;
  const char* get() const { return reinterpret_cast<const char*>(m_ptr); }

private:
  xmlChar* m_ptr;
};

#endif
