#include "viewers/PdfRaportGenerator.h"

#include <QDesktopServices>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTreeWidgetItem>
#include <QUrl>

#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "mainwindow/MorvelanMessageBox.h"

QString packIntoHtmlTag(const QString& tag, const QString& content, const QString& attributes)
{
  return QStringLiteral("<") + tag + (attributes.isEmpty() ? QString() : QStringLiteral(" ") + attributes) +
         QStringLiteral(">") + content + QStringLiteral("</") + tag + QStringLiteral(">");
}

PdfRaportGenerator::PdfRaportGenerator(DocumentType type) : documentType(type) {}

PdfRaportGenerator::~PdfRaportGenerator() = default;

namespace {
// Indentation levels have classes for 1 to 10; deeper rows stay at 10. A
// line is a block (div): rich text indents blocks only.
constexpr int kMaxIndentLevel = 10;

// The line of one result row: the HTML its writer gave it, else its text,
// escaped, since row texts come from files and certificates.
QString rowLine(const QTreeWidgetItem* row)
{
  const QVariant html = row->data(0, QtGuiSelectedFilesTreeWidget::HtmlLineRole);
  if (html.isValid() && !html.toString().isEmpty())
    return html.toString();
  return row->text(0).toHtmlEscaped();
}

void appendSubtree(const QTreeWidgetItem* row, int depth, QString& body)
{
  for (int i = 0; i < row->childCount(); ++i) {
    const QTreeWidgetItem* child = row->child(i);
    body += packIntoHtmlTag(QStringLiteral("div"), rowLine(child),
                            QStringLiteral("class=\"indentedText%1\"").arg(qMin(depth, kMaxIndentLevel))) +
            QStringLiteral("\n");
    appendSubtree(child, depth + 1, body);
  }
}
}  // namespace

QString PdfRaportGenerator::createPdfBody(const QTreeWidgetItem* row)
{
  if (documentType != Verification && documentType != Protection)
    return QString();
  QString text;
  if (row != nullptr) {
    text = rowLine(row) + QStringLiteral("\n");
    appendSubtree(row, 1, text);
  }
  body = text;
  return body;
}

QString PdfRaportGenerator::documentHtml() const
{
  QString content = body;
  while (content.endsWith(QLatin1Char('\n')))
    content.chop(1);
  content.replace(QLatin1Char('\n'), QStringLiteral("<br>"));

  QString page = QStringLiteral("<img src=\":/images/images/dalvon_logo.png\">");
  page += packIntoHtmlTag(QStringLiteral("h1"), title, QStringLiteral("align=center")) + QStringLiteral("<br>") +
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
  {
    QTextDocument document;
    document.setHtml(documentHtml());
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(fileName);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), printer.pageLayout().units());
    printer.setResolution(600);
    document.print(&printer);
  }
  if (!open)
    return;
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(fileName))) {
    MorvelanMessageBox box(QMessageBox::Warning, QString(),
                           tr("Nie udało się otworzyć pliku PDF w zewnętrznym programie."), QMessageBox::Ok);
    box.exec();
  }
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
