// Time-stamps on every signature of a re-processed message: each signer and
// each counter-signature below it, to any depth, gets a signature
// time-stamp of its own, the deepest first. The authority is `openssl ts
// -reply` behind the HTTP double; the tree is read back by an independent
// reader (asn1crypto), and each token must pass `openssl ts -verify` over
// the signature value it stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "src/api/tests/cms/smime_testutil.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using smimetest::Material;
using smimetest::MemOut;
using smimetest::reportOf;
using suitetest::Bytes;

const std::string kTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

// Joins the values of the first counterSignature attribute of the signer
// named by argv[3] into one attribute holding that value twice.
const char kTwoValues[] = R"(import sys
from asn1crypto import cms
ci = cms.ContentInfo.load(open(sys.argv[1], 'rb').read())
sd = ci['content']
for si in sd['signer_infos']:
    for c in sd['certificates']:
        isn = si['sid'].chosen
        if c.chosen.issuer == isn['issuer'] and c.chosen.serial_number == isn['serial_number'].native \
                and c.chosen.subject.native['common_name'] == sys.argv[3]:
            attrs = list(si['unsigned_attrs'])
            for i, a in enumerate(attrs):
                if a['type'].native == 'counter_signature':
                    v = a['values'][0]
                    attrs[i] = cms.CMSAttribute({'type': 'counter_signature', 'values': [v, v]})
                    break
            si['unsigned_attrs'] = cms.CMSAttributes(attrs)
open(sys.argv[2], 'wb').write(ci.dump(force=True))
)";

class SmimeStampAll : public ::testing::Test {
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
    // Two signers by openssl; asn1crypto counter-signs the RSA user's
    // signature with the EC user's key.
    suitetest::writeFile(scratch.file("data.txt"), std::string("stamped tree\r\n"));
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -outform DER -in data.txt -signer " + mat("rsa.crt") +
                       " -inkey " + mat("rsa.key") + " -signer " + mat("ec.crt") + " -inkey " + mat("ec.key") +
                       " -out two.der && " + kTool + " add two.der " + mat("ec.key") + " " + mat("ec.crt") +
                       " base.der rsa-user",
                   log))
        << log;
  }

  static std::string mat(const std::string& n) { return material_->dir.file(n); }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }
  void useAuthority() { net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa")); }

  // Re-processes `in` (bare CMS) with `flags`; the first code above 10.
  int reprocess(std::uint32_t flags, const Bytes& in, Bytes& out)
  {
    SMIMEctx s(false, &net->ctx.report);
    s.mrvCtx = &net->ctx;
    s.streamMode = true;
    s.pkcs7Only = true;
    MemOut o;
    int rc = s.reprocessMsgInit(flags, &o);
    MemFile input(const_cast<unsigned char*>(in.data()), static_cast<long>(in.size()), 0, 0);
    if (rc <= 10)
      rc = s.reprocessMsgStep(&input, &o);
    if (rc <= 10)
      rc = s.reprocessMsgFinish(&o);
    out = o.bytes();
    return rc > 10 ? rc : 0;
  }

  // Every stamped signature as sorted "<path> stamps=N" lines; each token
  // must pass openssl's verification over its signature value. `serials`
  // gets each path's first token serial.
  std::string stamps(const Bytes& der, std::map<std::string, long>* serials = nullptr)
  {
    suitetest::writeFile(scratch.file("m.der"), der);
    std::string log;
    if (!sh("rm -rf cut && mkdir cut && " + kTool + " stamps m.der cut", log)) {
      ADD_FAILURE() << log;
      return "";
    }
    const tstest::TsaWorld& w = tstest::TsaWorld::get();
    std::string verify;
    EXPECT_TRUE(sh("for t in cut/*.tst*; do [ -e \"$t\" ] || continue; openssl ts -verify -token_in -in $t -data "
                   "${t%.tst*}.sig -CAfile " + w.file("root.pem") + " -untrusted " + w.file("tsa.pem") +
                       " || exit 1; done",
                   verify))
        << verify;
    std::vector<std::string> lines;
    std::istringstream is(log);
    for (std::string l; std::getline(is, l);) {
      lines.push_back(l);
      const std::string path = l.substr(0, l.find(' '));
      std::string text;
      if (serials != nullptr &&
          sh("openssl ts -reply -token_in -in 'cut/" + path + ".tst1' -token_out -text | grep 'Serial number'", text) &&
          text.find("0x") != std::string::npos)
        (*serials)[path] = std::strtol(text.c_str() + text.find("0x") + 2, nullptr, 16);
    }
    std::sort(lines.begin(), lines.end());
    std::string sorted;
    for (const std::string& l : lines)
      sorted += l + "\n";
    return sorted;
  }

  bool opensslVerifies(const Bytes& der, std::string& log)
  {
    suitetest::writeFile(scratch.file("v.der"), der);
    return sh("openssl cms -verify -binary -inform DER -in v.der -CAfile " + mat("ca.crt") + " -out /dev/null", log);
  }

  static inline Material* material_ = nullptr;
  std::unique_ptr<nettest::NetContext> net;
  suitetest::ScratchDir scratch;
};

}  // namespace

