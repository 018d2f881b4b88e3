// Sessions of the application object: opening, closing, information.
#include <sys/time.h>

#include "src/pkcs11/pkcs11impl/front/app.h"

namespace {
unsigned long long nowMs()
{
  timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<unsigned long long>(tv.tv_sec) * 1000ull + static_cast<unsigned long long>(tv.tv_usec) / 1000ull;
}
}  // namespace

CK_SESSION_HANDLE CPkcs11App::GetNextFreeSessionHandleAndUpdate()
{
  CK_SESSION_HANDLE h = m_ulLastSessionHandle;
  do {
    ++h;
  } while (h == 0 || FindSession(h));
  m_ulLastSessionHandle = h;
  return h;
}

void CPkcs11App::DeleteSession(CPkcs11Session* s)
{
  if (__ListPosition* p = m_Sessions.Find(s)) m_Sessions.RemoveAt(p);
  delete s;
}

CK_RV CPkcs11App::OpenSession(CK_SLOT_ID slotId, CK_FLAGS flags, void*, CK_NOTIFY, CK_SESSION_HANDLE* ph)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!(flags & CKF_SERIAL_SESSION)) return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
  if ((flags & ~(CKF_SERIAL_SESSION | CKF_RW_SESSION)) || !ph) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  const bool rw = (flags & CKF_RW_SESSION) != 0;
  CK_STATE state = rw ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
  const bool cloud = IsCloudSlot(slotId);
  CPkcs11Token* token = nullptr;
  if (!cloud) {
    CPkcs11Slot* slot = FindSlot(slotId);
    if (!slot) return CKR_SLOT_ID_INVALID;
    token = slot->GetToken();
    if (!token) return CKR_GENERAL_ERROR;
    CK_RV rv = token->IsTokenPresent();
    if (rv != CKR_OK && rv != CKR_INTERNAL_CARD_NOT_INITIALIZED && rv != CKR_INTERNAL_CARD_NOT_ACTIVATED)
      return CleanupIfNeeded(rv, slotId, true);
    rv = token->IsTokenModifiable();
    if (rv != CKR_OK && rv != CKR_TOKEN_WRITE_PROTECTED) return CleanupIfNeeded(rv, slotId, true);
    if (token->WasTokenReplaced()) {
      token->ClearReplacedMark();
      CloseAllSessions_unlocked(slotId);
    }
    // What other programs made or destroyed since, before the objects are
    // used again.
    token->RefreshObjectsBeforeUse();
    const CK_USER_TYPE user = token->IsLoggedIn();
    if (!rw) {
      if (user == CKU_SO || user == CKU_KARVEN_PERSONALIZATION_AGENT) return CKR_SESSION_READ_WRITE_SO_EXISTS;
      if (user == CKU_USER) state = CKS_RO_USER_FUNCTIONS;
    } else if (user == CKU_USER) {
      state = CKS_RW_USER_FUNCTIONS;
    } else if (user == CKU_SO) {
      state = CKS_RW_SO_FUNCTIONS;
    } else if (user == CKU_KARVEN_PERSONALIZATION_AGENT) {
      state = CKS_KARVEN_PERSONALIZATION_AGENT;
    }
    const auto limited = [](CK_ULONG max) { return max != 0 && max != ~0UL; };
    if ((limited(token->m_maxSessionCount) && token->m_sessionCount >= token->m_maxSessionCount) ||
        (rw && limited(token->m_maxRwSessionCount) && token->m_rwSessionCount >= token->m_maxRwSessionCount))
      return CKR_SESSION_COUNT;
  }
  const CK_SESSION_HANDLE h = GetNextFreeSessionHandleAndUpdate();
  CPkcs11Session* session = new CPkcs11Session(h);
  if (!m_Sessions.AddTail(session)) {
    delete session;
    return CKR_HOST_MEMORY;
  }
  if (!cloud) {
    ++token->m_sessionCount;
    if (CPkcs11Session::IsSessionRW(state)) ++token->m_rwSessionCount;
  } else {
    CK_SESSION_INFO info{};
    const CK_RV rv = m_CloudManager.getSession(h, &info);
    if (rv != CKR_OK || info.slotID != slotId) {
      m_Logger.LogEntry("CPkcs11App::OpenSession", StateInfo, CKR_OK,
                        "Found no matching slot for id slot %lu, getSession returned %lu. Adding new session", slotId,
                        rv);
      CK_ULONG word = 0;
      m_CloudManager.addSession(h, slotId, state, flags, word);
    } else {
      m_Logger.LogEntry("CPkcs11App::OpenSession", StateInfo, CKR_OK, "Found matching slot %lu", slotId);
      state = info.state;
      flags = info.flags;
    }
  }
  session->m_slotId = slotId;
  session->m_flags = flags;
  session->m_state = state;
  *ph = h;
  return CKR_OK;
}

