// Generated chains (root, two intermediates, end entity, a CRL from each CA)
// built and verified by the certificate manager, with `openssl verify
// -x509_strict -crl_check_all -attime T` as the oracle of each verdict. Our
// verdict: a path is built, its verification gives 0, and every certificate
// below the anchor has usable revocation evidence.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

struct ChainCase {
  const char* name;
  int eeReason;           // revocation reason of the end entity on its CA's CRL; -1 not revoked
  bool eeExpired;         // the end entity's notAfter lies in the past
  bool issuingCaNoCrlSign;  // the end entity's CA has keyUsage without cRLSign
  bool badCrlSignature;   // the end entity's CA's CRL has a broken signature
  bool futureCrl;         // the end entity's CA's CRL starts after the verification time
  bool deltaIndicator;    // the end entity's CA's CRL carries a critical deltaCRLIndicator
  const char* rule;       // why our verdict is the opposite of the oracle's, or null
  // A second instance of one extension: in "root", "ca1", "ca2" or "ee"
  // (null none); `first` is added before it where the extension list does not hold it.
  const char* repeatIn = nullptr;
  int repeatNid = 0;
  const char* first = nullptr;
  const char* second = nullptr;
};

const char* const kDeltaNotComplete =
    "a CRL with a critical deltaCRLIndicator is never taken as a complete CRL (openssl without delta processing "
    "takes it as one)";

const ChainCase kChains[] = {
    {"good", -1, false, false, false, false, false, nullptr},
    {"revoked", 1, false, false, false, false, false, nullptr},
    {"held", 6, false, false, false, false, false, nullptr},
    {"expired", -1, true, false, false, false, false, nullptr},
    {"no cRLSign", -1, false, true, false, false, false, nullptr},
    {"bad CRL signature", -1, false, false, true, false, false, nullptr},
    {"future CRL", -1, false, false, false, true, false, nullptr},
    {"critical delta indicator", -1, false, false, false, false, true, kDeltaNotComplete},
    {"two basicConstraints in a CA", -1, false, false, false, false, false, nullptr, "ca2", NID_basic_constraints,
     nullptr, "critical,CA:TRUE,pathlen:0"},
    {"two keyUsage in a CA", -1, false, false, false, false, false, nullptr, "ca1", NID_key_usage, nullptr,
     "critical,keyCertSign"},
    {"subjectAltName twice in the end entity", -1, false, false, false, false, false, nullptr, "ee",
     NID_subject_alt_name, "DNS:one.example", "DNS:two.example"},
    {"two keyUsage in the anchor", -1, false, false, false, false, false, nullptr, "root", NID_key_usage, nullptr,
     "critical,keyCertSign"},
};

void addRepeat(const ChainCase& c, const char* where, CertSpec& s)
{
  if (c.repeatIn == nullptr || std::string(c.repeatIn) != where)
    return;
  if (c.first != nullptr)
    s.extra.push_back({c.repeatNid, c.first});
  s.extra.push_back({c.repeatNid, c.second});
}

struct Chain {
  Key rootKey, ca1Key, ca2Key, eeKey;
  Cert root, ca1, ca2, ee;
  std::vector<Crl> crls;
};

Chain makeChain(const ChainCase& c)
{
  Chain ch;
  ch.rootKey = ecKey();
  ch.ca1Key = ecKey();
  ch.ca2Key = ecKey();
  ch.eeKey = ecKey();
  CertSpec root = plan("Root", 1);
  root.keyUsage = "critical,keyCertSign,cRLSign";
  addRepeat(c, "root", root);
  ch.root = makeCert(root, ch.rootKey, nullptr, nullptr);
  CertSpec ca1 = plan("Intermediate One", 2);
  ca1.keyUsage = "critical,keyCertSign,cRLSign";
  addRepeat(c, "ca1", ca1);
  ch.ca1 = makeCert(ca1, ch.ca1Key, ch.root, ch.rootKey);
  CertSpec ca2 = plan("Intermediate Two", 3);
  ca2.keyUsage = c.issuingCaNoCrlSign ? "critical,keyCertSign" : "critical,keyCertSign,cRLSign";
  addRepeat(c, "ca2", ca2);
  ch.ca2 = makeCert(ca2, ch.ca2Key, ch.ca1, ch.ca1Key);
  CertSpec ee = plan("End Entity", 4, false);
  ee.keyUsage = "critical,digitalSignature";
  addRepeat(c, "ee", ee);
  if (c.eeExpired) {
    ee.notBeforeDays = -60;
    ee.notAfterDays = -2;
  }
  ch.ee = makeCert(ee, ch.eeKey, ch.ca2, ch.ca2Key);
  ch.crls.push_back(makeCrl(CrlSpec{}, ch.root, ch.rootKey));
  ch.crls.push_back(makeCrl(CrlSpec{}, ch.ca1, ch.ca1Key));
  CrlSpec last;
  if (c.eeReason >= 0)
    last.revoked.push_back({4, c.eeReason});
  last.breakSignature = c.badCrlSignature;
  last.criticalDeltaIndicator = c.deltaIndicator;
  if (c.futureCrl) {
    last.thisUpdateDays = 2;
    last.nextUpdateDays = 30;
  }
  ch.crls.push_back(makeCrl(last, ch.ca2, ch.ca2Key));
  return ch;
}

