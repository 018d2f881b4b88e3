// Attribute and template helpers of the module: value kinds and sizes,
// key-type and object-class sets, lookups in caller templates, allocation of
// caller templates, matching and copying of objects kept as plain templates,
// fixed-width text fields and bounded formatting. No state is kept.
#ifndef LIBPKCS11OBJ_P11ATTR_H
#define LIBPKCS11OBJ_P11ATTR_H

#include <cstdarg>
#include <cstddef>

#include "p11names.h"
#include "p11types.h"

// Value kinds and mechanisms.
Pkcs11AttributeValueType P11GetAttributeValueType(CK_ATTRIBUTE_TYPE type);
bool P11HasAttributeValueTypeConstantLength(Pkcs11AttributeValueType kind);
bool P11HasAttributeConstantLength(CK_ATTRIBUTE_TYPE type);
CK_ULONG P11GetAttributeValueTypeSize(Pkcs11AttributeValueType kind);
CK_ULONG P11GetAttributeSize(CK_ATTRIBUTE_TYPE type);
CK_FLAGS P11GetAllowedOperationsForMechanism(CK_MECHANISM_TYPE mechanism, CK_OBJECT_CLASS objectClass);
bool P11IsMechanismSupportedForKeyType(CK_MECHANISM_TYPE mechanism, CK_KEY_TYPE keyType);
bool P11IsMechanismSupportedForOutputKeyType(CK_MECHANISM_TYPE mechanism, CK_KEY_TYPE keyType);

// Key and class tests.
bool P11IsAsymmetricKey(CK_KEY_TYPE keyType);
bool P11IsSymmetricKey(CK_KEY_TYPE keyType);
bool P11IsOtpKey(CK_KEY_TYPE keyType);
bool P11IsKeyKindOf(CK_KEY_TYPE kind, CK_KEY_TYPE keyType);
bool P11IsKeyOfClass(CK_OBJECT_CLASS objectClass, CK_KEY_TYPE keyType);
bool P11IsObjKindOf(CK_OBJECT_CLASS kind, CK_OBJECT_CLASS objectClass);

// Lookups in a caller template; each takes the first entry of the type.
bool P11GetTemplateValue(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, void** pValue, CK_ULONG* len);
bool P11GetTemplateAttribute(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_ATTRIBUTE** out);
CK_RV P11GetTemplateAttributeClass(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* out);
CK_RV P11GetTemplateAttributeKeyType(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* out);
CK_RV P11GetTemplateAttributeCertificateType(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ULONG* out);
CK_RV P11GetTemplateAttributeBool(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_BBOOL* out);
CK_RV P11GetTemplateAttributeUlong(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type, CK_ULONG* out);
bool P11IsTemplateAttributePresent(const CK_ATTRIBUTE* t, CK_ULONG n, CK_ATTRIBUTE_TYPE type);
// Whether the template names one attribute twice with different values.
bool P11TemplateHasConflictingDuplicates(const CK_ATTRIBUTE* t, CK_ULONG n);
bool P11IsPrivate(const CK_ATTRIBUTE* t, CK_ULONG n);
CK_ULONG P11TemplateSize(const CK_ATTRIBUTE* t, CK_ULONG n);

// Objects kept as plain templates.
bool P11SearchInTemplate(const CK_ATTRIBUTE* stored, CK_ULONG n, const CK_ATTRIBUTE* search, CK_ULONG m);
bool P11CopyTemplate(CK_ATTRIBUTE* t, CK_ULONG n, const CK_ATTRIBUTE* stored, CK_ULONG m);

// Buffers of caller templates; those made here are released only by
// P11FreeAttributes or P11ReallocateAttributes, wiped first. A length above
// 64 MiB gets no buffer, and the allocation reports false.
void P11InitializeAttributes(CK_ATTRIBUTE* t, CK_ULONG n);
bool P11AllocateAttributes(CK_ATTRIBUTE* t, CK_ULONG n);
bool P11ReallocateAttributes(CK_ATTRIBUTE* t, CK_ULONG n);
void P11FreeAttributes(CK_ATTRIBUTE* t, CK_ULONG n);

// Fixed-width text fields. Returns the bytes written before the terminator.
long P11CopyLabel2(char* dst, const void* src, long dstSize, long srcLen, int replacement);
long P11CopyLabelR(char* dst, const void* src, long n, int replacement);
long P11CopyLabel(char* dst, const void* src, long n);
bool P11FixTruncatedUTF8Name(unsigned char* field, std::size_t len, unsigned char fill);

// Formatting: vsnprintf (a null buffer only measures); the smprintf forms
// return a heap text the caller frees with free(), null on failure.
int p11_vsnprintf(char* buf, std::size_t size, const char* format, va_list args);
int p11_snprintf(char* buf, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
char* p11_vsmprintf(const char* format, va_list args);
char* p11_smprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
