// The recertification code dialog: the trimmed codes it hands over, a blank
// code that keeps it open, the 100-character fields, the keyboard that only
// goes forward, the partner field shown or hidden, and its place over the
// main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>
#include <string>

#include "gui_support.h"
#include "rezede/RezedeificationCodeDialog.h"
#include "wizard_support.h"

namespace {

using wiztest::child;

class WizCode : public guitest::GuiTest {};

// How each way out ends the dialog and what it hands over: the codes
// trimmed at both ends (inner blanks kept), a blank code clears the field
// and keeps the dialog open, Escape does nothing, Return and keypad Enter in
// either field continue, cancel and the close button reject with both codes
// still empty.
TEST_F(WizCode, WaysOutTable)
{
  enum Finish { ContinueButton, ReturnInCode, EnterInPok, Escape, CancelButton, CloseWindow };
  struct Row {
    const char* name;
    const char* code;
    const char* pok;
    bool pokShown;
    Finish finish;
    int result;
    bool stayedOpen;
    const char* wantCode;
    const char* wantPok;
    const char* codeFieldAfter;
  };
  const Row rows[] = {
      {"trimmed, inner blank kept", "  AB CD12  ", "\tPOK 7 ", true, ContinueButton, 1, false, "AB CD12", "POK 7",
       "  AB CD12  "},
      {"return in the code field", " UNQUAL42", "", true, ReturnInCode, 1, false, "UNQUAL42", "", " UNQUAL42"},
      {"keypad enter in the partner field", "12345678", " P1", true, EnterInPok, 1, false, "12345678", "P1",
       "12345678"},
      {"partner field hidden", "KOD", "", false, ContinueButton, 1, false, "KOD", "", "KOD"},
      {"only blanks: cleared, stays open", "    ", "P1", true, ContinueButton, 0, true, "", "", ""},
      {"blank and return: stays open", " \t ", "", true, ReturnInCode, 0, true, "", "", ""},
      {"escape does not close", "KOD", "P", true, Escape, 0, true, "", "", "KOD"},
      {"cancel keeps nothing", "KOD", "P", true, CancelButton, 0, false, "", "", "KOD"},
      {"close button keeps nothing", "KOD", "P", true, CloseWindow, 0, false, "", "", "KOD"},
  };
  guitest::StepShots shots;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RezedeificationCodeDialog d(nullptr);
    d.setPokVisibility(r.pokShown);
    QString fieldAfter;
    const wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
      auto* code = child<QLineEdit>(w, "textEditRezedeificationCode");
      auto* pok = child<QLineEdit>(w, "textEditPok");
      ASSERT_TRUE(code && pok);
      EXPECT_EQ(r.pokShown, pok->isVisible());
      EXPECT_EQ(r.pokShown, child<QLabel>(w, "pokLabel")->isVisible());
      QTest::keyClicks(code, QString::fromUtf8(r.code));
      if (pok->isVisible())
        QTest::keyClicks(pok, QString::fromUtf8(r.pok));
      if (std::string(r.name).rfind("trimmed", 0) == 0 || std::string(r.name) == "partner field hidden")
        shots.shoot(w, r.pokShown ? QStringLiteral("code-filled") : QStringLiteral("code-without-partner"));
      switch (r.finish) {
      case ContinueButton:
        child<QToolButton>(w, "continueButton")->click();
        break;
      case ReturnInCode:
        QTest::keyClick(code, Qt::Key_Return);
        break;
      case EnterInPok:
        QTest::keyClick(pok, Qt::Key_Enter, Qt::KeypadModifier);
        break;
      case Escape:
        QTest::keyClick(code, Qt::Key_Escape);
        QTest::keyClick(w, Qt::Key_Escape);
        break;
      case CancelButton:
        child<QToolButton>(w, "cancelButton")->click();
        break;
      case CloseWindow:
        w->close();
        break;
      }
      fieldAfter = code->text();
    });
    EXPECT_EQ(r.result, run.result);
    EXPECT_EQ(r.stayedOpen, run.stayedOpen);
    EXPECT_EQ(QString::fromUtf8(r.wantCode), d.getRezedeificationCode());
    EXPECT_EQ(QString::fromUtf8(r.wantPok), d.getPokCode());
    EXPECT_EQ(QString::fromUtf8(r.codeFieldAfter), fieldAfter);
  }
}

