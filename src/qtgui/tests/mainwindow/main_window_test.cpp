// The signing program's main window: its texts and size, the three views,
// hiding and showing at the same top, the language change, "Zamknij" and
// the window's close, the settings dialog, the start-up update check
// against a server on 127.0.0.1, and the program started without files.
//
// The low-screen case and the program's own start run in a child process
// (signer_fixture.h): the first on an X server of its own of 800x560, the
// second because a process holds one application object.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <cstdlib>
#include <string>

#include "actions/MorvelanAbstractActionDialog.h"
#include "cards/CardDiagnosticMainWindow.h"
#include "cards/Pkcs11Utils.h"
#include "mainwindow/ConfManager.h"
#include "main_window_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMainGBox.h"
#include "settings/SettingsDialog.h"
#include "signer_fixture.h"
#include "src/api/core/profileapi_int.h"

using MainWindowE2E = mainwindowtest::MainWindowTest;

namespace {

// The window's size and place on this test's display, as it reports them.
QString geometryText(const QWidget* w)
{
  return QStringLiteral("%1 %2 %3 %4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height());
}

}  // namespace

// ---------------------------------------------------------------- child halves

// The window built on the child's own screen: its height and top edge.
TEST(MainWindowChild, DISABLED_Geometry)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a MainWindowE2E test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  program.engine->settings->GuiCheckUpdate = false;
  MorvelanMainDialog window(nullptr);
  signertest::ChildProgram::report(QStringLiteral("screen"),
                                   QString::number(QGuiApplication::primaryScreen()->geometry().height()));
  signertest::ChildProgram::report(QStringLiteral("height"), QString::number(window.height()));
  window.show();
  guitest::spinUntil([&] { return window.isVisible(); }, 3000);
  signertest::ChildProgram::report(QStringLiteral("top"), QString::number(window.y()));
  if (const char* shot = std::getenv("MAINWINDOW_SHOT"))
    window.grab().save(QString::fromLocal8Bit(shot), "PNG");
}

// The program's start without files: showGui, what opened, a picture, then
// "Zamknij" from a timer and the event loop's exit code.
TEST(MainWindowChild, DISABLED_Start)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a MainWindowE2E test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  guitest::ModalAnswerer boxes;
  const bool shown = program.app->showGui();
  signertest::ChildProgram::report(QStringLiteral("shown"), QString::number(shown));
  signertest::ChildProgram::report(QStringLiteral("op"), QString::number(program.engine->opType));
  for (const guitest::SeenBox& box : boxes.boxes)
    signertest::ChildProgram::report(QStringLiteral("box"), box.text);
  MorvelanMainDialog* main = program.app->mainDialog();
  if (!shown || main == nullptr)
    return;
  guitest::spinUntil([&] { return main->isVisible(); }, 5000);
  signertest::ChildProgram::report(QStringLiteral("visible"), QString::number(main->isVisible()));
  signertest::ChildProgram::report(QStringLiteral("title"), main->windowTitle());
  QTimer::singleShot(500, [main] {
    if (const char* shot = std::getenv("MAINWINDOW_SHOT"))
      main->grab().save(QString::fromLocal8Bit(shot), "PNG");
    QTest::mouseClick(main->findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
  });
  QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
  signertest::ChildProgram::report(QStringLiteral("exit"), QString::number(program.app->exec()));
}

// ---------------------------------------------------------------- construction

