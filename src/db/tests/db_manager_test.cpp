// The database manager: result codes of every forwarded operation, the state of
// the database with a fresh connection each time, creating and copying, failures
// that keep or drop the connection, configurations that give no connection, and
// a manager bound to a context whose configuration is looked up at every
// operation.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "db_mrv.h"
#include "db_testdir.h"
#include "dbconfig.h"
#include "dbmanager.h"
#include <map>

namespace {

namespace fs = std::filesystem;

// Keeps the texts the manager drops.
class RecordingManager : public DbManager {
public:
  // A null text is stored as an empty string, because building a std::string from a null pointer
  // is undefined.
  void outputDebugString(const char* text) override { texts.emplace_back(text ? text : ""); }
  // Gives "" when nothing was recorded, so a test that expects a non-empty last() also proves that
  // a text arrived.
  std::string last() const { return texts.empty() ? "" : texts.back(); }
  std::vector<std::string> texts;
};

// One certificate identity serves all the tests. Each key has its own fill byte, so a lookup by
// the wrong kind of key cannot match by accident.
const std::vector<char> kSerial(20, '\x21');
const std::vector<char> kSbj(20, '\x22');
const std::vector<char> kCrtHash(20, '\x23');
const std::vector<char> kKeyId(20, '\x24');
const std::vector<char> kDer = {0x30, 0x03, 0x02, 0x01, 0x05};

// The certificate has no subject fields and is not a CA, so the tests here find it again by
// kSerial.
int insertWithEmail(DbManager& m, const std::string& email, const std::vector<char>& serial = kSerial)
{
  return m.insertCert(serial, kSbj, kCrtHash, kKeyId, email, kDer, {}, false);
}

// Every forwarded operation, with what it answers when the store does nothing.
struct Op {
  const char* name;
  // Results are brought to int so that operations with different return types fit in one table;
  // getNetCertTime is cast for this.
  std::function<int(DbManager&)> run;
  int onEmptyStore;
};

std::vector<Op> allOperations()
{
  // Static, because the lambdas capture nothing and run after this function has returned. The
  // containers are shared by all runs of the table and are not cleared here, so callers should
  // judge an operation by its result code, not by what has gathered in them.
  static std::list<CrtItem> items;
  static std::vector<char> bytes;
  static std::list<std::vector<char>> crls;
  return {
      {"findCertsBySerNumHash", [](DbManager& m) { return m.findCertsBySerNumHash(items, kSerial); }, 1},
      {"findCertsByKeyIdHash", [](DbManager& m) { return m.findCertsByKeyIdHash(items, kKeyId); }, 1},
      {"findCertsByCrtHash", [](DbManager& m) { return m.findCertsByCrtHash(items, kCrtHash); }, 1},
      {"findCertsBySbjDnHash", [](DbManager& m) { return m.findCertsBySbjDnHash(items, kSbj); }, 1},
      {"findCertsBySbjDnFld", [](DbManager& m) { return m.findCertsBySbjDnFld(items, 'C', "PL"); }, 1},
      {"findCaCerts", [](DbManager& m) { return m.findCaCerts(items); }, 1},
      {"insertCert", [](DbManager& m) { return insertWithEmail(m, "a@b.pl"); }, 1},
      {"deleteCert", [](DbManager& m) { return m.deleteCert(); }, 1},
      {"setCrtId", [](DbManager& m) { return m.setCrtId(3); }, 1},
      {"get", [](DbManager& m) { return m.get(bytes); }, 1},
      {"top", [](DbManager& m) { return m.top(); }, -1},
      {"next", [](DbManager& m) { return m.next(); }, -1},
      {"prev", [](DbManager& m) { return m.prev(); }, -1},
      {"getCrtId", [](DbManager& m) { int32_t id = 0; return m.getCrtId(id); }, 1},
      {"getNetCertTime", [](DbManager& m) { return static_cast<int>(m.getNetCertTime("srv")); }, 0},
      {"getAllCrls", [](DbManager& m) { return m.getAllCrls(crls); }, 1},
      {"insertCrl", [](DbManager& m) { return m.insertCrl(bytes, bytes, 1, -1); }, 1},
      {"getCrlIndex", [](DbManager& m) { CrlDbLock lock; return m.getCrlIndex(bytes, lock); }, 1},
      {"getCrlByFileNum", [](DbManager& m) { return m.getCrlByFileNum(1, bytes); }, 1},
      {"delSrv", [](DbManager& m) { return m.delSrv(SU_CRT, "srv"); }, 1},
      {"getLastImportNr", [](DbManager& m) { int n = 0; return m.getLastImportNr(SU_CRT, "srv", n); }, 1},
      {"setLastImportNr", [](DbManager& m) { return m.setLastImportNr(SU_CRT, "srv", 4); }, 1},
      {"openIfNeeded", [](DbManager& m) { return m.openIfNeeded(); }, 1},
      {"createDb", [](DbManager& m) { return m.createDb(); }, 1},
      {"copyDb", [](DbManager& m) { return m.copyDb("/nonexistent"); }, 1},
      {"isDbCreated", [](DbManager& m) { return m.isDbCreated(); }, 0},
  };
}

TEST(DbManager, EmptyDatabaseAnswersSuccessAndFindsNothing)
{
  DbConfig cfg;
  cfg.setAttr("dbtype", "brak");
  DbManager manager;
  manager.init(&cfg);
  // Cursor moves answer -1 here: the operation worked but there is no certificate to stand on.
  // That differs from 0, which the same calls give when there is no connection.
  for (const Op& op : allOperations())
    EXPECT_EQ(op.run(manager), op.onEmptyStore) << op.name;

  std::list<CrtItem> found;
  ASSERT_EQ(manager.findCertsBySerNumHash(found, kSerial), 1);
  EXPECT_TRUE(found.empty());
  ASSERT_EQ(manager.findCaCerts(found), 1);
  EXPECT_TRUE(found.empty());
  // Preset to a value other than 0, so the check below shows that the call succeeded and still
  // left the output alone.
  int n = 8;
  ASSERT_EQ(manager.getLastImportNr(SU_CRT, "srv", n), 1);
  EXPECT_EQ(n, 8);
}

TEST(DbManager, NoConnectionMeansFailureEverywhere)
{
  struct Setup {
    const char* name;
    std::function<void(DbConfig&, RecordingManager&)> prepare;
    const char* text;  // what the manager was told, null: nothing
  };
  // Four ways to end up without a connection. The first two have a configuration that lacks
  // something and must report what; the last two have no configuration at all and must stay
  // silent.
  const Setup setups[] = {
      {"UnknownType",
       [](DbConfig& cfg, RecordingManager& m) {
         // The rejected value leaves the configuration without any type, which is why the text
         // below complains of a missing dbtype and not of a bad one.
         EXPECT_THROW(cfg.setAttr("dbtype", "sql"), EnDb_Exception);
         m.init(&cfg);
       },
       "Brak parametru konfiguracyjnego: dbtype"},
      {"FileWithoutDirectory", [](DbConfig& cfg, RecordingManager& m) { m.init(&cfg); },
       "Brak parametru konfiguracyjnego: db"},
      {"Unbound", [](DbConfig&, RecordingManager&) {}, nullptr},
      {"AfterDeinit",
       [](DbConfig& cfg, RecordingManager& m) {
         cfg.setAttr("dbtype", "brak");
         m.init(&cfg);
         // Proves that the manager was connected, so the failures that follow come from deinit and
         // not from the setup.
         EXPECT_EQ(m.openIfNeeded(), 1);
         m.deinit();
       },
       nullptr},
  };
  for (const Setup& s : setups) {
    SCOPED_TRACE(s.name);
    DbConfig cfg;
    RecordingManager m;
    s.prepare(cfg, m);
    for (const Op& op : allOperations()) {
      // Cleared before each operation, so that a text found afterwards was reported by this
      // operation and not left by an earlier one.
      m.texts.clear();
      // isDbCreated answers with a state in which 0 means that the database is there, so it needs
      // another value for failure; for the other operations 0 is the failure.
      const int expected = std::string(op.name) == "isDbCreated" ? 2 : 0;
      EXPECT_EQ(op.run(m), expected) << op.name;
      if (s.text)
        EXPECT_EQ(m.last(), s.text) << op.name;
      else
        EXPECT_TRUE(m.texts.empty()) << op.name;
    }
    // Not in the table of operations, as no result is checked; without a connection it only has to
    // return without throwing.
    m.setNetCertTime("srv");
  }
}

// A file database in a directory that does not exist yet: the fixture only names it in the
// configuration, and each test creates or copies the database itself. The manager is given the
// address of m_cfg, so a test can point it elsewhere by changing the attribute, without another
// init.
class FileDbManager : public ::testing::Test {
protected:
  FileDbManager() : m_dir(m_tmp.path() + "/db")
  {
    m_cfg.setAttr("db", m_dir.c_str());
    m_mgr.init(&m_cfg);
  }
  // Reads through a configuration and manager of its own, so it shows what is really stored under
  // `dir`, whatever m_mgr is connected to. It uses EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  std::list<CrtItem> findInDir(const std::string& dir)
  {
    DbConfig cfg;
    cfg.setAttr("db", dir.c_str());
    DbManager m;
    m.init(&cfg);
    std::list<CrtItem> found;
    EXPECT_EQ(m.findCertsBySerNumHash(found, kSerial), 1);
    return found;
  }

