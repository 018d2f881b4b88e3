// The certificate stores: both back ends against a model over random steps, the file
// store's keys and limits, the memory store's identifiers and cursor, the empty store
// and the text helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>

#include "FileSemaphore.h"
#include "ZirizException.h"
#include "database.h"
#include "db_crt_mem.h"
#include "db_crt_mrv.h"
#include "db_crt_none.h"
#include "db_crt_testkit.h"
#include "db_testdir.h"

namespace {

std::string dirOf(const DbTempDir& d) { return d.path() + "/"; }

// Every file of the directory with its bytes, to show that nothing was written.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
  // The map sorts by file name, so two snapshots compare equal whatever order the directory is
  // listed in. Names and bytes count, timestamps do not.
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// Runs f and turns its outcome into text, so one EXPECT_EQ covers both the throwing and the quiet
// case. Only exceptions derived from std::exception are caught; others pass through to the test.
std::string messageOf(const std::function<void()>& f)
{
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no exception)";
}

// A file store in a fresh directory.
struct FileStore {
  // The member order matters: sem is built from dir, and the store keeps a pointer to sem.
  // Destruction runs the other way, so the store goes first, while its lock and directory still
  // exist.
  DbTempDir dir;
  FileSemaphore sem{dir.file("db.lck")};
  std::unique_ptr<DbCrtMrv> store;
  FileStore()
  {
    store = std::make_unique<DbCrtMrv>(dirOf(dir).c_str(), &sem);
    store->create();
  }
  // The new store is built before the old one is destroyed, so for a moment two stores share sem.
  // References to the old *store dangle afterwards.
  void reopen() { store = std::make_unique<DbCrtMrv>(dirOf(dir).c_str(), &sem); }
  // Rows of a table, read with the engine alone: (index-0 key, live).
  std::vector<std::string> rows(const char* table, short keys)
  {
    // Goes round the store and its semaphore, so call it only while nothing else writes to the
    // table.
    DataBase t;
    std::vector<std::string> out;
    // A table that does not open gives one marker row, not an empty list, so that a check for an
    // empty table fails instead of passing by accident.
    if (t.open(dir.file(table).c_str()) != 1)
      return {"(does not open)"};
    t.selectIndex(0);
    for (short r = t.top(); r == 1; r = t.skip(1)) {
      MrvDbKeys k(keys);
      // The argument is the table's number of indexes: 3 for certific and addidx, 2 for dnfld, 1
      // for ca and netCertTime.
      if (t.data(k.array(), nullptr, nullptr) != 1)
        break;
      out.push_back(k[0]);
    }
    t.close();
    return out;
  }
};

// ---- Both back ends against a model -------------------------------------------------

class CrtStoreModel : public ::testing::TestWithParam<bool> {};

