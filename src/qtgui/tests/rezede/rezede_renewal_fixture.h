#pragma once
// The recertification program run whole, in process (runRezede), against the
// services' doubles: the signing profile and the settings of the test's home
// name the carrier's modules and both doubles, the double scripts the session
// a typed code opens, and the windows are answered as a user would: the
// main window's renewal button, the code typed into the code dialog, every
// step dialog (FlowAnswers), and the main window closed once the renewal has
// ended, so that the program returns. A PNG per step.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QToolButton>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "rezede/RezedeEntry.h"
#include "rezede/RezedeMainWindow.h"
#include "rezede/RezedeificationCodeDialog.h"
#include "rezede_flow_fixture.h"

namespace renewaltest {

using flowtest::kCode;
using flowtest::kInstallCode;
using flowtest::kPin;
using flowtest::Script;

// The partner code typed beside the recertification code.
constexpr const char* kPartner = "POK-31";
constexpr const char* kCardText = "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.";
constexpr const char* kRenewText = "Chcę odnowić mój certyfikat";

// What the main window showed and held when the renewal had ended.
struct Ended {
  bool reached = false;    // the renewal button's call returned
  bool startPage = false;  // the title, the language and both buttons shown, the renewal's text back
  QString oldSerial;       // the tokens the renewal chose
  QString newSerial;
};

class RenewalTest : public flowtest::FlowTest {
protected:
  void TearDown() override
  {
    stopConfigurationPrograms();
    flowtest::FlowTest::TearDown();
  }

  // The doubles, the code opening the session `session` (the double's
  // openRezedeSessionNew mode, e.g. "carrier:0").
  void doubles(const std::string& session, std::map<std::string, std::string> rezedeScript = {},
               const std::map<std::string, std::string>& certScript = {})
  {
    rezedeScript["openRezedeSessionNew"] = session;
    startDoubles(rezedeScript, certScript);
  }

  // The program's files in the test's home: the signing profile over
  // `module` (empty: the IDPrime stand-in) with the module list `modules`
  // (empty: that module alone), and the settings naming both doubles. A
  // carrier that needs more settings adds them to the file afterwards.
  void programFiles(const std::string& module = std::string(), const std::string& modules = std::string())
  {
    rezedetest::ProfileSpec p("Karta");
    p.module = module.empty() ? modulePath : module;
    p.moduleList = modules.empty() ? p.module : modules;
    rezedetest::writeProfiles(home.file(""), {p});
    rezedetest::SettingsSpec s(false, "Karta");
    s.tlsCertPath = tlspeer::sessionPki().file("root.pem");
    s.rezedeHost = rezede->url("ws/rezede");
    s.certificateHost = certificate->url("ws/certificate");
    s.tolvoConfigurationPath = tolvoConfigurationPath;
    rezedetest::writeSettings(s);
    filesWritten = true;
  }

  // The program from its start to its end with the dialogs answered by
  // `script` (its files those of programFiles(), written with the
  // defaults unless the test did). Its exit code.
  int runProgram(const Script& script)
  {
    if (!filesWritten)
      programFiles();
    if (HasFatalFailure())
      return -1;
    ended = Ended();
    renewalStarted = false;
    codeDialogs = 0;
    cutTexts.clear();
    manager.reset();
    gui = std::make_unique<GuiCtx>(GuiCtx::Rezede);
    answers = std::make_unique<flowtest::FlowAnswers>(script, shots, [this](QWidget* w) { return around(w); });
    char name[] = "morvelan_rezede";
    char* argv[] = {name, nullptr};
    return runRezede(1, argv, *gui);
  }

  // Whether windows beginning as `steps` (the trace's "Class:texts", the
  // main window's start page and the code dialog among them) came in that
  // order; else the first one missing.
  bool shownInOrder(const std::vector<std::string>& steps, std::string& missing) const
  {
    std::size_t at = 0;
    for (const std::string& step : steps) {
      while (at < answers->trace.size() && answers->trace[at].compare(0, step.size(), step) != 0)
        ++at;
      if (at == answers->trace.size()) {
        missing = step;
        return false;
      }
      ++at;
    }
    return true;
  }

  // Neither a PIN, the recertification code nor the install code reaches
  // the log. The double names its session after the code: only that id
  // may show it.
  void expectNoSecretsLogged() const
  {
    std::string log = logText();
    const std::string session = std::string("sess-") + kCode;
    for (std::size_t at = log.find(session); at != std::string::npos; at = log.find(session))
      log.erase(at, session.size());
    EXPECT_FALSE(contains(log, kPin)) << "a PIN reached the log";
    EXPECT_FALSE(contains(log, kCode)) << "the recertification code reached the log";
    EXPECT_FALSE(contains(log, kInstallCode)) << "the install code reached the log";
  }

