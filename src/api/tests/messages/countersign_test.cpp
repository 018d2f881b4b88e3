// Counter-signatures through the entry points: every signature of an
// openssl message, or the one designated by a verification result; each
// new value verifies with openssl over the attributes it signs, whose
// message digest is that of its parent's signature value.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrventry.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protectapi_int.h"
#include "suite_need.h"

namespace {

using suitetest::Bytes;

const std::string kTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

class CounterSign : public protecttest::TrustedBase {
protected:
  std::string path(const std::string& name) const { return scratch.file(name); }
  bool sh(const std::string& command, std::string& out) const { return suitetest::run(scratch, command, out); }

  // The counter-signature paths of `file` (DER); each one's signature value
  // verifies over its signed attributes with its certificate's key, and its
  // message digest matches its parent's signature value.
  std::vector<std::string> counterSignatures(const std::string& file)
  {
    std::string out;
    if (!sh("rm -rf cut && mkdir cut && " + kTool + " dump " + file + " cut", out)) {
      ADD_FAILURE() << out;
      return {};
    }
    std::vector<std::string> paths;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.empty())
        continue;
      EXPECT_NE(std::string::npos, line.find("md=ok")) << line;
      const std::string p = line.substr(0, line.find(' '));
      paths.push_back(p);
      std::string log;
      EXPECT_TRUE(sh("openssl x509 -in 'cut/" + p + ".pem' -pubkey -noout > k.pub && openssl dgst -sha256 -verify "
                     "k.pub -signature 'cut/" + p + ".sig' 'cut/" + p + ".attrs'",
                     log))
          << p << ": " << log;
    }
    return paths;
  }
};

// Level 0: every signer of a two-signer message gets one counter-signature
// by bob; the message still verifies with openssl.
TEST_F(CounterSign, EverySignatureOfAMessage)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("head -c 4000 /dev/urandom > c.bin && openssl cms -sign -binary -nodetach -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -signer " +
                     materialFile("soft.pem") + " -inkey " + materialFile("soft.key") +
                     " -outform DER -out two.p7",
                 log))
      << log;
  const int rc = mrvCounterSignSignatureFile(ctx, nullptr, path("two.p7").c_str(), path("cs.p7").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  const std::vector<std::string> paths = counterSignatures("cs.p7");
  EXPECT_EQ(2u, paths.size());
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in cs.p7 -CAfile " + caFile() + " -out got.bin && cmp "
                 "got.bin c.bin",
                 log))
      << log;
}

// A designated signer of a detached signature: only it is counter-signed.
TEST_F(CounterSign, DesignatedSignerOfADetachedSignature)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("head -c 4000 /dev/urandom > c.bin && openssl cms -sign -binary -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -signer " +
                     materialFile("soft.pem") + " -inkey " + materialFile("soft.key") +
                     " -outform DER -out two.p7 && openssl cms -sign -binary -nodetach -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -outform DER -out one.p7",
                 log))
      << log;
  // The verification result of the attached message names its signer; the
  // same signer in the detached signature is found by its SignerInfo.
  const Bytes one = suitetest::readFile(path("one.p7"));
  MsgInfo* info = nullptr;
  int rc = mrvUnprotectMessageMem(ctx, one.data(), static_cast<long>(one.size()), nullptr, nullptr, &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(1, info->GetCount());
  const SigInfo* signer = MsgInfo::GetAt(info->GetHeadPosition());

  void* out = nullptr;
  long outLen = 0;
  rc = mrvCounterSignSignatureMem(ctx, signer, one.data(), static_cast<long>(one.size()), &out, &outLen, 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  suitetest::writeFile(path("one-cs.p7"), msgctxtest::take(out, outLen));
  EXPECT_EQ(1u, counterSignatures("one-cs.p7").size());
  EXPECT_EQ(0, mrvDeleteObject(info));

  rc = mrvCounterSignDetachedSignatureFile(ctx, nullptr, path("two.p7").c_str(), path("two-cs.p7").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(2u, counterSignatures("two-cs.p7").size());
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in two-cs.p7 -content c.bin -CAfile " + caFile() +
                     " -out /dev/null",
                 log))
      << log;
}

