#pragma once
// The card activation of a new card: the activation code (transport code,
// card serial number, for IDPrime cards the card's current codes) and the two
// activation paths, the suite's own module (agent login with the transport
// code, new PUK, new user PINs) and the IDPrime set-up dialog. The
// recertification program uses it without showing it as a window, with a
// code the recertification service handed out.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <vector>

#include "cards/TokenDescription.h"
#include "signcert.h"

class ActivateCardDialog : public QDialog {
  Q_OBJECT
public:
  explicit ActivateCardDialog(QWidget* parent = nullptr);
  ~ActivateCardDialog() override;

  // Checks and takes in an activation code (its leading ";" is removed from
  // `code`). `renewalMode`: the recertification service's versioned code of
  // seven fields, no certificate read. `twoPins` (on acceptance): the code
  // names more than one token. Shows its own errors.
  bool checkActivationCode(QString& code, bool* twoPins, bool renewalMode);
  // Decrypts one secret field (Base64 of IV and AES-128-CBC ciphertext).
  bool decryptPin(const QByteArray& field, QString& secret);

  // Activates the selected card of the suite's module: the agent's login
  // with the transport code, the new PUK, then the user PIN of each token.
  bool activateKarven(QStringList pins, const QString& puk);
  // The IDPrime set-up of the token given to setTokenInformation; the new
  // card PIN and signature PIN on success.
  bool activateIdprime(QString& newCardPin, QString& newSignPin, bool withCertificates);
  // The token to activate.
  void setTokenInformation(const TokenDescription& token);

  // No view refresh: the dialog is used without being shown.
  bool withoutView = false;

  QString activationCode;
  QString transportCode;
  QString cardSerial;
  std::vector<SignedCertificate> userCertificates;
  QStringList tokenNames;
  QString cardPin;
  QString signPin;
  QString cardPuk;
  bool activationCodeRequired = true;
  bool activationCodeLoaded = false;
  // A certificate of the code is there to show.
  bool certificateLoaded = false;
  QString tokenName;
  QString tokenSerial;
  QString tokenReader;

private:
  void showError(const QString& text) const;
  // A failed module call of the activation: the message, the arrow cursor
  // and the log line.
  void reportKarvenFailure(int code) const;
  void wipeCodes();
};
