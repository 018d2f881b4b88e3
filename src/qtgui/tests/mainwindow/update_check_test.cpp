// The update check against an update server of the test's own on 127.0.0.1:
// the form as posted, the answers the check tells apart, redirections
// (relative, a loop, another scheme), a refused port and the settings that
// decide whether anything is sent.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>

#include <memory>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gui_support.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MVUpdateAccess.h"
#include "src/api/core/mrvlog_int.h"

namespace {

// Answers every POST by its path and writes one log line per request:
// method, path, Content-Type and the body.
const char kServer[] = R"PY(
import http.server, sys, threading, time
log = open(sys.argv[1], "a", buffering=1)
ANSWERS = {
  "/current": (200, [("dalvonresponsestatus", "false")], b"OPROGRAMOWANIE AKTUALNE"),
  "/newer": (200, [("DalvonResponseStatus", "TRUE")], b"Nowa wersja 4.0"),
  "/nostatus": (200, [], b"Oprogramowanie aktualne"),
  "/later": (200, [("DalvonResponseStatus", "false")], b"cokolwiek"),
  "/empty": (200, [("DalvonResponseStatus", "false")], b""),
  "/latin2": (200, [("DalvonResponseStatus", "false"), ("Content-Type", "text/plain ; charset = iso-8859-2")],
              "Oprogramowanie aktualne".encode("iso-8859-2")),
  "/utf16": (200, [("DalvonResponseStatus", "false"), ("Content-Type", "text/plain;charset=utf-16")],
             "Oprogramowanie aktualne".encode("utf-16")),
  "/utf16-lowername": (200, [("DalvonResponseStatus", "false"), ("content-type", "text/plain;charset=utf-16")],
                       "Oprogramowanie aktualne".encode("utf-16")),
  "/unknowncs": (200, [("DalvonResponseStatus", "false"), ("Content-Type", "text/plain; charset=x-no-such")],
                 b"Oprogramowanie aktualne"),
  "/notfound": (404, [("DalvonResponseStatus", "false")], b"Oprogramowanie aktualne"),
  "/relative": (302, [("Location", "/current")], b""),
  "/loop": (302, [("Location", "/loop")], b""),
  "/temporary": (307, [("Location", "/newer")], b""),
  "/ftp": (302, [("Location", "ftp://127.0.0.1/current")], b""),
}
class H(http.server.BaseHTTPRequestHandler):
  protocol_version = "HTTP/1.0"
  def log_message(self, *a): pass
  def do_POST(self):
    n = int(self.headers.get("Content-Length", "0"))
    body = self.rfile.read(min(n, 65536)).decode("latin-1")
    log.write("POST\t%s\t%s\t%s\n" % (self.path, self.headers.get("Content-Type", ""), body))
    if self.path == "/stall":
      time.sleep(6)
      return
    code, fields, data = ANSWERS.get(self.path, (200, [("DalvonResponseStatus", "false")], b"?"))
    self.send_response(code)
    for k, v in fields: self.send_header(k, v)
    self.send_header("Content-Length", str(len(data)))
    self.end_headers()
    self.wfile.write(data)
  def do_GET(self):
    log.write("GET\t%s\t\t\n" % self.path)
    self.send_error(405)
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print("PORT %d" % s.server_address[1], flush=True)
threading.Timer(120, s.shutdown).start()
s.serve_forever()
)PY";

const char kForm[] = "progname=MORVELAN&progvers=3.9.27.09&progcomp=K.2026030101&progos=linux&progosversion=linux_x64";

struct Logged {
  QString method, path, contentType, body;
};

