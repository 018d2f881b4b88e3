// Object handles of the application object: one numbering space for session
// objects, card objects and card PIN objects.
#include "src/pkcs11/pkcs11impl/front/app.h"

namespace {
CK_OBJECT_HANDLE nextNonZero(CK_OBJECT_HANDLE h) { return h + 1 == 0 ? 1 : h + 1; }
}  // namespace

bool CPkcs11App::IsObjectHandleInUse(CK_OBJECT_HANDLE h) const
{
  return FindSessionOfObject(h) != nullptr || FindTokenOfObject(h) != nullptr || m_CloudManager.holdsObjectHandle(h);
}

CPkcs11Session* CPkcs11App::FindSessionOfObject(CK_OBJECT_HANDLE h) const
{
  if (h == 0) return nullptr;
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->IsValidObjectHandle(h)) return s;
  }
  return nullptr;
}

CPkcs11Token* CPkcs11App::FindTokenOfObject(CK_OBJECT_HANDLE h) const
{
  if (!m_pSlotManager) return nullptr;
  const CK_ULONG n = m_pSlotManager->GetSlotCount();
  for (CK_ULONG i = 0; i < n; ++i) {
    CPkcs11Slot* slot = m_pSlotManager->GetSlot(static_cast<int>(i));
    CPkcs11Token* token = slot ? slot->GetToken() : nullptr;
    if (token && token->IsValidObjectHandle(h) == CKR_OK) return token;
  }
  return nullptr;
}

CK_OBJECT_HANDLE CPkcs11App::FindNextFreeObjectHandle(CK_OBJECT_HANDLE from) const
{
  if (from >= m_ulMaxObjectHandle) return from + 1;
  CK_OBJECT_HANDLE h = nextNonZero(from);
  // Bounded: at most every handle up to the highest one given is in use.
  for (CK_OBJECT_HANDLE steps = 0; IsObjectHandleInUse(h) && steps <= m_ulMaxObjectHandle; ++steps) h = nextNonZero(h);
  return h;
}

CK_OBJECT_HANDLE CPkcs11App::GetNextFreeObjectHandle() const { return FindNextFreeObjectHandle(m_ulLastObjectHandle); }

CK_OBJECT_HANDLE CPkcs11App::GetNextFreeObjectHandleAndUpdate()
{
  const CK_OBJECT_HANDLE h = GetNextFreeObjectHandle();
  m_ulLastObjectHandle = h;
  if (h > m_ulMaxObjectHandle) m_ulMaxObjectHandle = h;
  return h;
}

CK_OBJECT_HANDLE CPkcs11App::NewHandleAboveAll()
{
  if (m_ulMaxObjectHandle == ~0UL) return GetNextFreeObjectHandleAndUpdate();
  const CK_OBJECT_HANDLE h = m_ulMaxObjectHandle + 1;
  if (m_ulLastObjectHandle == m_ulMaxObjectHandle) m_ulLastObjectHandle = h;
  m_ulMaxObjectHandle = h;
  return h;
}

void CPkcs11App::UpdateLastUsedObjectHandle() { GetNextFreeObjectHandleAndUpdate(); }

void CPkcs11App::GetNextFreeObjectHandles(CK_OBJECT_HANDLE* out, CK_ULONG n) const
{
  if (!out) return;
  CK_OBJECT_HANDLE prev = m_ulLastObjectHandle;
  for (CK_ULONG i = 0; i < n; ++i) prev = out[i] = FindNextFreeObjectHandle(prev);
}

void CPkcs11App::GetNextTwoFreeObjectHandles(CK_OBJECT_HANDLE* a, CK_OBJECT_HANDLE* b) const
{
  CK_OBJECT_HANDLE two[2];
  GetNextFreeObjectHandles(two, 2);
  if (a) *a = two[0];
  if (b) *b = two[1];
}

bool CPkcs11App::IsObjectHandleFree(CK_OBJECT_HANDLE h) const
{
  if (m_ulLastObjectHandle >= m_ulMaxObjectHandle && h > m_ulMaxObjectHandle) return true;
  return !IsObjectHandleInUse(h);
}

