// The module's logging switch in the per-user configuration file: reading the
// state, the replacements in both directions on whole files (bytes other than
// the option texts unchanged), the copy of the installed template, and the
// errors of a file that cannot be copied, read or replaced.
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "cards/KarvenLoggingSwitch.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"

namespace {

const QString kReadError = QStringLiteral("Wystąpił błąd podczas czytania konfiguracji biblioteki KARVEN");
const QString kSwitchError = QStringLiteral("Wystąpił błąd podczas włączania logowania");
const QString kNowOn = QStringLiteral(
    "Logowanie dla biblioteki Karven zostało włączone i logi będą tworzyły się w katalogu domowym użytkownika.\n"
    "Proszę ponownie uruchomić program.");
const QString kNowOff =
    QStringLiteral("Logowanie dla biblioteki Karven zostało wyłączone.\nProszę ponownie uruchomić program.");

QByteArray readAll(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(bytes.size(), f.write(bytes));
}

std::vector<QString> texts(const guitest::ModalAnswerer& answerer)
{
  std::vector<QString> out;
  for (const guitest::SeenBox& b : answerer.boxes) {
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), b.title);
    out.push_back(b.text);
  }
  return out;
}

class ModuleLoggingTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    userDir = QDir::homePath() + QStringLiteral("/.KARVEN");
    userFile = userDir + QStringLiteral("/pkcs11.conf");
    action.setCheckable(true);
    action.setToolTip(QStringLiteral("Włącz logowanie"));
  }
  void putUserFile(const QByteArray& bytes)
  {
    ASSERT_TRUE(QDir().mkpath(userDir));
    writeAll(userFile, bytes);
  }

  QString userDir;
  QString userFile;
  QAction action{nullptr};
};

