// The PIN dialog: the heading and prompt of each type, a blank entry cannot
// be accepted, the text comes back without surrounding blanks, the entry is
// hidden, and its text is overwritten when the dialog is rejected or goes.
#include <QApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <memory>

#include "cards/PinDialog.h"
#include "gui_support.h"

namespace {

class PinDialogTest : public guitest::GuiTest {};

TEST_F(PinDialogTest, BlankEntryCannotBeAccepted)
{
  PinDialog dialog(5, 1, nullptr, true, QStringLiteral("PIN"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* edit = dialog.findChild<QLineEdit*>("pinEdit");
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ(QLineEdit::Password, edit->echoMode());
  QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  ASSERT_NE(nullptr, ok);
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClicks(edit, QStringLiteral("   "));
  EXPECT_FALSE(ok->isEnabled());
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(QDialog::Rejected, dialog.result());
  QTest::keyClicks(edit, QStringLiteral("12 34 "));
  EXPECT_TRUE(ok->isEnabled());
  QTest::mouseClick(ok, Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(QDialog::Accepted, dialog.result());
  EXPECT_EQ(QStringLiteral("12 34"), dialog.getPassword());
}

TEST_F(PinDialogTest, ModalRunAnsweredFromATimer)
{
  guitest::ModalAnswerer answerer([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("pinEdit");
    if (edit == nullptr) {
      ADD_FAILURE() << "no PIN field";
      w->close();
      return;
    }
    QTest::keyClicks(edit, QStringLiteral("4321"));
    QTest::keyClick(edit, Qt::Key_Return);
  });
  PinDialog dialog(1, 64, nullptr, false, QStringLiteral("Pieczęć"));
  EXPECT_EQ(QDialog::Accepted, dialog.exec());
  EXPECT_EQ(QStringLiteral("4321"), dialog.getPassword());
  EXPECT_EQ(1, answerer.dialogs);
}

struct TypeCase {
  int type;
  bool pinMode;
  const char* title;
  const char* message;
};

TEST_F(PinDialogTest, TypeChoosesHeadingAndPrompt)
{
  const char* const signing = "Podaj PIN chroniący klucz do podpisywania";
  const TypeCase cases[] = {
      {1, true, "Wprowadzanie PIN-u", signing},
      {1, false, "Wprowadzanie hasła", "Podaj hasło chroniące klucz do podpisywania"},
      {2, true, "Wprowadzanie hasła", "Podaj hasło chroniące klucz do szyfrowania"},
      {8, false, "Wprowadzanie hasła", "Podaj hasło chroniące nośnik punktów zaufania"},
      {16, false, "Wprowadzanie PIN-u", "Podaj dodatkowy PIN chroniący klucz do podpisywania"},
      {32, true, "Wprowadzanie PIN-u",
       "Podaj PIN#1 (PIN do karty). Jest on taki sam jak PIN do podpisu jeżeli podczas aktywacji karty użyto "
       "ustawień domyślnych."},
      {64, true, "Wprowadzanie hasła do pieczęci", "Podaj hasło do pieczęci."},
      {4, true, "", ""},
      {0, true, "", ""},
      {3, true, "", ""},  // two bits together count as any other value
      {65, false, "", ""},
  };
  for (const TypeCase& c : cases) {
    PinDialog dialog(7, c.type, nullptr, c.pinMode, QStringLiteral("Tytuł"));
    auto* title = dialog.findChild<QLabel*>(QStringLiteral("labelTitle"));
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("labelMessage"));
    ASSERT_TRUE(title != nullptr && message != nullptr);
    EXPECT_EQ(QString::fromUtf8(c.title), title->text()) << c.type << c.pinMode;
    EXPECT_EQ(QString::fromUtf8(c.message), message->text()) << c.type << c.pinMode;
    EXPECT_EQ(QString::fromUtf8("Tytuł"), dialog.windowTitle());
  }
}

TEST_F(PinDialogTest, FormIsFixedAndCancelSaysAnuluj)
{
  PinDialog dialog(5, 1, nullptr, true, QStringLiteral("PIN"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ(QSize(450, 215), dialog.size());
  EXPECT_EQ(QSize(450, 215), dialog.minimumSize());
  EXPECT_EQ(QSize(450, 215), dialog.maximumSize());
  EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
  auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(nullptr, buttons);
  EXPECT_EQ(QStringLiteral("Anuluj"), buttons->button(QDialogButtonBox::Cancel)->text());
  EXPECT_EQ(Qt::ArrowCursor, QApplication::overrideCursor()->shape());
  // The padlock beside the entry comes from the program's resources: a
  // picture of more than one colour.
  auto* icon = dialog.findChild<QLabel*>(QStringLiteral("labelIcon"));
  ASSERT_NE(nullptr, icon);
  const QImage padlock = icon->pixmap(Qt::ReturnByValue).toImage();
  ASSERT_FALSE(padlock.isNull());
  QSet<QRgb> colours;
  for (int y = 0; y < padlock.height(); ++y)
    for (int x = 0; x < padlock.width(); ++x)
      colours.insert(padlock.pixel(x, y));
  EXPECT_GT(colours.size(), 2);
}

TEST_F(PinDialogTest, CentredOverItsParent)
{
  QWidget parent;
  parent.setGeometry(100, 80, 801, 600);
  PinDialog dialog(5, 1, &parent, true, QStringLiteral("PIN"));
  EXPECT_EQ(QRect(100 + (801 - 450) / 2, 80 + (600 - 215) / 2, 450, 215), dialog.geometry());
}

TEST_F(PinDialogTest, TypedTextIsTrimmed)
{
  const char* const typed[][2] = {{" 1234", "1234"}, {"1234\t ", "1234"}, {"  a b  ", "a b"}, {"zażółć", "zażółć"}};
  for (const auto& t : typed) {
    PinDialog dialog(5, 1, nullptr, true, QStringLiteral("PIN"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>("pinEdit");
    ASSERT_NE(nullptr, edit);
    edit->setText(QString::fromUtf8(t[0]));
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(QDialog::Accepted, dialog.result()) << t[0];
    EXPECT_EQ(QString::fromUtf8(t[1]), dialog.getPassword()) << t[0];
  }
}

TEST_F(PinDialogTest, OkSlotWithABlankFieldKeepsTheDialogOpen)
{
  PinDialog dialog(5, 1, nullptr, true, QStringLiteral("PIN"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* edit = dialog.findChild<QLineEdit*>("pinEdit");
  for (const char* blank : {"", " ", "\t  "}) {
    edit->setText(QString::fromLatin1(blank));
    dialog.pin_accepted();
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible()) << '"' << blank << '"';
  }
  edit->setText(QStringLiteral("1"));
  dialog.pin_accepted();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(QDialog::Accepted, dialog.result());
}

// The text handed out before is overwritten in place: the buffer the field
// shared with it holds zeros afterwards.
bool overwritten(const QString& copy)
{
  for (QChar ch : copy)
    if (ch != QChar(0))
      return false;
  return !copy.isEmpty();
}

TEST_F(PinDialogTest, FieldIsEmptiedWhenRejected)
{
  struct Case {
    const char* what;
    void (*reject)(PinDialog&);
  };
  const Case cases[] = {
      {"cancelButton",
       [](PinDialog& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click(); }},
      {"escape", [](PinDialog& d) { QTest::keyClick(d.findChild<QLineEdit*>("pinEdit"), Qt::Key_Escape); }},
      {"slot", [](PinDialog& d) { d.pin_rejected(); }},
      {"windowClose", [](PinDialog& d) { d.close(); }},
  };
  for (const Case& c : cases) {
    PinDialog dialog(5, 1, nullptr, true, QStringLiteral("PIN"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* edit = dialog.findChild<QLineEdit*>("pinEdit");
    QTest::keyClicks(edit, QStringLiteral("secret-4321"));
    const QString seen = edit->text();
    c.reject(dialog);
    EXPECT_FALSE(dialog.isVisible()) << c.what;
    EXPECT_EQ(QDialog::Rejected, dialog.result()) << c.what;
    EXPECT_TRUE(edit->text().isEmpty()) << c.what;
    EXPECT_TRUE(dialog.getPassword().isEmpty()) << c.what;
    EXPECT_TRUE(overwritten(seen)) << c.what;
  }
}

TEST_F(PinDialogTest, FieldIsOverwrittenWhenTheDialogGoes)
{
  auto dialog = std::make_unique<PinDialog>(5, 1, nullptr, true, QStringLiteral("PIN"));
  auto* edit = dialog->findChild<QLineEdit*>("pinEdit");
  edit->setText(QString::fromLatin1("kept-until-the-end"));  // a buffer of its own, not a literal
  dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  ASSERT_EQ(QDialog::Accepted, dialog->result());
  const QString seen = edit->text();
  EXPECT_EQ(QStringLiteral("kept-until-the-end"), dialog->getPassword());
  dialog.reset();
  EXPECT_TRUE(overwritten(seen));
}

// What getPassword handed out after acceptance is overwritten when the dialog
// goes, also where trimming made it a copy apart from the field's buffer:
// the caller's string shares it and reads zeros afterwards.
TEST_F(PinDialogTest, TheAcceptedTextHandedOutIsOverwrittenWhenTheDialogGoes)
{
  const char* const typed[][2] = {{"4321", "4321"}, {"  12 34\t", "12 34"}, {" zażółć ", "zażółć"}};
  for (const auto& t : typed) {
    SCOPED_TRACE(t[0]);
    auto dialog = std::make_unique<PinDialog>(5, 1, nullptr, true, QStringLiteral("PIN"));
    auto* edit = dialog->findChild<QLineEdit*>("pinEdit");
    ASSERT_NE(nullptr, edit);
    edit->setText(QString::fromUtf8(t[0]));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_EQ(QDialog::Accepted, dialog->result());
    const QString handed = dialog->getPassword();
    const QString field = edit->text();
    EXPECT_EQ(QString::fromUtf8(t[1]), handed);
    dialog.reset();
    EXPECT_TRUE(overwritten(handed));
    EXPECT_TRUE(overwritten(field));
  }
}

}  // namespace
