// Path building and verification over every end entity of the NIST PKITS
// suite: the trust anchor is the user's trusted CA, every other CA certificate
// sits in one in-memory store, every CRL waits unverified in the revocation
// manager, the network is off, only the evidence at hand is used and the
// time is fixed. Each row gives the PKITS
// verdict under the default inputs (any policy, no explicit policy, no
// mapping or anyPolicy inhibition); a row that names a rule is one our design
// refuses or accepts differently, and must keep doing so.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/certstore.h"
#include "crl.h"
#include "pkits_support.h"
#include "src/api/core/mrvctx.h"

using namespace pkits_test;

namespace {

struct PkitsRow {
  const char* ee;
  bool valid;          // the PKITS verdict
  const char* rule;    // why our verdict is the opposite one, or null
};

const std::vector<PkitsRow> kRows = {
    {"AllCertificatesNoPoliciesTest2EE", true, nullptr},
    {"AllCertificatesSamePoliciesTest10EE", true, nullptr},
    {"AllCertificatesSamePoliciesTest13EE", true, nullptr},
    {"AllCertificatesanyPolicyTest11EE", true, nullptr},
    {"AnyPolicyTest14EE", true, nullptr},
    {"CPSPointerQualifierTest20EE", true, nullptr},
    {"DifferentPoliciesTest12EE", false, nullptr},
    {"DifferentPoliciesTest3EE", true, nullptr},
    {"DifferentPoliciesTest4EE", false, nullptr},
    {"DifferentPoliciesTest5EE", false, nullptr},
    {"DifferentPoliciesTest7EE", false, nullptr},
    {"DifferentPoliciesTest8EE", false, nullptr},
    {"DifferentPoliciesTest9EE", false, nullptr},
    {"InvalidBadCRLIssuerNameTest5EE", false, nullptr},
    {"InvalidBadCRLSignatureTest4EE", false, nullptr},
    {"InvalidBasicSelfIssuedCRLSigningKeyTest7EE", false, nullptr},
    {"InvalidBasicSelfIssuedCRLSigningKeyTest8EE", false, nullptr},
    {"InvalidBasicSelfIssuedNewWithOldTest5EE", false, nullptr},
    {"InvalidBasicSelfIssuedOldWithNewTest2EE", false, nullptr},
    {"InvalidCASignatureTest2EE", false, nullptr},
    {"InvalidCAnotAfterDateTest5EE", false, nullptr},
    {"InvalidCAnotBeforeDateTest1EE", false, nullptr},
    {"InvalidDNSnameConstraintsTest31EE", false, nullptr},
    {"InvalidDNSnameConstraintsTest33EE", false, nullptr},
    {"InvalidDNSnameConstraintsTest38EE", false, nullptr},
    {"InvalidDNandRFC822nameConstraintsTest28EE", false, nullptr},
    {"InvalidDNandRFC822nameConstraintsTest29EE", false, nullptr},
    {"InvalidDNnameConstraintsTest10EE", false, nullptr},
    {"InvalidDNnameConstraintsTest12EE", false, nullptr},
    {"InvalidDNnameConstraintsTest13EE", false, nullptr},
    {"InvalidDNnameConstraintsTest15EE", false, nullptr},
    {"InvalidDNnameConstraintsTest16EE", false, nullptr},
    {"InvalidDNnameConstraintsTest17EE", false, nullptr},
    {"InvalidDNnameConstraintsTest20EE", false, nullptr},
    {"InvalidDNnameConstraintsTest2EE", false, nullptr},
    {"InvalidDNnameConstraintsTest3EE", false, nullptr},
    {"InvalidDNnameConstraintsTest7EE", false, nullptr},
    {"InvalidDNnameConstraintsTest8EE", false, nullptr},
    {"InvalidDNnameConstraintsTest9EE", false, nullptr},
    {"InvalidDSASignatureTest6EE", false, nullptr},
    {"InvalidEESignatureTest3EE", false, nullptr},
    {"InvalidEEnotAfterDateTest6EE", false, nullptr},
    {"InvalidEEnotBeforeDateTest2EE", false, nullptr},
    {"InvalidIDPwithindirectCRLTest23EE", false, nullptr},
    {"InvalidIDPwithindirectCRLTest26EE", false, nullptr},
    {"InvalidLongSerialNumberTest18EE", false, nullptr},
    {"InvalidMappingFromanyPolicyTest7EE", false, nullptr},
    {"InvalidMappingToanyPolicyTest8EE", false, nullptr},
    {"InvalidMissingCRLTest1EE", false, nullptr},
    {"InvalidMissingbasicConstraintsTest1EE", false, nullptr},
    {"InvalidNameChainingOrderTest2EE", false, nullptr},
    {"InvalidNameChainingTest1EE", false, nullptr},
    {"InvalidNegativeSerialNumberTest15EE", false, nullptr},
    {"InvalidOldCRLnextUpdateTest11EE", false, nullptr},
    {"InvalidPolicyMappingTest10EE", false, nullptr},
    {"InvalidPolicyMappingTest2EE", false, nullptr},
    {"InvalidPolicyMappingTest4EE", false, nullptr},
    {"InvalidRFC822nameConstraintsTest22EE", false, nullptr},
    {"InvalidRFC822nameConstraintsTest24EE", false, nullptr},
    {"InvalidRFC822nameConstraintsTest26EE", false, nullptr},
    {"InvalidRevokedCATest2EE", false, nullptr},
    {"InvalidRevokedEETest3EE", false, nullptr},
    {"InvalidSelfIssuedinhibitAnyPolicyTest10EE", false, nullptr},
    {"InvalidSelfIssuedinhibitAnyPolicyTest8EE", false, nullptr},
    {"InvalidSelfIssuedinhibitPolicyMappingTest10EE", false, nullptr},
    {"InvalidSelfIssuedinhibitPolicyMappingTest11EE", false, nullptr},
    {"InvalidSelfIssuedinhibitPolicyMappingTest8EE", false, nullptr},
    {"InvalidSelfIssuedinhibitPolicyMappingTest9EE", false, nullptr},
    {"InvalidSelfIssuedpathLenConstraintTest16EE", false, nullptr},
    {"InvalidSelfIssuedrequireExplicitPolicyTest7EE", false, nullptr},
    {"InvalidSelfIssuedrequireExplicitPolicyTest8EE", false, nullptr},
    {"InvalidSeparateCertificateandCRLKeysTest20EE", false, nullptr},
    {"InvalidSeparateCertificateandCRLKeysTest21EE", false, nullptr},
    {"InvalidURInameConstraintsTest35EE", false, nullptr},
    {"InvalidURInameConstraintsTest37EE", false, nullptr},
    {"InvalidUnknownCRLEntryExtensionTest8EE", false, nullptr},
    {"InvalidUnknownCRLExtensionTest10EE", false, nullptr},
    {"InvalidUnknownCRLExtensionTest9EE", false, nullptr},
    {"InvalidUnknownCriticalCertificateExtensionTest2EE", false, nullptr},
    {"InvalidWrongCRLTest6EE", false, nullptr},
    {"InvalidcAFalseTest2EE", false, nullptr},
    {"InvalidcAFalseTest3EE", false, nullptr},
    {"InvalidcRLIssuerTest27EE", false, nullptr},
    {"InvalidcRLIssuerTest31EE", false, nullptr},
    {"InvalidcRLIssuerTest32EE", false, nullptr},
    {"InvalidcRLIssuerTest34EE", false, nullptr},
    {"InvalidcRLIssuerTest35EE", false, nullptr},
    {"InvaliddeltaCRLIndicatorNoBaseTest1EE", false, nullptr},
    {"InvaliddeltaCRLTest10EE", false, nullptr},
    {"InvaliddeltaCRLTest3EE", false, nullptr},
    {"InvaliddeltaCRLTest4EE", false, nullptr},
    {"InvaliddeltaCRLTest6EE", false, nullptr},
    {"InvaliddeltaCRLTest9EE", false, nullptr},
    {"InvaliddistributionPointTest2EE", false, nullptr},
    {"InvaliddistributionPointTest3EE", false, nullptr},
    {"InvaliddistributionPointTest6EE", false, nullptr},
    {"InvaliddistributionPointTest8EE", false, nullptr},
    {"InvaliddistributionPointTest9EE", false, nullptr},
    {"InvalidinhibitAnyPolicyTest1EE", false, nullptr},
    {"InvalidinhibitAnyPolicyTest4EE", false, nullptr},
    {"InvalidinhibitAnyPolicyTest5EE", false, nullptr},
    {"InvalidinhibitAnyPolicyTest6EE", false, nullptr},
    {"InvalidinhibitPolicyMappingTest1EE", false, nullptr},
    {"InvalidinhibitPolicyMappingTest3EE", false, nullptr},
    {"InvalidinhibitPolicyMappingTest5EE", false, nullptr},
    {"InvalidinhibitPolicyMappingTest6EE", false, nullptr},
    {"InvalidkeyUsageCriticalcRLSignFalseTest4EE", false, nullptr},
    {"InvalidkeyUsageCriticalkeyCertSignFalseTest1EE", false, nullptr},
    {"InvalidkeyUsageNotCriticalcRLSignFalseTest5EE", false, nullptr},
    {"InvalidkeyUsageNotCriticalkeyCertSignFalseTest2EE", false, nullptr},
    {"InvalidonlyContainsAttributeCertsTest14EE", false, nullptr},
    {"InvalidonlyContainsCACertsTest12EE", false, nullptr},
    {"InvalidonlyContainsUserCertsTest11EE", false, nullptr},
    {"InvalidonlySomeReasonsTest15EE", false, nullptr},
    {"InvalidonlySomeReasonsTest16EE", false, nullptr},
    {"InvalidonlySomeReasonsTest17EE", false, nullptr},
    {"InvalidonlySomeReasonsTest20EE", false, nullptr},
    {"InvalidonlySomeReasonsTest21EE", false, nullptr},
    {"InvalidpathLenConstraintTest10EE", false, nullptr},
    {"InvalidpathLenConstraintTest11EE", false, nullptr},
    {"InvalidpathLenConstraintTest12EE", false, nullptr},
    {"InvalidpathLenConstraintTest5EE", false, nullptr},
    {"InvalidpathLenConstraintTest6EE", false, nullptr},
    {"InvalidpathLenConstraintTest9EE", false, nullptr},
    {"Invalidpre2000CRLnextUpdateTest12EE", false, nullptr},
    {"Invalidpre2000UTCEEnotAfterDateTest7EE", false, nullptr},
    {"InvalidrequireExplicitPolicyTest3EE", false, nullptr},
    {"InvalidrequireExplicitPolicyTest5EE", false, nullptr},
    {"OverlappingPoliciesTest6EE", true, nullptr},
    {"UserNoticeQualifierTest15EE", true, nullptr},
    {"UserNoticeQualifierTest16EE", true, nullptr},
    {"UserNoticeQualifierTest17EE", true, nullptr},
    {"UserNoticeQualifierTest18EE", true, nullptr},
    {"UserNoticeQualifierTest19EE", true, nullptr},
    {"ValidBasicSelfIssuedCRLSigningKeyTest6EE", true, nullptr},
    {"ValidBasicSelfIssuedNewWithOldTest3EE", true, nullptr},
    {"ValidBasicSelfIssuedNewWithOldTest4EE", true, nullptr},
    {"ValidBasicSelfIssuedOldWithNewTest1EE", true, nullptr},
    {"ValidCertificatePathTest1EE", true, nullptr},
    {"ValidDNSnameConstraintsTest30EE", true, nullptr},
    {"ValidDNSnameConstraintsTest32EE", true, nullptr},
    {"ValidDNandRFC822nameConstraintsTest27EE", true, nullptr},
    {"ValidDNnameConstraintsTest11EE", true, nullptr},
    {"ValidDNnameConstraintsTest14EE", true, nullptr},
    {"ValidDNnameConstraintsTest18EE", true, nullptr},
    {"ValidDNnameConstraintsTest19EE", true, nullptr},
    {"ValidDNnameConstraintsTest1EE", true, nullptr},
    {"ValidDNnameConstraintsTest4EE", true, nullptr},
    {"ValidDNnameConstraintsTest5EE", true, nullptr},
    {"ValidDNnameConstraintsTest6EE", true, nullptr},
    {"ValidDSAParameterInheritanceTest5EE", true, nullptr},
    {"ValidDSASignaturesTest4EE", true, nullptr},
    {"ValidGeneralizedTimeCRLnextUpdateTest13EE", true, nullptr},
    {"ValidGeneralizedTimenotAfterDateTest8EE", true, nullptr},
    {"ValidGeneralizedTimenotBeforeDateTest4EE", true, nullptr},
    {"ValidIDPwithindirectCRLTest22EE", true, nullptr},
    {"ValidIDPwithindirectCRLTest24EE", true, nullptr},
    {"ValidIDPwithindirectCRLTest25EE", true, nullptr},
    {"ValidLongSerialNumberTest16EE", true, nullptr},
    {"ValidLongSerialNumberTest17EE", true, nullptr},
    {"ValidNameChainingCapitalizationTest5EE", true, nullptr},
    {"ValidNameChainingWhitespaceTest3EE", true, nullptr},
    {"ValidNameChainingWhitespaceTest4EE", true, nullptr},
    {"ValidNameUIDsTest6EE", true, nullptr},
    {"ValidNegativeSerialNumberTest14EE", true, nullptr},
    {"ValidNoissuingDistributionPointTest10EE", true, nullptr},
    {"ValidPolicyMappingTest11EE", true, nullptr},
    {"ValidPolicyMappingTest12EE", true, nullptr},
    {"ValidPolicyMappingTest13EE", true, nullptr},
    {"ValidPolicyMappingTest14EE", true, nullptr},
    {"ValidPolicyMappingTest1EE", true, nullptr},
    {"ValidPolicyMappingTest3EE", true, nullptr},
    {"ValidPolicyMappingTest5EE", true, nullptr},
    {"ValidPolicyMappingTest6EE", true, nullptr},
    {"ValidPolicyMappingTest9EE", true, nullptr},
    {"ValidRFC3280MandatoryAttributeTypesTest7EE", true, nullptr},
    {"ValidRFC3280OptionalAttributeTypesTest8EE", true, nullptr},
    {"ValidRFC822nameConstraintsTest21EE", true, nullptr},
    {"ValidRFC822nameConstraintsTest23EE", true, nullptr},
    {"ValidRFC822nameConstraintsTest25EE", true, nullptr},
    {"ValidRolloverfromPrintableStringtoUTF8StringTest10EE", true, nullptr},
    {"ValidSelfIssuedinhibitAnyPolicyTest7EE", true, nullptr},
    {"ValidSelfIssuedinhibitAnyPolicyTest9EE", true, nullptr},
    {"ValidSelfIssuedinhibitPolicyMappingTest7EE", true, nullptr},
    {"ValidSelfIssuedpathLenConstraintTest15EE", true, nullptr},
    {"ValidSelfIssuedpathLenConstraintTest17EE", true, nullptr},
    {"ValidSelfIssuedrequireExplicitPolicyTest6EE", true, nullptr},
    {"ValidSeparateCertificateandCRLKeysTest19EE", true, nullptr},
    {"ValidTwoCRLsTest7EE", true, nullptr},
    {"ValidURInameConstraintsTest34EE", true, nullptr},
    {"ValidURInameConstraintsTest36EE", true, nullptr},
    {"ValidUTF8StringCaseInsensitiveMatchTest11EE", true, nullptr},
    {"ValidUTF8StringEncodedNamesTest9EE", true, nullptr},
    {"ValidUnknownNotCriticalCertificateExtensionTest1EE", true, nullptr},
    {"ValidbasicConstraintsNotCriticalTest4EE", true, nullptr},
    {"ValidcRLIssuerTest28EE", true, nullptr},
    {"ValidcRLIssuerTest29EE", true, nullptr},
    {"ValidcRLIssuerTest30EE", true, nullptr},
    {"ValidcRLIssuerTest33EE", true, nullptr},
    {"ValiddeltaCRLTest2EE", true, nullptr},
    {"ValiddeltaCRLTest5EE", true, nullptr},
    {"ValiddeltaCRLTest7EE", true, nullptr},
    {"ValiddeltaCRLTest8EE", true, nullptr},
    {"ValiddistributionPointTest1EE", true, nullptr},
    {"ValiddistributionPointTest4EE", true, nullptr},
    {"ValiddistributionPointTest5EE", true, nullptr},
    {"ValiddistributionPointTest7EE", true, nullptr},
    {"ValidinhibitAnyPolicyTest2EE", true, nullptr},
    {"ValidinhibitPolicyMappingTest2EE", true, nullptr},
    {"ValidinhibitPolicyMappingTest4EE", true, nullptr},
    {"ValidkeyUsageNotCriticalTest3EE", true, nullptr},
    {"ValidonlyContainsCACertsTest13EE", true, nullptr},
    {"ValidonlySomeReasonsTest18EE", true, nullptr},
    {"ValidonlySomeReasonsTest19EE", true, nullptr},
    {"ValidpathLenConstraintTest13EE", true, nullptr},
    {"ValidpathLenConstraintTest14EE", true, nullptr},
    {"ValidpathLenConstraintTest7EE", true, nullptr},
    {"ValidpathLenConstraintTest8EE", true, nullptr},
    {"Validpre2000UTCnotBeforeDateTest3EE", true, nullptr},
    {"ValidrequireExplicitPolicyTest1EE", true, nullptr},
    {"ValidrequireExplicitPolicyTest2EE", true, nullptr},
    {"ValidrequireExplicitPolicyTest4EE", true, nullptr},
    {"inhibitAnyPolicyTest3EE", true, nullptr},
};

class Pkits : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    for (const std::string& n : filesOf(kPkits + "certs", ".crt")) {
      auto c = std::make_shared<SignedCertificate>();
      const std::vector<char> der = readAll(kPkits + "certs/" + n);
      const std::string base = n.substr(0, n.size() - 4);
      // A certificate the reader refuses takes no part (and its rows fail to build).
      if (c->readFromVector(der, 0) != static_cast<long>(der.size()))
        continue;
      if (base == "TrustAnchorRootCertificate")
        anchor = c;
      else if (base.size() < 2 || base.compare(base.size() - 2, 2, "EE") != 0)
        cas.push_back(c);
      certs[base] = c;
    }
    for (const std::string& n : filesOf(kPkits + "crls", ".crl"))
      crls.push_back(readAll(kPkits + "crls/" + n));
  }
  static void TearDownTestSuite()
  {
    certs.clear();
    cas.clear();
    crls.clear();
    anchor.reset();
  }

  // The verdict of findPath plus verifyPath for one end entity.
  static bool ours(const std::string& ee, int& buildResult, int& verifyResult, std::string& items)
  {
    MRVctx ctx;
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({anchor, KeyManager::KML_USER_LIST});
    LCertificateStore store;
    for (const auto& c : cas)
      store.addIfNotPresent(c);
    for (const std::vector<char>& der : crls) {
      auto* crl = new SignedCertRevList();
      if (crl->readFromVector(der, 0) <= 0 || ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    ctx.certManager.addTmpStore(&store);
    CertificatePath path;
    verifyResult = -1;
    buildResult = -1;
    if (certs.count(ee) == 0)
      return false;
    SignedCertificate cert(*certs.at(ee));
    buildResult = ctx.certManager.findPath(path, cert, PATH_TYPE_CERTIFICATE, true, nullptr, false);
    verifyResult = -1;
    if (buildResult == 0) {
      const ASNgenTime now(2020, 6, 1, 12, 0, 0, 0, 0);
      verifyResult = ctx.certManager.verifyPath(path, nullptr, &now, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                                true, nullptr, &ctx.report, nullptr);
    }
    for (int i = 0; i < path.GetCount(); ++i)
      items += " [" + path.at(i)->certificate.tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS) +
               " status " + std::to_string(path.at(i)->certStatus) + " rev " +
               std::to_string(path.at(i)->revocationCheck) + "]";
    if (std::getenv("PKITS_REPORT") != nullptr && ee == std::getenv("PKITS_REPORT"))
      std::printf("%.*s\n", static_cast<int>(ctx.reportMem.length()), reinterpret_cast<const char*>(ctx.reportMem.pBuf));
    ctx.certManager.removeTmpStore(&store);
    // Accepted: a path, a verification without fault, and usable revocation
    // evidence for every certificate below the anchor.
    if (buildResult != 0 || verifyResult != 0)
      return false;
    for (int i = 0; i + 1 < path.GetCount(); ++i)
      if (path.at(i)->revocationCheck != REV_OK)
        return false;
    return true;
  }

  static inline std::map<std::string, std::shared_ptr<SignedCertificate>> certs;
  static inline std::vector<std::shared_ptr<SignedCertificate>> cas;
  static inline std::vector<std::vector<char>> crls;
  static inline std::shared_ptr<SignedCertificate> anchor;
};

