// Input of soapcpp2: the wire schema of the certification authority's
// certificate service, document/literal SOAP 1.1, generated into the C++
// namespace CertificateService (client) and into the tests' double (server).
// The fault and header serializers are the process's own SOAP environment.
//gsoap ns1 service name: CertificateEndpointSoapBinding
//gsoap ns1 service namespace: http://ca.dalvon.invalid/web-service/
//gsoap ns1 service location: https://localhost/ws/certificate
//gsoap ns1 schema namespace: http://ca.dalvon.invalid/web-service/
//gsoap ns1 schema form: unqualified
#import "stlvector.h"

class xsd__base64Binary {
 public:
  unsigned char* __ptr;
  int __size;
};

// The service's error vocabulary and its refusal, as the schema declares them
// (also in a fault's detail). The numbers follow the order below.
enum ns1__rezedeErrorCode {
  ns1__rezedeErrorCode__INVALID_USCOREPHONE_USCORENUMBER,
  ns1__rezedeErrorCode__MOB_USCOREINSTALL_USCORECODE_USCOREMISSING,
  ns1__rezedeErrorCode__INVALID_USCORECERTIFICATE,
  ns1__rezedeErrorCode__CERTIFICATE_USCORENOT_USCOREFOUND,
  ns1__rezedeErrorCode__OPERATION_USCOREERROR,
  ns1__rezedeErrorCode__INVALID_USCORECODE,
  ns1__rezedeErrorCode__EXPIRED_USCORECODE,
  ns1__rezedeErrorCode__USED_USCORECODE,
  ns1__rezedeErrorCode__BLOCKED_USCORECODE,
  ns1__rezedeErrorCode__CARD_USCORENOT_USCOREFOUND,
  ns1__rezedeErrorCode__PARTNER_USCORENOT_USCOREFOUND,
  ns1__rezedeErrorCode__AGREEMENT_USCORENOT_USCOREFOUND,
  ns1__rezedeErrorCode__VERIFICATION_USCOREERROR,
  ns1__rezedeErrorCode__USER_USCORENOT_USCOREFOUND,
  ns1__rezedeErrorCode__SESSION_USCORENOT_USCOREFOUND,
  ns1__rezedeErrorCode__INVALID_USCOREMOB_USCOREINSTALL,
  ns1__rezedeErrorCode__OLD_USCORECARRIER_USCORENOT_USCOREMATCHING_USCORENEW_USCORECARRIER,
  ns1__rezedeErrorCode__REZEDE_USCOREREQUEST_USCORELIMIT_USCOREEXCEEDED,
  ns1__rezedeErrorCode__NEW_USCORECERTIFICATE_USCOREALREADY_USCOREAWAITS,
  ns1__rezedeErrorCode__CARD_USCOREALREADY_USCOREREZEDEIFIED,
  ns1__rezedeErrorCode__CERTIFICATE_USCOREBEFORE_USCOREREZEDE_USCOREPERIOD,
  ns1__rezedeErrorCode__INVALID_USCORENUMBER_USCOREOF_USCORESIGNATURES,
  ns1__rezedeErrorCode__INVALID_USCORESIGNATURE,
  ns1__rezedeErrorCode__INVALID_USCORECERTIFICATE_USCOREDN,
  ns1__rezedeErrorCode__VERIFICATION_USCOREPENDING,
  ns1__rezedeErrorCode__CARD_USCOREMODEL_USCORENOT_USCORECOMPATIBLE,
  ns1__rezedeErrorCode__REZEDEIFICATION_USCORECONTRACT_USCOREALREADY_USCOREPROCESSED,
  ns1__rezedeErrorCode__FOREIGN_USCORECA_USCORENOT_USCOREELIGIBLE
};
enum ns1__errorCode {
  ns1__errorCode__ACCESS_USCOREDENIED,
  ns1__errorCode__VIOLATION_USCOREEXCEPTION,
  ns1__errorCode__IO_USCOREEXCEPTION,
  ns1__errorCode__TIMEOUT_USCOREEXCEPTION,
  ns1__errorCode__BAD_USCOREREQUEST,
  ns1__errorCode__ITEM_USCOREALREADY_USCOREEXISTS,
  ns1__errorCode__ITEM_USCORENOT_USCOREFOUND,
  ns1__errorCode__ITEM_USCOREIN_USCOREUSE,
  ns1__errorCode__ACCEPTANCE_USCOREREQUIRED,
  ns1__errorCode__INVALID_USCOREFORMAT_USCOREEXCEPTION,
  ns1__errorCode__CONCURRENT_USCOREMODIFICATION_USCOREEXCEPTION,
  ns1__errorCode__INTERNAL_USCORECOMMUNICATION_USCOREEXCEPTION,
  ns1__errorCode__PAYLOAD_USCORETOO_USCORELARGE,
  ns1__errorCode__MESSAGING_USCORETOTAL_USCOREATTEMPTS_USCOREEXCEEDED,
  ns1__errorCode__MESSAGING_USCOREDAILY_USCOREATTEMPTS_USCOREEXCEEDED,
  ns1__errorCode__OPTIMISTIC_USCORELOCKING_USCOREEXCEPTION,
  ns1__errorCode__VERSION_USCOREMISMATCH,
  ns1__errorCode__DATA_USCOREANONYMIZATION_USCOREEXCEPTION
};

