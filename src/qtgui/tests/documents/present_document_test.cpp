// Presenting a document with the desktop's real opener (xdg-open) and an
// association the test writes, whose program records what it was given:
// the warning every call shows and its answers; the paths refused (by mode,
// suffix in any case, and by type from name or content: programs, scripts,
// libraries, desktop entries, Java archives, folders) and those handed over
// unchanged, absolute, as the one argument; an opener that fails or has no
// application; the signed-document view's present button; and the always
// empty lock table.
#include <sys/stat.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <string>

#include "desktop_association.h"
#include "documents/PresentDocument.h"
#include "engine/sign_fixture.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "viewers/DocumentViewDialog.h"

namespace {

// How the warning is answered.
enum class Answer { Ok, Cancel, Escape, Close };

// What a test file holds.
enum class Content { Text, Pdf, Json, Elf, ShellScript, DesktopEntry, JavaArchive, DosProgram, Binary };

const char kPdf[] = "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";

class PresentWithOpener : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
    SUITE_NEED_PROGRAM("file", "file");
    SUITE_NEED_PROGRAM("python3", "python3");
    opener.reset(new openertest::DesktopAssociation);
  }
  void TearDown() override
  {
    opener.reset();
    guitest::GuiTest::TearDown();
  }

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
      EXPECT_TRUE(box->informativeText().startsWith(
          QStringLiteral("Prezentacja podpisywanych danych odbywa się z wykorzystaniem skojarzenia rozszerzenia")));
      EXPECT_TRUE(box->informativeText().contains(QStringLiteral("oprogramowanie MORVELAN nie odpowiada")));
      EXPECT_TRUE(box->informativeText().endsWith(QStringLiteral("uniezależniona od czasu i miejsca.")));
      EXPECT_EQ(QMessageBox::Ok | QMessageBox::Cancel, box->standardButtons());
      EXPECT_EQ(box->button(QMessageBox::Ok), box->defaultButton());
      if (shots != nullptr && warnings == 1)
        shots->shoot(box, QStringLiteral("warning"));
      switch (answer) {
        case Answer::Ok: box->button(QMessageBox::Ok)->click(); break;
        case Answer::Cancel: box->button(QMessageBox::Cancel)->click(); break;
        case Answer::Escape: QTest::keyClick(box, Qt::Key_Escape); break;
        case Answer::Close: box->close(); break;
      }
    });
    return presentDocument(path, nullptr, true, false, true, true);
  }

  QString put(const std::string& name, Content content = Content::Text, mode_t mode = 0644)
  {
    const std::string file = work.file(name);
    switch (content) {
      case Content::Text: suitetest::writeFile(file, "document\n"); break;
      case Content::Pdf: suitetest::writeFile(file, kPdf); break;
      case Content::Json: suitetest::writeFile(file, "{\"umowa\": 1, \"strony\": [\"A\", \"B\"]}\n"); break;
      case Content::Elf: suitetest::writeFile(file, suitetest::readFile<std::string>("/bin/true")); break;
      case Content::ShellScript: suitetest::writeFile(file, "#!/bin/sh\necho document\n"); break;
      case Content::DesktopEntry:
        suitetest::writeFile(file, "[Desktop Entry]\nType=Application\nName=Umowa\nExec=/bin/true\n");
        break;
      case Content::JavaArchive:
        EXPECT_EQ(0, std::system(("/usr/bin/python3 -c \"import zipfile; z = zipfile.ZipFile('" + file +
                                  "', 'w'); z.writestr('META-INF/MANIFEST.MF', 'Manifest-Version: 1.0\\nMain-Class: "
                                  "A\\n'); z.writestr('A.class', b'\\xca\\xfe\\xba\\xbe'); z.close()\"")
                                     .c_str()));
        break;
      case Content::DosProgram: suitetest::writeFile(file, std::string("MZ\x90\x00\x03\x00\x00\x00\x04\x00", 10)); break;
      case Content::Binary: {
        std::string bytes;
        for (int i = 0; i < 32; ++i)
          bytes += std::string("dane\x00\x01\x02\x03\xfe\xff", 10);
        suitetest::writeFile(file, bytes);
        break;
      }
    }
    ::chmod(file.c_str(), mode);
    return QString::fromStdString(file);
  }

  std::unique_ptr<openertest::DesktopAssociation> opener;
  suitetest::ScratchDir work;
  int warnings = 0;
  guitest::StepShots* shots = nullptr;
};

