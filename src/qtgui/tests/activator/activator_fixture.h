#pragma once
// The card activation program's tests: a home with one signing profile over
// the suite's module as the card tests compile it (a scripted module named
// libKARVENP11.so whose vendor calls answer PIN lists, limits, statuses and
// token data), the program's application context, the activation codes'
// key in the settings and codes built by python3-cryptography.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "activation/ActivateCardDialog.h"
#include "activation/ActivateCardDialogForm.h"
#include "cards/Pkcs11Utils.h"
#include "cards/vendor_module_fixture.h"
#include "gui_support.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "mainwindow/ConfManager.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/activation_codes.h"
#include "rezede/rezede_profiles.h"
#include "src/pkcs11/pkcs11dev.h"

namespace activatortest {

inline constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f";

// The settings the program reads, the activation codes' key among them.
inline void writeActivatorSettings()
{
  UniversalConfMgr settings;
  settings.setData("\\Settings\\NoDefaultProfile", 0L);
  settings.setData("\\GuiSigProfile", "Karta");
  settings.setData("\\Settings\\GuiLang", "pl");
  settings.setData("\\GuiActivationCodeKey", kKeyHex);
  settings.setData("\\Settings\\GuiLastVersionLabel", kProgramVersion);
  settings.setData("\\Settings\\GuiLastConfigUpdate", ConfManager::configVersion());
  settings.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
}

// The codes of `recipes` (see activation_codes.py), under the test key, made
// in `dir`.
inline std::vector<std::string> activationCodes(suitetest::ScratchDir& dir, const std::vector<std::string>& recipes)
{
  return rezedetest::activationCodes(dir, kKeyHex, recipes);
}

class ActivatorTest : public guitest::GuiTest, protected cardtest::ScriptedVendorModule {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PATH(FAKEP11_PATH, "the scripted PKCS#11 module of the test tree");
    SUITE_NEED_PROGRAM("cc", "gcc");
    SUITE_NEED_PROGRAM("python3", "python3-cryptography");
    ASSERT_TRUE(build(dir, "libKARVENP11.so", RTLD_NODELETE));
    ASSERT_NO_FATAL_FAILURE(profile(modulePath));
  }
  void TearDown() override
  {
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    while (QApplication::overrideCursor() != nullptr)
      QApplication::restoreOverrideCursor();
    guitest::GuiTest::TearDown();
  }

  // The home's one profile, with `moduleList` as its module list, and a
  // fresh context over it.
  void profile(const std::string& module, const std::string& moduleList = std::string())
  {
    gui.reset();
    // One profile of that name: the store is written anew.
    std::remove((home.file("") + ".davuzudezprofiles.conf").c_str());
    rezedetest::ProfileSpec karta("Karta");
    karta.module = module;
    karta.moduleList = moduleList.empty() ? module : moduleList;
    rezedetest::writeProfiles(home.file(""), {karta});
    writeSettings();
    gui = std::make_unique<GuiCtx>(GuiCtx::Activator);
    ASSERT_TRUE(gui->init());
    gui->confManager()->GuiActivationCodeKey = kKeyHex;
  }

  static void writeSettings() { writeActivatorSettings(); }

  // A new card: the administrator PIN of 8 to 16 and the user PIN of 4 to 8
  // characters in `userStatus`, the token in its transport state.
  void card(long userStatus, bool notActivated = true)
  {
    set("pins", 2);
    pin(0, cardtest::kSo, 2, cardtest::kNone, 0xA0, 8, 16, 0);
    pin(1, cardtest::kUser, 1, 2, 0x91, 4, 8, userStatus);
    set("data.abec1001", notActivated ? 1 : 0);
  }
  void pin(int i, long type, long id, unsigned long prot, long flags, long minLen, long maxLen, long status)
  {
    const std::string p = "pin." + std::to_string(i) + ".";
    const std::pair<const char*, long> keys[] = {{"type", type},    {"id", id},       {"prot", static_cast<long>(prot)},
                                                 {"flags", flags},  {"min", minLen},  {"max", maxLen},
                                                 {"status", status}};
    for (const auto& kv : keys)
      set((p + kv.first).c_str(), kv.second);
  }

  std::vector<std::string> codes(const std::vector<std::string>& recipes) { return activationCodes(dir, recipes); }

  // Answers the activation-code dialog with `code` (empty: cancels it) and
  // every message box by OK, recording the texts of both in `seen`.
  guitest::ModalAnswerer::Handler answer(const std::string& code)
  {
    return [this, code](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        seen.push_back(box->text().toStdString());
        QAbstractButton* button = box->button(QMessageBox::Ok);
        if (button == nullptr)
          button = box->button(closeAnswer);
        if (button != nullptr)
          button->click();
        else
          box->reject();
        return;
      }
      const std::string name = w->metaObject()->className();
      seen.push_back(name);
      if (name == "ActivationCodeDialog") {
        if (code.empty()) {
          static_cast<QDialog*>(w)->reject();
          return;
        }
        auto* edit = w->findChild<QTextEdit*>(QStringLiteral("textEditActivationCode"));
        ASSERT_NE(nullptr, edit);
        edit->setPlainText(QString::fromStdString(code));
        auto* go = w->findChild<QAbstractButton*>(QStringLiteral("buttonContinue"));
        ASSERT_NE(nullptr, go);
        go->click();
        return;
      }
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    };
  }

  // Shows the window and waits until its first refresh has ended (the PIN
  // state shown, or the window no longer asking).
  void showAndRefresh(ActivateCardDialog& w)
  {
    w.show();
    guitest::spinUntil([&] { return w.inputAllowed || !w.form()->btnActivate->isEnabled(); }, 3000);
    // The refresh runs from the event loop; let it finish and the answers
    // come in.
    for (int i = 0; i < 50; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  static void fillPairs(ActivateCardDialog& w, const QString& pin, const QString& puk, const QString& pin2 = QString())
  {
    Ui_ActivateCardDialog* ui = w.form();
    ui->pinLineEdit->setText(pin);
    ui->pinConfirmLineEdit->setText(pin);
    if (!pin2.isEmpty()) {
      ui->pinLineEdit2->setText(pin2);
      ui->pinConfirmLineEdit2->setText(pin2);
    }
    ui->pukLineEdit->setText(puk);
    ui->pukConfirmLineEdit->setText(puk);
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<GuiCtx> gui;
  std::vector<std::string> seen;
  QMessageBox::StandardButton closeAnswer = QMessageBox::Yes;
};

}  // namespace activatortest
