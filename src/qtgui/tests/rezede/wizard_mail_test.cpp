// The contact data and consents dialog: the e-mail rule, the whole
// international number checked against its pattern, the states that show
// and check the groups, the two consent records, presetting a number, the
// country list built afresh per dialog, and the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "gui_support.h"
#include "rezede/MailDialog.h"
#include "wizard_support.h"

namespace {

using wiztest::child;

const char kPhoneWarning[] = "Błędny lub pusty numer telefonu!";
const char kMailError[] = "Wprowadzono niepoprawny mail!";

class WizMail : public guitest::GuiTest {
protected:
  // The list's row of a country, by the text it shows.
  static int rowOf(MailDialog& d, const char* text)
  {
    const int row = d.ui.phoneComboBox->findText(QString::fromUtf8(text));
    EXPECT_GE(row, 0) << text;
    return row;
  }
  static std::vector<std::string> texts(const wiztest::Run& run)
  {
    std::vector<std::string> out;
    for (const guitest::SeenBox& b : run.boxes)
      out.push_back(b.text.toStdString());
    return out;
  }
};

TEST_F(WizMail, MailRuleTable)
{
  struct Row {
    const char* mail;
    bool valid;
  };
  const Row rows[] = {
      {"jan@example.pl", true},
      {"", false},
      {" jan@example.pl", false},   // the rule sees the untrimmed text
      {"jan@example.pl ", true},
      {"jan.kowalski@example", false},  // the last "." before the last at sign
      {"jan@example.", false},
      {"jan@.", false},
      {"jan@.x", true},
      {".jan@example.pl", false},
      {"_jan@example.pl", false},
      {"-jan@example.pl", false},
      {"\xc5\xbc" "aba@example.pl", false},  // a non-ASCII first letter
      {"jan@kowal@example.pl", true},
      {"jan@example@pl", false},
      {"jan example@x y.pl", true},  // blanks inside are not examined
      {"janexample.pl", false},
      {"jan@examplepl", false},
      {"9@x.y", true},
      {"Z@x.y", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mail);
    EXPECT_EQ(r.valid, isValidMail(r.mail));
  }
  for (int c = -128; c < 128; ++c) {
    const bool want = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    EXPECT_EQ(want, isChar(static_cast<char>(c))) << c;
  }
}

// The whole number (the row's prefix, then the typed text) must be a plus
// sign and 10 to 14 digits; the refused combination is still held.
TEST_F(WizMail, PhoneTable)
{
  struct Row {
    const char* country;
    const char* typed;
    bool optional;
    bool accepted;
    const char* held;
  };
  const Row rows[] = {
      {"+48 Polska", "600100200", false, true, "+48600100200"},
      {"+48 Polska", "60010020", false, true, "+4860010020"},
      {"+48 Polska", "600100200300", false, true, "+48600100200300"},
      {"+48 Polska", "6001002003004", false, false, "+486001002003004"},
      {"+1 Kanada", "600100200", false, true, "+1600100200"},
      {"+1264 Anguilla", "600100200", false, true, "+1264600100200"},
      {"+48 Polska", "600 100 200", false, false, "+48600 100 200"},
      {"+48 Polska", "600-100-200", false, false, "+48600-100-200"},
      {"+48 Polska", "+600100200", false, false, "+48+600100200"},
      {"+48 Polska", " 600100200 ", false, false, "+48 600100200 "},
      {"+48 Polska", "060010020", false, true, "+48060010020"},
      {"+48 Polska", "", false, false, ""},
      {"+48 Polska", "", true, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.country) + " / " + r.typed);
    MailDialog d(MailDialog::MailAndPhone, r.optional, true);
    const wiztest::Run run = wiztest::runModal(d, [&](QDialog*) {
      d.ui.mailLineEdit->setText(QStringLiteral("jan@example.pl"));
      d.ui.phoneComboBox->setCurrentIndex(rowOf(d, r.country));
      QTest::keyClicks(d.ui.phoneLineEdit, QString::fromUtf8(r.typed));
      child<QToolButton>(&d, "nextButton")->click();
    });
    EXPECT_EQ(r.accepted ? 1 : 0, run.result);
    EXPECT_EQ(!r.accepted, run.stayedOpen);
    if (r.accepted) {
      EXPECT_TRUE(run.boxes.empty());
    } else {
      ASSERT_EQ(1u, run.boxes.size());
      EXPECT_EQ(QString::fromUtf8(kPhoneWarning), run.boxes[0].text);
      EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), run.boxes[0].title);
    }
    EXPECT_EQ(QString::fromUtf8(r.held), d.getPhoneNumber());
  }
}

