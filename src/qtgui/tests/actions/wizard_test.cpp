// The wizard frame and the page base: page flow on tasksFinished, the page
// told when it becomes current, the banner, the shared last position, the
// page's run of tasks one at a time with its cancel (and a run after it
// that completes), and the questions of the run's worker answered by the
// page.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>

#include <memory>

#include "actions/MorvelanAbstractActionDialog.h"
#include "documents/QtGuiProgressDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/QuestionEvents.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "question_cases.h"
#include "wizard_fixture.h"

namespace {

using wizardtest::Gate;
using wizardtest::RunPage;
using wizardtest::RunWizard;

void settle()
{
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 5; ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
}

class WizardFrame : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  }
  void TearDown() override
  {
    settle();
    wizard.reset();
    MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
    guitest::GuiTest::TearDown();
  }
  std::unique_ptr<RunWizard> wizard;
};

// The values of the progress events a page sent on.
std::vector<int> values(const QSignalSpy& spy)
{
  std::vector<int> v;
  for (const QList<QVariant>& args : spy)
    v.push_back(args.at(0).value<ProgressBarEvent>().value);
  return v;
}

}  // namespace

Q_DECLARE_METATYPE(ProgressBarEvent)
Q_DECLARE_METATYPE(MVResultEvent)

TEST_F(WizardFrame, BannerButtonsAndWindow)
{
  wizard.reset(new RunWizard);
  wizard->setActionTitle(QStringLiteral("Tytuł"));
  wizard->setActionIcon(QStringLiteral(":/images/images/kontr.png"));
  wizard->show();
  guitest::StepShots shots;
  shots.shoot(wizard.get(), "banner");
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), wizard->windowTitle());
  EXPECT_EQ(QStringLiteral("Tytuł"), wizard->textLabel()->text());
  EXPECT_EQ(QSize(42, 42), wizard->iconLabel()->pixmap(Qt::ReturnByValue).size());
  auto* logo = wizard->findChild<QLabel*>("logoLabel");
  ASSERT_NE(nullptr, logo);
  EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(wizard->testAttribute(Qt::WA_AlwaysShowToolTips));
  EXPECT_GE(wizard->minimumWidth(), 600);
  QStringList flow;
  EXPECT_FALSE(wizard->getVerifiedList(flow));

  // Close and Cancel reject; nothing accepts.
  for (QtGuiSignDialogButtonBox::ButtonType type : {QtGuiSignDialogButtonBox::Cancel, QtGuiSignDialogButtonBox::Close}) {
    wizard->show();
    wizard->setResult(7);
    QSignalSpy finished(wizard.get(), &QDialog::finished);
    QPushButton* button = wizard->buttonBox()->button(type);
    ASSERT_NE(nullptr, button);
    button->click();
    ASSERT_EQ(1, finished.count());
    EXPECT_EQ(0, finished.at(0).at(0).toInt());
    EXPECT_FALSE(wizard->isVisible());
  }
}

// The first page is initialised while it is added; each tasksFinished moves
// on and initialises the new page; on the last page a further step only
// validates it.
TEST_F(WizardFrame, PagesMoveOnTasksFinishedAndAreToldWhenCurrent)
{
  wizard.reset(new RunWizard);
  const std::vector<RunPage*>& p = wizard->runPages;
  EXPECT_EQ(std::vector<int>{0}, wizard->told);
  EXPECT_EQ(1, p[0]->initialized);
  EXPECT_EQ(0, p[1]->initialized);
  wizard->show();
  guitest::StepShots shots;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, wizard->pages()->currentIndex());
    shots.shoot(wizard.get(), QStringLiteral("page%1").arg(i));
    Q_EMIT p[i]->tasksFinished();
    EXPECT_EQ(1, p[i]->validated);
  }
  EXPECT_EQ(2, wizard->pages()->currentIndex());
  EXPECT_EQ((std::vector<int>{0, 1, 2}), wizard->told);
  EXPECT_EQ((std::vector<int>{1, 1, 1}), (std::vector<int>{p[0]->initialized, p[1]->initialized, p[2]->initialized}));
  wizard->nextPage();
  EXPECT_EQ(2, wizard->pages()->currentIndex());
  EXPECT_EQ(2, p[2]->validated);
  EXPECT_EQ(1, p[2]->initialized);
}

