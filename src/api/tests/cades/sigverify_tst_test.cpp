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

using namespace certpath_test;

namespace {

std::string sha(const EVP_MD* md, const std::string& data)
{
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
  return std::string(reinterpret_cast<const char*>(d), n);
}

std::string hex(const std::string& s)
{
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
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
    const std::string cmd = "openssl ts -query -" + std::string(alg) + " -digest " + hex(digest) +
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
