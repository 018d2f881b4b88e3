// The trusted-list page against the HTTP double on 127.0.0.1: an EU list
// signed with xmlsec1 naming five national lists (one under a code the
// country table lacks), each signed by a signer the EU list gives for it.
// The bar's steps during a run, the list rebuilt afterwards (states, file
// times read by `date`, addresses, the order of the rows), a cancel while the
// third list is being fetched, an EU list whose server never answers
// (cancelled, or the page closed, while the GUI thread keeps running), no EU
// list at all, and the list model under QAbstractItemModelTester.
#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/MVWorkerThreads.h"
#include "gui_support.h"
#include "stalled_server.h"
#include "settings/SettingsTSLListWidget.h"
#include "settings/TSLUtils.h"
#include "src/src/tests/net/netmgr_double.h"
#include "src/src/tests/tsl/tsl_fixture.h"
#include "src/api/core/errtextapi_int.h"
#include "src/src/tsl/tslapi.h"

namespace {

using namespace tsltest;

struct National {
  const char* code;
  const char* signer;
  const char* ca;
};
// In the core's order (ascending codes); GB is not in the country table.
const National kNationals[] = {
    {"CZ", "cz", "czca"}, {"DE", "eu2", "usca"}, {"GB", "pl", "qca"}, {"LV", "pl", "qca"}, {"PL", "pl", "qca"}};

std::string storedPath(const std::string& code)
{
  char path[8192] = {};
  return mrvGetTSLFilename(code.c_str(), path) == 0 ? std::string(path) : std::string();
}

// `seconds` since the epoch as `date` formats it in local time.
std::string localTime(long long seconds)
{
  return suitetest::runCommand("date -d @" + std::to_string(seconds) + " '+%d.%m.%Y %H:%M:%S' | tr -d '\\n'");
}

class TslPage : public guitest::GuiTest {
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
    page.reset(new SettingsTSLListWidget);
    page->resize(739, 695);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    connect();
  }
  void TearDown() override
  {
    if (page)
      page->waitForCancelTslDownload();
    page.reset();
    http_.reset();
    // Downloads the page abandoned end once their servers are gone; none may
    // outlive the manager's scope (nor the last hold of the page's
    // utilities, let go on a thread of its own).
    EXPECT_TRUE(mvworkers::endJobs(60000));
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    for (const char* c : {"GB", "LV"})
      TSLManager::getInstance()->removeTSL(c);
    scope_.reset();
    guitest::GuiTest::TearDown();
  }

