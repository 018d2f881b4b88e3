// The PKITS S/MIME messages (python3-cryptography-vectors) opened the way a
// caller opens them: a fresh profile with a database of its own, the trust
// anchor the only trusted certificate, every other CA certificate and every
// CRL installed through the interface, the network off, and each message
// opened by the call that opens any protected message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "src/api/core/calist.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/installapi.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/messages/msginfo.h"
#include "src/api/protect/protectapi.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tests/pkits/pkits_support.h"
#include "suite_cli.h"
#include "suite_need.h"

using namespace pkits_test;

namespace {

struct Verdict {
  int rc = -1;
  long long status = -1;
  long long reason = -1;
  long signatures = 0;
};

class UnprotectPkits : public ::testing::Test {
protected:
  void SetUp() override
  {
    SUITE_NEED_PATH(kPkits + "smime", "python3-cryptography-vectors");
    const std::string db = scratch.file("db");
    ASSERT_EQ(0, mrvCreateDB(db.c_str()));
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_NAME, std::string("PKITS_MESSAGES")));
    ASSERT_EQ(0, p->setAttr(MRVPROFILE_ATTR_DB, db));
    const int init = mrvInitEx(&ctx, p);
    ASSERT_NE(ctx, nullptr) << "mrvInitEx " << init;
    ASSERT_EQ(0, mrvSetOptionInt(ctx, 18, 1));
    SignedCertificate* anchor = nullptr;
    ASSERT_EQ(0, mrvAllocateCertFromFileAPI((kPkits + "certs/TrustAnchorRootCertificate.crt").c_str(), &anchor));
    ASSERT_EQ(0, mrvInstallRootAPI(ctx, anchor, KM_LOCATION_CONTEXT, 0));
    EXPECT_EQ(0, mrvDeleteObjectAPI(anchor));
    for (const std::string& n : filesOf(kPkits + "certs", ".crt")) {
      const std::string base = n.substr(0, n.size() - 4);
      if (base == "TrustAnchorRootCertificate" || base.compare(base.size() - 2, 2, "EE") == 0)
        continue;
      long count = 0;
      EXPECT_EQ(0, mrvInstallFileCrt(ctx, (kPkits + "certs/" + n).c_str(), 1, &count)) << n;
    }
    // A CRL the interface refuses (a bad signature, an unknown critical
    // extension) stays out, as it would for the caller.
    for (const std::string& n : filesOf(kPkits + "crls", ".crl"))
      installed[n] = mrvInstallFileCrl(ctx, (kPkits + "crls/" + n).c_str(), 1);
  }
  void TearDown() override
  {
    if (ctx != nullptr)
      EXPECT_EQ(0, mrvDeinit(ctx));
  }

  Verdict open(const std::string& message)
  {
    Verdict v;
    MsgInfo* info = nullptr;
    v.rc = mrvUnprotectMessageFile(ctx, (kPkits + "smime/" + message).c_str(), scratch.file("out.txt").c_str(),
                                   &info);
    if (info != nullptr) {
      v.status = info->status;
      v.signatures = info->GetCount();
      if (__ListPosition* first = info->GetHeadPosition())
        v.reason = MsgInfo::GetAt(first)->reason;
      EXPECT_EQ(0, mrvDeleteObject(info));
    }
    // PKITS_REPORT=NAME prints the verification report of that message.
    const char* report = std::getenv("PKITS_REPORT");
    if (report != nullptr && message == std::string("Signed") + report + ".eml")
      std::printf("%.*s\n", static_cast<int>(ctx->reportMem.len), reinterpret_cast<const char*>(ctx->reportMem.pBuf));
    return v;
  }

  suitetest::ScratchDir scratch;
  MRVctx* ctx = nullptr;
  std::map<std::string, int> installed;
};

// What a message of PKITS must get. The suite's CRLs were all issued before
// its messages were signed, so a valid path is partially verified with reason
// 11 (no revocation evidence from after the signature); an invalid one is
// refused with a reason of the section its test belongs to. The first key the
// test's name contains picks the section.
constexpr long long kValidStatus = 3;
constexpr long long kValidReason = 11;

struct Section {
  const char* key;
  std::vector<long long> reasons;
};

const std::vector<Section> kSections = {
    // A CRL whose signature is wrong is refused: none is left.
    {"CRLSignature", {9}},
    // Signature verification: a wrong signature on a certificate leaves no path.
    {"Signature", {2}},
    // Validity periods.
    {"notBefore", {7}},
    {"notAfter", {7}},
    // Name chaining.
    {"NameChaining", {2}},
    // Self-issued certificates: no path, or the revoked old or new key.
    {"SelfIssuedNewWithOld", {2, 6}},
    {"SelfIssuedOldWithNew", {2, 6}},
    {"SelfIssuedCRLSigningKey", {2, 6}},
    // Basic constraints and path length.
    {"basicConstraints", {2}},
    {"cAFalse", {2}},
    {"pathLenConstraint", {2, 17}},
    // Key usage: a CA that may not sign certificates leaves no path, one that
    // may not sign CRLs leaves none usable.
    {"keyCertSignFalse", {2}},
    {"cRLSignFalse", {9}},
    // Name constraints (before the policies: "DNnameConstraints" names none).
    {"nameConstraints", {17}},
    // Certificate policies, explicit policy, mappings, inhibitions.
    {"Polic", {8, 17}},
    {"Mapping", {8, 17}},
    {"AnyPolicy", {8, 17}},
    {"anyPolicy", {8, 17}},
    // Private extensions.
    {"UnknownCriticalCertificateExtension", {2, 17}},
    // Expired revocation data: the expired CRL of 1999 is refused by the
    // installation, which leaves none.
    {"OldCRLnextUpdate", {10}},
    {"deltaCRLTest10", {10}},
    {"pre2000CRLnextUpdate", {9, 10}},
    // Revocation: revoked, or no usable CRL (a bad signature or issuer, the
    // wrong scope, an unknown critical extension).
    {"MissingCRL", {9}},
    {"Revoked", {6}},
    {"SerialNumber", {6}},
    {"CRL", {6, 9}},
    {"cRLIssuer", {6, 9}},
    {"distributionPoint", {6, 9}},
    {"onlySomeReasons", {6, 9, 15}},
    {"onlyContains", {6, 9}},
    {"IDPwithindirect", {6, 9}},
};

