// Objects, attributes and object search of the application object. Session
// objects live in the session that created them but are reached from every
// session; token objects are the card token's.
#include <cstring>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "dname.h"
#include "p11attr.h"
#include "signcert.h"

namespace {

bool isUserState(CK_STATE st) { return st == CKS_RO_USER_FUNCTIONS || st == CKS_RW_USER_FUNCTIONS; }

// The three conditions of a write to a token object, in their order.
CK_RV tokenWriteAllowed(const CPkcs11Session* s, CK_RV card)
{
  if (!CPkcs11Session::IsSessionRW(s->m_state)) return CKR_SESSION_READ_ONLY;
  if (card != CKR_OK) return CKR_TOKEN_WRITE_PROTECTED;
  if (!CPkcs11Session::IsSessionLoggedIn(s->m_state)) return CKR_USER_NOT_LOGGED_IN;
  return CKR_OK;
}

}  // namespace

// The checks shared by the calls on an existing object: on CKR_OK either
// `cloud` is set, or `token`, `card` and `owner` describe the object.
#define P11_OBJECT_PROLOGUE()                                                          \
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;                               \
  Pkcs11LockGuard guard(m_Lock);                                                       \
  if (guard.rv != CKR_OK) return guard.rv;                                             \
  CPkcs11Session* s = FindSession(h);                                                  \
  if (!s) return CKR_SESSION_HANDLE_INVALID;                                           \
  CPkcs11Session* owner = nullptr;                                                     \
  CK_RV rv = IsValidObjectHandle(h, hObject, &owner);                                  \
  if (rv != CKR_OK) return CleanupIfNeeded_Session(rv, h);                             \
  if (!MayReachSessionObject(s, owner, hObject)) return CKR_OBJECT_HANDLE_INVALID;     \
  const CK_SLOT_ID slot = s->m_slotId;                                                 \
  const bool cloud = IsCloudSlot(slot);                                                \
  CPkcs11Token* token = nullptr;                                                       \
  CK_RV card = CKR_OK;                                                                 \
  if (!cloud) {                                                                        \
    rv = CheckCardToken(slot, &token, &card);                                          \
    if (rv != CKR_OK) return rv;                                                       \
  }

CK_RV CPkcs11App::CreateObject(CK_SESSION_HANDLE h, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount,
                               CK_OBJECT_HANDLE* phObject)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (ulCount == 0 || !pTemplate || !phObject) return CKR_ARGUMENTS_BAD;
  *phObject = 0;
  Pkcs11LockGuard guard(m_Lock);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  CK_BBOOL onToken = CK_FALSE;
  CK_RV rv = P11GetTemplateAttributeBool(pTemplate, ulCount, CKA_TOKEN, &onToken);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND)
    onToken = CK_FALSE;
  else if (rv != CKR_OK)
    return rv;
  rv = CPkcs11Object::CheckTemplate(pTemplate, ulCount, P11_TEMPLATE_CHECK_CREATE, ~0UL, ~0UL, 0);
  if (rv != CKR_OK) return rv;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return m_CloudManager.CreateObject(h, pTemplate, ulCount, phObject);
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  CK_OBJECT_HANDLE hNew;
  if (onToken) {
    rv = tokenWriteAllowed(s, card);
    if (rv != CKR_OK) return rv;
    hNew = GetNextFreeObjectHandleAndUpdate();
    rv = token->CreateObject(pTemplate, ulCount, hNew);
  } else {
    hNew = GetNextFreeObjectHandleAndUpdate();
    rv = s->CreateObject(pTemplate, ulCount, hNew);
  }
  if (rv == CKR_OK) *phObject = hNew;
  return CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::SetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                    CK_ULONG ulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pTemplate || ulCount == 0) return CKR_ARGUMENTS_BAD;
  P11_OBJECT_PROLOGUE()
  if (cloud) return m_CloudManager.SetAttributeValue(h, hObject, pTemplate, ulCount);
  if (owner) return owner->SetObjectAttributes(hObject, pTemplate, ulCount);
  rv = tokenWriteAllowed(s, card);
  if (rv != CKR_OK) return rv;
  return CleanupIfNeeded(token->SetObjectAttributes(hObject, pTemplate, ulCount), slot);
}

