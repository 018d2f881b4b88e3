// The information and wait dialogs of the recertification program: the
// picture and layout of every icon, the next button's caption in both forms,
// the keyboard that only goes forward (Escape ignored, Return and Enter
// accept), a dialog with no button at all, and the wait box's size, flags,
// place and cursor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <vector>

#include "cardservice/InformationDialog.h"
#include "cardservice/PleaseWaitDialog.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"

namespace {

// The arrow cursor an information dialog leaves behind is this test's to take.
class RezedeInformationDialog : public guitest::GuiTest {
protected:
  void TearDown() override
  {
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    guitest::GuiTest::TearDown();
  }
  static QLabel* label(QWidget* d, const char* name) { return d->findChild<QLabel*>(QString::fromLatin1(name)); }
  static QToolButton* button(QWidget* d, const char* name)
  {
    return d->findChild<QToolButton*>(QString::fromLatin1(name));
  }
  static QHBoxLayout* iconRow(QWidget* d) { return d->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout_3")); }
};

// Each icon's picture at its size (the pictures' own sizes differ from the
// boxes, so a scaling that keeps or ignores the aspect shows), and the
// layout it brings: no picture and the card move the text row's margins, the
// tick takes less room, the remote-signing logo widens the dialog.
TEST_F(RezedeInformationDialog, IconTable)
{
  struct Row {
    InformationDialog::IconType icon;
    bool shown;
    QSize picture;
    QMargins margins;  // of the text row
    int iconStretch;
    int minimumWidth;
  };
  const QMargins form(20, 15, 0, 0);
  const QMargins moved(20, 0, 10, 0);
  const Row rows[] = {
      {InformationDialog::IconNone, false, QSize(), moved, 3, 500},
      {InformationDialog::IconCard, true, QSize(130, 130), moved, 3, 500},
      {InformationDialog::IconDocumentSign, true, QSize(112, 150), form, 3, 500},
      {InformationDialog::IconOk, true, QSize(130, 105), form, 1, 500},
      {InformationDialog::IconCertificate, true, QSize(150, 116), form, 3, 500},
      {InformationDialog::IconWarning, true, QSize(150, 150), form, 3, 500},
      {InformationDialog::IconTolvoLogo, true, QSize(150, 230), form, 3, 800},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.icon));
    InformationDialog d(QStringLiteral("Krok"), QStringLiteral("Tekst"), InformationDialog::ButtonNext, r.icon);
    d.show();
    QApplication::processEvents();
    QLabel* icon = label(&d, "IconLabel");
    ASSERT_NE(nullptr, icon);
    EXPECT_EQ(r.shown, icon->isVisible());
    const QPixmap shown = icon->pixmap(Qt::ReturnByValue);
    if (r.shown) {
      EXPECT_EQ(r.picture, shown.size());
    }
    ASSERT_NE(nullptr, iconRow(&d));
    EXPECT_EQ(r.margins, iconRow(&d)->contentsMargins());
    EXPECT_EQ(r.iconStretch, iconRow(&d)->stretch(1));
    EXPECT_EQ(r.minimumWidth, d.minimumWidth());
    EXPECT_GE(d.width(), r.minimumWidth);
    // A value outside the table changes nothing.
    d.setIcon(static_cast<InformationDialog::IconType>(9));
    EXPECT_EQ(shown.size(), icon->pixmap(Qt::ReturnByValue).size());
    EXPECT_EQ(r.margins, iconRow(&d)->contentsMargins());
  }
}

