// The worker's step sequence over a real engine with a key-file session: a
// test worker scripts the operation (task() is the only part the workers
// change) and a receiver widget records the results and progress and answers
// the PIN and message questions.
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTreeWidgetItem>
#include <QWidget>

#include <atomic>
#include <climits>
#include <cstring>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/MVResultEvent.h"
#include "actions/MorvelanAbstractActionQThread.h"
#include "actions/MorvelanActionThreads.h"
#include "engine/auth_fixture.h"
#include "engine/ThreadHandoff.h"

namespace {

using authtest::EngineAuth;
using authtest::kFilePass;

const QString kSkipText = QString::fromUtf8("Dokument pominięty na żądanie użytkownika");

// The dialog's side of a run: records 1001 and 1002 in arrival order, keeps
// the results' tasks and items, and answers the questions.
class Receiver : public QWidget {
public:
  ~Receiver() override
  {
    for (QTreeWidgetItem* item : items)
      delete item;
  }
  bool cancelPin = false;
  QString pinAnswer = QString::fromLatin1(kFilePass);
  int pinQuestions = 0;
  int fileQuestions = 0;  // overwrite and rename questions
  std::vector<int> order;
  std::vector<QSharedPointer<MVTaskParam>> tasks;
  std::vector<QTreeWidgetItem*> items;  // adopted from the results, may be null
  std::vector<std::pair<int, QString>> progress;
  std::vector<std::pair<int, QString>> messages;  // icon, text

  bool event(QEvent* e) override
  {
    threadhandoff::received();
    switch (static_cast<int>(e->type())) {
    case 1001: {
      auto* r = static_cast<MVResultEvent*>(e);
      order.push_back(1001);
      tasks.push_back(r->task);
      items.push_back(r->treeItem);
      r->treeItem = nullptr;
      return true;
    }
    case 1002: {
      auto* p = static_cast<ProgressBarEvent*>(e);
      order.push_back(1002);
      progress.emplace_back(p->value, p->fileName);
      return true;
    }
    case 1005: {
      auto* p = static_cast<ShowPinDialogEvent*>(e);
      ++pinQuestions;
      if (cancelPin) {
        *p->result = QDialog::Rejected;
      } else {
        *p->result = QDialog::Accepted;
        mvAppendCopy(*p->pin, pinAnswer);
      }
      p->setAnswered();
      return true;
    }
    case 1006: {
      auto* m = static_cast<ShowMessageBoxEvent*>(e);
      messages.emplace_back(m->icon, m->text);
      *m->result = QMessageBox::Ok;
      m->setAnswered();
      return true;
    }
    case 1003:
    case 1004:
      ++fileQuestions;
      static_cast<MVQuestionEvent*>(e)->setAnswered();
      return true;
    default:
      return QWidget::event(e);
    }
  }
};

struct Counts {
  std::atomic<int> task{0};
  std::atomic<int> begin{0};
  std::atomic<int> end{0};
};

// The operation of a scripted worker: called with the number of the call
// (0 first).
using Operation = std::function<int(int, QSharedPointer<MVTaskParam>, MVResultEvent*)>;

// The step of the base that a scripted worker makes throw.
enum class ThrowIn { Nothing, Preparation, Completion };

// Counts the worker's steps; the preparation and completion are the base's.
class ScriptedWorker : public MorvelanAbstractActionQThread {
public:
  ScriptedWorker(QWidget* receiver, Counts& counts, Operation op, ThrowIn throwIn = ThrowIn::Nothing)
      : MorvelanAbstractActionQThread(receiver), counts_(counts), op_(std::move(op)), throwIn_(throwIn)
  {
  }
  int task(QSharedPointer<MVTaskParam> t, MVResultEvent* e) override { return op_(counts_.task++, t, e); }
  int fileOperationsBegin(QSharedPointer<MVTaskParam> t, MVResultEvent* e) override
  {
    ++counts_.begin;
    if (throwIn_ == ThrowIn::Preparation)
      throw std::runtime_error("preparation failed");
    return MorvelanAbstractActionQThread::fileOperationsBegin(t, e);
  }
  int fileOperationsEnd(QSharedPointer<MVTaskParam> t, MVResultEvent* e) override
  {
    ++counts_.end;
    if (throwIn_ == ThrowIn::Completion)
      throw std::runtime_error("completion failed");
    return MorvelanAbstractActionQThread::fileOperationsEnd(t, e);
  }

private:
  Counts& counts_;
  Operation op_;
  ThrowIn throwIn_;
};

// What an operation leaves: its working file (the temporary output).
void writeWorkingFile(const QSharedPointer<MVTaskParam>& t)
{
  suitetest::writeFile((t->viaTemporary ? t->temporary : t->output).toStdString(), "wynik");
}

// Writes its working file and returns `code`.
Operation returning(int code)
{
  return [code](int, QSharedPointer<MVTaskParam> t, MVResultEvent*) {
    writeWorkingFile(t);
    return code;
  };
}

// Runs a worker (WorkerRun::run) and stops the test when its events did not
// come as they must.
#define RUN(...) ASSERT_NO_FATAL_FAILURE(run(__VA_ARGS__))

bool exists(const QString& path) { return QFileInfo::exists(path); }

class WorkerRun : public EngineAuth {
protected:
  void SetUp() override
  {
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    // The workers reach this engine as the program's one engine.
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    openProfile();
    ASSERT_FALSE(HasFatalFailure());
    guitest::ModalAnswerer answerer;
    // As an action dialog does before its run: no PIN yet, the worker asks.
    ASSERT_TRUE(engine->auth(false, false, false, true, true, false, nullptr));
    receiver.reset(new Receiver);
    engine->eventReceiver = receiver.get();
  }
  void TearDown() override
  {
    QThreadPool::globalInstance()->waitForDone();
    if (engine) {
      engine->skipAllExisting = false;
      engine->eventReceiver = nullptr;
    }
    receiver.reset();
    EngineAuth::TearDown();
  }

