// Path verification of the certificate manager: the extension check made
// while a path is built, and what verifyPath leaves in the items and the
// long-term items.
#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/ocsp.h>

#include <ctime>
#include <memory>

#include <string>
#include <utility>
#include <vector>

#include "src/src/certstore/certmgr.h"
#include "src/src/tests/validation/certpath_support.h"
#include "src/src/certstore/certstore.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/mrvctx.h"

using namespace certpath_test;

namespace {

TEST(CertPathExtensions, CriticalExtensionsThePathMayCarry)
{
  struct Case {
    const char* name;
    int nid;
    const char* value;
    PATH_TYPE type;
    bool accepted;
  };
  const Case cases[] = {
      {"unknown critical", 0, "1.3.6.1.4.1.32473.9.9|critical,DER:0500", PATH_TYPE_CERTIFICATE, false},
      {"unknown non-critical", 0, "1.3.6.1.4.1.32473.9.9|DER:0500", PATH_TYPE_CERTIFICATE, true},
      {"critical authorityInfoAccess", NID_info_access, "critical,caIssuers;URI:http://127.0.0.1/ca.der",
       PATH_TYPE_CERTIFICATE, false},
      {"critical timeStamping on a TSA path", NID_ext_key_usage, "critical,timeStamping", PATH_TYPE_TSA, true},
      {"critical timeStamping elsewhere", NID_ext_key_usage, "critical,timeStamping", PATH_TYPE_CERTIFICATE, false},
      {"critical OCSPSigning on a responder path", NID_ext_key_usage, "critical,OCSPSigning", PATH_TYPE_OCSP, true},
      {"non-critical extKeyUsage", NID_ext_key_usage, "timeStamping", PATH_TYPE_CERTIFICATE, true},
      {"critical CRL point with a URI", NID_crl_distribution_points, "critical,URI:http://127.0.0.1/ca.crl",
       PATH_TYPE_CERTIFICATE, true},
      {"critical CRL point without a URI", NID_crl_distribution_points, "critical,DNS:crl.invalid",
       PATH_TYPE_CERTIFICATE, false},
      {"non-critical CRL point without a URI", NID_crl_distribution_points, "DNS:crl.invalid",
       PATH_TYPE_CERTIFICATE, true},
      {"critical certificatePolicies", NID_certificate_policies, "critical,1.3.6.1.4.1.32473.1",
       PATH_TYPE_CERTIFICATE, true},
  };
  MRVctx ctx;
  for (const Case& c : cases) {
    CertSpec s = plan("Extension Holder", 1, false);
    s.extra.push_back({c.nid, c.value});
    const auto cert = ours(makeCert(s, ecKey(), nullptr, nullptr));
    ASSERT_NE(cert, nullptr) << c.name;
    EXPECT_EQ(ctx.certManager.hasValidExtensions(*cert, c.type), c.accepted) << c.name;
  }
}

// A root, one CA and an end entity with a CRL from each CA, verified offline;
// `caExtra` and `eeExtra` go into the CA's and the end entity's certificate.
struct SmallChain {
  explicit SmallChain(bool caRevoked = false, const std::vector<std::pair<int, std::string>>& caExtra = {},
                      const std::vector<std::pair<int, std::string>>& eeExtra = {})
  {
    const Key kr = ecKey(), kc = ecKey();
    root = makeCert(plan("Verify Root", 1), kr, nullptr, nullptr);
    CertSpec caSpec = plan("Verify CA", 2);
    caSpec.extra = caExtra;
    ca = makeCert(caSpec, kc, root, kr);
    CertSpec eeSpec = plan("Verify Leaf", 3, false);
    eeSpec.extra = eeExtra;
    ee = makeCert(eeSpec, ecKey(), ca, kc);
    CrlSpec rootCrl;
    if (caRevoked)
      rootCrl.revoked.push_back({2, 1});
    crls = {makeCrl(rootCrl, root, kr), makeCrl(CrlSpec{}, ca, kc)};
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    store.addIfNotPresent(ours(ca));
    for (const Crl& c : crls) {
      SignedCertRevList* crl = oursCrl(c);
      if (crl != nullptr && ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
    ctx.certManager.addTmpStore(&store);
  }
  ~SmallChain() { ctx.certManager.removeTmpStore(&store); }

  Cert root, ca, ee;
  std::vector<Crl> crls;
  MRVctx ctx;
  LCertificateStore store;
};

TEST(CertPathVerify, ItemsAndArchiveAfterVerification)
{
  // The first certificate joins the archive only on CRL and responder paths
  // (a signature carries its own signer certificate).
  struct Case {
    PATH_TYPE type;
    std::size_t archived;
  };
  for (const Case& c : {Case{PATH_TYPE_CERTIFICATE, 2}, Case{PATH_TYPE_CRL, 3}}) {
    SmallChain ch;
    CertificatePath path;
    SignedCertificate leaf(*ours(ch.ee));
    ASSERT_EQ(ch.ctx.certManager.findPath(path, leaf, c.type, true, nullptr, false), 0);
    ASSERT_EQ(path.GetCount(), 3);
    ItemsToArchive archive;
    EXPECT_EQ(ch.ctx.certManager.verifyPath(path, nullptr, nullptr, false, c.type, nullptr, nullptr, true, nullptr,
                                            &ch.ctx.report, &archive),
              0);
    EXPECT_EQ(ch.ctx.certManager.verifyDepth, 0);
    for (int i = 0; i < path.GetCount(); ++i) {
      EXPECT_EQ(path.at(i)->certStatus, CRT_STATUS_VALID) << i;
      EXPECT_EQ(path.at(i)->revocationCheck, REV_OK) << i;
    }
    EXPECT_EQ(archive.certificates.certificates.size(), c.archived);
    // The CRLs used for the leaf and for the CA.
    std::size_t crlsArchived = 0;
    for (const auto& v : archive.revocationValues.values)
      crlsArchived += v->m_crl != nullptr;
    EXPECT_EQ(crlsArchived, 2u);
  }
}

TEST(CertPathVerify, VerificationReusesTheSearchsSignatureChecks)
{
  // The CRL issuers' paths meet the pairs the search checked: the verification
  // that follows checks no certificate signature again, and the next search
  // starts afresh. A verdict of each round stays the same.
  SmallChain ch;
  for (int round = 0; round < 2; ++round) {
    ch.ctx.revManager.moveAllVerifiedToNonVerified();
    CertificatePath path;
    SignedCertificate leaf(*ours(ch.ee));
    const long beforeSearch = CertificateManager::signatureChecks();
    ASSERT_EQ(ch.ctx.certManager.findPath(path, leaf, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0);
    EXPECT_EQ(CertificateManager::signatureChecks() - beforeSearch, 2) << round;
    const long beforeVerify = CertificateManager::signatureChecks();
    EXPECT_EQ(ch.ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                            true, nullptr, &ch.ctx.report, nullptr),
              0)
        << round;
    EXPECT_EQ(CertificateManager::signatureChecks() - beforeVerify, 0) << round;
    EXPECT_EQ(path.at(0)->revocationCheck, REV_OK) << round;
    EXPECT_EQ(path.at(1)->revocationCheck, REV_OK) << round;
  }
}

// A response about `cert` from its CA (whose certificate it carries), decoded
// as a signature carries it; null when it does not read.
std::shared_ptr<BasicOCSPResponse> carriedResponse(MRVctx& ctx, const Cert& cert, const Cert& issuer,
                                                   const Key& issuerKey, bool revoked)
{
  OCSP_BASICRESP* basic = OCSP_BASICRESP_new();
  OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), cert.get(), issuer.get());
  ASN1_TIME* thisUpdate = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, -60);
  ASN1_TIME* nextUpdate = ASN1_TIME_adj(nullptr, std::time(nullptr), 1, 0);
  ASN1_TIME* revokedAt = ASN1_TIME_adj(nullptr, std::time(nullptr), 0, -3600);
  OCSP_basic_add1_status(basic, id, revoked ? V_OCSP_CERTSTATUS_REVOKED : V_OCSP_CERTSTATUS_GOOD,
                         revoked ? OCSP_REVOKED_STATUS_KEYCOMPROMISE : 0, revoked ? revokedAt : nullptr, thisUpdate,
                         nextUpdate);
  OCSP_basic_sign(basic, issuer.get(), issuerKey.get(), EVP_sha256(), nullptr, 0);
  OCSP_RESPONSE* outer = OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic);
  unsigned char* p = nullptr;
  const int n = i2d_OCSP_RESPONSE(outer, &p);
  std::vector<char> der(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  OCSP_RESPONSE_free(outer);
  ASN1_TIME_free(thisUpdate);
  ASN1_TIME_free(nextUpdate);
  ASN1_TIME_free(revokedAt);
  OCSP_CERTID_free(id);
  OCSP_BASICRESP_free(basic);
  OCSPResponse response;
  auto decoded = std::make_shared<BasicOCSPResponse>();
  if (response.readFromVector(der, 0) != static_cast<long>(der.size()) ||
      !ctx.revManager.correctBasicResponseFromOcspResponse(response, *decoded))
    return nullptr;
  return decoded;
}

