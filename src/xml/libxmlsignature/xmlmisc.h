// Tree helpers over libxml2 documents: element iteration and matching by local
// name and namespace, subtree search, element creation under a prefix, ID and
// XPath-namespace registration, the visibility callbacks of canonicalisation,
// node serialisation, and DSA/ECDSA values between DER and r||s.
#ifndef XMLSIGNATURE_XMLMISC_H
#define XMLSIGNATURE_XMLMISC_H

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <map>
#include <string>
#include <vector>

class MemFile;
class DSASignature;

// The prefixes the engine binds when it adds an element under a prefix that is
// not declared in scope. Built once, on first use; read-only afterwards.
class XmlNamespacePrefixToHref {
public:
    static const XmlNamespacePrefixToHref& instance();
    // The namespace of a prefix, null when the table has none.
    const char* find(const std::string& prefix) const;

private:
    XmlNamespacePrefixToHref();
    std::map<std::string, std::string> m_map;
};

// The node when it is an element, else the first element among its following
// siblings; null when none.
xmlNode* XmlGetNextElementNode(xmlNode* node);
// Local name equals `name` and, when nsHref is given, the namespace matches
// (an element without namespace matches any namespace).
bool XmlCheckNodeName(const xmlNode* node, const char* name, const char* nsHref);
// The node's namespace URI (its own, else the one declared for its prefix).
const char* XmlGetNodeNsHref(const xmlNode* node);
// Depth-first over start and its following siblings; depth 0 stays on the
// sibling list, a negative depth has no limit.
xmlNode* XmlFindNode(xmlNode* start, const char* name, const char* nsHref, int depth);
// Each sibling from start, then its direct children.
xmlNode* XmlGetChild(xmlNode* start, const char* name, const char* nsHref);
// ancestor when it is node or one of node's ancestors, else null.
xmlNode* XmlFindParent(xmlNode* node, xmlNode* ancestor);
// The nearest of node and its ancestors that matches.
xmlNode* XmlFindParent(xmlNode* node, const char* name, const char* nsHref);

// Appends a new empty element under parent (see xmlmisc.cpp for the namespace
// rules). An unknown prefix is an internal error; 100 when libxml2 fails.
xmlNode* XmlAddChild(xmlNode* parent, const char* name, const char* prefix = nullptr);
// Registers, in document order, the attributes named in `names` (a null-ended
// list) as identifiers; the first attribute of a value wins.
void XmlAddIDs(xmlNode* node, const char* const* names);
// Registers the prefixed declarations in scope at node, nearest first; 0 or -1.
int XmlRegisterNamespaces(xmlXPathContext* context, xmlNode* node);

// Canonicalisation visibility callbacks; user data is a std::vector<xmlNode*>
// of subtree roots.
int XmlIsNodeVisible(void* list, xmlNode* node, xmlNode* parent);
int XmlIsNodeNotVisible(void* list, xmlNode* node, xmlNode* parent);
int XmlIsNodeVisibleWithPI(void* list, xmlNode* node, xmlNode* parent);
int XmlIsNodeNotVisibleWithPI(void* list, xmlNode* node, xmlNode* parent);

// The node's serialisation (formatted, UTF-8) replaces text.
void dumpXmlNode(xmlNode* node, std::string& text);

// DER Dss-Sig-Value to r||s, each half at least minHalf octets wide.
bool convertDsaSignatureToPlainSignature(const unsigned char* der, unsigned long length, MemFile& out,
                                         unsigned minHalf);
bool convertDsaSignatureToPlainSignature(const DSASignature& signature, MemFile& out, unsigned minHalf);
// r||s (even length) to a Dss-Sig-Value, or to its DER encoding.
bool convertPlainSignatureToDsaSignature(const unsigned char* plain, unsigned long length, DSASignature& signature);
bool convertPlainSignatureToDsaSignature(const unsigned char* plain, unsigned long length, MemFile& out);

#endif
