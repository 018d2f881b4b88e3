#include "viewers/CertificateTreeWidget.h"

#include <QBrush>
#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QHeaderView>
#include <QPalette>
#include <QTime>
#include <QTreeWidgetItem>

#include <cstring>
#include <memory>
#include <string>

#include "libut/File.h"
#include "mainwindow/MVGuiUtils.h"
#include "signcert.h"
#include "src/api/core/crtapi_int.h"
#include "src/misc/algnames.h"
#include "viewers/CertExtensionsQTreeWidgetItem.h"
#include "viewers/DnQTreeItem.h"
#include "viewers/DnQTreeWidgetItem.h"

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
// longer number dropped, "00" for no octets; more than 23 octets (46 digits)
// give no digits.
QString serialText(const ASNinteger& serial)
{
  QString text;
  MVGuiUtils::asnIntToHex(serial, 46, text, 0);
  return text;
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
    const QByteArray one = CertificateTreeWidget::tr("bit").toUtf8();
    const QByteArray few = CertificateTreeWidget::tr("bity").toUtf8();
    const QByteArray many = CertificateTreeWidget::tr("bitów").toUtf8();
    size = QString::number(bits) + QLatin1Char(' ') +
           QString::fromUtf8(getDeclinationString(static_cast<unsigned int>(bits), one.constData(), few.constData(),
                                                  many.constData()));
  }
  QString curve;
  if (body.getKeyAlgo() == SubPubKeyInfo::KEY_ALGO_EC) {
    if (const char* c = getEcDomainParametersName(algorithm))
      curve = CertificateTreeWidget::tr("krzywa standardowa: %1").arg(QString::fromLocal8Bit(c));
  }
  if (!size.isEmpty() && !curve.isEmpty())
    text += QStringLiteral(" (") + size + QStringLiteral(", ") + curve + QLatin1Char(')');
  else if (!size.isEmpty() || !curve.isEmpty())
    text += QStringLiteral(" (") + size + curve + QLatin1Char(')');
  return text;
}

// The version field counts from 0 (absent for a version-1 certificate).
QString versionText(const TBSCertificate& body) { return QString::number(body.getVersion() + 1); }

QTreeWidgetItem* newRow(QTreeWidget* tree, QTreeWidgetItem* parent, const QString& text)
{
  auto* row = parent != nullptr ? new QTreeWidgetItem(parent, 0) : new QTreeWidgetItem(tree, 0);
  row->setText(0, text);
  return row;
}

// The subject key identifier (SHA-1 of the key bits) as raw bytes; empty when
// it cannot be computed.
std::string subjectKeyId(const SignedCertificate* cert)
{
  void* id = nullptr;
  long length = 0;
  if (mrvGetSubjKeyId(cert, &id, &length) != 0 || id == nullptr) {
    return std::string();
  }
  // The core hands out the identifier as an array of its own allocation.
  std::unique_ptr<unsigned char[]> owned(static_cast<unsigned char*>(id));
  return length > 0 ? std::string(reinterpret_cast<const char*>(owned.get()), static_cast<std::size_t>(length))
                    : std::string();
}

}  // namespace

CertificateTreeWidget::CertificateTreeWidget(QWidget* parent) : QTreeWidget(parent)
{
  qRegisterMetaType<SignedCertificate*>("SignedCertificate*");
}

CertificateTreeWidget::~CertificateTreeWidget()
{
  // The header rows point at the copies: the items go first.
  clear();
  releaseCertificates();
}

void CertificateTreeWidget::initCustomComponenets()
{
  setColumnCount(1);
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  setColumnWidth(0, 280);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(sizePolicy().hasHeightForWidth());
  setSizePolicy(policy);
  setMinimumSize(100, 100);
  setMaximumSize(10000, 10000);
}