  // The session the worker runs in: a key file, no PIN kept.
  virtual void openProfile() { openFile("full", 0, 0); }

  // A task of a run over an input file (made unless `missingInput`) whose
  // operation writes a temporary moved onto the output afterwards.
  QSharedPointer<MVTaskParam> makeTask(const std::string& name, bool missingInput = false)
  {
    auto t = QSharedPointer<MVTaskParam>::create(engine->opType);
    t->input = QString::fromStdString(home.path() + "/" + name);
    if (!missingInput)
      suitetest::writeFile(t->input.toStdString(), "dokument " + name);
    t->output = t->input + ".tsr";
    t->temporary = t->output + ".rpr";
    t->viaTemporary = 1;
    return t;
  }

  // Runs one worker on the global pool, as a dialog does, until its progress
  // event has arrived; the result must have come just before it.
  void run(MorvelanAbstractActionQThread* worker, QSharedPointer<MVTaskParam> t, double share = 50.0)
  {
    const std::size_t before = receiver->progress.size();
    worker->setTaskParams(t);
    worker->setEstimatedTime(share);
    QThreadPool::globalInstance()->start(worker);
    ASSERT_TRUE(guitest::spinUntil([&] { return receiver->progress.size() > before; }, 60000))
        << "no progress event";
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    ASSERT_EQ(before + 1, receiver->progress.size());
    ASSERT_EQ(2 * (before + 1), receiver->order.size());
    EXPECT_EQ(1001, receiver->order[2 * before]);
    EXPECT_EQ(1002, receiver->order[2 * before + 1]);
    ASSERT_EQ(t, receiver->tasks.back());
  }

  // The task's overall result: entry 0.
  static int finalCode(const QSharedPointer<MVTaskParam>& t)
  {
    return t->taskResults.isEmpty() ? INT_MIN : t->taskResults.at(0).code;
  }