class ns1__violation {
 public:
  std::string* field 0;
  std::string* message 0;
};

class ns1__error {
 public:
  std::string* code 0;
  std::string* message 0;
};

class ns1__problem {
 public:
  std::string* detail 0;
  std::vector<std::string> stackTrace 0;
  std::vector<ns1__violation*> violations 0;
  std::vector<ns1__error*> errors 0;
};

class _ns1__WSRezedeException {
 public:
  enum ns1__rezedeErrorCode* ignored1 0;
  enum ns1__errorCode* ignored 0;
  ns1__problem* problem 0;
  std::string* message 0;
};

// An element without content.
class ns1__instant {
 public:
};

class ns1__rezedeCertificateDto {
 public:
  std::string sn 1;
  ns1__instant notBefore 1;
  ns1__instant notAfter 1;
  std::string certificateDud 1;
};

class ns1__getNewCertificateByPublicKeyRequest {
 public:
  std::string cardSn 1;
  xsd__base64Binary publicKey 1;
};

class _ns1__getNewCertificate {
 public:
  std::string oldCertificateDud 1;
};
class _ns1__getNewCertificateResponse {
 public:
  ns1__rezedeCertificateDto* rezedeCertificateDto 0;
};

class _ns1__getNewCertificateByPublicKey {
 public:
  ns1__getNewCertificateByPublicKeyRequest* request 1;
};
class _ns1__getNewCertificateByPublicKeyResponse {
 public:
  ns1__rezedeCertificateDto* rezedeCertificateDto 0;
};

//gsoap ns1 service method-style: getNewCertificate document
//gsoap ns1 service method-encoding: getNewCertificate literal
//gsoap ns1 service method-action: getNewCertificate "urn:getNewCertificate"
int __ns1__getNewCertificate(_ns1__getNewCertificate* ns1__getNewCertificate, _ns1__getNewCertificateResponse* ns1__getNewCertificateResponse);
//gsoap ns1 service method-style: getNewCertificateByPublicKey document
//gsoap ns1 service method-encoding: getNewCertificateByPublicKey literal
//gsoap ns1 service method-action: getNewCertificateByPublicKey "urn:getNewCertificateByPublicKey"
int __ns1__getNewCertificateByPublicKey(_ns1__getNewCertificateByPublicKey* ns1__getNewCertificateByPublicKey, _ns1__getNewCertificateByPublicKeyResponse* ns1__getNewCertificateByPublicKeyResponse);