  void connect()
  {
    QObject::connect(bar(), &QProgressBar::valueChanged, [this](int v) { steps.push_back(v); });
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
  std::map<std::string, std::string> allPaths() const
  {
    std::map<std::string, std::string> paths;
    for (const National& n : kNationals)
      paths[n.code] = std::string("/file/") + n.code + ".xml";
    return paths;
  }

  QProgressBar* bar() { return page->findChild<QProgressBar*>(QStringLiteral("progressBar")); }
  QStackedWidget* stack() { return page->findChild<QStackedWidget*>(QStringLiteral("stackedWidget")); }
  QPushButton* downloadButton() { return page->findChild<QPushButton*>(QStringLiteral("downloadTslListsButton")); }
  QListView* view() { return page->findChild<QListView*>(QStringLiteral("tslListsListView")); }
  QStringList rows()
  {
    QStringList out;
    const QAbstractItemModel* m = view()->model();
    for (int r = 0; m != nullptr && r < m->rowCount(); ++r)
      out << m->index(r, 0).data().toString();
    return out;
  }
  bool viewing() { return stack()->currentIndex() == 0 && downloadButton()->isEnabled(); }
  void click() { QTest::mouseClick(downloadButton(), Qt::LeftButton); }

  static std::map<std::string, std::string> signed_;
  std::vector<int> steps;
  suitetest::ScratchDir served_;
  std::unique_ptr<ManagerScope> scope_;
  std::unique_ptr<nettest::HttpDouble> http_;
  std::unique_ptr<SettingsTSLListWidget> page;
};

std::map<std::string, std::string> TslPage::signed_;

TEST_F(TslPage, FullRunRaisesTheBarThenShowsTheLists)
{
  serveEu(allPaths());
  ASSERT_EQ(0, mrvNetGetTSL("EU"));
  page->onShowTab();
  // Before the run: five rows, no file yet, so no time line.
  const QStringList before = rows();
  ASSERT_EQ(5, before.size()) << before.join("|").toStdString();
  for (const QString& r : before) {
    EXPECT_TRUE(r.contains(QString::fromUtf8("\n\t Status : Brak listy\n\t Adres listy : http://127.0.0.1:")))
        << r.toStdString();
    EXPECT_FALSE(r.contains(QStringLiteral("Ostatnio pobrana")));
  }

  click();
  EXPECT_EQ(1, stack()->currentIndex());
  EXPECT_FALSE(downloadButton()->isEnabled());
  EXPECT_EQ(5, bar()->maximum());
  ASSERT_TRUE(guitest::spinUntil([&] { return viewing(); }));
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), steps);

  // The rebuilt list: every list loaded, with its file's time and address,
  // the row of the unknown code first, Latvia after the Latin alphabet.
  const QStringList after = rows();
  ASSERT_EQ(5, after.size());
  const char* order[] = {"GB", "CZ", "DE", "PL", "LV"};
  const std::map<std::string, std::string> names = {
      {"GB", ""}, {"CZ", "Czechy"}, {"DE", "Niemcy"}, {"PL", "Polska"}, {"LV", "Łotwa"}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(order[i]);
    const std::string code = order[i];
    const std::string path = storedPath(code);
    ASSERT_EQ(signed_[code], suitetest::readFile<std::string>(path));
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    const QString want = QString::fromStdString(names.at(code) + " (" + code + ")\n\t Status : ") +
                         QString::fromUtf8("Załadowana\n\t Ostatnio pobrana : ") +
                         QString::fromStdString(localTime(st.st_mtime) + "\n\t Adres listy : " +
                                                http_->url("/file/" + code + ".xml"));
    EXPECT_EQ(want, after[i]);
    const TslListInfo info = view()->model()->index(i, 0).data(Qt::UserRole + 18).value<TslListInfo>();
    EXPECT_EQ(QString::fromStdString(code), info.countryCode);
    EXPECT_EQ(1, info.status);
    EXPECT_EQ(QString::fromStdString(http_->url("/file/" + code + ".xml")), info.url);
  }
  QAbstractItemModelTester tester(view()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

  // A loaded list whose file went away shows the epoch.
  ASSERT_EQ(0, ::unlink(storedPath("PL").c_str()));
  page->onShowTab();
  const QStringList gone = rows();
  ASSERT_EQ(5, gone.size());
  EXPECT_TRUE(gone[3].startsWith(QString::fromUtf8("Polska (PL)\n\t Status : Załadowana\n\t Ostatnio pobrana : ") +
                                 QString::fromStdString(localTime(0))))
      << gone[3].toStdString();
}

TEST_F(TslPage, CancelWhileTheThirdIsFetched)
{
  std::map<std::string, std::string> paths = allPaths();
  // The third list answers only after five steps of half a second (and is
  // no list).
  paths["GB"] = "/slowchain/4";
  serveEu(paths);
  ASSERT_EQ(0, mrvNetGetTSL("EU"));
  page->onShowTab();
  const QAbstractItemModel* shown = view()->model();
  const QStringList before = rows();
  click();
  ASSERT_TRUE(guitest::spinUntil([&] { return bar()->value() >= 2; }));
  QTest::qWait(300);
  QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("cancelTslDownloadButton")), Qt::LeftButton);
  // Back on the list at once, unchanged.
  EXPECT_TRUE(viewing());
  EXPECT_EQ(shown, view()->model());
  EXPECT_EQ(before, rows());
  EXPECT_EQ(0, http_->count("/slowchain/0")) << "the third list had already ended";

  QElapsedTimer timer;
  timer.start();
  page->waitForCancelTslDownload();
  // The wait is bounded; the list being fetched still ends in the background,
  // and none after it starts.
  EXPECT_LT(timer.elapsed(), 1000);
  ASSERT_TRUE(guitest::spinUntil([&] { return http_->count("/slowchain/0") == 1; }));
