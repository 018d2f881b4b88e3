// The recertification code and the session it opens, against the doubles
// of both service sets: which set a code picks (the prefix at the start,
// case counted, or eight characters), what reaches the service and the log
// (the partner code, never the access code), the session's parameters, an
// empty session id (false, no box), a refusal (its text in a box, false),
// a missing address (the exception, no cursor left), and the main window's
// code dialog asking again until a session opens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <string>
#include <vector>

#include "engine/MVSecret.h"
#include "rezede/RezedeMainWindow.h"
#include "rezede/RezedeificationCodeDialog.h"
#include "rezede_manager_fixture.h"

namespace {

class RezedeCode : public rezedetest::RezedeEngineTest {};

TEST_F(RezedeCode, TheCodePicksTheServiceSet)
{
  start();
  const struct {
    const char* code;
    bool qualified;
  } rows[] = {
      {"UNQUAL1234", false},  // the prefix at the start
      {"ABUNQUAL12", true},   // further inside it does not count
      {"unqual1234", true},   // case counts
      {"12345678", false},    // eight characters
      {"ABCD-FGH", false},
      {"1234567", true},
      {"123456789", true},
  };
  guitest::ModalAnswerer answerer;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.code);
    const std::size_t before = rezede->lines("HTTP ").size();
    QString code = QString::fromLatin1(r.code);
    ASSERT_TRUE(manager->checkRezedeificationCode(code, QString()));
    // The code dialog overwrites its copy when it goes: the manager keeps one
    // of its own.
    mvWipeInPlace(code);
    EXPECT_EQ(r.qualified, manager->m_isQualified);
    const std::vector<std::string> http = rezede->lines("HTTP ");
    ASSERT_EQ(before + 1, http.size());
    EXPECT_EQ(std::string("path=/ws/rezede") + (r.qualified ? "" : "-nq") + " action=urn:openRezedeSessionNew",
              http.back());
    EXPECT_EQ(QByteArray("sess-") + r.code, manager->m_sessionId);
    EXPECT_EQ(QString::fromLatin1(r.code), manager->m_recertificationCode);
  }
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
}

TEST_F(RezedeCode, SessionParametersAndTheLog)
{
  start();
  manager->m_restoreDocumentNumber = true;
  ASSERT_TRUE(manager->checkRezedeificationCode(QStringLiteral("RC-SECRET-77"), QStringLiteral("POK-9")));
  EXPECT_EQ(RezedeificationServiceConnector::NEW_TOLVO, manager->m_carrierType);
  EXPECT_EQ(24, manager->m_validPeriod);
  EXPECT_TRUE(manager->m_plusRemainingDays);
  EXPECT_FALSE(manager->m_exchangeCardProgram);
  EXPECT_TRUE(manager->m_isRezedeForeignCa);
  EXPECT_TRUE(manager->m_hideDocumentNumber);
  EXPECT_FALSE(manager->m_restoreDocumentNumber);
  const std::vector<std::string> sent = requests("openRezedeSessionNew");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("openRezedeSessionNew rezedeCode=RC-SECRET-77 partnerName=POK-9", sent[0]);
  const std::string log = logText();
  EXPECT_TRUE(contains(log, "[PARAMETERS] RezedeificationManager::checkRezedeificationCode(). pokCode: POK-9"))
      << log;
  EXPECT_TRUE(contains(log, "RezedeificationManager  m_serviceConnector.openSession() return sessionID: sess-"));
  EXPECT_TRUE(contains(log, "RezedeificationManager::checkRezedeificationCode(). return true END"));
  // The double names its session after the code: only that id may show it.
  std::string rest = log;
  for (std::size_t at = rest.find("sess-RC-SECRET-77"); at != std::string::npos; at = rest.find("sess-RC-SECRET-77"))
    rest.erase(at, 17);
  EXPECT_FALSE(contains(rest, "RC-SECRET-77")) << "the access code reached the log";

  // Without a partner code nothing of it is logged, and it goes as empty.
  logStart += log.size();
  ASSERT_TRUE(manager->checkRezedeificationCode(QStringLiteral("RC-SECRET-78"), QString()));
  EXPECT_FALSE(contains(logText(), "pokCode"));
  EXPECT_EQ("openRezedeSessionNew rezedeCode=RC-SECRET-78 partnerName=", requests("openRezedeSessionNew").back());
}

