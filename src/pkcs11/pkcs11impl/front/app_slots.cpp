// Slot listing, slot and token information and token initialisation.
#include <strings.h>

#include "src/pkcs11/pkcs11impl/front/app.h"

void CPkcs11App::UpdateSlotIdTable()
{
  delete[] m_pSlotIds;
  m_pSlotIds = nullptr;
  m_ulSlotIdCount = 0;
  if (!m_pSlotManager) return;
  const CK_ULONG n = m_pSlotManager->GetSlotCount();
  if (n == 0) return;
  m_pSlotIds = new CK_SLOT_ID[n];
  for (CK_ULONG i = 0; i < n; ++i) {
    CPkcs11Slot* slot = m_pSlotManager->GetSlot(static_cast<int>(i));
    if (!slot) continue;
    CK_SLOT_ID id = slot->GetSlotId();
    if (id == ~0UL) {
      id = AcquireUnusedSlotId();
      if (slot->Init(id, true) != CKR_OK) continue;
    }
    m_pSlotIds[m_ulSlotIdCount++] = id;
  }
}

CK_RV CPkcs11App::GetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* pSlotList, CK_ULONG* pulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pulCount) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::All);
  if (guard.rv != CKR_OK) return guard.rv;

  m_CloudManager.reload(m_CloudConfigPath);
  const CK_ULONG cloudCount = m_CloudManager.getSlotCount();
  if (m_HotplugType != 0 && !pSlotList && m_pSlotManager) {
    const CK_RV rv = m_pSlotManager->RefreshSlots();
    if (rv != CKR_OK) {
      m_Logger.LogEntry("CPkcs11App::GetSlotList", StateError, rv, "Failed to update slot list (when pSlotList == NULL)");
      return rv;
    }
    UpdateSlotIdTable();
  }
  const bool cloudLoaded = m_CloudManager.isLoaded();
  if (cloudLoaded) {
    // Cloud slots are numbered after every card slot id given so far, so
    // that no cloud id can equal the id of a card slot.
    m_Logger.LogEntry("CPkcs11App::GetSlotList", StateInfo, CKR_OK, "m_CloudManager slot %lu", m_ulNextSlotId);
    m_CloudManager.setSlotNumbers(m_ulNextSlotId);
  }
  const bool hideCards = cloudLoaded && m_CloudManager.hidePhysTokens();

  CK_RV result = CKR_OK;
  CK_ULONG counted = 0;
  const CK_ULONG room = *pulCount;
  auto append = [&](CK_SLOT_ID id) {
    if (pSlotList) {
      if (counted < room)
        pSlotList[counted] = id;
      else
        result = CKR_BUFFER_TOO_SMALL;
    }
    ++counted;
  };
  if (!hideCards) {
    for (CK_ULONG i = 0; i < m_ulSlotIdCount; ++i) {
      const CK_SLOT_ID id = m_pSlotIds[i];
      CPkcs11Slot* slot = FindSlot(id);
      if (!slot) continue;
      CPkcs11Token* token = slot->GetToken();
      if (tokenPresent) {
        if (!token) continue;
        const CK_RV p = token->IsTokenPresent();
        if (p == CKR_OK || p == CKR_INTERNAL_CARD_NOT_INITIALIZED || p == CKR_INTERNAL_CARD_NOT_ACTIVATED ||
            (p == CKR_TOKEN_NOT_RECOGNIZED && !m_bHideUnsupportedSlots))
          append(id);
      } else if (m_bHideUnsupportedSlots) {
        if (token && token->IsTokenPresent() == CKR_TOKEN_NOT_RECOGNIZED) continue;
        append(id);
      } else {
        append(id);
      }
    }
  }
  if (cloudLoaded)
    for (CK_ULONG i = 0; i < cloudCount; ++i) append(m_CloudManager.firstCloudSlotId() + i);
  *pulCount = counted;
  return result;
}

CK_RV CPkcs11App::GetSlotInfo(CK_SLOT_ID slotId, CK_SLOT_INFO* pInfo)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  // The cloud configuration is re-read by slot listings of other threads:
  // its answers are read under the lock.
  if (m_CloudManager.hidePhysTokens() && !IsCloudSlot(slotId)) return CKR_SLOT_ID_INVALID;
  if (!pInfo) return CKR_ARGUMENTS_BAD;
  CPkcs11Slot* slot = slotId == ~0UL ? nullptr : FindSlot(slotId);
  if (!slot) {
    if (slotId == ~0UL || IsCloudSlot(slotId))
      return CleanupIfNeeded(m_CloudManager.getSlotInfo(slotId, pInfo), slotId, true);
    return CKR_SLOT_ID_INVALID;
  }
  const CK_RV rv = slot->GetSlotInfo(pInfo);
  CPkcs11Token* token = slot->GetToken();
  if (!token || !(pInfo->flags & CKF_TOKEN_PRESENT) || token->IsTokenPresent() == CKR_TOKEN_NOT_RECOGNIZED) {
    CloseAllSessions_unlocked(slotId);
    if (token) token->ClearReplacedMark();
  }
  return CleanupIfNeeded(rv, slotId, true);
}

