// The configuration window: the module's per-user file pointed at the
// cloud-token file while it is built (also when that file may not be
// written), the read error that opens no dialog, the renewal program
// started without a shell, the deletion window, and the language switch.
#include "tolvowin_fixture.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "TolvoActivationDialog.h"
#include "TolvoConfigurationDialog.h"
#include "TolvoInstallCertDialog.h"
#include "TolvoInstallPrefix.h"
#include "settings/Languages.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "tolvo/TolvoDeleteTokenMainWindow.h"
#include "suite_caps.h"

namespace {

using tolvowintest::contains;

using suitetest::DacOverrideOff;

// The tests call the window's slots or click its widgets directly. A ModalAnswerer is set up
// before a step that may raise a box, because a modal box would otherwise hold the test up waiting
// for a user.
class TolvoWin : public tolvowintest::WindowTest {
protected:
  // The window has no parent, so the returned pointer is its only owner and the window goes when
  // the test's scope ends. The language is fixed to Polish because the expected texts are Polish.
  // The window is not shown yet; callers do that themselves.
  std::unique_ptr<TolvoConfigurationDialog> open(const std::string& path)
  {
    return std::make_unique<TolvoConfigurationDialog>(nullptr, QByteArray::fromStdString(path), QByteArray(),
                                                      QByteArray(), QByteArrayLiteral("pl"));
  }
  // Lies in the fixture's home folder; the window's constructor rewrites it.
  std::string moduleConf() const { return home.file(".KARVEN/pkcs11.conf"); }
};

TEST_F(TolvoWin, BuildPointsTheModuleAtTheCloudTokenFile)
{
  QDir().mkpath(QString::fromStdString(home.file(".KARVEN")));
  // `after` is compared with the whole file, so the test also proves that the foreign line A=1
  // survives and that the CloudIniName line is replaced, not added a second time: "/old" becomes
  // the window's path and the file still has two lines.
  struct Case {
    const char* what;
    std::string stored;    // the configuration path given
    std::string used;      // the window's path
    mode_t mode;
    std::string after;     // the module's file afterwards
  } cases[] = {
      {"empty path: the home default", "", home.path() + "/.novariCloud.ini", 0600,
       "A=1\nCloudIniName = " + home.path() + "/.novariCloud.ini\n"},
      {"a stored path", home.file("x.ini"), home.file("x.ini"), 0600,
       "A=1\nCloudIniName = " + home.file("x.ini") + "\n"},
      {"read-only file left alone", home.file("y.ini"), home.file("y.ini"), 0444, "A=1\nCloudIniName = /old\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a new file, so neither the mode nor the contents left by the case
    // before can carry over.
    QFile::remove(QString::fromStdString(moduleConf()));
    suitetest::writeFile(moduleConf(), std::string("A=1\nCloudIniName = /old\n"));
    // The mode is set after the contents are written, since 0444 would keep an ordinary user from
    // writing them.
    ASSERT_EQ(0, ::chmod(moduleConf().c_str(), c.mode));
    std::unique_ptr<TolvoConfigurationDialog> w;
    {
      // Root passes over file modes through the DAC override capability, so without this guard the
      // 0444 case would be rewritten when the tests run as root. The window is built inside the
      // block because it is the constructor that edits the file; `w` is declared outside so that
      // it outlives the guard.
      DacOverrideOff off;
      ASSERT_TRUE(off.ok());
      w = open(c.stored);
    }
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_EQ(c.used, w->configurationPath().toStdString());
    EXPECT_EQ(c.after, suitetest::readFile<std::string>(moduleConf()));
    // This is the size without the notice line; the missing-configuration test measures growth
    // against the same 320.
    EXPECT_EQ(QSize(580, 320), w->size());
    EXPECT_EQ(QStringLiteral("MORVELAN Konfiguracja tolvo"), w->windowTitle());
  }
}

TEST_F(TolvoWin, UnreadableConfigurationOpensNoDialog)
{
  // The file exists but does not parse, which leads to the read error; a file that is absent leads
  // to the notice on the page instead.
  suitetest::writeFile(dir.file("broken.ini"), std::string("[[[ not toml"));
  const std::string paths[] = {dir.file("broken.ini")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    auto w = open(path);
    w->show();
    // Round 0 presses activation, round 1 installation. The answerer is new in each round, so its
    // counts belong to one press.
    for (int button = 0; button < 2; ++button) {
      guitest::ModalAnswerer answer;
      if (button == 0)
        w->activateBtn_clicked();
      else
        w->installCertBtn_clicked();
      ASSERT_EQ(1u, answer.boxes.size());
      EXPECT_EQ(QString::fromUtf8("Wystąpił błąd odczytu konfiguracji!!! ") + QString::fromStdString(path),
                answer.boxes[0].text);
      // The error box itself counts as one dialog; 2 would mean that the activation or
      // installation dialog came up after it.
      EXPECT_EQ(1, answer.dialogs) << "a dialog opened after the read error";
    }
    EXPECT_TRUE(w->findChildren<TolvoActivationDialog*>().isEmpty());
    EXPECT_TRUE(w->findChildren<TolvoInstallCertDialog*>().isEmpty());
  }
}

// No cloud-token file yet (and no installed template): the first start. The
// window says below its buttons what is missing and how to get it, in the
// window's language, instead of a read error; the file once there, the
// notice goes and the window has its size again.
TEST_F(TolvoWin, MissingConfigurationIsToldOnThePage)
{
  const std::string path = dir.file("absent.ini");
  auto w = open(path);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QLabel* notice = w->widgets().noticeLabel;
  ASSERT_NE(nullptr, notice);
  // The missing file is not announced at start; the notice appears only after a button needs the
  // configuration.
  EXPECT_FALSE(notice->isVisible());
  const QString polish = QString::fromUtf8(
                             "Nie ma jeszcze pliku konfiguracji usługi podpisu zdalnego %1: zainstaluj pakiet "
                             "usługi, który umieszcza wzór tego pliku w katalogu etc programu, albo zapisz tam plik "
                             "otrzymany od dostawcy usługi.")
                             .arg(QString::fromStdString(path));
  for (int button = 0; button < 2; ++button) {
    SCOPED_TRACE(button == 0 ? "Aktywacja" : "Instalacja");
    guitest::ModalAnswerer answer;
    if (button == 0)
      w->activateBtn_clicked();
    else
      w->installCertBtn_clicked();
    // Layout and resize work is posted to the event queue, so it has to run before the heights
    // below are measured.
    QApplication::processEvents();
    // The message after << is evaluated only when the check fails, that is when a box exists, so
    // front() is not called on an empty list.
    EXPECT_TRUE(answer.boxes.empty()) << answer.boxes.front().text.toStdString();
    EXPECT_EQ(0, answer.dialogs);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(polish, notice->text());
    // The whole sentence is on the page: the window grew by its lines.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()));
    EXPECT_GT(w->height(), 320);
    // The notice's geometry is relative to its parent widget; adding the parent's position turns
    // it into window coordinates, which rect() uses.
    EXPECT_TRUE(w->rect().contains(notice->geometry().translated(notice->parentWidget()->pos())));
  }
  guitest::StepShots shots;
  shots.shoot(w.get(), QStringLiteral("notice"));
  // The notice is already on show here, so the switch has to translate a text set earlier and keep
  // the path in it.
  w->setLanguage(QStringLiteral("en"));
  EXPECT_TRUE(notice->text().startsWith(QStringLiteral("There is no configuration file ") + QString::fromStdString(path)))
      << notice->text().toStdString();
  w->setLanguage(QStringLiteral("pl"));
  EXPECT_EQ(polish, notice->text());
  EXPECT_TRUE(w->findChildren<TolvoActivationDialog*>().isEmpty());
  EXPECT_TRUE(w->findChildren<TolvoInstallCertDialog*>().isEmpty());
}

// A language that cannot be stored (a folder stands where the settings file
// goes, which refuses root too) is said in a box naming the file.
TEST_F(TolvoWin, UnsavedLanguageIsSaid)
{
  const QString file = ConfManager::getSignerCfgFileName(PROFILE_MEDIA_USER, QString());
  auto w = open(configPath());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QFile::remove(file);
  // The settings file's own name becomes a folder with an entry in it, so it can neither be opened
  // for writing nor be removed as an empty folder.
  ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/kept")));
  guitest::ModalAnswerer answer;
  w->setLanguage(QStringLiteral("en"));
  ASSERT_EQ(1u, answer.boxes.size());
  EXPECT_TRUE(answer.boxes[0].text.contains(file + QStringLiteral(": "))) << answer.boxes[0].text.toStdString();
  // With the folder gone the name is free again. The same answerer is still in force, so a count
  // of 1 covers both switches.
  QDir(file).removeRecursively();
  w->setLanguage(QStringLiteral("pl"));
  EXPECT_EQ(1u, answer.boxes.size()) << "a save that works says nothing";
}

TEST_F(TolvoWin, RenewalProgramStartedWithoutAShell)
{
  // The prefix is shared by the whole process, so the value found here is kept for the call at the
  // end of the test.
  const QString saved = tolvoInstallPrefix();
  suitetest::ScratchDir prefix;
  setTolvoInstallPrefix(QString::fromStdString(prefix.path()));
  auto w = open(configPath());
  {
    SCOPED_TRACE("no program");
    guitest::ModalAnswerer answer;
    // The prefix is an empty folder at this point. The expected box also relies on no
    // morvelan_rezede lying beside the test program, as that place is looked at first.
    w->rezedeBtn_clicked();
    ASSERT_EQ(1u, answer.boxes.size());
    // The box names both places looked at, beside the program first.
    EXPECT_EQ(QString::fromUtf8("Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie certyfikatu!!!\n") +
                  QCoreApplication::applicationDirPath() + QStringLiteral("/morvelan_rezede\n") +
                  QString::fromStdString(prefix.file("bin/morvelan_rezede")),
              answer.boxes[0].text);
  }
  {
    SCOPED_TRACE("a recording program");
    QDir().mkpath(QString::fromStdString(prefix.file("bin")));
    const std::string record = dir.file("started");
    // The script records the number of its arguments, a colon and the arguments themselves;
    // started with none it writes "0:" and a line end.
    suitetest::writeFile(prefix.file("bin/morvelan_rezede"),
                         "#!/bin/sh\necho \"$#:$*\" > '" + record + "'\n");
    ASSERT_EQ(0, ::chmod(prefix.file("bin/morvelan_rezede").c_str(), 0755));
    guitest::ModalAnswerer answer;
    w->rezedeBtn_clicked();
    // The program runs as a process of its own, so the click may return before the record exists;
    // the wait is limited to ten seconds.
    EXPECT_TRUE(guitest::spinUntil([&] { return QFile::exists(QString::fromStdString(record)); }, 10000));
    EXPECT_TRUE(answer.boxes.empty());
    EXPECT_EQ("0:\n", suitetest::readFile<std::string>(record)) << "started with arguments";
  }
  setTolvoInstallPrefix(saved);
}

// The renewal program is taken from beside the running program before the
// installation's bin/; a file that is not executable is passed over.
TEST(TolvoCompanion, FoundBesideTheProgramBeforeThePrefix)
{
  suitetest::ScratchDir beside, prefix;
  QDir().mkpath(QString::fromStdString(prefix.file("bin")));
  const QString besidePath = QString::fromStdString(beside.file("morvelan_rezede"));
  const QString prefixPath = QString::fromStdString(prefix.file("bin/morvelan_rezede"));
  struct Case {
    const char* what;
    int besideMode;  // -1: no file
    int prefixMode;
    QString found;
  } cases[] = {
      {"beside only", 0755, -1, besidePath},
      {"both: beside wins", 0755, 0755, besidePath},
      {"prefix only", -1, 0755, prefixPath},
      {"beside not executable", 0644, 0755, prefixPath},
      {"none", -1, -1, QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both places are reset for each case: the old file is removed first, and a mode of -1 leaves
    // the place empty. With 0644 and 0755 both files exist, but only the second can be started.
    for (const auto& [path, mode] : {std::pair<QString, int>{besidePath, c.besideMode}, {prefixPath, c.prefixMode}}) {
      QFile::remove(path);
      if (mode >= 0) {
        suitetest::writeFile(path.toStdString(), std::string("#!/bin/sh\n"));
        ASSERT_EQ(0, ::chmod(path.toLocal8Bit().constData(), static_cast<mode_t>(mode)));
      }
    }
    // The beside folder is used as it is, while bin/ is added to the prefix. The list is the same
    // in each case, because it names places whether or not a file is there; the choice is made by
    // findTolvoCompanion.
    const QStringList paths = tolvoCompanionPaths(QStringLiteral("morvelan_rezede"),
                                                  QString::fromStdString(beside.path()),
                                                  QString::fromStdString(prefix.path()));
    EXPECT_EQ((QStringList{besidePath, prefixPath}), paths);
    // QString() stands for nothing found; the comparison treats a null and an empty string alike.
    EXPECT_EQ(c.found, findTolvoCompanion(paths));
  }
}

TEST_F(TolvoWin, DeletionWindowOpensOverTheModule)
{
  const std::string lib = KARVENP11_PATH;
  // The deletion window works over the engine's profile, so a PKCS#11 profile naming the module's
  // library is put there. It is completed before the exchange, so a failed ASSERT leaves the
  // engine with its old profile.
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, p);
  ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS11_LIB, lib.c_str(), static_cast<long>(lib.size())));
  ASSERT_EQ(0, mrvSetProfileAttr(p, MRVPROFILE_ATTR_PKCS11_LIB_LIST, lib.c_str(), static_cast<long>(lib.size())));
  // The old profile is released before its pointer is overwritten; from then on the engine holds
  // `p`, and the test must not delete it.
  mrvDeleteObject(engine->profile);
  engine->profile = p;
  suitetest::writeFile(configPath(), std::string("[tolvo]\nURL = \"https://s.test/\"\n"));
  auto w = open(configPath());
  w->show();
  guitest::ModalAnswerer answer;
  // A click on the button also tests its connection to the slot, which a direct call of the slot
  // would pass over.
  w->widgets().deleteTokenButton->click();
  const QList<TolvoDeleteTokenMainWindow*> opened = w->findChildren<TolvoDeleteTokenMainWindow*>();
  ASSERT_EQ(1, opened.size()) << (answer.boxes.empty() ? "" : answer.boxes[0].text.toStdString());
  EXPECT_TRUE(opened[0]->isVisible());
  EXPECT_EQ(Qt::ApplicationModal, opened[0]->windowModality());
  // Closing ends the window with its model: a second click opens a new one
  // and no hidden window stays behind.
  QPointer<TolvoDeleteTokenMainWindow> first(opened[0]);
  first->close();
  // (deleteLater's events, which only an event loop would otherwise deliver)
  const auto gone = [](const QPointer<TolvoDeleteTokenMainWindow>& p) {
    // The capture refers to the caller's own QPointer, which lives until the test ends. Qt sets it
    // to null when the window is destroyed, so isNull() tells destruction from mere hiding.
    return [&p] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return p.isNull();
    };
  };
  EXPECT_TRUE(guitest::spinUntil(gone(first), 5000)) << "the closed window stays alive";
  w->widgets().deleteTokenButton->click();
  const QList<TolvoDeleteTokenMainWindow*> again = w->findChildren<TolvoDeleteTokenMainWindow*>();
  // Exactly one again: a first window that was only hidden would still be a child and make this 2.
  ASSERT_EQ(1, again.size());
  QPointer<TolvoDeleteTokenMainWindow> second(again[0]);
  second->close();
  EXPECT_TRUE(guitest::spinUntil(gone(second), 5000));
  EXPECT_TRUE(w->findChildren<TolvoDeleteTokenMainWindow*>().isEmpty());
}