CK_RV CPkcs11App::CloseSession(CK_SESSION_HANDLE h)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  const bool rw = CPkcs11Session::IsSessionRW(s->m_state);
  DeleteSession(s);
  if (IsCloudSlot(slot)) return m_CloudManager.closeSession(h);
  CPkcs11Token* token = FindTokenBySlotId(slot);
  if (!token) return CKR_GENERAL_ERROR;
  if (token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    return CloseAllSessions_unlocked(slot);
  }
  CK_RV result = CKR_OK;
  if (ExistAnySession(slot)) {
    if (token->m_sessionCount > 0) --token->m_sessionCount;
    if (rw && token->m_rwSessionCount > 0) --token->m_rwSessionCount;
    return CKR_OK;
  }
  token->m_sessionCount = 0;
  token->m_rwSessionCount = 0;
  if (token->IsLoggedIn() != ~0UL) {
    const CK_RV rv = token->Logout();
    if (rv == CKR_DEVICE_MEMORY || rv == CKR_DEVICE_REMOVED || rv == CKR_SESSION_CLOSED || rv == CKR_TOKEN_NOT_PRESENT)
      result = rv;
  }
  token->EndSessionAuthentications();
  token->CloseAllHandles(false);
  token->ClearReplacedMark();
  return CleanupIfNeeded(result, slot);
}

CK_RV CPkcs11App::CloseAllSessions_unlocked(CK_SLOT_ID slotId, const novaricloud::LoginLockHandover* handover)
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId == slotId) {
      m_Sessions.RemoveAt(here);
      delete s;
    }
  }
  if (IsCloudSlot(slotId)) return m_CloudManager.closeAllSession(slotId, handover);
  CPkcs11Slot* slot = FindSlot(slotId);
  if (!slot) return CKR_SLOT_ID_INVALID;
  CPkcs11Token* token = slot->GetToken();
  if (!token) return CKR_GENERAL_ERROR;
  token->m_sessionCount = 0;
  token->m_rwSessionCount = 0;
  CK_RV result = CKR_OK;
  if (token->IsLoggedIn() != ~0UL) {
    const CK_RV rv = token->Logout();
    if (rv == CKR_DEVICE_MEMORY || rv == CKR_DEVICE_REMOVED || rv == CKR_TOKEN_NOT_PRESENT) result = rv;
  }
  token->EndSessionAuthentications();
  token->ClearReplacedMark();
  return result;
}

CK_RV CPkcs11App::CloseAllSessions(CK_SLOT_ID slotId)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  // Made before the locks, so that it goes after them.
  ServicePass pass(*this);
  CallLock guard(*this, Reach::Slot, slotId);
  if (guard.rv != CKR_OK) return guard.rv;
  // A cloud slot's service session is closed without the module's lock.
  const novaricloud::LoginLockHandover handover{[&guard] { guard.LetModuleGo(); },
                                                [&guard] { return guard.TakeModuleAgain() == CKR_OK; }};
  return CloseAllSessions_unlocked(slotId, &handover);
}

