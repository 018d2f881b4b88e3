// The report dialog (status picture, the text, saving it as UTF-8 with
// ".xml"), the re-indenting of XML reports, and the tree's report action that
// fills the dialog with the report and a summary of the file's result.
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QTranslator>
#include <QTreeView>
#include <QXmlStreamReader>

#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

#include "actions/MVResultEvent.h"
#include "documents/RaportDialog.h"
#include "documents/ReportIndent.h"
#include "documents/files_tree_fixture.h"
#include "engine/ResultTree.h"
#include "mainwindow/MVGuiUtils.h"
#include "test_pictures.h"

using namespace treetest;

namespace {

// The report pictures, each of its own colour.
const picturetest::Pictures& raportPictures()
{
  // A function-local static, so the colours are built on first use. The same list serves
  // registering the pictures and naming them again in shownPicture, which keeps the names compared
  // in the tests tied to the colours drawn.
  static const picturetest::Pictures pictures = {{"raport-ok.png", QColor(20, 160, 60)},
                                                   {"raport-warning.png", QColor(240, 150, 0)},
                                                   {"raport-error.png", QColor(200, 0, 40)},
                                                   {"raport-nostatus.png", QColor(128, 128, 128)}};
  return pictures;
}

// Both locals are static, so the pictures are registered once per process, however many tests ask.
// Later calls get the stored result of the first one, and an empty string means success, which is
// what the fixtures assert.
std::string registerRaportPictures()
{
  // Declared before `failure`, whose initializer uses it, and static so that the folder lives as
  // long as the registered pictures may be loaded from it.
  static suitetest::ScratchDir dir;
  static const std::string failure = picturetest::registerPictures(dir, "raport", raportPictures(), 16);
  return failure;
}

// Names the status picture by comparing the label's pixmap with the registered ones. The two
// special results stay apart from picture names: "no labelIcon" for a form without the label, ""
// for a label that shows no picture.
std::string shownPicture(const RaportDialog& dialog)
{
  auto* label = dialog.findChild<QLabel*>(QStringLiteral("labelIcon"));
  if (label == nullptr)
    return "no labelIcon";
  // The tag selects the overload that returns the pixmap itself and not a pointer, so a label
  // without a picture gives a null pixmap to test for.
  const QPixmap pixmap = label->pixmap(Qt::ReturnByValue);
  if (pixmap.isNull())
    return "";
  // pictureOf takes an icon, so the pixmap is wrapped in one. The size 16 is the one the pictures
  // were registered with.
  return picturetest::pictureOf(QIcon(pixmap), raportPictures(), 16);
}

QString shownText(const QWidget* dialog)
{
  // Searched by object name, so it works for a dialog known only as a QWidget. Without the edit a
  // marker text is returned, and the caller's comparison then fails with a readable message
  // instead of a crash.
  auto* edit = dialog->findChild<QTextEdit*>(QStringLiteral("textEdit"));
  return edit != nullptr ? edit->toPlainText() : QStringLiteral("no textEdit");
}

QByteArray fileBytes(const QString& path)
{
  QFile f(path);
  // A file that can't be opened reads as "<missing>", which keeps it apart from a file that exists
  // and is empty.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Both texts hold Polish letters as UTF-8 bytes, so the tests read them with QString::fromUtf8
// before appending the path the box should name.
const char kSaved[] = "Raport został poprawnie zapisany do pliku:\n";
const char kOpenError[] = "Wystapił błąd podczas otwierania pliku:\n";

// Text as XML character data.
QString escaped(QString text)
{
  // The ampersand has to go first. Replaced last, it would hit the ampersands of the entities just
  // written, and "<" would end as "&amp;lt;" instead of "&lt;". The text is a by-value copy, so
  // the caller's string stays as it was.
  return text.replace('&', QStringLiteral("&amp;"))
      .replace('<', QStringLiteral("&lt;"))
      .replace('>', QStringLiteral("&gt;"))
      .replace('"', QStringLiteral("&quot;"));
}

// The document the report action shows: `root` holding the lines `inner`
// (indented one level, as they stand in the report) and then the summary,
// each entry "K text" an element of its class K.
QString shownDocument(const QString& root, const QStringList& inner, const QStringList& summary)
{
  QString out = QStringLiteral("<?xml version=\"1.0\"?>\n<") + root + QStringLiteral(">\n");
  for (const QString& line : inner)
    out += QStringLiteral("    ") + line + QStringLiteral("\n");
  // The section stands one level deep, at four blanks, and its entries at eight, matching the
  // indenting expected of reindentReport.
  out += QStringLiteral("    <Podsumowanie>\n");
  for (const QString& entry : summary) {
    // The first letter is the element name and mid(2) skips that letter and the blank after it: "E
    // plik <a>" becomes <E>plik &lt;a&gt;</E>.
    const QString kind = entry.left(1);
    out += QStringLiteral("        <") + kind + QStringLiteral(">") + escaped(entry.mid(2)) + QStringLiteral("</") + kind +
           QStringLiteral(">\n");
  }
  // There is no line break after the root's end tag. The documents from reindentReport and
  // reportWithEntries end with one, but the text expected in the dialog doesn't.
  return out + QStringLiteral("    </Podsumowanie>\n</") + root + QStringLiteral(">");
}


}  // namespace

// ------------------------------------------------------------ re-indenting

TEST(ReportIndent, NestedXmlIsIndentedAndEverythingElseKept)
{
  // Pairs of input and expected output. The cases with a null `out` check that text which isn't
  // one well-formed document, or which declares or uses entities of its own, comes back exactly as
  // given.
  struct Case {
    const char* what;
    const char* in;
    const char* out;  // null: the input unchanged
  } cases[] = {
      {"nested elements, one level of four blanks each", "<a><b><c x=\"1\"/></b><d>t</d></a>",
       "<?xml version=\"1.0\"?>\n<a>\n    <b>\n        <c x=\"1\"/>\n    </b>\n    <d>t</d>\n</a>\n"},
      {"whitespace-only text dropped", "<a>\n  \t<b>x y</b>  \n</a>", "<?xml version=\"1.0\"?>\n<a>\n    <b>x y</b>\n</a>\n"},
      {"comments and declarations kept", "<?xml version=\"1.0\"?><r><!-- k --><w/></r>",
       "<?xml version=\"1.0\"?>\n<r>\n    <!-- k -->\n    <w/>\n</r>\n"},
      {"Polish text and escapes kept", "<r a=\"&amp;\">zażółć &lt;gęślą&gt;</r>",
       "<?xml version=\"1.0\"?>\n<r a=\"&amp;\">zażółć &lt;gęślą&gt;</r>\n"},
      {"not XML", "Podpis został zapisany w pliku: \n/tmp/a.sig", nullptr},
      {"an unclosed element", "<raport><plik>umowa.pdf</plik>", nullptr},
      {"mismatched end tag", "<raport><plik>umowa.pdf</raport>", nullptr},
      {"entities declared in the document are not expanded",
       "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><r>&b;&b;</r>", nullptr},
      {"an external entity is not fetched", "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>",
       nullptr},
      {"an undeclared entity", "<r>&nieznana;</r>", nullptr},
      {"empty", "", nullptr},
  };
  for (const Case& c : cases) {
    const QString in = QString::fromUtf8(c.in);
    // The expected value is the input itself when `out` is null, so even a change of whitespace in
    // a text that can't be indented fails the case.
    EXPECT_EQ(c.out != nullptr ? QString::fromUtf8(c.out) : in, reindentReport(in)) << c.what;
  }
}

// Checks both sides of the depth limit and a very long flat document. The limit itself isn't
// pinned down: 50 levels must be indented and 5000 must not.
TEST(ReportIndent, HostileNestingAndSizeEndWithTheInput)
{
  // Deeper than any report: given back, not indented quadratically.
  const QString deep = QStringLiteral("<a>").repeated(5000) + QStringLiteral("</a>").repeated(5000);
  // Indented at four blanks a level, 5000 start tags and 5000 end tags would need about 4 * 12.5
  // million blanks twice over, some 100 million characters from a 35,000 character input. The text
  // must come back unchanged instead.
  EXPECT_EQ(deep, reindentReport(deep));
  // Moderate nesting still indents.
  const QString fifty = QStringLiteral("<a>").repeated(50) + QStringLiteral("</a>").repeated(50);
  const QString out = reindentReport(fifty);
  EXPECT_NE(fifty, out);
  // The innermost of 50 elements is at depth 49, so 49 * 4 = 196 blanks stand before it. It has no
  // content and is therefore written in the short form <a/>.
  EXPECT_TRUE(out.contains(QString(49 * 4, QLatin1Char(' ')) + QStringLiteral("<a/>"))) << out.toStdString();
  // A long text and many attributes pass in linear time.
  const QString big = QStringLiteral("<r x=\"") + QString(200000, QLatin1Char('x')) + QStringLiteral("\">") +
                      QString(200000, QLatin1Char('y')) + QStringLiteral("</r>");
  // One element that holds just text stays on a single line, so the expected output is the input
  // with the declaration before it and a line break after it.
  EXPECT_EQ(QStringLiteral("<?xml version=\"1.0\"?>\n") + big + QStringLiteral("\n"), reindentReport(big));
}

TEST(ReportIndent, EntriesGoInsideTheRootOfOneDocument)
{
  const QString head = QStringLiteral("<?xml version=\"1.0\"?>\n");
  const QVector<ReportEntry> entries = {{'I', QStringLiteral("Plik z podpisem : /a&b/<c>.sig")},
                                        {'E', QStringLiteral("plik jest pusty.")},
                                        {'W', QStringLiteral("uwaga")},
                                        {'x', QStringLiteral("nieznana klasa")}};
  // The section every case of the table expects, already at the depth it has directly under a
  // root.
  const QString summary = QStringLiteral("    <Podsumowanie>\n"
                                         "        <I>Plik z podpisem : /a&amp;b/&lt;c&gt;.sig</I>\n"
                                         "        <E>plik jest pusty.</E>\n"
                                         "        <W>uwaga</W>\n"
                                         "        <I>nieznana klasa</I>\n"
                                         "    </Podsumowanie>\n");
  // The root used when the report isn't one XML document with a root of its own. The expected
  // texts take the name from the constant, so renaming it needs no change here.
  const QString coreRoot = QString::fromLatin1(kReportRootName);
  struct Case {
    const char* what;
    const char* report;
    QString out;
  } cases[] = {
      {"after what the root holds", "<?xml version=\"1.0\"?><r><a>1</a></r>",
       head + QStringLiteral("<r>\n    <a>1</a>\n") + summary + QStringLiteral("</r>\n")},
      {"an empty root", "<r/>", head + QStringLiteral("<r>\n") + summary + QStringLiteral("</r>\n")},
      {"lines after the root: a root of the core's name around the text",
       "<r><a>1</a></r>\n<I>Skrot</I>",
       head + QStringLiteral("<%1>\n    <I>&lt;r&gt;&lt;a&gt;1&lt;/a&gt;&lt;/r&gt;\n&lt;I&gt;Skrot&lt;/I&gt;</I>\n").arg(coreRoot) +
           summary + QStringLiteral("</%1>\n").arg(coreRoot)},
      {"an unclosed element", "<raport><plik>a</plik>",
       head + QStringLiteral("<%1>\n    <I>&lt;raport&gt;&lt;plik&gt;a&lt;/plik&gt;</I>\n").arg(coreRoot) + summary +
           QStringLiteral("</%1>\n").arg(coreRoot)},
      {"plain text", "  Podpis został zapisany  ",
       head + QStringLiteral("<%1>\n    <I>Podpis został zapisany</I>\n").arg(coreRoot) + summary +
           QStringLiteral("</%1>\n").arg(coreRoot)},
      {"nothing", " \n ", head + QStringLiteral("<%1>\n").arg(coreRoot) + summary + QStringLiteral("</%1>\n").arg(coreRoot)},
      {"an entity declared", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><r>&a;</r>",
       head + QStringLiteral("<%1>\n    <I>&lt;!DOCTYPE r [&lt;!ENTITY a &quot;aaaa&quot;&gt;]&gt;&lt;r&gt;&amp;a;&lt;/r&gt;</I>\n")
                  .arg(coreRoot) +
           summary + QStringLiteral("</%1>\n").arg(coreRoot)},
  };
  for (const Case& c : cases) {
    const QString out = reportWithEntries(QString::fromUtf8(c.report), entries, QStringLiteral("Podsumowanie"));
    EXPECT_EQ(c.out, out) << c.what;
    // Whatever the report was, the result must parse as one document to its end. This catches a
    // lost escape or a second root even where the expected text above was written wrongly as well.
    QXmlStreamReader reader(out);
    while (!reader.atEnd())
      reader.readNext();
    EXPECT_FALSE(reader.hasError()) << c.what << ": " << reader.errorString().toStdString();
  }
  // Without a section the entries stand in the root itself; without entries
  // the report is only indented.
  EXPECT_EQ(head + QStringLiteral("<r>\n    <a/>\n    <I>x</I>\n</r>\n"),
            reportWithEntries(QStringLiteral("<r><a/></r>"), {{'I', QStringLiteral("x")}}));
  // With no entries the section's name is given in vain: no empty Podsumowanie element may appear.
  EXPECT_EQ(head + QStringLiteral("<r>\n    <a/>\n</r>\n"),
            reportWithEntries(QStringLiteral("<r><a/></r>"), {}, QStringLiteral("Podsumowanie")));
}

// ------------------------------------------------------------ the dialog

class RaportDialogE2E : public DocumentWidgetsE2E {
protected:
  // Prepares the widgets environment, then the pictures and the folder in which the Save dialog
  // starts.
  void SetUp() override
  {
    DocumentWidgetsE2E::SetUp();
    // A fatal failure or a skip in the base SetUp ends just that function, so it has to be checked
    // before going on with a half-prepared fixture.
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ("", registerRaportPictures());
    // Points the remembered folder at this test's scratch folder.
    // SaveProposesAReportFileInTheLastFolder relies on it, and other tests don't depend on a
    // folder left by an earlier one.
    MVGuiUtils::setUserLastPath(QString::fromStdString(files.path()));
  }
  QString path(const char* name) { return QString::fromStdString(files.file(name)); }

