// Finding the CRL for a certificate among 100 stored CRLs of 1,000 entries each:
// the CRL database front over a file database against an `openssl rehash`
// directory read through a fresh X509_STORE per lookup (X509_STORE_CTX_get1_crls).
#include <benchmark/benchmark.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "crl.h"
#include "crl_make.h"
#include "src/src/certstore/crldb.h"
#include "dbconfig.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

constexpr int kCrls = 100;
constexpr int kEntries = 1000;

// Everything both benchmarks read, built in one pass. Each failing step returns early and leaves
// ok false, so the benchmarks skip instead of timing a partial set. Entry i of crls and of issuers
// belongs to the same CRL.
struct Fixture {
  suitetest::ScratchDir dir;
  std::string dbDir;
  std::string hashDir;
  std::vector<std::vector<char>> crls;
  std::vector<std::vector<char>> issuers;  // DER of each CRL's issuer
  DbConfig config;
  MRVctx ctx;
  std::unique_ptr<CRLdb> db;
  bool ok = false;

  Fixture()
  {
    std::vector<crlmake::CrlSpec> specs(kCrls);
    for (int i = 0; i < kCrls; ++i) {
      specs[i].cn = "Bench CA " + std::to_string(i);
      specs[i].entries = kEntries;
      // The bases lie 100000 apart: CRL 0 gets 100000, CRL 99 gets 10000000.
      specs[i].serialBase = 100000LL * (i + 1);
    }
    crls = crlmake::makeCrls(dir, specs);

    dbDir = dir.file("db") + "/";
    hashDir = dir.file("hashed");
    std::string out;
    if (!suitetest::run(dir, "mkdir -p db hashed", out))
      return;
    config.setAttr("dbtype", "morvelan");
    config.setAttr("db", dbDir.c_str());
    ctx.dbManager.init(&config);
    if (ctx.dbManager.createDb() != 1)
      return;
    db = std::make_unique<CRLdb>(&ctx);
    for (int i = 0; i < kCrls; ++i) {
      SignedCertRevList crl;
      if (crl.readFromVector(crls[i], 0) <= 0 || db->insert(crl) != CE_OK)
        return;
      // The issuer is taken from the parsed CRL, so both sides search for the name that CRL really
      // carries.
      std::vector<char> issuer;
      crl.tbsCertList.issuer.writeToVector(issuer);
      issuers.push_back(issuer);
      // Converted to PEM because the OpenSSL side adds the directory as X509_FILETYPE_PEM.
      if (!suitetest::run(dir, "openssl crl -inform DER -in c" + std::to_string(i) + ".der -out hashed/c" +
                                   std::to_string(i) + ".crl",
                          out))
        return;
    }
    // Rehash comes after the last file is written: it creates the hash-named links by which the
    // directory lookup finds a CRL, and a later file would have none.
    ok = suitetest::run(dir, "openssl rehash hashed", out);
  }
  // This body runs before the members are destroyed, so db still exists here; afterwards db goes
  // before the ctx it was built on, and dir goes last.
  ~Fixture() { ctx.dbManager.deinit(); }
};

Fixture& fixture()
{
  // Built on the first call, which both benchmarks make before their timed loop, and then shared.
  static Fixture f;
  return f;
}

void BM_CrlFind_Ours(benchmark::State& state)
{
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("fixture failed");
    return;
  }
  // Names are decoded ahead of the loop, so that only the lookup is timed.
  std::vector<DistinguishedName> names(kCrls);
  for (int i = 0; i < kCrls; ++i)
    names[i].readFromVector(f.issuers[i], 0);
  int i = 0;
  for (auto _ : state) {
    SignedCertRevList* found = nullptr;
    if (f.db->find(&found, names[i], false, nullptr, nullptr) != CE_OK || !found) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(found);
    // The caller owns the CRL that find() hands out, so its release is part of the timed work.
    delete found;
    i = (i + 1) % kCrls;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_CrlFind_OpenSSL(benchmark::State& state)
{
  Fixture& f = fixture();
  if (!f.ok) {
    state.SkipWithError("fixture failed");
    return;
  }
  std::vector<X509_NAME*> names;
  for (const auto& der : f.issuers) {
    // d2i_X509_NAME advances the pointer it is given, hence the separate variable.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    names.push_back(d2i_X509_NAME(nullptr, &p, static_cast<long>(der.size())));
  }
  int i = 0;
  for (auto _ : state) {
    // A store keeps the CRLs it has loaded from the directory; reusing one would answer repeated
    // names from memory.
    X509_STORE* store = X509_STORE_new();
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
    X509_LOOKUP_add_dir(lookup, f.hashDir.c_str(), X509_FILETYPE_PEM);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, nullptr, nullptr);
    STACK_OF(X509_CRL)* crls = X509_STORE_CTX_get1_crls(ctx, names[i]);
    if (!crls || sk_X509_CRL_num(crls) < 1) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(crls);
    // get1 returns a stack with its own references, so the elements are freed along with it.
    sk_X509_CRL_pop_free(crls, X509_CRL_free);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    i = (i + 1) % kCrls;
  }
  for (X509_NAME* n : names)
    X509_NAME_free(n);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CrlFind_Ours);
BENCHMARK(BM_CrlFind_OpenSSL);

}  // namespace
