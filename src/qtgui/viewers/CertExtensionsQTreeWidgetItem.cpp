#include "viewers/CertExtensionsQTreeWidgetItem.h"

#include <QStringList>

#include <cstdint>
#include <vector>

#include "asnoids.h"
#include "qcstmt.h"
#include "signcert.h"
#include "src/misc/urifmt.h"

namespace {

// Universal tags of the statement contents read here.
constexpr unsigned char kTagInteger = 0x02;
constexpr unsigned char kTagPrintableString = 0x13;

// The signed value of an INTEGER or ENUMERATED of at most 8 content octets.
bool toInt64(const ASNinteger& v, std::int64_t& out)
{
  const long n = v.getContentsLength();
  const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
  if (n <= 0 || p == nullptr)
    return false;
  long start = 0;
  // Redundant sign octets do not count towards the 8.
  while (n - start > 1 && ((p[start] == 0x00 && !(p[start + 1] & 0x80)) || (p[start] == 0xFF && (p[start + 1] & 0x80))))
    ++start;
  if (n - start > 8)
    return false;
  std::uint64_t u = (p[start] & 0x80) ? ~std::uint64_t(0) : 0;
  for (long i = start; i < n; ++i)
    u = (u << 8) | p[i];
  out = static_cast<std::int64_t>(u);
  return true;
}

QString latin1Of(const ASNany& any)
{
  return QString::fromLatin1(any.getMemory(), static_cast<int>(any.lenOfBody()));
}

QString qcTypeText(const QcStatement& s)
{
  ASNsequenceList<ASNobjectId> types(0x30);
  if (!s.statementInfoPresent || (types << s.statementInfo) != 1)
    return CertExtensionsQTreeWidgetItem::tr("Błąd odczytu rozszerzenia QcType");
  QStringList known;
  QStringList other;
  for (__ListPosition* p = types.GetHeadPosition(); p != nullptr;) {
    const ASNobjectId* t = types.GetNext(p);
    if (*t == OID_QC_STATEMENT_QC_TYPE_ELECTRONIC_SIGNATURE)
      known << CertExtensionsQTreeWidgetItem::tr("Podpis elektroniczny");
    else if (*t == OID_QC_STATEMENT_QC_TYPE_ELECTRONIC_SEALS)
      known << CertExtensionsQTreeWidgetItem::tr("Pieczęć elektroniczna");
    else if (*t == OID_QC_STATEMENT_QC_TYPE_WEB_SITE_AUTHENTICATION)
      known << CertExtensionsQTreeWidgetItem::tr("Uwierzytelnianie witryn");
    else {
      std::string dotted;
      if (t->convToString(dotted))
        other << QString::fromStdString(dotted);
    }
  }
  // Only types nobody knows: they are named by their identifiers, so that the
  // statement does not pass unseen.
  return (known.isEmpty() ? other : known).join(QStringLiteral(", "));
}

QString pdsText(const QcStatement& s)
{
  ASNsequenceList<PDSLocation> locations(0x30);
  if (!s.statementInfoPresent || (locations << s.statementInfo) != 1)
    return QString();
  QString text;
  for (__ListPosition* p = locations.GetHeadPosition(); p != nullptr;) {
    const PDSLocation* l = locations.GetNext(p);
    text += CertExtensionsQTreeWidgetItem::tr("Lokalizacja polityki kwalifikowanych usług zaufania. Język: %1, URL: %2\n")
                .arg(latin1Of(l->language), latin1Of(l->url));
  }
  return text.trimmed();
}

QString currencyText(const ASNany& currency)
{
  if (currency.tag == kTagPrintableString) {
    const QByteArray code(currency.getMemory(), static_cast<int>(currency.lenOfBody()));
    QString text = QString::fromLatin1(code);
    if (const char* name = getCurrencyName(code.constData()))
      text += QStringLiteral(" (%1)").arg(CertExtensionsQTreeWidgetItem::tr(name));
    return text;
  }
  ASNinteger number(0);
  std::int64_t n = 0;
  if (currency.tag != kTagInteger || (number << currency) != 1 || !toInt64(number, n) || n < INT32_MIN ||
      n > INT32_MAX)
    return CertExtensionsQTreeWidgetItem::tr("Waluta nieznana");
  const char* name = getCurrencyName(static_cast<int>(n));
  const char* code = getCurrencyTxtId(static_cast<int>(n));
  if (name == nullptr || code == nullptr)
    return CertExtensionsQTreeWidgetItem::tr("Nieznana waluta (kod waluty: %1)").arg(n);
  return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(code), CertExtensionsQTreeWidgetItem::tr(name));
}

