// Database search through the interface over PKITS certificates with their
// CRLs installed: the status and key-usage criteria, paging through a found
// set, and the direct look-ups by issuer and serial, e-mail and subject.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbconfig.h"
#include "src/api/core/mrvobject_int.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/searchapi.h"
#include "src/src/tests/pkits/pkits_support.h"
#include "suite_cli.h"

using namespace pkits_test;

namespace {

constexpr int kInvPar = 20;
constexpr int kNotFound = 67;

// PKITS certificates of one CA and its anchor: every end entity carries all
// four signing and encryption bits, the CAs only keyCertSign and cRLSign.
const char* const kPkitsNames[] = {
    "TrustAnchorRootCertificate", "GoodCACert",
    "ValidCertificatePathTest1EE",    // valid
    "InvalidRevokedEETest3EE",        // revoked by GoodCA's CRL
    "InvalidEEnotAfterDateTest6EE",   // expired
    "InvalidEEnotBeforeDateTest2EE",  // not yet valid
};
const char* const kPkitsCrls[] = {"TrustAnchorRootCRL", "GoodCACRL"};

std::string subjectOf(const SignedCertificate& c)
{
  return c.tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS);
}

std::string cnOf(const std::string& subject)
{
  const auto p = subject.find("CN=");
  if (p == std::string::npos)
    return subject;
  const auto e = subject.find(',', p);
  return subject.substr(p + 3, e == std::string::npos ? std::string::npos : e - p - 3);
}

class SearchPkits : public ::testing::Test {
protected:
  static void SetUpTestSuite() { data.load(); }
  static void TearDownTestSuite() { data.clear(); }

  void SetUp() override
  {
    ASSERT_NE(data.anchor, nullptr) << "PKITS data missing under " << kPkits;
    static int counter = 0;
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", ("searchpkits" + std::to_string(counter++)).c_str());
    m_ctx.dbManager.init(&m_config);
    ASSERT_EQ(m_ctx.dbManager.createDb(), 1);
    for (const char* n : kPkitsNames) {
      ASSERT_EQ(data.certs.count(n), 1u) << n;
      insert(*data.certs.at(n));
    }
    for (const char* n : kPkitsCrls) {
      const std::vector<char> der = readAll(kPkits + "crls/" + n + ".crl");
      SignedCertRevList crl;
      ASSERT_GT(crl.readFromVector(der, 0), 0) << n;
      ASSERT_EQ(m_ctx.revManager.insert(crl), 0) << n;
    }
    // Certificates of our own for the key-usage criterion: signing only,
    // encryption only (both with the same e-mail name), and one without the
    // extension (with an e-mail address in its subject).
    suitetest::writeFile(m_dir.file("d.cnf"),
                         "[req]\ndistinguished_name=dn\n[dn]\n"
                         "[sign]\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
                         "subjectAltName=email:both@example.org\n"
                         "[enc]\nkeyUsage=keyEncipherment\nsubjectAltName=email:both@example.org\n"
                         "[none]\nsubjectKeyIdentifier=hash\n");
    const struct {
      const char* cn;
      const char* ext;
    } own[] = {{"Sign Only", "sign"}, {"Enc Only", "enc"}, {"No Usage", "none"}};
    for (const auto& o : own) {
      std::string out;
      const std::string subj = std::string("/CN=") + o.cn + (std::string(o.ext) == "none"
                                                                  ? "/emailAddress=Mixed.Case@Example.org"
                                                                  : "");
      ASSERT_TRUE(suitetest::run(m_dir,
                                 "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem "
                                 "-config d.cnf -extensions " +
                                     std::string(o.ext) + " -subj '" + subj +
                                     "' -days 30 -outform DER -out c.der",
                                 out))
          << out;
      const auto der = suitetest::readFile<std::vector<char>>(m_dir.file("c.der"));
      SignedCertificate c;
      ASSERT_EQ(c.readFromVector(der, 0), static_cast<long>(der.size()));
      insert(c);
    }
  }
  void TearDown() override { m_ctx.dbManager.deinit(); }

  void insert(SignedCertificate& c) { ASSERT_EQ(m_ctx.certManager.crtDb().insert(c), 1); }

