#include "src/src/tsl/tsl.h"

#include <libxml/parser.h>

#include <cstring>
#include <new>

#include "Base64.h"
#include "src/api/core/MrvApiException.h"
#include "src/src/tsl/tslxml.h"

namespace {

const int kInvTslFormat = 170;

[[noreturn]] void fail(const std::string& text) { throw MrvApiException(kInvTslFormat, text); }

bool named(const xmlNode* node, const char* name)
{
  return node != nullptr && node->name != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool isElement(const xmlNode* node) { return node != nullptr && node->type == XML_ELEMENT_NODE; }

std::string textOf(const xmlNode* node)
{
  std::string s;
  getNodeText(node, s);
  return s;
}

// Frees the parsed document however reading ends.
struct DocGuard {
  xmlDoc* doc;
  ~DocGuard()
  {
    if (doc != nullptr)
      xmlFreeDoc(doc);
  }
};

// The largest list we read: far above any published list.
const std::size_t kMaxListBytes = 64u * 1024u * 1024u;

}  // namespace

#define TRSTSVC "http://uri.etsi.org/TrstSvc/"
const char* const TSL::tslQSrvType_CA = TRSTSVC "Svctype/CA/QC";
const char* const TSL::tslNQSrvType_CA = TRSTSVC "Svctype/CA/PKC";
const char* const TSL::tslQSrvType_TSA = TRSTSVC "Svctype/TSA/QTST";
const char* const TSL::tslNQSrvType_TSA_TSS_QC = TRSTSVC "Svctype/TSA/TSS-QC";
const char* const TSL::tslNQSrvType_TSA_TSS_AdESQCandQES = TRSTSVC "Svctype/TSA/TSS-AdESQCandQES";
const char* const TSL::tslNQSrvType_TSA = TRSTSVC "Svctype/TSA";
const char* const TSL::tslQSrvType_OCSP = TRSTSVC "Svctype/Certstatus/OCSP/QC";
const char* const TSL::tslNQSrvType_OCSP = TRSTSVC "Svctype/Certstatus/OCSP";
const char* const TSL::euTerritoryCode = "EU";
const char* const TSL::plTerritoryCode = "PL";

// ----------------------------------------------------------------- XML helpers

xmlNode* findChild(xmlNode* node, const char* name)
{
  if (node == nullptr)
    return nullptr;
  for (xmlNode* c = node->children; c != nullptr; c = c->next)
    if (named(c, name))
      return c;
  return nullptr;
}

xmlAttr* findAttr(xmlNode* node, const char* name)
{
  if (node == nullptr || node->type != XML_ELEMENT_NODE)
    return nullptr;
  for (xmlAttr* a = node->properties; a != nullptr; a = a->next)
    if (a->name != nullptr && std::strcmp(reinterpret_cast<const char*>(a->name), name) == 0)
      return a;
  return nullptr;
}

xmlNode* getNextElementNodeMrv(xmlNode* node)
{
  if (node == nullptr)
    return nullptr;
  for (xmlNode* n = node->next; n != nullptr; n = n->next)
    if (isElement(n))
      return n;
  return nullptr;
}

xmlNode* getChildElementNode(xmlNode* node)
{
  if (node == nullptr)
    return nullptr;
  for (xmlNode* n = node->children; n != nullptr; n = n->next)
    if (isElement(n))
      return n;
  return nullptr;
}

bool getNodeText(const xmlNode* node, std::string& out)
{
  out.clear();
  if (node == nullptr)
    return false;
  for (const xmlNode* c = node->children; c != nullptr; c = c->next)
    if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
      if (c->content != nullptr)
        out = reinterpret_cast<const char*>(c->content);
      return true;
    }
  return false;
}

bool getAttrText(xmlNode* node, const char* name, std::string& out)
{
  out.clear();
  xmlAttr* a = findAttr(node, name);
  if (a == nullptr)
    return false;
  xmlChar* v = xmlNodeListGetString(node->doc, a->children, 1);
  if (v == nullptr)
    return true;  // an empty value
  XmlContentGuard g(v);
  out = g.get();
  return true;
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
bool onlyBlanks(const std::string& s)
{
  for (char c : s)
    if (!isBlank(c))
      return false;
  return true;
}
}  // namespace

