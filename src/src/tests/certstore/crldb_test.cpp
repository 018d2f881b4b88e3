// The CRL database front over a file database and a memory database: series and
// replacement, the choice of `find` (scope, time limits, ties, delta and reason
// CRLs), malformed distribution points, reading from a stream, and the failures
// that answer a database error.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "crl.h"
#include "src/src/certstore/crl_index.h"
#include "src/src/certstore/crldb.h"
#include "dbconfig.h"
#include "signcert.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/db/tests/crl_make.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

namespace fs = std::filesystem;
using Blob = std::vector<char>;
using crlmake::CrlSpec;

// PKITS is the public NIST suite of certificates and CRLs for path validation. Tests that read
// from it need this directory to be installed.
const std::string kPkits = "/usr/lib/python3/dist-packages/cryptography_vectors/x509/PKITS_data/";

Blob pkitsCrl(const std::string& name) { return suitetest::readFile<Blob>(kPkits + "crls/" + name); }

bool decodeAll(ASNobject& o, const Blob& der)
{
  // Without the check for an empty blob, a reader that answers 0 for no input would match the size
  // 0 and pass as a success.
  return !der.empty() && o.readFromVector(der, 0) == static_cast<long>(der.size());
}

Blob derOf(const ASNobject& o)
{
  Blob v;
  EXPECT_GT(o.writeToVector(v), 0);
  return v;
}

// A CRL decoded from DER; the test fails when it does not decode.
std::unique_ptr<SignedCertRevList> crlOf(const Blob& der)
{
  auto crl = std::make_unique<SignedCertRevList>();
  EXPECT_TRUE(decodeAll(*crl, der));
  return crl;
}

// Compared with what() octet by octet, so the wording and the encoding of the Polish letters must
// match those of the thrown exception.
const char kIdpBad[] = "Niepoprawny format rozszerzenia ISSUING_DISTRIBUTION_POINT w liście CRL";
const char kIdpBoth[] =
    "Lista CRL, rozszerzenie ISSUING_DISTRIBUTION_POINT: pola onlyCACerts i onlyUserCerts nie mogą być jednocześnie "
    "ustawione";

// A database of the chosen kind behind a context, and the front over it.
class CrlDbTest : public ::testing::TestWithParam<bool> {
protected:
  // m_ctx is declared before m_db, so the context exists when the front is built over it and
  // outlives it at destruction.
  CrlDbTest() : m_db(&m_ctx) { fresh(); }
  // Runs before any member is destroyed, so the database is closed while its configuration and
  // directory still exist.
  ~CrlDbTest() override { m_ctx.dbManager.deinit(); }

  // Connects the context to a new, empty database of the test's kind.
  void fresh()
  {
    // One counter for the whole process, so no two calls use the same name, whether in one test or
    // in several.
    static std::atomic<int> counter{0};
    const std::string name = "crldb" + std::to_string(counter++);
    // Closes the database of an earlier call. The first call comes from the constructor, before
    // any init, so deinit has to cope with a manager that was not started.
    m_ctx.dbManager.deinit();
    if (fileDb()) {
      // The slash is part of the stored path because tests append file names such as 0.crl
      // directly to it.
      m_dbDir = m_dir.file(name) + "/";
      fs::create_directories(m_dbDir);
      m_config.setAttr("dbtype", "morvelan");
      m_config.setAttr("db", m_dbDir.c_str());
    } else {
      m_config.setAttr("dbtype", "w pamieci");
      m_config.setAttr("dbname", name.c_str());
    }
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }

  bool fileDb() const { return GetParam(); }

  CommonError insert(const Blob& der)
  {
    // Every insert gets a newly decoded object, so storing the same CRL twice doesn't depend on
    // state left by the first time.
    auto crl = crlOf(der);
    return m_db.insert(*crl);
  }

  std::vector<Blob> all()
  {
    ASNsequenceList<SignedCertRevList> list;
    EXPECT_EQ(m_db.getAllCRLs(list), CE_OK);
    std::vector<Blob> out;
    // GetNext moves the position forward, which is why the loop head has no step. The result keeps
    // the order in which the front lists the CRLs.
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
      out.push_back(derOf(*list.GetNext(p)));
    return out;
  }

