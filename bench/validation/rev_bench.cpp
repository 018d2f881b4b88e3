// Revocation benchmarks. Path verification of a 4-certificate RSA-2048 chain
// with an OCSP response in hand for each certificate below the root (each
// signed by the certificate's CA): ours through the path verifier and the
// revocation manager, libcrypto's X509_verify_cert plus OCSP_basic_verify and
// OCSP_resp_find_status for each response. And the lookup of a serial number
// in a 100,000-entry CRL, with the CRL's decoding and on a decoded CRL, against
// d2i_X509_CRL and X509_CRL_get0_by_serial. Every iteration starts alike: the
// caches empty, the report written (the stored certificates keep the crypto
// form of their public keys, as the peer's certificate objects do).
#include <benchmark/benchmark.h>

#include <openssl/ocsp.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

struct OcspFree {
  void operator()(OCSP_RESPONSE* r) const { OCSP_RESPONSE_free(r); }
};

// A response about `cert` signed by its CA `issuer` (the CA's certificate included).
std::shared_ptr<OCSP_RESPONSE> makeOcsp(const Cert& cert, const Cert& issuer, const Key& issuerKey)
{
  OCSP_BASICRESP* basic = OCSP_BASICRESP_new();
  OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), cert.get(), issuer.get());
  ASN1_TIME* thisUpdate = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, -60);
  ASN1_TIME* nextUpdate = ASN1_TIME_adj(nullptr, std::time(nullptr), 1, 0);
  OCSP_basic_add1_status(basic, id, V_OCSP_CERTSTATUS_GOOD, 0, nullptr, thisUpdate, nextUpdate);
  OCSP_basic_sign(basic, issuer.get(), issuerKey.get(), EVP_sha256(), nullptr, 0);
  OCSP_RESPONSE* r = OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic);
  ASN1_TIME_free(thisUpdate);
  ASN1_TIME_free(nextUpdate);
  OCSP_CERTID_free(id);
  OCSP_BASICRESP_free(basic);
  return std::shared_ptr<OCSP_RESPONSE>(r, OcspFree());
}

