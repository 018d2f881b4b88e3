// The file store under crashes and concurrent use: a writer killed at every commit step
// or at a random moment leaves each certificate stored whole or not at all; readers in
// other processes and threads never see half a certificate; an outside lock holder makes
// a writer wait; one insert into a large store writes little.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "FileSemaphore.h"
#include "database.h"
#include "db_crt_mrv.h"
#include "db_crt_testkit.h"
#include "db_testdir.h"
#include "suite_need.h"

namespace {

std::string slash(const DbTempDir& d) { return d.path() + "/"; }

// A writer's script: inserts of new certificates and deletions of earlier ones.
struct Op {
  bool insert;
  unsigned cert;
};

// Certificates 1..5 are there before the writer starts.
constexpr unsigned kInitial = 5;

std::vector<Op> script(unsigned count, unsigned seed)
{
  std::mt19937 rng(seed);
  std::vector<Op> ops;
  std::set<unsigned> live;
  for (unsigned n = 1; n <= kInitial; ++n)
    live.insert(n);
  unsigned next = 100;
  while (ops.size() < count) {
    if (rng() % 3 != 0 || live.size() < 2) {
      ops.push_back({true, next});
      live.insert(next++);
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      ops.push_back({false, *it});
      live.erase(it);
    }
  }
  return ops;
}

// The live certificates after the first k operations of the script.
std::set<unsigned> liveAfter(const std::vector<Op>& ops, size_t k)
{
  std::set<unsigned> live;
  for (unsigned n = 1; n <= kInitial; ++n)
    live.insert(n);
  for (size_t i = 0; i < k; ++i) {
    if (ops[i].insert)
      live.insert(ops[i].cert);
    else
      live.erase(ops[i].cert);
  }
  return live;
}

std::set<unsigned> universe(const std::vector<Op>& ops)
{
  std::set<unsigned> all = liveAfter(ops, 0);
  for (const Op& o : ops)
    all.insert(o.cert);
  return all;
}

// Runs one operation; false when it could not (the certificate to delete is missing).
bool apply(DbCrtMrv& store, const Op& op)
{
  const TestCert c = makeTestCert(op.cert);
  if (op.insert) {
    insertTestCert(store, c);
    return true;
  }
  std::list<CrtItem> l;
  store.findCertsByCrtHash(l, c.crtHash);
  const std::vector<int32_t> ids = idsOf(l, c.der);
  if (ids.size() != 1)
    return false;
  store.setCrtId(ids[0]);
  store.deleteCert();
  return true;
}

void populate(const std::string& dir)
{
  FileSemaphore sem(dir + "db.lck");
  DbCrtMrv store(dir.c_str(), &sem);
  store.create();
  for (unsigned n = 1; n <= kInitial; ++n)
    insertTestCert(store, makeTestCert(n));
}

// Forks a writer that runs the script (with MRV_DB_CRASH_AT set when `crashAt` is not
// null); the writer exits 0 when done, 99 when the hook ended it, 3 on a failure.
pid_t startWriter(const std::string& dir, const std::vector<Op>& ops, const char* crashAt)
{
  const pid_t pid = fork();
  if (pid != 0)
    return pid;
  if (crashAt)
    ::setenv("MRV_DB_CRASH_AT", crashAt, 1);
  try {
    FileSemaphore sem(dir + "db.lck");
    DbCrtMrv store(dir.c_str(), &sem);
    for (const Op& op : ops)
      if (!apply(store, op))
        _exit(3);
  } catch (...) {
    _exit(3);
  }
  _exit(0);
}

// Every table opens alone and every index walks to its end.
void expectTablesWalk(const std::string& dir)
{
  const std::pair<const char*, short> tables[] = {
      {"certific", 3}, {"dnfld", 2}, {"ca", 1}, {"addidx", 3}, {"netCertTime", 1}};
  for (const auto& t : tables) {
    if (!std::filesystem::exists(dir + t.first + ".idx"))
      continue;
    SCOPED_TRACE(t.first);
    DataBase db;
    ASSERT_EQ(1, db.open((dir + t.first).c_str()));
    for (short i = 0; i < t.second; ++i) {
      db.selectIndex(i);
      short r = db.top();
      for (int steps = 0; r == 1 && steps < 100000; ++steps)
        r = db.skip(1);
      EXPECT_EQ(-1, r);
    }
    EXPECT_EQ(1, db.close());
  }
}

// The certificates found whole; a certificate found by only some keys fails the test.
std::set<unsigned> foundWhole(DbCrtBase& store, const std::set<unsigned>& candidates)
{
  std::set<unsigned> live;
  for (unsigned n : candidates) {
    const TestCert c = makeTestCert(n);
    const int found = foundByKeys(store, c);
    EXPECT_TRUE(found == 0 || found == keyCount(c)) << "certificate " << n << " found by " << found << " of "
                                                    << keyCount(c) << " keys";
    if (found == keyCount(c))
      live.insert(n);
  }
  return live;
}

// Opens the store afresh, first with a writing operation when `writeFirst` (the journal is
// then met under the exclusive lock, else under the shared one), and checks it.
std::set<unsigned> reopenAndCheck(const std::string& dir, const std::vector<Op>& ops, bool writeFirst = false)
{
  FileSemaphore sem(dir + "db.lck");
  DbCrtMrv store(dir.c_str(), &sem);
  if (writeFirst)
    store.setNetCertTime("after the crash");
  const std::set<unsigned> live = foundWhole(store, universe(ops));
  EXPECT_FALSE(std::filesystem::exists(dir + "crt_journal"));
  EXPECT_EQ(live.size(), walkForward(store).size());
  expectTablesWalk(dir);
  return live;
}

int waitFor(pid_t pid)
{
  int status = 0;
  if (waitpid(pid, &status, 0) != pid)
    return -1;
  if (WIFSIGNALED(status))
    return 1000 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Every commit has three steps; a crash at the n-th step overall leaves exactly the first
// n / 3 operations done (the third step comes after the journal is removed).
TEST(DbCrtCrash, KilledAtEveryCommitStep)
{
  const std::vector<Op> ops = script(8, 7);
  struct Case {
    std::string crashAt;
    size_t done;
  };
  std::vector<Case> cases = {{"crt.journal", 0}, {"crt.inplace", 0}, {"crt.done", 1}};
  for (size_t n = 1; n <= 3 * ops.size(); ++n)
    cases.push_back({"any:" + std::to_string(n), n / 3});
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.crashAt);
    DbTempDir dir;
    populate(slash(dir));
    const pid_t pid = startWriter(slash(dir), ops, c.crashAt.c_str());
    ASSERT_GT(pid, 0);
    ASSERT_EQ(99, waitFor(pid));
    EXPECT_EQ(liveAfter(ops, c.done), reopenAndCheck(slash(dir), ops, i % 2 == 1));
    if (HasFailure())
      return;
  }
  // Past the last step the writer finishes.
  DbTempDir dir;
  populate(slash(dir));
  const std::string after = "any:" + std::to_string(3 * ops.size() + 1);
  ASSERT_EQ(0, waitFor(startWriter(slash(dir), ops, after.c_str())));
  EXPECT_EQ(liveAfter(ops, ops.size()), reopenAndCheck(slash(dir), ops));
}