// The next button's caption by ButtonType in both forms; ButtonNone hides it
// in the plain form and leaves "Dalej" in the form with a heading, which also
// shows its heading and keeps the form's large text.
TEST_F(RezedeInformationDialog, NextButtonCaptionsInBothForms)
{
  struct Row {
    InformationDialog::ButtonType type;
    const char* plain;    // null: hidden
    const char* heading;  // the caption in the form with a heading
  };
  const Row rows[] = {
      {InformationDialog::ButtonNext, "Dalej", "Dalej"},
      {InformationDialog::ButtonOk, "Ok", "Ok"},
      {InformationDialog::ButtonFinish, "Zakończ", "Zakończ"},
      {InformationDialog::ButtonRetry, "Spróbuj ponownie", "Spróbuj ponownie"},
      {InformationDialog::ButtonNone, nullptr, "Dalej"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(static_cast<int>(r.type));
    InformationDialog plain(QStringLiteral("Tytuł okna"), QStringLiteral("Tekst"), r.type,
                            InformationDialog::IconNone, nullptr, true);
    plain.show();
    QApplication::processEvents();
    EXPECT_EQ(QStringLiteral("Tytuł okna"), plain.windowTitle());
    EXPECT_EQ(r.plain != nullptr, button(&plain, "nextButton")->isVisible());
    if (r.plain != nullptr) {
      EXPECT_EQ(QString::fromUtf8(r.plain), button(&plain, "nextButton")->text());
    }
    EXPECT_TRUE(button(&plain, "breakButton")->isVisible());
    EXPECT_FALSE(label(&plain, "titleLabel")->isVisible());
    EXPECT_EQ(12, label(&plain, "informationLabel")->font().pointSize());
    EXPECT_EQ(QStringLiteral("Tekst"), label(&plain, "informationLabel")->text());

    InformationDialog headed(QString::fromUtf8(APP_DISPLAY_NAME), QStringLiteral("Nagłówek"), QStringLiteral("Tekst"),
                             r.type, InformationDialog::IconNone);
    headed.show();
    QApplication::processEvents();
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), headed.windowTitle());
    EXPECT_TRUE(button(&headed, "nextButton")->isVisible());
    EXPECT_EQ(QString::fromUtf8(r.heading), button(&headed, "nextButton")->text());
    EXPECT_FALSE(button(&headed, "breakButton")->isVisible());
    EXPECT_TRUE(label(&headed, "titleLabel")->isVisible());
    EXPECT_EQ(QStringLiteral("Nagłówek"), label(&headed, "titleLabel")->text());
    EXPECT_EQ(16, label(&headed, "informationLabel")->font().pointSize());
  }
}

// The keyboard only goes forward: Escape and other keys leave the dialog
// open; Return or Enter accept it, as the next button does; the break button
// and the window's close button reject it. A dialog with ButtonNone and no
// break button has no button at all and still closes with Return.
TEST_F(RezedeInformationDialog, KeyboardOnlyGoesForward)
{
  struct Row {
    const char* name;
    InformationDialog::ButtonType type;
    bool showBreak;
    std::vector<Qt::Key> keys;  // typed in order, then `finish`
    const char* finish;         // "return", "enter", "next", "break", "close"
    int result;
  };
  const Row rows[] = {
      {"escape then return", InformationDialog::ButtonNext, true, {Qt::Key_Escape, Qt::Key_A, Qt::Key_Space}, "return",
       QDialog::Accepted},
      {"no button: escape then return", InformationDialog::ButtonNone, false, {Qt::Key_Escape}, "return",
       QDialog::Accepted},
      {"no button: enter", InformationDialog::ButtonNone, false, {}, "enter", QDialog::Accepted},
      {"no button: close button", InformationDialog::ButtonNone, false, {Qt::Key_Escape}, "close",
       QDialog::Rejected},
      {"next button", InformationDialog::ButtonOk, true, {Qt::Key_Escape}, "next", QDialog::Accepted},
      {"break button", InformationDialog::ButtonOk, true, {Qt::Key_Escape}, "break", QDialog::Rejected},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    InformationDialog d(QStringLiteral("Krok"), QStringLiteral("Tekst"), r.type, InformationDialog::IconNone,
                        nullptr, r.showBreak);
    if (r.type == InformationDialog::ButtonNone && !r.showBreak) {
      d.show();
      QApplication::processEvents();
      for (QToolButton* b : d.findChildren<QToolButton*>())
        EXPECT_FALSE(b->isVisible()) << b->objectName().toStdString();
    }
    bool stayedOpen = true;
    QTimer::singleShot(0, &d, [&] {
      ASSERT_TRUE(guitest::spinUntil([&] { return d.isVisible(); }, 5000));
      for (Qt::Key k : r.keys) {
        QTest::keyClick(&d, k);
        QApplication::processEvents();
        stayedOpen = stayedOpen && d.isVisible();
      }
      const QString finish = QString::fromLatin1(r.finish);
      if (finish == QLatin1String("return"))
        QTest::keyClick(&d, Qt::Key_Return);
      else if (finish == QLatin1String("enter"))
        QTest::keyClick(&d, Qt::Key_Enter, Qt::KeypadModifier);
      else if (finish == QLatin1String("next"))
        QTest::mouseClick(button(&d, "nextButton"), Qt::LeftButton);
      else if (finish == QLatin1String("break"))
        QTest::mouseClick(button(&d, "breakButton"), Qt::LeftButton);
      else
        d.close();
      // Nothing closed it: the test must not hang.
      QTimer::singleShot(2000, &d, [&d] {
        if (d.isVisible())
          d.done(-1);
      });
    });
    EXPECT_EQ(r.result, d.exec());
    EXPECT_TRUE(stayedOpen) << "a key other than Return closed the dialog";
  }
}

