// The signing program's entry: the command line as the application object
// reads it, the library path, the language switch, the single-instance guard,
// the profile store's keep-session key, and the real morvelan_signer started
// as a user starts it.
//
// The windows a start opens for each command line, and the main window's
// operations that open one action dialog at a time.
//
// A process holds one application object, and the test program's is made
// before any test runs: the cases that need a MorvelanSignatureGui of their
// own run a disabled child half (SignerEntryChild.DISABLED_*) in a process of
// their own (signer_fixture.h).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPointer>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QStringList>
#include <QTextStream>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/MrvGuiCtx.h"
#include "actions/DialogSign.h"
#include "actions/MorvelanAbstractActionDialog.h"
#include "actions/MorvelanAbstractActionWizard.h"
#include "documents/SignatureInfoDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/LimitSingleInstance.h"
#include "mainwindow/MorvelanMainDialog.h"
#include "mainwindow/MorvelanSignatureGui.h"
#include "settings/KeepSessionOpen.h"
#include "signer_fixture.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/src/config/univcfgmgr.h"
#include "viewers/DocumentViewDialog.h"

namespace {

const char kKeepKey[] = "\\DALVON_KWALIFIKOWANY\\PKCS11KEEPSESSIONOPEN[l]";

QByteArray fileBytes(const std::string& path)
{
  QFile f(QString::fromStdString(path));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the child half saw: the engine's operation type and the files, or,
// with languages, what the switch left.
using ChildView = signertest::ChildRun;

// Runs SignerEntryChild.DISABLED_Run with `args` as the program's command
// line and `languages` (comma-separated) for setLanguage in that order.
ChildView runChild(const suitetest::ScratchDir& dir, const QStringList& args, const QString& languages = QString())
{
  return signertest::runChildHalf("SignerEntryChild.DISABLED_Run", args, dir.file("child.out"),
                                  {{QStringLiteral("SIGNER_ENTRY_LANGS"), languages}});
}

// The visible action dialogs, by class, with their files.
// The windows a command line or the panel opens: action dialogs, wizards,
// the information and document-view dialogs.
bool isOperationWindow(QWidget* w)
{
  return qobject_cast<MorvelanAbstractActionDialog*>(w) != nullptr ||
         qobject_cast<MorvelanAbstractActionWizard*>(w) != nullptr ||
         qobject_cast<SignatureInfoDialog*>(w) != nullptr || qobject_cast<DocumentViewDialog*>(w) != nullptr;
}

QStringList openActionDialogs()
{
  QStringList open;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isOperationWindow(w) && w->isVisible())
      open << QString::fromLatin1(w->metaObject()->className());
  return open;
}

QDialog* openActionDialog()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (isOperationWindow(w) && w->isVisible())
      return static_cast<QDialog*>(w);
  return nullptr;
}

}  // namespace

// The child half: one application object over the command line the parent
// gave; it writes the operation type and the files, one a line (after a
// language switch: the default locale, a program text, a Qt text).
TEST(SignerEntryChild, DISABLED_Run)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SignerEntry test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  QStringList lines;
  const QString languages = QString::fromUtf8(std::getenv("SIGNER_ENTRY_LANGS"));
  if (languages.isEmpty()) {
    lines << QString::number(program.engine->opType) << program.app->commandLineFiles();
  } else {
    for (const QString& code : languages.split(','))
      program.app->setLanguage(code);
    lines << QLocale().name() << program.engine->getErrorText(56)
          << QCoreApplication::translate("QPlatformTheme", "&Yes");
  }
  for (const QString& line : lines)
    signertest::ChildProgram::report(line);
}

