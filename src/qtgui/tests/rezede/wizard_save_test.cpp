// The save dialog of a certificate valid only later: the validity start in
// local time (Europe/Warsaw) for DER and PEM bytes, bytes that do not decode,
// and the saving: the ".crt" name, the exact bytes, the overwrite question of
// an appended name, an unwritable target, a cancelled file dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "rezede/RezedeificationSaveCertificateDialog.h"
#include "suite_cli.h"
#include "suite_faketime.h"
#include "suite_need.h"
#include "wizard_support.h"

namespace {

using wiztest::child;
using suitetest::kFaketimeLib;

// Local time is Warsaw's while a test runs.
class WarsawClock {
public:
  WarsawClock()
  {
    const char* tz = std::getenv("TZ");
    had = tz != nullptr;
    if (had)
      old = tz;
    ::setenv("TZ", "Europe/Warsaw", 1);
    ::tzset();
  }
  ~WarsawClock()
  {
    if (had)
      ::setenv("TZ", old.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

private:
  bool had = false;
  std::string old;
};

std::vector<char> bytesOf(const std::string& s)
{
  return std::vector<char>(s.begin(), s.end());
}

class WizSave : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    SUITE_NEED_PATH(kFaketimeLib, "faketime");
    // Valid from 2031-01-01 00:00:00 UTC.
    const std::string err = suitetest::runAll(
        dir, {suitetest::fakeClock("2031-01-01 00:00:00") +
                  "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem -out c.pem "
                  "-days 365 -subj '/CN=Przyszły/C=PL' -utf8",
              "openssl x509 -in c.pem -outform DER -out c.der"});
    ASSERT_EQ("", err);
    der = suitetest::readFile<std::string>(dir.file("c.der"));
    pem = suitetest::readFile<std::string>(dir.file("c.pem"));
    ASSERT_FALSE(der.empty());
    out = dir.file("out");
    ASSERT_TRUE(suitetest::run(dir, "mkdir out"));
  }
  void TearDown() override
  {
    if (::geteuid() == 0)
      (void)suitetest::run(dir, "chattr -R -i out 2>/dev/null; chmod -R u+w out");
    guitest::GuiTest::TearDown();
  }

  // Runs the dialog: each time it is active again, the next of `steps` acts
  // on it (the last one should end it). File dialogs get `answers` in turn
  // (an empty one cancels), message boxes are noted and answered with
  // `boxButton`.
  int run(RezedeificationSaveCertificateDialog& d, std::deque<std::function<void()>> steps,
          std::deque<QString> answers, QMessageBox::StandardButton boxButton = QMessageBox::Ok)
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shots.shoot(box, QStringLiteral("message"));
        boxes.push_back(box->text());
        icons.push_back(box->icon());
        wiztest::answerBox(box, boxButton);
        return;
      }
      if (auto* files = qobject_cast<QFileDialog*>(w)) {
        fileFilters = files->nameFilters();
        fileDir = files->directory().absolutePath();
        fileCaption = files->windowTitle();
        wiztest::answerFileDialog(files, wiztest::takeFront(answers));
        return;
      }
      ASSERT_EQ(&d, w);
      QTimer::singleShot(0, &d, [&] {
        if (steps.empty()) {
          ADD_FAILURE() << "the dialog is still open";
          d.reject();
          return;
        }
        std::function<void()> step = steps.front();
        steps.pop_front();
        step();
      });
    });
    return d.exec();
  }
  std::function<void()> save(RezedeificationSaveCertificateDialog& d)
  {
    return [&d] { child<QToolButton>(&d, "saveCertButton")->click(); };
  }
  std::function<void()> finish(RezedeificationSaveCertificateDialog& d)
  {
    return [this, &d] {
      shots.shoot(&d, QStringLiteral("open"));
      child<QToolButton>(&d, "nextButton")->click();
    };
  }
  QString outFile(const char* name) const { return QString::fromStdString(out) + QLatin1Char('/') + name; }

  suitetest::ScratchDir dir;
  std::string der, pem, out;
  QStringList boxes;
  std::vector<QMessageBox::Icon> icons;
  QStringList fileFilters;
  QString fileDir, fileCaption;
  guitest::StepShots shots;
};

const char kSaved[] = "Certyfikat został poprawnie zapisany do pliku:\n";