// The position of the last hidden wizard or dialog places the next one; a
// wizard hidden at (0, 0) leaves the next one centred.
TEST_F(WizardFrame, SharesTheLastPosition)
{
  wizard.reset(new RunWizard);
  wizard->show();
  wizard->move(123, 111);
  ASSERT_TRUE(guitest::spinUntil([&] { return wizard->pos() == QPoint(123, 111); }, 3000));
  wizard->hide();
  EXPECT_EQ(QPoint(123, 111), MorvelanAbstractActionDialog::m_lastDialogLocation);
  std::unique_ptr<RunWizard> next(new RunWizard);
  EXPECT_EQ(QPoint(123, 111), next->pos());
  next.reset();
  MorvelanAbstractActionDialog::m_lastDialogLocation = QPoint(0, 0);
  next.reset(new RunWizard);
  next->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(next.get()));
  const QRect free = next->screen()->availableGeometry();
  EXPECT_TRUE(guitest::spinUntil(
      [&] { return (next->frameGeometry().center() - free.center()).manhattanLength() <= 3; }, 3000))
      << next->frameGeometry().x() << "," << next->frameGeometry().y();
}

// Three tasks: shares 33, 66, 100, one worker at a time; the progress dialog
// closes at 100 and only then tasksFinished moves on. The next page shows
// the results when it becomes current.
TEST_F(WizardFrame, ARunStartsOneTaskAtATimeAndMovesOn)
{
  qRegisterMetaType<ProgressBarEvent>();
  qRegisterMetaType<MVResultEvent>();
  wizard.reset(new RunWizard);
  wizard->show();
  RunPage* page = wizard->runPages[0];
  QSignalSpy progress(page, &BasicTypeWizardPage::progressSet);
  QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
  QSignalSpy results(page, &BasicTypeWizardPage::resultSet);
  Gate gate;
  page->start(3, &gate);
  ASSERT_NE(nullptr, page->runProgressDialog());
  EXPECT_TRUE(page->runProgressDialog()->isVisible());
  ASSERT_TRUE(guitest::spinUntil([&] { return finished.count() == 1; }, 10000));
  EXPECT_EQ((std::vector<int>{33, 66, 100}), values(progress));
  EXPECT_EQ(3, results.count());
  EXPECT_EQ(3, page->created.load());
  EXPECT_FALSE(page->runProgressDialog()->isVisible());
  EXPECT_EQ(1, wizard->pages()->currentIndex());
  // The results went to page 1 and were shown there as it became current.
  EXPECT_EQ(3u, wizard->runPages[1]->shown);
  EXPECT_EQ(0u, wizard->runPages[1]->storedResults());
}

// A cancel during the first of three tasks: that task completes, its result
// is handed on and cleared, no second task starts, one progress event of
// 100 closes the dialog and the wizard stays. A second run then completes.
TEST_F(WizardFrame, ACancelStopsTheRunAndASecondRunCompletes)
{
  qRegisterMetaType<ProgressBarEvent>();
  wizard.reset(new RunWizard);
  wizard->show();
  guitest::StepShots shots;
  RunPage* page = wizard->runPages[0];
  RunPage* next = wizard->runPages[1];
  QSignalSpy progress(page, &BasicTypeWizardPage::progressSet);
  QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
  QSignalSpy cleared(page, &BasicTypeWizardPage::resultClear);
  Gate gate;
  gate.close();
  page->start(3, &gate);
  ASSERT_TRUE(guitest::spinUntil([&] { return gate.waiting.load() == 1; }, 5000));
  QtGuiProgressDialog* dialog = page->runProgressDialog();
  ASSERT_NE(nullptr, dialog);
  shots.shoot(dialog, "running");
  // The progress dialog's own cancel.
  QPushButton* cancel = dialog->findChild<QPushButton*>();
  ASSERT_NE(nullptr, cancel);
  QTest::mouseClick(cancel, Qt::LeftButton);
  EXPECT_TRUE(page->isCancelled());
  shots.shoot(dialog, "cancelling");
  gate.open();
  ASSERT_TRUE(guitest::spinUntil([&] { return !dialog->isVisible(); }, 10000));
  settle();
  EXPECT_EQ(1, page->created.load());
  EXPECT_EQ((std::vector<int>{33, 100}), values(progress));
  EXPECT_EQ(QString(), progress.at(1).at(0).value<ProgressBarEvent>().fileName);
  EXPECT_EQ(1, cleared.count());
  EXPECT_EQ(0, finished.count());
  EXPECT_EQ(0u, next->storedResults());
  EXPECT_EQ(0, wizard->pages()->currentIndex());
  EXPECT_EQ(0u, next->shown);

  // The run after the cancel starts clean and reaches the next page.
  progress.clear();
  page->start(3, &gate);
  EXPECT_FALSE(page->isCancelled());
  ASSERT_TRUE(guitest::spinUntil([&] { return finished.count() == 1; }, 10000));
  EXPECT_EQ((std::vector<int>{33, 66, 100}), values(progress));
  EXPECT_FALSE(page->runProgressDialog()->isVisible());
  EXPECT_EQ(1, wizard->pages()->currentIndex());
  shots.shoot(wizard.get(), "second-run");
}

