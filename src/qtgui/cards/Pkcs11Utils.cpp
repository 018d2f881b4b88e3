#include "cards/Pkcs11Utils.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstring>
#include <list>
#include <vector>

#include "cards/HeapBufferGuard.h"
#include "cards/IdPrimePKCS11Device.h"
#include "cards/KarvenPKCS11Device.h"
#include "libut/StrUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/api/core/mrvlog.h"
#include "src/api/messages/resultapi.h"
#include "src/pkcs11/pkcs11dev.h"

namespace {

// CKF_USER_PIN_TO_BE_CHANGED of the token flags (the core's header lacks it).
constexpr CK_FLAGS kUserPinToBeChanged = 0x00080000UL;

void critical(const QString& text)
{
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(APP_DISPLAY_NAME), text, QMessageBox::Ok);
  box.exec();
}

// A fixed-width field of the slot or token record: the bytes up to the first
// NUL (all of them without one), read as UTF-8, without surrounding blanks.
QString field(const CK_UTF8CHAR* bytes, std::size_t n)
{
  const void* nul = std::memchr(bytes, 0, n);
  const std::size_t used = nul != nullptr ? static_cast<std::size_t>(static_cast<const CK_UTF8CHAR*>(nul) - bytes) : n;
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(used)).trimmed();
}

// A text converted for the module, overwritten with zeros when it goes: PINs
// and passwords never stay behind in freed memory.
class SecretBytes {
public:
  explicit SecretBytes(QByteArray bytes) : bytes_(std::move(bytes)) { bytes_.detach(); }
  ~SecretBytes()
  {
    if (!bytes_.isEmpty())
      ZeroizeMemory(bytes_.data(), static_cast<std::size_t>(bytes_.size()));
  }
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;

  const char* data() const { return bytes_.constData(); }
  int size() const { return bytes_.size(); }

private:
  QByteArray bytes_;
};

// A std::string copy of a secret, zeroed when it goes.
class SecretString {
public:
  SecretString(const char* data, int size) : text_(data, static_cast<std::size_t>(size)) {}
  ~SecretString()
  {
    if (!text_.empty())
      ZeroizeMemory(&text_[0], text_.size());
  }
  SecretString(const SecretString&) = delete;
  SecretString& operator=(const SecretString&) = delete;
  const std::string& get() const { return text_; }

private:
  std::string text_;
};

}  // namespace

Pkcs11Utils& Pkcs11Utils::Instance()
{
  static Pkcs11Utils instance;
  return instance;
}

Pkcs11Utils::Pkcs11Utils() : selectedSlot(0), karvenModule(false) {}

Pkcs11Utils::~Pkcs11Utils() { releaseDevice(); }

// ---------------------------------------------------------------- module

bool Pkcs11Utils::isKarvenLib(const QString& path)
{
  static const char* const kNames[] = {"novarip11.dll", "libkarvenp11_arm.dylib", "libkarvenp11.dylib",
                                       "libkarvenp11.so"};
  for (const char* name : kNames)
    if (path.contains(QLatin1String(name), Qt::CaseInsensitive))
      return true;
  return false;
}

