// Input of soapcpp2: the wire schema of the remote-signing account's keys
// service, document/literal SOAP 1.1. The client is generated from it into the
// C++ namespace KeysService, the tests' service double as a server from the
// same file. The fault and header serializers are the process's own (the
// core's SOAP environment), so a fault's detail reaches the client as XML.
// The prefix of the service namespace is "tolvo", not "ns1": the environment
// decodes a "ns1" WSSignException of another service, and under a "ns1"
// binding it takes this service's detail for that one and drops its text.
//gsoap tolvo service name: KeyEndpointSoapBinding
//gsoap tolvo service namespace: http://tolvo.dalvon.invalid/web-service/
//gsoap tolvo service location: https://localhost/web-service/keys
//gsoap tolvo schema namespace: http://tolvo.dalvon.invalid/web-service/
//gsoap tolvo schema form: unqualified
#import "stlvector.h"

// The services' error vocabulary and the general error class, as the schema
// declares them (also in a fault's detail). The numbers follow the order below.
enum tolvo__tolvoErrorCode {
  tolvo__tolvoErrorCode__ACCOUNT_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__MESSAGE_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__MESSAGE_USCORENOT_USCORERECEIVED,
  tolvo__tolvoErrorCode__DEVICE_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__ACTIVATE_USCOREERROR,
  tolvo__tolvoErrorCode__TRANSACTION_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__NOTIFICATION_USCOREERROR,
  tolvo__tolvoErrorCode__WRONG_USCORESUBSCRIBER_USCOREDATA,
  tolvo__tolvoErrorCode__WRONG_USCOREDEVICE_USCORESTATUS,
  tolvo__tolvoErrorCode__CERTIFICATE_USCOREVALIDITY_USCOREPERIOD_USCOREPASSED,
  tolvo__tolvoErrorCode__CERTIFICATE_USCOREEXCEPTION,
  tolvo__tolvoErrorCode__CERTIFICATE_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__VALID_USCORECERTIFICATE_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__DEVICE_USCOREID_USCOREALREADY_USCOREGENERATED,
  tolvo__tolvoErrorCode__IMPROPER_USCORETRANSACTION_USCORESTATUS,
  tolvo__tolvoErrorCode__IMPROPER_USCOREACCOUNT_USCORESTATUS,
  tolvo__tolvoErrorCode__IMPROPER_USCOREDEVICE_USCOREID_USCORESTATUS,
  tolvo__tolvoErrorCode__ACTIVATION_USCORECODE_USCOREGENERATION,
  tolvo__tolvoErrorCode__QR_USCORECODE_USCOREGENERATION,
  tolvo__tolvoErrorCode__NON_USCOREUNIQUE_USCOREKEY_USCOREID,
  tolvo__tolvoErrorCode__IMPROPER_USCORESIGN_USCORESESSION_USCORESTATUS,
  tolvo__tolvoErrorCode__SIGN_USCORESESSION_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__AUDITED_USCOREACTION_USCORENOT_USCOREFOUND,
  tolvo__tolvoErrorCode__SMS_USCORELIMIT_USCOREREACHED,
  tolvo__tolvoErrorCode__MAX_USCOREPAGE_USCORESIZE_USCOREEXCEEDED,
  tolvo__tolvoErrorCode__SIGN_USCORESERVICE_USCOREERROR,
  tolvo__tolvoErrorCode__WRONG_USCOREKEY_USCOREPSWD,
  tolvo__tolvoErrorCode__ACCOUNT_USCORELOCKED,
  tolvo__tolvoErrorCode__SUBCRIBER_USCOREDATA_USCORENOT_USCOREUNIQUE
};
enum tolvo__errorCode {
  tolvo__errorCode__ACCESS_USCOREDENIED,
  tolvo__errorCode__VIOLATION_USCOREEXCEPTION,
  tolvo__errorCode__IO_USCOREEXCEPTION,
  tolvo__errorCode__TIMEOUT_USCOREEXCEPTION,
  tolvo__errorCode__BAD_USCOREREQUEST,
  tolvo__errorCode__ITEM_USCOREALREADY_USCOREEXISTS,
  tolvo__errorCode__ITEM_USCORENOT_USCOREFOUND,
  tolvo__errorCode__ITEM_USCOREIN_USCOREUSE,
  tolvo__errorCode__ACCEPTANCE_USCOREREQUIRED,
  tolvo__errorCode__INVALID_USCOREFORMAT_USCOREEXCEPTION,
  tolvo__errorCode__CONCURRENT_USCOREMODIFICATION_USCOREEXCEPTION,
  tolvo__errorCode__INTERNAL_USCORECOMMUNICATION_USCOREEXCEPTION,
  tolvo__errorCode__PAYLOAD_USCORETOO_USCORELARGE,
  tolvo__errorCode__MESSAGING_USCORETOTAL_USCOREATTEMPTS_USCOREEXCEEDED,
  tolvo__errorCode__MESSAGING_USCOREDAILY_USCOREATTEMPTS_USCOREEXCEEDED,
  tolvo__errorCode__OPTIMISTIC_USCORELOCKING_USCOREEXCEPTION,
  tolvo__errorCode__VERSION_USCOREMISMATCH,
  tolvo__errorCode__DATA_USCOREANONYMIZATION_USCOREEXCEPTION
};

