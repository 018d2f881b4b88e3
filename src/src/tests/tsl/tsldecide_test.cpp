// Trust decisions from loaded lists: certificates made by openssl under
// listed CA, TSA and OCSP services (directly listed, or issued by a listed
// certificate), withdrawn services, the qualifier flags on the path, CRLs by
// listed roots, CRL addresses, a C=PL chain built and verified through the
// lists, and the no-network option.
#include <gtest/gtest.h>

#include "crl.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/zirizbuffer.h"
#include "src/src/tests/tsl/tsl_fixture.h"

using namespace tsltest;

namespace {

std::string qualifications()
{
  return "<Extension Critical=\"true\"><Qualifications><QualificationElement><Qualifiers>"
         "<Qualifier uri=\"" + std::string(kQual) + "QCForESig\"/><Qualifier uri=\"" + kQual +
         "QCWithQSCD\"/></Qualifiers><CriteriaList assert=\"atLeastOne\"><PolicySet><PolicyIdentifier>"
         "<Identifier>1.2.3.4</Identifier></PolicyIdentifier></PolicySet></CriteriaList></QualificationElement>"
         "</Qualifications></Extension>";
}

std::string plXml()
{
  return nationalList(
      "PL", providerXml("Provider", {Service{kCaQc, kGranted, {"qca"}, {"http://crl.example/qca.crl", "ldap://x/c=PL"}, qualifications()},
                                     Service{kCaPkc, kGranted, {"pkc"}, {"http://crl.example/pkc.crl"}, ""},
                                     Service{kQtst, kGranted, {"tss", "tsa"}, {}, ""},
                                     Service{kOcspQc, kGranted, {"ocsp"}, {}, ""},
                                     Service{kCaQc, kWithdrawn, {"wd"}, {"http://crl.example/wd.crl"}, ""}}));
}

std::unique_ptr<SignedCertificate> cert(const std::string& name)
{
  auto c = std::make_unique<SignedCertificate>();
  EXPECT_GT(c->readFromVector(Pki::get().der(name), 0), 0) << name;
  return c;
}

std::unique_ptr<SignedCertRevList> crl(const std::string& file)
{
  auto c = std::make_unique<SignedCertRevList>();
  EXPECT_GT(c->readFromVector(Pki::get().bytes(file), 0), 0) << file;
  return c;
}

std::string reportText(MemFile& m)
{
  return m.pBuf == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(m.pBuf), static_cast<std::size_t>(m.len));
}

class TslDecide : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(Pki::get().ok());
    const std::string eu = signList(euList({Pointer{"PL", "http://127.0.0.1:9/pl.xml", {"pl"}},
                                            Pointer{"CZ", "http://127.0.0.1:9/cz.xml", {"cz"}}}),
                                    "eu");
    const std::string pl = signList(plXml(), "pl");
    ASSERT_FALSE(eu.empty());
    ASSERT_FALSE(pl.empty());
    ASSERT_EQ(codeOf([&] { m->installTSL(vec(eu)); }), 0);
    ASSERT_EQ(codeOf([&] { m->installTSL(vec(pl)); }), 0);
  }

  // The decision for `name` as the first certificate of a fresh path.
  bool decide(const std::string& name, const char* type, CertificatePath& path, std::string* report = nullptr,
              const MRVctx* asking = nullptr, unsigned days = 7)
  {
    auto c = cert(name);
    path.add(new CertificateItem(*c));
    MemFile mem;
    InfoFile rep(&mem);
    const bool r = m->isVerifiedByTsl(*c, nullptr, type, days, path, &rep, asking);
    if (report != nullptr)
      *report = reportText(mem);
    return r;
  }

  ManagerScope scope;
  TSLManager* m = TSLManager::getInstance();
};

}  // namespace

