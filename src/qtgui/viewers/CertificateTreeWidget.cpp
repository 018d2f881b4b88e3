#include "viewers/CertificateTreeWidget.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <string>

#include "libut/File.h"
#include "signcert.h"
#include "src/misc/algnames.h"
#include "viewers/DnQTreeItem.h"

namespace {

// The time's fields as stored (no zone conversion, seconds without their
// fraction); empty when they form no valid date and time.
QString validityText(const X509time& t)
{
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!t.copyTime(&year, &month, &day, &hour, &minute, &second, false))
    return QString();
  const QDateTime at(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
  if (!at.isValid())
    return QString();
  return at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss '(UTC)'"));
}

// The content octets in upper-case hexadecimal, the DER sign octet of a
// longer number dropped, "00" for no octets. A number of more than 23 octets
// (46 digits) gives no digits.
QString serialText(const ASNinteger& serial)
{
  const unsigned char* p = reinterpret_cast<const unsigned char*>(serial.getMemory());
  long n = p != nullptr ? serial.getContentsLength() : 0;
  if (n <= 0)
    return QStringLiteral("00");
  if (n > 1 && p[0] == 0) {
    ++p;
    --n;
  }
  if (n > 23)
    return QString();
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(p), static_cast<int>(n)).toHex().toUpper());
}

QString keyDescription(const TBSCertificate& body)
{
  const AlgorithmIdentifier& algorithm = body.subjectPublicKeyInfo.algorithm;
  std::string name;
  QString text = buildPublicKeyAlgoDescription(name, algorithm, false) != 0
                     ? QString::fromLocal8Bit(name.c_str())
                     : CertificateTreeWidget::tr("<nieznany algorytm klucza>");
  const int bits = body.keyBits();
  QString size;
  if (bits > 0) {
    const QString one = CertificateTreeWidget::tr("bit");
    const QString few = CertificateTreeWidget::tr("bity");
    const QString many = CertificateTreeWidget::tr("bitów");
    const QByteArray o = one.toUtf8(), f = few.toUtf8(), m = many.toUtf8();
    size = QString::number(bits) + QLatin1Char(' ') +
           QString::fromUtf8(getDeclinationString(static_cast<unsigned int>(bits), o.constData(), f.constData(),
                                                  m.constData()));
  }
  QString curve;
  if (body.getKeyAlgo() == SubPubKeyInfo::KEY_ALGO_EC) {
    if (const char* c = getEcDomainParametersName(algorithm))
      curve = QStringLiteral("krzywa standardowa: ") + QString::fromLocal8Bit(c);
  }
  if (!size.isEmpty() && !curve.isEmpty())
    text += QStringLiteral(" (") + size + QStringLiteral(", ") + curve + QLatin1Char(')');
  else if (!size.isEmpty() || !curve.isEmpty())
    text += QStringLiteral(" (") + size + curve + QLatin1Char(')');
  return text;
}

}  // namespace

CertificateTreeWidget::CertificateTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

CertificateTreeWidget::~CertificateTreeWidget() = default;

void CertificateTreeWidget::buildCertificateInfoMessage(SignedCertificate* cert, QString& text)
{
  if (cert == nullptr)
    return;
  TBSCertificate& body = cert->tbsCertificate;
  const QChar tab = QLatin1Char('\t');
  const QChar lf = QLatin1Char('\n');
  text += tr("Wystawca:") + lf;
  DnQTreeItem::buildDnInfoMessage(&body.issuer, text);
  text += tr("Podmiot:") + lf;
  DnQTreeItem::buildDnInfoMessage(&body.subject, text);
  text += tr("Ważność:") + lf;
  text += tab + tr("ważny od : ") + validityText(body.validity.notBefore) + lf;
  text += tab + tr("ważny do : ") + validityText(body.validity.notAfter) + lf;
  text += tr("Klucz publiczny:") + lf;
  text += tab + keyDescription(body) + lf;
  text += tr("Wersja certyfikatu:") + lf;
  // The version field counts from 0 (absent for a version-1 certificate).
  text += tab + QString::number(body.getVersion() + 1) + lf;
  text += tr("Numer seryjny:") + lf;
  text += tab + serialText(body.serialNumber) + QStringLiteral(" (HEX)") + lf;
}
