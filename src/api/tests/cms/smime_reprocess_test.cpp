// Re-processing of signed bare CMS messages made by openssl: a signer added
// (both signers then verify with openssl), a counter-signature added while
// the message streams through, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "src/api/tests/cms/smime_testutil.h"

using namespace smimetest;

namespace {

const std::string kTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

std::string content(std::size_t n)
{
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i)
    s += "re-processed line " + std::to_string(i) + "\r\n";
  s.resize(n);
  return s;
}

class SmimeReprocess : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(material_->failed.empty()) << material_->failed; }

  static std::string mat(const std::string& n) { return material_->dir.file(n); }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }

  // Runs init, one step over the whole input and finish; the first code
  // above 10, else 0.
  static int reprocess(SMIMEctx& s, std::uint32_t flags, const Bytes& in, MemFile& out)
  {
    int rc = s.reprocessMsgInit(flags, &out);
    if (rc > 10)
      return rc;
    MemFile input(const_cast<unsigned char*>(in.data()), static_cast<long>(in.size()), 0, 0);
    if ((rc = s.reprocessMsgStep(&input, &out)) > 10)
      return rc;
    rc = s.reprocessMsgFinish(&out);
    return rc > 10 ? rc : 0;
  }

  Bytes opensslSigned(const std::string& options, const std::string& data)
  {
    suitetest::writeFile(scratch.file("data.txt"), data);
    std::string log;
    EXPECT_TRUE(sh("openssl cms -sign -binary -outform DER -in data.txt -signer " + mat("rsa.crt") + " -inkey " +
                       mat("rsa.key") + " " + options + " -out old.der",
                   log))
        << log;
    return suitetest::readFile(scratch.file("old.der"));
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

}  // namespace

// A signer added to openssl's messages: attached with definite and with
// indefinite lengths; the old RSA signer used SHA-1 in one
// case while the configuration says SHA-256. openssl verifies both signers,
// and the digest algorithms hold each hash once.
TEST_F(SmimeReprocess, SignerAddedToOpensslMessageVerifies)
{
  struct Case {
    const char* name;
    const char* options;
    const char* key;
    std::size_t size;
    int sha1;  // digest algorithms expected: SHA-1 entries
  } cases[] = {
      {"attached, definite", "-nodetach", "ec", 300000, 0},
      {"attached, streamed", "-nodetach -stream", "rsa", 3000000, 0},
      {"attached, old signer SHA-1", "-nodetach -md sha1", "ec", 10000, 1},
      {"empty content", "-nodetach", "rsa", 0, 0},
      {"other content type", "-nodetach -econtent_type 1.3.6.1.4.1.32473.9.1", "ec", 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string data = content(c.size);
    const Bytes old = opensslSigned(c.options, data);
    KeyCtx k(*material_, c.key);
    k.ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    MemOut out;
    ASSERT_EQ(0, reprocess(s, MSG_SIGN, old, out)) << reportOf(k.ctx);
    suitetest::writeFile(scratch.file("new.der"), out.bytes());
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in new.der -CAfile " + mat("ca.crt") +
                       " -signer signers.pem -out got.txt",
                   log))
        << log;
    EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("got.txt")));
    ASSERT_TRUE(sh("grep -c 'BEGIN CERTIFICATE' signers.pem", log));
    EXPECT_EQ("2\n", log) << "signers";
    ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in new.der | sed -n '/digestAlgorithms:/,/encapContentInfo:/p'",
                   log));
    auto count = [&](const std::string& what) {
      int n = 0;
      for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(1, count("algorithm: sha256")) << log;
    EXPECT_EQ(c.sha1, count("algorithm: sha1")) << log;
    // The new signer's content-type attribute names the message's content
    // type, as the old signer's does.
    ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in new.der", log));
    const std::string type = std::strstr(c.options, "econtent_type") != nullptr ? "1.3.6.1.4.1.32473.9.1" : "pkcs7-data";
    EXPECT_EQ(3, count(type)) << log;
  }
}

// MSG_COUNTER_SIGN while re-processing: openssl's signer gets one
// counter-signature, checked by the independent reader and pkeyutl, and
// the message still verifies.
TEST_F(SmimeReprocess, CounterSignatureAddedWhileStreaming)
{
  const std::string data = content(50000);
  const Bytes old = opensslSigned("-nodetach -stream", data);
  KeyCtx k(*material_, "ec");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.streamMode = true;
  s.pkcs7Only = true;
  MemOut out;
  ASSERT_EQ(0, reprocess(s, MSG_COUNTER_SIGN, old, out)) << reportOf(k.ctx);
  suitetest::writeFile(scratch.file("new.der"), out.bytes());
  std::string log;
  ASSERT_TRUE(sh("mkdir cut && " + kTool + " dump new.der cut", log)) << log;
  EXPECT_EQ("rsa-user.1 sha256 md=ok ct=none\n", log);
  EXPECT_TRUE(sh("openssl dgst -sha256 -binary cut/rsa-user.1.attrs > h && openssl pkeyutl -verify -certin -inkey "
                 "cut/rsa-user.1.pem -in h -sigfile cut/rsa-user.1.sig -pkeyopt digest:sha256",
                 log))
      << log;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in new.der -CAfile " + mat("ca.crt") + " -out got.txt",
                 log))
      << log;
  EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("got.txt")));
}

// What re-processing refuses, and where.
TEST_F(SmimeReprocess, RefusalsAndDamagedInput)
{
  const Bytes good = opensslSigned("-nodetach", content(9000));
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  const Bytes detached = opensslSigned("", content(9000));
  Bytes garbage = good;
  garbage[0] = 0x31;
  struct Case {
    const char* name;
    std::uint32_t flags;
    bool streamMode;
    const Bytes* input;
    int rc;
  } cases[] = {
      {"only MSG_ENCRYPT", MSG_ENCRYPT, true, &good, 20},
      {"only MSG_VER_SIGN", MSG_VER_SIGN, true, &good, 20},
      {"stream mode off", MSG_SIGN, false, &good, 20},
      // The verifier fails in a context without a certificate store.
      {"long form in a context without a store", MSG_ADD_LONG, true, &good, 158},
      {"time-stamps without a server", MSG_ADD_TIME_STAMP, true, &good, 125},
      {"truncated message", MSG_SIGN, true, &truncated, 89},
      // The content is not at hand to be digested for a new signer.
      {"signer added to a detached message", MSG_SIGN, true, &detached, 113},
      {"not a SignedData", MSG_SIGN, true, &garbage, 89},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyCtx k(*material_, "rsa");
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.streamMode = c.streamMode;
    s.pkcs7Only = true;
    MemOut out;
    EXPECT_EQ(c.rc, reprocess(s, c.flags, *c.input, out));
    if (c.rc == 20) {
      EXPECT_EQ(0, out.len) << "wrote after a refusal";
    }
  }
}
