// The rollback journal over several table files: commit in place, drop, and recovery
// after a crash at each durable step or from a damaged journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "database.h"
#include "dbbytes.h"
#include "dbjournal.h"
#include "db_testdir.h"

namespace {

const IndexDesc kDesc[2] = {{12, 256}, {8, 128}};  // small pages: inserts split pages

std::string readBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& b)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << b;
}

// Two tables "a" and "b" in one directory, changed together through one journal.
struct TwoTables {
  DbTempDir dir;
  std::string a = dir.file("a"), b = dir.file("b");
  std::string journalPath = dir.file("journal");
  TwoTables()
  {
    for (const std::string& t : {a, b}) {
      DataBase db;
      EXPECT_EQ(1, db.create(t.c_str(), 2, kDesc));
      EXPECT_EQ(1, db.open(t.c_str()));
      for (int i = 0; i < 30; ++i) {
        const std::string k0 = "old" + std::to_string(i), k1 = std::to_string(i % 7);
        const char* k[2] = {k0.c_str(), k1.c_str()};
        EXPECT_EQ(1, db.insert(k, "payload", 7, nullptr));
      }
      EXPECT_EQ(1, db.close());
    }
  }
  std::map<std::string, std::string> files() const
  {
    std::map<std::string, std::string> m;
    for (const char* f : {"a.dta", "a.idx", "b.dta", "b.idx"})
      m[f] = readBytes(dir.file(f));
    return m;
  }
  // Live first keys of a table in index-0 order, read with the table alone.
  std::vector<std::string> keys(const std::string& t) const
  {
    DataBase db;
    std::vector<std::string> out;
    if (db.open(t.c_str()) != 1)
      return {"(does not open)"};
    for (short r = db.top(); r == 1; r = db.skip(1)) {
      char* k[2] = {nullptr, nullptr};
      if (db.data(k, nullptr, nullptr) != 1)
        return {"(read failed)"};
      out.push_back(k[0]);
      std::free(k[0]);
      std::free(k[1]);
    }
    db.close();
    return out;
  }
  // One change over both tables: inserts that grow both files and split pages, a
  // removal that rewrites a record in place.
  static bool change(DataBase& db)
  {
    for (int i = 0; i < 20; ++i) {
      const std::string k0 = "new" + std::to_string(i);
      const char* k[2] = {k0.c_str(), "n"};
      if (db.insert(k, "x", 1, nullptr) != 1)
        return false;
    }
    return db.seek("old3") == 1 && db.remove() == 1;
  }
};

bool changeBoth(TwoTables& t, DbJournal& j, bool commit)
{
  DataBase a, b;
  a.setJournal(&j);
  b.setJournal(&j);
  if (a.open(t.a.c_str()) != 1 || b.open(t.b.c_str()) != 1)
    return false;
  if (!TwoTables::change(a) || !TwoTables::change(b))
    return false;
  // Reads inside the change see it.
  if (a.seek("new7") != 1 || b.seek("old3") == 1)
    return false;
  if (commit && !j.commit())
    return false;
  return a.close() == 1 && b.close() == 1;
}