// Applies the same random steps to the store and to a plain model of maps, then compares every
// kind of lookup and the cursor walks. The parameter picks the back end: true is the file store,
// false the memory store.
TEST_P(CrtStoreModel, RandomStepsAgreeWithModel)
{
  const bool file = GetParam();
  std::unique_ptr<FileStore> fs;
  std::unique_ptr<DbCrtMem> mem;
  if (file)
    fs = std::make_unique<FileStore>();
  else
    mem = std::make_unique<DbCrtMem>();
  // Looks the store up at each call, because reopen() replaces the object; a reference kept across
  // a reopen would dangle.
  auto store = [&]() -> DbCrtBase& { return file ? static_cast<DbCrtBase&>(*fs->store) : *mem; };

  // The model: the live certificates by identifier and every lookup key to identifiers.
  std::map<int32_t, TestCert> live;
  // A multimap, since several certificates can share one key, as all the CA certificates do under
  // "CA".
  std::multimap<std::string, int32_t> keys;
  std::vector<TestCert> made;
  // The leading letter keeps the kinds of lookup apart, so a serial-number hash with the same
  // bytes as a subject hash stays a different key.
  auto keyStrings = [](const TestCert& c) {
    std::vector<std::string> k = {"S" + std::string(c.ser.begin(), c.ser.end()),
                                  "D" + std::string(c.sbj.begin(), c.sbj.end()),
                                  "K" + std::string(c.keyId.begin(), c.keyId.end()),
                                  "H" + std::string(c.crtHash.begin(), c.crtHash.end())};
    for (const DnFld& f : c.fields)
      k.push_back("F" + std::string(1, f.type) + f.value);
    if (c.ca)
      k.push_back("CA");
    return k;
  };
  auto expectFind = [&](const std::string& key, const std::list<CrtItem>& got) {
    // Multisets leave the order of results open but count repeats, so a certificate returned twice
    // under one key fails the comparison.
    std::multiset<int32_t> want, have;
    for (auto r = keys.equal_range(key); r.first != r.second; ++r.first)
      want.insert(r.first->second);
    for (const CrtItem& i : got) {
      have.insert(i.crtId);
      // Must come before live[...] below, which would otherwise add an empty certificate to the
      // model for an unknown identifier. The ASSERT leaves only this lambda, not the test.
      ASSERT_TRUE(live.count(i.crtId)) << "found a certificate that is not live";
      EXPECT_EQ(live[i.crtId].der, i.certificate);
    }
    EXPECT_EQ(want, have) << "key " << key;
  };
  // Looks the certificate up by each of its keys. It also serves deleted certificates: their keys
  // must then give nothing, or only the live certificates that share them. The list is cleared
  // before each lookup so that earlier results cannot be counted again.
  auto checkAllKeys = [&](const TestCert& c) {
    std::list<CrtItem> l;
    store().findCertsBySerNumHash(l, c.ser);
    expectFind("S" + std::string(c.ser.begin(), c.ser.end()), l);
    l.clear();
    store().findCertsBySbjDnHash(l, c.sbj);
    expectFind("D" + std::string(c.sbj.begin(), c.sbj.end()), l);
    l.clear();
    store().findCertsByKeyIdHash(l, c.keyId);
    expectFind("K" + std::string(c.keyId.begin(), c.keyId.end()), l);
    l.clear();
    store().findCertsByCrtHash(l, c.crtHash);
    expectFind("H" + std::string(c.crtHash.begin(), c.crtHash.end()), l);
    for (const DnFld& f : c.fields) {
      l.clear();
      store().findCertsBySbjDnFld(l, f.type, f.value);
      expectFind("F" + std::string(1, f.type) + f.value, l);
    }
    l.clear();
    store().findCaCerts(l);
    expectFind("CA", l);
  };
  auto checkInvariants = [&] {
    // The list made keeps deleted certificates too, so this also shows that a deletion took every
    // key with it.
    for (const TestCert& c : made)
      checkAllKeys(c);
    const std::vector<int32_t> fwd = walkForward(store());
    // The two size checks work together: the set shows that enough different certificates were
    // visited, the vector that none was visited twice.
    EXPECT_EQ(live.size(), std::set<int32_t>(fwd.begin(), fwd.end()).size());
    EXPECT_EQ(live.size(), fwd.size());
    for (int32_t id : fwd) {
      ASSERT_TRUE(live.count(id));
      store().setCrtId(id);
      std::vector<char> der;
      store().get(der);
      EXPECT_EQ(live[id].der, der);
    }
    // Only the memory store is held to walking in ascending identifier order; for the file store
    // the order is left open.
    if (!file) {
      EXPECT_TRUE(std::is_sorted(fwd.begin(), fwd.end()));
    }
    if (!fwd.empty()) {
      // Backwards from the last one visits the same certificates in reverse.
      std::vector<int32_t> back;
      // The walk starts on the last certificate and records only what prev() reaches, so the
      // expected list skips that one. A forward walk of 0, 2, 3 must give 2, 0 backwards.
      store().setCrtId(fwd.back());
      while (store().prev())
        back.push_back(store().getCrtId());
      std::vector<int32_t> want(fwd.rbegin() + 1, fwd.rend());
      EXPECT_EQ(want, back);
    }
  };

  // Fixed seeds make each run repeat the same steps, so a failure can be reproduced.
  std::mt19937 rng(file ? 1234 : 4321);
  const int steps = file ? 260 : 600;
  unsigned next = 0;
  for (int step = 0; step < steps; ++step) {
    // Of 100 values, 45 insert a new certificate, 15 insert a stored one again, 20 delete and 20
    // look up. With no live certificate every value inserts, so the later branches never take a
    // remainder by zero or pick from an empty list.
    const unsigned op = rng() % 100;
    if (op < 45 || live.empty()) {
      const TestCert c = makeTestCert(next++);
      insertTestCert(store(), c);
      // The identifier of the new certificate is learnt by finding it through its hash and
      // matching the encoding; exactly one match is allowed.
      std::list<CrtItem> l;
      store().findCertsByCrtHash(l, c.crtHash);
      const std::vector<int32_t> ids = idsOf(l, c.der);
      ASSERT_EQ(1u, ids.size());
      ASSERT_FALSE(live.count(ids[0])) << "identifier reused";
      live[ids[0]] = c;
      for (const std::string& k : keyStrings(c))
        keys.emplace(k, ids[0]);
      made.push_back(c);
    } else if (op < 60) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      // The model is left alone on purpose: if the store added a second row, the next lookup would
      // return one identifier too many.
      insertTestCert(store(), it->second);  // already stored: no change
    } else if (op < 80) {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      store().setCrtId(it->first);
      store().deleteCert();
      // The multimap is ordered by key, not by identifier, so every entry is visited. erase()
      // returns the following iterator, which keeps the loop valid.
      for (auto k = keys.begin(); k != keys.end();)
        k = k->second == it->first ? keys.erase(k) : std::next(k);
      // Comes last, because the loop above still reads the identifier through this iterator.
      live.erase(it);
    } else {
      checkAllKeys(made[rng() % made.size()]);
    }
    // Full checks run after steps 39, 79 and so on: six times in 260 steps, fifteen in 600, and
    // once more after the loop. The file store is reopened first, so the check goes through a new
    // object and not the one that made the changes.
    if (step % 40 == 39) {
      if (file)
        fs->reopen();
      checkInvariants();
      // Needed because a failed ASSERT inside the lambdas returns only from the lambda; without
      // this the steps would go on from a state already known to be wrong.
      if (HasFailure())
        return;
    }
  }
  if (file)
    fs->reopen();
  checkInvariants();
}