class UpdateServer {
public:
  bool start()
  {
    if (!dir.isValid())
      return false;
    QFile script(dir.filePath(QStringLiteral("upd.py")));
    if (!script.open(QIODevice::WriteOnly))
      return false;
    script.write(kServer);
    script.close();
    process.start(QStringLiteral("python3"), {script.fileName(), logPath()});
    if (!process.waitForStarted(10000))
      return false;
    QByteArray first;
    const bool ok = guitest::spinUntil(
        [&] {
          first += process.readAllStandardOutput();
          return first.contains('\n') || process.state() == QProcess::NotRunning;
        },
        15000);
    if (!ok || !first.startsWith("PORT "))
      return false;
    port = first.mid(5).trimmed().toInt();
    return port > 0;
  }
  ~UpdateServer()
  {
    process.kill();
    process.waitForFinished(5000);
  }
  QString logPath() const { return dir.filePath(QStringLiteral("requests.log")); }
  QList<Logged> requests() const
  {
    QList<Logged> out;
    QFile f(logPath());
    if (!f.open(QIODevice::ReadOnly))
      return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
      const QList<QByteArray> p = line.split('\t');
      if (p.size() == 4)
        out.append({QString::fromLatin1(p[0]), QString::fromLatin1(p[1]), QString::fromLatin1(p[2]),
                    QString::fromLatin1(p[3])});
    }
    return out;
  }
  QString hostText() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

  int port = 0;

private:
  QTemporaryDir dir;
  QProcess process;
};

// One check as the main window makes it: every answer goes to
// analyzeUpdateResponse; done once the flag is set.
struct Check {
  explicit Check(MVUpdateAccessManager& m) : manager(m)
  {
    QObject::connect(&manager, &MVUpdateAccessManager::finished, &receiver, [this](MVUpdateReply* reply) {
      ++answers;
      QString m;
      QVariant f;
      MVGuiUtils::analyzeUpdateResponse(&manager, reply, m, f);
      if (!f.isValid()) {
        // A redirect: nothing for the caller.
        redirectsLeftCallerUntouched = redirectsLeftCallerUntouched && m.isEmpty();
        return;
      }
      message = m;
      flag = f;
    });
  }
  bool wait() { return guitest::spinUntil([this] { return flag.isValid(); }, 40000); }

  MVUpdateAccessManager& manager;
  QObject receiver;
  int answers = 0;
  bool redirectsLeftCallerUntouched = true;
  QString message;
  QVariant flag;
};

const QString kCantCheck = QStringLiteral("Nie można pobrać informacji o dostępnej aktualizacji oprogramowania.\n");
const QString kTryLater = kCantCheck + QStringLiteral("Proszę spróbować później.");
const QString kCurrent = QStringLiteral("Oprogramowanie aktualne");

class UpdateCheck : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    SUITE_NEED_PROGRAM("python3", "python3");
    ASSERT_TRUE(server.start()) << "the update server did not start";
    engine.settings->GuiUpdateHost = server.hostText().toStdString();
    engine.settings->GuiUpdatePort = 1;  // never enters the address
  }

  // Posts to `doc` through the settings form and waits for the outcome.
  void run(const char* doc, Check& check)
  {
    engine.settings->GuiUpdateDoc = doc;
    ASSERT_TRUE(MVGuiUtils::checkUpdate(&manager, nullptr));
    ASSERT_TRUE(check.wait()) << "no outcome for " << doc;
  }

  MrvGuiCtx engine;
  UpdateServer server;
  MVUpdateAccessManager manager;
};

// The proxy password the manager kept is overwritten in its own buffer when
// the manager goes: a string that still shares it reads zeros (filling
// through a non-const iterator would have overwritten a detached copy only).
TEST(UpdateCheckProxy, PasswordIsOverwrittenInItsOwnBufferWhenTheManagerGoes)
{
  QString password = QString::fromLatin1("proxy-secret");
  const QString sharer = password;
  {
    MVUpdateAccessManager manager;
    manager.setProxy(QStringLiteral("127.0.0.1"), 3128, QStringLiteral("jan"), password);
    password.clear();
  }
  EXPECT_EQ(QString(12, QChar(0)), sharer);
}

TEST(UpdateCheckTexts, VersionAndForm)
{
  EXPECT_EQ(QStringLiteral("MORVELAN 3.9.27.09 K.2026030101"), MVGuiUtils::getVersionString());
  EXPECT_EQ(QString::fromLatin1(kForm), MVGuiUtils::prepareCheckUpadteSearchString());
}