TEST_F(MainWindowE2E, TextsAfterConstruction)
{
  guitest::StepShots shots;
  open();
  EXPECT_EQ(QStringLiteral("MorvelanMainWindow"), window->objectName());
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), window->windowTitle());
  EXPECT_EQ(QStringLiteral("Ustawienia..."), child<QPushButton>("settingsButton")->text());
  EXPECT_EQ(QStringLiteral("Zamknij"), child<QPushButton>("closeButton")->text());
  EXPECT_EQ(QStringLiteral("Wersja: 3.9.27.09"), child<QLabel>("versionLabel_3")->text());
  EXPECT_EQ(QStringLiteral("Funkcje podstawowe"), labelText());
  EXPECT_EQ(1, window->currentView());
  EXPECT_EQ(QStringLiteral("Funkcje podstawowe"), child<QPushButton>("normalViewButton")->text());
  EXPECT_EQ(QStringLiteral("Funkcje zaawansowane"), child<QPushButton>("advancedViewButton")->text());
  EXPECT_EQ(QStringLiteral("Karta"), child<QPushButton>("cardsOperationsButton")->text());
  EXPECT_NE(nullptr, qobject_cast<MorvelanMainGBox*>(child<QWidget>("buttonsWidget")));
  EXPECT_EQ(QStringLiteral("Ubuntu"), child<QLabel>("currentMenuLabel")->font().family());
  EXPECT_EQ(10, child<QPushButton>("cardsOperationsButton")->font().pointSize());
  // A screen of 1024 pixels leaves the form's size alone.
  EXPECT_EQ(QSize(738, 528), window->size());
  EXPECT_EQ(QSize(600, 500), window->minimumSize());
  EXPECT_EQ(QSize(1000, 900), window->maximumSize());
  EXPECT_FALSE(window->windowIcon().isNull());
  // Every picture of the form is in the program's resources.
  for (const char* name : {"labelKarta", "labelMorvelan", "labelMvsig", "labelDalvonLogo", "labelNovariLogo"}) {
    EXPECT_FALSE(child<QLabel>(name)->pixmap(Qt::ReturnByValue).isNull()) << name;
  }
  // Centred on the available area.
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_NEAR(available.center().x(), window->frameGeometry().center().x(), 1)
      << geometryText(window.get()).toStdString();
  EXPECT_NEAR(available.center().y(), window->frameGeometry().center().y(), 1)
      << geometryText(window.get()).toStdString();
  shots.shoot(window.get(), QStringLiteral("basic-view"));
  // The panel paints its blue gradient also under the main window's object
  // name for it: below the buttons the top is darker than the bottom.
  QWidget* panel = child<QWidget>("buttonsWidget");
  const QImage grabbed = panel->grab().toImage();
  const QColor top = grabbed.pixelColor(3, grabbed.height() / 2);
  const QColor bottom = grabbed.pixelColor(3, grabbed.height() - 3);
  EXPECT_GT(top.blue(), top.red() + 60) << top.name().toStdString();
  EXPECT_GT(bottom.blue(), bottom.red() + 60) << bottom.name().toStdString();
  EXPECT_LT(top.lightness(), bottom.lightness());
}

TEST_F(MainWindowE2E, ViewButtonsSwitchTheLabel)
{
  guitest::StepShots shots;
  open();
  struct Case {
    const char* button;
    const char* label;
    int view;
  } cases[] = {{"advancedViewButton", "Funkcje zaawansowane", 0},
               {"cardsOperationsButton", "Karta", 2},
               {"normalViewButton", "Funkcje podstawowe", 1},
               {"cardsOperationsButton", "Karta", 2}};
  for (const Case& c : cases) {
    QTest::mouseClick(child<QPushButton>(c.button), Qt::LeftButton);
    EXPECT_EQ(QString::fromUtf8(c.label), labelText()) << c.button;
    EXPECT_EQ(c.view, window->currentView()) << c.button;
    shots.shoot(window.get(), QString::fromLatin1(c.button));
  }
  // A value outside the table is stored; the text stays.
  window->setCurrentMenuLabel(7);
  EXPECT_EQ(7, window->currentView());
  EXPECT_EQ(QStringLiteral("Karta"), labelText());
}

