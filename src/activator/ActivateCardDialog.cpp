#include "activator/ActivateCardDialog.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>

#include <algorithm>
#include <cstring>
#include <string>

#include "LvEcbCbc.h"
#include "cards/Pkcs11Utils.h"
#include "cardservice/IdPrimeChangePinDialog.h"
#include "engine/MVSecret.h"
#include "libpkcs11obj/pkcs11karven.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "rezede/GuiCtx.h"

#if defined(MORVELAN_REZEDE)
#include "cardservice/RezedeificationLogger.h"
#endif

namespace {

constexpr int kBlock = 16;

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

// The arrow over a wait cursor while a message is shown.
class ArrowCursor {
public:
  ArrowCursor() { QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor)); }
  ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
  ArrowCursor(const ArrowCursor&) = delete;
  ArrowCursor& operator=(const ArrowCursor&) = delete;
};

// A message over the wait cursor, with the arrow while it is shown.
void tell(QMessageBox::Icon icon, const QString& title, const QString& text)
{
  ArrowCursor arrow;
  QMessageBox box(icon, title, text, QMessageBox::Ok);
  box.exec();
}

// The activation codes' AES key from the settings: 32 hexadecimal digits.
// False when it is not set or malformed.
bool activationKey(unsigned char (&key)[kBlock])
{
  GuiCtx* ctx = GuiCtx::current();
  if (ctx == nullptr || ctx->confManager() == nullptr)
    return false;
  const std::string& hex = ctx->confManager()->GuiActivationCodeKey;
  if (hex.size() != 2 * kBlock)
    return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  for (int i = 0; i < kBlock; ++i) {
    const int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      std::memset(key, 0, sizeof key);
      return false;
    }
    key[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return true;
}

// AES-128-CBC with PKCS #7 padding in one call; false on any cipher failure
// (no key, short vector, no or partial ciphertext, wrong padding).
bool decryptAesCbc(const QByteArray& iv, const QByteArray& cipherText, QByteArray& plain)
{
  plain.clear();
  if (iv.size() < kBlock || cipherText.isEmpty() || cipherText.size() % kBlock != 0)
    return false;
  unsigned char key[kBlock];
  if (!activationKey(key))
    return false;
  QByteArray out(cipherText.size(), '\0');
  bool ok = false;
  try {
    LvCbc cbc(LV_BC_ALGO_AES, LV_SYM_ENC_PAD_PKCS7);
    cbc.setKey(key, kBlock);
    const unsigned int n =
        cbc.process(LV_SYM_ENC_DIR_DECRYPT, reinterpret_cast<const unsigned char*>(iv.constData()), kBlock,
                    reinterpret_cast<const unsigned char*>(cipherText.constData()),
                    static_cast<unsigned int>(cipherText.size()), reinterpret_cast<unsigned char*>(out.data()));
    if (n <= static_cast<unsigned int>(out.size())) {
      plain = QByteArray(out.constData(), static_cast<int>(n));
      ok = true;
    }
  } catch (...) {
    ok = false;
  }
  std::fill(out.begin(), out.end(), '\0');
  std::memset(key, 0, sizeof key);
  return ok;
}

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
  tokenNames.clear();
  activationCode = code;
  if (!code.startsWith(QLatin1Char(';')))
    return false;
  code.remove(0, 1);
  const QStringList fields = code.split(QLatin1Char(';'), Qt::KeepEmptyParts);
  const int n = fields.size();
  const bool versioned = fields[0] == QLatin1String("V1") || fields[0] == QLatin1String("V2");
  const QString badCount = tr("Nieprawidłowy format pliku z kodem aktywacyjnym (błędna liczba tokenów)");
  // Only the recertification service's form is taken here: the versioned
  // code of seven fields, which carries no certificate.
  if (!renewalMode || !versioned || n != 7) {
    showError(badCount);
    return false;
  }
  cardSerial = fields[1];
  if (QByteArray::fromBase64(fields[3].toLatin1()).isEmpty()) {
    showError(tr("Nieprawidłowy format pliku z kodem aktywacyjnym (pusty iv)"));
    return false;
  }
  if (!fields[2].isEmpty()) {
    transportCode = fields[2];
    if (twoPins != nullptr)
      *twoPins = false;
    activationCodeRequired = false;
    return true;
  }
  // An IDPrime card: its current codes travel encrypted. The second PIN
  // follows from the card itself (the set-up dialog), so twoPins stays.
  if (!decryptPin(fields[n - 3].toLatin1(), cardPin) || !decryptPin(fields[n - 2].toLatin1(), signPin) ||
      !decryptPin(fields[n - 1].toLatin1(), cardPuk))
    return false;
  activationCodeRequired = false;
  return true;
}

bool ActivateCardDialog::decryptPin(const QByteArray& field, QString& secret)
{
  if (field.size() < 17) {
    showError(tr("Nieprawidłowy format pliku z kodem aktywacyjnym (błędna długość PIN'u)"));
    return false;
  }
  QByteArray decoded = QByteArray::fromBase64(field);
  QByteArray plain;
  const bool ok = decryptAesCbc(decoded.left(kBlock), decoded.mid(kBlock), plain);
  mvWipe(decoded);
  if (!ok || plain.isEmpty()) {
    mvWipe(plain);
    showError(tr("Nieprawidłowy format pliku z kodem aktywacyjnym (nie można odszyfrować PIN'u)"));
    return false;
  }
  mvWipe(secret);
  secret = QString::fromLatin1(plain);
  mvWipe(plain);
  return true;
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
    ArrowCursor arrow;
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
