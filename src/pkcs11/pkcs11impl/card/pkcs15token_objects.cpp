// The card token's objects: search, creation, reading and changing
// attributes, destruction and the object checks of the module front. The
// objects are the records of the application's directory lists; the token
// only maps handles to them. Templates go through the attribute translation.
#include <cstring>
#include <new>
#include <vector>

#include "libpkcs15/asnpkcs15tokeninfo.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "libpkcs15/scpkcs15rsaprvkeyobject.h"
#include "libfmtasn/libasn/asnint.h"
#include "libsmartcard/sc_errors.h"
#include "p11attr.h"
#include "p11privkey.h"
#include "p11pubkey.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

constexpr CK_ATTRIBUTE_TYPE kCkaKeyGenMechanism = 0x166UL;
constexpr CK_ATTRIBUTE_TYPE kCkaSecondaryAuth = 0x200UL;

// Families and key classes of PKCS#15 object type codes.
constexpr unsigned kFamilyKey = 0x01, kFamilyCertificate = 0x02, kFamilyData = 0x06;
constexpr unsigned kClassPrivate = 0x01, kClassPublic = 0x02;

unsigned familyOf(long type) { return (static_cast<unsigned long>(type) >> 8) & 0xFFu; }
unsigned keyClassOf(long type) { return (static_cast<unsigned long>(type) >> 16) & 0xFFu; }
unsigned kindOf(long type) { return (static_cast<unsigned long>(type) >> 24) & 0xFFu; }

CK_RV mapped(long code) { return SCardManager::MapToPkcs11Error(code, true); }

bool names(const CK_ATTRIBUTE* tmpl, CK_ULONG count, const CK_ATTRIBUTE_TYPE* types, std::size_t n)
{
  for (CK_ULONG i = 0; i < count; ++i)
    for (std::size_t k = 0; k < n; ++k)
      if (tmpl[i].type == types[k]) return true;
  return false;
}

// The key type of a key's kind for the template checks; all ones otherwise.
CK_KEY_TYPE keyTypeOfKind(unsigned kind)
{
  switch (kind) {
    case 0x01: return CKK_RSA;
    case 0x02: return CKK_DSA;
    case 0x03: return CKK_DH;
    case 0x04: return CKK_EC;
    case 0x05: return CKK_KEA;
    default: return ~0UL;
  }
}

// The object type code a creation template asks for, or the refusal.
CK_RV creationType(const CK_ATTRIBUTE* tmpl, CK_ULONG count, std::uint32_t* type)
{
  CK_ULONG cls = 0;
  CK_RV rv = P11GetTemplateAttributeClass(tmpl, count, &cls);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND) return CKR_TEMPLATE_INCOMPLETE;
  if (rv != CKR_OK) return rv;
  if (cls > CKO_SECRET_KEY) return CKR_TEMPLATE_INCONSISTENT;
  switch (cls) {
    case CKO_DATA: *type = 0x600; return CKR_OK;
    case CKO_SECRET_KEY: *type = 0x30100; return CKR_OK;
    case CKO_CERTIFICATE: {
      CK_ULONG certType = 0;
      rv = P11GetTemplateAttributeCertificateType(tmpl, count, &certType);
      if (rv == CKR_ATTRIBUTE_NOT_FOUND || (rv == CKR_OK && certType == CKC_X_509)) {
        *type = 0x1000200;
        return CKR_OK;
      }
      return rv != CKR_OK ? rv : CKR_TEMPLATE_INCONSISTENT;
    }
    default: break;
  }
  // Private and public keys; RSA unless the template names another kind.
  const std::uint32_t base = cls == CKO_PRIVATE_KEY ? 0x10100u : 0x20100u;
  CK_ULONG keyType = CKK_RSA;
  rv = P11GetTemplateAttributeKeyType(tmpl, count, &keyType);
  if (rv == CKR_ATTRIBUTE_NOT_FOUND)
    keyType = CKK_RSA;
  else if (rv != CKR_OK)
    return rv;
  std::uint32_t kind;
  switch (keyType) {
    case CKK_RSA: kind = 0x01; break;
    case CKK_DSA: kind = 0x02; break;
    case CKK_DH: kind = 0x03; break;
    case CKK_EC: kind = 0x04; break;
    case CKK_KEA: kind = 0x05; break;
    default: return CKR_TEMPLATE_INCONSISTENT;
  }
  *type = base | (kind << 24);
  return CKR_OK;
}

