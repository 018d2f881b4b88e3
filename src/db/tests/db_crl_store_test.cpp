// The CRL stores: the write protocol of the file store (files after each
// insert, companions, backups, restore after a damaged last write), its care for
// files that are not its own, a writer killed at every step, and the memory store.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileSemaphore.h"
#include "MemFile.h"
#include "asnany.h"
#include "asnint.h"
#include "asnseql.h"
#include "crl.h"
#include "crl_make.h"
#include "db_crl_mem.h"
#include "db_crl_mrv.h"
#include "db_testdir.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace {

namespace fs = std::filesystem;
using Blob = std::vector<char>;

// Both texts are compared whole with what the exception says, so a change of wording in the store
// has to be made here too. The first goes with a CRL file that disagrees with its companion, the
// second with the index file.
const char kCrlDamaged[] = "Naruszona integralność bazy CRL (plik CRL). Wykonano operację restore";
const char kIndexDamaged[] = "Naruszona integralność bazy CRL (plik indeksu CRL-i). Wykonano operację restore";

Blob readBlob(const std::string& path) { return suitetest::readFile<Blob>(path); }

void writeBlob(const std::string& path, const Blob& b)
{
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

std::set<std::string> filesIn(const std::string& dir)
{
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

// Builds the eight bytes expected in a ".chk" file: the length as four bytes, highest first, then
// the last four bytes of the data. Nine bytes ending in 5, 6, 7, 8 give 0, 0, 0, 9, 5, 6, 7, 8.
// The data must hold at least four bytes, as the tail is taken from end() - 4.
Blob companionOf(const Blob& data)
{
  const size_t n = data.size();
  Blob c = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
  c.insert(c.end(), data.end() - 4, data.end());
  return c;
}

// ---- A hand-made index of the same shape as the front's: SEQUENCE { INTEGER
// next, SEQUENCE OF SEQUENCE { INTEGER fileNumber, issuer, thisUpdate } }.

Blob derInt(long long v)
{
  Blob b;
  // The body runs once even for 0, so that zero gets its one content byte. v must not be negative.
  do {
    b.insert(b.begin(), static_cast<char>(v & 0xFF));
    v >>= 8;
  } while (v != 0);
  // DER integers are signed, so a leading byte with its top bit set would read as negative. 128
  // becomes 02 02 00 80, while 127 stays 02 01 7F.
  if (static_cast<unsigned char>(b[0]) & 0x80)
    b.insert(b.begin(), 0);
  return suitetest::tlvOf<Blob>(0x02, b);
}

// An object that cannot be written comes back as an empty blob, not as an exception.
Blob derOf(const ASNobject& o)
{
  Blob v;
  if (o.writeToVector(v) <= 0)
    v.clear();
  return v;
}

// Issuer and thisUpdate are copied from the CRL itself, so the item always matches the CRL stored
// under the number. The decoder must consume the whole input; a CRL with trailing bytes is
// refused.
Blob itemFor(int number, const Blob& crlDer)
{
  SignedCertRevList crl;
  if (crl.readFromVector(crlDer, 0) != static_cast<long>(crlDer.size()))
    throw std::runtime_error("test CRL does not decode");
  return suitetest::tlvOf<Blob>(
      0x30, suitetest::catOf<Blob>({derInt(number), derOf(crl.tbsCertList.issuer), derOf(crl.tbsCertList.thisUpdate)}));
}

// The counter is written as given and not checked against the items. With next 1 and no items the
// result is 30 05 02 01 01 30 00, seven bytes.
Blob buildIndex(int next, const std::vector<Blob>& items)
{
  Blob all;
  for (const Blob& i : items)
    all.insert(all.end(), i.begin(), i.end());
  return suitetest::tlvOf<Blob>(0x30, suitetest::catOf<Blob>({derInt(next), suitetest::tlvOf<Blob>(0x30, all)}));
}

// numbers and items run in parallel: numbers[i] is the file number inside items[i]. Items keep
// their full encoding, so buildIndex can write them back unchanged.
struct IndexView {
  int next = 0;
  std::vector<int> numbers;
  std::vector<Blob> items;
};

// The conversion may throw for a value that does not fit; that and a value above INT_MAX both give
// false and leave out as it was.
bool intOf(const ASNinteger& v, int& out)
{
  try {
    const unsigned long long x = v;
    if (x > INT_MAX)
      return false;
    out = static_cast<int>(x);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Appends to out without clearing it, so callers pass a fresh IndexView. On false, out may already
// hold the counter and some of the items.
bool parseIndex(const Blob& der, IndexView& out)
{
  ASNany outer(TAG_ANY);
  if (der.empty() || outer.readFromVector(der, 0) != static_cast<long>(der.size()) || outer.tag != 0x30)
    return false;
  MemFile in(const_cast<char*>(outer.getMemory()), outer.lenOfBody(), 0, 0);
  ASNinteger next;
  ASNsequenceList<ASNany> items;
  const long a = next.read(&in, outer.lenOfBody(), 0);
  if (a <= 0 || !intOf(next, out.next))
    return false;
  const long b = items.read(&in, outer.lenOfBody() - a, 0);
  // The two reads together must fill the body exactly, so nothing may follow the list. For 30 05
  // 02 01 01 30 00, a is 3, b is 2 and the body is 5 long.
  if (b <= 0 || a + b != outer.lenOfBody())
    return false;
  for (__ListPosition* p = items.GetHeadPosition(); p != nullptr;) {
    // GetNext also moves p on to the following item, which is why the loop header has no step of
    // its own.
    const ASNany* item = items.GetNext(p);
    MemFile body(const_cast<char*>(item->getMemory()), item->lenOfBody(), 0, 0);
    ASNinteger number;
    int n = 0;
    // Only the leading number of an item is decoded; issuer and thisUpdate are carried along in
    // the raw bytes without a check.
    if (number.read(&body, item->lenOfBody(), 0) <= 0 || !intOf(number, n))
      return false;
    out.numbers.push_back(n);
    Blob whole;
    if (item->writeToVector(whole) <= 0)
      return false;
    out.items.push_back(whole);
  }
  return true;
}

// Does what the CRL database front does for an insert: reads the index under
// the exclusive lock, appends an item for the CRL under the next number and, when
// asked, replaces the first stored CRL. Returns the number given.
int frontInsert(DbCrlBase& store, const Blob& crl, bool replaceFirst)
{
  // The lock object lives until the function returns. Reading the counter and writing the new
  // index thus happen under one lock, and two writers cannot take the same number.
  CrlDbLock lock(1);
  Blob indexDer;
  store.getCrlIndex(indexDer, lock);
  IndexView view;
  if (!parseIndex(indexDer, view))
    throw std::runtime_error("index does not decode");
  // -1 tells insertCrl that no CRL is replaced; it stays so when a replacement is asked for but
  // the index is empty.
  int replaced = -1;
  if (replaceFirst && !view.items.empty()) {
    replaced = view.numbers[0];
    view.items.erase(view.items.begin());
  }
  const int n = view.next;
  view.items.push_back(itemFor(n, crl));
  // With the counter at 3, CRLs 0, 1, 2 and replaceFirst set, the new CRL gets number 3, the index
  // lists 1, 2, 3 with counter 4, and 0 is passed as the number to remove.
  store.insertCrl(buildIndex(n + 1, view.items), crl, n, replaced);
  return n;
}

// Every number of the index below its counter, and every indexed CRL there
// and decoding; the failure names what is wrong.
::testing::AssertionResult storeConsistent(DbCrlBase& store)
{
  // Shared mode is enough for reading. The lock is kept over the whole check, so the index and the
  // CRLs it names belong to the same state.
  CrlDbLock lock(0);
  Blob indexDer;
  try {
    store.getCrlIndex(indexDer, lock);
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "no index: " << e.what();
  }
  IndexView view;
  if (!parseIndex(indexDer, view))
    return ::testing::AssertionFailure() << "index does not decode: " << suitetest::hexOf(indexDer);
  // The check goes from the index to the files. A CRL file that the index does not name, such as
  // one left by a writer killed half way, does not count as an inconsistency.
  for (int n : view.numbers) {
    if (n >= view.next)
      return ::testing::AssertionFailure() << "number " << n << " not below counter " << view.next;
    Blob crl;
    try {
      store.getCrlByFileNum(n, crl);
    } catch (const std::exception& e) {
      return ::testing::AssertionFailure() << "CRL " << n << ": " << e.what();
    }
    SignedCertRevList decoded;
    if (crl.empty() || decoded.readFromVector(crl, 0) != static_cast<long>(crl.size()))
      return ::testing::AssertionFailure() << "CRL " << n << " does not decode";
  }
  return ::testing::AssertionSuccess();
}

// ---- Test CRLs, made once.

const std::vector<Blob>& testCrls()
{
  static const std::vector<Blob> crls = [] {
    suitetest::ScratchDir dir;
    std::vector<crlmake::CrlSpec> specs(5);
    for (size_t i = 0; i < specs.size(); ++i) {
      // Five CRLs share three issuer names: 0 and 3 use "Store CA 0", 1 and 4 use "Store CA 1".
      // The entry count equals the position, so the first CRL has no entries.
      specs[i].cn = "Store CA " + std::to_string(i % 3);
      specs[i].entries = static_cast<int>(i);
      specs[i].number = static_cast<long long>(i + 1);
    }
    std::vector<std::vector<char>> made = crlmake::makeCrls(dir, specs);
    return std::vector<Blob>(made.begin(), made.end());
  }();
  return crls;
}

// ---- The child that inserts into a store and may be killed on the way.

constexpr const char* kChildVar = "CRL_STORE_CHILD_DIR";
// Path of the DER file the child inserts. It is read only when the directory variable is set, and
// runChildInsert sets both.
constexpr const char* kChildCrlVar = "CRL_STORE_CHILD_CRL";

// Turns this test program into the inserting child. Without the directory variable SetUp returns
// at once and the tests run as usual; with it the process does one insert and exits before the
// first test.
class CrlChildEnvironment : public ::testing::Environment {
public:
  void SetUp() override
  {
    const char* dir = std::getenv(kChildVar);
    if (!dir || !*dir)
      return;
    try {
      // File names are appended directly to the directory, so the variable must hold a path that
      // ends in "/".
      FileSemaphore sem(std::string(dir) + "db.lck");
      DbCrlMrv store(dir, &sem);
      // Replacing the first CRL makes the child also go through the removal of an old file, which
      // adds to the steps at which it can be killed.
      frontInsert(store, readBlob(std::getenv(kChildCrlVar)), true);
    } catch (const std::exception&) {
      // Status 1 means that the insert threw, as it does after a restore; 0 means that it
      // completed. _exit leaves without running static destructors or exit handlers.
      _exit(1);
    }
    _exit(0);
  }
};

// Registered during static initialisation, so it is in place before the tests are run. GoogleTest
// owns the object and deletes it.
[[maybe_unused]] ::testing::Environment* const g_crlChild =
    ::testing::AddGlobalTestEnvironment(new CrlChildEnvironment);

// Runs the insert in a fresh process with MRV_DB_CRASH_AT set; its exit status,
// or -1 when it did not exit normally.
int runChildInsert(const std::string& dir, const std::string& crlPath, const std::string& crashAt)
{
  // readlink writes no terminating zero. The zeroed buffer and the one byte held back from its
  // size provide it.
  char self[PATH_MAX] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
    return -1;
  // The child starts the program anew with execv, so it begins with fresh memory and takes nothing
  // over from the stores or locks of the parent.
  const pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    ::setenv(kChildVar, dir.c_str(), 1);
    ::setenv(kChildCrlVar, crlPath.c_str(), 1);
    ::setenv("MRV_DB_CRASH_AT", crashAt.c_str(), 1);
    ::setenv("GTEST_BRIEF", "1", 1);
    const char* argv[] = {self, nullptr};
    ::execv(self, const_cast<char* const*>(argv));
    // Reached only when execv fails. crashAtEveryStep does not accept 126, so a child that never
    // started is not taken for a crash or a finished insert.
    _exit(126);
  }
  int status = 0;
  // A signal may interrupt the wait; only then is it repeated.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- The file store.

class CrlFileStore : public ::testing::Test {
protected:
  // Members are initialised in the order of their declaration, and each needs the one before: the
  // path comes from m_tmp, the lock file from m_dir, the store from both. Destruction runs
  // backwards, so the store goes before its semaphore and the directory last.
  CrlFileStore() : m_dir(m_tmp.path() + "/"), m_sem(m_dir + "db.lck"), m_store(m_dir.c_str(), &m_sem)
  {
    m_store.create();
  }

  std::string path(const std::string& name) const { return m_dir + name; }
  Blob file(const std::string& name) const { return readBlob(path(name)); }
  bool exists(const std::string& name) const { return fs::exists(path(name)); }
  std::set<std::string> storeFiles() const
  {
    std::set<std::string> names = filesIn(m_tmp.path());
    // The lock file comes from locking, not from the write protocol, so the expected file lists
    // leave it out.
    names.erase("db.lck");
    return names;
  }

  DbTempDir m_tmp;
  std::string m_dir;
  FileSemaphore m_sem;
  DbCrlMrv m_store;
};

TEST_F(CrlFileStore, NewStoreHoldsTheEmptyIndexOnly)
{
  EXPECT_EQ(storeFiles(), (std::set<std::string>{"crl_idx.asn"}));
  EXPECT_EQ(file("crl_idx.asn"), kEmptyCrlIndexDer);
  EXPECT_TRUE(storeConsistent(m_store));
  std::list<Blob> all;
  m_store.getAllCrls(all);
  EXPECT_TRUE(all.empty());
}

TEST_F(CrlFileStore, FilesAfterEachInsert)
{
  const std::vector<Blob>& crls = testCrls();

  ASSERT_EQ(frontInsert(m_store, crls[0], false), 0);
  // There is no "crl_idx.chk.bak" yet: the index of a new store has no companion that could be
  // backed up.
  EXPECT_EQ(storeFiles(), (std::set<std::string>{"crl_idx.asn", "crl_idx.chk", "0.crl", "0.chk", "crl_idx.asn.bak"}));
  EXPECT_EQ(file("crl_idx.asn.bak"), kEmptyCrlIndexDer);
  EXPECT_EQ(file("0.crl"), crls[0]);
  EXPECT_EQ(file("0.chk"), companionOf(crls[0]));
  EXPECT_EQ(file("crl_idx.chk"), companionOf(file("crl_idx.asn")));
  const Blob indexAfter0 = file("crl_idx.asn");

  ASSERT_EQ(frontInsert(m_store, crls[1], false), 1);
  const Blob indexAfter1 = file("crl_idx.asn");
  ASSERT_EQ(frontInsert(m_store, crls[2], false), 2);

  // Only the newest CRL still has a live companion. The backups belong to the state before the
  // last insert: CRL 1 with its companion, and the index as it was after insert 1. CRL 0 is left
  // with its data file alone.
  EXPECT_EQ(storeFiles(), (std::set<std::string>{"crl_idx.asn", "crl_idx.chk", "crl_idx.asn.bak", "crl_idx.chk.bak",
                                                 "0.crl", "1.crl", "2.crl", "2.chk", "1.crl.bak", "1.chk.bak"}));
  EXPECT_EQ(file("1.crl.bak"), crls[1]);
  EXPECT_EQ(file("1.chk.bak"), companionOf(crls[1]));
  EXPECT_EQ(file("crl_idx.asn.bak"), indexAfter1);
  EXPECT_EQ(file("crl_idx.chk.bak"), companionOf(indexAfter1));
  // Shows that the index really changes from insert to insert; otherwise the comparison of its
  // backup with indexAfter1 would prove nothing.
  EXPECT_NE(indexAfter0, indexAfter1);
  for (const char* name : {"crl_idx.chk", "2.chk", "1.chk.bak", "crl_idx.chk.bak"})
    EXPECT_EQ(file(name).size(), 8u) << name;

  // The stored files are what openssl reads as CRLs and as DER.
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(file(std::to_string(n) + ".crl"), crls[n]);
    EXPECT_TRUE(crlmake::opensslAcceptsCrl(path(std::to_string(n) + ".crl"))) << n;
    Blob back;
    m_store.getCrlByFileNum(n, back);
    EXPECT_EQ(back, crls[n]);
  }
  suitetest::ScratchDir scratch;
  EXPECT_TRUE(suitetest::run(scratch, "openssl asn1parse -inform DER -in '" + path("crl_idx.asn") + "'"));
  EXPECT_TRUE(storeConsistent(m_store));

  std::list<Blob> all;
  m_store.getAllCrls(all);
  // Compared without regard to order, as the listing of the file store is not tested for one.
  EXPECT_EQ(std::multiset<Blob>(all.begin(), all.end()), (std::multiset<Blob>{crls[0], crls[1], crls[2]}));
}

TEST_F(CrlFileStore, ReplacedCrlGoesButItsCompanionStays)
{
  writeBlob(path("4.crl"), testCrls()[4]);
  writeBlob(path("4.chk"), companionOf(testCrls()[4]));
  // CRL 4 was placed by hand and no index names it: the number to remove is taken from the
  // argument, not looked up in the stored index.
  m_store.insertCrl(buildIndex(1, {itemFor(0, testCrls()[0])}), testCrls()[0], 0, 4);
  EXPECT_FALSE(exists("4.crl"));
  EXPECT_TRUE(exists("4.chk"));
  EXPECT_TRUE(exists("0.crl"));
}

TEST_F(CrlFileStore, DamagedLastWriteIsRestored)
{
  struct Case {
    const char* name;
    void (*damage)(const std::string& dir);
    const char* text;
  };
  const Case cases[] = {
      {"last byte of the CRL changed",
       [](const std::string& d) {
         Blob b = readBlob(d + "2.crl");
         // The length stays the same, so only the tail bytes in the companion can reveal this
         // change.
         b.back() ^= 1;
         writeBlob(d + "2.crl", b);
       },
       kCrlDamaged},
      {"CRL one byte longer",
       [](const std::string& d) {
         Blob b = readBlob(d + "2.crl");
         b.push_back(0);
         writeBlob(d + "2.crl", b);
       },
       kCrlDamaged},
      {"CRL deleted", [](const std::string& d) { fs::remove(d + "2.crl"); }, kCrlDamaged},
      {"companion of 7 bytes",
       [](const std::string& d) {
         Blob b = readBlob(d + "2.chk");
         b.pop_back();
         writeBlob(d + "2.chk", b);
       },
       kCrlDamaged},
      {"companion of 9 bytes",
       [](const std::string& d) {
         Blob b = readBlob(d + "2.chk");
         b.push_back(0);
         writeBlob(d + "2.chk", b);
       },
       kCrlDamaged},
      {"index companion disagrees",
       [](const std::string& d) {
         Blob b = readBlob(d + "crl_idx.chk");
         // Byte 0 is the highest byte of the recorded length, so the companion now disagrees with
         // an index that is itself intact.
         b[0] ^= 1;
         writeBlob(d + "crl_idx.chk", b);
       },
       kIndexDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbTempDir tmp;
    const std::string dir = tmp.path() + "/";
    FileSemaphore sem(dir + "db.lck");
    DbCrlMrv store(dir.c_str(), &sem);
    store.create();
    const std::vector<Blob>& crls = testCrls();
    frontInsert(store, crls[0], false);
    frontInsert(store, crls[1], false);
    const Blob indexAfter1 = readBlob(dir + "crl_idx.asn");
    frontInsert(store, crls[2], false);

    c.damage(dir);
    try {
      // Damage to the last write is noticed by the next insert. It restores the earlier state and
      // throws instead of storing crls[3].
      frontInsert(store, crls[3], false);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }

    // Back to the state before CRL 2: its files gone, the index and CRL 1's
    // companion restored, one log line naming 2.
    EXPECT_EQ(readBlob(dir + "crl_idx.asn"), indexAfter1);
    EXPECT_EQ(readBlob(dir + "crl_idx.chk"), companionOf(indexAfter1));
    EXPECT_EQ(readBlob(dir + "1.chk"), companionOf(crls[1]));
    EXPECT_EQ(readBlob(dir + "1.crl"), crls[1]);
    EXPECT_FALSE(fs::exists(dir + "2.crl"));
    EXPECT_FALSE(fs::exists(dir + "2.chk"));
    const std::string log = suitetest::readFile<std::string>(dir + "crl_rollback_log.txt");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_NE(log.find("   rollback crlNUm = 2\n"), std::string::npos) << log;
    EXPECT_TRUE(storeConsistent(store));

    // The caller repeats the insert: it reuses number 2.
    EXPECT_EQ(frontInsert(store, crls[3], false), 2);
    EXPECT_EQ(readBlob(dir + "2.crl"), crls[3]);
    EXPECT_TRUE(storeConsistent(store));
  }
}

TEST_F(CrlFileStore, ForeignBackupFilesAreLeftAlone)
{
  const std::vector<std::string> foreign = {"x.bak", "notes.bak", "crl_idx.bak", "a1.crl.bak", "1.txt.bak",
                                            "7.crl.bak.bak", "+1.chk.bak", "crl_idx.asn.old.bak"};
  for (const std::string& name : foreign)
    writeBlob(path(name), Blob(name.begin(), name.end()));

  const std::vector<Blob>& crls = testCrls();
  frontInsert(m_store, crls[0], false);
  frontInsert(m_store, crls[1], false);
  frontInsert(m_store, crls[2], false);
  Blob b = file("2.crl");
  b.back() ^= 1;
  writeBlob(path("2.crl"), b);
  EXPECT_THROW(frontInsert(m_store, crls[3], false), std::runtime_error);  // restores
  frontInsert(m_store, crls[3], false);

  for (const std::string& name : foreign) {
    EXPECT_EQ(file(name), Blob(name.begin(), name.end())) << name;
    // Cutting off the four characters of ".bak" gives the name a restore would have written:
    // "a1.crl.bak" must not have produced "a1.crl".
    EXPECT_FALSE(exists(name.substr(0, name.size() - 4))) << name;
  }
}

TEST_F(CrlFileStore, GetAllCrlsSkipsEntriesThatCannotBeRead)
{
  frontInsert(m_store, testCrls()[0], false);
  // A directory carries the name of a CRL file but cannot be read as one; the listing has to pass
  // over it and still deliver CRL 0.
  fs::create_directory(path("9.crl"));
  writeBlob(path("7.crl.bak"), testCrls()[1]);
  std::list<Blob> all;
  m_store.getAllCrls(all);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.front(), testCrls()[0]);
}

TEST_F(CrlFileStore, MissingFilesThrowAndTheLockIsStillReleased)
{
  fs::remove(path("crl_idx.asn"));
  {
    CrlDbLock lock(1);
    Blob index;
    EXPECT_THROW(m_store.getCrlIndex(index, lock), std::runtime_error);
    // The lock was taken before the read failed and is already tied to the store, so the
    // destructor of CrlDbLock can release it.
    EXPECT_EQ(lock.owner, &m_store);
  }
  EXPECT_FALSE(m_sem.isHeld());
  Blob crl;
  EXPECT_THROW(m_store.getCrlByFileNum(5, crl), std::runtime_error);
  EXPECT_THROW(m_store.freeSynchro(), std::runtime_error);  // nothing held
}

TEST_F(CrlFileStore, WriterLockKeepsReadersOutUntilReleased)
{
  std::atomic<bool> read{false};
  // Declared outside the block so that it can be joined after the writer's lock is gone. Joining
  // inside would wait for a reader that is itself waiting for the lock.
  std::thread reader;
  {
    CrlDbLock lock(1);
    Blob index;
    m_store.getCrlIndex(index, lock);
    // Another connection to the directory: its own lock object on the same file.
    reader = std::thread([&] {
      FileSemaphore sem(m_dir + "db.lck");
      DbCrlMrv other(m_dir.c_str(), &sem);
      std::list<Blob> all;
      other.getAllCrls(all);
      read = true;
    });
    // Gives the reader time to get past a lock that does not hold. A slow start of the thread
    // cannot make the check below fail; it only makes the check less telling.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(read.load());
  }
  reader.join();
  EXPECT_TRUE(read.load());
}

TEST_F(CrlFileStore, ShortInputChangesNothing)
{
  const std::set<std::string> before = storeFiles();
  // Two bytes of index, and one byte of CRL in the next call, are too few for a companion's four
  // tail bytes. Both must be refused before a file is touched. The index in the second call has
  // seven bytes, so there the CRL alone is the cause.
  EXPECT_THROW(m_store.insertCrl(Blob{0x30, 0x00}, testCrls()[0], 0, -1), std::runtime_error);
  EXPECT_THROW(m_store.insertCrl(buildIndex(1, {}), Blob{0x30}, 0, -1), std::runtime_error);
  EXPECT_EQ(storeFiles(), before);
  EXPECT_EQ(file("crl_idx.asn"), kEmptyCrlIndexDer);
}

TEST(CrlIntegrityCheck, Results)
{
  DbTempDir tmp;
  const std::string data = tmp.file("d"), chk = tmp.file("c");
  const Blob bytes = {'0', 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    const char* name;
    bool writeData;
    Blob dataBytes;
    bool writeCheck;
    Blob checkBytes;
    int expected;
  };
  Blob wrongLength = companionOf(bytes);
  // Byte 3 is the lowest byte of the length: the recorded 9 becomes 8 while the tail still agrees.
  wrongLength[3] ^= 1;
  Blob otherTail = bytes;
  otherTail.back() ^= 1;
  const Case cases[] = {
      {"agree", true, bytes, true, companionOf(bytes), 0},
      {"no companion", true, bytes, false, {}, 2},
      {"no data", false, {}, true, companionOf(bytes), 1},
      {"data shorter than four bytes", true, {1, 2, 3}, true, Blob(8, 0), 1},
      {"length differs", true, bytes, true, wrongLength, 1},
      {"tail differs", true, otherTail, true, companionOf(bytes), 1},
      {"companion empty", true, bytes, true, {}, 1},
  };
  for (const Case& c : cases) {
    // Both files go before each case, so a case that leaves one out does not find the one from the
    // case before. Removing a file that does not exist is no error.
    fs::remove(data);
    fs::remove(chk);
    if (c.writeData)
      writeBlob(data, c.dataBytes);
    if (c.writeCheck)
      writeBlob(chk, c.checkBytes);
    EXPECT_EQ(checkIntegrity(data.c_str(), chk.c_str()), c.expected) << c.name;
  }
  EXPECT_EQ(makeDataForIntChk(bytes), companionOf(bytes));
  EXPECT_THROW(makeDataForIntChk(Blob{1, 2, 3}), std::runtime_error);
  // No semaphore is needed here, because the two calls only build paths.
  DbCrlMrv store((tmp.path() + "/").c_str(), nullptr);
  EXPECT_EQ(store.makeCrlFilePath(12), tmp.path() + "/12.crl");
  EXPECT_EQ(store.makeCrlIntChkFilePath(-1), tmp.path() + "/-1.chk");
}

// A writer killed after each of its durable steps, in turn: the directory always
// holds an index that decodes and names only CRL files that decode; the next
// insert (repeated once after a restore) completes.
void crashAtEveryStep(bool damageFirst)
{
  const std::vector<Blob>& crls = testCrls();
  suitetest::ScratchDir inputs;
  const std::string newCrl = inputs.file("new.der");
  writeBlob(newCrl, crls[4]);

  int steps = 0;
  // k names the call at which the child is to die. The loop ends with the first k the child no
  // longer reaches: if it first finishes at k = 10, there were nine steps. The limit of 100 only
  // keeps the loop finite.
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE("crash at call " + std::to_string(k));
    DbTempDir tmp;
    const std::string dir = tmp.path() + "/";
    {
      FileSemaphore sem(dir + "db.lck");
      DbCrlMrv store(dir.c_str(), &sem);
      store.create();
      frontInsert(store, crls[0], false);
      frontInsert(store, crls[1], false);
      frontInsert(store, crls[2], false);
    }
    // With the last CRL damaged, the child's insert turns into a restore, and the crash points
    // then fall within that restore.
    if (damageFirst) {
      Blob b = readBlob(dir + "2.crl");
      b.back() ^= 1;
      writeBlob(dir + "2.crl", b);
    }

    const int rc = runChildInsert(dir, newCrl, "any:" + std::to_string(k));
    // 99 is the status of a child stopped at its crash point, and 0 that of a completed insert. 1
    // is accepted only after damage, where the child has restored and thrown.
    ASSERT_TRUE(rc == 99 || rc == 0 || (damageFirst && rc == 1)) << rc;

    FileSemaphore sem(dir + "db.lck");
    DbCrlMrv store(dir.c_str(), &sem);
    if (!damageFirst) {
      EXPECT_TRUE(storeConsistent(store));
    }
    if (rc != 99 && !damageFirst) {
      steps = k - 1;
      break;
    }
    // Recovery: an insert, repeated once when it restores first.
    bool done = false;
    // The first attempt may find an unfinished write, restore and throw; the second must then
    // succeed. Any exception text other than the two restore messages is a failure.
    for (int attempt = 0; attempt < 2 && !done; ++attempt) {
      try {
        frontInsert(store, crls[3], false);
        done = true;
      } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text == kCrlDamaged || text == kIndexDamaged) << text;
      }
    }
    EXPECT_TRUE(done);
    EXPECT_TRUE(storeConsistent(store));
    // With damage, the round in which the child ran to its end still goes through recovery, and
    // only then does the loop stop.
    if (rc != 99) {
      steps = k - 1;
      break;
    }
  }
  // Every step of the protocol was a crash point.
  EXPECT_GE(steps, damageFirst ? 4 : 9);
}

