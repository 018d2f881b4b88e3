// Signature time stamps made by `openssl ts -reply` over the signature value of
// a signature described by a test double: the token's imprint is checked
// against the digest the signature gives, the authority's signature and path
// are verified with time-stamp wording, and the correct token supplies the
// signing time.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/net/timestamptoken.h"
#include "src/src/profiles/mrvprofile.h"
#include "src/api/tests/cades/tsa_usage_support.h"

using namespace certpath_test;

namespace {

std::string sha(const EVP_MD* md, const std::string& data)
{
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
  return std::string(reinterpret_cast<const char*>(d), n);
}


std::string readAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writePemKey(const std::string& path, const Key& k)
{
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// A root and a time-stamping authority under it (EKU timeStamping, critical),
// each with a current CRL, the root trusted by the context.
struct Tsa {
  Tsa()
  {
    rootKey = ecKey();
    tsaKey = ecKey();
    CertSpec r = plan("Stamp Root", 1);
    r.notBeforeDays = -40;
    root = makeCert(r, rootKey, nullptr, nullptr);
    CertSpec s = plan("Stamp Authority", 2, false);
    s.notBeforeDays = -40;
    s.extra = {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "critical,timeStamping"}};
    tsa = makeCert(s, tsaKey, root, rootKey);
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    SignedCertRevList* crl = oursCrl(makeCrl(CrlSpec{}, root, rootKey));
    if (crl != nullptr && ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
    appendPem(dir.path + "/tsa.pem", tsa);
    writePemKey(dir.path + "/tsa.key", tsaKey);
    std::ofstream(dir.path + "/ts.cnf") << "[ tsa ]\ndefault_tsa = t\n[ t ]\nserial = " << dir.path
                                        << "/serial\nsigner_digest = sha256\ndefault_policy = 1.3.6.1.4.1.32473.1.1\n"
                                           "digests = sha1, sha256\ness_cert_id_alg = sha256\n";
    std::ofstream(dir.path + "/serial") << "01\n";
  }

  // A token over `digest` (hashed with `alg`, "sha256" or "sha1"); null when
  // openssl fails or the token is not recognised.
  std::shared_ptr<TimeStampToken> stamp(const std::string& digest, const char* alg = "sha256")
  {
    const std::string q = dir.path + "/q.tsq", t = dir.path + "/t.der";
    const std::string cmd = "openssl ts -query -" + std::string(alg) + " -digest " + tsausage::hexOf(digest) +
                            " -cert -no_nonce -out '" + q + "' && openssl ts -reply -config '" + dir.path +
                            "/ts.cnf' -queryfile '" + q + "' -signer '" + dir.path + "/tsa.pem' -inkey '" + dir.path +
                            "/tsa.key' -token_out -out '" + t + "' > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      return nullptr;
    const std::string der = readAll(t);
    auto token = std::make_shared<TimeStampToken>();
    if (token->contentInfo.readFromVector(std::vector<char>(der.begin(), der.end()), 0) != static_cast<long>(der.size()))
      return nullptr;
    if (!SignatureVerifier::checkTimeStamp(&token->contentInfo, &token->tstInfo, &token->imprintAlgo))
      return nullptr;
    return token;
  }

  TempDir dir;
  Key rootKey, tsaKey;
  Cert root, tsa;
  MRVctx ctx;
};

std::string reportOf(const MRVctx& ctx)
{
  if (ctx.reportMem.pBuf == nullptr || ctx.reportMem.len <= 0)
    return std::string();
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<std::size_t>(ctx.reportMem.len));
}

// The settings that loosen what a verification takes: the value checked also
// when no path is built (47), every time stamp verified (12), time-stamp
// errors ignored (4). A profile accepts its built-in extended key usages
// (e-mail protection among them) as critical extensions on paths; without
// one the path check refuses them.
struct Loosening {
  const char* name;
  bool profile;
  bool valueAfterPathError;
  bool everyTimeStamp;
  bool ignoreTimeStampErrors;
};

constexpr Loosening kLoosenings[] = {
    {"no profile", false, false, false, false},
    {"no profile, value after a path error", false, true, false, false},
    {"profile defaults", true, false, false, false},
    {"value after a path error", true, true, false, false},
    {"every time stamp verified", true, false, true, false},
    {"time-stamp errors ignored", true, false, false, true},
    {"all of them", true, true, true, true},
};

// A context that trusts `root` (with its CRL), the network off, loosened as
// `l` says.
std::unique_ptr<MRVctx> loosenedContext(const Loosening& l, const Cert& root, const Key& rootKey)
{
  auto ctx = std::make_unique<MRVctx>();
  if (l.profile) {
    ctx->cfgManager.init(ctx.get());
    MrvProfile* profile = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    if (profile != nullptr) {
      profile->setAttr(MRVPROFILE_ATTR_NAME, std::string("TSA_USAGE_TEST"));
      EXPECT_EQ(0, ctx->cfgManager.setup(profile, false));
    }
    EXPECT_NE(ctx->profile, nullptr);
  }
  ctx->cfgManager.setIntOpt(18, 1, true);
  ctx->cfgManager.setIntOpt(47, l.valueAfterPathError ? 1 : 0, true);
  ctx->cfgManager.setIntOpt(12, l.everyTimeStamp ? 1 : 0, true);
  ctx->cfgManager.setIntOpt(4, l.ignoreTimeStampErrors ? 1 : 0, true);
  ctx->keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
  SignedCertRevList* crl = oursCrl(makeCrl(CrlSpec{}, root, rootKey));
  if (crl != nullptr && ctx->revManager.insertNonVer(crl) == 0)
    delete crl;
  return ctx;
}

// A stand-alone token is taken only from an authority whose certificate
// names time stamping, critically, as its only purpose; no setting lets
// another through, and the report says what the certificate lacks.
// `openssl ts -verify` judges every token alike.
TEST(SigVerifyTimeStamp, AuthorityUsageDecidesUnderEverySetting)
{
  Tsa k;
  const tsausage::Authorities authorities(k.root, k.rootKey);
  const std::string covered = sha(EVP_sha256(), "signature value");
  for (const tsausage::Authority& a : tsausage::kAuthorities) {
    SCOPED_TRACE(a.name);
    auto token = authorities.token(a.name, covered);
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(authorities.opensslAccepts(a.name, covered), a.accepted);
    for (const Loosening& l : kLoosenings) {
      SCOPED_TRACE(l.name);
      auto ctx = loosenedContext(l, k.root, k.rootKey);
      SigInfo r;
      ASNgenTime gen(token->tstInfo.genTime);
      SignatureVerifier::verifyTimeStamp(ctx.get(), &token->contentInfo, &token->tstInfo, &r, nullptr, {covered},
                                         LV_HASH_DHF_ALGO_SHA256, &gen, nullptr, true, false, nullptr);
      const std::string report = reportOf(*ctx);
      if (a.accepted) {
        EXPECT_EQ(r.status, 4) << report;
        continue;
      }
      EXPECT_EQ(r.status, 1) << report;
      EXPECT_EQ(r.reason, 2) << report;
      // The value check, where it runs, names what the usage lacks; never
      // the key usage, which grants signatures here.
      const bool pathRefused = a.pathRefuses && !l.profile;
      if (pathRefused)
        EXPECT_NE(report.find(tsausage::kPathRefusal), std::string::npos) << report;
      const bool valueChecked = !pathRefused || l.valueAfterPathError;
      EXPECT_EQ(report.find(std::string("Błąd weryfikacji znacznika czasu: ") + a.refusal) != std::string::npos,
                valueChecked)
          << report;
      EXPECT_EQ(report.find("nie posiada zastosowania do podpisywania"), std::string::npos) << report;
    }
  }
}

TEST(SigVerifyTimeStamp, ImprintAndAuthority)
{
  // One token over the signature's digest; what is expected of it varies.
  Tsa k;
  const std::string covered = sha(EVP_sha256(), "signature value");
  auto token = k.stamp(covered);
  ASSERT_NE(token, nullptr);
  struct Case {
    const char* name;
    std::list<std::string> expected;
    LvHashAlgo algo;
    long long status;
    long long reason;
  };
  const Case cases[] = {
      {"imprint matches", {covered}, LV_HASH_DHF_ALGO_SHA256, 4, 0},
      {"second candidate matches", {sha(EVP_sha256(), "other"), covered}, LV_HASH_DHF_ALGO_SHA256, 4, 0},
      {"imprint of other data", {sha(EVP_sha256(), "other")}, LV_HASH_DHF_ALGO_SHA256, 2, 5},
      {"no expected digest", {}, LV_HASH_DHF_ALGO_SHA256, 2, 5},
      {"SHA-1 expected, SHA-256 imprint", {sha(EVP_sha1(), "signature value")}, LV_HASH_DHF_ALGO_SHA1, 1, 21},
  };
  for (const Case& c : cases) {
    SigInfo r;
    ASNgenTime gen(token->tstInfo.genTime);
    SignatureVerifier::verifyTimeStamp(&k.ctx, &token->contentInfo, &token->tstInfo, &r, nullptr, c.expected, c.algo,
                                       &gen, nullptr, true, false, nullptr);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.reason, c.reason) << c.name;
  }
}

