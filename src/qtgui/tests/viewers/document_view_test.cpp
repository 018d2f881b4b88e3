// The signed-document view over files of the peers and of the core: a
// PAdES file, an enveloped XAdES signature, a detached CMS signature beside
// its document, an enveloping CMS signature whose document is saved (its
// bytes as openssl extracts them) and then presented, a cancelled save, a
// save over an existing file, a file that holds no signature, and an engine
// that cannot be prepared. A stand-in opener records what the dialog
// presents. Pictures per step.
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "documents/PresentDocument.h"
#include "documents/fake_opener.h"
#include "engine/sign_fixture.h"
#include "engine/task_fixture.h"
#include "gui_support.h"
#include "documents/widgets_fixture.h"
#include "mainwindow/GuiConstants.h"
#include "viewers/DocumentViewDialog.h"

namespace {

// What the dialog shows after its analysis.
struct Shown {
  QString status;    // kHidden: the status line is hidden
  QString format;    // kHidden: the format and kind rows are hidden
  QString kind;
  QString heading;
  QString document;
  bool saveShown;
  bool presentEnabled;
};

std::ostream& operator<<(std::ostream& os, const Shown& s)
{
  return os << "status [" << s.status.toStdString() << "] format [" << s.format.toStdString() << "] kind ["
            << s.kind.toStdString() << "] heading [" << s.heading.toStdString() << "] document ["
            << s.document.toStdString() << "] save " << s.saveShown << " present " << s.presentEnabled;
}
bool operator==(const Shown& a, const Shown& b)
{
  return a.status == b.status && a.format == b.format && a.kind == b.kind && a.heading == b.heading &&
         a.document == b.document && a.saveShown == b.saveShown && a.presentEnabled == b.presentEnabled;
}

const QString kHidden = QStringLiteral("<hidden>");
const QString kNoSignature = QStringLiteral("Plik nie zawiera poprawnego podpisu.");
const QString kDocumentHeading = QStringLiteral("Plik z dokumentem:");

// The dialog's view, with what it shows, its buttons, and the answers to the
// dialogs its actions open.
struct View {
  explicit View(const QString& path)
  {
    dialog.reset(new DocumentViewDialog(nullptr));
    dialog->setSignatureFile(path);
    dialog->analyzeSignatureFile();
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  QLabel* label(const char* name) const { return dialog->findChild<QLabel*>(QString::fromLatin1(name)); }
  QPushButton* button(const char* name) const { return dialog->findChild<QPushButton*>(QString::fromLatin1(name)); }
  bool shown(const char* name) const
  {
    QWidget* w = dialog->findChild<QWidget*>(QString::fromLatin1(name));
    return w != nullptr && w->isVisibleTo(dialog.get());
  }
  Shown state() const
  {
    Shown s;
    s.status = shown("labelSignatureFileStatus") ? label("labelSignatureFileStatus")->text() : kHidden;
    s.format = shown("labelSignatureFormat") ? label("labelSignatureFormat")->text() : kHidden;
    s.kind = shown("labelSignatureType") ? label("labelSignatureType")->text() : kHidden;
    s.heading = label("labelDocumentNameStatic")->text();
    s.document = label("labelDocumentName")->text();
    s.saveShown = shown("widgetSaveDocument");
    s.presentEnabled = button("buttonPresentDocument")->isEnabled();
    return s;
  }

  // Clicks a button of the dialog; the warning is confirmed, a file dialog
  // gets `target` ("" cancels it), an overwrite question is answered yes;
  // every message box is recorded.
  void click(const char* name, const QString& target = QString())
  {
    fileDialogs = 0;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (w == dialog.get())
        return;
      if (auto* fd = qobject_cast<QFileDialog*>(w)) {
        ++fileDialogs;
        lastFileDialog.title = fd->windowTitle();
        lastFileDialog.filters = fd->nameFilters();
        lastFileDialog.proposed = fd->selectedFiles().value(0);
        lastFileDialog.nonNative = fd->testOption(QFileDialog::DontUseNativeDialog);
        if (shots != nullptr)
          shots->shoot(fd, QStringLiteral("save-dialog"));
        if (target.isEmpty()) {
          fd->reject();
        } else {
          guitest::typeFileName(fd, target);
          // Queued: the overwrite question it may ask is answered by a later
          // tick of this timer, which does not fire inside its own handler.
          QMetaObject::invokeMethod(fd, "accept", Qt::QueuedConnection);
        }
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        if (box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel)) {
          box->button(QMessageBox::Ok)->click();
        } else if (box->button(QMessageBox::Yes) != nullptr) {
          ++overwriteQuestions;
          box->button(QMessageBox::Yes)->click();
        } else {
          messages.push_back({box->windowTitle(), box->text()});
          if (shots != nullptr)
            shots->shoot(box, QStringLiteral("message"));
          box->accept();
        }
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
    });
    QTest::mouseClick(button(name), Qt::LeftButton);
  }