  // Presses Save; the file dialog gets `name`, a question box `answer`, the
  // other boxes are accepted. The texts of all boxes are returned.
  QStringList save(RaportDialog& dialog, const QString& name, QMessageBox::StandardButton answer = QMessageBox::Yes,
                   guitest::StepShots* shots = nullptr, QStringList* proposed = nullptr)
  {
    QStringList texts;
    // Has to exist before the button is clicked: the click returns after the save is done, and the
    // dialogs opened meanwhile are answered from this callback. It writes to locals by reference,
    // which are alive for the whole click.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* fd = qobject_cast<QFileDialog*>(w)) {
        // Read before selectFile below, which replaces the proposed name with the test's own.
        if (proposed != nullptr)
          *proposed = fd->selectedFiles();
        EXPECT_EQ(QStringLiteral("Zapisz plik"), fd->windowTitle());
        EXPECT_EQ((QStringList{QStringLiteral("Pliki tekstowe (*.xml)"), QStringLiteral("Wszystkie pliki (*.*)")}),
                  fd->nameFilters());
        EXPECT_EQ(QFileDialog::AcceptSave, fd->acceptMode());
        fd->selectFile(name);
        // accept() is protected in QFileDialog and public in QDialog, hence the cast. The call is
        // virtual, so QFileDialog's own version still runs.
        static_cast<QDialog*>(fd)->accept();
        return;
      }
      auto* box = qobject_cast<QMessageBox*>(w);
      // In a lambda this assertion leaves the lambda alone. The test goes on, with a fatal failure
      // recorded.
      ASSERT_NE(nullptr, box) << w->metaObject()->className();
      texts << box->text();
      if (shots != nullptr)
        shots->shoot(box, QStringLiteral("box"));
      // A box that offers Yes is the question about replacing a file and gets `answer`. The
      // success and error boxes are simply accepted.
      if (box->standardButtons() & QMessageBox::Yes)
        box->button(answer)->click();
      else
        box->accept();
    });
    QPushButton* button = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
    // An ASSERT can't be used here because the function returns a value, so the failure is
    // recorded and the click is left out.
    EXPECT_NE(nullptr, button);
    if (button != nullptr)
      QTest::mouseClick(button, Qt::LeftButton);
    return texts;
  }

  // One folder per test, since a fixture object is created for each test. Files written by one
  // test can't change whether another gets the question about replacing.
  suitetest::ScratchDir files;
};