  std::unique_ptr<Receiver> receiver;
  Counts counts;
};

TEST_F(WorkerRun, SuccessPutsTheOverallResultInFrontOfTheOperationsOwn)
{
  engine->opType = MRV_OP_TIMESTAMP;
  engine->setReportText(QStringLiteral("Znacznik czasu dodany. "));
  auto t = makeTask("a.txt");
  RUN(new ScriptedWorker(receiver.get(), counts,
                         [](int, QSharedPointer<MVTaskParam> task, MVResultEvent* e) {
                           writeWorkingFile(task);
                           e->addResult(9, QStringLiteral("czesciowy"), MRV_OP_ADD_LONG, false);
                           return 3;
                         }),
      t);
  // The overall code is that of the last step, the completion of the files.
  ASSERT_EQ(2, t->taskResults.size());
  EXPECT_EQ(0, t->taskResults.at(0).code);
  EXPECT_EQ(MRV_OP_TIMESTAMP, t->taskResults.at(0).opType);
  EXPECT_EQ(engine->getMrvReportText(), *t->taskResults.at(0).text);
  EXPECT_EQ(9, t->taskResults.at(1).code);
  EXPECT_EQ(1, counts.task.load());
  EXPECT_EQ(1, counts.begin.load());
  EXPECT_EQ(1, counts.end.load());
  EXPECT_EQ(nullptr, receiver->items.back());
  EXPECT_TRUE(receiver->messages.empty());
  EXPECT_EQ(0, receiver->fileQuestions);
  EXPECT_FALSE(t->skip);
}

TEST_F(WorkerRun, ClosedPinQuestionSkipsTheTask)
{
  engine->opType = MRV_OP_ADD_LONG;
  receiver->cancelPin = true;
  auto t = makeTask("b.txt", true);
  RUN(new ScriptedWorker(receiver.get(), counts, returning(0)), t, 25.0);
  EXPECT_GE(receiver->pinQuestions, 1);
  EXPECT_EQ(-1, finalCode(t));
  EXPECT_TRUE(t->skip);
  EXPECT_EQ(0, counts.task.load());
  EXPECT_EQ(1, counts.begin.load());
  EXPECT_EQ(0, counts.end.load());
  // The engine's preparation was not asked: its missing input would fail it.
  EXPECT_EQ(0, receiver->fileQuestions);
  QTreeWidgetItem* item = receiver->items.back();
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(1002, item->type());
  EXPECT_EQ(t->input, item->text(0));
  ASSERT_EQ(1, item->childCount());
  EXPECT_EQ(kSkipText, item->child(0)->text(0));
  EXPECT_EQ(25, receiver->progress.back().first);
}

// The skip item by the run's operation.
enum class SkipShape { FileRed, File, Single, None };

struct SkipCase {
  MrvOpType op;
  SkipShape shape;
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << "op " << static_cast<int>(c.op); }

class WorkerSkip : public WorkerRun, public ::testing::WithParamInterface<SkipCase> {};

// A cancelled run: the task is skipped in its preparation step, the engine's
// preparation is never called (its input is missing: that would fail it with
// an error instead), and the skip is reported with the operation's item.
TEST_P(WorkerSkip, CancelledRunReportsTheSkipItemOfTheOperation)
{
  const SkipCase& c = GetParam();
  engine->opType = c.op;
  engine->skipAllExisting = true;
  auto t = makeTask("c.txt", true);
  RUN(new ScriptedWorker(receiver.get(), counts, returning(0)), t);
  EXPECT_EQ(-1, finalCode(t));
  EXPECT_EQ(c.op, t->taskResults.at(0).opType);
  EXPECT_EQ(0, counts.task.load());
  EXPECT_EQ(0, counts.end.load());
  EXPECT_EQ(0, receiver->fileQuestions);
  EXPECT_EQ(50, receiver->progress.back().first);
  QTreeWidgetItem* item = receiver->items.back();
  if (c.shape == SkipShape::None) {
    EXPECT_EQ(nullptr, item);
    return;
  }
  ASSERT_NE(nullptr, item);
  if (c.shape == SkipShape::Single) {
    EXPECT_EQ(0, item->type());
    EXPECT_EQ(kSkipText, item->text(0));
    EXPECT_EQ(0, item->childCount());
    return;
  }
  EXPECT_EQ(1002, item->type());
  EXPECT_EQ(t->input, item->text(0));
  const QVariant icon = item->data(0, Qt::DecorationRole);
  EXPECT_EQ(c.shape == SkipShape::FileRed, icon.userType() == QMetaType::QIcon);
  ASSERT_EQ(1, item->childCount());
  EXPECT_EQ(0, item->child(0)->type());
  EXPECT_EQ(kSkipText, item->child(0)->text(0));
}

INSTANTIATE_TEST_SUITE_P(Operations, WorkerSkip,
                         ::testing::Values(SkipCase{MRV_OP_VERIFY, SkipShape::FileRed},
                                           SkipCase{MRV_OP_DECRYPT_VERIFY, SkipShape::FileRed},
                                           SkipCase{MRV_OP_ADD_LONG, SkipShape::File},
                                           SkipCase{MRV_OP_ADD_ARCHIVE, SkipShape::File},
                                           SkipCase{MRV_OP_PROTECT, SkipShape::Single},
                                           SkipCase{MRV_OP_ADD_SIGNATURE, SkipShape::Single},
                                           SkipCase{MRV_OP_TIMESTAMP, SkipShape::Single},
                                           SkipCase{MRV_OP_COUNTERSIGN, SkipShape::Single},
                                           SkipCase{MRV_OP_SIGN, SkipShape::None},
                                           SkipCase{MRV_OP_SEAL, SkipShape::None}),
                         [](const ::testing::TestParamInfo<SkipCase>& i) {
                           return "op" + std::to_string(static_cast<int>(i.param.op));
                         });

// A failed file preparation (the input is gone): the engine's code ends the
// task before the operation, with the error item of the run's operation.
struct PrepErrorCase {
  MrvOpType op;
  const char* prefix;  // null: no item
  bool red;
};

void PrintTo(const PrepErrorCase& c, std::ostream* os) { *os << "op " << static_cast<int>(c.op); }

class WorkerPrepError : public WorkerRun, public ::testing::WithParamInterface<PrepErrorCase> {};

TEST_P(WorkerPrepError, ReportsTheEngineCodeWithTheErrorItemOfTheOperation)
{
  const PrepErrorCase& c = GetParam();
  engine->opType = c.op;
  auto t = makeTask("p.txt", true);
  RUN(new ScriptedWorker(receiver.get(), counts, returning(0)), t);
  const int code = finalCode(t);
  EXPECT_GT(static_cast<unsigned>(code), 10u) << code;
  EXPECT_NE(-1, code);
  EXPECT_FALSE(t->skip);
  EXPECT_EQ(c.op, t->taskResults.at(0).opType);
  EXPECT_EQ(1, counts.begin.load());
  EXPECT_EQ(0, counts.task.load());
  EXPECT_EQ(0, counts.end.load());
  QTreeWidgetItem* item = receiver->items.back();
  if (c.prefix == nullptr) {
    EXPECT_EQ(nullptr, item);
    return;
  }
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(1002, item->type());
  EXPECT_EQ(t->input, item->text(0));
  EXPECT_EQ(c.red, item->data(0, Qt::DecorationRole).userType() == QMetaType::QIcon);
  ASSERT_EQ(1, item->childCount());
  EXPECT_EQ(0, item->child(0)->type());
  const QString errorText = engine->getErrorText(static_cast<MrvError>(code));
  EXPECT_FALSE(errorText.isEmpty());
  EXPECT_EQ(QString::fromUtf8(c.prefix) + errorText, item->child(0)->text(0));
}

INSTANTIATE_TEST_SUITE_P(Operations, WorkerPrepError,
                         ::testing::Values(PrepErrorCase{MRV_OP_VERIFY, "Błąd weryfikacji podpisu: ", true},
                                           PrepErrorCase{MRV_OP_DECRYPT_VERIFY, "Błąd weryfikacji podpisu: ", true},
                                           PrepErrorCase{MRV_OP_ADD_LONG, "Błąd tworzenia postaci LONG: ", false},
                                           PrepErrorCase{MRV_OP_ADD_ARCHIVE, "Błąd tworzenia postaci archiwalnej: ",
                                                         false},
                                           PrepErrorCase{MRV_OP_SIGN, nullptr, false},
                                           PrepErrorCase{MRV_OP_ADD_SIGNATURE, nullptr, false},
                                           PrepErrorCase{MRV_OP_TIMESTAMP, nullptr, false},
                                           PrepErrorCase{MRV_OP_SEAL, nullptr, false}),
                         [](const ::testing::TestParamInfo<PrepErrorCase>& i) {
                           return "op" + std::to_string(static_cast<int>(i.param.op));
                         });

// Wrong and missing PINs: a message, the PIN question again, the operation
// again.
struct RetryCase {
  const char* what;
  std::vector<int> codes;
  const char* message;
  bool clearsPins;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.what; }

class WorkerRetry : public WorkerRun, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(WorkerRetry, ShowsTheMessageAndRunsTheOperationAgain)
{
  const RetryCase& c = GetParam();
  engine->opType = MRV_OP_ADD_SIGNATURE;
  auto t = makeTask("d.txt");
  MrvGuiCtx* e = engine.get();
  const std::vector<int> codes = c.codes;
  RUN(new ScriptedWorker(receiver.get(), counts,
                         [codes, e](int call, QSharedPointer<MVTaskParam> task, MVResultEvent*) {
                           writeWorkingFile(task);
                           // A PIN cached before, which a wrong PIN makes the engine forget.
                           if (call == 0) {
                             std::lock_guard<std::recursive_mutex> lock(e->pinMutex);
                             e->pin2 = QStringLiteral("xxxxxx");
                           }
                           return codes.at(static_cast<std::size_t>(call));
                         }),
      t);
  const int rounds = static_cast<int>(c.codes.size());
  EXPECT_EQ(0, finalCode(t));
  EXPECT_EQ(rounds, counts.task.load());
  EXPECT_EQ(rounds, counts.begin.load());
  EXPECT_EQ(1, counts.end.load());
  ASSERT_EQ(static_cast<std::size_t>(rounds - 1), receiver->messages.size());
  for (const auto& m : receiver->messages) {
    EXPECT_EQ(static_cast<int>(QMessageBox::Critical), m.first);
    EXPECT_EQ(QString::fromUtf8(c.message), m.second);
  }
  std::lock_guard<std::recursive_mutex> lock(engine->pinMutex);
  if (c.clearsPins)
    EXPECT_FALSE(engine->pin2.contains(QLatin1Char('x')));
  else
    EXPECT_EQ(QStringLiteral("xxxxxx"), engine->pin2);
}

INSTANTIATE_TEST_SUITE_P(Codes, WorkerRetry,
                         ::testing::Values(RetryCase{"wrongPin", {46, 46, 0}, "Błędny Pin!", true},
                                           RetryCase{"wrongRootsPin", {146, 46, 0}, "Błędny Pin!", true},
                                           RetryCase{"signingPinMissing", {35, 35, 0}, "Brak Pinu tokenu do podpisu!",
                                                     false}),
                         [](const ::testing::TestParamInfo<RetryCase>& i) { return std::string(i.param.what); });

// Exceptions end the task as an internal error; the events still come.
struct ThrowCase {
  const char* what;
  ThrowIn where;  // Nothing: the operation throws
  bool standard;
  int tasks;
  int ends;  // calls of the completion
};

void PrintTo(const ThrowCase& c, std::ostream* os) { *os << c.what; }

class WorkerThrow : public WorkerRun, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(WorkerThrow, IsMinusTwentyAndTheEventsStillCome)
{
  const ThrowCase& c = GetParam();
  engine->opType = MRV_OP_COUNTERSIGN;
  auto t = makeTask("e.txt");
  const bool standard = c.standard;
  const bool operationThrows = c.where == ThrowIn::Nothing;
  RUN(new ScriptedWorker(receiver.get(), counts,
                         [standard, operationThrows](int, QSharedPointer<MVTaskParam> task, MVResultEvent*) -> int {
                           writeWorkingFile(task);
                           if (!operationThrows)
                             return 0;
                           if (standard)
                             throw std::runtime_error("operation failed");
                           throw 5;
                         },
                         c.where),
      t, 40.0);
  EXPECT_EQ(-20, finalCode(t));
  EXPECT_EQ(c.tasks, counts.task.load());
  EXPECT_EQ(c.ends, counts.end.load());
  EXPECT_EQ(40, receiver->progress.back().first);
  EXPECT_EQ(t->input, receiver->progress.back().second);
  // Neither the output nor a working file is left of a task that failed.
  EXPECT_TRUE(exists(t->input));
  EXPECT_FALSE(exists(t->output));
  EXPECT_FALSE(exists(t->temporary));
}

INSTANTIATE_TEST_SUITE_P(Where, WorkerThrow,
                         ::testing::Values(ThrowCase{"operation", ThrowIn::Nothing, true, 1, 0},
                                           ThrowCase{"operationNonStandard", ThrowIn::Nothing, false, 1, 0},
                                           ThrowCase{"preparation", ThrowIn::Preparation, true, 0, 0},
                                           ThrowCase{"completion", ThrowIn::Completion, true, 1, 1}),
                         [](const ::testing::TestParamInfo<ThrowCase>& i) { return std::string(i.param.what); });

struct ProgressCase {
  const char* what;
  double share;
  const char* chosen;  // empty: none
  int value;
  bool named;  // the chosen path names the progress, else the input
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.what; }

class WorkerProgress : public WorkerRun, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(WorkerProgress, ReportsTheTruncatedShareAndTheFileName)
{
  const ProgressCase& c = GetParam();
  engine->opType = MRV_OP_TIMESTAMP;
  auto t = makeTask("f.txt");
  t->chosenInput = QString::fromUtf8(c.chosen);
  RUN(new ScriptedWorker(receiver.get(), counts, returning(0)), t, c.share);
  EXPECT_EQ(c.value, receiver->progress.back().first);
  EXPECT_EQ(c.named ? t->chosenInput : t->input, receiver->progress.back().second);
}

INSTANTIATE_TEST_SUITE_P(
    Shares, WorkerProgress,
    ::testing::Values(ProgressCase{"twoThirds", 66.666, "", 66, false},
                      ProgressCase{"all", 100.0, "/wybrane/plik źródłowy.txt", 100, true},
                      ProgressCase{"negativeTowardZero", -0.9, "", 0, false},
                      ProgressCase{"notANumber", std::nan(""), "", 0, false},
                      ProgressCase{"huge", 1e300, "", INT_MAX, false}),
    [](const ::testing::TestParamInfo<ProgressCase>& i) { return std::string(i.param.what); });

// Cancel acts between tasks: the running task ends as usual, the next one is
// skipped in its preparation.
TEST_F(WorkerRun, CancelDuringATaskSkipsTheNextOne)
{
  engine->opType = MRV_OP_TIMESTAMP;
  auto first = makeTask("g1.txt");
  auto second = makeTask("g2.txt", true);
  MrvGuiCtx* e = engine.get();
  RUN(new ScriptedWorker(receiver.get(), counts,
                         [e](int, QSharedPointer<MVTaskParam> task, MVResultEvent*) {
                           writeWorkingFile(task);
                           e->skipAllExisting = true;
                           return 0;
                         }),
      first, 50.0);
  EXPECT_EQ(0, finalCode(first));
  EXPECT_EQ(1, counts.end.load());
  RUN(new ScriptedWorker(receiver.get(), counts, returning(0)), second, 100.0);
  EXPECT_EQ(-1, finalCode(second));
  EXPECT_EQ(1, counts.task.load());
  EXPECT_EQ(1, counts.end.load());
  ASSERT_NE(nullptr, receiver->items.back());
  EXPECT_EQ(kSkipText, receiver->items.back()->text(0));
  EXPECT_EQ(0, receiver->fileQuestions);
  EXPECT_EQ(100, receiver->progress.back().first);
}

// The widget that started a worker goes while the worker's result and
// progress wait for the GUI thread: nothing reaches it, the result's tree
// item (which no tree adopted) is freed, and the next worker reports to its
// own widget as before.
TEST_F(WorkerRun, AReceiverGoneBeforeDeliveryGetsNothingAndTheItemIsFreed)
{
  // A tree item that tells when it is freed.
  struct Watched : QTreeWidgetItem {
    explicit Watched(std::atomic<int>& live) : QTreeWidgetItem(0), live_(live) { ++live_; }
    ~Watched() override { --live_; }
    std::atomic<int>& live_;
  };
  engine->opType = MRV_OP_TIMESTAMP;
  std::atomic<int> live{0};
  std::atomic<bool> release{false};
  auto doomed = std::make_unique<Receiver>();
  QPointer<Receiver> watch(doomed.get());
  auto t = makeTask("h1.txt");
  auto* worker = new ScriptedWorker(doomed.get(), counts, [&](int, QSharedPointer<MVTaskParam> task, MVResultEvent* e) {
    writeWorkingFile(task);
    e->treeItem = new Watched(live);
    while (!release.load())
      QThread::msleep(5);
    return 0;
  });
  worker->setTaskParams(t);
  QThreadPool::globalInstance()->start(worker);
  // The PIN question goes to the engine's receiver; then the operation runs.
  ASSERT_TRUE(guitest::spinUntil([&] { return live.load() == 1; }, 60000));
  release = true;
  // The worker ends and posts its two events; none is delivered yet.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
  EXPECT_EQ(0, finalCode(t));
  doomed.reset();
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_TRUE(watch.isNull());
  EXPECT_EQ(0, live.load()) << "the undelivered result's tree item was not freed";
  EXPECT_TRUE(receiver->order.empty());

  auto next = makeTask("h2.txt");
  RUN(new ScriptedWorker(receiver.get(), counts, returning(0)), next, 100.0);
  EXPECT_EQ(0, finalCode(next));
  EXPECT_EQ(100, receiver->progress.back().first);
}

// A failed task leaves no working file; its input stays. Holds once the
// engine removes working files (removeWorkingFiles).
class WorkerCleanup : public WorkerRun, public ::testing::WithParamInterface<int> {};

TEST_P(WorkerCleanup, FailedOperationLeavesNoWorkingFile)
{
  engine->opType = MRV_OP_ADD_LONG;
  auto t = makeTask("h.txt");
  const int code = GetParam();
  RUN(new ScriptedWorker(receiver.get(), counts,
                         [code](int, QSharedPointer<MVTaskParam> task, MVResultEvent*) -> int {
                           writeWorkingFile(task);
                           if (code == -20)
                             throw std::runtime_error("operation failed");
                           return code;
                         }),
      t);
  EXPECT_EQ(code, finalCode(t));
  EXPECT_EQ(0, counts.end.load());
  EXPECT_TRUE(exists(t->input));
  EXPECT_FALSE(exists(t->output));
  EXPECT_FALSE(exists(t->temporary)) << "the working file of a failed task was left";
}

INSTANTIATE_TEST_SUITE_P(Codes, WorkerCleanup, ::testing::Values(141, -20),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return i.param < 0 ? std::string("exception") : "code" + std::to_string(i.param);
                         });