// The child half of a start as the program makes it: showGui, then the
// dialog it opened (class and files) or the main window is closed from a
// timer ("Zamknij" for the main window) and the event loop's exit code is
// reported. Message boxes are reported and accepted.
TEST(SignerEntryChild, DISABLED_Window)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SignerEntry test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  std::unique_ptr<guitest::ModalAnswerer> boxes(new guitest::ModalAnswerer);
  const bool shown = program.app->showGui();
  for (const guitest::SeenBox& box : boxes->boxes)
    signertest::ChildProgram::report(QStringLiteral("box"), box.text);
  boxes.reset();
  signertest::ChildProgram::report(QStringLiteral("shown"), QString::number(shown));
  for (const QString& open : openActionDialogs())
    signertest::ChildProgram::report(QStringLiteral("dialog"), open);
  MorvelanMainDialog* main = program.app->mainDialog();
  if (main != nullptr && main->isVisible())
    signertest::ChildProgram::report(QStringLiteral("dialog"), QStringLiteral("MorvelanMainDialog"));
  if (QDialog* d = openActionDialog())
    if (auto* tree = d->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget"))
      for (const QString& f : tree->getFileList())
        signertest::ChildProgram::report(QStringLiteral("file"), f);
  if (!shown)
    return;
  // Where the first window stands once it has settled: its frame and the
  // screen's available area, "X Y WIDTH HEIGHT" each.
  guitest::spinUntil([] { return false; }, 300);
  QWidget* first = openActionDialog();
  if (first == nullptr)
    first = main;
  if (first != nullptr) {
    const auto rect = [](const QRect& r) {
      return QStringLiteral("%1 %2 %3 %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    signertest::ChildProgram::report(QStringLiteral("frame"), rect(first->frameGeometry()));
    signertest::ChildProgram::report(QStringLiteral("available"), rect(first->screen()->availableGeometry()));
  }
  // Closing the one dialog must end the event loop; the watchdog's 99 says
  // it did not.
  QTimer::singleShot(300, [main] {
    if (QDialog* d = openActionDialog())
      d->reject();
    else if (main != nullptr)
      main->findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
  });
  QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
  signertest::ChildProgram::report(QStringLiteral("exit"), QString::number(program.app->exec()));
  signertest::ChildProgram::report(QStringLiteral("left"), openActionDialogs().join(','));
}

// The child half of the main window's operations: after a start without
// files (engine loaded, nothing shown) each operation in turn, reporting
// "OPERATION CLASS SEAL XML PREVIOUS-GONE OPEN-COUNT"; then a signing dialog
// moved to the top edge 333 and closed, a time-stamp dialog moved to 150 and
// closed, and the top of the next signing dialog.
TEST(SignerEntryChild, DISABLED_Operations)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SignerEntry test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  guitest::ModalAnswerer boxes;
  ASSERT_TRUE(program.app->showGui());
  ASSERT_NE(nullptr, program.app->mainDialog());
  QPointer<QDialog> previous;
  const auto note = [&](const char* operation) {
    QDialog* d = openActionDialog();
    auto* sign = qobject_cast<DialogSign*>(d);
    signertest::ChildProgram::report(
        QString::fromLatin1(operation),
        QStringLiteral("%1 %2 %3 %4 %5")
            .arg(d != nullptr ? QString::fromLatin1(d->metaObject()->className()) : QStringLiteral("none"))
            .arg(sign != nullptr && sign->isSeal())
            .arg(program.engine->xmlSignatureMode)
            .arg(previous.isNull())
            .arg(openActionDialogs().size()));
    previous = d;
  };
  program.app->startSignatureDialog(false);
  note("signature");
  program.app->startTimestampDialog();
  note("timestamp");
  program.app->startSignatureDialog(true);
  note("seal");
  program.app->startXmlSignatureDialog();
  note("xml");

  program.engine->xmlSignatureMode = false;
  program.app->startSignatureDialog(false);
  QDialog* d = openActionDialog();
  ASSERT_NE(nullptr, d);
  d->setGeometry(d->geometry().x(), 333, d->width(), d->height());
  guitest::spinUntil([&] { return d->geometry().y() == 333; }, 3000);
  // The close brings the main window back.
  d->reject();
  QApplication::processEvents();
  // A dialog of another kind closed elsewhere moves the position that all
  // action dialogs share; the signing dialog keeps its own top.
  program.app->startTimestampDialog();
  d = openActionDialog();
  ASSERT_NE(nullptr, d);
  d->setGeometry(d->geometry().x(), 150, d->width(), d->height());
  guitest::spinUntil([&] { return d->geometry().y() == 150; }, 3000);
  d->reject();
  QApplication::processEvents();
  program.app->startSignatureDialog(false);
  d = openActionDialog();
  ASSERT_NE(nullptr, d);
  guitest::spinUntil([] { return false; }, 200);
  signertest::ChildProgram::report(QStringLiteral("top"), QString::number(d->geometry().y()));
  for (const guitest::SeenBox& box : boxes.boxes)
    signertest::ChildProgram::report(QStringLiteral("box"), box.text);
}

namespace {

// A start of the program in the test's home with a key-file profile that
// settings name as the default one.
class SignerWindowTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    const std::string failed = signertest::makeKeyFile(material);
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_NO_FATAL_FAILURE(signertest::writeKeyFileProfile(home.path(), "ENTRY_FILE", material.file("user.p12")));
  }
  suitetest::ScratchDir material;
  suitetest::ScratchDir work;
};

}  // namespace

