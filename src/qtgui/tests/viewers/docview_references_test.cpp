// The signed-document view over names that a signature gives: a detached
// XML signature's references are listed as the signature gives them and
// presented only when they resolve (symbolic links followed) to a file
// inside the signature's folder; a name leading out, an absolute path, a
// URI or a link out is listed but never reaches the opener. The labels
// show paths and names as plain text.
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <string>

#include "documents/fake_opener.h"
#include "engine/sign_fixture.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "viewers/DocumentViewDialog.h"

namespace {

// A detached XML signature whose one reference names `uri` (its digest and
// value are never checked by the analysis that lists the documents).
std::string xmlSignatureOver(const std::string& uri)
{
  // The uri goes into the attribute as it is, with no XML escaping, so a caller must escape a name
  // that holds &, < or a double quote. Percent sequences such as ..%2F reach the dialog untouched.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<ds:Signature xmlns:ds=\"http://www.w3.org/2000/09/xmldsig#\"><ds:SignedInfo>"
         "<ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
         "<ds:SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
         "<ds:Reference URI=\"" + uri + "\"><ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
         "<ds:DigestValue>AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=</ds:DigestValue></ds:Reference>"
         "</ds:SignedInfo><ds:SignatureValue>AAAA</ds:SignatureValue></ds:Signature>\n";
}

class DocViewReferences : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    // A fatal failure in the base set-up returns only from that function, so it is checked for
    // here before the engine is used.
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine->settings->GuiLang = "pl";
    // sig is the signature's folder and secret.txt lies one level above it. The link's target is
    // read from the link's own folder, so sig/link.txt leads to that outer secret.txt.
    must("mkdir -p sig && printf 'tajne\\n' > secret.txt && printf 'dokument\\n' > sig/inside.txt && "
         "ln -sf ../secret.txt sig/link.txt");
  }
  void TearDown() override
  {
    // The dialog goes before the base class takes its own set-up down, so no window is left over
    // from the test.
    dialog.reset();
    signtest::EngineSign::TearDown();
  }
  void must(const std::string& command)
  {
    std::string log;
    // A failed assertion leaves only this helper, not its caller. A test that goes on after must()
    // or open() has to check HasFatalFailure() itself.
    ASSERT_TRUE(sh(command, &log)) << command << "\n" << log;
  }
  void open(const std::string& name)
  {
    // Each call replaces the dialog of the call before, so nothing analysed for one signature
    // carries over to the next. The file has to be set before the analysis, and the window exposed
    // before a test clicks in it.
    dialog.reset(new DocumentViewDialog(nullptr));
    dialog->setSignatureFile(qfile(name));
    dialog->analyzeSignatureFile();
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  }
  QLabel* label(const char* name) const { return dialog->findChild<QLabel*>(QString::fromLatin1(name)); }
  // Presents the first document: the presentation warning confirmed, every
  // other box recorded.
  std::vector<guitest::SeenBox> present()
  {
    std::vector<guitest::SeenBox> seen;
    // The answerer has to exist before the click, because a modal box holds the click until
    // something closes it. It fills seen by reference, so seen is declared first and outlives it.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box == nullptr) {
        ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
        // Closed even though the test has already failed, since an open modal dialog would block
        // the run.
        w->close();
        return;
      }
      // The warning is told apart by its exact button set, Ok and Cancel; a box with other buttons
      // is recorded instead.
      if (box->standardButtons() == (QMessageBox::Ok | QMessageBox::Cancel)) {
        box->button(QMessageBox::Ok)->click();
        return;
      }
      seen.push_back({box->windowTitle(), box->text()});
      shots.shoot(box, QStringLiteral("message"));
      box->accept();
    });
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("buttonPresentDocument")), Qt::LeftButton);
    return seen;
  }

  openertest::FakeOpener opener;
  guitest::StepShots shots;
  std::unique_ptr<DocumentViewDialog> dialog;
};

