#pragma once
// What the button panel's tests share: a panel over the engine of the
// SoftHSM and key-file fixtures, the profile's PKCS#11 module list set per
// case, and a log of what the card check showed, in the order it came up.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "cards/ChangeTokenPinWindow.h"
#include "cards/Pkcs11Utils.h"
#include "cards/RefreshPkcs11DataWorker.h"
#include "cardservice/PleaseWaitDialog.h"
#include "engine/auth_fixture.h"
#include "mainwindow/MenuCustomButton.h"
#include "mainwindow/MorvelanMainGBox.h"
#include "mainwindow/MorvelanMessageBox.h"

namespace paneltest {

// OpenSC's module: it loads, and without a reader service shows no slot.
inline constexpr const char* kNoCardModule = "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so";

// One thing the user saw, in order: "wait+" / "wait-" (the wait dialog shown
// and gone), "box:<text>", "morvelan:<text>" (the application's message
// box), "pin-window", "dialog:<class>".
struct SeenLog {
  std::vector<std::string> items;
  int count(const std::string& prefix) const
  {
    int n = 0;
    for (const std::string& s : items)
      n += s.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return n;
  }
  std::string joined() const
  {
    std::string out;
    for (const std::string& s : items)
      out += "[" + s + "] ";
    return out;
  }
};

inline bool waitDialogVisible()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<PleaseWaitDialog*>(w) != nullptr && w->isVisible())
      return true;
  return false;
}

inline ChangeTokenPinWindow* openPinWindow()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<ChangeTokenPinWindow*>(w))
      if (p->isVisible())
        return p;
  return nullptr;
}

class ButtonPanel : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    authtest::EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ(engine.get(), mrvGuiCtx) << "the panel works on the global engine";
    cardwindows::setCheckedModulePath(QString());
    threadsBefore = guitest::cardThreadCount();
    started = true;
  }
  // The panel and the card windows end their card checks and refresh
  // workers with them; the program's end then finalises every module.
  void TearDown() override
  {
    panel.reset();
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<ChangeTokenPinWindow*>(w) != nullptr)
        delete w;
    if (started) {
      EXPECT_EQ(0, RefreshPkcs11DataWorker::liveCount()) << "a refresh worker outlived its window";
      guitest::expectCardThreadsEnded(threadsBefore, "the card checks' and the refreshes' threads");
      Pkcs11Utils::Instance().finalizeModules();
    }
    authtest::EngineAuth::TearDown();
  }

  // A shown panel (over no application object).
  void makePanel()
  {
    panel.reset(new MorvelanMainGBox);
    panel->resize(190, 700);
    panel->show();
    QApplication::processEvents();
    // Runs after the panel's own slot: the wait dialog is there by now, and
    // its end is what the user sees go.
    QObject::connect(panel.get(), &MorvelanMainGBox::showWait, panel.get(), [this] {
      log.items.push_back("wait+");
      PleaseWaitDialog* wait = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<PleaseWaitDialog*>(w))
          if (d->isVisible())
            wait = d;
      EXPECT_NE(nullptr, wait) << "the wait dialog is up while the check runs";
      if (wait != nullptr)
        QObject::connect(wait, &QObject::destroyed, panel.get(), [this] { log.items.push_back("wait-"); });
    });
  }

  // The profile's module list; null: the attribute is left unset.
  void setModules(const char* list)
  {
    if (list == nullptr)
      return;
    ASSERT_EQ(0, mrvSetProfileAttr(engine->profile, MRVPROFILE_ATTR_PKCS11_LIB_LIST, list,
                                   static_cast<long>(std::strlen(list))));
  }

  // Answers every modal window: message boxes accepted, the PIN window
  // recorded (with whether the wait dialog had gone) and closed.
  guitest::ModalAnswerer::Handler answerAll()
  {
    return [this](QWidget* w) {
      if (auto* box = qobject_cast<MorvelanMessageBox*>(w)) {
        log.items.push_back("morvelan:" + box->text().toStdString());
        box->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        log.items.push_back("box:" + box->text().toStdString());
        box->accept();
      } else if (auto* pin = qobject_cast<ChangeTokenPinWindow*>(w)) {
        // The window shows a wait dialog of its own while it reads the
        // tokens; the check's wait dialog has gone before ("wait-").
        log.items.push_back("pin-window");
        pinWindowModule = pin->modulePath();
        pin->close();
      } else if (qobject_cast<PleaseWaitDialog*>(w) == nullptr) {
        log.items.push_back(std::string("dialog:") + w->metaObject()->className());
        w->close();
      }
    };
  }

  // Clicks `button` and runs the event loop until the check has ended: its
  // window came up, or the wait dialog went and stayed away for a moment.
  void clickAndSettle(QPushButton* button)
  {
    const std::size_t before = log.items.size();
    QTest::mouseClick(button, Qt::LeftButton);
    auto ended = [&] {
      for (std::size_t i = before; i < log.items.size(); ++i)
        if (log.items[i] == "wait-" || log.items[i].compare(0, 10, "pin-window") == 0)
          return true;
      return false;
    };
    EXPECT_TRUE(guitest::spinUntil(ended, 30000)) << log.joined();
    // Messages and windows that follow the end, and a settling pause.
    guitest::spinUntil([] { return false; }, 600);
    EXPECT_FALSE(waitDialogVisible()) << log.joined();
  }

  template <typename T>
  T* child(const char* name)
  {
    T* w = panel->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
  }

  std::unique_ptr<MorvelanMainGBox> panel;
  bool started = false;  // SetUp went through
  int threadsBefore = 0;
  SeenLog log;
  QString pinWindowModule;
};

}  // namespace paneltest
