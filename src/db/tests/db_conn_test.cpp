// Database connections: the directory of a file database and its lock, the files
// a new database holds, the state of a directory as found, copying a database,
// memory databases shared by name, and the empty database.
#include <gtest/gtest.h>

#include "suite_env.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "db_mem.h"
#include "db_mrv.h"
#include "db_none.h"
#include "dbconfig.h"
#include "dbmanager.h"
#include "db_test_child.h"
#include "db_testdir.h"
#include "suite_need.h"

namespace {

namespace fs = std::filesystem;

const std::set<std::string> kDbFiles = {"ca.dta",     "ca.idx",     "certific.dta", "certific.idx",
                                        "dnfld.dta",  "dnfld.idx",  "version.txt",  "addidx.dta",
                                        "addidx.idx", "imports.dat", "crl_idx.asn"};

std::set<std::string> listDir(const std::string& dir)
{
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    names.insert(e.path().filename().string());
  return names;
}

void writeText(const std::string& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

using suitetest::HomeScope;

std::list<CrtItem> findBySerial(DbCrtBase& store, const std::vector<char>& hash)
{
  std::list<CrtItem> found;
  store.findCertsBySerNumHash(found, hash);
  return found;
}

void insertSample(DbCrtBase& store, const std::vector<char>& serial, const std::vector<char>& der)
{
  const std::vector<char> sbj(20, 's'), crt(20, 'c'), key(20, 'k');
  store.insertCert(serial, sbj, crt, key, "", der, {}, false);
}

TEST(DbMrvConnect, DirectoryAndLockFollowHome)
{
  HomeScope home("/home/u");
  DbMrv db;
  db.connect("~/db");
  EXPECT_EQ(db.directory(), "/home/u/db/");
  std::string lock;
  EXPECT_EQ(&db.createSemaforeName(lock), &lock);
  EXPECT_EQ(lock, "/home/u/db/db.lck");

  db.connect("/var/x/");  // a final "/" is not doubled
  EXPECT_EQ(db.directory(), "/var/x/");
}

TEST(DbMrvConnect, TooLongPathIsRefusedBeforeAnythingIsMade)
{
  DbTempDir tmp;
  DbMrv db;
  const std::string longest = "/" + std::string(253, 'a');  // 254 characters: fits
  EXPECT_NO_THROW(db.connect(longest.c_str()));
  try {
    db.connect((longest + "b").c_str());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "DbMrv::connect. Blad wywolania funkcji: buildDBDirectory");
  }
}

TEST(DbMrvCreate, NewDatabaseHoldsExactlyItsElevenFiles)
{
  DbTempDir tmp;
  const std::string dir = tmp.path() + "/a/b/db";  // missing parents are made
  DbMrv db;
  db.connect(dir.c_str());
  EXPECT_EQ(db.isDbCreated(), 47);
  db.create();
  EXPECT_EQ(listDir(dir), kDbFiles);
  EXPECT_EQ(readText(dir + "/version.txt"), "7");
  EXPECT_EQ(readText(dir + "/imports.dat"), "");
  EXPECT_EQ(db.getFilesCount(), 11);
  EXPECT_EQ(db.isDbCreated(), 0);

  // The certificate tables exist already: a second create fails.
  DbMrv again;
  again.connect(dir.c_str());
  EXPECT_THROW(again.create(), std::runtime_error);
}

TEST(DbMrvCreate, DirectoryThatCannotBeMadeIsReported)
{
  DbTempDir tmp;
  writeText(tmp.file("file"), "x");
  const std::string dir = tmp.file("file") + "/db";  // below a regular file
  DbMrv db;
  db.connect(dir.c_str());
  try {
    db.create();
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "DbMrv::create. Blad tworzenia katalogu baz danych");
  }
  try {
    db.copyDb(tmp.path().c_str());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "DbMrv::copyDb");
  }
}

// A directory set up by hand: which database files exist (version.txt with the
// given content, or missing when null) and the state it shows.
struct StateCase {
  const char* name;
  bool makeDir;
  std::vector<std::string> missing;  // files of the complete set left out
  const char* version;               // content of version.txt; null: left out
  int state;
  int filesCount;
};

const std::vector<std::string> kAll;
const std::vector<std::string> kFromVersionOn = {"version.txt", "addidx.dta", "addidx.idx", "imports.dat",
                                                 "crl_idx.asn"};

