// One enveloping XML signature job as a program that starts, works and ends,
// so that its peak resident set can be taken from outside (ru_maxrss):
//
//   xml_envelop_once sign KEY.p8 CERT.der CONTENT OUTPUT
//       a plain enveloping signature (RSA, SHA-256) of the binary CONTENT,
//       made and saved through the C interface;
//   xml_envelop_once verify SIGNED
//       the signature's reference digests and value checked.
//
// Exit status 0 on success, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "File.h"
#include "src/api/core/mrvctx.h"
#include "src/api/xml/mvxmlapi_int.h"
#include "xmlctx.h"
#include "xmlsignature.h"

namespace {

std::string readAll(const char* path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::shared_ptr<SignedCertificate> certificate(const char* path)
{
  const std::string der = readAll(path);
  auto cert = std::make_shared<SignedCertificate>();
  if (der.empty() || cert->readFromBuff(der.data(), static_cast<long>(der.size()), 0) <= 0)
    return nullptr;
  return cert;
}

int sign(const char* keyPath, const char* certPath, const char* content, const char* output)
{
  MRVctx ctx;
  const std::string key = readAll(keyPath);
  auto cert = certificate(certPath);
  if (key.empty() || cert == nullptr ||
      ctx.keyManager.loadSoftwareKey(reinterpret_cast<const unsigned char*>(key.data()), key.size()) != 0)
    return 1;
  ctx.keyManager.signCert = cert;
  ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
  ctx.keyManager.keyFlags |= KMF_SIGN_KEY | KMF_SIGN_CRT;
  ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
  ctx.initDone = 1;
  ctx.authDone = 1;
  ctx.funAvailable = 0x7;
  MVxmlCtx* x = nullptr;
  if (mvXmlCreateCtx(&x) != 0)
    return 1;
  int plain = 0;
  MVxmlDoc* doc = nullptr;
  MVxmlRef* ref = nullptr;
  int rc = mvXmlSetOption(x, 0, &plain, 4);
  if (rc == 0)
    rc = mvXmlLoadDocFile(x, content, XML_DOC_BINARY, &doc);
  if (rc == 0)
    rc = mvXmlAddEnvelopingRef(doc, 0, &ref);
  if (rc == 0)
    rc = mvXmlSign(&ctx, x, nullptr, nullptr, 0);
  if (rc <= 10)
    rc = mvXmlSaveFile(x, output);
  mvXmlFreeCtx(x);
  return rc == 0 ? 0 : 1;
}

int verify(const char* signedPath)
{
  MVxmlCtx x;
  std::unique_ptr<File> f(new File());
  if (f->open(signedPath, "rb") != 0)
    return 1;
  auto* doc = new MVxmlDoc(&x, XML_DOC_XML, f.release(), true, false, "signed.xml");
  x.documents.AddTail(doc);
  MRVctx ctx;
  if (doc->ensureParsed(&ctx) != 0 || doc->tree->getRoot() == nullptr)
    return 1;
  xmlNode* sig = doc->tree->getRoot();
  x.currentDocument = doc;
  XmlSigParser parser(&x, sig, x.documents, true, false);
  if (parser.processSignature(&ctx, sig) != 0)
    return 1;
  return parser.verifySignatureValue() == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc == 6 && std::strcmp(argv[1], "sign") == 0)
    return sign(argv[2], argv[3], argv[4], argv[5]);
  if (argc == 3 && std::strcmp(argv[1], "verify") == 0)
    return verify(argv[2]);
  std::fprintf(stderr, "usage: xml_envelop_once sign KEY.p8 CERT.der CONTENT OUTPUT | verify SIGNED\n");
  return 1;
}
