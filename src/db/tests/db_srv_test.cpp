// The import-number stores: server names without case, refused usages, the text
// file "imports.dat" as it is read and rewritten, and its replacement surviving a
// writer killed half-way.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

#include "FileSemaphore.h"
#include "db_srv_mem.h"
#include "db_srv_mrv.h"
#include "db_test_child.h"
#include "db_testdir.h"
#include "src/api/core/MrvApiException.h"

namespace {

// Reads raw bytes, so line ends compare exactly. A missing file also gives "", which is why tests
// that care about existence ask the file system.
std::string readText(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is flushed and closed on return, so a store opened afterwards sees the whole text.
void writeText(const std::string& path, const std::string& text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The code of the API exception `f` throws, with its text; -1 when it throws none.
template <class F>
int apiCode(F&& f, std::string* text = nullptr)
{
  // Only the API exception is turned into a code; any other type passes through and fails the test
  // that called. Without an exception, text keeps its old content.
  try {
    f();
  } catch (const MrvApiException& e) {
    if (text)
      *text = e.what();
    return e.getCode();
  }
  return -1;
}

// A store of either kind; the file store sits in a fresh directory with an empty
// "imports.dat".
class SrvStoreTest : public ::testing::TestWithParam<bool> {
protected:
  // Members are built in declaration order: the directory, its path, the semaphore on a file in
  // it, then the store. Reordering them would use a path before it exists. Destruction runs
  // backwards, so the store goes before the semaphore it points to.
  SrvStoreTest() : m_dir(addSlash(m_tmp.path())), m_sem(m_dir + "db.lck")
  {
    if (GetParam()) {
      auto file = std::make_unique<DbSrvMrv>(m_dir.c_str(), &m_sem);
      // The file store needs this call: without "imports.dat" its operations fail with error 158,
      // as MissingFileIsApiError158 shows. The memory store starts usable.
      file->create();
      m_store = std::move(file);
    } else {
      m_store = std::make_unique<DbSrvMem>();
    }
  }
  static std::string addSlash(const std::string& p) { return p + "/"; }
  bool isFile() const { return GetParam(); }
  std::string imports() const { return readText(m_dir + "imports.dat"); }

  DbTempDir m_tmp;
  std::string m_dir;
  FileSemaphore m_sem;
  std::unique_ptr<DbSrvMem> m_store;
};

TEST_P(SrvStoreTest, NamesDifferingInCaseAreOneEntry)
{
  m_store->setLastImportNr(SU_CRT, "CertSrv", 5);
  m_store->setLastImportNr(SU_CRT, "certsrv", 7);
  int n = 0;
  m_store->getLastImportNr(SU_CRT, "CERTSRV", n);
  EXPECT_EQ(n, 7);
  if (isFile()) {
    // One line with the number first and the name in lower case; the second call replaced 5 by 7
    // instead of adding a line.
    EXPECT_EQ(imports(), "7 certsrv\n");
  }
}

TEST_P(SrvStoreTest, OnlyCertificateServersHaveImportNumbers)
{
  m_store->setLastImportNr(SU_CRT, "ldap1", 3);
  // Taken after the valid entry is stored, so the later comparison proves that the refused calls
  // changed nothing on disk.
  const std::string before = isFile() ? imports() : "";
  for (ServerUsage usage : {SU_CRL, SU_DAT, SU_OCSP, SU_ARCH, static_cast<ServerUsage>(0)}) {
    SCOPED_TRACE(usage);
    std::string text;
    EXPECT_EQ(apiCode([&] { m_store->setLastImportNr(usage, "ldap1", 99); }, &text), 20);
    EXPECT_EQ(text, "Zmiana numeru importu dozwolona jest tylko dla serwera certyfikatów");
    int n = -5;
    EXPECT_EQ(apiCode([&] { m_store->getLastImportNr(usage, "ldap1", n); }, &text), 20);
    EXPECT_EQ(text, "Odczyt numeru importu dozwolony jest tylko dla serwera certyfikatów");
    // A refused read must leave the caller's variable alone, so the start value has to survive.
    EXPECT_EQ(n, -5);
    // Deleting under another usage is silent rather than refused, and it must not touch the
    // certificate server of the same name: the lookup after the loop still finds 3.
    m_store->delSrv(usage, "ldap1");
  }
  int n = 0;
  m_store->getLastImportNr(SU_CRT, "ldap1", n);
  EXPECT_EQ(n, 3);
  if (isFile()) {
    EXPECT_EQ(imports(), before);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "imports.tmp"));
  }
}

TEST_P(SrvStoreTest, UnknownNameThrowsAndLeavesTheNumber)
{
  m_store->setLastImportNr(SU_CRT, "known", 1);
  int n = 42;
  // EXPECT_THROW could not tell the two kinds apart or check the text. The API exception is caught
  // first, so it cannot be taken for the plain runtime_error expected here.
  try {
    m_store->getLastImportNr(SU_CRT, "Unknown", n);
    FAIL() << "no exception";
  } catch (const MrvApiException&) {
    FAIL() << "an API exception";
  } catch (const std::runtime_error& e) {
    // The message carries the name in lower case, the form used for the lookup.
    EXPECT_STREQ(e.what(), "Serwer nie znaleziony: unknown");
  }
  EXPECT_EQ(n, 42);
}

TEST_P(SrvStoreTest, DeleteRemovesOnlyThatServer)
{
  m_store->setLastImportNr(SU_CRT, "a", 1);
  m_store->setLastImportNr(SU_CRT, "b", 2);
  // "A" removes the entry stored as "a", and removing a name that was never stored is not an
  // error.
  m_store->delSrv(SU_CRT, "A");
  m_store->delSrv(SU_CRT, "never-stored");
  int n = 0;
  EXPECT_THROW(m_store->getLastImportNr(SU_CRT, "a", n), std::runtime_error);
  m_store->getLastImportNr(SU_CRT, "b", n);
  EXPECT_EQ(n, 2);
  if (isFile()) {
    EXPECT_EQ(imports(), "2 b\n");
  }
}

// Each test of the fixture runs twice, once per store; the suffix in its name tells which one
// failed.
INSTANTIATE_TEST_SUITE_P(Stores, SrvStoreTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "File" : "Memory"; });

