// The remote-signing dialogs: the PIN entry, and the wait that runs the work
// on a thread of its own while the dialog is modal.
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

namespace {

// Both dialogs push override cursors and leave them: every test starts and
// ends with an empty stack.
void clearOverrideCursors()
{
  while (QApplication::overrideCursor() != nullptr)
    QApplication::restoreOverrideCursor();
}

Qt::CursorShape topCursor()
{
  const QCursor* c = QApplication::overrideCursor();
  return c != nullptr ? c->shape() : Qt::BitmapCursor;
}

class CursorStackTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    clearOverrideCursors();
  }
  void TearDown() override
  {
    clearOverrideCursors();
    guitest::GuiTest::TearDown();
  }
};

QLineEdit* pinEntry(QWidget* w) { return w->findChild<QLineEdit*>(QStringLiteral("passwordLineEdit")); }
QPushButton* pinButton(QWidget* w, QDialogButtonBox::StandardButton which)
{
  auto* box = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  return box != nullptr ? box->button(which) : nullptr;
}

// ---------------------------------------------------------------- PIN entry

class TolvoPinDlg : public CursorStackTest {};

// Whatever is not blank is the caller's to judge; only the blanks at the ends go.
TEST_F(TolvoPinDlg, AcceptsAnyNonBlankTextTrimmed)
{
  struct Case {
    const char* name;
    QString typed;
    QString expected;
  };
  const Case cases[] = {
      {"blanks-around", QStringLiteral("  123  "), QStringLiteral("123")},
      {"one-letter", QStringLiteral("x"), QStringLiteral("x")},
      {"six-digits", QStringLiteral("246810"), QStringLiteral("246810")},
      {"forty-digits", QString(40, QLatin1Char('7')), QString(40, QLatin1Char('7'))},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolvoPinDialog dialog(nullptr);
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      ASSERT_EQ(&dialog, w);
      QLineEdit* edit = pinEntry(w);
      ASSERT_NE(nullptr, edit);
      EXPECT_EQ(QLineEdit::Password, edit->echoMode());
      QTest::keyClicks(edit, c.typed);
      shots.shoot(w, QString::fromLatin1(c.name));
      QTest::mouseClick(pinButton(w, QDialogButtonBox::Ok), Qt::LeftButton);
    });
    ASSERT_EQ(QDialog::Accepted, dialog.exec());
    EXPECT_EQ(c.expected, dialog.getPassword());
    EXPECT_TRUE(pinEntry(&dialog)->text().isEmpty()) << "the entry keeps the PIN after the dialog closed";
  }
}

// Blanks and OK leave the dialog open with what was typed; every way out
// without OK rejects it and empties the entry.
TEST_F(TolvoPinDlg, BlankIsIgnoredAndEveryRejectEmptiesTheEntry)
{
  struct Case {
    const char* name;
    void (*leave)(QDialog*);
  };
  const Case cases[] = {
      {"cancel", [](QDialog* d) { QTest::mouseClick(pinButton(d, QDialogButtonBox::Cancel), Qt::LeftButton); }},
      {"escape", [](QDialog* d) { QTest::keyClick(pinEntry(d), Qt::Key_Escape); }},
      {"title-bar", [](QDialog* d) { d->close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolvoPinDialog dialog(nullptr);
    bool stayed = false;
    QString kept;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      QTest::keyClicks(pinEntry(w), QStringLiteral("   "));
      QTest::mouseClick(pinButton(w, QDialogButtonBox::Ok), Qt::LeftButton);
      stayed = w->isVisible() && QApplication::activeModalWidget() == w;
      kept = pinEntry(w)->text();
      QTest::keyClicks(pinEntry(w), QStringLiteral("55"));
      c.leave(&dialog);
    });
    EXPECT_EQ(QDialog::Rejected, dialog.exec());
    EXPECT_TRUE(stayed) << "a blank PIN closed the dialog";
    EXPECT_EQ(QStringLiteral("   "), kept);
    EXPECT_TRUE(pinEntry(&dialog)->text().isEmpty());
    EXPECT_TRUE(dialog.getPassword().isEmpty());
  }
}