// Killed from outside at random moments: what remains is the state after some whole
// number of operations.
TEST(DbCrtCrash, KilledAtRandomMoments)
{
  const std::vector<Op> ops = script(400, 11);
  std::mt19937 rng(99);
  int cut = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    DbTempDir dir;
    populate(slash(dir));
    const pid_t pid = startWriter(slash(dir), ops, nullptr);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 60000));
    ::kill(pid, SIGKILL);
    const int status = waitFor(pid);
    ASSERT_TRUE(status == 1000 + SIGKILL || status == 0) << status;
    cut += status != 0;
    const std::set<unsigned> live = reopenAndCheck(slash(dir), ops);
    bool prefix = false;
    for (size_t k = 0; k <= ops.size() && !prefix; ++k)
      prefix = liveAfter(ops, k) == live;
    EXPECT_TRUE(prefix) << "the store is not the state after any number of whole operations";
    if (HasFailure())
      return;
  }
  EXPECT_GT(cut, 0);  // at least some rounds killed the writer mid-way
}

// Readers hold the lock shared over all the finds of one certificate, so whatever they
// see must be whole: in other processes and in another thread with its own connection.
TEST(DbCrtConcurrency, ReadersNeverSeeHalfACertificate)
{
  DbTempDir dir;
  const std::string d = slash(dir);
  populate(d);
  const std::vector<Op> ops = script(120, 5);
  const std::set<unsigned> all = universe(ops);
  const std::vector<unsigned> pick(all.begin(), all.end());

  // Returns 0 when every look was whole, 1 on half a certificate, 2 on an exception.
  auto reader = [&](unsigned seed, const std::atomic<bool>& stop, int rounds) {
    try {
      std::mt19937 rng(seed);
      FileSemaphore hold(d + "db.lck");
      FileSemaphore sem(d + "db.lck");
      DbCrtMrv store(d.c_str(), &sem);
      for (int i = 0; i < rounds && !stop; ++i) {
        const TestCert c = makeTestCert(pick[rng() % pick.size()]);
        SemGuard g(hold, 0);
        const int found = foundByKeys(store, c);
        if (found != 0 && found != keyCount(c))
          return 1;
        if (i % 16 == 0)
          walkForward(store);
      }
    } catch (...) {
      return 2;
    }
    return 0;
  };

  std::atomic<bool> never{false};
  std::vector<pid_t> readers;
  for (unsigned r = 0; r < 2; ++r) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
      _exit(reader(r + 1, never, 300));
    readers.push_back(pid);
  }
  std::atomic<bool> stop{false};
  std::atomic<int> threadResult{-1};
  std::thread inProcess([&] { threadResult = reader(77, stop, 1 << 30); });
  bool written = true;
  try {
    FileSemaphore sem(d + "db.lck");
    DbCrtMrv writer(d.c_str(), &sem);
    for (size_t i = 0; i < ops.size() && written; ++i)
      written = apply(writer, ops[i]);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  EXPECT_TRUE(written);
  stop = true;
  inProcess.join();
  EXPECT_EQ(0, threadResult.load());
  for (pid_t pid : readers)
    EXPECT_EQ(0, waitFor(pid));
  EXPECT_EQ(liveAfter(ops, ops.size()), reopenAndCheck(d, ops));
}

