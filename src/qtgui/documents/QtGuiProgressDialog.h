#pragma once
// The progress of a running task list: the action, the file being processed
// and the bar. 100 ends the run; Cancel (or closing the window before) asks
// the owner to cancel and keeps the dialog open until the owner ends the run.
#include <QDialog>
#include <QString>

#include <memory>

class ProgressBarEvent;
class Ui_QtGuiProgressDialog;

class QtGuiProgressDialog : public QDialog {
  Q_OBJECT
public:
  // Shows itself (not modal) with the busy cursor.
  explicit QtGuiProgressDialog(QWidget* parent = nullptr);
  ~QtGuiProgressDialog() override;

public Q_SLOTS:
  void setActionLabel(QString txt);
  void setFileNameLabel(QString txt);
  void selectProgress(ProgressBarEvent progressEvent);

Q_SIGNALS:
  void tasksExecutionCompleted();
  void tasksExecutionCancelled();

protected:
  void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
  void onTaskCancel();

private:
  std::unique_ptr<Ui_QtGuiProgressDialog> ui;
};
