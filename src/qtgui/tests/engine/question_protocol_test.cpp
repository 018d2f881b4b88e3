// The hand-over of questions from a worker thread to the GUI thread: every
// question gets its own answer, a missing or destroyed receiver releases the
// worker as cancelled, and the GUI thread may not ask itself.
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include "cards/PinDialog.h"
#include "documents/QuestionEvents.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"

namespace {

// The answers a receiver gives: an overwrite question about "/q/<i>" is
// answered i % 5; a PIN question runs a real PinDialog titled "Pytanie <i>".
class Receiver : public QObject {
public:
  int handled = 0;
  bool ignore = false;  // leaves every question unanswered
  bool event(QEvent* e) override
  {
    auto* q = dynamic_cast<MVQuestionEvent*>(e);
    // Events that are not questions, such as timers or deferred deletes, keep QObject's own
    // handling and are not counted.
    if (q == nullptr)
      return QObject::event(e);
    // Counted before the ignore check, so a question left unanswered still shows as delivered.
    ++handled;
    if (ignore)
      return true;
    // The answer goes through the event's pointer into the worker's own variable. For "/q/13" the
    // file name is "13", so the answer is 13 % 5 = 3.
    if (auto* o = dynamic_cast<ShowOverwriteExtQuestionDialogEvent*>(e)) {
      *o->answer = o->file.fileName().toInt() % 5;
    } else if (auto* p = dynamic_cast<ShowPinDialogEvent*>(e)) {
      // The PIN test passes its question number as pinKinds; the title carries it to
      // answerDialogs, which types the PIN belonging to that question.
      PinDialog dialog(p->profileType, p->pinKinds, nullptr, true, QStringLiteral("Pytanie %1").arg(p->pinKinds));
      *p->result = dialog.exec();
      if (*p->result == QDialog::Accepted) {
        QString typed = dialog.getPassword();
        mvAppendCopy(*p->pin, typed);
        mvWipe(typed);
      }
    } else if (auto* m = dynamic_cast<ShowMessageBoxEvent*>(e)) {
      QMessageBox box(static_cast<QMessageBox::Icon>(m->icon), m->title, m->text,
                      static_cast<QMessageBox::StandardButtons>(m->buttons));
      *m->result = box.exec();
    }
    // Set after the outputs are written, so a sendEvent that returns true goes with a filled-in
    // answer.
    q->setAnswered();
    return true;
  }
};

// Types "pin<i>" into the PIN dialog titled "Pytanie <i>" and presses OK;
// message boxes get "Yes".
void answerDialogs(QWidget* w)
{
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    // done() ends the box's exec() with this value, which the receiver then stores as the answer.
    box->done(QMessageBox::Yes);
    return;
  }
  auto* edit = w->findChild<QLineEdit*>("pinEdit");
  // A failed ASSERT leaves only this helper, not the test that installed it.
  ASSERT_NE(nullptr, edit);
  // Everything after the first space: "Pytanie 27" gives "27".
  const QString index = w->windowTitle().section(' ', 1);
  // The blanks around the PIN are deliberate input: the test expects "pin27" for a typed " pin27
  // ", so they must not reach the answer.
  QTest::keyClicks(edit, QStringLiteral(" pin") + index + " ");
  QTest::keyClick(edit, Qt::Key_Return);
}

class QuestionProtocol : public guitest::GuiTest {
protected:
  // Built anew for each test and outlives the receivers local to the test body.
  MrvGuiCtx engine;
};

