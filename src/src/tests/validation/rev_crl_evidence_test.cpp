// CRL evidence made of more than one CRL, or of a CRL of another issuer, over
// the PKITS certificates and CRLs: indirect CRLs whose certificateIssuer
// entries move the following entries to another issuer, delta CRLs applied to
// their base (and a delta without one), and CRLs scoped to some reasons that
// count only together. The suite's own verdicts cannot tell "revoked" from
// "no usable evidence"; these rows check the end entity's status itself, and
// take single CRLs or certificates away to show what each one carries. The
// same rows run with the CRLs in the context's database instead of the
// revocation manager's list.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "crl.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/crldb.h"
#include "src/src/certstore/certstore.h"
#include "src/src/tests/pkits/pkits_support.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/src/validation/ltvitems.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"

using namespace pkits_test;

namespace {

struct Evidence {
  int certStatus;
  int revocationCheck;
};

class CrlEvidence : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    for (const std::string& n : filesOf(kPkits + "certs", ".crt")) {
      auto c = std::make_shared<SignedCertificate>();
      const std::vector<char> der = readAll(kPkits + "certs/" + n);
      if (c->readFromVector(der, 0) == static_cast<long>(der.size()))
        certs[n.substr(0, n.size() - 4)] = c;
    }
    for (const std::string& n : filesOf(kPkits + "crls", ".crl"))
      crls[n.substr(0, n.size() - 4)] = readAll(kPkits + "crls/" + n);
  }
  static void TearDownTestSuite()
  {
    certs.clear();
    crls.clear();
  }

  // Builds and verifies the path of the end entity at a fixed time, with the
  // network off and every PKITS CA certificate and CRL but those left out,
  // and gives the end entity's status. The CRLs wait in the revocation
  // manager's list; with `stored` those of the authorities under test (and of
  // the anchor) are in the context's database instead.
  static Evidence statusOf(const std::string& ee, const std::set<std::string>& leftOut, bool stored,
                          ItemsToArchive* archive = nullptr)
  {
    MRVctx ctx;
    revtest::MemoryDb db(ctx);
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({certs.at("TrustAnchorRootCertificate"), KeyManager::KML_USER_LIST});
    LCertificateStore store;
    for (const auto& c : certs)
      if (c.first != "TrustAnchorRootCertificate" && leftOut.count(c.first) == 0 &&
          c.first.compare(c.first.size() - 2, 2, "EE") != 0)
        store.addIfNotPresent(c.second);
    for (const auto& c : crls) {
      if (leftOut.count(c.first) != 0)
        continue;
      auto* crl = new SignedCertRevList();
      const bool read = crl->readFromVector(c.second, 0) > 0;
      bool toDb = false;
      for (const char* prefix : {"TrustAnchorRoot", "indirectCRL", "deltaCRL", "onlySomeReasons"})
        toDb = toDb || (stored && c.first.rfind(prefix, 0) == 0);
      if (read && toDb) {
        EXPECT_EQ(CRLdb(&ctx).insert(*crl), CE_OK) << c.first;
      }
      if (!read || toDb || ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    ctx.certManager.addTmpStore(&store);
    CertificatePath path;
    SignedCertificate cert(*certs.at(ee));
    EXPECT_EQ(ctx.certManager.findPath(path, cert, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0) << ee;
    Evidence out{-1, -1};
    if (path.GetCount() > 1) {
      const ASNgenTime now(2020, 6, 1, 12, 0, 0, 0, 0);
      // Not offline: an offline check keeps to the values at hand, not the database.
      ctx.certManager.verifyPath(path, nullptr, &now, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr, !stored,
                                 nullptr, &ctx.report, archive);
      out = {static_cast<int>(path.at(0)->certStatus), path.at(0)->revocationCheck};
    }
    ctx.certManager.removeTmpStore(&store);
    return out;
  }

  static inline std::map<std::string, std::shared_ptr<SignedCertificate>> certs;
  static inline std::map<std::string, std::vector<char>> crls;
};

TEST_F(CrlEvidence, StatusFromIndirectDeltaAndReasonScopedCrls)
{
  ASSERT_EQ(certs.count("TrustAnchorRootCertificate"), 1u) << "PKITS data missing under " << kPkits;
  struct Case {
    const char* label;
    const char* ee;
    std::set<std::string> leftOut;
    Evidence expected;
  };
  const Case cases[] = {
      // indirect CRLs
      {"entry with its own certificateIssuer revokes", "InvalidcRLIssuerTest31EE", {}, {CRT_STATUS_REVOKED, REV_OK}},
      {"entry after a certificateIssuer entry belongs to that issuer", "InvalidcRLIssuerTest32EE", {},
       {CRT_STATUS_REVOKED, REV_OK}},
      {"serial listed under another issuer", "ValidcRLIssuerTest33EE", {}, {CRT_STATUS_VALID, REV_OK}},
      {"certificateIssuer naming the CRL issuer again", "InvalidcRLIssuerTest34EE", {}, {CRT_STATUS_REVOKED, REV_OK}},
      {"serial listed for the CRL issuer's own certificates", "ValidIDPwithindirectCRLTest25EE", {},
       {CRT_STATUS_VALID, REV_OK}},
      {"cRLIssuer without an indirect CRL", "InvalidcRLIssuerTest27EE", {}, {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"indirect CRL whose signer has no certificate", "ValidcRLIssuerTest28EE", {"indirectCRLCA3cRLIssuerCert"},
       {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      // delta CRLs
      {"delta revokes what the base does not list", "InvaliddeltaCRLTest4EE", {}, {CRT_STATUS_REVOKED, REV_OK}},
      {"delta takes a hold of the base off", "ValiddeltaCRLTest5EE", {}, {CRT_STATUS_VALID, REV_OK}},
      {"delta turns a hold of the base into a revocation", "InvaliddeltaCRLTest6EE", {},
       {CRT_STATUS_REVOKED, REV_OK}},
      {"delta without its base", "ValiddeltaCRLTest2EE", {"deltaCRLCA1CRL"}, {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"delta without its base lists nothing either", "InvaliddeltaCRLTest4EE", {"deltaCRLCA1CRL"},
       {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"only CRL of the issuer is a delta", "InvaliddeltaCRLIndicatorNoBaseTest1EE", {},
       {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"delta built on a newer base than the expired one held", "InvaliddeltaCRLTest10EE", {},
       {CRT_STATUS_VALID, REV_EVIDENCE_EXPIRED}},
      // CRLs for some reasons
      {"two CRLs cover every reason", "ValidonlySomeReasonsTest18EE", {}, {CRT_STATUS_VALID, REV_OK}},
      {"compromise reasons only", "ValidonlySomeReasonsTest18EE", {"onlySomeReasonsCA3otherreasonsCRL"},
       {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"other reasons only", "ValidonlySomeReasonsTest18EE", {"onlySomeReasonsCA3compromiseCRL"},
       {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"two points with reasons each", "ValidonlySomeReasonsTest19EE", {}, {CRT_STATUS_VALID, REV_OK}},
      {"two CRLs that leave reasons out", "InvalidonlySomeReasonsTest17EE", {}, {CRT_STATUS_VALID, REV_NO_EVIDENCE}},
      {"hold on the CRL of the other reasons", "InvalidonlySomeReasonsTest16EE", {},
       {CRT_STATUS_SUSPENDED, REV_OK}},
      {"revoked on the second point's CRL", "InvalidonlySomeReasonsTest21EE", {}, {CRT_STATUS_REVOKED, REV_OK}},
  };
  for (const bool stored : {false, true})
    for (const Case& k : cases) {
      const Evidence got = statusOf(k.ee, k.leftOut, stored);
      const char* where = stored ? ", CRLs in the database" : ", CRLs in the list";
      EXPECT_EQ(got.certStatus, k.expected.certStatus) << k.label << " (" << k.ee << where << ")";
      EXPECT_EQ(got.revocationCheck, k.expected.revocationCheck) << k.label << " (" << k.ee << where << ")";
    }
}

TEST_F(CrlEvidence, ArchiveHoldsEveryCrlOfTheEvidence)
{
  ASSERT_EQ(certs.count("TrustAnchorRootCertificate"), 1u) << "PKITS data missing under " << kPkits;
  struct Case {
    const char* ee;
    std::vector<std::string> crls;
  };
  const Case cases[] = {
      {"ValiddeltaCRLTest2EE", {"deltaCRLCA1CRL", "deltaCRLCA1deltaCRL"}},
      {"ValidonlySomeReasonsTest18EE", {"onlySomeReasonsCA3compromiseCRL", "onlySomeReasonsCA3otherreasonsCRL"}},
      {"ValidcRLIssuerTest28EE", {"indirectCRLCA3cRLIssuerCRL"}},
  };
  for (const Case& k : cases) {
    ItemsToArchive archive;
    const Evidence got = statusOf(k.ee, {}, false, &archive);
    EXPECT_EQ(got.revocationCheck, REV_OK) << k.ee;
    for (const std::string& name : k.crls) {
      SignedCertRevList want;
      ASSERT_GT(want.readFromVector(crls.at(name), 0), 0) << name;
      bool held = false;
      for (const auto& v : archive.revocationValues.values)
        held = held || RevocationManager::compareCRL(v->m_crl.get(), &want);
      EXPECT_TRUE(held) << k.ee << ": " << name;
    }
  }
}

}  // namespace