// An empty queue finishes at once without a progress dialog; a task added
// during a run (1007) is not taken by a page.
TEST_F(WizardFrame, EmptyRunFinishesAndAddedTasksAreRefused)
{
  wizard.reset(new RunWizard);
  RunPage* page = wizard->runPages[0];
  QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
  page->start(0, nullptr);
  EXPECT_EQ(1, finished.count());
  EXPECT_EQ(nullptr, page->runProgressDialog());
  RunPage* last = wizard->runPages[2];
  MorvelanEventAddGuiTask add;
  add.task.reset(new MVTaskParam(MRV_OP_VERIFY));
  (void)QApplication::sendEvent(last, &add);
  EXPECT_EQ(0u, last->queuedTasks());
}

// A worker's question reaches the current page through the engine's
// protocol: the message box is shown and its button is the answer.
TEST_F(WizardFrame, TheCurrentPageAnswersQuestionsThroughTheEngine)
{
  std::unique_ptr<MrvGuiCtx> engine(new MrvGuiCtx);
  ASSERT_EQ(engine.get(), mrvGuiCtx);
  wizard.reset(new RunWizard);
  wizard->show();
  EXPECT_EQ(wizard->runPages[0], engine->eventReceiver.data());
  Q_EMIT wizard->runPages[0]->tasksFinished();
  EXPECT_EQ(wizard->runPages[1], engine->eventReceiver.data());
  guitest::ModalAnswerer answerer;
  int pressed = -1;
  bool answered = false;
  std::atomic<bool> done{false};
  struct Asker : QRunnable {
    MrvGuiCtx* e;
    int* pressed;
    bool* answered;
    std::atomic<bool>* done;
    void run() override
    {
      *answered = e->sendEvent(new ShowMessageBoxEvent(QMessageBox::Information, QStringLiteral("t"),
                                                       QStringLiteral("Pytanie"), QMessageBox::Ok, pressed));
      done->store(true);
    }
  };
  auto* asker = new Asker;
  asker->e = engine.get();
  asker->pressed = &pressed;
  asker->answered = &answered;
  asker->done = &done;
  QThreadPool::globalInstance()->start(asker);
  ASSERT_TRUE(guitest::spinUntil([&] { return done.load(); }, 10000));
  EXPECT_TRUE(answered);
  // The box's answer (accepted) reached the asking worker.
  EXPECT_EQ(1, pressed);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Pytanie"), answerer.boxes[0].text);
  settle();
  wizard.reset();
  engine.reset();
}

namespace {

// A question asked by the worker of a page's run, answered in the dialog it
// brings up: the page, as the engine's question receiver, answers the same
// protocol as an action dialog.
class WizardPageQuestion : public WizardFrame, public ::testing::WithParamInterface<questiontest::QuestionCase> {};

}  // namespace

TEST_P(WizardPageQuestion, IsAnsweredToThePagesWorker)
{
  const questiontest::QuestionCase& c = GetParam();
  std::unique_ptr<MrvGuiCtx> engine(new MrvGuiCtx);
  ASSERT_EQ(engine.get(), mrvGuiCtx);
  wizard.reset(new RunWizard);
  wizard->show();
  RunPage* page = wizard->runPages[0];
  ASSERT_EQ(page, engine->eventReceiver.data());
  const QString file = QString::fromStdString(home.path() + "/q.txt");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("dokument");
  }
  guitest::StepShots shots;
  int asked = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    ++asked;
    shots.shoot(w, QStringLiteral("question"));
    c.answer(w, shots);
  });
  QString read;
  QSignalSpy finished(page, &BasicTypeWizardPage::tasksFinished);
  page->start(1, nullptr, [&] { read = c.ask(file); });
  ASSERT_TRUE(guitest::spinUntil([&] { return finished.count() == 1; }, 30000)) << "the run did not end";
  settle();
  EXPECT_EQ(1, asked);
  EXPECT_EQ(questiontest::expectedFor(c, file), read);
  shots.shoot(wizard.get(), "after");
  wizard.reset();
  engine.reset();
}

INSTANTIATE_TEST_SUITE_P(Kinds, WizardPageQuestion, ::testing::ValuesIn(questiontest::oneCasePerType()),
                         questiontest::caseName);
