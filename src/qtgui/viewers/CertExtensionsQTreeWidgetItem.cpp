#include "viewers/CertExtensionsQTreeWidgetItem.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "libut/Charset.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "certpol.h"
#include "distpoint.h"
#include "gennames.h"
#include "mainwindow/MVGuiUtils.h"
#include "qcstmt.h"
#include "signcert.h"
#include "src/misc/urifmt.h"
#include "x509ext.h"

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

QString latin1Of(const ASNany& any) { return QString::fromLatin1(any.getMemory(), static_cast<int>(any.lenOfBody())); }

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
    text +=
        CertExtensionsQTreeWidgetItem::tr("Lokalizacja polityki kwalifikowanych usług zaufania. Język: %1, URL: %2\n")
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
  if (currency.tag != kTagInteger || (number << currency) != 1 || !toInt64(number, n) || n < INT32_MIN || n > INT32_MAX)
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
  std::vector<unsigned char> amount(
      reinterpret_cast<const unsigned char*>(value.amount.getMemory()),
      reinterpret_cast<const unsigned char*>(value.amount.getMemory()) + value.amount.getContentsLength());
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
    return CertExtensionsQTreeWidgetItem::tr(
        "Nierozpoznane wskazanie w czyim imieniu działa podmiot składając podpis");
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

// Universal tags of the display texts of a user notice.
constexpr unsigned char kTagUtf8String = 0x0C;
constexpr unsigned char kTagIa5String = 0x16;
constexpr unsigned char kTagVisibleString = 0x1A;
constexpr unsigned char kTagBmpString = 0x1E;

// Numbers above this many octets are shown in hexadecimal: their decimal
// form would exceed 256 digits.
constexpr long kMaxDecimalOctets = 106;

QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const QString& text)
{
  auto* row = new QTreeWidgetItem(parent, 0);
  row->setText(0, text);
  return row;
}

QString hexOf(const char* data, long length)
{
  QString out;
  if (length > INT32_MAX)
    return out;
  MVGuiUtils::bytesToHex(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length), out);
  return out;
}

QString hexOf(const ASNoctstr& octets) { return hexOf(octets.getMemory(), octets.getContentsLength()); }

// The DER of any value in hexadecimal; empty when it cannot be encoded.
QString derHexOf(const ASNobject& value)
{
  std::vector<char> der;
  if (value.writeToVector(der) <= 0)
    return QString();
  return hexOf(der.data(), static_cast<long>(der.size()));
}

QString dottedOf(const ASNobjectId& oid)
{
  std::string dotted;
  if (!oid.convToString(dotted))
    return QString();
  return QString::fromStdString(dotted);
}

QString utf8Of(const ASNoctstr& octets)
{
  return QString::fromUtf8(octets.getMemory(), static_cast<int>(std::min<long>(octets.getContentsLength(), INT32_MAX)));
}

// A whole INTEGER in decimal, whatever its size: a negative one that fits in
// 64 bits as a signed number, any other in hexadecimal with " (HEX)".
QString decimalOf(const ASNinteger& v)
{
  const auto* p = reinterpret_cast<const unsigned char*>(v.getMemory());
  const long n = v.getContentsLength();
  if (p == nullptr || n <= 0)
    return QStringLiteral("0");
  if ((p[0] & 0x80) == 0 && n <= kMaxDecimalOctets) {
    std::vector<unsigned char> number(p, p + n);
    char digits[260] = {};
    if (hexToDec(number.data(), n, digits, sizeof digits - 1) == 0)
      return QString::fromLatin1(digits);
  }
  std::int64_t s = 0;
  if ((p[0] & 0x80) != 0 && toInt64(v, s))
    return QString::number(s);
  return hexOf(v) + QStringLiteral(" (HEX)");
}

// UTF-8 converted to the system's character set; false when it does not
// convert. The buffer is as large as the converter says it may need.
bool utf8ToSystem(const char* text, long length, std::string& out)
{
  out.clear();
  if (length <= 0)
    return true;
  if (length > INT32_MAX / 8)
    return false;
  const int needed = utf82SystemDefault(text, static_cast<int>(length), nullptr, 0);
  if (needed <= 0)
    return false;
  std::vector<char> buffer(static_cast<std::size_t>(needed) + 1, '\0');
  const int written = utf82SystemDefault(text, static_cast<int>(length), buffer.data(), needed);
  if (written <= 0 || written > needed)
    return false;
  out.assign(buffer.data(), static_cast<std::size_t>(written));
  return true;
}

