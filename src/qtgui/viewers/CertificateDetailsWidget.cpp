/*
 * Fills a card for one certificate: a rich-text label with subject, issuer and validity, a small
 * tree with serial number and key usage, and a picture that marks seals and remote-signing
 * certificates. setCertificate is the way in; buildCertificateInfo joins the HTML pieces and has
 * buildDetails and buildDriver fill the tree and the icon. Text taken from the certificate is
 * HTML-escaped before it enters the label. Opening or closing a tree row later runs
 * treeSizeChanged, which works out the heights of the tree and of the list row again.
 */
#include "viewers/CertificateDetailsWidget.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QLabel>
#include <QListWidgetItem>
#include <QPixmap>
#include <QTime>
#include <QTreeWidgetItem>

#include <cstring>
#include <exception>

#include "asnbitst.h"
#include "documents/SelectUserCertificateDialog.h"
#include "engine/MrvGuiCtx.h"
#include "qcstmt.h"
#if defined(MORVELAN_REZEDE)
#include "rezedeification/GuiCtx.h"
#endif
#include "signcert.h"
#include "src/src/names/dnutils.h"
#include "ui_CertificateDetailsWidget.h"
#include "x509ext.h"

namespace {

constexpr int kLabelWidth = 16;
// The blue of the subject's values.
const char kValueFormat[] = "<font color=\"#333463\">%1</font>";
const QString kIndent(16, QLatin1Char(' '));

const char kKeyUsageOid[] = "2.5.29.15";
const char kQcStatementsOid[] = "1.3.6.1.5.5.7.1.3";
constexpr int kEtsiSeal = 2;

// The long Polish attribute names of the name's text form, as the catalogue
// carries them.
const char* const kAttributeNames[] = {
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Kraj"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Miejscowość"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Województwo"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Organizacja"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Jednostka organizacyjna"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Nazwa powszechna"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Tytuł"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Adres"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "E - mail"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Nazwisko"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Imię"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Unikalny identyfikator"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Numer seryjny"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Opis"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Numer telefonu"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Numer telefonu ISDN"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Nazwa domeny"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Pseudonim"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Adres ulicy"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Nazwa niestrukturalna"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Adres niestrukturalny"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Kod pocztowy"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Kwalifikator DN"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Identyfikator użytkownika"),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Identyfikator organizacji"),
};

// The phrases of key-usage bits 0 to 8.
const char* const kKeyUsagePhrases[] = {
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "do podpisów, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "niezaprzeczalność, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "do szyfrowania kluczy, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "do szyfrowania danych, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "do uzgadniania kluczy, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "do podpisywania certyfikatów, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "do podpisywania CRL-i, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "tylko do szyfrowania, "),
    QT_TRANSLATE_NOOP("CertificateDetailsWidget", "tylko do deszyfrowania, "),
};

// The context must equal the one given to QT_TRANSLATE_NOOP for these texts; otherwise the lookup
// finds nothing and the Polish source text comes back.
QString trCard(const char* text) { return QCoreApplication::translate("CertificateDetailsWidget", text); }

// A line's label: the translated word and ": " in bold, filled with blanks
// to the width of the longest built-in label's tags.
QString lineLabel(const char* word)
{
  QString label = trCard(word) + QStringLiteral(": ");
  QString styled = CertificateDetailsWidget::applyLabelStyle(&label);
  // The size includes the seven characters of the bold tags. "Podmiot" gives 7 + 2 + 7 = 16 and
  // gets no blank; a six-letter translation gives 15 and gets one.
  while (styled.size() < kLabelWidth)
    styled += QLatin1Char(' ');
  return styled;
}

// The first value of a type, searching the RDNs in their stored order; false
// when the name has none.
bool firstValue(const DistinguishedName& dn, int type, QString* value)
{
  const AttributeValue* attribute = dn.findAttribute(static_cast<DistinguishedName::AttrType>(type));
  // A miss leaves `value` as it was, so a caller can try several types with one variable.
  if (attribute == nullptr)
    return false;
  std::string text;
  attribute->valueToString(text, 2);
  *value = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  return true;
}

// Escaping keeps markup characters in a name from being read as HTML. With a single arg call, a
// "%1" inside the value is not replaced in turn.
QString blue(const QString& value) { return QString::fromLatin1(kValueFormat).arg(value.toHtmlEscaped()); }