  std::unique_ptr<DocumentViewDialog> dialog;
  guitest::StepShots* shots = nullptr;
  struct {
    QString title, proposed;
    QStringList filters;
    bool nonNative = false;
  } lastFileDialog;
  int fileDialogs = 0;
  int overwriteQuestions = 0;
  std::vector<guitest::SeenBox> messages;
};

class DocumentView : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    ASSERT_EQ(engine.get(), mrvGuiCtx);
    engine->settings->GuiLang = "pl";
    engine->settings->DontUseNativeFileDialogs = true;
  }
  void TearDown() override
  {
    view.reset();
    signtest::EngineSign::TearDown();
  }
  View& open(const std::string& name)
  {
    view.reset(new View(qfile(name)));
    view->shots = &shots;
    return *view;
  }
  // The one call of the opener since `before` calls, as its arguments.
  QStringList openedSince(std::size_t before) const
  {
    const auto calls = opener.calls();
    return calls.size() == before + 1 ? calls.back() : QStringList{QStringLiteral("calls: %1").arg(calls.size())};
  }

  openertest::FakeOpener opener;
  guitest::StepShots shots;
  std::unique_ptr<View> view;
};

TEST_F(DocumentView, PadesPresentsItself)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  suitetest::writeFile(file("doc.pdf"), tasktest::onePagePdf());
  auto t = built("doc.pdf", SGN_FORMAT_PADES, SGN_TYPE_ENVELOPING, 4);
  ASSERT_FALSE(t.isNull());
  MVResultEvent e;
  ASSERT_LE(engine->sign(t, &e), 10) << report();
  delete e.treeItem;
  ASSERT_TRUE(sh("mv doc.pdf.rpr umowa.pdf"));
  std::string log;
  sh("pdfsig -nocert umowa.pdf 2>&1", &log);
  ASSERT_NE(std::string::npos, log.find("Signature #1")) << log;

  View& v = open("umowa.pdf");
  shots.shoot(v.dialog.get(), QStringLiteral("analysed"));
  EXPECT_EQ((Shown{kHidden, QStringLiteral("PAdES"), QString::fromUtf8("podpis otaczający"), kDocumentHeading,
                   qfile("umowa.pdf"), false, true}),
            v.state());
  // Nothing to save out of a PDF.
  v.dialog->extractDocument();
  EXPECT_EQ(0, v.fileDialogs);
  v.click("buttonPresentDocument");
  EXPECT_EQ(QStringList{qfile("umowa.pdf")}, openedSince(0));
  EXPECT_TRUE(v.messages.empty());
}

TEST_F(DocumentView, EnvelopedXadesListsTheSignatureFile)
{
  suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\"?>\n<umowa><strona>1</strona></umowa>\n");
  coreSignXml("doc.xml", "signed.xml");
  ASSERT_FALSE(HasFatalFailure());
  // The peer's reading: a signature inside the document's root whose
  // reference is the whole document.
  std::string log;
  ASSERT_TRUE(sh("/usr/bin/python3 -c \"\n"
                 "import xml.etree.ElementTree as ET\n"
                 "ns = '{http://www.w3.org/2000/09/xmldsig#}'\n"
                 "root = ET.parse('signed.xml').getroot()\n"
                 "sig = root.find(ns + 'Signature')\n"
                 "print(root.tag, [r.get('URI') for r in sig.iter(ns + 'Reference')][0] == '')\n\"",
                 &log))
      << log;
  EXPECT_EQ("umowa True\n", log);

  View& v = open("signed.xml");
  shots.shoot(v.dialog.get(), QStringLiteral("analysed"));
  EXPECT_EQ((Shown{kHidden, QStringLiteral("XAdES"), QStringLiteral("podpis otoczony"),
                   QStringLiteral("Podpisane dokumenty:"), QStringLiteral("signed.xml\n"), false, true}),
            v.state());
  // Presented from its own folder.
  v.click("buttonPresentDocument");
  EXPECT_EQ(QStringList{qfile("signed.xml")}, openedSince(0));
}

