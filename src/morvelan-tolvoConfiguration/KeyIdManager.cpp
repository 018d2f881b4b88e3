// The keys service's client.
#include "KeyIdManager.h"

#include <cstring>

#include "KeysServiceH.h"
#include "cardservice/RezedeificationLogger.h"

namespace {

RezedeificationLogger* const logger = RezedeificationLogger::get();

constexpr char kReturnCodePrefix[] = "[TOLVO_KEYS SERVER RETURN CODE:";

}  // namespace

KeyIdManager::KeyIdManager(MRVctx* tlsContext, const char* address, const CtxProxyParam& proxy)
    : ServiceManager(tlsContext, address, proxy), m_service(&m_soap.s)
{
  logger->info("KeyIdManager. init");
  m_service.KeyEndpointSoapBindingProxy_init(m_soap.s.imode, m_soap.s.omode);
  // This pointer is borrowed from m_endpoint and has to follow each change of that string.
  m_service.soap_endpoint = m_endpoint.c_str();
}

KeyIdManager::~KeyIdManager()
{
  m_service.destroy();
}

// Returns the certificate text unchanged and does not check or decode it. On failure the
// certificate argument keeps its value.
int KeyIdManager::getCertificateById(const std::string& keyId, std::string& certificate, std::string& errorText)
{
  logger->info("KeyIdManager::getCertificateById. BEGIN");
  KeysService::_tolvo__getCertificateByKeyId in;
  in.keyId = keyId;
  KeysService::_tolvo__getCertificateByKeyIdResponse out;
  int result = 0;
  if (m_service.getCertificateByKeyId(&in, &out) != SOAP_OK && m_soap.s.error != SOAP_OK) {
    result = processFault(&m_soap.s, &errorText);
    logger->error("KeyIdManager::getCertificateById. error ret:" + std::to_string(result));
  } else if (out.certificateDto == nullptr) {
    errorText = "KeyIdManager::getCertificateById: answer without certificateDto";
    logger->error(errorText);
    result = OTHER_FAILURE;
  } else {
    // Copied before releaseAnswer, which frees the context's data that the answer points to.
    certificate = out.certificateDto->certificateDud;
  }
  releaseAnswer();
  logger->info("KeyIdManager::getCertificateById. END");
  return result;
}

// Gathers error-code names into the text and leaves their translation to the caller, so unlike the
// activation client it does not map a name to a return code. The result is OTHER_FAILURE except
// for a TLS error, which leaves early.
int KeyIdManager::processFault(struct soap* s, std::string* text)
{
  logger->info("KeyIdManager::processFault. BEGIN");
  const int error = s->error;
  // Records which last step completes the text once the detail has been read; END adds nothing.
  enum Next { FAULT_STRING, RETURN_CODE, END } next = END;
  const char* fs = serviceclient::faultString(s);
  const SOAP_ENV__Detail* detail = serviceclient::faultDetail(s);
  if (s->fault == nullptr) {
    // With no fault there is no fault string either, so the error number is what remains to
    // report.
    next = text != nullptr ? RETURN_CODE : END;
  } else if (detail == nullptr) {
    if (error != SOAP_OK) {
      soap_set_fault(s);
      const int code = error == SOAP_SSL_ERROR && s->user == &m_transport ? TLS_PROTOCOL_ERROR : OTHER_FAILURE;
      // Read again because soap_set_fault may have just created the string; the value fetched at
      // the start can be null.
      fs = serviceclient::faultString(s);
      if (text != nullptr && fs != nullptr)
        *text = fs;
      logger->info("KeyIdManager::processFault. END return:" + std::to_string(code));
      return code;
    }
    // The null test on the text comes first, so FAULT_STRING and RETURN_CODE are chosen only when
    // there is a text to write to, and FAULT_STRING only with a string to copy. The steps at the
    // end dereference both without testing again.
    next = text == nullptr ? END : fs != nullptr ? FAULT_STRING : RETURN_CODE;
  } else {
    const bool typed = detail->fault != nullptr && detail->__type == SOAP_TYPE_KeysService__tolvo__WSSignException;
    if (detail->__any != nullptr) {
      const std::string literal(detail->__any, strnlen(detail->__any, serviceclient::kMaxDetail));
      logger->error(literal);
      // Literal parsing stands in for the typed exception, so the same error is not added to the
      // text twice.
      if (!typed) {
        const std::vector<ErrorInfo> pairs = parseErrors(literal);
        if (!pairs.empty()) {
          if (text != nullptr)
            *text += pairs.front().code;
          logger->error("KeyIdManager::processFault error code: " + pairs.front().code);
          logger->error("KeyIdManager::processFault error message: " + pairs.front().message);
        }
      }
    }
    // Null for an untyped detail, which lets one test cover both a missing exception and a missing
    // problem.
    const auto* e = typed ? static_cast<const KeysService::_tolvo__WSSignException*>(detail->fault) : nullptr;
    if (e != nullptr && e->problem != nullptr) {
      std::string composed;
      for (const KeysService::tolvo__error* entry : e->problem->errors) {
        if (entry == nullptr)
          continue;
        if (entry->code != nullptr) {
          // Codes go into the text and messages only into the log. Code CERTIFICATE_NOT_FOUND with
          // a violation of field "keyId" and message "bad" gives "CERTIFICATE_NOT_FOUND violation
          // : [keyId:bad]".
          composed += *entry->code;
          logger->error("KeyIdManager::processFault error code: " + *entry->code);
        }
        if (entry->message != nullptr)
          logger->error("KeyIdManager::processFault error message: " + *entry->message);
      }
      for (const KeysService::tolvo__violation* v : e->problem->violations) {
        if (v == nullptr)
          continue;
        composed += " violation : [";
        if (v->field != nullptr) {
          composed += *v->field;
          logger->error("KeyIdManager::processFault violation->field: " + *v->field);
        }
        if (v->message != nullptr) {
          composed += ":" + *v->message;
          logger->error("KeyIdManager::processFault violation->message: " + *v->message);
        }
        composed += "]";
      }
      // Appended, so the later fault-string step finds a non-empty text and leaves these names
      // alone.
      if (text != nullptr)
        *text += composed;
    }
    // The same choice as for a fault without detail: the fault string if there is one, else the
    // error number.
    next = text == nullptr ? END : fs != nullptr ? FAULT_STRING : RETURN_CODE;
  }
  if (next == FAULT_STRING) {
    // The error-code names stay for the caller to translate; the fault
    // string only fills an empty text.
    if (text->empty())
      *text = fs;
    logger->error(std::string("KeyIdManager::processFault errTxt: ") + fs);
  } else if (next == RETURN_CODE) {
    *text += returnCodeText(kReturnCodePrefix, error);
    logger->error("KeyIdManager::processFault errTxt: " + std::to_string(error));
  }
  logger->info("KeyIdManager::processFault. END return:" + std::to_string(OTHER_FAILURE));
  return OTHER_FAILURE;
}

void KeyIdManager::setUrl(const std::string& address)
{
  if (address == m_endpoint)
    return;
  // The string is replaced first and its pointer renewed right after, since the proxy would
  // otherwise keep the address of the old buffer.
  m_endpoint = address;
  m_service.soap_endpoint = m_endpoint.c_str();
}
