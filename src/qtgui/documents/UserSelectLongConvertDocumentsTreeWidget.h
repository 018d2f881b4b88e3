#pragma once
// The check-box list of files of the item-type page and of the LONG-form
// document dialog: column 0 a check box, column 1 the path.
#include <QStringList>
#include <QTreeWidget>

class UserSelectLongConvertDocumentsTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  explicit UserSelectLongConvertDocumentsTreeWidget(QWidget* parent = nullptr);

  // Adds one row per file, its check box checked, then expands the rows and
  // fits column 0 to its contents.
  void addFiles(const QStringList& files);
  // The paths of the rows whose check box is checked, in row order.
  QStringList checkedFiles() const;
};