TEST_F(DocumentView, DetachedCmsListsItsDocument)
{
  suitetest::writeFile(file("x.txt"), content);
  std::string log;
  ASSERT_TRUE(sh("openssl cms -sign -cades -binary -md sha256 -in x.txt -signer " + pki.dir.file("leaf.pem") +
                     " -inkey " + pki.dir.file("leaf.key") + " -outform DER -out x.txt.sig && openssl cms -verify "
                     "-binary -inform DER -in x.txt.sig -content x.txt -CAfile " + ca() + " -out /dev/null",
                 &log))
      << log;
  View& v = open("x.txt.sig");
  shots.shoot(v.dialog.get(), QStringLiteral("analysed"));
  EXPECT_EQ((Shown{kHidden, QStringLiteral("CAdES, CMS"), QString::fromUtf8("podpis odłączony"), kDocumentHeading,
                   QStringLiteral("x.txt\n"), false, true}),
            v.state());
  v.click("buttonPresentDocument");
  EXPECT_EQ(QStringList{qfile("x.txt")}, openedSince(0));
  EXPECT_TRUE(v.messages.empty());

  // An opener that fails: the user is told.
  opener.exitWith(4);
  v.click("buttonPresentDocument");
  EXPECT_EQ(QStringList{qfile("x.txt")}, openedSince(1));
  ASSERT_EQ(1u, v.messages.size());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), v.messages[0].title);
  EXPECT_EQ(QString::fromUtf8("Brak aplikacji skojarzonej ze wskazanym typem pliku.\nPrezentacja nie zostanie wykonana."),
            v.messages[0].text);
}