void trimStringLeft(std::string& s)
{
  if (onlyBlanks(s))
    return;
  std::size_t i = 0;
  while (isBlank(s[i]))
    ++i;
  s.erase(0, i);
}

void trimStringRight(std::string& s)
{
  if (onlyBlanks(s))
    return;
  while (isBlank(s.back()))
    s.pop_back();
}

void trimString(std::string& s)
{
  trimStringLeft(s);
  trimStringRight(s);
}

std::string removeWhiteChars(const std::string& text)
{
  // Written through a pointer into a buffer of the full size: lists carry
  // thousands of certificates, and a character-wise append dominated reading.
  std::string out(text.size() + 3, '\0');
  char* w = &out[0];
  for (char c : text)
    if (!isBlank(c) && c != '=')
      *w++ = c;
  std::size_t n = static_cast<std::size_t>(w - out.data());
  while (n % 4 != 0)
    out[n++] = '=';
  out.resize(n);
  return out;
}

void getBase64String(const std::string& text, std::vector<char>& out)
{
  const std::string clean = removeWhiteChars(text);
  out.clear();
  long n = 0;
  if (!clean.empty()) {
    out.resize(clean.size() / 4 * 3);
    n = base64_decode_buffer(clean.data(), static_cast<long>(clean.size()), out.data());
  }
  if (n <= 0) {
    out.clear();
    fail("Błąd dekodowania B64 certyfikatu");
  }
  out.resize(static_cast<std::size_t>(n));
}

void replaceAll(std::string& s, const std::string& from, const std::string& to)
{
  if (from.empty())
    return;
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

XmlContentGuard::XmlContentGuard(xmlChar* ptr) : m_ptr(ptr)
{
  if (ptr == nullptr)
    throw std::bad_alloc();
}

XmlContentGuard::~XmlContentGuard() { xmlFree(m_ptr); }

// ----------------------------------------------------------------- helpers

std::string tslCertificateDigest(const SignedCertificate& certificate, LvHashAlgo algo)
{
  unsigned char d[64];
  certificate.computeDigest(algo, d, sizeof d);
  const std::size_t n = algo == LV_HASH_DHF_ALGO_SHA1 ? 20 : algo == LV_HASH_DHF_ALGO_SHA256 ? 32 : 64;
  return std::string(reinterpret_cast<const char*>(d), n);
}

bool isValidTslTerritory(const std::string& code)
{
  if (code == "EU")
    return true;
  return code.size() == 2 && code[0] >= 'A' && code[0] <= 'Z' && code[1] >= 'A' && code[1] <= 'Z';
}

// ----------------------------------------------------------------- reader

void TSL::read(const std::vector<char>& bytes)
{
  if (!tslWithinReadLimit(bytes.size()))
    fail("Plik wejściowy nie jest dokumentem XML");
  // No network, no entity expansion: a list never needs either.
  DocGuard doc{xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR)};
  if (doc.doc == nullptr)
    fail("Plik wejściowy nie jest dokumentem XML");
  readDocument(doc.doc);
}

bool tslWithinReadLimit(std::size_t bytes) { return bytes != 0 && bytes <= kMaxListBytes; }

void TSL::readDocument(xmlDoc* doc)
{
  // A document type declaration could make what we read differ from what the
  // signature covers (entities); lists have none.
  if (doc == nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr)
    fail("Plik wejściowy nie jest dokumentem XML");
  // Lists name the same CA certificate in many services and history
  // entries: each DER encoding is read once per list.
  std::map<std::string, ListedCertificate> seen;
  struct SeenGuard {
    std::map<std::string, ListedCertificate>*& slot;
    ~SeenGuard() { slot = nullptr; }
  } guard{m_readCertificates};
  m_readCertificates = &seen;
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!named(root, "TrustServiceStatusList"))
    fail("Nie znaleziono  TrustServiceStatusList");
  xmlNode* scheme = getChildElementNode(root);
  if (!named(scheme, "SchemeInformation"))
    fail("Nie znaleziono SchemeInformation");
  readSchemeInformation(scheme);
  xmlNode* next = getNextElementNodeMrv(scheme);
  if (named(next, "TrustServiceProviderList"))
    readTrustServiceProviderList(next);
}

