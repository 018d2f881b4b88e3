// Counter-signatures made by the message context. The tree is walked by an
// independent reader (asn1crypto, tests/data/smime/countersig.py), which cuts
// out each counter-signature's signed attributes and signature value; openssl
// pkeyutl verifies every one of them, and the messageDigest of each must be
// the digest of its parent's signature value.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/messages/siginfo.h"
#include "src/api/tests/cms/smime_testutil.h"
#include "src/api/core/optapi_int.h"

using namespace smimetest;

namespace {

const std::string kTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

class SmimeCounter : public ::testing::Test {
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
    suitetest::writeFile(scratch.file("data.txt"), std::string("counter-signed content\r\n"));
    // Two signers by openssl; asn1crypto adds a counter-signature by the EC
    // user to the RSA user's signature. The independent reader names a
    // signer by its certificate's common name.
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -outform DER -in data.txt -signer " + mat("rsa.crt") +
                       " -inkey " + mat("rsa.key") + " -signer " + mat("ec.crt") + " -inkey " + mat("ec.key") +
                       " -out two.der && " + kTool + " add two.der " + mat("ec.key") + " " + mat("ec.crt") +
                       " base.der rsa-user",
                   log))
        << log;
    base = suitetest::readFile(scratch.file("base.der"));
  }

  static std::string mat(const std::string& n) { return material_->dir.file(n); }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }

  static void read(const Bytes& der, ContentInfo<SignedData>& ci)
  {
    ASSERT_GT(ci.readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
  }
  static Bytes write(const ContentInfo<SignedData>& ci)
  {
    std::vector<char> v;
    EXPECT_GT(ci.writeToVector(v), 0);
    return Bytes(v.begin(), v.end());
  }
  static SignerInfo& signer(ContentInfo<SignedData>& ci, int i)
  {
    return *ASNsetList<SignerInfo>::GetAt(ci.content.inner.signerInfos.FindIndex(i));
  }
  // Position of the RSA user's signer (the one asn1crypto counter-signed) in
  // the SignedData as read here.
  static int rsaSigner(ContentInfo<SignedData>& ci)
  {
    return signer(ci, 0).unsignedAttrsPresent ? 0 : 1;
  }

  // Counter-signs `der` with the user `key`; the result code and the new message.
  int counterSign(const Bytes& der, const std::string& key, std::int32_t depth, const unsigned char* digest,
                  const std::string& id, Bytes& out, std::uint32_t extraFlags = 0, std::string* report = nullptr)
  {
    KeyCtx k(*material_, key);
    // Option 7 off: counter-signing switches it on only for its own message.
    EXPECT_EQ(0, mrvSetOptionInt(&k.ctx, 7, 0));
    ContentInfo<SignedData> ci;
    read(der, ci);
    SMIMEctx s(false, &k.ctx.report);
    s.mrvCtx = &k.ctx;
    s.msgFlags = MSG_COUNTER_SIGN | extraFlags;
    s.counterSigTarget.targetDepth = depth;
    if (digest != nullptr)
      std::memcpy(s.counterSigTarget.targetDigest, digest, 20);
    s.counterSigTarget.targetId = id;
    const int rc = s.addCounterSignature(&ci.content.inner);
    long opt7 = -1;
    EXPECT_EQ(0, mrvGetOptionInt(&k.ctx, 7, &opt7));
    EXPECT_EQ(0, opt7) << "option 7 not restored";
    if (report != nullptr)
      *report = reportOf(k.ctx);
    out = write(ci);
    return rc;
  }

  // Every counter-signature of the message by its path, as the independent
  // reader sees it; each one is verified with pkeyutl.
  std::map<std::string, std::string> tree(const Bytes& der)
  {
    std::map<std::string, std::string> out;
    suitetest::writeFile(scratch.file("m.der"), der);
    std::string log;
    if (!sh("rm -rf cut && mkdir cut && " + kTool + " dump m.der cut", log)) {
      ADD_FAILURE() << log;
      return out;
    }
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
      const std::string path = line.substr(0, line.find(' '));
      std::string v;
      const bool ok = sh("openssl dgst -sha256 -binary cut/" + path + ".attrs > cut/h && openssl pkeyutl -verify "
                         "-certin -inkey cut/" + path + ".pem -in cut/h -sigfile cut/" + path +
                         ".sig -pkeyopt digest:sha256",
                         v);
      out[path] = line.substr(line.find(' ') + 1) + (ok ? " sig=ok" : " sig=BAD");
    }
    return out;
  }

  void verifiesWithOpenssl(const Bytes& der)
  {
    suitetest::writeFile(scratch.file("v.der"), der);
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in v.der -CAfile " + mat("ca.crt") + " -out /dev/null",
                   log))
        << log;
  }

  static inline Material* material_ = nullptr;
  suitetest::ScratchDir scratch;
  Bytes base;
};

