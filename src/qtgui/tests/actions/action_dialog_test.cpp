// The action dialog's run over a real engine session: progress shares, the
// end of a run, cancel, refused files, the questions of a running worker
// answered through the engine's protocol, the two views, size and position.
#include <QApplication>
#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QTreeWidgetItem>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "actions/MorvelanAbstractActionDialog.h"
#include "actions/MorvelanAbstractActionQThread.h"
#include "actions/OverwriteExtQuestionDialog.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiOutputFolderWidget.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/QuestionEvents.h"
#include "documents/RenameFileDialog.h"
#include "engine/MrvGuiCtx.h"
#include "engine/auth_fixture.h"
#include "catalogue_words.h"
#include "gui_support.h"
#include "home_language.h"
#include "mainwindow/GuiConstants.h"
#include "question_cases.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry.h"
#include "src/src/tests/net/silent_server.h"

namespace {

using authtest::kFilePass;

// What a task's operation does on the pool thread; `index` counts the
// operations of the run (0 first).
using Operation = std::function<int(int index, QSharedPointer<MVTaskParam>)>;

// A worker whose operation is the test's; preparation and completion are the
// base's. It records the share it was given when its operation ran.
class TestWorker : public MorvelanAbstractActionQThread {
public:
  TestWorker(QWidget* receiver, std::atomic<int>& count, std::vector<double>& shares, const Operation& op)
      : MorvelanAbstractActionQThread(receiver), count_(count), shares_(shares), op_(op)
  {
  }
  int task(QSharedPointer<MVTaskParam> t, MVResultEvent*) override
  {
    const int index = count_++;
    shares_.push_back(estimatedTime.load());
    return op_ ? op_(index, t) : 0;
  }

private:
  std::atomic<int>& count_;
  std::vector<double>& shares_;
  Operation op_;
};

class TestFactory : public MorvelanAbstractActionQThreadFactory {
public:
  TestFactory(std::atomic<int>& count, std::vector<double>& shares, Operation op)
      : count_(count), shares_(shares), op_(std::move(op))
  {
  }
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override
  {
    ++created;
    return new TestWorker(receiver, count_, shares_, op_);
  }
  int created = 0;

private:
  std::atomic<int>& count_;
  std::vector<double>& shares_;
  Operation op_;
};

// A concrete dialog as the signing dialogs are: startAction hands the queue
// prepared by the test to the run, after showing the refused files.
class TestDialog : public MorvelanAbstractActionDialog {
public:
  explicit TestDialog(QWidget* parent = nullptr) : MorvelanAbstractActionDialog(parent)
  {
    initCustomComponents();
    connect(this, &MorvelanAbstractActionDialog::progressSet, this,
            [this](ProgressBarEvent e) { events.push_back(e.value); });
    connect(this, &MorvelanAbstractActionDialog::statusSet, this, [this](MVResultEvent* e) {
      results.push_back({e->task ? e->task->input : QString(), e->getResultCode(0), e->getTaskResultsCount(),
                         e->task && !e->task->taskResults.isEmpty() ? *e->task->taskResults.at(0).text
                                                                    : QStringLiteral("-"),
                         operations != nullptr ? operations->load() : -1});
    });
  }
  void startAction() override
  {
    displayResultForBadParams();
    startTaskProcessing(QStringLiteral("Znakowanie czasem"));
  }
  void displayResults() override
  {
    ++displayed;
    // -1 marks the call among the progress values.
    events.push_back(-1);
  }

  struct Seen {
    QString input;
    int code;
    int count;
    QString text;
    int operationsBefore;  // operations started when the result arrived
  };
  std::vector<int> events;  // progress values and -1 for displayResults
  std::vector<Seen> results;
  int displayed = 0;
  const std::atomic<int>* operations = nullptr;  // the operations the workers started

