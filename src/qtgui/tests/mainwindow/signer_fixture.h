#pragma once
// What the signing program's tests share: a key-file signing profile made
// with openssl in a home of the test's own, and a child process of this test
// program that holds the one MorvelanSignatureGui of its process.
//
// A process holds one application object, and the test program's is made
// before any test runs. A case that needs a MorvelanSignatureGui of its own
// runs a disabled child half of this program in a process of its own: the
// child's DISPLAY is empty, so the test program makes no application there,
// and the X display reaches the child's application as Qt's own "-display"
// option. The parent hands the command line over in SIGNER_CHILD_ARGS (the
// arguments joined with U+001F), the display in SIGNER_CHILD_DISPLAY, the
// home in SIGNER_CHILD_HOME and a file for the child's report in
// SIGNER_CHILD_OUT.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MorvelanSignatureGui.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/config/univcfgmgr.h"

namespace signertest {

const QChar kArgSep(0x1f);
// The password of the key file the material holds.
const char kKeyFilePass[] = "signer-1";

// A test CA (openssl req) and a user certificate it issued (openssl x509
// -req) for a signing key, packed with the CA's certificate in user.p12
// (openssl pkcs12 -export) in `dir`: ca.key, ca.crt, user.key, user.pem,
// user.p12. The command that failed, with its output; empty on success.
inline std::string makeKeyFile(const suitetest::ScratchDir& dir)
{
  return suitetest::runAll(
      dir, {"openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj '/CN=Signer Test CA' -days 30 "
            "-addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign -out ca.crt",
            "printf 'keyUsage=critical,digitalSignature,nonRepudiation\\nbasicConstraints=CA:FALSE\\n' > user.cnf",
            "openssl req -new -newkey rsa:2048 -nodes -keyout user.key -subj '/CN=Jan Nowak/GN=Jan/SN=Nowak' "
            "-out user.csr",
            "openssl x509 -req -in user.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 -extfile user.cnf "
            "-out user.pem",
            std::string("openssl pkcs12 -export -legacy -in user.pem -inkey user.key -certfile ca.crt -passout pass:") +
                kKeyFilePass + " -out user.p12"});
}

// The user's profile store in `home` with one signing profile `name` over
// the key file `p12` and a database of the suite's own under `home`, and
// settings that name it the default profile, so that a start loads settings
// and profile without a question, in the language `language` (Polish: the
// program's own texts). HOME must be `home` (the settings file's place
// follows it).
inline void writeKeyFileProfile(const std::string& home, const std::string& name, const std::string& p12,
                                const char* language = "pl")
{
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
  ASSERT_NE(nullptr, p);
  for (const auto& attr : std::vector<std::pair<long, std::string>>{{MRVPROFILE_ATTR_NAME, name},
                                                                   {MRVPROFILE_ATTR_PKCS12_FILE, p12},
                                                                   {MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
                                                                   {MRVPROFILE_ATTR_DB, home + "/db-" + name}})
    EXPECT_EQ(0, mrvSetProfileAttr(p, attr.first, attr.second.data(), static_cast<long>(attr.second.size())));
  // The program's profile store, named (the core's own default differs).
  const std::string storePath = home + "/.davuzudezprofiles.conf";
  const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, storePath.c_str());
  mrvDeleteObject(p);
  ASSERT_EQ(0, rc);
  UniversalConfMgr settings;
  settings.setData("\\Settings\\NoDefaultProfile", 0L);
  settings.setData("\\GuiSigProfile", name.c_str());
  settings.setData("\\Settings\\GuiLang", language);
  // The test CA is in no trusted list of the user's, so the check of the
  // signing certificate before a signature is off, as the user can set it.
  settings.setData("\\Settings\\GuiCheckSgnCert", 0L);
  // Basic signatures: a case that wants a time stamp sets its form and TSA.
  // The file is of the program's version, so that start-up does not
  // upgrade it (the upgrade sets the forms to T).
  settings.setData("\\Settings\\Timestamp", 4L);
  settings.setData("\\Settings\\GuiLastConfigUpdate", ConfManager::configVersion());
  settings.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
}

// What a child half reported: its exit code (-1 when it did not end by
// itself), its report lines and its output.
struct ChildRun {
  int exitCode = -1;
  QStringList lines;
  QString output;

