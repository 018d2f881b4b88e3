// The settings dialog as the main window runs it, on real X11 windows over an
// engine with an open session: the eleven tabs in order, a save that every
// page accepts (confirmation, file written), a page that refuses (all eight
// still run, no confirmation, nothing written but what pages write at once),
// a failing proxy check (no page accepts), a language picked and cancelled,
// the three screen heights, and a settings file whose other programs' roots
// and unknown keys survive a save byte for byte.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

#include "engine/auth_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/signer_fixture.h"
#include "settings/Languages.h"
#include "settings/SettingsDialog.h"
#include "settings/SettingsTabWidget.h"
#include "private_tmpfs.h"
#include "suite_env.h"

namespace {

std::string settingsPath()
{
  return ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString()).toLocal8Bit().toStdString();
}

QByteArray settingsBytes()
{
  QFile f(QString::fromStdString(settingsPath()));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

long fileLong(const char* name)
{
  UniversalConfMgr t;
  t.loadFromFile(settingsPath().c_str());
  long v = -1;
  return t.getData((std::string("\\Settings\\") + name).c_str(), v, false) ? v : -1;
}

class SettingsDialogE2E : public authtest::EngineAuth {
protected:
  void SetUp() override
  {
    EngineAuth::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    writeSettingsFile(0, 300);
    engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
    engine->settings->GuiLang = QStringLiteral("pl");
    engine->settings->GuiCheckUpdate = false;
    ASSERT_NO_FATAL_FAILURE(openFile("full", 0, 300));
    engine->settings->setPredefinedExtensionsConfigIfNotSet();
  }
  void TearDown() override
  {
    dialog.reset();
    EngineAuth::TearDown();
  }
  // Built as the main window builds it; no message may come up.
  void make()
  {
    guitest::ModalAnswerer boxes;
    dialog.reset(new SettingsDialog(nullptr));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes[0].text.toStdString();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  template <class T>
  T* child(const char* name) const
  {
    T* w = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, w) << name;
    return w;
  }
  QWidget* tab(const char* name) const { return child<QWidget>(name); }
  // Clicks "Zapisz" and gives back the texts of the boxes it showed.
  std::vector<QString> save()
  {
    guitest::ModalAnswerer boxes;
    QTest::mouseClick(child<QPushButton>("saveButton"), Qt::LeftButton);
    std::vector<QString> texts;
    for (const guitest::SeenBox& b : boxes.boxes)
      texts.push_back(b.text);
    return texts;
  }

  std::unique_ptr<SettingsDialog> dialog;
};

TEST_F(SettingsDialogE2E, ElevenTabsInOrder)
{
  guitest::StepShots shots;
  make();
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog->windowTitle());
  EXPECT_EQ(QStringLiteral("Ustawienia"), child<QLabel>("labelTitle")->text());
  EXPECT_EQ(QStringLiteral("Zamknij"), child<QPushButton>("cancelButton")->text());
  EXPECT_EQ(QStringLiteral("Zapisz"), child<QPushButton>("saveButton")->text());
  auto* tabs = child<SettingsTabWidget>("settingsWidget");
  ASSERT_NE(nullptr, tabs);
  struct Tab {
    const char* name;
    const char* text;
  } expected[] = {{"signatureTab", "Podpisywanie"}, {"sealTab", "Pieczętowanie"}, {"mrvSealTab", "mrvSeal"},
                  {"filesTab", "Pliki"},            {"proxyTab", "Proxy"},           {"pinTab", "PIN"},
                  {"certTab", "Certyfikaty"},       {"tslTab", "Listy TSL"},         {"generalTab", "Ogólne"},
                  {"updateTab", "Aktualizacje"},    {"importTab", "Import danych"}};
  ASSERT_EQ(11, tabs->count());
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(QString::fromLatin1(expected[i].name), tabs->widget(i)->objectName()) << i;
    EXPECT_EQ(QString::fromUtf8(expected[i].text), tabs->tabText(i)) << i;
  }
  EXPECT_EQ(0, tabs->currentIndex());
  shots.shoot(dialog.get(), QStringLiteral("opened"));
  for (int i : {3, 5, 6, 8, 9}) {
    tabs->setCurrentIndex(i);
    shots.shoot(dialog.get(), QString::fromLatin1(expected[i].name));
  }
}

