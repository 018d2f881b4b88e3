// No worker outlives its end: a window's step on a worker that its window
// abandoned while the step waits in a call to a stalled service (the seal
// service's connection test on the engine's session, which libcrypto's
// per-thread random generators have been made on) is stopped and joined by
// the engine's end, and by the application's end in a process where the
// engine outlives the application object (as in the signer's main). After
// the application's end no thread the process made is left, and the leak
// check at the process's exit, with no suppressions, reports nothing.
#include <gtest/gtest.h>

#include <openssl/rand.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "actions/MVWorkerAction.h"
#include "engine/MVWorkerThreads.h"
#include "engine/MrvGuiCtx.h"
#include "src/api/core/mrvctx.h"
#include "src/api/seals/sealapi.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/tsl/tslmanager.h"
#include "stalled_server.h"

namespace {

// The core's code of a call cancelled while it waited.
constexpr int kCancelledCall = 165;

bool threadExists(long tid) { return QDir(QStringLiteral("/proc/self/task/%1").arg(tid)).exists(); }

QStringList threads() { return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

// A core context with the seal service at `url` and its password, whose
// calls wait far longer than any end does.
class StalledSealCtx {
public:
  explicit StalledSealCtx(const std::string& url)
  {
    TSLManager::getInstance()->getProxy(tslAddress_, tslPort_, tslUser_, tslPassword_);
    ctx->cfgManager.init(ctx.get());
    MrvProfile* p = createProfileOfType(MRVPROFILE_TYPE_MEMORY);
    p->setAttr(MRVPROFILE_ATTR_NAME, std::string("WORKER_END_TEST"));
    EXPECT_EQ(0, ctx->cfgManager.setup(p, false));
    ctx->cfgManager.setIntOpt(17, 120, true);
    ctx->cfgManager.getProfile()->setVardoConfiguration(url.c_str(), "seal-7", "sealer");
    const std::string password = "secret";
    ctx->setPIN(64, password.data(), password.size());
  }
  ~StalledSealCtx()
  {
    TSLManager::getInstance()->setProxy(tslAddress_.c_str(), tslPort_, tslUser_.c_str(), tslPassword_.c_str());
  }
  StalledSealCtx(const StalledSealCtx&) = delete;
  StalledSealCtx& operator=(const StalledSealCtx&) = delete;

  std::unique_ptr<MRVctx> ctx = std::make_unique<MRVctx>();

private:
  std::string tslAddress_, tslUser_, tslPassword_;
  int tslPort_ = 0;
};

// What the step reports: the thread it ran on and its call's code.
struct StepSeen {
  std::atomic<long> tid{0};
  std::atomic<int> rc{-1};
};

// Starts the step on a worker and abandons it once its call waits at the
// stalled server: the action goes as its window would.
void startAndAbandon(MRVctx* ctx, const guitest::StalledServer& stalled, const std::shared_ptr<StepSeen>& seen)
{
  auto action = std::make_unique<MVWorkerAction>([ctx, seen](const std::atomic<bool>&) {
    seen->tid.store(static_cast<long>(::syscall(SYS_gettid)));
    // The thread's own random generators, which its exit handler frees.
    unsigned char bytes[16];
    (void)RAND_bytes(bytes, sizeof bytes);
    seen->rc.store(mrvTestVardoConnection(ctx, false));
  });
  action->start();
  ASSERT_TRUE(stalled.waitForClient(20000)) << "the step never reached the service";
  action.reset();
  EXPECT_EQ(-1, seen->rc.load()) << "the step ended before its end";
}

// The engine's end: the step's call is cancelled through the engine's
// session and the engine waits for the step before it is gone.
TEST(WorkerEnd, TheEnginesEndStopsAndWaitsForAnAbandonedStepInAStalledCall)
{
  guitest::StalledServer stalled;
  ASSERT_GT(stalled.port(), 0);
  StalledSealCtx core(stalled.url("/seal"));
  auto seen = std::make_shared<StepSeen>();
  auto engine = std::make_unique<MrvGuiCtx>();
  engine->ctx = core.ctx.get();
  ASSERT_NO_FATAL_FAILURE(startAndAbandon(core.ctx.get(), stalled, seen));
  // The session is the test's: the engine's end only cancels its calls.
  engine.reset();
  EXPECT_EQ(kCancelledCall, seen->rc.load()) << "the engine ended before the step";
  EXPECT_EQ(0, mvworkers::runningJobs());
  // A step still running ends with its server, before its context goes.
  stalled.stop();
  EXPECT_TRUE(mvworkers::endJobs(60000));
}

// The child's half of the application's end: the engine first, the
// application object inside its life, as main() builds them. Reports
// "step RC", "step thread left 0|1" and "threads N", the threads besides
// those the process had before (the main one, a sanitizer's own), each also
// with its name.
TEST(WorkerEnd, DISABLED_ChildApplicationEnd)
{
  // A sanitizer that starts a thread of its own with the process's first one
  // (ThreadSanitizer's background thread) has done so before the count.
  std::thread([] {}).join();
  const QStringList before = threads();
  guitest::StalledServer stalled;
  ASSERT_GT(stalled.port(), 0);
  StalledSealCtx core(stalled.url("/seal"));
  auto seen = std::make_shared<StepSeen>();
  {
    MrvGuiCtx engine;
    engine.ctx = core.ctx.get();
    {
      int argc = 1;
      char name[] = "worker_end";
      char* argv[] = {name, nullptr};
      QCoreApplication app(argc, argv);
      ASSERT_NO_FATAL_FAILURE(startAndAbandon(core.ctx.get(), stalled, seen));
    }
    engine.ctx = nullptr;
  }
  int added = 0;
  for (const QString& t : threads())
    if (!before.contains(t)) {
      ++added;
      QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(t));
      if (comm.open(QIODevice::ReadOnly))
        std::printf("thread %s left: %s", qPrintable(t), comm.readAll().constData());
    }
  std::printf("step %d\nstep thread left %d\nthreads %d\n", seen->rc.load(),
              threadExists(seen->tid.load()) ? 1 : 0, added);
  std::fflush(stdout);
}

TEST(WorkerEnd, TheApplicationsEndStopsAndJoinsAnAbandonedStepInAStalledCall)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The child makes its own application object (no display: none of the
  // test program's).
  env.insert(QStringLiteral("DISPLAY"), QString());
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=WorkerEnd.DISABLED_ChildApplicationEnd"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForStarted(10000));
  // Without its end the child would wait for the step's call for minutes.
  const bool ended = child.waitForFinished(100000);
  if (!ended) {
    child.kill();
    child.waitForFinished();
  }
  const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
  ASSERT_TRUE(ended) << "the child did not end\n" << output;
  EXPECT_EQ(QProcess::NormalExit, child.exitStatus()) << output;
  EXPECT_EQ(0, child.exitCode()) << output;
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
  EXPECT_NE(std::string::npos, output.find("step " + std::to_string(kCancelledCall) + "\n")) << output;
  EXPECT_NE(std::string::npos, output.find("step thread left 0\n")) << output;
  EXPECT_NE(std::string::npos, output.find("threads 0\n")) << output;
  EXPECT_EQ(std::string::npos, output.find("LeakSanitizer")) << output;
}

}  // namespace