TEST(CrlFileStoreCrash, IndexAndCrlsSurviveAWriterKilledAtAnyStep) { crashAtEveryStep(false); }

TEST(CrlFileStoreCrash, RestoreKilledAtAnyStepIsCompletedByTheNextInsert) { crashAtEveryStep(true); }

// ---- The memory store.

TEST(CrlMemStore, StoresReplacesAndListsInNumberOrder)
{
  DbCrlMem store;
  {
    CrlDbLock lock(0);
    Blob index;
    store.getCrlIndex(index, lock);
    EXPECT_EQ(index, kEmptyCrlIndexDer);
    EXPECT_EQ(lock.owner, &store);
    // Filled beforehand to show that an unknown number empties the result. The file store throws
    // in this case.
    Blob crl = {1};
    store.getCrlByFileNum(3, crl);
    EXPECT_TRUE(crl.empty());
  }
  const Blob a = {'a', 'a', 'a', 'a'}, b = {'b', 'b', 'b', 'b'}, c = {'c', 'c', 'c', 'c'};
  const Blob idx = {0x30, 0x03, 0x02, 0x01, 0x09};
  // Inserted as 2, 0, 1, so that the order a, b, c below can come only from the numbers.
  store.insertCrl(idx, c, 2, -1);
  store.insertCrl(idx, a, 0, -1);
  store.insertCrl(idx, b, 1, -1);
  std::list<Blob> all;
  store.getAllCrls(all);
  EXPECT_EQ(all, (std::list<Blob>{a, b, c}));

  // Adds b again under number 3 and removes number 1. What remains is 0, 2, 3, which lists as a,
  // c, b.
  store.insertCrl(kEmptyCrlIndexDer, b, 3, 1);
  all.clear();
  store.getAllCrls(all);
  EXPECT_EQ(all, (std::list<Blob>{a, c, b}));
  Blob got;
  store.getCrlByFileNum(1, got);
  EXPECT_TRUE(got.empty());

  DbCrlMem moved(std::move(store));
  CrlDbLock lock(1);
  Blob index;
  moved.getCrlIndex(index, lock);
  EXPECT_EQ(index, kEmptyCrlIndexDer);
  moved.getCrlByFileNum(3, got);
  EXPECT_EQ(got, b);
  // The holder of the lock may list the CRLs itself (the mutex is recursive).
  all.clear();
  moved.getAllCrls(all);
  EXPECT_EQ(all.size(), 3u);
}

TEST(CrlMemStore, LockExcludesOtherThreadsUntilReleased)
{
  DbCrlMem store;
  std::atomic<bool> read{false};
  std::thread reader;
  {
    CrlDbLock lock(0);  // readers of one process exclude each other too
    Blob index;
    store.getCrlIndex(index, lock);
    // A second thread is needed: the mutex is recursive, so the thread that holds the lock would
    // get it again at once.
    reader = std::thread([&] {
      CrlDbLock other(0);
      Blob i;
      store.getCrlIndex(i, other);
      read = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(read.load());
  }
  reader.join();
  EXPECT_TRUE(read.load());
}

}  // namespace
