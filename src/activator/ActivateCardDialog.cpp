#include "activator/ActivateCardDialog.h"
#include "activator/ActivationCode.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <string>

#include "cards/Pkcs11Utils.h"
#include "cardservice/IdPrimeChangePinDialog.h"
#include "engine/MVSecret.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/OverrideCursor.h"
#include "rezede/GuiCtx.h"

#if defined(MORVELAN_REZEDE)
#include "cardservice/RezedeificationLogger.h"
#endif

namespace {

// The program's log; the activation program writes none.
void logInfo(const char* line)
{
#if defined(MORVELAN_REZEDE)
  RezedeificationLogger::get()->info(line);
#else
  (void)line;
#endif
}

void logError(const std::string& line)
{
#if defined(MORVELAN_REZEDE)
  RezedeificationLogger::get()->error(line);
#else
  (void)line;
#endif
}

// A message over the wait cursor, with the arrow while it is shown.
void tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
  OverrideCursor arrow(Qt::ArrowCursor);
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

// The activation codes' AES key from the settings (32 hexadecimal digits);
// empty when there is none, so that nothing decrypts.
std::string activationKeyHex()
{
  GuiCtx* ctx = GuiCtx::current();
  if (ctx == nullptr || ctx->confManager() == nullptr)
    return std::string();
  return ctx->confManager()->GuiActivationCodeKey;
}

// The key's copy of a parse is wiped as soon as the parse is over.
class KeyCopy {
public:
  KeyCopy() : hex(activationKeyHex()) {}
  ~KeyCopy()
  {
    if (!hex.empty())
      explicit_bzero(&hex[0], hex.size());
  }
  KeyCopy(const KeyCopy&) = delete;
  KeyCopy& operator=(const KeyCopy&) = delete;
  std::string hex;
};

}  // namespace

ActivateCardDialog::ActivateCardDialog(QWidget* parent) : QDialog(parent) {}

ActivateCardDialog::~ActivateCardDialog() { wipeCodes(); }

void ActivateCardDialog::wipeCodes()
{
  for (QString* s : {&cardPin, &signPin, &cardPuk, &transportCode, &activationCode})
    mvWipe(*s);
}

void ActivateCardDialog::showError(const QString& text) const
{
  tell(QMessageBox::Critical, QString::fromUtf8(APP_DISPLAY_NAME), text);
}

bool ActivateCardDialog::checkActivationCode(QString& code, bool* twoPins, bool renewalMode)
{
  userCertificates.clear();
  tokenNames.clear();
  // The caller may pass activationCode itself: copy before it is changed.
  const QString text = code;
  activationCode = text;
  ActivationCodeContent content;
  QString message;
  bool accepted = false;
  {
    KeyCopy key;
    accepted = parseActivationCode(text, renewalMode, key.hex, content, message);
  }
  if (text.startsWith(QLatin1Char(';')))
    code.remove(0, 1);
  // What was read before a fault stays, as after a partial fill.
  if (content.hasCardSerial)
    cardSerial = content.cardSerial;
  if (content.hasTransportCode) {
    mvWipe(transportCode);
    transportCode = content.transportCode;
  }
  QString* const secrets[] = {&cardPin, &signPin, &cardPuk};
  QString* const read[] = {&content.cardPin, &content.signPin, &content.cardPuk};
  for (int k = 0; k < content.secretsRead; ++k) {
    mvWipe(*secrets[k]);
    *secrets[k] = *read[k];
  }
  userCertificates.swap(content.userCertificates);
  tokenNames = content.tokenNames;
  if (!accepted) {
    if (!message.isEmpty())
      showError(message);
    return false;
  }
  if (twoPins != nullptr)
    *twoPins = content.twoPins;
  activationCodeRequired = false;
  if (!renewalMode) {
    activationCodeLoaded = true;
    // The window shows the code's first certificate, when it carries one.
    certificateLoaded = !userCertificates.empty();
  }
  return true;
}

bool ActivateCardDialog::decryptPin(const QByteArray& field, QString& secret)
{
  KeyCopy key;
  QString message;
  if (decryptActivationSecret(field, key.hex, secret, message))
    return true;
  showError(message);
  return false;
}

void ActivateCardDialog::setTokenInformation(const TokenDescription& token)
{
  tokenName = token.label;
  tokenSerial = token.serialNumber;
  tokenReader = token.slotDescription;
}