// ---------------------------------------------------------------- first window

struct WindowCase {
  const char* name;
  std::vector<const char*> args;  // "@" stands for a file of the test's own
  const char* dialog;             // the class that opens, "" for none
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class SignerFirstWindow : public SignerWindowTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(SignerFirstWindow, OpensTheOperationsDialogAndItsCloseEndsTheProgram)
{
  const WindowCase& c = GetParam();
  const std::string a = work.file("a.txt");
  const std::string b = work.file("b c.txt");
  suitetest::writeFile(a, "a");
  suitetest::writeFile(b, "b");
  QStringList args;
  QStringList files;
  int file = 0;
  for (const char* arg : c.args) {
    if (std::string(arg) == "@") {
      files << QString::fromStdString(file++ == 0 ? a : b);
      args << files.back();
    } else {
      args << QString::fromUtf8(arg);
    }
  }
  const signertest::ChildRun run = signertest::runChildHalf("SignerEntryChild.DISABLED_Window", args, work.file("out"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  const QString dialog = QString::fromUtf8(c.dialog);
  if (dialog.isEmpty()) {
    // showGui false: the program ends with code 0 without its event loop.
    EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("shown")));
    EXPECT_EQ(QStringList(), run.values(QStringLiteral("dialog")));
    EXPECT_EQ(QStringList(), run.values(QStringLiteral("exit")));
    return;
  }
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("shown")));
  EXPECT_EQ(QStringList{dialog}, run.values(QStringLiteral("dialog")));
  // The main window and the information windows have no file list.
  const bool fileList = dialog != QStringLiteral("MorvelanMainDialog") && dialog != QStringLiteral("DocumentViewDialog") &&
                        dialog != QStringLiteral("SignatureInfoDialog");
  EXPECT_EQ(fileList ? files : QStringList(), run.values(QStringLiteral("file")));
  EXPECT_EQ(QStringList{QStringLiteral("0")}, run.values(QStringLiteral("exit"))) << run.output.toStdString();
  EXPECT_EQ(QString(), run.value(QStringLiteral("left")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignerFirstWindow,
    ::testing::Values(WindowCase{"FilesSign", {"@", "@"}, "DialogSign"},
                      WindowCase{"AddSignature", {"-p", "@"}, "DialogAddSignature"},
                      WindowCase{"TimeStamp", {"-t", "@", "@"}, "DialogTimestamp"},
                      // Protection has no window (the counter-signature wizard's
                      // start from "-c" is its own test).
                      WindowCase{"Protect", {"-e", "@"}, ""},
                      WindowCase{"Verify", {"-d", "@", "@"}, "VerifySignatureWizard"},
                      WindowCase{"DecryptAndVerify", {"-u", "@"}, "VerifySignatureWizard"},
                      // The information windows take the first file only.
                      WindowCase{"DocumentView", {"-x", "@", "@"}, "DocumentViewDialog"},
                      WindowCase{"SignatureInfo", {"-z", "@", "@"}, "SignatureInfoDialog"},
                      // No file: the main window; an unknown option (a usage
                      // error) opens nothing.
                      WindowCase{"NoFileMainWindow", {}, "MorvelanMainDialog"},
                      WindowCase{"OptionWithoutFileMainWindow", {"-p"}, "MorvelanMainDialog"},
                      WindowCase{"UnknownOptionNoWindow", {"-q", "@"}, ""}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

using SignerFirstWindowPlace = SignerWindowTest;

// The first window of a command line opens inside the screen's available
// area and centred on it, on a low and on a large desktop: the verification
// window of "-d" was placed at a fixed corner whatever its width.
TEST_F(SignerFirstWindowPlace, InsideTheScreenAndCentred)
{
  struct Case {
    const char* name;
    std::vector<const char*> args;
    const char* screen;
  } cases[] = {
      {"verify, low", {"-d", "@"}, "1024x768x24"},
      {"verify, large", {"-d", "@"}, "1600x1000x24"},
      {"sign, low", {"@"}, "1024x768x24"},
      {"main window, low", {}, "1024x768x24"},
  };
  const std::string a = work.file("a.txt");
  suitetest::writeFile(a, "a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList args;
    for (const char* arg : c.args)
      args << (std::string(arg) == "@" ? QString::fromStdString(a) : QString::fromUtf8(arg));
    const signertest::ChildRun run = signertest::runChildHalf("SignerEntryChild.DISABLED_Window", args,
                                                              work.file("out"), {}, QString::fromLatin1(c.screen));
    ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
    const QStringList f = run.value(QStringLiteral("frame")).split(QLatin1Char(' '));
    const QStringList s = run.value(QStringLiteral("available")).split(QLatin1Char(' '));
    ASSERT_EQ(4, f.size()) << run.output.toStdString();
    ASSERT_EQ(4, s.size());
    const QRect frame(f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3].toInt());
    const QRect available(s[0].toInt(), s[1].toInt(), s[2].toInt(), s[3].toInt());
    EXPECT_TRUE(available.contains(frame)) << run.value(QStringLiteral("frame")).toStdString() << " on "
                                           << run.value(QStringLiteral("available")).toStdString();
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 3) << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - available.center().y()), 3) << frame.y();
  }
}