  // The order matters: m_dir is built from m_tmp, and destruction runs backwards, so the manager
  // goes before the configuration it points to and before the directory that holds its files.
  DbTempDir m_tmp;
  std::string m_dir;
  DbConfig m_cfg;
  RecordingManager m_mgr;
};

TEST_F(FileDbManager, CreateMakesTheMissingDatabase)
{
  // The state is 47 while the directory is missing and 0 once the database is made.
  EXPECT_EQ(m_mgr.isDbCreated(), 47);
  EXPECT_EQ(m_mgr.createDb(), 1);
  EXPECT_EQ(m_mgr.isDbCreated(), 0);
  // Creating over it fails; the text goes to the debug output.
  EXPECT_EQ(m_mgr.createDb(), 0);
  EXPECT_FALSE(m_mgr.last().empty());
  EXPECT_EQ(m_mgr.isDbCreated(), 0);
}

TEST_F(FileDbManager, EveryStateCheckConnectsAnew)
{
  ASSERT_EQ(m_mgr.createDb(), 1);
  EXPECT_EQ(m_mgr.isDbCreated(), 0);
  // The state follows the configuration from check to check: 0 for m_dir, 47 for a directory that
  // is not there, 0 again for m_dir. A kept connection would have gone on answering 0.
  m_cfg.setAttr("db", (m_tmp.path() + "/elsewhere").c_str());
  EXPECT_EQ(m_mgr.isDbCreated(), 47);
  m_cfg.setAttr("db", m_dir.c_str());
  EXPECT_EQ(m_mgr.isDbCreated(), 0);
  // A database that lacks one of its files is told apart from a missing one: 2, not 47.
  fs::remove(m_dir + "/imports.dat");
  EXPECT_EQ(m_mgr.isDbCreated(), 2);
}

TEST_F(FileDbManager, StoreFailureKeepsTheConnection)
{
  ASSERT_EQ(m_mgr.createDb(), 1);
  EXPECT_EQ(m_mgr.openIfNeeded(), 1);
  // From now on the configuration names another directory; the connection
  // made above stays in use as long as no state check or create drops it.
  const std::string other = m_tmp.path() + "/other";
  m_cfg.setAttr("db", other.c_str());

  // One character over the accepted length: 129 fails and stores nothing, while 128 below succeeds
  // over the same connection.
  EXPECT_EQ(insertWithEmail(m_mgr, std::string(129, 'e')), 0);
  EXPECT_FALSE(m_mgr.last().empty());
  EXPECT_TRUE(findInDir(m_dir).empty());

  EXPECT_EQ(insertWithEmail(m_mgr, std::string(128, 'e')), 1);
  EXPECT_EQ(m_mgr.setLastImportNr(SU_CRT, "Ldap", 12), 1);
  // The certificate is in the old directory and the new one was never made, so the failed insert
  // did not cause a reconnect with the changed configuration.
  EXPECT_EQ(findInDir(m_dir).size(), 1u);
  EXPECT_FALSE(fs::exists(other));
  int n = 0;
  // Stored as "Ldap" and read as "ldap": server names match regardless of case.
  EXPECT_EQ(m_mgr.getLastImportNr(SU_CRT, "ldap", n), 1);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(m_mgr.getLastImportNr(SU_CRT, "missing", n), 0);
  EXPECT_EQ(m_mgr.last(), "Serwer nie znaleziony: missing");
  EXPECT_EQ(m_mgr.setLastImportNr(SU_CRL, "ldap", 1), 0);
  EXPECT_EQ(m_mgr.last(), "Zmiana numeru importu dozwolona jest tylko dla serwera certyfikatów");
}

TEST_F(FileDbManager, CopyAnswersCopiedStoppedOrFailed)
{
  const std::string source = m_tmp.path() + "/source";
  {
    // The inner scope destroys this object before the manager copies from the directory.
    DbMrv db;
    db.connect(source.c_str());
    db.create();
  }
  EXPECT_EQ(m_mgr.copyDb(source.c_str()), 1);
  EXPECT_EQ(m_mgr.isDbCreated(), 0);

  // With a file missing from the source the copy stops with 3, and what it leaves in the target is
  // an incomplete database, state 2.
  fs::remove(source + "/imports.dat");
  m_cfg.setAttr("db", (m_tmp.path() + "/partial").c_str());
  EXPECT_EQ(m_mgr.copyDb(source.c_str()), 3);
  EXPECT_EQ(m_mgr.isDbCreated(), 2);

  // A plain file in the place of a parent directory makes the target impossible to create,
  // whatever rights the test runs with.
  std::ofstream(m_tmp.file("plain")) << "x";
  m_cfg.setAttr("db", (m_tmp.file("plain") + "/db").c_str());
  EXPECT_EQ(m_mgr.copyDb(source.c_str()), 0);
  EXPECT_EQ(m_mgr.last(), "DbMrv::copyDb");
  EXPECT_EQ(m_mgr.createDb(), 0);
  EXPECT_EQ(m_mgr.last(), "DbMrv::create. Blad tworzenia katalogu baz danych");
}

TEST(DbManager, MemoryDatabaseOfAProfile)
{
  DbConfig cfg;
  cfg.setAttr("dbtype", "w pamieci");
  // Memory databases are shared by name within the process, so each test uses names of its own to
  // keep its counts apart.
  cfg.setAttr("dbname", "ManagerTest");
  DbManager a;
  a.init(&cfg);
  // No createDb is needed before a memory database can be used.
  EXPECT_EQ(a.isDbCreated(), 0);
  EXPECT_EQ(insertWithEmail(a, "x@y.pl"), 1);
  EXPECT_EQ(a.setLastImportNr(SU_CRT, "srv", 3), 1);

  DbManager b;
  b.init(&cfg);
  std::list<CrtItem> found;
  // The second manager sees what the first one stored, because both configurations name the same
  // database.
  EXPECT_EQ(b.findCertsBySerNumHash(found, kSerial), 1);
  EXPECT_EQ(found.size(), 1u);
  int n = 0;
  EXPECT_EQ(b.getLastImportNr(SU_CRT, "SRV", n), 1);
  EXPECT_EQ(n, 3);
  std::vector<char> index;
  CrlDbLock lock;
  EXPECT_EQ(b.getCrlIndex(index, lock), 1);
  // A database without CRLs still gives an encoded index, not an empty buffer.
  EXPECT_EQ(index, kEmptyCrlIndexDer);
}

// Contexts are opaque here: the resolver maps a context to the configuration
// its profile has now. The fixture puts the registered resolver back.
class ContextDbManager : public ::testing::Test {
protected:
  ContextDbManager() : m_saved(DbManager::getContextConfigResolver())
  {
    DbManager::setContextConfigResolver(&resolve);
    configs().clear();
  }
  ~ContextDbManager() override
  {
    DbManager::setContextConfigResolver(m_saved);
    // The map outlives the test, while the configurations it points to were locals of the test
    // body and are already gone.
    configs().clear();
  }