bool Pkcs11Utils::isKarvenLib(const std::string& path)
{
  return isKarvenLib(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
}

void Pkcs11Utils::releaseDevice()
{
  if (!device)
    return;
  if (device->isSession != -1) {
    (void)device->logout();
    (void)device->closeSession();
  }
  device.reset();
}

Pkcs11Ret Pkcs11Utils::initLibrary(const QString& path)
{
  if (path == libraryPath)
    return P11R_OK;
  releaseDevice();
  libraryPath.clear();
  karvenModule = false;
  if (path.isEmpty()) {
    // Nothing to load: the process keeps no module of ours. An empty name
    // never reaches the loader (it would open the program itself).
    PKCS11Device::unloadHandles();
    (void)mrvUnloadPkcs11Libraries();
    return P11R_OK;
  }
  karvenModule = isKarvenLib(path);
  if (karvenModule)
    device.reset(new KarvenPKCS11Device);
  else
    device.reset(new IdPrimePKCS11Device);
  (void)device->initLib(static_cast<const char*>(nullptr));
  libraryPath = path;
  // Every module of the process is finalised, the signing core's too, so that
  // this one starts from a clean C_Initialize.
  PKCS11Device::unloadHandles();
  (void)mrvUnloadPkcs11Libraries();
  const QByteArray utf8 = path.toUtf8();
  const Pkcs11Ret rc = translateError(device->initLib(utf8.constData()));
  // A failed load leaves no path behind: the next call with the same path
  // tries again and reports its own result.
  if (rc != P11R_OK)
    libraryPath.clear();
  return rc;
}

void Pkcs11Utils::deinitLibrary()
{
  libraryPath.clear();
  karvenModule = false;
  releaseDevice();
}

// ---------------------------------------------------------------- slots

Pkcs11Ret Pkcs11Utils::initSlots(int& count)
{
  count = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (device->initSlots(0) != 0)
    return P11R_TOKEN_ACCESS_ERROR;
  count = device->slotNum;
  if (count <= 0)
    return P11R_NO_READER;
  if (device->initSlots(1) != 0)
    return P11R_TOKEN_ACCESS_ERROR;
  count = device->slotNum;
  if (count <= 0) {
    count = 0;
    return P11R_NO_CARD;
  }
  return P11R_OK;
}

int Pkcs11Utils::getTokenCount()
{
  if (!loaded() || device->initSlots(1) != 0)
    return -1;
  return device->slotNum;
}

Pkcs11Ret Pkcs11Utils::listTokenSlots(int& count)
{
  count = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (const int rc = device->initSlots(1))
    return translateError(rc);
  count = device->slotNum;
  return count > 0 ? P11R_OK : P11R_NO_CARD;
}

int Pkcs11Utils::readSlot(int slotIndex, CK_SLOT_INFO& slotInfo, CK_TOKEN_INFO& tokenInfo)
{
  std::memset(&slotInfo, 0, sizeof slotInfo);
  std::memset(&tokenInfo, 0, sizeof tokenInfo);
  if (const int rc = device->getSlotInfo(slotIndex, &slotInfo))
    return rc;
  return device->getTokenInfo(slotIndex, &tokenInfo);
}

void Pkcs11Utils::buildTokenDescription(CK_TOKEN_INFO tokenInfo, CK_SLOT_INFO slotInfo, int slotIndex,
                                        TokenDescription& token)
{
  token.label = field(tokenInfo.label, sizeof tokenInfo.label);
  token.serialNumber = field(tokenInfo.serialNumber, sizeof tokenInfo.serialNumber);
  token.model = field(tokenInfo.model, sizeof tokenInfo.model);
  token.manufacturerId = field(tokenInfo.manufacturerID, sizeof tokenInfo.manufacturerID);
  token.slotDescription = field(slotInfo.slotDescription, sizeof slotInfo.slotDescription);
  token.notActivated = false;
  token.agentAuthenticated = false;
  token.cloudToken = false;
  token.slotIndex = slotIndex;
}

void Pkcs11Utils::buildTokenSN(const QString& label, const QString& serialNumber, char* out)
{
  if (out == nullptr || label.size() > 32 || serialNumber.size() > 16)
    return;
  const QByteArray l = label.toUtf8();
  const QByteArray s = serialNumber.toUtf8();
  std::memset(out, ' ', 48);
  std::memcpy(out, l.constData(), static_cast<std::size_t>(std::min(l.size(), 32)));
  std::memcpy(out + 32, s.constData(), static_cast<std::size_t>(std::min(s.size(), 16)));
}

Pkcs11Ret Pkcs11Utils::getTokenList(QList<TokenDescription>& tokens, bool requirePublicKey, bool requireNoCertificate)
{
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  for (int i = 0; i < count; ++i) {
    TokenDescription token;
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (readSlot(i, slotInfo, tokenInfo) != 0)
      continue;
    buildTokenDescription(tokenInfo, slotInfo, i, token);
    if (device->openSession(i, 0) != 0)
      continue;
    Pkcs11Ret data = translateError(device->getTokenData(token.notActivated, token.agentAuthenticated,
                                                         token.cloudToken));
    if (data == P11R_NOT_SUPPORTED && !karvenModule) {
      // Another maker's token: a new card shows as a user PIN to be changed.
      data = P11R_OK;
      token.cloudToken = false;
      token.notActivated = (tokenInfo.flags & kUserPinToBeChanged) != 0;
    }
    bool usable = data == P11R_OK;
    if (usable && requirePublicKey) {
      std::list<CK_OBJECT_HANDLE> keys;
      usable = device->getAllPublicKeyHandles(keys, nullptr, nullptr, 0, nullptr, 0) == 0 && !keys.empty();
    }
    if (usable && requireNoCertificate) {
      std::vector<CK_OBJECT_HANDLE> certificates;
      usable = device->getAllKeyCertHandles(certificates, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0,
                                            false) == 0 &&
               certificates.empty();
    }
    token.libraryPath = QString::fromUtf8(device->libPath.data(), static_cast<int>(device->libPath.size()));
    (void)device->closeSession();
    if (usable)
      tokens.append(token);
  }
  return P11R_OK;
}

namespace {

bool sameToken(const TokenDescription& a, const TokenDescription& b)
{
  return a.label == b.label && a.serialNumber == b.serialNumber && a.model == b.model &&
         a.manufacturerId == b.manufacturerId;
}

}  // namespace

Pkcs11Ret Pkcs11Utils::findTokenSlot(const TokenDescription& token, TokenDescription& found)
{
  found.slotIndex = -1;
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  for (int i = 0; i < count; ++i) {
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (readSlot(i, slotInfo, tokenInfo) != 0)
      continue;
    TokenDescription seen;
    buildTokenDescription(tokenInfo, slotInfo, i, seen);
    if (sameToken(seen, token)) {
      found = seen;
      found.slotIndex = i;
      return P11R_OK;
    }
  }
  return P11R_OK;
}

Pkcs11Ret Pkcs11Utils::setSlotInfoForTokenDescription(TokenDescription& token)
{
  TokenDescription found;
  const Pkcs11Ret rc = findTokenSlot(token, found);
  if (rc == P11R_OK && found.slotIndex >= 0) {
    token.slotIndex = found.slotIndex;
    token.slotDescription = found.slotDescription;
  }
  return rc;
}

Pkcs11Ret Pkcs11Utils::setSelectedSlot(TokenDescription& token)
{
  TokenDescription found;
  const Pkcs11Ret rc = findTokenSlot(token, found);
  if (rc == P11R_OK && found.slotIndex >= 0)
    selectedSlot = found.slotIndex;
  return rc;
}

namespace {

// The search texts of getTokenInfo; an empty one matches anything.
struct TokenCriteria {
  QString label, serialNumber, slotDescription, model, manufacturerId;

  bool empty() const
  {
    return label.isEmpty() && serialNumber.isEmpty() && slotDescription.isEmpty() && model.isEmpty() &&
           manufacturerId.isEmpty();
  }
  bool matches(const TokenDescription& t) const
  {
    auto ok = [](const QString& want, const QString& have) { return want.isEmpty() || want == have; };
    return ok(label, t.label) && ok(serialNumber, t.serialNumber) && ok(manufacturerId, t.manufacturerId) &&
           ok(slotDescription, t.slotDescription) && ok(model, t.model);
  }
};

void fillStrings(const TokenDescription& t, QString& label, QString& serialNumber, QString& slotDescription,
                 QString& model, QString& manufacturerId)
{
  label = t.label;
  serialNumber = t.serialNumber;
  slotDescription = t.slotDescription;
  model = t.model;
  manufacturerId = t.manufacturerId;
}

}  // namespace

Pkcs11Ret Pkcs11Utils::getTokenInfo(QString& label, QString& serialNumber, QString& slotDescription, QString& model,
                                    QString& manufacturerId)
{
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  const TokenCriteria want{label, serialNumber, slotDescription, model, manufacturerId};
  label.clear();
  serialNumber.clear();
  slotDescription.clear();
  model.clear();
  manufacturerId.clear();

  // The first failure, translated when it happened (the device's last CK_RV
  // changes with every later call).
  Pkcs11Ret firstFailure = P11R_OK;
  bool taken = false;
  int readable = 0;
  for (int i = 0; i < count; ++i) {
    CK_SLOT_INFO slotInfo;
    CK_TOKEN_INFO tokenInfo;
    if (const int rc = readSlot(i, slotInfo, tokenInfo)) {
      if (firstFailure == P11R_OK)
        firstFailure = translateError(rc);
      continue;
    }
    ++readable;
    if (taken)
      continue;
    TokenDescription t;
    buildTokenDescription(tokenInfo, slotInfo, i, t);
    if (want.empty()) {
      fillStrings(t, label, serialNumber, slotDescription, model, manufacturerId);
      selectedSlot = i;
      taken = true;
    } else if (want.matches(t)) {
      fillStrings(t, label, serialNumber, slotDescription, model, manufacturerId);
      selectedSlot = i;
      return P11R_OK;
    }
  }
  if (taken)
    return readable >= 2 ? P11R_MORE_THAN_ONE_CARD : P11R_OK;
  return firstFailure != P11R_OK ? firstFailure : P11R_NO_CARD;
}

Pkcs11Ret Pkcs11Utils::getTokenInfo(int slotIndex, QString& label, QString& serialNumber, QString& slotDescription,
                                    QString& model, QString& manufacturerId)
{
  int count = 0;
  if (const Pkcs11Ret rc = listTokenSlots(count))
    return rc;
  if (slotIndex < 0 || slotIndex >= count)
    return P11R_NO_CARD;
  const TokenCriteria want{label, serialNumber, slotDescription, model, manufacturerId};
  Pkcs11Ret firstFailure = P11R_OK;
  CK_SLOT_INFO slotInfo;
  CK_TOKEN_INFO tokenInfo;
  std::memset(&slotInfo, 0, sizeof slotInfo);
  std::memset(&tokenInfo, 0, sizeof tokenInfo);
  // A failed reading leaves its strings empty.
  if (const int rc = device->getSlotInfo(slotIndex, &slotInfo)) {
    firstFailure = translateError(rc);
    std::memset(&slotInfo, 0, sizeof slotInfo);
  }
  if (const int rc = device->getTokenInfo(slotIndex, &tokenInfo)) {
    if (firstFailure == P11R_OK)
      firstFailure = translateError(rc);
    std::memset(&tokenInfo, 0, sizeof tokenInfo);
  }
  TokenDescription t;
  buildTokenDescription(tokenInfo, slotInfo, slotIndex, t);
  if (want.empty() || want.matches(t)) {
    fillStrings(t, label, serialNumber, slotDescription, model, manufacturerId);
    selectedSlot = slotIndex;
    return P11R_OK;
  }
  return firstFailure != P11R_OK ? firstFailure : P11R_NO_CARD;
}

// ---------------------------------------------------------------- sessions

Pkcs11Ret Pkcs11Utils::setProxy(const QString& proxyAddress, int port, const QString& user, const QString& password)
{
  if (!loaded())
    return P11R_NOT_SUPPORTED;
  // A port the module cannot be given is refused before the call.
  if (port < 0 || port > 65535)
    return P11R_GENERAL_ERROR;
  const SecretBytes secret(password.toUtf8());
  const SecretString secretText(secret.data(), secret.size());
  return translateError(
      device->setProxy(proxyAddress.toUtf8().toStdString(), port, user.toUtf8().toStdString(), secretText.get()));
}

Pkcs11Ret Pkcs11Utils::login(const QString& pin, unsigned long userType)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  if (device->isSession != -1)
    (void)device->closeSession();
  if (const int rc = device->openSession(selectedSlot, 0))
    return translateError(rc);
  const SecretBytes bytes(pin.toLocal8Bit());
  return translateError(device->login(bytes.data(), bytes.size(), userType));
}