// Whether this process is logged in to the SoftHSM token `label`: PKCS#11
// keeps a login per application and token, so a session of our own on the
// module the core loaded shows the core's login.
testing::AssertionResult tokenLoggedIn(const std::string& label)
{
  PKCS11Device device;
  if (device.initLib(authtest::kModule) != 0 || device.initSlots(1) != 0)
    return testing::AssertionFailure() << "the module cannot be read";
  for (int i = 0; i < device.slotNum; ++i) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device.getTokenInfo(i, &info) != 0 ||
        QString::fromLatin1(reinterpret_cast<const char*>(info.label), 32).trimmed() != QString::fromStdString(label))
      continue;
    if (device.openSession(i, true) != 0)
      return testing::AssertionFailure() << "no session on " << label;
    CK_SESSION_INFO session;
    std::memset(&session, 0, sizeof session);
    // Answers the session's slot index, negative on failure.
    const int rc = device.getSessionInfo(&session);
    device.closeSession();
    if (rc < 0)
      return testing::AssertionFailure() << "no session information";
    if (session.state == CKS_RO_USER_FUNCTIONS || session.state == CKS_RW_USER_FUNCTIONS)
      return testing::AssertionSuccess() << label << " is logged in";
    return testing::AssertionFailure() << label << " is not logged in (state " << session.state << ")";
  }
  return testing::AssertionFailure() << "no token " << label;
}

