#include "viewers/CertificateListWidget.h"

#include <QDateTime>

#include "signcert.h"

namespace {

QString dnText(const DistinguishedName& dn)
{
  return QString::fromStdString(dn.toString(DistinguishedName::RFC2253_FLAGS));
}

QString timeText(const X509time& t)
{
  const long long instant = t.exportTime(true);
  if (instant < 0)
    return QStringLiteral("?");
  return QDateTime::fromSecsSinceEpoch(instant, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"));
}

}  // namespace

CertificateListWidget::CertificateListWidget(QWidget* parent) : QListWidget(parent) {}

QString CertificateListWidget::describe(const SignedCertificate& certificate)
{
  const TBSCertificate& body = certificate.tbsCertificate;
  return tr("Wystawiony dla: %1\nWystawiony przez: %2\nWażny od %3 do %4")
      .arg(dnText(body.subject), dnText(body.issuer), timeText(body.validity.notBefore),
           timeText(body.validity.notAfter));
}

void CertificateListWidget::setCertificates(SignedCertificateList certificates)
{
  clear();
  for (SignedCertificate* c : certificates) {
    if (c == nullptr)
      continue;
    auto* item = new QListWidgetItem(describe(*c));
    item->setData(kCertificateRole, QVariant::fromValue(c));
    addItem(item);
  }
}

SignedCertificate* CertificateListWidget::certificateOf(const QListWidgetItem* item)
{
  if (item == nullptr)
    return nullptr;
  const QVariant v = item->data(kCertificateRole);
  if (v.userType() != qMetaTypeId<SignedCertificate*>())
    return nullptr;
  return v.value<SignedCertificate*>();
}