  // The common names a search with these criteria finds, through a fetch of
  // every hit.
  std::set<std::string> search(std::initializer_list<int> statuses, std::initializer_list<int> usages)
  {
    DbSearchFilter* f = nullptr;
    EXPECT_EQ(0, mrvGetDbSearchFilterCtxAPI(&f));
    auto add = [f](SearchFilterType t, int v) {
      char buf[4];
      std::memcpy(buf, &v, 4);
      EXPECT_EQ(0, mrvSetCrtDbSearchFilterAPI(f, t, 1, buf, 4));
    };
    for (int s : statuses)
      add(SEARCH_FILTER_STATUS, s);
    for (int u : usages)
      add(SEARCH_FILTER_KEY_USAGE, u);
    DbSearchCtx* s = nullptr;
    std::set<std::string> names;
    EXPECT_EQ(0, mrvGetCrtDbSearchCtxAPI(&m_ctx, f, &s));
    EXPECT_EQ(0, mrvDeleteObjectAPI(f));
    if (s == nullptr)
      return names;
    int count = -1;
    EXPECT_EQ(0, mrvGetCrtDbCountAPI(s, &count));
    CertificateList* list = nullptr;
    EXPECT_EQ(0, mrvGetCrtDbFetchAPI(s, 0, 100, &list));
    if (list != nullptr) {
      EXPECT_EQ(count, list->GetCount());
      for (__ListPosition* p = list->GetHeadPosition(); p != nullptr;)
        names.insert(cnOf(subjectOf(*list->GetNext(p))));
      EXPECT_EQ(0, mrvDeleteObjectAPI(list));
    }
    EXPECT_EQ(0, mrvDeleteObjectAPI(s));
    return names;
  }

  static inline PkitsData data;
  suitetest::ScratchDir m_dir;
  DbConfig m_config;
  MRVctx m_ctx;
};

using Names = std::set<std::string>;

