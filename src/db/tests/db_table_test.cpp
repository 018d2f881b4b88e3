// The table engine: data file, index file and table cursor, checked against a
// model, across reopening, interrupted commits and damaged files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ZirizException.h"
#include "database.h"
#include "db_testdir.h"

namespace {

std::vector<char> readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters: a damaged image shorter than the old file must not keep the old tail.
void writeAll(const std::string& path, const std::vector<char>& b)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(b.data(), static_cast<std::streamsize>(b.size()));
}

// Returns the key of index idx at the cursor. n must be the number of indexes of the table,
// because data() fills one pointer per index. The caller owns those strings, so the key is copied
// before they are all freed; a null key counts as "".
std::string keyOfCursor(DataBase& db, int idx, int n)
{
  std::vector<char*> keys(static_cast<size_t>(n), nullptr);
  EXPECT_EQ(1, db.data(keys.data(), nullptr, nullptr));
  std::string k = keys[static_cast<size_t>(idx)] ? keys[static_cast<size_t>(idx)] : "";
  for (char* p : keys)
    std::free(p);
  return k;
}

// Each pair is the key field, terminator included, and the page size. The order is the largest
// even number of entries of 16 bytes plus key that fit after a 32-byte page header: (256 - 32) /
// (12 + 16) = 8 and (128 - 32) / (8 + 16) = 4.
const IndexDesc kSmallPages[2] = {{12, 256}, {8, 128}};  // orders 8 and 4: many splits

}  // namespace

TEST(DbDataFile, LayoutOfNewFileAndFirstRecord)
{
  DbTempDir dir;
  const std::string path = dir.file("t.dta");
  const IndexDesc d[2] = {{17, 4096}, {41, 4096}};
  DataFile f;
  ASSERT_EQ(1, f.create(path.c_str(), 2, d));
  EXPECT_EQ(0, f.create(path.c_str(), 2, d));  // exclusive
  EXPECT_EQ(56u, std::filesystem::file_size(path));
  const std::vector<char> h = readAll(path);
  // Compared as eight bytes, not as a string, because the upper four are zero.
  EXPECT_EQ(0, std::memcmp(h.data(), "\x21\x43\x34\x12\0\0\0\0", 8));
  ASSERT_EQ(1, f.open(path.c_str()));
  int64_t first = 0;
  EXPECT_EQ(-1, f.top(&first));
  const char* keys[2] = {"abc", "key"};
  // A record's number is its offset in the file, so the first one equals the header size of 56.
  EXPECT_EQ(56, f.insert(keys, "hello", 5));
  EXPECT_EQ(1, f.close());
  // 32 bytes of record header, 58 for the two full key fields (17 + 41) and 5 of data. The size is
  // read after close(), which brings the changes into the file.
  EXPECT_EQ(56u + 32 + 58 + 5, std::filesystem::file_size(path));
}

TEST(DbDataFile, UpdateRemoveAndWalk)
{
  DbTempDir dir;
  const std::string path = dir.file("t.dta");
  const IndexDesc d[1] = {{8, 256}};
  DataFile f;
  ASSERT_EQ(1, f.create(path.c_str(), 1, d));
  ASSERT_EQ(1, f.open(path.c_str()));
  const char* k[1] = {"a"};
  const int64_t r1 = f.insert(k, "12345", 5);
  const int64_t r2 = f.insert(k, "xy", 2);
  // A record keeps the room it was inserted with. Two bytes fit the five of r1, but seven do not
  // fit the two of r2, so that update returns 4 and leaves "xy" in place.
  EXPECT_EQ(1, f.update(r1, "ab", 2));
  EXPECT_EQ(4, f.update(r2, "toolong", 7));
  char* data = nullptr;
  int64_t len = 0;
  ASSERT_EQ(1, f.data(r1, nullptr, &data, &len, false));
  // The length comes from len; the shorter text must not show the old tail "345".
  EXPECT_EQ(std::string("ab"), std::string(data, static_cast<size_t>(len)));
  std::free(data);
  ASSERT_EQ(1, f.data(r2, nullptr, &data, &len, false));
  EXPECT_EQ(std::string("xy"), std::string(data, static_cast<size_t>(len)));
  std::free(data);
  EXPECT_EQ(1, f.remove(r1));
  EXPECT_EQ(2, f.data(r1, nullptr, nullptr, nullptr, false));
  EXPECT_EQ(2, f.update(r1, "a", 1));
  int64_t at = 0, nx = 0;
  // Removal only marks the record: the walk of the data file still passes r1, though reading or
  // updating it gives 2. Skipping such records is left to DataBase.
  ASSERT_EQ(1, f.top(&at));
  EXPECT_EQ(r1, at);
  ASSERT_EQ(1, f.next(at, &nx));
  EXPECT_EQ(r2, nx);
  EXPECT_EQ(-1, f.next(nx, &at));
  // A key that does not fit its field is refused, nothing is written.
  const char* longKey[1] = {"12345678"};
  // Eight characters and the terminator need nine bytes, one more than the field has.
  EXPECT_EQ(0, f.insert(longKey, "", 0));
  EXPECT_EQ(DBF_FORMAT, f.getLastError());
}

