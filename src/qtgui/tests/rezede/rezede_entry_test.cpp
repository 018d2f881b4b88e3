// The real morvelan_rezede started as a user starts it, on this test's X
// display: without a profile its message box comes up, and once it is closed
// (xdotool, as a user would) the program ends with 1 without its main
// window; with a profile and the service's double the main window comes up
// (it asks the service for its parameters first) and closing it ends the
// program with 0. Each start writes the program's own log in its home.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <memory>
#include <string>

#include "mainwindow/MVGuiUtils.h"
#include "cardservice/cardsvc_fixture.h"
#include "gui_support.h"
#include "rezede_profiles.h"
#include "suite_cli.h"

namespace {

class RezedeProgram : public guitest::GuiTest {};

// The visible windows of the process `pid` (0: of any process whose window
// has `title`), one id a line.
std::string visibleWindows(qint64 pid, const std::string& title)
{
  if (pid != 0)
    return suitetest::runCommand("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
  return suitetest::runCommand("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null");
}

// Ends the program when a case fails half-way.
struct Stopper {
  QProcess& process;
  ~Stopper()
  {
    if (process.state() != QProcess::NotRunning) {
      process.kill();
      process.waitForFinished();
    }
  }
};

TEST_F(RezedeProgram, StartsOrEndsWithItsExitCode)
{
  SUITE_NEED_PROGRAM("xdotool", "xdotool");
  SUITE_NEED_PATH(FAKEP11_PATH, "the scripted PKCS#11 module of the test tree");
  enum Profile { None, Card, KeyFile };
  struct Row {
    const char* what;
    Profile profile;
    const char* key;  // closes the window that comes up
    int exitCode;
    const char* lastLog;  // the end of the log's last line
    const char* title;    // the program's name in the home's language
  };
  const Row rows[] = {
      // No settings: the system's language (here English) from the first box on.
      {"no profile: the box, then 1", None, "Return", 1,
       "[ERROR] main: the application context could not be initialised", "MORVELAN Certificate renewal"},
      // The demonstration profile's kind: the box says a card profile is
      // needed (in the stored language, Polish).
      {"a key-file profile: the box, then 1", KeyFile, "Return", 1,
       "[ERROR] main: the application context could not be initialised", "MORVELAN Odnowienie certyfikatu"},
      // The window then applies the stored language (the service's dictionary).
      {"a profile: the main window, then 0", Card, "Escape", 0,
       "[INFO] RezedeificationServiceConnector::downloadDictionary. END", "MORVELAN Odnowienie certyfikatu"},
  };
  guitest::StepShots shots;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string title = r.title;
    suitetest::ScratchDir userHome;
    suitetest::EnvScope scoped("HOME", userHome.path().c_str());
    // The main window asks the qualified service for its parameters first.
    std::unique_ptr<svctest::ServiceDouble> service;
    if (r.profile == KeyFile) {
      rezedetest::writeKeyFileProfile(userHome.path() + "/", "PROFIL_DEMONSTRACYJNY");
      rezedetest::writeSettings(rezedetest::SettingsSpec(false, "PROFIL_DEMONSTRACYJNY"));
    }
    if (r.profile == Card) {
      svctest::DoubleOptions o;
      o.script["getRezedeificationParameters"] = "version:3.9.26.31";
      service = std::make_unique<svctest::ServiceDouble>(REZEDE_SERVICE_DOUBLE, o);
      ASSERT_NE(0, service->port);
      rezedetest::writeProfiles(userHome.path() + "/", {rezedetest::ProfileSpec("Karta")});
      rezedetest::SettingsSpec s(false, "Karta");
      s.tlsCertPath = tlspeer::sessionPki().file("root.pem");
      s.rezedeHost = service->url("ws/rezede");
      s.certificateHost = service->url("ws/certificate");
      rezedetest::writeSettings(s);
    }
    ASSERT_TRUE(visibleWindows(0, title).empty()) << "a window of an earlier start is still up";
    QProcess program;
    Stopper stopper{program};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QString::fromStdString(userHome.path()));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(MORVELAN_REZEDE_PATH), QStringList());
    ASSERT_TRUE(program.waitForStarted(30000));

    std::string ids;
    for (int i = 0; i < 600 && ids.empty() && program.state() == QProcess::Running; ++i) {
      QThread::msleep(100);
      ids = visibleWindows(program.processId(), title);
    }
    ASSERT_FALSE(ids.empty()) << "no window came up: " << program.readAll().toStdString();
    QThread::msleep(300);
    shots.shoot(nullptr, r.profile == Card      ? QStringLiteral("main-window")
                        : r.profile == KeyFile ? QStringLiteral("key-file-profile-box")
                                               : QStringLiteral("no-profile-box"));
    const std::string id = ids.substr(0, ids.find('\n'));
    EXPECT_EQ(id.size() + 1, ids.size()) << "more than one window: " << ids;
    // The message box and the main window both carry the program's name.
    EXPECT_EQ(title + "\n", suitetest::runCommand("xdotool getwindowname " + id + " 2>&1"));
    suitetest::runCommand("xdotool windowfocus " + id + " 2>&1; sleep 0.3; xdotool key " + r.key + " 2>&1");
    if (!program.waitForFinished(30000)) {
      program.kill();
      program.waitForFinished();
      FAIL() << "the program did not end: " << program.readAll().toStdString();
    }
    EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
    EXPECT_EQ(r.exitCode, program.exitCode()) << program.readAll().toStdString();

    const std::string log = suitetest::readFile<std::string>(userHome.file("MVRezedeificationLogs.txt"));
    EXPECT_NE(std::string::npos, log.find(std::string("[INFO] [MV Version] ") + kProgramVersion + "\n")) << log;
    std::string last = log.substr(0, log.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    const std::string want = r.lastLog;
    EXPECT_GE(last.size(), want.size());
    EXPECT_EQ(want, last.substr(last.size() >= want.size() ? last.size() - want.size() : 0)) << log;
  }
}

}  // namespace
