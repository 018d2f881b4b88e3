// The certificate cursors over a memory and a file database: walks in both
// directions with the neighbourhood at either end, deletion of the first, middle
// and last certificate, and the search cursor's moves, jumps and deletions.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ZirizException.h"
#include "src/src/certstore/crtdb.h"
#include "dbconfig.h"
#include "src/src/certstore/dbwander.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace {

namespace fs = std::filesystem;
using Blob = std::vector<char>;

Blob derOf(const ASNobject& o)
{
  Blob v;
  EXPECT_GT(o.writeToVector(v), 0);
  return v;
}

// Five self-signed certificates, c1 to c5, made once with the openssl command line.
struct Certs {
  suitetest::ScratchDir dir;
  std::map<std::string, Blob> der;

  Certs()
  {
    suitetest::writeFile(dir.file("d.cnf"), "[req]\ndistinguished_name=dn\n[dn]\n");
    for (int i = 1; i <= 5; ++i) {
      const std::string n = "c" + std::to_string(i);
      std::string out;
      EXPECT_TRUE(suitetest::run(dir,
                                 "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + n +
                                     ".key -outform DER -out " + n + ".der -subj /CN=" + n +
                                     " -days 30 -config d.cnf",
                                 out))
          << out;
      der[n] = suitetest::readFile<Blob>(dir.file(n + ".der"));
    }
  }
};

Certs& certs()
{
  static Certs c;
  return c;
}

std::string nameOf(const SignedCertificate* cert)
{
  if (cert == nullptr)
    return "null";
  const Blob d = derOf(*cert);
  for (const auto& [n, b] : certs().der)
    if (b == d)
      return n;
  return "?";
}

class WanderTest : public ::testing::TestWithParam<bool> {
protected:
  WanderTest()
  {
    static std::atomic<int> counter{0};
    const std::string name = "wander" + std::to_string(counter++);
    if (GetParam()) {
      const std::string dir = m_dir.file(name) + "/";
      fs::create_directories(dir);
      m_config.setAttr("dbtype", "morvelan");
      m_config.setAttr("db", dir.c_str());
    } else {
      m_config.setAttr("dbtype", "w pamieci");
      m_config.setAttr("dbname", name.c_str());
    }
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
    m_db.init(&m_ctx);
  }
  ~WanderTest() override { m_ctx.dbManager.deinit(); }

  // Stores c1..cn and answers the names and record ids in the store's order.
  void store(int n)
  {
    for (int i = 1; i <= n; ++i) {
      SignedCertificate c;
      const Blob& d = certs().der["c" + std::to_string(i)];
      ASSERT_EQ(c.readFromVector(d, 0), static_cast<long>(d.size()));
      ASSERT_EQ(m_db.insert(c), 1);
    }
    m_order.clear();
    m_ids.clear();
    for (int r = m_db.top(); r == 1; r = m_db.next()) {
      SignedCertificate c;
      ASSERT_EQ(m_db.get(c), 1);
      int id = -1;
      ASSERT_EQ(m_db.getCrtId(id), 1);
      m_order.push_back(nameOf(&c));
      m_ids.push_back(id);
    }
    ASSERT_EQ(m_order.size(), static_cast<size_t>(n));
  }

  // The names of the stored certificates, in the store's order.
  std::vector<std::string> stored()
  {
    std::vector<std::string> names;
    for (int r = m_db.top(); r == 1; r = m_db.next()) {
      SignedCertificate c;
      EXPECT_EQ(m_db.get(c), 1);
      names.push_back(nameOf(&c));
    }
    return names;
  }

  struct Hood {
    bool first = false, last = false;
    long position = -9, count = -9;
  };
  static Hood hood(Wander& w)
  {
    Hood h;
    EXPECT_EQ(w.checkNeighbourhood(&h.first, &h.last, &h.position, &h.count), 1);
    return h;
  }

  suitetest::ScratchDir m_dir;
  DbConfig m_config;
  MRVctx m_ctx;
  CrtDb m_db;
  std::vector<std::string> m_order;
  std::vector<int> m_ids;
};