void CertificateTreeWidget::setCustomLook()
{
  QPalette p = palette();
  p.setBrush(QPalette::Active, QPalette::Base, QBrush(Qt::white, Qt::SolidPattern));
  p.setBrush(QPalette::Active, QPalette::Window, QBrush(Qt::white, Qt::SolidPattern));
  setPalette(p);
  setAutoFillBackground(true);
  setAnimated(true);
  setStyleSheet(
      QStringLiteral("QTreeWidget{padding: 10px;}"
                     "QScrollBar:vertical {}"
                     "QScrollBar::handle:vertical {min-height: 20px;}"
                     "QScrollBar::add-line:vertical {subcontrol-position: bottom; subcontrol-origin: margin;}"
                     "QScrollBar::sub-line:vertical {subcontrol-position: top; subcontrol-origin: margin;}"
                     "QScrollBar::up-arrow:vertical, QScrollBar::down-arrow:vertical {}"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none;}"));
}

void CertificateTreeWidget::setCertificate(SignedCertificate* cert)
{
  clear();
  if (cert == nullptr)
    return;
  // The rows are built under a root of no view and moved in together: one
  // insertion and one layout, not one per row (a certificate has dozens).
  QTreeWidgetItem root;
  fillCertificateView(cert, &root);
  const QList<QTreeWidgetItem*> rows = root.takeChildren();
  addTopLevelItems(rows);
  // As the view shows it: every section open, the extensions (the last
  // row) closed.
  for (int i = 0; i + 1 < rows.size(); ++i)
    expandRecursively(indexFromItem(rows.at(i)));
  resizeColumnToContents(0);
}

void CertificateTreeWidget::setCertificates(CertificateDescList records, std::string defaultId)
{
  clear();
  releaseCertificates();
  defaultCertificateId = std::move(defaultId);
  saveCertificatesList(records);
  fillCertificateView(records);
  resizeColumnToContents(0);
}

void CertificateTreeWidget::setCertificates(SignedCertificateList certs, std::string defaultId)
{
  clear();
  defaultCertificateId = std::move(defaultId);
  fillCertificateView(certs);
  resizeColumnToContents(0);
}

void CertificateTreeWidget::setDefaultCertificate(std::string defaultId)
{
  // Shown again from scratch, as a record list is: a second numbered list
  // would otherwise follow the first.
  clear();
  releaseCertificates();
  defaultCertificateId = std::move(defaultId);
  CertificateDescList records;
  for (const CertificateDesc& d : savedCertificatesList)
    records.append(d);
  fillCertificateView(records);
  resizeColumnToContents(0);
}

std::string CertificateTreeWidget::getTokenManufacturer(int index) const
{
  if (index < 0 || static_cast<std::size_t>(index) >= savedCertificatesVector.size())
    return std::string();
  const CertificateDesc& d = savedCertificatesVector[static_cast<std::size_t>(index)];
  return std::string(d.tokenManufacturer, sizeof d.tokenManufacturer);
}

void CertificateTreeWidget::fillCertificateView(SignedCertificate* cert, QTreeWidgetItem* parent)
{
  if (cert == nullptr)
    return;
  TBSCertificate& body = cert->tbsCertificate;
  QTreeWidgetItem* issuer = newRow(this, parent, tr("Wystawca"));
  DnQTreeWidgetItem::buildDnSubTree(&body.issuer, issuer);
  issuer->setExpanded(true);
  QTreeWidgetItem* subject = newRow(this, parent, tr("Podmiot"));
  DnQTreeWidgetItem::buildDnSubTree(&body.subject, subject);
  subject->setExpanded(true);
  QTreeWidgetItem* validity = newRow(this, parent, tr("Ważność"));
  newRow(this, validity, tr("ważny od : ") + validityText(body.validity.notBefore));
  newRow(this, validity, tr("ważny do : ") + validityText(body.validity.notAfter));
  validity->setExpanded(true);
  newRow(this, newRow(this, parent, tr("Klucz publiczny")), keyDescription(body));
  newRow(this, newRow(this, parent, tr("Wersja certyfikatu")), versionText(body));
  newRow(this, newRow(this, parent, tr("Numer seryjny")), serialText(body.serialNumber) + QStringLiteral(" (HEX)"));
  if (parent != nullptr)
    parent->setExpanded(true);
  else
    expandAll();
  // Added after the expansion: the extensions start collapsed.
  auto* extensions = new CertExtensionsQTreeWidgetItem(cert);
  extensions->setText(0, tr("Rozszerzenia"));
  if (parent != nullptr)
    parent->addChild(extensions);
  else
    addTopLevelItem(extensions);
}

void CertificateTreeWidget::addNumbered(SignedCertificate* cert, int number)
{
  auto* header = new QTreeWidgetItem(this, 0);
  QString text = tr("Certyfikat nr ") + QString::number(number);
  const std::string id = subjectKeyId(cert);
  if (!id.empty() && id == defaultCertificateId) {
    text += QStringLiteral(" - ") + tr("domyślny");
    QFont bold = header->font(0);
    bold.setWeight(75);
    header->setFont(0, bold);
  }
  header->setText(0, text);
  fillCertificateView(cert, header);
  header->setData(0, kCertificateRole, QVariant::fromValue(cert));
}

void CertificateTreeWidget::fillCertificateView(SignedCertificateList certs)
{
  int number = 1;
  for (SignedCertificate* cert : certs) {
    if (cert == nullptr)
      continue;
    addNumbered(cert, number++);
  }
}

void CertificateTreeWidget::fillCertificateView(CertificateDescList records)
{
  int number = 1;
  for (const CertificateDesc& d : records) {
    auto* copy = new SignedCertificate(d.certificate);
    ownedCertificates.push_back(copy);
    addNumbered(copy, number++);
  }
}

void CertificateTreeWidget::saveCertificatesList(CertificateDescList records)
{
  std::list<CertificateDesc> list;
  for (const CertificateDesc& d : records)
    list.push_back(d);
  savedCertificatesList = std::move(list);
  savedCertificatesVector.assign(savedCertificatesList.begin(), savedCertificatesList.end());
}

void CertificateTreeWidget::releaseCertificates()
{
  for (SignedCertificate* c : ownedCertificates)
    delete c;
  ownedCertificates.clear();
}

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
  text += tab + versionText(body) + lf;
  text += tr("Numer seryjny:") + lf;
  text += tab + serialText(body.serialNumber) + QStringLiteral(" (HEX)") + lf;
}