TEST(DbDataFile, NotOpenAndBadHeaders)
{
  DbTempDir dir;
  DataFile f;
  EXPECT_EQ(0, f.remove(56));
  EXPECT_EQ(DBF_NOT_OPEN, f.getLastError());
  const IndexDesc d[11] = {};
  // Too many indexes in the call is a mistake of the caller and throws; the same count read from a
  // file is only a format error, as a case below shows.
  EXPECT_THROW(f.create(dir.file("x.dta").c_str(), 11, d), ZirizException);

  const IndexDesc ok[1] = {{8, 256}};
  const std::string path = dir.file("t.dta");
  ASSERT_EQ(1, f.create(path.c_str(), 1, ok));
  std::vector<char> good = readAll(path);
  struct Case {
    const char* what;
    size_t at;
    char byte;
    short error;
  } cases[] = {
      {"magic", 0, 0x22, DBF_FORMAT},
      {"magic high bytes", 5, 1, DBF_FORMAT},
      {"index count 11", 8, 11, DBF_FORMAT},
      {"negative index count", 9, '\x80', DBF_FORMAT},
  };
  for (const Case& c : cases) {
    // Starts from the good image again, so one wrong byte alone decides the result. The same
    // object is opened in each round, so a failed open must leave it ready for another.
    std::vector<char> b = good;
    b[c.at] = c.byte;
    writeAll(path, b);
    EXPECT_EQ(0, f.open(path.c_str())) << c.what;
    EXPECT_EQ(c.error, f.getLastError()) << c.what;
  }
  // The magic is intact but the header is cut short, so the error is one of reading and not of
  // format.
  writeAll(path, std::vector<char>(good.begin(), good.begin() + 40));
  EXPECT_EQ(0, f.open(path.c_str()));
  EXPECT_EQ(DBF_IO, f.getLastError());
}