// ---- the cursor over the whole store ----

TEST_P(WanderTest, DbEmptyDatabase)
{
  DbWander w;
  w.context = &m_ctx;
  SignedCertificate* out = reinterpret_cast<SignedCertificate*>(&w);
  EXPECT_EQ(w.getFirst(&out), 1);
  EXPECT_EQ(out, nullptr);
  const Hood h = hood(w);
  EXPECT_TRUE(h.first);
  EXPECT_TRUE(h.last);
  EXPECT_EQ(h.position, 0);
  EXPECT_EQ(h.count, 0);
  bool empty = false;
  EXPECT_EQ(w.isEmpty(empty), 1);
  EXPECT_TRUE(empty);
  EXPECT_FALSE(w.isSearch());
}

TEST_P(WanderTest, DbUnboundAnswersZero)
{
  DbWander w;
  SignedCertificate* out = nullptr;
  EXPECT_EQ(w.getFirst(&out), 0);
  bool empty = false;
  EXPECT_EQ(w.isEmpty(empty), 0);
  EXPECT_TRUE(empty);
}

// Forwards to the end and back, with the neighbourhood at every step; a move
// past either end is the caller's error.
TEST_P(WanderTest, DbWalksBothWays)
{
  store(3);
  DbWander w;
  w.context = &m_ctx;
  SignedCertificate* out = nullptr;
  ASSERT_EQ(w.getFirst(&out), 1);
  EXPECT_EQ(nameOf(out), m_order[0]);
  bool empty = true;
  EXPECT_EQ(w.isEmpty(empty), 1);
  EXPECT_FALSE(empty);

  struct Step {
    bool first, last;
  };
  const Step steps[] = {{true, false}, {false, false}, {false, true}};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      ASSERT_EQ(w.getNext(&out), 1);
      EXPECT_EQ(nameOf(out), m_order[i]);
    }
    const Hood h = hood(w);
    EXPECT_EQ(h.first, steps[i].first) << i;
    EXPECT_EQ(h.last, steps[i].last) << i;
    EXPECT_EQ(h.position, i + 1);
    EXPECT_EQ(h.count, -1);
  }
  EXPECT_THROW(w.getNext(&out), ZirizException);

  for (int i = 1; i >= 0; --i) {
    ASSERT_EQ(w.getPrev(&out), 1);
    EXPECT_EQ(nameOf(out), m_order[i]);
    EXPECT_EQ(hood(w).position, i + 1);
  }
  EXPECT_THROW(w.getPrev(&out), ZirizException);
}

// The store's current record is shared; each cursor steps from its own record.
TEST_P(WanderTest, DbStepsFromItsOwnRecord)
{
  store(3);
  DbWander a, b;
  a.context = b.context = &m_ctx;
  SignedCertificate* out = nullptr;
  ASSERT_EQ(a.getFirst(&out), 1);
  ASSERT_EQ(b.getFirst(&out), 1);
  ASSERT_EQ(b.getNext(&out), 1);
  ASSERT_EQ(b.getNext(&out), 1);  // the store now stands on the last record
  ASSERT_EQ(a.getNext(&out), 1);
  EXPECT_EQ(nameOf(out), m_order[1]);

  // checkNeighbourhood leaves the store on the cursor's record.
  hood(b);
  int id = -1;
  ASSERT_EQ(m_db.getCrtId(id), 1);
  EXPECT_EQ(id, m_ids[2]);
}

struct DbDeleteCase {
  const char* label;
  int stand;       // index of the certificate deleted, in store order
  int neighbour;   // index of the one the cursor moves to
  long position;   // the cursor's position afterwards
};

