// Path verification of a 4-certificate RSA-2048 chain (root, two
// intermediates, end entity) with a CRL from each CA: our path building and
// verification against libcrypto's X509_verify_cert with CRL checks over the
// whole chain. Every iteration starts alike: the CRLs unverified, no cache
// filled, the report written. The stored certificates keep the crypto form of
// their public keys between iterations, as the peer's certificate objects do.
#include <benchmark/benchmark.h>

#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

struct BenchChain {
  BenchChain()
  {
    const Key kr = rsaKey(2048), k1 = rsaKey(2048), k2 = rsaKey(2048), ke = rsaKey(2048);
    CertSpec sr = plan("Bench Root", 1);
    sr.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(sr, kr, nullptr, nullptr);
    CertSpec s1 = plan("Bench CA One", 2);
    s1.keyUsage = "critical,keyCertSign,cRLSign";
    ca1 = makeCert(s1, k1, root, kr);
    CertSpec s2 = plan("Bench CA Two", 3);
    s2.keyUsage = "critical,keyCertSign,cRLSign";
    ca2 = makeCert(s2, k2, ca1, k1);
    CertSpec se = plan("Bench End Entity", 4, false);
    se.keyUsage = "critical,digitalSignature";
    ee = makeCert(se, ke, ca2, k2);
    CrlSpec some;
    some.revoked = {{100, 1}, {101, 4}, {102, 6}};
    crls = {makeCrl(some, root, kr), makeCrl(some, ca1, k1), makeCrl(some, ca2, k2)};
  }
  Cert root, ca1, ca2, ee;
  std::vector<Crl> crls;
};

const BenchChain& chain()
{
  static const BenchChain* c = new BenchChain();
  return *c;
}

void BM_PathVerify_Ours(benchmark::State& state)
{
  const BenchChain& ch = chain();
  MRVctx ctx;
  ctx.cfgManager.setIntOpt(18, 1, true);
  ctx.keyManager.certsWithDesc.push_back({ours(ch.root), KeyManager::KML_USER_LIST});
  LCertificateStore store;
  store.addIfNotPresent(ours(ch.ca1));
  store.addIfNotPresent(ours(ch.ca2));
  std::vector<std::unique_ptr<SignedCertRevList>> crls;  // handed to the revocation manager
  for (const Crl& c : ch.crls)
    crls.emplace_back(oursCrl(c));
  // The certificate asked about: the search reads it and copies it into the path.
  SignedCertificate ee(*ours(ch.ee));
  ctx.certManager.addTmpStore(&store);
  long accepted = 0;
  for (auto& c : crls)
    if (ctx.revManager.insertNonVer(c.get()) == 1)
      c.release();
  for (auto _ : state) {
    // The same start every time: every CRL back among the unverified ones,
    // an empty report.
    ctx.revManager.moveAllVerifiedToNonVerified();
    ctx.reportMem.free_mem();
    CertificatePath path;
    int r = ctx.certManager.findPath(path, ee, PATH_TYPE_CERTIFICATE, true, nullptr, false);
    if (r == 0)
      r = ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr, true,
                                     nullptr, &ctx.report, nullptr);
    accepted += r == 0 && path.GetCount() == 4 && path.at(0)->revocationCheck == REV_OK;
  }
  ctx.certManager.removeTmpStore(&store);
  if (accepted != static_cast<long>(state.iterations()))
    state.SkipWithError("the chain was not accepted");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PathVerify_OpenSSL(benchmark::State& state)
{
  const BenchChain& ch = chain();
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ch.root.get());
  for (const Crl& c : ch.crls)
    X509_STORE_add_crl(store, c.get());
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  sk_X509_push(untrusted, ch.ca1.get());
  sk_X509_push(untrusted, ch.ca2.get());
  long accepted = 0;
  for (auto _ : state) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, ch.ee.get(), untrusted);
    X509_STORE_CTX_set_flags(ctx, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
    accepted += X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
  }
  sk_X509_free(untrusted);
  X509_STORE_free(store);
  if (accepted != static_cast<long>(state.iterations()))
    state.SkipWithError("the chain was not accepted");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_PathVerify_Ours);
BENCHMARK(BM_PathVerify_OpenSSL);

}  // namespace
