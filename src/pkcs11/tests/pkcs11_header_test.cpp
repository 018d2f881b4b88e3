// The suite's PKCS#11 declarations must agree with an independent reference
// header: every constant value, and the size and field offsets of
// every structure that crosses the module boundary. Checked at compile time.
#include <cstddef>
#include <stddef.h>

#include <gtest/gtest.h>

#include "pkcs11.h"

// Compares two PKCS#11 headers that share their names by recording one before the other is read.
// This list is expanded twice: first to copy each suite constant into namespace ours, then, with
// the reference header in, to assert that the copy equals the reference value. Structure sizes and
// offsets go the same way. A constant is checked only if it is listed here, and a listed name must
// exist in the suite's header or the first expansion does not compile. The blank line after the
// last entry ends the macro, because that entry carries a backslash too.
#define SUITE_P11_CONSTANTS(X) \
  X(CK_FALSE) \
  X(CK_TRUE) \
  X(CK_UNAVAILABLE_INFORMATION) \
  X(CK_EFFECTIVELY_INFINITE) \
  X(CK_INVALID_HANDLE) \
  X(CKF_TOKEN_PRESENT) \
  X(CKF_REMOVABLE_DEVICE) \
  X(CKF_HW_SLOT) \
  X(CKF_RNG) \
  X(CKF_WRITE_PROTECTED) \
  X(CKF_LOGIN_REQUIRED) \
  X(CKF_USER_PIN_INITIALIZED) \
  X(CKF_PROTECTED_AUTHENTICATION_PATH) \
  X(CKF_TOKEN_INITIALIZED) \
  X(CKF_USER_PIN_LOCKED) \
  X(CKF_RW_SESSION) \
  X(CKF_SERIAL_SESSION) \
  X(CKF_LIBRARY_CANT_CREATE_OS_THREADS) \
  X(CKF_OS_LOCKING_OK) \
  X(CKF_HW) \
  X(CKF_ENCRYPT) \
  X(CKF_DECRYPT) \
  X(CKF_DIGEST) \
  X(CKF_SIGN) \
  X(CKF_SIGN_RECOVER) \
  X(CKF_VERIFY) \
  X(CKF_VERIFY_RECOVER) \
  X(CKF_GENERATE) \
  X(CKF_GENERATE_KEY_PAIR) \
  X(CKF_WRAP) \
  X(CKF_UNWRAP) \
  X(CKF_DERIVE) \
  X(CKU_SO) \
  X(CKU_USER) \
  X(CKU_CONTEXT_SPECIFIC) \
  X(CKS_RO_PUBLIC_SESSION) \
  X(CKS_RO_USER_FUNCTIONS) \
  X(CKS_RW_PUBLIC_SESSION) \
  X(CKS_RW_USER_FUNCTIONS) \
  X(CKS_RW_SO_FUNCTIONS) \
  X(CKO_DATA) \
  X(CKO_CERTIFICATE) \
  X(CKO_PUBLIC_KEY) \
  X(CKO_PRIVATE_KEY) \
  X(CKO_SECRET_KEY) \
  X(CKO_VENDOR_DEFINED) \
  X(CKK_RSA) \
  X(CKK_DSA) \
  X(CKK_DH) \
  X(CKK_EC) \
  X(CKK_GENERIC_SECRET) \
  X(CKK_DES3) \
  X(CKK_AES) \
  X(CKC_X_509) \
  X(CKD_NULL) \
  X(CKA_CLASS) \
  X(CKA_TOKEN) \
  X(CKA_PRIVATE) \
  X(CKA_LABEL) \
  X(CKA_APPLICATION) \
  X(CKA_VALUE) \
  X(CKA_OBJECT_ID) \
  X(CKA_CERTIFICATE_TYPE) \
  X(CKA_ISSUER) \
  X(CKA_SERIAL_NUMBER) \
  X(CKA_TRUSTED) \
  X(CKA_KEY_TYPE) \
  X(CKA_SUBJECT) \
  X(CKA_ID) \
  X(CKA_SENSITIVE) \
  X(CKA_ENCRYPT) \
  X(CKA_DECRYPT) \
  X(CKA_WRAP) \
  X(CKA_UNWRAP) \
  X(CKA_SIGN) \
  X(CKA_SIGN_RECOVER) \
  X(CKA_VERIFY) \
  X(CKA_VERIFY_RECOVER) \
  X(CKA_DERIVE) \
  X(CKA_START_DATE) \
  X(CKA_END_DATE) \
  X(CKA_MODULUS) \
  X(CKA_MODULUS_BITS) \
  X(CKA_PUBLIC_EXPONENT) \
  X(CKA_PRIVATE_EXPONENT) \
  X(CKA_VALUE_LEN) \
  X(CKA_EXTRACTABLE) \
  X(CKA_LOCAL) \
  X(CKA_NEVER_EXTRACTABLE) \
  X(CKA_ALWAYS_SENSITIVE) \
  X(CKA_MODIFIABLE) \
  X(CKA_EC_PARAMS) \
  X(CKA_EC_POINT) \
  X(CKA_ALWAYS_AUTHENTICATE) \
  X(CKA_VENDOR_DEFINED) \
  X(CKM_RSA_PKCS_KEY_PAIR_GEN) \
  X(CKM_RSA_PKCS) \
  X(CKM_RSA_X_509) \
  X(CKM_SHA1_RSA_PKCS) \
  X(CKM_RSA_PKCS_OAEP) \
  X(CKM_RSA_PKCS_PSS) \
  X(CKM_DSA_KEY_PAIR_GEN) \
  X(CKM_DSA) \
  X(CKM_SHA256_RSA_PKCS) \
  X(CKM_GENERIC_SECRET_KEY_GEN) \
  X(CKM_DSA_PARAMETER_GEN) \
  X(CKM_BLOWFISH_KEY_GEN) \
  X(CKM_EC_KEY_PAIR_GEN) \
  X(CKM_ECDSA) \
  X(CKM_ECDSA_SHA1) \
  X(CKM_ECDH1_DERIVE) \
  X(CKM_AES_KEY_GEN) \
  X(CKM_AES_ECB) \
  X(CKM_AES_CBC) \
  X(CKM_AES_KEY_WRAP) \
  X(CKM_AES_KEY_WRAP_PAD) \
  X(CKM_VENDOR_DEFINED) \
  X(CKR_OK) \
  X(CKR_CANCEL) \
  X(CKR_HOST_MEMORY) \
  X(CKR_SLOT_ID_INVALID) \
  X(CKR_GENERAL_ERROR) \
  X(CKR_FUNCTION_FAILED) \
  X(CKR_ARGUMENTS_BAD) \
  X(CKR_NO_EVENT) \
  X(CKR_NEED_TO_CREATE_THREADS) \
  X(CKR_CANT_LOCK) \
  X(CKR_ATTRIBUTE_READ_ONLY) \
  X(CKR_ATTRIBUTE_SENSITIVE) \
  X(CKR_ATTRIBUTE_TYPE_INVALID) \
  X(CKR_ATTRIBUTE_VALUE_INVALID) \
  X(CKR_ACTION_PROHIBITED) \
  X(CKR_DATA_INVALID) \
  X(CKR_DATA_LEN_RANGE) \
  X(CKR_DEVICE_ERROR) \
  X(CKR_DEVICE_MEMORY) \
  X(CKR_DEVICE_REMOVED) \
  X(CKR_ENCRYPTED_DATA_INVALID) \
  X(CKR_ENCRYPTED_DATA_LEN_RANGE) \
  X(CKR_FUNCTION_CANCELED) \
  X(CKR_FUNCTION_NOT_PARALLEL) \
  X(CKR_FUNCTION_NOT_SUPPORTED) \
  X(CKR_KEY_HANDLE_INVALID) \
  X(CKR_KEY_SIZE_RANGE) \
  X(CKR_KEY_TYPE_INCONSISTENT) \
  X(CKR_KEY_NOT_NEEDED) \
  X(CKR_KEY_CHANGED) \
  X(CKR_KEY_NEEDED) \
  X(CKR_KEY_INDIGESTIBLE) \
  X(CKR_KEY_FUNCTION_NOT_PERMITTED) \
  X(CKR_KEY_NOT_WRAPPABLE) \
  X(CKR_KEY_UNEXTRACTABLE) \
  X(CKR_MECHANISM_INVALID) \
  X(CKR_MECHANISM_PARAM_INVALID) \
  X(CKR_OBJECT_HANDLE_INVALID) \
  X(CKR_OPERATION_ACTIVE) \
  X(CKR_OPERATION_NOT_INITIALIZED) \
  X(CKR_PIN_INCORRECT) \
  X(CKR_PIN_INVALID) \
  X(CKR_PIN_LEN_RANGE) \
  X(CKR_PIN_EXPIRED) \
  X(CKR_PIN_LOCKED) \
  X(CKR_SESSION_CLOSED) \
  X(CKR_SESSION_COUNT) \
  X(CKR_SESSION_HANDLE_INVALID) \
  X(CKR_SESSION_PARALLEL_NOT_SUPPORTED) \
  X(CKR_SESSION_READ_ONLY) \
  X(CKR_SESSION_EXISTS) \
  X(CKR_SESSION_READ_ONLY_EXISTS) \
  X(CKR_SESSION_READ_WRITE_SO_EXISTS) \
  X(CKR_SIGNATURE_INVALID) \
  X(CKR_SIGNATURE_LEN_RANGE) \
  X(CKR_TEMPLATE_INCOMPLETE) \
  X(CKR_TEMPLATE_INCONSISTENT) \
  X(CKR_TOKEN_NOT_PRESENT) \
  X(CKR_TOKEN_NOT_RECOGNIZED) \
  X(CKR_TOKEN_WRITE_PROTECTED) \
  X(CKR_UNWRAPPING_KEY_HANDLE_INVALID) \
  X(CKR_UNWRAPPING_KEY_SIZE_RANGE) \
  X(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT) \
  X(CKR_USER_ALREADY_LOGGED_IN) \
  X(CKR_USER_NOT_LOGGED_IN) \
  X(CKR_USER_PIN_NOT_INITIALIZED) \
  X(CKR_USER_TYPE_INVALID) \
  X(CKR_USER_ANOTHER_ALREADY_LOGGED_IN) \
  X(CKR_USER_TOO_MANY_TYPES) \
  X(CKR_WRAPPED_KEY_INVALID) \
  X(CKR_WRAPPED_KEY_LEN_RANGE) \
  X(CKR_WRAPPING_KEY_HANDLE_INVALID) \
  X(CKR_WRAPPING_KEY_SIZE_RANGE) \
  X(CKR_WRAPPING_KEY_TYPE_INCONSISTENT) \
  X(CKR_RANDOM_SEED_NOT_SUPPORTED) \
  X(CKR_RANDOM_NO_RNG) \
  X(CKR_DOMAIN_PARAMS_INVALID) \
  X(CKR_CURVE_NOT_SUPPORTED) \
  X(CKR_BUFFER_TOO_SMALL) \
  X(CKR_SAVED_STATE_INVALID) \
  X(CKR_INFORMATION_SENSITIVE) \
  X(CKR_STATE_UNSAVEABLE) \
  X(CKR_CRYPTOKI_NOT_INITIALIZED) \
  X(CKR_CRYPTOKI_ALREADY_INITIALIZED) \
  X(CKR_MUTEX_BAD) \
  X(CKR_MUTEX_NOT_LOCKED) \
  X(CKR_FUNCTION_REJECTED) \
  X(CKR_VENDOR_DEFINED) \

