#pragma once
// Asks the user for the detached documents of signatures that the engine did
// not find: one row per signature file, under it one row per missing
// document, each pointed to through a file dialog (double click or the
// context menu).
#include <QDialog>
#include <QIcon>
#include <QSharedPointer>
#include <QString>
#include <QTreeWidget>

#include <list>

class MVTaskParam;
class QDialogButtonBox;
class QFrame;
class QLabel;

class UserSelectDetachedFilesTreeWidget : public QTreeWidget {
  Q_OBJECT
public:
  enum ItemType { DocumentItem = 1001, SignatureFileItem = 1002 };
  enum ItemRole {
    TaskParamRole = Qt::UserRole + 1,      // signature row: QSharedPointer<MVTaskParam>
    DocumentChosenRole = Qt::UserRole + 5  // column 1 of a document row: bool
  };

  explicit UserSelectDetachedFilesTreeWidget(QWidget* parent = nullptr);

  // What a choice in the file dialog does to a document row.
  static void setChosenDocument(QTreeWidgetItem* row, const QString& path);

public Q_SLOTS:
  // Lets the user point the first selected document row to a file.
  void onFindDocAction();

protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

class UserSelectDetachedFilesDialog : public QDialog {
  Q_OBJECT
public:
  explicit UserSelectDetachedFilesDialog(QWidget* parent);

  // Per task, in order: its signature row and a row for every document whose
  // status is -16.
  void fillView(std::list<QSharedPointer<MVTaskParam>>& tasks);
  // The document rows listed, over all signatures.
  int rowCount() const;
  // Points document row `row` (counted over all signatures) to `path`, as a
  // choice in its file dialog does.
  void setChosenFile(int row, const QString& path);

  // Puts every chosen file in the place of its document in the task, then
  // closes with Accepted; stays open when a top-level row is no signature row.
  void accept() override;

public Q_SLOTS:
  void on_buttonBox_accepted();
  void on_buttonBox_rejected();

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslateUi();
  QTreeWidgetItem* documentRow(int row) const;

  QIcon folderIcon_;
  QWidget* header_;
  QLabel* labelIcon_;
  QLabel* labelTitle_;
  QLabel* labelSubtitle_;
  UserSelectDetachedFilesTreeWidget* treeWidget_;
  QDialogButtonBox* buttonBox_;
};
