// Detached signatures through the entry points: ours pass openssl with the
// content given apart, openssl's verify here, a further signer makes two
// that openssl accepts, and time-stamped signers carry tokens that
// `openssl ts -verify` accepts over their signature values.
#include <gtest/gtest.h>
#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "src/api/tests/protect/protect_testutil.h"
#include "src/api/messages/detachedapi_int.h"
#include "src/api/messages/longformapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/messages/tsapi.h"
#include "src/src/tests/net/tsclient_support.h"

namespace {

using suitetest::Bytes;

class Detached : public protecttest::TrustedBase {
protected:

  std::string path(const std::string& name) const { return scratch.file(name); }
  bool sh(const std::string& command, std::string& out) const { return suitetest::run(scratch, command, out); }

  // The status and signer count of a detached verification (-1: no result).
  struct Verdict {
    int rc = -1;
    long long status = -1;
    long count = -1;
  };
  Verdict verify(MRVctx* ctx, const std::string& data, const std::string& sig)
  {
    Verdict v;
    MsgInfo* info = nullptr;
    v.rc = mrvVerifyDetachedSignatureFile(ctx, path(data).c_str(), path(sig).c_str(), &info);
    if (info != nullptr) {
      v.status = info->status;
      v.count = info->GetCount();
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    return v;
  }
};

// Ours on both profiles pass openssl; they verify here, and changed data
// makes them negative. Option 14 keeps its value.
TEST_F(Detached, SignedFilesVerifyBothWays)
{
  suitetest::writeFile(path("data.bin"), msgctxtest::content(50000, 2));
  Bytes changed = msgctxtest::content(50000, 2);
  changed[777] ^= 1;
  suitetest::writeFile(path("changed.bin"), changed);
  for (const bool onToken : {false, true}) {
    SCOPED_TRACE(onToken ? "token" : "key file");
    MRVctx* ctx = onToken ? token() : keyFile();
    ASSERT_NE(nullptr, ctx);
    ASSERT_EQ(0, mrvSetOptionInt(ctx, 14, 0));
    const int rc = mrvDetachedSignMessageFile(ctx, path("data.bin").c_str(), path("sig.p7s").c_str(), 0);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    long opt = -1;
    ASSERT_EQ(0, mrvGetOptionInt(ctx, 14, &opt));
    EXPECT_EQ(0, opt);
    std::string out;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in sig.p7s -content data.bin -CAfile " + caFile() +
                       " -out /dev/null",
                   out))
        << out;
    EXPECT_FALSE(sh("openssl cms -verify -binary -inform DER -in sig.p7s -content changed.bin -CAfile " + caFile() +
                        " -out /dev/null",
                    out));
    const Verdict good = verify(ctx, "data.bin", "sig.p7s");
    ASSERT_TRUE(good.rc == 0 || good.rc == 10) << good.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(1, good.count);
    EXPECT_GE(good.status, 3);
    const Verdict bad = verify(ctx, "changed.bin", "sig.p7s");
    ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc;
    EXPECT_EQ(2, bad.status);
  }
}

// openssl's detached signature (DER and Base64) verifies here; adding our
// signer gives two signers that openssl and we accept.
TEST_F(Detached, OpensslSignaturesAndAddedSigner)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(9000, 8));
  std::string out;
  ASSERT_TRUE(sh("openssl cms -sign -binary -in data.bin -signer " + materialFile("enc.pem") + " -inkey " +
                     materialFile("enc.key") + " -outform DER -out theirs.p7s && base64 -w 64 theirs.p7s > theirs.b64",
                 out))
      << out;
  for (const char* sig : {"theirs.p7s", "theirs.b64"}) {
    SCOPED_TRACE(sig);
    const Verdict v = verify(ctx, "data.bin", sig);
    ASSERT_TRUE(v.rc == 0 || v.rc == 10) << v.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(1, v.count);
    EXPECT_GE(v.status, 3);
  }
  const int rc = mrvAddDetachedSignatureFile(ctx, path("data.bin").c_str(), path("theirs.p7s").c_str(),
                                             path("two.p7s").c_str(), 0);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in two.p7s -content data.bin -CAfile " + caFile() +
                     " -out /dev/null",
                 out))
      << out;
  ASSERT_TRUE(sh("openssl cms -cmsout -print -inform DER -in two.p7s | grep -c 'signatureAlgorithm:'", out));
  EXPECT_EQ("2", out.substr(0, 1)) << out;
  const Verdict v = verify(ctx, "data.bin", "two.p7s");
  ASSERT_TRUE(v.rc == 0 || v.rc == 10) << v.rc;
  EXPECT_EQ(2, v.count);
  EXPECT_GE(v.status, 3);
}

