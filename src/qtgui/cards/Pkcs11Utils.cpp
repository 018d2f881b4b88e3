#include "cards/Pkcs11Utils.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/MVSecret.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/api/core/profileapi.h"
#include "src/api/messages/resultapi.h"
#include "src/pkcs11/pkcs11dev.h"
#include "src/src/keys/keymgr.h"

namespace {

void critical(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(APP_DISPLAY_NAME), text, QMessageBox::Ok);
  box.exec();
}

// A blank-padded field of the token information without its padding.
QString field(const CK_UTF8CHAR* bytes, std::size_t n)
{
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).trimmed();
}

}  // namespace

Pkcs11Utils& Pkcs11Utils::Instance()
{
  static Pkcs11Utils instance;
  return instance;
}

Pkcs11Utils::Pkcs11Utils() : device_(new PKCS11Device) {}

Pkcs11Utils::~Pkcs11Utils() = default;

int Pkcs11Utils::initLibrary(const QString& modulePath)
{
  loaded_.clear();
  const QByteArray path = modulePath.toUtf8();
  if (path.isEmpty())
    return P11U_LOAD;
  const int rc = device_->initLib(path.constData());
  if (rc != 0)
    return rc < 0 ? P11U_LOAD : rc;
  loaded_ = modulePath;
  return P11U_OK;
}

void Pkcs11Utils::deinitLibrary()
{
  loaded_.clear();
  device_.reset(new PKCS11Device);
}

int Pkcs11Utils::initSlots(int& count)
{
  count = 0;
  if (loaded_.isEmpty())
    return P11U_LOAD;
  if (device_->initSlots(0) != 0 || device_->slotNum == 0)
    return P11U_NO_READER;
  if (device_->initSlots(1) != 0 || device_->slotNum == 0)
    return P11U_NO_CARD;
  for (int i = 0; i < device_->slotNum; ++i) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device_->getTokenInfo(i, &info) != 0)
      return P11U_NO_TOKEN_INFO;
  }
  count = device_->slotNum;
  return P11U_OK;
}

namespace {

// The user PIN's state as the token information tells it.
enum class PinState { Ok, Blocked, Expired, NotInitialized };

// CKF_USER_PIN_TO_BE_CHANGED of the token flags (the core's header lacks it).
constexpr CK_FLAGS kUserPinToBeChanged = 0x00080000UL;

PinState pinState(const CK_TOKEN_INFO& info)
{
  if ((info.flags & CKF_USER_PIN_LOCKED) != 0)
    return PinState::Blocked;
  if ((info.flags & CKF_USER_PIN_INITIALIZED) == 0)
    return PinState::NotInitialized;
  if ((info.flags & kUserPinToBeChanged) != 0)
    return PinState::Expired;
  return PinState::Ok;
}

QString tokenNotFoundText()
{
  return Pkcs11Utils::tr("Token PKCS#11 nie został odnaleziony. Sprawdź, czy urządzenie jest podłączone do komputera.");
}

}  // namespace

std::pair<int, QString> Pkcs11Utils::checkLibraryForCard(const QString& modulePath)
{
  const int loaded = initLibrary(modulePath);
  if (loaded != 0)
    return {P11U_ERROR, getErrorText(loaded == P11U_LOAD ? P11U_INIT_LIBRARY : loaded)};
  int count = 0;
  switch (initSlots(count)) {
  case P11U_OK: break;
  case P11U_NO_READER: return {P11U_NO_READER, getErrorText(P11U_NO_READER)};
  case P11U_NO_CARD: return {P11U_NO_CARD, tr("Nie znaleziono karty lub tokenu PKCS#11")};
  default: return {P11U_ERROR, QString()};
  }

  // Only the last slot's failure can become the result; a usable card on
  // any slot ends the check at once.
  std::pair<int, QString> last{P11U_ERROR, QString()};
  std::vector<PinState> remembered;
  const QString maker = tr("Novari TRELK Sp. z o.o.").toUpper();
  for (int slot = 0; slot < count; ++slot) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device_->getTokenInfo(slot, &info) != 0) {
      if (slot == count - 1)
        last = {P11U_NO_CARD, tokenNotFoundText()};
      continue;
    }
    if (field(info.manufacturerID, sizeof info.manufacturerID).toUpper() != maker)
      return {P11U_OK, QString()};
    // The maker's card: its user PIN must be usable. The vendor's token data
    // (activation) is not read here; the token information's PIN flags tell
    // the state.
    const PinState state = pinState(info);
    if (state == PinState::Ok)
      return {P11U_OK, QString()};
    remembered.push_back(state);
  }
  auto any = [&](std::initializer_list<PinState> states) {
    for (PinState r : remembered)
      for (PinState s : states)
        if (r == s)
          return true;
    return false;
  };
  if (any({PinState::Blocked}))
    return {P11U_ERROR, getErrorText(P11U_PIN_BLOCKED)};
  if (any({PinState::Expired, PinState::NotInitialized}))
    return {P11U_ERROR, tr("PIN użytkownika nie został aktywowany!") + QLatin1Char('\n') +
                            tr("Nie można użyć karty, dopóki nie zostanie przeprowadzona aktywacja za pomocą PINu "
                               "trasportowego.") +
                            QLatin1Char('\n') +
                            tr("W celu aktywacji karty wybierz przycisk \"Aktywuj kartę\" z zakładki \"Karta\".")};
  return last;
}

