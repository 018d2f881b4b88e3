// The SOAP clients' base: address rule, transport, proxy, time-outs and the
// literal reading of a fault's errors.
#include "ServiceManager.h"

#include <cstring>
#include <stdexcept>

#include "cardservice/RezedeificationLogger.h"

namespace {

RezedeificationLogger* const logger = RezedeificationLogger::get();

struct NameRow {
  const char* name;
  ServiceManager::ReturnCodes code;
};

// The spelling must match the service's names exactly, as the lookup compares whole strings. No
// row uses 0, which codeOfName returns for an unlisted name.
constexpr NameRow kErrorNames[] = {
    {"ACCOUNT_NOT_FOUND", ServiceManager::ACCOUNT_NOT_FOUND},
    {"DEVICE_NOT_FOUND", ServiceManager::DEVICE_NOT_FOUND},
    {"ACTIVATE_ERROR", ServiceManager::ACTIVATE_ERROR},
    {"TRANSACTION_NOT_FOUND", ServiceManager::TRANSACTION_NOT_FOUND},
    {"NOTIFICATION_ERROR", ServiceManager::NOTIFICATION_ERROR},
    {"WRONG_DEVICE_STATUS", ServiceManager::WRONG_DEVICE_STATUS},
    {"CERTIFICATE_VALIDITY_PERIOD_PASSED", ServiceManager::CERTIFICATE_VALIDITY_PERIOD_PASSED},
    {"CERTIFICATE_EXCEPTION", ServiceManager::CERTIFICATE_EXCEPTION},
    {"CERTIFICATE_NOT_FOUND", ServiceManager::CERTIFICATE_NOT_FOUND},
    {"VALID_CERTIFICATE_NOT_FOUND", ServiceManager::VALID_CERTIFICATE_NOT_FOUND},
    {"DEVICE_ID_ALREADY_GENERATED", ServiceManager::DEVICE_ID_ALREADY_GENERATED},
    {"IMPROPER_TRANSACTION_STATUS", ServiceManager::IMPROPER_TRANSACTION_STATUS},
    {"IMPROPER_ACCOUNT_STATUS", ServiceManager::IMPROPER_ACCOUNT_STATUS},
    {"ACTIVATION_CODE_GENERATION", ServiceManager::ACTIVATION_CODE_GENERATION},
    {"QR_CODE_GENERATION", ServiceManager::QR_CODE_GENERATION},
    {"NON_UNIQUE_KEY_ID", ServiceManager::NON_UNIQUE_KEY_ID},
    {"IMPROPER_SIGN_SESSION_STATUS", ServiceManager::IMPROPER_SIGN_SESSION_STATUS},
    {"SIGN_SESSION_NOT_FOUND", ServiceManager::SIGN_SESSION_NOT_FOUND},
    {"AUDITED_ACTION_NOT_FOUND", ServiceManager::AUDITED_ACTION_NOT_FOUND},
    {"SMS_LIMIT_REACHED", ServiceManager::SMS_LIMIT_REACHED},
};

constexpr char kHttps[] = "https://";

}  // namespace

// Plain text search instead of XML parsing: a prefixed or attributed tag does not match and
// entities stay encoded. An incomplete pair ends the search, and the pairs found before it are
// kept.
std::vector<ErrorInfo> parseErrors(const std::string& detail)
{
  std::vector<ErrorInfo> out;
  const std::string text = detail.substr(0, serviceclient::kMaxDetail);
  const std::size_t open = text.find("<errors>");
  if (open == std::string::npos)
    return out;
  static const std::string kClose = "</errors>";
  const std::size_t close = text.find(kClose, open);
  if (close == std::string::npos)
    return out;
  // Cut down to the one element, closing tag included, so that code and message tags elsewhere in
  // the detail cannot be picked up.
  const std::string errors = text.substr(open, close + kClose.size() - open);
  // Every round starts after the last "</message>", so the loop ends within
  // the length of the element.
  std::size_t at = 0;
  for (;;) {
    const std::size_t code = errors.find("<code>", at);
    if (code == std::string::npos)
      break;
    const std::size_t codeEnd = errors.find("</code>", code);
    if (codeEnd == std::string::npos)
      break;
    const std::size_t message = errors.find("<message>", codeEnd);
    if (message == std::string::npos)
      break;
    const std::size_t messageEnd = errors.find("</message>", message);
    if (messageEnd == std::string::npos)
      break;
    ErrorInfo e;
    // 6 is the length of "<code>" and 9 below that of "<message>". In "<errors><code>A1</code>"
    // the tag starts at 8 and its end tag at 16, so 16 - 8 - 6 = 2 characters are taken: "A1".
    e.code = errors.substr(code + 6, codeEnd - code - 6);
    e.message = errors.substr(message + 9, messageEnd - message - 9);
    out.push_back(std::move(e));
    at = messageEnd;
  }
  return out;
}