// openssl's detached signatures under every digest verify here (the
// context digests what the signature names), and changed data makes each
// negative.
TEST_F(Detached, OpensslSignaturesUnderEachDigest)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(300000, 9));
  Bytes changed = msgctxtest::content(300000, 9);
  changed[299999] ^= 1;
  suitetest::writeFile(path("changed.bin"), changed);
  for (const char* md : {"sha1", "sha256", "sha384", "sha512"}) {
    SCOPED_TRACE(md);
    std::string out;
    ASSERT_TRUE(sh(std::string("openssl cms -sign -binary -md ") + md + " -in data.bin -signer " +
                       materialFile("enc.pem") + " -inkey " + materialFile("enc.key") + " -outform DER -out md.p7s",
                   out))
        << out;
    const Verdict good = verify(ctx, "data.bin", "md.p7s");
    ASSERT_TRUE(good.rc == 0 || good.rc == 10) << good.rc << ctxtest::reportOf(ctx);
    EXPECT_EQ(1, good.count);
    EXPECT_GE(good.status, 3);
    const Verdict bad = verify(ctx, "changed.bin", "md.p7s");
    ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc;
    EXPECT_EQ(2, bad.status);
  }
}

// A detached signature in a text envelope gets our signer and comes back in
// the same envelope, which openssl reads and verifies.
TEST_F(Detached, ArmouredSignatureGetsSignerInItsArmour)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(7000, 5));
  const std::string signer = " -signer " + materialFile("enc.pem") + " -inkey " + materialFile("enc.key");
  struct Case {
    const char* label;
    std::string make;
  } cases[] = {
      {"-----BEGIN CMS-----", "openssl cms -sign -binary -in data.bin -outform PEM -out theirs.pem" + signer},
      {"-----BEGIN PKCS7-----", "openssl smime -sign -binary -in data.bin -outform PEM -out theirs.pem" + signer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string out;
    ASSERT_TRUE(sh(c.make, out)) << out;
    std::remove(path("two.pem").c_str());
    const int rc = mrvAddDetachedSignatureFile(ctx, path("data.bin").c_str(), path("theirs.pem").c_str(),
                                               path("two.pem").c_str(), 0);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
    EXPECT_TRUE(sh(std::string("test \"$(head -n 1 two.pem | tr -d '\\r')\" = '") + c.label +
                       "' && tr -d '\\r' < two.pem | awk 'length > 64 {exit 1}'",
                   out))
        << out;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform PEM -in two.pem -content data.bin -CAfile " + caFile() +
                       " -out /dev/null",
                   out))
        << out;
    ASSERT_TRUE(sh("openssl cms -cmsout -print -inform PEM -in two.pem | grep -c 'signatureAlgorithm:'", out));
    EXPECT_EQ("2", out.substr(0, 1)) << out;
    const Verdict v = verify(ctx, "data.bin", "two.pem");
    ASSERT_TRUE(v.rc == 0 || v.rc == 10) << v.rc;
    EXPECT_EQ(2, v.count);
  }
}

// The long form of a detached signature: refused (156, with the report
// lines) while option 35 asks for revocation data newer than the signature,
// made when it does not; openssl still verifies the result.
TEST_F(Detached, LongFormOfADetachedSignature)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(6000, 12));
  std::string out;
  ASSERT_TRUE(sh("openssl cms -sign -binary -in data.bin -signer " + materialFile("enc.pem") + " -inkey " +
                     materialFile("enc.key") + " -outform DER -out sig.p7s",
                 out))
      << out;
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 35, 1));
  EXPECT_EQ(156, mrvAddDetachedLongFormFile(ctx, path("data.bin").c_str(), path("sig.p7s").c_str(),
                                            path("long.p7s").c_str()));
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("postaci archiwalnej"));
  EXPECT_FALSE(sh("test -e long.p7s", out));
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 35, 0));
  const int rc = mrvAddDetachedLongFormFile(ctx, path("data.bin").c_str(), path("sig.p7s").c_str(),
                                            path("long.p7s").c_str());
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_GT(suitetest::readFile(path("long.p7s")).size(), suitetest::readFile(path("sig.p7s")).size());
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in long.p7s -content data.bin -CAfile " + caFile() +
                     " -out /dev/null",
                 out))
      << out;

  // In a text envelope the long form comes back in the same envelope.
  ASSERT_TRUE(sh("openssl cms -cmsout -inform DER -in sig.p7s -outform PEM -out sig.pem", out)) << out;
  const int armoured = mrvAddDetachedLongFormFile(ctx, path("data.bin").c_str(), path("sig.pem").c_str(),
                                                  path("long.pem").c_str());
  ASSERT_TRUE(armoured == 0 || armoured == 10) << armoured << ctxtest::reportOf(ctx);
  EXPECT_TRUE(sh("test \"$(head -n 1 long.pem | tr -d '\\r')\" = '-----BEGIN CMS-----' && tr -d '\\r' < long.pem | "
                 "awk 'length > 64 {exit 1}' && openssl cms -verify -binary -inform PEM -in long.pem -content "
                 "data.bin -CAfile " + caFile() + " -out /dev/null",
                 out))
      << out;
  EXPECT_GT(suitetest::readFile(path("long.pem")).size(), suitetest::readFile(path("sig.pem")).size());
}

