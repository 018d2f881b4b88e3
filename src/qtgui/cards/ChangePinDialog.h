#pragma once
// The dialog that changes a token's user PIN, or unblocks it with the PUK
// (the security officer's PIN) and a new user PIN.
#include <QDialog>
#include <QString>

#include "cards/TokenDescription.h"

class QLabel;
class QLineEdit;
class QPushButton;

class ChangePinDialog : public QDialog {
  Q_OBJECT
public:
  enum DialogType { ChangePin = 0, UnblockPin = 1 };

  explicit ChangePinDialog(QWidget* parent = nullptr);
  ~ChangePinDialog() override;

  // Prepares the dialog for `type` and `token`. An empty description makes
  // it take the first module of the profile's list that shows a card, and
  // that module's first token. False, after its own message, when no token
  // can be used.
  bool initCustomComponents(DialogType type, TokenDescription token);

  DialogType type() const { return type_; }
  const TokenDescription& token() const { return token_; }

protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private Q_SLOTS:
  void apply();

private:
  DialogType type_ = ChangePin;
  TokenDescription token_;
  QLabel* tokenLabel_ = nullptr;
  QLabel* firstLabel_ = nullptr;
  QLineEdit* firstPin_ = nullptr;
  QLineEdit* newPin_ = nullptr;
  QLineEdit* repeatPin_ = nullptr;
  QPushButton* okButton_ = nullptr;
  bool loggingOn_ = false;
};