// The identifier retry of a certificate search: a caller that hashes a
// 256-byte buffer for CKA_ID still finds a certificate by its first 20 bytes.
bool isPaddedIdSearch(const CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  return count == 4 && tmpl[0].type == CKA_CLASS && tmpl[0].ulValueLen == 8 && tmpl[1].type == CKA_TOKEN &&
         tmpl[1].ulValueLen == 1 && tmpl[2].type == CKA_CERTIFICATE_TYPE && tmpl[2].ulValueLen == 8 &&
         tmpl[3].type == CKA_ID && tmpl[3].ulValueLen == 256 && tmpl[3].pValue;
}

bool asksQualifiedOnly(const CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  CK_BBOOL qualified = CK_FALSE;
  return P11GetTemplateAttributeBool(tmpl, count, CKA_KARVEN_QUALIFIED_OBJECT, &qualified) == CKR_OK &&
         qualified != CK_FALSE;
}

// The attributes the token answers itself, whatever the card holds.
bool isAnsweredByToken(CK_ATTRIBUTE_TYPE type)
{
  switch (type) {
    case CKA_CLASS: case CKA_TOKEN: case CKA_CERTIFICATE_TYPE: case CKA_KEY_TYPE: case kCkaKeyGenMechanism:
    case kCkaSecondaryAuth: case CKA_AUTH_PIN_FLAGS: case CKA_KARVEN_QUALIFIED_OBJECT: return true;
    default: return false;
  }
}

// The modulus and public exponent of a private RSA key read from the card
// where the key's records answered them as not found.
CK_RV completeRsaPublicPart(SCPkcs15App* app, void* object, SCPkcs15ObjectAttributeList& request)
{
  SCPkcs15ObjectAttribute* modulus = request.FindAttribute(SC_ATTR_RSA_PRKEY_MODULUS);
  SCPkcs15ObjectAttribute* exponent = request.FindAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT);
  auto missing = [](const SCPkcs15ObjectAttribute* a) {
    return a && (a->GetReadResult() == SC_E_PKCS15_ATTR_NOT_FOUND || (a->GetReadResult() == 0 && a->GetLength() == 0));
  };
  if (!missing(modulus) && !missing(exponent)) return CKR_OK;
  auto* keys = dynamic_cast<SCPkcs15PrivateKeyList*>(app->FindListWithObject(object));
  SCPkcs15PrivateRsaKeyObject* key = nullptr;
  if (!keys || keys->ReadIndirectPrivateRsaKey(object, &key) == SC_E_NO_MEMORY || !key) return CKR_OK;
  try {
    ASNinteger n, e;
    const long r = key->ReadPublicKeyInfo(n, e);
    if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
    if (r != 0) return CKR_OK;
    auto set = [](SCPkcs15ObjectAttribute* a, const ASNinteger& v) {
      const unsigned char* p = reinterpret_cast<const unsigned char*>(v.getMemory());
      long len = v.getContentsLength();
      while (len > 1 && p && *p == 0) {
        ++p;
        --len;
      }
      if (!p || len <= 0) return true;
      if (!a->SetInteger(p, static_cast<unsigned int>(len))) return false;
      a->SetReadResult(0);
      return true;
    };
    if ((missing(modulus) && !set(modulus, n)) || (missing(exponent) && !set(exponent, e))) return CKR_HOST_MEMORY;
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  return CKR_OK;
}

}  // namespace

