// The reports of a verification run, end to end: a good signature, one whose
// content was changed after signing and a file that is no signature, verified
// by the wizard, and a good one verified with a CRL older than it. For each,
// the report dialog's text and the file Save writes are one well-formed XML
// document (xmllint) and the same bytes; every signature status in it has
// its reason, and only a truly incomplete verification claims to be one; the
// bad file's report names the cause its result line names; the PDF report of
// the bad file (pdftotext) names the file and that cause.
#include <QDialogButtonBox>
#include <QLabel>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QXmlStreamReader>

#include <map>
#include <string>
#include <vector>

#include "countersign_wizard_fixture.h"
#include "documents/fake_opener.h"
#include "documents/RaportDialog.h"
#include "documents/VerifyResultWizardPage.h"
#include "engine/ResultTree.h"
#include "mainwindow/MVGuiUtils.h"
#include "viewers/PdfRaportGenerator.h"

namespace {

using Tree = QtGuiSelectedFilesTreeWidget;

QByteArray fileBytes(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The summary's entries (the children of "Podsumowanie"), "K text" each.
QStringList summaryOf(const QString& xml)
{
  QStringList entries;
  QXmlStreamReader reader(xml);
  bool inside = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement && inside)
      entries << reader.name().toString() + QStringLiteral(" ") + reader.readElementText();
    else if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("Podsumowanie"))
      inside = true;
    else if (token == QXmlStreamReader::EndElement && reader.name() == QLatin1String("Podsumowanie"))
      inside = false;
  }
  return entries;
}

// A status line of the core's report: a signature's or a time stamp's.
bool isStatus(const QString& text)
{
  static const QRegularExpression status(QString::fromUtf8(
      "^((Podpis|Znacznik czasu) (poprawnie|negatywnie|niekompletnie) zweryfikowany|"
      "Brak możliwości przystąpienia do weryfikacji (podpisu|znacznika czasu))$"));
  return status.match(text).hasMatch();
}

// Every status line of the report, at any depth, as "status | reason": the
// reason is what the element right after it gives behind "Powód:" (empty
// when that element is no reason). `top` gets those that are children of
// the root, the file's own signatures.
QStringList statusesOf(const QString& xml, QStringList* top = nullptr)
{
  struct Line {
    int depth;
    QString text;
  };
  std::vector<Line> lines;
  QXmlStreamReader reader(xml);
  int depth = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      if (reader.name().size() == 1) {
        lines.push_back({depth, reader.readElementText(QXmlStreamReader::IncludeChildElements)});
        --depth;
      }
    } else if (token == QXmlStreamReader::EndElement) {
      --depth;
    }
  }
  QStringList statuses;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!isStatus(lines[i].text))
      continue;
    QString reason;
    if (i + 1 < lines.size() && lines[i + 1].text.startsWith(QString::fromUtf8("Powód:")))
      reason = lines[i + 1].text.mid(6).trimmed();
    const QString line = lines[i].text + QStringLiteral(" | ") + reason;
    statuses << line;
    if (top != nullptr && lines[i].depth == 2)
      *top << line;
  }
  return statuses;
}

// pdftotext's text with its line breaks and runs of blanks made one blank,
// and the ligatures the font joins given back as letters.
QString flatText(const std::string& text)
{
  QString t = QString::fromStdString(text);
  t.replace(QChar(0xfb01), QStringLiteral("fi")).replace(QChar(0xfb02), QStringLiteral("fl"));
  return t.simplified();
}

class VerifyReportE2E : public cswizardtest::WizardE2E {
protected:
  void SetUp() override
  {
    WizardE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("xmllint", "libxml2-utils");
    SUITE_NEED_PROGRAM("pdftotext", "poppler-utils");
  }

  // An openssl signature whose signed content is changed after signing: one
  // letter of "doc.txt" inside the DER.
  void tampered(const std::string& name)
  {
    opensslSign(name, false);
    ASSERT_FALSE(HasFatalFailure());
    std::string der = bytes(name);
    const std::string content = bytes("doc.txt");
    ASSERT_FALSE(content.empty());
    const std::size_t at = der.find(content);
    ASSERT_NE(std::string::npos, at) << "the content inside the signature";
    der[at] = der[at] == 'X' ? 'Y' : 'X';
    suitetest::writeFile(file(name), der);
  }

  struct Shown {
    QString text;   // the dialog's text
    QByteArray saved;  // the file Save wrote
    QStringList boxes;
  };