// A translator that marks every text of the PIN dialog's context.
class MarkingTranslator : public QTranslator {
public:
  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
  {
    if (qstrcmp(context, "TolvoPinDialog") != 0)
      return QString();
    return QStringLiteral("T:") + QString::fromUtf8(source);
  }
};

TEST_F(TolvoPinDlg, LanguageChangeTranslatesTheTextsButNotTheTitle)
{
  TolvoPinDialog dialog(nullptr);
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(QSize(680, 280), dialog.size());
  dialog.show();
  MarkingTranslator translator;
  QCoreApplication::installTranslator(&translator);
  QApplication::processEvents();
  auto* header = dialog.findChild<QLabel*>(QStringLiteral("headerLabel"));
  auto* text = dialog.findChild<QLabel*>(QStringLiteral("textLabel"));
  ASSERT_TRUE(header != nullptr && text != nullptr);
  EXPECT_EQ(QStringLiteral("T:Wprowadź PIN podpisu"), header->text());
  EXPECT_EQ(QStringLiteral("T:Uruchom aplikację tolvo na swoim telefonie\n"
                           "i wprowadź PIN podpisu wyświetlany na ekranie."),
            text->text());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
  QCoreApplication::removeTranslator(&translator);
  QApplication::processEvents();
  EXPECT_EQ(QStringLiteral("Wprowadź PIN podpisu"), header->text());
  dialog.hide();
}

// The arrow goes onto the stack over a busy cursor and stays after the dialog.
TEST_F(TolvoPinDlg, ArrowCursorOutlivesTheDialog)
{
  QApplication::setOverrideCursor(Qt::WaitCursor);
  {
    TolvoPinDialog dialog(nullptr);
    EXPECT_EQ(Qt::ArrowCursor, topCursor());
    guitest::ModalAnswerer answerer([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    (void)dialog.exec();
  }
  EXPECT_EQ(Qt::ArrowCursor, topCursor());
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(Qt::WaitCursor, topCursor()) << "the dialog popped a cursor it did not push";
}

// Shown over its shown parent: centred on the parent's frame, halves
// truncated toward zero (the odd sizes leave halves to truncate).
TEST_F(TolvoPinDlg, CentredOverItsParent)
{
  QDialog parent;
  parent.resize(1001, 703);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  TolvoPinDialog dialog(&parent);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const auto expected = [&] {
    const QRect outer = parent.frameGeometry();
    const QRect inner = dialog.frameGeometry();
    return QPoint(outer.x() + (outer.width() - inner.width()) / 2, outer.y() + (outer.height() - inner.height()) / 2);
  };
  EXPECT_TRUE(guitest::spinUntil([&] { return dialog.frameGeometry().topLeft() == expected(); }, 3000))
      << dialog.frameGeometry().x() << "," << dialog.frameGeometry().y() << " for " << expected().x() << ","
      << expected().y();
}

// ---------------------------------------------------------------- phone wait

class TolvoAccept : public CursorStackTest {};

// What the wait showed while its modal loop ran.
struct WaitSeen {
  bool modal = false;
  bool onTop = false;
  bool frameless = false;
  Qt::CursorShape cursor = Qt::BitmapCursor;
  int shown = 0;
};

// `work` sleeps `workMs`, stores a value and maybe throws; `closeAfterMs`
// (when not negative) ends the modal loop early with the reject key.
TEST_F(TolvoAccept, RunAndWaitReturnsOnlyAfterTheWork)
{
  struct Case {
    const char* name;
    int workMs;
    int closeAfterMs;
    bool throws;
  };
  const Case cases[] = {
      {"returns-at-once", 0, -1, false},
      {"five-seconds", 5000, -1, false},
      {"loop-ended-after-one-second", 5000, 1000, false},
      {"work-throws", 300, -1, true},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TolvoAcceptOnDeviceDialog dialog(nullptr);
    WaitSeen seen;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      ASSERT_EQ(&dialog, w);
      ++seen.shown;
      seen.modal = w->isModal();
      seen.onTop = (w->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
      seen.frameless = (w->windowFlags() & Qt::WindowType_Mask) == Qt::SplashScreen;
      seen.cursor = topCursor();
      shots.shoot(w, QString::fromLatin1(c.name));
      if (c.closeAfterMs >= 0)
        QTimer::singleShot(c.closeAfterMs, w, [w] { QTest::keyClick(w, Qt::Key_Escape); });
    });
    std::atomic<bool> onGuiThread{true};
    int stored = 0;
    bool caught = false;
    QElapsedTimer clock;
    clock.start();
    try {
      dialog.runAndWait([&] {
        onGuiThread = QThread::currentThread() == qApp->thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(c.workMs));
        stored = 42;
        if (c.throws)
          throw std::runtime_error("refused by the service");
      });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "refused by the service";
    }
    const qint64 took = clock.elapsed();
    EXPECT_EQ(42, stored) << "the work's value is not visible after the return";
    EXPECT_FALSE(onGuiThread);
    EXPECT_EQ(c.throws, caught);
    EXPECT_GE(took, c.workMs) << "returned before the work ended";
    if (c.workMs == 0) {
      EXPECT_LT(took, 3000) << "a finished work still waited";
    }
    EXPECT_TRUE(dialog.isHidden()) << "the dialog stayed open after its work";
    if (c.workMs >= 300) {
      // A work that takes this long is seen in its loop.
      EXPECT_EQ(1, seen.shown);
      EXPECT_TRUE(seen.modal);
      EXPECT_TRUE(seen.onTop);
      EXPECT_TRUE(seen.frameless);
      EXPECT_EQ(Qt::WaitCursor, seen.cursor);
    }
  }
}