Pkcs11Ret Pkcs11Utils::login(int slotIndex, const QString& pin, unsigned long userType, unsigned long* session)
{
  if (session == nullptr)
    return P11R_GENERAL_ERROR;
  *session = 0;
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  CK_SESSION_HANDLE handle = 0;
  if (const int rc = device->openSession(slotIndex, &handle, 0))
    return translateError(rc);
  const SecretBytes bytes(pin.toLocal8Bit());
  const int rc = device->loginOnSession(bytes.data(), bytes.size(), &handle, userType);
  if (rc != 0) {
    // The caller gets no session to close after a failure.
    const Pkcs11Ret code = translateError(rc);
    (void)device->module->functions.C_CloseSession(handle);
    return code;
  }
  *session = handle;
  return P11R_OK;
}

Pkcs11Ret Pkcs11Utils::closeSession(unsigned long session)
{
  if (!loaded() || !device->module)
    return P11R_LIBRARY_INIT_ERROR;
  const CK_FUNCTION_LIST& f = device->module->functions;
  const CK_RV out = f.C_Logout(session);
  const CK_RV closed = f.C_CloseSession(session);
  if (out != CKR_OK && out != CKR_USER_NOT_LOGGED_IN) {
    device->lastRv = out;
    return translateError(E_P11D_PKCS);
  }
  if (closed != CKR_OK) {
    device->lastRv = closed;
    return translateError(E_P11D_PKCS);
  }
  return P11R_OK;
}

