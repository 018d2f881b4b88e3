// The install-code step of a renewal into the remote-signing service: the
// two views and "Cofnij", the code rules (six characters that read as a
// decimal integer), Return and Escape, the document opened in the desktop's
// viewer or the failure box, and the confirmed cancel thrown from exec().
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "documents/desktop_association.h"
#include "gui_support.h"
#include "rezede/RezedeTolvoActivationDialog.h"
#include "rezedeification/RezedeificationException.h"
#include "suite_env.h"
#include "wizard_support.h"

namespace {

using wiztest::child;

const char kWrongCode[] = "Błędny kod instalacji tolvo.";
const char kNoViewer[] = "Nie udało się otworzyć pliku PDF w zewnętrznym programie.";
const char kCancelQuestion[] = "Czy chcesz anulować recertyfikację?";

class WizTolvo : public guitest::GuiTest {
protected:
  // Runs the dialog; each time it is active again the next step acts on it.
  // Message boxes are noted and answered with the front of `answers` (Ok
  // when none is left).
  int run(RezedeTolvoActivationDialog& d, std::deque<std::function<void()>> steps,
          std::deque<QMessageBox::StandardButton> answers = {})
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shots.shoot(box, QStringLiteral("message"));
        boxes.push_back(box->text());
        titles.push_back(box->windowTitle());
        QMessageBox::StandardButton b = QMessageBox::Ok;
        if (!answers.empty()) {
          b = answers.front();
          answers.pop_front();
        }
        QAbstractButton* button = box->button(b);
        (button != nullptr ? button : box->buttons().front())->click();
        return;
      }
      ASSERT_EQ(&d, w);
      QTimer::singleShot(0, &d, [&] { next(d, steps); });
    });
    return d.exec();
  }
  // Steps run one after another until one opens a message box (the dialog
  // is active again afterwards and the answerer goes on) or ends the dialog.
  void next(RezedeTolvoActivationDialog& d, std::deque<std::function<void()>>& steps)
  {
    while (!steps.empty() && d.isVisible()) {
      std::function<void()> step = steps.front();
      steps.pop_front();
      const int before = boxes.size();
      step();
      QApplication::processEvents();
      if (boxes.size() != before || QApplication::activeModalWidget() != &d)
        return;
    }
    if (d.isVisible()) {
      ADD_FAILURE() << "the dialog is still open";
      stuck = true;
      d.done(QDialog::Rejected);
    }
  }
  std::function<void()> click(RezedeTolvoActivationDialog& d, const char* name)
  {
    return [&d, name] { child<QToolButton>(&d, name)->click(); };
  }
  std::function<void()> type(RezedeTolvoActivationDialog& d, const QString& code, int key = Qt::Key_Return)
  {
    return [&d, code, key] {
      QLineEdit* e = child<QLineEdit>(&d, "installCodeLineEdit");
      e->setText(code);
      e->setFocus();
      QTest::keyClick(e, static_cast<Qt::Key>(key));
    };
  }
  std::function<void()> shoot(RezedeTolvoActivationDialog& d, const char* name)
  {
    return [this, &d, name] { shots.shoot(&d, QString::fromLatin1(name)); };
  }

  QStringList boxes, titles;
  bool stuck = false;
  guitest::StepShots shots;
};

bool hidden(QWidget* d, const char* name)
{
  QWidget* w = child<QWidget>(d, name);
  return w == nullptr || w->isHidden();
}