// A loop ended early leaves the worker's close pending; it must not end the
// next wait of the same dialog before that wait's work is done.
TEST_F(TolvoAccept, EarlyEndedWaitDoesNotCutTheNextOneShort)
{
  TolvoAcceptOnDeviceDialog dialog(nullptr);
  // The answerer sees the dialog once: it ends the first loop only.
  guitest::ModalAnswerer answerer([&](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
  dialog.runAndWait([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
  std::atomic<bool> seenOpen{false};
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (dialog.isVisible())
      seenOpen = true;
  });
  probe.start(5);
  QElapsedTimer clock;
  clock.start();
  dialog.runAndWait([] { std::this_thread::sleep_for(std::chrono::milliseconds(600)); });
  EXPECT_GE(clock.elapsed(), 600);
  EXPECT_TRUE(seenOpen) << "the second wait never showed";
}

TEST_F(TolvoAccept, CursorStackAndPlacement)
{
  QDialog parent;
  parent.setGeometry(40, 33, 1001, 701);
  {
    TolvoAcceptOnDeviceDialog dialog(&parent);
    EXPECT_EQ(Qt::WaitCursor, topCursor());
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the wait can be resized";
    EXPECT_EQ(QStringLiteral("Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację."),
              dialog.accessibleName());
    // Shown over its shown parent: centred on it.
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint off = dialog.frameGeometry().center() - parent.frameGeometry().center();
    EXPECT_TRUE(guitest::spinUntil(
        [&] { return (dialog.frameGeometry().center() - parent.frameGeometry().center()).manhattanLength() <= 3; },
        3000))
        << off.x() << "," << off.y();
    dialog.setMainText(QByteArray("Zatwierdź podpis w aplikacji \xc5\x82\xc4\x85"));
    EXPECT_EQ(QString::fromUtf8("Zatwierdź podpis w aplikacji łą"),
              dialog.findChild<QLabel*>(QStringLiteral("textLabel"))->text());
  }
  // Destroyed: the arrow on top of the busy cursor, which stays beneath.
  EXPECT_EQ(Qt::ArrowCursor, topCursor());
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(Qt::WaitCursor, topCursor());
  QApplication::restoreOverrideCursor();
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

}  // namespace