  using MorvelanAbstractActionDialog::badFiles;
  using MorvelanAbstractActionDialog::progressDialog;
  using MorvelanAbstractActionDialog::startedTaskCount;
  using MorvelanAbstractActionDialog::taskCount;
  using MorvelanAbstractActionDialog::tasks;
};

class ActionDialog : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    openFile("full", 0, 0);
    ASSERT_FALSE(HasFatalFailure());
    guitest::ModalAnswerer answerer;
    ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));
    engine->opType = MRV_OP_TIMESTAMP;
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  }
  void TearDown() override
  {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    dialog.reset();
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    EngineAuth::TearDown();
  }

  void makeDialog(Operation op = Operation())
  {
    dialog.reset(new TestDialog);
    dialog->operations = &operationCount;
    factory = new TestFactory(operationCount, shares, std::move(op));
    dialog->setActionThreadFactory(factory);
  }

  // Ends the dialog, which ends the engine's session, and opens a new
  // session for the next dialog, keeping the operation.
  void endDialog()
  {
    const MrvOpType op = engine->opType;
    dialog.reset();
    openFile("full", 0, 0);
    engine->opType = op;
  }

  // A task over an input file whose operation writes a temporary moved onto
  // the output afterwards.
  QSharedPointer<MVTaskParam> makeTask(const std::string& name)
  {
    auto t = QSharedPointer<MVTaskParam>::create(engine->opType);
    t->input = QString::fromStdString(home.path() + "/" + name);
    suitetest::writeFile(t->input.toStdString(), "dokument " + name);
    t->output = t->input + ".tsr";
    t->temporary = t->output + ".rpr";
    t->viaTemporary = 1;
    return t;
  }

  // Writes the working file of the task and succeeds.
  static int writeOutput(int, QSharedPointer<MVTaskParam> t)
  {
    suitetest::writeFile((t->viaTemporary ? t->temporary : t->output).toStdString(), "wynik");
    return 0;
  }

  // Puts the tasks into the queue and the tree, presses "Dalej" and runs
  // the event loop until displayResults() has run and the pool is idle.
  void runTasks(const std::vector<QSharedPointer<MVTaskParam>>& list)
  {
    QStringList paths;
    for (const auto& t : list) {
      dialog->tasks.push_back(t);
      paths << t->input;
    }
    dialog->addFileList(paths);
    QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return dialog->displayed > 0; }, 60000)) << "the run did not end";
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 10);
  }

  static int finalCode(const QSharedPointer<MVTaskParam>& t)
  {
    return t->taskResults.isEmpty() ? INT_MIN : t->taskResults.at(0).code;
  }

  // Types the key file's password into PIN dialogs and accepts message boxes.
  static void answerPins(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
      return;
    }
    auto* edit = w->findChild<QLineEdit*>("pinEdit");
    if (edit == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    QTest::keyClicks(edit, QString::fromLatin1(kFilePass));
    QTest::keyClick(edit, Qt::Key_Return);
  }

  std::unique_ptr<TestDialog> dialog;
  TestFactory* factory = nullptr;  // owned by the dialog
  std::atomic<int> operationCount{0};
  std::vector<double> shares;
};

TEST_F(ActionDialog, RunOfThreeGivesTheSharesAndDisplaysResultsOnceAtTheEnd)
{
  guitest::StepShots shots;
  guitest::ModalAnswerer answerer(answerPins);
  std::atomic<bool> release{false};
  makeDialog([&](int index, QSharedPointer<MVTaskParam> t) {
    // The first task waits so that the running state can be pictured.
    while (index == 0 && !release.load())
      QThread::msleep(5);
    return writeOutput(index, t);
  });
  shots.shoot(dialog.get(), "start-view");
  auto a = makeTask("a.txt"), b = makeTask("b.txt"), c = makeTask("c.txt");
  for (const auto& t : {a, b, c})
    dialog->tasks.push_back(t);
  dialog->addFileList({a->input, b->input, c->input});
  QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
  ASSERT_NE(nullptr, dialog->progressDialog);
  ASSERT_TRUE(guitest::spinUntil([&] { return operationCount.load() == 1; }));
  EXPECT_TRUE(dialog->progressDialog->isVisible());
  EXPECT_FALSE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->optionsButton->isEnabled());
  EXPECT_EQ(1, dialog->startedTaskCount);
  EXPECT_DOUBLE_EQ(3.0, dialog->taskCount);
  shots.shoot(dialog->progressDialog, "progress");
  release = true;
  ASSERT_TRUE(guitest::spinUntil([&] { return dialog->displayed > 0; }, 60000));
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);

  ASSERT_EQ(3u, shares.size());
  EXPECT_DOUBLE_EQ(100.0 / 3.0, shares[0]);
  EXPECT_DOUBLE_EQ(200.0 / 3.0, shares[1]);
  EXPECT_DOUBLE_EQ(100.0, shares[2]);
  // Progress 33, 66, 100; displayResults once, right after the last.
  EXPECT_EQ((std::vector<int>{33, 66, 100, -1}), dialog->events);
  EXPECT_EQ(1, dialog->displayed);
  EXPECT_EQ(3, factory->created);
  auto* tree = dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget");
  for (const auto& t : {a, b, c}) {
    EXPECT_EQ(0, finalCode(t)) << t->input.toStdString();
    QTreeWidgetItem* row = tree->findRow(t->input);
    ASSERT_NE(nullptr, row);
    EXPECT_EQ(1, row->childCount()) << t->input.toStdString();
  }
  EXPECT_FALSE(dialog->progressDialog->isVisible());
  EXPECT_TRUE(dialog->tasks.empty());
  dialog->switchToActionEndView(false);
  shots.shoot(dialog.get(), "results");
}

