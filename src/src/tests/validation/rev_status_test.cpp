// The status of a certificate from CRL and OCSP evidence: validity first, the
// CRL entry and its reason (revoked, hold with and without an instruction),
// revocation after the signing time, freshness with and without a timemark,
// the CA exemption, OCSP against CRL by thisUpdate, the caller's CRL and the
// evidence handed back. The CRL verdicts agree with `openssl verify -crl_check`.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/src/validation/ocspcheck.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/api/core/mrvctx.h"

namespace {

using revtest::pki;

// Midnight at the start of the given day, so that a test can name a date and leave the time of day
// out.
ASNgenTime at(int y, int mo, int d)
{
  X509time x;
  x.build(y, mo, d, 0, 0, 0, 0, true);
  return ASNgenTime(x);
}

// Gives each test its own context, so CRLs inserted by one test never reach another. The
// table-driven tests go further and make a new context for each row.
class RevStatus : public ::testing::Test {
protected:
  RevocationManager& rev() { return ctx.revManager; }
  void list(const std::vector<std::string>& crls)
  {
    // release() gives the CRL away, so the test may neither free nor use it after this call. A
    // test that needs the same CRL for comparison has to fetch its own object with crlOf().
    for (const std::string& n : crls)
      EXPECT_EQ(rev().insertNonVer(pki().crlOf(n).release()), 1) << n;
  }
  std::unique_ptr<BasicOCSPResponse> basic(const std::string& name)
  {
    std::unique_ptr<BasicOCSPResponse> b(new BasicOCSPResponse());
    EXPECT_TRUE(rev().correctBasicResponseFromOcspResponse(*pki().ocspOf(name), *b)) << name;
    return b;
  }