TEST(DbIndexFile, SplitGeometryAndEqualKeys)
{
  EXPECT_EQ(122, indexPageOrder({17, 4096}));
  // (4096 - 32) / (41 + 16) gives 71, rounded down to the even 70. With the 130-byte key below, 27
  // becomes 26.
  EXPECT_EQ(70, indexPageOrder({41, 4096}));
  EXPECT_EQ(28, indexPageOrder({129, 4096}));
  EXPECT_EQ(26, indexPageOrder({130, 4096}));

  DbTempDir dir;
  const std::string path = dir.file("t.idx");
  const IndexDesc d[1] = {{41, 4096}};
  IndexFile f;
  ASSERT_EQ(1, f.create(path.c_str(), 1, d));
  // An empty index file is its 2048-byte header alone; pages are added with the first keys.
  EXPECT_EQ(2048u, std::filesystem::file_size(path));
  ASSERT_EQ(1, f.open(path.c_str()));
  EXPECT_EQ(-1, f.top());
  EXPECT_EQ(-1, f.seek("x"));
  // Order 70 means that the 71st key overfills the only leaf. Keys are inserted in ascending order
  // and carry the record numbers 100 to 170.
  for (int i = 0; i < 71; ++i) {
    char k[16];
    std::snprintf(k, sizeof k, "k%03d", i);
    const char* keys[1] = {k};
    ASSERT_EQ(1, f.insert(keys, 100 + i));
  }
  char key[41];
  int64_t rec = 0;
  ASSERT_EQ(1, f.seek("k035"));
  ASSERT_EQ(1, f.skip(1));
  ASSERT_EQ(1, f.data(key, &rec));
  EXPECT_STREQ("k036", key);  // crossed into the second leaf
  // Past the last key seek() answers -1, yet the cursor rests on that last key and can be read.
  EXPECT_EQ(-1, f.seek("zzz"));
  ASSERT_EQ(1, f.data(key, &rec));
  EXPECT_STREQ("k070", key);
  EXPECT_EQ(-1, f.skip(1));
  // The answer 3 means no exact match, with the cursor on the next larger key: "k0355" lies
  // between "k035" and "k036".
  EXPECT_EQ(3, f.seek("k0355"));
  ASSERT_EQ(1, f.data(key, nullptr));
  EXPECT_STREQ("k036", key);

  const char* same[1] = {"dup"};
  ASSERT_EQ(1, f.insert(same, 1));
  ASSERT_EQ(1, f.insert(same, 2));
  ASSERT_EQ(1, f.insert(same, 3));
  ASSERT_EQ(1, f.seek("dup"));
  // Equal keys are stored newest first. The result of skip() is ignored because the last step
  // moves on to "k000", which is not checked here.
  for (int64_t want : {3, 2, 1}) {
    ASSERT_EQ(1, f.data(nullptr, &rec));
    EXPECT_EQ(want, rec);
    f.skip(1);
  }
  EXPECT_THROW(f.selectIndex(1), ZirizException);
  ASSERT_EQ(1, f.close());

  // 71 keys in one leaf split it into 36 and 35 under a new root holding the 36th key.
  const std::vector<char> b = readAll(path);
  // The header, two leaves and the root above them. The three equal keys fitted into the left leaf
  // without another split.
  ASSERT_EQ(2048u + 3 * 4096, b.size());
  int64_t root = 0;
  // The entry of the first index follows 16 bytes of file header and holds its root page at offset
  // 8.
  std::memcpy(&root, b.data() + 16 + 8, 8);
  const char* page = b.data() + root;
  EXPECT_EQ(1, page[0]);
  // In a page the entries start at byte 32, 16 bytes each, and the keys follow the last entry in
  // use. With one entry the first key is therefore at 32 + 16.
  EXPECT_STREQ("k035", page + 32 + 16);
  int64_t leftLeaf = 0, rightLeaf = 0;
  // The child for keys up to the first one is at byte 24 of the page; the child to the right of an
  // entry is in that entry's second eight bytes.
  std::memcpy(&leftLeaf, page + 24, 8);
  std::memcpy(&rightLeaf, page + 32 + 8, 8);
  EXPECT_EQ(36 + 3, b[static_cast<size_t>(leftLeaf)]);  // the three "dup" keys sort first
  EXPECT_EQ(35, b[static_cast<size_t>(rightLeaf)]);
}

