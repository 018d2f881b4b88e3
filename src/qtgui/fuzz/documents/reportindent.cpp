// The re-indenting of processing reports: whatever the text, it ends, and
// what it gives back is either the text itself or well-formed XML with the
// same elements, attributes and non-blank text in the same order.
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
  const QString out = reindentReport(text);
  if (out == text)
    return 0;
  QStringList before, after;
  FUZZ_CHECK(outline(text, before));
  FUZZ_CHECK(outline(out, after));
  FUZZ_CHECK(before == after);
  return 0;
}
