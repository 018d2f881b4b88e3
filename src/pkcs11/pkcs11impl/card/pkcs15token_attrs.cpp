// Translation between PKCS#11 templates and PKCS#15 attribute lists: the
// attribute map per object kind, value conversions in both directions, the
// list builders for creating, searching and generating key pairs, and the
// attributes the token answers without asking the card.
#include <cstring>
#include <new>
#include <vector>

#include "StrUtils.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnocstr.h"
#include "libfmtasn/libx509/ecdomain.h"
#include "libfmtasn/libx509/ecstdtab.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/scpkcs15err.h"
#include "pkcs11karven.h"
#include "src/pkcs11/pkcs11impl/card/pkcs15token.h"
#include "src/pkcs11/pkcs11impl/card/scardmgr.h"

namespace {

// Standard values the module's PKCS#11 headers do not declare.
constexpr CK_ATTRIBUTE_TYPE kCkaPrime1 = 0x124UL;
constexpr CK_ATTRIBUTE_TYPE kCkaPrime2 = 0x125UL;
constexpr CK_ATTRIBUTE_TYPE kCkaExponent1 = 0x126UL;
constexpr CK_ATTRIBUTE_TYPE kCkaExponent2 = 0x127UL;
constexpr CK_ATTRIBUTE_TYPE kCkaCoefficient = 0x128UL;
// CKA_VALUE_BITS and CKA_KEY_GEN_MECHANISM also mark the ends of a range test in
// UpdateUnsupportedAttributes, so changing either changes which types pass there.
constexpr CK_ATTRIBUTE_TYPE kCkaValueBits = 0x160UL;
constexpr CK_ATTRIBUTE_TYPE kCkaKeyGenMechanism = 0x166UL;
constexpr CK_ATTRIBUTE_TYPE kCkaSecondaryAuth = 0x200UL;
constexpr CK_MECHANISM_TYPE kCkmX942DhKeyPairGen = 0x30UL;
constexpr CK_MECHANISM_TYPE kCkmKeaKeyPairGen = 0x1010UL;

// The families, classes and kinds are kept unshifted, one byte each. makeType moves them into
// place and familyOf, classOf and kindOf bring them back for comparison.
constexpr std::uint32_t kFamilyKey = 0x01;
constexpr std::uint32_t kFamilyCertificate = 0x02;
constexpr std::uint32_t kFamilyData = 0x06;
constexpr std::uint32_t kFamilyPin = 0x07;

constexpr std::uint32_t kClassPrivate = 0x01;
constexpr std::uint32_t kClassPublic = 0x02;
constexpr std::uint32_t kClassSecret = 0x03;

constexpr std::uint32_t kKindRsa = 0x01;
constexpr std::uint32_t kKindDsa = 0x02;
constexpr std::uint32_t kKindDh = 0x03;
constexpr std::uint32_t kKindEc = 0x04;
constexpr std::uint32_t kKindKea = 0x05;

// The length PKCS#11 reports for an attribute whose value cannot be given. A caller tells it from
// an empty value, which has length 0.
constexpr CK_ULONG kAllOnes = ~0UL;

std::uint32_t familyOf(std::uint32_t t) { return (t >> 8) & 0xFF; }
std::uint32_t classOf(std::uint32_t t) { return (t >> 16) & 0xFF; }
std::uint32_t kindOf(std::uint32_t t) { return (t >> 24) & 0xFF; }
// An RSA private key gives 0x01 << 24 | 0x01 << 16 | 0x01 << 8 = 0x01010100. The arguments are not
// masked, so each must fit in one byte or it spills into its neighbour. The low byte stays 0.
std::uint32_t makeType(std::uint32_t kind, std::uint32_t cls, std::uint32_t family)
{
  return kind << 24 | cls << 16 | family << 8;
}

// One boolean PKCS#11 attribute and the bit that carries it. Several booleans share one PKCS#15
// flags attribute, which is why templates have to be merged instead of copied entry by entry.
struct FlagRow {
  CK_ATTRIBUTE_TYPE p11;
  SCPkcs15AttributeType p15;
  std::uint32_t bit;
};

// A bit has a meaning only together with its flags attribute: 0x1 is CKA_PRIVATE in the object
// flags, CKA_SENSITIVE in the access flags and CKA_ENCRYPT in the key usage. A boolean that the id
// tables map to one of these attributes needs a row here too, or its bit is 0 and its value is
// lost.
constexpr FlagRow flagsConvertTable[16] = {
    {CKA_PRIVATE, SC_ATTR_OBJECT_FLAGS, 0x1},
    {CKA_MODIFIABLE, SC_ATTR_OBJECT_FLAGS, 0x2},
    {CKA_SENSITIVE, SC_ATTR_KEY_ACCESS_FLAGS, 0x1},
    {CKA_EXTRACTABLE, SC_ATTR_KEY_ACCESS_FLAGS, 0x2},
    {CKA_ALWAYS_SENSITIVE, SC_ATTR_KEY_ACCESS_FLAGS, 0x4},
    {CKA_NEVER_EXTRACTABLE, SC_ATTR_KEY_ACCESS_FLAGS, 0x8},
    {CKA_LOCAL, SC_ATTR_KEY_ACCESS_FLAGS, 0x10},
    {CKA_ENCRYPT, SC_ATTR_KEY_USAGE, 0x1},
    {CKA_DECRYPT, SC_ATTR_KEY_USAGE, 0x2},
    {CKA_SIGN, SC_ATTR_KEY_USAGE, 0x4},
    {CKA_SIGN_RECOVER, SC_ATTR_KEY_USAGE, 0x8},
    {CKA_WRAP, SC_ATTR_KEY_USAGE, 0x10},
    {CKA_UNWRAP, SC_ATTR_KEY_USAGE, 0x20},
    {CKA_VERIFY, SC_ATTR_KEY_USAGE, 0x40},
    {CKA_VERIFY_RECOVER, SC_ATTR_KEY_USAGE, 0x80},
    {CKA_DERIVE, SC_ATTR_KEY_USAGE, 0x100},
};

// The bit of a boolean PKCS#11 attribute in a flags attribute, 0 for none.
std::uint32_t flagBit(CK_ATTRIBUTE_TYPE type)
{
  // The caller must already hold the flags attribute that belongs to this type, since the returned
  // bit does not tell which one it is for.
  for (const FlagRow& row : flagsConvertTable)
    if (row.p11 == type) return row.bit;
  return 0;
}

// One step of the translation from a PKCS#11 type to a PKCS#15 id. Several rows may name the same
// id, and their values then meet in one list entry.
struct MapRow {
  CK_ATTRIBUTE_TYPE p11;
  long p15;  // 0: accepted and ignored
};

// The first matching row wins. The caller chooses the answer for a missing type, so that one
// search can end the translation (kUnsupported) or pass it on to the next table (kNotHere).
long lookup(const MapRow* rows, std::size_t n, CK_ATTRIBUTE_TYPE type, long missing)
{
  for (std::size_t i = 0; i < n; ++i)
    if (rows[i].p11 == type) return rows[i].p15;
  return missing;
}

// Takes the row count from the array type, so a table can grow without a count to keep in step.
template <std::size_t N>
long lookup(const MapRow (&rows)[N], CK_ATTRIBUTE_TYPE type, long missing)
{
  return lookup(rows, N, type, missing);
}

constexpr long kUnsupported = -1;
// Has to differ from 0 and from -1, because both are final answers: an ignored attribute must not
// be looked up again in a later table.
constexpr long kNotHere = -2;  // not in this table; the next one decides

// Searched before the family tables for any known object type, so a type listed here cannot be
// given another meaning by family. CKA_PRIVATE and CKA_MODIFIABLE share id 0x3 and become two bits
// of one entry.
constexpr MapRow kCommonRows[] = {
    {CKA_CLASS, 0x1}, {CKA_PRIVATE, 0x3}, {CKA_MODIFIABLE, 0x3}, {CKA_LABEL, 0x2}, {CKA_TOKEN, 0},
};
constexpr MapRow kDataRows[] = {{CKA_APPLICATION, 0x603}, {CKA_VALUE, 0x601}, {CKA_OBJECT_ID, 0x604}};
// The ids follow the layout of the type codes, with a number in the low byte. The X.509 type code
// is 0x01000200, and its CKA_VALUE is number 1 under it, 0x1000201. An id with a zero kind byte,
// such as 0x201, is not tied to one certificate kind.
constexpr MapRow kCertificateRows[] = {
    {CKA_CERTIFICATE_TYPE, 0x1},    {CKA_VALUE, 0x1000201}, {CKA_SUBJECT, 0x1000202},
    {CKA_ISSUER, 0x1000203},        {CKA_SERIAL_NUMBER, 0x1000204}, {CKA_TRUSTED, 0x206},
    {CKA_ID, 0x201},                {CKA_KARVEN_QUALIFIED_OBJECT, 0},
};
// Shared by private, public and secret keys and searched first, so a row here hides a row for the
// same type in the class tables. CKA_DERIVE and CKA_LOCAL are here because their flags have the
// same meaning in each class.
constexpr MapRow kKeyRows[] = {
    {CKA_KEY_TYPE, 0x1},       {CKA_ID, 0x101},        {CKA_DERIVE, 0x102}, {CKA_START_DATE, 0x106},
    {CKA_END_DATE, 0x107},     {CKA_LOCAL, 0x104},     {kCkaKeyGenMechanism, 0},
};
// The usage booleans share id 0x102 and the access booleans id 0x104. A template with CKA_SIGN and
// CKA_DECRYPT therefore yields one entry with two bits, not two entries.
constexpr MapRow kPrivateKeyRows[] = {
    {CKA_SUBJECT, 0x10101},        {CKA_SENSITIVE, 0x104},
    {CKA_EXTRACTABLE, 0x104},      {CKA_NEVER_EXTRACTABLE, 0x104},
    {CKA_ALWAYS_SENSITIVE, 0x104}, {CKA_DECRYPT, 0x102},
    {CKA_UNWRAP, 0x102},           {CKA_SIGN, 0x102},
    {CKA_SIGN_RECOVER, 0x102},     {CKA_ALWAYS_AUTHENTICATE, 0x5},
    {kCkaSecondaryAuth, 0},       {CKA_AUTH_PIN_FLAGS, 0},
    {CKA_KARVEN_QUALIFIED_OBJECT, 0},
};
// CKA_MODULUS_BITS has no row for private keys. Key-pair generation gives the private key its size
// through a table of its own, from the public template.
constexpr MapRow kPrivateRsaRows[] = {
    {CKA_MODULUS, 0x1010103},     {CKA_PUBLIC_EXPONENT, 0x1010104}, {CKA_PRIVATE_EXPONENT, 0x1010105},
    {kCkaPrime1, 0x1010106},     {kCkaPrime2, 0x1010107},         {kCkaExponent1, 0x1010108},
    {kCkaExponent2, 0x1010109},  {kCkaCoefficient, 0x101010A},
};
constexpr MapRow kPrivateDsaRows[] = {
    {CKA_VALUE, 0x10103}, {CKA_PRIME, 0x2010101}, {CKA_SUBPRIME, 0x2010102}, {CKA_BASE, 0x2010103}};
constexpr MapRow kPrivateEcRows[] = {{CKA_VALUE, 0x10103}, {CKA_EC_PARAMS, 0x10106}};
constexpr MapRow kPublicKeyRows[] = {
    {CKA_SUBJECT, 0x20101}, {CKA_TRUSTED, 0x20103}, {CKA_ENCRYPT, 0x102},
    {CKA_WRAP, 0x102},      {CKA_VERIFY, 0x102},    {CKA_VERIFY_RECOVER, 0x102},
};
constexpr MapRow kPublicRsaRows[] = {
    {CKA_MODULUS, 0x1020103}, {CKA_MODULUS_BITS, 0x1020101}, {CKA_PUBLIC_EXPONENT, 0x1020104}};
constexpr MapRow kPublicDsaRows[] = {
    {CKA_VALUE, 0x20104}, {CKA_PRIME, 0x2020101}, {CKA_SUBPRIME, 0x2020102}, {CKA_BASE, 0x2020103}};
constexpr MapRow kPublicEcRows[] = {{CKA_EC_PARAMS, 0x20107}, {CKA_EC_POINT, 0x20104}};
// CKA_VERIFY and CKA_ENCRYPT appear here beside CKA_SIGN and CKA_DECRYPT, because one secret key
// serves both directions, while a key pair splits them between its two classes.
constexpr MapRow kSecretKeyRows[] = {
    {CKA_VALUE, 0x30101},       {CKA_VALUE_LEN, 0x30102},        {CKA_SENSITIVE, 0x104},
    {CKA_EXTRACTABLE, 0x104},   {CKA_NEVER_EXTRACTABLE, 0x104},  {CKA_ALWAYS_SENSITIVE, 0x104},
    {CKA_ENCRYPT, 0x102},       {CKA_DECRYPT, 0x102},            {CKA_WRAP, 0x102},
    {CKA_UNWRAP, 0x102},        {CKA_SIGN, 0x102},               {CKA_VERIFY, 0x102},
};
// A search that names no object kind: generic ids where the kind decides.
constexpr MapRow kAnyObjectRows[] = {
    {CKA_CLASS, 0x1},
    {CKA_KEY_TYPE, 0x1},
    {CKA_CERTIFICATE_TYPE, 0x1},
    {CKA_PRIVATE, 0x3},
    {CKA_MODIFIABLE, 0x3},
    {CKA_LABEL, 0x2},
    {CKA_APPLICATION, 0x603},
    {CKA_VALUE, 0xFF000002},
    {CKA_OBJECT_ID, 0x604},
    {CKA_ISSUER, 0x1000203},
    {CKA_SERIAL_NUMBER, 0x1000204},
    {CKA_TRUSTED, 0xFF000005},
    {CKA_SUBJECT, 0xFF000006},
    {CKA_ID, 0xFF000001},
    {CKA_SENSITIVE, 0x104},
    {CKA_EXTRACTABLE, 0x104},
    {CKA_LOCAL, 0x104},
    {CKA_NEVER_EXTRACTABLE, 0x104},
    {CKA_ALWAYS_SENSITIVE, 0x104},
    {CKA_ENCRYPT, 0x102},
    {CKA_DECRYPT, 0x102},
    {CKA_WRAP, 0x102},
    {CKA_UNWRAP, 0x102},
    {CKA_SIGN, 0x102},
    {CKA_SIGN_RECOVER, 0x102},
    {CKA_VERIFY, 0x102},
    {CKA_VERIFY_RECOVER, 0x102},
    {CKA_DERIVE, 0x102},
    {CKA_START_DATE, 0x106},
    {CKA_END_DATE, 0x107},
    {CKA_MODULUS, 0xFF000015},
    {CKA_MODULUS_BITS, 0x1020101},
    {CKA_PUBLIC_EXPONENT, 0xFF000016},
    {CKA_PRIVATE_EXPONENT, 0x1010105},
    {kCkaPrime1, 0x1010106},
    {kCkaPrime2, 0x1010107},
    {kCkaExponent1, 0x1010108},
    {kCkaExponent2, 0x1010109},
    {kCkaCoefficient, 0x101010A},
    {CKA_PRIME, 0xFF000029},
    {CKA_SUBPRIME, 0xFF00002A},
    {CKA_BASE, 0xFF00002B},
    {CKA_VALUE_LEN, 0xFF000003},
    {CKA_EC_PARAMS, 0xFF000008},
    {CKA_EC_POINT, 0x20104},
    {CKA_ALWAYS_AUTHENTICATE, 0x5},
    {kCkaKeyGenMechanism, 0},
    {kCkaSecondaryAuth, 0},
    {CKA_AUTH_PIN_FLAGS, 0},
    {CKA_KARVEN_QUALIFIED_OBJECT, 0},
};

// Goes from the general to the special: rows for any key, then for the class, then for the kind.
// The first two steps use kNotHere to move on and the last one gives the final answer. A type code
// without a class, as a search by key type alone produces, gets only the rows common to all keys.
long mapKey(std::uint32_t objectType, CK_ATTRIBUTE_TYPE type)
{
  long id = lookup(kKeyRows, type, kNotHere);
  if (id != kNotHere) return id;
  const std::uint32_t kind = kindOf(objectType);
  switch (classOf(objectType)) {
  case kClassPrivate:
    id = lookup(kPrivateKeyRows, type, kNotHere);
    if (id != kNotHere) return id;
    switch (kind) {
    case kKindRsa: return lookup(kPrivateRsaRows, type, kUnsupported);
    case kKindDsa: return lookup(kPrivateDsaRows, type, kUnsupported);
    case kKindEc: return lookup(kPrivateEcRows, type, kUnsupported);
    default: return 0;  // no kind, DH or KEA: nothing more is kept
    }
  case kClassPublic:
    id = lookup(kPublicKeyRows, type, kNotHere);
    if (id != kNotHere) return id;
    switch (kind) {
    case kKindRsa: return lookup(kPublicRsaRows, type, kUnsupported);
    case kKindDsa: return lookup(kPublicDsaRows, type, kUnsupported);
    case kKindEc: return lookup(kPublicEcRows, type, kUnsupported);
    default: return kUnsupported;
    }
  case kClassSecret: return lookup(kSecretKeyRows, type, kUnsupported);
  default: return kUnsupported;
  }
}

// An elliptic curve public value is a point, held as an OCTET STRING, so it has to be kept apart
// from the values held as INTEGER.
bool isPublicEc(std::uint32_t t) { return classOf(t) == kClassPublic && kindOf(t) == kKindEc; }
// Key kinds whose values are held as a DER INTEGER.
bool valueIsInteger(std::uint32_t t)
{
  // The kind byte alone does not identify a key pair: secret keys reuse the numbers, for example
  // RC4 with 0x12 - 0x10 = 2, the same as kKindDsa. The conversions therefore test the attribute
  // id before they rely on this answer.
  const std::uint32_t k = kindOf(t);
  return k == kKindDsa || k == kKindDh || k == kKindKea || (k == kKindEc && classOf(t) == kClassPrivate);
}
bool isKeyValueId(SCPkcs15AttributeType id)
{
  return id == SC_ATTR_PRKEY_VALUE || id == SC_ATTR_PUBKEY_VALUE || id == SC_ATTR_ANY_VALUE;
}

std::uint32_t be32(const unsigned char* p)
{
  // The casts come before the shifts because a byte of 0x80 or more, promoted to a signed int and
  // shifted by 24, would not fit.
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A flags attribute is eight bytes: the value, then the mask, both big-endian. The mask tells
// which bits are stated at all. Value 0x4 with mask 0x6 in the key usage says that signing is on
// and decryption is off, and says nothing about the other uses.
bool readFlags(const SCPkcs15ObjectAttribute* a, std::uint32_t* value, std::uint32_t* mask)
{
  *value = *mask = 0;
  // Value and mask are already 0 here, so callers that ignore the result treat a new or malformed
  // attribute as one that states no flag.
  if (a->GetLength() != 8 || !a->GetData()) return false;
  *value = be32(a->GetData());
  *mask = be32(a->GetData() + 4);
  return true;
}

// Must be checked before byteSet, which reads through the pointer without a test of its own.
bool oneByte(const CK_ATTRIBUTE* a) { return a->pValue && a->ulValueLen == 1; }
// Any nonzero byte counts as true, not only CK_TRUE, so 0xFF sets the flag as well.
bool byteSet(const CK_ATTRIBUTE* a) { return *static_cast<const unsigned char*>(a->pValue) != 0; }

bool readUlong(const CK_ATTRIBUTE* a, CK_ULONG* out)
{
  // The length must match exactly; a 4-byte value is refused where CK_ULONG has 8 bytes. The copy
  // through memcpy makes no demand on the alignment of the caller's buffer.
  if (!a->pValue || a->ulValueLen != sizeof(CK_ULONG)) return false;
  std::memcpy(out, a->pValue, sizeof(CK_ULONG));
  return true;
}

bool storeDer(SCPkcs15ObjectAttribute* p15, const ASNobject& obj)
{
  std::vector<char> der;
  // An encoding of no bytes is treated as a failure, so an empty value is never stored in place of
  // a DER object. The callers report either failure as CKR_HOST_MEMORY.
  if (obj.writeToVector(der) <= 0 || der.empty()) return false;
  return p15->SetData(reinterpret_cast<const unsigned char*>(der.data()), static_cast<unsigned>(der.size()));
}

CK_RV writeValue(CK_ATTRIBUTE* attr, const void* value, CK_ULONG len)
{
  // The one way values reach the caller's template in this unit. A false answer becomes
  // CKR_BUFFER_TOO_SMALL, which combineReadResult ranks below the sensitive and invalid-type
  // answers.
  return CPkcs11Token::SetPkcs11AttributeValue(attr, value, len) ? CKR_OK : CKR_BUFFER_TOO_SMALL;
}
CK_RV writeUlong(CK_ATTRIBUTE* attr, CK_ULONG v) { return writeValue(attr, &v, sizeof v); }
CK_RV writeBool(CK_ATTRIBUTE* attr, bool v)
{
  const CK_BBOOL b = v ? CK_TRUE : CK_FALSE;
  return writeValue(attr, &b, 1);
}
// Marks the entry as unavailable and passes the code through, so that a return statement can do
// both. With CKR_OK it means that there is no value to give but that this is not an error.
CK_RV allOnes(CK_ATTRIBUTE* attr, CK_RV rv)
{
  attr->ulValueLen = kAllOnes;
  return rv;
}

// PKCS#11 class and key type of an object type code; false when it has none.
bool classOfType(std::uint32_t t, CK_OBJECT_CLASS* out)
{
  switch (familyOf(t)) {
  case kFamilyCertificate: *out = CKO_CERTIFICATE; return true;
  case kFamilyData: *out = CKO_DATA; return true;
  case kFamilyKey:
    switch (classOf(t)) {
    case kClassPrivate: *out = CKO_PRIVATE_KEY; return true;
    case kClassPublic: *out = CKO_PUBLIC_KEY; return true;
    case kClassSecret: *out = CKO_SECRET_KEY; return true;
    default: return false;
    }
  default: return false;
  }
}

bool keyTypeOfType(std::uint32_t t, CK_KEY_TYPE* out)
{
  if (familyOf(t) != kFamilyKey) return false;
  // The kind byte is not consulted for secret keys: 0x0F030100, the code a search for AES builds,
  // is reported as a generic secret.
  if (classOf(t) == kClassSecret) {
    *out = CKK_GENERIC_SECRET;
    return true;
  }
  if (classOf(t) != kClassPrivate && classOf(t) != kClassPublic) return false;
  switch (kindOf(t)) {
  case kKindRsa: *out = CKK_RSA; return true;
  case kKindDsa: *out = CKK_DSA; return true;
  case kKindDh: *out = CKK_X9_42_DH; return true;
  case kKindEc: *out = CKK_EC; return true;
  case kKindKea: *out = CKK_KEA; return true;
  default: return false;
  }
}

// Answers for attribute 0x1 (the object type) read as class or types.
CK_RV objectTypeToPkcs11(std::uint32_t t, CK_ATTRIBUTE* attr)
{
  switch (attr->type) {
  case CKA_CERTIFICATE_TYPE:
    // Asking a key or data object for its certificate type is a mistake in the request and gets
    // CKR_ATTRIBUTE_TYPE_INVALID. A key type or class that the code cannot express gets
    // CKR_FUNCTION_FAILED instead.
    if (familyOf(t) != kFamilyCertificate) return allOnes(attr, CKR_ATTRIBUTE_TYPE_INVALID);
    return writeUlong(attr, CKC_X_509);
  case CKA_KEY_TYPE: {
    CK_KEY_TYPE kt;
    if (!keyTypeOfType(t, &kt)) return allOnes(attr, CKR_FUNCTION_FAILED);
    return writeUlong(attr, kt);
  }
  case CKA_CLASS: {
    CK_OBJECT_CLASS c;
    if (!classOfType(t, &c)) return allOnes(attr, CKR_FUNCTION_FAILED);
    return writeUlong(attr, c);
  }
  default: return allOnes(attr, CKR_ATTRIBUTE_TYPE_INVALID);
  }
}

// The answer for an attribute that could not be read.
CK_RV readStatusToPkcs11(long status, CK_ATTRIBUTE* attr)
{
  if (status == SC_E_NO_MEMORY) return CKR_HOST_MEMORY;
  // An attribute the object does not carry is reported as present but empty, with length 0 and
  // success. That differs from the all-ones length used for attributes that are invalid or may not
  // be read.
  if (status == SC_E_PKCS15_ATTR_NOT_FOUND) {
    attr->ulValueLen = 0;
    return CKR_OK;
  }
  if (status == SC_E_PKCS15_INVALID_ATTR || status == SC_E_PKCS15_UNSUPPORTED_ATTR)
    return allOnes(attr, CKR_ATTRIBUTE_TYPE_INVALID);
  if (status == SC_E_PKCS15_ATTR_UNEXTRACTABLE) return allOnes(attr, CKR_ATTRIBUTE_SENSITIVE);
  return allOnes(attr, SCardManager::MapToPkcs11Error(status, false));
}

// The DER of the named curve equal to explicit domain parameters, or empty.
std::vector<char> namedCurveFor(const unsigned char* der, unsigned len)
{
  std::vector<char> out;
  // Only a SEQUENCE (tag 0x30) can hold explicit domain parameters. Parameters that already name
  // their curve start with the OBJECT IDENTIFIER tag 0x06, give an empty result here, and the
  // caller then returns them unchanged.
  if (len == 0 || der[0] != 0x30) return out;
  ECSpecifiedDomain domain(0x30);
  if (domain.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(len), 0) != static_cast<long>(len))
    return out;
  const ASNobjectId* oid = getStdECDomainOIDBySpecifiedDomain(domain, 0);
  // An unknown curve or a failed encoding also ends with an empty vector, so the caller needs only
  // one test before falling back to the original bytes.
  if (!oid || oid->writeToVector(out) <= 0) out.clear();
  return out;
}

// The magnitude of a DER INTEGER without leading zero bytes; false when the
// bytes are not exactly one INTEGER.
bool integerMagnitude(const unsigned char* der, unsigned len, std::vector<unsigned char>& out)
{
  // The decoder has to consume exactly len bytes. Trailing data means that this is not a lone
  // INTEGER, and the caller then hands out the stored bytes as they are.
  ASNinteger i;
  if (len == 0 || i.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(len), 0) !=
                      static_cast<long>(len))
    return false;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(i.getMemory());
  long n = i.getContentsLength();
  // DER puts a zero byte before a positive number whose top bit is set, while PKCS#11 big integers
  // are plain magnitudes. 02 03 00 80 01 becomes 80 01. The number zero, 02 01 00, loses its only
  // byte and comes out empty.
  while (n > 0 && p && *p == 0) {
    ++p;
    --n;
  }
  out.assign(p, p + (n > 0 ? n : 0));
  return true;
}

