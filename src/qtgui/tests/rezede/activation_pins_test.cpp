// New codes typed twice: the pair rule and the settings' minimum lengths
// shared by the card activation window and the renewal's new card PIN
// dialog; that dialog driven by keys (marks, focus, Enter, Escape); and the
// dialog of a card that is active already.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <string>

#include "activation/PinEntryRules.h"
#include "rezede/ActivateKarvenPinDialog.h"
#include "rezede/CardActivatedDialog.h"
#include "rezede_activation_fixture.h"

namespace {

template <class W = QWidget>
W* child(QWidget* d, const char* name)
{
  W* w = d->findChild<W*>(QString::fromLatin1(name));
  EXPECT_NE(nullptr, w) << name;
  return w;
}

// ------------------------------------------------------------ pair rule

TEST(ActivationPinsRule, Pairs)
{
  struct Case {
    const char* name;
    QString entry, confirmation;
    int minLength, maxLength;
    bool right;
  };
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // two UTF-16 units
  const Case cases[] = {
      {"four digits within 4..8", QStringLiteral("1234"), QStringLiteral("1234"), 4, 8, true},
      {"eight digits within 4..8", QStringLiteral("12345678"), QStringLiteral("12345678"), 4, 8, true},
      {"three digits below 4", QStringLiteral("123"), QStringLiteral("123"), 4, 8, false},
      {"nine digits above 8", QStringLiteral("123456789"), QStringLiteral("123456789"), 4, 8, false},
      {"different four digits", QStringLiteral("1234"), QStringLiteral("1235"), 4, 8, false},
      {"differ in the first character only", QStringLiteral("a234"), QStringLiteral("b234"), 4, 8, false},
      {"confirmation longer", QStringLiteral("1234"), QStringLiteral("12345"), 4, 8, false},
      {"case of one letter", QStringLiteral("abcd"), QStringLiteral("abcD"), 4, 8, false},
      {"trailing space", QStringLiteral("abcd "), QStringLiteral("abcd"), 4, 8, false},
      {"trailing space in both", QStringLiteral("abcd "), QStringLiteral("abcd "), 4, 8, true},
      {"blank inside counts", QStringLiteral("12 34"), QStringLiteral("12 34"), 4, 8, true},
      {"non-ASCII letters", QString::fromUtf8("ząbę"), QString::fromUtf8("ząbę"), 4, 8, true},
      {"two surrogate pairs are four units", smile + smile, smile + smile, 4, 8, true},
      {"one surrogate pair and a digit are three", smile + QStringLiteral("1"), smile + QStringLiteral("1"), 4, 8,
       false},
      {"limits before the refresh", QStringLiteral("1234"), QStringLiteral("1234"), 0, 0, false},
      {"empty with a zero minimum", QString(), QString(), 0, 8, false},
      {"empty entry only", QString(), QStringLiteral("1234"), 0, 8, false},
      {"PUK of 64", QString(64, QLatin1Char('5')), QString(64, QLatin1Char('5')), kActivationPukMinLength,
       kActivationPukMaxLength, true},
      {"PUK of 65", QString(65, QLatin1Char('5')), QString(65, QLatin1Char('5')), kActivationPukMinLength,
       kActivationPukMaxLength, false},
      {"PUK of 7", QString(7, QLatin1Char('5')), QString(7, QLatin1Char('5')), kActivationPukMinLength,
       kActivationPukMaxLength, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.right, pinPairIsRight(c.entry, c.confirmation, c.minLength, c.maxLength)) << c.name;
}

TEST(ActivationPinsRule, MinimumFromSettings)
{
  struct Case {
    int minLength, maxLength;
    long setting;
    int result;
  };
  const Case cases[] = {
      {4, 8, 0, 4},  {4, 8, 3, 3},   {4, 8, 6, 6},  {4, 8, 8, 8},   {4, 8, 9, 4},
      {4, 8, -1, 4}, {8, 64, 70, 8}, {8, 64, 10, 10}, {8, 64, 64, 64},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, minLengthWithSetting(c.minLength, c.maxLength, c.setting))
        << c.minLength << ".." << c.maxLength << " setting " << c.setting;
}

// ------------------------------------------------------------ new card PIN dialog

// The picture a mark label shows is `path` (at 16 x 16 once a check ran;
// as the file is before). A missing picture never matches.
bool showsMark(QLabel* label, const char* path, bool scaled = true)
{
  QPixmap want(QString::fromLatin1(path));
  if (want.isNull())
    return false;
  if (scaled)
    want = want.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QPixmap got = label->pixmap(Qt::ReturnByValue);
  return !got.isNull() && got.toImage().convertToFormat(QImage::Format_ARGB32) ==
                              want.toImage().convertToFormat(QImage::Format_ARGB32);
}

class KarvenPinDialogTyping : public rezedetest::RezedeActivationTest {
protected:
  // Types `text` into the entry as the holder does, the entry focused.
  static void type(QWidget* d, const char* name, const QString& text)
  {
    auto* e = child<QLineEdit>(d, name);
    e->setFocus(Qt::TabFocusReason);
    // Key by key; a character without a key of its own comes as its text.
    for (const QChar ch : text) {
      if (ch.unicode() < 0x80)
        QTest::keyClick(e, ch.toLatin1());
      else
        QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    QApplication::processEvents();
  }
};

// The settings' minimum, case and trailing blanks, and characters the window
// would warn about, all through the keyboard: the marks, Next and the focus
// follow each pair; any character is taken without a warning.
TEST_F(KarvenPinDialogTyping, PairsThroughTheKeyboard)
{
  ASSERT_NO_FATAL_FAILURE(card(0));  // token limits 4 to 8
  struct Case {
    const char* name;
    long pinSetting, pukSetting;
    QString pin, pinConfirm, puk, pukConfirm;
    bool pinRight, pukRight;
  };
  const QString puk = QStringLiteral("12345678");
  const Case cases[] = {
      {"setting 6: five characters", 6, 0, QStringLiteral("12345"), QStringLiteral("12345"), puk, puk, false, true},
      {"setting 6: six characters", 6, 0, QStringLiteral("123456"), QStringLiteral("123456"), puk, puk, true, true},
      {"setting 3: three characters", 3, 0, QStringLiteral("123"), QStringLiteral("123"), puk, puk, true, true},
      {"setting 9 ignored: four pass", 9, 0, QStringLiteral("1234"), QStringLiteral("1234"), puk, puk, true, true},
      {"setting 9 ignored: nine fail", 9, 0, QStringLiteral("123456789"), QStringLiteral("123456789"), puk, puk,
       false, true},
      {"PUK setting 70 ignored", 0, 70, QStringLiteral("1234"), QStringLiteral("1234"), puk, puk, true, true},
      {"PUK setting 10: nine fail", 0, 10, QStringLiteral("1234"), QStringLiteral("1234"), QStringLiteral("123456789"),
       QStringLiteral("123456789"), true, false},
      {"case of one letter", 0, 0, QStringLiteral("abcd"), QStringLiteral("abCd"), puk, puk, false, true},
      {"trailing space", 0, 0, QStringLiteral("abcd "), QStringLiteral("abcd"), puk, puk, false, true},
      {"blank and non-ASCII accepted", 0, 0, QString::fromUtf8("a ćd"), QString::fromUtf8("a ćd"), puk, puk, true,
       true},
      {"PUK confirmation differs", 0, 0, QStringLiteral("1234"), QStringLiteral("1234"), puk,
       QStringLiteral("12345679"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gui->confManager()->GuiActivatorPinMinLength = c.pinSetting;
    gui->confManager()->GuiActivatorPukMinLength = c.pukSetting;
    ActivateKarvenPinDialog d;
    ASSERT_TRUE(d.initCustomComponents(false));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    EXPECT_TRUE(showsMark(child<QLabel>(&d, "pinInputStatusLabel"), ":/images/images/close.png", false));
    type(&d, "pinLineEdit", c.pin);
    type(&d, "pinConfirmLineEdit", c.pinConfirm);
    type(&d, "pukLineEdit", c.puk);
    type(&d, "pukConfirmLineEdit", c.pukConfirm);
    const bool all = c.pinRight && c.pukRight;
    EXPECT_EQ(all, d.isUserInputOK());
    EXPECT_EQ(all, child<QToolButton>(&d, "nextButton")->isEnabled());
    EXPECT_TRUE(showsMark(child<QLabel>(&d, "pinInputStatusLabel"),
                          c.pinRight ? ":/images/images/done.png" : ":/images/images/close.png"));
    EXPECT_TRUE(showsMark(child<QLabel>(&d, "pukInputStatusLabel"),
                          c.pukRight ? ":/images/images/done.png" : ":/images/images/close.png"));
    // The last change moved the focus to Next, or left it in the entry.
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(all ? "nextButton" : "pukConfirmLineEdit",
              focus != nullptr ? focus->objectName().toStdString() : std::string("none"));
    EXPECT_EQ(std::string::npos, rezedetest::labelTexts(&d).find("nieprawidłowe")) << "no warning";
  }
}

// Escape in an entry or on Next neither closes the dialog nor empties an
// entry; Enter where the focus went (Next) accepts the complete form.
TEST_F(KarvenPinDialogTyping, EscapeAndEnter)
{
  ASSERT_NO_FATAL_FAILURE(card(0));
  guitest::StepShots shots;
  ActivateKarvenPinDialog d;
  ASSERT_TRUE(d.initCustomComponents(true));
  int result = -1;
  QObject::connect(&d, &QDialog::finished, [&result](int r) { result = r; });
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.activateWindow();
  guitest::ModalAnswerer answerer;
  type(&d, "pinLineEdit", QStringLiteral("1234"));
  QTest::keyClick(child<QLineEdit>(&d, "pinLineEdit"), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(QStringLiteral("1234"), child<QLineEdit>(&d, "pinLineEdit")->text());
  type(&d, "pinConfirmLineEdit", QStringLiteral("1234"));
  type(&d, "pukLineEdit", QStringLiteral("12345678"));
  type(&d, "pukConfirmLineEdit", QStringLiteral("12345678"));
  // The second PIN's pair is shown and still empty.
  EXPECT_FALSE(child<QToolButton>(&d, "nextButton")->isEnabled());
  QTest::keyClick(child<QLineEdit>(&d, "pukConfirmLineEdit"), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(-1, result) << "Enter on an incomplete form";
  type(&d, "pinLineEdit2", QStringLiteral("5678"));
  type(&d, "pinConfirmLineEdit2", QStringLiteral("5678"));
  QWidget* next = child<QToolButton>(&d, "nextButton");
  ASSERT_EQ(next, QApplication::focusWidget());
  shots.shoot(&d, QStringLiteral("complete"));
  QTest::keyClick(next, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(-1, result);
  EXPECT_TRUE(answerer.boxes.empty()) << "Escape asks nothing";
  QTest::keyClick(next, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(QDialog::Accepted, result);
  EXPECT_EQ((QStringList{QStringLiteral("1234"), QStringLiteral("5678")}), d.getPins());
  EXPECT_EQ(QStringLiteral("12345678"), d.getPuk());
}

// ------------------------------------------------------------ card already activated

class CardActivatedDialogTest : public guitest::GuiTest {};

TEST_F(CardActivatedDialogTest, FormAndCursor)
{
  ASSERT_EQ(nullptr, QApplication::overrideCursor());
  QWidget parent;
  parent.setGeometry(100, 80, 1000, 900);
  {
    CardActivatedDialog d(false, &parent);
    EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
    EXPECT_EQ(Qt::ApplicationModal, d.windowModality());
    EXPECT_TRUE(child<QLabel>(&d, "infoLabel")->text().endsWith(QStringLiteral("„Dalej\"")));
    EXPECT_EQ(QLineEdit::Password, child<QLineEdit>(&d, "cardPinLineEdit")->echoMode());
    EXPECT_EQ(QLineEdit::Password, child<QLineEdit>(&d, "signPinLineEdit")->echoMode());
    ASSERT_NE(nullptr, QApplication::overrideCursor());
    EXPECT_EQ(Qt::ArrowCursor, QApplication::overrideCursor()->shape());
    // Centred over the parent.
    EXPECT_EQ(100 + (1000 - d.width()) / 2, d.x());
    EXPECT_EQ(80 + (900 - d.height()) / 2, d.y());
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_FALSE(child<QCheckBox>(&d, "advancedOptionsCheckBox")->isVisible());
    EXPECT_FALSE(child<QLineEdit>(&d, "signPinLineEdit")->isVisible());
    EXPECT_FALSE(child<QLabel>(&d, "signPinLabel")->isVisible());
    guitest::StepShots shots;
    shots.shoot(&d, QStringLiteral("no-advanced-option"));
  }
  EXPECT_EQ(nullptr, QApplication::overrideCursor()) << "the dialog gives the cursor back";
}

// Next, Enter, Escape and the end button over the states of the form.
TEST_F(CardActivatedDialogTest, NextEscapeAndEnd)
{
  enum Act { ClickNext, PressEnter, PressEscape, ClickEnd, CloseWindow };
  struct Case {
    const char* name;
    bool advanced;   // the option switched on
    bool toggleOff;  // ... and off again
    QString card, sign;
    Act act;
    int result;  // -1: still open
    const char* cardPin;
    const char* signPin;
  };
  const Case cases[] = {
      {"Next without card PIN", false, false, QString(), QString(), ClickNext, -1, "", ""},
      {"Next with card PIN", false, false, QStringLiteral("1234"), QString(), ClickNext, QDialog::Accepted, "1234",
       ""},
      {"Enter in the card PIN", false, false, QStringLiteral("1234"), QString(), PressEnter, QDialog::Accepted,
       "1234", ""},
      {"Enter without card PIN", false, false, QString(), QString(), PressEnter, -1, "", ""},
      {"advanced, no signature PIN", true, false, QStringLiteral("1234"), QString(), ClickNext, -1, "1234", ""},
      {"advanced, both PINs", true, false, QStringLiteral("1234"), QStringLiteral("5678"), ClickNext,
       QDialog::Accepted, "1234", "5678"},
      {"advanced on and off: signature not looked at", true, true, QStringLiteral("1234"), QStringLiteral("5678"),
       ClickNext, QDialog::Accepted, "1234", ""},
      {"Escape with a PIN", false, false, QStringLiteral("1234"), QString(), PressEscape, -1, "", ""},
      {"end button", false, false, QStringLiteral("1234"), QString(), ClickEnd, QDialog::Rejected, "", ""},
      {"window closed", false, false, QString(), QString(), CloseWindow, QDialog::Rejected, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardActivatedDialog d(true, nullptr);
    int result = -1;
    QObject::connect(&d, &QDialog::finished, [&result](int r) { result = r; });
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    d.activateWindow();
    auto* box = child<QCheckBox>(&d, "advancedOptionsCheckBox");
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(child<QLineEdit>(&d, "signPinLineEdit")->isVisible());
    if (c.advanced) {
      box->click();
      EXPECT_NE(0, d.advancedOptions);
      EXPECT_TRUE(child<QLineEdit>(&d, "signPinLineEdit")->isVisible());
      QTest::keyClicks(child<QLineEdit>(&d, "signPinLineEdit"), c.sign);
      if (c.toggleOff) {
        box->setChecked(false);
        EXPECT_EQ(0, d.advancedOptions);
        EXPECT_FALSE(child<QLineEdit>(&d, "signPinLineEdit")->isVisible());
      }
    }
    auto* cardEntry = child<QLineEdit>(&d, "cardPinLineEdit");
    cardEntry->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(cardEntry, c.card);
    switch (c.act) {
      case ClickNext:
        child<QToolButton>(&d, "nextButton")->click();
        break;
      case PressEnter:
        QTest::keyClick(cardEntry, Qt::Key_Return);
        break;
      case PressEscape:
        QTest::keyClick(cardEntry, Qt::Key_Escape);
        QTest::keyClick(&d, Qt::Key_Escape);
        break;
      case ClickEnd:
        child<QToolButton>(&d, "endButton")->click();
        break;
      case CloseWindow:
        d.close();
        break;
    }
    QApplication::processEvents();
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.result == -1, d.isVisible());
    EXPECT_EQ(c.cardPin, d.cardPin.toStdString());
    EXPECT_EQ(c.signPin, d.signPin.toStdString());
    EXPECT_EQ(c.card, cardEntry->text()) << "entries kept while the dialog lives";
  }
}

}  // namespace