// A record without a key (null or "") has the empty key: it sorts first, and pages
// of empty keys split like any other, also when the key carried up is empty.
TEST(DbIndexFile, EmptyKeysSplitAndSortFirst)
{
  DbTempDir dir;
  const std::string path = dir.file("t.idx");
  // The field holds one character and the terminator, and 32 + 2 * (16 + 2) is exactly 68.
  const IndexDesc d[1] = {{2, 68}};  // order 2: the third key splits a leaf
  ASSERT_EQ(2, indexPageOrder(d[0]));
  {
    IndexFile f;
    ASSERT_EQ(1, f.create(path.c_str(), 1, d));
    ASSERT_EQ(1, f.open(path.c_str()));
    const char* none[1] = {nullptr};
    const char* empty[1] = {""};
    const char* k[1] = {"k"};
    ASSERT_EQ(1, f.insert(none, 10));
    ASSERT_EQ(1, f.insert(empty, 11));
    // Records 11 and 10 stay in the left leaf and 12 goes right. The middle key belongs to record
    // 10 and is empty, so the root gets an empty separator.
    ASSERT_EQ(1, f.insert(k, 12));  // splits the leaf [11, 10, 12]: the middle key goes up
    ASSERT_EQ(1, f.insert(empty, 13));
    ASSERT_EQ(1, f.insert(none, 14));
    ASSERT_EQ(1, f.close());
  }
  const std::vector<char> b = readAll(path);
  int64_t root = 0;
  std::memcpy(&root, b.data() + 16 + 8, 8);
  // The root offset comes from the file, so it is bounded before the page is read through a raw
  // pointer.
  ASSERT_GE(root, 2048);
  ASSERT_LE(static_cast<size_t>(root) + 68, b.size());
  const char* page = b.data() + root;
  int64_t leftmost = 0;
  std::memcpy(&leftmost, page + 24, 8);
  // A leaf has -1 in this field, so another value shows that the tree has grown above one leaf.
  EXPECT_NE(-1, leftmost) << "the root is an inner page";
  EXPECT_EQ(0, page[32 + 16 * page[0]]) << "its first key is empty";

  IndexFile f;
  ASSERT_EQ(1, f.open(path.c_str()));
  std::vector<std::pair<std::string, int64_t>> walked;
  for (short r = f.top(); r == 1; r = f.skip(1)) {
    // The filler makes a key that was not written show up as "?" instead of passing for an empty
    // one. It also leaves no terminator, hence strnlen.
    char key[2] = {'?', '?'};
    int64_t rec = 0;
    ASSERT_EQ(1, f.data(key, &rec));
    walked.emplace_back(std::string(key, strnlen(key, sizeof key)), rec);
    // Five records exist; the limit ends the test if the leaves are linked in a circle.
    ASSERT_LT(walked.size(), 10u);
  }
  const std::vector<std::pair<std::string, int64_t>> want = {{"", 14}, {"", 13}, {"", 11}, {"", 10}, {"k", 12}};
  EXPECT_EQ(want, walked);
  int64_t rec = 0;
  // Seeking the empty key is an exact match and lands on the newest of the four records that have
  // it.
  ASSERT_EQ(1, f.seek(""));
  ASSERT_EQ(1, f.data(nullptr, &rec));
  EXPECT_EQ(14, rec);
  EXPECT_EQ(3, f.seek("a"));
  ASSERT_EQ(1, f.data(nullptr, &rec));
  EXPECT_EQ(12, rec);
}

// Random inserts, removals, updates and lookups, checked against a model and with
// the table reopened from disk between steps.
TEST(DbTable, RandomOperationsAgainstModel)
{
  DbTempDir dir;
  const std::string name = dir.file("certific");
  DataBase db;
  ASSERT_EQ(1, db.create(name.c_str(), 2, kSmallPages));
  ASSERT_EQ(1, db.open(name.c_str()));

  struct Rec {
    std::string k0, k1, data;
  };
  // The model is keyed by the record number that insert() returned, which stays valid across
  // reopening.
  std::map<int64_t, Rec> live;
  std::mt19937 rng(12345);
  // Gives 1 to len characters. Small alphabets produce many equal keys, and the lengths 11 and 7
  // leave one byte for the terminator in fields of 12 and 8.
  auto randKey = [&](int len, int alphabet) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % static_cast<unsigned>(len));
    for (int i = 0; i < n; ++i)
      s.push_back(static_cast<char>('a' + rng() % static_cast<unsigned>(alphabet)));
    return s;
  };

  for (int step = 0; step < 600; ++step) {
    const unsigned op = rng() % 10;
    // Values 0 to 4 insert, 5 to 7 remove and 8 or 9 update. An empty table can only take an
    // insert, since the other branch divides by the number of live records.
    if (op < 5 || live.empty()) {
      Rec r{randKey(11, 4), randKey(7, 3), randKey(40, 26)};
      const char* keys[2] = {r.k0.c_str(), r.k1.c_str()};
      int64_t rec = 0;
      ASSERT_EQ(1, db.insert(keys, r.data.data(), static_cast<int64_t>(r.data.size()), &rec));
      live[rec] = r;
    } else {
      auto it = live.begin();
      std::advance(it, static_cast<long>(rng() % live.size()));
      const short idx = static_cast<short>(rng() % 2);
      // The record is reached through either index, because a removal must take effect in both
      // whichever one is selected.
      db.selectIndex(idx);
      ASSERT_EQ(1, db.setRec(it->first));
      EXPECT_EQ(it->first, db.recNo());
      if (op < 8) {
        ASSERT_EQ(1, db.remove());
        // After a removal the cursor stands on no record.
        EXPECT_EQ(-1, db.recNo());
        live.erase(it);
      } else {
        // Halving keeps the data within the room of the record, which an update cannot enlarge.
        // Repeated updates may bring it down to length 0.
        const std::string shorter = it->second.data.substr(0, it->second.data.size() / 2);
        ASSERT_EQ(1, db.update(shorter.data(), static_cast<int64_t>(shorter.size())));
        it->second.data = shorter;
      }
    }
    // Closing commits the changes, so the following steps work on what was really written to disk.
    if (step % 50 == 49) {
      ASSERT_EQ(1, db.close());
      ASSERT_EQ(1, db.open(name.c_str()));
    }
    if (step % 25 == 0 || step == 599) {
      // Forward walk of each index equals the model in key order.
      for (short idx = 0; idx < 2; ++idx) {
        // A multimap, because different records may share a key.
        std::multimap<std::string, int64_t> byKey;
        for (const auto& e : live)
          byKey.emplace(idx == 0 ? e.second.k0 : e.second.k1, e.first);
        db.selectIndex(idx);
        short r = db.top();
        size_t seen = 0;
        std::string prev;
        while (r == 1) {
          const int64_t rec = db.recNo();
          // Must come before live[rec] is used: the operator would add a missing record to the
          // model and hide the fault.
          ASSERT_TRUE(live.count(rec)) << "walk met a removed record";
          const std::string k = keyOfCursor(db, idx, 2);
          EXPECT_LE(prev, k);
          prev = k;
          char* data = nullptr;
          int64_t len = 0;
          ASSERT_EQ(1, db.data(nullptr, &data, &len));
          EXPECT_EQ(live[rec].data, std::string(data, static_cast<size_t>(len)));
          std::free(data);
          ++seen;
          r = db.skip(1);
        }
        EXPECT_EQ(-1, r);
        EXPECT_EQ(live.size(), seen);
        // The backward walk visits the same records in reverse key order.
        size_t back = 0;
        // Sorts after all keys of the test, which are lower-case letters, so the first comparison
        // holds.
        std::string next = "\x7f";
        for (r = db.bottom(); r == 1; r = db.skip(-1)) {
          const std::string k = keyOfCursor(db, idx, 2);
          EXPECT_GE(next, k);
          next = k;
          ++back;
        }
        EXPECT_EQ(-1, r);
        EXPECT_EQ(live.size(), back);
        // Seeking each model key lands on a live record with that key.
        for (const auto& e : byKey) {
          ASSERT_EQ(1, db.seek(e.first.c_str()));
          // Compares the key and not the number: with equal keys seek() may stop on another record
          // than the one of this entry.
          EXPECT_EQ(e.first, keyOfCursor(db, idx, 2));
        }
      }
    }
  }
}

