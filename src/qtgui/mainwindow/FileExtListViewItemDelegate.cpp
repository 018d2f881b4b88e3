#include "mainwindow/FileExtListViewItemDelegate.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPersistentModelIndex>
#include <QStandardItemModel>

#include "mainwindow/FileExtValidator.h"
#include "mainwindow/GuiConstants.h"
#include "settings/SignatureFileExtProfile.h"

namespace {

// Item roles of the extension list (as the format pages set them).
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kRemovingRole = Qt::UserRole + 5;

bool hasEntry(const QModelIndex& index)
{
  const QVariant v = index.data(kEntryRole);
  return v.isValid() && v.userType() == qMetaTypeId<SignatureFileExtProfile>();
}

void removeRow(QAbstractItemModel* model, const QPersistentModelIndex& index)
{
  if (!index.isValid())
    return;
  // The page does not store its controls into a row on its way out.
  model->setData(index, true, kRemovingRole);
  model->removeRow(index.row(), index.parent());
}

}  // namespace

QWidget* FileExtListViewItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                                   const QModelIndex& index) const
{
  if (!hasEntry(index))
    return QStyledItemDelegate::createEditor(parent, option, index);
  if (index.data(kEntryRole).value<SignatureFileExtProfile>().predefined)
    return nullptr;
  auto* editor = new QLineEdit(parent);
  auto* model = qobject_cast<QStandardItemModel*>(const_cast<QAbstractItemModel*>(index.model()));
  editor->setValidator(new FileExtValidator(model, editor));
  return editor;
}

void FileExtListViewItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!hasEntry(index) || line == nullptr) {
    QStyledItemDelegate::setEditorData(editor, index);
    return;
  }
  line->clear();
  line->insert(index.data(kEntryRole).value<SignatureFileExtProfile>().pattern);
}

void FileExtListViewItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                               const QModelIndex& index) const
{
  auto* line = qobject_cast<QLineEdit*>(editor);
  if (!hasEntry(index) || line == nullptr) {
    QStyledItemDelegate::setModelData(editor, model, index);
    return;
  }
  const QString pattern = line->text().toUpper();
  bool taken = false;
  for (int row = 0; row < model->rowCount(index.parent()) && !taken; ++row)
    taken = row != index.row() && model->index(row, 0, index.parent()).data().toString() == pattern;

  if (pattern == QLatin1String("*.")) {
    // An empty extension deletes the row.
    removeRow(model, index);
  } else if (taken) {
    // The box runs its own event loop, in which the rows may move: the
    // edited row is followed through a persistent index.
    const QPersistentModelIndex edited(index);
    QMessageBox::critical(editor->window(), appDisplayName(),
                          QObject::tr("Rozszerzenie już istnieje!"), QMessageBox::Ok);
    removeRow(model, edited);
  } else {
    auto entry = index.data(kEntryRole).value<SignatureFileExtProfile>();
    entry.pattern = pattern;
    model->setData(index, pattern, Qt::EditRole);
    model->setData(index, QVariant::fromValue(entry), kEntryRole);
  }
  model->sort(0, Qt::AscendingOrder);
}