namespace ours {
// The copies must be made before the reference header is included, because its macros would then
// replace n in ::n. The ## operator joins the name unexpanded, so CKF_RW_SESSION gives
// ours::CKF_RW_SESSION_v. The leading :: takes the global declaration, so the suite's names have
// to be declared constants and not macros for a number.
#define OURS_VALUE(n) constexpr unsigned long n##_v = ::n;
// Every entry expands to a complete definition with its own semicolon, so none follows the call.
SUITE_P11_CONSTANTS(OURS_VALUE)
#undef OURS_VALUE

#define FN_OFFSET(name, args) constexpr std::size_t off_##name = offsetof(::CK_FUNCTION_LIST, name);
SUITE_P11_FUNCTIONS(FN_OFFSET)
#undef FN_OFFSET

constexpr std::size_t szFunctionList = sizeof(::CK_FUNCTION_LIST);
// The size covers trailing padding as well as the fields, so a different packing or a missing last
// field shows here. Two fields that changed places could leave it the same, which is why offsets
// are recorded further down.
constexpr std::size_t szInfo = sizeof(::CK_INFO);
constexpr std::size_t szSlotInfo = sizeof(::CK_SLOT_INFO);
constexpr std::size_t szTokenInfo = sizeof(::CK_TOKEN_INFO);
constexpr std::size_t szSessionInfo = sizeof(::CK_SESSION_INFO);
// Attributes are passed to the module as arrays, so a wrong size would misplace every element
// after the first.
constexpr std::size_t szAttribute = sizeof(::CK_ATTRIBUTE);
constexpr std::size_t szMechanism = sizeof(::CK_MECHANISM);
constexpr std::size_t szMechanismInfo = sizeof(::CK_MECHANISM_INFO);
constexpr std::size_t szInitArgs = sizeof(::CK_C_INITIALIZE_ARGS);
constexpr std::size_t szEcdhParams = sizeof(::CK_ECDH1_DERIVE_PARAMS);
// With an 8-byte CK_ULONG and natural alignment, the 2-byte version and the 32-byte manufacturer
// field end at 34, and padding moves flags to 40. A structure packed to single bytes would give
// 34.
constexpr std::size_t offInfoFlags = offsetof(::CK_INFO, flags);
constexpr std::size_t offInfoDescription = offsetof(::CK_INFO, libraryDescription);
constexpr std::size_t offInfoLibVersion = offsetof(::CK_INFO, libraryVersion);
// Two text fields of 64 and 32 bytes come first, so flags fall at 96 without padding.
constexpr std::size_t offSlotFlags = offsetof(::CK_SLOT_INFO, flags);
// The 32-byte label and the 32-byte manufacturer field come before model, which puts it at 64.
constexpr std::size_t offTokenModel = offsetof(::CK_TOKEN_INFO, model);
constexpr std::size_t offTokenFlags = offsetof(::CK_TOKEN_INFO, flags);
// This offset depends on everything before it: flags at 96, ten CK_ULONG counters and two 2-byte
// versions. With an 8-byte CK_ULONG that is 96 + 8 + 80 + 4 = 188.
constexpr std::size_t offTokenUtc = offsetof(::CK_TOKEN_INFO, utcTime);
// Four mutex callback pointers come before flags, so a callback lost or added in the declaration
// moves this offset.
constexpr std::size_t offInitFlags = offsetof(::CK_C_INITIALIZE_ARGS, flags);
// The public data pointer is the last of five fields, so its offset also covers the lengths and
// the shared data pointer before it.
constexpr std::size_t offEcdhPublic = offsetof(::CK_ECDH1_DERIVE_PARAMS, pPublicData);
}  // namespace ours