// The child runs on an 800x560 screen of its own: 528 is at least 560 - 49,
// so the window is made 510 high, and opens centred.
TEST_F(MainWindowE2E, LowScreenGivesHeight510)
{
  guitest::StepShots shots;
  const QString shot = shots.dir() + QStringLiteral("/01-low-screen.png");
  const signertest::ChildRun run =
      signertest::runChildHalf("MainWindowChild.DISABLED_Geometry", {}, scratch.file("out"),
                               {{QStringLiteral("MAINWINDOW_SHOT"), shot}}, QStringLiteral("800x560x24"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringLiteral("560"), run.value(QStringLiteral("screen")));
  EXPECT_EQ(QStringLiteral("510"), run.value(QStringLiteral("height")));
  // 560 / 2 - 510 / 2, no window manager to add a frame.
  EXPECT_EQ(QStringLiteral("25"), run.value(QStringLiteral("top")));
  const QImage image(shot);
  ASSERT_FALSE(image.isNull()) << shot.toStdString();
  EXPECT_EQ(510, image.height());
  EXPECT_FALSE(guitest::StepShots::oneColour(image));
}

// ---------------------------------------------------------------- language

TEST_F(MainWindowE2E, EnglishKeepsTheAdvancedViewsName)
{
  guitest::StepShots shots;
  open();
  QTest::mouseClick(child<QPushButton>("advancedViewButton"), Qt::LeftButton);
  ASSERT_EQ(QStringLiteral("Funkcje zaawansowane"), labelText());
  ASSERT_TRUE(MVGuiUtils::switchTranslator(translator, QStringLiteral("morvelan_en.qm")));
  QCoreApplication::processEvents();
  const QString advanced = QCoreApplication::translate("MorvelanMainDialog", "Funkcje zaawansowane");
  ASSERT_NE(QStringLiteral("Funkcje zaawansowane"), advanced) << "the English catalogue lacks the view's name";
  EXPECT_EQ(advanced, labelText());
  EXPECT_EQ(0, window->currentView());
  EXPECT_EQ(QCoreApplication::translate("MorvelanMainDialog", "Zamknij"), child<QPushButton>("closeButton")->text());
  EXPECT_NE(QStringLiteral("Zamknij"), child<QPushButton>("closeButton")->text());
  EXPECT_EQ(QCoreApplication::translate("MorvelanMainWindow", "Funkcje podstawowe"),
            child<QPushButton>("normalViewButton")->text());
  EXPECT_TRUE(child<QLabel>("versionLabel_3")->text().endsWith(QStringLiteral("3.9.27.09")));
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), window->windowTitle());
  shots.shoot(window.get(), QStringLiteral("advanced-english"));
  // Back to Polish: the same view's Polish name.
  QCoreApplication::removeTranslator(&translator);
  QCoreApplication::processEvents();
  EXPECT_EQ(QStringLiteral("Funkcje zaawansowane"), labelText());
}

// ---------------------------------------------------------------- hiding

TEST_F(MainWindowE2E, HideAndShowRestoreTheTop)
{
  guitest::StepShots shots;
  open();
  window->move(window->x(), 123);
  ASSERT_TRUE(guitest::spinUntil([this] { return window->y() == 123; }, 3000)) << geometryText(window.get()).toStdString();
  const int left = window->x();
  // The panel asks the window to hide, as its action buttons do.
  auto* panel = child<MorvelanMainGBox>("buttonsWidget");
  Q_EMIT panel->mainWindowVisibleRequest(false);
  EXPECT_FALSE(window->isVisible());
  // Moved while hidden (a window manager may do that): the top comes back.
  window->move(left + 40, 300);
  window->setMainWindowVisible(true);
  ASSERT_TRUE(guitest::spinUntil([this] { return window->isVisible(); }, 3000));
  EXPECT_EQ(123, window->y()) << geometryText(window.get()).toStdString();
  EXPECT_EQ(left + 40, window->x());
  shots.shoot(window.get(), QStringLiteral("shown-again"));
}

// ---------------------------------------------------------------- closing

namespace {

// What a new store reads of the user's settings file, and whether the
// module is still loaded.
struct Seen {
  bool called = false;
  long netTimeout = -1;
  bool loaded = true;
};

Seen look()
{
  Seen s;
  s.called = true;
  ConfManager store;
  store.loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  s.netTimeout = store.GuiNetTimeout;
  int slots = 0;
  s.loaded = Pkcs11Utils::Instance().initSlots(slots) != P11U_LOAD;
  return s;
}

}  // namespace

TEST_F(MainWindowE2E, CloseButtonSavesAndUnloadsBeforeDialogFinished)
{
  ASSERT_NO_FATAL_FAILURE(loadSoftHsm());
  engine->settings->GuiNetTimeout = 77;
  guitest::StepShots shots;
  open();
  Seen atSignal;
  QObject::connect(window.get(), &MorvelanMainDialog::dialogFinished, [&] { atSignal = look(); });
  shots.shoot(window.get(), QStringLiteral("before-close"));
  QTest::mouseClick(child<QPushButton>("closeButton"), Qt::LeftButton);
  ASSERT_TRUE(atSignal.called);
  EXPECT_EQ(77, atSignal.netTimeout);
  EXPECT_FALSE(atSignal.loaded);
}

