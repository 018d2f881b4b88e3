#include "documents/UserSelectLongConvertDocumentsTreeWidget.h"

#include <QCheckBox>

UserSelectLongConvertDocumentsTreeWidget::UserSelectLongConvertDocumentsTreeWidget(QWidget* parent)
    : QTreeWidget(parent)
{
}

void UserSelectLongConvertDocumentsTreeWidget::addFiles(const QStringList& files)
{
  for (const QString& path : files) {
    auto* row = new QTreeWidgetItem(this);
    row->setText(1, path);
    row->setSizeHint(0, QSize(40, 20));
    row->setSizeHint(1, QSize(20, 20));
    auto* check = new QCheckBox(this);
    check->setChecked(true);
    setItemWidget(row, 0, check);
  }
  expandAll();
  resizeColumnToContents(0);
}

QStringList UserSelectLongConvertDocumentsTreeWidget::checkedFiles() const
{
  QStringList checked;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = topLevelItem(i);
    const auto* check = qobject_cast<const QCheckBox*>(itemWidget(row, 0));
    if (check != nullptr && check->isChecked())
      checked.append(row->text(1));
  }
  return checked;
}