// From here on the constant names are the reference header's macros.
#define CRYPTOKI_GNU 1
namespace ref {
#include <p11-kit/pkcs11.h>
}

// The same n is used in three ways: ## keeps it unexpanded to find the recorded copy, the cast
// lets it expand to the reference macro, and #n makes it the message, so a mismatch names its
// constant. The cast brings the macro's value to unsigned long, the type of the copy.
#define CHECK_VALUE(n) static_assert(ours::n##_v == static_cast<unsigned long>(n), #n);
// This has to come after the reference header, since its macros supply the right-hand side.
SUITE_P11_CONSTANTS(CHECK_VALUE)
#undef CHECK_VALUE

#define CHECK_OFFSET(name, args) \
  static_assert(ours::off_##name == offsetof(ref::ck_function_list, name), #name);
SUITE_P11_FUNCTIONS(CHECK_OFFSET)
#undef CHECK_OFFSET

static_assert(ours::szFunctionList == sizeof(ref::ck_function_list), "function list");
// The reference structures keep their lower-case tags because CRYPTOKI_GNU is defined before the
// include. Only the layout is compared, so the two sides may spell types and fields differently.
static_assert(ours::szInfo == sizeof(ref::ck_info), "CK_INFO");
static_assert(ours::szSlotInfo == sizeof(ref::ck_slot_info), "CK_SLOT_INFO");
static_assert(ours::szTokenInfo == sizeof(ref::ck_token_info), "CK_TOKEN_INFO");
static_assert(ours::szSessionInfo == sizeof(ref::ck_session_info), "CK_SESSION_INFO");
static_assert(ours::szAttribute == sizeof(ref::ck_attribute), "CK_ATTRIBUTE");
static_assert(ours::szMechanism == sizeof(ref::ck_mechanism), "CK_MECHANISM");
static_assert(ours::szMechanismInfo == sizeof(ref::ck_mechanism_info), "CK_MECHANISM_INFO");
static_assert(ours::szInitArgs == sizeof(ref::ck_c_initialize_args), "CK_C_INITIALIZE_ARGS");
static_assert(ours::szEcdhParams == sizeof(ref::ck_ecdh1_derive_params), "CK_ECDH1_DERIVE_PARAMS");
static_assert(ours::offInfoFlags == offsetof(ref::ck_info, flags), "CK_INFO.flags");
// The two headers spell this field differently, libraryDescription against library_description, so
// the offset checks are written out by hand instead of coming from a list of shared names.
static_assert(ours::offInfoDescription == offsetof(ref::ck_info, library_description), "CK_INFO.description");
static_assert(ours::offInfoLibVersion == offsetof(ref::ck_info, library_version), "CK_INFO.libraryVersion");
static_assert(ours::offSlotFlags == offsetof(ref::ck_slot_info, flags), "CK_SLOT_INFO.flags");
static_assert(ours::offTokenModel == offsetof(ref::ck_token_info, model), "CK_TOKEN_INFO.model");
static_assert(ours::offTokenFlags == offsetof(ref::ck_token_info, flags), "CK_TOKEN_INFO.flags");
static_assert(ours::offTokenUtc == offsetof(ref::ck_token_info, utc_time), "CK_TOKEN_INFO.utcTime");
static_assert(ours::offInitFlags == offsetof(ref::ck_c_initialize_args, flags), "CK_C_INITIALIZE_ARGS.flags");
// Equal sizes alone would not show two pointer-sized fields exchanged; the offset ties this field
// to its place.
static_assert(ours::offEcdhPublic == offsetof(ref::ck_ecdh1_derive_params, public_data),
              "CK_ECDH1_DERIVE_PARAMS.pPublicData");

// The checks above are the test; this keeps the unit visible in the test list.
TEST(Pkcs11Header, AgreesWithReferenceHeader)
{
  // The table holds 68 function pointers after a 2-byte version, which alignment pads to the size
  // of one pointer. With 8-byte pointers that is 68 * 8 + 8 = 552.
  EXPECT_EQ(ours::szFunctionList, sizeof(void*) * 68 + sizeof(void*));
}