TEST_F(MainWindowE2E, WindowCloseSavesAndUnloadsWithoutSignal)
{
  ASSERT_NO_FATAL_FAILURE(loadSoftHsm());
  engine->settings->GuiNetTimeout = 77;
  open();
  QSignalSpy finished(window.get(), &MorvelanMainDialog::dialogFinished);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(window->isVisible());
  const Seen after = look();
  EXPECT_EQ(77, after.netTimeout);
  EXPECT_FALSE(after.loaded);
  EXPECT_EQ(0, finished.count());
}

// ---------------------------------------------------------------- settings

// With a start's profile, so that the dialog prepares the profile and the
// core context without a message.
TEST_F(MainWindowE2E, SettingsButtonOpensTheDialogAndPassesTheLanguageOn)
{
  ASSERT_NO_FATAL_FAILURE(makeProfile());
  {
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(engine->load()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
  }
  engine->settings->GuiCheckUpdate = false;
  guitest::StepShots shots;
  open();
  QSignalSpy language(window.get(), &MorvelanMainDialog::languageChanged);
  QString title;
  QString currentBefore;
  int emittedWhileOpen = -1;
  bool cursorWasWait = false;
  std::vector<QString> boxTexts;
  guitest::ModalAnswerer answer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      boxTexts.push_back(box->text());
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<SettingsDialog*>(w);
    if (dialog == nullptr) {
      w->close();
      return;
    }
    title = dialog->windowTitle();
    cursorWasWait = window->cursor().shape() == Qt::WaitCursor;
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("languageComboBox"));
    ASSERT_NE(nullptr, combo);
    currentBefore = combo->currentText();
    shots.shoot(dialog, QStringLiteral("settings-dialog"));
    combo->setCurrentIndex(1);  // English
    emittedWhileOpen = language.count();
    dialog->reject();
  });
  QTest::mouseClick(child<QPushButton>("settingsButton"), Qt::LeftButton);
  EXPECT_EQ(1, answer.dialogs);
  EXPECT_TRUE(boxTexts.empty()) << boxTexts.front().toStdString();
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), title);
  EXPECT_EQ(QStringLiteral("Polski"), currentBefore);
  EXPECT_TRUE(cursorWasWait);
  EXPECT_EQ(Qt::ArrowCursor, window->cursor().shape());
  // Passed on while the dialog was still open, as the code of the table.
  EXPECT_EQ(1, emittedWhileOpen);
  ASSERT_EQ(1, language.count());
  EXPECT_EQ(QStringLiteral("en"), language.at(0).at(0).toString());
  // The dialog's end ends the use of the core context.
  EXPECT_EQ(nullptr, engine->ctx);
}

// ---------------------------------------------------------------- update check

TEST_F(MainWindowE2E, UpdateAnswerShownOnlyWhenNotCurrent)
{
  SUITE_NEED_PROGRAM("python3", "python3");
  struct Case {
    const char* doc;
    bool checkOn;
    bool box;            // an information box is shown
    const char* starts;  // its text starts so
  } cases[] = {
      {"/current", true, false, ""},
      {"/newer", true, true, "Istnieje już nowsza wersja"},
      {"/later", true, true, "Nie można pobrać informacji"},
      // GuiCheckUpdate off: nothing is sent.
      {"/later", false, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + (c.checkOn ? " on" : " off"));
    mainwindowtest::UpdateServer server;
    ASSERT_TRUE(server.start()) << "the update server did not start";
    engine->settings->GuiUpdateHost = server.hostText().toStdString();
    engine->settings->GuiUpdateDoc = c.doc;
    engine->settings->GuiCheckUpdate = c.checkOn;
    guitest::ModalAnswerer boxes;
    open();
    if (c.box) {
      ASSERT_TRUE(guitest::spinUntil([&] { return !boxes.boxes.empty(); }, 40000)) << "no box";
      EXPECT_EQ(QStringLiteral("MORVELAN Signature"), boxes.boxes[0].title);
      EXPECT_TRUE(boxes.boxes[0].text.startsWith(QString::fromUtf8(c.starts))) << boxes.boxes[0].text.toStdString();
    } else if (c.checkOn) {
      ASSERT_TRUE(guitest::spinUntil([&] { return !server.requests().isEmpty(); }, 40000)) << "no request";
    }
    // Time for a late answer or a second request.
    guitest::spinUntil([] { return false; }, 700);
    EXPECT_EQ(c.box ? 1u : 0u, boxes.boxes.size());
    EXPECT_EQ(c.checkOn ? QStringList{QString::fromLatin1(c.doc)} : QStringList(), server.requests());
    window.reset();
  }
}

