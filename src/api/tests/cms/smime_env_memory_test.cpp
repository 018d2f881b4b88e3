// Enveloped messages made without streaming: the context keeps the
// structure, the caller writes it in DER, and openssl cms -decrypt opens it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/api/tests/cms/smime_testutil.h"

using namespace smimetest;

namespace {

class SmimeEnvelopeMemory : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(material_->failed.empty()) << material_->failed; }
  static std::string file(const std::string& n) { return material_->dir.file(n); }
  static std::shared_ptr<SignedCertificate> certOf(const std::string& path)
  {
    const Bytes der = suitetest::readFile(path);
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_GT(c->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    return c;
  }
  static std::string plain()
  {
    std::string s;
    for (int i = 0; s.size() < 20000; ++i)
      s += "kept in memory " + std::to_string(i) + "\n";
    return s;
  }
  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
};

}  // namespace

// With MSG_ENCAPS the cipher text sits in the structure; without it the
// structure goes apart from the cipher text written to the output. Both are
// written with definite lengths and open with openssl, for RSA and EC
// recipients and more than one content cipher.
TEST_F(SmimeEnvelopeMemory, OpensWithOpenssl)
{
  struct Case {
    const char* recipient;
    const char* cipher;
    bool encaps;
  } cases[] = {
      {"rsa", "2.16.840.1.101.3.4.1.42", true},
      {"ec", "2.16.840.1.101.3.4.1.2", true},
      {"rsa", "1.2.840.113549.3.7", true},
      {"rsa", "2.16.840.1.101.3.4.1.42", false},
      {"ec", "2.16.840.1.101.3.4.1.42", false},
  };
  const std::string data = plain();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.recipient) + " " + c.cipher + (c.encaps ? " encapsulated" : " apart"));
    KeyCtx k(*material_, "rsa");
    ASSERT_EQ(1, k.ctx.cfgManager.getCfgFile().setSymAlgo(ASNobjectId(c.cipher)));
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.pkcs7Only = true;
    s.recipients.push_back(certOf(file(std::string(c.recipient) + ".der")));
    MemOut out;
    const std::uint32_t flags = MSG_ENCRYPT | (c.encaps ? MSG_ENCAPS : 0u);
    ASSERT_EQ(0, produce(s, flags, {data.substr(0, 3000), data.substr(3000)}, out)) << reportOf(k.ctx);
    EXPECT_EQ(c.encaps, out.len == 0);
    MemOut der;
    ASSERT_GT(s.envelopedContentInfo.write(&der), 0);
    const Bytes msg = der.bytes();
    ASSERT_GT(msg.size(), 4u);
    EXPECT_EQ(0x30, msg[0]);
    EXPECT_NE(0x80, msg[1]);  // definite length
    suitetest::writeFile(scratch.file("env.der"), msg);
    suitetest::writeFile(scratch.file("ct.bin"), out.bytes());
    const std::string key = file(std::string(c.recipient) + ".key"), crt = file(std::string(c.recipient) + ".crt");
    std::string log;
    ASSERT_TRUE(suitetest::run(scratch,
                               "openssl cms -decrypt -binary -inform DER -in env.der -recip " + crt + " -inkey " + key +
                                   (c.encaps ? "" : " -content ct.bin") + " -out dec.bin",
                               log))
        << log;
    EXPECT_EQ(data, suitetest::readFile<std::string>(scratch.file("dec.bin")));
  }
}

// An empty content still gives one padded block, which the finish writes.
TEST_F(SmimeEnvelopeMemory, EmptyContentGivesOneBlock)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.pkcs7Only = true;
  s.recipients.push_back(certOf(file("rsa.der")));
  MemOut out;
  ASSERT_EQ(0, produce(s, MSG_ENCRYPT, {""}, out)) << reportOf(k.ctx);
  EXPECT_EQ(16, out.len);
  MemOut der;
  ASSERT_GT(s.envelopedContentInfo.write(&der), 0);
  suitetest::writeFile(scratch.file("env.der"), der.bytes());
  suitetest::writeFile(scratch.file("ct.bin"), out.bytes());
  std::string log;
  ASSERT_TRUE(suitetest::run(scratch,
                             "openssl cms -decrypt -binary -inform DER -in env.der -content ct.bin -recip " +
                                 file("rsa.crt") + " -inkey " + file("rsa.key") + " -out dec.bin",
                             log))
      << log;
  EXPECT_EQ("", suitetest::readFile<std::string>(scratch.file("dec.bin")));
}

// Signed-then-enveloped messages are made streamed only.
TEST_F(SmimeEnvelopeMemory, SignedAndEnvelopedIsRefused)
{
  KeyCtx k(*material_, "rsa");
  SMIMEctx s(false, &k.ctx.report);
  s.mrvCtx = &k.ctx;
  s.pkcs7Only = true;
  s.recipients.push_back(certOf(file("rsa.der")));
  MemOut out;
  EXPECT_EQ(113, s.processMsgInit(MSG_SIGN | MSG_ENCRYPT, &out));
}