// Whether the bytes are exactly one OCTET STRING.
bool isOctetString(const unsigned char* der, unsigned len)
{
  ASNoctstr o;
  // The length is tested first because an empty buffer cannot hold even a tag, and the comparison
  // refuses an OCTET STRING followed by other bytes.
  return len != 0 &&
         o.readFromBuff(reinterpret_cast<const char*>(der), static_cast<long>(len), 0) == static_cast<long>(len);
}

// Combines the result of one template entry into the template's answer.
void combineReadResult(CK_RV rv, CK_RV* result)
{
  // The final answer does not depend on the order of the entries for the three ranked codes:
  // sensitive beats invalid type, which beats buffer too small. Too small, then sensitive, then
  // invalid type ends as CKR_ATTRIBUTE_SENSITIVE. Any other error is kept only if nothing was
  // recorded before it, and a ranked code may still replace it.
  if (rv == CKR_OK) return;
  if (rv == CKR_ATTRIBUTE_SENSITIVE) {
    *result = rv;
  } else if (rv == CKR_ATTRIBUTE_TYPE_INVALID) {
    if (*result != CKR_ATTRIBUTE_SENSITIVE) *result = rv;
  } else if (rv == CKR_BUFFER_TOO_SMALL) {
    if (*result != CKR_ATTRIBUTE_SENSITIVE && *result != CKR_ATTRIBUTE_TYPE_INVALID) *result = rv;
  } else if (*result == CKR_OK) {
    *result = rv;
  }
}

}  // namespace

