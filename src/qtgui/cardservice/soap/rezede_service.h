// Input of soapcpp2: the wire schema of the certification authority's
// recertification service, document/literal SOAP 1.1, generated into the C++
// namespace RezedeService (client) and into the tests' double (server). The
// fault and header serializers are the process's own SOAP environment.
//gsoap ns1 service name: RezedeEndpointSoapBinding
//gsoap ns1 service namespace: http://ca.dalvon.invalid/web-service/
//gsoap ns1 service location: https://localhost/ws/rezede
//gsoap ns1 schema namespace: http://ca.dalvon.invalid/web-service/
//gsoap ns1 schema form: unqualified
#import "stlvector.h"

class xsd__base64Binary {
 public:
  unsigned char* __ptr;
  int __size;
};
typedef std::string xsd__decimal;

enum ns1__rezedeCarrierType {
  ns1__rezedeCarrierType__WITHOUT_USCORECHANGES,
  ns1__rezedeCarrierType__NEW_USCORECARD,
  ns1__rezedeCarrierType__NEW_USCORETOLVO
};
enum ns1__certificateBeginningType {
  ns1__certificateBeginningType__NOW,
  ns1__certificateBeginningType__OLD_USCORECERTIFICATE_USCOREEXPIRATION
};
enum ns1__rezedePeriodOfValidity {
  ns1__rezedePeriodOfValidity__FROM_USCOREEND_USCOREOLD_USCORECRT,
  ns1__rezedePeriodOfValidity__FROM_USCORENOW
};
enum ns1__recertificationStatus {
  ns1__recertificationStatus__COMPLETED,
  ns1__recertificationStatus__REJECTED,
  ns1__recertificationStatus__VERIFICATION_USCOREIN_USCOREPROGRESS
};
enum ns1__language { ns1__language__PL, ns1__language__EN, ns1__language__UK, ns1__language__RU };
enum ns1__featureType { ns1__featureType__SELECT, ns1__featureType__OPTION, ns1__featureType__PROPERTY };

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

class ns1__namedIdentifiableDto {
 public:
  std::string* id 0;
  std::string* name 0;
};

class ns1__featureDtoLite {
 public:
  ns1__namedIdentifiableDto* author 0;
  ns1__instant* created 0;
  ns1__instant* modified 0;
  ns1__namedIdentifiableDto* modifier 0;
  int* version 0;
  bool* certification 0;
  std::string* code 0;
  bool* deleted 0;
  std::string* displayCode 0;
  std::string* id 0;
  xsd__decimal* price 0;
  bool* recertification 0;
  enum ns1__featureType* type 0;
};

class ns1__featureValueDto {
 public:
  ns1__namedIdentifiableDto* author 0;
  ns1__instant* created 0;
  ns1__instant* modified 0;
  ns1__namedIdentifiableDto* modifier 0;
  int* version 0;
  std::string* code 0;
  bool* deleted 0;
  std::string* displayCode 0;
  std::string* id 0;
  xsd__decimal* price 0;
  std::string* value 0;
};

class ns1__sharedFeatureAssignationDto {
 public:
  ns1__featureDtoLite* feature 0;
  xsd__decimal* price 0;
  ns1__featureValueDto* selectedFeatureValue 0;
};

class ns1__rezedeDataDto {
 public:
  enum ns1__rezedeCarrierType carriereType 1;
  int validPeriod 1;
  bool cardExchangeProgram 1;
  bool plusRemainingDays 1;
  std::vector<ns1__sharedFeatureAssignationDto*> features 0;
};

class ns1__RecerSessionDto {
 public:
  std::string sessionId 1;
  ns1__rezedeDataDto* rezedeData 1;
  bool isRezedeForeignCA 1;
};

class ns1__recertificationParametersResponse {
 public:
  int rezedeDaysBeforeEndCrtValid 1;
  std::string morvelanMinVersionWindows 1;
  std::string morvelanMinVersionMacos 1;
  std::string morvelanMinVersionLinux 1;
  int maxContractFileSize 1;
  int maxAdditionalPeriod 1;
  int foreignCaMaxAdditionalPeriod 1;
};

class ns1__supportedCardModel {
 public:
  std::string model 1;
  time_t* maxCertificateValidityDate 0;
};

class ns1__supportedCardsV2Response {
 public:
  std::vector<ns1__supportedCardModel*> supportedModels 0;
};

class ns1__supportedCardsResponse {
 public:
  std::vector<std::string> supportedModels 0;
};