TEST_F(TolvoWin, LanguageSwitchRetranslatesAndIsStored)
{
  auto w = open(configPath());
  w->show();
  EXPECT_EQ(QStringLiteral("Aktywacja"), w->widgets().activateButton->text());
  ASSERT_EQ(Languages::getIndexOfLang(QStringLiteral("pl")), w->widgets().languageComboBox->currentIndex());
  // Each language differs from the one before it, starting from the "pl" checked above, because
  // setCurrentIndex signals nothing when the index stays the same. The last case brings the stored
  // language back to Polish.
  struct Case {
    const char* lang;
    const char* activate;
    const char* language;
  } cases[] = {
      {"en", "Activation", "Language:"},
      {"uk", "Активація", "Мова:"},
      {"ru", "Активация", "Язык:"},
      {"pl", "Aktywacja", "Język:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lang);
    w->widgets().languageComboBox->setCurrentIndex(Languages::getIndexOfLang(QString::fromLatin1(c.lang)));
    QApplication::processEvents();
    EXPECT_EQ(QString::fromUtf8(c.activate), w->widgets().activateButton->text());
    EXPECT_EQ(QString::fromUtf8(c.language), w->widgets().LanguageLabel2->text());
    // The settings object in memory and the user's configuration must both follow the switch.
    EXPECT_EQ(QString::fromLatin1(c.lang), settings().GuiLang);
    EXPECT_EQ(QString::fromLatin1(c.lang), settings().getLanguageFromSignerUserConfig());
  }
}

// The logo beside the buttons is drawn for its place: the label scales it to
// its own size, so the picture has the label's proportions (else it is shown
// squeezed), and it is a light drawing on the window's blue, not a pattern
// of white that covers the band.
TEST_F(TolvoWin, LogoFitsItsPlaceAndIsDrawnOnTheWindowsBand)
{
  guitest::StepShots shots;
  auto w = open(configPath());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QLabel* logo = w->widgets().label;
  // This is the picture as it was set, before the label scales it, so its proportions can be
  // compared with the label's.
  const QPixmap picture = logo->pixmap(Qt::ReturnByValue);
  ASSERT_FALSE(picture.isNull());
  ASSERT_TRUE(logo->hasScaledContents());
  const double pictureRatio = double(picture.width()) / picture.height();
  const double labelRatio = double(logo->width()) / logo->height();
  // The tolerance is 5% of the label's ratio: a label of 100x200 has 0.5, so a picture between
  // 0.475 and 0.525 passes.
  EXPECT_NEAR(labelRatio, pictureRatio, 0.05 * labelRatio) << picture.width() << "x" << picture.height();
  // Taking the image from the window, not from the pixmap, includes the background behind the
  // drawing's transparent parts, which the count of blue needs.
  const QImage shown = w->grab(QRect(logo->mapTo(w.get(), QPoint(0, 0)), logo->size())).toImage();
  ASSERT_FALSE(shown.isNull());
  int light = 0, blue = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor c = shown.pixelColor(x, y);
      // A pixel falls into one group at most. Pure white has lightness 255 and is light; (40, 90,
      // 180) has lightness 110 and counts as blue, as 180 exceeds 40 + 40; a middle grey is
      // counted in neither.
      if (c.lightness() > 230)
        ++light;
      else if (c.blue() > c.red() + 40)
        ++blue;
    }
  const int all = shown.width() * shown.height();
  // For a label of 100x200, or 20000 pixels, the light ones must number more than 400 and fewer
  // than 6000, and the blue ones more than 10000.
  EXPECT_GT(light, all / 50) << "no light drawing";
  EXPECT_LT(light, all * 3 / 10) << "the logo is mostly white";
  EXPECT_GT(blue, all / 2) << "the logo covers the band";
  shots.shoot(w.get(), QStringLiteral("logo"));
}

TEST_F(TolvoWin, ClosingEmitsTheSignal)
{
  auto w = open(configPath());
  w->show();
  int closed = 0;
  QObject::connect(w.get(), &TolvoConfigurationDialog::closed, [&] { ++closed; });
  // Naming the base class selects Qt's own close(), so the signal has to come from the close
  // event. The window object still belongs to `w` afterwards, which is why its visibility can be
  // asked.
  w->QMainWindow::close();
  EXPECT_EQ(1, closed);
  EXPECT_FALSE(w->isVisible());
}

}  // namespace