long CPkcs15Token::GetPkcs15TypeByPkcs11Type(std::uint32_t objectType, CK_ATTRIBUTE_TYPE type)
{
  // Without an object type the meaning of CKA_VALUE or CKA_ID is open, so that table gives ids of
  // the form 0xFF0000xx. They must stay positive as a long, because callers take a negative id for
  // an unsupported attribute.
  if (objectType == 0) return lookup(kAnyObjectRows, type, kUnsupported);
  long id = lookup(kCommonRows, type, kNotHere);
  if (id != kNotHere) return id;
  switch (familyOf(objectType)) {
  case kFamilyData: return lookup(kDataRows, type, kUnsupported);
  case kFamilyCertificate: return lookup(kCertificateRows, type, kUnsupported);
  case kFamilyKey: return mapKey(objectType, type);
  // Every attribute beyond the common ones is accepted and ignored for a PIN object.
  case kFamilyPin: return 0;
  default: return kUnsupported;
  }
}

// The target's own id and store type decide the conversion, so p15 must have been created with the
// id that GetPkcs15TypeByPkcs11Type gave for this attribute. With withValue false the template
// only names what is wanted: the value is not looked at, and for flags only the mask bit is set.
CK_RV CPkcs15Token::CopyPkcs11AttributeValueToPkcs15(std::uint32_t objectType, bool withValue,
                                                     const CK_ATTRIBUTE* attr, SCPkcs15ObjectAttribute* p15)
{
  if (!attr || !p15) return CKR_ARGUMENTS_BAD;
  const SCPkcs15AttributeType id = p15->GetType();
  try {
    if (id == SC_ATTR_OBJECT_TYPE) {
      // CKA_CLASS, CKA_KEY_TYPE and CKA_CERTIFICATE_TYPE all arrive under one PKCS#15 id. The last
      // two make sense only for their own family, which an object type of 0 does not have.
      const bool typeOk = attr->type == CKA_CLASS ||
                          (attr->type == CKA_KEY_TYPE && familyOf(objectType) == kFamilyKey) ||
                          (attr->type == CKA_CERTIFICATE_TYPE && familyOf(objectType) == kFamilyCertificate);
      if (!typeOk) return CKR_ATTRIBUTE_TYPE_INVALID;
      if (!withValue) return CKR_OK;
      if (!attr->pValue || attr->ulValueLen == 0) return CKR_ATTRIBUTE_VALUE_INVALID;
      // The template's value already chose the object type code.
      return p15->SetInteger(objectType) ? CKR_OK : CKR_HOST_MEMORY;
    }
    if (id == SC_ATTR_USER_CONSENT) {
      // Handled ahead of the store-type switch because the PKCS#11 side is a one-byte boolean
      // while the card side is stored as the integer 0 or 1.
      if (!withValue) return CKR_OK;
      if (!oneByte(attr)) return CKR_ATTRIBUTE_VALUE_INVALID;
      return p15->SetInteger(byteSet(attr) ? 1u : 0u) ? CKR_OK : CKR_HOST_MEMORY;
    }
    // These ids hold a DER object for some key kinds, and the template's bytes must be wrapped for
    // them. Kinds outside both tests below fall through and are stored according to the store
    // type.
    if (withValue && (id == SC_ATTR_PRKEY_VALUE || id == SC_ATTR_PUBKEY_VALUE)) {
      if (!attr->pValue || attr->ulValueLen == 0) return CKR_ATTRIBUTE_VALUE_INVALID;
      const unsigned char* bytes = static_cast<const unsigned char*>(attr->pValue);
      if (isPublicEc(objectType)) {
        ASNoctstr o;
        if (o.build(reinterpret_cast<const char*>(bytes), attr->ulValueLen) != 1) return CKR_HOST_MEMORY;
        return storeDer(p15, o) ? CKR_OK : CKR_HOST_MEMORY;
      }
      if (valueIsInteger(objectType)) {
        ASNinteger i;
        // The template gives an unsigned magnitude. Read as a signed INTEGER, 80 01 would be
        // negative, so the DER has to carry a leading zero: 02 03 00 80 01. integerMagnitude
        // removes it again on the way out.
        if (i.buildNonNegative(bytes, attr->ulValueLen) != 1) return CKR_HOST_MEMORY;
        return storeDer(p15, i) ? CKR_OK : CKR_HOST_MEMORY;
      }
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(attr->pValue);
    switch (p15->GetStoreType()) {
    case binary:
    case asnder:
    case bigint:
      if (!withValue) return CKR_OK;
      // A null pointer is accepted only with length 0, which stores an empty value.
      if (!bytes && attr->ulValueLen != 0) return CKR_ATTRIBUTE_VALUE_INVALID;
      // The length is narrowed to unsigned for SetData, so a larger one is refused here instead of
      // being cut.
      if (attr->ulValueLen > 0xFFFFFFFFUL) return CKR_ATTRIBUTE_VALUE_INVALID;
      return p15->SetData(bytes, static_cast<unsigned>(attr->ulValueLen)) ? CKR_OK : CKR_HOST_MEMORY;
    case string:
      if (!withValue) return CKR_OK;
      if (!bytes && attr->ulValueLen != 0) return CKR_ATTRIBUTE_VALUE_INVALID;
      if (attr->ulValueLen >= 0xFFFFFFFFUL) return CKR_ATTRIBUTE_VALUE_INVALID;
      return p15->SetString(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(attr->ulValueLen))
                 ? CKR_OK
                 : CKR_HOST_MEMORY;
    case flags: {
      std::uint32_t value, mask;
      // Starts from the flags already stored, so bits set by earlier template entries survive. The
      // result is not tested because a new attribute without data correctly reads as value 0 and
      // mask 0.
      readFlags(p15, &value, &mask);
      const std::uint32_t bit = flagBit(attr->type);
      if (withValue) {
        if (!oneByte(attr)) return CKR_ATTRIBUTE_VALUE_INVALID;
        value = byteSet(attr) ? (value | bit) : (value & ~bit);
      }
      // Set for a false value too: the mask is what separates a flag stated as off from one that
      // was never mentioned.
      mask |= bit;
      return p15->SetFlags(value, mask) ? CKR_OK : CKR_HOST_MEMORY;
    }
    case integer: {
      if (!withValue) return CKR_OK;
      CK_ULONG v;
      // A value beyond 32 bits would be cut; refused rather than stored wrong.
      if (!readUlong(attr, &v) || v > 0xFFFFFFFFUL) return CKR_ATTRIBUTE_VALUE_INVALID;
      return p15->SetInteger(static_cast<std::uint32_t>(v)) ? CKR_OK : CKR_HOST_MEMORY;
    }
    case boolean:
      if (!withValue) return CKR_OK;
      if (!oneByte(attr)) return CKR_ATTRIBUTE_VALUE_INVALID;
      return p15->SetBoolean(byteSet(attr)) ? CKR_OK : CKR_HOST_MEMORY;
    case date:
      if (!withValue) return CKR_OK;
      // A CK_DATE is eight characters: four for the year, two for the month and two for the day.
      // An empty date is refused as well, because it has neither the pointer nor the length.
      if (!bytes || attr->ulValueLen != sizeof(CK_DATE) ||
          !IsDateValid(reinterpret_cast<const char*>(bytes), static_cast<int>(sizeof(CK_DATE))))
        return CKR_ATTRIBUTE_VALUE_INVALID;
      return p15->SetData(bytes, sizeof(CK_DATE)) ? CKR_OK : CKR_HOST_MEMORY;
    default: return CKR_GENERAL_ERROR;
    }
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
}

// The merging step behind the list builders. A new id adds an entry, a repeated id with a plain
// value must repeat that value, and a repeated flags id collects one more bit. CKA_DECRYPT and
// then CKA_SIGN, both true, leave the key usage at value 0x6 with mask 0x6.
CK_RV CPkcs15Token::UpdatePkcs15Attribute(const CK_ATTRIBUTE* attr, std::uint32_t objectType, std::uint64_t id,
                                          SCPkcs15ObjectAttributeList* list, bool withValue)
{
  if (!attr || !list) return CKR_ARGUMENTS_BAD;
  try {
    SCPkcs15ObjectAttribute* present = list->FindAttribute(id);
    if (!present) {
      SCPkcs15ObjectAttribute* fresh = list->AddNewTail(id);
      if (!fresh) return CKR_HOST_MEMORY;
      const CK_RV rv = CopyPkcs11AttributeValueToPkcs15(objectType, withValue, attr, fresh);
      // The entry was added before its value was converted, so it must be taken out again.
      // Otherwise a later entry with the same id would find it and be compared with an attribute
      // that holds no value.
      if (rv != CKR_OK) list->Delete(fresh);
      return rv;
    }
    if (present->GetStoreType() != flags) {
      if (!withValue) return CKR_OK;
      // The second value is converted into a scratch attribute first, so both sides are compared
      // in their stored form and the one in the list is not touched. CKA_CLASS and CKA_KEY_TYPE in
      // one template agree here, since both store the same object type code.
      SCPkcs15ObjectAttribute candidate(id);
      const CK_RV rv = CopyPkcs11AttributeValueToPkcs15(objectType, true, attr, &candidate);
      if (rv != CKR_OK) return rv;
      return present->Compare(candidate, false) == 0 ? CKR_OK : CKR_TEMPLATE_INCONSISTENT;
    }
    std::uint32_t value, mask;
    readFlags(present, &value, &mask);
    const std::uint32_t bit = flagBit(attr->type);
    if (withValue) {
      if (!oneByte(attr)) return CKR_ATTRIBUTE_VALUE_INVALID;
      const bool on = byteSet(attr);
      // A conflict exists only if this very bit was stated before with the other value. CKA_SIGN
      // true followed by CKA_SIGN false fails; CKA_SIGN true followed by CKA_DECRYPT false does
      // not, since they are different bits.
      if ((mask & bit) && ((value & bit) != 0) != on) return CKR_TEMPLATE_INCONSISTENT;
      value = on ? (value | bit) : (value & ~bit);
    }
    mask |= bit;
    return present->SetFlags(value, mask) ? CKR_OK : CKR_HOST_MEMORY;
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
}

// Works through the whole template even after an unusable entry and returns the first such error,
// so the list may hold the good entries although the result is not CKR_OK. With withValue false it
// builds the list of attributes to be read.
CK_RV CPkcs15Token::CreatePkcs15AttributeList(std::uint32_t objectType, bool withValue, const CK_ATTRIBUTE* tmpl,
                                              CK_ULONG count, SCPkcs15ObjectAttributeList* list)
{
  if (!list || (!tmpl && count)) return CKR_ARGUMENTS_BAD;
  list->owns = true;
  list->Clean();
  CK_RV first = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    const long id = GetPkcs15TypeByPkcs11Type(objectType, tmpl[i].type);
    if (id < 0) {
      if (first == CKR_OK) first = CKR_ATTRIBUTE_TYPE_INVALID;
      continue;
    }
    // Accepted but with no counterpart on the card, for example CKA_TOKEN. It causes neither an
    // entry nor an error.
    if (id == 0) continue;
    const CK_RV rv = UpdatePkcs15Attribute(&tmpl[i], objectType, static_cast<std::uint64_t>(id), list, withValue);
    // These two end the work at once: without memory nothing more can be built, and a template
    // that contradicts itself has no right list. Other errors concern a single entry and are only
    // remembered.
    if (rv == CKR_HOST_MEMORY || rv == CKR_TEMPLATE_INCONSISTENT) return rv;
    if (rv != CKR_OK && first == CKR_OK) first = rv;
  }
  return first;
}

// Works in two passes. The class and type entries are read first, wherever they stand in the
// template, because they fix the object type that decides how every other entry translates. Only
// then are the entries converted, so the caller's order does not matter.
CK_RV CPkcs15Token::CreatePkcs15FindAttributeList(const CK_ATTRIBUTE* tmpl, CK_ULONG count,
                                                  SCPkcs15ObjectAttributeList* list)
{
  if (!list || (!tmpl && count)) return CKR_ARGUMENTS_BAD;
  list->owns = true;
  list->Clean();

  bool hasClass = false, hasKeyType = false, hasCertType = false;
  CK_ULONG cls = 0, keyType = 0, certType = 0;
  for (CK_ULONG i = 0; i < count; ++i) {
    bool* seen;
    CK_ULONG* value;
    switch (tmpl[i].type) {
    case CKA_CLASS: seen = &hasClass, value = &cls; break;
    case CKA_KEY_TYPE: seen = &hasKeyType, value = &keyType; break;
    case CKA_CERTIFICATE_TYPE: seen = &hasCertType, value = &certType; break;
    default: continue;
    }
    CK_ULONG v;
    if (!readUlong(&tmpl[i], &v)) return CKR_ATTRIBUTE_VALUE_INVALID;
    // Repeating an entry with the same value is allowed; two different values for one type
    // contradict each other.
    if (*seen && *value != v) return CKR_TEMPLATE_INCONSISTENT;
    *seen = true;
    *value = v;
  }
  // No class can carry both a key type and a certificate type, so this is refused as an
  // inconsistent template whether or not a class was given.
  if (hasKeyType && hasCertType) return CKR_TEMPLATE_INCONSISTENT;

  auto pairKind = [](CK_ULONG kt) -> std::uint32_t {
    switch (kt) {
    case CKK_RSA: return kKindRsa;
    case CKK_DSA: return kKindDsa;
    // Both Diffie-Hellman key types share one kind, so a search for either finds the same objects.
    case CKK_DH:
    case CKK_X9_42_DH: return kKindDh;
    case CKK_EC: return kKindEc;
    case CKK_KEA: return kKindKea;
    default: return 0;
    }
  };
  // The secret kind of a key type, 0 for none.
  auto secretKind = [](CK_ULONG kt) -> std::uint32_t {
    // The secret kinds are the PKCS#11 key types less 0x10: RC2 is 0x11 and gives 1, JUNIPER is
    // 0x1D and gives 0x0D. AES, at 0x1F, keeps to the same rule with 0x0F but lies outside the
    // range and needs its own line.
    if (kt >= CKK_RC2 && kt <= CKK_JUNIPER) return static_cast<std::uint32_t>(kt - 0x10);
    if (kt == CKK_AES) return 0x0F;
    return 0;
  };

  std::uint32_t objectType = 0;
  if (hasClass) {
    switch (cls) {
    case CKO_DATA:
      // The template is well formed but describes no possible object. The private code lets the
      // caller tell this from a real error; it is not a PKCS#11 return value and must not reach
      // the application.
      if (hasKeyType || hasCertType) return kFindNothingCanMatch;
      objectType = makeType(0, 0, kFamilyData);
      break;
    case CKO_CERTIFICATE:
      if (hasKeyType) return kFindNothingCanMatch;
      if (!hasCertType)
        objectType = makeType(0, 0, kFamilyCertificate);
      else if (certType == CKC_X_509)
        objectType = makeType(0x01, 0, kFamilyCertificate);
      else
        return kFindNothingCanMatch;
      break;
    case CKO_PUBLIC_KEY:
    case CKO_PRIVATE_KEY: {
      if (hasCertType) return kFindNothingCanMatch;
      const std::uint32_t c = cls == CKO_PRIVATE_KEY ? kClassPrivate : kClassPublic;
      std::uint32_t kind = 0;
      // Without a key type the kind stays 0, so the search covers keys of every kind in the class:
      // private keys alone give 0x00010100, private RSA keys 0x01010100.
      if (hasKeyType) {
        kind = pairKind(keyType);
        if (kind == 0) return kFindNothingCanMatch;
      }
      objectType = makeType(kind, c, kFamilyKey);
      break;
    }
    case CKO_SECRET_KEY: {
      if (hasCertType) return kFindNothingCanMatch;
      std::uint32_t kind = 0;
      // A generic secret has no kind number of its own and is searched like a secret key without a
      // key type, with kind 0.
      if (hasKeyType && keyType != CKK_GENERIC_SECRET) {
        kind = secretKind(keyType);
        if (kind == 0) return kFindNothingCanMatch;
      }
      objectType = makeType(kind, kClassSecret, kFamilyKey);
      break;
    }
    default: return kFindNothingCanMatch;
    }
  } else if (hasKeyType) {
    // A pair kind does not say which half is meant, so the class stays 0: CKK_RSA alone gives
    // 0x01000100. Any other key type is taken as a secret key, and CKK_AES gives 0x0F030100.
    if (const std::uint32_t kind = pairKind(keyType))
      objectType = makeType(kind, 0, kFamilyKey);
    else
      objectType = makeType(secretKind(keyType), kClassSecret, kFamilyKey);
  } else if (hasCertType) {
    if (certType != CKC_X_509) return kFindNothingCanMatch;
    objectType = makeType(0x01, 0, kFamilyCertificate);
  }

  for (CK_ULONG i = 0; i < count; ++i) {
    const long id = GetPkcs15TypeByPkcs11Type(objectType, tmpl[i].type);
    // An entry with no PKCS#15 id adds nothing to the list and so does not narrow the search.
    if (id <= 0) continue;
    const CK_RV rv = UpdatePkcs15Attribute(&tmpl[i], objectType, static_cast<std::uint64_t>(id), list, true);
    // Unlike CreatePkcs15AttributeList, this stops at the first failure: a list that lacks one of
    // the conditions would match too many objects.
    if (rv != CKR_OK) return rv;
  }
  return CKR_OK;
}

// Checks that the mechanism and both templates speak of the same kind of key pair, then fills the
// private list before the public one. That order lets domain values from the public template be
// checked against those already given for the private key. On an error the lists may be partly
// filled and must not be used.
CK_RV CPkcs15Token::CreatePkcs15GeneratePrvKeyPairAttributeList(CK_MECHANISM_TYPE mech, const CK_ATTRIBUTE* privTmpl,
                                                                CK_ULONG privCount, const CK_ATTRIBUTE* pubTmpl,
                                                                CK_ULONG pubCount,
                                                                SCPkcs15ObjectAttributeList* privList,
                                                                SCPkcs15ObjectAttributeList* pubList)
{
  if (!privList || !pubList || (!privTmpl && privCount) || (!pubTmpl && pubCount)) return CKR_ARGUMENTS_BAD;
  bool pair = false;
  if (!IsKeyGenMechanism(mech, &pair) || !pair) return CKR_MECHANISM_INVALID;
  const CK_KEY_TYPE mechType = GetKeyTypeByCryptoMechanism(mech, nullptr, 0);
  if (mechType == CK_UNAVAILABLE_INFORMATION) return CKR_MECHANISM_INVALID;

  // The value of one CK_ULONG attribute of a template, when given.
  auto findUlong = [](const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, bool* given,
                      CK_ULONG* out) -> CK_RV {
    *given = false;
    // Reads on after a match so that a second entry with another value is noticed. The out value
    // means something only when given is true; the class checks below reuse one variable and
    // depend on that.
    for (CK_ULONG i = 0; i < n; ++i) {
      if (t[i].type != type) continue;
      CK_ULONG v;
      if (!readUlong(&t[i], &v)) return CKR_ATTRIBUTE_VALUE_INVALID;
      if (*given && *out != v) return CKR_TEMPLATE_INCONSISTENT;
      *given = true;
      *out = v;
    }
    return CKR_OK;
  };
  bool given;
  CK_ULONG v = 0;
  CK_RV rv = findUlong(privTmpl, privCount, CKA_CLASS, &given, &v);
  if (rv != CKR_OK) return rv;
  if (given && v != CKO_PRIVATE_KEY) return CKR_TEMPLATE_INCONSISTENT;
  rv = findUlong(pubTmpl, pubCount, CKA_CLASS, &given, &v);
  if (rv != CKR_OK) return rv;
  if (given && v != CKO_PUBLIC_KEY) return CKR_TEMPLATE_INCONSISTENT;

  bool privGiven, pubGiven;
  CK_ULONG privType = 0, pubType = 0;
  rv = findUlong(privTmpl, privCount, CKA_KEY_TYPE, &privGiven, &privType);
  if (rv != CKR_OK) return rv;
  rv = findUlong(pubTmpl, pubCount, CKA_KEY_TYPE, &pubGiven, &pubType);
  if (rv != CKR_OK) return rv;
  if (privGiven && pubGiven && privType != pubType) return CKR_TEMPLATE_INCONSISTENT;
  // The key type may be left out of either template or of both, and the mechanism then supplies
  // it. A type that was given must still equal the mechanism's, so CKK_EC under an RSA mechanism
  // is refused.
  const CK_KEY_TYPE keyType = privGiven ? privType : pubGiven ? pubType : mechType;
  if (keyType != mechType) return CKR_TEMPLATE_INCONSISTENT;
  std::uint32_t kind;
  switch (keyType) {
  case CKK_RSA: kind = kKindRsa; break;
  case CKK_DSA: kind = kKindDsa; break;
  case CKK_DH:
  case CKK_X9_42_DH: kind = kKindDh; break;
  case CKK_EC: kind = kKindEc; break;
  case CKK_KEA: kind = kKindKea; break;
  default: return CKR_TEMPLATE_INCONSISTENT;
  }
  const std::uint32_t privCode = makeType(kind, kClassPrivate, kFamilyKey);
  const std::uint32_t pubCode = makeType(kind, kClassPublic, kFamilyKey);

  privList->owns = true;
  privList->Clean();
  pubList->owns = true;
  pubList->Clean();

  // Domain and size attributes: the kind that owns them, the private id, the
  // public id (0: not taken from the public template).
  struct DomainRow {
    CK_ATTRIBUTE_TYPE type;
    std::uint32_t kind;
    SCPkcs15AttributeType priv, pub;
  };
  // Each row gives one PKCS#11 type two ids, so a value in the public template can be stored for
  // both halves of the pair. It also covers CKA_MODULUS_BITS for private keys, for which the
  // general translation has no id.
  static const DomainRow kDomain[] = {
      {CKA_EC_PARAMS, kKindEc, SC_ATTR_PRKEY_EC_PARAMS, SC_ATTR_PUBKEY_EC_PARAMS},
      {CKA_MODULUS_BITS, kKindRsa, SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH},
      {CKA_PUBLIC_EXPONENT, kKindRsa, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT},
      {CKA_PRIME, kKindDsa, SC_ATTR_DSA_PRKEY_PRIME, SC_ATTR_DSA_PUBKEY_PRIME},
      {CKA_SUBPRIME, kKindDsa, SC_ATTR_DSA_PRKEY_SUBPRIME, SC_ATTR_DSA_PUBKEY_SUBPRIME},
      {CKA_BASE, kKindDsa, SC_ATTR_DSA_PRKEY_BASE, SC_ATTR_DSA_PUBKEY_BASE},
  };
  auto domainRow = [](CK_ATTRIBUTE_TYPE type) -> const DomainRow* {
    for (const DomainRow& row : kDomain)
      if (row.type == type) return &row;
    return nullptr;
  };
  // Picks the ids that describe a key before it exists: label, flags, key id, usage and dates,
  // with user consent for the private key alone and the subject id of each half. Everything else
  // is dropped without an error. That includes id 0x1, which is left out because the object type
  // is added once at the end.
  auto kept = [](long id, bool isPrivate) {
    switch (id) {
    case 0x2: case 0x3: case 0x101: case 0x102: case 0x104: case 0x106: case 0x107: return true;
    case 0x5: case 0x10101: return isPrivate;
    case 0x20101: return !isPrivate;
    default: return false;
    }
  };

  for (CK_ULONG i = 0; i < privCount; ++i) {
    const CK_ATTRIBUTE* a = &privTmpl[i];
    if (const DomainRow* row = domainRow(a->type)) {
      // The private template gives no modulus size; it comes from the public one.
      if (a->type == CKA_MODULUS_BITS) continue;
      // A domain value of another kind is an error, not something to ignore: CKA_EC_PARAMS in an
      // RSA template means that the caller asks for a different key.
      if (row->kind != kind) return CKR_TEMPLATE_INCONSISTENT;
      rv = UpdatePkcs15Attribute(a, privCode, row->priv, privList, true);
    } else {
      const long id = GetPkcs15TypeByPkcs11Type(privCode, a->type);
      if (!kept(id, true)) continue;
      rv = UpdatePkcs15Attribute(a, privCode, static_cast<std::uint64_t>(id), privList, true);
    }
    if (rv != CKR_OK) return rv;
  }
  for (CK_ULONG i = 0; i < pubCount; ++i) {
    const CK_ATTRIBUTE* a = &pubTmpl[i];
    if (const DomainRow* row = domainRow(a->type)) {
      if (row->kind != kind) return CKR_TEMPLATE_INCONSISTENT;
      rv = UpdatePkcs15Attribute(a, pubCode, row->pub, pubList, true);
      // The same value goes to the private list under its own id. If the private template gave it
      // too, this call compares the two, so public exponents of 3 and 65537 end in
      // CKR_TEMPLATE_INCONSISTENT. A value given only in the private template is not copied to the
      // public list.
      if (rv == CKR_OK) rv = UpdatePkcs15Attribute(a, privCode, row->priv, privList, true);
    } else {
      const long id = GetPkcs15TypeByPkcs11Type(pubCode, a->type);
      if (!kept(id, false)) continue;
      rv = UpdatePkcs15Attribute(a, pubCode, static_cast<std::uint64_t>(id), pubList, true);
    }
    if (rv != CKR_OK) return rv;
  }
  try {
    // The codes come from the agreed kind and do not depend on whether the templates named a class
    // or key type.
    if (!privList->AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, privCode) ||
        !pubList->AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, pubCode))
      return CKR_HOST_MEMORY;
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
  return CKR_OK;
}

// The reverse of CopyPkcs11AttributeValueToPkcs15. The read status is looked at before any data,
// since a failed read has no value to convert. The result concerns this one entry only;
// UpdatePkcs11Template combines the results of a whole template.
CK_RV CPkcs15Token::CopyPkcs15ToPkcs11AttributeValue(std::uint32_t objectType, const SCPkcs15ObjectAttribute* p15,
                                                     CK_ATTRIBUTE* attr)
{
  if (!p15 || !attr) return CKR_ARGUMENTS_BAD;
  const SCPkcs15AttributeType id = p15->GetType();
  try {
    // Answered from the type code the caller passes in, before the read status is examined, so it
    // does not depend on what was read from the card.
    if (id == SC_ATTR_OBJECT_TYPE) return objectTypeToPkcs11(objectType, attr);
    const long status = p15->GetReadResult();
    if (id == SC_ATTR_USER_CONSENT) {
      // A key without this attribute does not ask for consent, so the answer is a plain false and
      // not the empty value that readStatusToPkcs11 would give.
      if (status == SC_E_PKCS15_ATTR_NOT_FOUND) return writeBool(attr, false);
      if (status != 0) return readStatusToPkcs11(status, attr);
      std::uint32_t v = 0;
      const bool ok = p15->GetStoreType() == integer || p15->GetStoreType() == bigint;
      // As a number, 0 means no consent. In any other form, or when the number cannot be read, the
      // presence of data counts as true.
      return writeBool(attr, ok && p15->GetInteger(&v) ? v != 0 : p15->GetLength() != 0);
    }
    if (status != 0) return readStatusToPkcs11(status, attr);

    const unsigned char* data = p15->GetData();
    const unsigned len = p15->GetLength();
    // The generic value id is included here because a search without an object kind uses it, while
    // objectType still tells how the bytes are encoded.
    if (isKeyValueId(id) && data && len) {
      if (isPublicEc(objectType)) {
        if (isOctetString(data, len)) return writeValue(attr, data, len);
      } else if (valueIsInteger(objectType)) {
        std::vector<unsigned char> magnitude;
        // Bytes that are not a single INTEGER do not fail the read; control falls to the
        // store-type switch, which returns them as stored.
        if (integerMagnitude(data, len, magnitude)) return writeValue(attr, magnitude.data(), magnitude.size());
      }
    }
    switch (p15->GetStoreType()) {
    case string: {
      unsigned n = 0;
      const char* text = p15->GetString(&n);
      return writeValue(attr, text, n);
    }
    case flags: {
      std::uint32_t value, mask;
      const std::uint32_t bit = flagBit(attr->type);
      // A bit outside the mask is unknown, not false. With value 0x4 and mask 0x4, CKA_SIGN reads
      // as true while CKA_DECRYPT gets the all-ones length, still with CKR_OK.
      if (!readFlags(p15, &value, &mask) || bit == 0 || !(mask & bit)) return allOnes(attr, CKR_OK);
      return writeBool(attr, (value & bit) != 0);
    }
    case integer: {
      std::uint32_t v = 0;
      if (!p15->GetInteger(&v)) return allOnes(attr, CKR_FUNCTION_FAILED);
      return writeUlong(attr, v);
    }
    case boolean: {
      bool b = false;
      p15->GetBoolean(&b);
      return writeBool(attr, b);
    }
    case asnder:
      // Applications usually expect a curve by name. Explicit parameters of a known curve are
      // therefore replaced by its object identifier, and others go out unchanged.
      if (attr->type == CKA_EC_PARAMS && data && len) {
        const std::vector<char> named = namedCurveFor(data, len);
        if (!named.empty()) return writeValue(attr, named.data(), named.size());
      }
      return writeValue(attr, data, len);
    case binary:
    case bigint:
    case date: return writeValue(attr, data, len);
    default: return allOnes(attr, CKR_GENERAL_ERROR);
    }
  } catch (const std::bad_alloc&) {
    return CKR_HOST_MEMORY;
  }
}

// Fills the caller's template from a list that has been read. Apart from a lack of memory, a
// failed entry does not stop the others, so the caller gets every value that can be given along
// with one combined result.
CK_RV CPkcs15Token::UpdatePkcs11Template(std::uint32_t objectType, const SCPkcs15ObjectAttributeList* list,
                                         CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  if (!list || (!tmpl && count)) return CKR_ARGUMENTS_BAD;
  CK_RV result = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE* a = &tmpl[i];
    const long id = GetPkcs15TypeByPkcs11Type(objectType, a->type);
    if (id < 0) {
      // Unsupported ranks like a conversion answering it.
      a->ulValueLen = kAllOnes;
      combineReadResult(CKR_ATTRIBUTE_TYPE_INVALID, &result);
      continue;
    }
    // Left untouched on purpose: entries such as CKA_TOKEN are answered by
    // GetPkcs11SpecificObjectAttributes, and a length written here could overwrite its answer or
    // the caller's buffer size.
    if (id == 0) continue;
    const SCPkcs15ObjectAttribute* p15 = list->FindAttribute(static_cast<SCPkcs15AttributeType>(id));
    // The attribute is valid for this object type but the list does not hold it. The length alone
    // shows that, and the combined result is not changed.
    if (!p15) {
      a->ulValueLen = kAllOnes;
      continue;
    }
    const CK_RV rv = CopyPkcs15ToPkcs11AttributeValue(objectType, p15, a);
    if (rv == CKR_HOST_MEMORY) return rv;
    combineReadResult(rv, &result);
  }
  return result;
}

