// The remote-seal service's refusal, as it travels in a SOAP fault's detail.
// Input of soapcpp2: the process's one set of SOAP fault and header
// serializers is generated from this file (soap_env.h imports it), so that the
// runtime decodes the service exception wherever a fault is read.
//gsoap ns1 schema namespace: http://seal.invalid/signService
//gsoap ns1 schema form: unqualified
#import "stlvector.h"

// The service's error codes, numbered 0-18 in this order.
enum ns1__wsSignErrorCode {
  ns1__wsSignErrorCode__SignError,
  ns1__wsSignErrorCode__KeyError,
  ns1__wsSignErrorCode__NoSignContext,
  ns1__wsSignErrorCode__NoKeyToSign,
  ns1__wsSignErrorCode__KeyContextExpired,
  ns1__wsSignErrorCode__WrongPswd,
  ns1__wsSignErrorCode__InternalError,
  ns1__wsSignErrorCode__KeyIdNotFound,
  ns1__wsSignErrorCode__AuthTokenIsEmpty,
  ns1__wsSignErrorCode__WrongSignedAuthTokenFormat,
  ns1__wsSignErrorCode__InvalidTokenSignature,
  ns1__wsSignErrorCode__NoRightToKey,
  ns1__wsSignErrorCode__InvalidAuthToken,
  ns1__wsSignErrorCode__WrongKeyType,
  ns1__wsSignErrorCode__OutOfBandwidth,
  ns1__wsSignErrorCode__WrongKeyUsageTime,
  ns1__wsSignErrorCode__KeyNotLoaded,
  ns1__wsSignErrorCode__KeyCrtExpired,
  ns1__wsSignErrorCode__IncorrectKeyCrtStatus
};

// Element ns1:WSSignException: the first code counts; message lists the
// violations.
class _ns1__WSSignException {
 public:
  std::vector<enum ns1__wsSignErrorCode> code 0:2;
  std::string* message 0:1;
};

// A fault's detail: the service exception when it decodes, any other element
// kept as raw XML.
struct SOAP_ENV__Detail {
  _ns1__WSSignException* ns1__WSSignException 0;
  int __type;
  void* fault;
  _XML __any;
};