QString limitValue(const QcStatement& s)
{
  if (!s.statementInfoPresent)
    return CertExtensionsQTreeWidgetItem::tr("brak informacji!");
  MonetaryValue value;
  std::int64_t exponent = 0;
  const QString unreadable = CertExtensionsQTreeWidgetItem::tr("błąd odczytu wartości!");
  if ((value << s.statementInfo) != 1 || !toInt64(value.exponent, exponent))
    return unreadable;
  char digits[257];
  std::vector<unsigned char> amount(reinterpret_cast<const unsigned char*>(value.amount.getMemory()),
                                    reinterpret_cast<const unsigned char*>(value.amount.getMemory()) +
                                        value.amount.getContentsLength());
  if (amount.empty() || (amount[0] & 0x80) ||
      hexToDec(amount.data(), static_cast<long>(amount.size()), digits, sizeof digits) != 0)
    return unreadable;
  QString text = QString::fromLatin1(digits);
  if (exponent >= 1 && exponent <= 24)
    text += QString(static_cast<int>(exponent), QLatin1Char('0'));
  else if (exponent != 0)
    text += QStringLiteral("×10^%1").arg(exponent);
  return text + QLatin1Char(' ') + currencyText(value.currency);
}

QString signatureRoleText(const QcStatement& s)
{
  const QString leadIn =
      CertExtensionsQTreeWidgetItem::tr("Wskazanie w czyim imieniu działa podmiot składając podpis: ");
  if (!s.statementInfoPresent)
    return leadIn + CertExtensionsQTreeWidgetItem::tr("brak informacji!");
  ASNenum role(0);
  std::int64_t v = 0;
  if ((role << s.statementInfo) != 1 || !toInt64(role, v))
    return leadIn + CertExtensionsQTreeWidgetItem::tr("błąd odczytu wartości!");
  switch (v) {
  case 1:
    return CertExtensionsQTreeWidgetItem::tr("Podmiot składając podpis działa w imieniu własnym");
  case 2:
    return CertExtensionsQTreeWidgetItem::tr(
        "Podmiot składając podpis działa jako przedstawiciel innej osoby fizycznej, osoby prawnej, albo jednostki "
        "organizacyjnej nie posiadającej osobowości prawnej");
  case 3:
    return CertExtensionsQTreeWidgetItem::tr(
        "Podmiot składając podpis działa w charakterze członka organu albo organu osoby prawnej, albo jednostki "
        "organizacyjnej nie posiadającej osobowości prawnej");
  case 4:
    return CertExtensionsQTreeWidgetItem::tr("Podmiot składając podpis działa jako organ władzy publicznej");
  default:
    return CertExtensionsQTreeWidgetItem::tr("Nierozpoznane wskazanie w czyim imieniu działa podmiot składając podpis");
  }
}

QString retentionText(const QcStatement& s)
{
  QString text = CertExtensionsQTreeWidgetItem::tr("Okres przechowywania: ");
  if (!s.statementInfoPresent)
    return text + CertExtensionsQTreeWidgetItem::tr("brak informacji!");
  ASNinteger years(0);
  std::int64_t n = 0;
  if ((years << s.statementInfo) != 1 || !toInt64(years, n))
    return text + CertExtensionsQTreeWidgetItem::tr("błąd odczytu wartości!");
  return text + QString::number(n);
}

