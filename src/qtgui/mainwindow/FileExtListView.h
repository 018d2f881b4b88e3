#pragma once
// The list of an extension mapping on the format pages: one row per pattern
// over the page's QStandardItemModel, a context menu to add and delete rows,
// and the signals that let the page store its controls into the row left and
// show the row entered.
#include <QListView>
#include <QModelIndex>

class QAction;
class QMenu;

class FileExtListView : public QListView {
  Q_OBJECT
public:
  explicit FileExtListView(QWidget* parent = nullptr);

  // Pops the menu up on a context-menu event; the event goes on to the list.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Tells the page to show `index` (a valid index of a model).
  void setIndex(const QModelIndex& index);

  // The context menu: the add action, then the delete action.
  QMenu* contextMenu() const { return menu; }

Q_SIGNALS:
  void modelDataSave(QModelIndex& index);
  void modelDataSet(QModelIndex& index);

public Q_SLOTS:
  // Appends a new row "*." (unless an unfinished one exists) and edits it.
  void onAddAction();
  // Removes the selected row unless it is predefined.
  void onDeleteAction();
  void showMenu(const QPoint& globalPosition);

protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
  QMenu* menu;  // child of the view
  QAction* addExtAction;
  QAction* deleteExtAction;
};
