// The overwrite question: its form and texts, the answer of every button, of
// Escape and of the window's close button, the buttons a question hides, and
// the engine's question path answered through it on the GUI thread.
#include <QCloseEvent>
#include <QCommandLinkButton>
#include <QLabel>
#include <QTest>
#include <QWindow>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "actions/OverwriteExtQuestionDialog.h"
#include "actions/shell_dialogs_fixture.h"
#include "documents/QuestionEvents.h"
#include "engine/MVTaskParam.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"

namespace {

struct ButtonRow {
  const char* object;
  OverwriteExtQuestionDialog::Buttons value;
  const char* text;
  const char* description;
  int code;
};

// In the column's order, top to bottom.
const ButtonRow kButtons[] = {
    {"buttonReplace", OverwriteExtQuestionDialog::ButtonReplace, "Zastąp", "Kontynuuj nadpisując ten plik", 1},
    {"buttonReplaceAll", OverwriteExtQuestionDialog::ButtonReplaceAll, "Zastąp wszystkie",
     "Kontunuuj nadpisując wszystkie pliki", 2},
    {"buttonLeave", OverwriteExtQuestionDialog::ButtonLeave, "Nie zastępuj", "Pomiń ten dokument", 3},
    {"buttonRename", OverwriteExtQuestionDialog::ButtonRename, "Zmień nazwę", "Wprowadź nową nazwę dokumentu", 4},
    {"buttonInterrupt", OverwriteExtQuestionDialog::ButtonInterrupt, "Przerwij", "Pomiń wszystkie dokumenty", 0},
};

QCommandLinkButton* buttonOf(QWidget* dialog, const char* object)
{
  return dialog->findChild<QCommandLinkButton*>(QString::fromLatin1(object));
}

// How the user ends the question.
enum class Way { Click, Escape, CloseButton };

// Ends the modal question `w` the user's way; `object` names the button.
void endQuestion(QWidget* w, Way way, const char* object)
{
  switch (way) {
    case Way::Click: {
      QCommandLinkButton* b = buttonOf(w, object);
      ASSERT_NE(nullptr, b) << object;
      ASSERT_TRUE(b->isVisible()) << object;
      QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
      return;
    }
    case Way::Escape:
      QTest::keyClick(w, Qt::Key_Escape);
      return;
    case Way::CloseButton: {
      // The window manager's close request reaches the window as this event.
      QCloseEvent close;
      QCoreApplication::sendEvent(w->windowHandle(), &close);
      return;
    }
  }
}

}  // namespace

TEST_F(ShellDialogsE2E, OverwriteQuestionShowsItsFormAndTexts)
{
  guitest::StepShots shots;
  const QString path = QString::fromStdString(home.file("wyniki/umowa.pdf.p7s"));
  OverwriteExtQuestionDialog dialog(QFileInfo(path), nullptr);
  EXPECT_EQ(QStringLiteral("OverwriteExtQuestionDialog"), dialog.objectName());
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), dialog.windowTitle());
  EXPECT_EQ("app_icon.png", shelltest::pictureOf(dialog.windowIcon()));
  EXPECT_EQ(nullptr, dialog.parentWidget());

  auto* message = dialog.findChild<QLabel*>(QStringLiteral("messageLabel"));
  ASSERT_NE(nullptr, message);
  EXPECT_EQ(QStringLiteral("Plik o nazwie: umowa.pdf.p7s już istnieje.\nCzy chcesz go zastapić nowym plikiem?"),
            message->text());
  EXPECT_EQ(QStringLiteral("Położenie pliku : ") + path, message->toolTip());
  auto* title = dialog.findChild<QLabel*>(QStringLiteral("titleLabel"));
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(QStringLiteral("Uwaga"), title->text());
  EXPECT_EQ(15, title->font().pointSize());

  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  int lastTop = -1;
  for (const ButtonRow& row : kButtons) {
    SCOPED_TRACE(row.object);
    QCommandLinkButton* b = buttonOf(&dialog, row.object);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(QString::fromUtf8(row.text), b->text());
    EXPECT_EQ(QString::fromUtf8(row.description), b->description());
    EXPECT_EQ(QString::fromUtf8(row.text), b->accessibleName());
    EXPECT_EQ(QString::fromUtf8(row.description), b->accessibleDescription());
    EXPECT_EQ(12, b->font().pointSize());
    EXPECT_TRUE(b->isVisible());
    // One column, in the table's order, under the message.
    const int top = b->mapTo(&dialog, QPoint(0, 0)).y();
    EXPECT_GT(top, lastTop);
    EXPECT_GT(top, message->mapTo(&dialog, QPoint(0, 0)).y());
    lastTop = top;
    // The form marks each as default in turn: the last one keeps it.
    EXPECT_EQ(row.code == 0, b->isDefault());
  }
  EXPECT_EQ(QSize(20, 20), buttonOf(&dialog, "buttonReplace")->iconSize());
  EXPECT_EQ(QSize(20, 20), buttonOf(&dialog, "buttonReplaceAll")->iconSize());
  shots.shoot(&dialog, QStringLiteral("question"));
}

