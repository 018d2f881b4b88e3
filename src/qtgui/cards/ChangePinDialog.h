#pragma once
// The modal dialog that changes the user PIN of a token, or unblocks a
// blocked user PIN (with the PUK, or for the card PIN of an IDPrime card with
// the administrator PIN that the card service hands out). It works on one
// token of one module through Pkcs11Utils and repeats the token lookup before
// it acts.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

#include "cards/TokenDescription.h"

class Ui_ChangePinDialog;

class ChangePinDialog : public QDialog {
  Q_OBJECT
public:
  enum DialogType {
    CHANGE_PIN = 0,
    UNBLOCK_PIN = 1,
    // The names the button panel used before.
    ChangePin = CHANGE_PIN,
    UnblockPin = UNBLOCK_PIN
  };

  explicit ChangePinDialog(QWidget* parent = nullptr);
  // Unloads the module and wipes the PINs it still holds.
  ~ChangePinDialog() override;

  // Prepares the dialog for `type` and the token; false (after its own
  // message) when the dialog must not be shown. An empty label lets the user
  // choose the token; an empty module path searches the profile's modules.
  bool initCustomComponents(DialogType type, TokenDescription token);

  // The current PIN (or PUK) and the new PIN as typed. The fields are emptied
  // when the dialog closes; after an accepted change these give the values
  // the change used, until the dialog is destroyed.
  QString getOldPin() const;
  QString getNewPin() const;

public Q_SLOTS:
  void clearOldPasswordLine();
  void clearNewPasswordLine();
  void clearConfirmPasswordLine();
  void checkPin(QString text);
  void on_detailsButton_clicked();
  void on_buttonBox_rejected();
  void on_buttonBox_accepted();

protected:
  bool selectToken(TokenDescription& token, bool keepCloudTokens, QStringList libraryPaths);
  bool getAdminPinForThales(QString& adminPin);

  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void done(int result) override;

private:
  void emptyPinFields();
  void setOkEnabled(bool enabled);
  // The length hint: the bounds in force, and whether the card profile's
  // policy narrowed the token's own.
  void showLengths();
  bool idPrimeCardPinUnblock(const QString& foundLabel) const;

  std::unique_ptr<Ui_ChangePinDialog> ui;
  DialogType dialogType = CHANGE_PIN;
  int pinMinLength = 0;
  int pinMaxLength = 0;
  bool profilePolicy = false;
  bool cannotUnblock = true;
  QString libraryPath;
  QString label, serialNumber, slotDescription, model, manufacturerId;
  QWidget* parentWidget;
  // The PINs of an accepted change, kept for getOldPin/getNewPin once the
  // fields are emptied.
  QString acceptedOldPin, acceptedNewPin;
  bool acceptedPinsKept = false;
};
