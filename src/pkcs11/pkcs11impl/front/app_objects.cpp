// Objects, attributes and object search of the application object. Session
// objects live in the session that created them but are reached from every
// session; token objects are the card token's.
#include <cstring>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "libfmtasn/libx509/ecstdtab.h"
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
  CallLock guard(*this, Reach::Session, h);                                            \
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
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (P11TemplateHasConflictingDuplicates(pTemplate, ulCount)) return CKR_TEMPLATE_INCONSISTENT;
  const bool makesPrivate = TemplateMakesPrivate(pTemplate, ulCount, ~0UL);
  if (makesPrivate && !MayMakePrivateObjects(h, s)) return CKR_USER_NOT_LOGGED_IN;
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
  // Only the card signs and decrypts: a private key kept as a session object
  // would serve no operation, so such a template is not honoured.
  CK_ULONG cls = ~0UL;
  if (!onToken && P11GetTemplateAttributeClass(pTemplate, ulCount, &cls) == CKR_OK && cls == CKO_PRIVATE_KEY)
    return CKR_TEMPLATE_INCONSISTENT;
  // A private key without CKA_PRIVATE is made private, as it was checked.
  std::vector<CK_ATTRIBUTE> completed;
  static const CK_BBOOL kTrue = CK_TRUE;
  if (makesPrivate && !P11IsTemplateAttributePresent(pTemplate, ulCount, CKA_PRIVATE)) {
    completed.assign(pTemplate, pTemplate + ulCount);
    completed.push_back({CKA_PRIVATE, const_cast<CK_BBOOL*>(&kTrue), 1});
    pTemplate = completed.data();
    ulCount = static_cast<CK_ULONG>(completed.size());
  }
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

CK_RV CPkcs11App::CopyObject(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                             CK_ULONG ulCount, CK_OBJECT_HANDLE* phNewObject)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pTemplate && ulCount != 0) || !phNewObject) return CKR_ARGUMENTS_BAD;
  *phNewObject = 0;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (P11TemplateHasConflictingDuplicates(pTemplate, ulCount)) return CKR_TEMPLATE_INCONSISTENT;
  // The copy is private as the template says, else as its original is.
  CK_BBOOL copyPrivate = CK_FALSE;
  const CK_RV given = P11GetTemplateAttributeBool(pTemplate, ulCount, CKA_PRIVATE, &copyPrivate);
  if (given != CKR_OK && given != CKR_ATTRIBUTE_NOT_FOUND) return given;
  if (given == CKR_ATTRIBUTE_NOT_FOUND) {
    CK_ATTRIBUTE a{CKA_PRIVATE, &copyPrivate, 1};
    const CK_RV rv = GetAttributeValue_unlocked(h, hObject, &a, 1);
    if (rv == CKR_OBJECT_HANDLE_INVALID || rv == CKR_SESSION_HANDLE_INVALID) return rv;
    if (rv != CKR_OK) copyPrivate = CK_FALSE;
    s = FindSession(h);
    if (!s) return CKR_SESSION_HANDLE_INVALID;
  }
  if (copyPrivate && !MayMakePrivateObjects(h, s)) return CKR_USER_NOT_LOGGED_IN;
  return CKR_FUNCTION_NOT_SUPPORTED;
}