  // Must stay declared before ctx: members are initialised in declaration order, and ctx is a
  // reference into env.
  revtest::Context env;
  MRVctx& ctx = env.ctx;
};

TEST_F(RevStatus, VerdictsFromTheCrl)
{
  // One CRL serves all the rows. The first four certificates are within their validity period and
  // are looked up in it; the last two are not, so the lookup must be skipped and leave no evidence
  // behind.
  list({"ca"});
  struct Case {
    const char* cert;
    std::uint32_t status;
    int check;
    std::uint32_t reason;
  };
  // Reason 6 is certificateHold and leads to two verdicts: "held" comes out suspended,
  // "callissuer" revoked, and both keep 6 as the reason. Reason 0 stands for a certificate without
  // a revocation entry as well as for one that was not checked.
  const Case cases[] = {
      {"good", CRT_STATUS_VALID, REV_OK, 0},
      {"revoked", CRT_STATUS_REVOKED, REV_OK, 1},
      {"held", CRT_STATUS_SUSPENDED, REV_OK, 6},
      {"callissuer", CRT_STATUS_REVOKED, REV_OK, 6},
      {"expired", CRT_STATUS_EXPIRED, REV_NOT_CHECKED, 0},
      {"future", CRT_STATUS_NOT_YET_VALID, REV_NOT_CHECKED, 0},
  };
  // A separate object with the contents of the inserted CRL. The evidence is compared with it
  // through compareCRL, since the two can never share an address.
  const std::unique_ptr<SignedCertRevList> caCrl = pki().crlOf("ca");
  for (const Case& k : cases) {
    SCOPED_TRACE(k.cert);
    CertificateItem item(*pki().cert(k.cert));
    SignedCertRevList* used = nullptr;
    CRLOrOCSPwithChosenSingleResponse evidence;
    // The return value is 0 for a revoked or expired certificate too: it reports that the call
    // worked, while the verdict is in the fields of item.
    EXPECT_EQ(rev().getCrtStatus(item, nullptr, nullptr, false, nullptr, nullptr, &used, true, &evidence), 0);
    EXPECT_EQ(item.certStatus, k.status);
    EXPECT_EQ(item.revocationCheck, k.check);
    EXPECT_EQ(item.revocationReason, k.reason);
    if (k.check == REV_OK) {
      EXPECT_EQ(item.evidenceKind, 1);
      // Compared by address: `used` points at the manager's own list entry, so the caller must not
      // free it.
      EXPECT_EQ(used, rev().getNonVerifiedCrls().front());
      ASSERT_TRUE(evidence.crl);
      EXPECT_TRUE(RevocationManager::compareCRL(evidence.crl.get(), caCrl.get()));
      EXPECT_TRUE(item.evidenceTime == caCrl->tbsCertList.thisUpdate);
      EXPECT_EQ(item.fetchNewerCrl, false);
      // openssl agrees on valid and not valid.
      std::string out;
      // openssl only says valid or not valid, so the suspended and the revoked rows both count as
      // a failed verification here. The exact status is checked by the expectations above.
      const bool ok = suitetest::run(pki().dir,
                                     "openssl verify -crl_check -CRLfile ca.crl.pem -CAfile chain.pem " +
                                         std::string(k.cert) + ".pem",
                                     out);
      EXPECT_EQ(ok, k.status == CRT_STATUS_VALID) << out;
    } else {
      // An expired or not yet valid certificate ends the check before any evidence is chosen: the
      // out pointer stays null and the kind stays 0.
      EXPECT_EQ(used, nullptr);
      EXPECT_EQ(item.evidenceKind, 0);
    }
  }
}

TEST_F(RevStatus, RevocationAfterTheSigningTimeLeavesTheCertificateValid)
{
  list({"ca"});
  CertificateItem item(*pki().cert("revoked"));
  // Has to lie before the revocation date that the CRL gives for this certificate. The same
  // certificate and CRL without a signing time give CRT_STATUS_REVOKED in the test above.
  const ASNgenTime signedAt = at(2026, 1, 1);
  EXPECT_EQ(rev().getCrtStatus(item, &signedAt, nullptr, false, nullptr, nullptr, nullptr, true), 0);
  EXPECT_EQ(item.certStatus, CRT_STATUS_VALID);
  EXPECT_EQ(item.revocationCheck, REV_OK);  // the CRL is newer than the timemark
  // The verdict alone would hide the revocation, so the report must still mention it: a note that
  // the revocation date is later than the signing date, and the revocation date itself.
  const std::string report = revtest::reportOf(ctx);
  EXPECT_NE(report.find("data unieważnienia jest późniejsza od daty złożenia podpisu"), std::string::npos);
  EXPECT_NE(report.find("DataUniewaznieniaUTC"), std::string::npos);
}

TEST_F(RevStatus, FreshnessOfTheEvidence)
{
  struct Case {
    const char* label;
    const char* cert;
    std::vector<std::string> crls;
    // Optional change to the context before the check; a row with nullptr gives an empty function,
    // which the loop skips.
    std::function<void(MRVctx&)> setup;
    // A pointer, so that nullptr can mean that there is no timemark.
    const ASNgenTime* timemark;
    bool requireLater;
    int check;
    bool fetch;
  };
  static const ASNgenTime mid2026 = at(2026, 6, 1);
  auto caExempt = [](MRVctx& c) { c.cfgManager.setIntOpt(27, 0, true); };
  // The ca_2020 CRL shows the effect of a timemark: without one it is only expired, with one of 1
  // June 2026 it is also too old. The last two rows differ only in setup: setting option 27 to 0
  // turns REV_EVIDENCE_TOO_OLD into REV_OK for the CA certificate.
  const Case cases[] = {
      {"no evidence", "good", {}, nullptr, nullptr, false, REV_NO_EVIDENCE, true},
      {"current CRL", "good", {"ca"}, nullptr, nullptr, false, REV_OK, false},
      {"expired CRL", "good", {"ca_2020"}, nullptr, nullptr, false, REV_EVIDENCE_EXPIRED, true},
      {"later evidence required, CRL", "good", {"ca"}, nullptr, nullptr, true, REV_EVIDENCE_TOO_OLD, false},
      {"timemark after an expired CRL", "good", {"ca_2020"}, nullptr, &mid2026, false,
       REV_EVIDENCE_TOO_OLD_AND_EXPIRED, true},
      {"timemark before the CRL", "good", {"ca"}, nullptr, &mid2026, false, REV_OK, false},
      {"CA, later evidence required", "ca", {"root"}, nullptr, nullptr, true, REV_EVIDENCE_TOO_OLD, false},
      {"CA exempt", "ca", {"root"}, caExempt, nullptr, true, REV_OK, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // A new context for each row; otherwise the CRLs and the changed option of one row would
    // decide the result of the next.
    revtest::Context cenv;
    MRVctx& c = cenv.ctx;
    for (const std::string& n : k.crls)
      c.revManager.insertNonVer(pki().crlOf(n).release());
    if (k.setup)
      k.setup(c);
    CertificateItem item(*pki().cert(k.cert));
    EXPECT_EQ(c.revManager.getCrtStatus(item, k.timemark, nullptr, k.requireLater, nullptr, nullptr, nullptr, true),
              0);
    // Holds for every row: poor or absent evidence shows in revocationCheck and fetchNewerCrl and
    // does not change the status of the certificate.
    EXPECT_EQ(item.certStatus, CRT_STATUS_VALID);
    EXPECT_EQ(item.revocationCheck, k.check);
    EXPECT_EQ(item.fetchNewerCrl, k.fetch);
  }
}

// Freshness at the verification time of a CRL (issued now, next update in 30
// days) and an OCSP answer (produced now, next update in a day), judged at a
// current time and a timemark some days away: evidence past its next update
// is expired, with or without a timemark and also when it predates the
// signing time (the combined verdict); evidence older than the signing time
// but otherwise current is only too old.
TEST_F(RevStatus, ExpiryAndAgeOfCrlAndOcspAtTheVerificationTime)
{
  struct Case {
    const char* label;
    const char* ocsp;  // the OCSP answer, else the CRL
    int nowInDays;
    // A pointer because 0 days is a real timemark here and must differ from having none.
    const int* markInDays;
    bool requireLater;
    int check;
    bool fetch;
  };
  // Offsets in days, chosen around the two lifetimes. 3 is past the one day of the OCSP answer but
  // within the 30 days of the CRL; 45 is past both.
  static const int before = -1, justAfter = 0, soon = 3, late = 45;
  // With a timemark, the evidence is judged at the mark and not at the current time: a CRL looked
  // at 40 days on is expired, yet with a mark of -1 day it gives REV_OK and asks for no newer one.
  // Evidence that is only too old asks for a newer CRL when a timemark made it so, and does not
  // when requireLater did.
  const Case cases[] = {
      {"CRL current", nullptr, 0, nullptr, false, REV_OK, false},
      {"CRL expired", nullptr, 40, nullptr, false, REV_EVIDENCE_EXPIRED, true},
      {"CRL before the signing time", nullptr, 0, nullptr, true, REV_EVIDENCE_TOO_OLD, false},
      {"CRL expired and before the signing time", nullptr, 40, nullptr, true, REV_EVIDENCE_TOO_OLD_AND_EXPIRED,
       true},
      {"CRL after the timemark", nullptr, 0, &before, false, REV_OK, false},
      {"CRL after the timemark, expired now", nullptr, 40, &before, false, REV_OK, false},
      {"CRL before the timemark", nullptr, 0, &soon, false, REV_EVIDENCE_TOO_OLD, true},
      {"CRL just before the timemark", nullptr, 0, &justAfter, false, REV_EVIDENCE_TOO_OLD, true},
      {"CRL before the timemark and expired at it", nullptr, 0, &late, false, REV_EVIDENCE_TOO_OLD_AND_EXPIRED,
       true},
      {"OCSP current", "by_ca", 0, nullptr, false, REV_OK, false},
      {"OCSP expired", "by_ca", 3, nullptr, false, REV_EVIDENCE_EXPIRED, true},
      {"OCSP before the signing time", "by_ca", 0, nullptr, true, REV_EVIDENCE_TOO_OLD, false},
      {"OCSP expired and before the signing time", "by_ca", 3, nullptr, true, REV_EVIDENCE_TOO_OLD_AND_EXPIRED,
       true},
      {"OCSP after the timemark", "by_ca", 0, &before, false, REV_OK, false},
      {"OCSP after the timemark, expired now", "by_ca", 3, &before, false, REV_OK, false},
      {"OCSP before the timemark", "by_ca", 0, &justAfter, false, REV_EVIDENCE_TOO_OLD, true},
      {"OCSP before the timemark and expired at it", "by_ca", 0, &soon, false, REV_EVIDENCE_TOO_OLD_AND_EXPIRED,
       true},
  };
  const std::shared_ptr<SignedCertificate> ca = pki().cert("ca");
  auto inDays = [](int days) {
    X509time x;
    // The extra 60 seconds put day 0 just after the evidence issued for this run; without them
    // "just before the timemark" could fall on the same second. An offset of -1 gives 86340
    // seconds ago, still well before the evidence.
    x.build(static_cast<long>(std::time(nullptr) + days * 86400L + 60), true);
    return ASNgenTime(x);
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    revtest::Context cenv;
    MRVctx& c = cenv.ctx;
    std::unique_ptr<BasicOCSPResponse> r;
    // Each row has one kind of evidence only. For a CRL row r stays null, and the null pointer is
    // what getCrtStatus receives as the OCSP answer.
    if (k.ocsp != nullptr) {
      r.reset(new BasicOCSPResponse());
      ASSERT_TRUE(c.revManager.correctBasicResponseFromOcspResponse(*pki().ocspOf(k.ocsp), *r));
    } else {
      c.revManager.insertNonVer(pki().crlOf("ca").release());
    }
    const ASNgenTime now = inDays(k.nowInDays);
    ASNgenTime mark;
    if (k.markInDays != nullptr)
      mark = inDays(*k.markInDays);
    CertificateItem item(*pki().cert("good"));
    EXPECT_EQ(c.revManager.getCrtStatus(item, k.markInDays != nullptr ? &mark : nullptr, &now, k.requireLater,
                                        r.get(), ca.get(), nullptr, true),
              0);
    EXPECT_EQ(item.certStatus, CRT_STATUS_VALID);
    // Kind 2 is OCSP and kind 1 a CRL.
    EXPECT_EQ(item.evidenceKind, k.ocsp != nullptr ? 2 : 1);
    EXPECT_EQ(item.revocationCheck, k.check);
    EXPECT_EQ(item.fetchNewerCrl, k.fetch);
  }
}

TEST_F(RevStatus, OcspAgainstCrl)
{
  const std::shared_ptr<SignedCertificate> ca = pki().cert("ca");
  struct Case {
    const char* label;
    const char* cert;
    const char* ocsp;
    std::vector<std::string> crls;
    std::int64_t kind;
    std::uint32_t status;
    // Text that the report must contain; nullptr means that the report is not looked at.
    const char* warning;
  };
  // An answer for another certificate is passed over with a warning, and the CRL decides instead,
  // hence kind 1 in the last row. The ca_2025 CRL is past its next update, but that does not
  // matter here, as revocationCheck is not compared in this test.
  const Case cases[] = {
      {"OCSP newer than the CRL", "good", "delegated", {"ca_2025"}, 2, CRT_STATUS_VALID, nullptr},
      {"OCSP alone", "good", "by_ca", {}, 2, CRT_STATUS_VALID, nullptr},
      {"OCSP says revoked", "revoked", "delegated_revoked", {}, 2, CRT_STATUS_REVOKED, nullptr},
      {"OCSP for another certificate", "good", "other_certid", {"ca_2025"}, 1, CRT_STATUS_VALID,
       "Odpowiedź OCSP nie odpowiada certyfikatowi!"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    revtest::Context cenv;
    MRVctx& c = cenv.ctx;
    for (const std::string& n : k.crls)
      c.revManager.insertNonVer(pki().crlOf(n).release());
    std::unique_ptr<BasicOCSPResponse> r(new BasicOCSPResponse());
    ASSERT_TRUE(c.revManager.correctBasicResponseFromOcspResponse(*pki().ocspOf(k.ocsp), *r));
    CertificateItem item(*pki().cert(k.cert));
    CRLOrOCSPwithChosenSingleResponse evidence;
    EXPECT_EQ(c.revManager.getCrtStatus(item, nullptr, nullptr, false, r.get(), ca.get(), nullptr, true, &evidence),
              0);
    EXPECT_EQ(item.evidenceKind, k.kind);
    EXPECT_EQ(item.certStatus, k.status);
    if (k.kind == 2) {
      EXPECT_TRUE(evidence.ocspResponse);
      EXPECT_FALSE(evidence.crl);
      ASSERT_NE(evidence.singleResponse, nullptr);
      // Compared by address: the chosen single response is the entry inside r and not a copy, so r
      // has to live as long as the evidence is used.
      EXPECT_EQ(evidence.singleResponse, r->tbsResponseData.responses.GetAt(r->tbsResponseData.responses.GetHeadPosition()));
      EXPECT_TRUE(item.evidenceTime == revmgr::utcTimeOf(evidence.singleResponse->thisUpdate));
    }
    if (k.status == CRT_STATUS_REVOKED) {
      EXPECT_EQ(item.revocationReason, 1u);
    }
    if (k.warning != nullptr) {
      EXPECT_NE(revtest::reportOf(c).find(k.warning), std::string::npos);
    }
  }
}

TEST_F(RevStatus, TheCallersCrlReplacesTheLists)
{
  // The list holds a current CRL that would give REV_OK. The expired result below therefore proves
  // that the CRL passed as an argument was used instead.
  list({"ca"});
  std::unique_ptr<SignedCertRevList> given = pki().crlOf("ca_2025");
  CertificateItem item(*pki().cert("good"));
  SignedCertRevList* used = nullptr;
  // given is passed with get(), so it stays owned by the test and can still be read afterwards.
  EXPECT_EQ(rev().getCrtStatus(item, nullptr, nullptr, false, nullptr, nullptr, &used, true, nullptr, given.get()), 0);
  // The certificate stands, on expired evidence that is not in the lists.
  EXPECT_EQ(item.certStatus, CRT_STATUS_VALID);
  EXPECT_EQ(item.revocationCheck, REV_EVIDENCE_EXPIRED);
  EXPECT_TRUE(item.evidenceTime == given->tbsCertList.thisUpdate);
  EXPECT_EQ(used, nullptr);
}

}  // namespace