// The long form of a signature that carries its content, through the file
// form that takes no data: its signers are verified over the content inside
// and extended; a changed content ends it with 156. openssl verifies the result.
TEST_F(Detached, LongFormOfAnAttachedSignature)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(6000, 13));
  std::string out;
  ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -in data.bin -signer " + materialFile("enc.pem") +
                     " -inkey " + materialFile("enc.key") + " -outform DER -out attached.p7s",
                 out))
      << out;
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 35, 0));
  const int rc = mrvAddLongFormFile(ctx, path("attached.p7s").c_str(), path("long.p7s").c_str());
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
  EXPECT_GT(suitetest::readFile(path("long.p7s")).size(), suitetest::readFile(path("attached.p7s")).size());
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in long.p7s -CAfile " + caFile() + " -out got.bin && "
                 "cmp got.bin data.bin",
                 out))
      << out;

  // The same in a text envelope and in bare Base64: each comes back as it came.
  ASSERT_TRUE(sh("openssl cms -cmsout -inform DER -in attached.p7s -outform PEM -out attached.pem && "
                 "openssl base64 -in attached.p7s -out attached.b64",
                 out))
      << out;
  for (const char* form : {"pem", "b64"}) {
    SCOPED_TRACE(form);
    const std::string in = std::string("attached.") + form, result = std::string("long.") + form;
    const int again = mrvAddLongFormFile(ctx, path(in).c_str(), path(result).c_str());
    ASSERT_TRUE(again == 0 || again == 10) << again << ctxtest::reportOf(ctx);
    const std::string toDer = std::string(form) == "pem"
                                  ? "openssl cms -cmsout -inform PEM -in " + result + " -outform DER -out back.der"
                                  : "openssl base64 -d -in " + result + " -out back.der";
    EXPECT_TRUE(sh(toDer + " && openssl cms -verify -binary -inform DER -in back.der -CAfile " + caFile() +
                       " -out got2.bin && cmp got2.bin data.bin",
                   out))
        << out;
    EXPECT_GT(suitetest::readFile(path(result)).size(), suitetest::readFile(path(in)).size());
  }

  // The content changed after signing: the signer is not extended.
  Bytes changed = suitetest::readFile(path("attached.p7s"));
  const Bytes data = suitetest::readFile(path("data.bin"));
  const auto at = std::search(changed.begin(), changed.end(), data.begin() + 100, data.begin() + 132);
  ASSERT_NE(changed.end(), at);
  *at ^= 0x01;
  suitetest::writeFile(path("changed.p7s"), changed);
  EXPECT_EQ(156, mrvAddLongFormFile(ctx, path("changed.p7s").c_str(), path("long2.p7s").c_str()))
      << ctxtest::reportOf(ctx);
  EXPECT_FALSE(sh("test -e long2.p7s", out));
}