// The generator turns the flag into a readable test name ending in /File or /Memory.
INSTANTIATE_TEST_SUITE_P(Backends, CrtStoreModel, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "File" : "Memory"; });

// ---- The file store -----------------------------------------------------------------

TEST(DbCrtMrv, DuplicatesAndSharedSerialHash)
{
  FileStore fs;
  TestCert a = makeTestCert(1), b = makeTestCert(2);
  // A shared serial hash must not make b a duplicate of a: the four inserts below leave two rows,
  // one for each encoding.
  b.ser = a.ser;  // two certificates, one serial-number hash
  insertTestCert(*fs.store, a);
  insertTestCert(*fs.store, a);
  insertTestCert(*fs.store, b);
  insertTestCert(*fs.store, b);
  EXPECT_EQ(2u, fs.rows("certific", 3).size());
  std::list<CrtItem> l;
  fs.store->findCertsBySerNumHash(l, a.ser);
  ASSERT_EQ(2u, l.size());
  EXPECT_EQ(b.der, l.front().certificate);  // the later one first
  EXPECT_EQ(a.der, l.back().certificate);
  // An empty encoding counts as stored when one with empty data is there.
  TestCert e = makeTestCert(3);
  e.der.clear();
  insertTestCert(*fs.store, e);
  insertTestCert(*fs.store, e);
  EXPECT_EQ(3u, fs.rows("certific", 3).size());
}