  Blob indexBytes()
  {
    // The lock lasts until the function returns, so a test can use the front again right after
    // taking this snapshot.
    CrlDbLock lock(0);
    Blob index;
    EXPECT_EQ(m_ctx.dbManager.getCrlIndex(index, lock), 1);
    return index;
  }

  // The CRL `find` answers (empty when none); `sentinel` checks that the out
  // pointer is left alone when there is none.
  Blob found(const DistinguishedName& issuer, bool isCa, X509time* newerThan = nullptr, X509time* notAfter = nullptr)
  {
    SignedCertRevList sentinel;
    SignedCertRevList* out = &sentinel;
    EXPECT_EQ(m_db.find(&out, issuer, isCa, newerThan, notAfter), CE_OK);
    // An unchanged pointer means that nothing matched, which the tests see as an empty blob. It
    // must be told apart before the next line, or the local sentinel would be deleted.
    if (out == &sentinel)
      return Blob();
    // A CRL that was found belongs to the caller, so it is owned here and freed once it has been
    // encoded.
    std::unique_ptr<SignedCertRevList> owned(out);
    return derOf(*owned);
  }

  // Returns a copy, because the decoded CRL is a temporary that goes away with this statement.
  static DistinguishedName issuerOf(const Blob& der) { return crlOf(der)->tbsCertList.issuer; }

  static X509time timeOf(const std::string& generalized)
  {
    X509time t(TAG_GENERAL_TIME);
    EXPECT_GT(t.decodeGeneralTime(generalized.c_str(), -1), 0);
    return t;
  }

  suitetest::ScratchDir m_dir;
  std::string m_dbDir;
  DbConfig m_config;
  MRVctx m_ctx;
  CRLdb m_db;
};

// Test CRLs made once: name -> DER.
const std::map<std::string, Blob>& built()
{
  // Built on first use and kept until the process ends, so the references handed out by crl() stay
  // valid and the CRLs aren't generated again for each test.
  static const std::map<std::string, Blob> crls = [] {
    struct Named {
      const char* name;
      CrlSpec recipe;
    };
    auto recipe = [](const char* cn, const char* thisUpdate, const char* aki = "", const char* idp = "") {
      CrlSpec s;
      s.cn = cn;
      s.thisUpdate = thisUpdate;
      // Comparing text works because the dates are fixed-width digits with the year first.
      // "20250401000000" sorts before "2030" and ends in 2030; "20510101000000" doesn't and ends
      // in 2060, after its own thisUpdate.
      s.nextUpdate = std::string(thisUpdate) < "2030" ? "20300101000000" : "20600101000000";
      s.aki = aki;
      s.idp = idp;
      s.entries = 2;
      return s;
    };
    // The common name sets the issuer, so CRLs of different groups never compete. Inside a group
    // the date, the key identifier or the distribution point varies. The "Bad CA" group has three
    // broken extension values and one good CRL.
    const std::vector<Named> named = {
        {"jan", recipe("Series CA", "20250101000000", "aa")},
        {"feb", recipe("Series CA", "20250201000000", "aa")},
        {"mar", recipe("Series CA", "20250301000000", "aa")},
        {"feb other key", recipe("Series CA", "20250201000000", "bb")},
        {"apr no key", recipe("Series CA", "20250401000000")},
        {"user only", recipe("Scope CA", "20250101000000", "", "user")},
        {"ca only", recipe("Scope CA", "20250102000000", "", "ca")},
        {"all certs", recipe("Scope CA", "20241201000000")},
        {"dp one", recipe("Point CA", "20250101000000", "", "dp:http://crl.example/one")},
        {"dp two", recipe("Point CA", "20250201000000", "", "dp:http://crl.example/two")},
        {"both flags", recipe("Bad CA", "20250101000000", "", "der:30068101ff8201ff")},
        {"idp not a sequence", recipe("Bad CA", "20250101000000", "", "der:0500")},
        {"idp trailing octets", recipe("Bad CA", "20250101000000", "", "der:30000000")},
        {"bad ca good", recipe("Bad CA", "20241201000000")},
        {"far future", recipe("Future CA", "20510101000000")},
    };
    std::vector<CrlSpec> recipes;
    for (const Named& n : named)
      recipes.push_back(n.recipe);
    suitetest::ScratchDir dir;
    const std::vector<std::vector<char>> made = crlmake::makeCrls(dir, recipes);
    std::map<std::string, Blob> out;
    // The builder answers in the order of the recipes, so position i belongs to named[i].
    for (size_t i = 0; i < named.size(); ++i)
      out[named[i].name] = made[i];
    out["v1"] = crlmake::makeV1Crl(dir);
    return out;
  }();
  return crls;
}

