/*
 * Keeps the outcome of the latest configuration load and answers slot, session and object calls
 * with fixed PKCS#11 codes, ignoring their arguments.
 */
#include "cloudmgr.h"

namespace novaricloud {

bool CPkcs11ColudManager::reload(const std::string& path)
{
  // A failed reload also overwrites an earlier success, so hidePhysTokens() then gives false
  // whatever config holds.
  m_loaded = config.reload(path);
  return m_loaded;
}

CK_RV CPkcs11ColudManager::getSlotInfo(CK_SLOT_ID, CK_SLOT_INFO*) { return CKR_SLOT_ID_INVALID; }
CK_RV CPkcs11ColudManager::getTokenInfo(CK_SLOT_ID, CK_TOKEN_INFO*) { return CKR_SLOT_ID_INVALID; }
CK_RV CPkcs11ColudManager::GetMechanismList(CK_SLOT_ID, CK_MECHANISM_TYPE*, CK_ULONG*) { return CKR_SLOT_ID_INVALID; }
CK_RV CPkcs11ColudManager::GetMechanismInfo(CK_MECHANISM_TYPE, CK_MECHANISM_INFO*) { return CKR_MECHANISM_INVALID; }
CK_RV CPkcs11ColudManager::getSession(CK_SESSION_HANDLE, CK_SESSION_INFO*) { return CKR_SESSION_HANDLE_INVALID; }

// The state, flags and word references stay unwritten, so callers cannot rely on them.
CK_RV CPkcs11ColudManager::addSession(CK_SESSION_HANDLE, CK_SLOT_ID, CK_STATE&, CK_FLAGS&, CK_ULONG&)
{
  return CKR_SLOT_ID_INVALID;
}

CK_RV CPkcs11ColudManager::closeSession(CK_SESSION_HANDLE) { return CKR_SESSION_HANDLE_INVALID; }
// Succeeds for any slot id, since there is no session to close.
CK_RV CPkcs11ColudManager::closeAllSession(CK_SLOT_ID) { return CKR_OK; }
CK_RV CPkcs11ColudManager::isValidObjectHandle(CK_SESSION_HANDLE, CK_OBJECT_HANDLE) { return CKR_SESSION_HANDLE_INVALID; }

}  // namespace novaricloud