TEST(DbSrvMem, MoveTakesOverTheNumbers)
{
  DbSrvMem a;
  a.setLastImportNr(SU_CRT, "srv", 9);
  DbSrvMem b(std::move(a));
  int n = 0;
  b.getLastImportNr(SU_CRT, "srv", n);
  EXPECT_EQ(n, 9);
  b.setLastImportNr(SU_CRT, "other", 1);  // the moved mutex still works
}

// The file as it may be found on disk, what a load makes of it, and what it holds
// after the number of the server "zz" (sorting after every name below) is set.
struct FileCase {
  const char* name;
  std::string file;
  std::vector<std::pair<const char*, int>> found;  // names with their numbers
  // Names whose lookup must throw after the load, because their line was skipped or is stored in
  // another case.
  std::vector<const char*> absent;
  // The whole file after the rewrite, sorted by name. Skipped lines are missing from it, so the
  // first write drops them for good.
  const char* afterSet;
};

// A line is a number, white space and a name that ends at the next white space: " \t9\tz  rest of
// line\r" gives z with 9, and the carriage return is not part of a name. 99999999999 does not fit
// an int, so its line is skipped, while both int limits are kept. The explicit length 8 in the
// last row keeps the bytes after the NUL, which a plain literal would lose.
const FileCase kFileCases[] = {
    {"Empty", "", {}, {"a"}, "1 zz\n"},
    {"Sorted", "1 alpha\n2 beta\n", {{"alpha", 1}, {"beta", 2}}, {}, "1 alpha\n2 beta\n1 zz\n"},
    {"UnsortedIsRewrittenSorted", "2 beta\n1 alpha\n", {{"alpha", 1}, {"beta", 2}}, {}, "1 alpha\n2 beta\n1 zz\n"},
    {"FirstLineOfANameWins", "5 a\n7 a\n", {{"a", 5}}, {}, "5 a\n1 zz\n"},
    {"LinesWithoutANameAreSkipped", "12\n\n   \n3 b\n", {{"b", 3}}, {}, "3 b\n1 zz\n"},
    {"LinesWithoutANumberAreSkipped", "abc def\n- x\n4 c\n", {{"c", 4}}, {"def", "x"}, "4 c\n1 zz\n"},
    {"NumbersOutOfRangeAreSkipped", "99999999999 big\n2147483647 max\n-2147483648 min\n",
     {{"max", 2147483647}, {"min", -2147483648}}, {"big"}, "2147483647 max\n-2147483648 min\n1 zz\n"},
    {"WhiteSpaceAndCarriageReturns", " \t9\tz  rest of line\r\n8 y\r\n", {{"z", 9}, {"y", 8}}, {},
     "8 y\n9 z\n1 zz\n"},
    {"LastLineWithoutNewline", "3 q", {{"q", 3}}, {}, "3 q\n1 zz\n"},
    // Names are taken as they stand: an upper-case line is never found again, but
    // it is kept.
    {"UpperCaseInTheFileKept", "5 ABC\n", {}, {"abc"}, "5 ABC\n1 zz\n"},
    {"NulEndsTheName", std::string("6 ab\0cd\n", 8), {{"ab", 6}}, {}, "6 ab\n1 zz\n"},
};

class ImportsFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ImportsFileTest, LoadAndRewrite)
{
  const FileCase& c = GetParam();
  DbTempDir tmp;
  const std::string dir = tmp.path() + "/";
  writeText(dir + "imports.dat", c.file);
  FileSemaphore sem(dir + "db.lck");
  DbSrvMrv store(dir.c_str(), &sem);
  // The lookups come before the set, so they test the load of the original text and not of a file
  // the store has already rewritten.
  for (const auto& f : c.found) {
    int n = 0;
    store.getLastImportNr(SU_CRT, f.first, n);
    EXPECT_EQ(n, f.second) << f.first;
  }
  for (const char* name : c.absent) {
    int n = 0;
    EXPECT_THROW(store.getLastImportNr(SU_CRT, name, n), std::runtime_error) << name;
  }
  store.setLastImportNr(SU_CRT, "zz", 1);
  EXPECT_EQ(readText(dir + "imports.dat"), c.afterSet);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ImportsFileTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& i) { return std::string(i.param.name); });

class ImportsFile : public ::testing::Test {
protected:
  // Unlike SrvStoreTest, this fixture makes no "imports.dat"; a test writes its own or relies on
  // its absence.
  ImportsFile() : m_dir(m_tmp.path() + "/"), m_sem(m_dir + "db.lck") {}
  std::string path(const char* name = "imports.dat") const { return m_dir + name; }

  DbTempDir m_tmp;
  std::string m_dir;
  FileSemaphore m_sem;
};

TEST_F(ImportsFile, WritersKeepTheServersOthersStored)
{
  writeText(path(), "1 alpha\n2 gamma\n");
  // A store that never read the file before adds a third server between them.
  DbSrvMrv fresh(m_dir.c_str(), &m_sem);
  fresh.setLastImportNr(SU_CRT, "Beta", 5);
  EXPECT_EQ(readText(path()), "1 alpha\n5 beta\n2 gamma\n");

  // Two stores on one directory, each with a stale working copy.
  DbSrvMrv other(m_dir.c_str(), &m_sem);
  // From here the copy in other holds alpha 1, beta 5 and gamma 2, and knows nothing of delta.
  other.readCfg();
  fresh.setLastImportNr(SU_CRT, "delta", 4);
  // The writer must read the file again before changing it. Writing its old copy back would lose
  // delta, which the other store has just added.
  other.setLastImportNr(SU_CRT, "alpha", 10);
  other.delSrv(SU_CRT, "gamma");
  EXPECT_EQ(readText(path()), "10 alpha\n5 beta\n4 delta\n");
  int n = 0;
  // Lookups also go back to the file: fresh last saw alpha as 1 but must report 10.
  fresh.getLastImportNr(SU_CRT, "alpha", n);
  EXPECT_EQ(n, 10);
}

TEST_F(ImportsFile, MissingFileIsApiError158)
{
  DbSrvMrv store(m_dir.c_str(), &m_sem);
  int n = 0;
  const std::function<void()> ops[] = {
      [&] { store.readCfg(); },
      [&] { store.getLastImportNr(SU_CRT, "a", n); },
      [&] { store.setLastImportNr(SU_CRT, "a", 1); },
      [&] { store.delSrv(SU_CRT, "a"); },
  };
  for (const auto& op : ops) {
    std::string text;
    EXPECT_EQ(apiCode(op, &text), 158);
    EXPECT_EQ(text, "Błąd otwarcia tabeli numerów importów");
  }
  // Setting a number does not create the table; a missing file stays missing until create() is
  // called.
  EXPECT_FALSE(std::filesystem::exists(path()));
}

