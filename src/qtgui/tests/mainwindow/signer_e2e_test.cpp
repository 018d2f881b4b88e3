// The signing program end to end: each case runs the real
// MorvelanSignatureGui from a command line in a process of its own (the
// child half SignerE2EChild.DISABLED_Run, see signer_fixture.h), in a home
// holding a key-file profile made with openssl. The child drives its windows
// as a user does, from timers (answering every modal dialog: certificate
// choice, PIN, messages), reports what it saw and saves a picture per step
// into the parent test's gui-artifacts folder; the parent checks the report
// and the files with independent tools.
//
// A case is a parent test that names a script of the child (the table
// kScripts below) and a command line. The main road is one script, so a
// further signing case is its files, its command line and its oracle.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "actions/DialogAddSignature.h"
#include "actions/DialogSign.h"
#include "actions/DialogTimestamp.h"
#include "actions/MorvelanAbstractActionDialog.h"
#include "cards/PinDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/QtGuiSignDialogButtonBox.h"
#include "documents/SelectUserCertificateDialog.h"
#include "gui_support.h"
#include "settings/SignatureFileExtProfile.h"
#include "signer_fixture.h"

namespace {

using signertest::ChildProgram;

// ---------------------------------------------------------------- child side

// Pictures of the child's steps, in the parent's folder (SIGNER_CHILD_SHOTS),
// numbered and checked as guitest::StepShots numbers and checks them.
class ChildShots {
public:
  ChildShots() : dir_(QString::fromLocal8Bit(std::getenv("SIGNER_CHILD_SHOTS"))) {}
  void shoot(QWidget* w, const QString& step)
  {
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    QImage image;
    if (w != nullptr)
      image = w->grab().toImage();
    else if (QScreen* screen = QGuiApplication::primaryScreen())
      image = screen->grabWindow(0).toImage();
    ASSERT_FALSE(image.isNull()) << "no picture of step " << step.toStdString();
    EXPECT_FALSE(guitest::StepShots::oneColour(image)) << "the picture of step " << step.toStdString()
                                                       << " is all one colour";
    const QString path = QStringLiteral("%1/%2-%3.png").arg(dir_).arg(++count_, 2, 10, QLatin1Char('0')).arg(step);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
  }

private:
  QString dir_;
  int count_ = 0;
};

// The open action dialog of the program, null when none is visible.
MorvelanAbstractActionDialog* openActionDialog()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<MorvelanAbstractActionDialog*>(w))
      if (d->isVisible())
        return d;
  return nullptr;
}

QtGuiSelectedFilesTreeWidget* fileTree(QWidget* dialog)
{
  return dialog->findChild<QtGuiSelectedFilesTreeWidget*>("selectedFilesTreeWidget");
}

// What the child's scripts share: the program, its pictures, and the
// answers to modal dialogs (a key-file password typed into every PinDialog,
// the offered certificate taken, message boxes reported and accepted).
struct Session {
  ChildProgram program;
  ChildShots shots;
  std::unique_ptr<guitest::ModalAnswerer> answerer;
  int pinDialogs = 0;

  Session()
  {
    answerer.reset(new guitest::ModalAnswerer([this](QWidget* w) { answer(w); }));
  }

  void answer(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      ChildProgram::report(QStringLiteral("box"), box->text());
      shots.shoot(box, QStringLiteral("message"));
      box->accept();
    } else if (auto* pin = qobject_cast<PinDialog*>(w)) {
      ++pinDialogs;
      shots.shoot(pin, QStringLiteral("pin"));
      pin->findChild<QLineEdit*>("pinEdit")->setText(QString::fromLatin1(signertest::kKeyFilePass));
      pin->accept();
    } else if (auto* choice = qobject_cast<SelectUserCertificateDialog*>(w)) {
      shots.shoot(choice, QStringLiteral("certificate"));
      choice->on_buttonbox_accepted();
    } else {
      ChildProgram::report(QStringLiteral("unexpected"), QString::fromLatin1(w->metaObject()->className()));
      shots.shoot(w, QStringLiteral("unexpected"));
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      else
        w->close();
    }
  }

  // showGui, then the action dialog it opened (class and files reported,
  // pictured); null when nothing opened.
  MorvelanAbstractActionDialog* start()
  {
    const bool shown = program.app->showGui();
    ChildProgram::report(QStringLiteral("shown"), QString::number(shown));
    MorvelanAbstractActionDialog* d = nullptr;
    guitest::spinUntil([&] { return (d = openActionDialog()) != nullptr; }, shown ? 10000 : 0);
    if (d == nullptr)
      return nullptr;
    ChildProgram::report(QStringLiteral("dialog"), QString::fromLatin1(d->metaObject()->className()));
    for (const QString& f : fileTree(d)->getFileList())
      ChildProgram::report(QStringLiteral("file"), f);
    shots.shoot(d, QStringLiteral("opened"));
    return d;
  }

  // "&Dalej >", then the run to its end view (the button goes), the rows of
  // the results reported.
  bool runToResults(MorvelanAbstractActionDialog* d, int ms = 60000)
  {
    QPushButton* next = d->findChild<QtGuiSignDialogButtonBox*>("buttonBox")->nextButton;
    ChildProgram::report(QStringLiteral("next"), next->text());
    next->click();
    const bool ended = guitest::spinUntil([&] { return !next->isVisible(); }, ms);
    ChildProgram::report(QStringLiteral("ended"), QString::number(ended));
    QTreeWidget* tree = fileTree(d);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = tree->topLevelItem(i);
      for (int c = 0; c < row->childCount(); ++c)
        ChildProgram::report(QStringLiteral("result"), row->child(c)->text(0));
    }
    shots.shoot(d, QStringLiteral("results"));
    return ended;
  }

  // Closes the dialog and runs the event loop to its end (a command-line
  // start quits with its one dialog); the watchdog's 99 says it did not.
  void closeAndEnd(MorvelanAbstractActionDialog* d)
  {
    QTimer::singleShot(100, d, [d] { d->reject(); });
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    ChildProgram::report(QStringLiteral("exit"), QString::number(program.app->exec()));
  }
};