CK_RV CPkcs11App::SetAttributeValue(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                    CK_ULONG ulCount)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pTemplate || ulCount == 0) return CKR_ARGUMENTS_BAD;
  P11_OBJECT_PROLOGUE()
  // An object's class is fixed once it exists, whatever kind it is.
  if (P11IsTemplateAttributePresent(pTemplate, ulCount, CKA_CLASS)) return CKR_ATTRIBUTE_READ_ONLY;
  if (P11TemplateHasConflictingDuplicates(pTemplate, ulCount)) return CKR_TEMPLATE_INCONSISTENT;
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
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  CPkcs11Session* owner = nullptr;
  CPkcs11Token* token = guard.HoldsCards() && !IsCloudSlot(slot) ? FindTokenBySlotId(slot) : nullptr;
  if (!token || IsValidObjectHandle(h, hObject, &owner) != CKR_OK || owner)
    return GetAttributeValue_unlocked(h, hObject, pTemplate, ulCount);

  // An object on the card: the card is asked with the card lock alone, so
  // that calls needing no card go on while it answers.
  const int labels = m_GenerateCertLabels;
  std::vector<CK_ULONG> room(ulCount);
  for (CK_ULONG i = 0; i < ulCount; ++i) room[i] = pTemplate[i].ulValueLen;
  guard.LetModuleGo();
  const CK_RV present = token->IsTokenPresent();
  const bool gone =
      present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_INITIALIZED && present != CKR_INTERNAL_CARD_NOT_ACTIVATED;
  bool replaced = false;
  if (!gone && token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    replaced = true;
  }
  const CK_RV read =
      gone || replaced ? CKR_OK : ReadObjectAttributes(nullptr, token, present, hObject, pTemplate, ulCount, labels);
  const CK_RV rv = guard.TakeModuleAgain();
  if (rv != CKR_OK) return rv;
  // Back under the module's lock, what the card said closes sessions.
  if (gone) return CleanupIfNeeded(present, slot);
  if (replaced) return CleanupIfNeeded(CKR_SESSION_CLOSED, slot);
  if (present != CKR_OK) return CleanupIfNeeded(read, slot);
  return CleanupIfNeeded(CompleteCardPrivateKey(token, hObject, pTemplate, ulCount, room, read), slot);
}

CK_RV CPkcs11App::GetAttributeValue_unlocked(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                             CK_ULONG ulCount)
{
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return m_CloudManager.getAttributeValue_unlocked(h, hObject, pTemplate, ulCount);
  if (!FindSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Session* owner = nullptr;
  CK_RV rv = IsValidObjectHandle(h, hObject, &owner);
  if (rv != CKR_OK) return CleanupIfNeeded_Session(rv, h);
  if (!MayReachSessionObject(s, owner, hObject)) return CKR_OBJECT_HANDLE_INVALID;
  CPkcs11Token* token;
  CK_RV card;
  rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  std::vector<CK_ULONG> room(ulCount);
  for (CK_ULONG i = 0; i < ulCount; ++i) room[i] = pTemplate[i].ulValueLen;
  rv = ReadObjectAttributes(owner, token, card, hObject, pTemplate, ulCount, m_GenerateCertLabels);
  if (!owner && card == CKR_OK) rv = CompleteCardPrivateKey(token, hObject, pTemplate, ulCount, room, rv);
  return CleanupIfNeeded(rv, slot);
}

namespace {

// One value of a card object, read in two calls; false when it does not read.
bool readCardValue(CPkcs11Token* token, CK_OBJECT_HANDLE h, CK_ATTRIBUTE_TYPE type, std::vector<unsigned char>& out)
{
  CK_ATTRIBUTE a{type, nullptr, 0};
  if (token->GetObjectAttributes(h, &a, 1) != CKR_OK || a.ulValueLen == ~0UL || a.ulValueLen > 1024 * 1024)
    return false;
  out.assign(a.ulValueLen, 0);
  a.pValue = out.data();
  if (token->GetObjectAttributes(h, &a, 1) != CKR_OK || a.ulValueLen > out.size()) return false;
  out.resize(a.ulValueLen);
  return true;
}

// Writes a value the module answers into a template entry, as a card would;
// `room` is what the caller gave (the card may have written the entry).
void answerValue(CK_ATTRIBUTE& a, CK_ULONG room, const void* value, CK_ULONG len)
{
  if (!a.pValue) {
    a.ulValueLen = len;
  } else if (room < len) {
    a.ulValueLen = ~0UL;
  } else {
    std::memcpy(a.pValue, value, len);
    a.ulValueLen = len;
  }
}

}  // namespace

std::vector<unsigned char> CPkcs11App::CardKeyDomain(CPkcs11Token* token, CK_OBJECT_HANDLE hPrivate)
{
  std::vector<unsigned char> id, value;
  if (!readCardValue(token, hPrivate, CKA_ID, id)) return {};
  for (CK_OBJECT_CLASS cls : {CKO_PUBLIC_KEY, CKO_CERTIFICATE}) {
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_ID, id.data(), static_cast<CK_ULONG>(id.size())}};
    PointerList found(4);
    if (token->FindObjects(search, 2, found, true) != CKR_OK) continue;
    for (__ListPosition* p = found.GetHeadPosition(); p; p = p->pNodeNext) {
      CK_OBJECT_HANDLE h = 0;
      if (token->GetHandleForObject(p->pElement, &h) != CKR_OK) continue;
      if (h == 0) {
        h = GetNextFreeObjectHandleAndUpdate();
        if (token->SetHandleForObject(p->pElement, h, false) != CKR_OK) continue;
      }
      if (cls == CKO_PUBLIC_KEY) {
        if (readCardValue(token, h, CKA_EC_PARAMS, value) && !value.empty() && value[0] == 0x06) return value;
        continue;
      }
      // The certificate's key: its algorithm's named curve.
      SignedCertificate cert;
      if (!readCardValue(token, h, CKA_VALUE, value) || value.empty()) continue;
      const long n = static_cast<long>(value.size());
      if (cert.readFromBuff(reinterpret_cast<const char*>(value.data()), n, 0) != n) continue;
      const SubPubKeyInfo& key = cert.tbsCertificate.subjectPublicKeyInfo;
      std::vector<char> der;
      if (!key.isEcKey() || key.ecParams.getType() != 2 || key.ecParams.namedCurve.writeToVector(der) <= 0) continue;
      return std::vector<unsigned char>(der.begin(), der.end());
    }
  }
  return {};
}