// The recertification code ends with the dialog: the field's buffer and the
// code handed over (a copy apart from the field's, trimmed or not), each read
// through a string that shares it, hold zeros once the dialog goes.
TEST_F(WizCode, TheCodeIsOverwrittenWhenTheDialogGoes)
{
  const char* const typed[][2] = {{"AB12CD34", "AB12CD34"}, {"  UNQUAL42 ", "UNQUAL42"}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t[0]);
    auto d = std::make_unique<RezedeificationCodeDialog>(nullptr);
    QString field;
    const wiztest::Run run = wiztest::runModal(*d, [&](QDialog* w) {
      auto* code = child<QLineEdit>(w, "textEditRezedeificationCode");
      ASSERT_NE(nullptr, code);
      QTest::keyClicks(code, QString::fromUtf8(t[0]));
      child<QToolButton>(w, "continueButton")->click();
      field = code->text();
    });
    EXPECT_EQ(1, run.result);
    const QString handed = d->getRezedeificationCode();
    ASSERT_EQ(QString::fromUtf8(t[1]), handed);
    EXPECT_NE(field.constData(), handed.constData());
    d.reset();
    EXPECT_EQ(QString(handed.size(), QChar(0)), handed);
    EXPECT_EQ(QString(field.size(), QChar(0)), field);
  }
}

// A 101st character cannot be typed into either field; the hundred typed
// are handed over whole.
TEST_F(WizCode, FieldsTakeAHundredCharacters)
{
  const QString typed = QString(60, QLatin1Char('a')) + QString(41, QLatin1Char('B'));
  RezedeificationCodeDialog d(nullptr);
  const wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
    QTest::keyClicks(child<QLineEdit>(w, "textEditRezedeificationCode"), typed);
    QTest::keyClicks(child<QLineEdit>(w, "textEditPok"), typed);
    EXPECT_EQ(100, child<QLineEdit>(w, "textEditRezedeificationCode")->text().size());
    EXPECT_EQ(100, child<QLineEdit>(w, "textEditPok")->text().size());
    child<QToolButton>(w, "continueButton")->click();
  });
  EXPECT_EQ(1, run.result);
  EXPECT_EQ(typed.left(100), d.getRezedeificationCode());
  EXPECT_EQ(typed.left(100), d.getPokCode());
}

// The form as first shown, and its place: centred over the opener (integer
// halves of the differences); hiding the partner field keeps the top-left
// corner where it was. Without an opener the dialog is not moved.
TEST_F(WizCode, FormAndPlacement)
{
  QWidget mainWindow;
  mainWindow.setGeometry(101, 77, 1001, 703);
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  RezedeificationCodeDialog d(&mainWindow);
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
  EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(QSize(650, 381), d.size());
  EXPECT_EQ(QSize(650, 380), d.minimumSize());
  EXPECT_TRUE(d.isSizeGripEnabled());
  // Where the opener stands once shown (it opens centred on the screen).
  const QRect p = mainWindow.geometry();
  const QPoint centred(p.x() + (p.width() - 650) / 2, p.y() + (p.height() - 381) / 2);
  EXPECT_EQ(centred, d.pos());
  EXPECT_EQ(QStringLiteral("Kod..."), child<QLineEdit>(&d, "textEditRezedeificationCode")->placeholderText());
  EXPECT_EQ(QStringLiteral("Kod POK..."), child<QLineEdit>(&d, "textEditPok")->placeholderText());
  EXPECT_EQ(QStringLiteral("Podaj kod do odnowienia certyfikatu"), child<QLabel>(&d, "labelTitle")->text());

  d.setPokVisibility(false);
  EXPECT_EQ(centred, d.pos());
  EXPECT_TRUE(child<QLineEdit>(&d, "textEditPok")->isHidden());
  EXPECT_TRUE(child<QLabel>(&d, "pokLabel")->isHidden());
  d.setPokVisibility(true);
  EXPECT_FALSE(child<QLineEdit>(&d, "textEditPok")->isHidden());

  guitest::StepShots shots;
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  shots.shoot(&d, QStringLiteral("code-empty"));
  d.close();

  RezedeificationCodeDialog alone(nullptr);
  EXPECT_EQ(QPoint(0, 0), alone.pos());
}

// The slot left for the code field's editing hides the partner field for a
// code of the non-qualified set (case-sensitive prefix) and shows it
// otherwise; nothing calls it while the code is typed.
TEST_F(WizCode, PartnerFieldByCodePrefix)
{
  struct Row {
    const char* code;
    bool pokShown;
  };
  const Row rows[] = {{"UNQUAL1", false}, {"unqual1", true}, {"  UNQUAL", true}, {"12345678", true}, {"", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    RezedeificationCodeDialog d(nullptr);
    d.show();
    auto* code = child<QLineEdit>(&d, "textEditRezedeificationCode");
    QTest::keyClicks(code, QString::fromUtf8(r.code));
    EXPECT_TRUE(child<QLineEdit>(&d, "textEditPok")->isVisible()) << "typing alone changes nothing";
    d.recertificationCode_edited();
    EXPECT_EQ(r.pokShown, child<QLineEdit>(&d, "textEditPok")->isVisible());
    d.close();
  }
}

}  // namespace