CK_RV CPkcs11App::DestroyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject)
{
  P11_OBJECT_PROLOGUE()
  if (cloud) return CKR_FUNCTION_NOT_SUPPORTED;
  if (owner) {
    // The owner's own rule asks a read/write state of the owner; the caller
    // shares the owner's slot for a private object, so its state is the same.
    rv = owner->DestroyObject(hObject);
  } else {
    rv = tokenWriteAllowed(s, card);
    if (rv != CKR_OK) return rv;
    rv = token->DestroyObject(hObject);
  }
  return CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::GetObjectSize(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ULONG* pulSize)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pulSize) return CKR_ARGUMENTS_BAD;
  P11_OBJECT_PROLOGUE()
  if (cloud) return m_CloudManager.getObjectSize(h, hObject, pulSize);
  if (!owner && card == CKR_OK) return CleanupIfNeeded(token->GetObjectSize(hObject, pulSize), slot);
  *pulSize = ~0UL;
  return CKR_OK;
}

#undef P11_OBJECT_PROLOGUE

CK_RV CPkcs11App::GetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                    CK_ULONG ulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pTemplate || ulCount == 0) return CKR_ARGUMENTS_BAD;
  Pkcs11LockGuard guard(m_Lock);
  if (guard.rv != CKR_OK) return guard.rv;
  return GetAttributeValue_unlocked(h, hObject, pTemplate, ulCount);
}

CK_RV CPkcs11App::GetAttributeValue_unlocked(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                             CK_ULONG ulCount)
{
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return m_CloudManager.getAttributeValue_unlocked(h, hObject, pTemplate, ulCount);
  CPkcs11Slot* cardSlot = FindSlot(slot);
  if (!cardSlot) return CKR_GENERAL_ERROR;
  Pkcs11Lock* slotLock = cardSlot->GetLockPointer();
  struct SlotLockHold {
    Pkcs11Lock* lock;
    bool held;
    ~SlotLockHold()
    {
      if (held) lock->Unlock();
    }
  } hold{slotLock, slotLock && slotLock->Lock() == CKR_OK};
  CPkcs11Session* owner = nullptr;
  CK_RV rv = IsValidObjectHandle(h, hObject, &owner);
  if (rv != CKR_OK) return CleanupIfNeeded_Session(rv, h);
  if (!MayReachSessionObject(s, owner, hObject)) return CKR_OBJECT_HANDLE_INVALID;
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  // Reads from the object wherever it lives.
  auto read = [&](CK_ATTRIBUTE* t, CK_ULONG n) -> CK_RV {
    if (owner) return owner->GetObjectAttributes(hObject, t, n);
    if (card != CKR_OK) return CKR_FUNCTION_FAILED;
    return token->GetObjectAttributes(hObject, t, n);
  };
  bool labelAsked = false;
  for (CK_ULONG i = 0; i < ulCount; ++i) labelAsked = labelAsked || pTemplate[i].type == CKA_LABEL;
  if (m_GenerateCertLabels == 0 || !labelAsked) return CleanupIfNeeded(read(pTemplate, ulCount), slot);

  if (!owner && card != CKR_OK) return CleanupIfNeeded(card, slot);
  CK_OBJECT_CLASS cls = ~0UL;
  CK_ATTRIBUTE probe[2] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, nullptr, 0}};
  rv = read(probe, 2);
  if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
  if (cls != CKO_CERTIFICATE || probe[1].ulValueLen != 0) return CleanupIfNeeded(read(pTemplate, ulCount), slot);

  // A certificate without label: the label comes from its subject.
  std::vector<CK_ATTRIBUTE> rest;
  for (CK_ULONG i = 0; i < ulCount; ++i)
    if (pTemplate[i].type != CKA_LABEL) rest.push_back(pTemplate[i]);
  const CK_RV e = rest.empty() ? CKR_OK : read(rest.data(), static_cast<CK_ULONG>(rest.size()));
  CK_RV result = e;
  if (e == CKR_OK || e == CKR_ATTRIBUTE_SENSITIVE || e == CKR_ATTRIBUTE_TYPE_INVALID || e == CKR_BUFFER_TOO_SMALL) {
    CK_RV f = CKR_OK;
    for (CK_ULONG i = 0; i < ulCount; ++i) {
      if (pTemplate[i].type != CKA_LABEL) continue;
      f = GetTextSubjectAttribute(owner, owner ? nullptr : token, hObject, &pTemplate[i], m_GenerateCertLabels == 1);
      if (f != CKR_OK && f != CKR_BUFFER_TOO_SMALL) break;
    }
    if (f != CKR_OK && e != CKR_ATTRIBUTE_SENSITIVE && e != CKR_ATTRIBUTE_TYPE_INVALID) result = f;
  }
  std::size_t k = 0;
  for (CK_ULONG i = 0; i < ulCount; ++i)
    if (pTemplate[i].type != CKA_LABEL) pTemplate[i].ulValueLen = rest[k++].ulValueLen;
  if (!rest.empty()) std::memset(rest.data(), 0, rest.size() * sizeof(CK_ATTRIBUTE));
  return CleanupIfNeeded(result, slot);
}

