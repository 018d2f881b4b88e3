#pragma once
// Asks the user for the detached documents of signatures that were not found:
// one row per missing document, each with the file the user points to.
#include <QDialog>
#include <QSharedPointer>
#include <QString>

#include <list>
#include <vector>

class MVTaskParam;
class QTreeWidget;

class UserSelectDetachedFilesDialog : public QDialog {
  Q_OBJECT
public:
  explicit UserSelectDetachedFilesDialog(QWidget* parent);

  // Lists, per task, the detached documents whose status is -16. Accepting
  // the dialog puts each chosen file in the place of its missing document:
  // the missing entry leaves detachedFiles (with its status) and the chosen
  // path is appended, found (0).
  void fillView(std::list<QSharedPointer<MVTaskParam>>& tasks);
  // The rows listed (missing documents).
  int rowCount() const;
  // Points row `row` to `path` (what the file dialog of the row's button does).
  void setChosenFile(int row, const QString& path);

  void accept() override;

private:
  void chooseForCurrentRow();

  struct Row {
    QSharedPointer<MVTaskParam> task;
    QString missing;
    QString chosen;
  };
  std::vector<Row> rows_;
  QTreeWidget* view_;
};
