// The server front of a context: walks over the profile's servers in its order,
// reordering and deleting with the profile saved, and import numbers kept in a
// memory or a file database.
#include "src/src/certstore/srvdb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/names/conv_xml.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/profiles/mrvprofile_store.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tests/profiles/srv_testutil.h"

namespace {

const char* const kProfile = "SRVDB_TEST";

struct Server {
  const char* name;
  ServerUsage usage;
  const char* url;
  std::string caName;
};

enum class DbKind { Memory, File };

// A context bound to a PKCS#12 profile that is saved to a file of the scratch
// directory, with its database in memory or in files.
class SrvDbTest : public srvtest::KeyFileTest, public ::testing::WithParamInterface<DbKind> {
protected:
  void SetUp() override
  {
    KeyFileTest::SetUp();
    // HOME is copied at once because setenv may invalidate the pointer getenv returned. m_hadHome
    // keeps unset apart from empty, so TearDown can restore either.
    const char* home = std::getenv("HOME");
    m_oldHome = home ? home : "";
    m_hadHome = home != nullptr;
    ::setenv("HOME", m_dir.path().c_str(), 1);

    m_profile.reset(createProfileOfType(MRVPROFILE_TYPE_PKCS12));
    ASSERT_TRUE(m_profile);
    ASSERT_EQ(0, m_profile->setAttr(MRVPROFILE_ATTR_NAME, std::string(kProfile)));
    ASSERT_EQ(0, m_profile->setAttr(MRVPROFILE_ATTR_PKCS12_FILE, m_dir.file("key.p12")));
    DbConfig& db = m_profile->getDbConfig();
    if (GetParam() == DbKind::Memory) {
      // The counter is shared by the tests of the process and gives names SrvDbTest1, SrvDbTest2
      // and so on, so no two tests use the same memory database name.
      static std::atomic<int> serial{0};
      db.setAttr("dbtype", "w pamieci");
      db.setAttr("dbname", ("SrvDbTest" + std::to_string(++serial)).c_str());
    } else {
      db.setAttr("dbtype", "morvelan");
      db.setAttr("db", m_dir.file("db").c_str());
    }
    m_ctx.profile = m_profile.get();
    m_ctx.profileMedia = PROFILE_MEDIA_PATH;
    m_ctx.profilePath = m_dir.file("profiles.cfg");
    m_ctx.dbManager.init(&db);
    if (GetParam() == DbKind::File) {
      ASSERT_EQ(1, m_ctx.dbManager.createDb());
    }
    // The front works through this context from here on: tests later change m_ctx.profilePath or
    // reopen the database, and the front follows without another setup.
    m_front.setup(&m_ctx);
  }

  void TearDown() override
  {
    m_ctx.dbManager.deinit();
    if (m_hadHome)
      ::setenv("HOME", m_oldHome.c_str(), 1);
    else
      ::unsetenv("HOME");
    KeyFileTest::TearDown();
  }

  // Servers go straight into the profile, not through the front, in the given order. The save at
  // the end gives savedOrder a file to read, also in tests where a later change fails.
  void add(const std::vector<Server>& servers)
  {
    for (const Server& s : servers) {
      SrvParams p;
      p.name = s.name;
      p.usage = s.usage;
      p.url = s.url;
      p.caName = s.caName;
      m_profile->addSrv(p);
    }
    m_profile->saveProfile(PROFILE_MEDIA_PATH, m_ctx.profilePath.c_str());
  }

  // The names a walk over the usage yields, and the code that ended it.
  std::vector<std::string> walk(ServerUsage usage, const DistinguishedName* ca = nullptr, int* end = nullptr)
  {
    // Usage and CA are given only to getFirst; the cursor carries them on to getNext. A non-zero
    // code of whatever kind ends the loop, so a test that must tell the normal end from a failure
    // passes end and checks for 31.
    std::vector<std::string> names;
    SrvSeekCtx cursor;
    SrvDsc d;
    int rc = m_front.getFirst(&cursor, usage, ca, d);
    while (rc == 0) {
      names.push_back(d.name);
      rc = m_front.getNext(&cursor, d);
    }
    if (end)
      *end = rc;
    return names;
  }

