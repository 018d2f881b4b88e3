#include "viewers/CertificateListWidget.h"

#include <QDateTime>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "signcert.h"
#include "viewers/CertificateDetailsWidget.h"

namespace {

const char kFrameStyle[] =
    "QWidget#frameWrapper { border: 2px solid transparent; border-radius: 4px; }"
    "QWidget#frameWrapper[selected=\"true\"] { border: 2px solid #0078d7; }";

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

// Paints a row's background and selection as the list's style says, but not
// its display text: the row's card shows the certificate.
class CardRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
  {
    QStyledItemDelegate::initStyleOption(option, index);
    option->text.clear();
    option->features &= ~QStyleOptionViewItem::HasDisplay;
  }
};

}  // namespace

CertificateListWidget::CertificateListWidget(QWidget* parent) : QListWidget(parent)
{
  setItemDelegate(new CardRowDelegate(this));
  connect(this, &QListWidget::itemSelectionChanged, this, &CertificateListWidget::updateFrames);
}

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
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frameWrapper"));
    frame->setStyleSheet(QString::fromLatin1(kFrameStyle));
    frame->setProperty("selected", false);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* card = new CertificateDetailsWidget(this);
    connect(card, &CertificateDetailsWidget::detailsTreeClicked, this, [this, card] { cardClicked(card); });
    card->setListWidgetItem(item);
    card->setCertificate(c);
    layout->addWidget(card);
    item->setData(kCertificateRole, QVariant::fromValue(c));
    item->setSizeHint(frame->sizeHint());
    addItem(item);
    setItemWidget(item, frame);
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

CertificateDetailsWidget* CertificateListWidget::cardOf(const QListWidgetItem* item) const
{
  QWidget* frame = item != nullptr ? itemWidget(const_cast<QListWidgetItem*>(item)) : nullptr;
  return frame != nullptr ? frame->findChild<CertificateDetailsWidget*>() : nullptr;
}

void CertificateListWidget::cardClicked(const CertificateDetailsWidget* card)
{
  for (int i = 0; i < count(); ++i) {
    if (cardOf(item(i)) == card) {
      setCurrentItem(item(i));
      return;
    }
  }
}

void CertificateListWidget::updateFrames()
{
  for (int i = 0; i < count(); ++i) {
    QListWidgetItem* row = item(i);
    QWidget* frame = itemWidget(row);
    if (frame == nullptr || frame->findChild<CertificateDetailsWidget*>() == nullptr)
      continue;
    frame->setProperty("selected", selectionModel()->isSelected(indexFromItem(row)));
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
  }
}