int Pkcs11Utils::checkCard(const QString& modulePaths)
{
  std::pair<int, QString> result{P11U_ERROR, QString()};
  for (const QString& path : modulePaths.split(QLatin1Char(';'))) {
    result = checkLibraryForCard(path);
    if (result.first == P11U_OK)
      return P11U_OK;
    if (result.first != P11U_NO_READER && result.first != P11U_NO_CARD && !result.second.isEmpty())
      critical(tr("Dla biblioteki: ") + path + QLatin1Char(' ') + result.second);
  }
  if ((result.first == P11U_NO_READER || result.first == P11U_NO_CARD) && !result.second.isEmpty())
    critical(result.second);
  return result.first;
}

QString Pkcs11Utils::getErrorText(int code)
{
  switch (code) {
  case 0: return QString();
  case 3: return tr("Wprowadzono niepoprawny PIN");
  case 5: return tr("PIN zablokowany.");
  case 6: return tr("Karta została już wcześniej zainicjowana.");
  case 7: return tr("Karta nie została zainicjowana.");
  case 8: return tr("Błąd podczas sprawdzania stanu karty. Nieznany status PIN'u użytkownika.");
  case 9: return tr("Nie znaleziono czytnika.");
  case 10: return tr("Nie znaleziono karty.");
  case 12: return tr("Brak pamięci.");
  case 13: return tr("Operacja nie jest dostępna dla danej biblioteki PKCS#11.");
  case 14: return tr("Błąd podczas inicjowania biblioteki PKCS#11.");
  case 15: return tr("Nie można wczytać certyfikatu użytkownika.");
  case 16: return tr("Znaleziono więcej niż jedną kartę.");
  case 18: return tr("Karta nie została aktywowana.");
  default: return tr("Błąd podczas wykonywania operacji na urządzeniu pkcs11.");
  }
}

int Pkcs11Utils::findUserQualCert(SignedCertificate* certificate, bool& found)
{
  found = false;
  if (certificate == nullptr)
    return E_P11D_PARAMS;
  void* mem = nullptr;
  long len = 0;
  if (mrvGetCrtMem(certificate, &mem, &len) > 10 || mem == nullptr)
    return E_P11D_BAD_CERT;
  const std::vector<unsigned char> der(static_cast<unsigned char*>(mem), static_cast<unsigned char*>(mem) + len);
  mrvDeleteBuffer(mem, len);

  int count = 0;
  const int rc = initSlots(count);
  if (rc != 0)
    return rc;
  for (int slot = 0; slot < count && !found; ++slot) {
    if (device_->openSession(slot, true) != 0)
      continue;
    std::vector<CK_OBJECT_HANDLE> handles;
    if (device_->getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0) == 0) {
      for (CK_OBJECT_HANDLE h : handles) {
        CK_ULONG n = 0;
        std::unique_ptr<unsigned char[]> value;
        try {
          value.reset(device_->getObjectAttribute(h, CKA_VALUE, n));
        } catch (const P11DeviceException&) {
          continue;
        }
        if (value && n == der.size() && std::memcmp(value.get(), der.data(), n) == 0) {
          found = true;
          break;
        }
      }
    }
    device_->closeSession();
  }
  return 0;
}

int Pkcs11Utils::getTokenValidityTime(QString& validTo, const QString& label)
{
  validTo.clear();
  int count = 0;
  const int rc = initSlots(count);
  if (rc != 0)
    return rc;
  for (int slot = 0; slot < count; ++slot) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device_->getTokenInfo(slot, &info) != 0 || field(info.label, sizeof info.label) != label)
      continue;
    // A token without a clock leaves the field blank.
    const QString time = QString::fromLatin1(reinterpret_cast<const char*>(info.utcTime), sizeof info.utcTime);
    if (time.left(14).trimmed().size() == 14)
      validTo = time;
    return 0;
  }
  return 0;
}

int Pkcs11Utils::setProxy(const QString& host, int port, const QString& user, const QString& password)
{
  using SetRemoteProxy = CK_RV (*)(const char*, CK_ULONG, CK_ULONG, const char*, CK_ULONG, const char*, CK_ULONG);
  if (loaded_.isEmpty() || !device_->module || device_->module->handle == nullptr)
    return P11U_NO_VENDOR_FUNCTION;
  // Looked up at each call: the module may have been replaced since.
  auto* set = reinterpret_cast<SetRemoteProxy>(dlsym(device_->module->handle, "KARVEN_PKCS_CLOUD_SetRemoteProxy"));
  if (set == nullptr)
    return P11U_NO_VENDOR_FUNCTION;
  if (port < 0 || port > 65535)
    return P11U_ERROR;
  const QByteArray address = host.toUtf8();
  const QByteArray name = user.toUtf8();
  QByteArray secret = password.toUtf8();
  const CK_RV rv = set(address.constData(), static_cast<CK_ULONG>(address.size()), static_cast<CK_ULONG>(port),
                       name.constData(), static_cast<CK_ULONG>(name.size()), secret.constData(),
                       static_cast<CK_ULONG>(secret.size()));
  mvWipe(secret);
  device_->lastRv = rv;
  switch (rv) {
  case CKR_OK: return P11U_OK;
  case CKR_FUNCTION_NOT_SUPPORTED: return P11U_NO_VENDOR_FUNCTION;
  default: return P11U_ERROR;
  }
}

bool Pkcs11Utils::isKarvenLib(const QString& modulePath) { return KeyManager::isKarvenLib(modulePath.toStdString()); }
