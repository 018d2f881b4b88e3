#pragma once
// The application-modal window that changes the user PIN of a token on the
// PKCS#11 module the last card check found a card with.
#include <QByteArray>
#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace cardwindows {

// The module the last successful card check loaded (any thread).
QString checkedModulePath();
void setCheckedModulePath(const QString& path);

// One slot of a module that holds a token.
struct TokenEntry {
  int slot = 0;  // index into the module's list of slots with a token
  QString label;
  QString serial;
  QString manufacturer;
  bool pinLocked = false;
};

// The tokens of the module at `path`; `rc` is 0 or a Pkcs11Utils code.
std::vector<TokenEntry> listTokens(const QString& path, int& rc);
// C_SetPIN on the token of `slot` in a session of its own; 0 or the
// Pkcs11Utils code of the failure (3 a wrong PIN, 5 a blocked one).
int changeUserPin(const QString& path, int slot, const QByteArray& oldPin, const QByteArray& newPin);
// Logs in as the security officer with the PUK and sets a new user PIN.
int unblockUserPin(const QString& path, int slot, const QByteArray& puk, const QByteArray& newPin);

}  // namespace cardwindows

class ChangeTokenPinWindow : public QWidget {
  Q_OBJECT
public:
  // A window of its own over `parent`, destroyed when closed; the caller
  // shows it. Reads the tokens of the checked module.
  explicit ChangeTokenPinWindow(QWidget* parent = nullptr);
  ~ChangeTokenPinWindow() override;

  QString modulePath() const { return module_; }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
  void changePin();

private:
  QString module_;
  std::vector<cardwindows::TokenEntry> tokens_;
  QLabel* moduleLabel_ = nullptr;
  QComboBox* tokenCombo_ = nullptr;
  QLineEdit* oldPin_ = nullptr;
  QLineEdit* newPin_ = nullptr;
  QLineEdit* repeatPin_ = nullptr;
  QPushButton* changeButton_ = nullptr;
  bool loggingOn_ = false;
};