class ns1__DictionaryEntryDto {
 public:
  std::string* key 0;
  std::string* value 0;
};

class ns1__dictionaryDto {
 public:
  std::vector<ns1__DictionaryEntryDto*> list 0;
};

class ns1__prepareAgreementRequest {
 public:
  std::string cardSn 1;
  xsd__base64Binary publicKey 1;
  enum ns1__rezedePeriodOfValidity periodOfValidity 1;
  std::string* languageVersionKey 0;
};

class ns1__preparedAgreement {
 public:
  xsd__base64Binary agreement 1;
};

class ns1__transportCodeResponse {
 public:
  std::string transportCode 1;
};

class ns1__newCertificateDataSoapRequest {
 public:
  std::string certificateDud 1;
  std::string code 1;
  enum ns1__certificateBeginningType certificateBeginningType 1;
};

class ns1__dnEntry {
 public:
  std::string* key 0;
  std::string* value 0;
};

class ns1__dn {
 public:
  std::vector<ns1__dnEntry*> entry 0;
};

class ns1__newCertificateDataResponse {
 public:
  ns1__dn* dn 1;
  time_t notBefore 1;
  time_t notAfter 1;
};

class ns1__marketingAgreement {
 public:
  std::string agreementType 1;
  int agreementVersion 1;
  bool agreed 1;
};

class ns1__recertifyRequest {
 public:
  xsd__base64Binary signedAgreement 1;
  std::string email 1;
  std::string* installTolvoCode 0;
  std::string* phoneNumber 0;
  std::vector<ns1__marketingAgreement*> marketingAgreements 0;
};

class ns1__recertifyResult {
 public:
  enum ns1__recertificationStatus status 1;
  std::string* reasonFailure 0;
  std::string* newCertificateDud 0;
};

class ns1__recertificationContractData {
 public:
  enum ns1__rezedePeriodOfValidity periodOfValidity 1;
};

// ---- operation wrappers

class _ns1__openRezedeSessionNew {
 public:
  std::string rezedeCode 1;
  std::string* partnerName 0;
};
class _ns1__openRezedeSessionNewResponse {
 public:
  ns1__RecerSessionDto* recerSessionDto 0;
};

class _ns1__openRezedeSession {
 public:
  std::string rezedeCode 1;
  std::string* partnerName 0;
};
class _ns1__openRezedeSessionResponse {
 public:
  ns1__RecerSessionDto* recerSessionDto 0;
};

class _ns1__getRezedeificationParameters {
 public:
};
class _ns1__getRezedeificationParametersResponse {
 public:
  ns1__recertificationParametersResponse* recertificationParametersResponse 0;
};

class _ns1__getSupportedCardsV2 {
 public:
};
class _ns1__getSupportedCardsV2Response {
 public:
  ns1__supportedCardsV2Response* supportedCardsV2Response 0;
};

class _ns1__getSupportedCards {
 public:
};
class _ns1__getSupportedCardsResponse {
 public:
  ns1__supportedCardsResponse* supportedCardsResponse 0;
};

class _ns1__getDictionary {
 public:
  std::string dictionaryId 1;
  enum ns1__language language 1;
};
class _ns1__getDictionaryResponse {
 public:
  ns1__dictionaryDto* getDictionaryResponse 0;
};

class _ns1__prepareAgreement {
 public:
  std::string sessionId 1;
  ns1__prepareAgreementRequest* request 1;
};
class _ns1__prepareAgreementResponse {
 public:
  ns1__preparedAgreement* preparedAgreeemnt 0;
};

class _ns1__getTransportCode {
 public:
  std::string sessionId 1;
};
class _ns1__getTransportCodeResponse {
 public:
  ns1__transportCodeResponse* transportCodeResponse 0;
};

class _ns1__getNewCertificateData {
 public:
  ns1__newCertificateDataSoapRequest* request 1;
};
class _ns1__getNewCertificateDataResponse {
 public:
  ns1__newCertificateDataResponse* newCertificateDataResponse 0;
};

class _ns1__recertify {
 public:
  std::string sessionId 1;
  ns1__recertifyRequest* request 1;
};
class _ns1__recertifyResponse {
 public:
  ns1__recertifyResult* recertifyResult 0;
};

class _ns1__getRezedeificationContractData {
 public:
  std::string digestB64 1;
};
class _ns1__getRezedeificationContractDataResponse {
 public:
  ns1__recertificationContractData* recertificationContractDataResponse 0;
};

