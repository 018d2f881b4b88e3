// Key-archive queries: envelopes, reply readers and the NetworkManager members
// that send them to the key-archive servers of a CA.
#include "src/src/keys/keyarchive.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "Base64.h"
#include "MemFile.h"
#include "StrUtils.h"
#include "asnint.h"
#include "src/src/net/netmgr.h"
#include "rsaprkey.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"

namespace {

const CommonError kOk = CommonError(0);
const CommonError kCrtNotFound = CommonError(14);
const CommonError kRefused = CommonError(27);
const CommonError kBadData = CommonError(28);
const CommonError kBadParameter = CommonError(33);

const char* const kCrLf = "\r\n";
const char* const kEnvelopeStart = "<soap:Envelope";
const char* const kEnvelopeEnd = "</soap:Envelope>";

std::mutex g_nsMutex;
std::string g_namespace = "urn:morvelan:keySrv";

std::string xmlEscape(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&apos;"; break;
    default: out += c;
    }
  }
  return out;
}

std::string envelope(const std::string& operation, const std::string& children)
{
  std::string e;
  e += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  e += kCrLf;
  e += "<SOAP-ENV:Envelope";
  e += kCrLf;
  e += " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\"";
  e += kCrLf;
  e += " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"";
  e += kCrLf;
  e += " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
  e += kCrLf;
  e += " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
  e += kCrLf;
  e += " xmlns:ns1=\"" + xmlEscape(keyArchiveNamespace()) + "\">";
  e += kCrLf;
  e += "<SOAP-ENV:Body>";
  e += kCrLf;
  e += "<ns1:" + operation + ">";
  e += kCrLf;
  e += children;
  e += "</ns1:" + operation + ">";
  e += kCrLf;
  e += "</SOAP-ENV:Body>";
  e += kCrLf;
  e += "</SOAP-ENV:Envelope>";
  e += kCrLf;
  return e;
}

std::string child(const char* name, const std::string& value)
{
  return std::string("<") + name + ">" + xmlEscape(value) + "</" + name + ">" + kCrLf;
}

// The first element from `first` along the sibling chain whose name equals
// `name` without regard to case; null when none.
xmlNode* findChild(xmlNode* first, const char* name)
{
  for (xmlNode* n = first; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && n->name != nullptr &&
        strcasecmp(reinterpret_cast<const char*>(n->name), name) == 0)
      return n;
  }
  return nullptr;
}

