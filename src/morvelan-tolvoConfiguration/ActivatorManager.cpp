// The activation service's client.
#include "ActivatorManager.h"

#include <cstring>

#include "ActivationServiceH.h"
#include "cardservice/RezedeificationLogger.h"

namespace {

RezedeificationLogger* const logger = RezedeificationLogger::get();

// The bracket stays open here; returnCodeText adds the number and the closing "]", so error 28
// reads "[TOLVO_ACTIVATION SERVER RETURN CODE:28]".
constexpr char kReturnCodePrefix[] = "[TOLVO_ACTIVATION SERVER RETURN CODE:";

}  // namespace

// The proxy works on the base's gSOAP context, which the base constructor has fully set up by the
// time m_service is built. An address the base refuses throws before the proxy exists.
ActivatorManager::ActivatorManager(MRVctx* tlsContext, const char* address, const CtxProxyParam& proxy)
    : ServiceManager(tlsContext, address, proxy), m_service(&m_soap.s)
{
  logger->info("ActivatorManager init.");
  logger->info("ActivatorManager address:" + m_endpoint);
  // The context's current modes are handed back to it, so the strict output mode set by the base
  // constructor stays in force.
  m_service.ActivationEndpointSoapBindingProxy_init(m_soap.s.imode, m_soap.s.omode);
  // The proxy borrows the characters of m_endpoint, so this pointer must be set again whenever
  // that string changes, as setUrl does.
  m_service.soap_endpoint = m_endpoint.c_str();
}

ActivatorManager::~ActivatorManager()
{
  // Runs before the base destructor, while the shared context still exists.
  m_service.destroy();
}

int ActivatorManager::activate(std::string& internalId, const std::string* keyId, const std::string* deviceName,
                               const std::string* description, std::string& errorText)
{
  logger->info("ActivatorManager::activate. BEGIN");
  // The request's strings stay the caller's until the answer has been read.
  std::string key = keyId != nullptr ? *keyId : std::string();
  std::string name = deviceName != nullptr ? *deviceName : std::string();
  std::string text = description != nullptr ? *description : std::string();
  ActivationService::tolvo__createNewDeviceIdRequest request;
  // A null argument stays null and is not turned into an empty string, so "not given" and "given
  // but empty" remain two different requests.
  request.keyId = keyId != nullptr ? &key : nullptr;
  request.deviceName = deviceName != nullptr ? &name : nullptr;
  request.description = description != nullptr ? &text : nullptr;
  ActivationService::_tolvo__createNewDeviceId in;
  in.request = &request;
  ActivationService::_tolvo__createNewDeviceIdResponse out;
  int result = 0;
  // Both the call's result and the context's error must report a failure to get here; otherwise
  // the answer itself is checked for its element below.
  if (m_service.createNewDeviceId(&in, &out) != SOAP_OK && m_soap.s.error != SOAP_OK) {
    logger->error("ActivatorManager::activate. createNewDeviceId  Error ret: " + std::to_string(m_soap.s.error));
    result = processFault(&m_soap.s, &errorText);
  } else if (out.createDeviceIdResponse == nullptr) {
    errorText = "ActivatorManager::activate. createNewDeviceId: answer without createDeviceIdResponse";
    logger->error(errorText);
    result = OTHER_FAILURE;
  } else {
    // The answer's data belongs to the context, so the values are copied out before releaseAnswer
    // frees it.
    internalId = out.createDeviceIdResponse->deviceIdInternalId;
    m_timeoutSeconds = out.createDeviceIdResponse->timeoutSeconds;
    logger->info("ActivatorManager::activate. createNewDeviceId  Success ");
  }
  // Reached after success and failure alike, because fault data is held by the context too and
  // processFault has finished reading it.
  releaseAnswer();
  logger->info("ActivatorManager::activate. END. ");
  return result;
}

int ActivatorManager::getDeviceIdByInternalId(DevIDStatus& status, std::string& deviceId,
                                              const std::string& internalId, std::string& errorText)
{
  logger->info("ActivatorManager::getDeviceIdByInternalId. BEGIN");
  ActivationService::_tolvo__getDeviceIdByInternalId in;
  in.deviceInternalId = internalId;
  ActivationService::_tolvo__getDeviceIdByInternalIdResponse out;
  int result = 0;
  if (m_service.getDeviceIdByInternalId(&in, &out) != SOAP_OK && m_soap.s.error != SOAP_OK) {
    result = processFault(&m_soap.s, &errorText);
  } else if (out.deviceIdDto == nullptr) {
    errorText = "ActivatorManager::getDeviceIdByInternalId: answer without deviceIdDto";
    logger->error(errorText);
    result = OTHER_FAILURE;
  } else if (out.deviceIdDto->status == ActivationService::tolvo__deviceIdStatus__GENERATED &&
             (out.deviceIdDto->devId == nullptr || out.deviceIdDto->devId->empty())) {
    // A generated registration without its identifier would write an empty
    // device identifier into the configuration.
    errorText = "ActivatorManager::getDeviceIdByInternalId: GENERATED without devId";
    logger->error(errorText);
    result = OTHER_FAILURE;
  } else {
    // The cast relies on DevIDStatus having the service's numbering, for instance 3 for GENERATED.
    // The branch above has already turned away a GENERATED answer with a null devId, which allows
    // the dereference below. The other states leave deviceId as it was.
    status = static_cast<DevIDStatus>(out.deviceIdDto->status);
    if (status == GENERATED)
      deviceId = *out.deviceIdDto->devId;
  }
  releaseAnswer();
  logger->info("ActivatorManager::getDeviceIdByInternalId. END. ret:" + std::to_string(result));
  return result;
}

