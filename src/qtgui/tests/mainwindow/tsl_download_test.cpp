// The trusted-list download tasks against the HTTP double: an EU list signed
// with xmlsec1 that names three national lists (CZ, DE, PL), each signed by
// the signer the EU list gives for it. The progress events the page would
// get, the requests the double saw, and what the core's store holds
// afterwards, read through the C interface.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "actions/MVResultEvent.h"
#include "mainwindow/DownloadTSLTask.h"
#include "settings/TSLUtils.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/tests/tsl/tsl_fixture.h"
#include "src/src/tsl/tslapi.h"

namespace {

using namespace tsltest;

// Keeps the value of every progress event it gets, in order, and the codes
// of the failures posted apart.
class ProgressLog : public QObject {
public:
  std::vector<int> values;
  std::vector<int> failures;

protected:
  bool event(QEvent* e) override
  {
    if (e->type() == ProgressBarEvent::kType) {
      const auto* p = static_cast<ProgressBarEvent*>(e);
      if (p->failure != 0)
        failures.push_back(p->failure);
      else
        values.push_back(p->value);
      return true;
    }
    return QObject::event(e);
  }
};

// The state of every list the EU list names, as the core's enumeration gives
// it (1 loaded, 2 only its file, 0 neither); empty when it fails.
std::map<std::string, int> storeStates()
{
  std::map<std::string, int> states;
  const char* code = nullptr;
  for (int i = 0; i < 64; ++i) {
    const char* url = nullptr;
    int state = -1;
    long age = 0;
    if (mrvEnumerateTSL(&code, &url, &state, &age) != 0 || code == nullptr)
      break;
    states[code] = state;
  }
  return states;
}

// The file the core keeps a list in, through the C interface.
std::string storedFile(const std::string& code)
{
  char path[1024] = {};
  if (mrvGetTSLFilename(code.c_str(), path) != 0)
    return std::string();
  return suitetest::readFile<std::string>(path);
}

// The national lists, signed once for every test: the EU list points at
// them by their signers' certificates.
struct National {
  const char* code;
  const char* signer;
  const char* ca;
};
const National kNationals[] = {{"PL", "pl", "qca"}, {"CZ", "cz", "czca"}, {"DE", "eu2", "usca"}};

class TslDownloadTasks : public guitest::GuiTest {
protected:
  static void SetUpTestSuite()
  {
    if (!Pki::get().ok())
      return;
    for (const National& n : kNationals)
      signed_[n.code] =
          signList(nationalList(n.code, providerXml(n.code, {Service{kCaQc, kGranted, {n.ca}, {}, ""}})), n.signer);
  }

  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
    SUITE_NEED_PATH("/usr/bin/python3", "python3");
    ASSERT_TRUE(Pki::get().ok());
    for (const National& n : kNationals)
      ASSERT_FALSE(signed_[n.code].empty()) << n.code;
    scope_.reset(new ManagerScope);
    http_.reset(new nettest::HttpDouble(served_.path()));
    ASSERT_GT(http_->port(), 0);
    for (const National& n : kNationals)
      suitetest::writeFile(served_.file(n.code + std::string(".xml")), signed_[n.code]);
    TSLManager::getInstance()->setEuListUrl(http_->url("/file/eu.xml"));
  }
  void TearDown() override
  {
    http_.reset();
    scope_.reset();
    guitest::GuiTest::TearDown();
  }

  // Serves an EU list naming each national list at the path given for it.
  void serveEu(const std::map<std::string, std::string>& paths)
  {
    std::vector<Pointer> pointers;
    for (const National& n : kNationals) {
      const auto it = paths.find(n.code);
      if (it != paths.end())
        pointers.push_back(Pointer{n.code, http_->url(it->second), {n.signer}});
    }
    const std::string eu = signList(euList(pointers), "eu");
    ASSERT_FALSE(eu.empty());
    suitetest::writeFile(served_.file("eu.xml"), eu);
  }