// The validity start in Warsaw's time, from DER and from PEM bytes; bytes
// that do not decode give the text without a date.
TEST_F(WizSave, MessageByBytes)
{
  WarsawClock warsaw;
  const QString dated = QString::fromUtf8(
      "Nowy certyfikat został poprawnie wystawiony, ale będzie ważny od daty: 2031-01-01 01:00:00. Uruchom "
      "ponownie program po tym terminie, żeby zainstalować nowy certyfikat na Twojej karcie lub w Twojej "
      "konfiguracji tolvo.");
  const QString undated = QString::fromUtf8(
      "Nowy certyfikat został poprawnie wystawiony, ale nie udało się odczytać daty początku jego ważności. "
      "Zapisz certyfikat na dysku i uruchom ponownie program, gdy stanie się ważny, żeby zainstalować go na "
      "Twojej karcie lub w Twojej konfiguracji tolvo.");
  struct Case {
    const char* name;
    std::string bytes;
    QString want;
  } const cases[] = {
      {"DER", der, dated},
      {"PEM", pem, dated},
      {"PEM after text", "Odpowiedź:\r\n" + pem, dated},
      {"empty", "", undated},
      {"not a certificate", "-----BEGIN CERTIFICATE-----\nAAEC\n-----END CERTIFICATE-----\n", undated},
      {"truncated DER", der.substr(0, der.size() / 2), undated},
      {"DER with a trailing octet", der + "x", undated},
      {"BEGIN without END", "-----BEGIN CERTIFICATE-----\nMIIB", undated},
  };
  QWidget mainWindow;
  mainWindow.setGeometry(40, 50, 1100, 800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RezedeificationSaveCertificateDialog d(bytesOf(c.bytes), &mainWindow);
    EXPECT_EQ(c.want, child<QLabel>(&d, "label")->text());
    EXPECT_EQ(QSize(852, 221), d.size());
    EXPECT_EQ(QPoint(40 + (1100 - 852) / 2, 50 + (800 - 221) / 2), d.pos());
    EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d.windowTitle());
    EXPECT_FALSE(d.windowFlags() & Qt::WindowContextHelpButtonHint);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    shots.shoot(&d, QString::fromLatin1(c.name));
  }
}