// at() throws for an unknown name, so a misspelt one stops the test instead of yielding an empty
// CRL.
const Blob& crl(const char* name) { return built().at(name); }

TEST_P(CrlDbTest, NewStoreIsEmptyAndTheFirstInsertTakesNumberZero)
{
  EXPECT_TRUE(all().empty());
  EXPECT_TRUE(found(issuerOf(crl("jan")), false).empty());
  EXPECT_EQ(indexBytes(), kEmptyCrlIndexDer);

  ASSERT_EQ(insert(crl("jan")), CE_OK);
  CrlIndex index;
  ASSERT_TRUE(decodeAll(index, indexBytes()));
  int next = -1, number = -1;
  ASSERT_TRUE(index.getNextFileNumber(next));
  // The counter holds the next free number: after one insert the item has 0 and the counter stands
  // at 1.
  EXPECT_EQ(next, 1);
  ASSERT_EQ(index.items.GetCount(), 1);
  ASSERT_TRUE(index.items.GetAt(index.items.GetHeadPosition())->getFileNumber(number));
  EXPECT_EQ(number, 0);
  EXPECT_EQ(all(), std::vector<Blob>{crl("jan")});
  if (fileDb()) {
    // The file is named after the item's number and holds exactly the DER that was inserted.
    EXPECT_EQ(suitetest::readFile<Blob>(m_dbDir + "0.crl"), crl("jan"));
  }
}

TEST_P(CrlDbTest, SeriesKeepOnlyTheNewestCrl)
{
  ASSERT_EQ(insert(crl("feb")), CE_OK);
  const Blob before = indexBytes();
  EXPECT_EQ(insert(crl("feb")), CE_OK);  // the same CRL again writes nothing
  EXPECT_EQ(indexBytes(), before);
  // The stored February CRL has a later thisUpdate, so the January one is refused with 6 and the
  // index stays as it was.
  EXPECT_EQ(insert(crl("jan")), static_cast<CommonError>(6));  // older
  EXPECT_EQ(indexBytes(), before);

  ASSERT_EQ(insert(crl("mar")), CE_OK);  // newer: number 1, and 0's file goes
  EXPECT_EQ(all(), std::vector<Blob>{crl("mar")});
  CrlIndex index;
  ASSERT_TRUE(decodeAll(index, indexBytes()));
  int number = -1;
  ASSERT_TRUE(index.items.GetAt(index.items.GetHeadPosition())->getFileNumber(number));
  // The replacement takes a fresh number from the counter and doesn't reuse the 0 that it frees.
  EXPECT_EQ(number, 1);
  if (fileDb()) {
    EXPECT_FALSE(fs::exists(m_dbDir + "0.crl"));
    EXPECT_TRUE(fs::exists(m_dbDir + "1.crl"));
  }
}

