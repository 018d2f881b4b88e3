// One file database under a writer that stores certificates, CRLs and import numbers in
// turn and is ended at every durable step of every store: afterwards the database is
// complete, each certificate is found by all its keys or by none, every indexed CRL
// decodes, "imports.dat" reads, and the next writes succeed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "FileSemaphore.h"
#include "crl.h"
#include "src/src/certstore/crldb.h"
#include "db_crt_mrv.h"
#include "db_srv_mrv.h"
#include "dbconfig.h"
#include "src/api/core/mrvctx.h"
#include "src/db/tests/crl_make.h"
#include "src/db/tests/db_crt_testkit.h"
#include "suite_cli.h"

namespace {

using Blob = std::vector<char>;

constexpr int kRounds = 4;
const char kServer[] = "imports.example.pl";

struct Database {
  explicit Database(const std::string& dir)
  {
    config.setAttr("dbtype", "morvelan");
    config.setAttr("db", dir.c_str());
    ctx.dbManager.init(&config);
  }
  ~Database() { ctx.dbManager.deinit(); }

  DbConfig config;
  MRVctx ctx;
};

CommonError insertCrl(MRVctx& ctx, const Blob& der)
{
  SignedCertRevList crl;
  if (crl.readFromVector(der, 0) != static_cast<long>(der.size()))
    return CE_DB;
  return CRLdb(&ctx).insert(crl);
}

// Round i: certificate i, the CRL of series i % 2 issued in month i + 1, import number i.
bool writeRound(MRVctx& ctx, const std::vector<Blob>& crls, int i)
{
  const TestCert c = makeTestCert(static_cast<unsigned>(i));
  if (ctx.dbManager.insertCert(c.ser, c.sbj, c.crtHash, c.keyId, c.email, c.der, c.fields, c.ca) != 1)
    return false;
  if (insertCrl(ctx, crls[static_cast<size_t>(i)]) != CE_OK)
    return false;
  return ctx.dbManager.setLastImportNr(SU_CRT, kServer, i) == 1;
}

// Runs every round in a child that the crash hook ends at its `step`-th durable step:
// 99 when it was ended there, 0 when it got through all rounds, else a failure.
int runWriter(const std::string& dir, const std::vector<Blob>& crls, int step)
{
  const pid_t pid = fork();
  if (pid == 0) {
    ::setenv("MRV_DB_CRASH_AT", ("any:" + std::to_string(step)).c_str(), 1);
    Database db(dir);
    for (int i = 0; i < kRounds; ++i)
      if (!writeRound(db.ctx, crls, i))
        _exit(3);
    _exit(0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

void expectConsistent(const std::string& dir, const std::vector<Blob>& crls)
{
  Database db(dir);
  EXPECT_EQ(db.ctx.dbManager.isDbCreated(), 0);

  {
    FileSemaphore sem(dir + "db.lck");
    DbCrtMrv store(dir.c_str(), &sem);
    for (int i = 0; i <= kRounds; ++i) {
      const TestCert c = makeTestCert(static_cast<unsigned>(i));
      const int found = foundByKeys(store, c);
      EXPECT_TRUE(found == 0 || found == keyCount(c)) << "certificate " << i << " by " << found << " keys";
    }
  }

  ASNsequenceList<SignedCertRevList> all;
  EXPECT_EQ(CRLdb(&db.ctx).getAllCRLs(all), CE_OK);
  EXPECT_LE(all.GetCount(), 2);

  {
    FileSemaphore sem(dir + "db.lck");
    DbSrvMrv imports(dir.c_str(), &sem);
    EXPECT_NO_THROW(imports.readCfg());
    int number = -1;
    if (db.ctx.dbManager.getLastImportNr(SU_CRT, kServer, number) == 1) {
      EXPECT_GE(number, 0);
      EXPECT_LT(number, kRounds);
    }
  }

  // The database takes the next round whole. A CRL write that was cut between the CRL
  // file and its companion is found damaged by the next CRL insert, which restores the
  // backups and reports the failure; the insert after it goes through.
  if (!writeRound(db.ctx, crls, kRounds)) {
    EXPECT_TRUE(writeRound(db.ctx, crls, kRounds));
  }
  const TestCert next = makeTestCert(kRounds);
  FileSemaphore sem(dir + "db.lck");
  DbCrtMrv store(dir.c_str(), &sem);
  EXPECT_EQ(foundByKeys(store, next), keyCount(next));
}

}  // namespace

TEST(DbWholeCrash, WriterEndedAtEveryDurableStepLeavesAConsistentDatabase)
{
  suitetest::ScratchDir scratch;
  std::vector<crlmake::CrlSpec> recipes(kRounds + 1);
  for (int i = 0; i <= kRounds; ++i) {
    recipes[static_cast<size_t>(i)].cn = "Crash CA " + std::to_string(i % 2);
    recipes[static_cast<size_t>(i)].thisUpdate = "20250" + std::to_string(i + 1) + "01000000";
    recipes[static_cast<size_t>(i)].nextUpdate = "20260101000000";
    recipes[static_cast<size_t>(i)].entries = i;
    recipes[static_cast<size_t>(i)].number = i + 1;
  }
  const std::vector<Blob> crls = crlmake::makeCrls(scratch, recipes);

  int completedAt = 0;
  for (int step = 1; step < 400 && completedAt == 0; ++step) {
    SCOPED_TRACE("ended at durable step " + std::to_string(step));
    const std::string dir = scratch.file("db" + std::to_string(step)) + "/";
    std::filesystem::create_directories(dir);
    {
      Database db(dir);
      ASSERT_EQ(db.ctx.dbManager.createDb(), 1);
    }
    const int code = runWriter(dir, crls, step);
    ASSERT_TRUE(code == 99 || code == 0) << "writer ended with " << code;
    if (code == 0)
      completedAt = step;
    expectConsistent(dir, crls);
    std::filesystem::remove_all(dir);
  }
  // Every store took part: the writer needs several steps a round before it gets through.
  EXPECT_GT(completedAt, 3 * kRounds);
}
