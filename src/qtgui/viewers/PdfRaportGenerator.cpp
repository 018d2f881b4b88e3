#include "viewers/PdfRaportGenerator.h"

#include <QTreeWidgetItem>

QString packIntoHtmlTag(const QString& tag, const QString& content, const QString& attributes)
{
  return QStringLiteral("<") + tag + (attributes.isEmpty() ? QString() : QStringLiteral(" ") + attributes) +
         QStringLiteral(">") + content + QStringLiteral("</") + tag + QStringLiteral(">");
}

PdfRaportGenerator::PdfRaportGenerator(DocumentType type) : documentType(type) {}

PdfRaportGenerator::~PdfRaportGenerator() = default;

QString PdfRaportGenerator::createPdfBody(const QTreeWidgetItem*) { return QString(); }

void PdfRaportGenerator::generatePdf(const QString&, bool) {}

QString PdfRaportGenerator::documentHtml() const { return QString(); }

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
