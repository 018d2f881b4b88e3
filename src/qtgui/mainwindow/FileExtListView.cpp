#include "mainwindow/FileExtListView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QStandardItem>
#include <QStandardItemModel>

#include "settings/SignatureFileExtProfile.h"

namespace {

// Item roles of the extension list (as the format pages set them).
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kRemovingRole = Qt::UserRole + 5;

const char kNewPattern[] = "*.";

}  // namespace

FileExtListView::FileExtListView(QWidget* parent) : QListView(parent), menu(new QMenu(this))
{
  addExtAction = new QAction(QIcon(QStringLiteral(":/images/images/add-48.png")), QObject::tr("Dodaj rozszerzenie"),
                             this);
  deleteExtAction = new QAction(QIcon(QStringLiteral(":/images/images/error-48.png")),
                                QObject::tr("Usuń rozszerzenie"), this);
  menu->addAction(addExtAction);
  menu->addAction(deleteExtAction);
  installEventFilter(this);
  connect(addExtAction, &QAction::triggered, this, &FileExtListView::onAddAction);
  connect(deleteExtAction, &QAction::triggered, this, &FileExtListView::onDeleteAction);
}

bool FileExtListView::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::ContextMenu)
    showMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
  return QListView::eventFilter(watched, event);
}

void FileExtListView::showMenu(const QPoint& globalPosition) { menu->popup(globalPosition); }

void FileExtListView::setIndex(const QModelIndex& index)
{
  if (index.row() < 0 || index.column() < 0 || index.model() == nullptr)
    return;
  QModelIndex shown = index;
  Q_EMIT modelDataSet(shown);
}

void FileExtListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
  // The page does its own handling of the change: it stores its controls into
  // the row left and shows the row entered.
  QAbstractItemModel* m = model();
  if (m == nullptr)
    return;
  QModelIndex left = m->index(previous.row(), previous.column());
  QModelIndex entered = m->index(current.row(), current.column());
  Q_EMIT modelDataSave(left);
  Q_EMIT modelDataSet(entered);
}

void FileExtListView::onAddAction()
{
  auto* m = qobject_cast<QStandardItemModel*>(model());
  if (m == nullptr)
    return;
  const QString pattern = QString::fromLatin1(kNewPattern);
  if (!m->findItems(pattern, Qt::MatchExactly | Qt::MatchCaseSensitive, 0).isEmpty())
    return;  // an unfinished new row exists
  auto* item = new QStandardItem(pattern);
  item->setData(QVariant::fromValue(SignatureFileExtProfile(pattern, SGN_FORMAT_XADES, SGN_TYPE_DETACHED, false)),
                kEntryRole);
  m->appendRow(item);
  const QModelIndex last = m->index(m->rowCount() - 1, 0);
  if (!last.isValid())
    return;
  setCurrentIndex(last);
  edit(last);
}

void FileExtListView::onDeleteAction()
{
  QAbstractItemModel* m = model();
  if (m == nullptr || selectionModel() == nullptr)
    return;
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  if (selected.isEmpty() || !selected.first().isValid())
    return;
  const QModelIndex index = selected.first();
  if (index.data(kEntryRole).value<SignatureFileExtProfile>().predefined)
    return;
  m->setData(index, true, kRemovingRole);
  m->removeRow(index.row(), index.parent());
}