CK_RV CPkcs11App::GetTokenInfo(CK_SLOT_ID slotId, CK_TOKEN_INFO* pInfo)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pInfo) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  CK_RV rv;
  if (!IsCloudSlot(slotId)) {
    CPkcs11Slot* slot = FindSlot(slotId);
    if (!slot) return CKR_SLOT_ID_INVALID;
    CPkcs11Token* token = slot->GetToken();
    if (!token) return CKR_GENERAL_ERROR;
    rv = token->GetTokenInfo(pInfo);
    if (token->WasTokenReplaced()) {
      token->ClearReplacedMark();
      CloseAllSessions_unlocked(slotId);
    }
  } else {
    rv = m_CloudManager.getTokenInfo(slotId, pInfo);
  }
  return CleanupIfNeeded(rv, slotId, true);
}

CK_RV CPkcs11App::GetMechanismList(CK_SLOT_ID slotId, CK_MECHANISM_TYPE* pList, CK_ULONG* pulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pulCount) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  if (slotId == ~0UL || IsCloudSlot(slotId)) return m_CloudManager.GetMechanismList(slotId, pList, pulCount);
  CPkcs11Slot* slot = FindSlot(slotId);
  if (!slot) return CKR_SLOT_ID_INVALID;
  CPkcs11Token* token = slot->GetToken();
  if (!token) return CKR_GENERAL_ERROR;
  const CK_RV rv = token->GetMechanismList(pList, pulCount);
  if (token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    CloseAllSessions_unlocked(slotId);
  }
  return CleanupIfNeeded(rv, slotId, true);
}

CK_RV CPkcs11App::GetMechanismInfo(CK_SLOT_ID slotId, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* pInfo)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pInfo) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  if (slotId == ~0UL || IsCloudSlot(slotId)) return m_CloudManager.GetMechanismInfo(type, pInfo);
  CPkcs11Slot* slot = FindSlot(slotId);
  if (!slot) return CKR_SLOT_ID_INVALID;
  CPkcs11Token* token = slot->GetToken();
  if (!token) return CKR_GENERAL_ERROR;
  const CK_RV rv = token->GetMechanismInfo(type, pInfo);
  if (token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    CloseAllSessions_unlocked(slotId);
  }
  return CleanupIfNeeded(rv, slotId, true);
}

CK_RV CPkcs11App::InitToken(CK_SLOT_ID slotId, CK_UTF8CHAR* pPin, CK_ULONG ulPinLen, CK_UTF8CHAR* pLabel)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pPin || ulPinLen == 0) return CKR_ARGUMENTS_BAD;
  // The label is 32 bytes that are always read.
  if (!pLabel) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Slot* slot = slotId == ~0UL ? nullptr : FindSlot(slotId);
  if (!slot) return CKR_SLOT_ID_INVALID;
  if (ExistAnySession(slotId)) return CKR_SESSION_EXISTS;
  CPkcs11Token* token = slot->GetToken();
  if (!token) return CKR_GENERAL_ERROR;
  const char* profile = GetInitProfileName();
  bool configured;
  if (profile && strcasecmp(profile, "custom") == 0)
    configured = true;
  else if (!profile || strcasecmp(profile, "<default>") == 0 || strcasecmp(profile, "default") == 0)
    configured = !m_InitTokenConfigFile.empty();
  else
    configured = false;
  CK_RV rv;
  if (configured) {
    m_Logger.LogEntry("CPkcs11App::InitToken", StateInside, CKR_OK,
                      "Initializing specialized token using config file: %s", m_InitTokenConfigFile.c_str());
    rv = token->InitTokenWithParams(pPin, ulPinLen, m_InitTokenConfigFile.c_str(), pLabel);
  } else {
    m_Logger.LogEntry("CPkcs11App::InitToken", StateInside, CKR_OK, "Initializing default token");
    rv = token->InitToken(pPin, ulPinLen, pLabel);
  }
  if (token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    CloseAllSessions_unlocked(slotId);
  }
  return CleanupIfNeeded(rv, slotId, true);
}