bool CPkcs15Token::AllowPrivateObjects() const
{
  return m_loggedInUser == CKU_USER || m_loggedInUser == CKU_KARVEN_PERSONALIZATION_AGENT;
}

bool CPkcs15Token::IsPrivateObject(void* object)
{
  SCPkcs15App* app = GetPkcs15App();
  if (!app) return false;
  SCPkcs15PathObjectInfo* list = app->FindListWithObject(object);
  return list && list->IsPrivateObject(object) > 0;
}

bool CPkcs15Token::IsModifiableObject(void* object)
{
  SCPkcs15App* app = GetPkcs15App();
  if (!app) return false;
  SCPkcs15PathObjectInfo* list = app->FindListWithObject(object);
  return !list || list->IsReadOnlyObject(object) <= 0;
}

CK_RV CPkcs15Token::RefreshForObjects(SCPkcs15App** appOut)
{
  *appOut = nullptr;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCardManager& mgr = SCardManager::GetInstance();
  SCReaderInfo* info = mgr.FindReaderInfoByName(m_readerName);
  if (!info) return CKR_TOKEN_NOT_PRESENT;
  const long r = mgr.RefreshReaderInfo(info, m_appIndex, false);
  if (r < 0) {
    if (r == SC_E_PKCS15_CARD_NOT_INITIALIZED)
      return m_appIndex == 0 ? CKR_INTERNAL_CARD_NOT_INITIALIZED : CKR_TOKEN_NOT_PRESENT;
    if (r == SC_E_PKCS15_CARD_NOT_ACTIVATED)
      return m_appIndex == 0 ? CKR_INTERNAL_CARD_NOT_ACTIVATED : CKR_TOKEN_NOT_PRESENT;
    return mapped(r);
  }
  applyAgentSession(info);
  SCPkcs15App* app = info->GetPkcs15App(m_appIndex);
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  *appOut = app;
  return CKR_OK;
}

CK_RV CPkcs15Token::OpenObject(CK_OBJECT_HANDLE h, void** object, SCPkcs15App** app, long* type)
{
  if (m_refreshObjects) {
    const CK_RV refreshed = RefreshObjectsFromCard();
    if (refreshed != CKR_OK) return refreshed;
  }
  *object = GetPointerByHandle(h);
  if (!*object) return CKR_OBJECT_HANDLE_INVALID;
  const CK_RV rv = RefreshForObjects(app);
  if (rv != CKR_OK) return rv;
  // A derived public key lives while its private key does.
  const DerivedPublicKey* derived = DerivedOf(*object);
  *type = (*app)->GetObjectType(derived ? derived->privateKey : *object);
  return *type < 0 ? mapped(*type) : CKR_OK;
}

// ---- search ----

CK_RV CPkcs15Token::FindObjects(CK_ATTRIBUTE* tmpl, CK_ULONG count, PointerList& found, bool clearFirst)
{
  if (!tmpl && count > 0) return CKR_ARGUMENTS_BAD;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  SCPkcs15App* app = nullptr;
  CK_RV rv = IsTokenPresent(&app, nullptr);
  if (rv != CKR_OK) return rv;
  if (!app) return CKR_TOKEN_NOT_PRESENT;

  SCPkcs15ObjectAttributeList criteria;
  rv = CreatePkcs15FindAttributeList(tmpl, count, &criteria);
  if (rv == kFindNothingCanMatch) return CKR_OK;
  if (rv != CKR_OK) return rv;
  if (clearFirst) found.RemoveAll();

  const bool hidePrivate = !AllowPrivateObjects();
  long r = app->FindObjects(&criteria, found, hidePrivate);
  if (r == 0 && isPaddedIdSearch(tmpl, count)) {
    SCPkcs15ObjectAttribute* id = criteria.FindAttribute(static_cast<SCPkcs15AttributeType>(0xFF000001u));
    if (!id) id = criteria.FindAttribute(static_cast<SCPkcs15AttributeType>(0x201u));
    if (id) {
      if (!id->SetBinary(static_cast<const unsigned char*>(tmpl[3].pValue), 20)) return CKR_HOST_MEMORY;
      r = app->FindObjects(&criteria, found, hidePrivate);
    }
  }
  if (r >= 0) {
    std::vector<DerivedPublicKey*> derived;
    rv = DerivedPublicKeys(app, derived);
    if (rv != CKR_OK) return rv;
    for (DerivedPublicKey* key : derived)
      if (DerivedMatches(app, key, tmpl, count) && !found.AddTail(key)) return CKR_HOST_MEMORY;
  }
  if (asksQualifiedOnly(tmpl, count)) {
    for (__ListPosition* p = found.GetHeadPosition(); p;) {
      __ListPosition* here = p;
      void* object = PointerList::GetNext(p);
      if (SCardManager::IsQualifiedObject(app, object) == 0) found.RemoveAt(here);
    }
  }
  return r < 0 ? mapped(r) : CKR_OK;
}