// Covers the form without saving: the texts, the read-only edit, the picture for each status value
// and its survival of a language change, and the result of Close.
TEST_F(RaportDialogE2E, FormButtonsAndThePicturePerStatus)
{
  guitest::StepShots shots;
  RaportDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  EXPECT_EQ("raport-ok.png", shownPicture(dialog)) << "the picture at start";
  auto* box = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  ASSERT_NE(nullptr, box);
  EXPECT_EQ(QStringLiteral("Zapisz"), box->button(QDialogButtonBox::Save)->text());
  EXPECT_EQ(QStringLiteral("Zamknij"), box->button(QDialogButtonBox::Close)->text());
  EXPECT_TRUE(dialog.findChild<QTextEdit*>(QStringLiteral("textEdit"))->isReadOnly());
  EXPECT_EQ(QStringLiteral("Raport"), dialog.findChild<QLabel*>(QStringLiteral("labelTitle"))->text());
  // The order makes each step change the picture, starting from raport-ok.png shown at first, so a
  // call without effect fails. The value 7 lies outside the named statuses and must give the error
  // picture.
  struct Case {
    int icon;
    const char* picture;
  } cases[] = {{RaportDialog::RaportWarning, "raport-warning.png"},
               {RaportDialog::RaportError, "raport-error.png"},
               {RaportDialog::RaportOk, "raport-ok.png"},
               {7, "raport-error.png"}};
  for (const Case& c : cases) {
    dialog.setRaportIcon(static_cast<RaportDialog::RaportStatusIcon>(c.icon));
    EXPECT_EQ(c.picture, shownPicture(dialog)) << c.icon;
  }
  // A picture other than the one at start, so that a language change which falls back to the start
  // picture is noticed.
  dialog.setRaportIcon(RaportDialog::RaportWarning);
  dialog.appendRaport(QStringLiteral("<raport/>"));
  shots.shoot(&dialog, QStringLiteral("dialog"));
  // A language change sets the header again and keeps the picture.
  QEvent change(QEvent::LanguageChange);
  // sendEvent delivers at once and doesn't take ownership, so the event can live on the stack and
  // the dialog can be checked on the next line.
  QCoreApplication::sendEvent(&dialog, &change);
  EXPECT_EQ("raport-warning.png", shownPicture(dialog));
  EXPECT_EQ(QStringLiteral("Raport"), dialog.findChild<QLabel*>(QStringLiteral("labelTitle"))->text());
  EXPECT_TRUE(dialog.findChild<QLabel*>(QStringLiteral("labelIcon"))->styleSheet().contains("padding-left: 4px;"));

  // Close rejects.
  QTest::mouseClick(box->button(QDialogButtonBox::Close), Qt::LeftButton);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(QDialog::Rejected, dialog.result());
}

