// The remote-signing dialogs: the PIN entry, and the wait that runs the work
// on a thread of its own while the dialog is modal.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui_support.h"
#include "tolvo/TolvoAcceptOnDeviceDialog.h"
#include "tolvo/TolvoPinDialog.h"

namespace {

class TolvoDialogs : public guitest::GuiTest {};

TEST_F(TolvoDialogs, PinDialogGivesTheTypedPin)
{
  TolvoPinDialog dialog(nullptr);
  auto* edit = dialog.findChild<QLineEdit*>("pinEdit");
  ASSERT_NE(nullptr, edit);
  EXPECT_EQ(QLineEdit::Password, edit->echoMode());
  auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
  EXPECT_FALSE(ok->isEnabled());
  guitest::ModalAnswerer answerer([](QWidget* w) {
    auto* e = w->findChild<QLineEdit*>("pinEdit");
    ASSERT_NE(nullptr, e);
    QTest::keyClicks(e, QStringLiteral("1357"));
    QTest::keyClick(e, Qt::Key_Return);
  });
  EXPECT_EQ(QDialog::Accepted, dialog.exec());
  EXPECT_EQ(QStringLiteral("1357"), dialog.getPassword());
}

TEST_F(TolvoDialogs, WaitRunsTheTaskElsewhereAndEndsWithIt)
{
  TolvoAcceptOnDeviceDialog dialog(nullptr);
  std::atomic<bool> modalSeen{false};
  guitest::ModalAnswerer answerer([&](QWidget* w) { modalSeen = w == &dialog; });
  std::atomic<bool> onGuiThread{true};
  std::atomic<bool> ran{false};
  dialog.runAndWait([&] {
    onGuiThread = QThread::currentThread() == qApp->thread();
    // Long enough for the answerer's timer to see the modal dialog.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ran = true;
  });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(onGuiThread);
  EXPECT_TRUE(modalSeen);
  EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TolvoDialogs, WaitClosedEarlyStillWaitsForTheTask)
{
  TolvoAcceptOnDeviceDialog dialog(nullptr);
  int closes = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w == &dialog && closes++ == 0)
      dialog.reject();
  });
  std::atomic<bool> ran{false};
  dialog.runAndWait([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ran = true;
  });
  EXPECT_TRUE(ran) << "runAndWait returned before its task ended";
}

}  // namespace
