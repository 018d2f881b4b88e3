// Which CRL stands as evidence for a certificate, over a small PKI made with
// the openssl command line: the issuingDistributionPoint against the
// certificate's cRLDistributionPoints (full and relative names, a cRLIssuer
// field, no points at all), the only-user, only-CA and attribute-certificate
// scopes; then the choice among several CRLs of one issuer in the lists and in
// the database, by distribution point and by the key that signed the
// certificate, and the verified list keeping the CRLs of other points and keys.
// openssl verify -crl_check agrees on which CRL answers for which certificate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/src/certstore/crldb.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/api/core/mrvctx.h"
#include "suite_need.h"

namespace {

using revtest::Blob;

// A root "O=Scope Test, CN=Scope Root" that issues every certificate and CRL,
// a second key of the same name, and the certificates and CRLs below.
class ScopePki {
public:
  suitetest::ScratchDir dir;

  bool sh(const std::string& cmd)
  {
    std::string out;
    const bool ok = suitetest::run(dir, cmd, out);
    EXPECT_TRUE(ok) << cmd << "\n" << out;
    return ok;
  }
  Blob bytes(const std::string& name) const { return suitetest::readFile<Blob>(dir.file(name)); }

  void config(const std::string& db, const std::string& firstSerial)
  {
    sh("mkdir -p " + db + " && touch " + db + "/index.txt && echo " + firstSerial + " > " + db + "/serial");
    suitetest::writeFile(
        dir.file(db + "/ca.cnf"),
        "[req]\ndistinguished_name=dn\n[dn]\n"
        "[ca]\ndefault_ca=c\n[c]\ndatabase=" + dir.file(db + "/index.txt") + "\nnew_certs_dir=" + dir.file(db) +
            "\nserial=" + dir.file(db + "/serial") +
            "\ndefault_md=sha256\npolicy=p\nunique_subject=no\ndefault_days=365\ndefault_crl_days=30\n"
            "[p]\ncommonName=supplied\n"
            "[root_ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
            "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
            "[subca]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
            "authorityKeyIdentifier=keyid\n"
            "[nodp]\nbasicConstraints=CA:FALSE\nauthorityKeyIdentifier=keyid\n"
            "[uri]\nauthorityKeyIdentifier=keyid\ncrlDistributionPoints=URI:http://crl.test/a.crl\n"
            "[two]\nauthorityKeyIdentifier=keyid\n"
            "crlDistributionPoints=URI:http://crl.test/b.crl,URI:http://crl.test/a.crl\n"
            "[dir]\nauthorityKeyIdentifier=keyid\ncrlDistributionPoints=dp_dir\n"
            "[dp_dir]\nfullname=dirName:dir_dn\n"
            "[dir_dn]\nO=Scope Test\nCN=Scope Root\nOU=Part A\n"
            "[rel]\nauthorityKeyIdentifier=keyid\ncrlDistributionPoints=dp_rel\n"
            "[dp_rel]\nrelativename=rel_dn\n"
            "[rel_dn]\nOU=Part A\n"
            "[self]\nauthorityKeyIdentifier=keyid\ncrlDistributionPoints=dp_self\n"
            "[dp_self]\nfullname=URI:http://crl.test/a.crl\nCRLissuer=dirName:root_dn\n"
            "[root_dn]\nO=Scope Test\nCN=Scope Root\n"
            "[other]\nauthorityKeyIdentifier=keyid\ncrlDistributionPoints=dp_other\n"
            "[dp_other]\nfullname=URI:http://crl.test/a.crl\nCRLissuer=dirName:other_dn\n"
            "[other_dn]\nO=Scope Test\nCN=Other Issuer\n"
            "[crl_plain]\nauthorityKeyIdentifier=keyid\n"
            "[crl_a]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_a\n"
            "[idp_a]\nfullname=URI:http://crl.test/a.crl\n"
            "[crl_b]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_b\n"
            "[idp_b]\nfullname=URI:http://crl.test/b.crl\n"
            "[crl_dir]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_dir\n"
            "[idp_dir]\nfullname=dirName:dir_dn\n"
            "[crl_rel]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_rel\n"
            "[idp_rel]\nrelativename=rel_dn\n"
            "[crl_attr]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_attr\n"
            "[idp_attr]\nonlyAA=TRUE\n"
            "[crl_user]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_user\n"
            "[idp_user]\nonlyuser=TRUE\n"
            "[crl_caonly]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_caonly\n"
            "[idp_caonly]\nonlyCA=TRUE\n");
  }

