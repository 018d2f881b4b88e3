/*
 * Answers questions about PKCS#11 attributes, mechanisms, key types and object classes, and works
 * on the CK_ATTRIBUTE arrays that callers hand in. Value kinds and mechanism rules come from the
 * description tables; what has no row there gets a neutral answer such as P11_AVT_NONE, 0 or
 * false. Lookups by type go through findFirst, so the first of several equal types decides and a
 * null template counts as empty. Buffers for caller templates are made by zeroed and wiped and
 * freed by release, so a template must start with null pointers, as P11InitializeAttributes leaves
 * it, before it is allocated, reallocated or freed.
 */
#include "p11attr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string.h>

#include "Charset.h"

namespace {

// As a length this is the PKCS#11 mark for unavailable information, so it must never be used as a
// byte count. It also stands for "no fixed size" and "no class or type read".
constexpr CK_ULONG kAllOnes = ~0UL;

// Longest value a caller template gets a buffer for; a caller's length
// beyond it is refused rather than handed to the allocator.
constexpr CK_ULONG kMaxValueLength = 64UL << 20;

// Null means refused as well as out of memory. The callers skip length 0 beforehand, since calloc
// may return null for it without having failed.
void* zeroed(CK_ULONG length) { return length > kMaxValueLength ? nullptr : std::calloc(1, length); }

// Sets of key types are written as small negative numbers in an unsigned type: -3 is stored as
// 0xFFFFFFFFFFFFFFFD, and the cast to long brings the -3 back.
bool isSetKind(CK_KEY_TYPE k)
{
  const long v = static_cast<long>(k);
  return v >= -10 && v <= -1;
}

bool inSet(CK_KEY_TYPE set, CK_KEY_TYPE keyType)
{
  // The cases have to match the range in isSetKind: a set numbered -11 would be compared as a
  // plain key type until that range is widened.
  switch (static_cast<long>(set)) {
  case -1: return keyType == CKK_UNKNOWN;
  case -2: return keyType != CKK_UNKNOWN;
  case -3: return P11IsAsymmetricKey(keyType);
  case -4: return P11IsSymmetricKey(keyType);
  case -5: return keyType == CKK_DES || keyType == CKK_DES2 || keyType == CKK_DES3;
  case -6: return keyType == CKK_DES2 || keyType == CKK_DES3;
  case -7: return P11IsOtpKey(keyType);
  case -8: return keyType == CKK_DSA || keyType == CKK_KEA;
  case -9: return keyType == CKK_SKIPJACK || keyType == CKK_BATON || keyType == CKK_JUNIPER;
  case -10: return keyType == CKK_GENERIC_SECRET || keyType == CKK_GOST28147;
  default: return false;
  }
}

const CK_ATTRIBUTE* findFirst(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type)
{
  if (!t) return nullptr;
  for (CK_ULONG i = 0; i < n; ++i)
    if (t[i].type == type) return &t[i];
  return nullptr;
}

CK_RV getUlongEntry(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_ULONG* out, CK_ULONG initial)
{
  // The output is set before any check, so the caller has a defined value on every return. A
  // 4-byte CKA_CLASS, for instance, gives CKR_ATTRIBUTE_VALUE_INVALID and leaves initial in place.
  if (out) *out = initial;
  const CK_ATTRIBUTE* a = findFirst(t, n, type);
  if (!a) return CKR_ATTRIBUTE_NOT_FOUND;
  if (!a->pValue || a->ulValueLen != sizeof(CK_ULONG)) return CKR_ATTRIBUTE_VALUE_INVALID;
  // Copied bytewise because a caller's pValue need not be aligned for a CK_ULONG.
  if (out) std::memcpy(out, a->pValue, sizeof(CK_ULONG));
  return CKR_OK;
}

// Wipes and releases a buffer made here; its length may have changed since.
void release(void* p)
{
  if (!p) return;
  // The size is asked from the allocator because ulValueLen may have been lowered, say from 32 to
  // 16, which would leave half a key behind. explicit_bzero is not optimised away before free, as
  // memset may be. The pointer must come from the malloc family.
  explicit_bzero(p, malloc_usable_size(p));
  std::free(p);
}

}  // namespace

// ---- value kinds and mechanisms ---------------------------------------------------

Pkcs11AttributeValueType P11GetAttributeValueType(CK_ATTRIBUTE_TYPE type)
{
  const Pkcs11AttributeDescription* row = LookupPkcs11AttributeDescription(type);
  return row ? static_cast<Pkcs11AttributeValueType>(row->valueType) : P11_AVT_NONE;
}

