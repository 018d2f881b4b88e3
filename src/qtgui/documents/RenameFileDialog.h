#pragma once
// The new name of an output file that already exists: the current name, a
// line for the new one and a file chooser. OK refuses a name that exists.
// exec() is non-zero when accepted.
#include <QDialog>
#include <QString>

#include <memory>

class Ui_RenameFileDialogClass;

class RenameFileDialog : public QDialog {
  Q_OBJECT
public:
  explicit RenameFileDialog(QWidget* parent = nullptr);
  ~RenameFileDialog() override;

  void setNewFileName(const QString& name);
  void setActualFileName(const QString& name);
  // The line as typed, not trimmed.
  QString getNewFileName() const;

public Q_SLOTS:
  void my_on_buttonBox_accepted();
  void my_on_buttonBox_rejected();
  void on_buttonSelect_clicked();

private:
  std::unique_ptr<Ui_RenameFileDialogClass> ui;
};