// Saves the same text under three names and compares the box, the bytes on disk and the state of
// the dialog. The names lead to different files, so no question about replacing comes up in
// between.
TEST_F(RaportDialogE2E, SaveWritesAllTheTextShownAsUtf8WithXmlAppended)
{
  guitest::StepShots shots;
  const QString report = QStringLiteral("<raport>Zażółć gęślą jaźń ŁÓŃ</raport>");
  // The ending is matched by case: "raport.XML" doesn't count as having it and becomes
  // "raport.XML.xml", while "gotowy.xml" is kept as it is.
  struct Case {
    const char* chosen;
    const char* written;
  } cases[] = {{"raport", "raport.xml"}, {"raport.XML", "raport.XML.xml"}, {"gotowy.xml", "gotowy.xml"}};
  for (const Case& c : cases) {
    RaportDialog dialog;
    // An empty part first must leave no blank line at the top. Parts are joined without a
    // separator, so the line break before "Podsumowanie" below comes from that part itself.
    dialog.appendRaport(QString());
    dialog.appendRaport(report);
    dialog.appendRaport(QStringLiteral("\nPodsumowanie"));
    EXPECT_EQ(report + QStringLiteral("\nPodsumowanie"), shownText(&dialog));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QStringList boxes = save(dialog, path(c.chosen), QMessageBox::Yes, &shots);
    const QString written = path(c.written);
    // Compares the whole list, so this checks that exactly one box came, with the name as written
    // and not as chosen.
    EXPECT_EQ(QStringList{QString::fromUtf8(kSaved) + written}, boxes) << c.chosen;
    EXPECT_EQ((report + QStringLiteral("\nPodsumowanie")).toUtf8(), fileBytes(written)) << c.chosen;
    // The line above compares with the parts put together, this one with the edit's text, so
    // display and file can't drift apart unnoticed.
    EXPECT_EQ(shownText(&dialog).toUtf8(), fileBytes(written)) << c.chosen << ": what is shown is saved";
    EXPECT_FALSE(dialog.isVisible()) << c.chosen;
    EXPECT_EQ(QDialog::Accepted, dialog.result()) << c.chosen;
    EXPECT_EQ(QString::fromStdString(files.path()), MVGuiUtils::getUserLastPath());
  }
  EXPECT_FALSE(QFile::exists(path("raport"))) << "only the extended name is written";
}