// Data longer than one read of the file form or one piece of a memory
// input: every octet counts. Sizes on and around the 1 MiB pieces, through
// the file and the memory form; openssl verifies each signature over the
// data, and a change in the last octet makes both verifiers refuse it.
TEST_F(Detached, DataAcrossPieceBoundaries)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const std::size_t mib = std::size_t(1) << 20;
  for (const std::size_t size : {mib - 1, mib, mib + 1, 2 * mib + 4097}) {
    Bytes data = msgctxtest::content(size, static_cast<unsigned>(size));
    suitetest::writeFile(path("data.bin"), data);
    Bytes changed = data;
    changed.back() ^= 1;
    suitetest::writeFile(path("changed.bin"), changed);
    for (const bool memory : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (memory ? " memory" : " file"));
      if (memory) {
        void* sig = nullptr;
        long sigLen = 0;
        ASSERT_EQ(0, mrvDetachedSignMessageMem(ctx, data.data(), static_cast<long>(data.size()), &sig, &sigLen, 0) % 10)
            << ctxtest::reportOf(ctx);
        suitetest::writeFile(path("sig.p7s"), msgctxtest::take(sig, sigLen));
      } else {
        const int rc = mrvDetachedSignMessageFile(ctx, path("data.bin").c_str(), path("sig.p7s").c_str(), 0);
        ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(ctx);
      }
      std::string out;
      EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in sig.p7s -content data.bin -CAfile " + caFile() +
                         " -out /dev/null",
                     out))
          << out;
      EXPECT_FALSE(sh("openssl cms -verify -binary -inform DER -in sig.p7s -content changed.bin -CAfile " +
                          caFile() + " -out /dev/null",
                      out));
      const Verdict good = verify(ctx, "data.bin", "sig.p7s");
      ASSERT_TRUE(good.rc == 0 || good.rc == 10) << good.rc << ctxtest::reportOf(ctx);
      EXPECT_GE(good.status, 3);
      const Verdict bad = verify(ctx, "changed.bin", "sig.p7s");
      ASSERT_TRUE(bad.rc == 0 || bad.rc == 10) << bad.rc;
      EXPECT_EQ(2, bad.status);
    }
  }
}

// Argument rules of the forms and the same-file refusal.
TEST_F(Detached, Refusals)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  const Bytes data = msgctxtest::content(100, 1);
  void* sig = nullptr;
  long sigLen = 0;
  EXPECT_EQ(20, mrvDetachedSignMessageMem(ctx, data.data(), 0, &sig, &sigLen, 0));
  EXPECT_EQ(20, mrvDetachedSignMessageMem(ctx, data.data(), 100, nullptr, &sigLen, 0));
  ASSERT_EQ(0, mrvDetachedSignMessageMem(ctx, data.data(), 100, &sig, &sigLen, 0) % 10);
  const Bytes signature = msgctxtest::take(sig, sigLen);
  MsgInfo* info = nullptr;
  EXPECT_EQ(20, mrvVerifyDetachedSignatureMem(ctx, data.data(), 100, signature.data(), 0, &info));
  EXPECT_EQ(nullptr, info);
  // Data of length 0 is accepted; it is not what was signed.
  const int rc = mrvVerifyDetachedSignatureMem(ctx, data.data(), 0, signature.data(),
                                               static_cast<long>(signature.size()), &info);
  ASSERT_TRUE(rc == 0 || rc == 10) << rc;
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(2, info->status);
  EXPECT_EQ(0, mrvDeleteObject(info));

  suitetest::writeFile(path("d.bin"), data);
  EXPECT_EQ(57, mrvDetachedSignMessageFile(ctx, path("d.bin").c_str(), path("d.bin").c_str(), 0));
  EXPECT_EQ(data, suitetest::readFile(path("d.bin")));
  EXPECT_EQ(56, mrvDetachedSignMessageFile(ctx, path("none").c_str(), path("s.p7s").c_str(), 0));
  EXPECT_TRUE(suitetest::readFile(path("s.p7s")).empty());
}

