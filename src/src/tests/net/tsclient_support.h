// Test support of the time-stamp client: a root with a current CRL, a
// time-stamping authority under it and signers under it whose certificates
// name the time-stamping purpose wrongly, `openssl ts -reply` behind the HTTP
// double (told by the URL's query what to get wrong), a few answers prepared
// with the openssl command line and libcrypto, and contexts that trust the
// root.
#ifndef TSCLIENT_SUPPORT_H
#define TSCLIENT_SUPPORT_H

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "src/src/tests/validation/certpath_support.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/net/tsclient.h"

namespace tstest {

using nettest::contains;
using srvtest::readBytes;
using srvtest::run;
using srvtest::writeBytes;

inline std::string digestOf(const EVP_MD* md, const std::string& data)
{
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), d, &n, md, nullptr);
  return std::string(reinterpret_cast<const char*>(d), n);
}

inline std::string hex(const std::string& bytes) { return srvtest::hex(bytes); }

inline std::string unhex(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

// One DER element: tag, definite length, contents.
inline std::string tlv(unsigned char tag, const std::string& contents)
{
  std::string out(1, static_cast<char>(tag));
  const std::size_t n = contents.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string len;
    for (std::size_t v = n; v != 0; v >>= 8)
      len.insert(len.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  return out + contents;
}

// A TimeStampResp of the status (and the token's DER when given).
inline std::string wrapResponse(int status, const std::string& token)
{
  return tlv(0x30, tlv(0x30, tlv(0x02, std::string(1, static_cast<char>(status)))) + token);
}

inline void writePemKey(const std::string& path, const certpath_test::Key& k)
{
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, k.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// The digest every prepared answer is made over, and its companions.
inline std::string coveredDigest() { return digestOf(EVP_sha256(), "time stamp me"); }

// The policy the authority issues under unless asked otherwise, and the
// other one it accepts when asked.
constexpr char kDefaultPolicy[] = "1.3.6.1.4.1.32473.1.1";
constexpr char kOtherPolicy[] = "1.3.6.1.4.1.32473.1.2";

// The authority, its double and the prepared answers, made once per test
// program; files live in dir (served by the double as /file/NAME).
class TsaWorld {
public:
  // Made on first use; the double stops and the files go at exit.
  static TsaWorld& get()
  {
    static TsaWorld world;
    return world;
  }

  std::string file(const std::string& name) const { return dir.path + "/" + name; }
  std::string url(const std::string& path) const { return http->url(path); }

  // A context with a memory profile, the root trusted and its CRL known.
  std::unique_ptr<nettest::NetContext> context(bool trustRoot = true) const
  {
    auto c = std::make_unique<nettest::NetContext>();
    if (trustRoot) {
      c->ctx.keyManager.certsWithDesc.push_back({certpath_test::ours(root), KeyManager::KML_USER_LIST});
      SignedCertRevList* crl = certpath_test::oursCrl(rootCrl);
      if (crl != nullptr && c->ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    // Requests are signed only where a test asks for it.
    c->ctx.cfgManager.setIntOpt(3, 0, true);
    return c;
  }

  // A query and the authority's reply made by openssl for a digest (hex) and
  // its algorithm; the reply file's name, or empty when openssl failed.
  std::string prepare(const std::string& name, const std::string& digestHex, const std::string& alg) const
  {
    int status = -1;
    run("cd '" + dir.path + "' && openssl ts -query -digest " + digestHex + " -" + alg + " -cert -no_nonce -out '" +
            name + ".tsq' && openssl ts -reply -config tsa.cnf -queryfile '" + name + ".tsq' -out '" + name +
            ".tsr' > /dev/null 2>&1",
        &status);
    return status == 0 ? name + ".tsr" : std::string();
  }

  certpath_test::TempDir dir;
  certpath_test::Key rootKey, tsaKey, plainKey;
  // plain has no extendedKeyUsage. NAME.pem and NAME.key of every signer
  // serve the double's "signer=NAME".
  certpath_test::Cert root, tsa, plain;
  certpath_test::Crl rootCrl;
  std::unique_ptr<nettest::HttpDouble> http;
  bool ready = false;

private:
  TsaWorld()
  {
    using namespace certpath_test;
    rootKey = ecKey();
    tsaKey = ecKey();
    plainKey = ecKey();
    CertSpec r = plan("Stamp Root", 1);
    r.notBeforeDays = -40;
    r.keyUsage = "critical,keyCertSign,cRLSign";
    root = makeCert(r, rootKey, nullptr, nullptr);
    CertSpec s = plan("Stamp Authority", 2, false);
    s.notBeforeDays = -40;
    s.extra = {{NID_key_usage, "critical,digitalSignature"}, {NID_ext_key_usage, "critical,timeStamping"}};
    tsa = makeCert(s, tsaKey, root, rootKey);
    CertSpec p = plan("Plain Signer", 3, false);
    p.notBeforeDays = -40;
    p.extra = {{NID_key_usage, "critical,digitalSignature"}};
    plain = makeCert(p, plainKey, root, rootKey);
    rootCrl = makeCrl(CrlSpec{}, root, rootKey);
    appendPem(file("root.pem"), root);
    appendPem(file("tsa.pem"), tsa);
    writePemKey(file("tsa.key"), tsaKey);
    appendPem(file("plain.pem"), plain);
    writePemKey(file("plain.key"), plainKey);
    // Further signers under the root, each wrong in one respect: the
    // extendedKeyUsage of the first three; the key usage of kuagree, which
    // grants no signature, so that its tokens verify only incompletely.
    const struct {
      const char* name;
      const char* keyUsage;
      const char* usage;
    } wrongUsages[] = {
        {"ekunc", "critical,digitalSignature", "timeStamping"},
        {"eku2", "critical,digitalSignature", "critical,timeStamping,codeSigning"},
        {"ekuother", "critical,digitalSignature", "critical,codeSigning"},
        {"kuagree", "critical,keyAgreement", "critical,timeStamping"},
    };
    long serial = 10;
    for (const auto& w : wrongUsages) {
      Key k = ecKey();
      CertSpec spec = plan(std::string("Stamp Signer ") + w.name, serial++, false);
      spec.notBeforeDays = -40;
      spec.extra = {{NID_key_usage, w.keyUsage}, {NID_ext_key_usage, w.usage}};
      appendPem(file(std::string(w.name) + ".pem"), makeCert(spec, k, root, rootKey));
      writePemKey(file(std::string(w.name) + ".key"), k);
    }
    writeBytes(file("tsaserial"), "01\n");
    writeBytes(file("tsa.cnf"), std::string("[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\ndir = .\nserial = ./tsaserial\n"
                                            "crypto_device = builtin\nsigner_cert = ./tsa.pem\ncerts = ./root.pem\n"
                                            "signer_key = ./tsa.key\nsigner_digest = sha256\n"
                                            "default_policy = ") +
                                    kDefaultPolicy + "\nother_policies = " + kOtherPolicy +
                                    "\ndigests = sha256, sha384, sha512\n"
                                    "accuracy = secs:1\nordering = no\ntsa_name = no\ness_cert_id_chain = no\n"
                                    "ess_cert_id_alg = sha256\n");
    // An answer recorded once: it carries no nonce of a later request.
    if (prepare("good", hex(coveredDigest()), "sha256").empty())
      return;
    writeBytes(file("notoken.tsr"), wrapResponse(0, ""));
    const std::string dataType = cmsToken("plain data", tsa, tsaKey);
    if (dataType.empty())
      return;
    writeBytes(file("datatoken.tsr"), wrapResponse(0, dataType));
    http = std::make_unique<nettest::HttpDouble>(dir.path);
    ready = http->port() != 0;
  }

  // A SignedData over `content` as plain data by `cert`, signing-certificate
  // attribute included.
  static std::string cmsToken(const std::string& content, const certpath_test::Cert& cert,
                              const certpath_test::Key& key)
  {
    BIO* in = BIO_new_mem_buf(content.data(), static_cast<int>(content.size()));
    CMS_ContentInfo* cms =
        CMS_sign(cert.get(), key.get(), nullptr, nullptr, CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | CMS_CADES);
    std::string der;
    if (cms != nullptr) {
      if (CMS_final(cms, in, nullptr, CMS_BINARY) == 1) {
        unsigned char* out = nullptr;
        const int n = i2d_CMS_ContentInfo(cms, &out);
        if (n > 0)
          der.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
        OPENSSL_free(out);
      }
      CMS_ContentInfo_free(cms);
    }
    BIO_free(in);
    return der;
  }
};

// The base of every client test: the world is ready or the test fails.
class TsClientTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(world().ready) << "making the authority and its answers failed"; }
  static TsaWorld& world() { return TsaWorld::get(); }
};

}  // namespace tstest

#endif
