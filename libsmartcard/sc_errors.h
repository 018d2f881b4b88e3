// Result codes of the smart-card library.
//
// Every card operation returns one signed 64-bit code: 0 is success, a positive
// value is success carrying a count, a negative value is a failure or warning.
// Library errors carry the prefix 0xE..., warnings 0xA..., and a card status word
// SW1 SW2 the library did not expect travels as 0xE000000000010000 + SW (with bit
// 27 also set when it came from the master card).
#ifndef LIBSMARTCARD_SC_ERRORS_H
#define LIBSMARTCARD_SC_ERRORS_H

#include <cstdint>

static_assert(sizeof(long) == 8, "smart-card result codes are 64-bit longs");

namespace sc_detail {
constexpr long code(unsigned long long v) { return static_cast<long>(v); }
}

constexpr long SC_OK = 0;

constexpr long SC_E_NO_READER_SUBSYSTEM = sc_detail::code(0xE000000000000065ULL);
constexpr long SC_E_READER_SUBSYSTEM_NOT_RUNNING = sc_detail::code(0xE000000000000066ULL);
constexpr long SC_E_READER_SUBSYSTEM_RESTARTED = sc_detail::code(0xE000000000000067ULL);
constexpr long SC_E_READER_NOT_FOUND = sc_detail::code(0xE000000000000068ULL);
constexpr long SC_E_READER_NOT_AVAILABLE = sc_detail::code(0xE000000000000069ULL);
constexpr long SC_E_NO_SMARTCARD = sc_detail::code(0xE0000000000000C9ULL);
constexpr long SC_E_CARD_UNSUPPORTED = sc_detail::code(0xE0000000000000CAULL);
constexpr long SC_E_CARD_REMOVED = sc_detail::code(0xE0000000000000CBULL);
constexpr long SC_E_CARD_WAS_RESET = sc_detail::code(0xE0000000000000CCULL);
constexpr long SC_E_CARD_IS_USED = sc_detail::code(0xE0000000000000CDULL);
constexpr long SC_E_CARD_NEEDED_REINIT = sc_detail::code(0xE0000000000000CEULL);
constexpr long SC_E_CARD_PROTO_MISMATCH = sc_detail::code(0xE0000000000000CFULL);
constexpr long SC_E_TRANSMISSION_FAILED = sc_detail::code(0xE00000000000012DULL);
constexpr long SC_E_COMM_FAILED = sc_detail::code(0xE00000000000012EULL);
constexpr long SC_E_TIMEOUT = sc_detail::code(0xE00000000000012FULL);
constexpr long SC_E_SYSTEM_ERROR = sc_detail::code(0xE000000000000130ULL);
constexpr long SC_E_UNIMPLEMENTED_FEATURE = sc_detail::code(0xE000000000000001ULL);
constexpr long SC_E_INSUFFICIENT_BUFFER = sc_detail::code(0xE000000000000002ULL);
constexpr long SC_E_TOO_MUCH_DATA = sc_detail::code(0xE000000000000003ULL);
constexpr long SC_E_BAD_USAGE = sc_detail::code(0xE000000000000004ULL);
constexpr long SC_E_ASN_UNIMPLEMENTED = sc_detail::code(0xE000000000000005ULL);
constexpr long SC_E_CARD_NOT_CONNECTED = sc_detail::code(0xE000000000000006ULL);
constexpr long SC_E_NOT_DIR = sc_detail::code(0xE000000000000009ULL);
constexpr long SC_E_NOT_FILE = sc_detail::code(0xE00000000000000AULL);
// Status 6A89 from the drivers: the object to be created exists. Deliberately
// without a row in the error map, so it names and describes as an unnamed code.
constexpr long SC_E_ALREADY_EXISTS = sc_detail::code(0xE00000000000000BULL);
constexpr long SC_E_ALREADY_INITIALIZED = sc_detail::code(0xE00000000000000CULL);
constexpr long SC_E_AID_TOO_LONG = sc_detail::code(0xE00000000000000DULL);
constexpr long SC_E_FILE_STATUS_UNKNOWN = sc_detail::code(0xE00000000000000EULL);
constexpr long SC_E_INVALID_FILE_TYPE = sc_detail::code(0xE00000000000000FULL);
constexpr long SC_E_UNKNOWN_AC_TEMPLATE = sc_detail::code(0xE000000000000010ULL);
constexpr long SC_E_UNSUPPORTED_KEY_LENGTH = sc_detail::code(0xE000000000000011ULL);
constexpr long SC_E_LIFE_STATUS_CHANGE = sc_detail::code(0xE000000000000012ULL);
constexpr long SC_E_FILE_TOO_SMALL = sc_detail::code(0xE000000000000013ULL);
constexpr long SC_E_FILE_DEACTIVATED = sc_detail::code(0xE000000000000014ULL);
constexpr long SC_E_NO_MEMORY = sc_detail::code(0xE000000000004E8FULL);
constexpr long SC_E_BAD_PARAMS = sc_detail::code(0xE000000000004E90ULL);
constexpr long SC_E_UNSUPPORTED_FEATURE = sc_detail::code(0xE000000000000015ULL);
constexpr long SC_E_PIN_TOO_SHORT = sc_detail::code(0xE000000000000016ULL);
constexpr long SC_E_PUK_TOO_SHORT = sc_detail::code(0xE000000000000017ULL);
constexpr long SC_E_PIN_ALREADY_INITIALIZED = sc_detail::code(0xE000000000000018ULL);
constexpr long SC_E_PIN_NOT_INITIALIZED = sc_detail::code(0xE000000000000019ULL);
constexpr long SC_E_INVALID_KEY_LENGTH = sc_detail::code(0xE00000000000001AULL);
constexpr long SC_E_KEY_ALREADY_INITIALIZED = sc_detail::code(0xE00000000000001BULL);
constexpr long SC_E_KEY_CONTAINS_NO_DATA = sc_detail::code(0xE00000000000001CULL);
constexpr long SC_E_UNSUPPORTED_EXPONENT = sc_detail::code(0xE00000000000001DULL);
constexpr long SC_E_INVALID_EXPONENT = sc_detail::code(0xE00000000000001EULL);
constexpr long SC_E_UNSUPPORTED_RSA_ALGO = sc_detail::code(0xE00000000000001FULL);
constexpr long SC_E_UNSUPPORTED_HASH_ALGO = sc_detail::code(0xE000000000000020ULL);
constexpr long SC_E_CRYPT_ERROR = sc_detail::code(0xE000000000000021ULL);
constexpr long SC_E_CARDS_MISMATCH = sc_detail::code(0xE000000000000022ULL);
constexpr long SC_E_CARD_INCORRECTLY_INITIALIZED = sc_detail::code(0xE000000000000023ULL);
constexpr long SC_E_INVALID_KEY = sc_detail::code(0xE000000000000024ULL);
constexpr long SC_E_INVALID_FILE_OFFSET = sc_detail::code(0xE000000000000025ULL);
constexpr long SC_E_INVALID_DATA_FORMAT = sc_detail::code(0xE000000000000026ULL);
constexpr long SC_E_NO_SPACE_ON_CARD = sc_detail::code(0xE000000000000028ULL);
constexpr long SC_E_WRITE_PROTECTED = sc_detail::code(0xE000000000000029ULL);
constexpr long SC_E_MISMATCHED_HEADER = sc_detail::code(0xE00000000000002AULL);
constexpr long SC_E_PIN_NOT_BLOCKED = sc_detail::code(0xE00000000000002BULL);
constexpr long SC_E_INSUFFICIENT_DATA = sc_detail::code(0xE00000000000002CULL);
constexpr long SC_E_INCONSISTENT_DATA = sc_detail::code(0xE00000000000002DULL);
constexpr long SC_E_SECURE_MESSAGING_CORRUPTED = sc_detail::code(0xE00000000000002EULL);
constexpr long SC_E_INVALID_DATA_VALUE = sc_detail::code(0xE00000000000002FULL);
constexpr long SC_E_DIR_NOT_EMPTY = sc_detail::code(0xE000000000000030ULL);
constexpr long SC_E_CSE_NOT_SET = sc_detail::code(0xE000000000000031ULL);
constexpr long SC_E_SECURE_MESSAGING_TOO_LONG = sc_detail::code(0xE000000000000032ULL);
constexpr long SC_E_CARD_DATA_CHECK_FAILED = sc_detail::code(0xE000000000000033ULL);
constexpr long SC_E_SECURE_CHANNEL_CLOSED = sc_detail::code(0xE000000000000034ULL);
constexpr long SC_E_SHARED_MEM_CORRUPTED = sc_detail::code(0xE0000000000001F4ULL);
constexpr long SC_E_SHARED_MEM_UNKNOWN_VERSION = sc_detail::code(0xE0000000000001F5ULL);
constexpr long SC_E_SHARED_MEM_ACCESS = sc_detail::code(0xE0000000000001F6ULL);
constexpr long SC_F_INTERNAL_ERROR = sc_detail::code(0xE0000000000003E8ULL);
constexpr long SC_E_FILE_NOT_FOUND = sc_detail::code(0xE000000000016A82ULL);
constexpr long SC_E_ACCESS_DENIED = sc_detail::code(0xE000000000016982ULL);
constexpr long SC_E_VERIFY_FAILED = sc_detail::code(0xE000000000016300ULL);
constexpr long SC_E_PIN_BLOCKED = sc_detail::code(0xE000000000016983ULL);
constexpr long SC_E_NO_REFERENCED_DATA = sc_detail::code(0xE000000000016A88ULL);
constexpr long SC_E_INVALID_DATA_LENGTH = sc_detail::code(0xE000000000016700ULL);
constexpr long SC_E_AUTH_FAILED = sc_detail::code(0xE000000000016200ULL);
constexpr long SC_W_INVALID_FILEHDR_FORMAT = sc_detail::code(0xA000000000000001ULL);
constexpr long SC_W_UNKNOWN_DATA_OBJECT = sc_detail::code(0xA000000000000002ULL);
constexpr long SC_W_FEATURE_NOT_REQUIRED = sc_detail::code(0xA000000000000003ULL);

