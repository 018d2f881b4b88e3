// The PDF report: the HTML frame around title and body, the A4 file it
// prints (read back with qpdf, pdftotext and pdfimages), the body made from
// a file's rows, the opening in the desktop's viewer, and the tree's PDF
// report action with its proposed file name.
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItem>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "cardservice/PleaseWaitDialog.h"
#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/widgets_fixture.h"
#include "gui_support.h"
#include "mainwindow/MVGuiUtils.h"
#include "viewers/PdfRaportGenerator.h"
#include "suite_faketime.h"

namespace {

using Tree = QtGuiSelectedFilesTreeWidget;

using suitetest::kFaketimeLib;

std::string sh(const suitetest::ScratchDir& dir, const std::string& command, bool* ok = nullptr)
{
  std::string out;
  const bool done = suitetest::run(dir, command + " 2>&1", out);
  if (ok != nullptr)
    *ok = done;
  return out;
}

QString fileText(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The frame generatePdf lays out around `page` (what follows the style sheet).
QString framed(const QString& page)
{
  QString rules;
  for (int n = 10; n >= 1; --n)
    rules += QStringLiteral(" .indentedText%1{ margin-left:%2em; } ").arg(n).arg(8 * n);
  return QStringLiteral("<style type = \"text/css\">body{font-family:Verdana; font-size:10pt; } .success{ color: "
                        "green; } .fail{ color: red; } .warning{ color: orange; } ") +
         rules + QStringLiteral("</style>") + page;
}

QString pageOf(const QString& title, const QString& paragraph)
{
  return QStringLiteral("<body><img src=\":/images/images/dalvon_logo.png\"><h1 align=center>") + title +
         QStringLiteral("</h1><br>") + paragraph +
         QStringLiteral("<p align=center><br>------------------------ KONIEC RAPORTU ------------------------</p></body>");
}

// A viewer that records the files it is asked to open, made the desktop's
// default for PDF in this test's XDG folders (the test wrapper's own).
class RecordingViewer {
public:
  explicit RecordingViewer(const suitetest::ScratchDir& dir) : log_(QString::fromStdString(dir.file("opened.log")))
  {
    const std::string script = dir.file("recorder");
    suitetest::writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log_.toStdString() + "'\n");
    QFile::setPermissions(QString::fromStdString(script), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString data = xdg("XDG_DATA_HOME", "/.local/share");
    const QString config = xdg("XDG_CONFIG_HOME", "/.config");
    QDir().mkpath(data + QStringLiteral("/applications"));
    QDir().mkpath(config);
    suitetest::writeFile((data + QStringLiteral("/applications/recorder.desktop")).toStdString(),
                         "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + script +
                             " %f\nMimeType=application/pdf;\n");
    suitetest::writeFile((config + QStringLiteral("/mimeapps.list")).toStdString(),
                         "[Default Applications]\napplication/pdf=recorder.desktop\n");
  }
  // The files opened so far, waiting up to `ms` for the first. The recorder's
  // shell makes the log before it writes the line: wait for the line's end.
  QStringList opened(int ms = 20000) const
  {
    guitest::spinUntil([this] { return fileText(log_).endsWith('\n'); }, ms);
    QString text = fileText(log_);
    if (text.endsWith('\n'))
      text.chop(1);
    return text.isEmpty() ? QStringList() : text.split('\n');
  }

private:
  static QString xdg(const char* var, const char* fallback)
  {
    const char* v = std::getenv(var);
    return v != nullptr && *v ? QString::fromLocal8Bit(v) : QDir::homePath() + QLatin1String(fallback);
  }
  QString log_;
};

}  // namespace

// The wait box the report is written behind: no question to answer.
static bool isWaitBox(const QWidget* w) { return qobject_cast<const PleaseWaitDialog*>(w) != nullptr; }

class PdfReportE2E : public DocumentWidgetsE2E {
protected:
  void SetUp() override
  {
    DocumentWidgetsE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("qpdf", "qpdf");
    SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
  }
  QString path(const char* name) { return QString::fromStdString(files.file(name)); }
  // pdftotext's text of `pdf` (with -layout: the columns kept).
  std::string textOf(const QString& pdf, bool layout = false)
  {
    // The font joins "fi" into one glyph; pdftotext gives it as U+FB01.
    QString text = QString::fromStdString(
        sh(files, std::string("pdftotext ") + (layout ? "-layout " : "") + "'" + pdf.toStdString() + "' -"));
    return text.replace(QChar(0xfb01), QStringLiteral("fi")).replace(QChar(0xfb02), QStringLiteral("fl")).toStdString();
  }
  void expectValidPdf(const QString& pdf)
  {
    bool ok = false;
    const std::string out = sh(files, "qpdf --check '" + pdf.toStdString() + "'", &ok);
    EXPECT_TRUE(ok) << out;
  }
  // A file row with a verification-like subtree.
  static QTreeWidgetItem* fileRow(Tree& tree)
  {
    auto* row = new QTreeWidgetItem(&tree, Tree::SignedFileItem);
    row->setText(0, QStringLiteral("/dane/umowa.pdf"));
    auto* sig = new QTreeWidgetItem(row, Tree::SignatureItem);
    sig->setText(0, QStringLiteral("Podpis 1"));
    sig->setData(0, Tree::HtmlLineRole, QStringLiteral("<b>Podpis 1</b>: poprawny"));
    auto* signer = new QTreeWidgetItem(sig);
    signer->setText(0, QStringLiteral("Podpisujący: <b>x</b> & Jan Nowak"));
    auto* time = new QTreeWidgetItem(signer);
    time->setText(0, QStringLiteral("Czas złożenia podpisu"));
    auto* second = new QTreeWidgetItem(row, Tree::SignatureItem);
    second->setText(0, QStringLiteral("Podpis 2"));
    return row;
  }
  suitetest::ScratchDir files;
};

TEST_F(PdfReportE2E, TheFrameAroundTitleAndBody)
{
  PdfRaportGenerator generator(PdfRaportGenerator::Verification);
  generator.setTitle(QStringLiteral("Tytuł"));
  generator.setBody(QStringLiteral("a\n<b>b</b>\n\n\n"));
  EXPECT_EQ(framed(pageOf(QStringLiteral("Tytuł"), QStringLiteral("<p>a<br><b>b</b></p>"))), generator.documentHtml())
      << "trailing line breaks go, inner ones become <br>";
  const QString html = generator.documentHtml();
  EXPECT_LT(html.indexOf(".indentedText10{ margin-left:80em; }"), html.indexOf(".indentedText1{ margin-left:8em; }"));
  EXPECT_TRUE(html.contains(" .indentedText3{ margin-left:24em; } "));
  EXPECT_EQ(10, html.count(QRegularExpression(QStringLiteral("\\.indentedText\\d+\\{ margin-left:\\d+em; \\}"))));
  // The body itself keeps its line breaks.
  EXPECT_EQ(QStringLiteral("a\n<b>b</b>\n\n\n"), generator.getBody());

  PdfRaportGenerator empty(PdfRaportGenerator::Protection);
  EXPECT_EQ(framed(pageOf(QString(), QStringLiteral("<p></p>"))), empty.documentHtml());
}

TEST_F(PdfReportE2E, ADashedTitleGoesOnlyAsTheLastLine)
{
  struct Case {
    const char* what;
    const char* body;
    const char* paragraph;
  } cases[] = {
      {"last line with the breaks before it", "Plik: a\n\n--- Podpisy ---\n\n", "<p>Plik: a</p>"},
      {"Polish letters and blanks", "x\n- Znaczniki czasu ŻÓŁĆ ąę -", "<p>x</p>"},
      {"in the middle it stays", "x\n--- Podpisy ---\ny", "<p>x<br>--- Podpisy ---<br>y</p>"},
      {"no blanks around the words", "x\n---Podpisy---", "<p>x<br>---Podpisy---</p>"},
      {"a digit is no title", "x\n--- Podpis 2 ---", "<p>x<br>--- Podpis 2 ---</p>"},
      {"a lone title empties the paragraph", "--- Podpisy ---", "<p></p>"},
  };
  for (const Case& c : cases) {
    PdfRaportGenerator generator(PdfRaportGenerator::Verification);
    generator.setTitle(QStringLiteral("T"));
    generator.setBody(QString::fromUtf8(c.body));
    EXPECT_EQ(framed(pageOf(QStringLiteral("T"), QString::fromUtf8(c.paragraph))), generator.documentHtml()) << c.what;
  }
}

TEST(PdfReportHtml, PackIntoHtmlTag)
{
  struct Case {
    const char* tag;
    const char* content;
    const char* attributes;
    const char* html;
  } cases[] = {{"b", "Plik: ", "", "<b>Plik: </b>"},
               {"p", "x", "align=center", "<p align=center>x</p>"},
               {"div", "", "class=\"fail indentedText2\"", "<div class=\"fail indentedText2\"></div>"},
               {"h1", "<i>t</i>", "", "<h1><i>t</i></h1>"}};
  for (const Case& c : cases)
    EXPECT_EQ(QString::fromUtf8(c.html), packIntoHtmlTag(QString::fromUtf8(c.tag), QString::fromUtf8(c.content),
                                                          QString::fromUtf8(c.attributes)));
  EXPECT_EQ(QStringLiteral("<b>x</b>"), packIntoHtmlTag(QStringLiteral("b"), QStringLiteral("x")));
}

TEST(PdfReportHtml, ReplaceAllSubstringsPutsOneBlankAfterEveryComma)
{
  struct Case {
    const char* text;
    const char* from;
    const char* out;
  } cases[] = {{"CN=Jan,O=Firma, C=PL,L=W", ",", "CN=Jan, O=Firma, C=PL, L=W"},
               {"bez przecinka", ",", "bez przecinka"},
               {"a,b", "", "a,b"},
               {",,", ",", ", , "}};
  for (const Case& c : cases)
    EXPECT_EQ(c.out, PdfRaportGenerator::replaceAllSubstrings(c.text, c.from, ", ", ", ")) << c.text;
}

// A file item without the task record of a verification leaves the body as
// it was; a kind other than the two builds nothing and leaves it too.
TEST_F(PdfReportE2E, WithoutATaskRecordTheBodyStays)
{
  Tree tree;
  QTreeWidgetItem* row = fileRow(tree);
  PdfRaportGenerator generator(PdfRaportGenerator::Verification);
  generator.setBody(QStringLiteral("zostaje"));
  EXPECT_EQ(QStringLiteral("zostaje"), generator.createPdfBody(row));
  EXPECT_EQ(QStringLiteral("zostaje"), generator.createPdfBody(nullptr));
  EXPECT_EQ(QStringLiteral("zostaje"), generator.getBody());
  PdfRaportGenerator other(static_cast<PdfRaportGenerator::DocumentType>(5));
  other.setBody(QStringLiteral("zostaje"));
  EXPECT_EQ(QString(), other.createPdfBody(row));
  EXPECT_EQ(QStringLiteral("zostaje"), other.getBody());
}

TEST_F(PdfReportE2E, GeneratePdfWritesAnA4FileWithLogoTitleBodyAndEnd)
{
  Tree tree;
  PdfRaportGenerator generator(PdfRaportGenerator::Verification);
  generator.setTitle(QStringLiteral("Raport z weryfikacji podpisu elektronicznego"));
  generator.setBody(QStringLiteral(
      "/dane/umowa.pdf\n"
      "<div class=\"indentedText1\"><b>Podpis 1</b>: poprawny</div>\n"
      "<div class=\"indentedText2\">Podpisujący: &lt;b&gt;x&lt;/b&gt; &amp; Jan Nowak</div>\n"
      "<div class=\"indentedText3\">Czas złożenia podpisu</div>\n"
      "<div class=\"indentedText1\">Podpis 2</div>\n"));
  generator.appendToBody(QStringLiteral("\n\n\n"));
  const QString pdf = path("raport.pdf");
  guitest::ModalAnswerer answerer;
  generator.generatePdf(pdf, false);
  EXPECT_TRUE(answerer.boxes.empty()) << "no message without the open flag";
  ASSERT_TRUE(QFileInfo(pdf).size() > 0);
  expectValidPdf(pdf);
  const std::string text = textOf(pdf);
  for (const char* expected : {"Raport z weryfikacji podpisu elektronicznego", "/dane/umowa.pdf", "Podpis 1: poprawny",
                               "Podpisujący: <b>x</b> & Jan Nowak", "Czas złożenia podpisu",
                               "------------------------ KONIEC RAPORTU ------------------------"})
    EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
  EXPECT_EQ(std::string::npos, text.find("<br>"));
  // A4 and the logo picture.
  EXPECT_NE(std::string::npos, sh(files, "pdfinfo '" + pdf.toStdString() + "'").find("(A4)"));
  const std::string images = sh(files, "pdfimages -list '" + pdf.toStdString() + "'");
  EXPECT_NE(std::string::npos, images.find("image")) << images;
  // Deeper rows stand further right.
  const std::string layout = textOf(pdf, true);
  auto column = [&layout](const char* what) {
    const std::size_t at = layout.find(what);
    if (at == std::string::npos)
      return std::string::npos;
    const std::size_t line = layout.rfind('\n', at);
    return at - (line == std::string::npos ? 0 : line + 1);
  };
  const std::size_t top = column("/dane/umowa.pdf"), one = column("Podpis 2"), three = column("Czas z");
  ASSERT_NE(std::string::npos, top) << layout;
  ASSERT_NE(std::string::npos, one) << layout;
  ASSERT_NE(std::string::npos, three) << layout;
  EXPECT_LT(top, one) << layout;
  EXPECT_LT(one, three) << layout;
}

// A report that is not written is reported with its path and not opened.
TEST_F(PdfReportE2E, AnUnwritablePathGivesNoFileAndTheMessage)
{
  SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
  RecordingViewer viewer(files);
  guitest::StepShots shots;
  for (const QString& pdf : {QStringLiteral("/proc/sys/raport.pdf"), path("brak/folderu/raport.pdf")}) {
    SCOPED_TRACE(pdf.toStdString());
    PdfRaportGenerator generator(PdfRaportGenerator::Protection);
    generator.setTitle(QStringLiteral("Raport z szyfrowania dokumentu"));
    QStringList shown;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (isWaitBox(w))
        return;
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(nullptr, box);
      shown << box->text();
      shots.shoot(box, QStringLiteral("message"));
      box->accept();
    });
    generator.generatePdf(pdf, true);
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_EQ(QStringList{QString::fromUtf8("Wystapił błąd podczas zapisywania pliku:\n") + pdf}, shown);
  }
  EXPECT_TRUE(viewer.opened(2000).isEmpty()) << "nothing is opened";
}

