#include "cards/Pkcs11Utils.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstring>
#include <memory>
#include <vector>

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

int Pkcs11Utils::checkCard(const QString& modulePath)
{
  int rc = initLibrary(modulePath);
  if (rc != 0) {
    critical(tr("Błąd inicjalizacji biblioteki PKCS#11.\nKod błędu: %1").arg(rc));
    return rc;
  }
  int count = 0;
  rc = initSlots(count);
  switch (rc) {
  case P11U_OK: return 0;
  case P11U_NO_READER: critical(tr("Nie znaleziono czytnika.")); break;
  case P11U_NO_TOKEN_INFO: critical(tr("Nie można pobrać informacji o tokenie.")); break;
  default: critical(tr("Nie znaleziono karty.")); break;
  }
  return rc;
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
  (void)host;
  (void)port;
  (void)user;
  (void)password;
  // The module offers a program no way in: its proxy call is not among its
  // exports, and the proxy of its cloud-token configuration reaches only the
  // service clients it has not built yet (it builds them when it first lists
  // its slots, before any proxy could be handed over).
  return P11U_NO_PROXY;
}

bool Pkcs11Utils::isKarvenLib(const QString& modulePath) { return KeyManager::isKarvenLib(modulePath.toStdString()); }