// The stored fields, without zone conversion; empty when they form no date.
QString timeText(const X509time& t, const QString& format)
{
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!t.copyTime(&year, &month, &day, &hour, &minute, &second, false))
    return QString();
  // Qt::UTC makes the output repeat the stored fields; as local time, an hour skipped by a clock
  // change would not be valid. A month of 13 gives an invalid date and so an empty text.
  const QDateTime at(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
  return at.isValid() ? at.toString(format) : QString();
}

QPixmap fitted(const QPixmap& pixmap, int side)
{
  // The longer side becomes `side`: a 200 by 100 picture fitted to 90 turns into 90 by 45.
  return pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QFont tenPoint(bool bold)
{
  QFont font;
  font.setPointSize(10);
  // On the weight scale of Qt 5, 75 is bold and 50 is normal.
  font.setWeight(bold ? 75 : 50);
  return font;
}

}  // namespace

CertificateDetailsWidget::CertificateDetailsWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui_CertificateDetailsWidget)
{
  // Creates the child widgets, so it must come before the connects and the findChildren loop.
  ui->setupUi(this);
  connect(ui->detailsTree, &QTreeWidget::itemExpanded, this, &CertificateDetailsWidget::treeSizeChanged);
  connect(ui->detailsTree, &QTreeWidget::itemCollapsed, this, &CertificateDetailsWidget::treeSizeChanged);
  setFocusPolicy(Qt::NoFocus);
  setStyleSheet(QStringLiteral(
      "QLabel { background: transparent; color: black; selection-background-color: transparent; "
      "selection-color: black; }"
      "QTreeWidget, QGroupBox, QPushButton, QToolButton { selection-background-color: transparent; "
      "selection-color: black; background: transparent; }"
      "*:focus { outline: none; }"));
  // Reaches only the widgets that exist now; a child added later would keep its own focus policy.
  for (QWidget* w : findChildren<QWidget*>())
    w->setFocusPolicy(Qt::NoFocus);
  setAutoFillBackground(false);
  setAttribute(Qt::WA_NoSystemBackground);
  // The text is the certificate's: no link in it is ever followed.
  ui->certificateInfo->setTextInteractionFlags(Qt::NoTextInteraction);
}

CertificateDetailsWidget::~CertificateDetailsWidget() = default;

void CertificateDetailsWidget::setCertificate(SignedCertificate* certificate)
{
  if (certificate != nullptr)
    buildCertificateInfo(certificate);
}

void CertificateDetailsWidget::on_detailsTree_clicked() { Q_EMIT detailsTreeClicked(); }

// Needs a non-null certificate, which setCertificate ensures: the three text builders accept null,
// but buildDetails and buildDriver read the certificate unchecked.
void CertificateDetailsWidget::buildCertificateInfo(SignedCertificate* certificate)
{
  const QString text = buildSubjectDn(certificate) + buildIssuer(certificate) + buildValidity(certificate);
  buildDetails(certificate);
  buildDriver(certificate);
  ui->certificateInfo->setText(
      QStringLiteral("<html><head/><body><p style=\"line-height:110%; font-size:10pt;\">%1</p></body></html>")
          .arg(text));
  ui->certificateInfo->setAccessibleName(text);
  ui->certificateInfo->setAccessibleDescription(text);
}

QString CertificateDetailsWidget::applyLabelStyle(QString* label)
{
  return QStringLiteral("<b>%1</b>").arg(*label);
}

QString CertificateDetailsWidget::buildSubjectDn(SignedCertificate* certificate)
{
  QString out = lineLabel(QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Podmiot"));
  if (certificate != nullptr)
    buildSubjectInfo(certificate->tbsCertificate.subject, &out);
  return out;
}

// Takes the first form the name can fill: common name, then pseudonym, then given name with
// surname, and otherwise every attribute on its own line. Given name and surname count only
// together; with one of them missing, the full list is shown.
void CertificateDetailsWidget::buildSubjectInfo(DistinguishedName dn, QString* out)
{
  const QString br = QStringLiteral("<br>");
  QString value, surname;
  if (firstValue(dn, AttributeValue::ATTR_CN, &value) || firstValue(dn, AttributeValue::ATTR_PSEUDONYM, &value)) {
    *out += blue(value) + br;
    return;
  }
  if (firstValue(dn, AttributeValue::ATTR_GN, &value) && firstValue(dn, AttributeValue::ATTR_SN, &surname)) {
    *out += blue(value) + kIndent + blue(surname) + br + kIndent;
    return;
  }
  // Attribute by attribute, each line's type name translated; the carriage
  // return of each line break stays at the end of its line.
  const QString text = QString::fromStdString(dnToUtf8String(dn, true, false, ','));
  if (text.isEmpty())
    return;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    // Only the first equals sign splits the line, so one inside the value survives. "Kraj=PL" is
    // cut at 4: "Kraj" is translated and "=PL" is appended unchanged. A line without the sign is
    // shown as it is.
    const int eq = line.indexOf(QLatin1Char('='));
    QString shown = line;
    if (eq >= 0)
      shown = QString::fromStdString(translate(line.left(eq).toStdString())) + line.mid(eq);
    *out += shown.toHtmlEscaped() + br + kIndent;
  }
}