TEST_F(QuestionProtocol, WorkerGetsEveryAnswerOfTwoHundredQuestions)
{
  Receiver receiver;
  engine.eventReceiver = &receiver;
  // Must exist before the loop below runs: exec() of a PIN dialog or message box holds the GUI
  // thread in a nested loop until something closes it.
  guitest::ModalAnswerer answerer(answerDialogs);
  // -1 is no valid answer to any of the questions, so a slot that was never written fails its
  // check.
  std::vector<int> answers(200, -1);
  std::vector<QString> pins(200);
  // vector<bool> packs neighbours into shared words. That is harmless here because the worker
  // alone writes it and the test reads it after join().
  std::vector<bool> answered(200, false);
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 200; ++i) {
      // PIN questions are 7, 27, ... 187 (ten), message boxes 13, 63, 113 and 163 (four); the two
      // sets don't meet. The other 186 are overwrite questions.
      if (i % 20 == 7) {
        answered[i] = engine.sendEvent(new ShowPinDialogEvent(5, i, &answers[i], &pins[i], false));
      } else if (i % 50 == 13) {
        answered[i] = engine.sendEvent(new ShowMessageBoxEvent(QMessageBox::Question, "Pytanie", "Zastąpić?",
                                                               QMessageBox::Yes | QMessageBox::No, &answers[i]));
      } else {
        answered[i] = engine.sendEvent(
            new ShowOverwriteExtQuestionDialogEvent(QFileInfo(QStringLiteral("/q/%1").arg(i)), &answers[i], 0));
      }
    }
    done = true;
  });
  // The GUI thread has to keep processing events here: joining at once would block the thread that
  // answers, and both would wait for ever.
  const bool finished = guitest::spinUntil([&] { return done.load(); }, 120000);
  if (!finished) {
    // A worker stuck on a lost question: the test fails instead of hanging.
    worker.detach();
    FAIL() << "the worker still waits for an answer";
  }
  worker.join();
  EXPECT_EQ(200, receiver.handled);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(answered[i]) << i;
    if (i % 20 == 7) {
      EXPECT_EQ(QDialog::Accepted, answers[i]) << i;
      EXPECT_EQ(QStringLiteral("pin%1").arg(i), pins[i]) << i;
    } else if (i % 50 == 13) {
      EXPECT_EQ(QMessageBox::Yes, answers[i]) << i;
    } else {
      EXPECT_EQ(i % 5, answers[i]) << i;
    }
  }
  // Overwrite questions are answered without opening a dialog, so they add nothing here.
  EXPECT_EQ(10 + 4, answerer.dialogs);
}

enum class Gone { NoReceiver, DestroyedBeforeDelivery, LeftUnanswered };

class QuestionCancelled : public QuestionProtocol, public ::testing::WithParamInterface<Gone> {};

TEST_P(QuestionCancelled, ReleasesTheWorkerWithTheCancelledAnswer)
{
  // On the heap because one case destroys it in the middle of the test.
  auto* receiver = new Receiver;
  receiver->ignore = GetParam() == Gone::LeftUnanswered;
  if (GetParam() != Gone::NoReceiver)
    engine.eventReceiver = receiver;
  // 99 differs from both the cancelled answer 0 and the 3 that a working receiver would give for
  // "/q/3".
  int answer = 99;
  // -1 while the worker waits, then 1 for answered or 0 for cancelled.
  std::atomic<int> result{-1};
  std::thread worker([&] {
    result = engine.sendEvent(new ShowOverwriteExtQuestionDialogEvent(QFileInfo("/q/3"), &answer, 0)) ? 1 : 0;
  });
  if (GetParam() == Gone::DestroyedBeforeDelivery) {
    // The question waits in the GUI thread's queue; the receiver goes first.
    QThread::msleep(200);
    // msleep() runs no event loop, so the question cannot have been delivered yet.
    EXPECT_EQ(-1, result.load());
    delete receiver;
    receiver = nullptr;
    EXPECT_TRUE(engine.eventReceiver.isNull());
  }
  const bool finished = guitest::spinUntil([&] { return result.load() != -1; }, 10000);
  if (!finished) {
    worker.detach();
    FAIL() << "the worker was not released";
  }
  worker.join();
  EXPECT_EQ(0, result.load());
  EXPECT_EQ(0, answer);  // "Przerwij"
  if (receiver != nullptr) {
    // With NoReceiver the object exists but was never attached to the engine, so it counts 0.
    EXPECT_EQ(GetParam() == Gone::LeftUnanswered ? 1 : 0, receiver->handled);
  }
  delete receiver;
}

INSTANTIATE_TEST_SUITE_P(Receivers, QuestionCancelled,
                         ::testing::Values(Gone::NoReceiver, Gone::DestroyedBeforeDelivery, Gone::LeftUnanswered),
                         [](const ::testing::TestParamInfo<Gone>& info) {
                           switch (info.param) {
                           case Gone::NoReceiver: return std::string("NoReceiver");
                           case Gone::DestroyedBeforeDelivery: return std::string("DestroyedBeforeDelivery");
                           default: return std::string("LeftUnanswered");
                           }
                         });