TEST_P(WanderTest, DbDeletes)
{
  const DbDeleteCase cases[] = {
      {"first", 0, 1, 1},
      {"middle", 1, 2, 2},
      {"last", 2, 1, 2},
  };
  for (const DbDeleteCase& k : cases) {
    SCOPED_TRACE(k.label);
    // Each case on a store with the three certificates again.
    for (int r = m_db.top(); r == 1; r = m_db.top())
      ASSERT_EQ(m_db.deleteCert(), 1);
    store(3);
    DbWander w;
    w.context = &m_ctx;
    SignedCertificate* out = nullptr;
    ASSERT_EQ(w.getFirst(&out), 1);
    for (int i = 0; i < k.stand; ++i)
      ASSERT_EQ(w.getNext(&out), 1);
    const std::vector<std::string> order = m_order;

    ASSERT_EQ(w.usun(&out), 1);
    EXPECT_EQ(nameOf(out), order[k.neighbour]);
    std::vector<std::string> rest = order;
    rest.erase(rest.begin() + k.stand);
    EXPECT_EQ(stored(), rest);
    const Hood h = hood(w);
    EXPECT_EQ(h.position, k.position);
    EXPECT_EQ(h.first, k.position == 1);
    EXPECT_EQ(h.last, k.position == 2);

    // The cursor keeps walking over what is left.
    if (k.position == 1) {
      ASSERT_EQ(w.getNext(&out), 1);
      EXPECT_EQ(nameOf(out), rest[1]);
    } else {
      ASSERT_EQ(w.getPrev(&out), 1);
      EXPECT_EQ(nameOf(out), rest[0]);
    }
  }
}