CK_ULONG CPkcs11App::CardEcSignatureLength(CPkcs11Token* token, CK_OBJECT_HANDLE hPrivate)
{
  std::vector<unsigned char> domain;
  if (!readCardValue(token, hPrivate, CKA_EC_PARAMS, domain) || domain.empty() || domain[0] != 0x06)
    domain = CardKeyDomain(token, hPrivate);
  if (domain.size() < 3 || domain[0] != 0x06) return 0;
  ASNobjectId oid;
  const long n = static_cast<long>(domain.size());
  if (oid.readFromBuff(reinterpret_cast<const char*>(domain.data()), n, 0) != n) return 0;
  const StdECDesc* desc = getStdECDescByOID(oid);
  if (!desc || !desc->epDomain) return 0;
  unsigned char order[160];
  return 2 * static_cast<CK_ULONG>(desc->epDomain->getGenOrder(order, sizeof order));
}

CK_RV CPkcs11App::CompleteCardPrivateKey(CPkcs11Token* token, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate,
                                         CK_ULONG ulCount, const std::vector<CK_ULONG>& room, CK_RV rv)
{
  if (rv != CKR_OK && rv != CKR_BUFFER_TOO_SMALL && rv != CKR_ATTRIBUTE_SENSITIVE && rv != CKR_ATTRIBUTE_TYPE_INVALID)
    return rv;
  bool asked = false;
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    const CK_ATTRIBUTE_TYPE t = pTemplate[i].type;
    asked = asked || t == CKA_SENSITIVE || t == CKA_EXTRACTABLE || t == CKA_EC_PARAMS;
  }
  if (!asked) return rv;
  CK_OBJECT_CLASS cls = ~0UL;
  CK_KEY_TYPE keyType = ~0UL;
  CK_ATTRIBUTE kind[] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_KEY_TYPE, &keyType, sizeof keyType}};
  if (token->GetObjectAttributes(hObject, kind, 2) != CKR_OK || cls != CKO_PRIVATE_KEY) return rv;

  // The card says nothing of the key's access flags (success with no value,
  // or with a length of all ones): the key stays on the card.
  auto unsaid = [&](CK_ATTRIBUTE_TYPE type) {
    CK_BBOOL b = CK_FALSE;
    CK_ATTRIBUTE a{type, &b, 1};
    return token->GetObjectAttributes(hObject, &a, 1) == CKR_OK && (a.ulValueLen == 0 || a.ulValueLen == ~0UL);
  };
  static const CK_BBOOL kTrue = CK_TRUE, kFalse = CK_FALSE;
  int sensitiveUnsaid = -1, extractableUnsaid = -1;
  std::vector<unsigned char> domain;
  bool domainLooked = false;
  std::vector<bool> answered(ulCount, false);
  bool anyAnswered = false;
  for (CK_ULONG i = 0; i < ulCount; ++i) {
    CK_ATTRIBUTE& a = pTemplate[i];
    if (a.type == CKA_SENSITIVE) {
      if (sensitiveUnsaid < 0) sensitiveUnsaid = unsaid(CKA_SENSITIVE) ? 1 : 0;
      if (sensitiveUnsaid == 1) {
        answerValue(a, room[i], &kTrue, 1);
        answered[i] = anyAnswered = true;
      }
    } else if (a.type == CKA_EXTRACTABLE) {
      if (extractableUnsaid < 0) extractableUnsaid = unsaid(CKA_EXTRACTABLE) ? 1 : 0;
      if (extractableUnsaid == 1) {
        answerValue(a, room[i], &kFalse, 1);
        answered[i] = anyAnswered = true;
      }
    } else if (a.type == CKA_EC_PARAMS && keyType == CKK_EC) {
      if (!domainLooked) {
        domainLooked = true;
        std::vector<unsigned char> given;
        // A domain the card names is its answer; anything else is replaced.
        if (!readCardValue(token, hObject, CKA_EC_PARAMS, given) || given.empty() || given[0] != 0x06)
          domain = CardKeyDomain(token, hObject);
      }
      if (!domain.empty()) {
        answerValue(a, room[i], domain.data(), static_cast<CK_ULONG>(domain.size()));
        answered[i] = anyAnswered = true;
      }
    }
  }
  if (!anyAnswered || (rv != CKR_OK && rv != CKR_BUFFER_TOO_SMALL)) return rv;
  // A value answered here may not fit; one the card found too small may now
  // (an entry still marked all ones may also be one the card knew nothing of:
  // the answer stays on the side of too small).
  const bool wasShort = rv == CKR_BUFFER_TOO_SMALL;
  rv = CKR_OK;
  for (CK_ULONG i = 0; i < ulCount; ++i)
    if (pTemplate[i].pValue && pTemplate[i].ulValueLen == ~0UL && (wasShort || answered[i])) rv = CKR_BUFFER_TOO_SMALL;
  return rv;
}