// Uses the token's current application. Without one there is no object to ask about, and the
// answer is CKR_TOKEN_NOT_PRESENT.
CK_RV CPkcs15Token::GetPkcs11SpecificObjectAttributes(void* object, CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  SCPkcs15App* app = GetPkcs15App();
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  return GetPkcs11SpecificObjectAttributes(app, object, tmpl, count);
}

CK_RV CPkcs15Token::GetPkcs11SpecificObjectAttributes(SCPkcs15App* app, void* object, CK_ATTRIBUTE* tmpl,
                                                      CK_ULONG count)
{
  if (!app) return CKR_TOKEN_NOT_PRESENT;
  if (!tmpl && count) return CKR_ARGUMENTS_BAD;
  // A negative result is an error code and not a type, so it has to be tested before the
  // conversion to an unsigned type code.
  const long type = app->GetObjectType(object);
  if (type < 0) return SCardManager::MapToPkcs11Error(type, false);
  const std::uint32_t t = static_cast<std::uint32_t>(type);

  CK_RV first = CKR_OK;
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_ATTRIBUTE* a = &tmpl[i];
    CK_RV rv = CKR_OK;
    // Types without a case here are left as they are, with no error, so this can run over a full
    // template beside UpdatePkcs11Template.
    switch (a->type) {
    case CKA_CLASS:
    case CKA_CERTIFICATE_TYPE: rv = objectTypeToPkcs11(t, a); break;
    case CKA_KEY_TYPE:
      rv = familyOf(t) == kFamilyKey ? objectTypeToPkcs11(t, a) : allOnes(a, CKR_ATTRIBUTE_TYPE_INVALID);
      break;
    case CKA_TOKEN: rv = writeBool(a, true); break;
    case kCkaKeyGenMechanism: {
      if (familyOf(t) != kFamilyKey) {
        rv = allOnes(a, CKR_ATTRIBUTE_TYPE_INVALID);
        break;
      }
      // Stays the answer, with CKR_OK, unless the card states that the key was generated locally.
      // For an imported key the mechanism cannot be known.
      CK_ULONG mech = CK_UNAVAILABLE_INFORMATION;
      try {
        SCPkcs15ObjectAttribute access(SC_ATTR_KEY_ACCESS_FLAGS);
        // Asks for one flag only: mask 0x10 is CKA_LOCAL in the access flags, and its value is
        // still open.
        access.SetFlags(0, 0x10);
        const long r = app->GetObjectAttribute(object, &access);
        // The call can fail as a whole or succeed and leave an error on the attribute itself, so
        // both are folded into one status.
        const long status = r != 0 ? r : access.GetReadResult();
        std::uint32_t value, mask;
        if (status == SC_E_NO_MEMORY) {
          rv = CKR_HOST_MEMORY;
          // Leaves the switch, not just the block, and so skips the write of the mechanism after
          // it. The other error exits here rely on the same thing.
          break;
        }
        if (status == SC_E_PKCS15_INVALID_ATTR) {
          rv = allOnes(a, CKR_ATTRIBUTE_TYPE_INVALID);
          break;
        }
        // A key without access flags is no error: it passes this test, fails the next one and is
        // reported with an unavailable mechanism.
        if (status != 0 && status != SC_E_PKCS15_ATTR_NOT_FOUND) {
          rv = allOnes(a, SCardManager::MapToPkcs11Error(status, false));
          break;
        }
        // Both the mask and the value must carry the bit. The mask alone would mean that the key
        // is known not to be local.
        if (status == 0 && readFlags(&access, &value, &mask) && (mask & value & 0x10)) {
          switch (kindOf(t)) {
          case kKindRsa: mech = CKM_RSA_PKCS_KEY_PAIR_GEN; break;
          case kKindDsa: mech = CKM_DSA_KEY_PAIR_GEN; break;
          case kKindDh: mech = kCkmX942DhKeyPairGen; break;
          case kKindEc: mech = CKM_EC_KEY_PAIR_GEN; break;
          case kKindKea: mech = kCkmKeaKeyPairGen; break;
          default: break;
          }
        }
      } catch (const std::bad_alloc&) {
        rv = CKR_HOST_MEMORY;
        break;
      }
      rv = writeUlong(a, mech);
      break;
    }
    case kCkaSecondaryAuth: rv = writeBool(a, false); break;
    case CKA_AUTH_PIN_FLAGS: rv = writeUlong(a, 0); break;
    // Only a positive answer counts as qualified; zero and negative results both read as false and
    // raise no error.
    case CKA_KARVEN_QUALIFIED_OBJECT: rv = writeBool(a, SCardManager::IsQualifiedObject(app, object) > 0); break;
    default: break;
    }
    // Later entries are still answered after an error, but the first error is the one returned.
    if (rv != CKR_OK && first == CKR_OK) first = rv;
  }
  return first;
}

