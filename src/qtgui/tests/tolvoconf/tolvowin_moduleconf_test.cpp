// The module's per-user configuration pointed at the cloud-token file: the
// bytes before and after, for the shapes of the file that matter, the
// template of a first run, the refusals (a path that would add options, a
// file that may not be read or written), and the file's identity and mode
// when it is replaced or left.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <string>

#include "ModuleConfPointer.h"
#include "suite_cli.h"
#include "tolvo/tolvo_config_fixture.h"

namespace {

using moduleconf::Outcome;

// Calls moduleconf::pointModuleConfig on a scratch home and a scratch template, then compares the
// returned Outcome and the bytes on disk with what is expected. A table of whole-file before and
// after pairs covers the rewriting, and the other tests look at the template in the source tree,
// at inode and mode, and at refusals. gtest builds a new fixture for each test, so tests share no
// directories. The rows of one table do share them, so a row must restore its starting state
// before the call.
const char kPath[] = "/home/u/.novariCloud.ini";

// Null and "" differ here: a null templ leaves no template on disk, while "" creates an empty one.
// A row with a non-null before also sets folder, because the file is written inside it.
struct Case {
  const char* name;
  const char* before;     // the per-user file; null: absent
  const char* templ;      // the system template; null: absent
  bool folder;            // ".KARVEN" exists beforehand
  const char* path;       // the configuration path
  Outcome outcome;
  const char* after;      // the per-user file afterwards; null: absent
};

// The function is handed templ() but works out the per-user file from the home directory itself,
// so conf() has to name the same place, .KARVEN/pkcs11.conf.
class TolvoWinConf : public ::testing::Test {
protected:
  std::string conf() const { return home.file(".KARVEN/pkcs11.conf"); }
  std::string templ() const { return etc.file("pkcs11.conf"); }
  suitetest::ScratchDir home, etc;
};

TEST_F(TolvoWinConf, EntryRewrittenByteForByte)
{
  // Everything from the name to the end of its line is replaced, and the text before it stays: "
  // x CloudIniName\t= q  \n" keeps "  x " and the line feed but loses the tab and the trailing
  // blanks. Copying a template counts as Written even when it has no entry, whereas an existing
  // file without one is Unchanged.
  const Case cases[] = {
      {"third line with an old path", "Lib = a\nLog = 0\nCloudIniName = /old/x.ini\nLast = 1\n", nullptr, true, kPath,
       Outcome::Written, "Lib = a\nLog = 0\nCloudIniName = /home/u/.novariCloud.ini\nLast = 1\n"},
      {"after a comment mark", "# CloudIniName=old\nX=1\n", nullptr, true, kPath, Outcome::Written,
       "# CloudIniName = /home/u/.novariCloud.ini\nX=1\n"},
      {"last line without a line feed", "A=1\nCloudIniName=/o", nullptr, true, kPath, Outcome::Written,
       "A=1\nCloudIniName = /home/u/.novariCloud.ini"},
      {"text before the entry on its line", "  x CloudIniName\t= q  \ny\n", nullptr, true, kPath, Outcome::Written,
       "  x CloudIniName = /home/u/.novariCloud.ini\ny\n"},
      {"only the first entry", "CloudIniName = a\nCloudIniName = b\n", nullptr, true, kPath, Outcome::Written,
       "CloudIniName = /home/u/.novariCloud.ini\nCloudIniName = b\n"},
      {"CR before the line feed goes with the old value", "CloudIniName = a\r\nB\r\n", nullptr, true, kPath,
       Outcome::Written, "CloudIniName = /home/u/.novariCloud.ini\nB\r\n"},
      {"no entry: nothing added", "Lib = a\nLog = 0\n", nullptr, true, kPath, Outcome::Unchanged,
       "Lib = a\nLog = 0\n"},
      {"entry already right", "CloudIniName = /home/u/.novariCloud.ini\n", nullptr, true, kPath, Outcome::Unchanged,
       "CloudIniName = /home/u/.novariCloud.ini\n"},
      {"missing folder, template copied and pointed", nullptr, "T=1\nCloudIniName = /opt/t.ini\n", false, kPath,
       Outcome::Written, "T=1\nCloudIniName = /home/u/.novariCloud.ini\n"},
      {"missing file in an existing folder, template without entry", nullptr, "T=2\n", true, kPath,
       Outcome::Written, "T=2\n"},
      {"neither file: nothing made", nullptr, nullptr, false, kPath, Outcome::Unchanged, nullptr},
      {"empty template: nothing made", nullptr, "", false, kPath, Outcome::Unchanged, nullptr},
      {"path with a line feed", "CloudIniName = a\n", nullptr, true, "/x\nLib = /evil.so", Outcome::UnsafePath,
       "CloudIniName = a\n"},
      {"path with a carriage return", "CloudIniName = a\n", nullptr, true, "/x\rY", Outcome::UnsafePath,
       "CloudIniName = a\n"},
      {"path with a line feed, no file yet", nullptr, "CloudIniName = t\n", false, "/x\n", Outcome::UnsafePath,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this a row whose before is null would find the pkcs11.conf of the row above it. The
    // results are ignored because there may be nothing to remove.
    QDir(QString::fromStdString(home.file(".KARVEN"))).removeRecursively();
    QFile::remove(QString::fromStdString(templ()));
    if (c.folder) {
      ASSERT_TRUE(QDir().mkdir(QString::fromStdString(home.file(".KARVEN"))));
    }
    if (c.before != nullptr)
      suitetest::writeFile(conf(), std::string(c.before));
    if (c.templ != nullptr)
      suitetest::writeFile(templ(), std::string(c.templ));
    // Put in as it stands, the path "/x\nLib = /evil.so" would give the file a second line, "Lib =
    // /evil.so", so that row expects UnsafePath and the old bytes.
    EXPECT_EQ(c.outcome, moduleconf::pointModuleConfig(QString::fromStdString(home.path()),
                                                       QString::fromStdString(templ()), QByteArray(c.path)));
    if (c.after == nullptr) {
      EXPECT_FALSE(QFile::exists(QString::fromStdString(conf())));
      // Checked only where the row did not make the folder itself; a refused path or an absent or
      // empty template must be noticed before the folder is created.
      if (!c.folder) {
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(home.file(".KARVEN")))) << "a folder for nothing";
      }
    } else {
      ASSERT_TRUE(QFile::exists(QString::fromStdString(conf())));
      EXPECT_EQ(std::string(c.after), suitetest::readFile<std::string>(conf()));
    }
    if (c.templ != nullptr) {
      EXPECT_EQ(std::string(c.templ), suitetest::readFile<std::string>(templ())) << "the template was changed";
    }
  }
}