TEST(DbTable, DeletedRecordsAreSkipped)
{
  DbTempDir dir;
  const std::string name = dir.file("t");
  DataBase db;
  ASSERT_EQ(1, db.create(name.c_str(), 2, kSmallPages));
  ASSERT_EQ(1, db.open(name.c_str()));
  EXPECT_EQ(-1, db.top());
  EXPECT_EQ(-1, db.bottom());
  EXPECT_EQ(-1, db.seek("A"));
  EXPECT_EQ(-1, db.recNo());
  int64_t ra, rb, rc;
  const char* ka[2] = {"A", "x"};
  const char* kb[2] = {"B", "x"};
  const char* kc[2] = {"C", "x"};
  ASSERT_EQ(1, db.insert(ka, "a", 1, &ra));
  ASSERT_EQ(1, db.insert(kb, "b", 1, &rb));
  ASSERT_EQ(1, db.insert(kc, "c", 1, &rc));
  ASSERT_EQ(1, db.seek("B"));
  ASSERT_EQ(1, db.remove());
  EXPECT_EQ(-1, db.data(nullptr, nullptr, nullptr));
  // The removed key is no longer an exact match, so the answer is 3 and the cursor moves on to
  // "C".
  EXPECT_EQ(3, db.seek("B"));
  EXPECT_EQ(rc, db.recNo());
  ASSERT_EQ(1, db.top());
  EXPECT_EQ(1, db.skip(1));
  EXPECT_EQ(rc, db.recNo());
  ASSERT_EQ(1, db.top());
  // Only one live record follows "A", so two steps cannot be made. The cursor then stays where it
  // was instead of stopping halfway.
  EXPECT_EQ(-1, db.skip(2));
  EXPECT_EQ(ra, db.recNo());
  EXPECT_EQ(4, db.update("longer", 6));
  ASSERT_EQ(1, db.close());

  // Rebuild keeps the live records under new numbers and removes the temporary files.
  ASSERT_TRUE(db.rebuild(name.c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir.file("#.idx")));
  ASSERT_EQ(1, db.open(name.c_str()));
  ASSERT_EQ(1, db.top());
  EXPECT_EQ("A", keyOfCursor(db, 0, 2));
  ASSERT_EQ(1, db.skip(1));
  EXPECT_EQ("C", keyOfCursor(db, 0, 2));
  EXPECT_EQ(-1, db.skip(1));
}