bool CPkcs11App::GetTextFromDn(const DistinguishedName& name, char** text, bool commonName)
{
  *text = nullptr;
  if (commonName) {
    if (const AttributeValue* cn = name.findAttribute(AttributeValue::ATTR_CN)) {
      std::string value;
      if (cn->valueToString(value, 0) < 0) return false;
      *text = new char[value.size() + 1];
      std::memcpy(*text, value.c_str(), value.size() + 1);
      return true;
    }
  }
  *text = new char[256]();
  name.toString(*text, 256, true, 0x8C540120UL);
  (*text)[255] = '\0';
  return true;
}

CK_RV CPkcs11App::GetTextSubjectAttribute(CPkcs11Session* owner, CPkcs11Token* token, CK_OBJECT_HANDLE hObject,
                                          CK_ATTRIBUTE* attr, bool commonNameOnly)
{
  // One value of the object: first into a fixed buffer, again at its size
  // for a session object. Sensitive or unknown values read as empty.
  auto readValue = [&](CK_ATTRIBUTE_TYPE type, std::vector<unsigned char>& out) -> CK_RV {
    out.assign(32768, 0);
    CK_ATTRIBUTE a{type, out.data(), static_cast<CK_ULONG>(out.size())};
    CK_RV rv = owner ? owner->GetObjectAttributes(hObject, &a, 1) : token->GetObjectAttributes(hObject, &a, 1);
    if (rv == CKR_BUFFER_TOO_SMALL) {
      if (!owner) return CKR_FUNCTION_FAILED;
      a.pValue = nullptr;
      rv = owner->GetObjectAttributes(hObject, &a, 1);
      if (rv == CKR_OK && a.ulValueLen != ~0UL) {
        out.assign(a.ulValueLen, 0);
        a.pValue = out.data();
        rv = owner->GetObjectAttributes(hObject, &a, 1);
      }
    }
    if (rv == CKR_ATTRIBUTE_SENSITIVE || rv == CKR_ATTRIBUTE_TYPE_INVALID) {
      out.clear();
      return CKR_OK;
    }
    if (rv != CKR_OK) return rv;
    out.resize(a.ulValueLen == ~0UL ? 0 : a.ulValueLen);
    return CKR_OK;
  };
  if (!owner && !token) return CKR_GENERAL_ERROR;
  std::vector<unsigned char> value;
  CK_RV rv = readValue(CKA_SUBJECT, value);
  if (rv != CKR_OK) return rv;
  char* text = nullptr;
  if (!value.empty()) {
    DistinguishedName dn;
    const long n = static_cast<long>(value.size());
    if (dn.readFromBuff(reinterpret_cast<const char*>(value.data()), n, 0) == n) GetTextFromDn(dn, &text, commonNameOnly);
  }
  if (!text) {
    rv = readValue(CKA_VALUE, value);
    if (rv != CKR_OK) return rv;
    SignedCertificate cert;
    const long n = static_cast<long>(value.size());
    if (value.empty() || cert.readFromBuff(reinterpret_cast<const char*>(value.data()), n, 0) != n) {
      attr->ulValueLen = 0;
      return CKR_OK;
    }
    GetTextFromDn(cert.tbsCertificate.subject, &text, commonNameOnly);
  }
  const CK_ULONG len = text ? static_cast<CK_ULONG>(std::strlen(text)) : 0;
  if (!attr->pValue) {
    rv = CKR_OK;
    attr->ulValueLen = len;
  } else if (attr->ulValueLen < len) {
    attr->ulValueLen = ~0UL;
    rv = CKR_BUFFER_TOO_SMALL;
  } else {
    std::memcpy(attr->pValue, text, len);
    attr->ulValueLen = len;
    rv = CKR_OK;
  }
  delete[] text;
  return rv;
}