// What each state shows and checks: the e-mail first, the phone only after
// it passed; a hidden group is never checked and MailOnly leaves the list
// empty.
TEST_F(WizMail, StatesTable)
{
  struct Row {
    const char* name;
    MailDialog::State state;
    const char* mail;
    const char* phone;
    int result;
    std::vector<std::string> boxes;
    bool mailShown;
    bool phoneShown;
    int countries;
  };
  const Row rows[] = {
      {"both fine", MailDialog::MailAndPhone, "jan@example.pl ", "600100200", 1, {}, true, true, 144},
      {"mail refused first", MailDialog::MailAndPhone, " jan@example.pl", "12", 0, {kMailError}, true, true, 144},
      {"phone refused after the mail", MailDialog::MailAndPhone, "jan@example.pl", "12", 0, {kPhoneWarning}, true,
       true, 144},
      {"mail only: the phone is not checked", MailDialog::MailOnly, "jan@example.pl", "zzz", 1, {}, true, false, 0},
      {"mail only: the mail is", MailDialog::MailOnly, "", "", 0, {kMailError}, true, false, 0},
      {"phone only: the mail is not checked", MailDialog::PhoneOnly, "", "600100200", 1, {}, false, true, 144},
      {"phone only: the phone is", MailDialog::PhoneOnly, "", "", 0, {kPhoneWarning}, false, true, 144},
  };
  guitest::StepShots shots;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MailDialog d(r.state, false, true);
    const wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
      EXPECT_EQ(r.mailShown, d.ui.mailLineEdit->isVisible());
      EXPECT_EQ(r.mailShown, d.ui.mailLabel->isVisible());
      EXPECT_EQ(r.mailShown, d.ui.mailInformationLabel->isVisible());
      EXPECT_EQ(r.phoneShown, d.ui.phoneLineEdit->isVisible());
      EXPECT_EQ(r.phoneShown, d.ui.phoneComboBox->isVisible());
      EXPECT_EQ(r.phoneShown, d.ui.phoneLabel->isVisible());
      EXPECT_EQ(r.countries, d.ui.phoneComboBox->count());
      d.ui.mailLineEdit->setText(QString::fromUtf8(r.mail));
      d.ui.phoneLineEdit->setText(QString::fromUtf8(r.phone));
      if (r.result == 1)
        shots.shoot(w, QString::fromUtf8(r.name).section(QLatin1Char(':'), 0, 0).replace(QLatin1Char(' '), '-'));
      child<QToolButton>(w, "nextButton")->click();
    });
    EXPECT_EQ(r.result, run.result);
    EXPECT_EQ(r.boxes, texts(run));
    if (!run.boxes.empty() && run.boxes[0].text == QString::fromUtf8(kMailError)) {
      EXPECT_EQ(d.windowTitle(), run.boxes[0].title);
    }
    if (r.result == 1 && r.mailShown) {
      EXPECT_EQ(QString::fromUtf8(r.mail).trimmed(), d.getMail());
    }
  }
}