// ---- objects other programs made or destroyed ----

CK_RV CPkcs15Token::RefreshObjectsFromCard()
{
  if (!IsInitialized()) return CKR_OK;
  SCPkcs15App* app = nullptr;
  const CK_RV present = IsTokenPresent(&app, nullptr);
  if (present != CKR_OK) return present;
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  m_refreshObjects = false;
  std::vector<const void*> removed;
  long r;
  try {
    r = app->RefreshFromCard(removed);
  } catch (const std::bad_alloc&) {
    r = SC_E_NO_MEMORY;
  }
  // A destroyed object's handles go with it, also those of the public key
  // the token showed for a destroyed private key.
  for (const void* object : removed) {
    m_handles.RemoveAll(const_cast<void*>(object));
    const auto derived = m_derived.find(const_cast<void*>(object));
    if (derived != m_derived.end()) {
      m_handles.RemoveAll(&derived->second);
      m_derived.erase(derived);
    }
  }
  return r < 0 ? mapped(r) : CKR_OK;
}

// ---- creation ----

CK_RV CPkcs15Token::CreateObject(CK_ATTRIBUTE* tmpl, CK_ULONG count, CK_OBJECT_HANDLE h)
{
  if (!tmpl || count == 0) return CKR_ARGUMENTS_BAD;
  SCPkcs15App* app = nullptr;
  CK_RV rv = RefreshForObjects(&app);
  if (rv != CKR_OK) return rv;

  std::uint32_t type = 0;
  rv = creationType(tmpl, count, &type);
  if (rv != CKR_OK) return rv;
  if (h != 0 && GetPointerByHandle(h)) return CKR_OBJECT_HANDLE_INVALID;

  // Any attribute that does not convert refuses the whole template: an
  // object made from part of what the caller asked for is never created.
  SCPkcs15ObjectAttributeList attrs;
  rv = CreatePkcs15AttributeList(type, true, tmpl, count, &attrs);
  if (rv != CKR_OK) return rv;

  void* object = nullptr;
  bool created = false;
  if (familyOf(static_cast<long>(type)) == kFamilyCertificate) {
    CK_BBOOL qualified = CK_FALSE;
    rv = P11GetTemplateAttributeBool(tmpl, count, CKA_KARVEN_QUALIFIED_OBJECT, &qualified);
    if (rv != CKR_OK && rv != CKR_ATTRIBUTE_NOT_FOUND) return rv;
    if (rv == CKR_OK && qualified != CK_FALSE) return CKR_ATTRIBUTE_VALUE_INVALID;
    rv = SCardManager::GetInstance().CreateQualifiedCertificateIfNeeded(app, &attrs, &object);
    if (rv == CKR_OK)
      created = true;
    else if (rv != SCardManager::kQualifiedNotHandled)
      return rv;
  }
  if (!created) {
    object = nullptr;
    // A private key is the card's own or none: a key kept in a file would
    // be reported made and then serve no operation of the token.
    const bool privateKey =
        keyClassOf(static_cast<long>(type)) == kClassPrivate && familyOf(static_cast<long>(type)) == kFamilyKey;
    const std::uint32_t flags = privateKey ? static_cast<std::uint32_t>(SCPkcs15App::SC_CREATE_CARD_KEY) : 0u;
    const long r = app->CreateObject(&attrs, &object, flags);
    if (r < 0) return mapped(r);
  }
  if (h != 0) AddHandleForObject(object, h);
  return CKR_OK;
}