TEST(CertPathVerify, CarriedResponsesDecideEveryLevel)
{
  // Root, two CAs and a leaf; a carried response for each certificate below
  // the root. The responders' own paths meet the responses of the levels
  // above again; a revoked upper CA still fails every path through it, in
  // every round.
  struct Case {
    const char* what;
    bool upperRevoked;
    int result;
  };
  for (const Case& c : {Case{"every response good", false, 0}, Case{"the upper CA revoked", true, 11}}) {
    SCOPED_TRACE(c.what);
    const Key kr = ecKey(), k1 = ecKey(), k2 = ecKey();
    const Cert root = makeCert(plan("Carried Root", 1), kr, nullptr, nullptr);
    const Cert ca1 = makeCert(plan("Carried CA One", 2), k1, root, kr);
    const Cert ca2 = makeCert(plan("Carried CA Two", 3), k2, ca1, k1);
    const Cert ee = makeCert(plan("Carried Leaf", 4, false), ecKey(), ca2, k2);
    MRVctx ctx;
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    LCertificateStore store;
    store.addIfNotPresent(ours(ca1));
    store.addIfNotPresent(ours(ca2));
    for (const auto& r : {carriedResponse(ctx, ee, ca2, k2, false), carriedResponse(ctx, ca2, ca1, k1, false),
                          carriedResponse(ctx, ca1, root, kr, c.upperRevoked)}) {
      ASSERT_NE(r, nullptr);
      ctx.revManager.insertToTmp(r);
    }
    ctx.certManager.addTmpStore(&store);
    for (int round = 0; round < 2; ++round) {
      CertificatePath path;
      SignedCertificate leaf(*ours(ee));
      ASSERT_EQ(ctx.certManager.findPath(path, leaf, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0);
      ASSERT_EQ(path.GetCount(), 4);
      EXPECT_EQ(ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                           true, nullptr, &ctx.report, nullptr),
                c.result)
          << round;
      if (c.upperRevoked) {
        EXPECT_EQ(path.at(2)->certStatus, CRT_STATUS_REVOKED) << round;
        // Below it no response verifies: its responder's path is revoked.
        EXPECT_NE(path.at(0)->evidenceKind, 2) << round;
        EXPECT_NE(path.at(1)->evidenceKind, 2) << round;
      } else {
        for (int i = 0; i < 3; ++i) {
          EXPECT_EQ(path.at(i)->revocationCheck, REV_OK) << round << " " << i;
          EXPECT_EQ(path.at(i)->evidenceKind, 2) << round << " " << i;
        }
      }
    }
    ctx.certManager.removeTmpStore(&store);
  }
}

