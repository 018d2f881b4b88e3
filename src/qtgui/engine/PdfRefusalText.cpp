#include "engine/PdfRefusalText.h"

#include <QObject>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

constexpr int kEncrypted = 180;
constexpr int kDamaged = 233;
constexpr int kCertified = 244;
constexpr int kUnsupported = 245;

// What follows this in the core's report entry is the reader's cause.
const char kRefusedMark[] = "Dokument odrzucony: ";

// A detail from the file's own bytes, fit for one result line: control
// characters shown as '?', at most 160 characters.
QString shown(QString detail)
{
  for (QChar& c : detail)
    if (c.category() == QChar::Other_Control)
      c = QLatin1Char('?');
  detail = detail.trimmed();
  if (detail.size() > 160)
    detail = detail.left(160) + QStringLiteral("...");
  return detail;
}

}  // namespace

QString pdfRefusalCause(const QString& report)
{
  const QString mark = QString::fromUtf8(kRefusedMark);
  QString cause, text;
  // Each entry's text ends at the next tag; the failed call's last refusal
  // counts.
  const auto take = [&] {
    const int at = text.indexOf(mark);
    if (at >= 0 && !text.mid(at + mark.size()).trimmed().isEmpty())
      cause = text.mid(at + mark.size());
    text.clear();
  };
  QXmlStreamReader reader(report);
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::Characters) {
      text += reader.text();
      continue;
    }
    take();
    if (token == QXmlStreamReader::Invalid)
      break;
  }
  take();
  return shown(cause);
}

QString pdfRefusalText(int code, const QString& detail)
{
  const QString cause = shown(detail);
  switch (code) {
    case kEncrypted:
      if (cause.isEmpty())
        return QString();
      if (cause.contains(QLatin1String("protected with a user password")))
        return QObject::tr("Plik PDF jest zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło. Zdejmij hasło "
                           "z pliku i podpisz go ponownie.");
      return QObject::tr("Plik PDF jest zaszyfrowany metodą, której program nie obsługuje: żadne hasło go tu nie "
                         "otworzy (\"%1\").")
          .arg(cause);
    case kDamaged: {
      if (cause.isEmpty())
        return QString();
      // The reader names the position as "at byte N", alone or in brackets
      // after what it found.
      static const QRegularExpression position(
          QStringLiteral("\\s*\\(?\\s*(?:the object listed\\s+)?at byte (\\d+)\\s*\\)?"));
      const QRegularExpressionMatch m = position.match(cause);
      if (!m.hasMatch())
        return QObject::tr("Plik PDF jest uszkodzony: \"%1\".").arg(cause);
      QString found = cause;
      found.remove(m.capturedStart(), m.capturedLength());
      found = found.trimmed();
      return QObject::tr("Plik PDF jest uszkodzony w bajcie %1: \"%2\".").arg(m.captured(1), found);
    }
    case kCertified:
      return QObject::tr("Dokument PDF jest certyfikowany bez prawa zmian: kolejny podpis unieważniłby "
                         "certyfikację. Plik nie został zmieniony.");
    case kUnsupported:
      if (cause.isEmpty())
        return QString();
      return QObject::tr("Plik PDF używa funkcji, której program nie obsługuje: \"%1\".").arg(cause);
    default:
      return QString();
  }
}
