#include "documents/ReportIndent.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
// The reader keeps its open elements on a heap stack, but every level
// indents each line below it, so deep nesting grows the output with the
// square of the depth. Reports nest a dozen levels at most.
constexpr int kMaxDepth = 256;
// Indentation and line breaks add a few characters a token; more than this
// means the input was built to inflate, and it is shown as it came.
int outputLimit(int inputSize) { return inputSize > (1 << 24) ? inputSize : inputSize * 16 + (1 << 16); }
}  // namespace

QString reindentReport(const QString& report)
{
  QXmlStreamReader reader(report);
  QString out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  const int limit = outputLimit(report.size());
  int depth = 0;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    switch (token) {
      case QXmlStreamReader::Invalid:
      case QXmlStreamReader::NoToken: continue;
      case QXmlStreamReader::DTD:
        // Entities declared in the document could expand a few bytes into
        // megabytes; a report never declares any.
        if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
          return report;
        break;
      case QXmlStreamReader::EntityReference:
        // An entity the reader did not resolve (an external one): never
        // fetched, and the report stays as it came.
        return report;
      case QXmlStreamReader::StartElement:
        if (++depth > kMaxDepth)
          return report;
        break;
      case QXmlStreamReader::EndElement: --depth; break;
      case QXmlStreamReader::Characters:
        if (reader.isWhitespace() && !reader.isCDATA())
          continue;
        break;
      default: break;
    }
    writer.writeCurrentToken(reader);
    if (out.size() > limit)
      return report;
  }
  return reader.hasError() ? report : out;
}