// An attached signature given as the detached one is refused (113, with
// the report line), in every encoding openssl writes it, through both
// forms; detached ones still verify, also one whose encapsulated content
// info has an indefinite length (openssl's streamed one with its content
// cut out, which openssl accepts as detached).
TEST_F(Detached, AttachedSignatureGivenAsDetached)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  suitetest::writeFile(path("data.bin"), msgctxtest::content(7000, 21));
  const std::string sign = "openssl cms -sign -binary -in data.bin -signer " + materialFile("enc.pem") +
                           " -inkey " + materialFile("enc.key");
  // The eContent of a streamed signature runs from the [0] inside the
  // encapsulated content info to that info's end-of-contents.
  const std::string cutContent =
      " && s=$(openssl asn1parse -inform DER -in att-stream.p7s | awk -F: '/d=4 .*cont \\[ 0 \\]/{print $1+0; exit}')"
      " && e=$(openssl asn1parse -inform DER -in att-stream.p7s | awk -F: '/d=4 .*EOC/{print $1+0; exit}')"
      " && { head -c $s att-stream.p7s; tail -c +$((e + 1)) att-stream.p7s; } > det-ndef.p7s"
      " && openssl cms -verify -binary -inform DER -in det-ndef.p7s -content data.bin -CAfile " + caFile() +
      " -out /dev/null";
  const struct {
    const char* file;
    std::string make;
    bool attached;
  } cases[] = {
      {"att.p7s", sign + " -nodetach -outform DER -out att.p7s", true},
      {"att-stream.p7s", sign + " -nodetach -stream -outform DER -out att-stream.p7s", true},
      {"att.b64", sign + " -nodetach -outform PEM | grep -v -- ----- > att.b64", true},
      {"det.p7s", sign + " -outform DER -out det.p7s", false},
      {"det-ndef.p7s", sign + " -nodetach -stream -outform DER -out att-stream.p7s" + cutContent, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string out;
    ASSERT_TRUE(sh(c.make, out)) << out;
    const Verdict v = verify(ctx, "data.bin", c.file);
    if (!c.attached) {
      ASSERT_TRUE(v.rc == 0 || v.rc == 10) << v.rc << ctxtest::reportOf(ctx);
      EXPECT_EQ(1, v.count);
      EXPECT_GE(v.status, 3);
      continue;
    }
    EXPECT_EQ(113, v.rc);
    EXPECT_EQ(-1, v.status);
    const std::string entry = "<E><E>Błąd podczas weryfikacji podpisu: Podpis odłączony zawiera dane</E>";
    EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find(entry)) << ctxtest::reportOf(ctx);
    const Bytes data = suitetest::readFile(path("data.bin"));
    const Bytes sig = suitetest::readFile(path(c.file));
    MsgInfo* info = nullptr;
    EXPECT_EQ(113, mrvVerifyDetachedSignatureMem(ctx, data.data(), static_cast<long>(data.size()), sig.data(),
                                                 static_cast<long>(sig.size()), &info));
    EXPECT_EQ(nullptr, info);
  }
}

// Peak and current resident set of this process, in bytes (-1 unknown).
long long statusBytes(const char* field)
{
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr)
    return -1;
  char line[256];
  long long kb = -1;
  const std::size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, n) == 0 && line[n] == ':')
      kb = std::atoll(line + n + 1);
  }
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

// A large attached signature (64 MiB of content in segments of indefinite
// length, as openssl streams it) is answered without its content growing
// the process: the peak resident set rises by less than the content's size
// (reading it whole took about seven times that).
TEST_F(Detached, LargeAttachedSignatureStaysBounded)
{
  MRVctx* ctx = keyFile();
  ASSERT_NE(nullptr, ctx);
  constexpr long long kContent = 64LL << 20;
  std::string out;
  ASSERT_TRUE(sh("head -c " + std::to_string(kContent) + " /dev/urandom > big.bin && openssl cms -sign -binary "
                 "-nodetach -stream -in big.bin -signer " + materialFile("enc.pem") + " -inkey " +
                     materialFile("enc.key") + " -outform DER -out big.p7s",
                 out))
      << out;
  // The peak is reset to the current resident set, so the one below is
  // this call's own.
  std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
  ASSERT_NE(nullptr, clear) << "cannot reset the peak resident set";
  ASSERT_GE(std::fputs("5", clear), 0);
  ASSERT_EQ(0, std::fclose(clear));
  const long long before = statusBytes("VmRSS");
  ASSERT_GT(before, 0);
  const Verdict v = verify(ctx, "big.bin", "big.p7s");
  const long long peak = statusBytes("VmHWM");
  EXPECT_EQ(113, v.rc);
  EXPECT_NE(std::string::npos, ctxtest::reportOf(ctx).find("Podpis odłączony zawiera dane"));
  EXPECT_LT(peak - before, kContent) << "peak " << peak << ", before " << before;
}

const std::string kStampTool = std::string("/usr/bin/python3 ") + SUITE_TESTDATA_DIR + "/smime/countersig.py";

// Time-stamps from `openssl ts -reply` behind the HTTP double.
class DetachedStamp : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tstest::TsaWorld::get().ready) << "making the authority failed";
    net = tstest::TsaWorld::get().context();
    net->ctx.authDone = 1;
    net->ctx.funAvailable = 0x7;
    std::string log;
    ASSERT_TRUE(sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj /CN=grace -days 3 -out c.pem && "
                   "head -c 2000 /dev/urandom > c.bin && openssl cms -sign -binary -in c.bin -signer c.pem -inkey "
                   "k.pem -outform DER -out one.p7",
                   log))
        << log;
  }
  bool sh(const std::string& cmd, std::string& out) { return suitetest::run(scratch, cmd, out); }

  std::unique_ptr<nettest::NetContext> net;
  suitetest::ScratchDir scratch;
};