// A style that gives layouts no margins of their own (some desktops' do).
class NoLayoutMargins : public QProxyStyle {
public:
  NoLayoutMargins() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
  {
    switch (metric) {
      case PM_LayoutLeftMargin:
      case PM_LayoutRightMargin:
      case PM_LayoutTopMargin:
      case PM_LayoutBottomMargin:
        return 0;
      default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
  }
};

// The pages stand inside the dialog, whatever margins the style gives: the
// tab widget keeps the same margin from both side edges as the buttons below
// it keep, and the general page's language field names the language in use
// when none is stored.
TEST_F(SettingsDialogE2E, PagesKeepAMarginFromTheSidesAndTheLanguageIsShown)
{
  guitest::StepShots shots;
  NoLayoutMargins style;
  engine->settings->GuiLang.clear();
  // English in use, as the program sets it with its catalogue.
  QLocale::setDefault(QLocale(QStringLiteral("en")));
  make();
  QLocale::setDefault(QLocale(QStringLiteral("pl")));
  child<QWidget>("centralWidget")->setStyle(&style);
  dialog->layout()->activate();
  QApplication::processEvents();
  auto* tabs = child<SettingsTabWidget>("settingsWidget");
  ASSERT_NE(nullptr, tabs);
  const QRect area(tabs->mapTo(dialog.get(), QPoint(0, 0)), tabs->size());
  const QRect buttons(child<QWidget>("buttonWidget")->mapTo(dialog.get(), QPoint(0, 0)),
                      child<QWidget>("buttonWidget")->size());
  const int margin = child<QWidget>("buttonWidget")->layout()->contentsMargins().left();
  ASSERT_GT(margin, 0);
  EXPECT_GE(area.left(), margin) << "left edge at " << area.left();
  EXPECT_GE(dialog->width() - 1 - area.right(), margin) << "right edge at " << area.right() << " of "
                                                        << dialog->width();
  EXPECT_LE(area.left(), buttons.left() + margin + 2);
  auto* combo = tabs->findChild<QComboBox*>(QStringLiteral("languageComboBox"));
  ASSERT_NE(nullptr, combo);
  EXPECT_GE(combo->currentIndex(), 0);
  EXPECT_EQ(Languages::getIndexOfLang(QStringLiteral("en")), combo->currentIndex());
  shots.shoot(dialog.get(), QStringLiteral("margins"));
  // The dialog goes before the style it was given.
  dialog.reset();
}

TEST_F(SettingsDialogE2E, SaveWritesTheFileAndConfirmsAndStaysOpen)
{
  make();
  child<QRadioButton>("keepPinTimeRadioButton")->setChecked(true);
  tab("updateTab")->findChild<QCheckBox*>(QStringLiteral("checkAtStartCheckBox"))->setChecked(true);
  const std::vector<QString> texts = save();
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(QString::fromUtf8("Ustawienia zostały zapisane"), texts[0]);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(2, fileLong("GuiPinQueryType"));
  EXPECT_EQ(1, fileLong("GuiCheckUpdate"));
  // Again: still open, saved again.
  EXPECT_EQ(1u, save().size());
  EXPECT_TRUE(dialog->isVisible());
}

// A settings file on a file system that refuses writes (also to root): the
// dialog says that the settings were not saved and why, never that they
// were, and the old file stays as it was. (The half below runs in a child
// with a small tmpfs of its own.)
TEST(SettingsDialogSaveFailure, ShowsTheReasonAndKeepsTheFile)
{
  SUITE_SKIP_UNLESS(guitest::canMountPrivately(), "no private mount namespace on this kernel (unshare -m)");
  std::string output;
  EXPECT_EQ(0, guitest::runInPrivateTmpfs("SettingsDialogE2E.DISABLED_FailedSaveChild", 1024, output)) << output;
}

TEST_F(SettingsDialogE2E, DISABLED_FailedSaveChild)
{
  const std::string fs = guitest::privateTmpfs();
  ASSERT_FALSE(fs.empty());
  const QByteArray before = settingsBytes();
  ASSERT_FALSE(before.isEmpty());
  suitetest::EnvScope movedHome("HOME", fs.c_str());
  const std::string moved = settingsPath();
  ASSERT_EQ(0u, moved.rfind(fs, 0)) << moved;
  suitetest::writeFile(moved, before.toStdString());
  make();
  child<QRadioButton>("keepPinTimeRadioButton")->setChecked(true);
  ASSERT_TRUE(guitest::makeReadOnly(fs));
  const std::vector<QString> texts = save();
  ASSERT_FALSE(texts.empty());
  // The message names the file it could not write, then the cause.
  EXPECT_EQ(QString::fromUtf8("Nie udało się zapisać ustawień.\n") + QString::fromStdString(moved) +
                QString::fromUtf8(": System plików jest tylko do odczytu."),
            texts.back());
  EXPECT_EQ(texts.end(), std::find(texts.begin(), texts.end(), QString::fromUtf8("Ustawienia zostały zapisane")));
  EXPECT_EQ(before, settingsBytes());
  EXPECT_TRUE(dialog->isVisible());
  dialog.reset();
}

TEST_F(SettingsDialogE2E, RefusingPageStopsTheSaveButAllEightRun)
{
  // A folder that cannot be made: the files page refuses.
  suitetest::writeFile(home.file("plain"), "x");
  engine->settings->ProtFilesOutDirectoryOn = true;
  engine->settings->ProtFilesOutDirectory = QString::fromStdString(home.file("plain/sub"));
  make();
  const QByteArray before = settingsBytes();
  child<QRadioButton>("askPinRadioButton")->setChecked(true);         // after files
  auto* start = tab("updateTab")->findChild<QCheckBox*>(QStringLiteral("checkAtStartCheckBox"));
  start->setChecked(true);                                             // after files
  auto* timestamp = tab("sealTab")->findChild<QCheckBox*>(QStringLiteral("timestampCheckBox"));
  ASSERT_NE(nullptr, timestamp);
  const long sealFormBefore = engine->settings->SealTimestamp;
  timestamp->setChecked(!timestamp->isChecked());                      // the last page
  EXPECT_TRUE(save().empty());
  EXPECT_TRUE(dialog->isVisible());
  // The PIN page wrote its policy at once, the others changed the store.
  EXPECT_EQ(1, fileLong("GuiPinQueryType"));
  EXPECT_TRUE(engine->settings->GuiCheckUpdate);
  EXPECT_NE(sealFormBefore, engine->settings->SealTimestamp);
  // The whole file was not written: only the policy differs.
  EXPECT_NE(1, fileLong("GuiCheckUpdate"));
  EXPECT_NE(before, settingsBytes());
}

// Needs the proxy page's own form (its check fails for port 0).
TEST_F(SettingsDialogE2E, FailingProxyCheckRunsNoAccept)
{
  make();
  child<QRadioButton>("askPinRadioButton")->setChecked(true);
  tab("updateTab")->findChild<QCheckBox*>(QStringLiteral("checkAtStartCheckBox"))->setChecked(true);
  auto* useProxy = tab("proxyTab")->findChild<QCheckBox*>(QStringLiteral("useProxyCheckBox"));
  ASSERT_NE(nullptr, useProxy) << "the proxy page has no form";
  useProxy->setChecked(true);
  tab("proxyTab")->findChild<QLineEdit*>(QStringLiteral("proxyAddressLineEdit"))->setText(QStringLiteral("proxy"));
  tab("proxyTab")->findChild<QLineEdit*>(QStringLiteral("proxyPortLineEdit"))->setText(QStringLiteral("0"));
  const QByteArray before = settingsBytes();
  const std::vector<QString> texts = save();
  ASSERT_EQ(1u, texts.size());
  EXPECT_EQ(QString::fromUtf8("Niepoprawne ustawienia proxy!"), texts[0]);
  EXPECT_EQ(before, settingsBytes());
  EXPECT_EQ(0, engine->settings->GuiPinQueryType);
  EXPECT_FALSE(engine->settings->GuiCheckUpdate);
}

TEST_F(SettingsDialogE2E, LanguagePickedThenCancelComesBack)
{
  for (bool byFrame : {false, true}) {
    SCOPED_TRACE(byFrame ? "window closed" : "Zamknij");
    make();
    QSignalSpy spy(dialog.get(), &SettingsDialog::languageChanged);
    auto* combo = tab("generalTab")->findChild<QComboBox*>(QStringLiteral("languageComboBox"));
    ASSERT_NE(nullptr, combo);
    EXPECT_EQ(QStringLiteral("Polski"), combo->currentText());
    combo->setCurrentIndex(1);
    ASSERT_EQ(1, spy.count());
    EXPECT_EQ(QStringLiteral("en"), spy.at(0).at(0).toString());
    if (byFrame)
      dialog->close();
    else
      QTest::mouseClick(child<QPushButton>("cancelButton"), Qt::LeftButton);
    ASSERT_EQ(2, spy.count());
    EXPECT_EQ(QStringLiteral("pl"), spy.at(1).at(0).toString());
    EXPECT_EQ(QDialog::Rejected, dialog->result());
    EXPECT_FALSE(dialog->isVisible());
    dialog.reset();
    // The dialog's end ended the session.
    EXPECT_EQ(nullptr, engine->ctx);
    ASSERT_NO_FATAL_FAILURE(openFile("full", 0, 300));
  }
}

TEST_F(SettingsDialogE2E, OtherRootsAndUnknownKeysSurviveASave)
{
  // Written raw, as another program or a later version leaves them (the
  // store spells every path in capitals).
  const QByteArray foreign =
      "\\OTHERPROGRAM\\WINDOW\\WIDTH[l] = 1200\n"
      "\\OTHERPROGRAM\\NAME[s] = \"a b\"\n"
      "\\SETTINGS\\SOMEFUTUREKEY[s] = \"kept\"\n"
      "\\SETTINGS\\NUMBERS\\DEEP[l] = 42\n";
  {
    QFile f(QString::fromStdString(settingsPath()));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write(foreign);
  }
  engine->settings->loadConfiguration(PROFILE_MEDIA_USER, std::string(), false);
  make();
  ASSERT_EQ(1u, save().size());
  const QByteArray after = settingsBytes();
  for (const QByteArray& line : foreign.split('\n'))
    if (!line.isEmpty()) {
      EXPECT_TRUE(after.contains(line + '\n')) << line.toStdString() << "\n---\n" << after.toStdString();
    }
}

TEST_F(SettingsDialogE2E, KeyFileProfileWithoutCoreShowsNothing)
{
  // The session ended and no profile store to read again: the core cannot
  // start for the key-file profile.
  engine->deinit(false);
  ASSERT_EQ(nullptr, engine->ctx);
  engine->profileType = MRVPROFILE_TYPE_PKCS12;
  bool dialogShown = false;
  guitest::ModalAnswerer answer([&](QWidget* w) {
    dialogShown = dialogShown || qobject_cast<SettingsDialog*>(w) != nullptr;
    if (auto* box = qobject_cast<QMessageBox*>(w))
      box->accept();
    else
      w->close();
  });
  dialog.reset(new SettingsDialog(nullptr));
  ASSERT_EQ(nullptr, engine->ctx);
  EXPECT_EQ(0, dialog->execDialog());
  EXPECT_FALSE(dialogShown);
  EXPECT_FALSE(dialog->isVisible());
}

// ---------------------------------------------------------------- screen heights

// The child half: the dialog on the screen its wrapper gave it.
TEST(SettingsDialogChild, DISABLED_Geometry)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "SettingsDialogE2E.ScreenHeights starts this one";
  ASSERT_EQ(nullptr, qApp);
  signertest::ChildProgram program;
  program.engine->settings->GuiCheckUpdate = false;
  guitest::ModalAnswerer boxes;  // the missing profile is reported
  SettingsDialog dialog(nullptr);
  signertest::ChildProgram::report(QStringLiteral("screen"),
                                   QString::number(QGuiApplication::primaryScreen()->geometry().height()));
  signertest::ChildProgram::report(QStringLiteral("height"), QString::number(dialog.height()));
  signertest::ChildProgram::report(QStringLiteral("width"), QString::number(dialog.width()));
  signertest::ChildProgram::report(QStringLiteral("hint"), QString::number(dialog.sizeHint().height()));
  signertest::ChildProgram::report(QStringLiteral("minimum"), QString::number(dialog.minimumHeight()));
  dialog.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  if (const char* shot = std::getenv("SETTINGS_SHOT")) {
    for (int i = 0; i < 5; ++i)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    dialog.grab().save(QString::fromLocal8Bit(shot), "PNG");
  }
}