// The answers that end a check, by what the server sends.
TEST_F(UpdateCheck, AnswersGiveMessageAndFlag)
{
  const struct {
    const char* doc;
    bool current;
    const char* messageStart;  // null: the try-later message exactly
  } cases[] = {
      {"/current", true, "Oprogramowanie aktualne"},
      {"/newer", false, "Istnieje już nowsza wersja oprogramowania MORVELAN Signer"},
      {"/nostatus", false, "Nie można pobrać informacji o dostępnej aktualizacji oprogramowania.\nOdpowiedź "
                           "otrzymana z serwera nie jest prawidłowa. Brak statusu w odpowiedzi."},
      {"/later", false, nullptr},
      {"/empty", false, nullptr},
      {"/latin2", true, "Oprogramowanie aktualne"},
      {"/utf16", true, "Oprogramowanie aktualne"},
      // Only a field named exactly Content-Type gives the charset.
      {"/utf16-lowername", false, nullptr},
      {"/unknowncs", true, "Oprogramowanie aktualne"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    Check check(manager);
    run(c.doc, check);
    ASSERT_EQ(QVariant::Bool, check.flag.type());
    EXPECT_EQ(c.current, check.flag.toBool());
    if (c.messageStart == nullptr)
      EXPECT_EQ(kTryLater, check.message);
    else
      EXPECT_TRUE(check.message.startsWith(QString::fromUtf8(c.messageStart))) << check.message.toStdString();
    EXPECT_EQ(1, check.answers);
  }
  const QString newer = [&] {
    Check check(manager);
    run("/newer", check);
    return check.message;
  }();
  EXPECT_TRUE(newer.contains(QStringLiteral(
      "<a href=\"http://www.morvelan.example/Oprogramowanie%20MORVELAN\">http://www.morvelan.example/"
      "Oprogramowanie MORVELAN</a>.<br>Wszystkim użytkownikom certyfikatów Dalvon zalecamy")))
      << newer.toStdString();
}

// Every request carries the form in its fixed order, to the document of
// the settings on the host's own port.
TEST_F(UpdateCheck, PostsTheFormToTheConfiguredDocument)
{
  Check check(manager);
  run("/current", check);
  const QList<Logged> seen = server.requests();
  ASSERT_EQ(1, seen.size());
  EXPECT_EQ(QStringLiteral("POST"), seen[0].method);
  EXPECT_EQ(QStringLiteral("/current"), seen[0].path);
  EXPECT_EQ(QStringLiteral("application/x-www-form-urlencoded"), seen[0].contentType);
  EXPECT_EQ(QString::fromLatin1(kForm), seen[0].body);
}

// The proxy of the current profile carries the request: the test's server
// stands in for it and gets the absolute address of a host that has no name.
TEST_F(UpdateCheck, ProxyOfTheProfileCarriesTheRequest)
{
  MrvProfile* profile = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, profile);
  engine.profile = profile;
  ASSERT_EQ(0, mrvAddProxy(profile, "127.0.0.1", server.port, "", ""));
  engine.settings->GuiUpdateHost = "update.invalid";
  Check check(manager);
  run("/current", check);
  engine.profile = nullptr;
  mrvDeleteProxy(profile);
  mrvDeleteObject(profile);
  EXPECT_EQ(QStringLiteral("127.0.0.1"), manager.proxyHost());
  EXPECT_EQ(server.port, manager.proxyPort());
  const QList<Logged> seen = server.requests();
  ASSERT_EQ(1, seen.size());
  EXPECT_EQ(QStringLiteral("http://update.invalid:80/current"), seen[0].path);
  EXPECT_EQ(QString::fromLatin1(kForm), seen[0].body);
}

TEST_F(UpdateCheck, RelativeRedirectPostsTheSameFormThere)
{
  {
    // Gone before the next check: a second receiver of the manager's answers
    // would follow every redirect once more.
    Check check(manager);
    run("/relative", check);
    EXPECT_EQ(2, check.answers);
    EXPECT_TRUE(check.redirectsLeftCallerUntouched);
    EXPECT_TRUE(check.flag.toBool());
    EXPECT_EQ(kCurrent, check.message);
    const QList<Logged> seen = server.requests();
    ASSERT_EQ(2, seen.size());
    EXPECT_EQ(QStringLiteral("/current"), seen[1].path);
    EXPECT_EQ(QString::fromLatin1(kForm), seen[1].body);
  }

  Check temporary(manager);
  run("/temporary", temporary);
  EXPECT_EQ(2, temporary.answers);
  EXPECT_TRUE(temporary.message.startsWith(QStringLiteral("Istnieje już nowsza wersja")));
}

