// Input of soapcpp2 for the remote-seal service's client (C++ namespace
// SealService) and for the test double's server: the one operation the
// connector calls, document/literal SOAP 1.1.
//gsoap ns1 service name: SignServiceSoapBinding
//gsoap ns1 service namespace: http://seal.invalid/signService
//gsoap ns1 service location: http://localhost/signService
//gsoap ns1 schema namespace: http://seal.invalid/signService
//gsoap ns1 schema form: unqualified
#import "vardo_fault.h"

class xsd__base64Binary {
 public:
  unsigned char* __ptr;
  int __size;
};

// Element ns1:CSSignDigest; the connector sends only sessionId and hash.
class _ns1__CSSignDigest {
 public:
  std::string sessionId 1;
  std::string* password 0;
  xsd__base64Binary hash 1;
  std::string* description 0;
  _XML __any;
};

// Element ns1:CSSignDigestResponse: the signature, when there is one.
class _ns1__CSSignDigestResponse {
 public:
  xsd__base64Binary* return_ 0;
};

//gsoap ns1 service method-style: CSSignDigest document
//gsoap ns1 service method-encoding: CSSignDigest literal
//gsoap ns1 service method-action: CSSignDigest ""
int __ns1__CSSignDigest(_ns1__CSSignDigest* ns1__CSSignDigest,
                        _ns1__CSSignDigestResponse* ns1__CSSignDigestResponse);
