// Input of soapcpp2: the wire schema of the two cloud services the module
// calls, document/literal SOAP 1.1. The clients are generated from it into the
// C++ namespace connector; the tests' service doubles are generated from the
// same file as servers. The fault and header serializers are the process's
// own (the core's SOAP environment), so no fault types are declared here.
//
// ns1: the remote-seal service, binding SignServiceSoapBinding, action "".
// ns2: the remote-signing service, binding SignEndpointSoapBinding, actions
// "urn:<operation>".
//gsoap ns1 service name: SignServiceSoapBinding
//gsoap ns1 service namespace: http://seal.cloud.invalid/signService
//gsoap ns1 service location: https://localhost/signService
//gsoap ns1 schema namespace: http://seal.cloud.invalid/signService
//gsoap ns1 schema form: unqualified
//gsoap ns2 service name: SignEndpointSoapBinding
//gsoap ns2 service namespace: http://sign.cloud.invalid/signEndpoint
//gsoap ns2 service location: https://localhost/signEndpoint
//gsoap ns2 schema namespace: http://sign.cloud.invalid/signEndpoint
//gsoap ns2 schema form: unqualified
#import "stlvector.h"

class xsd__base64Binary {
 public:
  unsigned char* __ptr;
  int __size;
};

// ---- remote-seal service ----

class ns1__sessionData {
 public:
  time_t* endTime 0;
  std::string* sessionId 0;
};

enum ns1__keyStatus { ns1__keyStatus__Loaded, ns1__keyStatus__Unloaded };

class ns1__keyInformation {
 public:
  time_t* expirationUseKey 0;
  int numberOpenSession 1;
  std::string* sid 0;
  enum ns1__keyStatus* status 0;
};

class _ns1__CSCreateSignSession {
 public:
  std::string keyId 1;
  std::string* password 0;
  xsd__base64Binary* signedAuthToken 0;
};
class _ns1__CSCreateSignSessionResponse {
 public:
  ns1__sessionData* return_ 0;
};

class _ns1__CSCloseSignSession {
 public:
  std::string sessionId 1;
};
class _ns1__CSCloseSignSessionResponse {
 public:
};

class _ns1__CSCloneSignSession {
 public:
  std::string sessionId 1;
};
class _ns1__CSCloneSignSessionResponse {
 public:
  std::string* return_ 0;
};

class _ns1__CSGetChallenge {
 public:
  std::string keyId 1;
};
class _ns1__CSGetChallengeResponse {
 public:
  std::string* return_ 0;
};

class _ns1__CSGetKeysInformation {
 public:
  xsd__base64Binary signedAuthToken 1;
};
class _ns1__CSGetKeysInformationResponse {
 public:
  std::vector<ns1__keyInformation*> return_ 0;
};

class _ns1__CSSignDigest {
 public:
  std::string sessionId 1;
  std::string* password 0;
  xsd__base64Binary hash 1;
  std::string* description 0;
};
class _ns1__CSSignDigestResponse {
 public:
  xsd__base64Binary* return_ 0;
};

class _ns1__CSUnloadSealKey {
 public:
  xsd__base64Binary signedAuthToken 1;
};
class _ns1__CSUnloadSealKeyResponse {
 public:
};

class _ns1__CSUpdateSealKeyUsagePeriod {
 public:
  xsd__base64Binary signedAuthToken 1;
};
class _ns1__CSUpdateSealKeyUsagePeriodResponse {
 public:
  time_t* return_ 0;
};

//gsoap ns1 service method-style: CSCreateSignSession document
//gsoap ns1 service method-encoding: CSCreateSignSession literal
//gsoap ns1 service method-action: CSCreateSignSession ""
int __ns1__CSCreateSignSession(_ns1__CSCreateSignSession* ns1__CSCreateSignSession,
                               _ns1__CSCreateSignSessionResponse* ns1__CSCreateSignSessionResponse);
//gsoap ns1 service method-style: CSCloseSignSession document
//gsoap ns1 service method-encoding: CSCloseSignSession literal
//gsoap ns1 service method-action: CSCloseSignSession ""
int __ns1__CSCloseSignSession(_ns1__CSCloseSignSession* ns1__CSCloseSignSession,
                              _ns1__CSCloseSignSessionResponse* ns1__CSCloseSignSessionResponse);
//gsoap ns1 service method-style: CSCloneSignSession document
//gsoap ns1 service method-encoding: CSCloneSignSession literal
//gsoap ns1 service method-action: CSCloneSignSession ""
int __ns1__CSCloneSignSession(_ns1__CSCloneSignSession* ns1__CSCloneSignSession,
                              _ns1__CSCloneSignSessionResponse* ns1__CSCloneSignSessionResponse);
//gsoap ns1 service method-style: CSGetChallenge document
//gsoap ns1 service method-encoding: CSGetChallenge literal
//gsoap ns1 service method-action: CSGetChallenge ""
int __ns1__CSGetChallenge(_ns1__CSGetChallenge* ns1__CSGetChallenge,
                          _ns1__CSGetChallengeResponse* ns1__CSGetChallengeResponse);
//gsoap ns1 service method-style: CSGetKeysInformation document
//gsoap ns1 service method-encoding: CSGetKeysInformation literal
//gsoap ns1 service method-action: CSGetKeysInformation ""
int __ns1__CSGetKeysInformation(_ns1__CSGetKeysInformation* ns1__CSGetKeysInformation,
                                _ns1__CSGetKeysInformationResponse* ns1__CSGetKeysInformationResponse);