TEST_F(PdfReportE2E, TheOpenFlagHandsTheFileToTheDesktopsViewer)
{
  SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
  RecordingViewer viewer(files);
  PdfRaportGenerator generator(PdfRaportGenerator::Verification);
  generator.setTitle(QStringLiteral("Raport"));
  const QString pdf = path("otwierany.pdf");
  guitest::ModalAnswerer answerer;
  generator.generatePdf(pdf, true);
  EXPECT_EQ(QStringList{pdf}, viewer.opened());
  EXPECT_TRUE(answerer.boxes.empty());
  expectValidPdf(pdf);
}

// The report is laid out and printed on a worker behind the wait box: a step
// that stalls leaves the GUI thread's timer ticking, and the wait box's cancel
// ends the wait at once, shows nothing, and the abandoned work removes its
// file. Without a cancel the same slow step ends in the written report.
class PdfReportStalled : public PdfReportE2E, public ::testing::WithParamInterface<bool> {
protected:
  void TearDown() override
  {
    PdfRaportGenerator::setStepHook({});
    PdfReportE2E::TearDown();
  }
};

TEST_P(PdfReportStalled, TheGuiTicksAndTheWaitBoxCancels)
{
  const bool cancel = GetParam();
  QThread* const gui = QThread::currentThread();
  std::atomic<bool> onWorker{false};
  std::atomic<bool> stepEnded{false};
  PdfRaportGenerator::setStepHook([&](const std::atomic<bool>& cancelled) {
    onWorker = QThread::currentThread() != gui;
    // Stalls until cancelled, or 1.5 s without a cancel.
    QElapsedTimer clock;
    clock.start();
    while (!cancelled.load() && clock.elapsed() < (cancel ? 20000 : 1500))
      QThread::msleep(10);
    stepEnded = true;
  });
  PdfRaportGenerator generator(PdfRaportGenerator::Verification);
  generator.setTitle(QStringLiteral("Raport z weryfikacji podpisu elektronicznego"));
  // A large report: many signatures.
  for (int i = 1; i <= 300; ++i)
    generator.appendToBody(QStringLiteral("<div class=\"indentedText1\">Podpis %1: poprawny</div>\n").arg(i));
  const QString pdf = path(cancel ? "anulowany.pdf" : "wolny.pdf");

  int ticks = 0;
  int ticksAtCancel = -1;
  int waitBoxes = 0;
  QStringList messages;
  QElapsedTimer sinceCancel;
  QTimer timer;
  timer.setInterval(20);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      messages << box->text();
      box->accept();
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<PleaseWaitDialog*>(w);
      QPushButton* button = box != nullptr ? box->findChild<QPushButton*>(QStringLiteral("cancelButton")) : nullptr;
      if (button == nullptr || !box->isVisible() || !button->isVisible() || !button->isEnabled())
        continue;
      if (ticks == 10)
        ++waitBoxes;
      if (cancel && ticksAtCancel < 0 && ticks >= 15) {
        ticksAtCancel = ticks;
        sinceCancel.start();
        button->click();
      }
    }
  });
  timer.start();
  generator.generatePdf(pdf, false);
  const qint64 afterCancel = sinceCancel.isValid() ? sinceCancel.elapsed() : -1;
  timer.stop();
  EXPECT_TRUE(onWorker.load()) << "the step ran on the GUI thread";
  EXPECT_EQ(1, waitBoxes) << "no cancellable wait box while the step stalled";
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  if (!cancel) {
    EXPECT_GE(ticks, 40) << "the GUI thread's timer stood still";
    EXPECT_TRUE(stepEnded.load());
    expectValidPdf(pdf);
    EXPECT_NE(std::string::npos, textOf(pdf).find("Podpis 300: poprawny"));
    return;
  }
  ASSERT_GE(ticksAtCancel, 15) << "the timer fired " << ticks << " times and found no wait box to cancel";
  EXPECT_LT(afterCancel, 1500) << "the report ended " << afterCancel << " ms after the cancel";
  // The abandoned work ends and takes its file with it.
  EXPECT_TRUE(guitest::spinUntil([&] { return stepEnded.load() && !QFile::exists(pdf); }, 30000))
      << "the cancelled report's file stays";
  // The next report is written as usual.
  PdfRaportGenerator::setStepHook({});
  const QString next = path("nastepny.pdf");
  generator.generatePdf(next, false);
  expectValidPdf(next);
}