// A worker whose operation counts the operations running at the same time
// (the most seen kept), takes a moment and writes the working file.
class CountingWorker : public MorvelanAbstractActionQThread {
public:
  CountingWorker(QWidget* receiver, std::atomic<int>& running, std::atomic<int>& most)
      : MorvelanAbstractActionQThread(receiver), running_(running), most_(most)
  {
  }
  int task(QSharedPointer<MVTaskParam> t, MVResultEvent*) override
  {
    const int now = ++running_;
    int seen = most_.load();
    while (now > seen && !most_.compare_exchange_weak(seen, now)) {
    }
    QThread::msleep(40);
    suitetest::writeFile(t->temporary.toStdString(), "podpis");
    --running_;
    return 0;
  }

private:
  std::atomic<int>& running_;
  std::atomic<int>& most_;
};

class CountingFactory : public MorvelanAbstractActionQThreadFactory {
public:
  MorvelanAbstractActionQThread* createQThread(QWidget* receiver) override
  {
    return new CountingWorker(receiver, running, most);
  }
  std::atomic<int> running{0};
  std::atomic<int> most{0};
};

// Signing eight CAdES files with the results shown in batches: with a card
// (one session) the queue never runs two signings at once; with a key file
// the tasks after the first run several at once, each on a clone of the
// session, never more than the queue's limit of four. Either way every file
// ends signed, the progress comes once per file up to 100, and the results
// are displayed once, after it.
TEST_F(ActionDialog, SigningRunsOneTaskAtATime)
{
  const struct {
    const char* name;
    int profileType;
    bool concurrent;
  } cases[] = {
      {"card", MRVPROFILE_TYPE_PKCS11, false},
      {"key file", MRVPROFILE_TYPE_PKCS12, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    guitest::ModalAnswerer answerer(answerPins);
    engine->opType = MRV_OP_SIGN;
    engine->profileType = c.profileType;
    dialog.reset(new TestDialog);
    auto* counting = new CountingFactory;
    dialog->setActionThreadFactory(counting);
    std::vector<QSharedPointer<MVTaskParam>> list;
    for (int i = 0; i < 8; ++i) {
      auto t = makeTask(std::string(c.name).substr(0, 1) + std::to_string(i) + ".txt");
      t->output = t->input + ".sig";
      t->temporary = t->output + ".rpm";
      t->signatureFormat = SGN_FORMAT_CADES_CMS;
      t->signatureType = SGN_TYPE_DETACHED;
      t->signatureForm = 4;
      list.push_back(t);
    }
    ASSERT_NO_FATAL_FAILURE(runTasks(list));
    if (c.concurrent) {
      EXPECT_GT(counting->most.load(), 1);
      EXPECT_LE(counting->most.load(), 4);
    } else {
      EXPECT_EQ(1, counting->most.load());
    }
    for (const auto& t : list) {
      EXPECT_EQ(0, finalCode(t)) << t->input.toStdString();
      EXPECT_TRUE(QFileInfo::exists(t->output)) << t->output.toStdString();
    }
    ASSERT_EQ(9u, dialog->events.size());
    EXPECT_EQ(-1, dialog->events.back());
    EXPECT_EQ(100, dialog->events[7]);
    EXPECT_TRUE(std::is_sorted(dialog->events.begin(), dialog->events.end() - 1));
    EXPECT_EQ(1, dialog->displayed);
    endDialog();
  }
}

// The dialog closes while its worker is inside its task, on the engine's
// session: the dialog's end waits for the worker, answering a question it
// asks meanwhile as cancelled without a window, and ends the session after
// it; a worker still running after the bound keeps the session and ends it
// itself. Each time the worker's calls on its session work, and a new
// session runs the next dialog's task.
TEST_F(ActionDialog, ClosingWhileTheWorkerRunsEndsTheSessionAfterIt)
{
  struct Case {
    const char* what;
    int boundMs;
    bool asks;            // the worker asks the user while the dialog ends
    bool releasedLater;   // let go only once the dialog's end has returned
  };
  const Case cases[] = {
      {"the worker ends soon", 30000, false, false},
      {"the worker asks meanwhile", 30000, true, false},
      {"the worker outlives the bound", 200, false, true},
  };
  const int defaultBound = engine->workerEndWaitMs;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::ModalAnswerer answerer(answerPins);
    engine->workerEndWaitMs = c.boundMs;
    std::atomic<bool> inside{false}, release{false};
    std::atomic<int> asked{-1};
    std::atomic<bool> alive{false};
    makeDialog([&](int index, QSharedPointer<MVTaskParam> t) {
      // The session the task works on, as a core call in progress holds it.
      MRVctx* session = mrvGuiCtx->ctx;
      inside = true;
      if (c.asks) {
        // Posted while the GUI thread does not deliver events.
        QThread::msleep(100);
        int answer = -1;
        asked = mrvGuiCtx->sendEvent(new ShowMessageBoxEvent(QMessageBox::Question, QStringLiteral("t"),
                                                             QStringLiteral("pytanie"), QMessageBox::Ok, &answer))
                    ? 1
                    : 0;
      } else {
        while (!release.load())
          QThread::msleep(5);
      }
      // Still a live session: its memory (which a core call in progress
      // reads directly), its handle, a call on it.
      alive = session->initDone == 1 && checkMRVctx(session) == 0;
      mrvAddTextToReport(session, "po zamknięciu", -1);
      return writeOutput(index, t);
    });
    auto a = makeTask("close" + std::to_string(n++) + ".txt");
    dialog->tasks.push_back(a);
    dialog->addFileList({a->input});
    QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return inside.load(); }, 60000));
    std::thread releaser;
    if (c.asks)
      QThread::msleep(300);
    else if (!c.releasedLater)
      releaser = std::thread([&] {
        QThread::msleep(300);
        release = true;
      });
    const MrvOpType op = engine->opType;
    const int windows = answerer.dialogs;
    QElapsedTimer clock;
    clock.start();
    dialog.reset();
    const qint64 waited = clock.elapsed();
    const bool workerDone = engine->runningWorkers() == 0;
    EXPECT_EQ(nullptr, engine->ctx);
    if (c.releasedLater) {
      EXPECT_FALSE(workerDone);
      EXPECT_GE(waited, c.boundMs);
      release = true;
    } else {
      EXPECT_TRUE(workerDone) << "the dialog's end did not wait for its worker";
      EXPECT_LT(waited, 20000);
    }
    if (releaser.joinable())
      releaser.join();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QApplication::processEvents();
    EXPECT_TRUE(alive.load()) << "the worker's session was ended under it";
    EXPECT_EQ(c.asks ? 0 : -1, asked.load());
    EXPECT_EQ(windows, answerer.dialogs) << "a window opened while the dialog ended";
    EXPECT_EQ(0, engine->runningWorkers());

    engine->workerEndWaitMs = defaultBound;
    openFile("full", 0, 0);
    engine->opType = op;
    makeDialog(writeOutput);
    auto next = makeTask("next" + std::to_string(n) + ".txt");
    ASSERT_NO_FATAL_FAILURE(runTasks({next}));
    EXPECT_EQ(0, finalCode(next));
    EXPECT_TRUE(QFileInfo::exists(next->output));
    endDialog();
  }
}