// Always two records, e-mail then phone, version 1, agreed as checked;
// hidden consents report no agreement.
TEST_F(WizMail, AgreementsAlwaysTwoRecords)
{
  struct Row {
    bool visible;
    bool mail;
    bool phone;
  };
  const Row rows[] = {{true, false, false}, {true, true, false}, {true, false, true}, {true, true, true},
                      {false, false, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.visible) + std::to_string(r.mail) + std::to_string(r.phone));
    MailDialog d(MailDialog::MailAndPhone, true, r.visible);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    for (QWidget* w : {static_cast<QWidget*>(d.ui.emailCheckBox), static_cast<QWidget*>(d.ui.phoneCheckBox),
                       static_cast<QWidget*>(d.ui.emailCheckBoxLabel), static_cast<QWidget*>(d.ui.userDataToolButton),
                       static_cast<QWidget*>(d.ui.fullTextEmailToolButton),
                       static_cast<QWidget*>(d.ui.fullTextPhoneQToolButton), static_cast<QWidget*>(d.ui.line)})
      EXPECT_EQ(r.visible, w->isVisible()) << w->objectName().toStdString();
    if (r.visible) {
      if (r.mail)
        QTest::mouseClick(d.ui.emailCheckBox, Qt::LeftButton);
      if (r.phone)
        QTest::mouseClick(d.ui.phoneCheckBox, Qt::LeftButton);
    }
    const std::vector<RezedeificationParameters::Agreement> a = d.getAgreements();
    ASSERT_EQ(2u, a.size());
    EXPECT_EQ(QStringLiteral("MAIL_AGREEMENT"), a[0].type);
    EXPECT_EQ(1, a[0].version);
    EXPECT_EQ(r.mail, a[0].agreed);
    EXPECT_EQ(QStringLiteral("PHONE_AGREEMENT"), a[1].type);
    EXPECT_EQ(1, a[1].version);
    EXPECT_EQ(r.phone, a[1].agreed);
    if (!r.visible) {
      guitest::StepShots shots;
      shots.shoot(&d, QStringLiteral("contact-correction"));
    }
    d.close();
  }
}

// The last nine characters go into the field, the head before them picks
// the last equal row; an unknown head keeps the first row.
TEST_F(WizMail, SetPhoneNumberTable)
{
  struct Row {
    const char* number;
    const char* field;
    const char* selected;
  };
  const Row rows[] = {
      {"+1600100200", "600100200", "+1 Stany Zjedn. Am. Płn."},
      {"+7600100200", "600100200", "+7 Rosja"},
      {"+39600100200", "600100200", "+39 Włochy"},
      {"+48600100200", "600100200", "+48 Polska"},
      {"+1264600100200", "600100200", "+1264 Anguilla"},
      {"+999600100200", "600100200", "+48 Polska"},
      {"600100200", "600100200", "+48 Polska"},
      {"+4812", "+4812", "+48 Polska"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.number);
    MailDialog d(MailDialog::MailAndPhone, true, false);
    d.setPhoneNumber(QString::fromUtf8(r.number));
    EXPECT_EQ(QString::fromUtf8(r.field), d.ui.phoneLineEdit->text());
    EXPECT_EQ(QString::fromUtf8(r.selected), d.ui.phoneComboBox->currentText());
  }
}

