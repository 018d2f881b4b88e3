// Signature time-stamps made while signing, counter-signing and
// re-processing: the authority is `openssl ts -reply` behind the HTTP
// double; each token is cut out by the independent reader and must pass
// `openssl ts -verify` over the signature value it stamps.
#include <gtest/gtest.h>

#include <string>

#include "src/api/tests/cms/smime_testutil.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using smimetest::Material;
using smimetest::MemOut;
using smimetest::reportOf;
using suitetest::Bytes;

const std::string kTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

class SmimeStamp : public ::testing::Test {
protected:
  static void SetUpTestSuite() { material_ = new Material; }
  static void TearDownTestSuite()
  {
    delete material_;
    material_ = nullptr;
  }
  void SetUp() override
  {
    ASSERT_TRUE(material_->failed.empty()) << material_->failed;
    ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
    net = tstest::TsaWorld::get().context();
    MRVctx& ctx = net->ctx;
    const Bytes key = suitetest::readFile(mat("rsa.p8"));
    ASSERT_EQ(0, ctx.keyManager.loadSoftwareKey(key.data(), key.size()));
    const Bytes der = suitetest::readFile(mat("rsa.der"));
    auto cert = std::make_shared<SignedCertificate>();
    ASSERT_GT(cert->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    ctx.keyManager.signCert = cert;
    ctx.keyManager.signKeyScheme = KeyManager::getKeyScheme(*cert);
    ctx.cfgManager.setIntOpt(52, 1, true);
    ctx.cfgManager.setIntOpt(2, 1, true);
    ctx.cfgManager.setIntOpt(28, 0, true);
    ctx.cfgManager.setHashAlgo(LV_HASH_DHF_ALGO_SHA256, true, false);
    suitetest::writeFile(scratch.file("data.txt"), std::string("stamped content\r\n"));
  }

  static std::string mat(const std::string& n) { return material_->dir.file(n); }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }
  void useAuthority() { net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa")); }

  SMIMEctx* context()
  {
    s.reset(new SMIMEctx(false, &net->ctx.report));
    s->mrvCtx = &net->ctx;
    s->streamMode = true;
    s->pkcs7Only = true;
    return s.get();
  }

  // Every stamped signature of the message as "<path> stamps=N" lines; each
  // token must pass openssl's verification over its signature value.
  std::string stamps(const Bytes& der)
  {
    suitetest::writeFile(scratch.file("m.der"), der);
    std::string log;
    if (!sh("rm -rf cut && mkdir cut && " + kTool + " stamps m.der cut", log)) {
      ADD_FAILURE() << log;
      return "";
    }
    std::string verify;
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    EXPECT_TRUE(sh("for t in cut/*.tst*; do openssl ts -verify -token_in -in $t -data ${t%.tst*}.sig -CAfile " +
                       w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " || exit 1; done",
                   verify))
        << verify;
    return log;
  }

  static inline Material* material_ = nullptr;
  std::unique_ptr<nettest::NetContext> net;
  std::unique_ptr<SMIMEctx> s;
  suitetest::ScratchDir scratch;
};

}  // namespace

// A new signature with MSG_ADD_TIME_STAMP carries one token over its
// signature value; the message verifies.
TEST_F(SmimeStamp, NewSignatureIsTimeStamped)
{
  useAuthority();
  MemOut out;
  ASSERT_EQ(0, smimetest::produce(*context(), MSG_SIGN | MSG_ADD_TIME_STAMP, {"stamped content\r\n"}, out))
      << reportOf(net->ctx);
  EXPECT_EQ("rsa-user stamps=1\n", stamps(out.bytes()));
  suitetest::writeFile(scratch.file("v.der"), out.bytes());
  std::string log;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in v.der -CAfile " + mat("ca.crt") + " -out /dev/null", log))
      << log;
}

// Re-processing with MSG_ADD_TIME_STAMP stamps both of openssl's signers;
// counter-signing with it stamps the new counter-signatures only.
TEST_F(SmimeStamp, ReprocessedSignersAndCounterSignaturesAreTimeStamped)
{
  useAuthority();
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -outform DER -in data.txt -signer " + mat("rsa.crt") +
                     " -inkey " + mat("rsa.key") + " -signer " + mat("ec.crt") + " -inkey " + mat("ec.key") +
                     " -out two.der",
                 log))
      << log;
  const Bytes two = suitetest::readFile(scratch.file("two.der"));
  struct Case {
    const char* name;
    std::uint32_t flags;
    const char* expected;
  } cases[] = {
      {"time-stamps", MSG_ADD_TIME_STAMP, "ec-user stamps=1\nrsa-user stamps=1\n"},
      {"counter-signatures", MSG_COUNTER_SIGN | MSG_ADD_TIME_STAMP, "ec-user.1 stamps=1\nrsa-user.1 stamps=1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SMIMEctx* ctx = context();
    MemOut out;
    ASSERT_EQ(0, ctx->reprocessMsgInit(c.flags, &out));
    MemFile in(const_cast<unsigned char*>(two.data()), static_cast<long>(two.size()), 0, 0);
    ASSERT_EQ(0, ctx->reprocessMsgStep(&in, &out)) << reportOf(net->ctx);
    ASSERT_EQ(0, ctx->reprocessMsgFinish(&out)) << reportOf(net->ctx);
    std::string got = stamps(out.bytes());
    // The reader lists signers in message order; compare as sorted lines.
    std::vector<std::string> lines;
    std::istringstream is(got);
    for (std::string l; std::getline(is, l);)
      lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& l : lines)
      sorted += l + "\n";
    EXPECT_EQ(c.expected, sorted);
    suitetest::writeFile(scratch.file("v.der"), out.bytes());
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in v.der -CAfile " + mat("ca.crt") + " -out /dev/null",
                   log))
        << log;
  }
}

// No server configured: 125 with the report text; a server that cannot be
// reached: the client's code (128) unchanged and no signature is added.
TEST_F(SmimeStamp, FailuresOfTheTimeStampStep)
{
  {
    MemOut out;
    EXPECT_EQ(125, smimetest::produce(*context(), MSG_SIGN | MSG_ADD_TIME_STAMP, {"x"}, out));
    EXPECT_NE(std::string::npos,
              reportOf(net->ctx).find("Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem."))
        << reportOf(net->ctx);
  }
  net->addServer("down", SU_DAT, "http://127.0.0.1:1/tsa");
  MemOut out;
  EXPECT_EQ(128, smimetest::produce(*context(), MSG_SIGN | MSG_ADD_TIME_STAMP, {"x"}, out));
  EXPECT_EQ(0, s->signedData().signerInfos.GetCount());
}