CK_RV CPkcs11App::GetSessionInfo(CK_SESSION_HANDLE h, CK_SESSION_INFO* pInfo)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pInfo) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  pInfo->slotID = s->m_slotId;
  pInfo->state = s->m_state;
  pInfo->flags = s->m_flags;
  pInfo->ulDeviceError = 0;
  if (IsCloudSlot(s->m_slotId)) {
    const CK_RV rv = m_CloudManager.getSession(h, pInfo);
    if (rv == CKR_OK) {
      s->m_flags = pInfo->flags;
      s->m_state = pInfo->state;
      s->m_slotId = pInfo->slotID;
    }
    return rv;
  }
  CPkcs11Token* token = FindTokenBySlotId(s->m_slotId);
  if (!token) return CKR_GENERAL_ERROR;
  const unsigned long long t = nowMs();
  const CK_ULONG high = static_cast<CK_ULONG>(t >> 32);
  const CK_ULONG low = static_cast<CK_ULONG>(t & 0xFFFFFFFFull);
  if (s->m_lastTokenCheckHigh == 0 && s->m_lastTokenCheckLow == 0) {
    m_Logger.LogEntry("C_GetSessionInfo", StateInside, CKR_OK, "QUERY TOKEN: initial check");
  } else if (s->m_lastTokenCheckHigh == high) {
    const CK_ULONG d = static_cast<CK_ULONG>(static_cast<std::uint32_t>(low - s->m_lastTokenCheckLow));
    if (d >= 1 && d <= 999) {
      m_Logger.LogEntry("C_GetSessionInfo", StateInside, CKR_OK, "NO TOKEN QUERY: diff = %lu ms", d);
      pInfo->ulDeviceError = s->m_deviceError;
      return CKR_OK;
    }
    m_Logger.LogEntry("C_GetSessionInfo", StateInside, CKR_OK, "QUERY TOKEN: diff = %lu ms", d);
  } else {
    m_Logger.LogEntry("C_GetSessionInfo", StateInside, CKR_OK, "QUERY TOKEN: checked so long ago...");
  }
  s->m_lastTokenCheckHigh = high;
  s->m_lastTokenCheckLow = low;
  const CK_RV present = token->IsTokenPresent();
  bool gone = present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED &&
              present != CKR_INTERNAL_CARD_NOT_ACTIVATED;
  if (!gone && token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    gone = true;
  }
  if (gone) {
    s->m_lastTokenCheckHigh = 0;
    s->m_lastTokenCheckLow = 0;
    s->m_deviceError = token->GetLastDeviceError();
    CloseAllSessions_unlocked(pInfo->slotID);
    return CKR_SESSION_CLOSED;
  }
  s->m_deviceError = token->GetLastDeviceError();
  pInfo->ulDeviceError = s->m_deviceError;
  return CKR_OK;
}

bool CPkcs11App::ExistSession(CK_SLOT_ID slot, CK_STATE state) const
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    const CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId == slot && s->m_state == state) return true;
  }
  return false;
}

bool CPkcs11App::ExistRoSession(CK_SLOT_ID slot) const
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    const CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId == slot && !(s->m_flags & CKF_RW_SESSION)) return true;
  }
  return false;
}

bool CPkcs11App::ExistRwSession(CK_SLOT_ID slot) const
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    const CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId == slot && (s->m_flags & CKF_RW_SESSION)) return true;
  }
  return false;
}

bool CPkcs11App::ExistAnySession(CK_SLOT_ID slot) const
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;)
    if (TypedPointerList<CPkcs11Session>::GetNext(p)->m_slotId == slot) return true;
  return false;
}

bool CPkcs11App::ExistSessionOfUser(CK_SLOT_ID slot, CK_USER_TYPE user) const
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    const CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId != slot) continue;
    const CK_STATE st = s->m_state;
    if ((user == CKU_SO && st == CKS_RW_SO_FUNCTIONS) ||
        (user == CKU_USER && (st == CKS_RO_USER_FUNCTIONS || st == CKS_RW_USER_FUNCTIONS)) ||
        (user >= 0xABEC1001UL && user <= 0xABEC1003UL && st == user) ||
        (user == ~0UL && (st == CKS_RO_PUBLIC_SESSION || st == CKS_RW_PUBLIC_SESSION)))
      return true;
  }
  return false;
}

void CPkcs11App::SetSessionsState(CK_SLOT_ID slot, CK_STATE state)
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId == slot) s->m_state = state;
  }
}
