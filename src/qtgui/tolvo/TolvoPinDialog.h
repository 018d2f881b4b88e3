#pragma once
// PIN entry for a remote-signing key. The typed text lives in the line edit
// and in the copies the caller takes; the dialog wipes its own when it goes.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class TolvoPinDialog : public QDialog {
  Q_OBJECT
public:
  explicit TolvoPinDialog(QDialog* parent);
  ~TolvoPinDialog() override;

  // The typed PIN.
  QString getPassword() const;

private:
  QLineEdit* edit_;
  QPushButton* ok_;
};