  void root(const std::string& name, const std::string& db)
  {
    sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name + ".key -out " +
       name + ".pem -subj '/O=Scope Test/CN=Scope Root' -days 3650 -config " + db + "/ca.cnf -extensions root_ext");
    sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
  }

  // A certificate `name` valid from 2024 to 2036, with extension section `ext`.
  void issue(const std::string& name, const std::string& db, const std::string& issuer, const std::string& ext)
  {
    sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name + ".key -config " + db +
       "/ca.cnf -subj '/CN=Scope " + name + "' -out " + name + ".csr");
    sh("openssl ca -batch -notext -config " + db + "/ca.cnf -cert " + issuer + ".pem -keyfile " + issuer +
       ".key -extensions " + ext + " -startdate 20240101000000Z -enddate 20360101000000Z -in " + name +
       ".csr -out " + name + ".pem");
    sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der");
  }

  void revoke(const std::string& name, const std::string& db, const std::string& issuer)
  {
    sh("openssl ca -batch -config " + db + "/ca.cnf -cert " + issuer + ".pem -keyfile " + issuer + ".key -revoke " +
       name + ".pem -crl_reason keyCompromise");
  }

  // A CRL `name` with extension section `exts`, issued on `lastUpdate`.
  void crl(const std::string& name, const std::string& db, const std::string& issuer, const std::string& exts,
           const std::string& lastUpdate)
  {
    sh("openssl ca -batch -config " + db + "/ca.cnf -cert " + issuer + ".pem -keyfile " + issuer +
       ".key -gencrl -crlexts " + exts + " -crl_lastupdate " + lastUpdate +
       " -crl_nextupdate 20350101000000Z -out " + name + ".crl.pem && openssl crl -in " + name +
       ".crl.pem -outform DER -out " + name + ".crl");
  }

  ScopePki()
  {
    config("rootdb", "1000");
    config("newdb", "5000");
    root("root", "rootdb");
    root("rootnew", "newdb");
    const char* const leaves[] = {"nodp", "uri", "two", "dir", "rel", "self", "other", "subca"};
    for (const char* l : leaves)
      issue(l, "rootdb", "root", l);
    issue("newleaf", "newdb", "rootnew", "nodp");
    // Issued later than the others and before any revocation: lists nothing.
    crl("b_clean", "rootdb", "root", "crl_b", "20250601000000Z");
    for (const char* l : leaves)
      revoke(l, "rootdb", "root");
    revoke("newleaf", "newdb", "rootnew");
    const char* const scoped[] = {"plain", "a", "b", "dir", "rel", "attr", "user", "caonly"};
    for (const char* s : scoped)
      crl(s, "rootdb", "root", std::string("crl_") + s, "20250101000000Z");
    crl("plain_later", "rootdb", "root", "crl_plain", "20250301000000Z");
    // The second key's CRL, as new as the first key's "plain".
    crl("plain_newkey", "newdb", "rootnew", "crl_plain", "20250101000000Z");
  }

  std::shared_ptr<SignedCertificate> cert(const std::string& name) const
  {
    return revtest::Pki::readCert(bytes(name + ".der"));
  }
  std::unique_ptr<SignedCertRevList> crlOf(const std::string& name) const
  {
    std::unique_ptr<SignedCertRevList> c(new SignedCertRevList());
    const Blob b = bytes(name + ".crl");
    EXPECT_EQ(c->readFromVector(b, 0), static_cast<long>(b.size())) << name;
    return c;
  }
};

