// The remote-seal SOAP client (vardoconnector.h).
#include "src/src/net/vardoconnector.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <sstream>
#include <stdexcept>

// The process's fault serializers first: the generated client relies on them.
#include "envH.h"
#include "SealServiceSignServiceSoapBindingProxy.h"

#include "Logger.h"
#include "src/src/net/soapcryptctx.h"

const char* const HTTP_PREFIX = "http://";
const char* const HTTPS_PREFIX = "https://";

const std::map<int, VardoServerError> vardoErrorCodesMap = {
    {0, VSE_SIGN_ERROR},          {1, VSE_KEY_ERROR},
    {2, VSE_NO_SIGN_CONTEXT},     {3, VSE_NO_KEY_TO_SIGN},
    {4, VSE_KEY_CONTEXT_EXPIRED}, {5, VSE_WRONG_PSWD},
    {6, VSE_INTERNAL_ERROR},      {7, VSE_KEY_ID_NOT_FOUND},
    {8, VSE_AUTH_TOKEN_IS_EMPTY}, {9, VSE_AUTH_TOKEN_IS_EMPTY},
    {10, VSE_AUTH_TOKEN_IS_EMPTY}, {11, VSE_AUTH_TOKEN_IS_EMPTY},
    {12, VSE_AUTH_TOKEN_IS_EMPTY}, {13, VSE_WRONG_KEY_TYPE},
    {14, VSE_OUT_OF_BANDWIDTH},   {15, VSE_WRONG_KEY_USAGE_TIME},
    {16, VSE_KEY_NOT_LOADED},     {17, VSE_KEY_CRT_EXPIRED},
    {18, VSE_INCORRECT_KEY_CRT_STATUS},
};

VardoServerError vardoErrorFromCode(int code)
{
  const auto it = vardoErrorCodesMap.find(code);
  return it != vardoErrorCodesMap.end() ? it->second : VSE_INTERNAL_ERROR;
}

std::string vardoNormalizeUrl(const std::string& url, bool& tls)
{
  tls = false;
  const size_t prefix = std::strlen(HTTPS_PREFIX);
  if (url.size() < prefix || url.compare(0, prefix, HTTPS_PREFIX) != 0)
    return url;
  std::string out = HTTP_PREFIX + url.substr(prefix);
  tls = true;
  // The host part runs from after "//" to the slash that starts the path; a
  // service address always has a path.
  const size_t hostStart = std::strlen(HTTP_PREFIX);
  const size_t hostEnd = out.find_first_of("/?#", hostStart);
  if (hostEnd == std::string::npos || out[hostEnd] != '/')
    throw std::runtime_error("invalid address");
  // A port is a colon followed by one or more digits right before that
  // slash (a colon inside brackets belongs to an IPv6 literal).
  size_t i = hostEnd;
  while (i > hostStart && std::isdigit(static_cast<unsigned char>(out[i - 1])))
    --i;
  const bool hasPort = i < hostEnd && i > hostStart && out[i - 1] == ':';
  if (!hasPort)
    out.insert(hostEnd, ":443");
  return out;
}

// ---- the SOAP client

namespace {

constexpr char kDefaultServiceNs[] = "http://seal.invalid/signService";
// Bounds on what one answer may make the runtime read and nest.
constexpr ULONG64 kMaxAnswerBytes = 16u << 20;
constexpr unsigned kMaxXmlDepth = 64;
constexpr int kTimeoutSeconds = 60;

void logLine(ILogger::Severity severity, const std::string& text)
{
  Logger& log = Logger::get();
  if (log.enabled && log.level >= severity)
    log.log(severity, text.c_str());
}

// A text from the peer on one log line: control characters become '?'.
std::string printable(const std::string& text)
{
  std::string out = text.substr(0, 4096);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      c = '?';
  return out;
}

// A fault that the service sent, as opposed to one the runtime recorded for
// its own failure (connect, TLS, a malformed answer), whose detail is the
// runtime's error text.
bool fromService(int code) { return code == SOAP_FAULT || code == SOAP_CLI_FAULT || code == SOAP_SVR_FAULT; }

const SOAP_ENV__Detail* faultDetail(const soap* s)
{
  if (s == nullptr || s->fault == nullptr)
    return nullptr;
  return s->fault->detail != nullptr ? s->fault->detail : s->fault->SOAP_ENV__Detail;
}

// The typed exception of a fault detail: its first code through the table.
VardoServerError fromException(const _ns1__WSSignException& e)
{
  VardoServerError result = VSE_INTERNAL_ERROR;
  if (!e.code.empty()) {
    const int n = static_cast<int>(e.code.front());
    logLine(ILogger::Error, "VardoServiceConnector error code " + std::to_string(n));
    result = vardoErrorFromCode(n);
  }
  if (e.message != nullptr)
    logLine(ILogger::Error, "VardoServiceConnector list of violations: " + printable(*e.message));
  return result;
}

// Rules for a fault that is there: the typed exception, else the raw
// detail, else 7.
VardoServerError fromDetail(const SOAP_ENV__Detail& d)
{
  if (d.ns1__WSSignException != nullptr)
    return fromException(*d.ns1__WSSignException);
  if (d.__any != nullptr)
    return VardoServiceConnector::parseError(d.__any);
  return VSE_INTERNAL_ERROR;
}

}  // namespace