const StateCase kStateCases[] = {
    {"Complete", true, {}, "7", 0, 11},
    {"NoImportsFile", true, {"imports.dat"}, "7", 2, 9},
    {"NoCrlIndex", true, {"crl_idx.asn"}, "7", 2, 10},
    {"NoVersionFile", true, {}, nullptr, 46, 6},
    {"OnlyTheOldCertificateTables", true, kFromVersionOn, nullptr, 46, 6},
    {"NoVersionAndAnEarlierFileMissing", true, {"dnfld.idx"}, nullptr, 2, 5},
    {"VersionEight", true, {}, "8", 46, 11},
    {"VersionEmpty", true, {}, "", 46, 11},
    {"VersionWithLineEnd", true, {}, "7\n", 46, 11},
    {"FirstFileMissing", true, {"ca.dta"}, "7", 47, 0},
    {"EmptyDirectory", true, {"ca.dta", "ca.idx", "certific.dta", "certific.idx", "dnfld.dta", "dnfld.idx",
                              "addidx.dta", "addidx.idx", "imports.dat", "crl_idx.asn"},
     nullptr, 47, 0},
    {"NoDirectory", false, {}, nullptr, 47, 0},
};

class DbStateTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(DbStateTest, StateOfTheDirectory)
{
  const StateCase& c = GetParam();
  DbTempDir tmp;
  const std::string dir = tmp.path() + "/db";
  if (c.makeDir) {
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& name : kDbFiles) {
      if (name == "version.txt" || std::count(c.missing.begin(), c.missing.end(), name))
        continue;
      writeText(dir + "/" + name, "");
    }
    if (c.version)
      writeText(dir + "/version.txt", c.version);
  }
  DbMrv db;
  db.connect(dir.c_str());
  EXPECT_EQ(db.getFilesCount(), c.filesCount);
  EXPECT_EQ(db.isDbCreated(), c.state);
}

