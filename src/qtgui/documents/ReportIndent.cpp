#include "documents/ReportIndent.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <functional>

const char kReportRootName[] = "RaportPrzetwarzaniaWiadomosci";

namespace {
// The reader keeps its open elements on a heap stack, but every level
// indents each line below it, so deep nesting grows the output with the
// square of the depth. Reports nest a dozen levels at most.
constexpr int kMaxDepth = 256;
// Indentation and line breaks add a few characters a token; more than this
// means the input was built to inflate, and it is shown as it came.
int outputLimit(int inputSize) { return inputSize > (1 << 24) ? inputSize : inputSize * 16 + (1 << 16); }

// Writes the tokens of `report` to `writer`, indented; `beforeRootEnd` runs
// just before the root element is closed, and `rooted` tells whether there
// was one. False when the report is not well-formed XML, declares entities,
// names an unresolved one, nests too deep or grows beyond the limit: what was
// written is then of no use.
bool rewrite(const QString& report, QXmlStreamWriter& writer, const QString& out,
             const std::function<void()>& beforeRootEnd, bool& rooted)
{
  QXmlStreamReader reader(report);
  const int limit = outputLimit(report.size());
  int depth = 0;
  rooted = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    switch (token) {
      case QXmlStreamReader::Invalid:
      case QXmlStreamReader::NoToken: continue;
      case QXmlStreamReader::DTD:
        // Entities declared in the document could expand a few bytes into
        // megabytes; a report never declares any.
        if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
          return false;
        break;
      case QXmlStreamReader::EntityReference:
        // An entity the reader did not resolve (an external one): never
        // fetched, and the report stays as it came.
        return false;
      case QXmlStreamReader::StartElement:
        if (++depth > kMaxDepth)
          return false;
        rooted = true;
        break;
      case QXmlStreamReader::EndElement:
        if (--depth == 0 && beforeRootEnd)
          beforeRootEnd();
        break;
      case QXmlStreamReader::Characters:
        if (reader.isWhitespace() && !reader.isCDATA())
          continue;
        break;
      default: break;
    }
    writer.writeCurrentToken(reader);
    if (out.size() > limit)
      return false;
  }
  return !reader.hasError();
}

// The writer passes every character on as it is; those XML does not allow
// (control characters, lone surrogates, U+FFFE and U+FFFF; a file name may
// hold them) would leave the document unreadable, so they become U+FFFD.
QString xmlCharacters(const QString& text)
{
  QString out = text;
  for (int i = 0; i < out.size(); ++i) {
    const ushort c = out.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
      ++i;
      continue;
    }
    const bool allowed = (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && !QChar::isSurrogate(c) && c < 0xFFFE;
    if (!allowed)
      out[i] = QChar(QChar::ReplacementCharacter);
  }
  return out;
}

void writeEntry(QXmlStreamWriter& writer, const ReportEntry& entry)
{
  const char kind = entry.kind == 'E' || entry.kind == 'W' ? entry.kind : 'I';
  writer.writeTextElement(QString(QLatin1Char(kind)), xmlCharacters(entry.text));
}

}  // namespace

QString reindentReport(const QString& report)
{
  QString out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  bool rooted = false;
  return rewrite(report, writer, out, nullptr, rooted) ? out : report;
}

QString reportWithEntries(const QString& report, const QVector<ReportEntry>& entries, const QString& section)
{
  const auto writeEntries = [&](QXmlStreamWriter& writer) {
    if (entries.isEmpty())
      return;
    if (!section.isEmpty())
      writer.writeStartElement(section);
    for (const ReportEntry& entry : entries)
      writeEntry(writer, entry);
    if (!section.isEmpty())
      writer.writeEndElement();
  };
  {
    QString out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    bool rooted = false;
    if (rewrite(report, writer, out, [&] { writeEntries(writer); }, rooted) && rooted)
      return out;
  }
  // A writer of its own: the one above may have stopped inside elements.
  QString out;
  QXmlStreamWriter writer(&out);
  writer.setAutoFormatting(true);
  writer.writeStartDocument();
  writer.writeStartElement(QString::fromLatin1(kReportRootName));
  if (!report.trimmed().isEmpty())
    writeEntry(writer, {'I', report.trimmed()});
  writeEntries(writer);
  writer.writeEndElement();
  writer.writeEndDocument();
  return out;
}
