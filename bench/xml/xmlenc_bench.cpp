// XML Encryption of a 100 MB element for one RSA-2048 recipient named by
// issuer and serial number (AES-256-CBC data, RSA PKCS#1 v1.5 key transport) and its decryption, against libxmlsec1
// in the same process. Each side parses the document it is given in every
// iteration; neither saves the result.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmlenc.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../bench_cpu.h"
#include "../bench_rss.h"
#include "../bench_smoke.h"
#include "xmlsec_peer.h"
#include "MemFile.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "xmlctx.h"
#include "xmlencryption.h"
#include "xmlmisc.h"
#include "xmlsignature.h"

namespace {

// 100 MiB; 1 MiB in the smoke run.
const std::size_t kElementSize = benchsmoke::size<std::size_t>(100u << 20, 1u << 20);

std::string slurp(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The key material (made once with the openssl command line), the plain
// document with its one large element, and each side's encryption of it.
struct EncWorld {
  std::string dir, plain, oursEncrypted, xmlsecEncrypted, failed;
  std::string keyP8, certDer;
  xmlSecKeysMngr* publicKeys = nullptr;   // the recipient's certificate
  xmlSecKeysMngr* privateKeys = nullptr;  // the recipient's key

  EncWorld()
  {
    char templ[] = "/tmp/xmlenc_bench_XXXXXX";
    if (mkdtemp(templ) == nullptr) {
      failed = "no temporary directory";
      return;
    }
    dir = templ;
    const std::string cmd = "cd " + dir +
                            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -subj "
                            "/CN=recipient -addext keyUsage=keyEncipherment -days 2 2>/dev/null && openssl pkcs8 "
                            "-topk8 -nocrypt -in key.pem -outform DER -out key.p8 && openssl x509 -in cert.pem "
                            "-outform DER -out cert.der";
    if (std::system(cmd.c_str()) != 0) {
      failed = "openssl could not make the recipient";
      return;
    }
    keyP8 = slurp(dir + "/key.p8");
    certDer = slurp(dir + "/cert.der");
    plain.reserve(kElementSize + 4096);
    plain = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Doc xmlns=\"urn:bench\"><Head>h</Head><Payload>";
    std::string filler;
    for (int i = 0; i < 40; ++i)
      filler += "lorem ipsum &amp; dolor ";
    for (unsigned i = 0; plain.size() < kElementSize; ++i)
      plain += "<Item n=\"" + std::to_string(i) + "\">" + filler + "</Item>\n";
    plain += "</Payload><Tail>t</Tail></Doc>\n";

    if (!benchxmlsec::started()) {
      failed = "xmlsec could not start";
      return;
    }
    publicKeys = managerWith((dir + "/cert.pem").c_str(), xmlSecKeyDataFormatCertPem);
    privateKeys = managerWith((dir + "/key.pem").c_str(), xmlSecKeyDataFormatPem);
    if (publicKeys == nullptr || privateKeys == nullptr) {
      failed = "xmlsec could not load the keys";
      return;
    }
    std::string why;
    if (!encryptOurs(&oursEncrypted, why) || !encryptXmlsec(xmlsecEncrypted, why))
      failed = why;
  }

  ~EncWorld()
  {
    if (publicKeys != nullptr)
      xmlSecKeysMngrDestroy(publicKeys);
    if (privateKeys != nullptr)
      xmlSecKeysMngrDestroy(privateKeys);
    std::error_code ec;
    if (!dir.empty())
      std::filesystem::remove_all(dir, ec);
  }

  static xmlSecKeysMngr* managerWith(const char* file, xmlSecKeyDataFormat format)
  {
    xmlSecKeysMngr* m = xmlSecKeysMngrCreate();
    if (m == nullptr)
      return nullptr;
    xmlSecKey* key = nullptr;
    if (xmlSecCryptoAppDefaultKeysMngrInit(m) < 0 ||
        (key = xmlSecCryptoAppKeyLoad(file, format, nullptr, nullptr, nullptr)) == nullptr ||
        xmlSecKeySetName(key, BAD_CAST "recipient") < 0 || xmlSecCryptoAppDefaultKeysMngrAdoptKey(m, key) < 0) {
      if (key != nullptr)
        xmlSecKeyDestroy(key);
      xmlSecKeysMngrDestroy(m);
      return nullptr;
    }
    return m;
  }

  // A context whose key manager holds the recipient's software key.
  bool keyContext(MRVctx& ctx) const
  {
    auto cert = std::make_shared<SignedCertificate>();
    if (cert->readFromBuff(certDer.data(), static_cast<long>(certDer.size()), 0) <= 0 ||
        ctx.keyManager.loadSoftwareKey(reinterpret_cast<const unsigned char*>(keyP8.data()), keyP8.size()) != 0)
      return false;
    ctx.keyManager.signCert = cert;
    ctx.keyManager.encCert = cert;
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    return true;
  }

  // Our encryption of the payload element, saved into `out` when it is given.
  bool encryptOurs(std::string* out, std::string& why) const
  {
    MRVctx ctx;
    auto cert = std::make_unique<SignedCertificate>();
    if (cert->readFromBuff(certDer.data(), static_cast<long>(certDer.size()), 0) <= 0) {
      why = "the certificate does not read";
      return false;
    }
    MVxmlCtx xctx;
    auto* source = new MemFile(const_cast<char*>(plain.data()), static_cast<long>(plain.size()), 0, 0);
    auto* doc = new MVxmlDoc(&xctx, XML_DOC_XML, source, true, true, nullptr);
    xctx.documents.AddTail(doc);
    XmlEncCreator creator(&xctx);
    auto* ref = new MVxmlRef(doc, "#xpointer(/*/*[2])", false, XML_ENC_TYPE_ELEMENT);
    doc->references.AddTail(ref);
    xmlNode* result = nullptr;
    const std::vector<const SignedCertificate*> recipients{cert.get()};
    int rc = creator.addReference(ref);
    if (rc == 0)
      rc = creator.encryptFor(&ctx, &result, recipients, 2);
    if (rc != 0 || result == nullptr) {
      why = "our encryption failed: " + std::to_string(rc);
      return false;
    }
    if (out == nullptr)
      return true;
    MemFile saved;
    if (MVxmlCtx::save(&saved, result, false) != 0) {
      why = "our result does not save";
      return false;
    }
    out->assign(reinterpret_cast<const char*>(saved.pBuf), static_cast<std::size_t>(saved.len));
    return true;
  }

  // libxmlsec1's encryption of the same element from a template.
  bool encryptXmlsec(std::string& out, std::string& why) const
  {
    xmlDoc* doc = xmlReadMemory(plain.data(), static_cast<int>(plain.size()), nullptr, nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
    xmlNode* payload = doc != nullptr ? xmlDocGetRootElement(doc)->children : nullptr;
    while (payload != nullptr && (payload->type != XML_ELEMENT_NODE || !xmlStrEqual(payload->name, BAD_CAST "Payload")))
      payload = payload->next;
    xmlNode* data = payload != nullptr ? xmlSecTmplEncDataCreate(doc, xmlSecTransformAes256CbcId, nullptr,
                                                                  xmlSecTypeEncElement, nullptr, nullptr)
                                       : nullptr;
    xmlNode* keyInfo = data != nullptr && xmlSecTmplEncDataEnsureCipherValue(data) != nullptr
                           ? xmlSecTmplEncDataEnsureKeyInfo(data, nullptr)
                           : nullptr;
    xmlNode* key = keyInfo != nullptr
                       ? xmlSecTmplKeyInfoAddEncryptedKey(keyInfo, xmlSecTransformRsaPkcs1Id, nullptr, nullptr, nullptr)
                       : nullptr;
    xmlNode* keyKeyInfo = key != nullptr && xmlSecTmplEncDataEnsureCipherValue(key) != nullptr
                              ? xmlSecTmplEncDataEnsureKeyInfo(key, nullptr)
                              : nullptr;
    bool ok = keyKeyInfo != nullptr && xmlSecTmplKeyInfoAddKeyName(keyKeyInfo, BAD_CAST "recipient") != nullptr;
    xmlSecEncCtx* ctx = ok ? xmlSecEncCtxCreate(publicKeys) : nullptr;
    if (ctx != nullptr) {
      ctx->encKey = xmlSecKeyGenerate(xmlSecKeyDataAesId, 256, xmlSecKeyDataTypeSession);
      ok = ctx->encKey != nullptr && xmlSecEncCtxXmlEncrypt(ctx, data, payload) == 0;
      xmlSecEncCtxDestroy(ctx);
    } else {
      ok = false;
    }
    if (ok) {
      xmlChar* text = nullptr;
      int n = 0;
      xmlDocDumpMemory(doc, &text, &n);
      out.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(n > 0 ? n : 0));
      xmlFree(text);
    } else {
      why = "xmlsec's encryption failed";
    }
    if (doc != nullptr)
      xmlFreeDoc(doc);
    return ok && !out.empty();
  }
};

EncWorld& encWorld()
{
  static EncWorld w;
  return w;
}

void BM_XmlEncrypt_Ours(benchmark::State& state)
{
  EncWorld& w = encWorld();
  if (!w.failed.empty()) {
    state.SkipWithError(w.failed.c_str());
    return;
  }
  for (auto _ : state) {
    // Build, encrypt and drop: what a caller does short of saving.
    std::string why;
    if (!w.encryptOurs(nullptr, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.plain.size()));
}

void BM_XmlEncrypt_Xmlsec(benchmark::State& state)
{
  EncWorld& w = encWorld();
  if (!w.failed.empty()) {
    state.SkipWithError(w.failed.c_str());
    return;
  }
  for (auto _ : state) {
    std::string out, why;
    if (!w.encryptXmlsec(out, why)) {
      state.SkipWithError(why.c_str());
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.plain.size()));
}

// The EncryptedData element of a parsed document.
xmlNode* encryptedData(xmlNode* n)
{
  for (; n != nullptr; n = n->next) {
    if (n->type == XML_ELEMENT_NODE && xmlStrEqual(n->name, BAD_CAST "EncryptedData"))
      return n;
    if (xmlNode* inner = encryptedData(n->children))
      return inner;
  }
  return nullptr;
}

void BM_XmlDecrypt_Ours(benchmark::State& state)
{
  EncWorld& w = encWorld();
  MRVctx ctx;
  if (!w.failed.empty() || !w.keyContext(ctx)) {
    state.SkipWithError(w.failed.empty() ? "the key does not load" : w.failed.c_str());
    return;
  }
  for (auto _ : state) {
    XmlReader reader;
    if (reader.loadXml(w.oursEncrypted.data(), static_cast<unsigned>(w.oursEncrypted.size())) != 0) {
      state.SkipWithError("our encrypted document does not parse");
      return;
    }
    xmlNode* enc = encryptedData(reader.getRoot());
    xmlNode* out = nullptr;
    const int rc = enc != nullptr ? XmlEncCreator::decrypt(&ctx, &out, enc) : -1;
    reader.freeDoc();
    if (rc != 0) {
      state.SkipWithError(("our decryption failed: " + std::to_string(rc)).c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.plain.size()));
}

void BM_XmlDecrypt_Xmlsec(benchmark::State& state)
{
  EncWorld& w = encWorld();
  if (!w.failed.empty()) {
    state.SkipWithError(w.failed.c_str());
    return;
  }
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(w.xmlsecEncrypted.data(), static_cast<int>(w.xmlsecEncrypted.size()), nullptr,
                                nullptr, XML_PARSE_HUGE | XML_PARSE_NONET);
    xmlNode* enc = doc != nullptr ? encryptedData(xmlDocGetRootElement(doc)) : nullptr;
    xmlSecEncCtx* ctx = enc != nullptr ? xmlSecEncCtxCreate(w.privateKeys) : nullptr;
    const bool ok = ctx != nullptr && xmlSecEncCtxDecrypt(ctx, enc) == 0 && ctx->result != nullptr;
    if (ctx != nullptr)
      xmlSecEncCtxDestroy(ctx);
    if (doc != nullptr)
      xmlFreeDoc(doc);
    if (!ok) {
      state.SkipWithError("xmlsec's decryption failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.plain.size()));
}

}  // namespace

BENCH_METERED(BM_XmlEncrypt_Ours, benchcpu::millis);
BENCH_METERED(BM_XmlEncrypt_Xmlsec, benchcpu::millis);
BENCH_METERED(BM_XmlDecrypt_Ours, benchcpu::millis);
BENCH_METERED(BM_XmlDecrypt_Xmlsec, benchcpu::millis);