// The wait box: 340 x 150 and fixed, frameless and on top, modal, shown
// (painted) by the time its constructor returns, centred on its parent, with
// the busy cursor while it lives; afterwards the cursor is as it was before,
// also over a cursor another part had set.
class RezedePleaseWaitDialog : public guitest::GuiTest {};

TEST_F(RezedePleaseWaitDialog, ShownAtOnceAndGivesTheCursorBack)
{
  QWidget parent;
  parent.setGeometry(100, 120, 700, 500);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  struct Row {
    const char* name;
    bool priorCursor;
  };
  for (const Row& r : {Row{"no cursor before", false}, Row{"a cursor before", true}}) {
    SCOPED_TRACE(r.name);
    if (r.priorCursor)
      QApplication::setOverrideCursor(Qt::PointingHandCursor);
    {
      PleaseWaitDialog wait(&parent);
      EXPECT_TRUE(wait.isVisible());
      EXPECT_TRUE(wait.isModal());
      EXPECT_EQ(QSize(340, 150), wait.minimumSize());
      EXPECT_TRUE(wait.windowFlags() & Qt::FramelessWindowHint);
      EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
      EXPECT_EQ(QStringLiteral("PleaseWaitDialog"), wait.objectName());
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), wait.windowTitle());
      auto* text = wait.findChild<QLabel*>(QStringLiteral("label"));
      ASSERT_NE(nullptr, text);
      EXPECT_EQ(QStringLiteral("Proszę czekać..."), text->text());
      EXPECT_EQ(30, text->font().pointSize());
      EXPECT_TRUE(text->font().bold());
      // The whole text fits: the label has its size hint, the box holds it.
      const QSize needed = QFontMetrics(text->font()).size(Qt::TextSingleLine, text->text());
      EXPECT_GE(text->width(), needed.width());
      EXPECT_GE(text->height(), needed.height());
      EXPECT_GE(text->width(), text->sizeHint().width());
      EXPECT_TRUE(wait.rect().contains(text->geometry()));
      EXPECT_GE(wait.width(), 340);
      EXPECT_GE(wait.height(), 150);
      EXPECT_LE((wait.geometry().center() - parent.frameGeometry().center()).manhattanLength(), 2);
      ASSERT_NE(nullptr, QApplication::overrideCursor());
      EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
      guitest::StepShots shots;
      shots.shoot(&wait, QStringLiteral("wait"));
    }
    if (r.priorCursor) {
      ASSERT_NE(nullptr, QApplication::overrideCursor());
      EXPECT_EQ(Qt::PointingHandCursor, QApplication::overrideCursor()->shape());
      QApplication::restoreOverrideCursor();
    }
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }
}