TEST_F(SettingsDialogE2E, ScreenHeights)
{
  guitest::StepShots shots;
  struct Case {
    const char* screen;
    int height;       // the screen's
    bool formSize;    // the form's 740 pixels at least, grown to its first page
    int minimum;
  } cases[] = {
      {"1280x1024x24", 1024, true, 680},
      {"1280x880x24", 880, false, 680},
      {"1280x768x24", 768, false, 680},
      {"1280x720x24", 720, false, 510},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const QString shot = shots.dir() + QStringLiteral("/%1.png").arg(c.height);
    const signertest::ChildRun run =
        signertest::runChildHalf("SettingsDialogChild.DISABLED_Geometry", {}, home.file("out"),
                                 {{QStringLiteral("SETTINGS_SHOT"), shot}}, QString::fromLatin1(c.screen));
    ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
    EXPECT_EQ(QString::number(c.height), run.value(QStringLiteral("screen")));
    const int height = run.value(QStringLiteral("height")).toInt();
    EXPECT_EQ(c.minimum, run.value(QStringLiteral("minimum")).toInt());
    if (c.formSize) {
      EXPECT_GE(height, 740);
      EXPECT_LE(height, c.height - 120);
      EXPECT_GE(run.value(QStringLiteral("width")).toInt(), 870);
    } else {
      // Shrunk to its size hint, which the toolkit keeps within two thirds of
      // the screen, and never below the minimum.
      const int hint = run.value(QStringLiteral("hint")).toInt();
      EXPECT_EQ(std::max(c.minimum, std::min(hint, c.height * 2 / 3)), height);
    }
    EXPECT_LE(height, c.height);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull()) << shot.toStdString();
    EXPECT_FALSE(guitest::StepShots::oneColour(image));
  }
}

}  // namespace
