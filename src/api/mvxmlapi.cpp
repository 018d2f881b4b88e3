#include "src/api/mvxmlapi.h"

#include <cstring>
#include <new>

#include "MemFile.h"
#include "src/api/callframe.h"
#include "src/api/msginfo.h"
#include "src/api/mrvctx.h"

namespace {

const char kDsigNs[] = "http://www.w3.org/2000/09/xmldsig#";

bool isSignature(const xmlNode* n)
{
  return n->type == XML_ELEMENT_NODE && n->name != nullptr &&
         std::strcmp(reinterpret_cast<const char*>(n->name), "Signature") == 0 && n->ns != nullptr &&
         n->ns->href != nullptr && std::strcmp(reinterpret_cast<const char*>(n->ns->href), kDsigNs) == 0;
}

// Status and reason of one signature from the parser's verdict.
void judge(int parsed, int verdict, SigInfo& si)
{
  if (parsed != 0) {
    si.status = 2;
    si.reason = 21;
    return;
  }
  switch (verdict) {
  case 1:
    si.status = 4;
    si.reason = 0;
    break;
  case 0:
    si.status = 2;
    si.reason = 3;
    break;
  case -1:
    si.status = 1;
    si.reason = 1;
    break;
  case -2:
    si.status = 2;
    si.reason = 5;
    break;
  case -4:
    si.status = 1;
    si.reason = 4;
    break;
  default:
    si.status = 2;
    si.reason = 21;
    break;
  }
}

}  // namespace

void mvXmlFindSignatures(xmlNode* root, std::vector<xmlNode*>& out)
{
  // Iterative walk: no recursion on the document's depth.
  for (xmlNode* n = root; n != nullptr;) {
    if (isSignature(n))
      out.push_back(n);
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n != root && n->next == nullptr)
      n = n->parent;
    if (n == nullptr || n == root)
      break;
    n = n->next;
  }
}

int mvXmlCreateCtx(MVxmlCtx** out) noexcept
{
  if (out == nullptr)
    return mrvrc::kInvPar;
  *out = new (std::nothrow) MVxmlCtx();
  return *out == nullptr ? 100 : 0;
}

int mvXmlFreeCtx(MVxmlCtx* xmlCtx) noexcept
{
  delete xmlCtx;
  return 0;
}

int mvXmlLoadDocMem(MVxmlCtx* xmlCtx, const void* bytes, long length, const char* uri, long, MVxmlDoc** doc) noexcept
{
  if (xmlCtx == nullptr || bytes == nullptr || length <= 0 || doc == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    xmlEngineInit();
    auto* file = new MemFile();
    file->write(static_cast<std::size_t>(length), bytes);
    file->set_pos(0);
    auto* d = new MVxmlDoc(xmlCtx, XML_DOC_XML, file, true, true, uri != nullptr ? uri : "");
    xmlCtx->documents.AddTail(d);
    const int rc = d->ensureParsed(nullptr);
    if (rc != 0)
      return rc;
    *doc = d;
    return 0;
  });
}

int mvXmlVerifyInt(MRVctx* ctx, MVxmlCtx* xmlCtx, MVxmlDoc* doc, const char*, MsgInfoXml** msgInfo, bool) noexcept
{
  if (xmlCtx == nullptr || doc == nullptr || msgInfo == nullptr || doc->tree == nullptr ||
      doc->tree->getRoot() == nullptr)
    return mrvrc::kInvPar;
  return mrvGuardPrepared([&]() {
    std::unique_ptr<MsgInfoXml> info(new MsgInfoXml());
    info->messageType = 2;  // signed
    std::vector<xmlNode*> signatures;
    mvXmlFindSignatures(doc->tree->getRoot(), signatures);
    for (xmlNode* sig : signatures) {
      std::unique_ptr<SigInfo> si(new SigInfo());
      si->xmlOwner = info.get();
      XmlSigParser parser(xmlCtx, doc->tree->getRoot(), xmlCtx->documents, true, false);
      const int parsed = parser.processSignature(ctx, sig);
      const int verdict = parsed == 0 ? parser.verifySignatureValue() : -3;
      judge(parsed, verdict, *si);
      if (parser.signerCertificate != nullptr)
        si->path.add(new CertificateItem(*parser.signerCertificate));
      if (!info->addSignature(si.get()))
        throw std::bad_alloc();
      si.release();
    }
    *msgInfo = info.release();
    return 0;
  });
}