// A display text of a user notice as 8-bit text of the system's character
// set: 0 done, 1 a conversion failed, 2 a string type outside the ones shown.
int displayTextToSystem(const ASNany& text, std::string& out)
{
  const char* data = text.getMemory();
  const long length = text.lenOfBody();
  switch (text.tag) {
  case kTagVisibleString:
    out.assign(data != nullptr ? data : "", data != nullptr ? static_cast<std::size_t>(length) : 0);
    return 0;
  case kTagUtf8String:
    return utf8ToSystem(data, length, out) ? 0 : 1;
  case kTagBmpString: {
    if (length <= 0) {
      out.clear();
      return 0;
    }
    if (length > INT32_MAX / 4)
      return 1;
    // Two octets of UTF-16 take at most three of UTF-8.
    std::vector<char> utf8(static_cast<std::size_t>(length) / 2 * 3 + 4, '\0');
    const int written = unicodeBe2Utf8(reinterpret_cast<const unsigned char*>(data), static_cast<int>(length),
                                       utf8.data(), static_cast<int>(utf8.size()) - 1);
    if (written <= 0)
      return 1;
    return utf8ToSystem(utf8.data(), written, out) ? 0 : 1;
  }
  default:
    return 2;
  }
}

// "2024-3-7 9:5:0 (GMT)": the fields as numbers without leading zeros.
QString periodDate(const ASNgenTime& t)
{
  return QStringLiteral("%1-%2-%3 %4:%5:%6 (GMT)")
      .arg(t.year)
      .arg(t.month)
      .arg(t.day)
      .arg(t.hour)
      .arg(t.minute)
      .arg(t.second);
}

// The GUID of a domain controller: the octets 3 2 1 0 - 5 4 - 7 6 - 8 9 -
// 10 to 15 in lower case.
QString guidOf(const unsigned char* g)
{
  static const int order[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  static const char digits[] = "0123456789abcdef";
  QString out;
  for (int i : order) {
    if (i < 0) {
      out += QLatin1Char('-');
      continue;
    }
    out += QLatin1Char(digits[g[i] >> 4]);
    out += QLatin1Char(digits[g[i] & 15]);
  }
  return out;
}

template <class T>
bool readValue(T& value, const Extension& e)
{
  return value.readFromOctStr(&e.extnValue, 0) > 0;
}

}  // namespace