// Tests named without "Valid" or "Invalid" that PKITS refuses under the
// default settings (any policy acceptable, no explicit policy required).
const std::set<std::string> kInvalidUnprefixed = {
    "DifferentPoliciesTest4", "DifferentPoliciesTest5", "DifferentPoliciesTest7", "DifferentPoliciesTest8",
    "DifferentPoliciesTest9", "DifferentPoliciesTest12", "MissingCRLTest1",
};

bool startsWith(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

TEST_F(UnprotectPkits, EveryMessageGetsItsVerdict)
{
  // Most CRLs install; the refused ones are those PKITS makes unusable.
  long refusedCrls = 0;
  for (const auto& c : installed)
    refusedCrls += c.second != 0;
  EXPECT_GT(installed.size(), 150u);
  EXPECT_LT(refusedCrls, 20);

  const std::vector<std::string> messages = filesOf(kPkits + "smime", ".eml");
  ASSERT_GT(messages.size(), 200u);
  std::vector<std::string> refusedValid, acceptedInvalid, notToldApart;
  for (const std::string& m : messages) {
    ASSERT_TRUE(startsWith(m, "Signed")) << m;
    const std::string test = m.substr(6, m.size() - 6 - 4);
    const bool valid = startsWith(test, "Valid") ||
                       (!startsWith(test, "Invalid") && kInvalidUnprefixed.count(test) == 0);
    const Verdict v = open(m);
    const std::string seen = test + " rc " + std::to_string(v.rc) + " status " + std::to_string(v.status) +
                             " reason " + std::to_string(v.reason);
    EXPECT_EQ(v.rc, 0) << seen;
    EXPECT_EQ(v.signatures, 1) << seen;
    const bool validVerdict = v.status == kValidStatus && v.reason == kValidReason;
    if (valid) {
      if (!validVerdict)
        refusedValid.push_back(seen);
      continue;
    }
    const Section* section = nullptr;
    for (const Section& s : kSections)
      if (test.find(s.key) != std::string::npos) {
        section = &s;
        break;
      }
    ASSERT_NE(section, nullptr) << "no section for " << test;
    if (v.status == 4)
      acceptedInvalid.push_back(seen);
    else if (validVerdict ||
             std::find(section->reasons.begin(), section->reasons.end(), v.reason) == section->reasons.end())
      notToldApart.push_back(seen + " (section " + section->key + ")");
  }
  std::printf("pkits-messages: %zu messages, %zu refused-valid, %zu accepted-invalid, %zu not told apart\n",
              messages.size(), refusedValid.size(), acceptedInvalid.size(), notToldApart.size());
  for (const std::string& s : refusedValid)
    ADD_FAILURE() << "refused-valid: " << s;
  for (const std::string& s : acceptedInvalid)
    ADD_FAILURE() << "accepted-invalid: " << s;
  for (const std::string& s : notToldApart)
    ADD_FAILURE() << "not told apart: " << s;
}

// Mathematics only (option 37): the signature's value is judged with the
// signer's key and nothing of its path, so every message verifies (4, no
// reason), whatever its path would say. A DSA key without domain parameters
// takes them from the certificates that issued it, as a full path does: the
// signer of the inheritance test is found and verifies, where the full path
// gives 3 with reason 11.
TEST_F(UnprotectPkits, MathematicsOnlyVerifiesTheSignatureWithItsInheritedKey)
{
  ASSERT_EQ(0, mrvSetOptionInt(ctx, 37, 1));
  const char* messages[] = {
      // Its key and its CA's carry no parameters; the CA above them has.
      "SignedValidDSAParameterInheritanceTest5.eml",
      "SignedValidDSASignaturesTest4.eml",
      // A wrong signature on the signer's certificate is a path matter.
      "SignedInvalidDSASignatureTest6.eml",
      "SignedInvalidEESignatureTest3.eml",
      // So is a CRL whose signature is wrong.
      "SignedInvalidBadCRLSignatureTest4.eml",
  };
  for (const char* m : messages) {
    SCOPED_TRACE(m);
    const Verdict v = open(m);
    EXPECT_EQ(0, v.rc);
    EXPECT_EQ(1, v.signatures);
    EXPECT_EQ(4, v.status);
    EXPECT_EQ(0, v.reason);
  }
}

}  // namespace
