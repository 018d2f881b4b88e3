// What the remote-seal SOAP client needs without the SOAP runtime:
// the connector's result values, the table from the service's error code
// numbers to them, and the normalisation of the service address (TLS is done
// by the suite's transport, so an https address becomes http with TLS on and
// an explicit port).
#ifndef SRC_VARDOCONNECTOR_H
#define SRC_VARDOCONNECTOR_H

#include <cstdint>
#include <map>
#include <string>

extern const char* const HTTP_PREFIX;   // "http://"
extern const char* const HTTPS_PREFIX;  // "https://"

// Result of a seal request: 0 success, 1-19 the service's errors, 20 a
// transport failure.
enum VardoServerError : std::uint8_t {
  VSE_OK = 0,
  VSE_SIGN_ERROR = 1,  // also an answer without a signature
  VSE_KEY_ERROR = 2,
  VSE_NO_SIGN_CONTEXT = 3,
  VSE_NO_KEY_TO_SIGN = 4,
  VSE_KEY_CONTEXT_EXPIRED = 5,
  VSE_WRONG_PSWD = 6,
  VSE_INTERNAL_ERROR = 7,  // also a fault detail that cannot be decoded
  VSE_KEY_ID_NOT_FOUND = 8,
  VSE_AUTH_TOKEN_IS_EMPTY = 9,
  VSE_WRONG_SIGNED_AUTH_TOKEN_FORMAT = 10,
  VSE_INVALID_TOKEN_SIGNATURE = 11,
  VSE_NO_RIGHT_TO_KEY = 12,
  VSE_INVALID_AUTH_TOKEN = 13,
  VSE_WRONG_KEY_TYPE = 14,
  VSE_OUT_OF_BANDWIDTH = 15,
  VSE_WRONG_KEY_USAGE_TIME = 16,
  VSE_KEY_NOT_LOADED = 17,
  VSE_KEY_CRT_EXPIRED = 18,
  VSE_INCORRECT_KEY_CRT_STATUS = 19,
  VSE_TRANSPORT = 20
};

// The service's error code numbers (0-18) of a typed fault and their results:
// 0-8 number plus one, 9-12 all 9, 13-18 number plus one.
extern const std::map<int, VardoServerError> vardoErrorCodesMap;
// A typed fault's code: its entry of the table, 7 for a number not in it.
VardoServerError vardoErrorFromCode(int code);

// Normalises the service address. An address of at least 8 characters that
// begins with "https://" loses the s of its scheme and turns `tls` on; when
// its host part names no port, ":443" is inserted before the slash that ends
// the host. Such an address without a path raises std::runtime_error
// "invalid address". Any other address stays as it is and `tls` is off.
std::string vardoNormalizeUrl(const std::string& url, bool& tls);

#endif
