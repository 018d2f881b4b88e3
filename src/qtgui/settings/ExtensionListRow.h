#pragma once
// The row of a format page's extension list that applies to a file: the
// entry of the file's extension pattern, else "*.*" (the engine's
// getExtensionType), shared by the signature and the seal page.
#include <QListView>
#include <QModelIndex>
#include <QStandardItemModel>
#include <QString>

#include "engine/MrvGuiCtx.h"

// Makes the row of `path` current in `view` over `model`; making a row
// current saves the row left and shows the new one (the page's slot), so a
// row already current is shown again through `show`. The first row when no
// entry matches (nothing becomes current then); invalid without a model.
template <class Show>
QModelIndex selectExtensionRow(QStandardItemModel* model, QListView* view, const QString& path, Show show)
{
  QString pattern = QStringLiteral("*.*");
  if (mrvGuiCtx != nullptr)
    mrvGuiCtx->getExtensionType(path, pattern);
  const QList<QStandardItem*> found =
      model ? model->findItems(pattern, Qt::MatchExactly | Qt::MatchCaseSensitive) : QList<QStandardItem*>();
  if (found.isEmpty())
    return model ? model->index(0, 0) : QModelIndex();
  QModelIndex index = found.first()->index();
  if (view->currentIndex() != index)
    view->setCurrentIndex(index);
  else
    show(index);
  return index;
}