// A tree three levels deep under one signer (asn1crypto's counter-signature,
// itself counter-signed by us) and one counter-signature under the other:
// every node gets one token over its own signature value, each subtree
// bottom-up; the counter-signatures still sign their parents' values, and
// the message verifies.
TEST_F(SmimeStampAll, EverySignatureOfTheTreeIsStamped)
{
  const Bytes base = suitetest::readFile(scratch.file("base.der"));
  Bytes tree;
  ASSERT_EQ(0, reprocess(MSG_COUNTER_SIGN, base, tree)) << reportOf(net->ctx);
  useAuthority();
  Bytes out;
  ASSERT_EQ(0, reprocess(MSG_ADD_TIME_STAMP, tree, out)) << reportOf(net->ctx);

  // The nodes of the tree as the independent reader walks it: the two
  // signers and every counter-signature below them.
  std::string log;
  suitetest::writeFile(scratch.file("tree.der"), tree);
  ASSERT_TRUE(sh("rm -rf nodes && mkdir nodes && " + kTool + " dump tree.der nodes", log)) << log;
  std::vector<std::string> nodes = {"ec-user", "rsa-user"};
  std::istringstream dumped(log);
  for (std::string l; std::getline(dumped, l);)
    nodes.push_back(l.substr(0, l.find(' ')));
  ASSERT_EQ(6u, nodes.size()) << log;
  EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(),
                          [](const std::string& n) { return std::count(n.begin(), n.end(), '.') == 2; }))
      << "no counter-signature of a counter-signature: " << log;
  std::sort(nodes.begin(), nodes.end());
  auto expected = [&nodes](int n) {
    std::string e;
    for (const std::string& node : nodes)
      e += node + " stamps=" + std::to_string(n) + "\n";
    return e;
  };

  std::map<std::string, long> serial;
  EXPECT_EQ(expected(1), stamps(out, &serial));
  ASSERT_EQ(6u, serial.size());
  // Bottom-up: every counter-signature is stamped before its parent.
  for (const auto& node : serial) {
    const std::size_t dot = node.first.rfind('.');
    if (dot != std::string::npos) {
      EXPECT_LT(node.second, serial[node.first.substr(0, dot)]) << node.first;
    }
  }

  ASSERT_TRUE(sh("rm -rf dump && mkdir dump && " + kTool + " dump m.der dump", log)) << log;
  EXPECT_EQ(std::string::npos, log.find("md=BAD")) << log;
  EXPECT_TRUE(opensslVerifies(out, log)) << log;

  // A second pass adds a second token to every node.
  Bytes again;
  ASSERT_EQ(0, reprocess(MSG_ADD_TIME_STAMP, out, again)) << reportOf(net->ctx);
  EXPECT_EQ(expected(2), stamps(again));
}

// A counter-signature attribute with two values is not followed: neither
// value is stamped nor changed, the signers are.
TEST_F(SmimeStampAll, CounterSignatureWithTwoValuesIsLeftAlone)
{
  suitetest::writeFile(scratch.file("two.py"), std::string(kTwoValues));
  std::string log;
  ASSERT_TRUE(sh("/usr/bin/python3 two.py base.der twovalues.der rsa-user", log)) << log;
  const Bytes in = suitetest::readFile(scratch.file("twovalues.der"));
  useAuthority();
  Bytes out;
  ASSERT_EQ(0, reprocess(MSG_ADD_TIME_STAMP, in, out)) << reportOf(net->ctx);
  EXPECT_EQ("ec-user stamps=1\nrsa-user stamps=1\n", stamps(out));
  ASSERT_TRUE(sh("rm -rf a b && mkdir a b && " + kTool + " dump twovalues.der a > a.txt && " + kTool +
                     " dump m.der b > b.txt && cmp a/rsa-user.1.attrs b/rsa-user.1.attrs && "
                     "cmp a/rsa-user.2.sig b/rsa-user.2.sig && cmp a.txt b.txt",
                 log))
      << log;
}

// No time-stamp server: 125 with the report's text in one error element,
// and no authority is asked.
TEST_F(SmimeStampAll, NoServerIsRefused)
{
  const Bytes base = suitetest::readFile(scratch.file("base.der"));
  Bytes out;
  EXPECT_EQ(125, reprocess(MSG_ADD_TIME_STAMP, base, out));
  EXPECT_NE(std::string::npos,
            reportOf(net->ctx).find("<E>Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem."
                                    "</E>"))
      << reportOf(net->ctx);
}