// The scripts the parent names (SIGNER_E2E_SCRIPT).
const std::map<std::string, std::function<void(Session&)>> kScripts = {
    // The dialog of the command line, pictured, then closed.
    {"open",
     [](Session& s) {
       if (MorvelanAbstractActionDialog* d = s.start())
         s.closeAndEnd(d);
     }},
    // The same on the screen the child got, with the sizes that follow it.
    {"sizes",
     [](Session& s) {
       MorvelanAbstractActionDialog* d = s.start();
       ASSERT_NE(nullptr, d);
       ChildProgram::report(QStringLiteral("desktop"), QString::number(QApplication::desktop()->geometry().height()));
       ChildProgram::report(QStringLiteral("minimumHeight"), QString::number(d->minimumHeight()));
       s.shots.shoot(nullptr, QStringLiteral("screen"));
       s.closeAndEnd(d);
     }},
    // The main road: start, certificate and PIN answered, results, close.
    {"mainRoad",
     [](Session& s) {
       MorvelanAbstractActionDialog* d = s.start();
       ASSERT_NE(nullptr, d);
       s.runToResults(d);
       ChildProgram::report(QStringLiteral("pinDialogs"), QString::number(s.pinDialogs));
       s.closeAndEnd(d);
     }},
};

TEST(SignerE2EChild, DISABLED_Run)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SignerE2E test starts this one";
  ASSERT_EQ(nullptr, qApp);
  const char* name = std::getenv("SIGNER_E2E_SCRIPT");
  ASSERT_NE(nullptr, name);
  const auto script = kScripts.find(name);
  ASSERT_NE(kScripts.end(), script) << name;
  Session session;
  script->second(session);
}

// ---------------------------------------------------------------- parent side

class SignerE2E : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    const std::string failed = signertest::makeKeyFile(material);
    ASSERT_TRUE(failed.empty()) << failed;
    ASSERT_NO_FATAL_FAILURE(signertest::writeKeyFileProfile(home.path(), "E2E_KEY_FILE", material.file("user.p12")));
    shots.reset(new guitest::StepShots);
  }

  // A file of the case's own in its working folder.
  QString file(const std::string& name, const std::string& text)
  {
    suitetest::writeFile(work.file(name), text);
    return QString::fromStdString(work.file(name));
  }

  // The program over `args` in the child, with `script`; on a screen of
  // its own when `screen` is given. The pictures land in this test's folder.
  signertest::ChildRun runSigner(const QStringList& args, const char* script, const QString& screen = QString())
  {
    signertest::ChildRun run = signertest::runChildHalf(
        "SignerE2EChild.DISABLED_Run", args, work.file("child.report"),
        {{QStringLiteral("SIGNER_E2E_SCRIPT"), QString::fromLatin1(script)},
         {QStringLiteral("SIGNER_CHILD_SHOTS"), shots->dir()}},
        screen);
    EXPECT_EQ(QStringList(), run.values(QStringLiteral("unexpected"))) << run.output.toStdString();
    return run;
  }

  // The files of the working folder that the run added.
  QStringList newFiles(const QStringList& before) const
  {
    QStringList added;
    for (const QString& f : QDir(QString::fromStdString(work.path())).entryList(QDir::Files))
      if (!before.contains(f) && f != QStringLiteral("child.report"))
        added << f;
    return added;
  }

  // The settings map files matching `pattern` (upper case, "*.TXT") to a
  // signature format and packaging.
  static void mapExtension(const char* pattern, SgnFormatGui format, SgnTypeGui packaging)
  {
    const std::string path =
        ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
    UniversalConfMgr settings;
    settings.loadFromFile(path.c_str());
    const std::string key = std::string("\\ExtensionsMapping\\") + pattern + "\\";
    settings.setData((key + "SgnFormat").c_str(), static_cast<long>(format));
    settings.setData((key + "SignatureDetached").c_str(), static_cast<long>(packaging));
    settings.seveToFile(path.c_str());
  }

  int pictures() const { return QDir(shots->dir()).entryList({QStringLiteral("*.png")}, QDir::Files).size(); }

  suitetest::ScratchDir material;
  suitetest::ScratchDir work;
  std::unique_ptr<guitest::StepShots> shots;
};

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