// The worker is inside a network call of its session that waits on a silent
// server (far longer than the bound below): the dialog's close, or the
// engine's end, cancels the call, and returns with the worker ended.
TEST_F(ActionDialog, WorkerStuckInANetworkCallIsCancelledAtTheEnd)
{
  struct Case {
    const char* what;
    bool engineEnds;  // the engine's session ends before the dialog closes
  };
  const Case cases[] = {{"the dialog closes", false}, {"the engine's session ends", true}};
  const int defaultBound = engine->workerEndWaitMs;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    guitest::ModalAnswerer answerer(answerPins);
    // Generous, and far below the call's own time-outs.
    engine->workerEndWaitMs = 10000;
    nettest::SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(silent.port()) + "/crl";
    std::atomic<int> rc{-1};
    makeDialog([&](int index, QSharedPointer<MVTaskParam> t) {
      MRVctx* session = mrvGuiCtx->ctx;
      session->netManager.timeoutMs = 120000;
      session->netManager.totalTimeoutMs = 120000;
      std::vector<char> body;
      rc = static_cast<int>(session->netManager.httpGet(url.c_str(), body));
      return writeOutput(index, t);
    });
    auto a = makeTask("stuck" + std::to_string(n++) + ".txt");
    dialog->tasks.push_back(a);
    dialog->addFileList({a->input});
    QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
    ASSERT_TRUE(guitest::spinUntil([&] { return silent.waitForClient(0); }, 60000));
    const MrvOpType op = engine->opType;
    if (c.engineEnds)
      EXPECT_TRUE(engine->deinit(false));
    else
      dialog.reset();
    const bool workerDone = engine->runningWorkers() == 0;
    EXPECT_TRUE(workerDone) << "the end did not cancel the worker's call";
    EXPECT_EQ(nullptr, engine->ctx);
    // A worker that was not cancelled is let go by the server's end.
    silent.stop();
    dialog.reset();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QApplication::processEvents();
    EXPECT_NE(0, rc.load()) << "the call did not fail";
    EXPECT_EQ(0, engine->runningWorkers());

    // The next dialog's task runs on a new session as before.
    engine->workerEndWaitMs = defaultBound;
    openFile("full", 0, 0);
    engine->opType = op;
    makeDialog(writeOutput);
    auto next = makeTask("after" + std::to_string(n) + ".txt");
    ASSERT_NO_FATAL_FAILURE(runTasks({next}));
    EXPECT_EQ(0, finalCode(next));
    endDialog();
  }
}

