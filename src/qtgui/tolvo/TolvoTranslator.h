#pragma once
// The user texts of the remote-signing client: the configuration program's
// result codes, the remote-signing service's error names and TLS alerts.
// Every function returns UTF-8 after the text (or each of its fragments) has gone
// through the program's translator in the context "QObject", so the installed
// catalogue gives the user's language and, without one, the text stays Polish.
#include <string>

#include "src/src/tls/tlstypes.h"

// The result codes of the remote-signing configuration; 6, 18, 20, 23 and 25
// are prefixes that callers complete with a detail, 8 is the title of the
// configuration program's message boxes.
enum CommunicationCode : int {
  CC_KEY_ID_REQUIRED = 0,
  CC_NO_NEWER_CERTIFICATE = 1,
  CC_CERTIFICATE_NOT_SAVED = 2,
  CC_CERTIFICATE_INSTALLED = 3,
  CC_PLEASE_WAIT = 4,
  CC_CANCEL = 5,
  CC_ERROR_PREFIX = 6,
  CC_SAVING_CERTIFICATE = 7,
  CC_CONFIGURATION_TITLE = 8,
  CC_DOWNLOADING_CERTIFICATE = 9,
  CC_FRIENDLY_NAME_REQUIRED = 10,
  CC_KEY_ALREADY_ACTIVATED = 11,
  CC_ACTIVATION_SUCCEEDED = 12,
  CC_CONFIGURATION_FAILED = 13,
  CC_CONNECTION_INIT_FAILED = 14,
  CC_TRANSACTION_REJECTED = 15,
  CC_RESPONSE_TIMEOUT = 16,
  // The keys service was not set up; it has no text.
  CC_KEYS_SERVICE_NOT_SET = 17,
  CC_TLS_CERTIFICATE_PREFIX = 18,
  CC_CERTIFICATE_READ_ERROR = 19,
  CC_TLS_HANDSHAKE_PREFIX = 20,
  CC_NETWORK_ERROR = 21,
  CC_SERVER_CLOSED = 22,
  CC_FUNCTION_ERROR_PREFIX = 23,
  CC_ANOTHER_INSTANCE = 24,
  CC_CERTIFICATE_PREFIX = 25,
  CC_CSP_COMMUNICATION_ERROR = 26,
};

// The text of `code`; empty for 17 and for any value outside 0..26.
std::string getStringFromCommunicationCode(CommunicationCode code);

// The text of the service's error name (compared exactly, case and all);
// a name without a text of its own gives the help-line sentence, with the
// number and address of the setting GuiHelpLine.
std::string getStringFromErrorCode(const std::string& errorName);

// "Poziom: <level>, Opis: <description>".
std::string GetAlertText(TLSAPI::TLSAlertLevel level, TLSAPI::TLSAlertDescription description);