TEST(DbCrtMrv, FortyNameFieldsAndCaShareOneRecordKey)
{
  // The record number of a certificate, encoded as text, is the key that ties its rows in the side
  // tables to it. One certificate with many rows shows that all of them carry the same key and
  // that a deletion removes them all.
  FileStore fs;
  TestCert c = makeTestCert(8);
  c.fields.clear();
  for (int i = 0; i < 40; ++i)
    c.fields.push_back({'O', "UNIT " + std::to_string(i)});
  c.ca = true;
  insertTestCert(*fs.store, makeTestCert(1));
  insertTestCert(*fs.store, c);
  std::list<CrtItem> l;
  fs.store->findCertsByCrtHash(l, c.crtHash);
  ASSERT_EQ(1u, l.size());
  const std::string key = recNoEncode(l.front().crtId);
  EXPECT_EQ(8u, key.size());
  int dn = 0;
  // Rows are counted by key because certificate 1 has its own rows in dnfld.
  for (const std::string& k : fs.rows("dnfld", 2))
    dn += k == key;
  EXPECT_EQ(40, dn);
  EXPECT_EQ(std::vector<std::string>({key}), fs.rows("ca", 1));
  int add = 0;
  for (const std::string& k : fs.rows("addidx", 3))
    add += k == key;
  EXPECT_EQ(1, add);

  fs.store->setCrtId(l.front().crtId);
  fs.store->deleteCert();
  EXPECT_EQ(0, foundByKeys(*fs.store, c));
  EXPECT_EQ(keyCount(makeTestCert(1)), foundByKeys(*fs.store, makeTestCert(1)));
  EXPECT_TRUE(fs.rows("ca", 1).empty());
  EXPECT_EQ(4u, fs.rows("dnfld", 2).size());  // the other certificate's four fields
}

// Values that do not fit a key are refused before anything is written.
TEST(DbCrtMrv, OversizedKeysAreRefusedAndNothingIsWritten)
{
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*change)(TestCert&);
    const char* error;  // null: stored
  };
  const Case cases[] = {
      {"email of 128", [](TestCert& c) { c.email = std::string(128, 'M'); }, nullptr},
      {"email of 129", [](TestCert& c) { c.email = std::string(129, 'M'); },
       "DbCrtMrv::insertCert. Za dlugie pole email w certyfikacie"},
      {"serial hash of 21", [](TestCert& c) { c.ser.push_back('x'); }, "DbCrtMrv: za dlugi skrot (ponad 20 bajtow)"},
      {"subject hash of 21", [](TestCert& c) { c.sbj.push_back('x'); }, "DbCrtMrv: za dlugi skrot (ponad 20 bajtow)"},
      {"key id of 40", [](TestCert& c) { c.keyId.assign(40, 'k'); }, nullptr},
      {"key id of 41", [](TestCert& c) { c.keyId.assign(41, 'k'); },
       "DbCrtMrv: za dlugi klucz identyfikatora klucza (ponad 40 bajtow)"},
      {"key id of 41 cut by a zero",
       [](TestCert& c) {
         c.keyId.assign(41, 'k');
         // The key ends at the first zero byte, so only the three bytes before it are kept and the
         // 41-byte length is no longer refused.
         c.keyId[3] = 0;
       },
       nullptr},
      {"empty key id and cert hash",
       [](TestCert& c) {
         c.keyId.clear();
         c.crtHash.clear();
       },
       nullptr},
      {"cert hash of 41", [](TestCert& c) { c.crtHash.assign(41, 'h'); },
       "DbCrtMrv: za dlugi klucz skrotu certyfikatu (ponad 40 bajtow)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FileStore fs;
    insertTestCert(*fs.store, makeTestCert(1));
    TestCert c = makeTestCert(2);
    k.change(c);
    // Taken after one certificate is stored and the new one is prepared, so the refused insert is
    // the only thing that can make a difference.
    const auto before = snapshot(fs.dir.path());
    const std::string got = messageOf([&] { insertTestCert(*fs.store, c); });
    if (k.error) {
      EXPECT_EQ(k.error, got);
      // Byte equality over the whole directory means that every length must be checked before the
      // first table is touched. A check made after one row was written would fail here.
      EXPECT_EQ(before, snapshot(fs.dir.path()));
    } else {
      EXPECT_EQ("(no exception)", got);
      EXPECT_EQ(keyCount(c), foundByKeys(*fs.store, c));
    }
  }
  FileStore fs;
  std::list<CrtItem> l;
  // Lookups refuse oversized keys with the same messages instead of returning an empty list.
  EXPECT_EQ("DbCrtMrv: za dlugi skrot (ponad 20 bajtow)",
            messageOf([&] { fs.store->findCertsBySerNumHash(l, std::vector<char>(21, 'a')); }));
  EXPECT_EQ("DbCrtMrv: za dlugi klucz identyfikatora klucza (ponad 40 bajtow)",
            messageOf([&] { fs.store->findCertsByKeyIdHash(l, std::vector<char>(41, 'a')); }));
}

