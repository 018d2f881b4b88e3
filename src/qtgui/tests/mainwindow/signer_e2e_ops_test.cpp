// The signing program's other operations end to end: a further signature
// ("-p") and time stamps ("-t") over signed files, the add-signature start
// that rejects every file, the action dialogs on a small screen and the one
// position they share, and the command lines whose windows exist now. Each
// case runs the real MorvelanSignatureGui in a child process (see
// signer_e2e_test.cpp); openssl checks the files it leaves.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QProcess>

#include <memory>
#include <string>
#include <vector>

#include "signer_e2e_support.h"
#include "src/api/core/calist_int.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrventry_int.h"
#include "src/api/core/mrvlog_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "src/db/ServerUsage.h"
#include "src/src/tests/net/netmgr_double.h"

namespace {

using namespace signere2e;

// The place where a dialog is moved before it is closed; away from the
// centre where a dialog opens without a remembered position.
const QPoint kMovedTo(37, 21);

QString where(const QWidget* w) { return QStringLiteral("%1,%2").arg(w->pos().x()).arg(w->pos().y()); }

// Moves `d` to `to` and waits until the window system has placed it there.
bool moveTo(QWidget* d, const QPoint& to)
{
  d->move(to);
  return guitest::spinUntil([&] { return d->pos() == to; }, 3000);
}

// The dialog of the command line moved and closed, then the time-stamp
// dialog of the main window's operation: where each stood.
const ScriptRegistration kSharedPosition{
    "sharedPosition", [](Session& s) {
      MorvelanAbstractActionDialog* d = s.start();
      ASSERT_NE(nullptr, d);
      ChildProgram::report(QStringLiteral("opened"), where(d));
      ASSERT_TRUE(moveTo(d, kMovedTo)) << where(d).toStdString();
      s.shots.shoot(nullptr, QStringLiteral("moved"));
      // The command line's dialog quits the program when it closes; no event
      // loop runs yet, so the script goes on.
      d->reject();
      QApplication::processEvents();
      ChildProgram::report(QStringLiteral("closedVisible"), QString::number(d->isVisible()));
      s.program.app->startTimestampDialog();
      MorvelanAbstractActionDialog* next = openActionDialog();
      ASSERT_NE(nullptr, next);
      ChildProgram::report(QStringLiteral("next"), QString::fromLatin1(next->metaObject()->className()));
      // Give the window system time to move it elsewhere if it would.
      guitest::spinUntil([] { return false; }, 300);
      ChildProgram::report(QStringLiteral("nextAt"), where(next));
      s.shots.shoot(nullptr, QStringLiteral("reopened"));
      s.closeAndEnd(next);
    }};

// ---------------------------------------------------------------- parent side

// The case's own CAdES files, made by openssl with the test CA's user.
class SignerE2EOps : public SignerE2E {
protected:
  // An attached CAdES-BES of `content` in the working folder, DER.
  QString opensslSigned(const std::string& name, const std::string& content)
  {
    file(name + ".in", content);
    std::string out;
    EXPECT_TRUE(suitetest::run(work,
                               "openssl cms -sign -cades -binary -md sha256 -nodetach -in '" + name + ".in' -signer " +
                                   material.file("user.pem") + " -inkey " + material.file("user.key") +
                                   " -certfile " + material.file("ca.crt") + " -outform DER -out '" + name + "'",
                               out))
        << out;
    return QString::fromStdString(work.file(name));
  }

  // The signer infos that `openssl cms -cmsout -print` lists, -1 when the
  // file does not read as DER CMS.
  int printedSignerInfos(const std::string& name)
  {
    std::string out;
    if (!suitetest::run(work, "openssl cms -cmsout -print -inform DER -in '" + name + "'", out)) {
      ADD_FAILURE() << out;
      return -1;
    }
    const std::size_t at = out.find("signerInfos:");
    if (at == std::string::npos)
      return 0;
    int n = 0;
    for (std::size_t p = out.find("signatureAlgorithm:", at); p != std::string::npos;
         p = out.find("signatureAlgorithm:", p + 1))
      ++n;
    return n;
  }