TEST_F(QuestionProtocol, AQuestionOnTheGuiThreadIsRefused)
{
  Receiver receiver;
  engine.eventReceiver = &receiver;
  int result = 7;
  QString pin = QStringLiteral("x");
  {
    // The misuse is reported as the programming error it is.
    guitest::ExpectQtWarning refused(QStringLiteral("MrvGuiCtx::sendEvent refused: called without a worker thread"));
    EXPECT_FALSE(engine.sendEvent(new ShowPinDialogEvent(5, 1, &result, &pin, false)));
  }
  EXPECT_EQ(0, result);
  EXPECT_EQ(QStringLiteral("x"), pin);
  // Would deliver a question that had been queued in spite of the refusal.
  QApplication::processEvents();
  EXPECT_EQ(0, receiver.handled);
  EXPECT_EQ(nullptr, QApplication::activeModalWidget());
}

TEST_F(QuestionProtocol, OnlyQuestionsWait)
{
  Receiver receiver;
  engine.eventReceiver = &receiver;
  std::atomic<int> result{-1};
  std::thread worker([&] { result = engine.sendEvent(new QEvent(static_cast<QEvent::Type>(1001))) ? 1 : 0; });
  // Joined without running the event loop: if sendEvent waited for this plain event, the test
  // would hang here.
  worker.join();
  EXPECT_EQ(0, result.load());
}

TEST_F(QuestionProtocol, PostedEventsReachTheReceiverWithoutWaiting)
{
  struct Counter : QObject {
    // Needs no atomic: Qt delivers posted events in the thread the receiver lives in, which is
    // also the one polling it.
    int seen = 0;
    bool event(QEvent* e) override
    {
      if (e->type() == static_cast<QEvent::Type>(1002)) {
        ++seen;
        return true;
      }
      return QObject::event(e);
    }
  } counter;
  engine.eventReceiver = &counter;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i)
      engine.postEvent(new QEvent(static_cast<QEvent::Type>(1002)));
  });
  // All three posts must return while the GUI thread is blocked here; delivery starts with the
  // loop below.
  worker.join();
  EXPECT_TRUE(guitest::spinUntil([&] { return counter.seen == 3; }, 5000));
  // Without a receiver a posted event is dropped, not delivered elsewhere.
  engine.eventReceiver = nullptr;
  engine.postEvent(new QEvent(static_cast<QEvent::Type>(1002)));
  QApplication::processEvents();
  EXPECT_EQ(3, counter.seen);
}

}  // namespace

// The profile's module list read on a worker: an engine without a profile
// shows its configuration error, and the box is made on the GUI thread, asked
// through the question protocol.
TEST_F(QuestionProtocol, ModuleListErrorOnAWorkerIsAskedOfTheGuiThread)
{
  Receiver receiver;
  engine.eventReceiver = &receiver;
  QThread* const gui = QThread::currentThread();
  std::vector<QThread*> boxThreads;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    // A widget belongs to the thread that created it, so this records where the box was made.
    boxThreads.push_back(w->thread());
    if (auto* box = qobject_cast<QMessageBox*>(w))
      box->done(QMessageBox::Ok);
  });
  // A non-empty start value, so the empty list expected below must come from the call.
  QString list = QStringLiteral("unset");
  std::atomic<bool> done{false};
  std::thread worker([&] {
    list = engine.getPkcs11LibraryList();
    done = true;
  });
  const bool finished = guitest::spinUntil([&] { return done.load(); }, 20000);
  if (!finished) {
    worker.detach();
    FAIL() << "the worker still waits for the box";
  }
  worker.join();
  EXPECT_TRUE(list.isEmpty()) << list.toStdString();
  EXPECT_EQ(1, receiver.handled);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(MrvGuiCtx::tr("Błąd!"), answerer.boxes[0].title);
  EXPECT_TRUE(answerer.boxes[0].text.startsWith(MrvGuiCtx::tr("Błąd konfiguracji.\n(") +
                                                QStringLiteral("mrvGetProfileAttr : ")))
      << answerer.boxes[0].text.toStdString();
  ASSERT_EQ(1u, boxThreads.size());
  EXPECT_EQ(gui, boxThreads[0]);
}