bool P11HasAttributeValueTypeConstantLength(Pkcs11AttributeValueType kind)
{
  // A kind listed here has the size of either a CK_BBOOL or a CK_ULONG;
  // P11GetAttributeValueTypeSize gives every listed kind but P11_AVT_BOOL the latter.
  switch (kind) {
  case P11_AVT_BOOL:
  case P11_AVT_ULONG:
  case P11_AVT_FLAGS:
  case P11_AVT_CLASS:
  case P11_AVT_HW_FEATURE:
  case P11_AVT_KEY_TYPE:
  case P11_AVT_CERT_TYPE:
  case P11_AVT_MECHANISM:
  case P11_AVT_OTP_FORMAT:
  case P11_AVT_OTP_REQUIREMENT:
  case P11_AVT_NSS_TRUST:
    return true;
  default:
    return false;
  }
}

bool P11HasAttributeConstantLength(CK_ATTRIBUTE_TYPE type)
{
  return P11HasAttributeValueTypeConstantLength(P11GetAttributeValueType(type));
}

CK_ULONG P11GetAttributeValueTypeSize(Pkcs11AttributeValueType kind)
{
  if (!P11HasAttributeValueTypeConstantLength(kind)) return kAllOnes;
  return kind == P11_AVT_BOOL ? sizeof(CK_BBOOL) : sizeof(CK_ULONG);
}

CK_ULONG P11GetAttributeSize(CK_ATTRIBUTE_TYPE type) { return P11GetAttributeValueTypeSize(P11GetAttributeValueType(type)); }

CK_FLAGS P11GetAllowedOperationsForMechanism(CK_MECHANISM_TYPE mechanism, CK_OBJECT_CLASS objectClass)
{
  const Pkcs11MechanismDescription* row = LookupPkcs11MechanismDescription(mechanism);
  if (!row) return 0;
  CK_FLAGS flags = row->operations;
  // A private key neither encrypts, verifies nor wraps; a public key neither
  // decrypts, signs nor unwraps.
  if (objectClass == CKO_PRIVATE_KEY) flags &= ~static_cast<CK_FLAGS>(0x26100);
  // 0x41A00 is decrypt 0x200, sign 0x800, sign-recover 0x1000 and unwrap 0x40000; the mask above
  // is encrypt 0x100, verify 0x2000, verify-recover 0x4000 and wrap 0x20000. Other bits, such as
  // derive, stay for both classes.
  if (objectClass == CKO_PUBLIC_KEY) flags &= ~static_cast<CK_FLAGS>(0x41A00);
  return flags;
}

bool P11IsMechanismSupportedForKeyType(CK_MECHANISM_TYPE mechanism, CK_KEY_TYPE keyType)
{
  const Pkcs11MechanismDescription* row = LookupPkcs11MechanismDescription(mechanism);
  // The row may name a single key type or a set, which is why this goes through P11IsKeyKindOf and
  // not a plain comparison.
  return row && P11IsKeyKindOf(row->inputKeyKind, keyType);
}

bool P11IsMechanismSupportedForOutputKeyType(CK_MECHANISM_TYPE mechanism, CK_KEY_TYPE keyType)
{
  const Pkcs11MechanismDescription* row = LookupPkcs11MechanismDescription(mechanism);
  return row && P11IsKeyKindOf(row->outputKeyKind, keyType);
}

// ---- key and class tests ------------------------------------------------------------

bool P11IsAsymmetricKey(CK_KEY_TYPE keyType) { return keyType <= CKK_KEA || keyType == CKK_NSS_PKCS8; }

bool P11IsSymmetricKey(CK_KEY_TYPE keyType)
{
  return (keyType >= CKK_GENERIC_SECRET && keyType <= CKK_TWOFISH) || keyType == CKK_CAMELLIA ||
         keyType == CKK_ARIA || keyType == CKK_SEED;
}

bool P11IsOtpKey(CK_KEY_TYPE keyType) { return keyType >= CKK_SECURID && keyType <= CKK_ACTI; }

bool P11IsKeyKindOf(CK_KEY_TYPE kind, CK_KEY_TYPE keyType)
{
  // Either side may be the set, so the order of the arguments does not matter for one set and one
  // plain type: -6 with CKK_DES2 is true both ways round.
  if (isSetKind(kind)) return inSet(kind, keyType);
  if (isSetKind(keyType)) return inSet(keyType, kind);
  return kind == keyType;
}