bool CPkcs11App::UpdateLastUsedTwoObjectHandles(CK_OBJECT_HANDLE a, CK_OBJECT_HANDLE b)
{
  CK_OBJECT_HANDLE& last = m_ulLastObjectHandle;
  CK_OBJECT_HANDLE& max = m_ulMaxObjectHandle;
  CK_OBJECT_HANDLE above = 0, below = 0;
  for (CK_OBJECT_HANDLE h : {a, b}) {
    if (h > max && last >= max) {
      if (h > above) above = h;
    } else {
      if (IsObjectHandleInUse(h)) return false;
      if (h < max) {
        if (h > below) below = h;
      } else if (h > max) {
        if (h > above) above = h;
      }
    }
  }
  if (last < max) {
    const CK_OBJECT_HANDLE m = above > below ? above : below;
    if (m == 0 || !IsObjectHandleFree(m)) return false;
    last = m;
    return true;
  }
  if (below && above) {
    last = below;
    max = above;
    return true;
  }
  if (above) {
    last = max = above;
    return true;
  }
  return false;
}

bool CPkcs11App::UpdateLastUsedObjectHandleTo(CK_OBJECT_HANDLE h)
{
  CK_OBJECT_HANDLE& last = m_ulLastObjectHandle;
  CK_OBJECT_HANDLE& max = m_ulMaxObjectHandle;
  if (h == 0) return false;
  if (h <= max || last < max) {
    if (IsObjectHandleInUse(h)) return false;
    if (last < max) {
      last = h;
      return true;
    }
  }
  if (h < last) return false;
  last = max = h;
  return true;
}

bool CPkcs11App::UpdateLastUsedObjectHandles(const CK_OBJECT_HANDLE* list, CK_ULONG n)
{
  CK_OBJECT_HANDLE& last = m_ulLastObjectHandle;
  CK_OBJECT_HANDLE& max = m_ulMaxObjectHandle;
  if (!list || n == 0) return false;
  if (n == 1) {
    const CK_OBJECT_HANDLE h = list[0];
    if (h == 0 || !IsObjectHandleFree(h)) return false;
    if (last < max) {
      last = h;
      return true;
    }
    if (h < last) return false;
    last = max = h;
    return true;
  }
  CK_OBJECT_HANDLE above = 0, below = 0;
  for (CK_ULONG i = 0; i < n; ++i) {
    const CK_OBJECT_HANDLE h = list[i];
    if (h > max && last >= max) {
      if (h > above) above = h;
    } else {
      if (IsObjectHandleInUse(h)) return false;
      if (h < max && h > below) below = h;
      if (h > max && h > above) above = h;
    }
  }
  if (last < max) return UpdateLastUsedObjectHandleTo(above > below ? above : below);
  if (below && above) {
    last = below;
    max = above;
    return true;
  }
  if (above) {
    last = max = above;
    return true;
  }
  return false;
}

CK_RV CPkcs11App::IsValidObjectHandle(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CPkcs11Session** owner)
{
  if (owner) *owner = nullptr;
  CPkcs11Session* s = FindSession(hSession);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  // A cloud session reaches its slot's objects only; no session object lives
  // on a cloud slot.
  if (IsCloudSlot(s->m_slotId)) return m_CloudManager.isValidObjectHandle(hSession, hObject);
  if (CPkcs11Session* o = FindSessionOfObject(hObject)) {
    if (owner) *owner = o;
    return CKR_OK;
  }
  CPkcs11Token* token = FindTokenBySlotId(s->m_slotId);
  if (!token) return CKR_GENERAL_ERROR;
  return token->IsValidObjectHandle(hObject);
}

bool CPkcs11App::IsValidSessionObjectHandle(CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject) const
{
  CPkcs11Session* s = FindSession(hSession);
  return s && s->IsValidObjectHandle(hObject);
}