std::vector<char> derOf(OCSP_RESPONSE* r)
{
  unsigned char* p = nullptr;
  const int n = i2d_OCSP_RESPONSE(r, &p);
  std::vector<char> v(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return v;
}

struct OcspChain {
  OcspChain()
  {
    const Key kr = rsaKey(2048), k1 = rsaKey(2048), k2 = rsaKey(2048), ke = rsaKey(2048);
    CertSpec sr = plan("Ocsp Bench Root", 1);
    sr.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(sr, kr, nullptr, nullptr);
    CertSpec s1 = plan("Ocsp Bench CA One", 2);
    s1.keyUsage = "critical,keyCertSign,cRLSign";
    ca1 = makeCert(s1, k1, root, kr);
    CertSpec s2 = plan("Ocsp Bench CA Two", 3);
    s2.keyUsage = "critical,keyCertSign,cRLSign";
    ca2 = makeCert(s2, k2, ca1, k1);
    CertSpec se = plan("Ocsp Bench End Entity", 4, false);
    se.keyUsage = "critical,digitalSignature";
    ee = makeCert(se, ke, ca2, k2);
    responses = {makeOcsp(ee, ca2, k2), makeOcsp(ca2, ca1, k1), makeOcsp(ca1, root, kr)};
  }
  Cert root, ca1, ca2, ee;
  std::vector<std::shared_ptr<OCSP_RESPONSE>> responses;
};

const OcspChain& ocspChain()
{
  static const OcspChain* c = new OcspChain();
  return *c;
}

void BM_PathVerifyOcsp_Ours(benchmark::State& state)
{
  const OcspChain& ch = ocspChain();
  MRVctx ctx;
  ctx.keyManager.certsWithDesc.push_back({ours(ch.root), KeyManager::KML_USER_LIST});
  LCertificateStore store;
  store.addIfNotPresent(ours(ch.ca1));
  store.addIfNotPresent(ours(ch.ca2));
  // The responses in hand, decoded once as a signature carries them.
  for (const auto& r : ch.responses) {
    OCSPResponse outer;
    const std::vector<char> der = derOf(r.get());
    auto basic = std::make_shared<BasicOCSPResponse>();
    if (outer.readFromVector(der, 0) != static_cast<long>(der.size()) ||
        !ctx.revManager.correctBasicResponseFromOcspResponse(outer, *basic)) {
      state.SkipWithError("an OCSP response does not read");
      return;
    }
    ctx.revManager.insertToTmp(basic);
  }
  // The certificate asked about: the search reads it and copies it into the path.
  SignedCertificate ee(*ours(ch.ee));
  ctx.certManager.addTmpStore(&store);
  long accepted = 0;
  for (auto _ : state) {
    ctx.reportMem.free_mem();
    CertificatePath path;
    int r = ctx.certManager.findPath(path, ee, PATH_TYPE_CERTIFICATE, true, nullptr, false);
    if (r == 0)
      r = ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr, true,
                                     nullptr, &ctx.report, nullptr);
    accepted += r == 0 && path.GetCount() == 4 && path.at(0)->revocationCheck == REV_OK &&
                path.at(0)->evidenceKind == 2;
  }
  ctx.certManager.removeTmpStore(&store);
  if (accepted != static_cast<long>(state.iterations()))
    state.SkipWithError("the chain was not accepted on OCSP evidence");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_PathVerifyOcsp_OpenSSL(benchmark::State& state)
{
  const OcspChain& ch = ocspChain();
  X509_STORE* store = X509_STORE_new();
  X509_STORE_add_cert(store, ch.root.get());
  STACK_OF(X509)* untrusted = sk_X509_new_null();
  sk_X509_push(untrusted, ch.ca1.get());
  sk_X509_push(untrusted, ch.ca2.get());
  std::vector<OCSP_BASICRESP*> basics;
  for (const auto& r : ch.responses)
    basics.push_back(OCSP_response_get1_basic(r.get()));
  const Cert* subjects[3] = {&ch.ee, &ch.ca2, &ch.ca1};
  const Cert* issuers[3] = {&ch.ca2, &ch.ca1, &ch.root};
  std::vector<OCSP_CERTID*> ids;
  for (int i = 0; i < 3; ++i)
    ids.push_back(OCSP_cert_to_id(EVP_sha1(), subjects[i]->get(), issuers[i]->get()));
  long accepted = 0;
  for (auto _ : state) {
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, ch.ee.get(), untrusted);
    bool ok = X509_verify_cert(ctx) == 1;
    X509_STORE_CTX_free(ctx);
    for (int i = 0; i < 3 && ok; ++i) {
      int status = -1, reason = 0;
      ASN1_GENERALIZEDTIME *rev = nullptr, *thisUpdate = nullptr, *nextUpdate = nullptr;
      ok = OCSP_basic_verify(basics[static_cast<size_t>(i)], untrusted, store, 0) == 1 &&
           OCSP_resp_find_status(basics[static_cast<size_t>(i)], ids[static_cast<size_t>(i)], &status, &reason, &rev,
                                 &thisUpdate, &nextUpdate) == 1 &&
           status == V_OCSP_CERTSTATUS_GOOD;
    }
    accepted += ok;
  }
  for (OCSP_CERTID* id : ids)
    OCSP_CERTID_free(id);
  for (OCSP_BASICRESP* b : basics)
    OCSP_BASICRESP_free(b);
  sk_X509_free(untrusted);
  X509_STORE_free(store);
  if (accepted != static_cast<long>(state.iterations()))
    state.SkipWithError("the chain was not accepted");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// ---- CRL lookup

constexpr long kEntries = 100000;
constexpr long kAsked = 4096;

struct BigCrl {
  BigCrl()
  {
    const Key k = rsaKey(2048);
    CertSpec s = plan("Crl Bench CA", 7);
    s.keyUsage = "critical,keyCertSign,cRLSign";
    ca = makeCert(s, k, nullptr, nullptr);
    CrlSpec big;
    big.revoked.reserve(kEntries);
    for (long i = 0; i < kEntries; ++i)
      big.revoked.push_back({1000003 + 7 * i, static_cast<int>(i % 6)});
    crl = makeCrl(big, ca, k);
    encoding = der(crl);
  }
  Cert ca;
  Crl crl;
  std::vector<char> encoding;
};

const BigCrl& bigCrl()
{
  static const BigCrl* c = new BigCrl();
  return *c;
}

// The serials asked for: listed ones and ones in between.
long askedSerial(long i) { return 1000003 + 7 * ((i * 7919) % kEntries) + (i % 2 == 0 ? 0 : 3); }

void BM_CrlLookup_Ours(benchmark::State& state)
{
  const BigCrl& c = bigCrl();
  const bool decode = state.range(0) != 0;
  SignedCertRevList decoded;
  decoded.readFromVectorLazy(c.encoding);
  decoded.tbsCertList.revokedCertificates.sort();
  // The serials asked for, made before the timing, as for the peer.
  std::vector<std::unique_ptr<ASNinteger>> serials;
  for (long k = 0; k < kAsked; ++k) {
    serials.emplace_back(new ASNinteger());
    *serials.back() = static_cast<unsigned long long>(askedSerial(k));
  }
  // The ordered lookup answers with the stored entry, as the peer answers
  // with its revoked-entry object.
  long i = 0, listed = 0;
  for (auto _ : state) {
    const ASNinteger& serial = *serials[static_cast<size_t>(i++ % kAsked)];
    const RevokedCertificates::SimpleCRLentry* found = nullptr;
    if (decode) {
      SignedCertRevList crl;
      if (crl.readFromVectorLazy(c.encoding) <= 0)
        break;
      crl.tbsCertList.revokedCertificates.sort();
      found = crl.tbsCertList.revokedCertificates.findSorted(serial);
    } else {
      found = decoded.tbsCertList.revokedCertificates.findSorted(serial);
    }
    benchmark::DoNotOptimize(found);
    listed += found != nullptr;
  }
  if (listed != (static_cast<long>(state.iterations()) + 1) / 2)
    state.SkipWithError("wrong lookups");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_CrlLookup_OpenSSL(benchmark::State& state)
{
  const BigCrl& c = bigCrl();
  const bool decode = state.range(0) != 0;
  const unsigned char* p0 = reinterpret_cast<const unsigned char*>(c.encoding.data());
  X509_CRL* decoded = d2i_X509_CRL(nullptr, &p0, static_cast<long>(c.encoding.size()));
  ASN1_INTEGER* warm = ASN1_INTEGER_new();
  ASN1_INTEGER_set(warm, 1);
  X509_REVOKED* found = nullptr;
  X509_CRL_get0_by_serial(decoded, &found, warm);  // sorts once
  std::vector<ASN1_INTEGER*> serials;
  for (long k = 0; k < kAsked; ++k) {
    serials.push_back(ASN1_INTEGER_new());
    ASN1_INTEGER_set(serials.back(), askedSerial(k));
  }
  long i = 0, listed = 0;
  for (auto _ : state) {
    ASN1_INTEGER* serial = serials[static_cast<size_t>(i++ % kAsked)];
    if (decode) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(c.encoding.data());
      X509_CRL* crl = d2i_X509_CRL(nullptr, &p, static_cast<long>(c.encoding.size()));
      listed += X509_CRL_get0_by_serial(crl, &found, serial) == 1;
      X509_CRL_free(crl);
    } else {
      listed += X509_CRL_get0_by_serial(decoded, &found, serial) == 1;
    }
  }
  for (ASN1_INTEGER* s : serials)
    ASN1_INTEGER_free(s);
  ASN1_INTEGER_free(warm);
  X509_CRL_free(decoded);
  if (listed != (static_cast<long>(state.iterations()) + 1) / 2)
    state.SkipWithError("wrong lookups");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

BENCHMARK(BM_PathVerifyOcsp_Ours);
BENCHMARK(BM_PathVerifyOcsp_OpenSSL);
BENCHMARK(BM_CrlLookup_Ours)->ArgName("decode")->Arg(1)->Arg(0);
BENCHMARK(BM_CrlLookup_OpenSSL)->ArgName("decode")->Arg(1)->Arg(0);

}  // namespace
