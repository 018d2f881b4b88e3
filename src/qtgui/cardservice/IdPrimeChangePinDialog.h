#pragma once
// The set-up of a new IDPrime card's codes: the holder replaces the transport
// codes (card PIN, signature PIN, PUK) with their own. The card is found
// through the configured PKCS#11 module; the codes change through the card
// vendor's module, by PIN role, all on the slot of the card's non-qualified
// token. The dialog closes accepted only when all three changes succeeded.
//
// A change that succeeded makes its new code the current one, so another OK
// after a partial failure repeats only what failed and never presents a code
// the card no longer holds. Every PIN the dialog held is wiped when it goes.
#include <QDialog>
#include <QPixmap>
#include <QString>

#include <memory>

#include "cards/TokenDescription.h"

class QLineEdit;
class Ui_IdPrimeChangePinDialog;

class IdPrimeChangePinDialog : public QDialog {
  Q_OBJECT
public:
  // Simple mode, OK disabled.
  explicit IdPrimeChangePinDialog(QWidget* parent = nullptr);
  ~IdPrimeChangePinDialog() override;

  // Finds the card of `serialNumber` (two tokens) and checks that its user
  // PIN waits to be changed; stores the three current codes. False when the
  // card cannot be set up: the reason has been shown, and the dialog must not be.
  bool initCustomComponents(const QString& serialNumber, const QString& currentPin1, const QString& currentPin3,
                            const QString& currentPin4);

  // The new codes after acceptance: the card PIN, the signature PIN (the card
  // PIN in simple mode) and the PUK.
  const QString& newPin1() const { return m_newPin1; }
  const QString& newPin3() const { return m_newPin3; }
  const QString& newPin4() const { return m_newPin4; }

public Q_SLOTS:
  void clearNewPasswordLine();
  void clearConfirmPasswordLine();
  void checkPin();
  void on_detailsButton_clicked();
  void on_buttonBox_rejected();
  void on_buttonBox_accepted();
  void on_advancedOptionsCheckBox_clicked();
  void on_newPin1VisibilityToolButton_pressed();
  void on_newPin1VisibilityToolButton_released();
  void on_newPin3VisibilityToolButton_pressed();
  void on_newPin3VisibilityToolButton_released();
  void on_newPin4VisibilityToolButton_pressed();
  void on_newPin4VisibilityToolButton_released();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  bool checkPins();
  void setTokensInfo();
  void setPinsLengths();
  void showAdvancedPinOptions();
  void hideAdvancedPinOptions();
  void updateNewPin1InputStatus();
  void updateNewPin3InputStatus();
  void updateNewPin4InputStatus();
  void clearAllPasswords();

  bool advanced() const;
  // Whether `code` must be refused as equal to the current code of `role`
  // (0 card PIN, 1 signature PIN, 2 PUK); a code already set by this dialog
  // is not refused.
  bool sameAsCurrent(int role, const QString& code) const;
  // Finds the stored token again through the loaded module; false (shown)
  // when it cannot be found or is another card.
  bool checkToken(const TokenDescription& token);

  QString m_currentPin1;
  QString m_currentPin3;
  QString m_currentPin4;
  std::unique_ptr<Ui_IdPrimeChangePinDialog> ui;
  TokenDescription m_qualifiedToken;
  TokenDescription m_nonQualifiedToken;
  int m_pin1MinLength;
  int m_pin1MaxLength;
  int m_pin3MinLength;
  int m_pin3MaxLength;
  int m_pin4MinLength;
  int m_pin4MaxLength;
  QString m_newPin1;
  QString m_newPin3;
  QString m_newPin4;
  QPixmap m_validPixmap;
  QPixmap m_invalidPixmap;
  // Which codes this dialog has changed on the card already (card PIN,
  // signature PIN, PUK); their current codes are then the new ones.
  bool m_changed[3] = {false, false, false};
};