// Given a widget inside a window (the page or button whose work it waits
// for), the box is centred on that window and lies within it.
TEST_F(RezedePleaseWaitDialog, CentredOnTheWindowOfAWidgetInside)
{
  QWidget window;
  window.setGeometry(200, 150, 700, 500);
  auto* inner = new QWidget(&window);
  inner->setGeometry(420, 300, 200, 120);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PleaseWaitDialog wait(inner);
  EXPECT_LE((wait.geometry().center() - window.frameGeometry().center()).manhattanLength(), 2)
      << wait.geometry().x() << "," << wait.geometry().y() << " over " << window.frameGeometry().x() << ","
      << window.frameGeometry().y();
  EXPECT_TRUE(window.frameGeometry().contains(wait.geometry()));
}

// The box stays centred within the window it waits for: a parent moved
// while the box is up, a parent that is shown (placed) only after the box
// was made, and no parent at all while a window is active (the callers that
// pass none wait for the window the user works in).
TEST_F(RezedePleaseWaitDialog, StaysCentredOnItsWindow)
{
  enum class Start { Shown, NotShownYet, ActiveWithoutParent };
  struct Case {
    const char* name;
    Start start;
  };
  const Case cases[] = {{"parent moved", Start::Shown},
                        {"parent shown after the box", Start::NotShownYet},
                        {"no parent, the active window", Start::ActiveWithoutParent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    // Far from the screen's centre, where a box without a window would go.
    window.setGeometry(560, 330, 620, 420);
    if (c.start != Start::NotShownYet) {
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      if (c.start == Start::ActiveWithoutParent) {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      }
    }
    PleaseWaitDialog wait(c.start == Start::ActiveWithoutParent ? nullptr : &window);
    // A window not shown yet opens centred on the screen: the box waits there.
    const auto centred = [&] {
      const QRect over = window.isVisible() ? window.frameGeometry() : window.screen()->availableGeometry();
      return (wait.geometry().center() - over.center()).manhattanLength() <= 2 && over.contains(wait.geometry());
    };
    const auto where = [&] {
      return std::to_string(wait.geometry().x()) + "," + std::to_string(wait.geometry().y()) + " over " +
             std::to_string(window.frameGeometry().x()) + "," + std::to_string(window.frameGeometry().y());
    };
    EXPECT_TRUE(centred()) << "made: " << where();
    if (c.start == Start::NotShownYet) {
      window.move(40, 60);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      EXPECT_TRUE(guitest::spinUntil(centred, 3000)) << "parent shown: " << where();
    }
    window.move(window.x() - 30, window.y() + 40);
    EXPECT_TRUE(guitest::spinUntil(centred, 3000)) << "parent moved: " << where();
    // A box that waits long enough to come back after a message: where its
    // window is now.
    wait.hide();
    window.move(window.x() + 70, window.y() - 20);
    wait.show();
    EXPECT_TRUE(guitest::spinUntil(centred, 3000)) << "shown again: " << where();
  }
}

// A message box that comes up while the wait runs (the answer it waits for)
// is not covered: the box steps aside while the message is up, without the
// busy cursor, and comes back when it is answered.
TEST_F(RezedePleaseWaitDialog, StepsAsideForTheMessageItWaitsFor)
{
  PleaseWaitDialog wait(nullptr);
  ASSERT_TRUE(wait.isVisible());
  bool hiddenUnderBox = false;
  bool busyOverBox = true;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (qobject_cast<PleaseWaitDialog*>(w) != nullptr)
      return;
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      hiddenUnderBox = !wait.isVisible();
      busyOverBox = QApplication::overrideCursor() != nullptr &&
                    QApplication::overrideCursor()->shape() == Qt::WaitCursor;
      box->accept();
    }
  });
  QMessageBox box(QMessageBox::Information, QStringLiteral("Wynik"), QStringLiteral("Gotowe."), QMessageBox::Ok);
  box.exec();
  EXPECT_EQ(1u, answerer.boxes.size());
  EXPECT_TRUE(hiddenUnderBox) << "the wait box covered the message";
  EXPECT_FALSE(busyOverBox) << "the busy cursor stayed over the message";
  EXPECT_TRUE(guitest::spinUntil([&] { return wait.isVisible(); }, 5000)) << "the wait box did not come back";
  ASSERT_NE(nullptr, QApplication::overrideCursor());
  EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
}

}  // namespace