// A POSIX record lock on "db.lck" held by another program holds a writer back.
TEST(DbCrtConcurrency, WriterWaitsForOutsideLockHolder)
{
  DbTempDir dir;
  const std::string d = slash(dir);
  populate(d);
  SUITE_NEED_PROGRAM("/usr/bin/python3", "python3");
  const std::string script =
      "import fcntl, os, sys, time\n"
      "d = sys.argv[1]\n"
      "f = open(d + 'db.lck', 'a+')\n"
      "fcntl.lockf(f, fcntl.LOCK_EX)\n"
      "open(d + 'py.locked', 'w').close()\n"
      "end = time.time() + 30\n"
      "while not os.path.exists(d + 'py.release') and time.time() < end:\n"
      "    time.sleep(0.01)\n";
  const pid_t py = fork();
  ASSERT_GE(py, 0);
  if (py == 0) {
    ::execl("/usr/bin/python3", "python3", "-c", script.c_str(), d.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int i = 0; i < 3000 && !std::filesystem::exists(d + "py.locked"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (!std::filesystem::exists(d + "py.locked")) {
    ::kill(py, SIGKILL);
    waitFor(py);
    FAIL() << "python3 did not take the lock within 15 s";
  }

  std::atomic<bool> inserted{false};
  std::string error;
  std::thread w([&] {
    try {
      FileSemaphore sem(d + "db.lck");
      DbCrtMrv store(d.c_str(), &sem);
      insertTestCert(store, makeTestCert(42));
      inserted = true;
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_FALSE(inserted.load());
  std::ofstream(d + "py.release").close();
  EXPECT_EQ(0, waitFor(py));
  w.join();
  EXPECT_EQ("", error);
  EXPECT_TRUE(inserted.load());
  FileSemaphore sem(d + "db.lck");
  DbCrtMrv store(d.c_str(), &sem);
  EXPECT_EQ(keyCount(makeTestCert(42)), foundByKeys(store, makeTestCert(42)));
}

// One insert costs what it changes, not the size of the store.
TEST(DbCrtCost, OneInsertIntoLargeStoreWritesLittle)
{
  auto written = [] {
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = -1;
    while (io >> name >> value)
      if (name == "wchar:")
        return value;
    return -1LL;
  };
  // Per-process I/O counting is a kernel option (task I/O accounting).
  SUITE_SKIP_UNLESS(written() >= 0, "/proc/self/io is not readable: this kernel keeps no task I/O accounting");
  // Writes are counted, not timed: a memory file system keeps the fixture fast.
  std::string base = "/dev/shm";
  if (::access(base.c_str(), W_OK) != 0)
    base = "/tmp";
  std::string tmpl = base + "/db_cost_XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(tmpl.data()));
  const std::string d = tmpl + "/";
  struct Cleanup {
    std::string p;
    ~Cleanup()
    {
      std::error_code ec;
      std::filesystem::remove_all(p, ec);
    }
  } cleanup{tmpl};

  FileSemaphore sem(d + "db.lck");
  DbCrtMrv store(d.c_str(), &sem);
  store.create();
  for (unsigned n = 0; n < 2000; ++n)
    insertTestCert(store, makeTestCert(n, 1000));
  uintmax_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator(tmpl))
    total += e.file_size();
  ASSERT_GT(total, 3u << 20);  // copying the changed files whole would be far above the bound

  const long long before = written();
  insertTestCert(store, makeTestCert(5000, 1000));
  const long long cost = written() - before;
  EXPECT_LT(cost, 1 << 20);
  EXPECT_GT(cost, 0);
  EXPECT_EQ(keyCount(makeTestCert(5000, 1000)), foundByKeys(store, makeTestCert(5000, 1000)));
}