TEST_F(RezedeCode, EmptySessionAndRefusal)
{
  const struct {
    const char* mode;
    std::size_t boxes;
    const char* text;  // the box's text, when one is shown
  } rows[] = {
      {"nosession", 0, ""},
      {"fault:e=OPERATION_ERROR/ Sesja wygasła.", 1, "Wystąpił błąd podczas recertyfikacji! Sesja wygasła."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.mode);
    svctest::DoubleOptions o;
    o.script["openRezedeSessionNew"] = r.mode;
    start(o);
    guitest::StepShots shots;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      shots.shoot(w, QStringLiteral("refusal"));
      qobject_cast<QMessageBox*>(w)->accept();
    });
    logStart = suitetest::readFile<std::string>(RezedeificationLogger::get()->path()).size();
    EXPECT_FALSE(manager->checkRezedeificationCode(QStringLiteral("UNQUAL0001"), QString()));
    EXPECT_TRUE(manager->m_sessionId.isEmpty());
    // What was written before the call stays.
    EXPECT_FALSE(manager->m_isQualified);
    EXPECT_EQ(QStringLiteral("UNQUAL0001"), manager->m_recertificationCode);
    ASSERT_EQ(r.boxes, answerer.boxes.size());
    if (r.boxes != 0) {
      EXPECT_EQ(r.text, answerer.boxes[0].text.toStdString());
      EXPECT_EQ(manager->m_title, answerer.boxes[0].title);
    } else {
      EXPECT_TRUE(contains(logText(), "[ERROR] RezedeificationManager  m_serviceConnector.openSession() return "
                                      "EMPTY sessionID"));
    }
    EXPECT_TRUE(contains(logText(), "RezedeificationManager::checkRezedeificationCode(). return false END"));
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
  }
}

TEST_F(RezedeCode, MissingAddressLeavesTheOperation)
{
  start();
  gui->confManager()->GuiRezedeificationHostNonQual.clear();
  guitest::ModalAnswerer answerer;
  std::string text;
  try {
    manager->checkRezedeificationCode(QStringLiteral("12345678"), QString());
  } catch (const RezedeificationException& e) {
    text = e.what();
  }
  EXPECT_EQ("Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji.", text);
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_TRUE(requests("openRezedeSessionNew").empty());
}

// The main window's renewal: the code dialog until a session opens (an
// empty session asks again), the codes trimmed (as the service saw them); a
// cancel is told, and deinit runs on the way back.
TEST_F(RezedeCode, MainWindowAsksForTheCodeAgain)
{
  svctest::DoubleOptions o;
  o.script["getRezedeificationParameters"] = "version:3.9.26.31";
  o.script["openRezedeSessionNew"] = "nosession";
  start(o);
  RezedeMainWindow window(QStringLiteral("MORVELAN Odnowienie certyfikatu"));
  window.show();
  guitest::StepShots shots;
  shots.shoot(&window, QStringLiteral("start"));
  int codeDialogs = 0;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<RezedeificationCodeDialog*>(w);
    ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
    ++codeDialogs;
    auto* ok = w->findChild<QToolButton*>(QStringLiteral("continueButton"));
    ASSERT_NE(nullptr, ok);
    ok->click();
    EXPECT_TRUE(dialog->isVisible()) << "a blank code must not go on";
    if (codeDialogs == 3) {
      dialog->reject();
      return;
    }
    w->findChild<QLineEdit*>(QStringLiteral("textEditRezedeificationCode"))->setText(QStringLiteral("  UNQUAL42  "));
    w->findChild<QLineEdit*>(QStringLiteral("textEditPok"))->setText(QStringLiteral(" P1 "));
    shots.shoot(w, QStringLiteral("code-dialog"));
    ok->click();
  });
  window.manager().m_newCardPin = QStringLiteral("1111");
  window.findChild<QToolButton*>(QStringLiteral("rezedeButton"))->click();
  EXPECT_EQ(3, codeDialogs);
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QString::fromUtf8("Anulowano operację."), answerer.boxes[0].text);
  const std::vector<std::string> sent = requests("openRezedeSessionNew");
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("openRezedeSessionNew rezedeCode=UNQUAL42 partnerName=P1", sent[1]);
  // deinit on the way back leaves no secret behind: the PIN and the code.
  EXPECT_TRUE(window.manager().m_newCardPin.isEmpty());
  EXPECT_TRUE(window.manager().m_recertificationCode.isEmpty());
}

}  // namespace