TEST(DbTable, EqualKeysAndSetRec)
{
  DbTempDir dir;
  const std::string name = dir.file("t");
  DataBase db;
  ASSERT_EQ(1, db.create(name.c_str(), 2, kSmallPages));
  ASSERT_EQ(1, db.open(name.c_str()));
  int64_t first = 0, second = 0;
  const char* k1[2] = {"same", "a"};
  const char* k2[2] = {"same", "b"};
  ASSERT_EQ(1, db.insert(k1, "1", 1, &first));
  ASSERT_EQ(1, db.insert(k2, "2", 1, &second));
  ASSERT_EQ(1, db.seek("same"));
  EXPECT_EQ(second, db.recNo());  // the newest equal key comes first
  // Seeking "same" would stop at the second record, so setRec() has to pick the entry by its
  // record number among equal keys.
  ASSERT_EQ(1, db.setRec(first));
  EXPECT_EQ(first, db.recNo());
  db.selectIndex(1);
  ASSERT_EQ(1, db.setRec(second));
  EXPECT_EQ("b", keyOfCursor(db, 1, 2));
  ASSERT_EQ(1, db.remove());
  EXPECT_EQ(0, db.setRec(second));  // a deleted record cannot be positioned on
  EXPECT_EQ(2, db.getErrorSide());
  EXPECT_EQ(0, db.setRec(12345));
  EXPECT_EQ(2, db.getErrorSide());
  EXPECT_THROW(db.selectIndex(2), ZirizException);
  // An existing table cannot be created again.
  DataBase other;
  EXPECT_EQ(0, other.create(name.c_str(), 2, kSmallPages));
  EXPECT_EQ(1, other.getErrorSide());
}