  // Runs the downloads `runs` times and returns the progress values seen;
  // the failure codes posted go to `failures` when given.
  std::vector<int> download(TSLUtils& utils, ProgressEmiter* emitter, int runs = 1,
                            std::vector<int>* failures = nullptr)
  {
    ProgressLog log;
    if (emitter != nullptr)
      emitter->setEventReceiver(&log);
    for (int i = 0; i < runs; ++i)
      utils.downloadTSLIntoContext(nullptr, emitter);
    utils.waitForPool();
    QCoreApplication::sendPostedEvents(&log);
    if (emitter != nullptr)
      emitter->setEventReceiver(nullptr);
    if (failures != nullptr)
      *failures = log.failures;
    return log.values;
  }

  std::map<std::string, std::string> allPaths() const
  {
    return {{"PL", "/file/PL.xml"}, {"CZ", "/file/CZ.xml"}, {"DE", "/file/DE.xml"}};
  }

  static std::map<std::string, std::string> signed_;
  suitetest::ScratchDir served_;
  std::unique_ptr<ManagerScope> scope_;
  std::unique_ptr<nettest::HttpDouble> http_;
};

std::map<std::string, std::string> TslDownloadTasks::signed_;

}  // namespace

TEST_F(TslDownloadTasks, EveryListDownloadedThenDone)
{
  serveEu(allPaths());
  ProgressEmiter emitter;
  TSLUtils utils;
  EXPECT_EQ(download(utils, &emitter), (std::vector<int>{0, 0, 0, 100}));

  EXPECT_EQ(http_->count("/file/eu.xml"), 1);
  const std::map<std::string, int> loaded{{"CZ", 1}, {"DE", 1}, {"PL", 1}};
  EXPECT_EQ(storeStates(), loaded);
  for (const National& n : kNationals) {
    SCOPED_TRACE(n.code);
    EXPECT_EQ(http_->count(std::string("/file/") + n.code + ".xml"), 1);
    // What the core keeps is what the double served.
    EXPECT_EQ(storedFile(n.code), signed_[n.code]);
  }
}

TEST_F(TslDownloadTasks, CancelBeforeStartGivesOnlyDone)
{
  serveEu(allPaths());
  ProgressEmiter emitter;
  emitter.setCanceled(true);
  TSLUtils utils;
  EXPECT_EQ(download(utils, &emitter), (std::vector<int>{100}));

  // The EU list is fetched on the caller's thread before anything is queued;
  // no national list is.
  EXPECT_EQ(http_->count("/file/eu.xml"), 1);
  const std::map<std::string, int> none{{"CZ", 0}, {"DE", 0}, {"PL", 0}};
  EXPECT_EQ(storeStates(), none);
  for (const National& n : kNationals)
    EXPECT_EQ(http_->count(std::string("/file/") + n.code + ".xml"), 0) << n.code;
}

TEST_F(TslDownloadTasks, MissingListStillReportsItsProgress)
{
  std::map<std::string, std::string> paths = allPaths();
  paths["DE"] = "/file/none.xml";
  serveEu(paths);
  ProgressEmiter emitter;
  TSLUtils utils;
  EXPECT_EQ(download(utils, &emitter), (std::vector<int>{0, 0, 0, 100}));

  EXPECT_EQ(http_->count("/file/none.xml"), 1);
  const std::map<std::string, int> states{{"CZ", 1}, {"DE", 0}, {"PL", 1}};
  EXPECT_EQ(storeStates(), states);
}