TEST_F(ActionDialog, EmptyQueueDisplaysResultsWithoutProgressDialog)
{
  makeDialog();
  dialog->startTaskProcessing(QStringLiteral("Znakowanie czasem"));
  EXPECT_EQ(1, dialog->displayed);
  EXPECT_EQ(nullptr, dialog->progressDialog);
  EXPECT_EQ(0, factory->created);
  EXPECT_EQ(0, dialog->startedTaskCount);
}

TEST_F(ActionDialog, CancelDuringTheFirstOfThreeSkipsTheOthers)
{
  guitest::StepShots shots;
  guitest::ModalAnswerer answerer(answerPins);
  std::atomic<bool> release{false};
  makeDialog([&](int index, QSharedPointer<MVTaskParam> t) {
    while (index == 0 && !release.load())
      QThread::msleep(5);
    return writeOutput(index, t);
  });
  auto a = makeTask("a.txt"), b = makeTask("b.txt"), c = makeTask("c.txt");
  for (const auto& t : {a, b, c})
    dialog->tasks.push_back(t);
  dialog->addFileList({a->input, b->input, c->input});
  QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
  ASSERT_TRUE(guitest::spinUntil([&] { return operationCount.load() == 1; }));
  // The progress dialog's own Cancel button.
  auto* box = dialog->progressDialog->findChild<QDialogButtonBox*>("buttonBox");
  ASSERT_NE(nullptr, box);
  ASSERT_FALSE(box->buttons().isEmpty());
  QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
  EXPECT_TRUE(engine->skipAllExisting.load());
  EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->optionsButton->isEnabled());
  shots.shoot(dialog->progressDialog, "cancelling");
  release = true;
  ASSERT_TRUE(guitest::spinUntil([&] { return dialog->displayed > 0; }, 60000));
  QThreadPool::globalInstance()->waitForDone();
  QApplication::processEvents();

  // The running task puts no result in place and says cancelled.
  EXPECT_EQ(-23, finalCode(a));
  EXPECT_FALSE(QFileInfo::exists(a->output));
  EXPECT_EQ(QStringList({"a.txt", "b.txt", "c.txt"}),
            QDir(QString::fromStdString(home.path())).entryList({"?.txt*"}, QDir::Files | QDir::Hidden, QDir::Name));
  EXPECT_EQ(-1, finalCode(b));
  EXPECT_EQ(-1, finalCode(c));
  // Every task was started; only the first ran its operation.
  EXPECT_EQ(3, factory->created);
  EXPECT_EQ(1, operationCount.load());
  ASSERT_FALSE(dialog->events.empty());
  EXPECT_EQ(-1, dialog->events.back());
  EXPECT_EQ(100, dialog->events[dialog->events.size() - 2]);
  EXPECT_EQ(1, dialog->displayed);
  shots.shoot(dialog.get(), "results");
}