// Checks and rewrites the address before the transport is attached, so a refused address costs no
// TLS set-up. A throw here leaves no object, and the destructor's body does not run.
ServiceManager::ServiceManager(MRVctx* tlsContext, const char* address, const CtxProxyParam& proxy)
{
  for (const NameRow& row : kErrorNames)
    m_errorNames.emplace(row.name, row.code);
  logger->info("ServiceManager init");
  m_proxy.host = proxy.host;
  m_proxy.port = proxy.port;
  m_proxy.user = proxy.user;
  m_proxy.password = proxy.password;
  m_tlsContext = tlsContext;
  // A null address becomes an empty string and is refused by the check below.
  m_endpoint = address != nullptr ? address : "";

  // The services carry the account's identifiers: TLS only. The address
  // needs the slash that ends its host; the runtime then speaks plain HTTP to
  // "http://host:port/path" and the transport adds the TLS.
  std::size_t slashes = 0;
  for (char c : m_endpoint)
    slashes += c == '/' ? 1 : 0;
  if (m_endpoint.compare(0, sizeof kHttps - 1, kHttps) != 0 || slashes < 3)
    throw std::runtime_error("invalid address");
  const std::string given = m_endpoint;
  normalizeAddressForGsoap(m_endpoint);
  // An accepted address must come out changed, because its scheme is rewritten. An unchanged one
  // was not understood and would otherwise be used in its https form.
  if (m_endpoint == given)
    throw std::runtime_error("invalid address");

  serviceclient::attachTransport(&m_soap.s, m_transport, m_tlsContext);
  soap_set_omode(&m_soap.s, SOAP_XML_STRICT);
  serviceclient::applyTimeouts(&m_soap.s);

  // Both a host and a positive port are required; a host with port 0 means no proxy, and the
  // copied credentials are cleared.
  if (!m_proxy.host.empty() && m_proxy.port > 0) {
    logger->info("ServiceManager:: Proxy port: " + std::to_string(m_proxy.port));
    logger->info("ServiceManager:: Proxy host: " + m_proxy.host);
    m_proxy.apply(&m_soap.s);
  } else {
    m_proxy.clear();
  }
}

ServiceManager::~ServiceManager()
{
  // The connection closes while its transport still lives; the context then
  // ends on its own hooks.
  serviceclient::detachTransport(&m_soap.s, m_transport);
  // Members are destroyed in reverse order of declaration, so m_proxy goes before m_soap. The
  // context must not still point at proxy strings by the time it ends.
  m_soap.s.proxy_host = nullptr;
  m_soap.s.proxy_userid = nullptr;
  m_soap.s.proxy_passwd = nullptr;
}

// 0 is also the value of SUCCESS, so callers must read it as "name not in the table" and choose
// their own failure code.
int ServiceManager::codeOfName(const std::string& name) const
{
  const auto it = m_errorNames.find(name);
  return it == m_errorNames.end() ? 0 : it->second;
}

std::string ServiceManager::returnCodeText(const char* prefix, int error) const
{
  std::string text = prefix + std::to_string(error) + "]";
  // The second line appears only when the transport has recorded an error of its own, which tells
  // more than gSOAP's number.
  if (!m_transport.errorText().empty())
    text += "\nLast soapCryptCtx error : " + m_transport.errorText();
  return text;
}

void ServiceManager::releaseAnswer()
{
  // gSOAP wants this order: soap_destroy deletes the C++ objects, then soap_end frees the
  // remaining data. Pointers taken from the last answer or its fault dangle afterwards.
  soap_destroy(&m_soap.s);
  soap_end(&m_soap.s);
}