INSTANTIATE_TEST_SUITE_P(Steps, PdfReportStalled, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Cancelled" : "Slow");
                         });

// No program to show the report: neither an opener on the search path nor
// one that finds a viewer (it fails, saying so only on its error output).
// The box names the file, which is written all the same; its "open folder"
// finds no program either, and a second box says so. The opener's complaints
// never reach the program's error output.
TEST_F(PdfReportE2E, WithoutAViewerTheOpenFlagShowsTheMessage)
{
  guitest::StepShots shots;
  suitetest::ScratchDir empty, failing;
  suitetest::writeFile(failing.file("xdg-open"), "#!/bin/sh\necho 'no method available' >&2\nexit 3\n");
  ASSERT_EQ(0, ::chmod(failing.file("xdg-open").c_str(), 0755));
  const struct {
    const char* what;
    std::string path;
  } cases[] = {{"no-opener", empty.path()}, {"opener-without-viewer", failing.path() + ":/usr/bin:/bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    suitetest::EnvScope path_("PATH", c.path.c_str());
    PdfRaportGenerator generator(PdfRaportGenerator::Verification);
    const QString pdf = path((std::string("bez-przegladarki-") + c.what + ".pdf").c_str());
    std::vector<QString> shown;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (isWaitBox(w))
        return;
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(nullptr, box);
      shown.push_back(box->text());
      shots.shoot(box, QStringLiteral("message-%1-%2").arg(QString::fromLatin1(c.what)).arg(shown.size()));
      auto* folder = box->findChild<QPushButton*>(QStringLiteral("openFolderButton"));
      if (shown.size() == 1 && folder != nullptr)
        folder->click();
      else
        box->accept();
    });
    ::testing::internal::CaptureStderr();
    generator.generatePdf(pdf, true);
    const bool both = guitest::spinUntil([&] { return shown.size() >= 2; }, 10000);
    const std::string errors = guitest::ownErrorOutput(::testing::internal::GetCapturedStderr());
    ASSERT_TRUE(both) << shown.size();
    EXPECT_EQ(QString::fromUtf8("Nie znaleziono programu, który otworzy plik:\n") + QFileInfo(pdf).absoluteFilePath(),
              shown[0]);
    EXPECT_EQ(QString::fromUtf8("Nie znaleziono programu, który otworzy folder:\n") + QFileInfo(pdf).absolutePath(),
              shown[1]);
    EXPECT_EQ("", errors);
    EXPECT_TRUE(QFile::exists(pdf)) << "the file is written all the same";
  }
}