// The code field: what is accepted, what is refused with the warning, and
// an empty field that does nothing; Return and keypad Enter act as "Dalej".
TEST_F(WizTolvo, InstallCodeTable)
{
  struct Case {
    const char* code;
    int key;
    bool accepted;
    bool warned;
  } const cases[] = {
      {"000000", Qt::Key_Return, true, false},  {"-12345", Qt::Key_Enter, true, false},
      {"123456", Qt::Key_Enter, true, false},   {"12345", Qt::Key_Return, false, true},
      {"1234567", Qt::Key_Return, false, true}, {"12a456", Qt::Key_Return, false, true},
      {"12 456", Qt::Key_Return, false, true},  {"", Qt::Key_Return, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    boxes.clear();
    titles.clear();
    stuck = false;
    RezedeTolvoActivationDialog d(QString(), nullptr);
    std::deque<std::function<void()>> steps = {click(d, "nextButton"), type(d, QString::fromLatin1(c.code), c.key)};
    if (!c.accepted)
      steps.push_back([&d] { d.done(QDialog::Rejected); });
    const int result = run(d, steps);
    EXPECT_FALSE(stuck);
    EXPECT_EQ(c.accepted ? 1 : 0, result);
    EXPECT_EQ(c.accepted ? QString::fromLatin1(c.code) : QString(), d.getInstallCode());
    EXPECT_EQ(c.warned ? QStringList{QString::fromUtf8(kWrongCode)} : QStringList(), boxes);
    if (c.warned) {
      EXPECT_EQ(QStringList{QStringLiteral("MORVELAN Odnowienie certyfikatu")}, titles);
    }
  }
}

// The views: "Dalej" moves on and shows "Cofnij", which then stays; in the
// first view it changes nothing. Escape does nothing.
TEST_F(WizTolvo, ViewsAndKeys)
{
  QWidget mainWindow;
  mainWindow.setGeometry(30, 40, 1200, 900);
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  RezedeTolvoActivationDialog d(QString(), &mainWindow);
  EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
  struct Shown {
    bool install, write, code, back, show, next;
  };
  auto expectShown = [&](const char* where, const Shown& s) {
    SCOPED_TRACE(where);
    EXPECT_EQ(!s.install, hidden(&d, "installAppLabel"));
    EXPECT_EQ(!s.write, hidden(&d, "writeCodeLabel"));
    EXPECT_EQ(!s.code, hidden(&d, "installCodeLineEdit"));
    EXPECT_EQ(!s.back, hidden(&d, "backButton"));
    EXPECT_EQ(!s.show, hidden(&d, "showContractButton"));
    EXPECT_EQ(!s.next, hidden(&d, "nextButton"));
    const QRect p = mainWindow.geometry();
    const auto centred = [&] {
      return QPoint(p.x() + (p.width() - d.width()) / 2, p.y() + (p.height() - d.height()) / 2);
    };
    // The X server confirms each of the view's resizes later, one by one: the
    // place is judged once the last one has arrived.
    guitest::spinUntil([&] { return d.pos() == centred(); }, 3000);
    EXPECT_EQ(centred(), d.pos()) << "centred over the opener";
  };
  expectShown("built", {true, false, false, false, true, true});
  const int result = run(d, {
                                shoot(d, "install-view"),
                                [&] { QTest::keyClick(&d, Qt::Key_Escape); },
                                [&] { expectShown("escape ignored", {true, false, false, false, true, true}); },
                                click(d, "nextButton"),
                                [&] { expectShown("code view", {false, true, true, true, true, true}); },
                                shoot(d, "code-view"),
                                click(d, "backButton"),
                                [&] { expectShown("back", {true, false, false, true, true, true}); },
                                click(d, "backButton"),
                                [&] { expectShown("back again", {true, false, false, true, true, true}); },
                                shoot(d, "install-view-with-back"),
                                [&] { QTest::keyClick(&d, Qt::Key_Enter); },
                                [&] { expectShown("enter moves on", {false, true, true, true, true, true}); },
                                type(d, QStringLiteral("654321")),
                            });
  EXPECT_FALSE(stuck);
  EXPECT_EQ(1, result);
  EXPECT_EQ(QStringLiteral("654321"), d.getInstallCode());
  EXPECT_TRUE(boxes.isEmpty());
}

// The install code ends with the dialog: the field's buffer and the code
// handed over (a copy apart from the field's), each read through a string
// that shares it, hold zeros once the dialog goes.
TEST_F(WizTolvo, InstallCodeIsOverwrittenWhenTheDialogGoes)
{
  auto d = std::make_unique<RezedeTolvoActivationDialog>(QString(), nullptr);
  EXPECT_EQ(1, run(*d, {click(*d, "nextButton"), type(*d, QString::fromLatin1("654321"))}));
  EXPECT_FALSE(stuck);
  const QString field = child<QLineEdit>(d.get(), "installCodeLineEdit")->text();
  const QString handed = d->getInstallCode();
  ASSERT_EQ(QStringLiteral("654321"), handed);
  ASSERT_EQ(QStringLiteral("654321"), field);
  EXPECT_NE(field.constData(), handed.constData());
  d.reset();
  EXPECT_EQ(QString(6, QChar(0)), handed);
  EXPECT_EQ(QString(6, QChar(0)), field);
}

// Closing asks; No stays in the same view, Yes ends the run with the
// renewal's exception and no code.
TEST_F(WizTolvo, CancelThrowsOnlyWhenConfirmed)
{
  RezedeTolvoActivationDialog d(QString(), nullptr);
  bool thrown = false;
  try {
    run(d,
        {click(d, "nextButton"), [&] { d.close(); },
         [&] { EXPECT_FALSE(hidden(&d, "installCodeLineEdit")) << "No keeps the code view"; },
         [&] { d.reject(); }},
        {QMessageBox::No, QMessageBox::Yes});
  } catch (const RezedeificationException& e) {
    thrown = true;
    EXPECT_EQ(std::string("Anulowano operację."), e.what());
  }
  EXPECT_TRUE(thrown);
  EXPECT_FALSE(stuck);
  EXPECT_EQ((QStringList{QString::fromUtf8(kCancelQuestion), QString::fromUtf8(kCancelQuestion)}), boxes);
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), titles.value(0));
  EXPECT_FALSE(d.isVisible());
  EXPECT_TRUE(d.getInstallCode().isEmpty());

  // The same object runs again after the caught exception, without throwing.
  boxes.clear();
  EXPECT_EQ(1, run(d, {type(d, QStringLiteral("111111"))}));
  EXPECT_EQ(QStringLiteral("111111"), d.getInstallCode());
}