// The end of every task under the PIN query type "ask for every operation"
// logs out of the signing device, also after a failed operation; the other
// types keep the login. The operation logs in with the PIN the worker asked,
// as a signing does (the PIN question itself logs out first under that type).
struct LogoutCase {
  const char* what;
  long policy;
  int code;  // of the operation
  bool loggedOut;
};

void PrintTo(const LogoutCase& c, std::ostream* os) { *os << c.what; }

class WorkerLogout : public WorkerRun, public ::testing::WithParamInterface<LogoutCase> {
protected:
  void openProfile() override { openToken("main", GetParam().policy, 60, true); }
};

TEST_P(WorkerLogout, FollowsThePinQueryType)
{
  const LogoutCase& c = GetParam();
  {
    authtest::PinTyper typer{{authtest::kPinMain}};
    guitest::ModalAnswerer answerer(std::ref(typer));
    engine->authenticated = false;
    ASSERT_TRUE(authSign());
  }
  ASSERT_TRUE(tokenLoggedIn("main")) << "the session the test starts from";
  engine->opType = MRV_OP_SIGN;
  receiver->pinAnswer = QString::fromLatin1(authtest::kPinMain);
  auto t = makeTask("l.txt");
  MrvGuiCtx* e = engine.get();
  std::atomic<int> authRc{-100};
  std::atomic<bool> loggedInDuringOperation{false};
  const int code = c.code;
  RUN(new ScriptedWorker(receiver.get(), counts,
                         [&, e, code](int, QSharedPointer<MVTaskParam> task, MVResultEvent*) {
                           authRc = mrvAuthenticateEx(e->ctx, 0);
                           loggedInDuringOperation = static_cast<bool>(tokenLoggedIn("main"));
                           writeWorkingFile(task);
                           return code;
                         }),
      t);
  EXPECT_LE(authRc.load(), 10);
  ASSERT_TRUE(loggedInDuringOperation.load());
  EXPECT_EQ(c.code, finalCode(t));
  if (c.loggedOut)
    EXPECT_FALSE(tokenLoggedIn("main"));
  else
    EXPECT_TRUE(tokenLoggedIn("main"));
}

