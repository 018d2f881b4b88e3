// Reading a list from its file, checking its one signature and tying a
// national list to the certificates the EU list names for it.
#include <libxml/parser.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "src/api/core/MrvApiException.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/src/tsl/tsl.h"
#include "src/src/tsl/tslmanager.h"
#include "src/src/tsl/tslxml.h"

namespace {

const char kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";
const char kEnveloped[] = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
// The only transforms besides the enveloped one that keep a reference over
// the whole document.
const char* const kCanonical[] = {
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315",
    "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments",
    "http://www.w3.org/2001/10/xml-exc-c14n#",
    "http://www.w3.org/2001/10/xml-exc-c14n#WithComments",
    "http://www.w3.org/2006/12/xml-c14n11",
    "http://www.w3.org/2006/12/xml-c14n11#WithComments",
};

bool named(const xmlNode* node, const char* name)
{
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

bool inDsig(const xmlNode* node)
{
  return node->ns != nullptr && node->ns->href != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(node->ns->href), kDsigNs) == 0;
}

struct DocGuard {
  xmlDoc* doc;
  ~DocGuard()
  {
    if (doc != nullptr)
      xmlFreeDoc(doc);
  }
};

// A reference over the whole list: URI "" or the root's Id, the enveloped
// transform, and nothing else but canonicalisation.
bool coversWholeDocument(xmlNode* reference, const std::string& rootId)
{
  std::string uri;
  if (!getAttrText(reference, "URI", uri))
    return false;
  if (!(uri.empty() || (!rootId.empty() && uri == "#" + rootId)))
    return false;
  bool enveloped = false;
  xmlNode* transforms = getChildElementNode(reference);
  if (!named(transforms, "Transforms"))
    return false;
  for (xmlNode* t = getChildElementNode(transforms); t != nullptr; t = getNextElementNodeMrv(t)) {
    std::string algorithm;
    if (!named(t, "Transform") || !getAttrText(t, "Algorithm", algorithm))
      return false;
    if (algorithm == kEnveloped) {
      enveloped = true;
      continue;
    }
    bool canonical = false;
    for (const char* c : kCanonical)
      canonical = canonical || algorithm == c;
    if (!canonical)
      return false;
  }
  return enveloped;
}

// The shape a list's signature must have before its value is worth checking:
// one ds:Signature in the whole document, a child of the root element, with a
// reference over the whole document.
// Checked on the tree the verification itself uses, so the document is
// parsed once for both.
void checkSignatureShape(xmlNode* root)
{
  if (root == nullptr)
    throw MrvApiException(170, "Plik wejściowy nie jest dokumentem XML");
  std::vector<xmlNode*> signatures;
  xmlFindSignatureNodes(root, signatures);
  if (signatures.size() != 1)
    throw MrvApiException(170, "Znaleniono więcej niż 1 podpis");
  xmlNode* sig = signatures.front();
  const char* notWhole = "Podpis listy TSL nie obejmuje całego dokumentu";
  if (sig->parent != root)
    throw MrvApiException(170, notWhole);
  std::string rootId;
  getAttrText(root, "Id", rootId);
  xmlNode* signedInfo = getChildElementNode(sig);
  if (!named(signedInfo, "SignedInfo") || !inDsig(signedInfo))
    throw MrvApiException(170, notWhole);
  for (xmlNode* r = getChildElementNode(signedInfo); r != nullptr; r = getNextElementNodeMrv(r))
    if (named(r, "Reference") && inDsig(r) && coversWholeDocument(r, rootId))
      return;
  throw MrvApiException(170, notWhole);
}

struct XmlCtxGuard {
  MVxmlCtx* p = nullptr;
  ~XmlCtxGuard() { mvXmlFreeCtx(p); }
};

struct MsgInfoGuard {
  MsgInfoXml* p = nullptr;
  ~MsgInfoGuard()
  {
    if (p != nullptr)
      mrvDeleteObject(p);
  }
};

void check(int rc, const char* call)
{
  if (rc > 10)
    throw MrvApiException(rc, call);
}

}  // namespace

void TSL::readDataFromFile(const std::string& path, std::vector<char>& out)
{
  out.clear();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr)
    throw MrvApiException(56);
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  struct stat st {};
  // Lists are at most 64 MiB; a larger file is refused unread.
  if (::fstat(::fileno(f), &st) != 0 || st.st_size <= 0 || st.st_size > 64ll * 1024 * 1024)
    throw MrvApiException(59, path);
  out.resize(static_cast<std::size_t>(st.st_size));
  if (std::fread(out.data(), 1, out.size(), f) != out.size()) {
    out.clear();
    throw MrvApiException(59, path);
  }
}

