#include "viewers/PdfRaportGenerator.h"

#include <QFile>
#include <QFileInfo>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <utility>
#include <vector>

#include "actions/MVWorkerAction.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/SystemViewer.h"

QString packIntoHtmlTag(const QString& tag, const QString& content, const QString& attributes)
{
  return QStringLiteral("<") + tag + (attributes.isEmpty() ? QString() : QStringLiteral(" ") + attributes) +
         QStringLiteral(">") + content + QStringLiteral("</") + tag + QStringLiteral(">");
}

PdfRaportGenerator::PdfRaportGenerator(DocumentType type) : documentType(type) {}

PdfRaportGenerator::~PdfRaportGenerator() = default;

PdfRaportGenerator::StepHook PdfRaportGenerator::stepHook_;

namespace {

constexpr int kMaxIndentLevel = 10;
const char kLogo[] = ":/images/images/dalvon_logo.png";

// The report's layout document: the logo is its only resource. Anything else
// a text could name (a local file, another resource, a style sheet) loads as
// nothing.
class ReportDocument : public QTextDocument {
protected:
  QVariant loadResource(int type, const QUrl& name) override
  {
    if (type == QTextDocument::ImageResource && name.toString() == QLatin1String(kLogo))
      return QTextDocument::loadResource(type, name);
    return QVariant();
  }
};

// Removes every picture but the logo. The rich-text layout loads a picture
// that no resource gives straight from the file it names, so a foreign
// picture must not reach the layout at all.
void dropForeignImages(QTextDocument& document)
{
  std::vector<std::pair<int, int>> ranges;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (fragment.isValid() && fragment.charFormat().isImageFormat() &&
          fragment.charFormat().toImageFormat().name() != QLatin1String(kLogo))
        ranges.emplace_back(fragment.position(), fragment.length());
    }
  for (auto range = ranges.rbegin(); range != ranges.rend(); ++range) {
    QTextCursor cursor(&document);
    cursor.setPosition(range->first);
    cursor.setPosition(range->first + range->second, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}

}  // namespace

QString PdfRaportGenerator::createPdfBody(const QTreeWidgetItem* item)
{
  switch (documentType) {
    case Verification:
      return createPdfBodyForVerification(item);
    case Protection:
      return createPdfBodyForProtection(item);
  }
  return QString();
}

QString PdfRaportGenerator::documentHtml() const
{
  QString content = body;
  while (content.endsWith(QLatin1Char('\n')))
    content.chop(1);
  content.replace(QLatin1Char('\n'), QStringLiteral("<br>"));

  QString page = QStringLiteral("<img src=\"") + QLatin1String(kLogo) + QStringLiteral("\">");
  page += packIntoHtmlTag(QStringLiteral("h1"), title.toHtmlEscaped(), QStringLiteral("align=center")) +
          QStringLiteral("<br>") +
          packIntoHtmlTag(QStringLiteral("p"), content);
  // A dashed section title as the last line of a paragraph heads nothing.
  static const QRegularExpression trailingTitle(
      QString::fromUtf8("(<br>)*-+ [A-Za-zżźćńółęąśŻŹĆĄŚĘŁÓŃ ]+ -+((<br>)*)</p>"));
  page.replace(trailingTitle, QStringLiteral("</p>\\2"));
  page += packIntoHtmlTag(QStringLiteral("p"),
                          QStringLiteral("<br>------------------------ ") + tr("KONIEC RAPORTU") +
                              QStringLiteral(" ------------------------"),
                          QStringLiteral("align=center"));
  page = packIntoHtmlTag(QStringLiteral("body"), page);

  QString rules;
  for (int n = kMaxIndentLevel; n >= 1; --n)
    rules += QStringLiteral(" .indentedText%1{ margin-left:%2em; } ").arg(n).arg(8 * n);
  return QStringLiteral("<style type = \"text/css\">body{font-family:Verdana; font-size:10pt; } "
                        ".success{ color: green; } .fail{ color: red; } .warning{ color: orange; } ") +
         rules + QStringLiteral("</style>") + page;
}

void PdfRaportGenerator::generatePdf(const QString& fileName, bool open)
{
  // Laying out and printing a long report takes seconds: it runs on a worker
  // behind the wait box, which repaints and offers cancel. The work holds
  // copies only; a cancelled one is abandoned and, when it ends, removes the
  // file it wrote.
  const QString html = documentHtml();
  const StepHook hook = stepHook_;
  const MVWaitResult ran = mvRunWithWait(
      nullptr,
      [fileName, html, hook](const std::atomic<bool>& cancelled) {
        // A file left from before would pass for the new report when printing
        // fails.
        if (QFileInfo(fileName).isFile())
          QFile::remove(fileName);
        // A file that cannot be made is told before the printer tries (and
        // only warns that its painter could not start).
        bool writable = false;
        {
          QFile probe(fileName);
          writable = probe.open(QIODevice::WriteOnly);
        }
        if (writable) {
          if (hook)
            hook(cancelled);
          ReportDocument document;
          document.setHtml(html);
          dropForeignImages(document);
          QPrinter printer(QPrinter::HighResolution);
          printer.setOutputFormat(QPrinter::PdfFormat);
          printer.setPageSize(QPageSize(QPageSize::A4));
          printer.setOutputFileName(fileName);
          printer.setPageMargins(QMarginsF(10, 10, 10, 10), printer.pageLayout().units());
          printer.setResolution(600);
          document.print(&printer);
        }
        if (cancelled.load())
          QFile::remove(fileName);
      });
  if (ran == MVWaitResult::Cancelled)
    return;
  const QFileInfo written(fileName);
  if (!written.isFile() || written.size() == 0) {
    MorvelanMessageBox box(QMessageBox::Warning, QString(),
                           QObject::tr("Wystapił błąd podczas zapisywania pliku:\n") + fileName, QMessageBox::Ok);
    box.exec();
    return;
  }
  if (!open)
    return;
  SystemViewer::open(fileName);
}

std::string PdfRaportGenerator::replaceAllSubstrings(const std::string& text, std::string from, std::string to,
                                                     std::string keep)
{
  if (from.empty())
    return text;
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t at = text.find(from, pos);
    if (at == std::string::npos) {
      out.append(text, pos, std::string::npos);
      return out;
    }
    if (!keep.empty() && text.compare(at, keep.size(), keep) == 0) {
      out.append(text, pos, at + keep.size() - pos);
      pos = at + keep.size();
    } else {
      out.append(text, pos, at - pos);
      out += to;
      pos = at + from.size();
    }
  }
}