//gsoap ns1 service method-style: CSSignDigest document
//gsoap ns1 service method-encoding: CSSignDigest literal
//gsoap ns1 service method-action: CSSignDigest ""
int __ns1__CSSignDigest(_ns1__CSSignDigest* ns1__CSSignDigest,
                        _ns1__CSSignDigestResponse* ns1__CSSignDigestResponse);
//gsoap ns1 service method-style: CSUnloadSealKey document
//gsoap ns1 service method-encoding: CSUnloadSealKey literal
//gsoap ns1 service method-action: CSUnloadSealKey ""
int __ns1__CSUnloadSealKey(_ns1__CSUnloadSealKey* ns1__CSUnloadSealKey,
                           _ns1__CSUnloadSealKeyResponse* ns1__CSUnloadSealKeyResponse);
//gsoap ns1 service method-style: CSUpdateSealKeyUsagePeriod document
//gsoap ns1 service method-encoding: CSUpdateSealKeyUsagePeriod literal
//gsoap ns1 service method-action: CSUpdateSealKeyUsagePeriod ""
int __ns1__CSUpdateSealKeyUsagePeriod(_ns1__CSUpdateSealKeyUsagePeriod* ns1__CSUpdateSealKeyUsagePeriod,
                                      _ns1__CSUpdateSealKeyUsagePeriodResponse* ns1__CSUpdateSealKeyUsagePeriodResponse);

// ---- remote-signing service ----
// The response wrappers are always sent; they are optional here so that the
// clients tell a missing one from an empty one.

enum ns2__signSessionStatus {
  ns2__signSessionStatus__AWAITING_ACCEPTANCE,
  ns2__signSessionStatus__TRANSACTION_REJECTED,
  ns2__signSessionStatus__TRANSACTION_TIMED_OUT,
  ns2__signSessionStatus__OPEN,
  ns2__signSessionStatus__CLOSED_BY_USER,
  ns2__signSessionStatus__EXPIRED,
  ns2__signSessionStatus__ERROR,
  ns2__signSessionStatus__WRONG_PIN
};

class ns2__openSignSessionRequest {
 public:
  std::string devId 1;
  std::string* description 0;
  std::string signPin 1;
};
class ns2__openSessionResponse {
 public:
  std::string* signSessionInternalId 1;
  int* timeoutSeconds 1;
};
class ns2__signSessionDto {
 public:
  std::string* internalId 1;
  std::string* sessionHsmId 0;
  enum ns2__signSessionStatus* status 1;
  LONG64* validUntil 1;
  int* sessionTtlAfterSignSeconds 0;
  std::string* errorCode 0;
  std::string* errorDetails 0;
};
class ns2__signDataRequest {
 public:
  xsd__base64Binary data 1;
};
class ns2__signDataResponse {
 public:
  xsd__base64Binary* signData 1;
  _XML sessionValidUntil 0;
};

class _ns2__openSignSession {
 public:
  ns2__openSignSessionRequest* request 1;
};
class _ns2__openSignSessionResponse {
 public:
  ns2__openSessionResponse* signSessionResponse 0;
};
class _ns2__getSignSession {
 public:
  std::string sessionId 1;
};
class _ns2__getSignSessionResponse {
 public:
  ns2__signSessionDto* signSessionDto 0;
};
class _ns2__closeSignSession {
 public:
  std::string sessionHsmId 1;
};
class _ns2__closeSignSessionResponse {
 public:
};
class _ns2__signNoVerify {
 public:
  std::string sessionHsmId 1;
  ns2__signDataRequest* request 1;
};
class _ns2__signNoVerifyResponse {
 public:
  ns2__signDataResponse* signDataResponse 0;
};
class _ns2__sign {
 public:
  std::string sessionHsmId 1;
  ns2__signDataRequest* request 1;
};
class _ns2__signResponse {
 public:
  ns2__signDataResponse* signDataResponse 0;
};

//gsoap ns2 service method-style: openSignSession document
//gsoap ns2 service method-encoding: openSignSession literal
//gsoap ns2 service method-action: openSignSession "urn:openSignSession"
int __ns2__openSignSession(_ns2__openSignSession* ns2__openSignSession,
                           _ns2__openSignSessionResponse* ns2__openSignSessionResponse);
//gsoap ns2 service method-style: getSignSession document
//gsoap ns2 service method-encoding: getSignSession literal
//gsoap ns2 service method-action: getSignSession "urn:getSignSession"
int __ns2__getSignSession(_ns2__getSignSession* ns2__getSignSession,
                          _ns2__getSignSessionResponse* ns2__getSignSessionResponse);
//gsoap ns2 service method-style: closeSignSession document
//gsoap ns2 service method-encoding: closeSignSession literal
//gsoap ns2 service method-action: closeSignSession "urn:closeSignSession"
int __ns2__closeSignSession(_ns2__closeSignSession* ns2__closeSignSession,
                            _ns2__closeSignSessionResponse* ns2__closeSignSessionResponse);
//gsoap ns2 service method-style: signNoVerify document
//gsoap ns2 service method-encoding: signNoVerify literal
//gsoap ns2 service method-action: signNoVerify "urn:signNoVerify"
int __ns2__signNoVerify(_ns2__signNoVerify* ns2__signNoVerify,
                        _ns2__signNoVerifyResponse* ns2__signNoVerifyResponse);
//gsoap ns2 service method-style: sign document
//gsoap ns2 service method-encoding: sign literal
//gsoap ns2 service method-action: sign "urn:sign"
int __ns2__sign(_ns2__sign* ns2__sign, _ns2__signResponse* ns2__signResponse);