bool P11IsKeyOfClass(CK_OBJECT_CLASS objectClass, CK_KEY_TYPE keyType)
{
  if (objectClass == CKO_PUBLIC_KEY || objectClass == CKO_PRIVATE_KEY || objectClass == CKO_ANY_ASYMMETRIC_KEY)
    return P11IsAsymmetricKey(keyType);
  if (objectClass == CKO_SECRET_KEY) return P11IsSymmetricKey(keyType);
  if (objectClass == CKO_DOMAIN_PARAMETERS) return keyType == CKK_DSA || keyType == CKK_DH || keyType == CKK_X9_42_DH;
  if (objectClass == CKO_OTP_KEY) return P11IsOtpKey(keyType);
  if (objectClass == CKO_ANY_KEY) return keyType != CKK_UNKNOWN;
  if (objectClass == CKO_ANY) return true;
  if (objectClass == CKO_UNKNOWN) return keyType == CKK_UNKNOWN;
  return false;
}

bool P11IsObjKindOf(CK_OBJECT_CLASS kind, CK_OBJECT_CLASS objectClass)
{
  // Unlike the key type test this works in one direction: kind CKO_ANY_KEY accepts CKO_SECRET_KEY,
  // but kind CKO_SECRET_KEY does not accept CKO_ANY_KEY.
  if (kind == CKO_ANY) return true;
  if (kind == CKO_UNKNOWN) return objectClass == CKO_UNKNOWN;
  if (kind == CKO_ANY_ASYMMETRIC_KEY)
    return objectClass == CKO_PUBLIC_KEY || objectClass == CKO_PRIVATE_KEY || objectClass == CKO_ANY_ASYMMETRIC_KEY;
  if (kind == CKO_ANY_KEY)
    return objectClass == CKO_PUBLIC_KEY || objectClass == CKO_PRIVATE_KEY || objectClass == CKO_SECRET_KEY ||
           objectClass == CKO_DOMAIN_PARAMETERS || objectClass == CKO_OTP_KEY ||
           objectClass == CKO_ANY_ASYMMETRIC_KEY;
  return kind == objectClass;
}

// ---- template lookups -----------------------------------------------------------------

bool P11GetTemplateValue(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, void** pValue, CK_ULONG* len)
{
  const CK_ATTRIBUTE* a = findFirst(t, n, type);
  if (!a) return false;
  // The caller gets the entry's own pointer and length, unchecked: the pointer may be null and the
  // length all ones. If the type is missing, both outputs stay as they were.
  if (pValue) *pValue = a->pValue;
  if (len) *len = a->ulValueLen;
  return true;
}

bool P11GetTemplateAttribute(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_ATTRIBUTE** out)
{
  const CK_ATTRIBUTE* a = findFirst(t, n, type);
  if (!a) return false;
  // The result points into the caller's array, so writing through it changes the template; that is
  // only allowed if the array itself is not const.
  if (out) *out = const_cast<CK_ATTRIBUTE*>(a);
  return true;
}

CK_RV P11GetTemplateAttributeClass(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* out)
{
  // All ones and not 0 marks a missing value, because 0 is a real class (CKO_DATA), and likewise a
  // real key type and certificate type.
  return getUlongEntry(t, n, CKA_CLASS, out, kAllOnes);
}

CK_RV P11GetTemplateAttributeKeyType(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* out)
{
  return getUlongEntry(t, n, CKA_KEY_TYPE, out, kAllOnes);
}

CK_RV P11GetTemplateAttributeCertificateType(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* out)
{
  return getUlongEntry(t, n, CKA_CERTIFICATE_TYPE, out, kAllOnes);
}

CK_RV P11GetTemplateAttributeBool(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_BBOOL* out)
{
  if (out) *out = 0;
  const CK_ATTRIBUTE* a = findFirst(t, n, type);
  if (!a) return CKR_ATTRIBUTE_NOT_FOUND;
  // The length must be exactly one byte, and that byte is passed on as it is: a stored 2 comes
  // back as 2, not as 1.
  if (!a->pValue || a->ulValueLen != 1) return CKR_ATTRIBUTE_VALUE_INVALID;
  if (out) *out = *static_cast<const CK_BBOOL*>(a->pValue);
  return CKR_OK;
}

CK_RV P11GetTemplateAttributeUlong(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_ULONG* out)
{
  // Here the fallback is 0, so only the return code tells a missing attribute from a stored 0.
  return getUlongEntry(t, n, type, out, 0);
}

bool P11IsTemplateAttributePresent(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type)
{
  return findFirst(t, n, type) != nullptr;
}