void TSL::readSchemeInformation(xmlNode* node)
{
  xmlNode* type = findChild(node, "TSLType");
  if (type == nullptr)
    fail("Nie znaleziono TSLType");
  tslType = textOf(type);
  xmlNode* territory = findChild(node, "SchemeTerritory");
  if (territory == nullptr)
    fail("Nie znaleziono SchemeTerritory");
  schemeTerritory = textOf(territory);
  if (xmlNode* issued = findChild(node, "ListIssueDateTime"))
    listIssueDateTime = textOf(issued);
  if (xmlNode* nu = findChild(node, "NextUpdate"))
    if (xmlNode* dt = findChild(nu, "dateTime"))
      nextUpdate = textOf(dt);
  if (xmlNode* pointers = findChild(node, "PointersToOtherTSL"))
    readPointersToOtherTSL(pointers);
}

void TSL::readPointersToOtherTSL(xmlNode* node)
{
  xmlNode* first = getChildElementNode(node);
  if (!named(first, "OtherTSLPointer"))
    fail("Nie znaleziono OtherTSLPointer");
  for (xmlNode* p = first; p != nullptr; p = getNextElementNodeMrv(p))
    if (named(p, "OtherTSLPointer"))
      readOtherTSLPointer(p);
}

void TSL::readOtherTSLPointer(xmlNode* node)
{
  xmlNode* sdis = getChildElementNode(node);
  if (!named(sdis, "ServiceDigitalIdentities"))
    return;
  auto pointer = std::make_unique<OtherTlsPointer>();
  readServiceDigitalIdentities(sdis, pointer->certificates);
  xmlNode* location = getNextElementNodeMrv(sdis);
  if (!named(location, "TSLLocation"))
    fail("Nie znaleziono TSLLocation");
  pointer->location = textOf(location);
  xmlNode* info = getNextElementNodeMrv(location);
  if (!named(info, "AdditionalInformation"))
    fail("Nie znaleziono AdditionalInformation");
  std::string territory;
  if (readAdditionalInformation(territory, info))
    otherTslPointers[territory] = std::move(pointer);
}

void TSL::readServiceDigitalIdentities(xmlNode* node, std::vector<std::shared_ptr<SignedCertificate>>& out)
{
  xmlNode* sdi = getChildElementNode(node);
  if (sdi == nullptr)
    fail("Nie znaleziono ServiceDigitalIdentity");
  for (; sdi != nullptr; sdi = getNextElementNodeMrv(sdi)) {
    if (!named(sdi, "ServiceDigitalIdentity"))
      fail("Nie znaleziono ServiceDigitalIdentity");
    readDigitalIdentity(sdi, out);
  }
}

void TSL::readDigitalIdentity(xmlNode* node, std::vector<std::shared_ptr<SignedCertificate>>& out)
{
  xmlNode* id = getChildElementNode(node);
  if (!named(id, "DigitalId"))
    fail("Nie znaleziono DigitalId");
  for (xmlNode* c = id->children; c != nullptr; c = c->next)
    if (isElement(c) && named(c, "X509Certificate"))
      out.push_back(listedCertificate(c).certificate);
}

bool TSL::readAdditionalInformation(std::string& territory, xmlNode* node)
{
  bool haveTerritory = false;
  bool haveType = false;
  for (xmlNode* oi = getChildElementNode(node); oi != nullptr; oi = getNextElementNodeMrv(oi)) {
    if (!named(oi, "OtherInformation"))
      continue;
    xmlNode* what = getChildElementNode(oi);
    if (named(what, "SchemeTerritory")) {
      territory = textOf(what);
      haveTerritory = true;
    } else if (named(what, "MimeType")) {
      if (textOf(what) != "application/vnd.etsi.tsl+xml")
        return false;
      haveType = true;
    }
    if (haveTerritory && haveType)
      return true;
  }
  return false;
}

