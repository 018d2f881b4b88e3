// The cloud-token manager of the application object. It reads the cloud-token
// configuration on every reload; this form builds no cloud slots yet and knows
// no cloud sessions.
#ifndef PKCS11IMPL_CLOUDMGR_H
#define PKCS11IMPL_CLOUDMGR_H

#include <string>
#include <vector>

#include "cloudconfig.h"
#include "p11types.h"

namespace novaricloud {

class CPkcs11ColudManager {
public:
  CPkcs11ColudManager() = default;

  const char* getConfFile() const { return "novariCloud.ini"; }
  // Re-reads the configuration; false: not loaded.
  bool reload(const std::string& path);
  bool isLoaded() const { return m_loaded; }
  bool hidePhysTokens() const { return m_loaded && config.hidePhysTokens; }
  CloudConfig& getConfig() { return config; }
  CK_ULONG getSlotCount() const { return 0; }
  void setSlotNumbers(CK_SLOT_ID firstId) { m_firstSlotId = firstId; }
  CK_SLOT_ID firstCloudSlotId() const { return m_firstSlotId; }

  CK_RV getSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO* info);
  CK_RV getTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO* info);
  CK_RV GetMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE* list, CK_ULONG* count);
  CK_RV GetMechanismInfo(CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info);
  CK_RV getSession(CK_SESSION_HANDLE h, CK_SESSION_INFO* info);
  CK_RV addSession(CK_SESSION_HANDLE h, CK_SLOT_ID slotId, CK_STATE& state, CK_FLAGS& flags, CK_ULONG& word);
  CK_RV closeSession(CK_SESSION_HANDLE h);
  CK_RV closeAllSession(CK_SLOT_ID slotId);
  CK_RV isValidObjectHandle(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE object);

  // Session operations of cloud tokens: this form has no cloud sessions, so
  // none of them is ever reached with a session it knows.
  CK_RV login(CK_SESSION_HANDLE, CK_USER_TYPE, CK_UTF8CHAR*, CK_ULONG) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV logout(CK_SESSION_HANDLE) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV CreateObject(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG, CK_OBJECT_HANDLE*) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV SetAttributeValue(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG)
  {
    return CKR_SESSION_HANDLE_INVALID;
  }
  CK_RV getObjectSize(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ULONG*) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV getAttributeValue_unlocked(CK_SESSION_HANDLE, CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG)
  {
    return CKR_SESSION_HANDLE_INVALID;
  }
  CK_RV findObjectsInit(CK_SESSION_HANDLE, CK_ATTRIBUTE*, CK_ULONG, std::vector<CK_OBJECT_HANDLE>& handles)
  {
    handles.clear();
    return CKR_SESSION_HANDLE_INVALID;
  }
  CK_RV findObjects(CK_SESSION_HANDLE, CK_OBJECT_HANDLE*, CK_ULONG, CK_ULONG*) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV findObjectsFinal(CK_SESSION_HANDLE) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV signInit(CK_SESSION_HANDLE, CK_MECHANISM*, CK_OBJECT_HANDLE) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV sign(CK_SESSION_HANDLE, CK_BYTE*, CK_ULONG, CK_BYTE*, CK_ULONG*) { return CKR_SESSION_HANDLE_INVALID; }
  CK_RV getTokenAttribute(CK_SESSION_HANDLE, CK_ATTRIBUTE_TYPE, CK_BYTE*, CK_ULONG*) { return CKR_SESSION_HANDLE_INVALID; }

private:
  bool m_loaded = false;
  CloudConfig config{std::string()};
  CK_SLOT_ID m_firstSlotId = ~0UL;
};

}  // namespace novaricloud

#endif