// The form that counter-signs every signature of a detached signature, like
// the single forms, leaves what the network gave the context in the
// databases, and closes the session it signed in.
TEST_F(CounterSign, AllDetachedFormKeepsWhatTheNetworkGaveAndClosesItsSession)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("head -c 4000 /dev/urandom > c.bin && openssl cms -sign -binary -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -outform DER -out det.p7",
                 log))
      << log;
  MsgInfo* info = nullptr;
  int rc = mrvVerifyDetachedSignatureFile(ctx, path("c.bin").c_str(), path("det.p7").c_str(), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, info);
  SignedCertificate* ca = nullptr;
  ASSERT_EQ(0, mrvAllocateCertFromFile(caFile().c_str(), &ca));
  ctx->netStore.AddTail(new SignedCertificate(*ca));
  EXPECT_EQ(0, mrvDeleteObject(ca));
  rc = mrvCounterSignAllDetachedSignaturesFile(ctx, info, path("det.p7").c_str(), path("det-all.p7").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(1u, counterSignatures("det-all.p7").size());
  EXPECT_TRUE(ctx->netStore.IsEmpty()) << "moved into the database";
  EXPECT_FALSE(ctx->keyManager.isSessionOpen());
  EXPECT_EQ(0, mrvDeleteObject(info));
}

// Messages and detached signatures in a text envelope are counter-signed and
// come back in the envelope they came in: openssl reads and verifies them.
TEST_F(CounterSign, ArmouredInputComesBackArmoured)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("head -c 4000 /dev/urandom > c.bin", log)) << log;
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  struct Case {
    const char* name;
    std::string make;  // in.pem
    const char* label;
    bool detached;
  } cases[] = {
      {"attached, BEGIN CMS", "openssl cms -sign -binary -nodetach -in c.bin -outform PEM -out in.pem" + signer,
       "-----BEGIN CMS-----", false},
      {"attached, BEGIN PKCS7", "openssl smime -sign -binary -nodetach -in c.bin -outform PEM -out in.pem" + signer,
       "-----BEGIN PKCS7-----", false},
      {"detached, BEGIN CMS", "openssl cms -sign -binary -in c.bin -outform PEM -out in.pem" + signer,
       "-----BEGIN CMS-----", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sh(c.make, log)) << log;
    std::remove(path("cs.pem").c_str());
    const int rc = c.detached ? mrvCounterSignDetachedSignatureFile(ctx, nullptr, path("in.pem").c_str(),
                                                                    path("cs.pem").c_str(), 0)
                              : mrvCounterSignSignatureFile(ctx, nullptr, path("in.pem").c_str(),
                                                            path("cs.pem").c_str(), 0);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    ASSERT_TRUE(sh(std::string("test \"$(head -n 1 cs.pem | tr -d '\\r')\" = '") + c.label +
                       "' && tr -d '\\r' < cs.pem | awk 'length > 64 {exit 1}' && "
                       "openssl cms -cmsout -inform PEM -in cs.pem -outform DER -out cs.p7",
                   log))
        << log;
    EXPECT_EQ(1u, counterSignatures("cs.p7").size());
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform PEM -in cs.pem" +
                       std::string(c.detached ? " -content c.bin" : "") + " -CAfile " + caFile() +
                       " -out got.bin && cmp got.bin c.bin",
                   log))
        << log;
  }
}

// Encrypted messages are not counter-signed; a memory form needs the
// signature it counter-signs.
TEST_F(CounterSign, Refusals)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("printf abc > c.bin && openssl cms -encrypt -binary -in c.bin -outform DER -out e.p7 " +
                     materialFile("enc.pem"),
                 log))
      << log;
  EXPECT_EQ(172, mrvCounterSignSignatureFile(ctx, nullptr, path("e.p7").c_str(), path("o.p7").c_str(), 0));
  EXPECT_FALSE(sh("test -e o.p7", log));
  const Bytes e = suitetest::readFile(path("e.p7"));
  void* out = nullptr;
  long outLen = 0;
  EXPECT_EQ(20, mrvCounterSignSignatureMem(ctx, nullptr, e.data(), static_cast<long>(e.size()), &out, &outLen, 0));
  EXPECT_EQ(57, mrvCounterSignSignatureFile(ctx, nullptr, path("e.p7").c_str(), path("e.p7").c_str(), 0));
  EXPECT_EQ(e, suitetest::readFile(path("e.p7")));
}