EXPECT_EQ(0, http_->count("/file/LV.xml"));
  EXPECT_EQ(0, http_->count("/file/PL.xml"));
  // Only whole lists are on disk.
  for (const char* code : {"CZ", "DE"})
    EXPECT_EQ(signed_[code], suitetest::readFile<std::string>(storedPath(code))) << code;
  for (const char* code : {"GB", "LV", "PL"})
    EXPECT_TRUE(suitetest::readFile<std::string>(storedPath(code)).empty()) << code;
  // The completion event still comes and rebuilds the list.
  ASSERT_TRUE(guitest::spinUntil([&] { return view()->model() != shown; }));
  EXPECT_TRUE(viewing());
  const QStringList after = rows();
  ASSERT_EQ(5, after.size());
  EXPECT_TRUE(after[1].startsWith(QString::fromUtf8("Czechy (CZ)\n\t Status : Załadowana")));
  EXPECT_TRUE(after[3].startsWith(QString::fromUtf8("Polska (PL)\n\t Status : Brak listy\n\t Adres listy")));
}

TEST_F(TslPage, DestroyedDuringADownloadReturnsSoonAndSkipsTheRest)
{
  std::map<std::string, std::string> paths = allPaths();
  paths["CZ"] = "/slowchain/3";
  serveEu(paths);
  click();
  ASSERT_TRUE(guitest::spinUntil([&] { return http_->count("/slowchain/3") == 1; }));
  // The tasks post to the page: going away, it waits at most half a second, the
  // list in flight ends in the background, no other starts, and no event
  // reaches the page afterwards.
  QElapsedTimer timer;
  timer.start();
  page.reset();
  EXPECT_LT(timer.elapsed(), 1000);
  ASSERT_TRUE(guitest::spinUntil([&] { return http_->count("/slowchain/0") == 1; }));
  QTest::qWait(300);
  for (const char* code : {"DE", "GB", "LV", "PL"})
    EXPECT_EQ(0, http_->count(std::string("/file/") + code + ".xml")) << code;
}

using guitest::StalledServer;

// How the user ends a run whose EU list never comes.
enum class StallEnd { CancelButton, ClosePage };
void PrintTo(StallEnd end, std::ostream* os) { *os << (end == StallEnd::CancelButton ? "cancel" : "close"); }

class TslPageStalled : public TslPage, public ::testing::WithParamInterface<StallEnd> {};

TEST_P(TslPageStalled, GuiKeepsRunningAndTheEndComesWithinASecondThenARunWorks)
{
  serveEu(allPaths());
  StalledServer stalled;
  ASSERT_GT(stalled.port(), 0);
  TSLManager::getInstance()->setEuListUrl(stalled.url("/eu.xml"));

  int ticks = 0;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();
  const QImage before = page->grab().toImage();
  click();
  // The GUI thread runs while the EU list is fetched: the timer fires and the
  // page shows the download page with its bar.
  QTest::qWait(500);
  EXPECT_GE(ticks, 10);
  EXPECT_EQ(1, stack()->currentIndex());
  EXPECT_NE(before, page->grab().toImage());

  QElapsedTimer clock;
  clock.start();
  if (GetParam() == StallEnd::CancelButton) {
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("cancelTslDownloadButton")), Qt::LeftButton);
    EXPECT_TRUE(viewing());
  } else {
    page.reset();
  }
  EXPECT_LT(clock.elapsed(), 1000);
  const int ticksAtEnd = ticks;
  QTest::qWait(100);
  EXPECT_GT(ticks, ticksAtEnd);

  // The abandoned fetch ends when its server goes; then a run works.
  stalled.stop();
  TSLManager::getInstance()->setEuListUrl(http_->url("/file/eu.xml"));
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
  if (!page) {
    page.reset(new SettingsTSLListWidget);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  }
  page->onShowTab();
  click();
  ASSERT_TRUE(guitest::spinUntil([&] { return viewing() && http_->count("/file/PL.xml") == 1; }));
  ASSERT_TRUE(guitest::spinUntil([&] { return rows().size() == 5; }));
  for (const QString& r : rows())
    EXPECT_TRUE(r.contains(QString::fromUtf8("Status : Załadowana"))) << r.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ends, TslPageStalled, ::testing::Values(StallEnd::CancelButton, StallEnd::ClosePage),
                         [](const ::testing::TestParamInfo<StallEnd>& info) {
                           return info.param == StallEnd::CancelButton ? "CancelButton" : "ClosePage";
                         });

