// CAdES-BES signatures made by `openssl cms -sign -cades`, analysed by the CMS
// signature properties and judged by the verifier end to end; tampered copies
// fail with the reason of what was changed.
#include <gtest/gtest.h>

#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/api/core/mrvctx.h"
#include "src/api/messages/siginfo.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/tests/validation/certpath_support.h"

using namespace certpath_test;

namespace {

std::string readAll(const std::string& path)
{
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A DSA key over fresh 2048-bit parameters with a 256-bit subgroup.
Key dsaKey()
{
  EVP_PKEY* params = nullptr;
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* pc = EVP_PKEY_CTX_new_from_name(nullptr, "DSA", nullptr);
  if (pc != nullptr && EVP_PKEY_paramgen_init(pc) > 0 && EVP_PKEY_CTX_set_dsa_paramgen_bits(pc, 2048) > 0 &&
      EVP_PKEY_CTX_set_dsa_paramgen_q_bits(pc, 256) > 0)
    EVP_PKEY_paramgen(pc, &params);
  EVP_PKEY_CTX_free(pc);
  if (params != nullptr) {
    EVP_PKEY_CTX* kc = EVP_PKEY_CTX_new_from_pkey(nullptr, params, nullptr);
    if (kc != nullptr && EVP_PKEY_keygen_init(kc) > 0)
      EVP_PKEY_keygen(kc, &key);
    EVP_PKEY_CTX_free(kc);
    EVP_PKEY_free(params);
  }
  return Key(key, KeyFree());
}

const char kDocument[] = "The document that was signed, long enough to find.";

struct Signer {
  explicit Signer(const Key& key)
  {
    rootKey = ecKey();
    caKey = ecKey();
    signerKey = key;
    CertSpec r = plan("Cms Root", 1), c = plan("Cms CA", 2), s = plan("Cms Signer", 3, false);
    r.extra = c.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
    s.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
    root = makeCert(r, rootKey, nullptr, nullptr);
    ca = makeCert(c, caKey, root, rootKey);
    signer = makeCert(s, signerKey, ca, caKey);
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    for (const Crl& crl : {makeCrl(CrlSpec{}, root, rootKey), makeCrl(CrlSpec{}, ca, caKey)}) {
      SignedCertRevList* ours = oursCrl(crl);
      if (ours != nullptr && ctx.revManager.insertNonVer(ours) == 0)
        delete ours;
    }
    appendPem(dir.path + "/signer.pem", signer);
    appendPem(dir.path + "/ca.pem", ca);
    FILE* f = std::fopen((dir.path + "/signer.key").c_str(), "w");
    PEM_write_PrivateKey(f, signerKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    std::ofstream(dir.path + "/doc.txt", std::ios::binary) << kDocument;
  }

  // DER of the signature; empty when openssl fails.
  std::string sign(const std::string& options)
  {
    const std::string out = dir.path + "/sig.der";
    const std::string cmd = "openssl cms -sign -cades -binary -md sha256 -in '" + dir.path + "/doc.txt' -signer '" +
                            dir.path + "/signer.pem' -inkey '" + dir.path + "/signer.key' -certfile '" + dir.path +
                            "/ca.pem' -outform DER -out '" + out + "' " + options + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
      return std::string();
    return readAll(out);
  }

  TempDir dir;
  Key rootKey, caKey, signerKey;
  Cert root, ca, signer;
  MRVctx ctx;
};

struct Outcome {
  long long status = 0;
  long long reason = 0;
  SignatureForm form = 0;
};

// Reads the signature and verifies its first signer; `detached` is the
// content of a detached signature.
Outcome verifyCms(Signer& s, const std::string& der, const std::string* detached)
{
  Outcome o;
  ContentInfo<SignedData> ci;
  if (ci.readFromVector(std::vector<char>(der.begin(), der.end()), 0) != static_cast<long>(der.size()))
    return o;
  SignedData& sd = ci.content.inner;
  __ListPosition* pos = sd.signerInfos.GetHeadPosition();
  if (pos == nullptr)
    return o;
  SignerInfo* si = sd.signerInfos.GetNext(pos);
  // With the content given, the properties own their signer: hand them a copy.
  if (detached != nullptr) {
    auto* copy = new SignerInfo();
    *copy = *si;
    si = copy;
  }
  auto props = std::make_unique<SignaturePropertiesPkcs7>(&s.ctx, nullptr, &sd, si, false, false);
  if (detached != nullptr) {
    props->m_content = *detached;
    props->m_contentGiven = true;
  }
  SignatureVerifier v(&s.ctx);
  v.localPathOnly = true;
  SigInfo r;
  // Verified for a time before the CRLs were issued.
  ASNgenTime mark;
  X509time t;
  t.build(static_cast<long>(std::time(nullptr) - 2 * 86400L), true);
  mark.assign(t);
  v.verifySignatureETSI(&r, props.get(), &mark, nullptr);
  o.status = r.status;
  o.reason = r.reason;
  o.form = r.form;
  return o;
}

void flipIn(std::string& der, const std::string& what)
{
  const std::size_t at = der.find(what);
  if (at != std::string::npos)
    der[at + what.size() / 2] ^= 0x01;
}

TEST(SigVerifyCms, OpensslSignaturesVerifyAndTamperedCopiesFail)
{
  struct Case {
    const char* name;
    Key key;
    const char* options;
    const char* tamper;  // "", "content" or "value"
    Outcome expected;
  };
  const Case cases[] = {
      {"ECDSA attached", ecKey(), "-nodetach", "", {4, 0, 4}},
      {"RSA attached", rsaKey(2048), "-nodetach", "", {4, 0, 4}},
      {"RSA-PSS attached", rsaKey(2048), "-nodetach -keyopt rsa_padding_mode:pss", "", {4, 0, 4}},
      {"RSA detached", rsaKey(2048), "", "", {4, 0, 4}},
      {"DSA attached", dsaKey(), "-nodetach", "", {4, 0, 4}},
      // Indefinite lengths throughout the structure.
      {"ECDSA attached, streamed", ecKey(), "-nodetach -stream", "", {4, 0, 4}},
      {"RSA detached, streamed", rsaKey(2048), "-stream", "", {4, 0, 4}},
      {"attached content changed", ecKey(), "-nodetach", "content", {2, 5, 0}},
      {"RSA value changed", rsaKey(2048), "-nodetach", "value", {2, 3, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.key) << c.name;
    Signer s(c.key);
    std::string der = s.sign(c.options);
    ASSERT_FALSE(der.empty()) << c.name;
    if (std::string(c.tamper) == "content")
      flipIn(der, "long enough");
    if (std::string(c.tamper) == "value") {
      // The RSA signature value is the last field of the signer.
      der[der.size() - 10] ^= 0x01;
    }
    const std::string content = kDocument;
    const bool detached = std::string(c.options).find("-nodetach") == std::string::npos;
    const Outcome o = verifyCms(s, der, detached ? &content : nullptr);
    EXPECT_EQ(o.status, c.expected.status) << c.name;
    EXPECT_EQ(o.reason, c.expected.reason) << c.name;
    if (c.expected.form != 0) {
      EXPECT_EQ(o.form, c.expected.form) << c.name;
    }
  }
}

}  // namespace