void TSL::readCertificateFromDigitalId(xmlNode* node, SignedCertificate& certificate)
{
  std::vector<char> der;
  getBase64String(textOf(node), der);
  // The certificate must fill its element: no octets after it.
  if (certificate.readFromVector(der, 0) != static_cast<long>(der.size()))
    fail("Niepoprawny format certyfikatu");
}

TSL::ListedCertificate TSL::listedCertificate(xmlNode* node)
{
  std::string text = textOf(node);
  // The element's text as written ('t' keys) and the DER it decodes to ('d'
  // keys): a repeated text skips the decoding, an equal DER written
  // otherwise still finds the certificate.
  std::string textKey;
  if (m_readCertificates != nullptr) {
    textKey.reserve(text.size() + 1);
    textKey += 't';
    textKey += text;
    auto it = m_readCertificates->find(textKey);
    if (it != m_readCertificates->end())
      return it->second;
  }
  std::vector<char> der;
  getBase64String(text, der);
  std::string derKey;
  if (m_readCertificates != nullptr) {
    derKey.reserve(der.size() + 1);
    derKey += 'd';
    derKey.append(der.begin(), der.end());
    auto it = m_readCertificates->find(derKey);
    if (it != m_readCertificates->end()) {
      m_readCertificates->emplace(std::move(textKey), it->second);
      return it->second;
    }
  }
  auto cert = std::make_shared<SignedCertificate>();
  // The certificate must fill its element: no octets after it.
  if (cert->readFromVector(der, 0) != static_cast<long>(der.size()))
    fail("Niepoprawny format certyfikatu");
  ListedCertificate listed{cert, tslCertificateDigest(*cert)};
  if (m_readCertificates != nullptr) {
    m_readCertificates->emplace(std::move(derKey), listed);
    m_readCertificates->emplace(std::move(textKey), listed);
  }
  return listed;
}

bool TSL::readSubjectNameFromDigitalId(xmlNode* node, std::string& out)
{
  if (node == nullptr)
    return false;
  return getNodeText(node, out);
}

std::string TSL::getServiceStartingTime(xmlNode* node)
{
  xmlNode* t = findChild(node, "StatusStartingTime");
  if (t == nullptr)
    fail("Brak elementu StatusStartingTime");
  return textOf(t);
}

void TSL::readTrustServiceProviderList(xmlNode* node)
{
  for (xmlNode* c = node->children; c != nullptr; c = c->next) {
    if (!isElement(c) || !named(c, "TrustServiceProvider"))
      continue;
    providers.emplace_back();
    try {
      readTrustServiceProvider(c, providers.back());
    } catch (...) {
      providers.pop_back();
      throw;
    }
  }
}

namespace {

void serviceTypeList(TSL& list, TSL::TSPService* s)
{
  const std::string& t = s->serviceType;
  if (t == TSL::tslQSrvType_CA)
    list.caQcServices.push_back(s);
  else if (t == TSL::tslNQSrvType_CA)
    list.caPkcServices.push_back(s);
  else if (t == TSL::tslQSrvType_TSA || t == TSL::tslNQSrvType_TSA_TSS_QC || t == TSL::tslNQSrvType_TSA_TSS_AdESQCandQES)
    list.qualifiedTsaServices.push_back(s);
  else if (t == TSL::tslNQSrvType_TSA)
    list.tsaServices.push_back(s);
  else if (t == TSL::tslQSrvType_OCSP)
    list.ocspQcServices.push_back(s);
  else if (t == TSL::tslNQSrvType_OCSP)
    list.ocspServices.push_back(s);
}

}  // namespace