// "Wyświetl Wniosek" without an opener on the path gives the failure box.
// In a child of its own: Qt keeps the launcher it once found for the rest of
// the process.
TEST_F(WizTolvo, NoOpenerIsTold)
{
  std::string output;
  EXPECT_TRUE(wiztest::runChildTest(QStringLiteral("WizTolvoChild.DISABLED_NoOpener"), output)) << output;
}

class WizTolvoChild : public WizTolvo {};

TEST_F(WizTolvoChild, DISABLED_NoOpener)
{
  suitetest::ScratchDir empty;
  const std::string pdf = empty.file("wniosek.pdf");
  suitetest::writeFile(pdf, std::string("%PDF-1.4\n%%EOF\n"));
  suitetest::EnvScope noPrograms("PATH", empty.path().c_str());
  // The opener is started and checked by the program itself: Qt's launcher
  // search, with its warning, is not used.
  RezedeTolvoActivationDialog d(QString::fromStdString(pdf), nullptr);
  // The opener's failure is told once its start has failed, after the click.
  const auto told = [this] { guitest::spinUntil([this] { return !boxes.isEmpty(); }, 20000); };
  EXPECT_EQ(1, run(d, {click(d, "showContractButton"), told, click(d, "nextButton"), type(d, QStringLiteral("222222"))}));
  EXPECT_EQ(QStringList{QString::fromUtf8(kNoViewer)}, boxes);
}

// "Wyświetl Wniosek": an empty path gives the failure box at once; with the
// recording association the document is opened, from either view.
TEST_F(WizTolvo, ShowsTheApplicationDocument)
{
  openertest::DesktopAssociation opener;
  const std::string pdf = opener.dir.file("wniosek.pdf");
  suitetest::writeFile(pdf, std::string("%PDF-1.4\n%%EOF\n"));
  RezedeTolvoActivationDialog noPath(QString(), nullptr);
  EXPECT_EQ(1, run(noPath, {click(noPath, "showContractButton"), click(noPath, "nextButton"),
                            type(noPath, QStringLiteral("333333"))}));
  EXPECT_EQ(QStringList{QString::fromUtf8(kNoViewer)}, boxes);
  EXPECT_TRUE(opener.calls().empty());

  boxes.clear();
  RezedeTolvoActivationDialog d(QString::fromStdString(pdf), nullptr);
  EXPECT_EQ(1, run(d, {click(d, "showContractButton"), click(d, "nextButton"), click(d, "showContractButton"),
                       type(d, QStringLiteral("444444"))}));
  EXPECT_TRUE(boxes.isEmpty());
  ASSERT_TRUE(opener.waitForCalls(2));
  EXPECT_EQ(QStringList{QString::fromStdString(pdf)}, opener.calls()[0]);
  EXPECT_EQ(QStringList{QString::fromStdString(pdf)}, opener.calls()[1]);
}

}  // namespace
