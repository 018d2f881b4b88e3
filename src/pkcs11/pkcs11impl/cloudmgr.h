// The cloud-token manager of the application object. This form never loads
// a configuration: it lists no cloud slots and knows no cloud sessions.
#ifndef PKCS11IMPL_CLOUDMGR_H
#define PKCS11IMPL_CLOUDMGR_H

#include <string>

#include "p11types.h"

namespace novaricloud {

class CPkcs11ColudManager {
public:
  CPkcs11ColudManager() = default;

  const char* getConfFile() const { return "novariCloud.ini"; }
  // Re-reads the configuration; false: not loaded.
  bool reload(const std::string& path);
  bool isLoaded() const { return m_loaded; }
  bool hidePhysTokens() const { return m_hidePhysTokens; }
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

private:
  bool m_loaded = false;
  bool m_hidePhysTokens = false;
  CK_SLOT_ID m_firstSlotId = ~0UL;
};

}  // namespace novaricloud

#endif