CK_RV CPkcs11App::ReadObjectAttributes(CPkcs11Session* owner, CPkcs11Token* token, CK_RV card,
                                       CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE* pTemplate, CK_ULONG ulCount, int labels)
{
  // Reads from the object wherever it lives.
  auto read = [&](CK_ATTRIBUTE* t, CK_ULONG n) -> CK_RV {
    if (owner) return owner->GetObjectAttributes(hObject, t, n);
    if (card != CKR_OK) return CKR_FUNCTION_FAILED;
    return token->GetObjectAttributes(hObject, t, n);
  };
  bool labelAsked = false;
  for (CK_ULONG i = 0; i < ulCount; ++i) labelAsked = labelAsked || pTemplate[i].type == CKA_LABEL;
  if (labels == 0 || !labelAsked) return read(pTemplate, ulCount);

  if (!owner && card != CKR_OK) return card;
  CK_OBJECT_CLASS cls = ~0UL;
  CK_ATTRIBUTE probe[2] = {{CKA_CLASS, &cls, sizeof cls}, {CKA_LABEL, nullptr, 0}};
  CK_RV rv = read(probe, 2);
  if (rv != CKR_OK) return rv;
  if (cls != CKO_CERTIFICATE || probe[1].ulValueLen != 0) return read(pTemplate, ulCount);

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
      f = GetTextSubjectAttribute(owner, owner ? nullptr : token, hObject, &pTemplate[i], labels == 1);
      if (f != CKR_OK && f != CKR_BUFFER_TOO_SMALL) break;
    }
    if (f != CKR_OK && e != CKR_ATTRIBUTE_SENSITIVE && e != CKR_ATTRIBUTE_TYPE_INVALID) result = f;
  }
  std::size_t k = 0;
  for (CK_ULONG i = 0; i < ulCount; ++i)
    if (pTemplate[i].type != CKA_LABEL) pTemplate[i].ulValueLen = rest[k++].ulValueLen;
  if (!rest.empty()) std::memset(rest.data(), 0, rest.size() * sizeof(CK_ATTRIBUTE));
  return result;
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
  CallLock guard(*this, Reach::Session, h);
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
    rv = token->RefreshObjectsFromCard();
    if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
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
  CallLock guard(*this, Reach::None);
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
  CallLock guard(*this, Reach::None);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (IsCloudSlot(s->m_slotId)) return m_CloudManager.findObjectsFinal(h);
  if (!s->m_bFindActive) return CKR_OPERATION_NOT_INITIALIZED;
  s->CleanFoundObjects();
  return CKR_OK;
}