// An enveloping signature: nothing to present until its document is saved;
// a cancelled save changes nothing; the saved file holds what openssl
// extracts, and is what is presented.
TEST_F(DocumentView, EnvelopingCmsSavesThenPresents)
{
  opstest::EngineOps::opensslSign("doc.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  std::string log;
  ASSERT_TRUE(sh("openssl cms -verify -binary -inform DER -in doc.sig -CAfile " + ca() + " -out got.bin", &log))
      << log;
  const std::string extracted = bytes("got.bin");
  ASSERT_EQ(content, extracted);

  View& v = open("doc.sig");
  shots.shoot(v.dialog.get(), QStringLiteral("analysed"));
  const Shown before{kHidden, QStringLiteral("CAdES, CMS"), QString::fromUtf8("podpis otaczający"),
                     kDocumentHeading, QString(), true, false};
  EXPECT_EQ(before, v.state());

  v.click("buttonExtractDocument");
  EXPECT_EQ(1, v.fileDialogs);
  EXPECT_EQ(QStringLiteral("Zapisz plik"), v.lastFileDialog.title);
  EXPECT_EQ(QStringList{QStringLiteral("Wszystkie pliki (*.*)")}, v.lastFileDialog.filters);
  EXPECT_EQ(qfile("doc"), v.lastFileDialog.proposed);
  EXPECT_TRUE(v.lastFileDialog.nonNative);
  EXPECT_EQ(before, v.state());
  EXPECT_FALSE(exists("doc"));

  v.click("buttonExtractDocument", qfile("wynik.txt"));
  shots.shoot(v.dialog.get(), QStringLiteral("saved"));
  EXPECT_TRUE(v.messages.empty());
  EXPECT_EQ(extracted, bytes("wynik.txt"));
  EXPECT_EQ((Shown{kHidden, before.format, before.kind, kDocumentHeading, qfile("wynik.txt"), true, true}),
            v.state());
  EXPECT_EQ(qfile("wynik.txt"), v.label("labelDocumentName")->toolTip());
  v.click("buttonPresentDocument");
  EXPECT_EQ(QStringList{qfile("wynik.txt")}, openedSince(0));
}

// A save over an existing file: the file dialog's question, then the
// document in the file's place, and no working file left beside it. A second
// save to another name works as the first did.
TEST_F(DocumentView, SaveReplacesAnExistingFile)
{
  opstest::EngineOps::opensslSign("doc.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  suitetest::writeFile(file("stary.txt"), "the old file\n");
  View& v = open("doc.sig");
  v.click("buttonExtractDocument", qfile("stary.txt"));
  EXPECT_EQ(1, v.overwriteQuestions);
  EXPECT_TRUE(v.messages.empty());
  EXPECT_EQ(content, bytes("stary.txt"));
  EXPECT_FALSE(exists("stary.txt.rpm"));
  EXPECT_EQ(qfile("stary.txt"), v.state().document);
  v.click("buttonExtractDocument", qfile("drugi.txt"));
  EXPECT_EQ(content, bytes("drugi.txt"));
  EXPECT_EQ(qfile("drugi.txt"), v.state().document);
}

// The signature file broken after the analysis: the save fails with the
// engine's text, and the dialog stays as it was.
TEST_F(DocumentView, FailedSaveShowsTheEngineError)
{
  opstest::EngineOps::opensslSign("doc.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  View& v = open("doc.sig");
  const Shown before = v.state();
  suitetest::writeFile(file("doc.sig"), bytes("doc.sig").substr(0, 40));
  v.click("buttonExtractDocument", qfile("wynik.txt"));
  ASSERT_EQ(1u, v.messages.size());
  EXPECT_EQ(QString::fromUtf8("Błąd!"), v.messages[0].title);
  EXPECT_FALSE(v.messages[0].text.isEmpty());
  EXPECT_EQ(before, v.state());
}

TEST_F(DocumentView, NativeFileDialogFollowsTheSetting)
{
  opstest::EngineOps::opensslSign("doc.sig", false);
  ASSERT_FALSE(HasFatalFailure());
  engine->settings->DontUseNativeFileDialogs = false;
  View& v = open("doc.sig");
  v.click("buttonExtractDocument");
  // This display has no platform dialog, so the toolkit's own shows, but not
  // forced by the dialog.
  ASSERT_EQ(1, v.fileDialogs);
  EXPECT_FALSE(v.lastFileDialog.nonNative);
}

struct NotSignedCase {
  const char* name;
  const char* file;
  const char* text;
  bool presentsItself;  // an XML document: its own path is the document
};
void PrintTo(const NotSignedCase& c, std::ostream* os) { *os << c.name; }

class DocumentViewNotSigned : public DocumentView, public ::testing::WithParamInterface<NotSignedCase> {};

// A file without a signature: the status line says so, the format and kind
// rows go; an XML document offers itself.
TEST_P(DocumentViewNotSigned, StatusLineOnly)
{
  const NotSignedCase& c = GetParam();
  suitetest::writeFile(file(c.file), c.text);
  View& v = open(c.file);
  shots.shoot(v.dialog.get(), QStringLiteral("analysed"));
  const QString document = c.presentsItself ? qfile(c.file) : QStringLiteral("...");
  EXPECT_EQ((Shown{kNoSignature, kHidden, kHidden, kDocumentHeading, document, false, c.presentsItself}),
            v.state());
  EXPECT_FALSE(v.shown("labelSignatureFormatStatic"));
  EXPECT_FALSE(v.shown("labelSignatureTypeStatic"));
}

INSTANTIATE_TEST_SUITE_P(DocumentView, DocumentViewNotSigned,
                         ::testing::Values(NotSignedCase{"PlainText", "plain.txt", "nothing signed\n", false},
                                           NotSignedCase{"XmlDocument", "doc.xml",
                                                         "<?xml version=\"1.0\"?>\n<a>1</a>\n", true}),
                         [](const ::testing::TestParamInfo<NotSignedCase>& i) { return std::string(i.param.name); });

// An engine whose profile cannot be read.
class DocumentViewUnprepared : public UnpreparedEngineTest {};

TEST_F(DocumentViewUnprepared, OnlyTheStatusLineTells)
{
  guitest::StepShots shots;
  suitetest::writeFile(home.file("doc.sig"), "whatever\n");
  std::unique_ptr<View> v;
  {
    guitest::ModalAnswerer answerer;
    v.reset(new View(QString::fromStdString(home.file("doc.sig"))));
    EXPECT_EQ(1u, answerer.boxes.size());
  }
  shots.shoot(v->dialog.get(), QStringLiteral("unprepared"));
  EXPECT_EQ((Shown{QString::fromUtf8("Błąd podczas przygotowania profilu dla aplikacji."), QString(),
                   QStringLiteral("..."), kDocumentHeading, QStringLiteral("..."), false, false}),
            v->state());
  EXPECT_EQ(QString::fromStdString(home.file("doc.sig")), v->label("labelFileName")->text());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), v->dialog->windowTitle());
  int result = -1;
  QObject::connect(v->dialog.get(), &QDialog::finished, [&](int r) { result = r; });
  v->button("buttonCloseDialog")->click();
  EXPECT_EQ(0, result);
}

}  // namespace
