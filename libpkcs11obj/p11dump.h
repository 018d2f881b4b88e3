// Log texts of PKCS#11 values and records: attribute values by their kind,
// whole templates, the initialisation arguments, library, slot, token,
// session and mechanism information, mechanisms with their parameters and
// the vendor PIN record.
//
// Every writer takes the caller's buffer and its size and returns the size it
// needs including the terminating zero. The value and template writers write
// nothing into a null or too small buffer; the record dumps write what fits,
// cut at the end of the buffer and terminated. A null separator means "\n".
#ifndef LIBPKCS11OBJ_P11DUMP_H
#define LIBPKCS11OBJ_P11DUMP_H

#include <cstddef>

#include "p11types.h"
#include "pkcs11karven.h"

// Nested templates are shown down to this depth; deeper ones in hexadecimal.
constexpr int kPkcs11DumpMaxDepth = 6;

const char* GetPkcs11BooleanValueName(CK_BBOOL b);
const char* GetPkcs11EmptyValueName();
int GetPkcs11StringValueName(const char* text, CK_ULONG len, char* buf, int size);
int GetPkcs11ULongValueName(CK_ULONG value, char* buf, int size);
int GetPkcs11VaryingValueString(const void* bytes, CK_ULONG len, char* buf, int size);
int GetPkcs11DateValueString(const CK_DATE* date, char* buf, int size);
int GetPkcs11DateTimeValueString(const char* digits, CK_ULONG len, char* buf, int size);
int GetPkcs11AttributeValueString(const CK_ATTRIBUTE* attribute, char* buf, int size);

int GetPkcs11TemplateDumpString(const CK_ATTRIBUTE* t, CK_ULONG n, char* buf, int size, bool withValues,
                                const char* separator);
// Returns the formatted length without the terminator.
int GetPkcs11InitializeArgsDumpString(const CK_C_INITIALIZE_ARGS* args, char* buf, int size, const char* separator,
                                      bool withLibraryParameters);
int GetPkcs11LibraryInfoDumpString(const CK_INFO* info, const CK_VERSION* functionListVersion, char* buf, int size,
                                   const char* separator);
int GetPkcs11SlotInfoDumpString(const CK_SLOT_INFO* info, char* buf, int size, const char* separator);
int GetPkcs11TokenInfoDumpString(const CK_TOKEN_INFO* info, char* buf, int size, const char* separator);
int GetPkcs11SessionInfoDumpString(const CK_SESSION_INFO* info, char* buf, int size, const char* separator);
int GetPkcs11MechanismInfoDumpString(CK_MECHANISM_TYPE mechanism, const CK_MECHANISM_INFO* info, char* buf, int size,
                                     const char* separator, bool withName);
// Returns the text length without the terminator when it fits, else the
// size the whole text needs.
int GetPkcs11MechanismDumpString(const CK_MECHANISM* mechanism, char* buf, int size, const char* separator,
                                 unsigned flags);
int GetPkcs11KarvenPinInfoDumpString(const CK_KARVEN_PIN_INFO* info, char* buf, int size, const char* separator);

#endif