CK_RV CPkcs11App::FindObjectsInit(CK_SESSION_HANDLE h, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pTemplate && ulCount != 0) return CKR_ARGUMENTS_BAD;
  Pkcs11LockGuard guard(m_Lock);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (s->m_bFindActive) return CKR_OPERATION_ACTIVE;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) {
    std::vector<CK_OBJECT_HANDLE> handles;
    const CK_RV rv = m_CloudManager.findObjectsInit(h, pTemplate, ulCount, handles);
    if (rv == CKR_OK)
      for (CK_OBJECT_HANDLE x : handles) s->AddFoundObject(x);
    return rv;
  }
  bool wantToken = true;
  bool wantSession = true;
  void* value = nullptr;
  CK_ULONG len = 0;
  if (P11GetTemplateValue(pTemplate, ulCount, CKA_TOKEN, &value, &len) && value && len == 1) {
    const bool onToken = *static_cast<const CK_BBOOL*>(value) != 0;
    wantToken = onToken;
    wantSession = !onToken;
  }
  s->m_found.RemoveAll();
  CPkcs11Token* token;
  CK_RV card;
  CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;

  PointerList found(16);
  if (wantToken && card == CKR_OK) {
    rv = token->FindObjects(pTemplate, ulCount, found, true);
    if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
    for (__ListPosition* p = found.GetHeadPosition(); p; p = p->pNodeNext) {
      CK_OBJECT_HANDLE hObj = 0;
      rv = token->GetHandleForObject(p->pElement, &hObj);
      if (rv == CKR_OK && hObj == 0) {
        hObj = GetNextFreeObjectHandleAndUpdate();
        rv = token->SetHandleForObject(p->pElement, hObj, false);
      }
      if (rv != CKR_OK) {
        s->m_found.RemoveAll();
        return CleanupIfNeeded(rv == CKR_OBJECT_HANDLE_INVALID ? CKR_FUNCTION_FAILED : rv, slot);
      }
      s->AddFoundObject(hObj);
    }
  }
  CK_RV kept = CKR_OK;
  if (wantSession) {
    const bool user = isUserState(s->m_state);
    for (__ListPosition* q = m_Sessions.GetHeadPosition(); q;) {
      CPkcs11Session* other = TypedPointerList<CPkcs11Session>::GetNext(q);
      found.RemoveAll();
      rv = other->FindObjects(pTemplate, ulCount, found, true);
      if (rv != CKR_OK) {
        if (kept == CKR_OK) kept = rv;
        continue;
      }
      // Private objects only for a user of their own slot.
      const bool privateVisible = user && other->m_slotId == slot;
      for (__ListPosition* p = found.GetHeadPosition(); p; p = p->pNodeNext) {
        CPkcs11Object* o = static_cast<CPkcs11Object*>(p->pElement);
        if (!privateVisible && o->IsPrivateObject()) continue;
        CK_OBJECT_HANDLE hObj = 0;
        rv = other->GetHandleForObject(o, &hObj);
        if (rv == CKR_OK && hObj == 0) {
          hObj = GetNextFreeObjectHandleAndUpdate();
          rv = other->SetHandleForObject(o, hObj, false);
        }
        if (rv != CKR_OK) {
          s->m_found.RemoveAll();
          return CleanupIfNeeded(rv == CKR_OBJECT_HANDLE_INVALID ? CKR_FUNCTION_FAILED : rv, slot);
        }
        s->AddFoundObject(hObj);
      }
    }
  }
  if (kept != CKR_OK) {
    s->m_found.RemoveAll();
    return kept;
  }
  s->m_bFindActive = true;
  return CKR_OK;
}

CK_RV CPkcs11App::FindObjects(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE* phObject, CK_ULONG ulMax, CK_ULONG* pulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!phObject && ulMax != 0) || !pulCount) return CKR_ARGUMENTS_BAD;
  Pkcs11LockGuard guard(m_Lock);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (IsCloudSlot(s->m_slotId)) return m_CloudManager.findObjects(h, phObject, ulMax, pulCount);
  if (!s->m_bFindActive) return CKR_OPERATION_NOT_INITIALIZED;
  if (!phObject) {
    *pulCount = static_cast<CK_ULONG>(s->m_found.GetCount());
    return CKR_OK;
  }
  *pulCount = s->MoveFoundObjects(phObject, ulMax);
  return CKR_OK;
}

CK_RV CPkcs11App::FindObjectsFinal(CK_SESSION_HANDLE h)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  Pkcs11LockGuard guard(m_Lock);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (IsCloudSlot(s->m_slotId)) return m_CloudManager.findObjectsFinal(h);
  if (!s->m_bFindActive) return CKR_OPERATION_NOT_INITIALIZED;
  s->CleanFoundObjects();
  return CKR_OK;
}