INSTANTIATE_TEST_SUITE_P(Cases, DbStateTest, ::testing::ValuesIn(kStateCases),
                         [](const ::testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

// A database whose directory the caller may not search. As root the check runs in
// a child that has become nobody; without root the permissions hold for us.
TEST(DbState, DirectoryWithoutAccess)
{
  DbTempDir tmp;
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
  // "closed/db": the database behind a directory that may not be searched.
  // "locked": a complete database whose own directory may not be read or searched.
  const std::string closed = tmp.path() + "/closed";
  const std::string locked = tmp.path() + "/locked";
  ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((closed + "/db").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(locked.c_str(), 0700), 0);
  for (const std::string& name : kDbFiles) {
    writeText(closed + "/db/" + name, name == "version.txt" ? "7" : "");
    writeText(locked + "/" + name, name == "version.txt" ? "7" : "");
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0), 0);
  ASSERT_EQ(::chmod(locked.c_str(), 0), 0);

  for (const std::string& dir : {closed + "/db", locked}) {
    SCOPED_TRACE(dir);
    if (::geteuid() == 0) {
      const DbChildResult r = runDbChild("isdbcreated", {dir}, {}, true);
      ASSERT_TRUE(r.exited);
      // Root in a user namespace that maps no uid 65534 cannot become nobody.
      SUITE_SKIP_UNLESS(r.code != kCannotBecomeNobody,
                        "root cannot become nobody here (no uid 65534 in this user namespace)");
      EXPECT_EQ(r.code, 49);
      // Root itself may search it: the database is complete.
      DbMrv db;
      db.connect(dir.c_str());
      EXPECT_EQ(db.isDbCreated(), 0);
    } else {
      DbMrv db;
      db.connect(dir.c_str());
      EXPECT_EQ(db.isDbCreated(), 49);
    }
  }
  ::chmod(closed.c_str(), 0700);
  ::chmod(locked.c_str(), 0700);
}

TEST(DbMrvCopy, StopsAtTheFirstFileMissingInTheSource)
{
  DbTempDir tmp;
  const std::string source = tmp.path() + "/source";
  {
    DbMrv db;
    db.connect(source.c_str());
    db.create();
  }
  const std::string full = tmp.path() + "/x/full";
  DbMrv copy;
  copy.connect(full.c_str());
  EXPECT_TRUE(copy.copyDb(source.c_str()));
  EXPECT_EQ(listDir(full), kDbFiles);
  EXPECT_EQ(copy.isDbCreated(), 0);
  EXPECT_FALSE(fs::exists(full + "/db.lck"));  // the lock is not taken

  ASSERT_TRUE(fs::remove(source + "/imports.dat"));
  const std::string partial = tmp.path() + "/partial";
  DbMrv part;
  part.connect(partial.c_str());
  EXPECT_FALSE(part.copyDb(source.c_str()));
  std::set<std::string> firstNine = kDbFiles;
  firstNine.erase("imports.dat");
  firstNine.erase("crl_idx.asn");
  EXPECT_EQ(listDir(partial), firstNine);
  EXPECT_EQ(part.isDbCreated(), 2);
}

TEST(DbMem, SameNameInAnyCaseSharesOneStore)
{
  const std::vector<char> serial(20, '\x11');
  const std::vector<char> der = {0x30, 0x03, 0x02, 0x01, 0x07};
  auto upper = std::make_unique<DbMem>();
  upper->connect("ConnTest");
  insertSample(*upper->crtStore(), serial, der);

  DbMem lower;
  lower.connect("conntest");
  // The certificate store is one store behind a front per connection (its
  // browsing cursor); the other two are the shared objects themselves.
  EXPECT_NE(lower.crtStore(), upper->crtStore());
  EXPECT_EQ(&dynamic_cast<DbCrtMemConnection&>(*lower.crtStore()).store(),
            &dynamic_cast<DbCrtMemConnection&>(*upper->crtStore()).store());
  EXPECT_EQ(lower.crlStore(), upper->crlStore());
  EXPECT_EQ(lower.srvStore(), upper->srvStore());
  ASSERT_EQ(findBySerial(*lower.crtStore(), serial).size(), 1u);
  EXPECT_EQ(findBySerial(*lower.crtStore(), serial).front().certificate, der);

  // Deleting a connection leaves the shared stores to the others and to later ones.
  upper.reset();
  DbMem later;
  later.connect("CONNTEST");
  EXPECT_EQ(findBySerial(*later.crtStore(), serial).size(), 1u);

  DbMem other;
  other.connect("ConnTest2");
  EXPECT_NE(other.crtStore(), later.crtStore());
  EXPECT_TRUE(findBySerial(*other.crtStore(), serial).empty());

  EXPECT_EQ(later.isDbCreated(), 0);
  EXPECT_TRUE(later.copyDb("/nonexistent"));
  EXPECT_NO_THROW(later.create());
}

// Two database managers (two contexts) on one in-memory database browse it at
// the same time, step by step in turn: each walks the whole list in order, in
// either direction, whatever the other's place; a certificate the other one
// deletes under its cursor only shortens its walk.
TEST(DbMem, ConnectionsBrowseWithCursorsOfTheirOwn)
{
  DbConfig cfg;
  cfg.setAttr("dbtype", "w pamieci");
  cfg.setAttr("dbname", "BrowseTogether");
  DbManager a, b;
  a.init(&cfg);
  b.init(&cfg);
  for (char n = 0; n < 5; ++n) {
    const std::vector<char> serial(20, n), sbj(20, 's'), crt(20, static_cast<char>('c' + n)), key(20, 'k');
    ASSERT_EQ(1, a.insertCert(serial, sbj, crt, key, "", {0x30, 0x01, n}, {}, false));
  }
  auto idOf = [](DbManager& m) {
    int32_t id = -1;
    EXPECT_EQ(1, m.getCrtId(id));
    return id;
  };
  const std::vector<int32_t> all = {0, 1, 2, 3, 4};

  // Forward: b starts one step behind a, and both step in turn.
  std::vector<int32_t> seenA, seenB;
  ASSERT_EQ(1, a.top());
  seenA.push_back(idOf(a));
  ASSERT_EQ(1, b.top());
  for (bool moreA = true, moreB = true; moreA || moreB;) {
    if (moreB) {
      seenB.push_back(idOf(b));
      moreB = b.next() == 1;
    }
    if (moreA && (moreA = a.next() == 1))
      seenA.push_back(idOf(a));
  }
  EXPECT_EQ(all, seenA);
  EXPECT_EQ(all, seenB);

  // Backward from the end while the other walks forward.
  seenA.clear();
  seenB.clear();
  ASSERT_EQ(1, a.setCrtId(4));
  ASSERT_EQ(1, b.top());
  for (int i = 0; i < 5; ++i) {
    seenA.push_back(idOf(a));
    seenB.push_back(idOf(b));
    EXPECT_EQ(i < 4 ? 1 : -1, a.prev());
    EXPECT_EQ(i < 4 ? 1 : -1, b.next());
  }
  EXPECT_EQ(std::vector<int32_t>({4, 3, 2, 1, 0}), seenA);
  EXPECT_EQ(all, seenB);

  // b stands on 2; a deletes 2 and then 3: b goes on to 4.
  ASSERT_EQ(1, b.setCrtId(2));
  ASSERT_EQ(1, a.setCrtId(2));
  ASSERT_EQ(1, a.deleteCert());
  EXPECT_EQ(3, idOf(a));
  ASSERT_EQ(1, a.deleteCert());
  std::vector<char> der;
  EXPECT_EQ(0, b.get(der)) << "the certificate under b's cursor is gone";
  ASSERT_EQ(1, b.next());
  EXPECT_EQ(4, idOf(b));
  ASSERT_EQ(1, b.get(der));
  EXPECT_EQ(std::vector<char>({0x30, 0x01, 4}), der);
  ASSERT_EQ(1, b.prev());
  EXPECT_EQ(1, idOf(b));
}

// A move between connections hands each store over with its ownership: the
// stores of a memory database are only borrowed, so neither the assignment
// (which drops the target's old stores) nor the end of the connection that
// took them over may delete them; owned stores are deleted exactly once.
struct DbMoveCase {
  const char* name;
  bool targetIsMem;
  bool sourceIsMem;
};

class DbMoveTest : public ::testing::TestWithParam<DbMoveCase> {};

std::unique_ptr<DbBase> makeConn(bool mem, const char* dbName)
{
  if (!mem)
    return std::make_unique<DbNone>();
  auto db = std::make_unique<DbMem>();
  db->connect(dbName);
  return db;
}

TEST_P(DbMoveTest, AssignmentKeepsSharedStoresAlive)
{
  const DbMoveCase& c = GetParam();
  const std::string targetName = std::string("MoveTarget") + c.name;
  const std::string sourceName = std::string("MoveSource") + c.name;
  const std::vector<char> serial(20, '\x22');
  const std::vector<char> der = {0x30, 0x03, 0x02, 0x01, 0x09};
  {
    auto target = makeConn(c.targetIsMem, targetName.c_str());
    auto source = makeConn(c.sourceIsMem, sourceName.c_str());
    if (c.targetIsMem)
      insertSample(*target->crtStore(), serial, der);
    if (c.sourceIsMem)
      insertSample(*source->crtStore(), serial, der);
    DbCrtBase* crt = source->crtStore();
    DbCrlBase* crl = source->crlStore();
    DbSrvBase* srv = source->srvStore();

    *target = std::move(*source);
    EXPECT_EQ(target->crtStore(), crt);
    EXPECT_EQ(target->crlStore(), crl);
    EXPECT_EQ(target->srvStore(), srv);
    EXPECT_EQ(source->crtStore(), nullptr);
    EXPECT_EQ(source->crlStore(), nullptr);
    EXPECT_EQ(source->srvStore(), nullptr);
    if (c.sourceIsMem)
      EXPECT_EQ(findBySerial(*target->crtStore(), serial).size(), 1u);
    std::vector<char> index = {1};
    CrlDbLock lock;
    target->crlStore()->getCrlIndex(index, lock);
    target->srvStore()->setLastImportNr(SU_CRT, "srv", 5);
  }
  // Both memory databases are still whole for later connections.
  for (const auto& [used, name] : {std::pair{c.targetIsMem, targetName}, std::pair{c.sourceIsMem, sourceName}}) {
    if (!used)
      continue;
    DbMem later;
    later.connect(name.c_str());
    EXPECT_EQ(findBySerial(*later.crtStore(), serial).size(), 1u) << name;
    std::vector<char> index = {1};
    CrlDbLock lock;
    later.crlStore()->getCrlIndex(index, lock);
    if (name == sourceName) {
      int number = -1;
      later.srvStore()->getLastImportNr(SU_CRT, "srv", number);
      EXPECT_EQ(number, 5);
    }
  }
}

const DbMoveCase kMoveCases[] = {
    {"MemToMem", true, true},
    {"MemToNone", false, true},
    {"NoneToMem", true, false},
    {"NoneToNone", false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, DbMoveTest, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<DbMoveCase>& i) { return std::string(i.param.name); });

TEST(DbNone, NothingToCreateAndNothingStored)
{
  DbNone db;
  EXPECT_EQ(db.isDbCreated(), 0);
  EXPECT_TRUE(db.copyDb("/nonexistent"));
  EXPECT_NO_THROW(db.create());

  std::vector<char> index = {1, 2, 3};
  {
    CrlDbLock lock(1);
    db.crlStore()->getCrlIndex(index, lock);
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(lock.owner, nullptr);
  }
  int number = 17;
  db.srvStore()->setLastImportNr(SU_CRT, "srv", 5);
  db.srvStore()->getLastImportNr(SU_CRT, "srv", number);
  EXPECT_EQ(number, 17);

  // A move takes the stores over; each is deleted once.
  DbNone moved(std::move(db));
  EXPECT_EQ(db.crtStore(), nullptr);
  EXPECT_NE(moved.crtStore(), nullptr);
}

}  // namespace