TEST(CertPathVerify, RevokedCertificateStopsTheWalk)
{
  // The CA is revoked on the root's CRL: the leaf passes, the CA is revoked,
  // and the walk ends before the anchor.
  SmallChain ch(true);
  CertificatePath path;
  SignedCertificate leaf(*ours(ch.ee));
  ASSERT_EQ(ch.ctx.certManager.findPath(path, leaf, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0);
  ASSERT_EQ(path.GetCount(), 3);
  EXPECT_EQ(ch.ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                          true, nullptr, &ch.ctx.report, nullptr),
            11);
  EXPECT_EQ(path.at(0)->certStatus, CRT_STATUS_VALID);
  EXPECT_EQ(path.at(1)->certStatus, CRT_STATUS_REVOKED);
  EXPECT_EQ(path.at(2)->certStatus, CRT_STATUS_UNKNOWN);
  EXPECT_EQ(path.at(2)->revocationCheck, REV_NOT_CHECKED);
  EXPECT_EQ(ch.ctx.certManager.verifyDepth, 0);
}

TEST(CertPathVerify, RepeatedExtensionRefusesTheBuiltPath)
{
  // The path is built (the extensions pass one by one); its verification
  // refuses it as structurally broken and names the repeated identifier.
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> caExtra, eeExtra;
    const char* oid;
  };
  const Case cases[] = {
      {"basicConstraints twice in the CA", {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"}}, {}, "2.5.29.19"},
      {"keyUsage twice in the CA",
       {{NID_key_usage, "critical,keyCertSign,cRLSign"}, {NID_key_usage, "critical,digitalSignature"}},
       {},
       "2.5.29.15"},
      {"subjectAltName twice in the end entity",
       {},
       {{NID_subject_alt_name, "DNS:one.example"}, {NID_subject_alt_name, "DNS:two.example"}},
       "2.5.29.17"},
  };
  for (const Case& c : cases) {
    SmallChain ch(false, c.caExtra, c.eeExtra);
    CertificatePath path;
    SignedCertificate leaf(*ours(ch.ee));
    ASSERT_EQ(ch.ctx.certManager.findPath(path, leaf, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0) << c.name;
    ASSERT_EQ(path.GetCount(), 3) << c.name;
    EXPECT_EQ(ch.ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                            true, nullptr, &ch.ctx.report, nullptr),
              CertificateManager::CM_NOT_VALID)
        << c.name;
    EXPECT_EQ(path.policyStatus, 2) << c.name;
    const std::string report(reinterpret_cast<const char*>(ch.ctx.reportMem.pBuf), ch.ctx.reportMem.length());
    EXPECT_NE(report.find(std::string("powtórzone rozszerzenie certyfikatu: ") + c.oid), std::string::npos)
        << c.name << ": " << report;
  }
}

}  // namespace