// ---------------------------------------------------------------- the program's start

TEST_F(MainWindowE2E, StartWithoutFilesOpensItAndZamknijEndsWithZero)
{
  ASSERT_NO_FATAL_FAILURE(makeProfile());
  guitest::StepShots shots;
  const QString shot = shots.dir() + QStringLiteral("/01-started.png");
  const signertest::ChildRun run = signertest::runChildHalf("MainWindowChild.DISABLED_Start", {}, scratch.file("out"),
                                                            {{QStringLiteral("MAINWINDOW_SHOT"), shot}});
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("shown")));
  EXPECT_EQ(QStringLiteral("4"), run.value(QStringLiteral("op")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("visible")));
  EXPECT_EQ(QStringLiteral("MORVELAN Signature"), run.value(QStringLiteral("title")));
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("exit"))) << run.output.toStdString();
  const QImage image(shot);
  ASSERT_FALSE(image.isNull()) << shot.toStdString();
  EXPECT_FALSE(guitest::StepShots::oneColour(image));
}

// The child half of the application's operations over the main window:
// each reports "MAIN-VISIBLE MAIN-TOP CARD-WINDOW-OPEN".
TEST(MainWindowChild, DISABLED_Operations)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a MainWindowE2E test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  guitest::ModalAnswerer boxes;
  ASSERT_TRUE(program.app->showGui());
  MorvelanMainDialog* main = program.app->mainDialog();
  ASSERT_NE(nullptr, main);
  guitest::spinUntil([&] { return main->isVisible(); }, 5000);
  main->move(main->x(), 150);
  guitest::spinUntil([&] { return main->y() == 150; }, 3000);
  const auto note = [&](const char* step) {
    CardDiagnosticMainWindow* card = program.app->cardDiagnosticWindow();
    signertest::ChildProgram::report(QString::fromLatin1(step), QStringLiteral("%1 %2 %3")
                                                                    .arg(main->isVisible())
                                                                    .arg(main->y())
                                                                    .arg(card != nullptr && card->isVisible()));
  };
  // The panel hides the window before each operation.
  main->setMainWindowVisible(false);
  program.app->startVerifyDialog();
  note("verify");
  // The counter-signature wizard takes the verification wizard's place.
  program.app->startContrSignatureWizard();
  note("countersign");
  // The wizard's end shows the window again.
  QPointer<QDialog> wizard;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QStringLiteral("MorvelanAbstractActionWizard"))
      wizard = static_cast<QDialog*>(w);
  if (wizard)
    wizard->reject();
  guitest::spinUntil([&] { return main->isVisible(); }, 5000);
  note("countersign-closed");
  // The diagnostics window opens over the main window, which stays as it is.
  program.app->startCardDiagnosticDialog();
  note("card");
  QPointer<CardDiagnosticMainWindow> card = program.app->cardDiagnosticWindow();
  main->setMainWindowVisible(false);
  program.app->startSignatureDialog(false);
  signertest::ChildProgram::report(QStringLiteral("card-released"), QString::number(card.isNull()));
  note("signing");
  MorvelanAbstractActionDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<MorvelanAbstractActionDialog*>(w))
      if (d->isVisible())
        dialog = d;
  ASSERT_NE(nullptr, dialog);
  dialog->reject();
  guitest::spinUntil([&] { return main->isVisible(); }, 5000);
  note("closed");
  for (const guitest::SeenBox& box : boxes.boxes)
    signertest::ChildProgram::report(QStringLiteral("box"), box.text);
}

