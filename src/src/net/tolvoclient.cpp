#include "src/src/net/tolvoclient.h"

#include <climits>
#include <cstring>

#include "Logger.h"
#include "src/src/net/esealclient.h"

namespace {

void logLine(ILogger::Severity severity, const std::string& text)
{
  Logger& log = Logger::get();
  if (log.enabled && log.level >= severity)
    log.log(severity, text.c_str());
}

std::string keyPattern(const std::string& key)
{
  return "\"" + key + "\":";
}

bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

const std::map<std::string, int> TolvoClient::errorCodesMap = {
    {"IMPROPER_SIGN_SESSION_STATUS", tolvo::kImproperSessionStatus},
    {"SIGN_SERVICE_ERROR", tolvo::kSignServiceError},
    {"NO_KEY_TO_SIGN", tolvo::kNoKeyToSign},
    {"SESSION_NOT_FOUND", tolvo::kSessionNotFound},
    {"KEY_BLOCKED", tolvo::kKeyBlocked},
    {"INTERNAL_ERROR", tolvo::kInternalError},
};

std::size_t writeDownloadedFileToMemoryTolvo(char* data, std::size_t size, std::size_t count, void* vector)
{
  return writeDownloadedFileToMemory(data, size, count, vector);
}

std::string extractString(const std::string& json, const std::string& key)
{
  const std::string pattern = keyPattern(key);
  const std::size_t at = json.find(pattern);
  if (at == std::string::npos)
    return std::string();
  const std::size_t open = json.find('"', at + pattern.size());
  if (open == std::string::npos || open + 1 >= json.size())
    return std::string();
  const std::size_t close = json.find('"', open + 1);
  if (close == std::string::npos)
    return std::string();
  return json.substr(open + 1, close - open - 1);
}

std::optional<std::int32_t> extractIntOrNull(const std::string& json, const std::string& key)
{
  const std::string pattern = keyPattern(key);
  const std::size_t at = json.find(pattern);
  if (at == std::string::npos)
    return std::nullopt;
  std::size_t pos = at + pattern.size();
  while (pos < json.size() && isBlank(json[pos]))
    ++pos;
  if (json.compare(pos, 4, "null") == 0)
    return std::nullopt;
  bool negative = false;
  if (pos < json.size() && json[pos] == '-') {
    negative = true;
    ++pos;
  }
  if (pos >= json.size() || json[pos] < '0' || json[pos] > '9')
    return 0;
  // Accumulated as a negative number, which reaches INT32_MIN as well.
  std::int64_t value = 0;
  for (; pos < json.size() && json[pos] >= '0' && json[pos] <= '9'; ++pos) {
    value = value * 10 - (json[pos] - '0');
    if (value < INT32_MIN)
      return std::nullopt;
  }
  if (!negative) {
    value = -value;
    if (value > INT32_MAX)
      return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

void parseSignResponse(const std::string& answer, std::string& signData, std::string& sessionValidUntil,
                       std::optional<std::int32_t>& remainingSignatures)
{
  signData = extractString(answer, "signData");
  sessionValidUntil = extractString(answer, "sessionValidUntil");
  remainingSignatures = extractIntOrNull(answer, "remainingSignatures");
}

TolvoClient::~TolvoClient()
{
  if (curl != nullptr)
    curl_easy_cleanup(curl);
  for (; m_globalInits > 0; --m_globalInits)
    restclient::globalCleanup();
}

void TolvoClient::init(const char* url)
{
  serviceUrl = url != nullptr ? std::string(url) : std::string();
  restclient::globalInit();
  ++m_globalInits;
  if (curl != nullptr)
    curl_easy_cleanup(curl);
  curl = curl_easy_init();
  setCurlOptions(timeout, connectTimeout);
}

void TolvoClient::setCurlOptions(long long t, long long connect)
{
  timeout = t;
  connectTimeout = connect;
  restclient::setCommonOptions(curl, t, connect, user, password,
                               &writeDownloadedFileToMemoryTolvo);
}

std::string TolvoClient::getErrorDescription(CURLcode rc, const char* errorBuffer)
{
  return restclient::errorDescription(rc, errorBuffer);
}

std::string TolvoClient::getCurlVersion()
{
  return restclient::curlVersion();
}

long TolvoClient::getResponseCode()
{
  return restclient::responseCode(curl);
}

bool TolvoClient::checkReturnCode()
{
  return getResponseCode() == 200;
}

int TolvoClient::curlErrorToKMError(CURLcode rc)
{
  switch (rc) {
  case CURLE_OK: return tolvo::kOk;
  case CURLE_URL_MALFORMAT: return tolvo::kMalformedUrl;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT: return tolvo::kCannotConnect;
  case CURLE_OPERATION_TIMEDOUT: return tolvo::kTimeout;
  case CURLE_ABORTED_BY_CALLBACK: return tolvo::kCancelled;
  case CURLE_SSL_CONNECT_ERROR: return tolvo::kSslError;
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_INVALIDCERTSTATUS: return tolvo::kSslCertError;
  default: return tolvo::kTransferError;
  }
}

int TolvoClient::getErrorFromResponse(const TolvoResult& result)
{
  if (result.httpStatus == 401)
    return tolvo::kWrongPassword;
  const auto found = errorCodesMap.find(extractString(result.message, "code"));
  return found != errorCodesMap.end() ? found->second : tolvo::kInternalError;
}

TolvoResult TolvoClient::analyzeResult(CURLcode& rc, const std::vector<char>& body, const char* errorBuffer)
{
  TolvoResult result;
  if (rc != CURLE_OK) {
    result.message = getErrorDescription(rc, errorBuffer);
    logLine(ILogger::Error, "TolvoClient::analyzeResult ERROR : curl return value: " +
                                std::to_string(static_cast<int>(rc)) + " description:" + result.message);
    result.code = curlErrorToKMError(rc);
    return result;
  }
  const std::string text(body.data(), body.size());
  const long status = getResponseCode();
  if (status == 200) {
    parseSignResponse(text, result.signData, result.sessionValidUntil, result.remainingSignatures);
    return result;
  }
  result.httpStatus = static_cast<int>(status);
  result.message = text;
  result.code = getErrorFromResponse(result);
  logLine(ILogger::Error, "TolvoClient::analyzeResult ERROR : response code: " + std::to_string(status) +
                              " response: " + text);
  return result;
}

TolvoResult TolvoClient::sign(const char* data, std::size_t, const std::string& sessionId)
{
  TolvoResult result;
  if (data == nullptr) {
    result.code = 1;  // EKM_BAD_ARGS
    return result;
  }
  if (curl == nullptr) {
    // init has not run: no endpoint to send to.
    result.code = tolvo::kTransferError;
    result.message = getErrorDescription(CURLE_FAILED_INIT, "");
    return result;
  }
  std::vector<char> body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_URL, serviceUrl.c_str());

  const std::string head = "{\"data\": " + restclient::jsonText(data) + ",\"sessionHsmId\": ";
  std::string request = head + restclient::jsonText(sessionId) + "}";
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.size()));

  logLine(ILogger::Info, "TolvoClient sign : send request to server " + serviceUrl);
  logLine(ILogger::Debug, "TolvoClient sign : request: " + head + "\"******\"}");

  restclient::setCancelFlag(curl, cancelFlag);
  CURLcode rc = curl_easy_perform(curl);
  result = analyzeResult(rc, body, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, static_cast<char*>(nullptr));
  curl_slist_free_all(headers);
  restclient::wipeText(request);
  return result;
}