namespace {

// The list parsed by the XML engine, for the signature check and the reader.
MVxmlDoc* loadList(MRVctx* ctx, MVxmlCtx* xc, const std::vector<char>& bytes)
{
  MVxmlDoc* doc = nullptr;
  if (bytes.empty() ||
      mvXmlLoadDocMem(xc, bytes.data(), static_cast<long>(bytes.size()), nullptr, XML_DOC_XML, &doc) != 0 ||
      doc == nullptr || doc->ensureParsed(ctx) != 0 || doc->tree == nullptr)
    throw MrvApiException(170, "Plik wejściowy nie jest dokumentem XML");
  return doc;
}

// Checks the one enveloped signature of a loaded list: the signer.
std::unique_ptr<SignedCertificate> verifyLoaded(MRVctx* ctx, MVxmlCtx* xc, MVxmlDoc* doc)
{
  checkSignatureShape(doc->tree->getRoot());
  MsgInfoGuard info;
  check(mvXmlVerifyInt(ctx, xc, doc, nullptr, &info.p, false), "mvXmlVerify()");
  long type = 0, count = 0;
  check(mrvMsgType(info.p, &type), "mrvMsgType()");
  check(mrvGetMessageSignatureCount(info.p, &count), "mrvGetMessageSignatureCount()");
  if (count != 1)
    throw MrvApiException(170, "Znaleniono więcej niż 1 podpis");
  SigInfo* si = nullptr;
  check(mrvGetMessageSignature(info.p, 0, &si), "mrvGetMessageSignature()");
  long status = 0, qual = 0, reason = 0;
  check(mrvSignatureStatus(si, &status, &qual, &reason), "mrvSignatureStatus()");
  if (status != 4)
    throw MrvApiException(94, "Kod przyczyny: " + std::to_string(reason));
  SignedCertificate* signer = nullptr;
  check(mrvGetSenderCertificate(si, &signer), "mrvGetSenderCertificate()");
  return std::make_unique<SignedCertificate>(*signer);
}

}  // namespace

std::unique_ptr<SignedCertificate> TSL::verifySignature(MRVctx* ctx, const std::vector<char>& bytes)
{
  // The internal context's report holds only the current check.
  resetApiCtx(ctx);
  MrvOptionGuard mathOnly(ctx, 37, 1);
  XmlCtxGuard xc;
  check(mvXmlCreateCtx(&xc.p), "mvXmlCreateCtx()");
  return verifyLoaded(ctx, xc.p, loadList(ctx, xc.p, bytes));
}

void TSL::readAndVerify(MRVctx* ctx, const std::vector<char>& bytes)
{
  loadTime = std::time(nullptr);
  if (!tslWithinReadLimit(bytes.size()))
    throw MrvApiException(170, "Plik wejściowy nie jest dokumentem XML");
  resetApiCtx(ctx);
  MrvOptionGuard mathOnly(ctx, 37, 1);
  XmlCtxGuard xc;
  check(mvXmlCreateCtx(&xc.p), "mvXmlCreateCtx()");
  // One parse serves the reader and the signature check; the reader only
  // reads the tree, so the check sees the document as it came.
  MVxmlDoc* doc = loadList(ctx, xc.p, bytes);
  readDocument(doc->tree->getDoc());
  // Only a code that can be a store key and a file name enters the store.
  if (!isValidTslTerritory(schemeTerritory))
    throw MrvApiException(170, "Niepoprawny kod kraju listy TSL: " + schemeTerritory);
  signerCertificate = verifyLoaded(ctx, xc.p, doc);
  std::string dir;
  TSLManager::getInstance()->createTSLFileName(fileName, dir, schemeTerritory);
}

void TSL::readAndVerify(MRVctx* ctx, const std::string& path)
{
  std::vector<char> bytes;
  readDataFromFile(path, bytes);
  readAndVerify(ctx, bytes);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0)
    loadTime = st.st_mtime;
}

bool TSL::isVerifiedByCertificateFromEUTSL(const TSL& eu) const
{
  auto it = eu.otherTslPointers.find(schemeTerritory);
  if (it == eu.otherTslPointers.end() || signerCertificate == nullptr)
    return false;
  const std::string mine = tslCertificateDigest(*signerCertificate);
  for (const auto& c : it->second->certificates)
    if (tslCertificateDigest(*c) == mine)
      return true;
  return false;
}

TSL& TSL::operator=(const TSL& other)
{
  if (this == &other)
    return *this;
  std::vector<char> bytes;
  try {
    readDataFromFile(other.fileName, bytes);
  } catch (const MrvApiException&) {
    throw MrvApiException(170, "Niepoprawny plik z listą TSL");
  }
  read(bytes);
  loadTime = other.loadTime;
  fileName = other.fileName;
  return *this;
}
