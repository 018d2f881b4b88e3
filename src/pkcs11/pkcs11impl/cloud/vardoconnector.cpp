// The remote-seal service's client (vardoconnector.h).
#include "src/pkcs11/pkcs11impl/cloud/vardoconnector.h"

#include <cctype>
#include <cerrno>
#include <cstring>

// The process's fault serializers come first: the generated client uses them.
#include "soap/faultrecord.h"
#include "connectorSignServiceSoapBindingProxy.h"

#include "src/pkcs11/pkcs11impl/cloud/sealauthenticationtoken.h"
#include "soap/faultdetail.h"
#include "soap/replycapture.h"
#include "Base64.h"
#include "CtDigit.h"
#include "StrUtils.h"

namespace connector {

namespace {

// The service's error codes in the order of its enumeration, and their results.
struct SealCode {
  const char* name;
  int result;
};
constexpr SealCode kSealCodes[] = {
    {"SignError", 4},         {"KeyError", 5},
    {"NoSignContext", 11},    {"NoKeyToSign", 11},
    {"KeyContextExpired", 13}, {"WrongPswd", 14},
    {"InternalError", 7},     {"KeyIdNotFound", 15},
    {"AuthTokenIsEmpty", 16}, {"WrongSignedAuthTokenFormat", 17},
    {"InvalidTokenSignature", 23}, {"NoRightToKey", 20},
    {"InvalidAuthToken", 21}, {"WrongKeyType", 22},
    {"OutOfBandwidth", 25},   {"WrongKeyUsageTime", 26},
    {"KeyNotLoaded", 27},     {"KeyCrtExpired", 28},
    {"IncorrectKeyCrtStatus", 29},
};
constexpr int kSealCodeCount = sizeof kSealCodes / sizeof kSealCodes[0];
constexpr int kUnknownCode = 9;

int resultOfNumber(long n) { return n >= 0 && n < kSealCodeCount ? kSealCodes[n].result : kUnknownCode; }

// The result of an exception read from XML. A code the service's
// enumeration does not know yet still reaches the caller's text, with the
// message when there is one.
int sealResult(const faultdetail::SealException& e, std::string* text)
{
  const int rc = e.hasCode ? VardoServiceManager::resultOfCode(e.code) : kUnknownCode;
  if (text == nullptr)
    return rc;
  if (rc == kUnknownCode && e.hasCode) {
    *text = "unknown seal fault code " + e.code.substr(0, 64);
    if (e.hasMessage && !e.message.empty())
      *text += ": " + e.message;
  } else if (e.hasMessage && !e.message.empty()) {
    *text = e.message;
  }
  return rc;
}

std::string trimmed(const std::string& s)
{
  const std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Strict Base64: a multiple of four characters of the alphabet, '=' only as
// the last one or two. False for anything else. The token is a credential:
// no branch or table lookup on its characters.
bool decodeBase64(const std::string& in, std::vector<unsigned char>& out)
{
  ZeroizeMemory(out.data(), out.size());
  out.assign(in.size() / 4 * 3, 0);
  const long n = base64_decode_text(in.data(), in.size(), Base64TextRules(), out.data(), out.size());
  if (n < 0) {
    out.clear();
    return false;
  }
  out.resize(static_cast<std::size_t>(n));
  return true;
}

void wipe(std::vector<unsigned char>& b) { ZeroizeMemory(b.data(), b.size()); }
void wipe(std::string& s) { ZeroizeMemory(&s[0], s.size()); }

xsd__base64Binary binaryOf(std::vector<unsigned char>& b)
{
  xsd__base64Binary x;
  x.__ptr = b.empty() ? nullptr : b.data();
  x.__size = static_cast<int>(b.size());
  return x;
}

}  // namespace

int VardoServiceManager::resultOfCode(const std::string& code)
{
  const std::string c = trimmed(code);
  for (int i = 0; i < kSealCodeCount; ++i)
    if (c == kSealCodes[i].name)
      return kSealCodes[i].result;
  if (!c.empty() && c.size() <= 9 && c.find_first_not_of("0123456789") == std::string::npos)
    return resultOfNumber(std::stol(c));
  return kUnknownCode;
}

VardoServiceManager::VardoServiceManager(MRVctx* ctx, const char* url, const CtxProxyParam& proxy)
    : ServiceManager(ctx, url, proxy)
{
  m_proxy = new SignServiceSoapBindingProxy(m_soap);
  m_proxy->soap_endpoint = m_url.c_str();
  // Faults the runtime cannot decode are read again from the reply.
  replycapture::attach(m_soap);
}

VardoServiceManager::~VardoServiceManager()
{
  if (m_proxy != nullptr) {
    soap_delete(m_soap, nullptr);
    soap_end(m_soap);
    delete m_proxy;
  }
}

void VardoServiceManager::setUrl(const std::string& url)
{
  const std::string given = url.substr(0, url.find('\0'));
  if (given == m_url)
    return;
  m_url = normalizeUrl(given);
  m_proxy->soap_endpoint = m_url.c_str();
}

int VardoServiceManager::processFault(SignServiceSoapBindingProxy* proxy, int soapError, std::string* text)
{
  return processFault(proxy != nullptr ? proxy->soap : nullptr, soapError, text);
}

int VardoServiceManager::processFault(struct soap* s, int soapError, std::string* text)
{
  if (s == nullptr || s->fault == nullptr)
    return soapError == SOAP_SECURE_CHANNEL_ERROR ? RC_SECURE_CHANNEL : RC_FAILURE;
  const SOAP_ENV__Detail* detail = faultDetailOf(s);
  faultdetail::SealException e;
  if (detailIsEmpty(detail)) {
    // The runtime drops a fault it cannot decode, such as one with a code
    // outside the service's enumeration: the reply itself still tells it.
    const std::string* reply = replycapture::lastReply(s);
    if (reply != nullptr && faultdetail::parseSealExceptionInReply(*reply, e))
      return sealResult(e, text);
    return processSimpleFault(soapError, faultStringOf(s), text);
  }
  // Decoded by the runtime when the exception is in the service's namespace.
  if (const _ns1__WSSignException* d = detail->ns1__WSSignException) {
    if (text != nullptr && d->message != nullptr && !d->message->empty())
      *text = *d->message;
    return d->code.empty() ? kUnknownCode : resultOfNumber(static_cast<long>(d->code.front()));
  }
  if (detail->__any != nullptr && faultdetail::parseSealException(detail->__any, e))
    return sealResult(e, text);
  if (text != nullptr) {
    const char* f = faultStringOf(s);
    *text = f != nullptr ? f : "";
  }
  return RC_FAILURE;
}

bool VardoServiceManager::decodeToken(const std::string& token, std::vector<unsigned char>& out) const
{
  if (!decodeBase64(token, out)) {
    out.clear();  // sent as an empty token; the service refuses it
    return true;
  }
  if (out.size() > VARDO_MAX_TOKEN) {
    wipe(out);
    out.clear();
    return false;
  }
  return true;
}

int VardoServiceManager::openSession(const std::string& keyId, std::string* password, std::string& sessionId,
                                     const std::string& tokenFolder, std::string* text)
{
  std::string none;
  std::string& pswd = password != nullptr ? *password : none;
  // Lower case by arithmetic: a table lookup would follow the password.
  for (char& c : pswd)
    c = static_cast<char>(utct::asciiLower(static_cast<unsigned char>(c)));
  _ns1__CSCreateSignSession call;
  call.keyId = keyId;
  std::vector<unsigned char> token;
  xsd__base64Binary binary;
  if (!pswd.empty()) {
    std::string text64 = tokenFolder.empty() ? getToken() : getTokenFromFile(tokenFolder);
    if (text64.empty())
      return RC_NO_AUTH_TOKEN;
    const bool fits = decodeToken(text64, token);
    wipe(text64);
    if (!fits) {
      if (text != nullptr)
        *text = "authentication token too long";
      sessionId.clear();
      return RC_FAILURE;
    }
    binary = binaryOf(token);
    call.password = &pswd;
    call.signedAuthToken = &binary;
  }
  endCall();
  errno = 0;
  _ns1__CSCreateSignSessionResponse response;
  const int err = m_proxy->CSCreateSignSession(m_url.c_str(), "", &call, &response);
  wipe(token);
  if (response.return_ != nullptr && response.return_->sessionId != nullptr)
    sessionId = *response.return_->sessionId;
  else
    sessionId.clear();
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::closeSession(const std::string& sessionId, std::string* text)
{
  endCall();
  errno = 0;
  _ns1__CSCloseSignSession call;
  call.sessionId = sessionId;
  _ns1__CSCloseSignSessionResponse response;
  const int err = m_proxy->CSCloseSignSession(m_url.c_str(), "", &call, &response);
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::cloneSession(const std::string& sessionId, std::string& newSessionId, std::string* text)
{
  endCall();
  errno = 0;
  _ns1__CSCloneSignSession call;
  call.sessionId = sessionId;
  _ns1__CSCloneSignSessionResponse response;
  const int err = m_proxy->CSCloneSignSession(m_url.c_str(), "", &call, &response);
  if (err == SOAP_OK && response.return_ != nullptr)
    newSessionId = *response.return_;
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::getChellenge(const std::string& keyId, std::string& challenge, std::string* text)
{
  endCall();
  errno = 0;
  _ns1__CSGetChallenge call;
  call.keyId = keyId;
  _ns1__CSGetChallengeResponse response;
  const int err = m_proxy->CSGetChallenge(m_url.c_str(), "", &call, &response);
  if (err == SOAP_OK && response.return_ != nullptr)
    challenge = *response.return_;
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::getKeyInfo(const std::string& token, std::vector<SSKeyInfo>& keys, std::string* text)
{
  if (token.empty())
    return RC_NO_AUTH_TOKEN;
  std::vector<unsigned char> bytes;
  if (!decodeToken(token, bytes)) {
    if (text != nullptr)
      *text = "authentication token too long";
    return RC_FAILURE;
  }
  endCall();
  errno = 0;
  _ns1__CSGetKeysInformation call;
  call.signedAuthToken = binaryOf(bytes);
  _ns1__CSGetKeysInformationResponse response;
  const int err = m_proxy->CSGetKeysInformation(m_url.c_str(), "", &call, &response);
  wipe(bytes);
  if (err == SOAP_OK) {
    for (const ns1__keyInformation* k : response.return_) {
      if (k == nullptr)
        continue;
      SSKeyInfo info;
      info.expirationUseKey = k->expirationUseKey != nullptr ? *k->expirationUseKey : 0;
      info.sid = k->sid != nullptr ? *k->sid : std::string();
      info.status = k->status != nullptr ? static_cast<int>(*k->status) : -1;
      info.numberOpenSession = k->numberOpenSession;
      keys.push_back(info);
    }
  }
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::sign(const std::string& sessionId, std::string* password, std::vector<char> hash,
                              std::string* description, std::vector<char>& signature, std::string* text)
{
  if (hash.size() > VARDO_MAX_HASH) {
    if (text != nullptr)
      *text = "digest too long";
    return RC_FAILURE;
  }
  endCall();
  errno = 0;
  _ns1__CSSignDigest call;
  call.sessionId = sessionId;
  if (password != nullptr && !password->empty())
    call.password = password;
  if (description != nullptr && !description->empty())
    call.description = description;
  call.hash.__ptr = hash.empty() ? nullptr : reinterpret_cast<unsigned char*>(hash.data());
  call.hash.__size = static_cast<int>(hash.size());
  _ns1__CSSignDigestResponse response;
  const int err = m_proxy->CSSignDigest(m_url.c_str(), "", &call, &response);
  if (err == SOAP_OK && response.return_ != nullptr && response.return_->__size >= 0) {
    const char* p = reinterpret_cast<const char*>(response.return_->__ptr);
    signature.assign(p, p + (p != nullptr ? response.return_->__size : 0));
  }
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::sendWithToken(std::string& token, std::string* text,
                                       const std::function<int(std::vector<unsigned char>&)>& send)
{
  if (token.empty())
    return RC_NO_AUTH_TOKEN;
  std::vector<unsigned char> bytes;
  const bool fits = decodeToken(token, bytes);
  wipe(token);
  if (!fits) {
    if (text != nullptr)
      *text = "authentication token too long";
    return RC_FAILURE;
  }
  endCall();
  errno = 0;
  const int err = send(bytes);
  wipe(bytes);
  const int rc = err == SOAP_OK ? RC_OK : processFault(m_proxy, err, text);
  endCall();
  return rc;
}

int VardoServiceManager::unloadSealKey(std::string token, std::string* text)
{
  return sendWithToken(token, text, [this](std::vector<unsigned char>& bytes) {
    _ns1__CSUnloadSealKey call;
    call.signedAuthToken = binaryOf(bytes);
    _ns1__CSUnloadSealKeyResponse response;
    return m_proxy->CSUnloadSealKey(m_url.c_str(), "", &call, &response);
  });
}

int VardoServiceManager::updateSealKeyUsagePeriod(std::string token, std::string* text)
{
  return sendWithToken(token, text, [this](std::vector<unsigned char>& bytes) {
    _ns1__CSUpdateSealKeyUsagePeriod call;
    call.signedAuthToken = binaryOf(bytes);
    _ns1__CSUpdateSealKeyUsagePeriodResponse response;
    return m_proxy->CSUpdateSealKeyUsagePeriod(m_url.c_str(), "", &call, &response);
  });
}

}  // namespace connector