// Card status words: bit 61 marks a library code, bit 16 a status word.
constexpr long SC_CARD_STATUS_BASE = sc_detail::code(0xE000000000010000ULL);
constexpr long SC_MASTER_CARD_FLAG = 0x08000000L;

// The code an unexpected status word SW1 SW2 becomes.
constexpr long SC_CardStatus(unsigned int sw) { return SC_CARD_STATUS_BASE + static_cast<long>(sw & 0xFFFFu); }
// The same for a status word of the master card.
constexpr long SC_MasterCardStatus(unsigned int sw) { return SC_CardStatus(sw) | SC_MASTER_CARD_FLAG; }
// True for a card's refusal (as opposed to a transport or library failure).
constexpr bool SC_IsCardStatus(long code)
{
  return (static_cast<unsigned long>(code) & 0x2000000000010000UL) == 0x2000000000010000UL;
}

// One row of the error map.
struct SCErrorEntry {
  long code;
  const char* name;
  const char* description;
};

// The error map, in its fixed order; lookups take the first exact match.
extern const SCErrorEntry kSCErrorMap[];
extern const unsigned int kSCErrorMapSize;

// Symbolic name of a code, for log lines. Returns a constant text of the library,
// or `buffer` after copying a formatted text into it when the text and its
// terminator fit in `size` bytes; a null or too small buffer yields a constant
// fallback text, never a truncated one.
const char* SC_GetSymbolicErrorCode(long code, char* buffer, unsigned int size);

// Polish description of a code, for users; same buffer rules.
const char* SC_GetErrorDescription(long code, char* buffer, unsigned int size);

#endif