// Empty when the statement carries no readable semantics identifier.
QString semanticsText(const QcStatement& s)
{
  SemanticsInformation info;
  if (!s.statementInfoPresent || (info << s.statementInfo) != 1 || !info.semanticsIdentifierPresent)
    return QString();
  if (info.semanticsIdentifier == OID_QC_STATEMENT_QC_SEMANTICSID_NATURAL)
    return CertExtensionsQTreeWidgetItem::tr("Certyfikat wystawiony dla osoby fizycznej");
  std::string dotted;
  info.semanticsIdentifier.convToString(dotted);
  return CertExtensionsQTreeWidgetItem::tr("Nierozpoznany typ informacji semantycznych: %1")
      .arg(QString::fromStdString(dotted));
}

}  // namespace

CertExtensionsQTreeWidgetItem::CertExtensionsQTreeWidgetItem() : QObject(nullptr), QTreeWidgetItem(0) {}

bool CertExtensionsQTreeWidgetItem::getQcStatementString(const QcStatement* statement, QString& text)
{
  if (statement == nullptr)
    return false;
  const ASNobjectId& id = statement->statementId;
  QString out;
  if (id == OID_QC_STATEMENT_QC_COMPLIANCE)
    out = tr("Certyfikat jest certyfikatem kwalifikowanym");
  else if (id == OID_QC_STATEMENT_QC_TYPE)
    out = qcTypeText(*statement);
  else if (id == OID_QC_STATEMENT_QC_SSCD)
    out = tr("Klucz publiczny znajduje się na QSCD");
  else if (id == OID_QC_STATEMENT_QC_TYPE_ELECTRONIC_SIGNATURE)
    out = tr("Podpis elektroniczny");
  else if (id == OID_QC_STATEMENT_QC_SEMANTICSID_NATURAL)
    out = tr("Identyfikator semantyki: Natural");
  else if (id == OID_QC_STATEMENT_QC_SEMANTICSID_LEGAL)
    out = tr("Identyfikator semantyki: Legal");
  else if (id == OID_QC_STATEMENT_QC_PSD)
    out = pdsText(*statement);
  else if (id == OID_QC_STATEMENT_QC_LIMIT_VALUE)
    out = tr("Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: ") + limitValue(*statement);
  else if (id == OID_QC_STATEMENT_QC_SIGNATURE_TYPE)
    out = signatureRoleText(*statement);
  else if (id == OID_QC_STATEMENT_QC_RETENTION_PERIOD)
    out = retentionText(*statement);
  else if (id == OID_QC_PKIX_QC_SYNTAX_V2)
    out = semanticsText(*statement);
  // A statement that yields an empty text (an unreadable or empty PDS list,
  // no semantics identifier) has no description.
  if (out.isEmpty())
    return false;
  text = out;
  return true;
}

bool CertExtensionsQTreeWidgetItem::getQCStatementsString(SignedCertificate* cert, QString& text)
{
  if (cert == nullptr)
    return false;
  text += tr("Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements):");
  bool described = false;
  const Extensions& extensions = cert->tbsCertificate.extensions.inner;
  for (__ListPosition* p = extensions.GetHeadPosition(); p != nullptr;) {
    const Extension* e = extensions.GetNext(p);
    if (e == nullptr || !(e->extnID == OID_QC_STATEMENTS))
      continue;
    QcStatements statements;
    if (statements.readFromOctStr(&e->extnValue, 0) <= 0)
      continue;
    for (__ListPosition* q = statements.GetHeadPosition(); q != nullptr;) {
      const QcStatement* s = statements.GetNext(q);
      if (s == nullptr || s->statementId == OID_QC_STATEMENT_QC_COMPLIANCE)
        continue;
      QString line;
      if (getQcStatementString(s, line)) {
        text += QStringLiteral("\n        ") + line;
        described = true;
      }
    }
  }
  return described;
}