INSTANTIATE_TEST_SUITE_P(
    Policies, WorkerLogout,
    ::testing::Values(LogoutCase{"everyTimeSuccess", ConfManager::PinAskEveryTime, 0, true},
                      LogoutCase{"everyTimeFailure", ConfManager::PinAskEveryTime, 141, true},
                      LogoutCase{"keepForDocuments", ConfManager::PinKeepForDocuments, 0, false},
                      LogoutCase{"keepForTime", ConfManager::PinKeepForTime, 141, false}),
    [](const ::testing::TestParamInfo<LogoutCase>& i) { return std::string(i.param.what); });

// The factories: each creates its worker for the receiver; the base none.
TEST(WorkerFactories, CreateTheirWorkers)
{
  QWidget receiver;
  std::vector<std::pair<std::unique_ptr<MorvelanAbstractActionQThreadFactory>,
                        std::function<bool(MorvelanAbstractActionQThread*)>>>
      rows;
  rows.emplace_back(new MorvelanSignatureThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadSignature*>(w); });
  rows.emplace_back(new MorvelanVerifyThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadVerify*>(w); });
  rows.emplace_back(new MorvelanAddSignatureThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadAddSignature*>(w); });
  rows.emplace_back(new MorvelanTimestampThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadTimestamp*>(w); });
  rows.emplace_back(new MorvelanContrSignatureThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadContrSignature*>(w); });
  rows.emplace_back(new MorvelanConvertToLongThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadConvertToLong*>(w); });
  rows.emplace_back(new ActionThreadAddArchiveFormFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadAddArchiveForm*>(w); });
  rows.emplace_back(new MorvelanProtectThreadFactory,
                    [](MorvelanAbstractActionQThread* w) { return dynamic_cast<ActionThreadProtect*>(w); });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::unique_ptr<MorvelanAbstractActionQThread> w(rows[i].first->createQThread(&receiver));
    ASSERT_NE(nullptr, w) << i;
    EXPECT_TRUE(rows[i].second(w.get())) << i;
    EXPECT_TRUE(w->autoDelete()) << i;
  }
  MorvelanAbstractActionQThreadFactory base;
  EXPECT_EQ(nullptr, base.createQThread(&receiver));

  // The factory copies a list given as bytes: the workers read the copy,
  // one for all of them, also after the caller's buffer has changed or gone.
  // A shared list is handed on as it is; none signs only.
  const std::string text = "jan@example.org\nanna@example.org";
  auto buffer = std::make_unique<std::string>(text);
  MorvelanProtectThreadFactory protect;
  protect.setAddrList(buffer->data(), static_cast<long>(buffer->size()));
  const char* original = buffer->data();
  (*buffer)[0] = 'X';
  buffer.reset();
  std::vector<std::unique_ptr<MorvelanAbstractActionQThread>> workers;
  for (int i = 0; i < 2; ++i) {
    workers.emplace_back(protect.createQThread(&receiver));
    auto* p = dynamic_cast<ActionThreadProtect*>(workers.back().get());
    ASSERT_NE(nullptr, p);
    ASSERT_NE(nullptr, p->getAddrList());
    EXPECT_NE(original, p->getAddrList());
    EXPECT_EQ(text, std::string(p->getAddrList(), static_cast<std::size_t>(p->getAddrListLength())));
    EXPECT_EQ(protect.getAddrList()->data(), p->getAddrList());
  }
  // The workers keep the list when the factory lets go of it.
  protect.setAddrList(nullptr, 0);
  EXPECT_EQ(nullptr, protect.getAddrList());
  for (const auto& w : workers) {
    auto* p = dynamic_cast<ActionThreadProtect*>(w.get());
    EXPECT_EQ(text, std::string(p->getAddrList(), static_cast<std::size_t>(p->getAddrListLength())));
  }
  auto shared = std::make_shared<const std::vector<char>>(text.begin(), text.end());
  protect.setAddrList(shared);
  std::unique_ptr<MorvelanAbstractActionQThread> sharing(protect.createQThread(&receiver));
  EXPECT_EQ(shared->data(), dynamic_cast<ActionThreadProtect*>(sharing.get())->getAddrList());
  protect.setAddrList(MVAddressList());
  std::unique_ptr<MorvelanAbstractActionQThread> signOnly(protect.createQThread(&receiver));
  EXPECT_EQ(nullptr, dynamic_cast<ActionThreadProtect*>(signOnly.get())->getAddrList());
  EXPECT_EQ(0, dynamic_cast<ActionThreadProtect*>(signOnly.get())->getAddrListLength());
}

}  // namespace