void ActivateCardDialog::reportKarvenFailure(int code) const
{
  const QString text = code == Pkcs11Utils::P11R_WRONG_PIN
                           ? tr("Nieprawidłowy kod aktywacyjny") + QStringLiteral("!")
                           : tr("Wystąpił błąd!\n") + Pkcs11Utils::getErrorText(code);
  tell(QMessageBox::Critical, QString(), text);
  logError(" ActivateCardDialog::activateKarven(). return FALSE END");
}

bool ActivateCardDialog::activateKarven(QStringList pins, const QString& puk)
{
  logInfo(" ActivateCardDialog::activateKarven(). BEGIN");
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (const int rc = p11.login(transportCode, CKU_KARVEN_PERSONALIZATION_AGENT)) {
    reportKarvenFailure(rc);
    return false;
  }
  if (const int rc = p11.activateCard(puk)) {
    reportKarvenFailure(rc);
    return false;
  }
  // Token i of the code gets the i-th PIN; with no names the selected token
  // gets the first.
  do {
    if (pins.isEmpty()) {
      reportKarvenFailure(Pkcs11Utils::P11R_GENERAL_ERROR);
      return false;
    }
    if (!tokenNames.isEmpty() && !p11.selectTokenByName(tokenNames.first(), tokenReader)) {
      tell(QMessageBox::Critical, QString(), tr("Nie znaleziono tokenu o określonej nazwie!\n"));
      logError("ActivateCardDialog::activateKarven(). No token found with name: " +
               tokenNames.first().toStdString());
      logError("ActivateCardDialog::activateKarven(). return FALSE END");
      return false;
    }
    if (const int rc = p11.initPin(puk, pins.first())) {
      logError("ActivateCardDialog::activateKarven(). initPin return: " + Pkcs11Utils::getErrorText(rc).toStdString());
      reportKarvenFailure(rc);
      return false;
    }
    if (!tokenNames.isEmpty())
      tokenNames.removeFirst();
    mvWipe(pins.first());
    pins.removeFirst();
  } while (!tokenNames.isEmpty());
  tell(QMessageBox::Information, QString::fromUtf8(APP_DISPLAY_NAME), tr("Karta aktywowana."));
  logInfo(" ActivateCardDialog::activateKarven(). return TRUE END");
  return true;
}

bool ActivateCardDialog::activateIdprime(QString& newCardPin, QString& newSignPin, bool withCertificates)
{
  logInfo(" ActivateCardDialog::activateIdprime(). BEGIN");
  activationCodeLoaded = withCertificates;
  if (!withCertificates && !tokenName.isEmpty())
    tokenNames.append(tokenName);
  auto notFound = [this]() {
    showError(tr("Nie znaleziono tokenu o określonej nazwie!\n"));
    logError(" ActivateCardDialog::activateIdprime(). return FALSE END");
  };
  if (tokenNames.isEmpty() || tokenNames.first() != tokenName) {
    notFound();
    tokenNames.clear();
    cardSerial.clear();
    return false;
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (!p11.selectTokenByName(tokenNames.first(), tokenReader)) {
    notFound();
    return false;
  }
  IdPrimeChangePinDialog dialog(nullptr);
  const QString serial = cardSerial.isEmpty() ? tokenSerial : cardSerial;
  logInfo(("ActivateCardDialog::activateIdprime(). Card serial number: " + serial.toStdString()).c_str());
  bool ok = false;
  {
    OverrideCursor arrow(Qt::ArrowCursor);
    ok = dialog.initCustomComponents(serial, cardPin, signPin, cardPuk);
  }
  if (!ok) {
    // The set-up dialog has told why. No certificate travels with a renewal
    // code, so there is none to offer for a card that is active already.
    PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
    if (const int rc = p11.getPinState(state))
      showError(Pkcs11Utils::getErrorText(rc));
    return false;
  }
  if (dialog.exec() != QDialog::Accepted) {
    logInfo(" ActivateCardDialog::activateIdprime(). return FALSE END");
    return false;
  }
  // Copies of their own: the set-up dialog wipes its codes when it goes.
  for (QString* s : {&newCardPin, &newSignPin, &cardPin, &signPin})
    mvWipe(*s);
  mvAppendCopy(newCardPin, dialog.newPin1());
  mvAppendCopy(newSignPin, dialog.newPin3());
  mvAppendCopy(cardPin, newCardPin);
  mvAppendCopy(signPin, newSignPin);
  tell(QMessageBox::Information, QString::fromUtf8(APP_DISPLAY_NAME), tr("Karta aktywowana."));
  logInfo(" ActivateCardDialog::activateIdprime(). return TRUE END");
  return true;
}