// The handlers in the order they are tried.
const CertExtensionsQTreeWidgetItem::Kind CertExtensionsQTreeWidgetItem::kKinds[] = {
    {"2.5.29.9",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Atrybuty katalogu podmiotu (SubjectDirectoryAttributes)"),
     true, &CertExtensionsQTreeWidgetItem::showHex},
    {"2.5.29.14",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Identyfikator klucza podmiotu (SubjectKeyIdentifier)"), true,
     &CertExtensionsQTreeWidgetItem::showSubjectKeyId},
    {"2.5.29.15", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Zastosowanie klucza (KeyUsage)"), true,
     &CertExtensionsQTreeWidgetItem::showKeyUsage},
    {"2.5.29.16",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Okres stosowania klucza prywatnego (PrivateKeyUsagePeriod)"),
     true, &CertExtensionsQTreeWidgetItem::showPrivateKeyUsagePeriod},
    {"2.5.29.17", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Nazwa alternatywna podmiotu (SubjectAltName)"),
     true, &CertExtensionsQTreeWidgetItem::showGeneralNames},
    {"2.5.29.18", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Nazwa alternatywna wystawcy (IssuerAltName)"),
     true, &CertExtensionsQTreeWidgetItem::showGeneralNames},
    {"2.5.29.19", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Podstawowe ograniczenia (BasicConstraints)"),
     true, &CertExtensionsQTreeWidgetItem::showBasicConstraints},
    {"2.5.29.29", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Wystawca certyfikatu (CertificateIssuer)"), true,
     &CertExtensionsQTreeWidgetItem::showGeneralNames},
    {"2.5.29.30", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Ograniczenia nazw (NameConstraints)"), true,
     &CertExtensionsQTreeWidgetItem::showHex},
    {"2.5.29.32", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Polityki certyfikatu (CertificatePolicies)"),
     true, &CertExtensionsQTreeWidgetItem::showPolicies},
    {"2.5.29.33", "Mapowanie polityk (PolicyMappings)", false, &CertExtensionsQTreeWidgetItem::showPolicyMappings},
    {"2.5.29.35",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Identyfikator klucza wystawcy (AuthorityKeyIdentifier)"), true,
     &CertExtensionsQTreeWidgetItem::showAuthorityKeyId},
    {"2.5.29.36", QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Ograniczenia polityk (PolicyConstraints)"), true,
     &CertExtensionsQTreeWidgetItem::showPolicyConstraints},
    {"2.5.29.37",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Rozszerzone zastosowania klucza (ExtendedKeyUsage)"), true,
     &CertExtensionsQTreeWidgetItem::showExtendedKeyUsage},
    {"2.5.29.54",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem",
                       "InhibitAnyPolicy (zabronione używanie identyfikatora ANY POLICY)"),
     true, &CertExtensionsQTreeWidgetItem::showInhibitAnyPolicy},
    {"1.3.6.1.5.5.7.1.3",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem",
                       "Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements)"),
     true, &CertExtensionsQTreeWidgetItem::showQcStatements},
    {"2.5.29.31",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Punkt dystrybucji list CRL (CrlDistibutionPoint)"), true,
     &CertExtensionsQTreeWidgetItem::showDistributionPoints},
    {"2.5.29.46",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Punkt dystrybucji najnowszej listy CRL (Freshest CRL)"), true,
     &CertExtensionsQTreeWidgetItem::showDistributionPoints},
    {"1.3.6.1.5.5.7.1.1",
     QT_TRANSLATE_NOOP("CertExtensionsQTreeWidgetItem", "Dostęp do informacji o wystawcy (AuthorityInfoAccess)"), true,
     &CertExtensionsQTreeWidgetItem::showAccessDescriptions},
};

CertExtensionsQTreeWidgetItem::CertExtensionsQTreeWidgetItem() : QObject(nullptr), QTreeWidgetItem(0) {}

CertExtensionsQTreeWidgetItem::CertExtensionsQTreeWidgetItem(SignedCertificate* cert) : CertExtensionsQTreeWidgetItem()
{
  buildCertExtensionsView(cert, this);
}

void CertExtensionsQTreeWidgetItem::buildCertExtesionsSubTree(SignedCertificate* cert, QTreeWidgetItem* parent)
{
  CertExtensionsQTreeWidgetItem walker;
  walker.buildCertExtensionsView(cert, parent);
}

void CertExtensionsQTreeWidgetItem::buildCertExtensionsView(SignedCertificate* cert, QTreeWidgetItem* parent)
{
  if (cert == nullptr || parent == nullptr)
    return;
  const Extensions& extensions = cert->tbsCertificate.extensions.inner;
  for (__ListPosition* p = extensions.GetHeadPosition(); p != nullptr;) {
    const Extension* e = extensions.GetNext(p);
    if (e == nullptr)
      continue;
    const QString oid = dottedOf(e->extnID);
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
      if (oid == QLatin1String(k.oid)) {
        kind = &k;
        break;
      }
    QString label = oid;
    if (kind != nullptr)
      label = kind->translated ? tr(kind->label) : QString::fromUtf8(kind->label);
    QTreeWidgetItem* header = addRow(
        parent, label + QStringLiteral(" - ") + (e->isDefault_Critical() ? tr("niekrytyczne") : tr("krytyczne")));
    // A value that does not decode keeps its header and gets no detail rows;
    // nothing the core throws for hostile content leaves the view.
    try {
      (this->*(kind != nullptr ? kind->handler : &CertExtensionsQTreeWidgetItem::showHex))(*e, header);
    } catch (const std::exception&) {
      qDeleteAll(header->takeChildren());
    }
  }
}

void CertExtensionsQTreeWidgetItem::showHex(const Extension& e, QTreeWidgetItem* header)
{
  if (e.extnValue.getContentsLength() > 0)
    addRow(header, hexOf(e.extnValue));
}

void CertExtensionsQTreeWidgetItem::showSubjectKeyId(const Extension& e, QTreeWidgetItem* header)
{
  ASNoctstr id;
  if (readValue(id, e))
    addRow(header, hexOf(id));
}