  // Static, because resolve is a static function and has no fixture object to reach.
  static std::map<MRVctx*, DbConfig*>& configs()
  {
    static std::map<MRVctx*, DbConfig*> m;
    return m;
  }
  static DbConfig* resolve(MRVctx* ctx)
  {
    ++calls;
    auto it = configs().find(ctx);
    // Looked up with find, so an unknown context gives null and leaves no entry behind.
    return it == configs().end() ? nullptr : it->second;
  }
  static DbConfig memoryDb(const char* name)
  {
    DbConfig cfg;
    cfg.setAttr("dbtype", "w pamieci");
    cfg.setAttr("dbname", name);
    return cfg;
  }
  static std::size_t found(DbManager& m)
  {
    std::list<CrtItem> out;
    EXPECT_EQ(m.findCertsBySerNumHash(out, kSerial), 1);
    return out.size();
  }

  // Counts every lookup, also those that find nothing. It is not reset between tests, so a test
  // sets it to 0 before it measures.
  static inline int calls = 0;
  int m_token = 0;
  // The address of an int serves as a unique key. It must never be dereferenced as a context.
  MRVctx* m_ctx = reinterpret_cast<MRVctx*>(&m_token);
  DbManager::ContextConfigResolver m_saved;
};

TEST_F(ContextDbManager, FollowsTheDatabaseTheContextNamesNow)
{
  DbConfig a = memoryDb("CtxManagerA");
  DbConfig b = memoryDb("CtxManagerB");
  DbManager m;
  // The context has no configuration yet; that is enough, since the lookup happens at the
  // operation and not at init.
  m.init(m_ctx);
  configs()[m_ctx] = &a;
  ASSERT_EQ(insertWithEmail(m, "a@ctx.pl"), 1);
  EXPECT_EQ(found(m), 1u);

  // Another profile with another database: the next operation uses it.
  configs()[m_ctx] = &b;
  EXPECT_EQ(found(m), 0u);
  ASSERT_EQ(m.setLastImportNr(SU_CRT, "srv", 7), 1);

  // The same profile's database renamed in place.
  a.setAttr("dbname", "CtxManagerB");
  configs()[m_ctx] = &a;
  int n = 0;
  EXPECT_EQ(m.getLastImportNr(SU_CRT, "srv", n), 1);
  EXPECT_EQ(n, 7);
  a.setAttr("dbname", "CtxManagerA");
  // Back under its first name, the database still holds the certificate inserted at the start.
  EXPECT_EQ(found(m), 1u);

  // A profile without a database type, or no profile: no connection.
  DbConfig untyped;
  EXPECT_THROW(untyped.setAttr("dbtype", "sql"), EnDb_Exception);
  configs()[m_ctx] = &untyped;
  std::list<CrtItem> out;
  EXPECT_EQ(m.findCertsBySerNumHash(out, kSerial), 0);
  configs()[m_ctx] = &b;
  // Connects again first, so the failure after the erase shows that an open connection is not used
  // once the context has no profile.
  EXPECT_EQ(m.openIfNeeded(), 1);
  configs().erase(m_ctx);
  EXPECT_EQ(m.openIfNeeded(), 0);
}

TEST_F(ContextDbManager, LooksTheConfigurationUpAtEveryOperation)
{
  DbConfig none;
  none.setAttr("dbtype", "brak");
  configs()[m_ctx] = &none;
  DbManager m;
  m.init(m_ctx);
  calls = 0;
  EXPECT_EQ(m.top(), -1);
  EXPECT_EQ(m.top(), -1);
  EXPECT_EQ(m.isDbCreated(), 0);
  // One lookup for each of the three operations, the repeated top() included.
  EXPECT_EQ(calls, 3);

  // A configuration given afterwards replaces the context, and back.
  DbConfig other = memoryDb("CtxManagerOther");
  m.init(&other);
  calls = 0;
  EXPECT_EQ(insertWithEmail(m, "o@ctx.pl"), 1);
  EXPECT_EQ(calls, 0);
  m.init(m_ctx);
  EXPECT_EQ(m.top(), -1);  // the context's empty database, not the memory one
  EXPECT_EQ(calls, 1);
}

// A clone's manager reaches its source's database: through the clone's own
// context when the source follows its context, else through its own copy of the
// source's configuration, which outlives the source's.
TEST_F(ContextDbManager, CloneReachesTheDatabaseOfItsSource)
{
  int cloneToken = 0;
  MRVctx* cloneCtx = reinterpret_cast<MRVctx*>(&cloneToken);
  // Declared outside the block so that it outlives both the source manager and the configuration
  // given to it.
  DbManager clone;
  {
    DbConfig given = memoryDb("CloneManagerGiven");
    DbManager source;
    source.init(&given);
    ASSERT_EQ(insertWithEmail(source, "given@clone.pl"), 1);
    clone.initForClone(source, cloneCtx);
  }
  calls = 0;
  EXPECT_EQ(found(clone), 1u);
  // No profile is registered for cloneCtx at this point, so a lookup through it could not have
  // found the certificate either.
  EXPECT_EQ(calls, 0);  // not through the clone's context

  DbConfig followed = memoryDb("CloneManagerFollowed");
  // A separate configuration with the same database name: the clone finds the source's certificate
  // through the name, not through a shared object.
  DbConfig cloneProfile = memoryDb("CloneManagerFollowed");
  configs()[m_ctx] = &followed;
  configs()[cloneCtx] = &cloneProfile;
  DbManager source;
  source.init(m_ctx);
  ASSERT_EQ(insertWithEmail(source, "followed@clone.pl"), 1);
  // The same manager is set up a second time, which replaces the configuration copied above with
  // the clone's context.
  clone.initForClone(source, cloneCtx);
  EXPECT_EQ(found(clone), 1u);
  // The clone follows its own context from now on, not the source's.
  cloneProfile.setAttr("dbname", "CloneManagerElsewhere");
  EXPECT_EQ(found(clone), 0u);
  EXPECT_EQ(found(source), 1u);
}

TEST_F(ContextDbManager, WithoutResolverNothingConnects)
{
  DbConfig none;
  none.setAttr("dbtype", "brak");
  // The context has a configuration that would connect, so the missing resolver alone accounts for
  // the failures.
  configs()[m_ctx] = &none;
  DbManager::setContextConfigResolver(nullptr);
  DbManager m;
  m.init(m_ctx);
  for (const Op& op : allOperations()) {
    const int expected = std::string(op.name) == "isDbCreated" ? 2 : 0;
    EXPECT_EQ(op.run(m), expected) << op.name;
  }
}

}  // namespace
