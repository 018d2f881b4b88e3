// Presenting a document with the desktop's opener: the warning every call
// shows and its answers, the paths refused (executables, folders, the
// script and library suffixes) and those handed over unchanged as the one
// argument of a stand-in opener, which records what it was given and ends
// with the status a test chooses; and the always empty lock table.
#include <sys/stat.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <string>

#include "documents/PresentDocument.h"
#include "fake_opener.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"

namespace {

// How the warning is answered.
enum class Answer { Ok, Cancel, Escape };

class PresentDocumentTest : public guitest::GuiTest {
protected:
  // presentDocument of `path` with the warning answered; the warnings seen
  // are counted and checked.
  int present(const QString& path, Answer answer = Answer::Ok)
  {
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      ++warnings;
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), box->windowTitle());
      EXPECT_EQ(QMessageBox::Warning, box->icon());
      EXPECT_EQ(QStringLiteral("Ostrzeżenie!"), box->text());
      EXPECT_TRUE(box->informativeText().startsWith(QStringLiteral("Prezentacja podpisywanych danych odbywa się")));
      EXPECT_TRUE(box->informativeText().endsWith(QStringLiteral("uniezależniona od czasu i miejsca.")));
      EXPECT_EQ(QMessageBox::Ok | QMessageBox::Cancel, box->standardButtons());
      EXPECT_EQ(box->button(QMessageBox::Ok), box->defaultButton());
      if (shots != nullptr && warnings == 1)
        shots->shoot(box, QStringLiteral("warning"));
      switch (answer) {
        case Answer::Ok: box->button(QMessageBox::Ok)->click(); break;
        case Answer::Cancel: box->button(QMessageBox::Cancel)->click(); break;
        case Answer::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
      }
    });
    return presentDocument(path, nullptr, true, false, true, true);
  }
  QString put(const std::string& name, mode_t mode = 0644)
  {
    suitetest::writeFile(work.file(name), "document\n");
    ::chmod(work.file(name).c_str(), mode);
    return QString::fromStdString(work.file(name));
  }

  openertest::FakeOpener opener;
  suitetest::ScratchDir work;
  int warnings = 0;
  guitest::StepShots* shots = nullptr;
};

TEST_F(PresentDocumentTest, DeclinedWarningStartsNothing)
{
  guitest::StepShots pictures;
  shots = &pictures;
  const QString doc = put("umowa.txt");
  for (Answer a : {Answer::Cancel, Answer::Escape}) {
    EXPECT_EQ(PRESENT_DONE, present(doc, a));
  }
  EXPECT_EQ(2, warnings);
  EXPECT_TRUE(opener.calls().empty());
  // Confirmed, the same document goes to the opener; the warning shows again.
  EXPECT_EQ(PRESENT_DONE, present(doc));
  EXPECT_EQ(3, warnings);
  ASSERT_EQ(1u, opener.calls().size());
  EXPECT_EQ(QStringList{doc}, opener.calls()[0]);
}

struct PathCase {
  const char* name;
  const char* file;  // made in the work folder; "" for the folder itself
  mode_t mode;
  int result;        // PRESENT_REFUSED: the opener is not started
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PresentDocumentPaths : public PresentDocumentTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PresentDocumentPaths, RefusedOrHandedOverUnchanged)
{
  const PathCase& c = GetParam();
  const QString path = *c.file == '\0' ? QString::fromStdString(work.path()) : put(c.file, c.mode);
  EXPECT_EQ(c.result, present(path));
  EXPECT_EQ(1, warnings);
  const auto calls = opener.calls();
  if (c.result == PRESENT_REFUSED) {
    EXPECT_TRUE(calls.empty());
  } else {
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(QStringList{path}, calls[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    PresentDocument, PresentDocumentPaths,
    ::testing::Values(PathCase{"Script", "script.sh", 0644, PRESENT_REFUSED},
                      PathCase{"Binary", "image.bin", 0644, PRESENT_REFUSED},
                      PathCase{"Library", "lib.so", 0644, PRESENT_REFUSED},
                      // Only the last suffix counts, and it counts case-sensitively.
                      PathCase{"VersionedLibrary", "lib.so.1", 0644, PRESENT_DONE},
                      PathCase{"UpperCaseScript", "RUN.SH", 0644, PRESENT_DONE},
                      PathCase{"ExecutableDocument", "umowa.pdf", 0755, PRESENT_REFUSED},
                      PathCase{"Folder", "", 0, PRESENT_REFUSED},
                      // Nothing of the path is interpreted on its way.
                      PathCase{"QuoteDollarSpace", "a \"b\" $HOME `x`;c.txt", 0644, PRESENT_DONE},
                      PathCase{"LeadingDash", "-n.txt", 0644, PRESENT_DONE},
                      PathCase{"Polish", "zażółć.odt", 0644, PRESENT_DONE}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

TEST_F(PresentDocumentTest, OpenerFailureIsNotOpened)
{
  const QString doc = put("umowa.txt");
  opener.exitWith(3);
  EXPECT_EQ(PRESENT_NOT_OPENED, present(doc));
  // A path that does not exist is not looked at first: the opener fails.
  opener.exitWith(0);
  const QString missing = QString::fromStdString(work.file("brak.txt"));
  EXPECT_EQ(PRESENT_NOT_OPENED, present(missing));
  ASSERT_EQ(2u, opener.calls().size());
  EXPECT_EQ(QStringList{missing}, opener.calls()[1]);
  // No opener at all.
  suitetest::ScratchDir empty;
  suitetest::EnvScope path("PATH", empty.path().c_str());
  EXPECT_EQ(PRESENT_NOT_OPENED, present(doc));
  EXPECT_EQ(2u, opener.calls().size());
}

TEST(LockFileList, HoldsNothing)
{
  LockFileList list;
  LockFileData record;
  record.fileName = QStringLiteral("kept");
  record.secondLockOption = true;
  EXPECT_FALSE(list.getFileData(QStringLiteral("a.txt"), record));
  EXPECT_FALSE(list.addFileLock(QStringLiteral("a.txt"), true, true));
  // Nothing was recorded, and the caller's record stays as it was.
  EXPECT_FALSE(list.getFileData(QStringLiteral("a.txt"), record));
  EXPECT_EQ(QStringLiteral("kept"), record.fileName);
  EXPECT_FALSE(record.firstLockOption);
  EXPECT_TRUE(record.secondLockOption);
  EXPECT_TRUE(list.freeFile(QStringLiteral("a.txt")));
  EXPECT_TRUE(list.freeFileLockForWrite(QStringLiteral("a.txt")));
  list.freeAllFiles();
  list.freeAllFiles();
  const LockFileData fresh;
  EXPECT_TRUE(fresh.fileName.isEmpty());
  EXPECT_FALSE(fresh.firstLockOption || fresh.secondLockOption);
}

}  // namespace