// A check by attribute type alone, without an object. Passing it does not mean that a given object
// has the attribute; the translation for the object's type decides that. Entries that pass are not
// changed.
CK_RV CPkcs15Token::UpdateUnsupportedAttributes(CK_ATTRIBUTE* tmpl, CK_ULONG count)
{
  if (!tmpl && count) return CKR_ARGUMENTS_BAD;
  auto supported = [](CK_ATTRIBUTE_TYPE t) {
    switch (t) {
    case CKA_CLASS: case CKA_TOKEN: case CKA_PRIVATE: case CKA_LABEL: case CKA_APPLICATION: case CKA_VALUE:
    case CKA_OBJECT_ID: case CKA_CERTIFICATE_TYPE: case CKA_ISSUER: case CKA_SERIAL_NUMBER: case CKA_TRUSTED:
    case CKA_START_DATE: case CKA_END_DATE: case CKA_PRIME: case CKA_SUBPRIME: case CKA_BASE:
    case CKA_MODIFIABLE: case CKA_EC_PARAMS: case CKA_EC_POINT: case kCkaSecondaryAuth: case CKA_AUTH_PIN_FLAGS:
    case CKA_ALWAYS_AUTHENTICATE: case CKA_KARVEN_QUALIFIED_OBJECT: return true;
    default:
      // The ranges rely on the PKCS#11 numbering: 0x100 to 0x10C runs from the key type to the
      // derive flag with subject and id between them, 0x120 to 0x128 holds the RSA values, and
      // 0x160 to 0x166 the value sizes, access flags and generation mechanism.
      return (t >= CKA_KEY_TYPE && t <= CKA_DERIVE) || (t >= CKA_MODULUS && t <= kCkaCoefficient) ||
             (t >= kCkaValueBits && t <= kCkaKeyGenMechanism);
    }
  };
  CK_RV rv = CKR_OK;
  // Goes on to the end, so every unsupported entry is marked and not only the first.
  for (CK_ULONG i = 0; i < count; ++i)
    if (!supported(tmpl[i].type)) {
      tmpl[i].ulValueLen = kAllOnes;
      rv = CKR_ATTRIBUTE_TYPE_INVALID;
    }
  return rv;
}