void TSL::readTrustServiceProvider(xmlNode* node, TSProvider& provider)
{
  xmlNode* info = getChildElementNode(node);
  if (!named(info, "TSPInformation"))
    fail("Nie znaleziono węzła: TSPInformation");
  xmlNode* name = getChildElementNode(info);
  if (!named(name, "TSPName"))
    fail("Nie znaleziono węzła: TSPName");
  xmlNode* n = getChildElementNode(name);
  if (n == nullptr)
    fail("Nie znaleziono węzła: Name");
  for (; n != nullptr; n = getNextElementNodeMrv(n)) {
    if (!named(n, "Name"))
      fail("Nie znaleziono węzła: Name");
    std::string lang;
    if (!getAttrText(n, "lang", lang))
      fail("Nie znaleziono atrybutu lang w Name");
    provider.names.emplace(lang, textOf(n));
  }
  xmlNode* services = getNextElementNodeMrv(info);
  if (!named(services, "TSPServices"))
    fail("Nie znaleziono węzła: TSPServices");
  xmlNode* s = getChildElementNode(services);
  if (s == nullptr)
    fail("Nie znaleziono węzła: TSPService");
  for (; s != nullptr; s = getNextElementNodeMrv(s)) {
    if (!named(s, "TSPService"))
      fail("Nie znaleziono węzła: TSPService");
    provider.services.emplace_back();
    TSPService& service = provider.services.back();
    try {
      readServiceInformation(s, service);
    } catch (...) {
      provider.services.pop_back();
      throw;
    }
    if (service.certificates.empty()) {
      provider.services.pop_back();
      continue;
    }
    service.provider = &provider;
    if (service.status == 1)
      serviceTypeList(*this, &service);
  }
}

void TSL::readServiceInformation(xmlNode* node, TSPService& service)
{
  xmlNode* info = findChild(node, "ServiceInformation");
  if (info == nullptr)
    return;
  xmlNode* type = findChild(info, "ServiceTypeIdentifier");
  if (type == nullptr)
    fail("Brak elementu ServiceTypeIdentifier");
  service.serviceType = textOf(type);
  xmlNode* status = findChild(info, "ServiceStatus");
  if (status == nullptr)
    fail("Brak elementu ServiceStatus");
  std::string st = textOf(status);
  trimString(st);
  if (st == TRSTSVC "TrustedList/Svcstatus/granted" || st == TRSTSVC "TrustedList/Svcstatus/recognisedatnationallevel")
    service.status = 1;
  else if (st == TRSTSVC "TrustedList/Svcstatus/withdrawn" ||
           st == TRSTSVC "TrustedList/Svcstatus/deprecatedatnationallevel")
    service.status = 2;
  else
    fail("Nieznany status usługi TSL: " + st);
  service.statusStartingTime = getServiceStartingTime(info);
  if (xmlNode* points = findChild(info, "ServiceSupplyPoints"))
    for (xmlNode* p = points->children; p != nullptr; p = p->next)
      if (isElement(p) && named(p, "ServiceSupplyPoint"))
        service.supplyPoints.push_back(textOf(p));
  xmlNode* sdi = findChild(info, "ServiceDigitalIdentity");
  if (sdi == nullptr)
    return;
  for (xmlNode* id = sdi->children; id != nullptr; id = id->next) {
    if (!isElement(id) || !named(id, "DigitalId"))
      continue;
    for (xmlNode* c = id->children; c != nullptr; c = c->next) {
      if (!isElement(c))
        continue;
      if (named(c, "X509Certificate")) {
        ListedCertificate listed = listedCertificate(c);
        service.certificates[listed.digest] = std::move(listed.certificate);
      } else if (named(c, "X509SubjectName")) {
        readSubjectNameFromDigitalId(c, service.subjectName);
      }
    }
  }
  if (xmlNode* ext = findChild(info, "ServiceInformationExtensions"))
    readServiceInformationExtensions(ext, service);
}

void TSL::readServiceInformationExtensions(xmlNode* node, TSPService& service)
{
  xmlNode* e = getChildElementNode(node);
  if (!named(e, "Extension"))
    fail("Nie znaleziono Extension");
  for (; e != nullptr; e = getNextElementNodeMrv(e))
    readExtension(e, service);
}

void TSL::readExtension(xmlNode* node, TSPService& service)
{
  xmlNode* first = getChildElementNode(node);
  if (named(first, "Qualifications"))
    readQualifications(first, service);
}
