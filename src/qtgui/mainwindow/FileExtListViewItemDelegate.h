#pragma once
// The in-place editor of the extension list: a line edit with the extension
// validator for the rows that carry a mapping entry, none for predefined
// rows. A commit renames the row, removes it (the bare "*." or a pattern
// another row has, the latter with a message) and sorts the list.
#include <QStyledItemDelegate>

class FileExtListViewItemDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