// Whether a file reads as logging on: the whole text, case-sensitively, with
// one blank each side of the equals sign; a commented copy anywhere wins.
TEST_F(ModuleLoggingTest, ReadsStateFromWholeText)
{
  struct Case {
    const char* name;
    QByteArray file;
    bool on;
  } const cases[] = {
      {"active line", "EnableLogging = true\n", true},
      {"inside another line", "x EnableLogging = true y", true},
      {"commented out", ";EnableLogging = true\n", false},
      {"active and a commented copy", "EnableLogging = true\nfoo\n;EnableLogging = true\n", false},
      {"no blanks", "EnableLogging=true\n", false},
      {"other case", "enablelogging = true\n", false},
      {"false", "EnableLogging = false\n", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putUserFile(c.file);
    guitest::ModalAnswerer answerer;
    KarvenLoggingSwitch sw(&action);
    sw.readState();
    EXPECT_EQ(c.on, sw.isLoggingEnabled());
    EXPECT_EQ(c.on, action.isChecked());
    EXPECT_EQ(c.on ? QStringLiteral("Wyłącz logowanie") : QStringLiteral("Włącz logowanie"), action.toolTip());
    EXPECT_TRUE(action.isEnabled());
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(c.file, readAll(userFile)) << "reading changed the file";
  }
}

// One toggle from the state the file reads as: the file after it, byte for
// byte, the new state and what the user is told.
TEST_F(ModuleLoggingTest, ToggleRewritesOptionTexts)
{
  struct Case {
    const char* name;
    QByteArray before;
    QByteArray after;
  } const cases[] = {
      {"commented lines switched on", ";EnableLogging = true\n;LogFileName = ~/k.log\nPKCS15Flags = 0x10\n",
       "EnableLogging = true\nLogFileName = ~/k.log\nPKCS15Flags = 0x10\n"},
      {"commented with a blank, false", "; EnableLogging = false\n", "EnableLogging = true\n"},
      {"active and commented copy both active", "EnableLogging = true\n;EnableLogging = true\n",
       "EnableLogging = true\nEnableLogging = true\n"},
      {"every occurrence", "EnableLogging = false\n[s]\nEnableLogging = false\n",
       "EnableLogging = true\n[s]\nEnableLogging = true\n"},
      {"no blanks never changed", "EnableLogging=false\n", "EnableLogging=false\n"},
      {"switched off", "EnableLogging = true\nLogFileName = ~/k.log\n",
       "EnableLogging = false\nLogFileName = ~/k.log\n"},
      {"switched off, no blanks kept", "EnableLogging = true\nEnableLogging=true\n",
       "EnableLogging = false\nEnableLogging=true\n"},
      // Bytes that are not UTF-8 and CRLF line ends stay as they were.
      {"other bytes unchanged", "; \xb9\xea\xbf\r\n;EnableLogging = true\r\n\xff",
       "; \xb9\xea\xbf\r\nEnableLogging = true\r\n\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putUserFile(c.before);
    ASSERT_EQ(0, ::chmod(QFile::encodeName(userFile).constData(), 0600));
    struct stat before {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(userFile).constData(), &before));
    KarvenLoggingSwitch sw(&action);
    guitest::ModalAnswerer answerer;
    sw.readState();
    const bool was = sw.isLoggingEnabled();
    sw.setLoggingForKarven();
    EXPECT_EQ(c.after, readAll(userFile));
    // Replaced by a new file (never truncated and rewritten in place), with the
    // old one's permissions.
    struct stat after {};
    ASSERT_EQ(0, ::stat(QFile::encodeName(userFile).constData(), &after));
    EXPECT_NE(before.st_ino, after.st_ino) << "the file was rewritten in place";
    EXPECT_EQ(0600u, after.st_mode & 0777u);
    EXPECT_EQ(!was, sw.isLoggingEnabled()) << "every toggle flips the state, whatever the file held";
    EXPECT_EQ(!was, action.isChecked());
    EXPECT_EQ(!was ? QStringLiteral("Wyłącz logowanie") : QStringLiteral("Włącz logowanie"), action.toolTip());
    EXPECT_EQ(std::vector<QString>{!was ? kNowOn : kNowOff}, texts(answerer));
    EXPECT_TRUE(QFileInfo(userFile).isFile());
  }
}

// Several toggles with edits by hand between them: the log-file line stays
// uncommented when switched off, and switching off also turns a commented
// ";EnableLogging = true" into ";EnableLogging = false".
TEST_F(ModuleLoggingTest, ToggleSequences)
{
  struct Step {
    std::optional<QByteArray> edit;  // written by hand before the toggle
    QByteArray after;
    bool on;
  };
  struct Case {
    const char* name;
    QByteArray start;
    std::vector<Step> steps;
  } const cases[] = {
      {"on and off again",
       ";EnableLogging = true\n;LogFileName = ~/k.log\n",
       {{std::nullopt, "EnableLogging = true\nLogFileName = ~/k.log\n", true},
        {std::nullopt, "EnableLogging = false\nLogFileName = ~/k.log\n", false},
        {std::nullopt, "EnableLogging = true\nLogFileName = ~/k.log\n", true}}},
      {"commented copy added by hand, then off",
       "EnableLogging = true\n",
       {{QByteArray("EnableLogging = true\n;EnableLogging = true\n"),
         "EnableLogging = false\n;EnableLogging = false\n", false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    putUserFile(c.start);
    guitest::ModalAnswerer answerer;
    KarvenLoggingSwitch sw(&action);
    sw.readState();
    for (const Step& s : c.steps) {
      if (s.edit)
        writeAll(userFile, *s.edit);
      sw.setLoggingForKarven();
      EXPECT_EQ(s.after, readAll(userFile));
      EXPECT_EQ(s.on, sw.isLoggingEnabled());
      KarvenLoggingSwitch again(nullptr);
      EXPECT_EQ(s.on, again.getLoggingForKarven()) << "the file reads as the state it was switched to";
    }
  }
}

// Files that cannot be read or replaced: the error box, the state and the
// file kept. A per-user path that is a folder cannot be opened; a link to a
// file of a read-only file system can be read but not replaced.
TEST_F(ModuleLoggingTest, UnreadableOrUnwritableFileKeepsState)
{
  ASSERT_TRUE(QDir().mkpath(userFile));
  {
    guitest::ModalAnswerer answerer;
    KarvenLoggingSwitch sw(&action);
    sw.readState();
    EXPECT_FALSE(sw.isLoggingEnabled());
    EXPECT_FALSE(action.isEnabled());
    EXPECT_EQ(std::vector<QString>{kReadError}, texts(answerer));
    action.setEnabled(true);
    sw.setLoggingForKarven();
    EXPECT_FALSE(sw.isLoggingEnabled());
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ((std::vector<QString>{kReadError, kSwitchError}), texts(answerer));
    EXPECT_TRUE(QFileInfo(userFile).isDir());
  }
  ASSERT_TRUE(QDir(userFile).removeRecursively());
  const QString readOnly = QStringLiteral("/proc/version");
  ASSERT_TRUE(QFile::exists(readOnly));
  ASSERT_TRUE(QFile::link(readOnly, userFile));
  {
    guitest::ModalAnswerer answerer;
    KarvenLoggingSwitch sw(&action);
    sw.readState();
    sw.setLoggingForKarven();
    EXPECT_FALSE(sw.isLoggingEnabled());
    EXPECT_FALSE(action.isChecked());
    EXPECT_EQ(QStringLiteral("Włącz logowanie"), action.toolTip());
    EXPECT_EQ(std::vector<QString>{kSwitchError}, texts(answerer));
    EXPECT_TRUE(QFileInfo(userFile).isSymLink()) << "the link was replaced";
  }
}

// Puts the installed template back as it was when the test ends.
class TemplateGuard {
public:
  explicit TemplateGuard(QString path) : path_(std::move(path)), existed_(QFile::exists(path_))
  {
    if (existed_)
      saved_ = readAll(path_);
  }
  ~TemplateGuard()
  {
    QFile::remove(path_);
    if (existed_)
      writeAll(path_, saved_);
  }

private:
  QString path_;
  bool existed_;
  QByteArray saved_;
};

// The per-user file from the template: copied when missing, never replaced
// when present, and the errors when neither exists or the copy fails. All
// cases that change the template are here, so that no other test sees it
// changed.
TEST_F(ModuleLoggingTest, PerUserFileFromTemplate)
{
  const QString templ = karvenConfigurationTemplate();
  ASSERT_EQ(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KARVEN/pkcs11.conf")), templ)
      << "the test build's template lies in the build tree";
  ASSERT_TRUE(QFile::exists(templ)) << templ.toStdString();
  TemplateGuard guard(templ);

  {
    SCOPED_TRACE("installed template: off, switching on uncomments the log file");
    guitest::ModalAnswerer answerer;
    KarvenLoggingSwitch sw(&action);
    sw.readState();
    EXPECT_FALSE(sw.isLoggingEnabled());
    EXPECT_EQ(readAll(templ), readAll(userFile));
    sw.setLoggingForKarven();
    const QByteArray now = readAll(userFile);
    EXPECT_TRUE(now.contains("\nEnableLogging = true\n")) << now.constData();
    EXPECT_TRUE(now.contains("\nLogFileName = ")) << now.constData();
    EXPECT_TRUE(sw.isLoggingEnabled());
    EXPECT_EQ(std::vector<QString>{kNowOn}, texts(answerer));
    ASSERT_TRUE(QDir(userDir).removeRecursively());
  }

  enum class Dir { Missing, Present, IsFile };
  struct Case {
    const char* name;
    std::optional<QByteArray> templateBytes;
    Dir dir;
    std::optional<QByteArray> userBytes;
    QString path;                   // "" or the per-user path ("user")
    std::optional<QByteArray> copied;  // the per-user file afterwards
    std::vector<QString> readBoxes;
    bool readOn;
  } const cases[] = {
      {"copied into a new folder", QByteArray("EnableLogging = true\r\n\xb9\n"), Dir::Missing, std::nullopt,
       QStringLiteral("user"), QByteArray("EnableLogging = true\r\n\xb9\n"), {}, true},
      {"copied into an existing folder", QByteArray(";EnableLogging = true\n"), Dir::Present, std::nullopt,
       QStringLiteral("user"), QByteArray(";EnableLogging = true\n"), {}, false},
      {"existing file never replaced", QByteArray(";EnableLogging = true\n"), Dir::Present,
       QByteArray("EnableLogging = true\n"), QStringLiteral("user"), QByteArray("EnableLogging = true\n"), {}, true},
      {"no template, no file", std::nullopt, Dir::Missing, std::nullopt, QStringLiteral("user"), std::nullopt,
       {kReadError}, false},
      {"copy fails", QByteArray("EnableLogging = true\n"), Dir::IsFile, std::nullopt, QString(), std::nullopt,
       {kSwitchError, kReadError}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(templ);
    if (c.templateBytes)
      writeAll(templ, *c.templateBytes);
    QDir(userDir).removeRecursively();
    QFile::remove(userDir);
    if (c.dir == Dir::Present) {
      ASSERT_TRUE(QDir().mkpath(userDir));
    }
    if (c.dir == Dir::IsFile)
      writeAll(userDir, "not a folder");
    if (c.userBytes)
      writeAll(userFile, *c.userBytes);

    {
      guitest::ModalAnswerer answerer;
      EXPECT_EQ(c.path.isEmpty() ? QString() : userFile, copyKarvenConfigutation());
      EXPECT_EQ(c.path.isEmpty() ? std::vector<QString>{kSwitchError} : std::vector<QString>{}, texts(answerer));
      if (c.copied) {
        EXPECT_EQ(*c.copied, readAll(userFile));
      } else {
        EXPECT_FALSE(QFileInfo(userFile).isFile());
      }
      if (c.dir == Dir::Missing) {
        EXPECT_TRUE(QFileInfo(userDir).isDir()) << "the folder is created";
      }
    }
    guitest::ModalAnswerer answerer;
    action.setEnabled(true);
    KarvenLoggingSwitch sw(&action);
    sw.readState();
    EXPECT_EQ(c.readOn, sw.isLoggingEnabled());
    EXPECT_EQ(c.readBoxes, texts(answerer));
    EXPECT_EQ(c.readBoxes.empty(), action.isEnabled());
  }

  // Neither file nor template: switching on creates an empty file, writes it
  // back empty, flips the state and tells the user.
  QFile::remove(templ);
  QDir(userDir).removeRecursively();
  QFile::remove(userDir);
  guitest::ModalAnswerer answerer;
  KarvenLoggingSwitch sw(&action);
  sw.setLoggingForKarven();
  EXPECT_TRUE(QFileInfo(userFile).isFile());
  EXPECT_EQ(QByteArray(), readAll(userFile));
  EXPECT_TRUE(sw.isLoggingEnabled());
  EXPECT_EQ(std::vector<QString>{kNowOn}, texts(answerer));
}

}  // namespace