bool P11TemplateHasConflictingDuplicates(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  if (!t) return false;
  for (CK_ULONG i = 0; i < n; ++i)
    for (CK_ULONG j = i + 1; j < n; ++j) {
      if (t[i].type != t[j].type) continue;
      if (t[i].ulValueLen != t[j].ulValueLen) return true;
      // With equal lengths of 0 or all ones there are no bytes to compare, so the two entries
      // agree. This has to come before memcmp, which would take all ones as a size.
      if (t[i].ulValueLen == 0 || t[i].ulValueLen == kAllOnes) continue;
      if (!t[i].pValue || !t[j].pValue) {
        // With equal lengths, two null values agree, while one null and one real value conflict.
        if (t[i].pValue != t[j].pValue) return true;
        continue;
      }
      if (std::memcmp(t[i].pValue, t[j].pValue, t[i].ulValueLen) != 0) return true;
    }
  return false;
}

bool P11IsPrivate(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  const CK_ATTRIBUTE* a = findFirst(t, n, CKA_PRIVATE);
  // A value needs at least its one byte before that byte is read.
  return a && a->pValue && a->ulValueLen >= 1 && a->ulValueLen != kAllOnes &&
         *static_cast<const CK_BBOOL*>(a->pValue) == 1;
}

CK_ULONG P11TemplateSize(const CK_ATTRIBUTE* t, CK_ULONG n)
{
  CK_ULONG total = 0;
  for (CK_ULONG i = 0; t && i < n; ++i) total += t[i].ulValueLen;
  return total;
}

// ---- plain-template objects -------------------------------------------------------------

bool P11SearchInTemplate(const CK_ATTRIBUTE* stored, CK_ULONG n, const CK_ATTRIBUTE* search, CK_ULONG m)
{
  // An empty or null search template matches every object; otherwise the first differing attribute
  // ends the search.
  for (CK_ULONG i = 0; search && i < m; ++i) {
    const CK_ATTRIBUTE* s = findFirst(stored, n, search[i].type);
    if (!s) continue;
    if (s->ulValueLen != search[i].ulValueLen) return false;
    const CK_ULONG len = s->ulValueLen;
    if (len == 0 || len == kAllOnes) continue;
    if (!s->pValue || !search[i].pValue) {
      if (s->pValue != search[i].pValue) return false;
      continue;
    }
    if (std::memcmp(s->pValue, search[i].pValue, len) != 0) return false;
  }
  return true;
}

bool P11CopyTemplate(CK_ATTRIBUTE* t, CK_ULONG n, const CK_ATTRIBUTE* stored, CK_ULONG m)
{
  for (CK_ULONG i = 0; t && i < n; ++i) {
    const CK_ATTRIBUTE* s = findFirst(stored, m, t[i].type);
    if (!s) continue;
    const CK_ULONG have = s->ulValueLen;
    // A null buffer or length 0 asks for the size only. With 8 stored bytes, a 16-byte buffer gets
    // the 8 and its length becomes 8; a 4-byte buffer ends the call with false, earlier entries
    // already filled and later ones untouched.
    if (!t[i].pValue || t[i].ulValueLen == 0) {
      t[i].ulValueLen = have;
    } else if (t[i].ulValueLen >= have) {
      if (have && s->pValue) std::memcpy(t[i].pValue, s->pValue, have);
      t[i].ulValueLen = have;
    } else {
      return false;
    }
  }
  return true;
}

// ---- caller-template buffers ------------------------------------------------------------

void P11InitializeAttributes(CK_ATTRIBUTE* t, CK_ULONG n)
{
  // Old pointers are dropped without being freed, so this is for fresh templates; filled ones go
  // through P11FreeAttributes.
  for (CK_ULONG i = 0; t && i < n; ++i) {
    t[i].pValue = nullptr;
    t[i].ulValueLen = 0;
  }
}

bool P11AllocateAttributes(CK_ATTRIBUTE* t, CK_ULONG n)
{
  bool ok = true;
  for (CK_ULONG i = 0; t && i < n; ++i) {
    if (t[i].pValue || t[i].ulValueLen == 0 || t[i].ulValueLen == kAllOnes) continue;
    t[i].pValue = zeroed(t[i].ulValueLen);
    // A failure does not stop the loop: the other entries still get their buffers, and the caller
    // has to free them even when the result is false.
    if (!t[i].pValue) ok = false;
  }
  return ok;
}

bool P11ReallocateAttributes(CK_ATTRIBUTE* t, CK_ULONG n)
{
  bool ok = true;
  for (CK_ULONG i = 0; t && i < n; ++i) {
    if (t[i].ulValueLen == 0 || t[i].ulValueLen == kAllOnes) continue;
    // The old contents are not carried over. Freeing first also means that a failed allocation
    // leaves null in pValue and not a pointer to freed memory. Entries skipped above keep their
    // old buffer.
    release(t[i].pValue);
    t[i].pValue = zeroed(t[i].ulValueLen);
    if (!t[i].pValue) ok = false;
  }
  return ok;
}