TEST_F(ActionDialog, RefusedFilesAreShownBeforeTheFirstTask)
{
  guitest::StepShots shots;
  guitest::ModalAnswerer answerer(answerPins);
  makeDialog(&ActionDialog::writeOutput);
  auto good = makeTask("good.txt");
  const QString bad1 = QString::fromStdString(home.path() + "/bad1.txt");
  const QString bad2 = QString::fromStdString(home.path() + "/bad2.txt");
  suitetest::writeFile(bad1.toStdString(), "x");
  suitetest::writeFile(bad2.toStdString(), "y");
  dialog->badFiles.push_back({bad1, 93});
  dialog->badFiles.push_back({bad2, -16});
  dialog->addFileList({bad1, bad2});
  ASSERT_NO_FATAL_FAILURE(runTasks({good}));

  ASSERT_EQ(3u, dialog->results.size());
  const struct {
    QString input;
    int code;
  } expected[] = {{bad1, 93}, {bad2, -16}, {good->input, 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].input, dialog->results[i].input);
    EXPECT_EQ(expected[i].code, dialog->results[i].code);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(1, dialog->results[i].count);
    EXPECT_EQ(QString(), dialog->results[i].text);
    EXPECT_EQ(0, dialog->results[i].operationsBefore);
  }
  // The refused files stay listed, and their rows show a failure.
  EXPECT_EQ(2u, dialog->badFiles.size());
  QtGuiSelectedFilesTreeWidget* tree = dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget");
  for (const QString& path : {bad1, bad2}) {
    QTreeWidgetItem* row = tree->findRow(path);
    ASSERT_NE(nullptr, row) << path.toStdString();
    ASSERT_GE(row->childCount(), 1);
    EXPECT_TRUE(row->child(0)->text(0).startsWith(QString::fromUtf8("Błąd znakowania czasem: ")))
        << row->child(0)->text(0).toStdString();
  }
  shots.shoot(dialog.get(), "refused");
}

