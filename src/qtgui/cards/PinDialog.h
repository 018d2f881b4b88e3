#pragma once
// PIN or password entry. The typed text lives only in the line edit and in the
// copies the caller takes; the dialog wipes what it can reach when it closes.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class PinDialog : public QDialog {
  Q_OBJECT
public:
  // `kind`: 1 signing PIN, 2 decryption-key password, 8 trust-anchor medium
  // password, 16 additional signing-key PIN, 32 further PIN, 64 seal password;
  // `pinWording` chooses "PIN" over "hasło" in the prompt.
  PinDialog(int profileType, int kind, QWidget* parent, bool pinWording, QString title);
  ~PinDialog() override;

  // The typed text without surrounding blanks.
  QString getPassword() const;

  void done(int result) override;

private:
  QLineEdit* edit_;
  QPushButton* ok_;
};