Pkcs11Ret Pkcs11Utils::getTokenData(bool& notActivated, bool& agentAuthenticated, bool& cloudToken)
{
  if (!loaded())
    return P11R_LIBRARY_INIT_ERROR;
  return translateError(device->getTokenData(notActivated, agentAuthenticated, cloudToken));
}

// ---------------------------------------------------------------- results

Pkcs11Ret Pkcs11Utils::translateError(int deviceResult)
{
  switch (deviceResult) {
  case 0: return P11R_OK;
  case E_P11D_PKCS:
    switch (device ? device->lastRv : CKR_GENERAL_ERROR) {
    case CKR_PIN_LOCKED: return P11R_PIN_BLOCKED;
    case CKR_PIN_INCORRECT:
    case CKR_PIN_INVALID:
    case CKR_PIN_LEN_RANGE: return P11R_WRONG_PIN;
    case CKR_FUNCTION_NOT_SUPPORTED: return P11R_NOT_SUPPORTED;
    case CKR_TOKEN_NOT_PRESENT:
    case CKR_TOKEN_NOT_RECOGNIZED: return P11R_NO_CARD;
    case CKR_USER_PIN_NOT_INITIALIZED: return P11R_CARD_NOT_INITIALIZED;
    default: return P11R_GENERAL_ERROR;
    }
  case E_P11D_MEMORY: return P11R_NO_MEMORY;
  case E_P11D_LOAD:
  case E_P11D_NO_INTERFACE: return P11R_LIBRARY_INIT_ERROR;
  case E_P11D_NO_ATTRIBUTE: return P11R_DATA_NOT_AVAILABLE;
  case E_P11D_NO_TOKEN: return P11R_NO_CARD;
  case -13: return P11R_NOT_SUPPORTED;
  case -14: return P11R_TOKEN_ACCESS_ERROR;
  default: return P11R_GENERAL_ERROR;
  }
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

// ---------------------------------------------------------------- card check

namespace {

// The user PIN's state as the token information tells it.
enum class PinState { Ok, Blocked, Expired, NotInitialized };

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
  const int loadedRc = initLibrary(modulePath);
  if (loadedRc != 0)
    return {P11U_ERROR, getErrorText(loadedRc == P11U_LOAD ? P11U_INIT_LIBRARY : loadedRc)};
  if (modulePath.isEmpty())
    return {P11U_ERROR, getErrorText(P11U_INIT_LIBRARY)};
  int count = 0;
  switch (initSlots(count)) {
  case P11R_OK: break;
  case P11R_NO_READER: return {P11U_NO_READER, getErrorText(P11U_NO_READER)};
  case P11R_NO_CARD: return {P11U_NO_CARD, tr("Nie znaleziono karty lub tokenu PKCS#11")};
  default: return {P11U_ERROR, QString()};
  }
  // A token whose information cannot be read at all makes the module unusable
  // for the check.
  for (int slot = 0; slot < count; ++slot) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device->getTokenInfo(slot, &info) != 0)
      return {P11U_ERROR, QString()};
  }

  // Only the last slot's failure can become the result; a usable card on
  // any slot ends the check at once.
  std::pair<int, QString> last{P11U_ERROR, QString()};
  std::vector<PinState> remembered;
  const QString maker = tr("Novari TRELK Sp. z o.o.").toUpper();
  for (int slot = 0; slot < count; ++slot) {
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    if (device->getTokenInfo(slot, &info) != 0) {
      if (slot == count - 1)
        last = {P11U_NO_CARD, tokenNotFoundText()};
      continue;
    }
    if (field(info.manufacturerID, sizeof info.manufacturerID).toUpper() != maker)
      return {P11U_OK, QString()};
    // The maker's card: its user PIN must be usable. The token information's
    // PIN flags tell the state.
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
    if (device->openSession(slot, 1) != 0)
      continue;
    std::vector<CK_OBJECT_HANDLE> handles;
    if (device->getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, false) == 0) {
      for (CK_OBJECT_HANDLE h : handles) {
        char* value = nullptr;
        unsigned long n = 0;
        const int read = device->getObjectAttribute(h, CKA_VALUE, &value, n);
        HeapBufferGuard<char> guard(&value, true);
        if (read == 0 && value != nullptr && n == der.size() && std::memcmp(value, der.data(), n) == 0) {
          found = true;
          break;
        }
      }
    }
    (void)device->closeSession();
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
    if (device->getTokenInfo(slot, &info) != 0 || field(info.label, sizeof info.label) != label)
      continue;
    // A token without a clock leaves the field blank.
    const QString time = QString::fromLatin1(reinterpret_cast<const char*>(info.utcTime), sizeof info.utcTime);
    if (time.left(14).trimmed().size() == 14)
      validTo = time;
    return 0;
  }
  return 0;
}