// The signer's token passes openssl ts over its signature value, and the
// stamped signature still verifies with its content.
TEST_F(DetachedStamp, TokenPassesOpenssl)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  const int rc = mrvTimeStampDetachedSignatureFile(&net->ctx, nullptr, scratch.file("one.p7").c_str(),
                                                   scratch.file("st.p7").c_str());
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(&net->ctx);
  std::string log;
  ASSERT_TRUE(sh("rm -rf cut && mkdir cut && " + kStampTool + " stamps st.p7 cut", log)) << log;
  EXPECT_NE(std::string::npos, log.find("stamps=1")) << log;
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  std::string verify;
  EXPECT_TRUE(sh("for t in cut/*.tst*; do openssl ts -verify -token_in -in $t -data ${t%.tst*}.sig -CAfile " +
                     w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " || exit 1; done",
                 verify))
      << verify;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in st.p7 -content c.bin -noverify -out /dev/null", log))
      << log;
}

// A detached signature in a PKCS7 text envelope is stamped and comes back in
// that envelope.
TEST_F(DetachedStamp, ArmouredSignatureStampedInItsArmour)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  std::string log;
  ASSERT_TRUE(sh("openssl pkcs7 -inform DER -in one.p7 -outform PEM -out one.pem", log)) << log;
  const int rc = mrvTimeStampDetachedSignatureFile(&net->ctx, nullptr, scratch.file("one.pem").c_str(),
                                                   scratch.file("st.pem").c_str());
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(&net->ctx);
  ASSERT_TRUE(sh("test \"$(head -n 1 st.pem | tr -d '\\r')\" = '-----BEGIN PKCS7-----' && "
                 "openssl pkcs7 -inform PEM -in st.pem -outform DER -out st.p7",
                 log))
      << log;
  ASSERT_TRUE(sh("rm -rf cut && mkdir cut && " + kStampTool + " stamps st.p7 cut", log)) << log;
  EXPECT_NE(std::string::npos, log.find("stamps=1")) << log;
  EXPECT_TRUE(sh("openssl cms -verify -binary -inform PEM -in st.pem -content c.bin -noverify -out /dev/null", log))
      << log;
}

// Time-stamping whole messages: a signed CMS message in DER and in Base64
// (which comes back in Base64 lines), and an S/MIME message; encrypted CMS
// is refused.
TEST_F(DetachedStamp, MessagesAreStamped)
{
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  // A signed CMS message needs the configuration loaded.
  net->ctx.initDone = 1;
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -binary -nodetach -in c.bin -signer c.pem -inkey k.pem -outform DER -out att.p7 "
                 "&& base64 -w 64 att.p7 > att.b64 && openssl smime -sign -in c.bin -signer c.pem -inkey k.pem "
                 "-out m.eml && openssl cms -encrypt -binary -in c.bin -outform DER -out env.p7 c.pem",
                 log))
      << log;
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  ASSERT_TRUE(sh("openssl cms -cmsout -inform DER -in att.p7 -outform PEM -out att.pem", log)) << log;
  for (const char* name : {"att.p7", "att.b64", "att.pem", "m.eml"}) {
    SCOPED_TRACE(name);
    const int rc = mrvTimeStampMessageFile(&net->ctx, nullptr, scratch.file(name).c_str(),
                                           scratch.file("out").c_str());
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(&net->ctx);
    const std::string n(name);
    std::string prep = "cp out st.der";
    if (n == "att.b64")
      prep = "tr -d '\\r' < out > out.txt && test \"$(head -c 1 out.txt)\" = M && "
             "awk 'length > 64 {exit 1}' out.txt && base64 -d out.txt > st.der";
    else if (n == "att.pem")
      // The envelope read is the envelope written.
      prep = "test \"$(head -n 1 out | tr -d '\\r')\" = '-----BEGIN CMS-----' && "
             "openssl cms -cmsout -inform PEM -in out -outform DER -out st.der";
    else if (n == "m.eml")
      prep = "openssl smime -verify -noverify -in out -out /dev/null && openssl smime -pk7out -in out -outform DER "
             "-out st.der";
    ASSERT_TRUE(sh(prep, log)) << log;
    ASSERT_TRUE(sh("rm -rf cut && mkdir cut && " + kStampTool + " stamps st.der cut", log)) << log;
    EXPECT_NE(std::string::npos, log.find("stamps=1")) << log;
    std::string verify;
    EXPECT_TRUE(sh("for t in cut/*.tst*; do openssl ts -verify -token_in -in $t -data ${t%.tst*}.sig -CAfile " +
                       w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " || exit 1; done",
                   verify))
        << verify;
  }
  EXPECT_EQ(89, mrvTimeStampMessageFile(&net->ctx, nullptr, scratch.file("env.p7").c_str(),
                                        scratch.file("out2").c_str()));
  EXPECT_FALSE(sh("test -e out2", log));
}