QString CertificateDetailsWidget::buildIssuer(SignedCertificate* certificate)
{
  QString out = lineLabel(QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Wystawca"));
  QString cn;
  // An issuer without a common name leaves just the label; the line break follows in either case,
  // so the validity starts on its own line.
  if (certificate != nullptr && firstValue(certificate->tbsCertificate.issuer, AttributeValue::ATTR_CN, &cn))
    out += cn.toHtmlEscaped();
  return out + QStringLiteral("<br>");
}

QString CertificateDetailsWidget::buildValidity(SignedCertificate* certificate)
{
  QString out = lineLabel(QT_TRANSLATE_NOOP("CertificateDetailsWidget", "Okres ważności"));
  if (certificate == nullptr)
    return out;
  const Validity& v = certificate->tbsCertificate.validity;
  // The dash belongs to the first format, so a start date that cannot be read takes the separator
  // away with it.
  return out + timeText(v.notBefore, QStringLiteral("yyyy-MM-dd hh:mm:ss '(UTC) - '")) +
         timeText(v.notAfter, QStringLiteral("yyyy-MM-dd hh:mm:ss '(UTC)'"));
}

// Joins the phrases of the bits that are set. A null certificate, a missing or undecodable
// extension and one with no known bit set all end in the same "not specified" text.
QString CertificateDetailsWidget::buildKeyUsage(SignedCertificate* certificate)
{
  QString text;
  const Extension* e =
      certificate != nullptr ? certificate->tbsCertificate.extensions.inner.findExtension(kKeyUsageOid) : nullptr;
  ASNbitstr bits;
  if (e != nullptr && bits.readFromOctStr(&e->extnValue, 0) > 0) {
    for (int i = 0; i < 9; ++i)
      if (bits[i] != 0)
        text += trCard(kKeyUsagePhrases[i]);
  }
  if (text.isEmpty())
    return trCard(QT_TRANSLATE_NOOP("CertificateDetailsWidget", "nie określone"));
  // Each phrase ends in a comma and a blank, and this removes the last pair: bits 0 and 1 give "do
  // podpisów, niezaprzeczalność". Translations must keep that two-character ending, or letters are
  // lost.
  text.chop(2);
  return text;
}

void CertificateDetailsWidget::buildDetails(SignedCertificate* certificate)
{
  QTreeWidget* tree = ui->detailsTree;
  // The tree owns this item, and the item owns its rows, so nothing is deleted here.
  // treeSizeChanged finds it again as top-level item 0.
  auto* top = new QTreeWidgetItem(tree);
  top->setText(0, tr("Szczegóły") + QLatin1Char(':'));
  top->setFont(0, tenPoint(true));
  tree->show();

  const ASNinteger& serial = certificate->tbsCertificate.serialNumber;
  // Two digits per byte and two characters to spare: an 8-byte serial number gets 18. The size is
  // at least 2, so `&hex[0]` is valid even for an empty body.
  std::string hex(static_cast<std::size_t>(2 * serial.lenOfBody() + 2), '\0');
  if (serial.getHex(&hex[0], static_cast<long>(hex.size()), true) != 1)
    hex.clear();
  // Cuts the unused zero characters off the end; after a failed conversion the string is already
  // empty and stays so.
  hex.resize(std::strlen(hex.c_str()));
  const QString rows[][2] = {{tr("Numer seryjny") + QStringLiteral(": "), QString::fromLatin1(hex.c_str())},
                             {tr("Przeznaczenie klucza") + QStringLiteral(": "), buildKeyUsage(certificate)}};
  for (const auto& row : rows) {
    auto* child = new QTreeWidgetItem(top);
    child->setText(0, row[0]);
    child->setFont(0, tenPoint(true));
    child->setText(1, row[1]);
    child->setFont(1, tenPoint(false));
  }
  tree->setColumnCount(2);
  tree->resizeColumnToContents(0);
  tree->resizeColumnToContents(1);
}

namespace {

// The core context whose tokens tell a remote-signing certificate: the
// operation engine's, or in the recertification program (which has no
// engine) that program's own signing context.
MRVctx* remoteSearchContext()
{
#if defined(MORVELAN_REZEDE)
  const GuiCtx* g = GuiCtx::current();
  return g != nullptr ? g->ctx() : nullptr;
#else
  // A null result is allowed: isTolvo answers false for it.
  return mrvGuiCtx != nullptr ? static_cast<MRVctx*>(mrvGuiCtx->ctx) : nullptr;
#endif
}

}  // namespace

// Later choices override earlier ones: the form's own picture scaled to 90, then the seal picture,
// then the remote-signing picture. A seal certificate found in a remote-signing slot therefore
// shows the latter.
void CertificateDetailsWidget::buildDriver(SignedCertificate* certificate)
{
  const bool remote = isTolvo(remoteSearchContext(), certificate);
  QLabel* icon = ui->labelIcon;
  const QPixmap card = icon->pixmap(Qt::ReturnByValue);
  if (!card.isNull())
    icon->setPixmap(fitted(card, 90));
  if (const Extension* e = certificate->tbsCertificate.extensions.inner.findExtension(kQcStatementsOid)) {
    QcStatements statements;
    if (statements.readFromOctStr(&e->extnValue, 0) > 0 && statements.getETSICertificateType() == kEtsiSeal)
      icon->setPixmap(fitted(QPixmap(QStringLiteral(":/images/images/seal_color_small.png")), 100));
  }
  if (remote)
    icon->setPixmap(fitted(QPixmap(QStringLiteral(":/images/images/sign_color_small.png")), 100));
}

// Matches the whole name exactly, so the table must spell each name as dnToUtf8String writes it. A
// name not in the table comes back unchanged.
std::string CertificateDetailsWidget::translate(std::string name)
{
  for (const char* key : kAttributeNames)
    if (name == key)
      return trCard(key).toStdString();
  return name;
}

bool CertificateDetailsWidget::isTolvo(MRVctx* ctx, SignedCertificate* certificate)
{
  if (ctx == nullptr || certificate == nullptr)
    return false;
  // Every token: a remote-signing one is told by its slot, whatever its label.
  std::string search;
  CertificateDescList found;
  try {
    found = SelectUserCertificateDialog::findCertificates(ctx, search, true, true);
  } catch (const std::exception&) {
    // A token that cannot be read makes no certificate a remote-signing one.
    return false;
  }
  // The slot description has no terminator, so a fixed five bytes are compared, not a C string;
  // anything may follow the prefix. The certificate must match too, since other certificates may
  // sit in such slots.
  for (const CertificateDesc& d : found)
    if (std::memcmp(d.slotDescription, "tolvo", 5) == 0 && d.certificate == *certificate)
      return true;
  return false;
}

// Adds up the rows below `item`, not `item` itself, and goes down only into expanded children.
int CertificateDetailsWidget::calculateVisibleHeight(QTreeWidgetItem& item)
{
  int height = 0;
  for (int i = 0; i < item.childCount(); ++i) {
    QTreeWidgetItem* child = item.child(i);
    if (child->isHidden())
      continue;
    const QRect r = ui->detailsTree->visualItemRect(child);
    // QRect's bottom is top + height - 1, hence the + 1: a row from 20 to 37 is 18 high. A row
    // under a collapsed parent has a null rectangle and adds -1 - 0 + 1 = 0.
    height += r.bottom() - r.top() + 1;
    if (child->isExpanded() && child->childCount() > 0)
      height += calculateVisibleHeight(*child);
  }
  return height;
}

void CertificateDetailsWidget::treeSizeChanged()
{
  QTreeWidget* tree = ui->detailsTree;
  QTreeWidgetItem* top = tree->topLevelItem(0);
  // Before a certificate is set the tree has no rows, and there is nothing to measure.
  if (top == nullptr)
    return;
  const QRect r = tree->visualItemRect(top);
  const int treeHeight = r.bottom() - r.top() + 1 + calculateVisibleHeight(*top);
  // With a label 100 high and three visible rows of 18, treeHeight is 54, the list row gets 100 +
  // 54 + 10 + 15 = 179, and the tree may grow to 54 + 35 = 89.
  const int height = qMax(0, ui->certificateInfo->height() + treeHeight + 10) + 15;
  if (listItem != nullptr)
    listItem->setSizeHint(QSize(listItem->sizeHint().width(), height));
  // Set even when the card belongs to no list row, so the tree follows its visible rows there too.
  tree->setMaximumHeight(treeHeight + 35);
}