TEST_F(RaportDialogE2E, EmptyThenAbcSavesAbc)
{
  RaportDialog dialog;
  dialog.appendRaport(QString());
  dialog.appendRaport(QStringLiteral("abc"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  save(dialog, path("abc"));
  EXPECT_EQ(QByteArray("abc"), fileBytes(path("abc.xml")));
}

TEST_F(RaportDialogE2E, AnExistingExtendedFileIsAskedAbout)
{
  guitest::StepShots shots;
  // No comes first and must leave both file and dialog untouched. The second round starts from a
  // new dialog and a rewritten file.
  for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    const QString target = path("istniejacy.xml");
    put(target.toStdString(), "stary");
    RaportDialog dialog;
    dialog.appendRaport(QStringLiteral("nowy"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The name chosen has no ending and no such file exists, so the question must come from a
    // check made after ".xml" was added. The file dialog sees no clash.
    const QStringList boxes = save(dialog, path("istniejacy"), answer, &shots);
    // Stops the test before boxes.front() is read from an empty list.
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_EQ(QStringLiteral("Plik %1 już istnieje.\nCzy chcesz go zastąpić?").arg(target), boxes.front());
    if (answer == QMessageBox::No) {
      EXPECT_EQ(1, boxes.size()) << "no success text";
      EXPECT_EQ(QByteArray("stary"), fileBytes(target));
      EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
    } else {
      // The order matters too: first the question, then the success text for the same path.
      EXPECT_EQ((QStringList{boxes.front(), QString::fromUtf8(kSaved) + target}), boxes);
      EXPECT_EQ(QByteArray("nowy"), fileBytes(target));
      EXPECT_FALSE(dialog.isVisible());
    }
  }
}

// The failing counterpart of the save test: one error box that names the extended path, no file,
// and a dialog left open so that the user can choose another folder.
TEST_F(RaportDialogE2E, AnUnwritableFolderShowsTheErrorAndKeepsTheDialogOpen)
{
  guitest::StepShots shots;
  // Nobody may create files here, root included.
  const QString folder = QStringLiteral("/proc/sys");
  // Makes sure the failure comes from refused writing and not from a folder that doesn't exist.
  ASSERT_TRUE(QFileInfo(folder).isDir());
  RaportDialog dialog;
  dialog.appendRaport(QStringLiteral("<raport/>"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  const QStringList boxes = save(dialog, folder + QStringLiteral("/raport"), QMessageBox::Yes, &shots);
  const QString target = folder + QStringLiteral("/raport.xml");
  EXPECT_EQ(QStringList{QString::fromUtf8(kOpenError) + target + QStringLiteral("\nBrak praw do zapisu")}, boxes);
  EXPECT_FALSE(QFile::exists(target));
  EXPECT_TRUE(dialog.isVisible());
  shots.shoot(&dialog, QStringLiteral("still-open"));
}

// The child runs on a 1024x768 screen of its own.
TEST_F(RaportDialogE2E, ALowDesktopGivesMinimumHeight648)
{
  const QString out = path("child.out");
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // These two variables are the contract with the child: the first asks for the screen's size, the
  // second names the file into which RaportDialogChild writes what it measured.
  env.insert(QStringLiteral("GUI_TEST_SCREEN"), QStringLiteral("1024x768x24"));
  env.insert(QStringLiteral("RAPORT_CHILD_OUT"), out);
  child.setProcessEnvironment(env);
  // Both output streams go into one, so the messages printed on failure below show the child's
  // output in full.
  child.setProcessChannelMode(QProcess::MergedChannels);
  // Starts this same test program again through the script. The filter names a single test, and
  // the last option is needed because that test is disabled in normal runs.
  child.start(QStringLiteral("bash"), {QStringLiteral(SUITE_SOURCE_DIR "/tools/testsupport/gui-test.sh"),
                                        QCoreApplication::applicationFilePath(),
                                        QStringLiteral("--gtest_filter=RaportDialogChild.DISABLED_Geometry"),
                                        QStringLiteral("--gtest_also_run_disabled_tests")});
  // Two minutes are allowed, as a whole program with a screen of its own has to start. A child
  // that hangs fails here.
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  ASSERT_EQ(0, child.exitCode()) << output.toStdString();
  // Also catches a child that ran no test: gtest may end with code 0 when the filter matches
  // nothing, but then the file wasn't written and reads as "<missing>".
  EXPECT_EQ(QByteArray("screen 768\nminimum 648\n"), fileBytes(out)) << output.toStdString();
  // This display is high enough: no minimum of the dialog's own.
  RaportDialog dialog;
  EXPECT_LT(dialog.minimumHeight(), 600);
}

// The child half of ALowDesktopGivesMinimumHeight648. The DISABLED_ prefix keeps it out of normal
// runs, where RAPORT_CHILD_OUT isn't set.
TEST(RaportDialogChild, DISABLED_Geometry)
{
  ASSERT_NE(nullptr, qApp);
  RaportDialog dialog;
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  // The stream is a temporary, so the file is flushed and closed at the end of this statement. The
  // parent compares these bytes exactly, so a change of the format must be made in both tests.
  std::ofstream(std::getenv("RAPORT_CHILD_OUT")) << "screen " << QGuiApplication::primaryScreen()->geometry().height()
                                                  << "\nminimum " << dialog.minimumHeight() << "\n";
}

// ------------------------------------------------------------ the tree's report action

class FileTreeReportE2E : public FileTreeFixture {
protected:
  void SetUp() override
  {
    FileTreeFixture::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ("", registerRaportPictures());
  }
  // A file row of `type` with `report` under ReportRole and a child row.
  QTreeWidgetItem* addRow(Tree& tree, int type, const QString& text, const QString& report)
  {
    // Giving the tree as parent puts the row into it and hands it over, so the row must not be
    // deleted or used after the tree is gone. The same holds for the child below.
    auto* row = new QTreeWidgetItem(&tree, type);
    row->setText(0, text);
    // The report is kept as a shared pointer to a string, wrapped in a QVariant. Readers of
    // ReportRole have to ask for that exact type.
    row->setData(0, Tree::ReportRole, QVariant::fromValue(QSharedPointer<QString>(new QString(report))));
    // Needed by showReport, which selects this child and expects the action to find its way up to
    // the file's row.
    auto* child = new QTreeWidgetItem(row, Tree::SignatureItem);
    child->setText(0, QStringLiteral("Podpis 1"));
    return row;
  }
  // What is kept of a report dialog after it has closed. `dialogs` counts the modal dialogs
  // answered, so a test can tell one dialog from none or several.
  struct Shown {
    int dialogs = 0;
    QString text;
    std::string picture;
    QString saved;
  };
  // Runs the report action on the row's first child; what the dialog showed.
  Shown showReport(Tree& tree, QTreeWidgetItem* row, guitest::StepShots& shots)
  {
    Shown shown;
    // Leaves the child as the sole selected item. The checks at the end then prove that the action
    // moved the selection to the parent.
    tree.clearSelection();
    row->child(0)->setSelected(true);
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* dialog = qobject_cast<RaportDialog*>(w);
      ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
      // Everything is read while the dialog is open, because nothing here keeps hold of it after
      // reject().
      shown.text = shownText(dialog);
      shown.picture = shownPicture(*dialog);
      shown.saved = dialog->savedRaport();
      shots.shoot(dialog, QStringLiteral("report"));
      dialog->reject();
    });
    tree.onShowRaportAction();
    // Taken after the action has returned, when the count is final.
    shown.dialogs = answerer.dialogs;
    EXPECT_TRUE(row->isSelected()) << "the action selects the file's row";
    EXPECT_FALSE(row->child(0)->isSelected());
    return shown;
  }
};

TEST_F(FileTreeReportE2E, ContextMenuFirstEntryShowsTheReindentedReportThenTheSummary)
{
  guitest::StepShots shots;
  put(files.file("r.txt"));
  auto tree = makeTree(MRV_OP_PROTECT);
  tree->filesAdded(QStringList{path("r.txt")});
  // The engine's operation is set to the same one the event and its task carry, so the result is
  // taken as one of signing.
  engine->opType = MRV_OP_SIGN;
  MVResultEvent event;
  event.task.reset(new MVTaskParam(MRV_OP_SIGN));
  event.task->input = path("r.txt");
  event.task->output = path("r.txt.sig");
  event.addResult(0, QStringLiteral("<raport><wynik>podpisano</wynik></raport>"), MRV_OP_SIGN, false);
  tree->appendResult(&event);
  tree->setContextMenuItems({Tree::ShowRaport, Tree::Separator, Tree::PresentDoc});
  tree->clearSelection();
  // The result has given the row a child by now. Selecting the child and not the row makes the
  // last check of this test meaningful.
  tree->topLevelItem(0)->child(0)->setSelected(true);

  QString text, saved;
  std::string picture;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* dialog = qobject_cast<RaportDialog*>(w);
    ASSERT_NE(nullptr, dialog) << w->metaObject()->className();
    text = shownText(dialog);
    saved = dialog->savedRaport();
    picture = shownPicture(*dialog);
    shots.shoot(dialog, QStringLiteral("report"));
    dialog->reject();
  });
  // The menu is a popup: pick its first entry once it shows.
  QStringList entries;
  QTimer popupWatch;
  popupWatch.setInterval(20);
  QObject::connect(&popupWatch, &QTimer::timeout, [&] {
    // Polled every 20 ms: there is no popup until the event below has been handled, and the timer
    // keeps firing while the menu runs.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible())
      return;
    // Stopped before the action is triggered, since the report dialog spins the event loop and
    // another tick could otherwise come in here again.
    popupWatch.stop();
    for (QAction* a : menu->actions())
      entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    shots.shoot(menu, QStringLiteral("menu"));
    // The popup is closed first, so the report dialog doesn't open while a menu still holds the
    // mouse and keyboard.
    menu->close();
    menu->actions().first()->trigger();
  });
  // Has to run before the event is sent, because the menu may keep control until it is closed.
  popupWatch.start();
  const QRect rect = tree->visualItemRect(tree->topLevelItem(0));
  // The event needs the position twice: in the viewport's coordinates to find the row, and on the
  // screen to place the menu.
  QContextMenuEvent click(QContextMenuEvent::Mouse, rect.center(), tree->viewport()->mapToGlobal(rect.center()));
  QCoreApplication::sendEvent(tree->viewport(), &click);
  // Waits up to five seconds for the callback to fill `text`, so the test doesn't depend on
  // whether the dialog opens within the event or after it.
  ASSERT_TRUE(guitest::spinUntil([&] { return !text.isEmpty(); }, 5000));
  EXPECT_EQ((QStringList{QStringLiteral("Wyświetl raport przetwarzania"), QStringLiteral("-"),
                         QStringLiteral("Prezentuj dokument")}),
            entries);
  // Read from the tree and not assumed, as the summary must repeat the row's text the way the tree
  // shows it.
  const QString row = tree->topLevelItem(0)->text(0);
  EXPECT_EQ(shownDocument(QStringLiteral("raport"), {QStringLiteral("<wynik>podpisano</wynik>")},
                          {QStringLiteral("I ") + row + QStringLiteral(" : ") + engine->getErrorText(0)}),
            text);
  EXPECT_EQ(text, saved);
  EXPECT_EQ("raport-ok.png", picture);
  EXPECT_TRUE(tree->topLevelItem(0)->isSelected()) << "the action selects the file's row";
}

// Checks how the lowest status picks the line and picture, and how format and signature type pick
// the documents listed. The summary is the row's path, the status line if there is one, a heading,
// then the documents.
TEST_F(FileTreeReportE2E, VerificationSummaryAndPictureFollowTheResult)
{
  guitest::StepShots shots;
  const QString lead = QStringLiteral("Plik z podpisem : /dane/umowa.sig");
  const QString docs = QStringLiteral("Podpisane dokumenty :");
  struct Case {
    const char* what;
    bool record;
    int status;
    SignatureFileFormat format;
    SgnTypeGui type;
    // An invalid variant means that ResultCodeRole isn't set on the row. The codes 0 and 10 are
    // given in two cases and must not turn the result into a failure.
    QVariant code;
    const char* line;      // the status line with its class ("E text"), or ""
    const char* listed;    // the documents, " - " each
    const char* picture;
  } cases[] = {
      {"status 1, PDF: the input", true, 1, SIG_PDF, SGN_TYPE_NONE, QVariant(),
       "E Brak możliwości przystąpienia do weryfikacji co najmniej jednego z podpisów.", " - /dane/in.pdf",
       "raport-error.png"},
      {"status 2, enveloping XML: the output and the detached", true, 2, SIG_XML, SGN_TYPE_ENVELOPING, QVariant(0),
       "E Co najmniej jeden z podpisów został zweryfikowany negatywnie.", " - /dane/out.xml\n - /dane/d1\n - /dane/d2",
       "raport-error.png"},
      {"status 3, enveloped XML: the input and the detached", true, 3, SIG_XML, SGN_TYPE_ENVELOPED, QVariant(),
       "W Co najmniej jeden z podpisów został zweryfikowany niekompletnie.", " - /dane/in.pdf\n - /dane/d1\n - /dane/d2",
       "raport-warning.png"},
      {"status 4, XML of another type: the detached only", true, 4, SIG_XML, SGN_TYPE_NONE, QVariant(),
       "I Wszystkie podpisy zostały zweryfikowane poprawnie.", " - /dane/d1\n - /dane/d2", "raport-ok.png"},
      {"status 4, another format: the output", true, 4, SIG_SMIME, SGN_TYPE_NONE, QVariant(10),
       "I Wszystkie podpisy zostały zweryfikowane poprawnie.", " - /dane/out.xml", "raport-ok.png"},
      {"an unknown status: no line", true, 9, SIG_PDF, SGN_TYPE_NONE, QVariant(), "", " - /dane/in.pdf",
       "raport-warning.png"},
  };
  for (const Case& c : cases) {
    // Both operations must give the same dialog for the same record.
    for (const MrvOpType op : {MRV_OP_VERIFY, MRV_OP_DECRYPT_VERIFY}) {
      auto tree = makeTree(op);
      QTreeWidgetItem* row = addRow(*tree, Tree::SignedFileItem, QStringLiteral("/dane/umowa.sig"),
                                    QStringLiteral("To nie jest XML < raport"));
      QSharedPointer<MVTaskParam> task(new MVTaskParam(MRV_OP_VERIFY));
      task->lowestStatus = c.status;
      task->protectionType = c.format;
      task->signatureType = c.type;
      task->input = QStringLiteral("/dane/in.pdf");
      task->output = QStringLiteral("/dane/out.xml");
      task->detachedFiles = QStringList{QStringLiteral("/dane/d1"), QStringLiteral("/dane/d2")};
      row->setData(0, Tree::TaskParamRole, QVariant::fromValue(task));
      // The role is left unset, not set to an invalid value, to stand for a row without a code.
      if (c.code.isValid())
        row->setData(0, Tree::ResultCodeRole, c.code);
      const Shown shown = showReport(*tree, row, shots);
      EXPECT_EQ(1, shown.dialogs) << c.what;
      QStringList summary{QStringLiteral("I ") + lead};
      // Tests for the empty string. The unknown status 9 has no line, so its summary goes straight
      // from the path to the heading.
      if (*c.line)
        summary << QString::fromUtf8(c.line);
      summary << QStringLiteral("I ") + docs;
      // The table writes the documents as a dashed list, and mid(3) drops the dash with its
      // blanks: " - /dane/d1" becomes the entry "I /dane/d1".
      for (const QString& listed : QString::fromUtf8(c.listed).split('\n'))
        summary << QStringLiteral("I ") + listed.mid(3);
      // The text that is no XML stands in a root of the core's name.
      EXPECT_EQ(shownDocument(QString::fromLatin1(kReportRootName), {QStringLiteral("<I>To nie jest XML &lt; raport</I>")},
                              summary),
                shown.text)
          << c.what << " op " << op;
      EXPECT_EQ(shown.text, shown.saved) << c.what;
      EXPECT_EQ(c.picture, shown.picture) << c.what;
    }
  }
}

// Goes through one failed row twice, without and with a stored cause, then a row that has neither
// record nor code.
TEST_F(FileTreeReportE2E, VerificationWithAnErrorCodeOrWithoutARecord)
{
  guitest::StepShots shots;
  auto tree = makeTree(MRV_OP_VERIFY);
  // A result code above 10 wins over the record's status.
  QTreeWidgetItem* failed = addRow(*tree, Tree::SignedFileItem, QStringLiteral("/dane/zly.sig"), QString());
  QSharedPointer<MVTaskParam> task(new MVTaskParam(MRV_OP_VERIFY));
  // Status 4 alone would give the line about correct signatures and the ok picture. With code 15
  // set below, neither may appear.
  task->lowestStatus = 4;
  failed->setData(0, Tree::TaskParamRole, QVariant::fromValue(task));
  failed->setData(0, Tree::ResultCodeRole, 15);
  const QString root = QString::fromLatin1(kReportRootName);
  Shown shown = showReport(*tree, failed, shots);
  // Without a cause of its own the code's text, which the tree's line gives
  // as well.
  const QString codeText = engine->verifyFailureCause(15, QString(), false);
  // With an empty text the comparison below could pass although the error entry says nothing.
  EXPECT_FALSE(codeText.isEmpty());
  // On a failure the summary has two entries, the path and the cause. The heading and the list of
  // documents are left out.
  EXPECT_EQ(shownDocument(root, {}, {QStringLiteral("I Plik z podpisem : /dane/zly.sig"), QStringLiteral("E ") + codeText}),
            shown.text);
  EXPECT_EQ(shown.text, shown.saved) << "an empty report: the summary is what Save writes";
  EXPECT_EQ("raport-error.png", shown.picture);

  // The cause the row keeps from its failure is the one named.
  failed->setData(0, resulttree::FailureCauseRole, QStringLiteral("plik jest pusty."));
  shown = showReport(*tree, failed, shots);
  EXPECT_EQ(shownDocument(root, {}, {QStringLiteral("I Plik z podpisem : /dane/zly.sig"),
                                     QStringLiteral("E plik jest pusty.")}),
            shown.text);

  // A report of blanks counts as empty, so the root holds just the summary. Without a record there
  // is no verdict, which leaves the path alone and the warning picture.
  QTreeWidgetItem* bare = addRow(*tree, Tree::InputFileItem, QStringLiteral("/dane/bez.sig"), QStringLiteral("  \n "));
  shown = showReport(*tree, bare, shots);
  EXPECT_EQ(shownDocument(root, {}, {QStringLiteral("I Plik z podpisem : /dane/bez.sig")}), shown.text);
  EXPECT_EQ("raport-warning.png", shown.picture);
}

TEST_F(FileTreeReportE2E, SigningTypeOperationsShowTheRowAndItsCode)
{
  guitest::StepShots shots;
  const QString xml = QStringLiteral("<r><a>1</a></r>");
  const QString indented = QStringLiteral("<?xml version=\"1.0\"?>\n<r>\n    <a>1</a>\n</r>");
  struct Case {
    MrvOpType op;
    QVariant code;
    const char* picture;
  } cases[] = {{MRV_OP_SIGN, QVariant(), "raport-ok.png"},     {MRV_OP_PROTECT, QVariant(0), "raport-ok.png"},
               {MRV_OP_TIMESTAMP, QVariant(10), "raport-ok.png"}, {MRV_OP_COUNTERSIGN, QVariant(11), "raport-error.png"},
               {MRV_OP_SEAL, QVariant(46), "raport-error.png"},   {MRV_OP_ADD_ARCHIVE, QVariant(), "raport-ok.png"}};
  for (const Case& c : cases) {
    auto tree = makeTree(c.op);
    QTreeWidgetItem* row = addRow(*tree, Tree::InputFileItem, QStringLiteral("/dane/plik.txt"), xml);
    if (c.code.isValid())
      row->setData(0, Tree::ResultCodeRole, c.code);
    const Shown shown = showReport(*tree, row, shots);
    // Code 46 gives "E /dane/plik.txt : " followed by the engine's text for it. Without a code the
    // entry is the row's text alone, with no colon.
    const QString tail = c.code.isValid() ? QStringLiteral(" : ") + engine->getErrorText(c.code.toInt()) : QString();
    const QString kind = c.code.isValid() && c.code.toInt() > 10 ? QStringLiteral("E ") : QStringLiteral("I ");
    EXPECT_EQ(shownDocument(QStringLiteral("r"), {QStringLiteral("<a>1</a>")}, {kind + QStringLiteral("/dane/plik.txt") + tail}),
              shown.text)
        << c.op;
    EXPECT_EQ(shown.text, shown.saved) << c.op;
    EXPECT_EQ(c.picture, shown.picture) << c.op;
  }
  // Another operation: the report alone, with the warning picture.
  auto tree = makeTree(MRV_OP_SIGNATURE_INFO);
  QTreeWidgetItem* row = addRow(*tree, Tree::InputFileItem, QStringLiteral("/dane/plik.txt"), xml);
  const Shown shown = showReport(*tree, row, shots);
  // No Podsumowanie section here: the report is merely indented, again without a final line break.
  EXPECT_EQ(indented, shown.text);
  EXPECT_EQ(shown.text, shown.saved);
  EXPECT_EQ("raport-warning.png", shown.picture);
}

// The file dialog proposes a report file of its own in the last folder, not
// the folder's name.
TEST_F(RaportDialogE2E, SaveProposesAReportFileInTheLastFolder)
{
  RaportDialog dialog;
  dialog.appendRaport(QStringLiteral("<r/>"));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QStringList proposed;
  // The name proposed is noted before the test selects "chosen.xml", so one call checks both the
  // proposal and that the user's own choice is what gets written.
  save(dialog, path("chosen.xml"), QMessageBox::Yes, nullptr, &proposed);
  ASSERT_EQ(1, proposed.size());
  const QFileInfo file(proposed.front());
  // The folder is the one SetUp stored as the last path. Both sides are made absolute so that
  // their spelling can't matter.
  EXPECT_EQ(QFileInfo(QString::fromStdString(files.path())).absoluteFilePath(), file.absolutePath());
  EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("raport-"))) << file.fileName().toStdString();
  EXPECT_TRUE(file.fileName().endsWith(QStringLiteral(".xml"))) << file.fileName().toStdString();
  EXPECT_TRUE(QFileInfo::exists(path("chosen.xml")));
}