namespace {
// Runs the tree's PDF report action of `type` on a file row: the save dialog
// is answered with `chosen`; its proposed name is returned.
QString runPdfAction(PdfRaportGenerator::DocumentType type, const QString& chosen, guitest::StepShots* shots)
{
  Tree tree;
  tree.initCustomComponenets();
  tree.resize(600, 300);
  tree.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&tree));
  auto* row = new QTreeWidgetItem(&tree, Tree::SignedFileItem);
  row->setText(0, QStringLiteral("/dane/umowa.pdf"));
  auto* child = new QTreeWidgetItem(row);
  child->setText(0, QStringLiteral("Wszystkie podpisy zostały zweryfikowane poprawnie."));
  child->setSelected(true);
  QString proposed;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (isWaitBox(w))
      return;
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(nullptr, fd) << w->metaObject()->className();
    EXPECT_EQ(QStringLiteral("Zapisz plik"), fd->windowTitle());
    EXPECT_EQ((QStringList{QStringLiteral("PDF (*.pdf)"), QStringLiteral("Wszystkie pliki (*.*)")}), fd->nameFilters());
    proposed = fd->selectedFiles().value(0);
    guitest::typeFileName(fd, chosen);
    if (shots != nullptr)
      shots->shoot(fd, QStringLiteral("save-dialog"));
    EXPECT_EQ(QStringList{chosen}, fd->selectedFiles());
    static_cast<QDialog*>(fd)->accept();
  });
  tree.onCreatePdfRaportAction(type);
  EXPECT_TRUE(child->isSelected()) << "the selection stays";
  return proposed;
}
}  // namespace