// A preset number survives a field the holder empties while the phone is
// optional: it comes back whole, prefix included; a typed number replaces
// it.
TEST_F(WizMail, PresetNumberKeptWhole)
{
  struct Row {
    const char* typed;  // replaces the preset field
    const char* want;
  };
  const Row rows[] = {{"", "+1264600100200"}, {"500400300", "+1264500400300"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    MailDialog d(MailDialog::MailAndPhone, true, false);
    d.ui.mailLineEdit->setText(QStringLiteral("jan@example.pl"));
    d.setPhoneNumber(QStringLiteral("+1264600100200"));
    const wiztest::Run run = wiztest::runModal(d, [&](QDialog*) {
      d.ui.phoneLineEdit->setText(QString::fromUtf8(r.typed));
      QTest::keyClick(d.ui.phoneLineEdit, Qt::Key_Return);
    });
    EXPECT_EQ(1, run.result);
    EXPECT_EQ(QString::fromUtf8(r.want), d.getPhoneNumber());
  }
}

// Every dialog builds the 144 rows afresh: a second one is not doubled, the
// order is the table's, the duplicate prefixes stand where they belong.
TEST_F(WizMail, CountryListBuiltAfresh)
{
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    MailDialog d(MailDialog::MailAndPhone, false, true);
    ASSERT_EQ(144, d.ui.phoneComboBox->count());
    ASSERT_EQ(144u, MailDialog::countries().size());
    EXPECT_EQ(0, d.ui.phoneComboBox->currentIndex());
    EXPECT_EQ(QStringLiteral("+48 Polska"), d.ui.phoneComboBox->itemText(0));
    EXPECT_EQ(QStringLiteral("+1 Kanada"), d.ui.phoneComboBox->itemText(73));
    EXPECT_EQ(QStringLiteral("+7 Rosja"), d.ui.phoneComboBox->itemText(111));
    EXPECT_EQ(QString::fromUtf8("+1 Stany Zjedn. Am. Płn."), d.ui.phoneComboBox->itemText(120));
    EXPECT_EQ(QStringLiteral("+971 Zjedn. Emiraty Arabskie"), d.ui.phoneComboBox->itemText(143));
    EXPECT_EQ(QStringLiteral("en"), MailDialog::countries()[137].flag);
    EXPECT_EQ(QStringLiteral("uk"), MailDialog::countries()[132].flag);
    EXPECT_FALSE(d.ui.phoneComboBox->itemIcon(0).isNull()) << "the Polish flag";
    for (int i = 0; i < d.ui.phoneComboBox->count(); ++i)
      EXPECT_FALSE(d.ui.phoneComboBox->itemData(i).isValid()) << i;
  }
}

// Only forward: Escape leaves it open; Return in the e-mail field runs the
// checks; the full texts name the authority in their boxes.
TEST_F(WizMail, KeyboardAndFullTexts)
{
  MailDialog d(MailDialog::MailAndPhone, true, true);
  wiztest::Run run = wiztest::runModal(d, [&](QDialog* w) {
    QTest::keyClick(w, Qt::Key_Escape);
    QTest::keyClick(d.ui.mailLineEdit, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    child<QToolButton>(w, "fullTextEmailToolButton")->click();
    child<QToolButton>(w, "fullTextPhoneQToolButton")->click();
    child<QToolButton>(w, "userDataToolButton")->click();
    QTest::keyClick(d.ui.mailLineEdit, Qt::Key_Return);  // empty e-mail: refused
    d.ui.mailLineEdit->setText(QStringLiteral("a@b.c"));
    QTest::keyClick(d.ui.mailLineEdit, Qt::Key_Enter, Qt::KeypadModifier);
  });
  EXPECT_EQ(1, run.result);
  ASSERT_EQ(4u, run.boxes.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), run.boxes[i].title);
    EXPECT_TRUE(run.boxes[i].text.contains(QStringLiteral("Dalvon"))) << i;
  }
  EXPECT_TRUE(run.boxes[0].text.contains(QStringLiteral("344")));
  EXPECT_TRUE(run.boxes[1].text.contains(QStringLiteral("1648")));
  EXPECT_EQ(QString::fromUtf8(kMailError), run.boxes[3].text);
}

// Centred over the opener after taking its preferred size, at most 600 high.
TEST_F(WizMail, Placement)
{
  QWidget mainWindow;
  mainWindow.setGeometry(20, 30, 1200, 900);
  mainWindow.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  // Where the opener stands once shown (it opens centred on the screen).
  const QRect p = mainWindow.geometry();
  MailDialog d(MailDialog::MailAndPhone, false, true, &mainWindow);
  EXPECT_LE(d.height(), 600);
  EXPECT_EQ(QPoint(p.x() + (p.width() - d.width()) / 2, p.y() + (p.height() - d.height()) / 2), d.pos());
  EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_TRUE(d.isModal());
}

}  // namespace
