// The cloud vendor calls: the dynamic remote-signing token, the services'
// proxy and the last service error.
#include <exception>

#include "src/pkcs11/pkcs11impl/front/app.h"

CK_RV CPkcs11App::KARVEN_PKCS_CLOUD_SetTolvoParams(const char* devId, CK_ULONG devIdLength,
                                                   const unsigned char* certificate, CK_ULONG certificateLength)
{
  static const char F[] = "KARVEN_PKCS_CLOUD_SetTolvoParams";
  try {
    m_Logger.LogEntry(F, StateStarting, CKR_OK, "devId: %.*s, devIdLength: %lu, certificateLength: %lu",
                      devId ? static_cast<int>(devIdLength > 256 ? 256 : devIdLength) : 0, devId ? devId : "",
                      devIdLength, certificateLength);
    if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
    // Made before the locks, so that it goes after them.
    ServicePass pass(*this);
    CallLock guard(*this, Reach::None);
    if (guard.rv != CKR_OK) return guard.rv;
    // The slots' service sessions are closed without the module's lock.
    const novaricloud::LoginLockHandover handover{[&guard] { guard.LetModuleGo(); },
                                                  [&guard] { return guard.TakeModuleAgain() == CKR_OK; }};
    return m_CloudManager.SetTolvoParams(devId, devIdLength, certificate, certificateLength, &handover);
  } catch (const std::exception&) {
    return CKR_GENERAL_ERROR;
  }
}

CK_RV CPkcs11App::KARVEN_PKCS_CLOUD_SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port,
                                                   const char* user, CK_ULONG userLength, const char* password,
                                                   CK_ULONG passwordLength)
{
  static const char F[] = "KARVEN_PKCS_CLOUD_SetRemoteProxy";
  try {
    // The password only by its length.
    m_Logger.LogEntry(F, StateStarting, CKR_OK, "url: %.*s, port: %lu, user: %.*s, passwordLength: %lu",
                      url ? static_cast<int>(urlLength > 256 ? 256 : urlLength) : 0, url ? url : "", port,
                      user ? static_cast<int>(userLength > 256 ? 256 : userLength) : 0, user ? user : "",
                      password ? passwordLength : 0UL);
    if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
    CallLock guard(*this, Reach::None);
    if (guard.rv != CKR_OK) return guard.rv;
    return m_CloudManager.SetRemoteProxy(url, urlLength, port, user, userLength, password, passwordLength);
  } catch (const std::exception&) {
    return CKR_GENERAL_ERROR;
  }
}

int CPkcs11App::KARVEN_PKCS_CLOUD_GetLastError()
{
  CallLock guard(*this, Reach::None);
  return m_CloudManager.getLastError();
}

CK_RV KARVEN_PKCS_CLOUD_SetTolvoParams(const char* devId, CK_ULONG devIdLength, const unsigned char* certificate,
                                       CK_ULONG certificateLength)
{
  return CPkcs11App::getInstance()->KARVEN_PKCS_CLOUD_SetTolvoParams(devId, devIdLength, certificate,
                                                                     certificateLength);
}

CK_RV KARVEN_PKCS_CLOUD_SetRemoteProxy(const char* url, CK_ULONG urlLength, CK_ULONG port, const char* user,
                                       CK_ULONG userLength, const char* password, CK_ULONG passwordLength)
{
  return CPkcs11App::getInstance()->KARVEN_PKCS_CLOUD_SetRemoteProxy(url, urlLength, port, user, userLength, password,
                                                                     passwordLength);
}

int KARVEN_PKCS_CLOUD_GetLastError() { return CPkcs11App::getInstance()->KARVEN_PKCS_CLOUD_GetLastError(); }