namespace {

// The program itself against the doubles, driven from the keyboard as a
// user would (xdotool): the start page, the code dialog, a session opened
// with the typed codes, back on the start page, closed with exit code 0.
class RezedeCodeProgram : public guitest::GuiTest {};

std::string windowsNamed(qint64 pid)
{
  return suitetest::runCommand("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null");
}

TEST_F(RezedeCodeProgram, OpensASessionInTheProgram)
{
  SUITE_NEED_PROGRAM("xdotool", "xdotool");
  SUITE_NEED_PATH(FAKEP11_PATH, "the scripted PKCS#11 module of the test tree");
  SUITE_NEED_PROGRAM("openssl", "openssl");
  svctest::DoubleOptions o;
  o.script["getRezedeificationParameters"] = "version:3.9.26.31";
  // The renewal's first service call after its parameters refuses: the
  // renewal ends there with the service's reason.
  o.script["getSupportedCardsV2"] = "fault:e=OPERATION_ERROR/ Brak listy kart.";
  svctest::ServiceDouble service(REZEDE_SERVICE_DOUBLE, o);
  ASSERT_NE(0, service.port);
  suitetest::ScratchDir userHome;
  suitetest::EnvScope scoped("HOME", userHome.path().c_str());
  rezedetest::writeProfiles(userHome.path() + "/", {rezedetest::ProfileSpec("Karta")});
  rezedetest::SettingsSpec s(false, "Karta");
  s.tlsCertPath = tlspeer::sessionPki().file("root.pem");
  s.rezedeHost = service.url("ws/rezede");
  s.certificateHost = service.url("ws/certificate");
  rezedetest::writeSettings(s);

  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), QString::fromStdString(userHome.path()));
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(MORVELAN_REZEDE_PATH), QStringList());
  ASSERT_TRUE(program.waitForStarted(30000));
  struct Stop {
    QProcess& p;
    ~Stop()
    {
      if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
      }
    }
  } stop{program};
  guitest::StepShots shots;
  // Waits until the program shows `count` windows; their ids.
  const auto waitWindows = [&](std::size_t count) {
    std::vector<std::string> ids;
    for (int i = 0; i < 300 && program.state() == QProcess::Running; ++i) {
      ids.clear();
      const QStringList lines = QString::fromStdString(windowsNamed(program.processId())).split('\n');
      for (const QString& line : lines)
        if (!line.trimmed().isEmpty())
          ids.push_back(line.trimmed().toStdString());
      if (ids.size() == count)
        break;
      QThread::msleep(100);
    }
    QThread::msleep(300);
    return ids;
  };
  const std::vector<std::string> first = waitWindows(1);
  ASSERT_EQ(1u, first.size()) << program.readAll().toStdString();
  const std::string main = first[0];
  shots.shoot(nullptr, QStringLiteral("start-page"));
  suitetest::runCommand("xdotool windowfocus " + main + " 2>&1; sleep 0.3; xdotool key space 2>&1");
  const std::vector<std::string> both = waitWindows(2);
  ASSERT_EQ(2u, both.size()) << "no code dialog came up";
  const std::string dialog = both[0] == main ? both[1] : both[0];
  suitetest::runCommand("xdotool windowfocus " + dialog + " 2>&1; sleep 0.3; xdotool type --delay 20 RC-E2E 2>&1;"
                        " xdotool key Tab 2>&1; xdotool type --delay 20 POK7 2>&1");
  shots.shoot(nullptr, QStringLiteral("code-typed"));
  suitetest::runCommand("xdotool key Return 2>&1");
  // The session opens (a foreign authority's, as the double answers) and
  // the renewal asks whether a signed application is at hand: Return takes
  // the default, No. Then its parameters; Return goes on.
  for (int i = 0; i < 200 && service.lines("REQUEST openRezedeSessionNew").empty(); ++i)
    QThread::msleep(100);
  const std::vector<std::string> withQuestion = waitWindows(2);
  ASSERT_EQ(2u, withQuestion.size()) << "no question came up";
  const std::string question = withQuestion[0] == main ? withQuestion[1] : withQuestion[0];
  shots.shoot(nullptr, QStringLiteral("signed-application-question"));
  suitetest::runCommand("xdotool windowfocus " + question + " 2>&1; sleep 0.3; xdotool key Return 2>&1");
  QThread::msleep(1000);
  const std::vector<std::string> withParameters = waitWindows(2);
  ASSERT_EQ(2u, withParameters.size()) << "no parameters came up";
  const std::string parameters = withParameters[0] == main ? withParameters[1] : withParameters[0];
  shots.shoot(nullptr, QStringLiteral("parameters"));
  suitetest::runCommand("xdotool windowfocus " + parameters + " 2>&1; sleep 0.3; xdotool key Return 2>&1");
  // What the renewal ends with comes in a box of its own, and once that is
  // closed the window is back on its start page alone.
  for (int i = 0; i < 200 && service.lines("REQUEST getSupportedCardsV2").empty(); ++i)
    QThread::msleep(100);
  QThread::msleep(500);
  const std::vector<std::string> withBox = waitWindows(2);
  ASSERT_EQ(2u, withBox.size()) << "no box told the renewal's end";
  const std::string box = withBox[0] == main ? withBox[1] : withBox[0];
  shots.shoot(nullptr, QStringLiteral("renewal-ended"));
  suitetest::runCommand("xdotool windowfocus " + box + " 2>&1; sleep 0.3; xdotool key Return 2>&1");
  ASSERT_EQ(1u, waitWindows(1).size());
  shots.shoot(nullptr, QStringLiteral("session-opened"));
  const std::vector<std::string> sent = service.lines("REQUEST openRezedeSessionNew");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(" rezedeCode=RC-E2E partnerName=POK7", sent[0]);
  EXPECT_EQ("path=/ws/rezede action=urn:getSupportedCardsV2", service.lines("HTTP ").back());
  suitetest::runCommand("xdotool windowfocus " + main + " 2>&1; sleep 0.3; xdotool key Escape 2>&1");
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(0, program.exitCode());
  const std::string log = suitetest::readFile<std::string>(userHome.file("MVRezedeificationLogs.txt"));
  EXPECT_NE(std::string::npos,
            log.find("RezedeificationManager  m_serviceConnector.openSession() return sessionID: sess-RC-E2E"))
      << log;
  EXPECT_NE(std::string::npos, log.find("RezedeificationManager::deinit(). END"));
}

}  // namespace