namespace {

// The report's Save dialog in Polish (with Qt's own Polish texts) and in
// English, on a folder holding a report of some size: its details view
// shows the size and date columns whole (no narrower than their title or
// their widest entry), all columns within the view, and the dialog's frame
// inside the screen's area and no wider than a 1024-pixel screen.
TEST_F(RaportDialogE2E, SaveDialogShowsItsSizeAndDateColumnsWhole)
{
  {
    // The block closes the stream before a dialog opens, so the listing finds the full 1536 * 1024
    // = 1,572,864 bytes and the size column has a real entry to fit.
    std::ofstream big(files.file("raport-01.01.2027-10-00.xml"), std::ios::binary);
    big << std::string(1536 * 1024, 'x');
  }
  // The second entry of the folder. The wait for two rows further down counts on this folder and
  // the file above being the whole content.
  ASSERT_EQ(0, ::mkdir(files.file("Folder z raportami").c_str(), 0755));
  struct Language {
    const char* name;
    const char* app;  // the programs' catalogue; null: the sources' Polish
    const char* qt;   // Qt's own catalogue; null: its English
  } languages[] = {{"pl", nullptr, ":/trans/qt_pl.qm"}, {"en", ":/trans/morvelan_en.qm", nullptr}};
  guitest::StepShots shots;
  for (const Language& lang : languages) {
    SCOPED_TRACE(lang.name);
    // Declared before the dialog and installed before it is built, so it takes its texts from them
    // at once. They also outlive it, being destroyed after it.
    QTranslator app, qt;
    if (lang.app != nullptr) {
      ASSERT_TRUE(app.load(QString::fromLatin1(lang.app)));
      QCoreApplication::installTranslator(&app);
    }
    if (lang.qt != nullptr) {
      ASSERT_TRUE(qt.load(QString::fromLatin1(lang.qt)));
      QCoreApplication::installTranslator(&qt);
    }
    RaportDialog dialog;
    dialog.appendRaport(QStringLiteral("<r/>"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Set when the file dialog has appeared. Without it the test would pass if Save opened
    // nothing, as the checks are inside the callback.
    bool seen = false;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* fd = qobject_cast<QFileDialog*>(w);
      if (fd == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        // Closed, so that the click which opened the unexpected dialog can return and the test
        // ends with the recorded failure.
        w->close();
        return;
      }
      seen = true;
      auto* view = fd->findChild<QTreeView*>(QStringLiteral("treeView"));
      EXPECT_NE(nullptr, view);
      // Checked by hand and not with an ASSERT, which would leave the callback with the dialog
      // still open.
      if (view == nullptr) {
        fd->reject();
        return;
      }
      QHeaderView* header = view->header();
      // sizeHintForColumn is public in QAbstractItemView but protected in QTreeView, so it is
      // called through the base class.
      const QAbstractItemView* items = view;
      // The folder's two entries listed.
      EXPECT_TRUE(guitest::spinUntil([&] { return view->model()->rowCount(view->rootIndex()) == 2; }, 5000));
      // True if the column is wide enough for its title and for its widest entry. A column of 90
      // pixels with a title needing 70 and an entry needing 95 isn't whole.
      const auto whole = [&](int column) {
        return header->sectionSize(column) >= header->sectionSizeHint(column) &&
               header->sectionSize(column) >= items->sizeHintForColumn(column);
      };
      // The first column must not be scrolled off to the left and the right edge of column 3 must
      // fit: at position 500 with a width of 150 the viewport needs at least 650 pixels.
      const auto inView = [&] {
        return header->sectionViewportPosition(0) >= 0 &&
               header->sectionViewportPosition(3) + header->sectionSize(3) <= view->viewport()->width();
      };
      // Given its time to widen; the checks below tell what stays short.
      (void)guitest::spinUntil([&] { return whole(1) && whole(3) && inView(); }, 3000);
      EXPECT_TRUE(whole(1)) << header->sectionSize(1) << " " << header->sectionSizeHint(1) << " "
                            << items->sizeHintForColumn(1);
      EXPECT_TRUE(whole(3)) << header->sectionSize(3) << " " << header->sectionSizeHint(3) << " "
                            << items->sizeHintForColumn(3);
      EXPECT_TRUE(inView()) << header->sectionViewportPosition(3) + header->sectionSize(3) << " "
                            << view->viewport()->width();
      // Confirms that the catalogue took effect. Otherwise both rounds could measure the same
      // English titles.
      EXPECT_EQ(QString::fromUtf8(lang.qt != nullptr ? "Rozmiar" : "Size"),
                view->model()->headerData(1, Qt::Horizontal).toString());
      const QRect area = fd->screen()->availableGeometry();
      // frameGeometry includes the window's borders and title bar, and availableGeometry leaves
      // out space reserved by the desktop, so the whole window must be reachable.
      EXPECT_TRUE(area.contains(fd->frameGeometry())) << fd->frameGeometry().width();
      EXPECT_LE(fd->frameGeometry().width(), 1024);
      shots.shoot(fd, QStringLiteral("save-") + QLatin1String(lang.name));
      // Cancelling ends the save, so the folder still has its two entries for the next language.
      fd->reject();
    });
    QPushButton* button =
        dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
    ASSERT_NE(nullptr, button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(seen);
    // Taken out again, so the next round and later tests start without them. Removing one that was
    // not installed in this round does nothing.
    QCoreApplication::removeTranslator(&app);
    QCoreApplication::removeTranslator(&qt);
  }
}

}  // namespace