TEST_F(ShellDialogsE2E, OverwriteQuestionAnswersEveryButtonEscapeAndClose)
{
  guitest::StepShots shots;
  struct Case {
    const char* what;
    Way way;
    const char* button;
    int code;
  };
  const Case cases[] = {
      {"replace", Way::Click, "buttonReplace", 1},       {"replace-all", Way::Click, "buttonReplaceAll", 2},
      {"leave", Way::Click, "buttonLeave", 3},           {"rename", Way::Click, "buttonRename", 4},
      {"interrupt", Way::Click, "buttonInterrupt", 0},   {"escape", Way::Escape, nullptr, 0},
      {"close-button", Way::CloseButton, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OverwriteExtQuestionDialog dialog(QFileInfo(QStringLiteral("/tmp/x/a.txt.sig")), nullptr);
    // A code the dialog cannot give by itself, so that a question left
    // without an answer shows.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      EXPECT_EQ(&dialog, w);
      shots.shoot(w, QString::fromLatin1(c.what));
      endQuestion(w, c.way, c.button);
    });
    EXPECT_EQ(c.code, dialog.exec());
    EXPECT_EQ(1, answerer.dialogs);
    EXPECT_FALSE(dialog.isVisible());
  }
}

TEST_F(ShellDialogsE2E, OverwriteQuestionHidesTheButtonsTheEventNames)
{
  guitest::StepShots shots;
  using D = OverwriteExtQuestionDialog;
  struct Case {
    const char* what;
    int hidden;  // the event's set
    std::vector<const char*> gone;
  };
  const Case cases[] = {
      {"none", 0, {}},
      {"rename", D::hiddenBit(D::ButtonRename), {"buttonRename"}},
      {"replace-all-and-interrupt", D::hiddenBit(D::ButtonReplaceAll) | D::hiddenBit(D::ButtonInterrupt),
       {"buttonReplaceAll", "buttonInterrupt"}},
      {"all-but-leave",
       D::hiddenBit(D::ButtonReplace) | D::hiddenBit(D::ButtonReplaceAll) | D::hiddenBit(D::ButtonInterrupt) |
           D::hiddenBit(D::ButtonRename),
       {"buttonReplace", "buttonReplaceAll", "buttonInterrupt", "buttonRename"}},
      // Bits of no button change nothing.
      {"unknown-bits", 1 << 5 | 1 << 30, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each visible button still answers its own code through the event, and
    // the asking worker is woken.
    bool shot = false;
    for (const ButtonRow& row : kButtons) {
      bool gone = false;
      for (const char* g : c.gone)
        gone = gone || std::string(g) == row.object;
      if (gone)
        continue;
      SCOPED_TRACE(row.object);
      std::mutex mutex;
      std::condition_variable cond;
      MVQuestionWait wait;
      wait.mutex = &mutex;
      wait.cond = &cond;
      int answer = -7;
      auto event = std::make_unique<ShowOverwriteExtQuestionDialogEvent>(
          QFileInfo(QStringLiteral("/tmp/x/b.xml")), &answer, c.hidden);
      event->attach(&wait);
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        EXPECT_EQ(nullptr, w->parentWidget());
        for (const ButtonRow& other : kButtons) {
          bool hidden = false;
          for (const char* g : c.gone)
            hidden = hidden || std::string(g) == other.object;
          QCommandLinkButton* b = buttonOf(w, other.object);
          ASSERT_NE(nullptr, b);
          EXPECT_EQ(!hidden, b->isVisible()) << other.object;
        }
        if (!shot)
          shots.shoot(w, QString::fromLatin1(c.what));
        shot = true;
        endQuestion(w, Way::Click, row.object);
      });
      EXPECT_EQ(row.code, OverwriteExtQuestionDialog::answer(event.get()));
      EXPECT_EQ(row.code, answer);
      EXPECT_TRUE(wait.answered);
      EXPECT_FALSE(wait.cancelled);
    }
  }
}

