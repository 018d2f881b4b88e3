// Login, logout and the PIN calls of the application object. The login
// belongs to the token: every session of the slot follows it.
#include <climits>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "p11attr.h"

namespace {

bool isUserState(CK_STATE st) { return st == CKS_RO_USER_FUNCTIONS || st == CKS_RW_USER_FUNCTIONS; }

// Lengths the token takes as int.
bool fitsInt(CK_ULONG len) { return len <= static_cast<CK_ULONG>(INT_MAX); }

}  // namespace

CK_RV CPkcs11App::CheckCardToken(CK_SLOT_ID slot, CPkcs11Token** token, CK_RV* card)
{
  *token = nullptr;
  *card = CKR_OK;
  CPkcs11Token* t = FindTokenBySlotId(slot);
  if (!t) return CKR_GENERAL_ERROR;
  const CK_RV present = t->IsTokenPresent();
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED)
    return CleanupIfNeeded(present, slot);
  if (t->WasTokenReplaced()) {
    t->ClearReplacedMark();
    return CleanupIfNeeded(CKR_SESSION_CLOSED, slot);
  }
  *token = t;
  *card = present;
  return CKR_OK;
}

CK_OBJECT_HANDLE CPkcs11App::PinHandle(CPkcs11Token* token, void* pin)
{
  CK_OBJECT_HANDLE h = token->GetPinHandle(pin);
  if (h == 0) {
    h = GetNextFreeObjectHandleAndUpdate();
    token->SetHandleForObject(pin, h, false);
  }
  return h;
}

bool CPkcs11App::MayReachSessionObject(const CPkcs11Session* caller, const CPkcs11Session* owner, CK_OBJECT_HANDLE h)
{
  if (!owner) return true;
  CPkcs11Object* o = owner->GetObjectByHandle(h);
  if (!o || !o->IsPrivateObject()) return true;
  return caller->m_slotId == owner->m_slotId && isUserState(caller->m_state);
}

bool CPkcs11App::TemplateMakesPrivate(const CK_ATTRIBUTE* t, CK_ULONG n, CK_OBJECT_CLASS cls)
{
  CK_BBOOL given = CK_FALSE;
  const CK_RV rv = P11GetTemplateAttributeBool(t, n, CKA_PRIVATE, &given);
  if (rv == CKR_OK) return given != CK_FALSE;
  // An unreadable value is the template check's to refuse.
  if (rv != CKR_ATTRIBUTE_NOT_FOUND) return false;
  CK_ULONG named = cls;
  if (P11GetTemplateAttributeClass(t, n, &named) == CKR_OK) cls = named;
  return cls == CKO_PRIVATE_KEY;
}

bool CPkcs11App::MayMakePrivateObjects(CK_SESSION_HANDLE h, const CPkcs11Session* s)
{
  CK_STATE st = s->m_state;
  // A cloud session's state is the cloud manager's.
  if (IsCloudSlot(s->m_slotId)) {
    CK_SESSION_INFO info{};
    st = m_CloudManager.getSession(h, &info) == CKR_OK ? info.state : CKS_RO_PUBLIC_SESSION;
  }
  return isUserState(st) || st == CKS_KARVEN_PERSONALIZATION_AGENT;
}

void CPkcs11App::SetSessionsUserLoginStatus(CK_SLOT_ID slot, CK_USER_TYPE user)
{
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    CPkcs11Session* s = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (s->m_slotId != slot) continue;
    const bool rw = (s->m_flags & CKF_RW_SESSION) != 0;
    switch (user) {
      case CKU_USER:
        s->m_state = rw ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
        break;
      case CKU_SO:
        s->m_state = CKS_RW_SO_FUNCTIONS;
        break;
      case CKU_KARVEN_PERSONALIZATION_AGENT:
        s->m_state = CKS_KARVEN_PERSONALIZATION_AGENT;
        break;
      default:
        s->m_state = rw ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
        break;
    }
  }
}

