// The remote-signing service's client (tolvoconnector.h).
#include "src/pkcs11/pkcs11impl/cloud/tolvoconnector.h"

#include <cerrno>
#include <cstring>

// The process's fault serializers come first: the generated client uses them.
#include "soap/faultrecord.h"
#include "connectorSignEndpointSoapBindingProxy.h"

#include "soap/faultdetail.h"
#include "src/src/net/soapcryptctx.h"

namespace connector {

const std::map<std::string, int>& TolvoServiceManager::errorNameTable()
{
  static const std::map<std::string, int> table = {
      {"ACCOUNT_NOT_FOUND", 30},
      {"DEVICE_NOT_FOUND", 31},
      {"ACTIVATE_ERROR", 32},
      {"TRANSACTION_NOT_FOUND", 33},
      {"NOTIFICATION_ERROR", 34},
      {"WRONG_DEVICE_STATUS", 36},
      {"CERTIFICATE_VALIDITY_PERIOD_PASSED", 37},
      {"CERTIFICATE_EXCEPTION", 38},
      {"CERTIFICATE_NOT_FOUND", 39},
      {"VALID_CERTIFICATE_NOT_FOUND", 40},
      {"DEVICE_ID_ALREADY_GENERATED", 41},
      {"IMPROPER_TRANSACTION_STATUS", 42},
      {"IMPROPER_ACCOUNT_STATUS", 43},
      {"ACTIVATION_CODE_GENERATION", 44},
      {"QR_CODE_GENERATION", 45},
      {"NON_UNIQUE_KEY_ID", 46},
      {"IMPROPER_SIGN_SESSION_STATUS", 47},
      {"SIGN_SESSION_NOT_FOUND", 48},
      {"AUDITED_ACTION_NOT_FOUND", 49},
      {"SMS_LIMIT_REACHED", 50},
      {"INTERNAL_ERROR", 51},
      {"ERROR_LOAD_KEY", 52},
      {"WRONG_KEY_PSWD", 53},
      {"KEY_BLOCKED", 54},
      {"NO_KEY_TO_SIGN", 55},
      {"SESSION_NOT_FOUND", 56},
      {"INCORRECT_CRT_STATUS", 57},
      {"OUT_OF_BANDWIDTH", 58},
      {"KEY_NOT_FOUND", 59},
      {"WRONG_REQUEST", 60},
      {"NO_CRT", 61},
      {"SIGN_ERROR", 62},
      {"WRONG_KEY_LENGTH", 63},
      {"IMPROPER_DEVICE_ID_STATUS", 64},
      {"MESSAGE_NOT_RECEIVED", 65},
      {"MESSAGE_NOT_FOUND", 66},
  };
  return table;
}

TolvoServiceManager::TolvoServiceManager(MRVctx* ctx, const char* url, const CtxProxyParam& proxy)
    : ServiceManager(ctx, url, proxy), m_errorNames(errorNameTable())
{
  m_proxy = new SignEndpointSoapBindingProxy(m_soap);
  m_proxy->soap_endpoint = m_url.c_str();
}

TolvoServiceManager::~TolvoServiceManager()
{
  if (m_proxy != nullptr) {
    soap_delete(m_soap, nullptr);
    soap_end(m_soap);
    delete m_proxy;
  }
}

void TolvoServiceManager::setUrl(const std::string& url)
{
  const std::string given = url.substr(0, url.find('\0'));
  if (given == m_url)
    return;
  m_url = normalizeUrl(given);
  m_proxy->soap_endpoint = m_url.c_str();
}

int TolvoServiceManager::processFault(SignEndpointSoapBindingProxy* proxy, int soapError, std::string* text)
{
  return processFault(proxy != nullptr ? proxy->soap : nullptr, soapError, text);
}

int TolvoServiceManager::processFault(struct soap* s, int soapError, std::string* text)
{
  const int other = soapError == SOAP_SECURE_CHANNEL_ERROR ? RC_SECURE_CHANNEL : RC_FAILURE;
  if (s == nullptr || s->fault == nullptr)
    return other;
  const SOAP_ENV__Detail* detail = faultDetailOf(s);
  if (detailIsEmpty(detail))
    return processSimpleFault(soapError, faultStringOf(s), text);
  faultdetail::SignException e;
  if (detail->__any == nullptr || !faultdetail::parseSignException(detail->__any, e) || !e.hasProblem)
    return other;
  std::string name;
  bool named = false;
  std::string out;
  for (const faultdetail::Item& error : e.errors) {
    out += "error : [";
    if (error.hasMessage)
      out += error.message;
    out += "]";
    if (error.hasFirst) {
      name = error.first;
      named = true;
    }
  }
  for (const faultdetail::Item& v : e.violations) {
    out += " violation : [";
    if (v.hasFirst)
      out += v.first;
    if (v.hasMessage) {
      out += ":";
      out += v.message;
    }
    out += "]";
  }
  if (text != nullptr)
    *text += out;
  if (named) {
    const auto& table = errorNameTable();
    const auto it = table.find(name);
    if (it != table.end())
      return it->second;
  }
  return other;
}

int TolvoServiceManager::openSession(const std::string& devId, const std::string& signPin, std::string* description,
                                     TolvoOpenSessionInfo& info, const std::function<void()>& sent)
{
  endCall();
  errno = 0;
  ns2__openSignSessionRequest request;
  request.devId = devId;
  request.description = description;
  request.signPin = signPin;
  _ns2__openSignSession call;
  call.request = &request;
  _ns2__openSignSessionResponse response;
  // A call whose answer is slow (or never comes) keeps no PIN meanwhile.
  SoapCryptCtx* transport = getTransport();
  transport->requestSent = [&request, &sent] {
    wipeSecret(request.signPin);
    if (sent) sent();
  };
  const int err = m_proxy->openSignSession(m_url.c_str(), nullptr, &call, &response);
  transport->requestSent = nullptr;
  wipeSecret(request.signPin);
  const ns2__openSessionResponse* r = response.signSessionResponse;
  if (r != nullptr && r->signSessionInternalId != nullptr)
    info.internalId = *r->signSessionInternalId;
  else
    info.internalId.clear();
  if (r != nullptr && r->timeoutSeconds != nullptr)
    info.timeoutSeconds = *r->timeoutSeconds;
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, &info.errorText);
  endCall();
  return rc;
}