TEST_F(PresentWithOpener, DeclinedWarningStartsNothing)
{
  guitest::StepShots pictures;
  shots = &pictures;
  const QString doc = put("umowa.txt");
  for (Answer a : {Answer::Cancel, Answer::Escape, Answer::Close}) {
    EXPECT_EQ(PRESENT_DONE, present(doc, a));
  }
  EXPECT_EQ(3, warnings);
  EXPECT_TRUE(opener->calls().empty());
  // Confirmed, the same document goes to the opener; the warning shows again.
  EXPECT_EQ(PRESENT_DONE, present(doc));
  EXPECT_EQ(4, warnings);
  ASSERT_EQ(1u, opener->calls().size());
  EXPECT_EQ(QStringList{doc}, opener->calls()[0]);
  EXPECT_TRUE(opener->browserCalls().empty());
}

struct PathCase {
  const char* name;
  const char* file;  // made in the work folder; "" for the folder itself
  Content content;
  mode_t mode;
  bool relative;  // given relative to the current folder
  int result;     // PRESENT_REFUSED: the opener is not started
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class PresentWithOpenerPaths : public PresentWithOpener, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PresentWithOpenerPaths, RefusedOrHandedOverUnchanged)
{
  const PathCase& c = GetParam();
  const QString absolute = *c.file == '\0' ? QString::fromStdString(work.path()) : put(c.file, c.content, c.mode);
  const QString before = QDir::currentPath();
  QString given = absolute;
  if (c.relative) {
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(work.path())));
    given = QString::fromUtf8(c.file);
  }
  const int result = present(given);
  QDir::setCurrent(before);
  EXPECT_EQ(c.result, result);
  EXPECT_EQ(1, warnings);
  const auto calls = opener->calls();
  if (c.result == PRESENT_REFUSED) {
    EXPECT_TRUE(calls.empty());
  } else {
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(QStringList{absolute}, calls[0]);
  }
  EXPECT_TRUE(opener->browserCalls().empty());
}

constexpr int kRefused = PRESENT_REFUSED;
constexpr int kShown = PRESENT_DONE;