// ---- reading attributes ----

CK_RV CPkcs15Token::GetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  if (!tmpl || count == 0) return CKR_ARGUMENTS_BAD;
  if (!GetPointerByHandle(h)) return CKR_OBJECT_HANDLE_INVALID;
  SCPkcs15App* app = nullptr;
  CK_RV rv = IsTokenPresent(&app, nullptr);
  if (rv != CKR_OK) return rv;
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  void* object = GetPointerByHandle(h);
  if (DerivedPublicKey* derived = DerivedOf(object)) return GetDerivedAttributes(app, derived, tmpl, count);
  const long type = app->GetObjectType(object);
  if (type < 0) return mapped(type);
  // Before login private objects do not exist for the caller.
  if (!AllowPrivateObjects() && IsPrivateObject(object)) return CKR_OBJECT_HANDLE_INVALID;
  return ReadObjectAttributes(app, object, tmpl, count);
}

CK_RV CPkcs15Token::ReadObjectAttributes(SCPkcs15App* app, void* object, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  const long type = app->GetObjectType(object);
  if (type < 0) return mapped(type);
  const std::uint32_t objectType = static_cast<std::uint32_t>(type);
  SCPkcs15ObjectAttributeList request;
  CK_RV result = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    const long id = GetPkcs15TypeByPkcs11Type(objectType, tmpl[i].type);
    if (id == 0) continue;
    if (id < 0) {
      if (result == CKR_OK) result = CKR_ATTRIBUTE_TYPE_INVALID;
      continue;
    }
    const CK_RV m = UpdatePkcs15Attribute(&tmpl[i], objectType, static_cast<std::uint64_t>(id), &request, false);
    if (m == CKR_HOST_MEMORY || m == CKR_TEMPLATE_INCONSISTENT) {
      result = m;
      break;
    }
    if (m != CKR_OK && result == CKR_OK) result = m;
  }
  if (result == CKR_HOST_MEMORY) return result;

  if (request.GetCount() > 0) {
    const long r = app->GetObjectAttributes(object, &request);
    if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
    if (r == SC_E_PKCS15_INVALID_HANDLE) return CKR_OBJECT_HANDLE_INVALID;
    // An EC or DSA card key whose entry states no access flags: the flags
    // follow from its key on the card, as for RSA keys (a key the card
    // holds natively is sensitive and was never extractable).
    const unsigned kind = kindOf(type);
    if (familyOf(type) == kFamilyKey && keyClassOf(type) == kClassPrivate && (kind == 0x02 || kind == 0x04)) {
      SCPkcs15ObjectAttribute* access = request.FindAttribute(SC_ATTR_KEY_ACCESS_FLAGS);
      auto* keys = dynamic_cast<SCPkcs15PrivateKeyList*>(app->FindListWithObject(object));
      if (access && keys && access->GetReadResult() == SC_E_PKCS15_ATTR_NOT_FOUND) {
        const long a = kind == 0x04 ? keys->GetPrivateEcKeyValueAttribute(object, access)
                                    : keys->GetPrivateDsaKeyValueAttribute(object, access);
        if (a == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
        access->SetReadResult(a);
      }
    }
    // An RSA card key whose modulus and exponent no entry, identifier or
    // certificate holds: the card tells its public part.
    if (familyOf(type) == kFamilyKey && keyClassOf(type) == kClassPrivate && kind == 0x01) {
      const CK_RV pub = completeRsaPublicPart(app, object, request);
      if (pub != CKR_OK) return pub;
    }
  }
  // The three passes share the caller's template. A pass that finds a
  // buffer too small marks its length all ones; the token's own attributes
  // are written again by the second pass, which must see the caller's real
  // room, not the mark, or it would write past a short buffer.
  // A short template (the usual case) keeps its room on the stack.
  CK_ULONG shortRoom[8];
  std::vector<CK_ULONG> longRoom;
  CK_ULONG* room = shortRoom;
  if (count > sizeof shortRoom / sizeof *shortRoom) {
    try {
      longRoom.resize(count);
    } catch (const std::bad_alloc&) {
      return CKR_HOST_MEMORY;
    }
    room = longRoom.data();
  }
  for (CK_ULONG i = 0; i < count; ++i) room[i] = tmpl[i].ulValueLen;
  const CK_RV readBack = UpdatePkcs11Template(objectType, &request, tmpl, count);
  for (CK_ULONG i = 0; i < count; ++i)
    if (isAnsweredByToken(tmpl[i].type)) tmpl[i].ulValueLen = room[i];
  // The application the object was read from answers the token's own
  // attributes too: no second look-up of the reader record by name.
  const CK_RV own = GetPkcs11SpecificObjectAttributes(app, object, tmpl, count);
  const CK_RV unsupported = UpdateUnsupportedAttributes(tmpl, count);
  for (CK_RV r : {unsupported, own, readBack, result})
    if (r != CKR_OK) return r;
  return CKR_OK;
}