TEST_F(PdfReportE2E, TheTreesProtectionReportIsProposedAndWritten)
{
  SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
  guitest::StepShots shots;
  RecordingViewer viewer(files);
  MVGuiUtils::setUserLastPath(QString::fromStdString(files.path()));
  const QString chosen = path("wybrany.pdf");
  const QDateTime before = QDateTime::currentDateTime();
  const QString proposed = runPdfAction(PdfRaportGenerator::Protection, chosen, &shots);
  const QDateTime after = QDateTime::currentDateTime();
  const QString prefix = QString::fromStdString(files.path()) + QStringLiteral("/raport-morvelan-szyfrowanie-");
  const QString stamp = QStringLiteral("dd.MM.yyyy-HH-mm");
  EXPECT_TRUE(proposed == prefix + before.toString(stamp) + QStringLiteral(".pdf") ||
              proposed == prefix + after.toString(stamp) + QStringLiteral(".pdf"))
      << proposed.toStdString();
  expectValidPdf(chosen);
  const std::string text = textOf(chosen);
  EXPECT_NE(std::string::npos, text.find("Raport z szyfrowania dokumentu")) << text;
  EXPECT_EQ(QStringList{chosen}, viewer.opened());
  EXPECT_EQ(QString::fromStdString(files.path()), MVGuiUtils::getUserLastPath()) << "the last path is not updated";
}