INSTANTIATE_TEST_SUITE_P(
    PresentWithOpener, PresentWithOpenerPaths,
    ::testing::Values(
        PathCase{"Script", "script.sh", Content::Text, 0644, false, kRefused},
        PathCase{"Binary", "image.bin", Content::Text, 0644, false, kRefused},
        PathCase{"Library", "lib.so", Content::Text, 0644, false, kRefused},
        PathCase{"UpperCaseScript", "RUN.SH", Content::Text, 0644, false, kRefused},
        PathCase{"UpperCaseLibrary", "LIB.SO", Content::Text, 0644, false, kRefused},
        // No type claims this name: only the suffix refuses it.
        PathCase{"UpperCaseBinary", "IMAGE.BIN", Content::Text, 0644, false, kRefused},
        PathCase{"ExecutableDocument", "umowa.pdf", Content::Pdf, 0755, false, kRefused},
        PathCase{"Folder", "", Content::Text, 0, false, kRefused},
        PathCase{"JavaArchive", "umowa.jar", Content::JavaArchive, 0644, false, kRefused},
        // The content tells what the name hides.
        PathCase{"ProgramNamedPicture", "picture.png", Content::Elf, 0644, false, kRefused},
        PathCase{"ScriptNamedNotes", "notes.txt", Content::ShellScript, 0644, false, kRefused},
        PathCase{"DosProgramNamedLetter", "pismo.doc", Content::DosProgram, 0644, false, kRefused},
        PathCase{"DesktopEntry", "umowa.desktop", Content::DesktopEntry, 0644, false, kRefused},
        PathCase{"PythonScript", "skrypt.py", Content::Text, 0644, false, kRefused},
        // Only the last suffix counts, and a text is a text whatever its name
        // claims; JSON is data although the database files it under scripts.
        PathCase{"VersionedLibraryName", "lib.so.1", Content::Text, 0644, false, kShown},
        PathCase{"Pdf", "umowa.pdf", Content::Pdf, 0644, false, kShown},
        PathCase{"Json", "umowa.json", Content::Json, 0644, false, kShown},
        // Nothing of the path is interpreted on its way.
        PathCase{"QuoteDollarSpaceNewline", "a \"b\" $HOME `x`;c\nd 'e'.txt", Content::Text, 0644, false, kShown},
        PathCase{"Polish", "zażółć gęślą.txt", Content::Text, 0644, false, kShown},
        // Made absolute: xdg-open would take "-n.txt" for an option.
        PathCase{"RelativeLeadingDash", "-n.txt", Content::Text, 0644, true, kShown},
        PathCase{"Relative", "umowa.txt", Content::Text, 0644, true, kShown}),
    [](const ::testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

TEST_F(PresentWithOpener, OpenerFailureIsNotOpened)
{
  const QString doc = put("umowa.txt");
  opener->exitWith(3);
  EXPECT_EQ(PRESENT_NOT_OPENED, present(doc));
  ASSERT_EQ(1u, opener->calls().size());
  EXPECT_EQ(QStringList{doc}, opener->calls()[0]);
  // A path that does not exist is not looked at first: the opener fails.
  opener->exitWith(0);
  const QString missing = QString::fromStdString(work.file("brak.txt"));
  EXPECT_EQ(PRESENT_NOT_OPENED, present(missing));
  EXPECT_EQ(1u, opener->calls().size());
  EXPECT_TRUE(opener->browserCalls().empty());
}

TEST_F(PresentWithOpener, NoAssociatedApplicationIsNotOpened)
{
  // No application for application/octet-stream: xdg-open falls back to the
  // browser, here the stand-in that fails.
  const QString blob = put("dane.xyz", Content::Binary);
  EXPECT_EQ(PRESENT_NOT_OPENED, present(blob));
  EXPECT_TRUE(opener->calls().empty());
  ASSERT_FALSE(opener->browserCalls().empty());
  EXPECT_EQ(QStringList{blob}, opener->browserCalls()[0]);
  // A named pipe is typed without being read: nothing waits for a writer.
  const std::string fifo = work.file("potok.txt");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  EXPECT_EQ(PRESENT_NOT_OPENED, present(QString::fromStdString(fifo)));
  EXPECT_TRUE(opener->calls().empty());
  // No opener at all.
  const QString doc = put("umowa.txt");
  suitetest::ScratchDir empty;
  {
    suitetest::EnvScope path("PATH", empty.path().c_str());
    EXPECT_EQ(PRESENT_NOT_OPENED, present(doc));
  }
  EXPECT_TRUE(opener->calls().empty());
  // An opener again: the same document is shown.
  EXPECT_EQ(PRESENT_DONE, present(doc));
  EXPECT_EQ(1u, opener->calls().size());
}

// The signed-document view's present button: a detached signature made by
// openssl presents its document through the real opener, and an opener that
// fails is reported.
class PresentFromDocumentView : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
    SUITE_NEED_PROGRAM("file", "file");
    engine->settings->GuiLang = "pl";
    opener.reset(new openertest::DesktopAssociation);
  }
  void TearDown() override
  {
    opener.reset();
    signtest::EngineSign::TearDown();
  }
  // Clicks the present button; the warning is confirmed, other message boxes
  // are recorded.
  std::vector<guitest::SeenBox> clickPresent(DocumentViewDialog& dialog, guitest::StepShots& shots)
  {
    std::vector<guitest::SeenBox> messages;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (w == &dialog)
        return;
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        w->close();
        return;
      }
      if (box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel)) {
        box->button(QMessageBox::Ok)->click();
        return;
      }
      messages.push_back({box->windowTitle(), box->text()});
      shots.shoot(box, QStringLiteral("message"));
      box->accept();
    });
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("buttonPresentDocument"));
    EXPECT_NE(nullptr, button);
    if (button != nullptr) {
      EXPECT_TRUE(button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton);
    }
    return messages;
  }
  std::unique_ptr<openertest::DesktopAssociation> opener;
};

TEST_F(PresentFromDocumentView, DetachedDocumentGoesToTheOpener)
{
  guitest::StepShots shots;
  suitetest::writeFile(file("x.txt"), content);
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 -in x.txt -signer " + pki.dir.file("leaf.pem") +
                     " -inkey " + pki.dir.file("leaf.key") + " -outform DER -out x.txt.sig",
                 &log))
      << log;
  DocumentViewDialog dialog(nullptr);
  dialog.setSignatureFile(qfile("x.txt.sig"));
  dialog.analyzeSignatureFile();
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  shots.shoot(&dialog, QStringLiteral("analysed"));

  EXPECT_TRUE(clickPresent(dialog, shots).empty());
  ASSERT_EQ(1u, opener->calls().size());
  EXPECT_EQ(QStringList{qfile("x.txt")}, opener->calls()[0]);

  opener->exitWith(3);
  const auto messages = clickPresent(dialog, shots);
  EXPECT_EQ(2u, opener->calls().size());
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(QString::fromUtf8("Brak aplikacji skojarzonej ze wskazanym typem pliku.\nPrezentacja nie zostanie wykonana."),
            messages[0].text);
  EXPECT_TRUE(opener->browserCalls().empty());
}

TEST(LockFileTable, HoldsNothing)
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
