// Reading and signature check of a 3 MB signed national trusted list as the
// list manager loads one (readAndVerify: one parse for our reader, which
// decodes every provider, service and listed certificate, and our check of
// its enveloped signature), against libxml2's xmlReadMemory plus
// libxmlsec1's xmlSecDSigCtxVerify with the signer's key. The list is made
// once with the openssl and xmlsec1 command lines.
#include <benchmark/benchmark.h>

#include <libxml/parser.h>
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/src/tsl/tsl.h"
#include "src/src/tests/tsl/tsl_fixture.h"

using namespace tsltest;

namespace {

constexpr std::size_t kListSize = 3u << 20;

struct TslWorld {
  std::vector<char> list;
  xmlSecKey* signerKey = nullptr;
  bool ok = false;

  TslWorld()
  {
    const Pki& pki = Pki::get();
    if (!pki.ok())
      return;
    // Providers of eight services, each service naming one CA certificate;
    // the service texts are made once per CA and type.
    const char* cas[] = {"qca", "pkc", "wd", "tss"};
    std::vector<std::string> serviceTexts;
    for (unsigned i = 0; i < 8; ++i)
      serviceTexts.push_back(serviceXml(Service{i % 2 ? kCaPkc : kCaQc, kGranted, {cas[i % 4]}, {}, ""}));
    std::string providers;
    for (unsigned p = 0; providers.size() < kListSize; ++p) {
      providers += "<TrustServiceProvider><TSPInformation><TSPName><Name xml:lang=\"en\">Provider " +
                   std::to_string(p) + "</Name></TSPName></TSPInformation><TSPServices>";
      for (unsigned s = 0; s < 8; ++s)
        providers += serviceTexts[(p + s) % 8];
      providers += "</TSPServices></TrustServiceProvider>";
    }
    const std::string signedList = signList(nationalList("PL", providers), "pl");
    if (signedList.empty())
      return;
    list.assign(signedList.begin(), signedList.end());
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
      return;
    signerKey = xmlSecCryptoAppKeyLoad(pki.file("pl.crt").c_str(), xmlSecKeyDataFormatCertPem, nullptr, nullptr,
                                       nullptr);
    ok = signerKey != nullptr;
  }
};

TslWorld& world()
{
  static TslWorld* w = new TslWorld();
  return *w;
}

void BM_TslLoad_Ours(benchmark::State& state)
{
  TslWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("the signed list could not be made");
    return;
  }
  MRVctx ctx;
  std::size_t services = 0;
  for (auto _ : state) {
    TSL t;
    try {
      t.readAndVerify(&ctx, w.list);
      benchmark::DoNotOptimize(t.signerCertificate.get());
    } catch (const MrvApiException& e) {
      state.SkipWithError(e.what());
      return;
    }
    services = 0;
    for (const auto& provider : t.providers)
      services += provider.services.size();
  }
  state.counters["services"] = static_cast<double>(services);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.list.size()));
}

void BM_TslLoad_Xmlsec(benchmark::State& state)
{
  TslWorld& w = world();
  if (!w.ok) {
    state.SkipWithError("the signed list could not be made");
    return;
  }
  for (auto _ : state) {
    xmlDoc* doc = xmlReadMemory(w.list.data(), static_cast<int>(w.list.size()), nullptr, nullptr,
                                XML_PARSE_HUGE | XML_PARSE_NONET);
    xmlNode* sig = doc != nullptr ? xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs)
                                  : nullptr;
    xmlSecDSigCtx* ctx = sig != nullptr ? xmlSecDSigCtxCreate(nullptr) : nullptr;
    bool good = false;
    if (ctx != nullptr) {
      ctx->signKey = xmlSecKeyDuplicate(w.signerKey);
      good = ctx->signKey != nullptr && xmlSecDSigCtxVerify(ctx, sig) == 0 && ctx->status == xmlSecDSigStatusSucceeded;
      xmlSecDSigCtxDestroy(ctx);
    }
    if (doc != nullptr)
      xmlFreeDoc(doc);
    if (!good) {
      state.SkipWithError("xmlsec did not verify the list");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.list.size()));
}

}  // namespace

BENCHMARK(BM_TslLoad_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TslLoad_Xmlsec)->Unit(benchmark::kMillisecond);