  // The values of the report lines "KEY VALUE", in their order.
  QStringList values(const QString& key) const
  {
    QStringList found;
    const QString prefix = key + ' ';
    for (const QString& line : lines)
      if (line.startsWith(prefix))
        found << line.mid(prefix.size());
      else if (line == key)
        found << QString();
    return found;
  }
  QString value(const QString& key) const
  {
    const QStringList all = values(key);
    return all.isEmpty() ? QString() : all.front();
  }
};

// Runs the child half `test` (a disabled test of this program) with the
// program's command line `args` and the extra environment `extra`; the
// report goes through `out`. With `screen` (WIDTHxHEIGHTxDEPTH) the child
// runs on an X server of its own of that size (the test wrapper's), else on
// this test's display.
inline ChildRun runChildHalf(const std::string& test, const QStringList& args, const std::string& out,
                             const std::map<QString, QString>& extra = {}, const QString& screen = QString(),
                             int timeoutMs = 180000)
{
  ChildRun run;
  const QString outPath = QString::fromStdString(out);
  QFile::remove(outPath);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("SIGNER_CHILD_ARGS"), args.join(kArgSep));
  env.insert(QStringLiteral("SIGNER_CHILD_OUT"), outPath);
  env.insert(QStringLiteral("SIGNER_CHILD_HOME"), env.value(QStringLiteral("HOME")));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  for (const auto& e : extra)
    env.insert(e.first, e.second);
  const QStringList gtest = {QStringLiteral("--gtest_filter=") + QString::fromStdString(test),
                             QStringLiteral("--gtest_also_run_disabled_tests")};
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  if (screen.isEmpty()) {
    env.insert(QStringLiteral("SIGNER_CHILD_DISPLAY"), env.value(QStringLiteral("DISPLAY")));
    env.insert(QStringLiteral("DISPLAY"), QString());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), gtest);
  } else {
    // The wrapper gives the child its own server and DISPLAY; the display
    // moves to the child's variable before the test program starts.
    env.insert(QStringLiteral("GUI_TEST_SCREEN"), screen);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("bash"),
                QStringList{QStringLiteral(SUITE_SOURCE_DIR "/tools/testsupport/gui-test.sh"), QStringLiteral("bash"),
                            QStringLiteral("-c"),
                            QStringLiteral("SIGNER_CHILD_DISPLAY=$DISPLAY DISPLAY= exec \"$0\" \"$@\""),
                            QCoreApplication::applicationFilePath()} +
                    gtest);
  }
  if (!child.waitForFinished(timeoutMs)) {
    child.kill();
    child.waitForFinished();
    run.output = QStringLiteral("child did not finish: ") + QString::fromLocal8Bit(child.readAll());
    return run;
  }
  run.output = QString::fromLocal8Bit(child.readAll());
  run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  QFile f(outPath);
  QString text = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  if (text.endsWith('\n'))
    text.chop(1);
  run.lines = text.isEmpty() ? QStringList() : text.split('\n');
  return run;
}

// The child's side: the engine and the application object over the command
// line the parent gave, in the home it gave, built as main() builds them
// (the engine first, and it outlives the application).
class ChildProgram {
public:
  ChildProgram()
  {
    if (const char* h = std::getenv("SIGNER_CHILD_HOME"))
      home_.reset(new suitetest::EnvScope("HOME", h));
    const QString display = QString::fromLocal8Bit(std::getenv("SIGNER_CHILD_DISPLAY"));
    const QString joined = QString::fromUtf8(std::getenv("SIGNER_CHILD_ARGS"));
    QStringList args = {QStringLiteral("morvelan_signer"), QStringLiteral("-display"), display};
    if (!joined.isEmpty())
      args += joined.split(kArgSep);
    for (const QString& a : args)
      bytes_.push_back(a.toLocal8Bit());
    for (QByteArray& b : bytes_)
      argv_.push_back(b.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(bytes_.size());
    engine.reset(new MrvGuiCtx);
    app.reset(new MorvelanSignatureGui(argc_, argv_.data()));
  }
  ~ChildProgram()
  {
    app.reset();
    engine.reset();
  }

  // Appends "KEY VALUE" to the report.
  static void report(const QString& key, const QString& value = QString())
  {
    const char* out = std::getenv("SIGNER_CHILD_OUT");
    ASSERT_NE(nullptr, out);
    QFile f(QString::fromLocal8Bit(out));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    f.write((value.isNull() ? key : key + ' ' + value).toUtf8() + '\n');
  }

  std::unique_ptr<MrvGuiCtx> engine;
  std::unique_ptr<MorvelanSignatureGui> app;

private:
  std::unique_ptr<suitetest::EnvScope> home_;
  std::vector<QByteArray> bytes_;
  std::vector<char*> argv_;
  int argc_ = 0;
};

}  // namespace signertest