//gsoap ns1 service method-style: openRezedeSessionNew document
//gsoap ns1 service method-encoding: openRezedeSessionNew literal
//gsoap ns1 service method-action: openRezedeSessionNew "urn:openRezedeSessionNew"
int __ns1__openRezedeSessionNew(_ns1__openRezedeSessionNew* ns1__openRezedeSessionNew, _ns1__openRezedeSessionNewResponse* ns1__openRezedeSessionNewResponse);
//gsoap ns1 service method-style: openRezedeSession document
//gsoap ns1 service method-encoding: openRezedeSession literal
//gsoap ns1 service method-action: openRezedeSession "urn:openRezedeSession"
int __ns1__openRezedeSession(_ns1__openRezedeSession* ns1__openRezedeSession, _ns1__openRezedeSessionResponse* ns1__openRezedeSessionResponse);
//gsoap ns1 service method-style: getRezedeificationParameters document
//gsoap ns1 service method-encoding: getRezedeificationParameters literal
//gsoap ns1 service method-action: getRezedeificationParameters "urn:getRezedeificationParameters"
int __ns1__getRezedeificationParameters(_ns1__getRezedeificationParameters* ns1__getRezedeificationParameters, _ns1__getRezedeificationParametersResponse* ns1__getRezedeificationParametersResponse);
//gsoap ns1 service method-style: getSupportedCardsV2 document
//gsoap ns1 service method-encoding: getSupportedCardsV2 literal
//gsoap ns1 service method-action: getSupportedCardsV2 "urn:getSupportedCardsV2"
int __ns1__getSupportedCardsV2(_ns1__getSupportedCardsV2* ns1__getSupportedCardsV2, _ns1__getSupportedCardsV2Response* ns1__getSupportedCardsV2Response);
//gsoap ns1 service method-style: getSupportedCards document
//gsoap ns1 service method-encoding: getSupportedCards literal
//gsoap ns1 service method-action: getSupportedCards "urn:getSupportedCards"
int __ns1__getSupportedCards(_ns1__getSupportedCards* ns1__getSupportedCards, _ns1__getSupportedCardsResponse* ns1__getSupportedCardsResponse);
//gsoap ns1 service method-style: getDictionary document
//gsoap ns1 service method-encoding: getDictionary literal
//gsoap ns1 service method-action: getDictionary "urn:getDictionary"
int __ns1__getDictionary(_ns1__getDictionary* ns1__getDictionary, _ns1__getDictionaryResponse* ns1__getDictionaryResponse);
//gsoap ns1 service method-style: prepareAgreement document
//gsoap ns1 service method-encoding: prepareAgreement literal
//gsoap ns1 service method-action: prepareAgreement "urn:prepareAgreement"
int __ns1__prepareAgreement(_ns1__prepareAgreement* ns1__prepareAgreement, _ns1__prepareAgreementResponse* ns1__prepareAgreementResponse);
//gsoap ns1 service method-style: getTransportCode document
//gsoap ns1 service method-encoding: getTransportCode literal
//gsoap ns1 service method-action: getTransportCode "urn:getTransportCode"
int __ns1__getTransportCode(_ns1__getTransportCode* ns1__getTransportCode, _ns1__getTransportCodeResponse* ns1__getTransportCodeResponse);
//gsoap ns1 service method-style: getNewCertificateData document
//gsoap ns1 service method-encoding: getNewCertificateData literal
//gsoap ns1 service method-action: getNewCertificateData "urn:getNewCertificateData"
int __ns1__getNewCertificateData(_ns1__getNewCertificateData* ns1__getNewCertificateData, _ns1__getNewCertificateDataResponse* ns1__getNewCertificateDataResponse);
//gsoap ns1 service method-style: recertify document
//gsoap ns1 service method-encoding: recertify literal
//gsoap ns1 service method-action: recertify "urn:recertify"
int __ns1__recertify(_ns1__recertify* ns1__recertify, _ns1__recertifyResponse* ns1__recertifyResponse);
//gsoap ns1 service method-style: getRezedeificationContractData document
//gsoap ns1 service method-encoding: getRezedeificationContractData literal
//gsoap ns1 service method-action: getRezedeificationContractData "urn:getRezedeificationContractData"
int __ns1__getRezedeificationContractData(_ns1__getRezedeificationContractData* ns1__getRezedeificationContractData, _ns1__getRezedeificationContractDataResponse* ns1__getRezedeificationContractDataResponse);
