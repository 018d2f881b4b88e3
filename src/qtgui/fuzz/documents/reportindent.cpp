// The re-indenting of processing reports: whatever the text, it ends, and
// what it gives back is either the text itself or well-formed XML with the
// same elements, attributes and non-blank text in the same order. The report
// with the dialog's summary is always well-formed XML, the summary's text in
// it as it was given.
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>

#include "documents/ReportIndent.h"
#include "tools/fuzz/roundtrip.h"

namespace {
// The document's elements, attributes and non-blank text, one entry each;
// false when it is not well-formed.
bool outline(const QString& text, QStringList& items)
{
  QXmlStreamReader reader(text);
  while (!reader.atEnd()) {
    switch (reader.readNext()) {
      case QXmlStreamReader::StartElement: {
        items << QStringLiteral("<") + reader.qualifiedName().toString();
        for (const QXmlStreamAttribute& a : reader.attributes())
          items << QStringLiteral("@") + a.qualifiedName().toString() + QStringLiteral("=") + a.value().toString();
        break;
      }
      case QXmlStreamReader::EndElement: items << QStringLiteral(">"); break;
      case QXmlStreamReader::Characters:
        // The reader may split one text at references; pieces join.
        if (reader.isWhitespace())
          break;
        if (!items.isEmpty() && items.back().startsWith(QLatin1Char('#')))
          items.back() += reader.text().toString();
        else
          items << QStringLiteral("#") + reader.text().toString();
        break;
      default: break;
    }
  }
  return !reader.hasError();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 65536)
    return 0;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
  // The input's second half as a summary line, any characters in it: the
  // summary stands last in the root, its text whole where it holds only
  // characters XML allows (the reader gives a carriage return as a new line).
  const QString line = text.mid(text.size() / 2);
  QStringList summed;
  FUZZ_CHECK(outline(reportWithEntries(text, {{'E', line}}, QStringLiteral("Podsumowanie")), summed));
  const int at = summed.lastIndexOf(QStringLiteral("<Podsumowanie"));
  FUZZ_CHECK(at >= 1 && summed.size() > at + 1 && summed.at(at + 1) == QStringLiteral("<E"));
  bool plain = !line.trimmed().isEmpty();
  for (const QChar c : line)
    plain = plain && (c.unicode() >= 0x20 || c == QLatin1Char('\t') || c == QLatin1Char('\n')) && !c.isSurrogate() &&
            c.unicode() < 0xFFFE;
  if (plain)
    FUZZ_CHECK(summed.mid(at) == (QStringList{QStringLiteral("<Podsumowanie"), QStringLiteral("<E"),
                                              QStringLiteral("#") + line, QStringLiteral(">"), QStringLiteral(">"),
                                              QStringLiteral(">")}));

  const QString out = reindentReport(text);
  if (out == text)
    return 0;
  QStringList before, after;
  FUZZ_CHECK(outline(text, before));
  FUZZ_CHECK(outline(out, after));
  FUZZ_CHECK(before == after);
  return 0;
}