void CertExtensionsQTreeWidgetItem::showKeyUsage(const Extension& e, QTreeWidgetItem* header)
{
  static const char* const kBits[] = {
      QT_TR_NOOP("do podpisów,"),
      QT_TR_NOOP("niezaprzeczalność,"),
      QT_TR_NOOP("do szyfrowania kluczy,"),
      QT_TR_NOOP("do szyfrowania danych,"),
      QT_TR_NOOP("do uzgadniania kluczy,"),
      QT_TR_NOOP("do podpisywania certyfikatów,"),
      QT_TR_NOOP("do podpisywania CRL-i,"),
      QT_TR_NOOP("tylko do szyfrowania,"),
      QT_TR_NOOP("tylko do deszyfrowania,"),
  };
  ASNbitstr bits;
  if (!readValue(bits, e))
    return;
  QString text;
  for (int i = 0; i < 9; ++i)
    if (bits[i] != 0)
      text += tr(kBits[i]);
  addRow(header, text.isEmpty() ? tr("nierozpoznany typ zastosowania") : text);
}

void CertExtensionsQTreeWidgetItem::showPrivateKeyUsagePeriod(const Extension& e, QTreeWidgetItem* header)
{
  PrivateKeyUsagePeriod period;
  if (!readValue(period, e))
    return;
  if (period.notBeforePresent)
    addRow(header, tr("Od") + QStringLiteral(": ") + periodDate(period.notBefore));
  if (period.notAfterPresent)
    addRow(header, tr("Do") + QStringLiteral(": ") + periodDate(period.notAfter));
}

void CertExtensionsQTreeWidgetItem::showGeneralNames(const Extension& e, QTreeWidgetItem* header)
{
  ASNsequenceList<GeneralName> names;
  if (readValue(names, e))
    addGeneralNamesToItem(header, names);
}

void CertExtensionsQTreeWidgetItem::showBasicConstraints(const Extension& e, QTreeWidgetItem* header)
{
  BasicConstraints constraints;
  if (!readValue(constraints, e))
    return;
  addRow(header, constraints.isDefault_cA() ? tr("Certyfikat użytkownika końcowego") : tr("Certyfikat urzędu"));
  if (constraints.pathLenConstraintPresent)
    addRow(header, tr("Maksymalna długość ścieżki certyfikacji ") + decimalOf(constraints.pathLenConstraint));
}

void CertExtensionsQTreeWidgetItem::showPolicies(const Extension& e, QTreeWidgetItem* header)
{
  CertificatePolicies policies;
  if (!readValue(policies, e))
    return;
  for (__ListPosition* p = policies.GetHeadPosition(); p != nullptr;) {
    PolicyInformation* policy = policies.GetNext(p);
    if (policy == nullptr)
      continue;
    const QString id = dottedOf(policy->policyIdentifier);
    QTreeWidgetItem* policyRow =
        addRow(header, id == QLatin1String("2.5.29.32.0") ? QStringLiteral(" (anyPolicy)") : QStringLiteral(" ") + id);
    for (__ListPosition* q = policy->policyQualifiers.GetHeadPosition(); q != nullptr;) {
      const PolicyQualifierInfo* qualifier = policy->policyQualifiers.GetNext(q);
      if (qualifier == nullptr)
        continue;
      const QString qualifierId = dottedOf(qualifier->policyQualifierId);
      const ASNany& value = qualifier->qualifier;
      if (qualifierId == QLatin1String("1.3.6.1.5.5.7.2.1")) {
        QTreeWidgetItem* row = addRow(policyRow, tr("Kwalifikator typu CPS"));
        addRow(row, QString::fromLocal8Bit(value.getMemory(), static_cast<int>(value.lenOfBody())));
      } else if (qualifierId == QLatin1String("1.3.6.1.5.5.7.2.2")) {
        QTreeWidgetItem* row = addRow(policyRow, tr("Kwalifikator typu UserNotice (powiadomienie użytkownika)"));
        std::vector<char> der;
        if (value.writeToVector(der) > 0)
          showUserNotice(der.data(), static_cast<long>(der.size()), row);
      } else {
        QTreeWidgetItem* row = addRow(policyRow, tr("Kwalifikator o identyfikatorze: ") + qualifierId);
        addRow(row, derHexOf(value));
      }
    }
  }
}