void P11FreeAttributes(CK_ATTRIBUTE* t, CK_ULONG n)
{
  for (CK_ULONG i = 0; t && i < n; ++i) {
    release(t[i].pValue);
    // Clearing the pointer makes a second call harmless; ulValueLen keeps its value.
    t[i].pValue = nullptr;
  }
}

// ---- text fields --------------------------------------------------------------------------

long P11CopyLabel2(char* dst, const void* src, long dstSize, long srcLen, int replacement)
{
  if (!dst || dstSize == 0) return 0;
  const unsigned char* s = static_cast<const unsigned char*>(src);
  // A negative srcLen means that src ends with a zero byte and is measured; a null src counts as
  // empty text.
  long length = !s ? 0 : srcLen < 0 ? static_cast<long>(std::strlen(static_cast<const char*>(src))) : srcLen;
  // One byte is kept for the terminator: dstSize 33 takes a full 32-byte label. A negative dstSize
  // sets no limit, and the caller must then know that dst is large enough.
  if (dstSize > 0 && length > dstSize - 1) length = dstSize - 1;
  bool replacing = false;
  for (long i = 0; i < length; ++i) {
    const unsigned char c = s[i];
    if (replacement && c < 0x20) replacing = true;
    if (!replacing) {
      dst[i] = static_cast<char>(c);
    } else if (replacement > 0) {
      dst[i] = static_cast<char>(replacement);
    } else {
      // A negative replacement marks zero bytes only; other bytes stay.
      dst[i] = c == 0 ? static_cast<char>(-replacement) : static_cast<char>(c);
    }
  }
  dst[length] = 0;
  return length;
}

long P11CopyLabelR(char* dst, const void* src, long n, int replacement)
{
  // dst needs n + 1 bytes, as the terminator comes after the n bytes of the field.
  return P11CopyLabel2(dst, src, n + 1, n, replacement);
}

long P11CopyLabel(char* dst, const void* src, long n) { return P11CopyLabelR(dst, src, n, '?'); }

bool P11FixTruncatedUTF8Name(unsigned char* field, std::size_t len, unsigned char fill)
{
  if (!field || len < 2 || len > 0x7FFFFFFF) return false;
  const char* text = reinterpret_cast<const char*>(field);
  if (isValidUtf8String(text, static_cast<int>(len)) != 0) return false;
  // At most five bytes are given up, enough for a cut sequence even in the old six-byte form of
  // UTF-8. If a 32-byte field ends in two bytes of a three-byte character, 31 fails, 30 is valid,
  // and the last two bytes are filled.
  const std::size_t lowest = len > 5 ? len - 5 : 1;
  for (std::size_t keep = len - 1; keep >= lowest && keep >= 1; --keep) {
    if (isValidUtf8String(text, static_cast<int>(keep)) != 0) {
      std::memset(field + keep, fill, len - keep);
      return true;
    }
    if (keep == 1) break;
  }
  // False covers both a field that was valid already and one that could not be repaired; true
  // means that the field was changed.
  return false;
}

// ---- formatting -----------------------------------------------------------------------------

int p11_vsnprintf(char* buf, std::size_t size, const char* format, va_list args)
{
  if (!format) return -1;
  // The result is the full text length without the terminator, so a value of size or more means
  // that the text was cut.
  return std::vsnprintf(buf, buf ? size : 0, format, args);
}

int p11_snprintf(char* buf, std::size_t size, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const int n = p11_vsnprintf(buf, size, format, args);
  va_end(args);
  return n;
}

char* p11_vsmprintf(const char* format, va_list args)
{
  if (!format) return nullptr;
  char local[1024];
  va_list again;
  // The first vsnprintf uses up args, so a second pass needs its own copy, which must be ended on
  // every way out.
  va_copy(again, args);
  const int n = std::vsnprintf(local, sizeof local, format, args);
  if (n < 0) {
    va_end(again);
    return nullptr;
  }
  char* out = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
  if (!out) {
    va_end(again);
    return nullptr;
  }
  // Up to 1023 characters fit the local buffer with their terminator and are just copied; from
  // 1024 on the text is formatted again into the heap block.
  if (static_cast<std::size_t>(n) < sizeof local)
    std::memcpy(out, local, static_cast<std::size_t>(n) + 1);
  else
    std::vsnprintf(out, static_cast<std::size_t>(n) + 1, format, again);
  va_end(again);
  return out;
}

char* p11_smprintf(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  char* out = p11_vsmprintf(format, args);
  va_end(args);
  return out;
}
