#pragma once
// Lists the correctly verified documents, each with a check box, for the
// conversion to the LONG form.
#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QLabel;
class UserSelectLongConvertDocumentsTreeWidget;

class UserSelectLongConvertDocumentsDialog : public QDialog {
  Q_OBJECT
public:
  explicit UserSelectLongConvertDocumentsDialog(QWidget* parent = nullptr);

  void setApp(QObject* app) { app_ = app; }
  // The checked documents after OK.
  QStringList getUserList() const { return userList_; }
  // One checked row per file.
  void fillView(QStringList& files);

public Q_SLOTS:
  void on_buttonBox_accepted();
  void on_buttonBox_rejected();

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslateUi();

  QObject* app_ = nullptr;
  QStringList userList_;
  QLabel* labelTitle_;
  QLabel* label_;
  UserSelectLongConvertDocumentsTreeWidget* treeWidget_;
  QDialogButtonBox* buttonBox_;
};