TEST_F(TslDecide, CertificatesUnderListedServices)
{
  struct Case {
    const char* certificate;
    const char* type;
    bool verified;
    int pathItems;           // after a positive decision
    const char* reportEntry;  // the level written (the caption as a tag)
    bool qualified;
  };
  const Case cases[] = {
      {"user", kCaQc, true, 2, "CertyfikatZostalZweryfikowanyPrzezPunktZaufania", true},
      {"user", kCaPkc, false, 0, nullptr, false},
      {"user2", kCaQc, false, 0, nullptr, false},
      {"user2", kCaPkc, true, 2, "CertyfikatZostalZweryfikowanyPrzezPunktZaufania", false},
      {"viatss", kCaQc, true, 2, nullptr, true},  // issued under a QTST service
      {"viatss", kCaPkc, false, 0, nullptr, false},
      {"ocsp", kOcspQc, true, 1, "CertyfikatZnajdujeSieBezposrednioNaTSL", true},
      {"tsa", kQtst, true, 1, "CertyfikatZnajdujeSieBezposrednioNaTSL", true},
      {"user", kQtst, false, 0, nullptr, false},  // direct: the user is not listed
      {"user3", kCaQc, false, 0, nullptr, false},  // withdrawn CA
      {"ususer", kCaQc, false, 0, nullptr, false},
      {"nocuser", kCaQc, false, 0, nullptr, false},
      {"user", "http://uri.etsi.org/TrstSvc/Svctype/unspecified", false, 0, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + " " + c.type);
    CertificatePath path;
    std::string report;
    EXPECT_EQ(decide(c.certificate, c.type, path, &report), c.verified);
    if (!c.verified) {
      EXPECT_FALSE(path.hasTslInfo);
      EXPECT_EQ(path.GetCount(), 1);
      continue;
    }
    EXPECT_TRUE(path.hasTslInfo);
    EXPECT_EQ(path.qualifiedService, c.qualified);
    EXPECT_EQ(path.GetCount(), c.pathItems);
    if (c.reportEntry != nullptr) {
      EXPECT_NE(report.find(c.reportEntry), std::string::npos) << report;
    }
  }
  // The qualified CA's qualifications apply to the user (policy 1.2.3.4).
  CertificatePath path;
  ASSERT_TRUE(decide("user", kCaQc, path));
  EXPECT_EQ(path.qualifiers, (std::vector<bool>{true, false, false, false, false, true, false}));
  EXPECT_EQ(path.last()->certificate, *cert("qca"));
}

TEST_F(TslDecide, MissingCountryListIsReported)
{
  CertificatePath path;
  std::string report;
  // No CZ list is stored and its download fails.
  EXPECT_FALSE(decide("czuser", kCaQc, path, &report));
  EXPECT_NE(report.find("Nie mogę załadować TSL dla kraju: CZ"), std::string::npos) << report;
  EXPECT_FALSE(m->isLoaded("CZ"));
}

TEST_F(TslDecide, CrlsByListedRootsAndAddresses)
{
  struct Case {
    const char* file;
    int expected;
  } cases[] = {{"qca.crl", 1}, {"pkc.crl", 0}, {"forged.crl", -1}};
  for (const Case& c : cases) {
    MemFile mem;
    InfoFile rep(&mem);
    EXPECT_EQ(m->isCrlVerifiedByRootFromAnyTsl(*crl(c.file), nullptr, &rep), c.expected) << c.file;
  }
  std::vector<std::string> urls;
  m->getCrlUrlsForCa(cert("qca")->tbsCertificate.subject, urls);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://crl.example/qca.crl", "ldap://x/c=PL"}));
  urls.clear();
  m->getCrlUrlsForCa(cert("pkc")->tbsCertificate.subject, urls);
  EXPECT_EQ(urls, (std::vector<std::string>{"http://crl.example/pkc.crl"}));
  urls.clear();
  m->getCrlUrlsForCa(cert("wd")->tbsCertificate.subject, urls);
  EXPECT_TRUE(urls.empty());
  EXPECT_TRUE(m->isAvailableSrvInTsl(SU_CRL, cert("qca")->tbsCertificate.subject));
  EXPECT_FALSE(m->isAvailableSrvInTsl(SU_OCSP, cert("qca")->tbsCertificate.subject));
  EXPECT_FALSE(m->isAvailableSrvInTsl(SU_CRL, cert("user")->tbsCertificate.subject));
}

