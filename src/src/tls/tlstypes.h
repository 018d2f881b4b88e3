#pragma once
// Protocol codes shared by the TLS messages, records and the engine.
#include <cstdint>

namespace TLSAPI {

// Result of the readers, writers and protection steps. Running out of input (1)
// is an ordinary outcome: the caller waits for more bytes and retries.
using IOStatus = int;

enum : IOStatus {
    IO_OK = 0,
    IO_MORE_INPUT = 1,
    IO_OUT_OF_BOUNDS = 2,
    IO_ALERT_RECORDED = 3,
    IO_DECODE_ERROR = 4,
    IO_UNEXPECTED_MESSAGE = 5,
    IO_NO_SESSION = 6,
    IO_INTERNAL_ERROR = 7,
    IO_DECRYPTION_FAILED = 8,
    IO_VERIFY_FAILED = 9,
    IO_BAD_RECORD_MAC = 10,
    IO_RECORD_OVERFLOW = 11,
};

enum TLSContentType : uint8_t {
    CT_CHANGE_CIPHER_SPEC = 20,
    CT_ALERT = 21,
    CT_HANDSHAKE = 22,
    CT_APPLICATION_DATA = 23,
};

enum TLSHandshakeType : uint8_t {
    HT_HELLO_REQUEST = 0,
    HT_CLIENT_HELLO = 1,
    HT_SERVER_HELLO = 2,
    HT_NEW_SESSION_TICKET = 4,
    HT_ENCRYPTED_EXTENSIONS = 8,
    HT_CERTIFICATE = 11,
    HT_SERVER_KEY_EXCHANGE = 12,
    HT_CERTIFICATE_REQUEST = 13,
    HT_SERVER_HELLO_DONE = 14,
    HT_CERTIFICATE_VERIFY = 15,
    HT_CLIENT_KEY_EXCHANGE = 16,
    HT_FINISHED = 20,
    HT_KEY_UPDATE = 24,
};

// The IANA extension number; every 16-bit value may occur on the wire.
enum TLSExtensionType : uint16_t {
    EXT_SERVER_NAME = 0,
    EXT_MAX_FRAGMENT_LENGTH = 1,
    EXT_STATUS_REQUEST = 5,
    EXT_SUPPORTED_GROUPS = 10,
    EXT_EC_POINT_FORMATS = 11,
    EXT_SIGNATURE_ALGORITHMS = 13,
    EXT_USE_SRTP = 14,
    EXT_HEARTBEAT = 15,
    EXT_ALPN = 16,
    EXT_CLIENT_CERTIFICATE_TYPE = 19,
    EXT_SERVER_CERTIFICATE_TYPE = 20,
    EXT_EXTENDED_MASTER_SECRET = 23,
    EXT_SESSION_TICKET = 35,
    EXT_PRE_SHARED_KEY = 41,
    EXT_EARLY_DATA = 42,
    EXT_SUPPORTED_VERSIONS = 43,
    EXT_COOKIE = 44,
    EXT_PSK_KEY_EXCHANGE_MODES = 45,
    EXT_CERTIFICATE_AUTHORITIES = 47,
    EXT_SIGNATURE_ALGORITHMS_CERT = 50,
    EXT_KEY_SHARE = 51,
    EXT_RENEGOTIATION_INFO = 65281,
};

// Key exchange of a cipher suite; 255 while none is negotiated.
enum TLSKeyExchangeAlgorithm : uint8_t {
    KEX_RSA = 0,
    KEX_DHE = 1,
    KEX_ECDHE = 2,
    KEX_NONE = 255,
};

using TLSAlertLevel = int;
using TLSAlertDescription = int;

enum : TLSAlertLevel {
    ALERT_LEVEL_WARNING = 1,
    ALERT_LEVEL_FATAL = 2,
};

enum : TLSAlertDescription {
    ALERT_CLOSE_NOTIFY = 0,
    ALERT_UNEXPECTED_MESSAGE = 10,
    ALERT_BAD_RECORD_MAC = 20,
    ALERT_DECRYPTION_FAILED = 21,
    ALERT_RECORD_OVERFLOW = 22,
    ALERT_DECOMPRESSION_FAILURE = 30,
    ALERT_HANDSHAKE_FAILURE = 40,
    ALERT_BAD_CERTIFICATE = 42,
    ALERT_UNSUPPORTED_CERTIFICATE = 43,
    ALERT_CERTIFICATE_REVOKED = 44,
    ALERT_CERTIFICATE_EXPIRED = 45,
    ALERT_CERTIFICATE_UNKNOWN = 46,
    ALERT_ILLEGAL_PARAMETER = 47,
    ALERT_UNKNOWN_CA = 48,
    ALERT_ACCESS_DENIED = 49,
    ALERT_DECODE_ERROR = 50,
    ALERT_DECRYPT_ERROR = 51,
    ALERT_EXPORT_RESTRICTION = 60,
    ALERT_PROTOCOL_VERSION = 70,
    ALERT_INSUFFICIENT_SECURITY = 71,
    ALERT_INTERNAL_ERROR = 80,
    ALERT_USER_CANCELED = 90,
    ALERT_NO_RENEGOTIATION = 100,
};

}  // namespace TLSAPI