// A token whose authority has no path to a trusted root: the report's error
// entries that start with the time-stamp prefix go on after its ": " (or end
// there), never joined to the text that follows.
TEST(SigVerifyTimeStamp, RefusalTextsFollowThePrefixAndItsColon)
{
  const std::string kPrefix = "Błąd weryfikacji znacznika czasu";
  Tsa k;
  const std::string covered = sha(EVP_sha256(), "signature value");
  auto token = k.stamp(covered);
  ASSERT_NE(token, nullptr);
  k.ctx.keyManager.certsWithDesc.clear();
  SigInfo r;
  ASNgenTime gen(token->tstInfo.genTime);
  SignatureVerifier::verifyTimeStamp(&k.ctx, &token->contentInfo, &token->tstInfo, &r, nullptr, {covered},
                                     LV_HASH_DHF_ALGO_SHA256, &gen, nullptr, true, false, nullptr);
  const std::string report = reportOf(k.ctx);
  EXPECT_NE(report.find("<E>" + kPrefix + ": Brak możliwości zbudowania ścieżki"), std::string::npos) << report;
  for (std::size_t at = report.find("<E>" + kPrefix); at != std::string::npos;
       at = report.find("<E>" + kPrefix, at + 1)) {
    const std::string rest = report.substr(at + 3 + kPrefix.size(), 2);
    EXPECT_TRUE(rest == ": " || rest == "</") << report.substr(at, 120);
  }
}

TEST(SigVerifyTimeStamp, AuthorityOutsideTheTrustedPathCannotBeVerified)
{
  Tsa k;
  const std::string covered = sha(EVP_sha256(), "x");
  auto token = k.stamp(covered);
  ASSERT_NE(token, nullptr);
  k.ctx.keyManager.certsWithDesc.clear();
  SigInfo r;
  ASNgenTime gen(token->tstInfo.genTime);
  SignatureVerifier::verifyTimeStamp(&k.ctx, &token->contentInfo, &token->tstInfo, &r, nullptr, {covered},
                                     LV_HASH_DHF_ALGO_SHA256, &gen, nullptr, true, false, nullptr);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.reason, 2);
}

}  // namespace
