// The renewal parameters dialog: the validity text by the Polish plural of
// the month and with the current certificate's remainder, the PESEL option,
// the carrier, the two programme rows, the keyboard that only goes forward
// and its place over the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "gui_support.h"
#include "rezede/RezedeificationParametersDialog.h"
#include "wizard_support.h"

namespace {

using wiztest::child;
using Carrier = RezedeificationServiceConnector::CarrierType;

class WizParams : public guitest::GuiTest {
protected:
  static QString labelText(QWidget* d, const char* name) { return child<QLabel>(d, name)->text(); }
};

// The unit after the number of months: 1 takes the singular, a last digit of
// 2 to 4 the paucal unless the last two are 12 to 14 (112 as 12), everything
// else (teens, 21, zero) the genitive plural; a negative amount takes the
// form of its size.
TEST_F(WizParams, ValidityPluralTable)
{
  struct Row {
    int months;
    const char* text;
  };
  const Row rows[] = {
      {1, "1 miesiąc"},       {2, "2 miesiące"},      {4, "4 miesiące"},     {5, "5 miesięcy"},
      {12, "12 miesięcy"},    {13, "13 miesięcy"},    {14, "14 miesięcy"},   {21, "21 miesięcy"},
      {22, "22 miesiące"},    {24, "24 miesiące"},    {25, "25 miesięcy"},   {31, "31 miesięcy"},
      {112, "112 miesięcy"},  {0, "0 miesięcy"},      {-2, "-2 miesiące"},   {-1, "-1 miesiąc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.months);
    RezedeificationParametersDialog d(nullptr, 60, false, false, false, r.months, Carrier::WITHOUT_CHANGES, false,
                                      false);
    EXPECT_EQ(QString::fromUtf8(r.text), labelText(&d, "validityTimeValueLabel"));
  }
}

// With the remainder of the current certificate added, the bound in days
// follows on a second line; without it the bound is not shown at all.
TEST_F(WizParams, RemainingValidityBonus)
{
  RezedeificationParametersDialog with(nullptr, 60, true, false, false, 24, Carrier::NEW_CARD, false, false);
  EXPECT_EQ(QString::fromUtf8("24 miesiące + pozostający okres ważności\nbieżącego certyfikatu (max 60 dni)"),
            labelText(&with, "validityTimeValueLabel"));
  RezedeificationParametersDialog foreign(nullptr, 0, true, false, false, 1, Carrier::NEW_CARD, false, true);
  EXPECT_EQ(QString::fromUtf8("1 miesiąc + pozostający okres ważności\nbieżącego certyfikatu (max 0 dni)"),
            labelText(&foreign, "validityTimeValueLabel"));
  RezedeificationParametersDialog without(nullptr, 60, false, false, false, 24, Carrier::NEW_CARD, false, false);
  EXPECT_EQ(QString::fromUtf8("24 miesiące"), labelText(&without, "validityTimeValueLabel"));
}

// The rows shown by the flags: the PESEL option (hiding wins over
// restoring), the carrier (an unknown value keeps the placeholder), the card
// exchange programme and a foreign authority's certificate.
TEST_F(WizParams, RowsTable)
{
  struct Row {
    const char* name;
    bool hide;
    bool restore;
    int carrier;
    bool exchange;
    bool foreign;
    const char* option;  // null: the option row is hidden
    const char* carrierText;
  };
  const Row rows[] = {
      {"nothing extra", false, false, 0, false, false, nullptr, "dotychczasowy nośnik"},
      {"hide PESEL, new card", true, false, 1, false, false, "Ukryj numer PESEL", "nowa karta"},
      {"restore PESEL, remote signing", false, true, 2, true, false, "Przywróć numer PESEL", "chmura (tolvo)"},
      {"both PESEL flags", true, true, 0, false, true, "Ukryj numer PESEL", "dotychczasowy nośnik"},
      {"carrier above the table", false, false, 3, true, true, nullptr, "TextLabel"},
      {"negative carrier", false, true, -1, false, false, "Przywróć numer PESEL", "TextLabel"},
  };
  guitest::StepShots shots;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RezedeificationParametersDialog d(nullptr, 30, false, r.hide, r.restore, 12, static_cast<Carrier>(r.carrier),
                                      r.exchange, r.foreign);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(r.option != nullptr, child<QLabel>(&d, "additionalOptionsLabel")->isVisible());
    EXPECT_EQ(r.option != nullptr, child<QLabel>(&d, "documentNumber")->isVisible());
    if (r.option != nullptr) {
      EXPECT_EQ(QString::fromUtf8(r.option), labelText(&d, "documentNumber"));
    }
    EXPECT_EQ(QString::fromUtf8(r.carrierText), labelText(&d, "keyHolderValueLabel"));
    EXPECT_EQ(r.exchange, child<QLabel>(&d, "exchangeCardProgramLabel")->isVisible());
    EXPECT_EQ(r.foreign, child<QLabel>(&d, "foreginCaLabel")->isVisible());
    EXPECT_EQ(QString::fromUtf8("Recertyfikacja z obcego urzędu"), labelText(&d, "foreginCaLabel"));
    EXPECT_EQ(QString::fromUtf8("Potwierdzono uprawnienie do odnowienia certyfikatu"), labelText(&d, "titleLabel"));
    shots.shoot(&d, QString::fromUtf8(r.name).replace(QLatin1Char(' '), QLatin1Char('-')));
    d.close();
  }
}

// Only forward: Escape and other keys leave it open, Return, keypad Enter
// and "Dalej" accept, the window's close button rejects.
TEST_F(WizParams, KeyboardOnlyGoesForward)
{
  enum Finish { EscapeKey, LetterKey, ReturnKey, KeypadEnter, NextButton, CloseWindow };
  struct Row {
    const char* name;
    Finish finish;
    int result;
    bool stayedOpen;
  };
  const Row rows[] = {
      {"escape", EscapeKey, 0, true},       {"a letter", LetterKey, 0, true},
      {"return", ReturnKey, 1, false},      {"keypad enter", KeypadEnter, 1, false},
      {"next button", NextButton, 1, false}, {"close button", CloseWindow, 0, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    RezedeificationParametersDialog d(nullptr, 60, true, true, false, 24, Carrier::NEW_TOLVO, true, true);
    const wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
      switch (r.finish) {
      case EscapeKey:
        QTest::keyClick(w, Qt::Key_Escape);
        break;
      case LetterKey:
        QTest::keyClick(w, Qt::Key_A);
        break;
      case ReturnKey:
        QTest::keyClick(w, Qt::Key_Return);
        break;
      case KeypadEnter:
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
        break;
      case NextButton:
        child<QToolButton>(w, "nextButton")->click();
        break;
      case CloseWindow:
        w->close();
        break;
      }
    });
    EXPECT_EQ(r.result, run.result);
    EXPECT_EQ(r.stayedOpen, run.stayedOpen);
  }
}

// Centred over the opener at the form's own size, which is not adjusted to
// the contents; the window has no context-help button.
TEST_F(WizParams, FormAndPlacement)
{
  QWidget mainWindow;
  mainWindow.setGeometry(40, 33, 1201, 901);
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  // Where the opener stands once shown (it opens centred on the screen).
  const QRect p = mainWindow.geometry();
  RezedeificationParametersDialog d(&mainWindow, 60, true, true, true, 24, Carrier::NEW_CARD, true, true);
  EXPECT_EQ(QSize(698, 344), d.size());
  EXPECT_EQ(QPoint(p.x() + (p.width() - 698) / 2, p.y() + (p.height() - 344) / 2), d.pos());
  EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_FALSE(d.isSizeGripEnabled());
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
  EXPECT_EQ(QStringLiteral("Dalej"), child<QToolButton>(&d, "nextButton")->text());
  EXPECT_GE(child<QToolButton>(&d, "nextButton")->minimumHeight(), 50);
}

}  // namespace