// The template installed with the programs has the entry: a first run
// points it at the configuration file and keeps every other line.
TEST_F(TolvoWinConf, InstalledTemplateGetsPointed)
{
  const std::string installed = suitetest::readFile<std::string>(SUITE_SOURCE_DIR "/src/qtgui/cards/pkcs11.conf");
  const std::string entry = "CloudIniName = novariCloud.ini\n";
  const std::size_t at = installed.find(entry);
  // Fatal, because replace() below throws when its position is npos.
  ASSERT_NE(std::string::npos, at) << installed;
  suitetest::writeFile(templ(), installed);
  EXPECT_EQ(Outcome::Written, moduleconf::pointModuleConfig(QString::fromStdString(home.path()),
                                                            QString::fromStdString(templ()), QByteArray(kPath)));
  std::string expected = installed;
  // The entry includes its line feed, so the replacement brings its own: 31 bytes become 40 and
  // the rest of the file only shifts.
  expected.replace(at, entry.size(), std::string("CloudIniName = ") + kPath + "\n");
  EXPECT_EQ(expected, suitetest::readFile<std::string>(conf()));
}

TEST_F(TolvoWinConf, ReplacedOnlyOnChangeAndKeepsItsMode)
{
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(home.file(".KARVEN"))));
  suitetest::writeFile(conf(), std::string("CloudIniName = /old\n"));
  // Set explicitly so that the umask has no say; 0640 also differs from the 0600 that temporary
  // files commonly get, so a mode that was not carried over shows.
  ASSERT_EQ(0, ::chmod(conf().c_str(), 0640));
  struct stat before {};
  ASSERT_EQ(0, ::stat(conf().c_str(), &before));
  const QString h = QString::fromStdString(home.path());
  ASSERT_EQ(Outcome::Written, moduleconf::pointModuleConfig(h, QString(), kPath));
  struct stat written {};
  ASSERT_EQ(0, ::stat(conf().c_str(), &written));
  // The mask drops the file type bits: 0100640 for a regular file becomes 0640.
  EXPECT_EQ(0640u, written.st_mode & 07777);
  // Replaced by a rename, never truncated in place: a reader of the old file
  // never sees half of it.
  EXPECT_NE(before.st_ino, written.st_ino);
  // The same path again writes nothing.
  ASSERT_EQ(Outcome::Unchanged, moduleconf::pointModuleConfig(h, QString(), kPath));
  struct stat again {};
  ASSERT_EQ(0, ::stat(conf().c_str(), &again));
  // The inode would reveal another replacement, the time stamp a write in place.
  EXPECT_EQ(written.st_ino, again.st_ino);
  EXPECT_EQ(written.st_mtim.tv_nsec, again.st_mtim.tv_nsec);
  // No temporary file is left beside it.
  EXPECT_EQ(QStringList{QStringLiteral("pkcs11.conf")},
            QDir(QString::fromStdString(home.file(".KARVEN"))).entryList(QDir::Files | QDir::Hidden));
}