// A server that redirects to itself gets the first request and five more,
// then the user is told to try later; a redirect to another scheme is not
// followed at all.
TEST_F(UpdateCheck, RedirectsAreBoundedAndHttpOnly)
{
  Check loop(manager);
  run("/loop", loop);
  EXPECT_EQ(kTryLater, loop.message);
  EXPECT_FALSE(loop.flag.toBool());
  EXPECT_EQ(6, server.requests().size());
  EXPECT_EQ(6, loop.answers);

  Check ftp(manager);
  run("/ftp", ftp);
  EXPECT_EQ(kTryLater, ftp.message);
  EXPECT_EQ(1, ftp.answers);
  EXPECT_EQ(7, server.requests().size());
}

TEST_F(UpdateCheck, HttpErrorStatusIsATransportError)
{
  Check check(manager);
  run("/notfound", check);
  EXPECT_FALSE(check.flag.toBool());
  EXPECT_TRUE(check.message.startsWith(kCantCheck + QStringLiteral("Błąd połączenia z serwerem.\n\n"
                                                                   "Oryginalna treść błędu zwrócona przez "
                                                                   "bibliotekę Qt :\n- ")))
      << check.message.toStdString();
}

TEST_F(UpdateCheck, RefusedPortGivesItsOwnLine)
{
  // A port the kernel handed out and that nobody listens on any more.
  int closedPort = 0;
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a));
    ASSERT_EQ(0, ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n));
    closedPort = ntohs(a.sin_port);
    ::close(fd);
  }
  engine.settings->GuiUpdateHost = QStringLiteral("127.0.0.1:%1").arg(closedPort).toStdString();
  Check check(manager);
  run("/current", check);
  EXPECT_FALSE(check.flag.toBool());
  EXPECT_EQ(kCantCheck + QStringLiteral("Błąd połączenia z serwerem.\nSerwer odrzucił połączenie.\n\n"
                                        "Oryginalna treść błędu zwrócona przez bibliotekę Qt :\n- Connection refused"),
            check.message);
}

// A server that takes the request and never answers: the general lines and
// the client's text, no line of its own.
TEST_F(UpdateCheck, SilentServerTimesOut)
{
  manager.totalTimeoutMs = 1500;
  Check check(manager);
  run("/stall", check);
  EXPECT_FALSE(check.flag.toBool());
  EXPECT_EQ(kCantCheck + QStringLiteral("Błąd połączenia z serwerem.\n\n"
                                        "Oryginalna treść błędu zwrócona przez bibliotekę Qt :\n- Socket operation "
                                        "timed out"),
            check.message);
}

// What keeps a check from being sent: an empty host or document, and the
// start-up check switched off.
TEST_F(UpdateCheck, SettingsThatSendNothing)
{
  engine.settings->GuiUpdateDoc = "";
  EXPECT_FALSE(MVGuiUtils::checkUpdate(&manager, nullptr));
  engine.settings->GuiUpdateDoc = "/current";
  const std::string host = engine.settings->GuiUpdateHost;
  engine.settings->GuiUpdateHost = "";
  EXPECT_FALSE(MVGuiUtils::checkUpdate(&manager, nullptr));
  engine.settings->GuiUpdateHost = host;

  engine.settings->GuiCheckUpdate = false;
  EXPECT_FALSE(mvStartupUpdateCheck(&manager));
  guitest::spinUntil([] { return false; }, 300);
  EXPECT_TRUE(server.requests().isEmpty());

  engine.settings->GuiCheckUpdate = true;
  Check check(manager);
  ASSERT_TRUE(mvStartupUpdateCheck(&manager));
  ASSERT_TRUE(check.wait());
  EXPECT_EQ(kCurrent, check.message);
  EXPECT_EQ(1, server.requests().size());
}

}  // namespace