// No EU list, because nothing is served under its address or nothing
// listens there (no network): the page says so with the code's text, and
// the list stays empty.
TEST_F(TslPage, NoEuListIsSaidAndGivesAnEmptyList)
{
  // A port of 127.0.0.1 just let go of: connections to it are refused.
  guitest::StalledServer probe;
  ASSERT_GT(probe.port(), 0);
  const std::string closed = probe.url("/file/eu.xml");
  probe.stop();
  const struct {
    const char* what;
    std::string url;
  } cases[] = {{"nothing served", http_->url("/file/eu.xml")}, {"nothing listening", closed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TSLManager::getInstance()->setEuListUrl(c.url);
    steps.clear();
    page->onShowTab();
    EXPECT_TRUE(rows().isEmpty());
    guitest::ModalAnswerer answer;
    click();
    EXPECT_EQ(0, bar()->maximum());
    ASSERT_TRUE(guitest::spinUntil([&] { return viewing() && !answer.boxes.empty(); }));
    EXPECT_TRUE(rows().isEmpty());
    ASSERT_EQ(1u, answer.boxes.size());
    // The same fetch again gives the code whose text the box shows.
    const int rc = mrvNetGetTSL("EU");
    ASSERT_GT(rc, 10);
    const QString core = QString::fromUtf8(mrvErrorText(nullptr, rc));
    ASSERT_FALSE(core.isEmpty());
    EXPECT_TRUE(answer.boxes[0].text.contains(core)) << answer.boxes[0].text.toStdString();
    EXPECT_TRUE(answer.boxes[0].text.contains(QString::number(rc))) << answer.boxes[0].text.toStdString();
  }
  EXPECT_EQ(2, http_->count("/file/eu.xml"));
}

TEST_F(TslPage, WithoutAModelTheBarCountsFifty)
{
  serveEu({{"PL", "/file/PL.xml"}});
  click();
  EXPECT_EQ(50, bar()->maximum());
  ASSERT_TRUE(guitest::spinUntil([&] { return viewing(); }));
  EXPECT_EQ((std::vector<int>{0, 1}), steps);
  ASSERT_EQ(1, rows().size());
  EXPECT_TRUE(rows()[0].startsWith(QString::fromUtf8("Polska (PL)\n\t Status : Załadowana")));
}

TEST_F(TslPage, ModelRowsUnderTheTester)
{
  serveEu(allPaths());
  ASSERT_EQ(0, mrvNetGetTSL("EU"));
  ASSERT_EQ(0, mrvNetGetTSL("LV"));
  TSLUtils utils;
  QStandardItemModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  utils.buildTSLListDataModel(nullptr, &model);
  ASSERT_EQ(5, model.rowCount());
  EXPECT_EQ(1, model.columnCount());
  // Latvia's list is the only one loaded; its row is still the last.
  const TslListInfo last = model.index(4, 0).data(TSLUtils::kTslListInfoRole).value<TslListInfo>();
  EXPECT_EQ(QStringLiteral("LV"), last.countryCode);
  EXPECT_EQ(1, last.status);
  EXPECT_GE(last.timeDiff, 0);
  EXPECT_EQ(0, model.index(0, 0).data(TSLUtils::kTslListInfoRole).value<TslListInfo>().status);
  EXPECT_FALSE(model.item(0)->isEditable());
  // A second build appends again: the caller gives a fresh model.
  utils.buildTSLListDataModel(nullptr, &model);
  EXPECT_EQ(10, model.rowCount());
}

TEST(TslTables, CountryNamesAndStates)
{
  TSLUtils utils;
  const struct {
    const char* code;
    const char* name;
  } names[] = {{"EU", "Unia Europejska"}, {"EL", "Grecja"}, {"LV", "Łotwa"}, {"UK", "Anglia"}, {"SK", "Słowacja"},
               {"GB", ""},                {"pl", ""},       {"", ""}};
  for (const auto& n : names) {
    QString name = QStringLiteral("stale");
    EXPECT_EQ(*n.name != '\0', utils.getCountryNameForCountyCode(QString::fromLatin1(n.code), name)) << n.code;
    EXPECT_EQ(QString::fromUtf8(n.name), name) << n.code;
  }
  const struct {
    std::int64_t status;
    const char* text;
  } states[] = {{0, "Brak listy"}, {1, "Załadowana"}, {2, "Niezaładowana"}, {3, "Nieznany"}, {-1, "Nieznany"}};
  for (const auto& s : states) {
    QString text = QStringLiteral("stale");
    TSLUtils::getTslListStatusDescription(s.status, text);
    EXPECT_EQ(QString::fromUtf8(s.text), text) << s.status;
  }
}

}  // namespace