// The verification report at a fixed clock: a child of this program under
// libfaketime, which must be loaded when the process starts.
TEST_F(PdfReportE2E, TheTreesVerificationReportIsNamedByTheClock)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  SUITE_NEED_PROGRAM("xdg-open", "xdg-utils");
  RecordingViewer viewer(files);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  QString preload = QString::fromLatin1(kFaketimeLib);
  if (env.contains(QStringLiteral("LD_PRELOAD")))
    preload += QLatin1Char(':') + env.value(QStringLiteral("LD_PRELOAD"));
  env.insert(QStringLiteral("LD_PRELOAD"), preload);
  // The sanitizer runtime then does not come first among the libraries.
  const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
  env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2025-03-03 14:05:00"));
  env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
  env.insert(QStringLiteral("PDF_CHILD_DIR"), QString::fromStdString(files.path()));
  QProcess child;
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The viewer the child starts outlives it and inherits its output: a file,
  // not a pipe that closes with the child and would end the viewer's opener
  // on its first message.
  const QString log = path("child.log");
  child.setStandardOutputFile(log);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=PdfReportChild.DISABLED_Run"), QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(child.waitForFinished(180000));
  const std::string output = fileText(log).toStdString();
  ASSERT_EQ(0, child.exitCode()) << output;
  EXPECT_EQ(QString::fromStdString(files.path()) + QStringLiteral("/raport-morvelan-weryfikacja-03.03.2025-14-05.pdf\n"),
            fileText(path("proposed.txt")))
      << output;
  const QString chosen = path("weryfikacja.pdf");
  expectValidPdf(chosen);
  const std::string text = textOf(chosen);
  EXPECT_NE(std::string::npos, text.find("Raport z weryfikacji podpisu elektronicznego")) << text;
  EXPECT_EQ(QStringList{chosen}, viewer.opened());
}

TEST(PdfReportChild, DISABLED_Run)
{
  ASSERT_NE(nullptr, qApp);
  const char* dir = std::getenv("PDF_CHILD_DIR");
  ASSERT_NE(nullptr, dir);
  ASSERT_EQ(2025, QDate::currentDate().year()) << "the clock is not the fixed one";
  std::unique_ptr<MrvGuiCtx> engine(new MrvGuiCtx);
  engine->opType = MRV_OP_VERIFY;
  MVGuiUtils::setUserLastPath(QString::fromLocal8Bit(dir));
  const QString proposed =
      runPdfAction(PdfRaportGenerator::Verification, QString::fromLocal8Bit(dir) + QStringLiteral("/weryfikacja.pdf"),
                   nullptr);
  std::ofstream(std::string(dir) + "/proposed.txt") << proposed.toStdString() << "\n";
  // libfaketime shares its clock with the processes this one starts through
  // a semaphore that ends with this process: the desktop's opener, started
  // detached, fails when it starts after that. So this waits for the viewer.
  const QString opened = QString::fromLocal8Bit(dir) + QStringLiteral("/opened.log");
  guitest::spinUntil([&] { return QFile::exists(opened); }, 20000);
}