TEST_F(ImportsFile, FailedWriteIsApiError158AndKeepsTheTable)
{
  writeText(path(), "3 a\n");
  // The temporary file cannot be made: its name is taken by a directory.
  ASSERT_EQ(::mkdir(path("imports.tmp").c_str(), 0700), 0);
  DbSrvMrv store(m_dir.c_str(), &m_sem);
  std::string text;
  EXPECT_EQ(apiCode([&] { store.setLastImportNr(SU_CRT, "b", 1); }, &text), 158);
  EXPECT_EQ(text, "Błąd zapisu tabeli numerów importów");
  // create() goes through the same temporary file, so it fails the same way and cannot have
  // emptied the old table first.
  EXPECT_EQ(apiCode([&] { store.create(); }), 158);
  EXPECT_EQ(readText(path()), "3 a\n");
}

TEST_F(ImportsFile, NamesTheFileCannotHoldAreRefused)
{
  writeText(path(), "3 a\n");
  DbSrvMrv store(m_dir.c_str(), &m_sem);
  // White space separates the fields of a line, so "two words" would be read back as "two", and an
  // empty name would give a line that the load skips.
  for (const char* name : {"", "two words", "tab\there", "line\nbreak"}) {
    EXPECT_EQ(apiCode([&] { store.setLastImportNr(SU_CRT, name, 1); }), 20) << name;
  }
  EXPECT_EQ(readText(path()), "3 a\n");
}

TEST_F(ImportsFile, CreateEmptiesAnExistingTable)
{
  writeText(path(), "5 a\n");
  DbSrvMrv store(m_dir.c_str(), &m_sem);
  // An existing table is replaced, not refused, and the temporary file is gone afterwards.
  store.create();
  EXPECT_EQ(readText(path()), "");
  EXPECT_FALSE(std::filesystem::exists(path("imports.tmp")));
  int n = 0;
  EXPECT_THROW(store.getLastImportNr(SU_CRT, "a", n), std::runtime_error);
}

TEST_F(ImportsFile, LockHeldAcrossTheOperationStaysHeld)
{
  writeText(path(), "3 a\n");
  DbSrvMrv store(m_dir.c_str(), &m_sem);
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The store locks for its own work inside this span. It must not release the outer hold when
    // it finishes, which isHeld() and the successful v() confirm.
    ASSERT_EQ(m_sem.p(mode), 1);  // a span of another store of the connection
    int n = 0;
    store.getLastImportNr(SU_CRT, "a", n);
    // Stores 0 in the first round and 1 in the second, so the final "1 b" shows that the write of
    // the second round arrived.
    store.setLastImportNr(SU_CRT, "b", mode);
    EXPECT_TRUE(m_sem.isHeld());
    EXPECT_EQ(m_sem.v(), 1);
  }
  EXPECT_EQ(readText(path()), "3 a\n1 b\n");
}

TEST_F(ImportsFile, WriterKilledBeforeTheRenameLeavesTheOldTable)
{
  const std::string before = "1 alpha\n2 gamma\n";
  const std::string after = "1 alpha\n7 beta\n2 gamma\n";
  writeText(path(), before);

  // The writer runs as a separate process because the crash point ends the process it is reached
  // in.
  const DbChildResult killed =
      runDbChild("imports-set", {m_dir, "beta", "7"}, {{"MRV_DB_CRASH_AT", "imports.tmp"}});
  ASSERT_TRUE(killed.exited);
  EXPECT_EQ(killed.code, 99) << "the writer did not reach the crash point";
  const std::string found = readText(path());
  // Either complete table would be acceptable after a crash; a mixed or cut one would not. The
  // next check is stricter and pins the crash to the time before the rename.
  EXPECT_TRUE(found == before || found == after) << found;
  EXPECT_EQ(found, before);  // the replacement had not happened yet

  // The table stays usable: the next writer replaces the leftover temporary file.
  DbSrvMrv store(m_dir.c_str(), &m_sem);
  int n = 0;
  store.getLastImportNr(SU_CRT, "gamma", n);
  EXPECT_EQ(n, 2);
  // The same command without the crash variable runs to its end, with the leftover "imports.tmp"
  // still in place when it starts.
  const DbChildResult done = runDbChild("imports-set", {m_dir, "beta", "7"});
  ASSERT_TRUE(done.exited);
  EXPECT_EQ(done.code, 0);
  EXPECT_EQ(readText(path()), after);
  EXPECT_FALSE(std::filesystem::exists(path("imports.tmp")));
}

}  // namespace
