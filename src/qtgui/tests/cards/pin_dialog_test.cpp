// The PIN dialog: a blank entry cannot be accepted, the text comes back
// without surrounding blanks, and the entry is hidden.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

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

}  // namespace