bool nameIs(const xmlNode* n, const char* name)
{
  return n->type == XML_ELEMENT_NODE && n->name != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

// The text of an element, cleared before it is given back to libxml2.
class NodeText {
public:
  explicit NodeText(const xmlNode* n) : m_text(xmlNodeGetContent(n)) {}
  ~NodeText()
  {
    if (m_text != nullptr) {
      ZeroizeMemory(m_text, std::strlen(reinterpret_cast<char*>(m_text)));
      xmlFree(m_text);
    }
  }
  NodeText(const NodeText&) = delete;
  NodeText& operator=(const NodeText&) = delete;
  const char* c_str() const { return m_text != nullptr ? reinterpret_cast<const char*>(m_text) : ""; }
  size_t size() const { return m_text != nullptr ? std::strlen(c_str()) : 0; }

private:
  xmlChar* m_text;
};

// Whether a node of this type keeps its own text in `content`.
bool holdsText(const xmlNode* n)
{
  return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE ||
         n->type == XML_PI_NODE;
}

void wipeText(xmlNode* n, xmlDict* dict)
{
  if (holdsText(n) && n->content != nullptr && (dict == nullptr || !xmlDictOwns(dict, n->content)))
    ZeroizeMemory(n->content, std::strlen(reinterpret_cast<char*>(n->content)));
}

// Clears every text the tree below `top` owns (strings of the dictionary are
// short names and blanks and belong to it). Only elements are entered; the
// walk is iterative, since the depth of a hostile document is not bounded here.
void wipeTree(xmlNode* top, xmlDict* dict)
{
  xmlNode* n = top;
  while (n != nullptr) {
    wipeText(n, dict);
    if (n->type == XML_ELEMENT_NODE) {
      for (xmlAttr* a = n->properties; a != nullptr; a = a->next)
        for (xmlNode* t = a->children; t != nullptr; t = t->next)
          wipeText(t, dict);
      if (n->children != nullptr) {
        n = n->children;
        continue;
      }
    }
    while (n != nullptr && n != top && n->next == nullptr)
      n = n->parent;
    if (n == nullptr || n == top)
      break;
    n = n->next;
  }
}

class Doc {
public:
  Doc() = default;
  ~Doc() { reset(nullptr); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  void reset(xmlDoc* d)
  {
    if (m_doc != nullptr) {
      for (xmlNode* n = m_doc->children; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE)
          wipeTree(n, m_doc->dict);
      xmlFreeDoc(m_doc);
    }
    m_doc = d;
  }
  xmlDoc* get() const { return m_doc; }

private:
  xmlDoc* m_doc = nullptr;
};

const char* findText(const char* begin, const char* end, const char* what)
{
  const size_t n = std::strlen(what);
  if (static_cast<size_t>(end - begin) < n)
    return nullptr;
  const void* p = memmem(begin, static_cast<size_t>(end - begin), what, n);
  return static_cast<const char*>(p);
}

// The reply's SOAP envelope parsed; on 0 `response` is the response element
// and `status` its status. The cut copy is cleared.
CommonError openReply(const char* reply, size_t length, Doc& doc, xmlNode*& response)
{
  if (reply == nullptr)
    return kBadData;
  const char* end = reply + length;
  const char* close = findText(reply, end, kEnvelopeEnd);
  if (close == nullptr)
    return kBadData;
  const char* open = findText(reply, close, kEnvelopeStart);
  if (open == nullptr)
    return kBadData;
  const size_t cutLength = static_cast<size_t>(close - open) + std::strlen(kEnvelopeEnd);
  if (cutLength > static_cast<size_t>(INT32_MAX))
    return kBadData;
  std::vector<char> cut(open, open + cutLength);
  xmlDoc* parsed = xmlReadMemory(cut.data(), static_cast<int>(cut.size()), nullptr, nullptr,
                                 XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  ZeroizeMemory(cut.data(), cut.size());
  doc.reset(parsed);
  // A SOAP message carries no document type declaration; refusing it keeps
  // entity expansion out of the reader.
  if (parsed == nullptr || parsed->intSubset != nullptr)
    return kBadData;
  xmlNode* root = xmlDocGetRootElement(parsed);
  if (root == nullptr)
    return kBadData;
  xmlNode* body = findChild(root->children, "body");
  if (body == nullptr || body->children == nullptr || body->children->type != XML_ELEMENT_NODE)
    return kBadData;
  response = body->children;
  xmlNode* status = findChild(response->children, "status");
  if (status == nullptr)
    return kBadData;
  NodeText text(status);
  const char* s = text.c_str();
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
    ++s;
  if (*s == '\0')
    return kBadData;
  char* stop = nullptr;
  errno = 0;
  const long value = std::strtol(s, &stop, 10);
  while (*stop == ' ' || *stop == '\t' || *stop == '\r' || *stop == '\n')
    ++stop;
  if (stop == s || *stop != '\0')
    return kBadData;
  if (value != 0 || errno != 0)
    return kRefused;
  return kOk;
}

// The Base64 text of `node` decoded and read as the DER of `object` (which
// must fill it exactly). The decoded bytes are cleared.
bool readBase64Der(const xmlNode* node, ASNobject& object)
{
  NodeText text(node);
  if (text.size() == 0)
    return false;
  MemFile der;  // clears itself when it grows and when it is given up
  const long n = base64_decode_buffer_to_file(text.c_str(), text.size(), &der, 0);
  if (n <= 0 || der.len != n)
    return false;
  return object.readFromBuff(reinterpret_cast<const char*>(der.pBuf), n, 0) == n;
}

}  // namespace

void setKeyArchiveNamespace(const std::string& uri)
{
  std::lock_guard<std::mutex> lock(g_nsMutex);
  g_namespace = uri;
}

std::string keyArchiveNamespace()
{
  std::lock_guard<std::mutex> lock(g_nsMutex);
  return g_namespace;
}

std::string keyArchiveSerialHex(const ASNinteger& serial)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(serial.getMemory());
  long n = serial.getContentsLength();
  if (p == nullptr)
    n = 0;
  while (n > 0 && *p == 0) {
    ++p;
    --n;
  }
  if (n <= 0)
    return "0";
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(static_cast<size_t>(n) * 2);
  for (long i = 0; i < n; ++i) {
    out += kHex[p[i] >> 4];
    out += kHex[p[i] & 0x0F];
  }
  return out;
}

std::string keyArchiveKeyEnvelope(const std::string& serialHex, bool getCert, const std::string& caName,
                                  const long* userId, const long* domainId)
{
  std::string children = child("decrCertSerNumHex", serialHex) + child("getCert", getCert ? "1" : "0") +
                         child("caName", caName);
  if (userId != nullptr && domainId != nullptr)
    children += child("userId", std::to_string(*userId)) + child("domainId", std::to_string(*domainId));
  return envelope("keySrvGetArchivedKey", children);
}

std::string keyArchiveCertsEnvelope(const std::string& caName)
{
  return envelope("keySrvGetArchivedKeyCerts", child("caName", caName));
}

std::string keyArchiveCertIdsEnvelope(const std::string& caName)
{
  return envelope("keySrvGetArchivedKeyCertIds", child("caName", caName));
}

CommonError parseArchivedKeyReply(const char* reply, size_t length, bool getCert, RSAPrivateKey& key,
                                  SignedCertificate* cert)
{
  Doc doc;
  xmlNode* response = nullptr;
  const CommonError rc = openReply(reply, length, doc, response);
  if (rc != kOk)
    return rc;
  // Read into temporaries: a reply that fails half-way leaves the caller's
  // key and certificate as they were.
  RSAPrivateKey readKey;
  xmlNode* keyNode = findChild(response->children, "privKeyB64");
  if (keyNode == nullptr || !readBase64Der(keyNode, readKey))
    return kBadData;
  std::unique_ptr<SignedCertificate> readCert;
  if (getCert && cert != nullptr) {
    readCert = std::make_unique<SignedCertificate>();
    xmlNode* certNode = findChild(response->children, "certB64");
    if (certNode == nullptr || !readBase64Der(certNode, *readCert))
      return kBadData;
  }
  key = readKey;
  if (readCert)
    *cert = *readCert;
  return kOk;
}

CommonError parseArchivedKeyCertsReply(const char* reply, size_t length, ASNsequenceList<SignedCertificate>& certs)
{
  Doc doc;
  xmlNode* response = nullptr;
  const CommonError rc = openReply(reply, length, doc, response);
  if (rc != kOk)
    return rc;
  // Read into a list of our own so that a bad element leaves `certs` as it was.
  ASNsequenceList<SignedCertificate> found;
  for (xmlNode* n = response->children; n != nullptr; n = n->next) {
    if (!nameIs(n, "decrCertsB64"))
      continue;
    SignedCertificate* c = asnAddNewElement(found);
    if (!readBase64Der(n, *c))
      return kBadData;
  }
  if (found.GetCount() == 0)
    return kBadData;
  while (found.GetCount() > 0)
    certs.AddTail(found.RemoveHead());
  return kOk;
}

CommonError parseArchivedKeyCertIdsReply(const char* reply, size_t length, std::list<std::string>& ids)
{
  Doc doc;
  xmlNode* response = nullptr;
  const CommonError rc = openReply(reply, length, doc, response);
  if (rc != kOk)
    return rc;
  std::list<std::string> found;
  for (xmlNode* n = response->children; n != nullptr; n = n->next) {
    if (nameIs(n, "decrCertSerNumsHex")) {
      NodeText text(n);
      found.emplace_back(text.c_str());
    }
  }
  if (found.empty())
    return kBadData;
  ids.splice(ids.end(), found);
  return kOk;
}

// ------------------------------------------------------------ network side

namespace {

// Checks shared by the URL forms: a user certificate and an HTTPS URL.
CommonError checkArchiveUrl(MRVctx* ctx, const char* url)
{
  if (ctx == nullptr || ctx->userCert == nullptr)
    return kCrtNotFound;
  if (NetworkManager::GetProtocolTypeFromUrl(url) != PROTOCOL_HTTPS)
    return kBadParameter;
  return kOk;
}

// The POST of one envelope; the reply is cleared by the caller's guard.
struct WipedReply {
  std::vector<char> body;
  ~WipedReply()
  {
    if (!body.empty())
      ZeroizeMemory(body.data(), body.size());
  }
};

}  // namespace

CommonError NetworkManager::queryForArchivedKey(const char* url, const ASNinteger& serial, bool getCert,
                                                RSAPrivateKey& key, SignedCertificate* cert)
{
  const CommonError check = checkArchiveUrl(ctx, url);
  if (check != kOk)
    return check;
  long userId = 0, domainId = 0;
  const bool haveUser = getUserIdFromProfile(userId);
  const bool haveDomain = getDomainIdFromProfile(domainId);
  const std::string request =
      keyArchiveKeyEnvelope(keyArchiveSerialHex(serial), getCert, getCaName(), haveUser && haveDomain ? &userId : nullptr,
                            haveUser && haveDomain ? &domainId : nullptr);
  WipedReply reply;
  const CommonError rc = httpPost(url, request.data(), static_cast<int>(request.size()), reply.body, true);
  if (rc != kOk)
    return rc;
  return parseArchivedKeyReply(reply.body.data(), reply.body.size(), getCert, key, cert);
}

CommonError NetworkManager::queryForArchivedKeyCerts(const char* url, ASNsequenceList<SignedCertificate>& certs)
{
  const CommonError check = checkArchiveUrl(ctx, url);
  if (check != kOk)
    return check;
  const std::string request = keyArchiveCertsEnvelope(getCaName());
  WipedReply reply;
  const CommonError rc = httpPost(url, request.data(), static_cast<int>(request.size()), reply.body, true);
  if (rc != kOk)
    return rc;
  return parseArchivedKeyCertsReply(reply.body.data(), reply.body.size(), certs);
}

CommonError NetworkManager::queryForArchivedKeyCertsIds(const char* url, std::list<std::string>& ids)
{
  const CommonError check = checkArchiveUrl(ctx, url);
  if (check != kOk)
    return check;
  const std::string request = keyArchiveCertIdsEnvelope(getCaName());
  WipedReply reply;
  const CommonError rc = httpPost(url, request.data(), static_cast<int>(request.size()), reply.body, true);
  if (rc != kOk)
    return rc;
  return parseArchivedKeyCertIdsReply(reply.body.data(), reply.body.size(), ids);
}

CommonError NetworkManager::queryForArchivedKey(const DistinguishedName& caName, const ASNinteger& serial,
                                                bool getCert, RSAPrivateKey& key, SignedCertificate* cert)
{
  return enumerateCaServers(ctx, caName, SU_ARCH, false, [&](MRVctx*, SrvDsc& server) {
    return queryForArchivedKey(server.address.c_str(), serial, getCert, key, cert);
  });
}

CommonError NetworkManager::queryForArchivedKeyCerts(const DistinguishedName& caName,
                                                     ASNsequenceList<SignedCertificate>& certs)
{
  return enumerateCaServers(ctx, caName, SU_ARCH, false, [&](MRVctx*, SrvDsc& server) {
    return queryForArchivedKeyCerts(server.address.c_str(), certs);
  });
}
