// Result codes of the PKCS#15 layer, beside the smart-card library's, and
// their symbolic names and descriptions.
#ifndef LIBPKCS15_SCPKCS15ERR_H
#define LIBPKCS15_SCPKCS15ERR_H

#include "libsmartcard/sc_errors.h"

constexpr long SC_E_PKCS15_NO_PROFILES = sc_detail::code(0xE000000000020001ULL);
constexpr long SC_E_PKCS15_DIFFERENT = sc_detail::code(0xE000000000020002ULL);
constexpr long SC_E_PKCS15_ATTR_NOT_FOUND = sc_detail::code(0xE000000000020003ULL);
constexpr long SC_E_PKCS15_INVALID_ATTR = sc_detail::code(0xE000000000020004ULL);
constexpr long SC_E_PKCS15_UNSUPPORTED_ATTR = sc_detail::code(0xE000000000020005ULL);
constexpr long SC_E_PKCS15_LIB_NOT_INITIATED = sc_detail::code(0xE000000000020006ULL);
constexpr long SC_E_PKCS15_INVALID_HANDLE = sc_detail::code(0xE000000000020007ULL);
constexpr long SC_E_PKCS15_UNSUPPORTED_PROFILE = sc_detail::code(0xE000000000020008ULL);
constexpr long SC_E_PKCS15_UNSUPPORTED_OBJECT = sc_detail::code(0xE000000000020009ULL);
constexpr long SC_E_PKCS15_PIN_NOT_FOUND = sc_detail::code(0xE00000000002000AULL);
constexpr long SC_E_PKCS15_PIN_UNKNOWN = sc_detail::code(0xE00000000002000BULL);
constexpr long SC_E_PKCS15_NOT_LOGGED_IN = sc_detail::code(0xE00000000002000CULL);
constexpr long SC_E_PKCS15_ATTR_UNEXTRACTABLE = sc_detail::code(0xE00000000002000DULL);
constexpr long SC_E_PKCS15_WRONG_HANDLE_TYPE = sc_detail::code(0xE00000000002000EULL);
constexpr long SC_E_PKCS15_KEY_UNSUPPORTED = sc_detail::code(0xE00000000002000FULL);
constexpr long SC_E_PKCS15_INVALID_ATTR_VALUE = sc_detail::code(0xE000000000020010ULL);
constexpr long SC_E_PKCS15_ATTRIBUTE_READ_ONLY = sc_detail::code(0xE000000000020011ULL);
constexpr long SC_E_PKCS15_TEMPLATE_INCOMPLETE = sc_detail::code(0xE000000000020012ULL);
constexpr long SC_E_PKCS15_TEMPLATE_INCONSISTENT = sc_detail::code(0xE000000000020013ULL);
constexpr long SC_E_PKCS15_UNSUPPORTED_TYPE = sc_detail::code(0xE000000000020014ULL);
constexpr long SC_E_PKCS15_FILE = sc_detail::code(0xE000000000020015ULL);
constexpr long SC_E_PKCS15_OBJECT_READ_ONLY = sc_detail::code(0xE000000000020016ULL);
constexpr long SC_E_PKCS15_UNSUPPORTED_CURVE = sc_detail::code(0xE000000000020017ULL);
constexpr long SC_W_PKCS15_OPERATION_NOT_RELIABLE = sc_detail::code(0xA000000000020001ULL);

extern "C" {
const char* SCPkcs15_GetSymbolicErrorCode(long code, char* buffer, unsigned int bufferLength);
const char* SCPkcs15_GetErrorDescription(long code, char* buffer, unsigned int bufferLength);
}

#endif