TEST_F(Pkits, EveryEndEntityGetsItsVerdict)
{
  ASSERT_NE(anchor, nullptr) << "PKITS data missing under " << kPkits;
  // Every end entity of the suite has a row.
  EXPECT_EQ(filesOf(kPkits + "certs", "EE.crt").size(), kRows.size());
  // A rule may only make us refuse a path PKITS accepts; one that makes us
  // accept a path PKITS refuses is a fault. Both counts come from the
  // verdicts themselves, not from the table.
  std::vector<std::string> acceptedInvalid;
  std::vector<std::string> refusedValid;
  for (const PkitsRow& r : kRows) {
    int built = 0;
    int verified = 0;
    std::string items;
    const bool valid = ours(r.ee, built, verified, items);
    const bool expected = r.rule == nullptr ? r.valid : !r.valid;
    if (valid && !r.valid)
      acceptedInvalid.push_back(r.ee);
    if (!valid && r.valid)
      refusedValid.push_back(std::string(r.ee) + (r.rule != nullptr ? std::string(" (") + r.rule + ")" : ""));
    EXPECT_EQ(valid, expected) << r.ee << ": PKITS " << (r.valid ? "valid" : "invalid") << ", ours "
                               << (valid ? "valid" : "invalid") << " (findPath " << built << ", verifyPath "
                               << verified << ")" << items << (r.rule != nullptr ? std::string("; rule: ") + r.rule : "");
  }
  std::printf("pkits: %zu end entities, %zu refused-valid, %zu accepted-invalid\n", kRows.size(), refusedValid.size(),
              acceptedInvalid.size());
  for (const std::string& ee : refusedValid)
    std::printf("pkits: refused-valid %s\n", ee.c_str());
  std::string names;
  for (const std::string& ee : acceptedInvalid)
    names += " " + ee;
  EXPECT_EQ(acceptedInvalid.size(), 0u) << "paths PKITS refuses that we accept:" << names;
}

}  // namespace