class RevCrlChoice : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    if (suitetest::haveProgram("openssl") && s_pki == nullptr)
      s_pki = new ScopePki();
  }
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_NE(s_pki, nullptr);
  }
  static ScopePki& pki() { return *s_pki; }

  // The certificate's status from the CRLs given, listed in that order.
  static std::uint32_t statusFrom(const std::string& cert, const std::string& issuer,
                                  const std::vector<std::string>& crls, std::string* evidence = nullptr)
  {
    revtest::Context env;
    for (const std::string& n : crls)
      EXPECT_EQ(env.ctx.revManager.insertNonVer(pki().crlOf(n).release()), 1) << n;
    CertificateItem item(*pki().cert(cert));
    const std::shared_ptr<SignedCertificate> issuerCert = pki().cert(issuer);
    CRLOrOCSPwithChosenSingleResponse chosen;
    EXPECT_EQ(env.ctx.revManager.getCrtStatus(item, nullptr, nullptr, false, nullptr, issuerCert.get(), nullptr, true,
                                              &chosen),
              0);
    if (evidence != nullptr)
      *evidence = nameOf(chosen.crl.get(), crls);
    return item.revocationCheck == REV_NO_EVIDENCE ? 0xFFFFFFFFu : item.certStatus;
  }

  // Which of the named CRLs `c` is, or "" for none.
  static std::string nameOf(const SignedCertRevList* c, const std::vector<std::string>& names)
  {
    for (const std::string& n : names)
      if (RevocationManager::compareCRL(c, pki().crlOf(n).get()))
        return n;
    return "";
  }

  static inline ScopePki* s_pki = nullptr;
};

constexpr std::uint32_t kNoEvidence = 0xFFFFFFFFu;

TEST_F(RevCrlChoice, IssuingDistributionPointAgainstTheCertificate)
{
  struct Case {
    const char* cert;
    const char* crl;
    bool answers;
  };
  const Case cases[] = {
      {"nodp", "plain", true},
      {"uri", "plain", true},
      {"nodp", "a", false},  // the CRL names a point, the certificate none
      {"uri", "a", true},
      {"uri", "b", false},  // another point's name
      {"two", "a", true},   // the second of two points
      {"two", "b", true},
      {"dir", "dir", true},
      {"dir", "rel", true},  // the CRL's relative name under its issuer's name
      {"rel", "dir", true},  // the certificate's relative name under its issuer's name
      {"rel", "rel", true},
      {"dir", "a", false},
      {"rel", "b", false},
      {"self", "a", true},    // cRLIssuer names the CRL's own issuer
      {"other", "a", false},  // cRLIssuer names another issuer: only an indirect CRL serves it
      {"nodp", "attr", false},
      {"subca", "attr", false},
      {"nodp", "user", true},
      {"subca", "user", false},
      {"subca", "caonly", true},
      {"nodp", "caonly", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.cert) + " / " + k.crl);
    const std::shared_ptr<SignedCertificate> cert = pki().cert(k.cert);
    const std::unique_ptr<SignedCertRevList> crl = pki().crlOf(k.crl);
    EXPECT_EQ(isCrlForCertificate(*cert, *crl), k.answers);
    // The CRL reads and its extensions are accepted: only the choice differs.
    revtest::Context env;
    EXPECT_TRUE(env.ctx.revManager.hasValidExtensions(*crl));
    // Every certificate is revoked on every CRL but b_clean: a CRL that
    // answers says so, one that does not leaves no evidence.
    EXPECT_EQ(statusFrom(k.cert, "root", {k.crl}), k.answers ? std::uint32_t{CRT_STATUS_REVOKED} : kNoEvidence);
    std::string out;
    suitetest::run(pki().dir,
                   "openssl verify -crl_check -CAfile root.pem -CRLfile " + std::string(k.crl) + ".crl.pem " +
                       k.cert + ".pem",
                   out);
    EXPECT_NE(out.find(k.answers ? "certificate revoked" : "different CRL scope"), std::string::npos)
        << out;
  }
}

