// The two times a context holds for its verifications: the verify time is the
// signatures' time mark (the signer's path is validated at it), the current
// time stands in for the clock. A signer whose certificate has expired since
// it signed is judged through them, on a message openssl signed.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi.h"
#include "src/api/messages/siginfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/protect/protectapi.h"
#include "src/api/tests/protect/protect_testutil.h"

namespace {

class VerifyTimes : public protecttest::TrustedBase {
protected:
  bool sh(const std::string& command, std::string& out) const { return suitetest::run(scratch, command, out); }
  std::string path(const std::string& name) const { return scratch.file(name); }

  // A certificate of the material's CA valid from 30 to 2 days ago, and a
  // message it signed. The context's CRL was issued today, after it expired.
  bool expiredSigner(std::string& log) const
  {
    const std::string ca = " -keyfile " + materialFile("ca.key") + " -cert " + materialFile("ca.crt");
    return sh("printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=idx.txt\\nnew_certs_dir=.\\nserial=serial\\n"
              "default_md=sha256\\npolicy=p\\nunique_subject=no\\nx509_extensions=x\\n[p]\\ncommonName=supplied\\n"
              "[x]\\nkeyUsage=digitalSignature,nonRepudiation\\n' > old.cnf && : > idx.txt && echo 1000 > serial && "
              "openssl req -new -newkey rsa:2048 -nodes -keyout old.key -subj /CN=olga -out old.csr 2>/dev/null && "
              "openssl ca -batch -notext -config old.cnf" + ca +
                  " -startdate $(date -u -d '-30 days' +%y%m%d%H%M%SZ) -enddate $(date -u -d '-2 days' "
                  "+%y%m%d%H%M%SZ) -in old.csr -out old.crt && "
                  "printf 'signed while valid' > c.bin && openssl cms -sign -binary -nodetach -in c.bin -signer "
                  "old.crt -inkey old.key -outform DER -out old.p7",
              log);
  }

  // A certificate of the material's CA valid from 30 days ago for 60 days
  // more, a message it signed now, and a CRL of the CA issued 20 days ago
  // that expired 10 days ago (stale.crl).
  bool signerAndStaleCrl(std::string& log) const
  {
    const std::string ca = " -keyfile " + materialFile("ca.key") + " -cert " + materialFile("ca.crt");
    return sh("printf '[ca]\\ndefault_ca=d\\n[d]\\ndatabase=idx2.txt\\nnew_certs_dir=.\\nserial=serial2\\n"
              "default_md=sha256\\npolicy=p\\nunique_subject=no\\nx509_extensions=x\\n[p]\\ncommonName=supplied\\n"
              "[x]\\nkeyUsage=digitalSignature,nonRepudiation\\n' > live.cnf && : > idx2.txt && echo 2000 > serial2 && "
              "openssl req -new -newkey rsa:2048 -nodes -keyout live.key -subj /CN=lena -out live.csr 2>/dev/null && "
              "openssl ca -batch -notext -config live.cnf" + ca +
                  " -startdate $(date -u -d '-30 days' +%y%m%d%H%M%SZ) -enddate $(date -u -d '+60 days' "
                  "+%y%m%d%H%M%SZ) -in live.csr -out live.crt && "
                  "openssl ca -config live.cnf -gencrl" + ca +
                  " -crl_lastupdate $(date -u -d '-20 days' +%y%m%d%H%M%SZ) -crl_nextupdate $(date -u -d "
                  "'-10 days' +%y%m%d%H%M%SZ) -out stale.pem && "
                  "openssl crl -in stale.pem -outform DER -out stale.crl && "
                  "printf 'signed today' > l.bin && openssl cms -sign -binary -nodetach -in l.bin -signer "
                  "live.crt -inkey live.key -outform DER -out live.p7",
              log);
  }
};

// A signer whose only CRL predates the signature: current, the verdict is
// incomplete for that alone (reason 11, which callers may accept once a later
// CRL comes); expired at the verification time, it is reason 10 with or
// without a time mark, whatever its age; the report names the finding, and
// says when the expired CRL is also older than the signature.
TEST_F(VerifyTimes, ExpiredCrlIsNeverExcusedAsOlderThanTheSignature)
{
  std::string log;
  ASSERT_TRUE(signerAndStaleCrl(log)) << log;
  struct Case {
    const char* name;
    const char* crl;
    bool verifyTime;
    long long reason;
    const char* text;
    bool both;  // expired and older than the signature
  };
  const Case cases[] = {
      {"current CRL", "fresh.crl", false, 11,
       "Lista CRL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu", false},
      {"current CRL, time mark now", "fresh.crl", true, 11,
       "Lista CRL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu", false},
      {"expired CRL", "stale.crl", false, 10, "Przeterminowana lista CRL lub odpowiedź OCSP", true},
      {"expired CRL, time mark now", "stale.crl", true, 10, "Przeterminowana lista CRL lub odpowiedź OCSP", true},
  };
  const std::string both = "Lista CRL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVctx* ctx = authenticated(fileProfile());
    ASSERT_NE(nullptr, ctx);
    ctx->cfgManager.setIntOpt(18, 1, true);
    const suitetest::Bytes ca = suitetest::readFile(materialFile("ca.der"));
    auto root = std::make_shared<SignedCertificate>();
    ASSERT_GT(root->readFromBuff(reinterpret_cast<const char*>(ca.data()), static_cast<long>(ca.size()), 0), 0);
    ctx->keyManager.certsWithDesc.push_back({root, KeyManager::KML_USER_LIST});
    const std::string crlFile = c.crl == std::string("stale.crl") ? path(c.crl) : materialFile(c.crl);
    const suitetest::Bytes der = suitetest::readFile(crlFile);
    auto* crl = new SignedCertRevList();
    ASSERT_GT(crl->readFromBuff(reinterpret_cast<const char*>(der.data()), static_cast<long>(der.size()), 0), 0);
    if (ctx->revManager.insertNonVer(crl) == 0)
      delete crl;
    if (c.verifyTime) {
      std::tm mark{};
      const std::time_t now = std::time(nullptr);
      gmtime_r(&now, &mark);
      ASSERT_EQ(0, mrvSetVerifyTime(ctx, mark.tm_year + 1900, mark.tm_mon + 1, mark.tm_mday, mark.tm_hour,
                                    mark.tm_min, mark.tm_sec));
    }
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, path("live.p7").c_str(), path("got.bin").c_str(), &info);
    ASSERT_LE(rc, 10) << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1, info->GetCount());
    long status = -1, qualified = -1, reason = -1;
    ASSERT_EQ(0, mrvSignatureStatus(MsgInfo::GetAt(info->FindIndex(0)), &status, &qualified, &reason));
    const std::string report = ctxtest::reportOf(ctx);
    EXPECT_EQ(3, status) << report;
    EXPECT_EQ(c.reason, reason) << report;
    EXPECT_NE(std::string::npos, report.find(c.text)) << report;
    EXPECT_EQ(c.both, report.find(both) != std::string::npos) << report;
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