void CertExtensionsQTreeWidgetItem::showUserNotice(const char* der, long length, QTreeWidgetItem* qualifierRow)
{
  UserNoticeQualifier notice;
  if (notice.readFromBuff(der, length, 0) <= 0)
    return;
  if (notice.noticeRefPresent) {
    const ASNany& organization = notice.noticeRef.organization;
    QString name;
    if (organization.tag == kTagIa5String)
      name = QString::fromLatin1(organization.getMemory(), static_cast<int>(organization.lenOfBody()));
    addRow(qualifierRow, tr("Organizacja: ") + name);
    QStringList numbers;
    for (__ListPosition* p = notice.noticeRef.noticeNumbers.GetHeadPosition(); p != nullptr;) {
      const ASNinteger* n = notice.noticeRef.noticeNumbers.GetNext(p);
      if (n != nullptr)
        numbers << decimalOf(*n);
    }
    if (!numbers.isEmpty())
      addRow(qualifierRow, tr("Numery referencyjne: ") + numbers.join(QLatin1Char(',')));
  }
  if (notice.explicitTextPresent) {
    std::string text;
    const int converted = displayTextToSystem(notice.explicitText, text);
    if (converted == 2) {
      addRow(addRow(qualifierRow, tr("Tekst powiadomienia:")), QStringLiteral("Nierozpoznane dane!"));
    } else if (converted == 0) {
      addWrappedText(addRow(qualifierRow, tr("Tekst powiadomienia:")), text.c_str());
    }
  }
}

void CertExtensionsQTreeWidgetItem::showPolicyMappings(const Extension& e, QTreeWidgetItem* header)
{
  PolicyMappings mappings;
  if (!readValue(mappings, e))
    return;
  for (__ListPosition* p = mappings.GetHeadPosition(); p != nullptr;) {
    const PolicyMapping* m = mappings.GetNext(p);
    if (m != nullptr)
      addRow(header, tr("Mapowanie polityki ") + dottedOf(m->issuerDomainPolicy) + tr(" na politykę ") +
                         dottedOf(m->subjectDomainPolicy));
  }
}

void CertExtensionsQTreeWidgetItem::showAuthorityKeyId(const Extension& e, QTreeWidgetItem* header)
{
  AuthorityKeyIdentifier id;
  if (!readValue(id, e))
    return;
  if (id.keyIdentifierPresent)
    addRow(header, hexOf(id.keyIdentifier));
  if (id.issuerAndSerialPresent) {
    QTreeWidgetItem* row = addRow(header, tr("Parametry certyfikatu wystawcy:"));
    QString serial;
    // More than 46 digits: no digits.
    MVGuiUtils::asnIntToHex(id.authorityCertSerialNumber, 46, serial, 0);
    addRow(row, tr("Numer seryjny: ") + serial + QStringLiteral(" (HEX)"));
    addGeneralNamesToItem(addRow(row, tr("Nazwa wystawcy")), id.authorityCertIssuer);
  }
}

void CertExtensionsQTreeWidgetItem::showPolicyConstraints(const Extension& e, QTreeWidgetItem* header)
{
  PolicyConstraints constraints;
  if (!readValue(constraints, e))
    return;
  if (constraints.requireExplicitPolicyPresent)
    addRow(header, tr("Włączone wymuszanie obecności akceptowanych polityk na ścieżce "
                      "począwszy od certyfikatu nr ") +
                       decimalOf(constraints.requireExplicitPolicy));
  if (constraints.inhibitPolicyMappingPresent)
    addRow(header, tr("Włączony zakaz mapowania polityk na ścieżce począwszy od certyfikatu nr ") +
                       decimalOf(constraints.inhibitPolicyMapping));
}

void CertExtensionsQTreeWidgetItem::showExtendedKeyUsage(const Extension& e, QTreeWidgetItem* header)
{
  ASNsequenceList<ASNobjectId> purposes;
  if (!readValue(purposes, e))
    return;
  for (__ListPosition* p = purposes.GetHeadPosition(); p != nullptr;) {
    const ASNobjectId* purpose = purposes.GetNext(p);
    if (purpose != nullptr)
      addRow(header, dottedOf(*purpose));
  }
}

