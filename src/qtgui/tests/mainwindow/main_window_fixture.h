#pragma once
// What the main window's tests share: an engine of the test's own (the
// global mrvGuiCtx), the window built over it, a look-up of its widgets by
// object name, and an update server on 127.0.0.1 that answers the update
// check's POST by its path and logs every request.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWindow>

#include <memory>

#include <QTranslator>

#include "cards/Pkcs11Utils.h"
#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "signer_fixture.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MorvelanMainDialog.h"

namespace mainwindowtest {

// Answers the update check: "/current" as an up-to-date program, "/newer"
// as a newer release, "/later" as a server that cannot tell.
inline constexpr const char kUpdateServer[] = R"PY(
import http.server, sys, threading
log = open(sys.argv[1], "a", buffering=1)
ANSWERS = {
  "/current": (200, [("DalvonResponseStatus", "false")], b"Oprogramowanie aktualne"),
  "/newer": (200, [("DalvonResponseStatus", "true")], b"Nowa wersja"),
  "/later": (200, [("DalvonResponseStatus", "false")], b"cokolwiek"),
}
class H(http.server.BaseHTTPRequestHandler):
  protocol_version = "HTTP/1.0"
  def log_message(self, *a): pass
  def do_POST(self):
    n = int(self.headers.get("Content-Length", "0"))
    self.rfile.read(min(n, 65536))
    log.write("POST %s\n" % self.path)
    code, fields, data = ANSWERS.get(self.path, (404, [], b""))
    self.send_response(code)
    for k, v in fields: self.send_header(k, v)
    self.send_header("Content-Length", str(len(data)))
    self.end_headers()
    self.wfile.write(data)
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), H)
print("PORT %d" % s.server_address[1], flush=True)
threading.Timer(120, s.shutdown).start()
s.serve_forever()
)PY";

class UpdateServer {
public:
  bool start()
  {
    if (!dir_.isValid())
      return false;
    QFile script(dir_.filePath(QStringLiteral("upd.py")));
    if (!script.open(QIODevice::WriteOnly))
      return false;
    script.write(kUpdateServer);
    script.close();
    process_.start(QStringLiteral("python3"), {script.fileName(), logPath()});
    if (!process_.waitForStarted(10000))
      return false;
    QByteArray first;
    const bool ok = guitest::spinUntil(
        [&] {
          first += process_.readAllStandardOutput();
          return first.contains('\n') || process_.state() == QProcess::NotRunning;
        },
        15000);
    if (!ok || !first.startsWith("PORT "))
      return false;
    port_ = first.mid(5).trimmed().toInt();
    return port_ > 0;
  }
  ~UpdateServer()
  {
    process_.kill();
    process_.waitForFinished(5000);
  }
  // The paths requested so far, in their order.
  QStringList requests() const
  {
    QFile f(logPath());
    QStringList out;
    if (f.open(QIODevice::ReadOnly))
      for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("POST "))
          out << QString::fromLatin1(line.mid(5));
    return out;
  }
  QString hostText() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

private:
  QString logPath() const { return dir_.filePath(QStringLiteral("requests.log")); }
  QTemporaryDir dir_;
  QProcess process_;
  int port_ = 0;
};

inline constexpr const char kSoftHsm[] = "/usr/lib/softhsm/libsofthsm2.so";

// A main window over an engine of the test's own; no update check unless a
// case asks for one. A case may load SoftHSM as the panel's card check
// leaves a module loaded, make a start's signing profile (a key file of its
// own) or switch the program's catalogue; all is undone at its end.
class MainWindowTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine.reset(new MrvGuiCtx);
    engine->settings->GuiCheckUpdate = false;
  }
  void TearDown() override
  {
    window.reset();
    // The Polish texts for the tests after this one.
    QCoreApplication::removeTranslator(&translator);
    Pkcs11Utils::Instance().deinitLibrary();
    softhsmConf.reset();
    engine.reset();
    guitest::GuiTest::TearDown();
  }

  // SoftHSM loaded through the GUI's PKCS#11 view, tokens in a folder of
  // the test's own.
  void loadSoftHsm()
  {
    SUITE_NEED_PATH(kSoftHsm, "softhsm2");
    suitetest::writeFile(scratch.file("softhsm2.conf"), "directories.tokendir = " + scratch.path() +
                                                            "\nobjectstore.backend = file\nlog.level = ERROR\n");
    softhsmConf.reset(new suitetest::EnvScope("SOFTHSM2_CONF", scratch.file("softhsm2.conf").c_str()));
    ASSERT_EQ(0, Pkcs11Utils::Instance().initLibrary(QString::fromLatin1(kSoftHsm)));
    ASSERT_TRUE(moduleLoaded());
  }
  static bool moduleLoaded()
  {
    int slots = 0;
    return Pkcs11Utils::Instance().initSlots(slots) != P11U_LOAD;
  }

  // The user's profile store and settings of a start with one key-file
  // profile `name` (HOME is the test's home).
  void makeProfile(const char* name = "MAIN_FILE")
  {
    SUITE_NEED_PROGRAM("openssl", "openssl");
    const std::string failed = signertest::makeKeyFile(scratch);
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_NO_FATAL_FAILURE(signertest::writeKeyFileProfile(home.path(), name, scratch.file("user.p12")));
  }

  // Builds the window (and shows it, waiting until it is mapped).
  MorvelanMainDialog* open(bool shown = true)
  {
    window.reset(new MorvelanMainDialog(nullptr));
    if (shown) {
      window->show();
      guitest::spinUntil([this] { return window->isVisible() && window->windowHandle() != nullptr &&
                                         window->windowHandle()->isExposed(); },
                         5000);
    }
    return window.get();
  }

  template <typename W = QWidget>
  W* child(const char* name) const
  {
    W* w = window->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  QString labelText() const { return child<QLabel>("currentMenuLabel")->text(); }

  std::unique_ptr<MrvGuiCtx> engine;
  std::unique_ptr<MorvelanMainDialog> window;
  QTranslator translator;
  suitetest::ScratchDir scratch;

private:
  std::unique_ptr<suitetest::EnvScope> softhsmConf;
};

}  // namespace mainwindowtest
