// The certificate check of the signature verifier over a representative set of
// NIST PKITS end entities: the trust anchor is the user's trusted CA, the other
// CA certificates sit in the verifier's temporary store, every CRL waits
// unverified in the revocation manager, the network is off and the times are
// fixed. Each row is the status and reason the check must give, so that a
// revoked, expired, badly signed or unchained certificate is told apart from
// one whose revocation status is merely unknown.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/api/messages/certinfo.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signatureverifier.h"
#include "src/src/tests/pkits/pkits_support.h"

using namespace pkits_test;

namespace {

class SigVerifyPkits : public ::testing::Test {
protected:
  static void SetUpTestSuite() { data.load(); }
  static void TearDownTestSuite() { data.clear(); }

  struct Outcome {
    int status = 0;
    int reason = 0;
    bool reachesAnchor = false;
  };

  // `fresh`: revocation data must be newer than the time of judgement, as in
  // the interface's certificate check; without it a current CRL suffices, as
  // in the peer check of a secure connection.
  static Outcome check(const std::string& ee, bool fresh)
  {
    Outcome o;
    MRVctx ctx;
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({data.anchor, KeyManager::KML_USER_LIST});
    for (SignedCertRevList* crl : data.newCrls())
      if (ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    SignatureVerifier v(&ctx);
    v.localPathOnly = true;
    v.ignoreRevocationTime = !fresh;
    for (const auto& c : data.cas)
      v.tmpStore.addIfNotPresent(c);
    CertInfo info;
    // No timemark: the certificate is judged as of the verification time.
    const ASNgenTime at(2020, 6, 1, 12, 0, 0, 0, 0);
    v.verifyCrtStatus(&info, data.certs.at(ee).get(), nullptr, &at);
    o.status = info.status;
    o.reason = info.reason;
    const int n = info.path.GetCount();
    o.reachesAnchor = n >= 3 && info.path.at(n - 1)->certificate.tbsCertificate.subject.toString(
                                    DistinguishedName::RFC2253_FLAGS) ==
                                    data.anchor->tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS);
    return o;
  }

  static inline PkitsData data;
};

TEST_F(SigVerifyPkits, EndEntitiesGetTheirStatusAndReason)
{
  ASSERT_NE(data.anchor, nullptr) << "PKITS data missing under " << kPkits;
  struct Case {
    const char* ee;
    bool fresh;
    int status;
    int reason;
  };
  // Unless a row asks for fresh data, a CRL current at the time of judgement
  // is evidence enough.
  const Case cases[] = {
      // Valid paths, also across a CA key rollover.
      {"ValidCertificatePathTest1EE", false, CertInfo::STATUS_POSITIVE, CertInfo::REASON_NONE},
      {"ValidBasicSelfIssuedOldWithNewTest1EE", false, CertInfo::STATUS_POSITIVE, CertInfo::REASON_NONE},
      {"ValidpathLenConstraintTest7EE", false, CertInfo::STATUS_POSITIVE, CertInfo::REASON_NONE},
      // Revoked: the end entity itself, or the CA above it.
      {"InvalidRevokedEETest3EE", false, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_REVOKED},
      {"InvalidRevokedCATest2EE", false, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_REVOKED},
      // Outside the validity period, the end entity's or the CA's.
      {"InvalidEEnotAfterDateTest6EE", false, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_VALIDITY},
      {"InvalidEEnotBeforeDateTest2EE", false, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_VALIDITY},
      {"InvalidCAnotAfterDateTest5EE", false, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_VALIDITY},
      // A signature that does not verify leaves no path.
      {"InvalidEESignatureTest3EE", false, CertInfo::STATUS_NOT_POSSIBLE, CertInfo::REASON_NO_PATH},
      {"InvalidCASignatureTest2EE", false, CertInfo::STATUS_NOT_POSSIBLE, CertInfo::REASON_NO_PATH},
      // No CRL of the end entity's issuer: the status stays unknown.
      {"InvalidMissingCRLTest1EE", false, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_NO_CRL},
      // Names that do not chain leave no path.
      {"InvalidNameChainingTest1EE", false, CertInfo::STATUS_NOT_POSSIBLE, CertInfo::REASON_NO_PATH},
      {"InvalidNameChainingOrderTest2EE", false, CertInfo::STATUS_NOT_POSSIBLE, CertInfo::REASON_NO_PATH},
      // Revocation data that has expired by the time of judgement.
      {"InvalidOldCRLnextUpdateTest11EE", false, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_CRL_OUTDATED},
      // Where the data must be fresh, CRLs issued before the time of judgement
      // leave a good path incomplete, but a revocation they show still counts.
      {"ValidCertificatePathTest1EE", true, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_CRL_TOO_OLD},
      {"InvalidRevokedEETest3EE", true, CertInfo::STATUS_NEGATIVE, CertInfo::REASON_REVOKED},
      {"InvalidMissingCRLTest1EE", true, CertInfo::STATUS_INCOMPLETE, CertInfo::REASON_NO_CRL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ee) + (c.fresh ? " (fresh data)" : ""));
    ASSERT_EQ(data.certs.count(c.ee), 1u);
    const Outcome o = check(c.ee, c.fresh);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(o.reason, c.reason);
    // Every outcome but a missing path is judged on a path up to the anchor.
    EXPECT_EQ(o.reachesAnchor, c.reason != CertInfo::REASON_NO_PATH);
  }
}

}  // namespace