const std::map<int, VardoServerError>& VardoServiceConnector::errorCodesMap = vardoErrorCodesMap;

VardoServiceConnector::VardoServiceConnector()
    : m_soap(soap_new()), m_crypt(std::make_unique<SoapCryptCtx>()), m_serviceNs(kDefaultServiceNs)
{
  logLine(ILogger::Info, "VardoServiceConnector::VardoServiceConnector BEGIN");
  if (m_soap == nullptr)
    throw std::bad_alloc();
  logLine(ILogger::Info, "VardoServiceConnector::VardoServiceConnector END");
}

VardoServiceConnector::~VardoServiceConnector()
{
  delete m_proxy;
  soap_destroy(m_soap);
  soap_end(m_soap);
  soap_free(m_soap);
  // The transport context (m_crypt) goes after the runtime that used it.
}

void VardoServiceConnector::installNamespaces()
{
  // The texts must outlive the runtime's use of the table.
  m_activeNs = m_serviceNs;
  m_namespaces.reset(new Namespace[6]{
      {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
      {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
      {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
      {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
      {"ns1", m_activeNs.c_str(), nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr}});
  soap_set_namespaces(m_soap, m_namespaces.get());
}

void VardoServiceConnector::init(MRVctx* ctx, const char* url, const CtxProxyParam& proxy)
{
  logLine(ILogger::Info, "VardoServiceConnector::init BEGIN");
  // The address is checked before anything changes, so that a bad one leaves
  // the previous state intact.
  bool tls = false;
  const std::string normalized = vardoNormalizeUrl(url != nullptr ? url : "", tls);

  delete m_proxy;
  m_proxy = nullptr;
  soap_destroy(m_soap);
  soap_end(m_soap);
  soap_done(m_soap);
  soap_init(m_soap);

  m_proxyHost = proxy.host;
  m_proxyPort = proxy.port;
  m_proxyUser = proxy.user;
  m_proxyPassword = proxy.password;
  m_url = normalized;
  m_tls = tls;

  m_crypt->init(m_soap, ctx, m_tls);
  soap_set_imode(m_soap, SoapCryptCtx::answerInputMode());
  soap_set_omode(m_soap, SOAP_IO_BUFFER | SOAP_C_UTFSTRING | SOAP_XML_STRICT);
  m_soap->fsend = SoapCryptCtx::cryptSend;
  m_soap->frecv = SoapCryptCtx::cryptRecv;
  m_soap->fclose = SoapCryptCtx::cryptClose;
  m_soap->user = m_crypt.get();
  m_soap->connect_timeout = kTimeoutSeconds;
  m_soap->recv_timeout = kTimeoutSeconds;
  m_soap->send_timeout = kTimeoutSeconds;
  m_soap->recv_maxlength = kMaxAnswerBytes;
  m_soap->maxlevel = kMaxXmlDepth;
  if (!m_proxyHost.empty() && m_proxyPort > 0) {
    m_soap->proxy_host = m_proxyHost.c_str();
    m_soap->proxy_port = m_proxyPort;
    m_soap->proxy_userid = m_proxyUser.c_str();
    m_soap->proxy_passwd = m_proxyPassword.c_str();
  }
  m_proxy = new SealService::SignServiceSoapBindingProxy(m_soap);
  installNamespaces();
  m_proxy->soap_endpoint = m_url.c_str();
}

VardoServerError VardoServiceConnector::sign(std::string& signature, const char* sessionId,
                                             const unsigned char* data, std::size_t length)
{
  logLine(ILogger::Info, "VardoServiceConnector::sign. BEGIN");
  if (m_proxy == nullptr || (data == nullptr && length != 0) || length > INT_MAX) {
    logLine(ILogger::Error, "VardoServiceConnector::sign Error ret: not initialised or bad input");
    return VSE_TRANSPORT;
  }
  std::vector<unsigned char> hash(data, data + length);
  SealService::_ns1__CSSignDigest request;
  request.sessionId = sessionId != nullptr ? sessionId : "";
  request.hash.__ptr = hash.data();
  request.hash.__size = static_cast<int>(hash.size());
  SealService::_ns1__CSSignDigestResponse response;
  const int ret = m_proxy->CSSignDigest(m_url.c_str(), "", &request, &response);
  VardoServerError result;
  if (ret == SOAP_OK) {
    if (response.return_ == nullptr || (response.return_->__ptr == nullptr && response.return_->__size != 0) ||
        response.return_->__size < 0)
      return VSE_SIGN_ERROR;
    signature.assign(reinterpret_cast<const char*>(response.return_->__ptr),
                     static_cast<std::size_t>(response.return_->__size));
    logLine(ILogger::Info,
            "VardoServiceConnector::sign  Success. SignedData size: " + std::to_string(signature.size()));
    result = VSE_OK;
  } else {
    logLine(ILogger::Error, "VardoServiceConnector::sign Error ret: " + std::to_string(ret));
    result = processFault(m_proxy, ret);
  }
  logLine(ILogger::Info, "VardoServiceConnector::sign. END. ");
  return result;
}

VardoServerError VardoServiceConnector::processFault(SealService::SignServiceSoapBindingProxy* proxy, int code)
{
  const soap* s = proxy != nullptr ? proxy->soap : nullptr;
#ifdef SUITE_MODULE_BUILD
  // The module's build looks at the fault first: a TLS error whose fault
  // carries a service exception is classified by that exception.
  if (s == nullptr || s->fault == nullptr)
    return VSE_TRANSPORT;
  const SOAP_ENV__Detail* detail = faultDetail(s);
  if (detail == nullptr) {
    if (code == SOAP_SSL_ERROR)
      logLine(ILogger::Error, "VardoServiceConnector TLS Protocol error");
    else
      logLine(ILogger::Error, "VardoServiceConnector soap error " + std::to_string(code));
    return VSE_TRANSPORT;
  }
  if (detail->ns1__WSSignException != nullptr)
    return fromException(*detail->ns1__WSSignException);
  if (!fromService(code)) {
    logLine(ILogger::Error, "VardoServiceConnector soap error " + std::to_string(code));
    return VSE_TRANSPORT;
  }
  return fromDetail(*detail);
#else
  if (code == SOAP_SSL_ERROR || s == nullptr || s->fault == nullptr)
    return VSE_TRANSPORT;
  const SOAP_ENV__Detail* detail = faultDetail(s);
  if (detail == nullptr || !fromService(code)) {
    logLine(ILogger::Error, "VardoServiceConnector soap error " + std::to_string(code));
    return VSE_TRANSPORT;
  }
  return fromDetail(*detail);
#endif
}

VardoServerError VardoServiceConnector::parseError(const char* detail)
{
  if (detail == nullptr)
    return VSE_INTERNAL_ERROR;
  soap* s = soap_new1(SOAP_C_UTFSTRING | SOAP_XML_IGNORENS | SOAP_XML_TREE);
  if (s == nullptr)
    return VSE_INTERNAL_ERROR;
  s->maxlevel = kMaxXmlDepth;
  std::istringstream in(detail);
  s->is = &in;
  _ns1__WSSignException e;
  VardoServerError result = VSE_INTERNAL_ERROR;
  if (soap_begin_recv(s) == SOAP_OK && soap_get__ns1__WSSignException(s, &e, "ns1:WSSignException", nullptr) &&
      !e.code.empty()) {
    const int n = static_cast<int>(e.code.front());
    if (n >= 0 && n < 19)
      result = static_cast<VardoServerError>(n + 1);
  }
  soap_destroy(s);
  soap_end(s);
  soap_free(s);
  return result;
}

std::string VardoServiceConnector::normalizeErrorText(const std::string&) const
{
  if (!m_crypt->errorText().empty())
    logLine(ILogger::Error, "VardoServiceConnector: m_soapCryptCtx.errorText(): " + m_crypt->errorText());
  const std::string contact = m_helpPhone + " lub wysyłając mail na adres " + m_helpMail + ".";
  const SOAP_ENV__Fault* fault = m_soap->fault;
  if (fault != nullptr) {
    const SOAP_ENV__Detail* detail = faultDetail(m_soap);
    if (detail != nullptr && detail->ns1__WSSignException != nullptr &&
        detail->ns1__WSSignException->message != nullptr) {
      const std::string& message = *detail->ns1__WSSignException->message;
      logLine(ILogger::Error, "VardoServiceConnector:error code: " + printable(message));
      if (!message.empty())
        return message;
      return "Wystąpił błąd podczas recertyfikacji! Skontaktuj się z infolinią Dalvon pod numerem tel. " + contact;
    }
    const char* text = fault->faultstring;
    logLine(ILogger::Error, std::string("VardoServiceConnector:error code: ") + printable(text ? text : ""));
  } else {
    logLine(ILogger::Error, "VardoServiceConnector:errorm_soapProxyCertificate.soap_fault() is NULL");
  }
  return "Błąd podczas komunikacji z serwerem. Skontaktuj się z infolinią Dalvon pod numerem tel. " + contact;
}

bool VardoServiceConnector::canDecodeString(const char* a, const char* b, std::string&) const
{
  return a != nullptr && b != nullptr;
}
