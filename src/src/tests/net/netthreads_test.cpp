// Background downloads: cache directory names and checks, the progress files
// and their resumption, writes that never leave a torn file, a CRL worker run
// on an injected clock against the HTTP double, the move of cached files into
// the databases, and the start and join of real worker threads.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <list>
#include <set>
#include <memory>
#include <string>

#include "crl.h"
#include "src/src/certstore/crldb.h"
#include "dbconfig.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/net/netthreads.h"
#include "signcert.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/netprefetch.h"
#include "src/db/dbsearchutils.h"
#include "suite_need.h"

namespace {

namespace fs = std::filesystem;
using nettest::HttpDouble;
using srvtest::readBytes;
using srvtest::run;
using srvtest::writeBytes;

// lstat does not follow links, so a dangling symbolic link still counts as existing.
bool exists(const std::string& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The mask keeps the setuid, setgid and sticky bits, so a comparison with 0700 also demands that
// those are clear. A missing path gives 0.
mode_t modeOf(const std::string& path)
{
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The workers' clock replaced for one test and restored after it.
class FakeClock {
public:
  // `stepLimit` is the number of sleeps that return true. With 600 the 601st sleep tells the
  // worker to stop; with 0 the first one does.
  explicit FakeClock(time_t start, long stepLimit) : m_now(start), m_limit(stepLimit)
  {
    NetThrClock c;
    // Both lambdas hold `this`, so the worker must have returned before this object goes out of
    // scope.
    c.now = [this] { return m_now; };
    c.sleep = [this](long ms) {
      ++m_steps;
      // Whole seconds only: a sleep shorter than 1000 ms counts as a step but leaves the time
      // where it was.
      m_now += ms / 1000;
      return m_steps <= m_limit;
    };
    NetGlobalCache::getInstance().setClock(c);
  }
  ~FakeClock() { NetGlobalCache::getInstance().setClock(NetThrClock()); }
  time_t now() const { return m_now; }
  long steps() const { return m_steps; }

private:
  time_t m_now;
  long m_limit;
  long m_steps = 0;
};

TEST(NetThrNames, CachePathsAndRecordTexts)
{
  // The rows show which characters become underscores (colon, slash, backslash, question mark,
  // star, angle brackets, bar), that dots and equals signs stay, that outer blanks are dropped,
  // and that a trailing slash on the database path is not doubled.
  struct Row {
    const char* db;
    const char* url;
    ServerUsage usage;
    const char* expected;
  } rows[] = {
      {"/d", "http://host/a.crl", SU_CRL, "/d/cache/CRL__http___host_a.crl"},
      {"/d/", "ldap://h:389/cn=x?y", SU_CRT, "/d/cache/CRT__ldap___h_389_cn=x_y"},
      {" /d", "a*b<c>d|e\\f ", SU_CRL, "/d/cache/CRL__a_b_c_d_e_f"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    EXPECT_EQ(makeCachePath(r.db, r.url, r.usage), r.expected);
  }
  EXPECT_EQ(convertUrl("x://y/z?q"), "x___y_z_q");
  // Eight hex digits is a minimum width, not a limit: 42 is padded, while a nine-digit value is
  // written in full.
  EXPECT_EQ(getAddrTxt(42), "0x0000002a");
  EXPECT_EQ(getAddrTxt(0x123456789L), "0x123456789");
}

// Resumption picks the later of the two progress files.
TEST(NetThrProgress, ResumeFromTheLaterValidFile)
{
  // `which` is the number of the file to resume from, and falls back to 0 with time and record 0
  // when neither file is usable. The record text is hex, so 0x00000020 is expected as 32.
  struct Row {
    const char* name;
    const char* file0;  // null: file missing
    const char* file1;
    int which;
    const char* time;  // null: time 0
    long record;
  } rows[] = {
      {"equal times, larger record wins", "2024.01.05 10:00:00\n0x00000010", "2024.01.05 10:00:00\n0x00000020", 1,
       "2024.01.05 10:00:00", 32},
      {"equal times and records keep file 0", "2024.01.05 10:00:00\n0x00000020", "2024.01.05 10:00:00\n0x00000020",
       0, "2024.01.05 10:00:00", 32},
      {"later time wins over larger record", "2024.01.05 10:00:01\n0x00000001", "2024.01.05 10:00:00\n0x000000ff", 0,
       "2024.01.05 10:00:01", 1},
      {"only file 1", nullptr, "2024.02.01 00:00:00\n0x00000007", 1, "2024.02.01 00:00:00", 7},
      {"torn file 1 leaves file 0", "2024.01.05 10:00:00\n0x00000003", "2024.01.05 10:0", 0, "2024.01.05 10:00:00",
       3},
      {"record -1 is no progress", nullptr, "2024.01.05 10:00:00\n0x-1", 0, nullptr, 0},
      {"month 13 is no time", "2024.13.05 10:00:00\n0x00000003", nullptr, 0, nullptr, 0},
      {"no line 2", "2024.01.05 10:00:00", nullptr, 0, nullptr, 0},
      {"none", nullptr, nullptr, 0, nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A new directory for each row, so that a file given as null is really absent.
    srvtest::TempDir dir;
    if (r.file0)
      writeBytes(dir.file("certyfikaty_czas0.txt"), r.file0);
    if (r.file1)
      writeBytes(dir.file("certyfikaty_czas1.txt"), r.file1);
    // The values start at -1 to show that the call sets all three results even when it finds no
    // file.
    int which = -1;
    long time = -1, record = -1;
    readCertLastTimeFile(dir.path().c_str(), which, time, record);
    EXPECT_EQ(which, r.which);
    EXPECT_EQ(time, r.time ? static_cast<long>(string2time_t(r.time)) : 0L);
    EXPECT_EQ(record, r.record);
  }
}

TEST(NetThrProgress, WrittenFilesReadBack)
{
  srvtest::TempDir dir;
  const time_t t = string2time_t("2024.01.05 10:00:00");
  // Slot 1 selects certyfikaty_czas1.txt, and record 0x2a comes out padded to eight digits. The
  // exact text is checked because the resuming reader has to parse it.
  witeCertTimeFile(dir.path().c_str(), 1, static_cast<long>(t), 0x2a);
  EXPECT_EQ(readBytes(dir.file("certyfikaty_czas1.txt")), "2024.01.05 10:00:00\n0x0000002a");
  ASSERT_TRUE(witeCrlTimeFile(dir.path().c_str(), t));
  EXPECT_EQ(readBytes(dir.file("ostatni_crl_czas.txt")), "2024.01.05 10:00:00");
  EXPECT_EQ(readCrlTimeFIle(dir.path().c_str()), t);
  // Nothing but the two named files is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The cache directory is ours alone: created 0700, refused when others may
// write it or it is not a directory we own.
TEST(NetThrDirectory, PermissionsAndOwnership)
{
  // `setup` prepares the state on disk before the call: `cache` is the parent folder and `dir` the
  // directory inside it that is to be prepared.
  struct Row {
    const char* name;
    std::function<void(const std::string& cache, const std::string& dir)> setup;
    bool ok;
  } rows[] = {
      {"created with parents", [](const std::string&, const std::string&) {}, true},
      {"0755 tightened", [](const std::string& c, const std::string& d) {
         // Modes are set with chmod after creation because the modes of newly made directories
         // depend on the umask.
         fs::create_directories(d);
         ::chmod(c.c_str(), 0700);
         ::chmod(d.c_str(), 0755);
       },
       true},
      {"world-writable", [](const std::string& c, const std::string& d) {
         fs::create_directories(d);
         ::chmod(c.c_str(), 0700);
         ::chmod(d.c_str(), 0777);
       },
       false},
      {"group-writable", [](const std::string& c, const std::string& d) {
         // Write permission for the group alone is enough for refusal; the previous row's 0755,
         // readable but not writable by others, is merely tightened.
         fs::create_directories(d);
         ::chmod(c.c_str(), 0700);
         ::chmod(d.c_str(), 0770);
       },
       false},
      {"cache folder world-writable", [](const std::string& c, const std::string& d) {
         // The directory itself is private here, but whoever may write its parent could rename it
         // or put another in its place, so the parent is checked too.
         fs::create_directories(d);
         ::chmod(c.c_str(), 0777);
         ::chmod(d.c_str(), 0700);
       },
       false},
      {"symbolic link", [](const std::string& c, const std::string& d) {
         // The link leads to an existing directory, so a check that followed links would find a
         // directory and miss the difference.
         fs::create_directories(c + "/elsewhere");
         ::chmod(c.c_str(), 0700);
         ::symlink((c + "/elsewhere").c_str(), d.c_str());
       },
       false},
      {"regular file", [](const std::string& c, const std::string& d) {
         fs::create_directories(c);
         ::chmod(c.c_str(), 0700);
         writeBytes(d, "x");
       },
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    srvtest::TempDir db;
    const std::string cache = db.file("cache");
    const std::string dir = makeCachePath(db.path().c_str(), "http://h/a.crl", SU_CRL);
    r.setup(cache, dir);
    EXPECT_EQ(prepareAndLockCacheDirectory(dir.c_str()), r.ok);
    // Success promises three things: both levels end up 0700, whatever they were before, and the
    // lock file is in place. Refused rows promise nothing about what is on disk.
    if (r.ok) {
      EXPECT_EQ(modeOf(dir), 0700u);
      EXPECT_EQ(modeOf(cache), 0700u);
      EXPECT_TRUE(exists(dir + "/semaphore.lck"));
    }
  }
}

TEST(NetThrDirectory, OwnedByAnotherUserIsRefused)
{
  SUITE_SKIP_UNLESS(::geteuid() == 0, "needs root to give a directory away");
  srvtest::TempDir db;
  const std::string dir = makeCachePath(db.path().c_str(), "http://h/a.crl", SU_CRL);
  fs::create_directories(dir);
  ::chmod(db.file("cache").c_str(), 0700);
  ::chmod(dir.c_str(), 0700);
  // The modes were set to 0700 beforehand, which leaves the foreign owner as the reason for
  // refusal. Only root may give a directory away, hence the skip above.
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(prepareAndLockCacheDirectory(dir.c_str()));
}

// A writer killed between writing and renaming leaves the old file whole and
// no file that cache2Db would take.
TEST(NetThrAtomicWrite, WriterKilledBeforeRenameLeavesNoPartialFile)
{
  struct Row {
    const char* name;
    const char* old;  // null: no file before
  } rows[] = {{"replacing a CRL", "old CRL bytes"}, {"new certificate", nullptr}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    srvtest::TempDir top;
    const std::string d = makeCachePath(top.path().c_str(), "http://h/a.crl", SU_CRL);
    ASSERT_TRUE(prepareAndLockCacheDirectory(d.c_str()));
    const auto file = [&](const std::string& n) { return d + "/" + n; };
    // The second name has the form cache2Db would pick up as a certificate, so a partial file
    // under it would be taken for a finished download.
    const std::string target = r.old ? "ostatni.crl" : "0x00000005_1.crt";
    if (r.old)
      writeBytes(file(target), r.old);
    // The kill needs a process of its own. The hook is set only in the child, so later writes in
    // the parent are not affected.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The hook fires once the temporary file is written and before it takes the target's name.
      // Were it not called, the child would leave through _exit(0) and the signal check below
      // would fail.
      netThrBeforeRenameHook = [](const char*) { ::raise(SIGKILL); };
      const std::string big(1 << 20, 'n');
      (void)writeFileAtomically(d, target, big.data(), big.size());
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    if (r.old)
      EXPECT_EQ(readBytes(file(target)), r.old);
    else
      EXPECT_FALSE(exists(file(target)));
    std::list<std::string> crts;
    // Only names ending in .crt are listed, and the leftover temporary file must not match, or it
    // would be treated as a certificate.
    readDir(d.c_str(), crts, ".crt");
    EXPECT_TRUE(crts.empty());
    // The dead writer's temporary file goes when the directory is next
    // prepared, once it is old enough to belong to no live writer.
    std::list<std::string> all;
    // A null suffix lists all names, which is how the temporary file is found; its name contains
    // ".tmp.".
    readDir(d.c_str(), all, nullptr);
    std::string tmp;
    for (const std::string& n : all)
      if (n.find(".tmp.") != std::string::npos)
        tmp = file(n);
    ASSERT_FALSE(tmp.empty());
    // The file is only moments old and might belong to a writer still at work, so this first
    // preparation must leave it.
    ASSERT_TRUE(prepareAndLockCacheDirectory(d.c_str()));
    EXPECT_TRUE(exists(tmp));
    // Access and modification time are both set back two hours (7200 s), which makes the same file
    // old enough for the next preparation to remove.
    const timeval old[2] = {{::time(nullptr) - 7200, 0}, {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimes(tmp.c_str(), old), 0);
    ASSERT_TRUE(prepareAndLockCacheDirectory(d.c_str()));
    EXPECT_FALSE(exists(tmp));
  }
  // Without the hook the same write lands whole.
  srvtest::TempDir dir;
  const std::string big(1 << 20, 'y');
  ASSERT_TRUE(writeFileAtomically(dir.path(), "f", big.data(), big.size()));
  EXPECT_EQ(readBytes(dir.file("f")), big);
  // The finished file is readable and writable by its owner alone.
  EXPECT_EQ(modeOf(dir.file("f")), 0600u);
}

// A CA with two CRLs, served by the HTTP double, and file databases.
class NetThrDbTest : public ::testing::Test {
protected:
  // Runs once for the suite. If a step fails, the assertion returns early with `s_double` still
  // null, and SetUp then fails each test instead of using it.
  static void SetUpTestSuite()
  {
    s_dir = new srvtest::TempDir();
    const std::string d = s_dir->path();
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes ";
    const std::string ca = " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign";
    writeBytes(d + "/ca.cnf", "[ ca ]\ndefault_ca = crl_ca\n[ crl_ca ]\ndatabase = ./index.txt\n"
                              "crlnumber = ./crlnumber\ndefault_md = sha256\ndefault_crl_days = 7\n");
    // Used twice with the same CA, for old.pem issued two hours ago and new.pem issued one hour
    // ago. Both stay valid for two more days, so they differ in age and CRL number but neither has
    // expired.
    const std::string gencrl = " && openssl ca -batch -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem ";
    // u1 and u2 share key and name and differ only in serial, 11 and 12, which lets the
    // certificate test show that serials decide what is skipped.
    const std::string script =
        "( cd " + d + " && touch index.txt && echo 01 > crlnumber && openssl req -x509" + ec +
        "-keyout ca.key -out ca.pem -subj '/C=PL/O=Bg/CN=Background CA' -days 30" + ca +
        " && openssl x509 -in ca.pem -outform der -out ca.der" + gencrl +
        "-crl_lastupdate $(date -u -d '-2 hours' +%Y%m%d%H%M%SZ) -crl_nextupdate $(date -u -d '+2 days' "
        "+%Y%m%d%H%M%SZ) -out old.pem" +
        gencrl + "-crl_lastupdate $(date -u -d '-1 hour' +%Y%m%d%H%M%SZ) -crl_nextupdate $(date -u -d '+2 days' "
                 "+%Y%m%d%H%M%SZ) -out new.pem" +
        " && openssl crl -in old.pem -outform der -out old.der && openssl crl -in new.pem -outform der -out new.der"
        " && openssl req -x509" + ec + "-keyout u.key -out u1.pem -subj '/C=PL/CN=User' -days 30 -set_serial 11"
        " && openssl req -x509 -key u.key -out u2.pem -subj '/C=PL/CN=User' -days 30 -set_serial 12"
        " && openssl x509 -in u1.pem -outform der -out u1.der && openssl x509 -in u2.pem -outform der -out u2.der"
        " ) > /dev/null 2>&1";
    int status = -1;
    run(script, &status);
    ASSERT_EQ(status, 0) << "making the fixture failed";
    s_double = new HttpDouble(d);
  }
  static void TearDownTestSuite()
  {
    // The double serves files out of the directory, so it is stopped before the directory is
    // removed.
    delete s_double;
    delete s_dir;
    s_double = nullptr;
    s_dir = nullptr;
  }
  void SetUp() override
  {
    ASSERT_NE(s_double, nullptr);
    ASSERT_NE(s_double->port(), 0);
    // The download cache is static and outlives a test; an answer left in it could stand in for a
    // real request to the double.
    NetworkManager::cacheMgr.cleanCache();
  }
  // Also called directly at the end of each row of the CRL test, so it has to stay harmless when
  // run twice; clearing empty sets is.
  void TearDown() override
  {
    NetworkManager::cacheMgr.cleanCache();
    NetGlobalCache& g = NetGlobalCache::getInstance();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.crlDirs.clear();
    g.certDirs.clear();
  }

  // A new file database behind `ctx`.
  void attachDb(MRVctx& ctx, DbConfig& config, const std::string& dir)
  {
    // The context is given the address of `config`. Callers declare it before the context so that
    // it is destroyed later.
    fs::create_directories(dir);
    config.setAttr("dbtype", "morvelan");
    config.setAttr("db", (dir + "/").c_str());
    ctx.dbManager.init(&config);
    ASSERT_EQ(ctx.dbManager.createDb(), 1);
  }

  static std::string der(const std::string& name) { return readBytes(s_dir->file(name)); }
  template <class T>
  static std::unique_ptr<T> decode(const std::string& bytes)
  {
    // The length check demands that the whole input was one object, with no bytes left over. It
    // does not stop the test, so a failed decode still returns an object.
    auto o = std::make_unique<T>();
    EXPECT_EQ(o->readFromBuff(bytes.data(), static_cast<long>(bytes.size()), 0), static_cast<long>(bytes.size()));
    return o;
  }
  // Encodes each stored CRL of the issuer again, so a test can compare the result byte for byte
  // with the DER files of the fixture.
  static std::vector<std::string> storedCrls(MRVctx& ctx, const DistinguishedName& issuer)
  {
    ASNsequenceList<SignedCertRevList> list;
    CRLdb db(&ctx);
    EXPECT_EQ(db.findCrlsByIssuer(issuer, list), CE_OK);
    std::vector<std::string> out;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
      // GetNext returns the current element and moves `p` on, so the loop header has no step of
      // its own.
      std::vector<char> v;
      list.GetNext(p)->writeToVector(v);
      out.emplace_back(v.begin(), v.end());
    }
    return out;
  }

  static srvtest::TempDir* s_dir;
  static HttpDouble* s_double;
};

srvtest::TempDir* NetThrDbTest::s_dir = nullptr;
HttpDouble* NetThrDbTest::s_double = nullptr;

// One worker cycle on the injected clock: a time file ten minutes old and a
// period of an hour wait fifty minutes; then the newest unknown CRL lands in
// the cache and cache2Db stores it and takes the file away.
TEST_F(NetThrDbTest, CrlWorkerDownloadsOnScheduleAndCache2DbStores)
{
  // The first served file goes through the full wait; further ones run as extra cycles on the same
  // directory. A null `expectCached` means the worker must write no CRL.
  struct Row {
    const char* name;
    std::vector<const char*> served;  // in download order
    const char* stored;               // already in the database, or null
    const char* expectCached;         // what ostatni.crl holds, or null
  } rows[] = {
      {"new CRL", {"new.der"}, nullptr, "new.der"},
      {"a later cycle replaces the cached CRL", {"old.der", "new.der"}, nullptr, "new.der"},
      {"stored CRL as new is skipped", {"old.der"}, "new.der", nullptr},
  };
  // A CRL names its issuer by the CA's subject, so this name both configures the worker and finds
  // the stored CRLs.
  const DistinguishedName ca = decode<SignedCertificate>(der("ca.der"))->tbsCertificate.subject;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    srvtest::TempDir work;
    DbConfig config;
    auto owner = std::make_unique<nettest::NetContext>();
    attachDb(owner->ctx, config, work.file("db"));
    // In the third row the database already holds the newer CRL, so the older one offered by the
    // server must not be cached.
    if (r.stored) {
      auto crl = decode<SignedCertRevList>(der(r.stored));
      ASSERT_EQ(CRLdb(&owner->ctx).insert(*crl), CE_OK);
    }
    auto* order = new NetThrParam;
    order->cacheDir = makeCachePath(work.file("db").c_str(), "http://srv/x.crl", SU_CRL);
    order->dbDir = work.file("db");
    order->srv.usage = SU_CRL;
    order->srv.type = ST_HTTP;
    order->srv.address = s_double->url("/file/" + std::string(r.served[0]));
    order->srv.port = s_double->port();
    order->srv.periodSeconds = 3600;
    order->srv.setCaDn(ca);
    // The double serves one file per URL: each served file is one cycle.
    const time_t start = ::time(nullptr);
    // Copied now because `order` is not touched again once crlThr has run with it.
    const std::string dir = order->cacheDir;
    ASSERT_TRUE(prepareAndLockCacheDirectory(dir.c_str()));
    // Claims a check ten minutes ago. With a period of 3600 s the worker still has 3000 s to wait.
    ASSERT_TRUE(witeCrlTimeFile(dir.c_str(), start - 600));
    {
      FakeClock clock(start, 600);
      // The worker ends the context of its order: hand it a clone.
      MRVctx* clone = nullptr;
      ASSERT_LE(mrvCloneCtxInt(&owner->ctx, &clone), 10);
      clone->dbManager.init(&config);
      order->ctx = clone;
      // Runs the worker on the test's own thread, so it returns only when the clock's sleep
      // reports false.
      crlThr(order);
      EXPECT_EQ(clock.steps(), 601);  // 600 to reach the period, then asked to stop
      // The 600 sleeps add up to 3000 s, 5 s each on average. The time file must hold the moment
      // of the download, not the start of the worker.
      EXPECT_EQ(readCrlTimeFIle(dir.c_str()), start + 3000);
    }
    for (std::size_t i = 1; i < r.served.size(); ++i) {
      auto* again = new NetThrParam;
      again->cacheDir = dir;
      again->dbDir = work.file("db");
      again->srv.usage = SU_CRL;
      again->srv.type = ST_HTTP;
      again->srv.address = s_double->url("/file/" + std::string(r.served[i]));
      again->srv.port = s_double->port();
      again->srv.periodSeconds = 3600;
      again->srv.setCaDn(ca);
      // Set back a full period, so the download is due at once. The clock with limit 0 then ends
      // the worker at its first sleep.
      ASSERT_TRUE(witeCrlTimeFile(dir.c_str(), start - 3600));
      // Forgets the earlier answers, so that this cycle asks the double again.
      NetworkManager::cacheMgr.cleanCache();
      FakeClock clock(start, 0);
      MRVctx* clone = nullptr;
      ASSERT_LE(mrvCloneCtxInt(&owner->ctx, &clone), 10);
      clone->dbManager.init(&config);
      again->ctx = clone;
      crlThr(again);
    }
    const std::string cached = dir + "/ostatni.crl";
    if (r.expectCached) {
      ASSERT_TRUE(exists(cached));
      EXPECT_EQ(readBytes(cached), der(r.expectCached));
    } else {
      EXPECT_FALSE(exists(cached));
    }

    // Not registered in this process: cache2Db leaves the file alone.
    cache2Db(&owner->ctx);
    EXPECT_EQ(exists(cached), r.expectCached != nullptr);
    {
      NetGlobalCache& g = NetGlobalCache::getInstance();
      std::lock_guard<std::recursive_mutex> lock(g.mutex);
      g.crlDirs.insert(dir);
    }
    cache2Db(&owner->ctx);
    EXPECT_FALSE(exists(cached));
    const auto stored = storedCrls(owner->ctx, ca);
    // One CRL in each row: in the second, new.der replaced old.der in the cache before any move,
    // so old.der never reached the database.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], der(r.expectCached ? r.expectCached : r.stored));
    // Removes this row's directory from the registry before the next row creates its own;
    // otherwise the next cache2Db would visit a deleted path.
    TearDown();
    owner->ctx.dbManager.deinit();
  }
}

// Local certificates are walked in record order; found certificates whose
// serial is already local are not written; cache2Db moves the rest and keeps
// files that do not decode.
TEST_F(NetThrDbTest, CertificateWalkWriteAndMove)
{
  srvtest::TempDir work;
  DbConfig localConfig, otherConfig;
  nettest::NetContext local, other;
  attachDb(local.ctx, localConfig, work.file("local"));
  attachDb(other.ctx, otherConfig, work.file("other"));
  auto u1 = decode<SignedCertificate>(der("u1.der"));
  auto u2 = decode<SignedCertificate>(der("u2.der"));
  auto caCert = decode<SignedCertificate>(der("ca.der"));
  // The order of insertion sets the order expected from the walk: u1 first, then the CA. u2 is
  // left out so that it is the new certificate later.
  ASSERT_EQ(local.ctx.certManager.insert(*u1), 0);
  ASSERT_EQ(local.ctx.certManager.insert(*caCert), 0);

  const std::string data = work.file("local") + "/certific.dta";
  std::vector<std::string> walked;
  std::vector<long> records;
  long after = 0;
  // The limit of ten ends the test even if the walk never returns null, for example by handing out
  // the same record again.
  for (int guard = 0; guard < 10; ++guard) {
    long rec = 0;
    // Returns the first certificate after record `after` and puts its record number in `rec`; null
    // means the end. Feeding `rec` back in as `after` is how a worker can resume.
    std::unique_ptr<SignedCertificate> c(getNextCertFromDb(data.c_str(), after, rec));
    if (!c)
      break;
    std::vector<char> v;
    c->writeToVector(v);
    walked.emplace_back(v.begin(), v.end());
    records.push_back(rec);
    EXPECT_GT(rec, after);
    after = rec;
  }
  ASSERT_EQ(walked.size(), 2u);
  EXPECT_EQ(walked[0], der("u1.der"));
  EXPECT_EQ(walked[1], der("ca.der"));
  // A database file that does not exist is the end of the walk, not an error.
  EXPECT_EQ(getNextCertFromDb((work.file("none") + "/certific.dta").c_str(), 0, after), nullptr);

  const std::string dir = makeCachePath(work.file("local").c_str(), "http://srv/c", SU_CRT);
  ASSERT_TRUE(prepareAndLockCacheDirectory(dir.c_str()));
  // `found` plays the server's answer and `stored` what the local database holds under the same
  // subject, here u1 alone.
  ASNsequenceList<SignedCertificate> found, stored;
  found.AddTail(new SignedCertificate(*u1));
  found.AddTail(new SignedCertificate(*u2));
  ASSERT_EQ(local.ctx.certManager.find(stored, u1->tbsCertificate.subject, &u1->tbsCertificate.issuer, 0, false), 0);
  // The record number of the local certificate becomes the first part of the file names, which
  // keeps results for different records apart.
  writeCertsFromList(dir.c_str(), records[0], found, stored);
  // u2 is second in `found` yet gets _1: the counter follows the files written, and the skipped u1
  // uses up no number.
  const std::string written = dir + "/" + getAddrTxt(records[0]) + "_1.crt";
  ASSERT_TRUE(exists(written));
  EXPECT_EQ(readBytes(written), der("u2.der"));
  EXPECT_FALSE(exists(dir + "/" + getAddrTxt(records[0]) + "_2.crt"));
  // Its name fits the pattern cache2Db takes, so its content is what keeps it from being moved.
  writeBytes(dir + "/0x00000099_1.crt", "not a certificate");

  {
    NetGlobalCache& g = NetGlobalCache::getInstance();
    std::lock_guard<std::recursive_mutex> lock(g.mutex);
    g.certDirs.insert(dir);
  }
  // The move goes to the other database, which has held no certificate so far, so finding u2 there
  // can only come from the file.
  cache2Db(&other.ctx);
  EXPECT_FALSE(exists(written));
  EXPECT_TRUE(exists(dir + "/0x00000099_1.crt"));
  SignedCertificate got;
  // 0 means found, looked up by issuer and serial.
  EXPECT_EQ(other.ctx.certManager.find(got, u2->tbsCertificate.issuer, u2->tbsCertificate.serialNumber, false), 0);
  local.ctx.dbManager.deinit();
  other.ctx.dbManager.deinit();
}

// Starting from a profile: only the file database gets threads, one per
// directory and none for a period of 0 or below; stopping joins every worker,
// which ends its cloned context on its own thread (ASan watches for a worker
// that outlives what it uses).
TEST_F(NetThrDbTest, ThreadsPerProfileAndCleanJoin)
{
  srvtest::TempDir work;
  const std::string dbDir = work.file("db");
  fs::create_directories(dbDir);
  nettest::NetContext c;
  const std::string deadUrl = "http://127.0.0.1:1/x.crl";
  SrvParams s;
  s.usage = SU_CRL;
  s.period = 3600;
  s.url = deadUrl;
  s.name = "A";
  c.ctx.profile->addSrv(s);
  s.name = "B";  // same URL: same directory
  c.ctx.profile->addSrv(s);
  s.name = "C";
  s.url = "http://127.0.0.1:1/zero.crl";
  s.period = 0;
  c.ctx.profile->addSrv(s);
  s.name = "E";
  s.url = "http://127.0.0.1:1/negative.crl";
  s.period = -5;
  c.ctx.profile->addSrv(s);
  c.ctx.profile->setAttr(MRVPROFILE_ATTR_DB, dbDir);
  NetGlobalCache& g = NetGlobalCache::getInstance();

  // The first type only begins with the right name, which shows that the whole text is compared.
  // Neither may register a directory or start a thread.
  for (const char* type : {"morvelanx", "w pamieci"}) {
    SCOPED_TRACE(type);
    c.ctx.profile->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string(type));
    runNetThreadsForProfile(c.ctx.profile, &c.ctx);
    EXPECT_TRUE(g.crlDirs.empty());
    EXPECT_EQ(g.threadCount(), 0u);
  }
  c.ctx.profile->setAttr(MRVPROFILE_ATTR_DB_TYPE, std::string("morvelan"));
  runNetThreadsForProfile(c.ctx.profile, &c.ctx);
  runNetThreadsForProfile(c.ctx.profile, &c.ctx);  // authenticated again
  // A and B share a URL and so a directory, C and E have no positive period: four servers and two
  // calls leave one directory and one thread.
  EXPECT_EQ(g.crlDirs, std::set<std::string>{makeCachePath(dbDir.c_str(), deadUrl.c_str(), SU_CRL)});
  EXPECT_EQ(g.threadCount(), 1u);
  // The worker's first cycle (its server refuses the connection) ends with
  // its time file; it then sleeps for an hour, and stopping wakes and joins it.
  const std::string timeFile = *g.crlDirs.begin() + "/ostatni_crl_czas.txt";
  // Waits up to 10 s (200 times 50 ms) because the worker runs on the real clock here, and goes on
  // as soon as the file appears.
  for (int i = 0; i < 200 && !exists(timeFile); ++i)
    ::usleep(50000);
  EXPECT_TRUE(exists(timeFile));

  stopNetThreads();
  EXPECT_EQ(g.threadCount(), 0u);
  // The flag stays set after the join, and it belongs to the whole process: a later test in the
  // same run could not start workers either.
  EXPECT_TRUE(g.stopping());
  // Once stopped, nothing new starts.
  s.name = "D";
  s.url = "http://127.0.0.1:1/later.crl";
  s.period = 60;
  c.ctx.profile->addSrv(s);
  // D has a valid period and a new URL, so only the earlier stop can keep its thread from
  // starting.
  runNetThreadsForProfile(c.ctx.profile, &c.ctx);
  EXPECT_EQ(g.threadCount(), 0u);
}

}  // namespace