TEST_F(RevCrlChoice, NewerCrlOfAnotherPointDoesNotHideTheCertificatesOwn)
{
  // b_clean is newer and lists nothing, but answers for point b only.
  for (const std::vector<std::string>& order : {std::vector<std::string>{"b_clean", "a"}, {"a", "b_clean"}}) {
    SCOPED_TRACE(order.front());
    std::string used;
    EXPECT_EQ(statusFrom("uri", "root", order, &used), CRT_STATUS_REVOKED);
    EXPECT_EQ(used, "a");
  }
  // A certificate that names both points takes the newer CRL.
  std::string used;
  EXPECT_EQ(statusFrom("two", "root", {"a", "b_clean"}, &used), CRT_STATUS_VALID);
  EXPECT_EQ(used, "b_clean");
}

TEST_F(RevCrlChoice, DatabaseAnswersWithTheCrlOfTheCertificatesPoint)
{
  revtest::Context env;
  CRLdb db(&env.ctx);
  for (const char* n : {"a", "b_clean"})
    ASSERT_EQ(db.insert(*pki().crlOf(n)), CE_OK) << n;
  // The newest CRL of the issuer is b_clean; the one for point a is older.
  for (const char* cert : {"uri", "nodp"}) {
    SCOPED_TRACE(cert);
    CertificateItem item(*pki().cert(cert));
    SignedCertRevList* used = nullptr;
    CRLOrOCSPwithChosenSingleResponse chosen;
    ASSERT_EQ(env.ctx.revManager.getCrtStatus(item, nullptr, nullptr, false, nullptr, nullptr, &used, false, &chosen),
              0);
    if (std::string(cert) == "uri") {
      EXPECT_EQ(item.certStatus, CRT_STATUS_REVOKED);
      ASSERT_NE(used, nullptr);
      EXPECT_TRUE(RevocationManager::compareCRL(used, pki().crlOf("a").get()));
    } else {
      // Neither stored CRL answers for a certificate without points.
      EXPECT_EQ(item.revocationCheck, REV_NO_EVIDENCE);
      EXPECT_EQ(used, nullptr);
    }
  }
}

TEST_F(RevCrlChoice, EquallyNewCrlsOfTwoKeysGoByTheKeyThatSignedTheCertificate)
{
  // plain (first key) revokes nodp, plain_newkey (second key, same name, same
  // thisUpdate) revokes newleaf: each certificate takes its own key's CRL,
  // whatever the order of the list.
  struct Case {
    const char* cert;
    const char* issuer;
    const char* crl;
  };
  const Case cases[] = {{"nodp", "root", "plain"}, {"newleaf", "rootnew", "plain_newkey"}};
  for (const Case& k : cases)
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"plain", "plain_newkey"}, {"plain_newkey", "plain"}}) {
      SCOPED_TRACE(std::string(k.cert) + " after " + order.front());
      std::string used;
      EXPECT_EQ(statusFrom(k.cert, k.issuer, order, &used), CRT_STATUS_REVOKED);
      EXPECT_EQ(used, k.crl);
    }
  // A newer CRL still wins over the key's own.
  std::string used;
  EXPECT_EQ(statusFrom("nodp", "root", {"plain", "b_clean", "plain_later"}, &used), CRT_STATUS_REVOKED);
  EXPECT_EQ(used, "plain_later");
}

TEST_F(RevCrlChoice, VerifiedListKeepsOtherPointsAndKeys)
{
  revtest::Context env;
  RevocationManager& rev = env.ctx.revManager;
  std::vector<SignedCertRevList*> held;
  for (const char* n : {"plain", "a", "dir", "plain_newkey", "b_clean"}) {
    SignedCertRevList* c = pki().crlOf(n).release();
    ASSERT_EQ(rev.insertNonVer(c), 1);
    rev.moveToVerified(c);
    held.push_back(c);
  }
  // The newest (b_clean, for point b) drops none of the others.
  EXPECT_EQ(rev.getVerifiedCrls(), std::list<SignedCertRevList*>(held.begin(), held.end()));
  // A newer CRL of the same point and key replaces its predecessor only.
  SignedCertRevList* later = pki().crlOf("plain_later").release();
  ASSERT_EQ(rev.insertNonVer(later), 1);
  rev.moveToVerified(later);
  EXPECT_EQ(rev.getVerifiedCrls(), (std::list<SignedCertRevList*>{held[1], held[2], held[3], held[4], later}));
}

}  // namespace
