#include "src/pkcs11/pkcs11impl/front/session.h"

CPkcs11OperationState::~CPkcs11OperationState() = default;
CK_RV CPkcs11OperationState::Save(CK_BYTE*, CK_ULONG**) { return CKR_STATE_UNSAVEABLE; }
CK_RV CPkcs11OperationState::Restore(CK_BYTE*, CK_ULONG) { return CKR_SAVED_STATE_INVALID; }

CPkcs11Session::~CPkcs11Session() { Clean(); }

bool CPkcs11Session::IsSessionRW(CK_STATE state)
{
  return state == CKS_RW_PUBLIC_SESSION || state == CKS_RW_USER_FUNCTIONS || state == CKS_RW_SO_FUNCTIONS ||
         (state >= 0xABEC1001UL && state <= 0xABEC1003UL);
}

bool CPkcs11Session::IsSessionLoggedIn(CK_STATE state)
{
  return state == CKS_RO_USER_FUNCTIONS || state == CKS_RW_USER_FUNCTIONS || state == CKS_RW_SO_FUNCTIONS ||
         (state >= 0xABEC1001UL && state <= 0xABEC1003UL);
}

__ListPosition* CPkcs11Session::findObject(const void* obj) const
{
  for (__ListPosition* p = m_objects.GetHeadPosition(); p; p = p->pNodeNext)
    if (p->pElement == obj) return p;
  return nullptr;
}

CPkcs11Object* CPkcs11Session::GetObjectByHandle(CK_OBJECT_HANDLE h) const
{
  if (h == 0) return nullptr;
  const auto hit = m_byHandle.find(h);
  if (hit != m_byHandle.end() && hit->second->GetHandle() == h) return hit->second;
  for (__ListPosition* p = m_objects.GetHeadPosition(); p;) {
    CPkcs11Object* o = TypedPointerList<CPkcs11Object>::GetNext(p);
    if (o->GetHandle() == h) return o;
  }
  return nullptr;
}

bool CPkcs11Session::IsValidObjectHandle(CK_OBJECT_HANDLE h) const { return GetObjectByHandle(h) != nullptr; }

CK_RV CPkcs11Session::CreateObject(CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE h)
{
  if (!tmpl || count == 0) return CKR_ARGUMENTS_BAD;
  if (h != 0 && IsValidObjectHandle(h)) return CKR_OBJECT_HANDLE_INVALID;
  CPkcs11Object* obj = nullptr;
  CK_RV rv = CPkcs11Object::Create(tmpl, count, &obj, 0);
  if (rv != CKR_OK) return rv;
  if (!obj) return CKR_GENERAL_ERROR;
  if (!m_objects.AddTail(obj)) {
    delete obj;
    return CKR_HOST_MEMORY;
  }
  if (h != 0) {
    obj->SetHandle(h);
    m_byHandle[h] = obj;
  }
  return CKR_OK;
}

CK_RV CPkcs11Session::SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  CPkcs11Object* o = GetObjectByHandle(h);
  if (!o) return CKR_OBJECT_HANDLE_INVALID;
  // An unmodifiable object takes no change, and what its class fixes once
  // the object exists (CKA_TOKEN, CKA_PRIVATE, a key's type, ...) stays:
  // both are refused before any attribute is written.
  if (!o->IsModifiableObject()) return CKR_ATTRIBUTE_READ_ONLY;
  const CK_RV rv = o->CheckObjectTemplate(tmpl, count, P11_TEMPLATE_CHECK_SET);
  if (rv != CKR_OK) return rv;
  return o->SetObjectAttributes(tmpl, count);
}

CK_RV CPkcs11Session::GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  CPkcs11Object* o = GetObjectByHandle(h);
  if (!o) return CKR_OBJECT_HANDLE_INVALID;
  return o->GetObjectAttributes(tmpl, count);
}

CK_RV CPkcs11Session::DestroyObject(CK_OBJECT_HANDLE h)
{
  CPkcs11Object* o = GetObjectByHandle(h);
  if (!o) return CKR_OBJECT_HANDLE_INVALID;
  if (o->IsPrivateObject() && !IsSessionRW(m_state)) return CKR_SESSION_READ_ONLY;
  m_objects.RemoveAt(findObject(o));
  forgetHandle(o);
  delete o;
  return CKR_OK;
}

CK_RV CPkcs11Session::DestroyAllPrivateObjects()
{
  for (__ListPosition* p = m_objects.GetHeadPosition(); p;) {
    __ListPosition* here = p;
    CPkcs11Object* o = TypedPointerList<CPkcs11Object>::GetNext(p);
    if (o->IsPrivateObject()) {
      m_objects.RemoveAt(here);
      forgetHandle(o);
      delete o;
    }
  }
  return CKR_OK;
}

void CPkcs11Session::DestroyAllObjects()
{
  m_byHandle.clear();
  m_objects.Clean();
}

void CPkcs11Session::forgetHandle(const CPkcs11Object* o)
{
  const auto hit = m_byHandle.find(o->GetHandle());
  if (hit != m_byHandle.end() && hit->second == o) m_byHandle.erase(hit);
}

CK_RV CPkcs11Session::SetHandleForObject(void* obj, CK_OBJECT_HANDLE h, bool overwrite)
{
  if (!obj || !findObject(obj)) return CKR_OBJECT_HANDLE_INVALID;
  CPkcs11Object* o = static_cast<CPkcs11Object*>(obj);
  if (o->GetHandle() != 0 && !overwrite) return CKR_NO_EVENT;
  forgetHandle(o);
  o->SetHandle(h);
  if (h != 0) m_byHandle[h] = o;
  return CKR_OK;
}

CK_RV CPkcs11Session::GetHandleForObject(void* obj, CK_OBJECT_HANDLE* h) const
{
  const bool held = obj && findObject(obj);
  if (!h) return held ? CKR_OK : CKR_OBJECT_HANDLE_INVALID;
  *h = 0;
  if (!held) return CKR_OBJECT_HANDLE_INVALID;
  *h = static_cast<CPkcs11Object*>(obj)->GetHandle();
  return CKR_OK;
}

CK_RV CPkcs11Session::FindObjects(CK_ATTRIBUTE* tmpl, CK_ULONG count, PointerList& found, bool clear)
{
  if (!tmpl && count != 0) return CKR_ARGUMENTS_BAD;
  if (clear) found.RemoveAll();
  const bool user = m_state == CKS_RO_USER_FUNCTIONS || m_state == CKS_RW_USER_FUNCTIONS;
  for (__ListPosition* p = m_objects.GetHeadPosition(); p;) {
    CPkcs11Object* o = TypedPointerList<CPkcs11Object>::GetNext(p);
    if (o->IsPrivateObject() && !user) continue;
    const CK_RV rv = o->CompareObject(tmpl, count);
    if (rv == CKR_OK) {
      if (!found.AddTail(o)) return CKR_HOST_MEMORY;
    } else if (rv == CKR_HOST_MEMORY) {
      return rv;
    }
  }
  return CKR_OK;
}

void CPkcs11Session::CleanFoundObjects()
{
  m_found.RemoveAll();
  m_bFindActive = false;
}

void CPkcs11Session::CleanOperationState()
{
  delete m_pOperationState;
  m_pOperationState = nullptr;
}

void CPkcs11Session::Clean()
{
  CleanFoundObjects();
  CleanOperationState();
  DestroyAllObjects();
}