// The operations the panel calls: the verification and counter-signature
// wizards keep the window hidden until they close, the card diagnostics
// window opens beside it, and a closed action dialog shows the window again
// at the top where it was hidden.
TEST_F(MainWindowE2E, ApplicationOperationsBringTheWindowBack)
{
  ASSERT_NO_FATAL_FAILURE(makeProfile());
  const signertest::ChildRun run =
      signertest::runChildHalf("MainWindowChild.DISABLED_Operations", {}, scratch.file("out"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  // The diagnostics window reads the profile's module list, which this
  // profile of a key file lacks: the engine says so, once.
  EXPECT_EQ(QStringList{QStringLiteral("Błąd konfiguracji.")}, run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("0 150 0"), run.value(QStringLiteral("verify")));
  // The counter-signature wizard keeps the window hidden until it closes.
  EXPECT_EQ(QStringLiteral("0 150 0"), run.value(QStringLiteral("countersign")));
  EXPECT_EQ(QStringLiteral("1 150 0"), run.value(QStringLiteral("countersign-closed")));
  // The card diagnostics window opens and leaves the main window visible.
  EXPECT_EQ(QStringLiteral("1 150 1"), run.value(QStringLiteral("card")));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("card-released")));
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("signing")).left(1));
  EXPECT_EQ(QStringLiteral("1 150 0"), run.value(QStringLiteral("closed")));
}

// ---------------------------------------------------------------- with the real panel

// The child half: the program started without files, "Podpisz" of the
// panel, the signing dialog closed; the main window's visibility and top
// at each step.
TEST(MainWindowChild, DISABLED_SignatureButton)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a MainWindowE2E test starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  guitest::ModalAnswerer boxes;
  ASSERT_TRUE(program.app->showGui());
  MorvelanMainDialog* main = program.app->mainDialog();
  ASSERT_NE(nullptr, main);
  guitest::spinUntil([&] { return main->isVisible(); }, 5000);
  main->move(main->x(), 140);
  guitest::spinUntil([&] { return main->y() == 140; }, 3000);
  const auto note = [&](const char* step) {
    signertest::ChildProgram::report(QString::fromLatin1(step),
                                     QStringLiteral("%1 %2").arg(main->isVisible()).arg(main->y()));
  };
  note("before");
  auto* button = main->findChild<QAbstractButton*>(QStringLiteral("SignatureButton"));
  ASSERT_NE(nullptr, button) << "the panel has no SignatureButton";
  QTest::mouseClick(button, Qt::LeftButton);
  guitest::spinUntil([] { return QApplication::activeWindow() != nullptr; }, 3000);
  note("signing");
  QDialog* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->inherits("DialogSign"))
      dialog = qobject_cast<QDialog*>(w);
  signertest::ChildProgram::report(QStringLiteral("dialog"), QString::number(dialog != nullptr));
  if (dialog != nullptr)
    dialog->reject();
  guitest::spinUntil([&] { return main->isVisible(); }, 5000);
  note("after");
  for (const guitest::SeenBox& box : boxes.boxes)
    signertest::ChildProgram::report(QStringLiteral("box"), box.text);
}

// With the real button panel: "Podpisz" hides the main window, and closing
// the signing dialog brings it back at the same top.
TEST_F(MainWindowE2E, SignatureButtonHidesAndRestores)
{
  ASSERT_NO_FATAL_FAILURE(makeProfile());
  const signertest::ChildRun run =
      signertest::runChildHalf("MainWindowChild.DISABLED_SignatureButton", {}, scratch.file("out"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringList(), run.values(QStringLiteral("box")));
  EXPECT_EQ(QStringLiteral("1 140"), run.value(QStringLiteral("before")));
  EXPECT_EQ(QStringLiteral("0"), run.value(QStringLiteral("signing")).left(1));
  EXPECT_EQ(QStringLiteral("1"), run.value(QStringLiteral("dialog")));
  EXPECT_EQ(QStringLiteral("1 140"), run.value(QStringLiteral("after")));
}
