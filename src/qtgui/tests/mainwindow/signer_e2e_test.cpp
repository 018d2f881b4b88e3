// The signing program end to end: each case runs the real
// MorvelanSignatureGui from a command line in a process of its own (the
// child half SignerE2EChild.DISABLED_Run, see signer_fixture.h), in a home
// holding a key-file profile made with openssl. The child drives its windows
// as a user does, from timers (answering every modal dialog: certificate
// choice, PIN, messages), reports what it saw and saves a picture per step
// into the parent test's gui-artifacts folder; the parent checks the report
// and the files with independent tools.
//
// A case is a parent test that names a script of the child (registered by
// name, signer_e2e_support.h) and a command line. The main road is one script, so a
// further signing case is its files, its command line and its oracle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QFileInfo>
#include <QProcess>

#include "signer_e2e_support.h"

namespace {

using namespace signere2e;

// The scripts of this file's cases.
// The dialog of the command line, pictured, then closed.
const ScriptRegistration kOpen{"open", [](Session& s) {
                                 if (MorvelanAbstractActionDialog* d = s.start())
                                   s.closeAndEnd(d);
                               }};

// The same on the screen the child got, with the sizes that follow it.
const ScriptRegistration kSizes{"sizes", [](Session& s) {
                                  MorvelanAbstractActionDialog* d = s.start();
                                  ASSERT_NE(nullptr, d);
                                  ChildProgram::report(QStringLiteral("desktop"),
                                                       QString::number(QApplication::desktop()->geometry().height()));
                                  ChildProgram::report(QStringLiteral("minimumHeight"),
                                                       QString::number(d->minimumHeight()));
                                  s.shots.shoot(nullptr, QStringLiteral("screen"));
                                  s.closeAndEnd(d);
                                }};

// The main road: start, certificate and PIN answered, results, close.
const ScriptRegistration kMainRoad{"mainRoad", [](Session& s) {
                                     MorvelanAbstractActionDialog* d = s.start();
                                     ASSERT_NE(nullptr, d);
                                     s.runToResults(d);
                                     ChildProgram::report(QStringLiteral("pinDialogs"),
                                                          QString::number(s.pinDialogs));
                                     s.closeAndEnd(d);
                                   }};
TEST(SignerE2EChild, DISABLED_Run)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SignerE2E test starts this one";
  ASSERT_EQ(nullptr, qApp);
  const char* name = std::getenv("SIGNER_E2E_SCRIPT");
  ASSERT_NE(nullptr, name);
  const auto script = childScripts().find(name);
  ASSERT_NE(childScripts().end(), script) << name;
  Session session;
  script->second(session);
}

// The real binary from the build tree, as a user starts it: protection has
// no window, so the start ends with code 0.
TEST_F(SignerE2E, RealProgramWithProtectionEndsWithZero)
{
  ASSERT_TRUE(QFileInfo(QStringLiteral(MORVELAN_SIGNER_PATH)).isExecutable()) << MORVELAN_SIGNER_PATH;
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(work.path()));
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(QStringLiteral(MORVELAN_SIGNER_PATH), {QStringLiteral("-e"), QStringLiteral("a")});
  ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end";
  EXPECT_EQ(QProcess::NormalExit, program.exitStatus());
  EXPECT_EQ(0, program.exitCode()) << program.readAll().toStdString();
}

struct DialogCase {
  const char* name;
  const char* option;  // before the files; "" for none
  const char* dialog;
};

void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }

class SignerE2EDialog : public SignerE2E, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(SignerE2EDialog, OpensListingTheFiles)
{
  const DialogCase& c = GetParam();
  const QStringList files = {file("umowa.txt", "umowa\n"), file("zał 1.txt", "1\n")};
  QStringList args = files;
  if (*c.option != '\0')
    args.prepend(QString::fromLatin1(c.option));
  const signertest::ChildRun run = runSigner(args, "open");
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringList{QString::fromLatin1(c.dialog)}, run.values(QStringLiteral("dialog")));
  EXPECT_EQ(files, run.values(QStringLiteral("file")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(1, pictures());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignerE2EDialog,
                         ::testing::Values(DialogCase{"Sign", "", "DialogSign"},
                                           DialogCase{"AddSignature", "-p", "DialogAddSignature"},
                                           DialogCase{"TimeStamp", "-t", "DialogTimestamp"}),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// On a desktop 768 pixels high the signing dialog keeps 648 pixels.
TEST_F(SignerE2E, MinimumHeightOnA1024x768Screen)
{
  const signertest::ChildRun run = runSigner({file("a.txt", "a")}, "sizes", QStringLiteral("1024x768x24"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringLiteral("768"), run.value(QStringLiteral("desktop")));
  EXPECT_EQ(QStringLiteral("648"), run.value(QStringLiteral("minimumHeight")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(2, pictures());
}

// The main road over a text file mapped to detached CAdES, signed with the
// key file: what openssl verifies against the test CA over the original
// content.
TEST_F(SignerE2E, SignsATextFileWithTheKeyFile)
{
  mapExtension("*.TXT", SGN_FORMAT_CADES_CMS, SGN_TYPE_DETACHED);
  const QString input = file("umowa.txt", "Umowa o dzieło\n");
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = runSigner({input}, "mainRoad");
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("&Dalej >"), run.value(QStringLiteral("next")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.output.toStdString();
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  const QStringList added = newFiles(before);
  ASSERT_EQ(1, added.size()) << added.join(',').toStdString() << "\n" << run.lines.join('\n').toStdString();
  std::string out;
  EXPECT_TRUE(suitetest::run(work,
                             "openssl cms -verify -binary -inform DER -in '" + added.front().toStdString() +
                                 "' -content umowa.txt -CAfile " + material.file("ca.crt") +
                                 " -purpose any -out /dev/null",
                             out))
      << out;
}

}  // namespace