// ---- changing attributes ----

CK_RV CPkcs15Token::SetObjectAttributes(CK_OBJECT_HANDLE h, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  if (!tmpl || count == 0) return CKR_ARGUMENTS_BAD;
  void* object = GetPointerByHandle(h);
  if (!object) return CKR_OBJECT_HANDLE_INVALID;
  SCPkcs15App* app = nullptr;
  CK_RV rv = IsTokenPresent(&app, nullptr);
  if (rv != CKR_OK) return rv;
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  // A derived public key has no entry that could take a change.
  if (DerivedOf(object)) return CKR_ATTRIBUTE_READ_ONLY;
  if (!(app->GetFlags() & SCPkcs15App::FLAG_WRITABLE)) return CKR_TOKEN_WRITE_PROTECTED;
  if (!IsModifiableObject(object)) return CKR_ATTRIBUTE_READ_ONLY;
  const long type = app->GetObjectType(object);
  if (type < 0) return mapped(type);

  static const CK_ATTRIBUTE_TYPE kFixedOfCertificates[] = {CKA_CLASS,   CKA_TOKEN,   CKA_PRIVATE,   CKA_VALUE,
                                                           CKA_CERTIFICATE_TYPE, CKA_SUBJECT, CKA_MODIFIABLE};
  static const CK_ATTRIBUTE_TYPE kFixedOfData[] = {CKA_CLASS, CKA_TOKEN, CKA_PRIVATE, CKA_MODIFIABLE};
  switch (familyOf(type)) {
    case kFamilyCertificate:
      if (names(tmpl, count, kFixedOfCertificates, sizeof kFixedOfCertificates / sizeof *kFixedOfCertificates))
        return CKR_ATTRIBUTE_READ_ONLY;
      break;
    case kFamilyData:
      if (names(tmpl, count, kFixedOfData, sizeof kFixedOfData / sizeof *kFixedOfData)) return CKR_ATTRIBUTE_READ_ONLY;
      break;
    case kFamilyKey: {
      const CK_KEY_TYPE keyType = keyTypeOfKind(kindOf(type));
      if (keyClassOf(type) == kClassPrivate)
        rv = CPkcs11ObjectPrivateKey::CheckTemplate(tmpl, count, P11_TEMPLATE_CHECK_SET, keyType, 0);
      else if (keyClassOf(type) == kClassPublic)
        rv = CPkcs11ObjectPublicKey::CheckTemplate(tmpl, count, P11_TEMPLATE_CHECK_SET, keyType, 0);
      if (rv != CKR_OK) return rv;
      break;
    }
    default: break;
  }

  SCPkcs15ObjectAttributeList changes;
  const CK_RV converted = CreatePkcs15AttributeList(static_cast<std::uint32_t>(type), true, tmpl, count, &changes);
  if (converted != CKR_OK) return converted;
  if (changes.GetCount() == 0) return CKR_OK;

  rv = SCardManager::GetInstance().UpdateQualifiedObject(app, object, &changes);
  if (rv != SCardManager::kQualifiedNotHandled) return rv;
  const long r = app->UpdateObject(object, &changes);
  if (r == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  if (r == SC_E_PKCS15_INVALID_HANDLE) return CKR_OBJECT_HANDLE_INVALID;
  return r < 0 ? mapped(r) : CKR_OK;
}

// ---- destruction ----

CK_RV CPkcs15Token::DestroyObject(CK_OBJECT_HANDLE h)
{
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  void* object = GetPointerByHandle(h);
  if (!object) return CKR_OBJECT_HANDLE_INVALID;
  if (m_loggedInUser == ~0UL) return CKR_USER_NOT_LOGGED_IN;
  SCPkcs15App* app = nullptr;
  CK_RV rv = IsTokenPresent(&app, nullptr);
  if (rv != CKR_OK) return rv;
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  // A derived public key goes with its private key only.
  if (DerivedOf(object)) return CKR_ACTION_PROHIBITED;
  const long type = app->GetObjectType(object);
  if (type < 0) return mapped(type);
  if (!(app->GetFlags() & SCPkcs15App::FLAG_WRITABLE)) return CKR_TOKEN_WRITE_PROTECTED;

  rv = SCardManager::GetInstance().DestroyQualifiedObject(app, object);
  if (rv == SCardManager::kQualifiedNotHandled) {
    const long r = app->DestroyObject(object, true);
    if (r < 0) return mapped(r);
  } else if (rv != CKR_OK) {
    return rv;
  }
  // The record is gone: no handle may name it any more.
  m_handles.RemoveAll(object);
  return CKR_OK;
}

// ---- checks of the module front ----

CK_RV CPkcs15Token::IsValidObjectHandle(CK_OBJECT_HANDLE h)
{
  if (!GetPointerByHandle(h)) return CKR_OBJECT_HANDLE_INVALID;
  void* object = nullptr;
  SCPkcs15App* app = nullptr;
  long type = 0;
  return OpenObject(h, &object, &app, &type);
}

CK_RV CPkcs15Token::GetObjectSize(CK_OBJECT_HANDLE h, CK_ULONG* size)
{
  void* object = nullptr;
  SCPkcs15App* app = nullptr;
  long type = 0;
  if (!GetPointerByHandle(h)) return CKR_OBJECT_HANDLE_INVALID;
  if (!IsInitialized()) return CKR_GENERAL_ERROR;
  const CK_RV rv = OpenObject(h, &object, &app, &type);
  if (rv != CKR_OK) return rv;
  if (DerivedOf(object)) {
    if (size) *size = CK_UNAVAILABLE_INFORMATION;
    return CKR_OK;
  }
  if (!AllowPrivateObjects() && IsPrivateObject(object)) {
    if (size) *size = CK_UNAVAILABLE_INFORMATION;
    return CKR_INFORMATION_SENSITIVE;
  }
  const long n = app->GetObjectSize(object);
  if (n < -1) return mapped(n);
  if (size) *size = n == -1 ? CK_UNAVAILABLE_INFORMATION : static_cast<CK_ULONG>(n);
  return CKR_OK;
}