  // The order of the servers as the profile file holds them.
  std::vector<std::string> savedOrder()
  {
    // Reading the file anew, instead of asking m_profile, is what shows that a change was saved.
    // If the profile is not found the list is empty, and the test's comparison fails instead of
    // the helper crashing.
    std::unique_ptr<MrvProfile> stored(getProfileByName(PROFILE_MEDIA_PATH, m_ctx.profilePath.c_str(), kProfile));
    std::vector<std::string> names;
    if (stored)
      for (const auto& s : stored->getServers())
        names.push_back(s.second.name);
    return names;
  }

  static DistinguishedName dn(const char* text)
  {
    DistinguishedName n;
    XmlStringToDn(text, n);
    return n;
  }
  static std::string dnText(const char* text)
  {
    const DistinguishedName n = dn(text);
    std::string out;
    DnToXmlString(&n, out);
    return out;
  }

  std::string m_oldHome;
  bool m_hadHome = false;
  // Declared before m_ctx, which holds only a raw pointer to it, so the profile is destroyed after
  // the context and the front.
  std::unique_ptr<MrvProfile> m_profile;
  MRVctx m_ctx;
  SrvDb m_front;
};

using Names = std::vector<std::string>;

TEST_P(SrvDbTest, WalkGoesInProfileOrderAndAnswers31AtTheEnd)
{
  add({{"A", SU_CRL, "ldap://dir.example:1389/o=X", ""},
       {"OCSP1", SU_OCSP, "http://ocsp.example/r", ""},
       {"B", SU_CRL, "http://crl.example/x.crl", ""},
       {"C", SU_CRL, "ldap://dir2.example/o=Y", ""}});

  SrvSeekCtx cursor;
  SrvDsc d;
  ASSERT_EQ(0, m_front.getFirst(&cursor, SU_CRL, nullptr, d));
  EXPECT_EQ("A", d.name);
  EXPECT_EQ(SU_CRL, d.usage);
  EXPECT_EQ(ST_LDAP, d.type);
  EXPECT_EQ("dir.example", d.address);
  EXPECT_EQ(1389, d.port);
  ASSERT_EQ(0, m_front.getNext(&cursor, d));
  EXPECT_EQ("B", d.name);
  EXPECT_EQ(ST_HTTP, d.type);
  ASSERT_EQ(0, m_front.getNext(&cursor, d));
  EXPECT_EQ("C", d.name);
  // A marker value shows that a call answering 31 leaves the descriptor as it was. Asking again
  // past the end keeps answering 31.
  d.name = "untouched";
  EXPECT_EQ(31, m_front.getNext(&cursor, d));
  EXPECT_EQ(31, m_front.getNext(&cursor, d));
  EXPECT_EQ("untouched", d.name);

  // A usage no server has, and a cursor that never started.
  SrvSeekCtx none, fresh;
  EXPECT_EQ(31, m_front.getFirst(&none, SU_DAT, nullptr, d));
  EXPECT_EQ(31, m_front.getNext(&none, d));
  EXPECT_EQ(31, m_front.getNext(&fresh, d));
  EXPECT_EQ("untouched", d.name);
}

TEST_P(SrvDbTest, CaNameSelectsServersWithExactlyItsText)
{
  const std::string one = dnText("CN=CA One,O=Firma,C=PL");
  // The same name as a name comparison sees it, but another text.
  const std::string upper = dnText("CN=CA ONE,O=Firma,C=PL");
  // If both texts were equal, ONE_UPPER would rightly appear in the walk for CA One and the test
  // would prove nothing.
  ASSERT_NE(one, upper);
  add({{"ONE_A", SU_CRT, "ldap://a.example/o=X", one},
       {"TWO", SU_CRT, "ldap://b.example/o=X", dnText("CN=CA Two,O=Firma,C=PL")},
       {"ANY", SU_CRT, "ldap://c.example/o=X", ""},
       {"ONE_CRL", SU_CRL, "ldap://d.example/o=X", one},
       {"ONE_UPPER", SU_CRT, "ldap://e.example/o=X", upper},
       {"ONE_B", SU_CRT, "ldap://f.example/o=X", one}});

  const DistinguishedName caOne = dn("CN=CA One,O=Firma,C=PL");
  // Of the six servers, ONE_CRL falls out by usage, and TWO, ANY and ONE_UPPER by CA text; a
  // server without a CA does not match a CA query. A null CA lifts only the CA condition, so the
  // next walk yields five names, still without the CRL server.
  EXPECT_EQ((Names{"ONE_A", "ONE_B"}), walk(SU_CRT, &caOne));
  EXPECT_EQ((Names{"ONE_A", "TWO", "ANY", "ONE_UPPER", "ONE_B"}), walk(SU_CRT));
  const DistinguishedName unknown = dn("CN=CA Three,O=Firma,C=PL");
  int end = 0;
  EXPECT_TRUE(walk(SU_CRT, &unknown, &end).empty());
  EXPECT_EQ(31, end);
}

TEST_P(SrvDbTest, MovesReorderTheWalkAndAreSaved)
{
  add({{"A", SU_CRL, "ldap://a.example/o=X", ""},
       {"B", SU_CRL, "ldap://b.example/o=X", ""},
       {"C", SU_CRL, "ldap://c.example/o=X", ""}});

  // The lower-case "c" finds C, so names are looked up without regard to case.
  EXPECT_EQ(0, m_front.moveFirst("c"));
  EXPECT_EQ((Names{"C", "A", "B"}), walk(SU_CRL));
  EXPECT_EQ((Names{"C", "A", "B"}), savedOrder());

  // From C, A, B, moving C last gives A, B, C, and moving B first then gives B, A, C.
  EXPECT_EQ(0, m_front.moveLast("C"));
  EXPECT_EQ(0, m_front.moveFirst("B"));
  EXPECT_EQ((Names{"B", "A", "C"}), walk(SU_CRL));
  EXPECT_EQ((Names{"B", "A", "C"}), savedOrder());
}

TEST_P(SrvDbTest, UnknownServerNames)
{
  add({{"A", SU_CRL, "ldap://a.example/o=X", ""}});
  SrvDsc d;
  EXPECT_EQ(0, m_front.find("a", d));
  EXPECT_EQ("A", d.name);
  EXPECT_EQ("a.example", d.address);
  EXPECT_EQ(31, m_front.find("NOPE", d));
  EXPECT_EQ(31, m_front.find(nullptr, d));

  // The profile's exception passes through the changing operations.
  const struct {
    // find reports an unknown name as 31, but these calls let an exception with code 168 out, so
    // their callers have to handle both ways of failing.
    const char* what;
    std::function<int()> op;
  } changes[] = {
      {"delSrv", [&] { return m_front.delSrv(SU_CRL, "NOPE"); }},
      {"moveFirst", [&] { return m_front.moveFirst("NOPE"); }},
      {"moveLast", [&] { return m_front.moveLast("NOPE"); }},
  };
  for (const auto& c : changes) {
    try {
      c.op();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const MrvApiException& e) {
      EXPECT_EQ(168, e.getCode()) << c.what;
    }
  }
  EXPECT_EQ((Names{"A"}), savedOrder());
}

TEST_P(SrvDbTest, DelSrvRemovesTheServerSavesAndForgetsItsImportNumber)
{
  add({{"A", SU_CRT, "ldap://a.example/o=X", ""}, {"B", SU_CRT, "ldap://b.example/o=X", ""}});
  ASSERT_EQ(0, m_front.setLastImportNr(SU_CRT, "A", 7));
  ASSERT_EQ(0, m_front.setLastImportNr(SU_CRT, "B", 9));

  EXPECT_EQ(0, m_front.delSrv(SU_CRT, "a"));
  EXPECT_EQ((Names{"B"}), walk(SU_CRT));
  EXPECT_EQ((Names{"B"}), savedOrder());
  // Preset so that an untouched result is visible: 2 means no number is stored, and n keeps -5.
  // B's 9 must survive, since only the deleted server's number goes.
  int n = -5;
  EXPECT_EQ(2, m_front.getLastImportNr(SU_CRT, "A", n));
  EXPECT_EQ(-5, n);
  EXPECT_EQ(0, m_front.getLastImportNr(SU_CRT, "B", n));
  EXPECT_EQ(9, n);
}

TEST_P(SrvDbTest, FailedSaveReachesTheCallerAndKeepsTheImportNumber)
{
  add({{"A", SU_CRT, "ldap://a.example/o=X", ""}, {"B", SU_CRT, "ldap://b.example/o=X", ""}});
  ASSERT_EQ(0, m_front.setLastImportNr(SU_CRT, "A", 7));
  // A profile file below a regular file cannot be written.
  srvtest::writeBytes(m_dir.file("plain"), "x");
  m_ctx.profilePath = m_dir.file("plain/profiles.cfg");

  EXPECT_ANY_THROW(m_front.moveFirst("B"));
  // delSrv must not forget the import number when the save fails, so A still has its 7.
  EXPECT_ANY_THROW(m_front.delSrv(SU_CRT, "A"));
  int n = 0;
  EXPECT_EQ(0, m_front.getLastImportNr(SU_CRT, "A", n));
  EXPECT_EQ(7, n);
}

TEST_P(SrvDbTest, ImportNumbersRoundTripAndFailuresAnswer2)
{
  // Ldap_1 and LDAP_1 are one key, so 42 replaces 41, and reading under a third spelling gives 42.
  EXPECT_EQ(0, m_front.setLastImportNr(SU_CRT, "Ldap_1", 41));
  EXPECT_EQ(0, m_front.setLastImportNr(SU_CRT, "LDAP_1", 42));
  int n = 0;
  EXPECT_EQ(0, m_front.getLastImportNr(SU_CRT, "ldap_1", n));
  EXPECT_EQ(42, n);

  n = 13;
  EXPECT_EQ(2, m_front.getLastImportNr(SU_CRT, "UNKNOWN", n));
  EXPECT_EQ(13, n);
  // Import numbers are kept for certificate servers only.
  EXPECT_EQ(2, m_front.setLastImportNr(SU_CRL, "LDAP_1", 1));
  // The file keeps one name a line and cannot hold one with white space.
  if (GetParam() == DbKind::File) {
    EXPECT_EQ(2, m_front.setLastImportNr(SU_CRT, "two words", 1));
  }
}

TEST_P(SrvDbTest, DatabaseOfTheEmptyTypeStoresNothing)
{
  m_ctx.dbManager.deinit();
  DbConfig none;
  none.setAttr("dbtype", "brak");
  m_ctx.dbManager.init(&none);
  // Both calls answer 0 although nothing is kept, and n stays 17. A 0 from getLastImportNr
  // therefore does not prove that n was filled; set it beforehand.
  EXPECT_EQ(0, m_front.setLastImportNr(SU_CRT, "A", 5));
  int n = 17;
  EXPECT_EQ(0, m_front.getLastImportNr(SU_CRT, "A", n));
  EXPECT_EQ(17, n);
  // Closed here while the local config given to init is still alive; TearDown then calls deinit a
  // second time.
  m_ctx.dbManager.deinit();
}

INSTANTIATE_TEST_SUITE_P(Databases, SrvDbTest, ::testing::Values(DbKind::Memory, DbKind::File),
                         [](const ::testing::TestParamInfo<DbKind>& i) {
                           return i.param == DbKind::Memory ? "Memory" : "File";
                         });

TEST(SrvDbStatic, MapsDatabaseResults)
{
  // Just 1, 3 and 5 have results of their own: 0, 31 (the code that also ends a walk) and 30. The
  // other inputs listed, 0, -1 and 6 among them, give 2.
  const struct {
    DB_RET in;
    int out;
  } cases[] = {{1, 0}, {2, 2}, {3, 31}, {4, 2}, {5, 30}, {0, 2}, {-1, 2}, {6, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(c.out, SrvDb::mapRetCodes(c.in)) << c.in;
}

TEST(SrvDbStatic, CreateSrvDscSetsWhatIsGiven)
{
  SrvDsc d;
  // The descriptor starts with old values because null user, password and path mean leave alone: a
  // reused descriptor keeps its former login. An empty string is different, as the second call
  // shows: "" replaces "old pass".
  d.user = "old user";
  d.password = "old pass";
  d.path = "/old";
  SrvDb::createSrvDsc(d, SU_DAT, nullptr, "TSA", ST_HTTP_TS, "http://tsa.example/ts", 8080, nullptr,
                      nullptr, nullptr, -3);
  EXPECT_EQ(SU_DAT, d.usage);
  EXPECT_EQ("TSA", d.name);
  EXPECT_EQ(ST_HTTP_TS, d.type);
  EXPECT_EQ("http://tsa.example/ts", d.address);
  EXPECT_EQ(8080, d.port);
  EXPECT_EQ("old user", d.user);
  EXPECT_EQ("old pass", d.password);
  EXPECT_EQ("/old", d.path);
  EXPECT_EQ(int64_t{-3}, d.last);
  EXPECT_TRUE(d.caDnHash.empty());

  DistinguishedName ca;
  XmlStringToDn("CN=CA One,O=Firma,C=PL", ca);
  SrvDsc expected;
  expected.setCaDn(ca);
  // The hash comes from setCaDn instead of a literal, and must not be empty, or the equality below
  // would also hold for a CA that was never set.
  ASSERT_FALSE(expected.caDnHash.empty());
  SrvDb::createSrvDsc(d, SU_CRT, &ca, "FTP1", ST_FTP, "ftp.example", 21, "anon", "", "/pub/ca.crt",
                      2147483647);
  EXPECT_EQ(expected.caDnHash, d.caDnHash);
  std::string caText, expectedText;
  DnToXmlString(&d.caDn, caText);
  DnToXmlString(&ca, expectedText);
  EXPECT_EQ(expectedText, caText);
  EXPECT_EQ("anon", d.user);
  EXPECT_EQ("", d.password);
  EXPECT_EQ("/pub/ca.crt", d.path);
  EXPECT_EQ(int64_t{2147483647}, d.last);
}

TEST(SrvDbStatic, CreateSrvDscAssertsOnMissingParts)
{
  // Each call lacks just one required part: name, type, then address. The null CA, user, password
  // and path are allowed, as the test above shows.
  SrvDsc d;
  EXPECT_THROW(SrvDb::createSrvDsc(d, SU_CRT, nullptr, nullptr, ST_LDAP, "h", 389, nullptr, nullptr,
                                   nullptr, 0),
               ZirizException);
  EXPECT_THROW(SrvDb::createSrvDsc(d, SU_CRT, nullptr, "N", SrvTypes(0), "h", 389, nullptr, nullptr, nullptr, 0),
               ZirizException);
  EXPECT_THROW(SrvDb::createSrvDsc(d, SU_CRT, nullptr, "N", ST_LDAP, nullptr, 389, nullptr, nullptr,
                                   nullptr, 0),
               ZirizException);
}

TEST(SrvDbStatic, ServerNamesOfLettersDigitsAndUnderscores)
{
  // Letters means ASCII letters: "é" is C3 A9 in UTF-8, and neither byte counts as one. Empty and
  // null names are refused without an exception.
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"LDAP_1", true}, {"a", true}, {"_", true}, {"Z9_z0", true},
      {"", false}, {nullptr, false}, {"LDAP-1", false}, {"two words", false},
      {"tab\t", false}, {"Łódź", false}, {"caf\xC3\xA9", false}, {"a.b", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.ok, checkSrvName(c.name)) << (c.name ? c.name : "(null)");
}

}  // namespace