  // The remote-signing configuration program as this test started it: its
  // processes (the program beside this one, run with this test's home).
  std::vector<pid_t> configurationPrograms() const
  {
    const QString program =
        QFileInfo(QCoreApplication::applicationDirPath() + QStringLiteral("/morvelan_tolvoconfiguration"))
            .canonicalFilePath();
    std::vector<pid_t> out;
    if (program.isEmpty())
      return out;
    const QByteArray ownHome = QByteArray("HOME=") + QByteArray::fromStdString(home.path());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
      bool number = false;
      const pid_t pid = static_cast<pid_t>(entry.toInt(&number));
      if (!number || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
        continue;
      QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
      if (!environ.open(QIODevice::ReadOnly))
        continue;
      if (environ.readAll().split('\0').contains(ownHome))
        out.push_back(pid);
    }
    return out;
  }
  // The visible windows of `pid` as xdotool finds them.
  static std::vector<std::string> windowsOf(pid_t pid)
  {
    std::vector<std::string> ids;
    const QString listed = QString::fromStdString(
        suitetest::runCommand("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    for (const QString& line : listed.split('\n'))
      if (!line.trimmed().isEmpty())
        ids.push_back(line.trimmed().toStdString());
    return ids;
  }
  void stopConfigurationPrograms()
  {
    for (int i = 0; i < 50; ++i) {
      const std::vector<pid_t> running = configurationPrograms();
      if (running.empty())
        return;
      for (pid_t pid : running)
        ::kill(pid, i < 30 ? SIGTERM : SIGKILL);
      QThread::msleep(100);
    }
    ADD_FAILURE() << "the configuration program did not stop";
  }

  Ended ended;
  // The setting "GuiTolvoConfigurationPath" programFiles() writes, if any.
  std::string tolvoConfigurationPath;
  int codeDialogs = 0;
  // The texts of the windows that did not show them whole.
  std::vector<std::string> cutTexts;

private:
  static bool onStartPage(RezedeMainWindow& w)
  {
    for (const char* name : {"titleLabel", "languageComboBox", "languageLabel", "rezedeButton", "installCertButton"}) {
      auto* shown = w.findChild<QWidget*>(QLatin1String(name));
      if (shown == nullptr || !shown->isVisible())
        return false;
    }
    return w.findChild<QToolButton*>(QStringLiteral("rezedeButton"))->text() == QString::fromUtf8(kRenewText);
  }

  // The main window and the code dialog; the step dialogs go on to
  // FlowAnswers.
  bool around(QWidget* w)
  {
    if (auto* window = qobject_cast<RezedeMainWindow*>(w)) {
      // Seen again whenever no step dialog is up: only the first time counts.
      if (!renewalStarted) {
        renewalStarted = true;
        answers->trace.push_back(std::string("RezedeMainWindow:") + (onStartPage(*window) ? "start page" : "?"));
        shots.shoot(window, QStringLiteral("start-page"));
        // The renewal runs from the window's own event loop: its dialogs are
        // answered by the next ticks, not inside this one.
        QPointer<RezedeMainWindow> guarded(window);
        QMetaObject::invokeMethod(window, [this, guarded] { renew(guarded); }, Qt::QueuedConnection);
      }
      return true;
    }
    // Every wrapped text must show whole: a label shorter than its text
    // hides the rest of the sentence.
    for (QLabel* label : w->findChildren<QLabel*>())
      if (label->isVisible() && label->wordWrap() && !label->text().isEmpty() &&
          label->heightForWidth(label->width()) > label->height())
        cutTexts.push_back(std::string(w->metaObject()->className()) + ": " + label->text().toStdString());
    if (auto* dialog = qobject_cast<RezedeificationCodeDialog*>(w)) {
      ++codeDialogs;
      answers->trace.push_back("RezedeificationCodeDialog:" + rezedetest::labelTexts(w));
      w->findChild<QLineEdit*>(QStringLiteral("textEditRezedeificationCode"))->setText(QString::fromLatin1(kCode));
      w->findChild<QLineEdit*>(QStringLiteral("textEditPok"))->setText(QString::fromLatin1(kPartner));
      shots.shoot(dialog, QStringLiteral("code-dialog"));
      // A second code dialog means the first code was refused: give up.
      if (codeDialogs > 1)
        dialog->reject();
      else
        w->findChild<QToolButton*>(QStringLiteral("continueButton"))->click();
      return true;
    }
    return false;
  }

  void renew(const QPointer<RezedeMainWindow>& window)
  {
    window->findChild<QToolButton*>(QStringLiteral("rezedeButton"))->click();
    if (window.isNull())
      return;
    ended.reached = true;
    ended.startPage = onStartPage(*window);
    ended.oldSerial = window->manager().m_oldToken.serialNumber;
    ended.newSerial = window->manager().m_newToken.serialNumber;
    shots.shoot(window.data(), QStringLiteral("back-on-start-page"));
    window->reject();
  }

  bool renewalStarted = false;
  bool filesWritten = false;
};

}  // namespace renewaltest