int TolvoServiceManager::getSignSessionState(const std::string& sessionId, TolvoSessionState& state)
{
  endCall();
  errno = 0;
  _ns2__getSignSession call;
  call.sessionId = sessionId;
  _ns2__getSignSessionResponse response;
  const int err = m_proxy->getSignSession(m_url.c_str(), nullptr, &call, &response);
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, &state.errorText);
  const ns2__signSessionDto* dto = response.signSessionDto;
  if (dto == nullptr) {
    state.errorText += " out.signSessionDto missing";
    state.state = SESSION_ERROR;
  } else {
    state.state = dto->status != nullptr ? static_cast<int>(*dto->status) : SESSION_ERROR;
    if (state.state == SESSION_OPEN && dto->sessionTtlAfterSignSeconds != nullptr) {
      state.ttlAfterSign = *dto->sessionTtlAfterSignSeconds;
      if (dto->validUntil != nullptr)
        state.validUntil = *dto->validUntil;
    }
    if (dto->sessionHsmId != nullptr)
      state.sessionHsmId = *dto->sessionHsmId;
    else
      state.sessionHsmId.clear();
  }
  endCall();
  return rc;
}

int TolvoServiceManager::closeSignSession(const std::string& sessionHsmId, std::string& text)
{
  endCall();
  errno = 0;
  _ns2__closeSignSession call;
  call.sessionHsmId = sessionHsmId;
  _ns2__closeSignSessionResponse response;
  const int err = m_proxy->closeSignSession(m_url.c_str(), nullptr, &call, &response);
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, &text);
  endCall();
  return rc;
}

int TolvoServiceManager::sign(const std::string& sessionHsmId, std::vector<char> data, std::vector<char>& signature,
                              std::string* text)
{
  if (data.size() > TOLVO_MAX_SIGN_DATA) {
    if (text != nullptr)
      *text += "data to sign too long";
    return RC_FAILURE;
  }
  endCall();
  errno = 0;
  ns2__signDataRequest request;
  request.data.__ptr = reinterpret_cast<unsigned char*>(data.data());
  request.data.__size = static_cast<int>(data.size());
  _ns2__signNoVerify call;
  call.sessionHsmId = sessionHsmId;
  call.request = &request;
  _ns2__signNoVerifyResponse response;
  const int err = m_proxy->signNoVerify(m_url.c_str(), nullptr, &call, &response);
  request.data.__ptr = nullptr;
  const ns2__signDataResponse* r = response.signDataResponse;
  if (r != nullptr && r->signData != nullptr && r->signData->__size >= 0) {
    const char* p = reinterpret_cast<const char*>(r->signData->__ptr);
    signature.assign(p, p + (p != nullptr ? r->signData->__size : 0));
  }
  std::string failure;
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text != nullptr ? text : &failure);
  endCall();
  return rc;
}

}  // namespace connector