TEST_F(DocViewReferences, OnlyANameInsideTheFolderIsPresented)
{
  struct Case {
    const char* what;
    const char* uri;
    const char* listed;  // the document line's first entry
    const char* opened;  // the path the opener gets; null: no call
  } cases[] = {
      {"inside the folder", "inside.txt", "inside.txt", "sig/inside.txt"},
      {"leading out", "../secret.txt", "../secret.txt", nullptr},
      {"leading out, percent-encoded", "..%2Fsecret.txt", "../secret.txt", nullptr},
      {"a link out of the folder", "link.txt", "link.txt", nullptr},
      {"out and back in", "../sig/inside.txt", "../sig/inside.txt", "sig/../sig/inside.txt"},
  };
  int step = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The signatures lie in sig, so relative names start from there: ../sig/inside.txt goes up one
    // level and comes back to the same file.
    const std::string name = "sig/ref" + std::to_string(++step) + ".xml";
    suitetest::writeFile(file(name), xmlSignatureOver(c.uri));
    open(name);
    ASSERT_FALSE(HasFatalFailure());
    shots.shoot(dialog.get(), QStringLiteral("analysed"));
    // The label ends each name with a line break, so "inside.txt\n" would split into the name and
    // an empty entry; the empty one is dropped.
    const QStringList listed = label("labelDocumentName")->text().split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(listed.isEmpty()) << label("labelSignatureFileStatus")->text().toStdString();
    EXPECT_EQ(QString::fromUtf8(c.listed), listed.front());
    // One opener serves all the cases and keeps its calls, so each case compares with the count
    // before it: the first goes from 0 to 1, the three refused ones stay at 1, the last reaches 2.
    const std::size_t before = opener.calls().size();
    const auto boxes = present();
    const auto calls = opener.calls();
    if (c.opened != nullptr) {
      ASSERT_EQ(before + 1, calls.size());
      ASSERT_EQ(1, calls.back().size());
      // Both sides are cleaned, so sig/../sig/inside.txt and sig/inside.txt count as the same
      // path.
      EXPECT_EQ(QDir::cleanPath(qfile(c.opened)), QDir::cleanPath(calls.back().front()));
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(before, calls.size()) << "the opener was called";
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), boxes[0].title);
      EXPECT_EQ(QString::fromUtf8("Dokument wskazany w podpisie nie leży w folderze podpisu:\n") +
                    QString::fromUtf8(c.listed) + QStringLiteral("\nPrezentacja nie zostanie wykonana."),
                boxes[0].text);
    }
  }
}

TEST_F(DocViewReferences, AbsolutePathsAndUrisNeverReachTheOpener)
{
  // This file exists, made in SetUp, so a refusal can't be put down to a missing target.
  const std::string outside = file("secret.txt");
  int step = 0;
  for (const std::string& uri : {outside, "file://" + outside, std::string("http://127.0.0.1:9/x.txt")}) {
    SCOPED_TRACE(uri);
    const std::string name = "sig/abs" + std::to_string(++step) + ".xml";
    suitetest::writeFile(file(name), xmlSignatureOver(uri));
    open(name);
    ASSERT_FALSE(HasFatalFailure());
    const std::size_t before = opener.calls().size();
    // Either outcome passes: a disabled button, or an enabled one whose click ends without a call.
    // The boxes shown are not compared.
    if (dialog->findChild<QPushButton*>(QStringLiteral("buttonPresentDocument"))->isEnabled())
      (void)present();
    EXPECT_EQ(before, opener.calls().size()) << label("labelDocumentName")->text().toStdString();
  }
  EXPECT_TRUE(opener.calls().empty());
}

// A signature file whose name is markup: both labels show it as text.
TEST_F(DocViewReferences, NamesAreShownAsPlainText)
{
  // The single quotes keep the shell from reading <, >, & and ; in the name. The signature is
  // detached, so the document stays a file of its own beside it.
  must("printf 'dokument\\n' > '<b>x&amp;y' && openssl cms -sign -cades -binary -md sha256 -in '<b>x&amp;y' -signer " +
       pki.dir.file("leaf.pem") + " -inkey " + pki.dir.file("leaf.key") + " -outform DER -out '<b>x&amp;y.sig'");
  ASSERT_FALSE(HasFatalFailure());
  open("<b>x&amp;y.sig");
  ASSERT_FALSE(HasFatalFailure());
  shots.shoot(dialog.get(), QStringLiteral("analysed"));
  // The format is checked as well as the text, because text() returns the string as set, even
  // where the label would render it as markup.
  EXPECT_EQ(Qt::PlainText, label("labelFileName")->textFormat());
  EXPECT_EQ(Qt::PlainText, label("labelDocumentName")->textFormat());
  EXPECT_EQ(qfile("<b>x&amp;y.sig"), label("labelFileName")->text());
  EXPECT_EQ(QStringLiteral("<b>x&amp;y\n"), label("labelDocumentName")->text());
  const auto boxes = present();
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(1u, opener.calls().size());
  EXPECT_EQ(QStringList{qfile("<b>x&amp;y")}, opener.calls().back());
}

}  // namespace
