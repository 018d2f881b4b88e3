#include "documents/SelectProfileDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

SelectProfileDialog::SelectProfileDialog(QWidget* parent) : QDialog(parent), list_(new QListWidget(this))
{
  setWindowTitle(tr("Wybór profilu"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("Wybierz profil:"), this));
  list_->setObjectName(QStringLiteral("profileList"));
  layout->addWidget(list_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(buttons);
  QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
  ok->setEnabled(false);
  connect(list_, &QListWidget::currentRowChanged, ok, [ok](int row) { ok->setEnabled(row >= 0); });
  connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SelectProfileDialog::setProfileNameList(const QStringList& names)
{
  list_->clear();
  list_->addItems(names);
  if (!names.isEmpty())
    list_->setCurrentRow(0);
}

QString SelectProfileDialog::getSelectedProfileName() const
{
  const QListWidgetItem* item = list_->currentItem();
  return item ? item->text() : QString();
}