void CertExtensionsQTreeWidgetItem::showInhibitAnyPolicy(const Extension& e, QTreeWidgetItem* header)
{
  ASNinteger skip;
  if (readValue(skip, e))
    addRow(header,
           tr("Włączony zakaz używania identyfikatora ANY POLICY począwszy od certyfikatu nr ") + decimalOf(skip));
}

void CertExtensionsQTreeWidgetItem::showQcStatements(const Extension& e, QTreeWidgetItem* header)
{
  QcStatements statements;
  if (!readValue(statements, e))
    return;
  for (__ListPosition* p = statements.GetHeadPosition(); p != nullptr;) {
    QString line;
    if (getQcStatementString(statements.GetNext(p), line))
      addRow(header, line);
  }
}

void CertExtensionsQTreeWidgetItem::showDistributionPoints(const Extension& e, QTreeWidgetItem* header)
{
  static const char* const kReasons[] = {
      QT_TR_NOOP("nieużywane"),
      QT_TR_NOOP("kompromitacja klucza"),
      QT_TR_NOOP("kompromitacja klucza urzędu"),
      QT_TR_NOOP("zmiana przynależności użytkownika"),
      QT_TR_NOOP("wymiana klucza"),
      QT_TR_NOOP("zakończenie działalności"),
      QT_TR_NOOP("zawieszenie certyfikatu"),
      QT_TR_NOOP("cofnięcie przywileju zawartego w certyfikacie"),
      QT_TR_NOOP("kompromitacja urzędu certyfikacji atrybutów"),
  };
  ASNsequenceList<DistributionPoint> points;
  if (!readValue(points, e))
    return;
  int number = 0;
  for (__ListPosition* p = points.GetHeadPosition(); p != nullptr;) {
    DistributionPoint* point = points.GetNext(p);
    if (point == nullptr)
      continue;
    ++number;
    QTreeWidgetItem* row = addRow(header, QStringLiteral("[%1]").arg(number) + tr("Punkt dystrybucji CRL"));
    if (point->distributionPointPresent) {
      DistributionPointName& name = point->distributionPoint;
      if (name.getChosenIndex() == 0) {
        addGeneralNamesToItem(addRow(row, tr("Nazwa punktu dystrybucji (pełna nazwa)")), name.fullName);
      } else if (name.getChosenIndex() == 1) {
        QTreeWidgetItem* relative = addRow(row, tr("Nazwa punktu dystrybucji (nazwa względna)"));
        QString text;
        MVGuiUtils::RDNToQString(&name.nameRelativeToCRLIssuer, text, false, true);
        addRow(relative, text);
      }
    }
    if (point->reasonsPresent) {
      QTreeWidgetItem* reasons = addRow(row, tr("Przyczyny unieważnień w dystrybuowanych listach CRL"));
      for (int i = 0; i < 9; ++i)
        if (point->reasons[i] != 0)
          addRow(reasons, tr(kReasons[i]));
    }
    if (point->cRLIssuerPresent)
      addGeneralNamesToItem(addRow(row, tr("Wystawca dystrybuowanych list CRL")), point->cRLIssuer);
  }
}

void CertExtensionsQTreeWidgetItem::showAccessDescriptions(const Extension& e, QTreeWidgetItem* header)
{
  ASNsequenceList<AccessDescription> access;
  if (!readValue(access, e))
    return;
  for (__ListPosition* p = access.GetHeadPosition(); p != nullptr;) {
    AccessDescription* d = access.GetNext(p);
    if (d == nullptr)
      continue;
    const QString method = dottedOf(d->accessMethod);
    QString text;
    if (method == QLatin1String("1.3.6.1.5.5.7.48.1"))
      text = tr("Metoda dostępu: OCSP");
    else if (method == QLatin1String("1.3.6.1.5.5.7.48.2"))
      text = tr("Metoda dostępu: wystawcy certyfikatów urzędu");
    else if (method == QLatin1String("1.3.6.1.5.5.7.48.5"))
      text = tr("Metoda dostępu: repozytorium urzędu");
    else if (method == QLatin1String("1.3.6.1.5.5.7.48.3"))
      text = tr("Metoda dostępu: sygnatura czasowa");
    else
      text = tr("Metoda dostępu: nieznana");
    QString label;
    QString value;
    decodeGeneralName(&d->accessLocation, label, value);
    addRow(addRow(header, text), label + QStringLiteral(": ") + value);
  }
}