TEST_F(TolvoWinConf, FilesThatMayNotBeTouchedStayAsTheyAre)
{
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(home.file(".KARVEN"))));
  const std::string old = "CloudIniName = /old\n";
  const QString h = QString::fromStdString(home.path());
  // The directory stays writable, so a rename over the 0444 file would succeed; NotWritable
  // therefore has to come from looking at the file's own permissions.
  struct Case {
    const char* name;
    mode_t mode;
    Outcome outcome;
  } cases[] = {
      {"read-only file", 0444, Outcome::NotWritable},
      {"unreadable file", 0200, Outcome::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    suitetest::writeFile(conf(), old);
    ASSERT_EQ(0, ::chmod(conf().c_str(), c.mode));
    // No row expects Written, so a call that never ran cannot pass.
    Outcome got = Outcome::Written;
    std::string error;
    // A process with the DAC override capability, such as root, ignores mode bits, and neither
    // refusal would occur.
    tolvocfgtest::withoutDacOverride([&] { got = moduleconf::pointModuleConfig(h, QString(), kPath); }, error);
    ASSERT_EQ("", error);
    EXPECT_EQ(c.outcome, got);
    // Makes the 0200 file readable for the comparison and the 0444 file writable for the next row.
    ASSERT_EQ(0, ::chmod(conf().c_str(), 0600));
    EXPECT_EQ(old, suitetest::readFile<std::string>(conf()));
  }
  // A file larger than any configuration is not read, nor rewritten.
  std::string big(static_cast<std::size_t>(moduleconf::kMaxConfSize) + 1, 'x');
  // The 13 characters replace 13 others, so the size stays one byte over the limit and the name is
  // there to be found: only the size can cause the refusal.
  big.replace(0, 13, "CloudIniName\n");
  suitetest::writeFile(conf(), big);
  EXPECT_EQ(Outcome::Unreadable, moduleconf::pointModuleConfig(h, QString(), kPath));
  EXPECT_EQ(big.size(), suitetest::readFile<std::string>(conf()).size());
}

}  // namespace