// The name typed and the file written: ".crt" appended unless the name ends
// with it exactly; the bytes given are written unchanged (PEM text too); the
// folder is remembered.
TEST_F(WizSave, NamesAndBytes)
{
  struct Case {
    const char* typed;
    const char* written;
    bool asPem;
  } const cases[] = {
      {"nowy", "nowy.crt", false},
      {"nowy.CRT", "nowy.CRT.crt", false},
      {"nowy.crt", "nowy.crt", true},
      {"nowy.pem", "nowy.pem.crt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(suitetest::run(dir, "rm -f out/*"));
    boxes.clear();
    MVGuiUtils::setUserLastPath(QString::fromStdString(dir.path()));
    const std::string& bytes = c.asPem ? pem : der;
    RezedeificationSaveCertificateDialog d(bytesOf(bytes), nullptr);
    EXPECT_EQ(1, run(d, {save(d), finish(d)}, {outFile(c.typed)}));
    EXPECT_EQ(QStringList{QString::fromUtf8(kSaved) + outFile(c.written)}, boxes);
    EXPECT_EQ(bytes, suitetest::readFile<std::string>(outFile(c.written).toStdString()));
    EXPECT_EQ(1, QDir(QString::fromStdString(out)).entryList(QDir::Files).size()) << "one file only";
    EXPECT_EQ(QString::fromStdString(out), MVGuiUtils::getUserLastPath());
    EXPECT_EQ((QStringList{QString::fromUtf8("Pliki certyfikatów (*.crt)"), QStringLiteral("Wszystkie pliki (*.*)")}),
              fileFilters);
    EXPECT_EQ(QString::fromStdString(dir.path()), fileDir) << "starts in the last folder";
    EXPECT_EQ(QStringLiteral("Zapisz plik"), fileCaption);
  }
}

// Saving twice, a cancelled file dialog in between: the dialog stays open
// until "Zakończ"; a cancel shows nothing, writes nothing and keeps the
// remembered folder.
TEST_F(WizSave, SavesAgainAndCancels)
{
  MVGuiUtils::setUserLastPath(QString::fromStdString(dir.path()));
  RezedeificationSaveCertificateDialog d(bytesOf(der), nullptr);
  EXPECT_EQ(1, run(d, {save(d), save(d), save(d), finish(d)}, {outFile("a"), QString(), outFile("b.crt")}));
  EXPECT_EQ((QStringList{QString::fromUtf8(kSaved) + outFile("a.crt"), QString::fromUtf8(kSaved) + outFile("b.crt")}),
            boxes);
  EXPECT_EQ(der, suitetest::readFile<std::string>(outFile("a.crt").toStdString()));
  EXPECT_EQ(der, suitetest::readFile<std::string>(outFile("b.crt").toStdString()));

  boxes.clear();
  MVGuiUtils::setUserLastPath(QString::fromStdString(dir.path()));
  RezedeificationSaveCertificateDialog cancelled(bytesOf(der), nullptr);
  EXPECT_EQ(0, run(cancelled, {save(cancelled), [&] { QTest::keyClick(&cancelled, Qt::Key_Escape); }}, {QString()}));
  EXPECT_TRUE(boxes.isEmpty());
  EXPECT_EQ(QString::fromStdString(dir.path()), MVGuiUtils::getUserLastPath());
  EXPECT_EQ(2, QDir(QString::fromStdString(out)).entryList(QDir::Files).size());
}

// The file of the appended name exists: asked first; No keeps it, Yes
// replaces it.
TEST_F(WizSave, OverwriteQuestionForTheAppendedName)
{
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
    suitetest::writeFile(outFile("nowy.crt").toStdString(), std::string("stary"));
    boxes.clear();
    RezedeificationSaveCertificateDialog d(bytesOf(der), nullptr);
    EXPECT_EQ(1, run(d, {save(d), finish(d)}, {outFile("nowy")}, answer));
    const QString question =
        QString::fromUtf8("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(outFile("nowy.crt"));
    if (answer == QMessageBox::No) {
      EXPECT_EQ(QStringList{question}, boxes);
      EXPECT_EQ("stary", suitetest::readFile<std::string>(outFile("nowy.crt").toStdString()));
    } else {
      EXPECT_EQ((QStringList{question, QString::fromUtf8(kSaved) + outFile("nowy.crt")}), boxes);
      EXPECT_EQ(der, suitetest::readFile<std::string>(outFile("nowy.crt").toStdString()));
    }
  }
}

// Targets that cannot be opened: a new file in a read-only folder names the
// missing right; an existing writable-looking file that cannot be opened
// does not.
TEST_F(WizSave, UnwritableTargets)
{
  const bool root = ::geteuid() == 0;
  ASSERT_TRUE(suitetest::run(dir, "mkdir out/ro out/locked && touch out/locked/nowy.crt && chmod 555 out/ro"));
  if (root) {
    // Root writes past the permission bits; the immutable flag stops it.
    ASSERT_TRUE(suitetest::run(dir, "chattr +i out/ro out/locked/nowy.crt"));
  }
  struct Case {
    const char* typed;
    const char* target;
    bool noRight;
  };
  std::vector<Case> cases = {{"ro/nowy", "ro/nowy.crt", true}};
  // The appended name exists (the overwrite question is answered Yes) but
  // cannot be opened.
  if (root)
    cases.push_back({"locked/nowy", "locked/nowy.crt", false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    boxes.clear();
    icons.clear();
    RezedeificationSaveCertificateDialog d(bytesOf(der), nullptr);
    EXPECT_EQ(1, run(d, {save(d), finish(d)}, {outFile(c.typed)}, QMessageBox::Yes));
    if (!c.noRight && !boxes.isEmpty()) {
      // The overwrite question came first.
      EXPECT_EQ(QMessageBox::Question, icons.front());
      boxes.removeFirst();
      icons.erase(icons.begin());
    }
    const QString want = QString::fromUtf8("Wystapił błąd podczas otwierania pliku:\n") + outFile(c.target) +
                         (c.noRight ? QStringLiteral("\nBrak praw do zapisu") : QString());
    EXPECT_EQ(QStringList{want}, boxes);
    EXPECT_EQ(std::vector<QMessageBox::Icon>{QMessageBox::Critical}, icons);
    EXPECT_EQ("", suitetest::readFile<std::string>(outFile(c.target).toStdString()));
  }
}

}  // namespace