CK_RV CPkcs11App::Login(CK_SESSION_HANDLE h, CK_USER_TYPE userType, CK_UTF8CHAR* pPin, CK_ULONG ulPinLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (userType > CKU_CONTEXT_SPECIFIC && userType != CKU_KARVEN_PERSONALIZATION_AGENT) return CKR_USER_TYPE_INVALID;
  if (!pPin && ulPinLen != 0) return CKR_ARGUMENTS_BAD;
  if (!fitsInt(ulPinLen)) return CKR_PIN_LEN_RANGE;
  // Made before the locks, so that it goes after them.
  ServicePass pass(*this);
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) {
    // The wait for the phone's approval lets the module's lock go between
    // its polls: the module's other calls, and the close that ends the
    // login, go on meanwhile.
    const novaricloud::LoginLockHandover handover{[&guard] { guard.LetModuleGo(); },
                                                  [&guard] { return guard.TakeModuleAgain() == CKR_OK; }};
    return m_CloudManager.login(h, userType, pPin, ulPinLen, &handover);
  }
  CPkcs11Token* token;
  CK_RV card;
  CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card == CKR_INTERNAL_CARD_NOT_INITIALIZED)
    return userType == CKU_CONTEXT_SPECIFIC ? CKR_OPERATION_NOT_INITIALIZED : CKR_USER_PIN_NOT_INITIALIZED;
  if (card == CKR_INTERNAL_CARD_NOT_ACTIVATED && userType == CKU_CONTEXT_SPECIFIC) return CKR_OPERATION_NOT_INITIALIZED;
  const CK_USER_TYPE logged = token->IsLoggedIn();

  if (userType == CKU_CONTEXT_SPECIFIC) {
    CPkcs11OperationState* op = s->m_pOperationState;
    if (!op || logged != CKU_USER) return CKR_OPERATION_NOT_INITIALIZED;
    CK_OBJECT_HANDLE key;
    if (op->operation == CPkcs11OperationState::OperationSign)
      key = op->signingKey;
    else if (op->operation == CPkcs11OperationState::OperationDecrypt)
      key = op->decryptionKey;
    else
      return CKR_OPERATION_NOT_INITIALIZED;
    CPkcs11Session* owner = nullptr;
    if (key == 0 || IsValidObjectHandle(h, key, &owner) != CKR_OK || owner) return CKR_OPERATION_NOT_INITIALIZED;
    rv = token->LoginContextSpecific(key, pPin, static_cast<int>(ulPinLen));
    if (rv == CKR_OK) {
      op->contextLoginState = 3;
      return CKR_OK;
    }
    op->contextLoginState = 2;
    if (rv == CKR_PIN_LOCKED) {
      // The token's whole login ends: the sessions follow it.
      token->Logout();
      SetSessionsUserLoginStatus(slot, token->IsLoggedIn());
    }
    return CleanupIfNeeded(rv, slot);
  }

  if (logged != ~0UL) return logged == userType ? CKR_USER_ALREADY_LOGGED_IN : CKR_USER_ANOTHER_ALREADY_LOGGED_IN;
  if ((userType == CKU_SO || userType == CKU_KARVEN_PERSONALIZATION_AGENT) && ExistSession(slot, CKS_RO_PUBLIC_SESSION))
    return CKR_SESSION_READ_ONLY_EXISTS;
  void* pin = token->GetPinObjectByType(userType);
  if (!pin) return CKR_USER_PIN_NOT_INITIALIZED;
  const CK_OBJECT_HANDLE hPin = PinHandle(token, pin);
  rv = token->Login(hPin, pPin, static_cast<int>(ulPinLen));
  if (rv == CKR_OK) {
    SetSessionsUserLoginStatus(slot, userType);
    return CKR_OK;
  }
  return CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::Logout(CK_SESSION_HANDLE h)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  ServicePass pass(*this);
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  CK_RV rv;
  if (IsCloudSlot(slot)) {
    // The remote-signing service closes the session without the module's
    // lock.
    const novaricloud::LoginLockHandover handover{[&guard] { guard.LetModuleGo(); },
                                                  [&guard] { return guard.TakeModuleAgain() == CKR_OK; }};
    rv = m_CloudManager.logout(h, &handover);
    if (rv != CKR_OK) return rv;
  } else {
    CPkcs11Token* token;
    CK_RV card;
    rv = CheckCardToken(slot, &token, &card);
    if (rv != CKR_OK) return rv;
    rv = card == CKR_INTERNAL_CARD_NOT_INITIALIZED ? CKR_OK : token->Logout();
    rv = CleanupIfNeeded(rv, slot);
    SetSessionsUserLoginStatus(slot, token->IsLoggedIn());
  }
  for (__ListPosition* p = m_Sessions.GetHeadPosition(); p;) {
    CPkcs11Session* x = TypedPointerList<CPkcs11Session>::GetNext(p);
    if (x->m_slotId != slot) continue;
    x->DestroyAllPrivateObjects();
    x->CleanFoundObjects();
    x->CleanOperationState();
  }
  return rv;
}

CK_RV CPkcs11App::InitPIN(CK_SESSION_HANDLE h, CK_UTF8CHAR* pPin, CK_ULONG ulPinLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pPin && ulPinLen != 0) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (s->m_state != CKS_RW_SO_FUNCTIONS) return CKR_USER_NOT_LOGGED_IN;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token;
  CK_RV card;
  CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card != CKR_OK) return CKR_TOKEN_WRITE_PROTECTED;
  void* pin = token->GetPinObjectByType(CKU_USER);
  if (!pin) return CKR_FUNCTION_FAILED;
  const CK_OBJECT_HANDLE hPin = PinHandle(token, pin);
  rv = token->InitPin(hPin, nullptr, 0, pPin, ulPinLen, nullptr, 0);
  return rv == CKR_OK ? rv : CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::SetPIN(CK_SESSION_HANDLE h, CK_UTF8CHAR* pOld, CK_ULONG ulOldLen, CK_UTF8CHAR* pNew,
                         CK_ULONG ulNewLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pOld && ulOldLen != 0) || (!pNew && ulNewLen != 0)) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) {
    // A cloud PIN is never changed: only the same PIN again succeeds. The
    // compare takes the same time wherever the PINs differ.
    if (ulOldLen != ulNewLen) return CKR_FUNCTION_FAILED;
    unsigned char diff = 0;
    for (CK_ULONG i = 0; i < ulNewLen; ++i) diff |= static_cast<unsigned char>(pOld[i] ^ pNew[i]);
    return diff == 0 ? CKR_OK : CKR_FUNCTION_FAILED;
  }
  if (!CPkcs11Session::IsSessionRW(s->m_state)) return CKR_SESSION_READ_ONLY;
  CPkcs11Token* token;
  CK_RV card;
  CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  if (card != CKR_OK) return CKR_TOKEN_WRITE_PROTECTED;
  const CK_USER_TYPE user = token->IsLoggedIn();
  void* pin = token->GetPinObjectByType(user == ~0UL ? CKU_USER : user);
  if (!pin) return CKR_FUNCTION_FAILED;
  const CK_OBJECT_HANDLE hPin = PinHandle(token, pin);
  rv = token->ChangePin(hPin, pOld, ulOldLen, pNew, ulNewLen);
  return rv == CKR_OK ? rv : CleanupIfNeeded(rv, slot);
}