TEST_P(WanderTest, DbDeletesOnlyCertificate)
{
  store(1);
  DbWander w;
  w.context = &m_ctx;
  SignedCertificate* out = nullptr;
  ASSERT_EQ(w.getFirst(&out), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(w.usun(&out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(stored().empty());
  bool empty = false;
  EXPECT_EQ(w.isEmpty(empty), 1);
  EXPECT_TRUE(empty);
  EXPECT_EQ(w.getFirst(&out), 1);
  EXPECT_EQ(out, nullptr);
}

// ---- the cursor over search hits ----

TEST_P(WanderTest, SearchEmptyResult)
{
  SearchWander w;
  w.context = &m_ctx;
  SignedCertificate* out = reinterpret_cast<SignedCertificate*>(&w);
  EXPECT_EQ(w.getFirst(&out), 1);
  EXPECT_EQ(out, nullptr);
  const Hood h = hood(w);
  EXPECT_TRUE(h.first);
  EXPECT_TRUE(h.last);
  EXPECT_EQ(h.position, 0);
  EXPECT_EQ(h.count, 0);
  EXPECT_EQ(w.usun(&out), 0);
  EXPECT_EQ(w.getNext(&out), 0);
  EXPECT_EQ(w.getPrev(&out), 0);
  bool empty = false;
  EXPECT_EQ(w.isEmpty(empty), 1);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(w.isSearch());
  EXPECT_EQ(w.getCount(), 0);
}

// The hits in reverse store order: the cursor follows the search's order.
class SearchWanderTest : public WanderTest {
protected:
  void SetUp() override
  {
    store(5);
    w.context = &m_ctx;
    for (auto it = m_ids.rbegin(); it != m_ids.rend(); ++it)
      w.ids.push_back(*it);
    hits.assign(m_order.rbegin(), m_order.rend());
  }
  SearchWander w;
  std::vector<std::string> hits;
};

TEST_P(SearchWanderTest, MovesAndJumps)
{
  SignedCertificate* out = nullptr;
  EXPECT_EQ(w.usun(&out), 0);  // no current entry yet
  EXPECT_EQ(w.getNext(&out), 0);
  ASSERT_EQ(w.getFirst(&out), 1);
  EXPECT_EQ(nameOf(out), hits[0]);
  EXPECT_EQ(w.getPrev(&out), 0);
  Hood h = hood(w);
  EXPECT_TRUE(h.first);
  EXPECT_FALSE(h.last);
  EXPECT_EQ(h.position, 1);
  EXPECT_EQ(h.count, 5);

  ASSERT_EQ(w.getNext(&out), 1);
  EXPECT_EQ(nameOf(out), hits[1]);

  ASSERT_EQ(w.skipTo(4, &out), 1);
  EXPECT_EQ(nameOf(out), hits[4]);
  for (int bad : {5, -1, 1000}) {
    EXPECT_EQ(w.skipTo(bad, &out), 0) << bad;
    h = hood(w);
    EXPECT_EQ(h.position, 5) << bad;
  }
  EXPECT_EQ(w.getNext(&out), 0);
  h = hood(w);
  EXPECT_TRUE(h.last);
  EXPECT_EQ(h.position, 5);
  ASSERT_EQ(w.getPrev(&out), 1);
  EXPECT_EQ(nameOf(out), hits[3]);

  // setCrt loads without moving.
  ASSERT_EQ(w.setCrt(m_ids[0], &out), 1);
  EXPECT_EQ(nameOf(out), m_order[0]);
  EXPECT_EQ(hood(w).position, 4);
  ASSERT_EQ(w.getNext(&out), 1);
  EXPECT_EQ(nameOf(out), hits[4]);
}

struct SearchDeleteCase {
  const char* label;
  int stand;      // index of the hit deleted
  int neighbour;  // index (before deletion) of the hit the cursor moves to
  long index;     // the cursor's index afterwards
};

TEST_P(SearchWanderTest, Deletes)
{
  const SearchDeleteCase cases[] = {
      {"first", 0, 1, 0},
      {"middle", 2, 3, 2},
      {"last", 4, 3, 3},
  };
  for (const SearchDeleteCase& k : cases) {
    SCOPED_TRACE(k.label);
    SearchWander s;
    s.context = &m_ctx;
    // Put back what an earlier case deleted.
    for (int r = m_db.top(); r == 1; r = m_db.top())
      ASSERT_EQ(m_db.deleteCert(), 1);
    store(5);
    for (auto it = m_ids.rbegin(); it != m_ids.rend(); ++it)
      s.ids.push_back(*it);

    SignedCertificate* out = nullptr;
    ASSERT_EQ(s.skipTo(k.stand, &out), 1);
    ASSERT_EQ(s.usun(&out), 1);
    EXPECT_EQ(nameOf(out), hits[k.neighbour]);
    EXPECT_EQ(s.getCount(), 4);
    const Hood h = hood(s);
    EXPECT_EQ(h.position, k.index + 1);
    EXPECT_EQ(h.count, 4);

    std::vector<std::string> rest = hits;
    rest.erase(rest.begin() + k.stand);
    std::vector<std::string> walked;
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(s.skipTo(i, &out), 1);
      walked.push_back(nameOf(out));
    }
    EXPECT_EQ(walked, rest);
    EXPECT_EQ(stored().size(), 4u);
  }
}

// Deleting every hit from the end leaves an empty result and an empty store.
TEST_P(SearchWanderTest, DeletesAll)
{
  SignedCertificate* out = nullptr;
  ASSERT_EQ(w.skipTo(4, &out), 1);
  for (int left = 4; left >= 1; --left) {
    ASSERT_EQ(w.usun(&out), 1);
    EXPECT_EQ(nameOf(out), hits[left - 1]);
    EXPECT_EQ(w.getCount(), left);
  }
  ASSERT_EQ(w.usun(&out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(w.usun(&out), 0);
  bool empty = false;
  EXPECT_EQ(w.isEmpty(empty), 1);
  EXPECT_TRUE(empty);
  EXPECT_TRUE(stored().empty());
}

// A hit whose record has gone answers 0; skipTo has moved by then.
TEST_P(SearchWanderTest, LoadOfMissingRecordFails)
{
  ASSERT_EQ(m_db.setCrtId(static_cast<int>(w.ids.back())), 1);
  ASSERT_EQ(m_db.deleteCert(), 1);
  SignedCertificate* out = nullptr;
  EXPECT_EQ(w.skipTo(4, &out), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(hood(w).position, 5);
  ASSERT_EQ(w.getPrev(&out), 1);
  EXPECT_EQ(nameOf(out), hits[3]);
}

INSTANTIATE_TEST_SUITE_P(Db, WanderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });
INSTANTIATE_TEST_SUITE_P(Db, SearchWanderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "File" : "Memory"; });

}  // namespace