  // The report action on the row, its text, and Save into `target`.
  Shown showAndSave(Tree* tree, QTreeWidgetItem* row, const QString& target, guitest::StepShots& shots)
  {
    Shown shown;
    tree->clearSelection();
    row->setSelected(true);
    tree->setCurrentItem(row);
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* dialog = qobject_cast<RaportDialog*>(w)) {
        auto* edit = dialog->findChild<QTextEdit*>(QStringLiteral("textEdit"));
        shown.text = edit != nullptr ? edit->toPlainText() : QStringLiteral("no textEdit");
        shots.shoot(dialog, QStringLiteral("report"));
        QPushButton* save =
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save);
        // Pressed once the answerer's turn is over: the file dialog and the
        // boxes come as their own turns.
        QTimer::singleShot(0, save, &QPushButton::click);
        return;
      }
      if (auto* fd = qobject_cast<QFileDialog*>(w)) {
        fd->selectFile(target);
        static_cast<QDialog*>(fd)->accept();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shown.boxes << box->text();
        box->accept();
        return;
      }
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
    });
    tree->onShowRaportAction();
    shown.saved = fileBytes(target);
    return shown;
  }

  struct Case {
    const char* name;
    QStringList signatures;  // the file's own status lines, "status | reason"
    const char* verdict;     // the summary's status entry, "K text"; null: the file's cause
  };

  // The report window of the row of `c.name`, saved; its PDF report when the
  // file was not verified.
  void checkReport(Tree* tree, const Case& c, guitest::StepShots& shots)
  {
    SCOPED_TRACE(c.name);
    QTreeWidgetItem* row = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0) == qfile(c.name))
        row = tree->topLevelItem(i);
    ASSERT_NE(nullptr, row);
    const std::string name = c.name;
    const QString target = qfile(name + ".report.xml");
    const Shown shown = showAndSave(tree, row, target, shots);
    const std::string text = shown.text.toStdString();

    // One document, shown and saved alike.
    suitetest::writeFile(file(name + ".shown.xml"), shown.text.toUtf8().toStdString());
    EXPECT_EQ("", xmllint(file(name + ".shown.xml"))) << text;
    EXPECT_EQ("", xmllint(target.toStdString()));
    EXPECT_EQ(shown.text.toUtf8(), shown.saved);
    EXPECT_EQ(QStringList{QString::fromUtf8("Raport został poprawnie zapisany do pliku:\n") + target}, shown.boxes);
    EXPECT_EQ(1, shown.text.count(QStringLiteral("<?xml"))) << text;

    // Every status has its reason, none that of a good signature.
    QStringList own;
    for (const QString& status : statusesOf(shown.text, &own)) {
      const QString reason = status.section(QStringLiteral(" | "), 1);
      if (status.contains(QStringLiteral("poprawnie zweryfikowany")))
        EXPECT_TRUE(reason.isEmpty()) << status.toStdString();
      else
        EXPECT_FALSE(reason.isEmpty()) << status.toStdString() << "\n" << text;
    }
    EXPECT_EQ(c.signatures, own) << text;
    if (c.signatures == QStringList{QString::fromUtf8("Podpis poprawnie zweryfikowany | ")})
      EXPECT_FALSE(shown.text.contains(QStringLiteral("niekompletnie"))) << text;

    // The summary: the file, then its verdict or the cause its line names.
    const QStringList summary = summaryOf(shown.text);
    ASSERT_GE(summary.size(), 2) << text;
    EXPECT_EQ(QStringLiteral("I Plik z podpisem : ") + qfile(c.name), summary.at(0));
    const QString cause = Tree::failureCause(row);
    if (c.verdict != nullptr) {
      EXPECT_EQ(QString::fromUtf8(c.verdict), summary.at(1));
      EXPECT_TRUE(cause.isEmpty()) << cause.toStdString();
      return;
    }
    EXPECT_FALSE(cause.isEmpty());
    EXPECT_EQ(QStringLiteral("E ") + cause, summary.at(1)) << text;
    ASSERT_GE(row->childCount(), 1);
    EXPECT_EQ(QString::fromUtf8("Nie można zweryfikować pliku ") + qfile(c.name) + QStringLiteral(": ") +
                  MrvGuiCtx::afterColon(cause),
              row->child(0)->text(0));
    // The old texts that stood for the cause, as this (Polish) run would
    // have shown them: the input file's read error and the PDF report's
    // analysis failure.
    const char* const oldTexts[] = {"Błąd odczytu pliku wejściowego", "Błąd podczas analizy pliku z podpisem"};
    for (const char* old : oldTexts)
      EXPECT_FALSE(shown.text.contains(QString::fromUtf8(old))) << text;

    // The PDF report as the "Create PDF report" action makes it: its Save
    // dialog answered with the test's name, the written file opened by the
    // desktop's opener (the test's stand-in).
    const QString pdf = qfile(name + ".pdf");
    openertest::FakeOpener opener;
    QStringList pdfBoxes;
    {
      tree->clearSelection();
      row->setSelected(true);
      tree->setCurrentItem(row);
      guitest::ModalAnswerer answerer([&](QWidget* w) {
        if (auto* fd = qobject_cast<QFileDialog*>(w)) {
          fd->selectFile(pdf);
          static_cast<QDialog*>(fd)->accept();
          return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          pdfBoxes << box->text();
          box->accept();
          return;
        }
        // The wait box of the writing closes by itself.
      });
      tree->onCreatePdfRaportAction(PdfRaportGenerator::Verification);
      ASSERT_TRUE(guitest::spinUntil([&] { return !opener.calls().empty(); }, 20000)) << "the report was not opened";
    }
    EXPECT_TRUE(pdfBoxes.isEmpty()) << pdfBoxes.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(std::vector<QStringList>{QStringList{pdf}}, opener.calls());
    std::string pdfText;
    ASSERT_TRUE(sh("pdftotext '" + pdf.toStdString() + "' -", &pdfText)) << pdfText;
    const QString flat = flatText(pdfText);
    EXPECT_TRUE(flat.contains(QString::fromUtf8("Raport z weryfikacji podpisu elektronicznego"))) << pdfText;
    EXPECT_TRUE(flat.contains(QStringLiteral("Plik: ") + qfile(c.name))) << pdfText;
    EXPECT_TRUE(flat.contains(MrvGuiCtx::afterColon(cause).simplified())) << pdfText;
    EXPECT_TRUE(flat.contains(QString::fromUtf8("KONIEC RAPORTU"))) << pdfText;
    for (const char* old : oldTexts)
      EXPECT_FALSE(flat.contains(QString::fromUtf8(old))) << pdfText;
  }

  // xmllint's verdict on `path`: empty when well-formed.
  std::string xmllint(const std::string& path)
  {
    std::string log;
    if (sh("xmllint --noout '" + path + "' 2>&1", &log))
      return "";
    return log.empty() ? "xmllint failed" : log;
  }
};

}  // namespace