const char kOurs[] = "sha256 md=ok ct=none sig=ok";

}  // namespace

// Depth 0: every signature of the tree, the old counter-signature included,
// gets exactly one new counter-signature; the message still verifies.
TEST_F(SmimeCounter, EveryNodeOfTheTreeIsCounterSigned)
{
  for (const char* key : {"rsa", "ec"}) {
    SCOPED_TRACE(key);
    Bytes out;
    ASSERT_EQ(0, counterSign(base, key, 0, nullptr, "", out));
    const std::map<std::string, std::string> want = {
        {"rsa-user.1", kOurs}, {"rsa-user.1.1", kOurs}, {"rsa-user.2", kOurs}, {"ec-user.1", kOurs}};
    EXPECT_EQ(want, tree(out));
    verifiesWithOpenssl(out);
    ContentInfo<SignedData> ci;
    read(out, ci);
    for (int i : {0, 1})
      EXPECT_TRUE(signer(ci, i).unsignedAttrsPresent);
  }
}

// A chosen target: a signer (depth 1) or a counter-signature (depth 2) named
// by the digest of its SignerInfo and, for depth 2, its identifier. Targets
// that match nothing leave the message as it was.
TEST_F(SmimeCounter, OnlyTheChosenSignatureIsCounterSigned)
{
  ContentInfo<SignedData> ci;
  read(base, ci);
  const int r = rsaSigner(ci);
  unsigned char ecDigest[20], rsaDigest[20], counter[20];
  SMIMEctx::signerInfoDigest(signer(ci, r), rsaDigest);
  SMIMEctx::signerInfoDigest(signer(ci, 1 - r), ecDigest);
  SignerInfo old;
  const Attribute* a = findAttribute(signer(ci, r).unsignedAttrs, "1.2.840.113549.1.9.6");
  ASSERT_NE(nullptr, a);
  ASSERT_TRUE(a->getValue(old, 0));
  SMIMEctx::signerInfoDigest(old, counter);
  const unsigned char none[20] = {};
  // Identifiers follow the order of the signers as read here.
  const std::string counterId = std::to_string(r + 1) + ".1";
  const std::string otherId = std::to_string(2 - r) + ".1";

  struct Case {
    const char* name;
    std::int32_t depth;
    const unsigned char* digest;
    std::string id;
    const char* added;  // path of the new counter-signature, or null
  } cases[] = {
      {"EC signer", 1, ecDigest, "", "ec-user.1"},
      {"RSA signer", 1, rsaDigest, "", "rsa-user.2"},
      {"no signer matches", 1, none, "", nullptr},
      {"counter-signature by digest", 2, counter, "", "rsa-user.1.1"},
      {"counter-signature by digest and id", 2, counter, counterId, "rsa-user.1.1"},
      {"right digest, other id", 2, counter, otherId, nullptr},
      {"signer digest at depth 2", 2, rsaDigest, "", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    ASSERT_EQ(0, counterSign(base, "rsa", c.depth, c.digest, c.id, out));
    std::map<std::string, std::string> want = {{"rsa-user.1", "sha256 md=ok ct=none sig=ok"}};
    if (c.added == nullptr) {
      EXPECT_EQ(base, out) << "message changed";
    } else {
      want[c.added] = kOurs;
      verifiesWithOpenssl(out);
    }
    EXPECT_EQ(want, tree(out));
  }
}

// Counter-signing with a time-stamp but no time-stamp server: 125, both
// texts in one error entry, and option 7 back at its value.
TEST_F(SmimeCounter, TimeStampWithoutServerIsRefused)
{
  Bytes out;
  std::string report;
  EXPECT_EQ(125, counterSign(base, "ec", 0, nullptr, "", out, MSG_ADD_TIME_STAMP, &report));
  EXPECT_NE(std::string::npos,
            report.find("Błąd pobierania znacznika czasu: brak zdefiniowanych serwerów znakowania czasem."))
      << report;
}

// The counter-signature that asn1crypto made is read by the signature
// analysis over the first signer's signature value; a flipped byte in that
// value makes its message digest fail.
TEST_F(SmimeCounter, TheirCounterSignatureIsReadOverTheSignatureValue)
{
  for (bool flip : {false, true}) {
    SCOPED_TRACE(flip ? "flipped" : "intact");
    ContentInfo<SignedData> ci;
    read(base, ci);
    SignerInfo& si = signer(ci, rsaSigner(ci));
    if (flip)
      const_cast<char*>(si.signature.getMemory())[5] ^= 0x01;
    KeyCtx k(*material_, "rsa");
    SignaturePropertiesPkcs7 props(&k.ctx, nullptr, &ci.content.inner, &si, false, false);
    ASSERT_EQ(0, props.analyzeUnsignedAttributes(true));
    ASSERT_EQ(1u, props.getCounterSignatureCount());
    auto* counter = dynamic_cast<SignaturePropertiesPkcs7*>(props.getCounterSignature(0)->properties);
    ASSERT_NE(nullptr, counter);
    ASSERT_EQ(0, counter->analyze(ml::EN)) << reportOf(k.ctx);
    EXPECT_EQ(!flip, counter->checkMessageDigests());
  }
}

// Counter-signatures nested deeper than the walk follows are refused before
// anything is signed; a chain within the bound is counter-signed at every
// level.
TEST_F(SmimeCounter, DeepNestingIsBounded)
{
  for (int levels : {40, 6}) {
    SCOPED_TRACE(levels);
    ContentInfo<SignedData> ci;
    read(base, ci);
    Attribute* a = findAttribute(signer(ci, rsaSigner(ci)).unsignedAttrs, "1.2.840.113549.1.9.6");
    ASSERT_NE(nullptr, a);
    SignerInfo leaf;
    ASSERT_TRUE(a->getValue(leaf, 0));
    // Each level holds the one below as its only counter-signature.
    SignerInfo chain;
    chain = leaf;
    for (int i = 1; i < levels; ++i) {
      SignerInfo up;
      up = leaf;
      Attribute* inner = asnAddNewElement<Attribute>(up.unsignedAttrs);
      ASSERT_TRUE(inner->build("1.2.840.113549.1.9.6", chain));
      up.unsignedAttrsPresent = 1;
      chain = up;
    }
    ASSERT_TRUE(a->setValue(chain));
    const Bytes deep = write(ci);
    Bytes out;
    if (levels > 32) {
      EXPECT_EQ(89, counterSign(deep, "ec", 0, nullptr, "", out));
      continue;
    }
    ASSERT_EQ(0, counterSign(deep, "ec", 0, nullptr, "", out));
    int ours = 0;
    for (const auto& node : tree(out))
      ours += node.second == kOurs ? 1 : 0;
    // One new counter-signature under each of the chain's levels and under
    // each signer, and the chain's top level, the one copy whose message
    // digest still fits its parent.
    EXPECT_EQ(levels + 3, ours);
  }
}