// The verdicts on the expired signer: judged now (no verify time) its path
// holds a certificate outside its validity (2, reason 7); with a verify time
// inside the validity the path holds, but no CRL issued while the
// certificate was valid shows it unrevoked (3, reason 22).
TEST_F(VerifyTimes, ExpiredSignerIsJudgedAtTheVerifyTime)
{
  std::string log;
  ASSERT_TRUE(expiredSigner(log)) << log;
  std::tm mark{};
  const std::time_t tenDaysAgo = std::time(nullptr) - 10 * 86400L;
  gmtime_r(&tenDaysAgo, &mark);

  struct Case {
    const char* name;
    bool verifyTime;
    long long status;
    long long reason;
  };
  const Case cases[] = {
      {"judged now", false, 2, 7},
      {"time mark inside the validity", true, 3, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MRVctx* ctx = keyFile();
    ASSERT_NE(nullptr, ctx);
    if (c.verifyTime)
      ASSERT_EQ(0, mrvSetVerifyTime(ctx, mark.tm_year + 1900, mark.tm_mon + 1, mark.tm_mday, mark.tm_hour,
                                    mark.tm_min, mark.tm_sec));
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageFile(ctx, path("old.p7").c_str(), path("got.bin").c_str(), &info);
    ASSERT_LE(rc, 10) << ctxtest::reportOf(ctx);
    ASSERT_NE(nullptr, info);
    ASSERT_EQ(1, info->GetCount());
    SigInfo* sig = MsgInfo::GetAt(info->FindIndex(0));
    long status = -1, qualified = -1, reason = -1;
    ASSERT_EQ(0, mrvSignatureStatus(sig, &status, &qualified, &reason));
    EXPECT_EQ(c.status, status) << ctxtest::reportOf(ctx);
    EXPECT_EQ(c.reason, reason);
    const std::string report = ctxtest::reportOf(ctx);
    if (c.verifyTime)
      EXPECT_EQ(std::string::npos, report.find("<TimemarkUTC>brak</TimemarkUTC>")) << report;
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

}  // namespace