TEST_F(ActionDialog, AddFileListHandsTheFolderFirstThenTheFilesTogether)
{
  engine->opType = MRV_OP_SIGN;
  makeDialog();
  const std::string folder = home.path() + "/folder";
  QDir().mkpath(QString::fromStdString(folder));
  suitetest::writeFile(folder + "/inside.txt", "w");
  const QString first = QString::fromStdString(home.path() + "/first.txt");
  const QString second = QString::fromStdString(home.path() + "/second.txt");
  suitetest::writeFile(first.toStdString(), "1");
  suitetest::writeFile(second.toStdString(), "2");
  dialog->addFileList({first, QString::fromStdString(folder), second});
  EXPECT_EQ((QStringList{QString::fromStdString(folder + "/inside.txt"), first, second}),
            dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget")->getFileList());
}

TEST_F(ActionDialog, MinimumHeightFollowsTheDesktop)
{
  makeDialog();
  const QRect desktop = QApplication::desktop()->geometry();
  const int difference = desktop.bottom() - desktop.top();
  if (desktop.height() == 768)
    EXPECT_EQ(648, dialog->minimumHeight());
  else if (difference <= 898)
    EXPECT_EQ(difference - 119, dialog->minimumHeight());
  else
    EXPECT_EQ(550, dialog->minimumHeight());
  EXPECT_EQ(600, dialog->minimumWidth());
}

// The case above once more on an X server of its own with a desktop 768
// pixels high, when this one is taller.
TEST_F(ActionDialog, MinimumHeightOnALowDesktop)
{
  if (QApplication::desktop()->geometry().height() == 768)
    GTEST_SKIP() << "this desktop is the low one: MinimumHeightFollowsTheDesktop covers it";
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("GUI_TEST_SCREEN"), QStringLiteral("1024x768x24"));
  child.setProcessEnvironment(env);
  child.start(QStringLiteral("bash"),
              {QStringLiteral(SUITE_SOURCE_DIR "/tools/testsupport/gui-test.sh"),
               QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=ActionDialog.MinimumHeightFollowsTheDesktop")});
  ASSERT_TRUE(child.waitForStarted(10000));
  ASSERT_TRUE(child.waitForFinished(120000)) << "the run on the low desktop did not end";
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(0, child.exitCode()) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST_F(ActionDialog, PositionOfTheHiddenDialogIsShared)
{
  makeDialog();
  dialog->move(120, 90);
  guitest::spinUntil([&] { return dialog->pos() == QPoint(120, 90); }, 2000);
  const QPoint where = dialog->pos();
  dialog->hide();
  EXPECT_EQ(where, MorvelanAbstractActionDialog::m_lastDialogLocation);
  ASSERT_NO_FATAL_FAILURE(endDialog());
  makeDialog();
  EXPECT_EQ(where, dialog->pos());
  ASSERT_NO_FATAL_FAILURE(endDialog());

  // Hidden at (0, 0): the next one is centred over its parent.
  QWidget parent;
  parent.setGeometry(200, 150, 900, 800);
  parent.show();
  MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  dialog.reset(new TestDialog(&parent));
  const QPoint centre = dialog->frameGeometry().center();
  // Centred as QDialog places a dialog, which allows for a title bar it
  // cannot know yet.
  EXPECT_NEAR(parent.frameGeometry().center().x(), centre.x(), 60);
  EXPECT_NEAR(parent.frameGeometry().center().y(), centre.y(), 60);
  EXPECT_NE(QPoint(0, 0), dialog->pos());
  dialog.reset();
}

TEST_F(ActionDialog, EndViewToolBar)
{
  const struct {
    bool withReport;
    int buttons;
  } cases[] = {{true, 5}, {false, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.withReport);
    makeDialog();
    EXPECT_EQ(8, dialog->findChild<MVToolBar*>("mvFileToolbar")->actions().size());
    dialog->switchToActionEndView(c.withReport);
    EXPECT_EQ(c.buttons, dialog->findChild<MVToolBar*>("mvFileToolbar")->actions().size());
    EXPECT_EQ(c.withReport, dialog->findChild<MVToolBar*>("mvFileToolbar")->toolButtonVisible(MVToolBar::RaportView));
    EXPECT_TRUE(dialog->findChild<MVToolBar*>("mvFileToolbar")->toolButtonVisible(MVToolBar::OpenDirectory));
    EXPECT_FALSE(dialog->findChild<MVToolBar*>("mvFileToolbar")->toolButtonVisible(MVToolBar::AddFiles));
    EXPECT_TRUE(dialog->findChild<QGroupBox*>("outputFolderGroupBox")->isHidden());
    EXPECT_FALSE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton->isVisible());
    EXPECT_TRUE(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->closeButton->isVisible());
    EXPECT_FALSE(dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget")->acceptDrops());
    EXPECT_EQ((QList<QtGuiSelectedFilesTreeWidget::ContextMenuItem>{QtGuiSelectedFilesTreeWidget::PresentDoc,
                                                                    QtGuiSelectedFilesTreeWidget::Separator,
                                                                    QtGuiSelectedFilesTreeWidget::ShowRaport}),
              dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget")->getContextMenuItems());
    ASSERT_NO_FATAL_FAILURE(endDialog());
  }
}

TEST_F(ActionDialog, OutputFolderByOperation)
{
  const struct {
    MrvOpType op;
    bool shown;
  } cases[] = {{MRV_OP_SIGN, true},          {MRV_OP_PROTECT, true},     {MRV_OP_VERIFY, true},
               {MRV_OP_DECRYPT_VERIFY, true}, {MRV_OP_SEAL, true},        {MRV_OP_ADD_SIGNATURE, false},
               {MRV_OP_TIMESTAMP, false},    {MRV_OP_COUNTERSIGN, false}, {MRV_OP_ADD_LONG, false},
               {MRV_OP_ADD_ARCHIVE, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    engine->opType = c.op;
    makeDialog();
    EXPECT_EQ(c.shown, dialog->findChild<QGroupBox*>("outputFolderGroupBox")->isVisible());
    EXPECT_EQ(c.shown, dialog->findChild<QGroupBox*>("outputFolderGroupBox")->isEnabled());
    ASSERT_NO_FATAL_FAILURE(endDialog());
  }
}

// A question asked by the running worker of an action dialog, answered in
// the dialog it brings up; the worker reads the answer.
class ActionDialogQuestion : public ActionDialog,
                             public ::testing::WithParamInterface<questiontest::QuestionCase> {};

TEST_P(ActionDialogQuestion, IsAnsweredToTheRunningWorker)
{
  const questiontest::QuestionCase& c = GetParam();
  guitest::StepShots shots;
  int asked = 0;
  // Dialogs before the operation are the worker's own (its PIN for the
  // session); those during it are the test's question.
  std::atomic<bool> inOperation{false};
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (!inOperation.load()) {
      answerPins(w);
      return;
    }
    ++asked;
    shots.shoot(w, QStringLiteral("question"));
    c.answer(w, shots);
  });
  QString read;
  const QString file = QString::fromStdString(home.path() + "/q.txt");
  makeDialog([&](int index, QSharedPointer<MVTaskParam> t) {
    inOperation = true;
    read = c.ask(file);
    inOperation = false;
    return writeOutput(index, t);
  });
  ASSERT_NO_FATAL_FAILURE(runTasks({makeTask("q.txt")}));
  EXPECT_EQ(1, asked);
  EXPECT_EQ(questiontest::expectedFor(c, file), read);
  shots.shoot(dialog.get(), "after");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ActionDialogQuestion, ::testing::ValuesIn(questiontest::questionCases()),
                         questiontest::caseName);

// A task the progress dialog's Cancel stopped while it ran, and one whose
// target another program wrote while it ran: the result line under each
// file says what happened, in a home set to Polish and to English, and the
// English window holds no Polish word. Neither result is put in place.
TEST_F(ActionDialog, CancelledAndChangedTargetSayWhatHappenedInTheHomesLanguage)
{
  const guitest::CatalogueWords words = guitest::catalogueWords();
  ASSERT_TRUE(words.error.isEmpty()) << words.error.toStdString();
  const struct {
    const char* name;
    bool cancel;  // pressed while the operation runs; otherwise the target is written meanwhile
    int code;
    const char* polish;
    const char* english;
  } cases[] = {
      {"cancelled", true, -23, "Błąd znakowania czasem: Anulowano na żądanie użytkownika. Plik nie został zmieniony.",
       "Time-stamping error: Cancelled at the user's request. The file was not changed."},
      {"changed", false, -24,
       "Błąd znakowania czasem: Plik został zmieniony przez inny program w trakcie tej operacji i nie został "
       "zastąpiony. Wykonaj operację ponownie.",
       "Time-stamping error: The file was changed by another program during this operation and was not replaced. "
       "Run the operation again."},
  };
  const std::string theirs = "another program's file";
  for (const char* language : {"pl", "en"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.name);
      guitest::HomeLanguage homeLanguage(*engine->settings, QString::fromLatin1(language));
      guitest::StepShots shots;
      guitest::ModalAnswerer answerer(answerPins);
      std::atomic<bool> release{false};
      makeDialog([&](int index, QSharedPointer<MVTaskParam> t) {
        while (c.cancel && !release.load())
          QThread::msleep(5);
        const int rc = writeOutput(index, t);
        if (!c.cancel)
          suitetest::writeFile(t->output.toStdString(), theirs);
        return rc;
      });
      auto t = makeTask(std::string(c.name) + "-" + language + ".txt");
      const int before = operationCount.load();
      dialog->tasks.push_back(t);
      dialog->addFileList({t->input});
      QTest::mouseClick(dialog->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton, Qt::LeftButton);
      if (c.cancel) {
        ASSERT_TRUE(guitest::spinUntil([&] { return operationCount.load() == before + 1; }));
        auto* box = dialog->progressDialog->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(nullptr, box);
        ASSERT_FALSE(box->buttons().isEmpty());
        QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        release = true;
      }
      ASSERT_TRUE(guitest::spinUntil([&] { return dialog->displayed > 0; }, 60000)) << "the run did not end";
      QThreadPool::globalInstance()->waitForDone();
      for (int i = 0; i < 5; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
      shots.shoot(dialog.get(), QStringLiteral("result"));

      EXPECT_EQ(c.code, finalCode(t));
      auto* tree = dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget");
      ASSERT_NE(nullptr, tree);
      QTreeWidgetItem* row = tree->findRow(t->input);
      ASSERT_NE(nullptr, row);
      ASSERT_GT(row->childCount(), 0);
      const QString line = row->child(0)->text(0);
      EXPECT_EQ(QString::fromUtf8(std::string(language) == "en" ? c.english : c.polish), line);
      if (std::string(language) == "en") {
        const QStringList foreign =
            guitest::textsWithForeignWords(QStringList{line} + guitest::shownTexts(dialog.get()), words.polish);
        EXPECT_TRUE(foreign.isEmpty()) << foreign.join(QLatin1Char('\n')).toStdString();
      }
      // Nothing of the task's took the target's place.
      if (c.cancel)
        EXPECT_FALSE(QFileInfo::exists(t->output));
      else
        EXPECT_EQ(theirs, suitetest::readFile<std::string>(t->output.toStdString()));
      endDialog();
    }
  }
}

}  // namespace