ino_t inodeOf(const std::string& path)
{
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

TEST(DbJournal, CommitWritesInPlaceAndDropLeavesFilesAlone)
{
  TwoTables t;
  const auto before = t.files();
  DbJournal j(t.journalPath, "t");
  ASSERT_TRUE(changeBoth(t, j, false));
  EXPECT_EQ(before, t.files());  // closed without a commit: nothing written

  const ino_t ino = inodeOf(t.dir.file("a.idx"));
  ASSERT_TRUE(changeBoth(t, j, true));
  EXPECT_EQ(ino, inodeOf(t.dir.file("a.idx")));  // written in place, not replaced
  EXPECT_FALSE(j.pending());
  for (const std::string& tb : {t.a, t.b}) {
    const std::vector<std::string> k = t.keys(tb);
    EXPECT_EQ(49u, k.size());
    EXPECT_EQ(0, std::count(k.begin(), k.end(), "old3"));
    EXPECT_EQ(1, std::count(k.begin(), k.end(), "new19"));
  }
  // The same change made by the tables alone gives the same bytes: the format is unchanged.
  TwoTables alone;
  for (const std::string& tb : {alone.a, alone.b}) {
    DataBase db;
    ASSERT_EQ(1, db.open(tb.c_str()));
    ASSERT_TRUE(TwoTables::change(db));
    ASSERT_EQ(1, db.close());
  }
  EXPECT_EQ(alone.files(), t.files());
}

// A writer killed at each durable step of its commit: the next opener rolls the journal
// back to the old files exactly, or finds the change complete once the journal is gone.
TEST(DbJournal, CrashAtEachStepIsAllOrNothing)
{
  struct Case {
    const char* step;
    bool changed;
  };
  const Case cases[] = {{"t.journal", false}, {"t.inplace", false}, {"t.done", true}};
  TwoTables committed;
  {
    DbJournal j(committed.journalPath, "t");
    ASSERT_TRUE(changeBoth(committed, j, true));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    TwoTables t;
    const auto before = t.files();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("MRV_DB_CRASH_AT", c.step, 1);
      DbJournal j(t.journalPath, "t");
      _exit(changeBoth(t, j, true) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(99, WEXITSTATUS(status));
    DbJournal j(t.journalPath, "t");
    EXPECT_EQ(!c.changed, j.pending());
    if (std::string(c.step) == "t.inplace") {
      EXPECT_NE(before, t.files());  // the crash left the files half written
    }
    ASSERT_TRUE(j.rollback());
    EXPECT_FALSE(j.pending());
    EXPECT_EQ(c.changed ? committed.files() : before, t.files());
  }
}

// A journal that was never completed, or that is not ours, is removed without touching
// any file, also none outside its directory.
TEST(DbJournal, DamagedJournalIsDiscarded)
{
  auto fnv = [](const std::string& s) {
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : s)
      h = (h ^ c) * 1099511628211ULL;
    return h;
  };
  auto sealed = [&](const std::string& body) {
    unsigned char sum[8];
    dbbytes::put64(sum, static_cast<int64_t>(fnv(body)));
    return body + std::string(reinterpret_cast<char*>(sum), 8) + "MRVJEND1";
  };
  // One file entry: name, old length 0, no regions. Followed, it would empty the file.
  auto entry = [](const std::string& name) {
    std::string e = std::string("MRVJRNL1") + std::string("\x01\0\0\0", 4);
    e.push_back(static_cast<char>(name.size()));
    e.push_back(0);
    e += name + std::string(8, '\0') + std::string(4, '\0');
    return e;
  };
  struct Case {
    const char* name;
    std::string (*damage)(const std::string& journal);
  };
  const Case cases[] = {
      {"cut short", [](const std::string& j) { return j.substr(0, j.size() - 1); }},
      {"one byte changed", [](const std::string& j) {
         std::string d = j;
         d[d.size() / 2] ^= 0x40;
         return d;
       }},
      {"empty", [](const std::string&) { return std::string(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TwoTables t;
    const auto before = t.files();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::setenv("MRV_DB_CRASH_AT", "t.journal", 1);
      DbJournal j(t.journalPath, "t");
      _exit(changeBoth(t, j, true) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 99);
    writeBytes(t.journalPath, c.damage(readBytes(t.journalPath)));
    DbJournal j(t.journalPath, "t");
    ASSERT_TRUE(j.rollback());
    EXPECT_FALSE(j.pending());
    EXPECT_EQ(before, t.files());
  }

  // Well sealed, but naming files outside the directory.
  DbTempDir outer;
  const std::string inner = outer.file("db");
  ASSERT_TRUE(std::filesystem::create_directory(inner));
  writeBytes(outer.file("victim"), "keep me");
  writeBytes(inner + "/victim", "and me");
  for (const char* name : {"../victim", "..", "sub/victim"}) {
    SCOPED_TRACE(name);
    writeBytes(inner + "/journal", sealed(entry(name)));
    DbJournal j(inner + "/journal", "t");
    ASSERT_TRUE(j.rollback());
    EXPECT_FALSE(j.pending());
    EXPECT_EQ("keep me", readBytes(outer.file("victim")));
  }
  // The same journal with a name inside the directory is followed.
  writeBytes(inner + "/journal", sealed(entry("victim")));
  DbJournal j(inner + "/journal", "t");
  ASSERT_TRUE(j.rollback());
  EXPECT_EQ("", readBytes(inner + "/victim"));
}