  // `openssl cms -verify` of an attached signature against the test CA: its
  // log, empty when it passed; the content lands in `name`.out.
  std::string verifyLog(const std::string& name)
  {
    std::string out;
    if (suitetest::run(work, "openssl cms -verify -binary -inform DER -in '" + name + "' -CAfile " +
                                 material.file("ca.crt") + " -purpose any -out '" + name + ".out'",
                       out))
      return std::string();
    return out.empty() ? std::string("openssl cms -verify failed") : out;
  }
};

// ---------------------------------------------------------------- add signature

// The program adds its signature beside openssl's: two signer infos that
// openssl verifies, over the same content.
TEST_F(SignerE2EOps, AddsASecondSignatureToACadesFile)
{
  const std::string content = "Aneks nr 1 do umowy\n";
  const QString input = opensslSigned("aneks.p7s", content);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(1, printedSignerInfos("aneks.p7s"));
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = runSigner({QStringLiteral("-p"), input}, "mainRoad");
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("DialogAddSignature"), run.value(QStringLiteral("dialog")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringList{QString::fromUtf8("Podpis został zapisany w pliku: ")}, run.values(QStringLiteral("result")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  // The signature is extended where it lies.
  EXPECT_EQ(QStringList(), newFiles(before)) << run.lines.join('\n').toStdString();
  EXPECT_EQ(2, printedSignerInfos("aneks.p7s")) << run.lines.join('\n').toStdString();
  EXPECT_EQ("", verifyLog("aneks.p7s"));
  EXPECT_EQ(content, suitetest::readFile<std::string>(work.file("aneks.p7s.out")));
  EXPECT_LE(3, pictures());
}

// Files that are no signatures are rejected before any authentication: no
// PIN question, one rejection per file, the files as they were.
TEST_F(SignerE2EOps, AddSignatureRejectingEveryFileAsksNoPin)
{
  const QStringList inputs = {file("notatka.txt", "notatka\n"), file("lista.txt", "1. chleb\n")};
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = runSigner(QStringList{QStringLiteral("-p")} + inputs, "mainRoad");
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(inputs, run.values(QStringLiteral("file")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("pinDialogs")));
  const QString rejected = QString::fromUtf8("Błąd dodania podpisu: Wskazany plik nie zawiera prawidłowego podpisu");
  EXPECT_EQ(QStringList({rejected, rejected}), run.values(QStringLiteral("result")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(QStringList(), newFiles(before));
  EXPECT_EQ("notatka\n", suitetest::readFile<std::string>(work.file("notatka.txt")));
  EXPECT_EQ("1. chleb\n", suitetest::readFile<std::string>(work.file("lista.txt")));
}

// ---------------------------------------------------------------- time stamp

// The loopback TSA double (openssl ts -reply over the forms tests' PKI) as
// the profile's time-stamp server, written into the profile store.
class SignerE2ETimestamp : public SignerE2EOps {
protected:
  void SetUp() override
  {
    SignerE2EOps::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("python3", "python3");
    SUITE_NEED(std::system("/usr/bin/python3 -c 'import asn1crypto' >/dev/null 2>&1") == 0,
               "no python3 module asn1crypto", "python3-asn1crypto");
    ASSERT_TRUE(pki.ok);
    tsa.reset(new nettest::HttpDouble(pki.dir.path()));
    ASSERT_NE(0, tsa->port());
    const std::string store = home.file(".davuzudezprofiles.conf");
    MrvProfile* p = mrvReadProfile(PROFILE_MEDIA_PATH, store.c_str(), "E2E_KEY_FILE");
    ASSERT_NE(nullptr, p);
    const std::string url = tsa->url("/tsa");
    EXPECT_EQ(0, mrvAddServer(p, SU_DAT, nullptr, "E2E_TSA", url.c_str(), "", ""));
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, store.c_str());
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
    ASSERT_NO_FATAL_FAILURE(trustTheTsa(store));
  }

  // The profile's own configuration, as its user sets it once: the TSA's
  // root trusted, and plain time-stamp requests (the double's responder
  // reads no signed ones).
  void trustTheTsa(const std::string& store)
  {
    // The database the program makes at its start, made first here.
    const std::string db = home.path() + "/db-E2E_KEY_FILE";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(db)));
    ASSERT_LE(mrvCreateDB((db + "/").c_str()), 10);
    MRVctx* ctx = nullptr;
    ASSERT_EQ(0, mrvInitEx(&ctx, mrvReadProfile(PROFILE_MEDIA_PATH, store.c_str(), "E2E_KEY_FILE")));
    std::unique_ptr<MRVctx, int (*)(MRVctx*) noexcept> owned(ctx, &mrvDeinit);
    ASSERT_EQ(0, mrvStorePIN(ctx, 1, signertest::kKeyFilePass));
    ASSERT_LE(mrvAuthenticateEx(ctx, 0), 10);
    ASSERT_EQ(1, ctx->cfgManager.setIntOpt(3, 0, false));
    SignedCertificate* root = nullptr;
    ASSERT_EQ(0, mrvAllocateCertFromFile(pki.dir.file("ca.der").c_str(), &root));
    const int rc = mrvInstallRoot(ctx, root, KM_LOCATION_CONFIG, 0);
    mrvDeleteObject(root);
    ASSERT_EQ(0, rc) << mrvReportText(ctx);
  }
  void TearDown() override
  {
    tsa.reset();
    SignerE2EOps::TearDown();
  }

  // The signature time stamps of the first signer of `name` that pass
  // `openssl ts -verify` over its signature value; -1 when it does not read.
  int verifiedTimeStamps(const std::string& name)
  {
    std::string log;
    if (!suitetest::run(work,
                        "/usr/bin/python3 -c \"\n"
                        "from asn1crypto import cms\n"
                        "ci = cms.ContentInfo.load(open('" + name + "','rb').read())\n"
                        "si = ci['content']['signer_infos'][0]\n"
                        "open('value.bin','wb').write(si['signature'].native)\n"
                        "n = 0\n"
                        "ua = si['unsigned_attrs']\n"
                        "for a in (ua if isinstance(ua, cms.CMSAttributes) else []):\n"
                        "  if a['type'].dotted == '1.2.840.113549.1.9.16.2.14':\n"
                        "    for v in a['values']:\n"
                        "      n += 1\n"
                        "      open('token%d.der' % n,'wb').write(v.dump())\n"
                        "print(n)\n\"",
                        log)) {
      ADD_FAILURE() << log;
      return -1;
    }
    const int n = std::atoi(log.c_str());
    int verified = 0;
    for (int i = 1; i <= n; ++i) {
      std::string out;
      if (suitetest::run(work, "openssl ts -verify -token_in -in token" + std::to_string(i) +
                                   ".der -data value.bin -CAfile " + pki.dir.file("ca.pem") + " -untrusted " +
                                   pki.dir.file("tsa.pem") + " 2>&1",
                         out))
        ++verified;
      else
        ADD_FAILURE() << out;
    }
    return verified;
  }

  const formstest::Pki& pki = formstest::Pki::get();
  std::unique_ptr<nettest::HttpDouble> tsa;
};

// The PIN first (the dialog authenticates before it builds the tasks), then
// the token from the double on the signature, which openssl verifies; the
// signature itself still verifies.
TEST_F(SignerE2ETimestamp, TimeStampsASignedFileWithATokenOpensslVerifies)
{
  const std::string content = "Protokół odbioru\n";
  const QString input = opensslSigned("protokol.p7m", content);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(0, verifiedTimeStamps("protokol.p7m"));
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  const signertest::ChildRun run = runSigner({QStringLiteral("-t"), input}, "mainRoad");
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("DialogTimestamp"), run.value(QStringLiteral("dialog")));
  ASSERT_EQ(QStringLiteral("1"), run.value(QStringLiteral("ended"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("pinDialogs")));
  EXPECT_EQ(QStringList{QString::fromUtf8("Znacznik czasu został zapisany w pliku: ") + input},
            run.values(QStringLiteral("result")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(1, tsa->count("/tsa")) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringList(), newFiles(before)) << run.lines.join('\n').toStdString();
  EXPECT_EQ(1, verifiedTimeStamps("protokol.p7m")) << run.lines.join('\n').toStdString();
  EXPECT_EQ("", verifyLog("protokol.p7m"));
  EXPECT_EQ(content, suitetest::readFile<std::string>(work.file("protokol.p7m.out")));
}

// ---------------------------------------------------------------- small screen

struct ScreenCase {
  const char* name;
  const char* option;
  const char* dialog;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

class SignerE2ESmallScreen : public SignerE2E, public ::testing::WithParamInterface<ScreenCase> {};

// Every action dialog keeps the desktop's height minus 120 on a desktop 768
// pixels high (the signing dialog's case is in signer_e2e_test.cpp).
TEST_P(SignerE2ESmallScreen, KeepsTheMinimumHeightOfTheDesktop)
{
  const ScreenCase& c = GetParam();
  const signertest::ChildRun run =
      runSigner({QString::fromLatin1(c.option), file("a.p7s", "a")}, "sizes", QStringLiteral("1024x768x24"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QString::fromLatin1(c.dialog), run.value(QStringLiteral("dialog")));
  EXPECT_EQ(QStringLiteral("768"), run.value(QStringLiteral("desktop")));
  EXPECT_EQ(QStringLiteral("648"), run.value(QStringLiteral("minimumHeight")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(2, pictures());
}

INSTANTIATE_TEST_SUITE_P(Cases, SignerE2ESmallScreen,
                         ::testing::Values(ScreenCase{"AddSignature", "-p", "DialogAddSignature"},
                                           ScreenCase{"TimeStamp", "-t", "DialogTimestamp"}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

// A signing dialog hidden at a place: the time-stamp dialog opened next in
// the same run stands there.
TEST_F(SignerE2E, NextActionDialogOpensWhereTheLastWasHidden)
{
  const signertest::ChildRun run = runSigner({file("a.txt", "a")}, "sharedPosition", QStringLiteral("1024x768x24"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("DialogSign"), run.value(QStringLiteral("dialog")));
  const QString moved = QStringLiteral("%1,%2").arg(kMovedTo.x()).arg(kMovedTo.y());
  // Opened elsewhere, so that the shared place is not where it opens anyway.
  EXPECT_NE(moved, run.value(QStringLiteral("opened")));
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("closedVisible")));
  EXPECT_EQ(QStringLiteral("DialogTimestamp"), run.value(QStringLiteral("next")));
  EXPECT_EQ(moved, run.value(QStringLiteral("nextAt"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(3, pictures());
}

// ---------------------------------------------------------------- command line

// A file first makes every argument a file: the signing dialog lists the
// three, the option among them.
TEST_F(SignerE2E, OptionAfterAFileIsAFileOfTheSigningDialog)
{
  const QString a = file("a.txt", "a");
  const QString b = file("b.txt", "b");
  const QStringList args = {a, QStringLiteral("-d"), b};
  const signertest::ChildRun run = runSigner(args, "open");
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringList{QStringLiteral("DialogSign")}, run.values(QStringLiteral("dialog")));
  EXPECT_EQ(args, run.values(QStringLiteral("file"))) << run.lines.join('\n').toStdString();
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit")));
  EXPECT_EQ(1, pictures());
}

struct ProgramCase {
  const char* name;
  std::vector<const char*> args;  // "@" stands for the case's file
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

class SignerE2EProgram : public SignerE2E, public ::testing::WithParamInterface<ProgramCase> {};

// The real binary with an option it does not know before a file: a usage
// error (exit 2, the option named on the error output), no window, and the
// file and its folder as they were.
TEST_P(SignerE2EProgram, UnknownOptionIsAUsageErrorAndReadsNoFile)
{
  const ProgramCase& c = GetParam();
  ASSERT_TRUE(QFileInfo(QStringLiteral(MORVELAN_SIGNER_PATH)).isExecutable()) << MORVELAN_SIGNER_PATH;
  const QString input = file("umowa.txt", "umowa\n");
  QStringList args;
  for (const char* a : c.args)
    args << (std::string(a) == "@" ? input : QString::fromUtf8(a));
  const QStringList before = QDir(QString::fromStdString(work.path())).entryList(QDir::Files);
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(work.path()));
  program.start(QStringLiteral(MORVELAN_SIGNER_PATH), args);
  ASSERT_TRUE(program.waitForStarted(10000));
  const bool ended = program.waitForFinished(30000);
  if (!ended) {
    program.kill();
    program.waitForFinished();
  }
  ASSERT_TRUE(ended) << "the program stayed";
  EXPECT_EQ(2, program.exitCode());
  const QString errors = QString::fromLocal8Bit(program.readAllStandardError());
  EXPECT_TRUE(errors.contains(QStringLiteral("unknown option ") + QString::fromUtf8(c.args[0]))) << errors.toStdString();
  EXPECT_EQ(QStringList(), newFiles(before));
  EXPECT_EQ("umowa\n", suitetest::readFile<std::string>(work.file("umowa.txt")));
}

INSTANTIATE_TEST_SUITE_P(Cases, SignerE2EProgram,
                         ::testing::Values(ProgramCase{"ThreeCharacterOption", {"-cx", "@"}},
                                           ProgramCase{"UnknownLetter", {"-q", "@"}}),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) { return std::string(info.param.name); });

}  // namespace