// ---------------------------------------------------------------- main window's operations

using SignerOperations = SignerWindowTest;

TEST_F(SignerOperations, EachOpensItsDialogAfterReleasingThePrevious)
{
  const signertest::ChildRun run = signertest::runChildHalf("SignerEntryChild.DISABLED_Operations", {}, work.file("out"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  // class, seal variant, engine's XML mode, previous destroyed, open dialogs
  EXPECT_EQ(QStringLiteral("DialogSign 0 0 1 1"), run.value(QStringLiteral("signature")));
  EXPECT_EQ(QStringLiteral("DialogTimestamp 0 0 1 1"), run.value(QStringLiteral("timestamp")));
  EXPECT_EQ(QStringLiteral("DialogSign 1 0 1 1"), run.value(QStringLiteral("seal")));
  EXPECT_EQ(QStringLiteral("DialogSign 0 1 1 1"), run.value(QStringLiteral("xml")));
}

// Needs the signing dialog's own move to the top it is given.
TEST_F(SignerOperations, SignatureDialogReopensAtTheTopWhereTheLastClosed)
{
  const signertest::ChildRun run = signertest::runChildHalf("SignerEntryChild.DISABLED_Operations", {}, work.file("out"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringLiteral("333"), run.value(QStringLiteral("top")));
}

// ---------------------------------------------------------------- command line

struct CommandLineCase {
  const char* name;
  std::vector<const char*> args;
  int opType;
  std::vector<const char*> files;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class SignerCommandLine : public guitest::GuiTest, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(SignerCommandLine, SetsOperationAndFiles)
{
  const CommandLineCase& c = GetParam();
  QStringList args;
  for (const char* a : c.args)
    args << QString::fromUtf8(a);
  suitetest::ScratchDir dir;
  const ChildView view = runChild(dir, args);
  ASSERT_EQ(0, view.exitCode) << view.output.toStdString();
  QStringList expected = {QString::number(c.opType)};
  for (const char* f : c.files)
    expected << QString::fromUtf8(f);
  EXPECT_EQ(expected, view.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignerCommandLine,
    ::testing::Values(
        CommandLineCase{"NoArgumentIsTheMainWindow", {}, 4, {}},
        // An empty list always means the main window, whatever the option.
        CommandLineCase{"OptionWithoutFile", {"-c"}, 7, {}},
        CommandLineCase{"ThreeCharacterOptionReadsNothing", {"-cx", "f.txt"}, 4, {}},
        CommandLineCase{"OneCharacterOptionReadsNothing", {"-", "f.txt"}, 4, {}},
        CommandLineCase{"UnknownLetterReadsNothing", {"-q", "f.txt"}, 4, {}},
        CommandLineCase{"LettersAreCaseSensitive", {"-P", "f.txt"}, 4, {}},
        CommandLineCase{"FirstFileMakesEverythingAFile", {"a", "-d", "b"}, 0, {"a", "-d", "b"}},
        CommandLineCase{"OptionLikeFileAfterAnOption", {"-d", "-x"}, 2, {"-x"}},
        CommandLineCase{"EveryFileIsKept", {"-z", "a", "b"}, 10, {"a", "b"}},
        CommandLineCase{"Protect", {"-e", "a"}, 1, {"a"}},
        CommandLineCase{"AddSignature", {"-p", "dir/x y.pdf"}, 5, {"dir/x y.pdf"}},
        CommandLineCase{"TimeStampLocalEncoding", {"-t", "zażółć.pdf"}, 6, {"zażółć.pdf"}},
        CommandLineCase{"DecryptAndVerify", {"-u", "m.p7m"}, 3, {"m.p7m"}},
        CommandLineCase{"DocumentView", {"-x", "s.xml"}, 11, {"s.xml"}},
        // Qt's own options are taken before the program reads its line.
        CommandLineCase{"QtOptionsAreNotFiles", {"-reverse", "-style", "fusion", "a"}, 0, {"a"}}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- language

struct LanguageCase {
  const char* name;
  const char* codes;    // switched to in this order
  const char* stored;   // the user's language afterwards
  const char* locale;   // QLocale's default
  const char* program;  // the engine's text of code 56
  const char* qt;       // Qt's "&Yes"
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class SignerLanguage : public guitest::GuiTest, public ::testing::WithParamInterface<LanguageCase> {};

const char kEngine56Pl[] = "Błąd otwarcia pliku wejściowego";

TEST_P(SignerLanguage, SwitchesCataloguesAndStoresTheCode)
{
  const LanguageCase& c = GetParam();
  suitetest::ScratchDir dir;
  const ChildView view = runChild(dir, {}, QString::fromUtf8(c.codes));
  ASSERT_EQ(0, view.exitCode) << view.output.toStdString();
  EXPECT_EQ(QStringList({QString::fromUtf8(c.locale), QString::fromUtf8(c.program), QString::fromUtf8(c.qt)}),
            view.lines);
  ConfManager store;
  store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  EXPECT_EQ(QString::fromUtf8(c.stored), store.getLanguageFromSignerUserConfig());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignerLanguage,
    ::testing::Values(
        LanguageCase{"English", "en", "en", "en_US", "Error opening the input file", "&Yes"},
        LanguageCase{"Polish", "pl", "pl", "pl_PL", kEngine56Pl, "&Tak"},
        // No catalogue of either kind: Polish program texts, Qt's English.
        LanguageCase{"GermanHasNoCatalogue", "de", "de", "de_DE", kEngine56Pl, "&Yes"},
        // A switch that loads nothing must also take the old catalogues away.
        LanguageCase{"SwitchAwayFromEnglish", "en,de", "de", "de_DE", kEngine56Pl, "&Yes"},
        LanguageCase{"SwitchAwayFromPolish", "pl,en", "en", "en_US", "Error opening the input file", "&Yes"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- library path

class SignerLibraryPath : public guitest::GuiTest {
protected:
  void TearDown() override
  {
    for (const QString& p : added)
      QCoreApplication::removeLibraryPath(p);
    guitest::GuiTest::TearDown();
  }
  QStringList added;
};

TEST_F(SignerLibraryPath, ProgramFolderThenSystemLibrariesWhenPresent)
{
  suitetest::ScratchDir dir;
  const QString root = QString::fromStdString(dir.path());
  const QString program = root + "/bin";
  QDir().mkpath(program);
  QDir().mkpath(root + "/lib");
  QFile plain(root + "/plain");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  struct Case {
    const char* systemLib;
    bool taken;
  } cases[] = {{"/lib", true}, {"/plain", true}, {"/missing", false}};
  for (const Case& c : cases) {
    const QString lib = root + QString::fromUtf8(c.systemLib);
    MorvelanSignatureGui::addLibraryPaths(program, lib);
    added << program << lib;
    const QStringList after = QCoreApplication::libraryPaths();
    EXPECT_TRUE(after.contains(program)) << c.systemLib;
    EXPECT_EQ(c.taken, after.contains(lib)) << c.systemLib;
    EXPECT_FALSE(after.contains(QStringLiteral("."))) << c.systemLib;
    for (const QString& p : after)
      EXPECT_TRUE(QDir::isAbsolutePath(p)) << p.toStdString();
  }
}

// ---------------------------------------------------------------- single instance

TEST(SignerSingleInstance, NeverReportsAnotherAndHoldsNothing)
{
  const auto openFiles = [] { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };
  const int before = openFiles();
  const LimitSingleInstance first("MORVELAN_SIGNATURE_SINGLE_INSTANCE_MUTEX");
  const LimitSingleInstance second("MORVELAN_SIGNATURE_SINGLE_INSTANCE_MUTEX");
  EXPECT_FALSE(first.isAnotherInstanceRunning());
  EXPECT_FALSE(second.isAnotherInstanceRunning());
  EXPECT_FALSE(limitSingleInstance.isAnotherInstanceRunning());
  EXPECT_EQ(before, openFiles());
}

// ---------------------------------------------------------------- keep-session key

class KeepSessionOpen : public guitest::GuiTest {
protected:
  std::string store() const { return home.file(".davuzudezprofiles.conf"); }
};

TEST_F(KeepSessionOpen, MissingStoreStaysMissing)
{
  checkKeepSessionOpen();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(store())));
}

TEST_F(KeepSessionOpen, AppendsTheKeyOnceWhereItLacks)
{
  const std::string key = std::string(kKeepKey) + " = 1\n";
  struct Case {
    const char* name;
    std::string before;
    std::string after;
  } cases[] = {
      {"empty", "", key},
      {"lines", "\\A\\B[s] = x\n", "\\A\\B[s] = x\n" + key},
      // The last line keeps its own line.
      {"no final line feed", "\\A\\B[s] = x", "\\A\\B[s] = x\n" + key},
      {"present", "\\A[s] = y\n" + std::string(kKeepKey) + " = 0\n", "\\A[s] = y\n" + std::string(kKeepKey) + " = 0\n"},
  };
  for (const Case& c : cases) {
    suitetest::writeFile(store(), c.before);
    checkKeepSessionOpen();
    checkKeepSessionOpen();
    EXPECT_EQ(QByteArray::fromStdString(c.after), fileBytes(store())) << c.name;
  }
}

// ---------------------------------------------------------------- the program

// morvelan_signer from the build tree, laid out as installed, with the test's
// home holding one key-file profile, so that the start loads settings and
// profile without a question.
class SignerProgram : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    ASSERT_TRUE(QFileInfo(QStringLiteral(MORVELAN_SIGNER_PATH)).isExecutable()) << MORVELAN_SIGNER_PATH;
    ASSERT_EQ(QStringLiteral("bin"), QFileInfo(QStringLiteral(MORVELAN_SIGNER_PATH)).dir().dirName());
    const std::string failed = suitetest::runAll(
        work, {"openssl req -x509 -newkey rsa:2048 -nodes -keyout k.key -subj /CN=signer -days 2 -out k.pem",
               "openssl pkcs12 -export -legacy -in k.pem -inkey k.key -passout pass:entry-1 -out k.p12"});
    ASSERT_TRUE(failed.empty()) << failed;
    MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS12);
    ASSERT_NE(nullptr, p);
    for (const auto& attr : std::vector<std::pair<long, std::string>>{
             {MRVPROFILE_ATTR_NAME, "ENTRY_FILE"},
             {MRVPROFILE_ATTR_PKCS12_FILE, work.file("k.p12")},
             {MRVPROFILE_ATTR_DB_TYPE, "morvelan"},
             {MRVPROFILE_ATTR_DB, home.path() + "/db-entry"}})
      EXPECT_EQ(0, mrvSetProfileAttr(p, attr.first, attr.second.data(), static_cast<long>(attr.second.size())));
    // The program's profile store, named (the core's own default differs).
    const std::string storePath = home.file(".davuzudezprofiles.conf");
    const int rc = mrvWriteProfile(p, PROFILE_MEDIA_PATH, storePath.c_str());
    mrvDeleteObject(p);
    ASSERT_EQ(0, rc);
    // The store gains the qualified profile's keep-session key at the start,
    // so the settings name the default profile: no profile choice comes up.
    UniversalConfMgr settings;
    settings.setData("\\Settings\\NoDefaultProfile", 0L);
    settings.setData("\\GuiSigProfile", "ENTRY_FILE");
    settings.seveToFile(ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().constData());
  }

  // Runs the program in `work` to its end (at most a minute); its exit code,
  // -1 when it did not end by itself.
  int run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
  {
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(work.path()));
    program.start(QStringLiteral(MORVELAN_SIGNER_PATH), args);
    const bool ended = program.waitForFinished(60000);
    if (!ended) {
      // What the program waits for shows on the display it shares with us.
      guitest::StepShots shots;
      shots.shoot(nullptr, QStringLiteral("hung"));
      program.kill();
      program.waitForFinished();
    }
    output = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
    return ended && program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  }

  suitetest::ScratchDir work;
  QString output;
};

TEST_F(SignerProgram, ProtectWithFilesOpensNothingAndEndsWithZero)
{
  EXPECT_EQ(0, run({QStringLiteral("-e"), QStringLiteral("a")})) << output.toStdString();
  // The start got past the settings and the profile: the system language
  // ("C" names none, so English) is the stored choice, and the profile store
  // keeps the session of the qualified profile open.
  ConfManager store;
  store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  EXPECT_EQ(QStringLiteral("en"), store.getLanguageFromSignerUserConfig());
  EXPECT_TRUE(fileBytes(home.file(".davuzudezprofiles.conf")).contains(QByteArray(kKeepKey) + " = 1\n"));
}

// Without files the program stays with its main window (its "Zamknij" is
// tried in MainWindowE2E); the screen shows it.
TEST_F(SignerProgram, WithoutFilesKeepsRunningWithTheMainWindow)
{
  QProcess program;
  program.setWorkingDirectory(QString::fromStdString(work.path()));
  program.start(QStringLiteral(MORVELAN_SIGNER_PATH), QStringList());
  ASSERT_TRUE(program.waitForStarted(10000));
  EXPECT_FALSE(program.waitForFinished(4000))
      << "ended with " << program.exitCode() << ": " << program.readAll().toStdString();
  guitest::StepShots shots;
  shots.shoot(nullptr, QStringLiteral("main-window"));
  program.kill();
  program.waitForFinished();
}

// Qt looks for plugins in the library path: the program's folder, never the
// working directory it was started from.
TEST_F(SignerProgram, LoadsNoPluginsFromTheWorkingDirectory)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_DEBUG_PLUGINS"), QStringLiteral("1"));
  ASSERT_EQ(0, run({QStringLiteral("-e"), QStringLiteral("a")}, env)) << output.toStdString();
  const QString cwd = QDir(QString::fromStdString(work.path())).canonicalPath();
  const QString bin = QFileInfo(QStringLiteral(MORVELAN_SIGNER_PATH)).canonicalPath();
  QStringList searched;
  for (const QString& line : output.split('\n'))
    if (line.contains(QStringLiteral("checking directory path")))
      searched << line;
  ASSERT_FALSE(searched.isEmpty()) << output.toStdString();
  bool programFolder = false;
  for (const QString& line : searched) {
    EXPECT_FALSE(line.contains('"' + cwd + '/')) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("\"./"))) << line.toStdString();
    programFolder = programFolder || line.contains('"' + bin + '/');
  }
  EXPECT_TRUE(programFolder) << searched.join('\n').toStdString();
}