TEST_F(ShellDialogsE2E, OverwriteQuestionIgnoresValuesOfNoButtonAndShowsAgain)
{
  OverwriteExtQuestionDialog dialog(QFileInfo(QStringLiteral("/tmp/x/c.txt")), nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.setButtonVisible(static_cast<OverwriteExtQuestionDialog::Buttons>(5), false);
  dialog.setButtonVisible(static_cast<OverwriteExtQuestionDialog::Buttons>(-1), false);
  for (const ButtonRow& row : kButtons)
    EXPECT_TRUE(buttonOf(&dialog, row.object)->isVisible()) << row.object;
  dialog.setButtonVisible(OverwriteExtQuestionDialog::ButtonLeave, false);
  EXPECT_FALSE(buttonOf(&dialog, "buttonLeave")->isVisible());
  dialog.setButtonVisible(OverwriteExtQuestionDialog::ButtonLeave, true);
  EXPECT_TRUE(buttonOf(&dialog, "buttonLeave")->isVisible());
}

namespace {

// The GUI thread's side of the engine's overwrite questions, as an action
// dialog handles them: the question dialog answers.
class DialogReceiver : public QObject {
public:
  int questions = 0;
  bool event(QEvent* e) override
  {
    if (e->type() != ShowOverwriteExtQuestionDialogEvent::kType)
      return QObject::event(e);
    ++questions;
    OverwriteExtQuestionDialog::answer(static_cast<ShowOverwriteExtQuestionDialogEvent*>(e));
    return true;
  }
};

void put(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

// The engine asks from a worker; the user answers in the dialog. "Zastąp
// wszystkie" spares the later questions of the run, closing the window skips
// the later files, and a new run (the engine's state reset, as a new action
// dialog does) asks again.
TEST_F(ShellDialogsE2E, OverwriteQuestionFromTheEngineAcrossARun)
{
  guitest::StepShots shots;
  MrvGuiCtx engine;
  DialogReceiver receiver;
  engine.eventReceiver = &receiver;
  suitetest::ScratchDir dir;

  struct Case {
    const char* what;
    Way way;
    const char* button;
    bool firstSkipped;
    bool laterSkipped;
    bool laterAsked;
  };
  const Case cases[] = {
      {"replace-all", Way::Click, "buttonReplaceAll", false, false, false},
      {"close", Way::CloseButton, nullptr, true, true, false},
      {"replace", Way::Click, "buttonReplace", false, true, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.resetGuiContext();
    receiver.questions = 0;
    std::vector<QSharedPointer<MVTaskParam>> tasks;
    for (const char* name : {"a", "b", "c"}) {
      const std::string in = dir.file(std::to_string(n) + name + ".txt");
      put(in, "document");
      put(in + ".sig", "old signature");
      QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_SIGN));
      t->input = QString::fromStdString(in);
      t->output = QString::fromStdString(in + ".sig");
      t->temporary = QString::fromStdString(in + ".rpr");
      t->viaTemporary = 1;
      t->outputExists = 1;
      t->signatureFormat = SGN_FORMAT_CADES_CMS;
      t->signatureType = SGN_TYPE_ENVELOPING;
      tasks.push_back(t);
    }
    ++n;
    // The first question is answered the case's way, later ones by "Nie
    // zastępuj".
    int shown = 0;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (shown++ == 0) {
        shots.shoot(w, QString::fromLatin1(c.what));
        endQuestion(w, c.way, c.button);
      } else {
        endQuestion(w, Way::Click, "buttonLeave");
      }
    });
    for (const auto& t : tasks) {
      std::atomic<bool> done{false};
      int rc = -100;
      std::thread worker([&] {
        rc = engine.fileOperationsBegin(t);
        done = true;
      });
      const bool finished = guitest::spinUntil([&] { return done.load(); }, 30000);
      if (!finished) {
        worker.detach();
        FAIL() << "the worker still waits for an answer";
      }
      worker.join();
      EXPECT_EQ(0, rc);
    }
    EXPECT_EQ(c.firstSkipped, tasks[0]->skip);
    EXPECT_EQ(!c.firstSkipped, tasks[0]->overwrite);
    for (int i : {1, 2}) {
      EXPECT_EQ(c.laterSkipped, tasks[i]->skip) << i;
    }
    EXPECT_EQ(c.laterAsked ? 3 : 1, receiver.questions);
    EXPECT_EQ(c.laterAsked ? 3 : 1, answerer.dialogs);
  }
  engine.resetGuiContext();
}