class tolvo__violation {
 public:
  std::string* field 0;
  std::string* message 0;
};

class tolvo__error {
 public:
  std::string* code 0;
  std::string* message 0;
};

class tolvo__problem {
 public:
  std::string* detail 0;
  std::vector<std::string> stackTrace 0;
  std::vector<tolvo__violation*> violations 0;
  std::vector<tolvo__error*> errors 0;
};

// The services' refusal in a fault's detail.
class _tolvo__WSSignException {
 public:
  enum tolvo__tolvoErrorCode* ignored1 0;
  enum tolvo__errorCode* ignored 0;
  tolvo__problem* problem 0;
  std::string* message 0;
};

class tolvo__certificateDto {
 public:
  std::string id 1;
  LONG64 installed 1;
  std::string certificateDud 1;
  std::string notBefore 1;
  std::string notAfter 1;
  std::string serialNumberHex 1;
  std::string* subjectCN 0;
  std::string* subjectOrganization 0;
  std::string* subjectSerialNumber 0;
  std::string* contractNumber 0;
  bool* signServiceInstalled 0;
};

class tolvo__keyIdentifierResponse {
 public:
  std::string* keyId 0;
};

class _tolvo__getCertificateByKeyId {
 public:
  std::string keyId 1;
};
class _tolvo__getCertificateByKeyIdResponse {
 public:
  tolvo__certificateDto* certificateDto 0;
};

class _tolvo__getKeyId {
 public:
  std::string mobId 1;
  std::string passwordHash 1;
};
class _tolvo__getKeyIdResponse {
 public:
  tolvo__keyIdentifierResponse* keyIdentifierResponse 0;
};

//gsoap tolvo service method-style: getCertificateByKeyId document
//gsoap tolvo service method-encoding: getCertificateByKeyId literal
//gsoap tolvo service method-action: getCertificateByKeyId "urn:getCertificateByKeyId"
int __tolvo__getCertificateByKeyId(_tolvo__getCertificateByKeyId* tolvo__getCertificateByKeyId,
    _tolvo__getCertificateByKeyIdResponse* tolvo__getCertificateByKeyIdResponse);
//gsoap tolvo service method-style: getKeyId document
//gsoap tolvo service method-encoding: getKeyId literal
//gsoap tolvo service method-action: getKeyId "urn:getKeyId"
int __tolvo__getKeyId(_tolvo__getKeyId* tolvo__getKeyId,
    _tolvo__getKeyIdResponse* tolvo__getKeyIdResponse);
