// PKCS#11 declarations of the module's object model: the suite's own
// interface header and the standard constants it does not declare, plus the
// module's internal set values and result codes that never leave the module.
#ifndef LIBPKCS11OBJ_P11TYPES_H
#define LIBPKCS11OBJ_P11TYPES_H

#include "src/pkcs11/pkcs11.h"

// Standard values (PKCS#11 v2.40) beyond the client's header.
constexpr CK_OBJECT_CLASS CKO_HW_FEATURE = 0x5UL;
constexpr CK_OBJECT_CLASS CKO_DOMAIN_PARAMETERS = 0x6UL;
constexpr CK_OBJECT_CLASS CKO_MECHANISM = 0x7UL;
constexpr CK_OBJECT_CLASS CKO_OTP_KEY = 0x8UL;

constexpr CK_KEY_TYPE CKK_X9_42_DH = 0x4UL;
constexpr CK_KEY_TYPE CKK_KEA = 0x5UL;
constexpr CK_KEY_TYPE CKK_RC2 = 0x11UL;
constexpr CK_KEY_TYPE CKK_RC4 = 0x12UL;
constexpr CK_KEY_TYPE CKK_DES = 0x13UL;
constexpr CK_KEY_TYPE CKK_DES2 = 0x14UL;
constexpr CK_KEY_TYPE CKK_SKIPJACK = 0x1BUL;
constexpr CK_KEY_TYPE CKK_BATON = 0x1CUL;
constexpr CK_KEY_TYPE CKK_JUNIPER = 0x1DUL;
constexpr CK_KEY_TYPE CKK_BLOWFISH = 0x20UL;
constexpr CK_KEY_TYPE CKK_TWOFISH = 0x21UL;
constexpr CK_KEY_TYPE CKK_SECURID = 0x22UL;
constexpr CK_KEY_TYPE CKK_HOTP = 0x23UL;
constexpr CK_KEY_TYPE CKK_ACTI = 0x24UL;
constexpr CK_KEY_TYPE CKK_CAMELLIA = 0x25UL;
constexpr CK_KEY_TYPE CKK_ARIA = 0x26UL;
constexpr CK_KEY_TYPE CKK_SEED = 0x2FUL;
constexpr CK_KEY_TYPE CKK_GOST28147 = 0x32UL;
constexpr CK_KEY_TYPE CKK_VENDOR_DEFINED = 0x80000000UL;
// The key type NSS gives its own keys.
constexpr CK_KEY_TYPE CKK_NSS_PKCS8 = 0xCE534351UL;

constexpr CK_CERTIFICATE_TYPE CKC_X_509_ATTR_CERT = 0x1UL;
constexpr CK_CERTIFICATE_TYPE CKC_WTLS = 0x2UL;

constexpr CK_ATTRIBUTE_TYPE CKA_PRIME = 0x130UL;
constexpr CK_ATTRIBUTE_TYPE CKA_SUBPRIME = 0x131UL;
constexpr CK_ATTRIBUTE_TYPE CKA_BASE = 0x132UL;
constexpr CK_ATTRIBUTE_TYPE CKA_PRIME_BITS = 0x133UL;
constexpr CK_ATTRIBUTE_TYPE CKA_SUBPRIME_BITS = 0x134UL;
constexpr CK_ATTRIBUTE_TYPE CKA_AUTH_PIN_FLAGS = 0x201UL;
constexpr CK_ATTRIBUTE_TYPE CKA_WRAP_TEMPLATE = 0x40000211UL;
constexpr CK_ATTRIBUTE_TYPE CKA_UNWRAP_TEMPLATE = 0x40000212UL;
constexpr CK_ATTRIBUTE_TYPE CKA_ALLOWED_MECHANISMS = 0x40000600UL;

constexpr CK_MECHANISM_TYPE CKM_PBE_MD2_DES_CBC = 0x3A0UL;
constexpr CK_MECHANISM_TYPE CKM_PBE_SHA1_RC4_128 = 0x3A6UL;
constexpr CK_MECHANISM_TYPE CKM_PBE_SHA1_RC4_40 = 0x3A7UL;
constexpr CK_MECHANISM_TYPE CKM_PBE_SHA1_RC2_40_CBC = 0x3ABUL;

struct CK_PBE_PARAMS {
  CK_BYTE_PTR pInitVector;
  CK_UTF8CHAR_PTR pPassword;
  CK_ULONG ulPasswordLen;
  CK_BYTE_PTR pSalt;
  CK_ULONG ulSaltLen;
  CK_ULONG ulIteration;
};

// Key-type sets: values that stand for several key types in templates and
// the mechanism table.
constexpr CK_KEY_TYPE CKK_UNKNOWN = ~0UL;
constexpr CK_KEY_TYPE CKK_ANY = static_cast<CK_KEY_TYPE>(-2L);
constexpr CK_KEY_TYPE CKK_ANY_ASSYMETRIC = static_cast<CK_KEY_TYPE>(-3L);
constexpr CK_KEY_TYPE CKK_ANY_SECRET = static_cast<CK_KEY_TYPE>(-4L);
constexpr CK_KEY_TYPE CKK_ANY_DES = static_cast<CK_KEY_TYPE>(-5L);
constexpr CK_KEY_TYPE CKK_ANY_3DES = static_cast<CK_KEY_TYPE>(-6L);
constexpr CK_KEY_TYPE CKK_ANY_OTP = static_cast<CK_KEY_TYPE>(-7L);
constexpr CK_KEY_TYPE CKK_ANY_DSA_OR_KEA = static_cast<CK_KEY_TYPE>(-8L);
constexpr CK_KEY_TYPE CKK_ANY_SKIPJACK_BATON_JUNIPER = static_cast<CK_KEY_TYPE>(-9L);
constexpr CK_KEY_TYPE CKK_GENERIC_OR_GOST28147 = static_cast<CK_KEY_TYPE>(-10L);

// Object-class sets of the template checks.
constexpr CK_OBJECT_CLASS CKO_UNKNOWN = ~0UL;
constexpr CK_OBJECT_CLASS CKO_ANY = static_cast<CK_OBJECT_CLASS>(-2L);
constexpr CK_OBJECT_CLASS CKO_ANY_KEY = static_cast<CK_OBJECT_CLASS>(-3L);
constexpr CK_OBJECT_CLASS CKO_ANY_ASYMMETRIC_KEY = static_cast<CK_OBJECT_CLASS>(-4L);

// Internal result codes of the object layer.
constexpr CK_RV CKR_ATTRIBUTE_DIFFERENT = 0xFFFFFFF0UL;
constexpr CK_RV CKR_ATTRIBUTE_TYPE_UNSUPPORTED = 0xFFFFFFF1UL;
constexpr CK_RV CKR_ATTRIBUTE_NOT_FOUND = 0xFFFFFFF2UL;

#endif