// Reading back: after every signer of a two-signer message is counter-signed,
// each verified signer lists one counter-signature, which verifies; the
// lists' bounds answer 20. Counter-signing everything then gives each signer
// and each existing counter-signature one more, also for the detached form.
TEST_F(CounterSign, CountGetVerifyAndEverything)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("head -c 3000 /dev/urandom > c.bin && openssl cms -sign -binary -nodetach -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -signer " +
                     materialFile("soft.pem") + " -inkey " + materialFile("soft.key") +
                     " -outform DER -out two.p7 && openssl cms -sign -binary -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") +
                     " -outform DER -out det.p7 && openssl cms -sign -binary -noattr -nodetach -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -outform DER -out bare.p7",
                 log))
      << log;
  ASSERT_EQ(0, mrvCounterSignSignatureFile(ctx, nullptr, path("two.p7").c_str(), path("cs.p7").c_str(), 0) % 10);
  ASSERT_EQ(2u, counterSignatures("cs.p7").size());

  MsgInfo* info = nullptr;
  int rc = mrvUnprotectMessageFile(ctx, path("cs.p7").c_str(), path("got.bin").c_str(), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(2, info->GetCount());
  for (__ListPosition* p = info->GetHeadPosition(); p != nullptr;) {
    SigInfo* signer = MsgInfo::GetNext(p);
    long count = -1;
    ASSERT_EQ(0, mrvGetCounterSignatureCount(signer, &count));
    EXPECT_EQ(1, count);
    SigInfo* cs = nullptr;
    ASSERT_EQ(0, mrvGetCounterSignature(signer, 0, &cs));
    ASSERT_NE(nullptr, cs);
    EXPECT_EQ(20, mrvGetCounterSignature(signer, 1, &cs));
    EXPECT_EQ(20, mrvGetCounterSignature(signer, -1, &cs));
    ASSERT_EQ(0, mrvGetCounterSignature(signer, 0, &cs));
    cs->status = 0;
    EXPECT_EQ(0, mrvVerifyCounterSignature(ctx, cs)) << ctxtest::reportOf(ctx);
    EXPECT_GE(cs->status, 3) << ctxtest::reportOf(ctx);
    long below = -1;
    EXPECT_EQ(0, mrvGetCounterSignatureCount(cs, &below));
    EXPECT_EQ(0, below);
  }
  EXPECT_EQ(20, mrvGetCounterSignatureCount(nullptr, nullptr));
  EXPECT_EQ(20, mrvVerifyCounterSignature(ctx, nullptr));

  rc = mrvCounterSignAllSignaturesFile(ctx, info, path("cs.p7").c_str(), path("all.p7").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(6u, counterSignatures("all.p7").size());
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in all.p7 -CAfile " + caFile() + " -out o.bin && cmp "
                 "o.bin c.bin",
                 log))
      << log;
  EXPECT_EQ(20, mrvCounterSignAllSignaturesFile(ctx, nullptr, path("cs.p7").c_str(), path("x.p7").c_str(), 0));
  EXPECT_EQ(57, mrvCounterSignAllSignaturesFile(ctx, info, path("cs.p7").c_str(), path("cs.p7").c_str(), 0));
  EXPECT_EQ(0, mrvDeleteObject(info));

  // The detached form: a one-signer detached signature gets one.
  info = nullptr;
  rc = mrvVerifyDetachedSignatureFile(ctx, path("c.bin").c_str(), path("det.p7").c_str(), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  ASSERT_NE(nullptr, info);
  rc = mrvCounterSignAllDetachedSignaturesFile(ctx, info, path("det.p7").c_str(), path("det-all.p7").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_EQ(1u, counterSignatures("det-all.p7").size());
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in det-all.p7 -content c.bin -CAfile " + caFile() +
                     " -out /dev/null",
                 log))
      << log;
  EXPECT_EQ(0, mrvDeleteObject(info));

  // A signature without signed attributes carries none.
  info = nullptr;
  rc = mrvUnprotectMessageFile(ctx, path("bare.p7").c_str(), path("bare.bin").c_str(), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  ASSERT_NE(nullptr, info);
  SigInfo* bare = MsgInfo::GetAt(info->GetHeadPosition());
  ASSERT_NE(nullptr, bare);
  EXPECT_LE(bare->form, 3);
  long count = -1;
  EXPECT_EQ(0, mrvGetCounterSignatureCount(bare, &count));
  EXPECT_EQ(0, count);
  SigInfo* none = nullptr;
  EXPECT_EQ(20, mrvGetCounterSignature(bare, 0, &none));
  EXPECT_EQ(0, mrvDeleteObject(info));
}