// A writer that dies after its changes reached the temporary files but before the
// commit leaves the table exactly as it was.
TEST(DbTable, InterruptedCommitLeavesOldFiles)
{
  DbTempDir dir;
  const std::string name = dir.file("t");
  {
    DataBase db;
    ASSERT_EQ(1, db.create(name.c_str(), 2, kSmallPages));
    ASSERT_EQ(1, db.open(name.c_str()));
    const char* k[2] = {"old", "o"};
    ASSERT_EQ(1, db.insert(k, "1", 1, nullptr));
    ASSERT_EQ(1, db.close());
  }
  // Taken after close(), so these are the committed bytes to which the files must be equal later.
  const std::vector<char> dta = readAll(name + ".dta"), idx = readAll(name + ".idx");

  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child uses exit codes instead of test assertions, which would report into its own copy of
  // the test state. _exit runs no destructors or exit handlers, so nothing commits on the way out.
  if (pid == 0) {
    DataBase* db = new DataBase;  // never destroyed: the process "crashes"
    if (db->open(name.c_str()) != 1)
      _exit(3);
    // Fifty equal keys overfill pages of order 8 and 4 many times, so the lost work includes
    // splits and new roots.
    for (int i = 0; i < 50; ++i) {
      const char* k[2] = {"new", "n"};
      if (db->insert(k, "2", 1, nullptr) != 1)
        _exit(4);
    }
    if (db->top() != 1 || db->remove() != 1)
      _exit(5);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  // The exit code is meaningful only if the child ended by itself, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(dta, readAll(name + ".dta"));
  EXPECT_EQ(idx, readAll(name + ".idx"));
  DataBase db;
  // The table must open and work although the dead writer did not clean up after itself.
  ASSERT_EQ(1, db.open(name.c_str()));
  ASSERT_EQ(1, db.top());
  EXPECT_EQ("old", keyOfCursor(db, 0, 2));
  EXPECT_EQ(-1, db.skip(1));
}

// Damaged files give an error, never a crash or an endless walk.
TEST(DbTable, DamagedFilesFailCleanly)
{
  DbTempDir dir;
  const std::string name = dir.file("t");
  {
    DataBase db;
    ASSERT_EQ(1, db.create(name.c_str(), 2, kSmallPages));
    ASSERT_EQ(1, db.open(name.c_str()));
    // Both indexes get the same key, and with 40 records each tree has several leaves below its
    // root.
    for (int i = 0; i < 40; ++i) {
      char k[16];
      std::snprintf(k, sizeof k, "r%02d", i);
      const char* keys[2] = {k, k};
      ASSERT_EQ(1, db.insert(keys, k, 3, nullptr));
    }
    ASSERT_EQ(1, db.close());
  }
  const std::vector<char> dta = readAll(name + ".dta"), idx = readAll(name + ".idx");
  const int64_t root0 = [&] {
    int64_t v = 0;
    std::memcpy(&v, idx.data() + 16 + 8, 8);
    return v;
  }();
  // The first leaf of the index, where a forward walk starts, is kept just behind the root.
  const int64_t first0 = [&] {
    int64_t v = 0;
    std::memcpy(&v, idx.data() + 16 + 16, 8);
    return v;
  }();

  struct Case {
    const char* what;
    std::function<void(std::vector<char>& dta, std::vector<char>& idx)> damage;
  };
  auto put64 = [](std::vector<char>& b, size_t at, int64_t v) { std::memcpy(&b[at], &v, 8); };
  // Byte 24 of a page is its leftmost child and byte 8 of a leaf the next leaf, so pointing either
  // back makes a loop. The count 0x7f exceeds the order 8. Filling all 12 bytes of a key field
  // leaves no terminator. The first record starts at 56, with its length at +16 and its room at
  // +24; a length of 100 exceeds the 3 bytes it was given.
  const Case cases[] = {
      {"index truncated inside a page", [&](std::vector<char>&, std::vector<char>& i) { i.resize(2048 + 100); }},
      {"data truncated", [&](std::vector<char>& d, std::vector<char>&) { d.resize(d.size() / 2); }},
      {"root points at itself through its child",
       [&](std::vector<char>&, std::vector<char>& i) { put64(i, static_cast<size_t>(root0) + 24, root0); }},
      {"leaf chain cycles",
       [&](std::vector<char>&, std::vector<char>& i) { put64(i, static_cast<size_t>(first0) + 8, first0); }},
      {"oversized key count",
       [&](std::vector<char>&, std::vector<char>& i) { i[static_cast<size_t>(first0)] = 0x7f; }},
      {"unterminated key", [&](std::vector<char>&, std::vector<char>& i) {
         const size_t keys = static_cast<size_t>(first0) + 32 + 16 * static_cast<unsigned char>(i[first0]);
         std::memset(&i[keys], 'k', 12);
       }},
      {"record capacity beyond the file", [&](std::vector<char>& d, std::vector<char>&) { put64(d, 56 + 24, 1 << 30); }},
      {"record length above capacity", [&](std::vector<char>& d, std::vector<char>&) { put64(d, 56 + 16, 100); }},
      {"record number below the header", [&](std::vector<char>&, std::vector<char>& i) {
         put64(i, static_cast<size_t>(first0) + 32, 3);
       }},
      {"wrong page order", [&](std::vector<char>&, std::vector<char>& i) { i[16 + 36] = 100; }},
  };
  for (const Case& c : cases) {
    // Both files are restored from the good images, so damage from one case does not reach the
    // next.
    std::vector<char> d = dta, i = idx;
    c.damage(d, i);
    writeAll(name + ".dta", d);
    writeAll(name + ".idx", i);
    DataBase db;
    // Refusing to open is a valid outcome, but it must name a side. Damage found only while
    // reading pages or records shows up in the walk below.
    if (db.open(name.c_str()) != 1) {
      EXPECT_NE(0, db.getErrorSide()) << c.what;
      continue;
    }
    // Whatever opened must walk to an end or an error within a bounded number of steps.
    short r = db.top();
    int steps = 0;
    // The table has 40 records, so reaching 10000 steps can only mean a walk in circles.
    while (r == 1 && steps < 10000) {
      r = db.skip(1);
      ++steps;
    }
    EXPECT_LT(steps, 10000) << c.what;
    // The answers are not checked, since they depend on the damage; the calls only have to return.
    for (const char* k : {"r00", "r20", "r39", "zz"})
      db.seek(k);
    db.close();
  }
}