// Looks for the cause from the most specific source to the least: the typed exception, the literal
// detail, the fault string, then the bare error number. The number is appended to the text while a
// fault string replaces it, so what the caller left in the text can survive in front of the
// number.
int ActivatorManager::processFault(struct soap* s, std::string* text)
{
  const int error = s->error;
  // A call that failed without any fault: the transport's or the runtime's
  // own error.
  if (s->fault == nullptr) {
    if (error == SOAP_OK)
      return SUCCESS;
    if (text != nullptr)
      *text += returnCodeText(kReturnCodePrefix, error);
    return OTHER_FAILURE;
  }
  const SOAP_ENV__Detail* detail = serviceclient::faultDetail(s);
  if (detail == nullptr) {
    if (error != SOAP_OK) {
      // Lets gSOAP fill in a fault string for its own error, which is why the string is fetched
      // after this call.
      soap_set_fault(s);
      // An SSL error counts as a TLS failure when the context's user pointer is this client's
      // transport; otherwise it is reported as a general failure.
      const int code = error == SOAP_SSL_ERROR && s->user == &m_transport ? TLS_PROTOCOL_ERROR : OTHER_FAILURE;
      const char* fs = serviceclient::faultString(s);
      if (text != nullptr && fs != nullptr)
        *text = fs;
      return code;
    }
    if (text == nullptr)
      return OTHER_FAILURE;
  } else {
    const bool typed =
        detail->fault != nullptr && detail->__type == SOAP_TYPE_ActivationService__tolvo__WSSignException;
    if (detail->__any != nullptr) {
      // The length is capped at kMaxDetail, so a huge detail is neither logged nor parsed in full.
      const std::string literal(detail->__any, strnlen(detail->__any, serviceclient::kMaxDetail));
      logger->error(literal);
      // The text is searched for error pairs when gSOAP did not deliver the typed exception, whose
      // fields are read directly further down.
      if (!typed) {
        const std::vector<ErrorInfo> pairs = parseErrors(literal);
        if (!pairs.empty()) {
          if (text != nullptr)
            *text += pairs.front().code;
          logger->error("ActivatorManager::processFault error code: " + pairs.front().code);
          logger->error("ActivatorManager::processFault error message: " + pairs.front().message);
        }
      }
    }
    if (typed) {
      const auto* e = static_cast<const ActivationService::_tolvo__WSSignException*>(detail->fault);
      if (e->problem != nullptr) {
        std::string composed;
        // Points into the fault's own data, which lives until the caller runs releaseAnswer. With
        // several entries the last one that has a code decides.
        const std::string* lastCode = nullptr;
        for (const ActivationService::tolvo__error* entry : e->problem->errors) {
          if (entry == nullptr)
            continue;
          composed += "error : [" + (entry->message != nullptr ? *entry->message : std::string()) + "]";
          if (entry->code != nullptr)
            lastCode = entry->code;
        }
        for (const ActivationService::tolvo__violation* v : e->problem->violations) {
          if (v == nullptr)
            continue;
          // An error with message "refused" and a violation of field "keyId" with message "empty"
          // give "error : [refused] violation : [keyId:empty]".
          composed += " violation : [" + (v->field != nullptr ? *v->field : std::string());
          if (v->message != nullptr)
            composed += ":" + *v->message;
          composed += "]";
        }
        if (text != nullptr)
          *text += composed;
        if (lastCode != nullptr) {
          // A listed name such as SMS_LIMIT_REACHED returns its code, 50, and leaves the composed
          // text in place. An unlisted name yields 0 and falls through to the fault string.
          if (const int code = codeOfName(*lastCode))
            return code;
        }
      }
    }
  }
  if (text == nullptr)
    return OTHER_FAILURE;
  if (const char* fs = serviceclient::faultString(s)) {
    *text = fs;
    return OTHER_FAILURE;
  }
  *text += returnCodeText(kReturnCodePrefix, error);
  return OTHER_FAILURE;
}

void ActivatorManager::setUrl(const std::string& address)
{
  logger->info("ActivatorManager::setUrl. BEGIN");
  logger->info("ActivatorManager::setUrl. url:" + address);
  if (address == m_endpoint)
    return;
  m_endpoint = address;
  // The assignment may have moved the string's buffer, so the proxy needs the new pointer before
  // its next call.
  m_service.soap_endpoint = m_endpoint.c_str();
  logger->info("ActivatorManager::setUrl. END");
}