TEST_F(SearchPkits, StatusAndKeyUsageCriteria)
{
  const Names kEe = {"Valid EE Certificate Test1", "Invalid Revoked EE Certificate Test3",
                     "Invalid EE notAfter Date EE Certificate Test6",
                     "Invalid EE notBefore Date EE Certificate Test2"};
  struct Case {
    const char* what;
    std::initializer_list<int> statuses, usages;
    Names expected;
  } cases[] = {
      {"revoked", {SEARCH_CRT_REVOKED}, {}, {"Invalid Revoked EE Certificate Test3"}},
      {"outside the validity period",
       {SEARCH_CRT_OUT_OF_PERIOD},
       {},
       {"Invalid EE notAfter Date EE Certificate Test6", "Invalid EE notBefore Date EE Certificate Test2"}},
      {"revoked or outside the period",
       {SEARCH_CRT_REVOKED, SEARCH_CRT_OUT_OF_PERIOD},
       {},
       {"Invalid Revoked EE Certificate Test3", "Invalid EE notAfter Date EE Certificate Test6",
        "Invalid EE notBefore Date EE Certificate Test2"}},
      {"suspended: none", {SEARCH_CRT_SUSPENDED}, {}, {}},
      {"unknown status value matches nothing", {77}, {}, {}},
      {"signing and encryption", {}, {SEARCH_KU_SIGN_AND_ENC}, [&] {
         Names n = kEe;
         n.insert("No Usage");
         return n;
       }()},
      {"signing only", {}, {SEARCH_KU_SIGNATURE}, {"Sign Only", "No Usage"}},
      {"encryption only", {}, {SEARCH_KU_ENCRYPTION}, {"Enc Only", "No Usage"}},
      {"either single use", {}, {SEARCH_KU_SIGNATURE, SEARCH_KU_ENCRYPTION}, {"Sign Only", "Enc Only", "No Usage"}},
      {"unknown usage value keeps only certificates without the extension", {}, {9}, {"No Usage"}},
      {"both criteria", {SEARCH_CRT_OUT_OF_PERIOD}, {SEARCH_KU_SIGN_AND_ENC},
       {"Invalid EE notAfter Date EE Certificate Test6", "Invalid EE notBefore Date EE Certificate Test2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, search(c.statuses, c.usages));
  }
}

TEST_F(SearchPkits, NewAndNullFiltersSelectEverything)
{
  const size_t all = std::size(kPkitsNames) + 3;
  EXPECT_EQ(all, search({}, {}).size());
  DbSearchCtx* s = nullptr;
  ASSERT_EQ(0, mrvGetCrtDbSearchCtxAPI(&m_ctx, nullptr, &s));
  int count = 0;
  EXPECT_EQ(0, mrvGetCrtDbCountAPI(s, &count));
  EXPECT_EQ(static_cast<int>(all), count);
  EXPECT_EQ(0, mrvDeleteObjectAPI(s));
}

// Pages of a found set: consecutive pages cover every hit once, in order; a
// start at or past the end or below 0 gives an empty list; a certificate
// deleted after the search ends its page.
TEST_F(SearchPkits, Paging)
{
  DbSearchCtx* s = nullptr;
  ASSERT_EQ(0, mrvGetCrtDbSearchCtxAPI(&m_ctx, nullptr, &s));
  int total = 0;
  ASSERT_EQ(0, mrvGetCrtDbCountAPI(s, &total));
  ASSERT_EQ(9, total);

  auto page = [&](int start, int count) {
    std::vector<std::string> out;
    CertificateList* list = nullptr;
    EXPECT_EQ(0, mrvGetCrtDbFetchAPI(s, start, count, &list));
    EXPECT_NE(nullptr, list);
    if (list == nullptr)
      return out;
    for (__ListPosition* p = list->GetHeadPosition(); p != nullptr;)
      out.push_back(subjectOf(*list->GetNext(p)));
    EXPECT_EQ(0, mrvDeleteObjectAPI(list));
    return out;
  };
  const std::vector<std::string> whole = page(0, 100);
  ASSERT_EQ(9u, whole.size());
  EXPECT_EQ(9u, std::set<std::string>(whole.begin(), whole.end()).size());
  std::vector<std::string> joined;
  for (int start = 0; start < total; start += 4) {
    const auto p = page(start, 4);
    EXPECT_EQ(std::min(4, total - start), static_cast<int>(p.size()));
    joined.insert(joined.end(), p.begin(), p.end());
  }
  EXPECT_EQ(whole, joined);
  EXPECT_EQ(std::vector<std::string>(whole.begin() + 8, whole.end()), page(8, 5));
  EXPECT_TRUE(page(9, 5).empty());
  EXPECT_TRUE(page(1000, 1).empty());
  EXPECT_TRUE(page(-1, 5).empty());

  struct Bad {
    const char* what;
    DbSearchCtx* search;
    int count;
    bool out;
  } bad[] = {{"count 0", s, 0, true}, {"negative count", s, -3, true}, {"null search", nullptr, 1, true},
             {"null output", s, 1, false}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    CertificateList* list = nullptr;
    EXPECT_EQ(kInvPar, mrvGetCrtDbFetchAPI(b.search, 0, b.count, b.out ? &list : nullptr));
    EXPECT_EQ(nullptr, list);
  }
  EXPECT_EQ(kInvPar, mrvGetCrtDbCountAPI(s, nullptr));
  int n = 0;
  EXPECT_EQ(kInvPar, mrvGetCrtDbCountAPI(nullptr, &n));
  DbSearchFilter* notASearch = nullptr;
  ASSERT_EQ(0, mrvGetDbSearchFilterCtxAPI(&notASearch));
  EXPECT_EQ(kInvPar, mrvGetCrtDbCountAPI(reinterpret_cast<DbSearchCtx*>(notASearch), &n));
  EXPECT_EQ(0, mrvDeleteObjectAPI(notASearch));

  // Delete the fourth hit from the database: the count stays, a page across it
  // stops before it.
  SignedCertificate* c = nullptr;
  ASSERT_EQ(1, s->cursor().skipTo(3, &c));
  SignedCertificate victim(*c);
  ASSERT_EQ(1, m_ctx.certManager.crtDb().removeCert(victim));
  ASSERT_EQ(0, mrvGetCrtDbCountAPI(s, &n));
  EXPECT_EQ(9, n);
  EXPECT_EQ(std::vector<std::string>(whole.begin() + 1, whole.begin() + 3), page(1, 5));
  EXPECT_TRUE(page(3, 5).empty());
  EXPECT_EQ(std::vector<std::string>(whole.begin() + 4, whole.begin() + 6), page(4, 2));
  EXPECT_EQ(0, mrvDeleteObjectAPI(s));
}

TEST_F(SearchPkits, SearchContextNeedsAGoodContext)
{
  DbSearchCtx* s = nullptr;
  char foreign[64] = "not a context";
  EXPECT_EQ(21, mrvGetCrtDbSearchCtxAPI(reinterpret_cast<MRVctx*>(foreign), nullptr, &s));
  EXPECT_EQ(nullptr, s);
}

TEST_F(SearchPkits, DirectLookups)
{
  const SignedCertificate& revoked = *data.certs.at("InvalidRevokedEETest3EE");
  const SignedCertificate& good = *data.certs.at("GoodCACert");

  // By issuer and serial.
  SignedCertificate* found = nullptr;
  ASSERT_EQ(0, mrvFindCertInDb1API(&m_ctx, &found, &revoked.tbsCertificate.issuer,
                                   &revoked.tbsCertificate.serialNumber));
  ASSERT_NE(nullptr, found);
  std::vector<char> a, b;
  found->writeToVector(a);
  const_cast<SignedCertificate&>(revoked).writeToVector(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(0, mrvDeleteObjectAPI(found));
  found = nullptr;
  // The right serial under another issuer is not it.
  EXPECT_EQ(kNotFound, mrvFindCertInDb1API(&m_ctx, &found, &data.anchor->tbsCertificate.subject,
                                           &revoked.tbsCertificate.serialNumber));
  EXPECT_EQ(nullptr, found);

  // By subject, optionally of one issuer.
  CertificateList* list = nullptr;
  ASSERT_EQ(0, mrvFindCertInDb3API(&m_ctx, &list, &revoked.tbsCertificate.subject, nullptr, 0));
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(1, list->GetCount());
  EXPECT_EQ(0, mrvDeleteObjectAPI(list));
  list = nullptr;
  DistinguishedName issuer = revoked.tbsCertificate.issuer;
  ASSERT_EQ(0, mrvFindCertInDb3API(&m_ctx, &list, &revoked.tbsCertificate.subject, &issuer, 1));
  EXPECT_EQ(0, mrvDeleteObjectAPI(list));
  list = nullptr;
  list = nullptr;
  DistinguishedName other = data.anchor->tbsCertificate.subject;
  EXPECT_EQ(kNotFound, mrvFindCertInDb3API(&m_ctx, &list, &revoked.tbsCertificate.subject, &other, 0));
  EXPECT_EQ(nullptr, list);
  // A CA whose key may not encrypt is no certificate for encryption.
  EXPECT_EQ(kNotFound, mrvFindCertInDb3API(&m_ctx, &list, &good.tbsCertificate.subject, nullptr, 1));
  EXPECT_EQ(nullptr, list);

  // By e-mail address, the letters in any case.
  ASSERT_EQ(0, mrvFindCertInDb2API(&m_ctx, &list, "mixed.case@EXAMPLE.ORG", 1));
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(1, list->GetCount());
  EXPECT_EQ("No Usage", cnOf(subjectOf(*CertificateList::GetAt(list->FindIndex(0)))));
  EXPECT_EQ(0, mrvDeleteObjectAPI(list));
  list = nullptr;
  // By an e-mail name: for encryption only the certificate whose key may
  // encrypt.
  const struct {
    int forEncryption;
    Names expected;
  } byName[] = {{0, {"Sign Only", "Enc Only"}}, {1, {"Enc Only"}}};
  for (const auto& c : byName) {
    SCOPED_TRACE(c.forEncryption);
    list = nullptr;
    ASSERT_EQ(0, mrvFindCertInDb2API(&m_ctx, &list, "both@example.org", c.forEncryption));
    Names names;
    for (__ListPosition* p = list->GetHeadPosition(); p != nullptr;)
      names.insert(cnOf(subjectOf(*list->GetNext(p))));
    EXPECT_EQ(c.expected, names);
    EXPECT_EQ(0, mrvDeleteObjectAPI(list));
  }
  list = nullptr;
  EXPECT_EQ(kNotFound, mrvFindCertInDb2API(&m_ctx, &list, "nobody@example.org", 0));
  EXPECT_EQ(nullptr, list);

  // Arguments and context.
  const ASNinteger& serial = revoked.tbsCertificate.serialNumber;
  const DistinguishedName& dn = revoked.tbsCertificate.subject;
  EXPECT_EQ(kInvPar, mrvFindCertInDb1API(&m_ctx, nullptr, &dn, &serial));
  EXPECT_EQ(kInvPar, mrvFindCertInDb1API(&m_ctx, &found, nullptr, &serial));
  EXPECT_EQ(kInvPar, mrvFindCertInDb1API(&m_ctx, &found, &dn, nullptr));
  EXPECT_EQ(kInvPar, mrvFindCertInDb2API(&m_ctx, &list, nullptr, 0));
  EXPECT_EQ(kInvPar, mrvFindCertInDb2API(&m_ctx, nullptr, "a@b", 0));
  EXPECT_EQ(kInvPar, mrvFindCertInDb3API(&m_ctx, &list, nullptr, nullptr, 0));
  EXPECT_EQ(kInvPar, mrvFindCertInDb3API(&m_ctx, nullptr, &dn, nullptr, 0));
  EXPECT_EQ(nullptr, found);
  EXPECT_EQ(kInvPar, mrvFindCertInDb1API(nullptr, &found, &dn, &serial));
  char foreign[64] = "not a context";
  EXPECT_EQ(21, mrvFindCertInDb2API(reinterpret_cast<MRVctx*>(foreign), &list, "a@b", 0));
  EXPECT_EQ(nullptr, found);
  EXPECT_EQ(nullptr, list);
}

}  // namespace