// The call returns once the tasks are queued, and the one thread of the pool
// runs them in order: a list that is slow to answer (the first in the walk)
// holds back the others and the end, which a second thread would not.
TEST_F(TslDownloadTasks, DownloadsRunInTheBackgroundOneAtATime)
{
  std::map<std::string, std::string> paths = allPaths();
  // Four answers half a second apart (three redirections, then no list).
  paths["CZ"] = "/slowchain/3";
  serveEu(paths);
  ProgressEmiter emitter;
  ProgressLog log;
  emitter.setEventReceiver(&log);
  TSLUtils utils;
  QElapsedTimer timer;
  timer.start();
  utils.downloadTSLIntoContext(nullptr, &emitter);
  EXPECT_LT(timer.elapsed(), 2000);
  utils.waitForPool();
  EXPECT_GE(timer.elapsed(), 2000);
  QCoreApplication::sendPostedEvents(&log);
  EXPECT_EQ(log.values, (std::vector<int>{0, 0, 0, 100}));
  // The slow answer is no list; the two after it are loaded all the same.
  const std::map<std::string, int> states{{"CZ", 0}, {"DE", 1}, {"PL", 1}};
  EXPECT_EQ(storeStates(), states);
}

// Without national lists to queue only the end task runs, whether the EU
// list names none or could not be had at all; either is a failed EU list
// (one naming no list is no valid list), posted once with its code before
// the end.
TEST_F(TslDownloadTasks, NoNationalListGivesOnlyDone)
{
  struct Case {
    const char* name;
    bool euServed;
  };
  const Case cases[] = {{"EU list naming no list", true}, {"EU list answered 404", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManagerScope::clear();
    if (c.euServed)
      serveEu({});
    else
      ::unlink(served_.file("eu.xml").c_str());
    ProgressEmiter emitter;
    TSLUtils utils;
    std::vector<int> failures;
    EXPECT_EQ(download(utils, &emitter, 1, &failures), (std::vector<int>{100}));
    ASSERT_EQ(1u, failures.size());
    if (c.euServed)
      EXPECT_EQ(170, failures[0]);  // EMRV_INV_TSL_FORMAT
    else
      EXPECT_GT(failures[0], 10);
    EXPECT_TRUE(storeStates().empty());
    for (const National& n : kNationals)
      EXPECT_EQ(http_->count(std::string("/file/") + n.code + ".xml"), 0) << n.code;
  }
}

// The pool takes a second run after the first, in order: each run's lists,
// then its end.
TEST_F(TslDownloadTasks, TwoRunsQueuedOneAfterTheOther)
{
  serveEu(allPaths());
  ProgressEmiter emitter;
  TSLUtils utils;
  EXPECT_EQ(download(utils, &emitter, 2), (std::vector<int>{0, 0, 0, 100, 0, 0, 0, 100}));
  for (const National& n : kNationals)
    EXPECT_EQ(http_->count(std::string("/file/") + n.code + ".xml"), 2) << n.code;
}

// Destroying the utilities waits for the queued tasks, so the emitter that
// outlives them gets every event.
TEST_F(TslDownloadTasks, DestructionWaitsForQueuedTasks)
{
  serveEu(allPaths());
  ProgressEmiter emitter;
  ProgressLog log;
  emitter.setEventReceiver(&log);
  {
    TSLUtils utils;
    utils.downloadTSLIntoContext(nullptr, &emitter);
  }
  QCoreApplication::sendPostedEvents(&log);
  EXPECT_EQ(log.values, (std::vector<int>{0, 0, 0, 100}));
}

// Tasks without an emitter still download and report nothing; a task whose
// code the core refuses still reports, and an end task without an emitter
// does nothing.
TEST_F(TslDownloadTasks, TasksWithoutEmitterOrWithBadCode)
{
  serveEu(allPaths());
  TSLUtils utils;
  EXPECT_TRUE(download(utils, nullptr).empty());
  const std::map<std::string, int> loaded{{"CZ", 1}, {"DE", 1}, {"PL", 1}};
  EXPECT_EQ(storeStates(), loaded);

  ProgressEmiter emitter;
  ProgressLog log;
  emitter.setEventReceiver(&log);
  DownloadTSLTask bad;
  bad.setCountryCode(QStringLiteral("../x"));
  bad.setProgressEmiter(&emitter);
  bad.run();
  EndDownloadTSLTask end;
  end.run();
  end.setProgressEmiter(&emitter);
  end.run();
  QCoreApplication::sendPostedEvents(&log);
  EXPECT_EQ(log.values, (std::vector<int>{0, 100}));
}