// Without a time-stamp server the call fails and leaves no output file.
TEST_F(DetachedStamp, NoServerLeavesNoOutput)
{
  const int rc = mrvTimeStampDetachedSignatureFile(&net->ctx, nullptr, scratch.file("one.p7").c_str(),
                                                   scratch.file("st.p7").c_str());
  EXPECT_EQ(125, rc);
  std::string log;
  EXPECT_FALSE(sh("test -e st.p7", log));
}

// A separate time-stamp context gives the tokens whatever the signing
// context's network settings: without servers of its own, or offline with
// the authority among its servers, the signing context gets a token from the
// authority of the time-stamp context, and openssl ts accepts it. Without the
// time-stamp context the same signing context answers 125.
TEST_F(DetachedStamp, SeparateTimeStampContextGivesTheToken)
{
  const tstest::TsaWorld& w = tstest::TsaWorld::get();
  const struct Case {
    const char* name;
    bool signerHasServer;
    bool signerOffline;
  } cases[] = {
      {"signer without time-stamp servers", false, false},
      {"signer offline", true, true},
  };
  std::unique_ptr<nettest::NetContext> tsa = w.context();
  tsa->addServer("tsa", SU_DAT, w.url("/tsa"));
  const Bytes sig = suitetest::readFile(scratch.file("one.p7"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<nettest::NetContext> signer = w.context();
    signer->ctx.authDone = 1;
    signer->ctx.funAvailable = 0x7;
    if (c.signerHasServer)
      signer->addServer("tsa", SU_DAT, w.url("/tsa"));
    if (c.signerOffline)
      signer->ctx.cfgManager.setIntOpt(18, 1, true);
    const int before = w.http->count("/tsa");

    void* out = nullptr;
    long outLen = 0;
    EXPECT_EQ(125, mrvTimeStampDetachedSignatureMem(&signer->ctx, nullptr, sig.data(), static_cast<long>(sig.size()),
                                                    &out, &outLen));
    EXPECT_EQ(before, w.http->count("/tsa")) << "the signing context asked a server";

    const int rc = mrvTimeStampDetachedSignatureMem(&signer->ctx, &tsa->ctx, sig.data(),
                                                    static_cast<long>(sig.size()), &out, &outLen);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(&signer->ctx);
    ASSERT_NE(nullptr, out);
    suitetest::writeFile(scratch.file("st.p7"), msgctxtest::take(out, outLen));
    EXPECT_EQ(before + 1, w.http->count("/tsa"));
    std::string log;
    ASSERT_TRUE(sh("rm -rf cut && mkdir cut && " + kStampTool + " stamps st.p7 cut", log)) << log;
    EXPECT_NE(std::string::npos, log.find("stamps=1")) << log;
    std::string verify;
    EXPECT_TRUE(sh("for t in cut/*.tst*; do openssl ts -verify -token_in -in $t -data ${t%.tst*}.sig -CAfile " +
                       w.file("root.pem") + " -untrusted " + w.file("tsa.pem") + " || exit 1; done",
                   verify))
        << verify;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in st.p7 -content c.bin -noverify -out /dev/null", log))
        << log;
  }
}

// The token of a stamped message read back from its verification result: the
// generation time is the one openssl prints, a fresh verification marks the
// token verified with a verdict; the getters of a token no verifier has seen
// give 122 and 123; the profile's time-stamp servers are counted.
TEST_F(DetachedStamp, TokensReadBackAndVerify)
{
  unsigned long servers = 99;
  ASSERT_EQ(0, mrvGetTimeStampServersCount(&net->ctx, &servers));
  EXPECT_EQ(0u, servers);
  net->addServer("tsa", SU_DAT, tstest::TsaWorld::get().url("/tsa"));
  ASSERT_EQ(0, mrvGetTimeStampServersCount(&net->ctx, &servers));
  EXPECT_EQ(1u, servers);
  EXPECT_EQ(20, mrvGetTimeStampServersCount(&net->ctx, nullptr));

  net->ctx.initDone = 1;
  std::string log;
  // A CAdES signer (signing-certificate attribute), so that the stamped
  // signature is read as a T form with its token.
  ASSERT_TRUE(sh("openssl cms -sign -cades -binary -nodetach -in c.bin -signer c.pem -inkey k.pem -outform DER "
                 "-out att.p7",
                 log))
      << log;
  int rc = mrvTimeStampMessageFile(&net->ctx, nullptr, scratch.file("att.p7").c_str(), scratch.file("st.p7").c_str());
  ASSERT_TRUE(rc == 0 || rc == 10) << rc << ctxtest::reportOf(&net->ctx);
  ASSERT_TRUE(sh("rm -rf cut && mkdir cut && " + kStampTool + " stamps st.p7 cut", log)) << log;
  ASSERT_TRUE(sh("for t in cut/*.tst*; do openssl ts -reply -token_in -in $t -text 2>/dev/null | sed -n 's/^Time stamp: //p'; "
                 "done",
                 log))
      << log;
  const std::string opensslTime = log.substr(0, log.find('\n'));

  // Verification stores what it fetched: the context gets a database in
  // memory.
  net->ctx.profile->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("w pamieci"));
  net->ctx.dbManager.init(&net->ctx);
  if (net->ctx.dbManager.isDbCreated() != 0) {
    ASSERT_EQ(1, net->ctx.dbManager.createDb());
  }
  // The signer and the authority's root are trusted.
  ASSERT_TRUE(sh("openssl x509 -in c.pem -outform DER -out c.der && openssl x509 -in " +
                     tstest::TsaWorld::get().file("root.pem") + " -outform DER -out root.der",
                 log))
      << log;
  for (const char* der : {"c.der", "root.der"}) {
    const Bytes b = suitetest::readFile(scratch.file(der));
    auto root = std::make_shared<SignedCertificate>();
    ASSERT_GT(root->readFromBuff(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()), 0), 0);
    net->ctx.keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
  }
  MsgInfo* info = nullptr;
  rc = mrvUnprotectMessageFile(&net->ctx, scratch.file("st.p7").c_str(), scratch.file("plain").c_str(), &info);
  ASSERT_LE(rc, 10) << ctxtest::reportOf(&net->ctx);
  ASSERT_NE(nullptr, info);
  SigInfo* signer = MsgInfo::GetAt(info->GetHeadPosition());
  ASSERT_NE(nullptr, signer);
  TimeStampToken* token = nullptr;
  ASSERT_EQ(0, mrvGetSignatureTimeStamp(signer, 0, &token));
  ASSERT_NE(nullptr, token);

  long y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
  ASSERT_EQ(0, mrvTimeStampTime(token, &y, &mo, &d, &h, &mi, &se));
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  ASSERT_TRUE(mo >= 1 && mo <= 12) << mo;
  char ours[64];
  std::snprintf(ours, sizeof ours, "%s %2ld %02ld:%02ld:%02ld %ld GMT", kMonths[mo - 1], d, h, mi, se, y);
  EXPECT_EQ(opensslTime, ours);

  token->verified = false;
  token->status = 0;
  rc = mrvVerifyTimeStamp(&net->ctx, token);
  EXPECT_LE(rc, 10) << ctxtest::reportOf(&net->ctx);
  long verified = 0, status = 0, qual = -1, reason = -1;
  ASSERT_EQ(0, mrvTimeStampStatus(token, &verified, &status, &qual, &reason));
  EXPECT_EQ(1, verified);
  EXPECT_GE(status, 1);
  EXPECT_LE(status, 4);
  EXPECT_EQ(0, qual);
  EXPECT_EQ(20, mrvTimeStampStatus(token, nullptr, &status, &qual, &reason));
  EXPECT_EQ(20, mrvVerifyTimeStamp(&net->ctx, nullptr));
  EXPECT_EQ(0, mrvDeleteObject(info));

  TimeStampToken fresh;
  SignedCertificate* crt = nullptr;
  DistinguishedName* dn = nullptr;
  EXPECT_EQ(122, mrvGetTimeStampCertificate(&fresh, &crt));
  EXPECT_EQ(123, mrvGetTimeStampIssuerDN(&fresh, &dn));
  EXPECT_EQ(123, mrvGetTimeStampSubjectDN(&fresh, &dn));
  EXPECT_EQ(20, mrvGetTimeStampCertificate(nullptr, &crt));
  ASSERT_EQ(0, mrvTimeStampStatus(&fresh, &verified, &status, &qual, &reason));
  EXPECT_EQ(0, verified);
}

}  // namespace