TEST_F(TslDecide, PlChainVerifiesThroughTheLists)
{
  MRVctx ctx;
  ctx.cfgManager.setIntOpt(18, 1, true);
  SignedCertRevList* c = crl("qca.crl").release();
  if (ctx.revManager.insertNonVer(c) == 0)
    delete c;
  CertificatePath path;
  SignedCertificate user(*cert("user"));
  const int built = ctx.certManager.findPath(path, user, PATH_TYPE_CERTIFICATE, true, nullptr, false);
  ASSERT_EQ(built, 0) << reportText(ctx.reportMem);
  ASSERT_EQ(path.GetCount(), 2);
  EXPECT_TRUE(path.hasTslInfo);
  const int verified = ctx.certManager.verifyPath(path, nullptr, nullptr, false, PATH_TYPE_CERTIFICATE, nullptr,
                                                  nullptr, true, nullptr, &ctx.report, nullptr);
  EXPECT_EQ(verified, 0) << reportText(ctx.reportMem);
  EXPECT_EQ(path.at(0)->revocationCheck, REV_OK) << reportText(ctx.reportMem);

  // A certificate of a withdrawn CA finds no path through the lists.
  CertificatePath other;
  SignedCertificate user3(*cert("user3"));
  EXPECT_NE(ctx.certManager.findPath(other, user3, PATH_TYPE_CERTIFICATE, true, nullptr, false), 0);
}

TEST_F(TslDecide, StaleListsAreFetchedUnlessTheNetworkIsOff)
{
  // The PL list is served by the double; the EU list names it there.
  suitetest::ScratchDir served;
  nettest::HttpDouble http(served.path());
  ASSERT_GT(http.port(), 0);
  suitetest::writeFile(served.file("pl.xml"), signList(plXml(), "pl"));
  const std::string eu = signList(euList({Pointer{"PL", http.url("/file/pl.xml"), {"pl"}}}), "eu");
  suitetest::writeFile(served.file("eu.xml"), eu);
  m->setEuListUrl(http.url("/file/eu.xml"));
  ASSERT_EQ(codeOf([&] { m->installTSL(vec(eu)); }), 0);

  MRVctx offline;
  offline.cfgManager.setIntOpt(18, 1, true);
  CertificatePath p1;
  // Age limit 0: every list loaded in an earlier second is stale.
  ::sleep(1);
  EXPECT_TRUE(decide("user", kCaQc, p1, nullptr, &offline, 0));
  EXPECT_EQ(http.count("/file/pl.xml"), 0);
  EXPECT_EQ(http.count("/file/eu.xml"), 0);

  CertificatePath p2;
  EXPECT_TRUE(decide("user", kCaQc, p2, nullptr, nullptr, 0));
  EXPECT_EQ(http.count("/file/eu.xml"), 1);
  EXPECT_EQ(http.count("/file/pl.xml"), 1);
}

// A refresh the verification makes on its own keeps no failure text: the
// caller's next failure must not be told with the download's cause. The
// caller's own download still keeps its cause.
TEST_F(TslDecide, FailedRefreshDuringADecisionKeepsNoFailureText)
{
  suitetest::ScratchDir served;
  nettest::HttpDouble http(served.path());
  ASSERT_GT(http.port(), 0);
  // Neither list is served: every download fails.
  const std::string eu = signList(euList({Pointer{"PL", http.url("/file/pl.xml"), {"pl"}}}), "eu");
  m->setEuListUrl(http.url("/file/eu.xml"));
  ASSERT_EQ(codeOf([&] { m->installTSL(vec(eu)); }), 0);

  ZirizTextBuffer::getInstance()->setZirizTxt("");
  CertificatePath path;
  ::sleep(1);
  (void)decide("user", kCaQc, path, nullptr, nullptr, 0);
  EXPECT_GE(http.count("/file/eu.xml"), 1);
  std::string kept;
  ZirizTextBuffer::getInstance()->getZirizTxt(kept);
  EXPECT_EQ("", kept);

  EXPECT_EQ(103, m->downloadTSL("EU"));
  ZirizTextBuffer::getInstance()->takeZirizTxt(kept);
  EXPECT_FALSE(kept.empty());
}