// Each verification of a counter-signature leaves the report of that
// verification only: verifying the same one again, or another one after it,
// gives a report of the same size (times aside) that is one XML document.
TEST_F(CounterSign, EachVerificationReportsItselfOnly)
{
  SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("head -c 2000 /dev/urandom > c.bin && openssl cms -sign -binary -nodetach -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -signer " +
                     materialFile("soft.pem") + " -inkey " + materialFile("soft.key") +
                     " -outform DER -out two.p7",
                 log))
      << log;
  ASSERT_EQ(0, mrvCounterSignSignatureFile(ctx, nullptr, path("two.p7").c_str(), path("cs.p7").c_str(), 0) % 10);
  MsgInfo* info = nullptr;
  const int rc = mrvUnprotectMessageFile(ctx, path("cs.p7").c_str(), path("got.bin").c_str(), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  ASSERT_NE(nullptr, info);
  ASSERT_EQ(2, info->GetCount());
  SigInfo* counters[2] = {};
  for (int i = 0; i < 2; ++i) {
    SigInfo* signer = MsgInfo::GetAt(info->FindIndex(i));
    ASSERT_EQ(0, mrvGetCounterSignature(signer, 0, &counters[i]));
  }
  // Digits stand for times and serial numbers alike: a report with them
  // masked is the same for the same verification.
  auto masked = [](std::string r) {
    for (char& ch : r)
      if (ch >= '0' && ch <= '9')
        ch = '0';
    return r;
  };
  std::string first;
  for (SigInfo* cs : {counters[0], counters[0], counters[1], counters[0]}) {
    ASSERT_EQ(0, mrvVerifyCounterSignature(ctx, cs)) << ctxtest::reportOf(ctx);
    EXPECT_GE(cs->status, 3);
    const std::string report = mrvReportText(ctx);
    suitetest::writeFile(path("r.xml"), report);
    EXPECT_TRUE(sh("xmllint --noout r.xml", log)) << log << report;
    if (cs != counters[0])
      continue;
    if (first.empty())
      first = report;
    else
      EXPECT_EQ(masked(first), masked(report));
  }
  EXPECT_EQ(0, mrvDeleteObject(info));
}

}  // namespace

// A chain of counter-signatures, each counter-signing the one before, reads
// and verifies level by level to its full depth in every attached form:
// well past the 64 levels the decoder takes in one value, since each level
// is decoded on its own when it is asked for.
TEST_F(CounterSign, NestedChainVerifiesToItsDepth)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  std::string log;
  ASSERT_TRUE(sh("printf 'chained' > c.bin && openssl cms -sign -binary -nodetach -in c.bin -signer " +
                     materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -outform DER -out base.p7",
                 log))
      << log;
  struct Case {
    const char* form;  // as openssl writes the message
    int depth;
  };
  const Case cases[] = {{"DER", 1},   {"DER", 15},  {"DER", 16},  {"DER", 17},   {"DER", 60},
                        {"DER", 400}, {"PEM", 16},  {"PEM", 60},  {"SMIME", 16}, {"SMIME", 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.depth));
    ASSERT_TRUE(sh(kTool + " chain base.p7 " + materialFile("soft.key") + " " + materialFile("soft.pem") +
                       " chain.der " + std::to_string(c.depth) +
                       " && openssl cms -cmsout -inform DER -in chain.der -outform " + c.form + " -out chain.p7",
                   log))
        << log;
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, path("chain.p7").c_str(), path("got.bin").c_str(), &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx).substr(0, 2000);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1, info->GetCount());
    __ListPosition* first = info->GetHeadPosition();
    SigInfo* at = MsgInfo::GetNext(first);
    int level = 0;
    for (; level < c.depth; ++level) {
      long count = -1;
      ASSERT_EQ(0, mrvGetCounterSignatureCount(at, &count)) << level;
      ASSERT_EQ(1, count) << level;
      SigInfo* below = nullptr;
      ASSERT_EQ(0, mrvGetCounterSignature(at, 0, &below)) << level;
      ASSERT_EQ(0, mrvVerifyCounterSignature(ctx, below)) << level;
      ASSERT_GE(below->status, 3) << level << ctxtest::reportOf(ctx).substr(0, 2000);
      at = below;
    }
    long count = -1;
    EXPECT_EQ(0, mrvGetCounterSignatureCount(at, &count));
    EXPECT_EQ(0, count) << "the last of the chain";
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}
