#pragma once
// The end-to-end harness of the signing program: the child half that holds
// the real MorvelanSignatureGui (its session answering the modal dialogs,
// its pictures, its scripts registered by name) and the parent fixture that
// makes the home, the key-file profile and the files of a case, starts the
// child and reads its report. See signer_e2e_test.cpp.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QElapsedTimer>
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
#include <memory>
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
#include "mainwindow/MorvelanMainDialog.h"
#include "settings/SignatureFileExtProfile.h"
#include "signer_fixture.h"

namespace signere2e {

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
inline MorvelanAbstractActionDialog* openActionDialog()
{
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<MorvelanAbstractActionDialog*>(w))
      if (d->isVisible())
        return d;
  return nullptr;
}

inline QtGuiSelectedFilesTreeWidget* fileTree(QWidget* dialog)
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
    // The picture waits a moment for the tree to lay out and paint the
    // result rows it opened.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    shots.shoot(d, QStringLiteral("results"));
    return ended;
  }

  // Closes the dialog and runs the event loop to its end (a command-line
  // start quits with its one dialog); the watchdog's 99 says it did not.
  void closeAndEnd(MorvelanAbstractActionDialog* d)
  {
    QTimer::singleShot(100, d, [this, d] {
      MorvelanMainDialog* main = program.app->mainDialog();
      d->reject();
      // Opened from the main window, the dialog's close shows that window
      // again; its "Zamknij" ends the program.
      if (main != nullptr)
        QTimer::singleShot(100, main, [main] { main->findChild<QPushButton*>(QStringLiteral("closeButton"))->click(); });
    });
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    ChildProgram::report(QStringLiteral("exit"), QString::number(program.app->exec()));
  }
};

using Script = std::function<void(Session&)>;

// The child's scripts by name (SIGNER_E2E_SCRIPT); each test file adds its
// own through a ScriptRegistration at namespace scope.
inline std::map<std::string, Script>& childScripts()
{
  static std::map<std::string, Script> scripts;
  return scripts;
}

struct ScriptRegistration {
  ScriptRegistration(const char* name, Script script) { childScripts()[name] = std::move(script); }
};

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

}  // namespace signere2e