TEST_P(CrlDbTest, KeyIdentifiersSeparateSeriesUnlessOneIsMissing)
{
  ASSERT_EQ(insert(crl("feb")), CE_OK);
  ASSERT_EQ(insert(crl("feb other key")), CE_OK);
  EXPECT_EQ(all(), (std::vector<Blob>{crl("feb"), crl("feb other key")}));
  // Equal thisUpdate of two candidates: the one stored first.
  EXPECT_EQ(found(issuerOf(crl("feb")), false), crl("feb"));

  // Without a key identifier a CRL belongs to the first stored CRL of its
  // issuer and scope.
  ASSERT_EQ(insert(crl("apr no key")), CE_OK);
  // "feb" was stored first, so it is the one replaced although "feb other key" has the same issuer
  // and scope. The new item goes to the end of the index, hence this order.
  EXPECT_EQ(all(), (std::vector<Blob>{crl("feb other key"), crl("apr no key")}));
  EXPECT_EQ(found(issuerOf(crl("feb")), true), crl("apr no key"));
}

TEST_P(CrlDbTest, FindHonoursScopeAndTimeLimits)
{
  for (const char* name : {"user only", "ca only", "all certs"})
    ASSERT_EQ(insert(crl(name)), CE_OK) << name;
  EXPECT_EQ(all().size(), 3u);  // three scopes, three series
  const DistinguishedName issuer = issuerOf(crl("user only"));

  struct Case {
    const char* name;
    bool isCa;
    const char* newerThan;
    const char* notAfter;
    const char* expected;  // null: nothing
  };
  // The dates behind the table: "all certs" 2024-12-01, "user only" 2025-01-01, "ca only"
  // 2025-01-02. notAfter is inclusive and newerThan is exclusive. With a limit of noon on
  // 2025-01-01 a CA query loses "ca only" by date and "user only" by scope, which leaves "all
  // certs".
  const Case cases[] = {
      {"end entity: newest covering", false, nullptr, nullptr, "user only"},
      {"CA: newest covering", true, nullptr, nullptr, "ca only"},
      {"CA, notAfter before the CA-only CRL", true, nullptr, "20250101120000Z", "all certs"},
      {"notAfter equal to thisUpdate keeps it", false, nullptr, "20250101000000Z", "user only"},
      {"notAfter before every CRL", false, nullptr, "20241101000000Z", nullptr},
      {"newerThan equal to the best", false, "20250101000000Z", nullptr, nullptr},
      {"newerThan just before the best", false, "20241231235959Z", nullptr, "user only"},
      {"newerThan after the best", true, "20250601000000Z", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    X509time newer, limit;
    if (c.newerThan)
      newer = timeOf(c.newerThan);
    if (c.notAfter)
      limit = timeOf(c.notAfter);
    // A limit that the case doesn't give is passed as null, meaning no limit; the default-built
    // time is not used for it.
    const Blob got = found(issuer, c.isCa, c.newerThan ? &newer : nullptr, c.notAfter ? &limit : nullptr);
    EXPECT_EQ(got, c.expected ? crl(c.expected) : Blob());
  }
  EXPECT_TRUE(found(issuerOf(crl("jan")), false).empty());  // another issuer
}

TEST_P(CrlDbTest, DistributionPointsAreSeparateSeries)
{
  ASSERT_EQ(insert(crl("dp one")), CE_OK);
  ASSERT_EQ(insert(crl("dp two")), CE_OK);
  EXPECT_EQ(all(), (std::vector<Blob>{crl("dp one"), crl("dp two")}));
  // `find` takes no distribution point, so both series are candidates and the later thisUpdate
  // wins.
  EXPECT_EQ(found(issuerOf(crl("dp one")), false), crl("dp two"));
}

TEST_P(CrlDbTest, PkitsPartitionedAndDeltaCrls)
{
  struct Case {
    const char* name;
    std::vector<const char*> files;  // inserted in this order
    size_t stored;
    const char* foundEe;  // what find answers for an end-entity certificate, null none
  };
  // Delta CRLs and CRLs for some reasons only are stored, but `find` doesn't answer them, as
  // neither gives the full revocation state by itself. The order of insertion makes no difference
  // to base and delta, which remain separate series.
  const Case cases[] = {
      {"base then delta", {"deltaCRLCA1CRL.crl", "deltaCRLCA1deltaCRL.crl"}, 2, "deltaCRLCA1CRL.crl"},
      {"delta then base", {"deltaCRLCA1deltaCRL.crl", "deltaCRLCA1CRL.crl"}, 2, "deltaCRLCA1CRL.crl"},
      {"delta alone is never answered", {"deltaCRLCA1deltaCRL.crl"}, 1, nullptr},
      {"reason partitions", {"onlySomeReasonsCA1compromiseCRL.crl", "onlySomeReasonsCA1otherreasonsCRL.crl"}, 2,
       nullptr},
      {"user certificates only", {"onlyContainsUserCertsCACRL.crl"}, 1, "onlyContainsUserCertsCACRL.crl"},
      {"CA certificates only", {"onlyContainsCACertsCACRL.crl"}, 1, nullptr},
      {"attribute certificates only", {"onlyContainsAttributeCertsCACRL.crl"}, 1, nullptr},
      {"distribution point", {"distributionPoint1CACRL.crl", "distributionPoint2CACRL.crl"}, 2,
       "distributionPoint1CACRL.crl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture object, so each has to start from an empty database or the
    // counts would add up.
    fresh();
    for (const char* f : c.files)
      ASSERT_EQ(insert(pkitsCrl(f)), CE_OK) << f;
    EXPECT_EQ(all().size(), c.stored);
    // The query uses the issuer of the first file and asks for an end entity, so a CRL limited to
    // CA certificates gives nothing.
    EXPECT_EQ(found(issuerOf(pkitsCrl(c.files[0])), false), c.foundEe ? pkitsCrl(c.foundEe) : Blob());
  }
}

TEST_P(CrlDbTest, MalformedDistributionPointIsRefusedBeforeStoring)
{
  struct Case {
    const char* name;
    const char* text;
  };
  const Case cases[] = {
      {"both flags", kIdpBoth},
      {"idp not a sequence", kIdpBad},
      {"idp trailing octets", kIdpBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The CRL as a whole decodes; the fault sits inside the extension's value and shows when the
    // scope is worked out.
    auto bad = crlOf(crl(c.name));
    try {
      getCrlScope(bad->tbsCertList.crlExtensions.inner);
      ADD_FAILURE() << "getCrlScope did not throw";
    } catch (const MrvApiException& e) {
      EXPECT_EQ(e.getCode(), 88);
      EXPECT_STREQ(e.what(), c.text);
    }
    // Refused on an empty store, and beside a good CRL of the same issuer.
    for (int round = 0; round < 2; ++round) {
      // In the first case round 0 meets an empty store and ends by adding the good CRL, so round 1
      // runs beside it. The store isn't reset between cases, so the later ones run both rounds
      // with the good CRL present.
      const Blob before = indexBytes();
      try {
        m_db.insert(*bad);
        ADD_FAILURE() << "insert did not throw";
      } catch (const MrvApiException& e) {
        EXPECT_EQ(e.getCode(), 88);
        EXPECT_STREQ(e.what(), c.text);
      }
      EXPECT_EQ(indexBytes(), before);  // nothing stored, and the lock was released
      if (round == 0 && all().empty()) {
        ASSERT_EQ(insert(crl("bad ca good")), CE_OK);
      }
    }
  }
  EXPECT_EQ(all(), std::vector<Blob>{crl("bad ca good")});
}

TEST_P(CrlDbTest, VersionOneAndGeneralizedTimeCrlsRoundTrip)
{
  ASSERT_EQ(insert(crl("v1")), CE_OK);
  ASSERT_EQ(insert(crl("far future")), CE_OK);
  EXPECT_EQ(found(issuerOf(crl("v1")), true), crl("v1"));
  EXPECT_EQ(found(issuerOf(crl("far future")), false), crl("far future"));
  CrlIndex index;
  ASSERT_TRUE(decodeAll(index, indexBytes()));
  ASSERT_EQ(index.items.GetCount(), 2);
  // Items stand in the order of insertion: the head is the v1 CRL, the tail the one dated 2051,
  // whose time must keep its GeneralizedTime type in the index.
  EXPECT_TRUE(index.items.GetAt(index.items.GetHeadPosition())->isDefault_version());
  EXPECT_EQ(index.items.GetAt(index.items.GetTailPosition())->thisUpdate.getType(), static_cast<int>(X509time::GENERALIZED_TIME));
}

TEST_P(CrlDbTest, FindCrlsByIssuerKeepsIndexOrder)
{
  // "jan" has another issuer and sits between the others, so it must be skipped. "all certs" is
  // older than "user only" yet stays behind it: the list follows the index, not the dates.
  for (const char* name : {"user only", "jan", "all certs", "ca only"})
    ASSERT_EQ(insert(crl(name)), CE_OK);
  ASNsequenceList<SignedCertRevList> list;
  ASSERT_EQ(m_db.findCrlsByIssuer(issuerOf(crl("ca only")), list), CE_OK);
  std::vector<Blob> got;
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    got.push_back(derOf(*list.GetNext(p)));
  EXPECT_EQ(got, (std::vector<Blob>{crl("user only"), crl("all certs"), crl("ca only")}));
  ASNsequenceList<SignedCertRevList> none;
  EXPECT_EQ(m_db.findCrlsByIssuer(issuerOf(crl("v1")), none), CE_OK);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_P(CrlDbTest, InsertFromAStream)
{
  Blob der = crl("jan");
  MemFile whole(der.data(), static_cast<long>(der.size()), 0, 0);
  EXPECT_EQ(m_db.insert(&whole), CE_OK);
  // Both iterators come from the same stored blob, as crl() returns a reference. With ten octets
  // cut off, the outer length promises more than the stream holds; insert answers 4 and stores
  // nothing.
  Blob cut(crl("feb").begin(), crl("feb").end() - 10);
  MemFile truncated(cut.data(), static_cast<long>(cut.size()), 0, 0);
  EXPECT_EQ(m_db.insert(&truncated), static_cast<CommonError>(4));
  EXPECT_EQ(all(), std::vector<Blob>{crl("jan")});
}

// Failures of the store below the front answer a database error.
TEST(CrlDbFailures, EmptyDatabaseTypeAnswersTwo)
{
  DbConfig config;
  config.setAttr("dbtype", "brak");
  MRVctx ctx;
  // createDb is not called here: the operations below have to report the error themselves and
  // leave the null pointer as it is.
  ctx.dbManager.init(&config);
  CRLdb db(&ctx);
  auto c = crlOf(crl("jan"));
  ASNsequenceList<SignedCertRevList> list;
  SignedCertRevList* out = nullptr;
  EXPECT_EQ(db.insert(*c), CE_DB);
  EXPECT_EQ(db.getAllCRLs(list), CE_DB);
  EXPECT_EQ(db.findCrlsByIssuer(c->tbsCertList.issuer, list), CE_DB);
  EXPECT_EQ(db.find(&out, c->tbsCertList.issuer, false, nullptr, nullptr), CE_DB);
  EXPECT_EQ(out, nullptr);
  ctx.dbManager.deinit();
}

// The database lies directly in the scratch directory, so a test can delete or overwrite its files
// by name while the context is open.
class CrlDbFileFailures : public ::testing::Test {
protected:
  CrlDbFileFailures() : m_db(&m_ctx)
  {
    m_config.setAttr("dbtype", "morvelan");
    m_config.setAttr("db", m_dir.path().c_str());
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }
  ~CrlDbFileFailures() override { m_ctx.dbManager.deinit(); }

  suitetest::ScratchDir m_dir;
  DbConfig m_config;
  MRVctx m_ctx;
  CRLdb m_db;
};

TEST_F(CrlDbFileFailures, MissingCrlFileEndsTheListing)
{
  for (const char* name : {"jan", "user only", "dp one"}) {
    auto c = crlOf(crl(name));
    ASSERT_EQ(m_db.insert(*c), CE_OK);
  }
  // Three issuers give three series numbered 0, 1 and 2, so this removes the file of "user only".
  // The listing keeps "jan", which was read before the gap, and stops without reaching number 2.
  fs::remove(m_dir.file("1.crl"));
  ASNsequenceList<SignedCertRevList> list;
  EXPECT_EQ(m_db.getAllCRLs(list), CE_DB);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(derOf(*list.GetAt(list.GetHeadPosition())), crl("jan"));

  SignedCertRevList* out = nullptr;
  EXPECT_EQ(m_db.find(&out, crlOf(crl("user only"))->tbsCertList.issuer, false, nullptr, nullptr), CE_DB);
  EXPECT_EQ(out, nullptr);
}

TEST_F(CrlDbFileFailures, UndecodableIndexAnswersTwo)
{
  // In order: an empty file, a SEQUENCE cut short after two of its five octets, the valid empty
  // index with one octet too many, and an index without its item list.
  const std::vector<Blob> bad = {Blob{}, Blob{0x30, 0x05, 0x02, 0x01}, Blob{0x30, 0x05, 0x02, 0x01, 0x00, 0x30, 0x00, 0x00},
                                 Blob{0x30, 0x03, 0x02, 0x01, 0x00}};
  for (const Blob& b : bad) {
    // Overwritten while the database is open, so the error appears because the index is read again
    // for the operation.
    suitetest::writeFile(m_dir.file("crl_idx.asn"), suitetest::Bytes(b.begin(), b.end()));
    auto c = crlOf(crl("jan"));
    ASNsequenceList<SignedCertRevList> list;
    EXPECT_EQ(m_db.insert(*c), CE_DB) << suitetest::hexOf(b);
    EXPECT_EQ(m_db.getAllCRLs(list), CE_DB);
  }
}

TEST(CrlScope, PkitsCertificatesAgainstScopedCrls)
{
  struct Case {
    const char* cert;
    const char* crl;
    bool inScope;
  };
  // The outcome depends on the certificate, not its file name: Test13EE falls under the CA-only
  // CRL despite the "EE". A CRL for some reasons only still counts as in scope here, although
  // `find` wouldn't answer it.
  const Case cases[] = {
      {"ValidonlyContainsCACertsTest13EE.crt", "onlyContainsCACertsCACRL.crl", true},
      {"InvalidonlyContainsCACertsTest12EE.crt", "onlyContainsCACertsCACRL.crl", false},
      {"InvalidonlyContainsUserCertsTest11EE.crt", "onlyContainsUserCertsCACRL.crl", false},
      {"InvalidonlySomeReasonsTest15EE.crt", "onlySomeReasonsCA1compromiseCRL.crl", true},
      {"ValidonlyContainsCACertsTest13EE.crt", "onlyContainsUserCertsCACRL.crl", false},  // other issuer
      {"InvalidonlyContainsAttributeCertsTest14EE.crt", "onlyContainsAttributeCertsCACRL.crl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " / " + c.crl);
    SignedCertificate cert;
    ASSERT_TRUE(decodeAll(cert, suitetest::readFile<Blob>(kPkits + "certs/" + c.cert)));
    auto scoped = crlOf(pkitsCrl(c.crl));
    EXPECT_EQ(isInScope(cert, *scoped), c.inScope);
  }
  // The scope values: 0 without a limit, 1 for CA certificates, 2 for user certificates, 3 for
  // attribute certificates.
  EXPECT_EQ(getCrlScope(crlOf(pkitsCrl("onlyContainsCACertsCACRL.crl"))->tbsCertList.crlExtensions.inner), 1);
  EXPECT_EQ(getCrlScope(crlOf(pkitsCrl("onlyContainsUserCertsCACRL.crl"))->tbsCertList.crlExtensions.inner), 2);
  EXPECT_EQ(getCrlScope(crlOf(pkitsCrl("GoodCACRL.crl"))->tbsCertList.crlExtensions.inner), 0);
  EXPECT_EQ(getCrlScope(crlOf(pkitsCrl("onlyContainsAttributeCertsCACRL.crl"))->tbsCertList.crlExtensions.inner), 3);
}

// The parameter is what fileDb() returns: true runs each test on the file database, false on the
// one in memory. The suffix shows the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Databases, CrlDbTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Files" : "Memory"; });

}  // namespace
