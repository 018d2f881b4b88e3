#pragma once
// The card activation of a new card: the activation code (transport code,
// card serial number, for IDPrime cards the card's current codes) and the two
// activation paths, the suite's own module (agent login with the transport
// code, new PUK, new user PINs) and the IDPrime set-up dialog. The
// recertification program uses it without showing it as a window, with a
// code the recertification service handed out.
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <vector>

#include "cards/TokenDescription.h"
#include "signcert.h"

class Ui_ActivateCardDialog;
class QCloseEvent;
class QShowEvent;
class QLabel;
class QLineEdit;

class ActivateCardDialog : public QDialog {
  Q_OBJECT
public:
  explicit ActivateCardDialog(QWidget* parent = nullptr);
  ~ActivateCardDialog() override;

  bool initCustomComponents();
  void resetView();
  void retranslate();
  void setLanguage(const QString& language);
  // The file the code dialog proposes.
  void setActivationCodeFilePath(const QString& path) { activationCodeFilePath = path; }
  // Picks the module that serves the code's card.
  bool selectLibrary();
  // Writes the first certificate of the code to the card's open session.
  bool importCertificate();
  // Logs in to an IDPrime card that is active already and imports the
  // certificate.
  void installCertificate();
  // The label a certificate of the code gets on the card.
  QString certificateLabel(const SignedCertificate& certificate) const;

  Ui_ActivateCardDialog* form() const { return ui; }

public Q_SLOTS:
  void clearPinLine();
  void clearPinLine2();
  void clearPinConfirmLine();
  void clearPinConfirmLine2();
  void clearPukLine();
  void clearPukConfirmLine();
  void checkPin();
  void checkPinConfirm();
  void checkPin2();
  void checkPinConfirm2();
  void checkPuk();
  void checkPukConfirm();
  void enableInput(bool enable);
  bool refreshView();
  void clearLoadedData();
  void setPin2Visible(bool visible);
  bool loadToken();
  bool loadActivationCode(bool isInstallCert = false);
  bool isPinEmpty();
  bool confirmPin();

private Q_SLOTS:
  void on_detailsButton_clicked();
  void on_refreshToolButton_clicked();
  void on_btnClose_clicked();
  void on_btnActivate_clicked();
  void setLanguage_clicked(int index);
  void on_pinVisibilityToolButton_pressed();
  void on_pinVisibilityToolButton_released();
  void on_pinLineEdit2VisibilityToolButton_pressed();
  void on_pinLineEdit2VisibilityToolButton_released();
  void on_pukLineEditVisibilityToolButton_pressed();
  void on_pukLineEditVisibilityToolButton_released();

protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

public:

  // Checks and takes in an activation code (its leading ";" is removed from
  // `code`). `renewalMode`: the recertification service's versioned code of
  // seven fields, no certificate read. `twoPins` (on acceptance): the code
  // names more than one token. Shows its own errors.
  bool checkActivationCode(QString& code, bool* twoPins, bool renewalMode);
  // Decrypts one secret field (Base64 of IV and AES-128-CBC ciphertext).
  bool decryptPin(const QByteArray& field, QString& secret);

  // Activates the selected card of the suite's module: the agent's login
  // with the transport code, the new PUK, then the user PIN of each token.
  bool activateKarven(QStringList pins, QString puk);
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
  QString tokenModel;
  QString tokenManufacturer;
  QString libraryPath;
  QString activationCodeFilePath;
  int pinMinLength = 0;
  int pinMaxLength = 0;
  int pukMinLength = 8;
  int pukMaxLength = 64;
  bool karvenModule = false;
  bool pinInputOk = false;
  bool pin2InputOk = false;
  bool pukInputOk = false;
  bool tokenDataKnown = false;
  bool inputAllowed = false;

private:
  Ui_ActivateCardDialog* ui = nullptr;
  QPixmap okPixmap;
  QPixmap errorPixmap;
  // The language list is being installed: its index changes are not choices.
  bool fillingLanguages = false;
  bool firstShown = false;
  // The entries of the last activation, cut to the limits.
  QString entry(QLineEdit* edit, int maxLength) const;
  bool pin2Shown() const;
  void updateActivateButton();
  void markPair(QLabel* mark, bool ok);
  void showCertificate();

  void showError(const QString& text) const;
  // A failed module call of the activation: the message, the arrow cursor
  // and the log line.
  void reportKarvenFailure(int code) const;
  void wipeCodes();
};