// findPath and verifyPath over the chain, the network off and only the
// evidence at hand: true when the path is accepted with evidence throughout.
bool oursAccepts(const Chain& ch, std::string& detail)
{
  MRVctx ctx;
  ctx.cfgManager.setIntOpt(18, 1, true);
  ctx.keyManager.certsWithDesc.push_back({ours(ch.root), KeyManager::KML_USER_LIST});
  LCertificateStore store;
  store.addIfNotPresent(ours(ch.ca1));
  store.addIfNotPresent(ours(ch.ca2));
  for (const Crl& c : ch.crls) {
    SignedCertRevList* crl = oursCrl(c);
    if (crl != nullptr && ctx.revManager.insertNonVer(crl) == 0)
      delete crl;
  }
  ctx.certManager.addTmpStore(&store);
  CertificatePath path;
  SignedCertificate ee(*ours(ch.ee));
  const int built = ctx.certManager.findPath(path, ee, PATH_TYPE_CERTIFICATE, true, nullptr, false);
  int verified = -1;
  if (built == 0)
    verified = ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                          true, nullptr, &ctx.report, nullptr);
  ctx.certManager.removeTmpStore(&store);
  detail = "findPath " + std::to_string(built) + ", verifyPath " + std::to_string(verified);
  bool evidence = true;
  for (int i = 0; i < path.GetCount(); ++i) {
    detail += ", item " + std::to_string(i) + " status " + std::to_string(path.at(i)->certStatus) + " rev " +
              std::to_string(path.at(i)->revocationCheck);
    if (i + 1 < path.GetCount() && path.at(i)->revocationCheck != REV_OK)
      evidence = false;
  }
  return built == 0 && path.GetCount() == 4 && verified == 0 && evidence;
}

TEST(CertPathChain, VerdictsAgreeWithOpensslVerify)
{
  for (const ChainCase& c : kChains) {
    const Chain ch = makeChain(c);
    if (c.repeatIn != nullptr) {
      const std::string where = c.repeatIn;
      const Cert& held = where == "root" ? ch.root : where == "ca1" ? ch.ca1 : where == "ca2" ? ch.ca2 : ch.ee;
      const int at = X509_get_ext_by_NID(held.get(), c.repeatNid, -1);
      ASSERT_GE(at, 0) << c.name;
      ASSERT_GE(X509_get_ext_by_NID(held.get(), c.repeatNid, at), 0) << c.name << ": the fixture holds one instance";
    }
    const bool oracle = opensslVerify(ch.root, {ch.ca1, ch.ca2}, ch.crls, ch.ee, std::time(nullptr));
    // The good chain passes the oracle: a broken chain maker would show here.
    if (c.eeReason < 0 && !c.eeExpired && !c.issuingCaNoCrlSign && !c.badCrlSignature && !c.futureCrl &&
        !c.deltaIndicator && c.repeatIn == nullptr) {
      EXPECT_TRUE(oracle) << c.name;
    }
    std::string detail;
    const bool accepted = oursAccepts(ch, detail);
    EXPECT_EQ(accepted, c.rule == nullptr ? oracle : !oracle)
        << c.name << ": openssl " << (oracle ? "accepts" : "refuses") << "; " << detail
        << (c.rule != nullptr ? std::string("; rule: ") + c.rule : "");
  }
}

}  // namespace