// A good signature, one changed after signing and a file that is no
// signature: each report is one XML document, shown and saved alike; each
// status has its reason; the bad file's report and its PDF report name the
// cause its result line names.
TEST_F(VerifyReportE2E, EachFilesReportIsOneDocumentWithItsStatusReasonAndCause)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("valid.sig"));
  ASSERT_NO_FATAL_FAILURE(tampered("changed.sig"));
  suitetest::writeFile(file("junk.sig"), "nothing signed\n");
  ASSERT_NO_FATAL_FAILURE(openVerify({"valid.sig", "changed.sig", "junk.sig"}));
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  Tree* tree = vwiz()->verifyPage()->filesTree();
  ASSERT_EQ(3, tree->topLevelItemCount());
  MVGuiUtils::setUserLastPath(QString::fromStdString(work.path()));
  const Case cases[] = {
      {"valid.sig", {QString::fromUtf8("Podpis poprawnie zweryfikowany | ")},
       "I Wszystkie podpisy zostały zweryfikowane poprawnie."},
      {"changed.sig",
       {QString::fromUtf8("Podpis negatywnie zweryfikowany | Niezgodność podpisu ze skrótem wiadomości")},
       "E Co najmniej jeden z podpisów został zweryfikowany negatywnie."},
      {"junk.sig", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    checkReport(tree, c, shots);
  }
}

// A good signature whose only CRL was issued before it was made: its
// revocation is truly not settled, so it is incomplete, and the reason says
// what was not verified.
TEST_F(VerifyReportE2E, AnIncompleteVerificationSaysWhatWasNotVerified)
{
  guitest::StepShots shots;
  ASSERT_NO_FATAL_FAILURE(timestamped("older-crl.sig"));
  ASSERT_NO_FATAL_FAILURE(openVerify({"older-crl.sig"}));
  // The PKI's first CRL only, older than the signature.
  RevocationManager& revocation = engine->ctx->revManager;
  revocation.clean();
  auto* crl = new SignedCertRevList();
  *crl = *pki.crl();
  if (revocation.insertNonVer(crl) == 0)
    delete crl;
  int pins = 0;
  ASSERT_NO_FATAL_FAILURE(verifyAll(shots, pins));
  Tree* tree = vwiz()->verifyPage()->filesTree();
  ASSERT_EQ(1, tree->topLevelItemCount());
  MVGuiUtils::setUserLastPath(QString::fromStdString(work.path()));
  checkReport(tree,
              {"older-crl.sig",
               {QString::fromUtf8("Podpis niekompletnie zweryfikowany | Lista CRL lub odpowiedź OCSP jest wcześniejsza "
                                  "niż data utworzenia podpisu")},
               "W Co najmniej jeden z podpisów został zweryfikowany niekompletnie."},
              shots);
}