// "Nie zastępuj" says what it does: a verification whose content file exists
// still verifies without writing the content, another operation skips the
// document.
TEST_F(ShellDialogsE2E, OverwriteQuestionSaysWhatLeavingDoes)
{
  guitest::StepShots shots;
  MrvGuiCtx engine;
  DialogReceiver receiver;
  engine.eventReceiver = &receiver;
  suitetest::ScratchDir dir;
  struct Case {
    const char* what;
    MrvOpType op;
    const char* description;
  } cases[] = {
      {"verify", MRV_OP_VERIFY, "Zweryfikuj bez zapisywania treści"},
      {"sign", MRV_OP_SIGN, "Pomiń ten dokument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.resetGuiContext();
    const std::string in = dir.file(std::string(c.what) + ".txt.p7s");
    put(in, "signed");
    put(dir.file(std::string(c.what) + ".txt"), "old content");
    QSharedPointer<MVTaskParam> t(new MVTaskParam(c.op));
    t->input = QString::fromStdString(in);
    t->output = QString::fromStdString(dir.file(std::string(c.what) + ".txt"));
    t->outputExists = 1;
    QString shown;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      QCommandLinkButton* b = buttonOf(w, "buttonLeave");
      ASSERT_NE(nullptr, b);
      shown = b->description();
      EXPECT_EQ(shown, b->accessibleDescription());
      shots.shoot(w, QString::fromLatin1(c.what));
      endQuestion(w, Way::Click, "buttonLeave");
    });
    std::atomic<bool> done{false};
    int rc = -100;
    std::thread worker([&] {
      rc = engine.fileOperationsBegin(t);
      done = true;
    });
    const bool finished = guitest::spinUntil([&] { return done.load(); }, 30000);
    if (!finished) {
      worker.detach();
      FAIL() << "the worker still waits for an answer";
    }
    worker.join();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(QString::fromUtf8(c.description), shown);
    // The verification goes on without an output; the signing is skipped.
    EXPECT_EQ(c.op != MRV_OP_VERIFY, t->skip);
  }
  engine.resetGuiContext();
}
