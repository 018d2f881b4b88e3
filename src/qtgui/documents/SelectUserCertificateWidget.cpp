/*
 * Builds a scroll area around one certificate list, passing the certificates in and the selection
 * out. The list does the showing; this widget adds the frame, font and style, and ties a double
 * click to the OK of the parent dialog. The selection is read from the list at each call, so there
 * is no second copy of it to keep in step.
 */
#include "documents/SelectUserCertificateWidget.h"

#include <QFont>
#include <QScrollArea>
#include <QVBoxLayout>

#include "documents/SelectUserCertificateDialog.h"
#include "viewers/CertificateListWidget.h"

namespace {

const char kListStyle[] =
    "QListWidget::item { background-color: white; color: #222222; border-bottom: 10px solid "
    "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #d0d0d0, stop: 1 white); }"
    "QListWidget::item:selected { color: #c3e6ff; }";

}  // namespace

SelectUserCertificateWidget::SelectUserCertificateWidget(QWidget* parent)
    : QWidget(parent), listWidget_(nullptr)
{
  setObjectName(QStringLiteral("SelectUserCertificateWidget"));
  resize(910, 600);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  setStyleSheet(QStringLiteral("QScrollArea { background-color: black; }"));

  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_3"));
  outer->setSpacing(6);
  outer->setContentsMargins(0, 0, 0, 0);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("scrollArea"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(true);
  // Created without a parent: setWidget() below hands it to the scroll area, which then owns and
  // deletes it.
  auto* contents = new QWidget;
  contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  auto* inner = new QVBoxLayout(contents);
  inner->setObjectName(QStringLiteral("verticalLayout_2"));
  inner->setSpacing(6);
  inner->setContentsMargins(0, 0, 0, 0);

  listWidget_ = new CertificateListWidget(contents);
  listWidget_->setObjectName(QStringLiteral("listWidget"));
  QFont font = listWidget_->font();
  font.setPointSize(13);
  listWidget_->setFont(font);
  listWidget_->setFrameShape(QFrame::NoFrame);
  listWidget_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  listWidget_->setMovement(QListView::Static);
  listWidget_->setResizeMode(QListView::Fixed);
  listWidget_->setStyleSheet(QString::fromLatin1(kListStyle));
  inner->addWidget(listWidget_);
  scroll->setWidget(contents);
  outer->addWidget(scroll);

  // The cast gives null for a null parent or one that is not the certificate dialog; the widget
  // then still works as a list, without the double click.
  if (auto* dialog = qobject_cast<SelectUserCertificateDialog*>(parent))
    connect(listWidget_, &QListWidget::itemDoubleClicked, dialog, &SelectUserCertificateDialog::on_buttonbox_accepted);
}

void SelectUserCertificateWidget::setCertificates(SignedCertificateList certificates)
{
  listWidget_->setCertificates(std::move(certificates));
}

SignedCertificate* SelectUserCertificateWidget::getSelectedCertificate() const
{
  // first() needs a non-empty list, so an empty selection is answered before it is called.
  const QList<QListWidgetItem*> selected = listWidget_->selectedItems();
  return selected.isEmpty() ? nullptr : CertificateListWidget::certificateOf(selected.first());
}