void CertExtensionsQTreeWidgetItem::decodeGeneralName(GeneralName* name, QString& label, QString& value)
{
  label.clear();
  value.clear();
  if (name == nullptr)
    return;
  switch (name->getChosenType()) {
  case GeneralName::otherName: {
    const QString type = dottedOf(name->other.typeId);
    const ASNany& inner = name->other.value.inner;
    const char* data = inner.getMemory();
    const long length = inner.lenOfBody();
    if (type == QLatin1String("1.3.6.1.4.1.311.25.1")) {
      label = tr("Microsoft Domain Controler GUID");
      // Not 16 octets: no GUID, the octets as they are.
      value = length == 16 ? guidOf(reinterpret_cast<const unsigned char*>(data)) : hexOf(data, length);
    } else if (type == QLatin1String("1.3.6.1.4.1.311.20.2.3")) {
      label = tr("Microsoft Principal Name");
      std::string text;
      if (utf8ToSystem(data, length, text))
        value = QString::fromLocal8Bit(text.data(), static_cast<int>(text.size()));
    } else {
      label = tr("Inna nazwa");
      value = type + QStringLiteral(" - ") + hexOf(data, length);
    }
    break;
  }
  case GeneralName::rfc822Name:
    label = tr("Adres poczty elektronicznej (e-mail)");
    value = utf8Of(name->rfc822);
    break;
  case GeneralName::dNSName:
    label = tr("Nazwa domeny internetowej DNS");
    value = utf8Of(name->dns);
    break;
  case GeneralName::x400Address:
    // An O/R address has no one-line text: its encoding is shown.
    label = tr("Adres X.400");
    value = derHexOf(name->x400);
    break;
  case GeneralName::directoryName: {
    label = tr("Identyfikator wyróżniający");
    QStringList parts;
    if (MVGuiUtils::convertDnToQStringList(&name->directory.inner.dn, parts, false, true))
      value = parts.join(QString());
    break;
  }
  case GeneralName::ediPartyName:
    label = tr("Nazwa strony EDI");
    value = derHexOf(name->edi);
    break;
  case GeneralName::uniformResourceIdentifier:
    label = tr("Identyfikator URI");
    value = utf8Of(name->uri);
    break;
  case GeneralName::iPAddress: {
    label = tr("Adres IP");
    const auto* ip = reinterpret_cast<const unsigned char*>(name->ip.getMemory());
    if (name->ip.getContentsLength() == 4 && ip != nullptr)
      value = QStringLiteral("%1.%2.%3.%4").arg(ip[0]).arg(ip[1]).arg(ip[2]).arg(ip[3]);
    else
      value = hexOf(name->ip);
    break;
  }
  case GeneralName::registeredID:
    label = tr("Zarejestrowany identyfikator");
    value = dottedOf(name->registered);
    break;
  default:
    label = tr("Nieznany typ");
    value = derHexOf(*name);
    break;
  }
}

void CertExtensionsQTreeWidgetItem::addGeneralNamesToItem(QTreeWidgetItem* parent, ASNsequenceList<GeneralName>& names)
{
  for (__ListPosition* p = names.GetHeadPosition(); p != nullptr;) {
    QString label;
    QString value;
    decodeGeneralName(names.GetNext(p), label, value);
    addRow(parent, label + QStringLiteral(": ") + value);
  }
}

void CertExtensionsQTreeWidgetItem::addGeneralNames2ToItem(QTreeWidgetItem* parent, ASNsequenceList<GeneralName>& names)
{
  addGeneralNamesToItem(parent, names);
}

void CertExtensionsQTreeWidgetItem::addWrappedText(QTreeWidgetItem* parent, const char* text)
{
  if (text == nullptr || *text == '\0' || parent == nullptr)
    return;
  const QString all = QString::fromLocal8Bit(text);
  const int n = all.size();
  int start = 0;
  int i = 0;
  while (i < n) {
    const QChar c = all[i];
    if (c == QLatin1Char('\n') || (c == QLatin1Char(' ') && i - start >= 76)) {
      addRow(parent, all.mid(start, i - start));
      ++i;
      while (i < n && (all[i] == QLatin1Char(' ') || all[i] == QLatin1Char('\n')))
        ++i;
      start = i;
      continue;
    }
    ++i;
  }
  addRow(parent, all.mid(start));
}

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