TEST(DbCrtMrv, KeyIdentifierWithZeroFirstByteMatchesEveryEmptyKey)
{
  FileStore fs;
  TestCert a = makeTestCert(1), b = makeTestCert(2), c = makeTestCert(3);
  // Both identifiers begin with a zero byte, so both are stored under the empty key. The sought
  // {0, 9, 9} is cut to the same key and finds both, the later one first, but not c.
  a.keyId = {0, 1, 2};
  b.keyId = {0, 7};
  insertTestCert(*fs.store, a);
  insertTestCert(*fs.store, b);
  insertTestCert(*fs.store, c);
  std::list<CrtItem> l;
  fs.store->findCertsByKeyIdHash(l, std::vector<char>{0, 9, 9});
  ASSERT_EQ(2u, l.size());
  EXPECT_EQ(b.der, l.front().certificate);
  EXPECT_EQ(a.der, l.back().certificate);
}

// A name field longer than its key is cut on a character boundary, stored and sought alike.
TEST(DbCrtMrv, LongNameFieldsAreCutOnCharacterBoundary)
{
  // The limit is 128 bytes of value. After 127 letters a two-byte character would end at byte 129,
  // so the whole character is dropped and 127 bytes stay; after 126 letters it ends at byte 128
  // and is kept.
  const std::string a126(126, 'A'), a127(127, 'A');
  struct Case {
    const char* name;
    std::string value;
    size_t cut;               // bytes of the value that the key keeps
    std::string alsoFoundBy;  // a different value with the same cut key, or empty
  };
  // The string literals are split before B and C because these are hexadecimal digits and would
  // otherwise be read as part of the escape.
  const Case cases[] = {
      {"128 bytes fit", std::string(128, 'A'), 128, ""},
      {"129 ASCII bytes", std::string(129, 'A'), 128, std::string(128, 'A') + "ZZ"},
      {"two-byte character across the limit", a127 + "\xC5\x81" "B", 127, a127 + "\xC5\x82"},
      {"two-byte character ending at the limit", a126 + "\xC5\x81" "B", 128, a126 + "\xC5\x81" "C"},
      {"three-byte character across the limit", a127 + "\xE2\x82\xAC", 127, a127 + "\xE2\x82\xAD"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    FileStore fs;
    TestCert c = makeTestCert(5);
    c.fields = {{'O', k.value}};
    insertTestCert(*fs.store, c);
    // The full value, its cut form and a different value with the same first bytes are all cut to
    // one key, so each must find the certificate.
    for (const std::string& v : {k.value, k.value.substr(0, k.cut), k.alsoFoundBy}) {
      if (v.empty())
        continue;
      std::list<CrtItem> l;
      fs.store->findCertsBySbjDnFld(l, 'O', v);
      EXPECT_EQ(1u, l.size()) << v.size();
    }
    std::list<CrtItem> l;
    // One byte less is another key: the lookup matches the whole key, not a beginning of it.
    fs.store->findCertsBySbjDnFld(l, 'O', k.value.substr(0, k.cut - 1));
    EXPECT_TRUE(l.empty());

    DataBase t;
    ASSERT_EQ(1, t.open(fs.dir.file("dnfld").c_str()));
    t.selectIndex(1);
    // The certificate has one name field, so the first row is the only one.
    ASSERT_EQ(1, t.top());
    MrvDbKeys keys(2);
    ASSERT_EQ(1, t.data(keys.array(), nullptr, nullptr));
    // The key in index 1 is the type letter followed by the cut value: 129 letters A are stored as
    // O and 128 letters A.
    EXPECT_EQ("O" + k.value.substr(0, k.cut), std::string(keys[1]));
    t.close();
  }
}

TEST(DbCrtMrv, SideRowsOfDeletedCertificateAreSkipped)
{
  FileStore fs;
  TestCert a = makeTestCert(4), b = makeTestCert(8);  // both CA, same O field
  ASSERT_TRUE(a.ca && b.ca);
  insertTestCert(*fs.store, a);
  insertTestCert(*fs.store, b);
  std::list<CrtItem> l;
  fs.store->findCertsByCrtHash(l, a.crtHash);
  ASSERT_EQ(1u, l.size());
  {
    // Only the certificate row goes: the rows of the side tables stay behind.
    DataBase t;
    ASSERT_EQ(1, t.open(fs.dir.file("certific").c_str()));
    // The certificate's identifier serves directly as its record number in certific.
    ASSERT_EQ(1, t.setRec(l.front().crtId));
    ASSERT_EQ(1, t.remove());
    ASSERT_EQ(1, t.close());
  }
  l.clear();
  fs.store->findCaCerts(l);
  // The row in ca still names the removed record. The lookup must pass over it and go on to b,
  // neither throwing nor returning an empty item.
  EXPECT_EQ(std::vector<int32_t>{}, idsOf(l, a.der));
  EXPECT_EQ(1u, idsOf(l, b.der).size());
  l.clear();
  fs.store->findCertsBySbjDnFld(l, 'C', "PL");
  EXPECT_EQ(1u, l.size());
  EXPECT_EQ(0, foundByKeys(*fs.store, a));
}

TEST(DbCrtMrv, CursorAndErrors)
{
  FileStore fs;
  EXPECT_FALSE(fs.store->top());
  for (unsigned n = 1; n <= 3; ++n)
    insertTestCert(*fs.store, makeTestCert(n));
  ASSERT_TRUE(fs.store->top());
  const int32_t first = fs.store->getCrtId();
  EXPECT_FALSE(fs.store->prev());
  EXPECT_EQ(first, fs.store->getCrtId());  // a failed prev keeps the current one
  const std::vector<int32_t> all = walkForward(*fs.store);
  EXPECT_EQ(3u, all.size());
  EXPECT_FALSE(fs.store->next());

  // Setting a number does not check it; the error comes from the first call that needs the record.
  fs.store->setCrtId(12345);
  std::vector<char> der;
  EXPECT_EQ("DbCrtMrv::get: blad funkcji crtTb.setRec", messageOf([&] { fs.store->get(der); }));
  EXPECT_EQ("Blad bazy danych", messageOf([&] { fs.store->next(); }));
  EXPECT_EQ("Blad bazy danych", messageOf([&] { fs.store->deleteCert(); }));
  fs.store->setCrtId(all[1]);
  fs.store->deleteCert();
  EXPECT_EQ(all[1], fs.store->getCrtId());  // the number stays, its certificate is gone
  EXPECT_EQ("Blad bazy danych", messageOf([&] { fs.store->prev(); }));

  EXPECT_EQ("DbCrtMrv::create. Blad tworzenia tabeli crtTb", messageOf([&] { fs.store->create(); }));
  // With one index file gone the next operation fails while opening its tables. The check on sem
  // below shows that the lock is released on this path too; a lock left held would block other
  // users of the directory.
  std::filesystem::remove(fs.dir.file("ca.idx"));
  EXPECT_EQ("DbCrtMrv::connect. Blad otwrcia tabeli caTb", messageOf([&] { fs.store->top(); }));
  EXPECT_FALSE(fs.sem.isHeld());
  DbTempDir empty;
  // The store also takes a null semaphore. Without any tables, opening stops at the first one,
  // crtTb.
  DbCrtMrv none(dirOf(empty).c_str(), nullptr);
  EXPECT_EQ("DbCrtMrv::connect. Blad otwrcia tabeli crtTb", messageOf([&] { none.top(); }));
}

TEST(DbCrtMrv, NetworkTime)
{
  FileStore fs;
  EXPECT_EQ(0, fs.store->getNetCertTime("ldap://a"));
  // Taken before the first write, so the stored times must lie between this moment and the later
  // call of std::time.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  fs.store->setNetCertTime("ldap://a");
  fs.store->setNetCertTime("ldap://a");
  // 128 characters is the longest name accepted; 129 is refused at the end of the test.
  const std::string longest(128, 'n');
  fs.store->setNetCertTime(longest.c_str());
  fs.reopen();
  EXPECT_GE(fs.store->getNetCertTime("ldap://a"), before);
  EXPECT_LE(fs.store->getNetCertTime("ldap://a"), static_cast<int64_t>(std::time(nullptr)));
  EXPECT_GE(fs.store->getNetCertTime(longest.c_str()), before);
  EXPECT_EQ(0, fs.store->getNetCertTime("ldap://b"));
  EXPECT_EQ(2u, fs.rows("netCertTime", 1).size());  // rewritten in place, not added
  const std::string tooLong(129, 'n');
  EXPECT_EQ("DbCrtMrv: za dluga nazwa netCertTime (ponad 128 znakow)",
            messageOf([&] { fs.store->setNetCertTime(tooLong.c_str()); }));
}

TEST(DbCrtMrv, EncodingsOfKeys)
{
  EXPECT_EQ("", codeDigest({}));
  // Each half byte is added to the character 0, so the values 10 to 15 give the characters from :
  // to ? and not letters. 0xA9 becomes :9 and 0x0F becomes 0?, two characters for every byte.
  EXPECT_EQ("0?:9=1", codeDigest({'\x0F', '\xA9', '\xD1'}));
  // Upper-case hexadecimal padded to eight digits; a larger number takes more digits and is not
  // cut, as the next line shows.
  EXPECT_EQ("0000002A", recNoEncode(42));
  EXPECT_EQ("1234567890", recNoEncode(0x1234567890LL));
  EXPECT_EQ(0xABCDEF, recNoDecode("00ABCDEF"));
  // Of the codes tried here, 1 means true, -1, 2 and 3 mean false, and 0 and 7 throw.
  EXPECT_TRUE(returnCode(1));
  for (short r : {-1, 2, 3})
    EXPECT_FALSE(returnCode(r));
  EXPECT_EQ("Blad bazy danych", messageOf([] { returnCode(0); }));
  EXPECT_THROW(returnCode(7), ZirizException);
  MrvDbKeys k(2);
  EXPECT_THROW(k[2], ZirizException);
}

// ---- The memory store ---------------------------------------------------------------

TEST(DbCrtMem, IdentifiersCursorAndDuplicates)
{
  DbCrtMem m;
  for (unsigned n = 0; n < 3; ++n)
    insertTestCert(m, makeTestCert(n));
  TestCert sameHash = makeTestCert(9);
  // The memory store tells duplicates by the certificate hash alone, so this one is dropped
  // although its other data differ. It uses up no identifier either: the next new certificate gets
  // 3.
  sameHash.crtHash = makeTestCert(1).crtHash;
  insertTestCert(m, sameHash);  // a stored certificate hash: no change
  EXPECT_EQ(std::vector<int32_t>({0, 1, 2}), walkForward(m));

  m.setCrtId(1);
  m.deleteCert();
  EXPECT_EQ(2, m.getCrtId());  // the cursor moves to the following certificate
  insertTestCert(m, makeTestCert(5));
  EXPECT_EQ(std::vector<int32_t>({0, 2, 3}), walkForward(m));  // 1 is not reused

  ASSERT_TRUE(m.top());
  // Stepping back from the first certificate loses the position, so the calls below throw and
  // next() returns false. The file store keeps its current certificate in the same case.
  EXPECT_FALSE(m.prev());
  EXPECT_THROW(m.getCrtId(), ZirizException);
  std::vector<char> der;
  EXPECT_THROW(m.get(der), ZirizException);
  EXPECT_THROW(m.deleteCert(), ZirizException);
  EXPECT_FALSE(m.next());
  // Identifier 1 was deleted. Setting it is accepted, but reading it back throws, whereas the file
  // store still returns the number.
  m.setCrtId(1);
  EXPECT_THROW(m.getCrtId(), ZirizException);

  // Finds list in insertion order; the CA list too.
  TestCert a = makeTestCert(4), b = makeTestCert(8);
  // b goes in before a, so that insertion order differs from the order of the test numbers and the
  // check below can tell them apart.
  insertTestCert(m, b);
  insertTestCert(m, a);
  std::list<CrtItem> l;
  m.findCaCerts(l);
  std::vector<std::vector<char>> order;
  for (const CrtItem& i : l)
    order.push_back(i.certificate);
  EXPECT_EQ(std::vector<std::vector<char>>({makeTestCert(0).der, b.der, a.der}), order);
  // The memory store keeps no network times: the answer is 0 before and after setting one.
  EXPECT_EQ(0, m.getNetCertTime("x"));
  m.setNetCertTime("x");
  EXPECT_EQ(0, m.getNetCertTime("x"));

  // The move must carry the lookup keys as well as the certificates, with their identifiers
  // unchanged.
  DbCrtMem moved(std::move(m));
  EXPECT_EQ(keyCount(a), foundByKeys(moved, a));
  EXPECT_EQ(std::vector<int32_t>({0, 2, 3, 4, 5}), walkForward(moved));
}

TEST(DbCrtNone, StoresNothing)
{
  DbCrtNone n;
  const TestCert c = makeTestCert(4);
  insertTestCert(n, c);
  EXPECT_EQ(0, foundByKeys(n, c));
  EXPECT_FALSE(n.top());
  EXPECT_FALSE(n.next());
  EXPECT_FALSE(n.prev());
  EXPECT_EQ(0, n.getCrtId());
  // The buffer is filled beforehand to show that get() leaves it as it was, neither clearing it
  // nor throwing.
  std::vector<char> der = {1, 2};
  n.get(der);
  EXPECT_EQ(std::vector<char>({1, 2}), der);
  n.setNetCertTime("a");
  EXPECT_EQ(0, n.getNetCertTime("a"));
}

// ---- Text helpers -------------------------------------------------------------------

TEST(DbCrtText, UpperCaseUtf8)
{
  struct Case {
    std::string in, out;
  };
  // For most of the Polish letters here the second byte drops by one, as in C5 82 to C5 81; for C3
  // B3 it drops by 0x20, to 93. The number of bytes stays the same, so the text can be changed in
  // place.
  const Case cases[] = {
      {"abc xyz AZ 09@.", "ABC XYZ AZ 09@."},
      {"\xC4\x85\xC4\x87\xC4\x99", "\xC4\x84\xC4\x86\xC4\x98"},
      {"\xC5\x82\xC5\x84\xC5\x9B\xC5\xBA\xC5\xBC", "\xC5\x81\xC5\x83\xC5\x9A\xC5\xB9\xC5\xBB"},
      {"\xC3\xB3", "\xC3\x93"},
      {"\xC5\xB3", "\xC5\x93"},                          // kept as stored data has it
      {"\xC3\xA4\xC4\x81\xC5\x83\xC5\xBD", "\xC3\xA4\xC4\x81\xC5\x83\xC5\xBD"},  // other letters stay
      {"\xC4\xC4\x85", "\xC4\xC4\x84"},                  // a stray lead byte
      {"z\xC4", "Z\xC4"},                                // cut at the end
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    toUpperUtf8(s);
    EXPECT_EQ(c.out, s) << c.in;
  }
}

TEST(DbCrtText, ListsWithoutRepeats)
{
  std::list<DnFld> l;
  std::string email = "old";
  // Only the first 5 bytes are taken and put in upper case, giving FIRMA, so the second call is a
  // repeat and adds nothing. The third has another type and is kept.
  addToListNoRepeat(l, 'O', "firma xyz", 5, email);
  addToListNoRepeat(l, 'O', "FIRMA", 5, email);
  addToListNoRepeat(l, 'N', "firma", 5, email);
  EXPECT_EQ("old", email);
  // The length counts bytes, not characters: the two-byte letter makes it 12. Type e also replaces
  // the email text, which the types O and N left alone.
  addToListNoRepeat(l, 'e', "jan@\xC5\x82odz.pl", 12, email);
  EXPECT_EQ("JAN@\xC5\x81ODZ.PL", email);
  ASSERT_EQ(3u, l.size());
  EXPECT_EQ("FIRMA", l.front().value);
  EXPECT_EQ('e', l.back().type);

  std::list<CrtItem> items;
  // Unlike the name list, this one does not filter repeats: two items with the same identifier
  // both stay, in the order added.
  insertCrtItem(items, 7, {1, 2, 3});
  insertCrtItem(items, 7, {4});
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ(7, items.front().crtId);
  EXPECT_EQ(std::vector<char>({1, 2, 3}), items.front().certificate);
}

}  // namespace
