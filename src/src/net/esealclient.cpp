/*
 * Talks over libcurl to a REST service that seals and time-stamps documents, and turns its answers
 * into numeric API codes. Sealing and time-stamping first ask the service for its upload limit,
 * then check the input and open the output, attach a two-part form, send it, and keep the output
 * only if the service answered 200 and the file was written in full. The transfers of a client
 * share one curl handle, so perform sets the method, URL and body buffer anew each time and frees
 * the form afterwards. The connection test maps HTTP statuses itself, while the other operations
 * go through analyzeResult. The restclient functions hold the transfer settings and text helpers
 * that do not depend on the class.
 */
#include "src/src/net/esealclient.h"

#include <cstdio>
#include <cstring>
#include <locale>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "File.h"
#include "OutputFile.h"
#include "Logger.h"
#include "MemFile.h"
#include "signcert.h"

namespace {

// API result codes of this client.
enum : int {
  // These numbers leave the client as int results and in SealResult::code, and the header quotes
  // some of them (165, 215, 217), so changing a value changes what callers compare against.
  RC_OK = 0,
  RC_INV_PAR = 20,                    // EMRV_API_INV_PAR
  RC_PASSWORD = 46,                   // EMRV_PASSWORD
  RC_OP_INFILE = 56,                  // EMRV_OP_INFILE
  RC_OP_OUTFILE = 57,                 // EMRV_OP_OUTFILE
  RC_WR_OUTFILE = 62,                 // EMRV_WR_OUTFILE
  RC_USERCRT = 72,                    // EMRV_USERCRT
  RC_TCP_TIMEOUT = 106,               // EMRV_TCP_TIMEOUT
  RC_ACTION_CANCELLED = 165,          // EMRV_ACTION_CANCELLED
  RC_CONNECTION_FAILED = 204,         // EMRV_CONNECTION_FAILED
  RC_AUTH_ERROR = 209,                // EMRV_AUTH_ERROR
  RC_SERVER_ERROR = 210,              // EMRV_SERVER_ERROR
  RC_CURL_ERROR = 211,                // EMRV_CURL_ERROR
  RC_INV_ALIAS = 212,                 // EMRV_INV_ALIAS
  RC_KEY_PERM = 213,                  // EMRV_KEY_PERM
  RC_UNSUPPORTED_HASH = 215,          // EMRV_UNSAPORTED_HASH_ALGO
  RC_INFILE_SIZE = 217,               // EMRV_VARDO_INFILE_SIZE
  RC_SSL_CERT_ERROR = 218,            // EMRV_VARDO_SSL_CERT_ERROR
  RC_SSL_ERROR = 219,                 // EMRV_VARDO_SSL_ERROR
  RC_MALFORMAT_URL = 220,             // EMRV_MALFORMAT_URL
  RC_COULDNT_RESOLVE_HOST = 221,      // EMRV_COULDNT_RESOLVE_HOST
  RC_GRAPH_SIZE = 222,                // EMRV_VARDO_GRAPH_SIZE
  RC_SESSION_NOT_FOUND = 232,         // EMRV_VARDO_SESSION_NOT_FOUND
  RC_SESSION_EXPIRED = 234,           // EMRV_VARDO_SESSSION_EXPIRED
  RC_CANNOT_SIGN = 235,               // EMRV_VARDO_CANNOT_SIGN_DOCUMENT
  RC_CANNOT_ADD_LONG_FORM = 236,      // EMRV_VARDO_CANNOT_ADD_LONG_FORM
  RC_INVALID_VISUALIZATION = 239,     // EMRV_VARDO_INVALID_VISUALIZATION
};

// Markers of a refusal body, tried in this order; the first that occurs sets
// the code. A size marker's code depends on which of the two parts was larger
// (kSizeMarker stands for it).
constexpr int kSizeMarker = -1;
struct BodyMarker {
  const char* text;
  int code;
};
// The texts are searched for as exact, case-sensitive substrings anywhere in the body, so their
// spelling, including the triple S in one of them, must stay byte for byte.
constexpr BodyMarker kBodyMarkers[] = {
    {"org.apache.tomcat.util.http.fileupload.impl.FileSizeLimitExceededException", kSizeMarker},
    {"org.apache.tomcat.util.http.fileupload.impl.SizeLimitExceededException", kSizeMarker},
    {"VARDO_SESSION_NOT_FOUND", RC_SESSION_NOT_FOUND},
    {"VARDO_SESSSION_EXPIRED", RC_SESSION_EXPIRED},
    {"ErrorInvalidVisualizationRectangle", RC_INVALID_VISUALIZATION},
    {"ErrorInvalidVisualizationPage", RC_INVALID_VISUALIZATION},
    {"ErrorSignData", RC_CANNOT_SIGN},
    {"ErrorAddLongForm", RC_CANNOT_ADD_LONG_FORM},
};

// The configured level is a ceiling: a message passes when its severity value is not above it, and
// nothing passes while the log is disabled.
bool logAt(ILogger::Severity severity)
{
  Logger& log = Logger::get();
  return log.enabled && log.level >= severity;
}

// Callers build the text before this check, so a costly message costs its concatenation even when
// it is then dropped.
void logLine(ILogger::Severity severity, const std::string& text, const char* category = nullptr)
{
  if (logAt(severity))
    Logger::get().log(severity, text.c_str(), category);
}

std::string textOf(const std::vector<char>& body)
{
  // The body carries no terminating zero, so its length is passed explicitly.
  return std::string(body.data(), body.size());
}

// The file-name part of a slash-separated path (empty after a final slash).
std::string fileNamePart(const char* path)
{
  const std::string p(path != nullptr ? path : "");
  const std::size_t slash = p.rfind('/');
  // For "/data/in/a.pdf" the last slash is at index 8 and the result is "a.pdf"; a name without a
  // slash comes back whole.
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Numbers in the stream's default form (%g with six digits), independent of
// the global locale.
template <class T>
std::string numberText(T value)
{
  std::ostringstream s;
  // A locale with a decimal comma would turn 12.5 into "12,5" and break the JSON that sealRequest
  // builds from these texts.
  s.imbue(std::locale::classic());
  s << value;
  return s.str();
}

// Serialises libcurl's global start and stop between clients created or destroyed on different
// threads.
std::mutex g_globalMutex;

}  // namespace

// ---------------------------------------------------------------- shared helpers

std::size_t writeDownloadedFileToMemory(char* data, std::size_t size, std::size_t count, void* vector)
{
  auto* out = static_cast<std::vector<char>*>(vector);
  if (data == nullptr || out == nullptr)
    return 0;
  // Dividing instead of multiplying keeps the check itself from overflowing. Once it passes, size
  // * count is at most kMaxAnswer (67108864) and cannot wrap.
  if (size != 0 && count > restclient::kMaxAnswer / size)
    return 0;
  const std::size_t n = size * count;
  // The bytes already held count too: with 67108860 stored, a chunk of 4 is taken and one of 5 is
  // refused. The subtraction cannot go below zero as long as the vector is filled only through
  // this function.
  if (n > restclient::kMaxAnswer - out->size())
    return 0;
  out->insert(out->end(), data, data + n);
  return n;
}

namespace restclient {

// libcurl counts these calls, so each one needs its own globalCleanup; the client pairs them in
// its constructor and destructor.
void globalInit()
{
  std::lock_guard<std::mutex> lock(g_globalMutex);
  curl_global_init(CURL_GLOBAL_ALL);
}

void globalCleanup()
{
  std::lock_guard<std::mutex> lock(g_globalMutex);
  curl_global_cleanup();
}

// Can be called again on the same handle to change the limits. It leaves the cancel callback and
// the low-speed limits alone, since it does not set those options.
void setCommonOptions(CURL* curl, long long timeout, long long connectTimeout, const std::string& user,
                      const std::string& password, curl_write_callback sink)
{
  if (curl == nullptr)
    return;
  // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTimeout));
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  // Only web addresses are fetched, and a redirect may not lead elsewhere
  // (file:, ftp:, ...) nor on for ever.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // An announced length over the cap ends the transfer before the body; the
  // sink enforces the cap for answers without one.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswer));
  // libcurl copies string options, so this local text and the credentials below may go away once
  // they are set.
  const std::string agent = curlVersion();
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
  // libcurl splits this text at the first colon, so a password may contain colons but a user name
  // may not: "a:b:c" means user "a" with password "b:c".
  std::string credentials = user + ":" + password;
  curl_easy_setopt(curl, CURLOPT_USERPWD, credentials.c_str());
  wipeText(credentials);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name; VERIFYPEER above checks the chain
  // of trust, and neither check replaces the other.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Adds the operating system's certificate store to the trust anchors and lets the TLS library
  // pick a client certificate by itself where it supports that.
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA | CURLSSLOPT_AUTO_CLIENT_CERT));
}

namespace {

// libcurl's progress callback: non-zero ends the transfer.
int abortWhenCancelled(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace

// Only the pointer is stored, and the flag is read on each progress call, so a change made by
// another thread during a transfer is noticed.
void setCancelFlag(CURL* curl, const std::atomic<bool>* flag)
{
  if (curl == nullptr)
    return;
  if (flag == nullptr) {
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
    return;
  }
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &abortWhenCancelled);
  // The option takes a plain void pointer, hence the cast; abortWhenCancelled restores the const
  // and only loads the value.
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(flag));
  // Progress calls are off by default in libcurl, so without this the callback set above would
  // never run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
}

std::string errorDescription(CURLcode rc, const char* errorBuffer)
{
  std::string text = curl_easy_strerror(rc);
  text += "; Error description: ";
  // The read is bounded by the size libcurl defines for error buffers. Without a buffer the text
  // simply ends after the label.
  if (errorBuffer != nullptr)
    text.append(errorBuffer, ::strnlen(errorBuffer, CURL_ERROR_SIZE));
  return text;
}

std::string curlVersion()
{
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  return info != nullptr && info->version != nullptr ? info->version : "";
}

long responseCode(CURL* curl)
{
  long status = 0;
  // Zero also covers a missing handle and a failed lookup, so callers can compare the status
  // without a separate error path.
  if (curl == nullptr || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
    return 0;
  return status;
}

std::string jsonText(const std::string& text)
{
  static const char* hex = "0123456789abcdef";
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (const char ch : text) {
    // The unsigned value matters: where char is signed, a UTF-8 byte of 0x80 or above would be
    // negative and be taken for a control character below.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:
      if (c < 0x20) {
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 15];
      } else {
        out += ch;
      }
    }
  }
  out += '"';
  return out;
}

std::string queryValue(CURL* curl, const std::string& value)
{
  // Escapes the value alone, so "a b&c" becomes "a%20b%26c" and cannot add a second query
  // parameter.
  char* escaped = curl_easy_escape(curl, value.data(), static_cast<int>(value.size()));
  if (escaped == nullptr)
    throw std::bad_alloc();
  std::string out(escaped);
  // The escaped text belongs to libcurl and has to go back through its own release function.
  curl_free(escaped);
  return out;
}

void wipeText(std::string& text)
{
  // Writing through a volatile pointer keeps the compiler from dropping stores to a text that is
  // about to be discarded. The clear comes last because it sets the size to zero, which bounds the
  // loop.
  volatile char* p = text.empty() ? nullptr : &text[0];
  for (std::size_t i = 0; i < text.size(); ++i)
    p[i] = 0;
  text.clear();
}

}  // namespace restclient

// ---------------------------------------------------------------- MrvSealClient

MrvSealClient::MrvSealClient(const std::string& serviceUrl, const std::string& certificateAlias,
                             const std::string& user, const std::string& password)
    : m_serviceUrl(serviceUrl),
      m_certificateAlias(certificateAlias),
      m_user(user),
      m_password(password),
      m_digestNames{{LV_HASH_DHF_ALGO_SHA256, "SHA256"}, {LV_HASH_DHF_ALGO_SHA384, "SHA384"},
                    {LV_HASH_DHF_ALGO_SHA512, "SHA512"}}
{
  // The global state has to exist before the first handle is made.
  restclient::globalInit();
  // May yield null. The constructor does not report it; option setters then do nothing and perform
  // answers CURLE_FAILED_INIT.
  m_curl = curl_easy_init();
  setCurlOptions(m_timeout, m_connectTimeout);
}

MrvSealClient::~MrvSealClient()
{
  // The form is detached while the handle still exists, then the handle goes, and the global state
  // is given up only after that.
  releaseForm();
  if (m_curl != nullptr)
    curl_easy_cleanup(m_curl);
  restclient::globalCleanup();
  restclient::wipeText(m_password);
}

// Also runs from the constructor with the member defaults of 100 seconds. A later call replaces
// the connect limit set by setStallTimeout but leaves its low-speed rule in force.
void MrvSealClient::setCurlOptions(long long timeout, long long connectTimeout)
{
  m_timeout = timeout;
  m_connectTimeout = connectTimeout;
  restclient::setCommonOptions(m_curl, timeout, connectTimeout, m_user, m_password,
                               &writeDownloadedFileToMemory);
}

void MrvSealClient::setCancelFlag(const std::atomic<bool>* flag)
{
  // Kept besides the callback so that perform can refuse to start a transfer when the flag is
  // already set.
  m_cancelFlag = flag;
  restclient::setCancelFlag(m_curl, flag);
}

void MrvSealClient::setStallTimeout(long seconds)
{
  // Zero or less is ignored, since zero would switch the low-speed check off in libcurl instead of
  // tightening it.
  if (m_curl == nullptr || seconds <= 0)
    return;
  m_connectTimeout = seconds;
  curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT, seconds);
  // Less than one byte a second for that long counts as a stall.
  curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, seconds);
}

std::string MrvSealClient::getErrorDescription(CURLcode rc, const char* errorBuffer)
{
  return restclient::errorDescription(rc, errorBuffer);
}

std::string MrvSealClient::getCurlVersion()
{
  return restclient::curlVersion();
}

// A refused connection shares its code with an unresolved host. Codes without a case, such as the
// write error raised when the sink refuses an oversized answer, end as RC_CURL_ERROR.
int MrvSealClient::curlErrorToMrvError(CURLcode rc)
{
  switch (rc) {
  case CURLE_OK: return RC_OK;
  case CURLE_URL_MALFORMAT: return RC_MALFORMAT_URL;
  case CURLE_COULDNT_RESOLVE_HOST:
  case CURLE_COULDNT_CONNECT: return RC_COULDNT_RESOLVE_HOST;
  case CURLE_OPERATION_TIMEDOUT: return RC_TCP_TIMEOUT;
  case CURLE_ABORTED_BY_CALLBACK: return RC_ACTION_CANCELLED;
  case CURLE_SSL_CONNECT_ERROR: return RC_SSL_ERROR;
  case CURLE_SSL_CERTPROBLEM:
  case CURLE_PEER_FAILED_VERIFICATION:
  case CURLE_SSL_INVALIDCERTSTATUS: return RC_SSL_CERT_ERROR;
  default: return RC_CURL_ERROR;
  }
}

long MrvSealClient::getResponseCode()
{
  return restclient::responseCode(m_curl);
}

bool MrvSealClient::checkReturnCode()
{
  return getResponseCode() == 200;
}

std::string MrvSealClient::query(const char* path, const std::string& value)
{
  // The path brings its own leading slash and the "?alias=" part, so only the value is escaped.
  return m_serviceUrl + path + restclient::queryValue(m_curl, value);
}

// Can be called at any time and repeatedly: both libcurl free functions accept null, and the
// members are reset after freeing.
void MrvSealClient::releaseForm()
{
  // Detaching comes before freeing, or the handle would keep pointers to released memory for its
  // next transfer.
  if (m_curl != nullptr) {
    curl_easy_setopt(m_curl, CURLOPT_MIMEPOST, static_cast<curl_mime*>(nullptr));
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  }
  curl_mime_free(m_form);
  m_form = nullptr;
  curl_slist_free_all(m_headers);
  m_headers = nullptr;
}

void MrvSealClient::attachFileAndRequest(const char* path, const std::string& request)
{
  // Frees a form left from an earlier call that was never sent, so the member never loses track of
  // one.
  releaseForm();
  if (m_curl == nullptr)
    return;
  m_form = curl_mime_init(m_curl);
  curl_mimepart* file = curl_mime_addpart(m_form);
  curl_mime_name(file, "file");
  // Only the path is recorded here; the file is read during the transfer, so it must stay in place
  // until perform returns.
  curl_mime_filedata(file, path);
  curl_mimepart* text = curl_mime_addpart(m_form);
  curl_mime_name(text, "request");
  // libcurl copies these bytes, which is why timestamp may pass a temporary string.
  curl_mime_data(text, request.data(), request.size());
  curl_easy_setopt(m_curl, CURLOPT_MIMEPOST, m_form);
}

// Appends to `body` without clearing it, so callers pass a fresh vector. The form is released on
// each way out, including the two that send nothing.
CURLcode MrvSealClient::perform(const std::string& url, bool post, std::vector<char>& body, char* errorBuffer)
{
  if (m_curl == nullptr) {
    releaseForm();
    return CURLE_FAILED_INIT;
  }
  // A call cancelled before this transfer does not connect at all.
  if (m_cancelFlag != nullptr && m_cancelFlag->load(std::memory_order_acquire)) {
    releaseForm();
    return CURLE_ABORTED_BY_CALLBACK;
  }
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(m_curl, CURLOPT_URL, url.c_str());
  if (post) {
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    // The list is empty at this point because attachFileAndRequest released the previous one.
    // libcurl does not copy header lists, so it must live until the transfer ends.
    m_headers = curl_slist_append(m_headers, "Content-Type: multipart/form-data");
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    // The form was attached by attachFileAndRequest and is set again here, since
    // CURLOPT_POST switches the handle back to a plain body.
    curl_easy_setopt(m_curl, CURLOPT_MIMEPOST, m_form);
  } else {
    // A GET after a POST of the same handle.
    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode rc = curl_easy_perform(m_curl);
  // The HTTP status stays readable from the handle after this, which analyzeResult and
  // testConnection rely on.
  releaseForm();
  // The error buffer and body belong to the caller, so the handle must not keep their addresses
  // beyond this call.
  curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
  curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  return rc;
}

// A failed transfer leaves httpStatus at 0 and carries libcurl's text as message. Exactly 200
// counts as success; other statuses keep the body as message and get a code from the status and
// the markers.
SealResult MrvSealClient::analyzeResult(CURLcode& rc, const std::vector<char>& body, const char* errorBuffer,
                                        const char* outPath, GenericFile* out, bool largerFile)
{
  SealResult result;
  if (rc != CURLE_OK) {
    result.message = getErrorDescription(rc, errorBuffer);
    logLine(ILogger::Error, "MrvSealClient::analyzeResult ERROR : curl return value: " +
                                std::to_string(static_cast<int>(rc)) + " description:" + result.message);
    result.code = curlErrorToMrvError(rc);
    return result;
  }
  result.httpStatus = static_cast<int>(getResponseCode());
  if (result.httpStatus == 200) {
    // A write result other than zero is a failure. An empty body with status 200 is written
    // nowhere and still counts as success, so callers that need content check for it themselves.
    if (out != nullptr && !body.empty() && out->write(body.size(), body.data()) != 0) {
      // A partial answer must not pass for the sealed document.
      result.code = RC_WR_OUTFILE;
      logLine(ILogger::Error, std::string("MrvSealClient::analyzeResult ERROR : cannot write response to file: ") +
                                  (outPath != nullptr ? outPath : ""));
      return result;
    }
    if (outPath != nullptr)
      logLine(ILogger::Info, std::string("MrvSealClient::analyzeResult : save response to file: ") + outPath);
    return result;
  }
  result.message = textOf(body);
  // This is only the fallback: a marker found in the body overrides it, so a 401 whose body
  // contains "ErrorSignData" yields 235 instead of 209.
  result.code = result.httpStatus == 401 ? RC_AUTH_ERROR : RC_SERVER_ERROR;
  for (const BodyMarker& m : kBodyMarkers) {
    if (result.message.find(m.text) != std::string::npos) {
      result.code = m.code != kSizeMarker ? m.code : (largerFile ? RC_INFILE_SIZE : RC_GRAPH_SIZE);
      break;
    }
  }
  logLine(ILogger::Error, "MrvSealClient::analyzeResult ERROR : response code: " +
                              std::to_string(result.httpStatus) + " response: " + result.message);
  return result;
}

// Does not use analyzeResult because statuses mean something narrower here: 400 is an unknown
// alias, 403 a key without permission, and 401 gives 46 instead of 209. Others, such as 500, give
// 204.
int MrvSealClient::testConnection()
{
  logLine(ILogger::Info,
          "MrvSealClient::testConnection BEGIN urlAddress: " + m_serviceUrl + " certificateAlias: " +
              m_certificateAlias,
          "PARAMETERS");
  std::vector<char> body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const CURLcode rc = perform(query("/login/check-login-credentials?alias=", m_certificateAlias), false, body,
                              errorBuffer);
  // After a failed transfer the handle may hold no meaningful status, so zero is logged instead.
  const long status = rc == CURLE_OK ? getResponseCode() : 0;
  std::string line = "MrvSealClient::testConnection : curl return code: " + std::to_string(static_cast<int>(rc)) +
                     " server return code: " + std::to_string(status);
  if (rc != CURLE_OK)
    line += "\nerror description:\n" + getErrorDescription(rc, errorBuffer);
  logLine(ILogger::Info, line);
  int result;
  if (rc != CURLE_OK)
    result = curlErrorToMrvError(rc);
  else if (status == 200)
    result = RC_OK;
  else if (status == 400)
    result = RC_INV_ALIAS;
  else if (status == 401)
    result = RC_PASSWORD;
  else if (status == 403)
    result = RC_KEY_PERM;
  else
    result = RC_CONNECTION_FAILED;
  if (result != RC_OK)
    logLine(ILogger::Info, textOf(body));
  return result;
}

SealResult MrvSealClient::getCertificate(SignedCertificate* cert)
{
  logLine(ILogger::Info,
          "MrvSealClient::getCertificate BEGIN urlAddress: " + m_serviceUrl + " certificateAlias: " +
              m_certificateAlias,
          "PARAMETERS");
  SealResult result;
  if (cert == nullptr) {
    result.code = RC_INV_PAR;
  } else {
    std::vector<char> body;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURLcode rc = perform(query("/certificate?alias=", m_certificateAlias), false, body, errorBuffer);
    // The certificate is parsed from a file object, so analyzeResult writes the body into this
    // in-memory one.
    MemFile answer;
    result = analyzeResult(rc, body, errorBuffer, nullptr, &answer, false);
    if (result.code == RC_OK) {
      // An empty answer is no certificate either.
      long read = 0;
      if (answer.length() > 0) {
        // The answer was just written into this object, so reading has to restart at its
        // beginning.
        answer.set_pos(0);
        try {
          read = cert->read(&answer, static_cast<long>(answer.length()), 0);
        } catch (const std::exception&) {
          read = 0;
        }
      }
      if (read < 1) {
        logLine(ILogger::Error,
                "MrvSealClient::getCertificate : cannot save recived certificate to SignedCertificate object");
        result.code = RC_USERCRT;
      }
    }
  }
  logLine(ILogger::Info, "MrvSealClient::getCertificate END return:" + std::to_string(result.code));
  return result;
}

// Scans for the key instead of parsing the JSON, and the first occurrence counts. In
// {"maxFileUploadSize": 5242880} the key starts at 1 and ends before 20, the colon and blank are
// skipped, and the digits from 22 to 28 give 5242880.
int MrvSealClient::getFileSizeFromJson(const std::string& answer)
{
  static const std::string key = "\"maxFileUploadSize\"";
  std::size_t pos = answer.find(key);
  if (pos == std::string::npos)
    throw std::invalid_argument("stoi");
  pos += key.size();
  while (pos < answer.size() && (answer[pos] == ':' || answer[pos] == ' '))
    ++pos;
  std::size_t end = pos;
  // Only plain digits are taken, so a quoted or negative number leaves an empty text and stoi
  // throws; 3000000000 throws as well, because it exceeds a 32-bit int.
  while (end < answer.size() && answer[end] >= '0' && answer[end] <= '9')
    ++end;
  // std::stoi throws invalid_argument or out_of_range, both with the text "stoi".
  return std::stoi(answer.substr(pos, end - pos));
}

// `size` is written only on success. The conversion error is not caught here and passes through
// timestamp and sign, at a point where they have not opened any file yet.
int MrvSealClient::getMaxFileSize(long& size)
{
  logLine(ILogger::Info, "MrvSealClient::getMaxFileSize BEGIN urlAddress: " + m_serviceUrl, "PARAMETERS");
  std::vector<char> body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode rc = perform(m_serviceUrl + "/configuration", false, body, errorBuffer);
  MemFile answer;
  const SealResult result = analyzeResult(rc, body, errorBuffer, nullptr, &answer, false);
  if (result.code == RC_OK) {
    const std::string text = textOf(body);
    size = static_cast<long>(static_cast<std::int64_t>(getFileSizeFromJson(text)));
    logLine(ILogger::Info, text);
    logLine(ILogger::Info, "MrvSealClient::getMaxFileSize END return: " + std::to_string(result.code) +
                               " size: " + std::to_string(size));
  }
  return result.code;
}

int MrvSealClient::analyzeFiles(const char* inPath, const char* outPath, OutputFile* outFile, long& maxSize,
                                unsigned long& inLength)
{
  File in;
  if (inPath == nullptr || in.open(inPath, "rb") != 0)
    return RC_OP_INFILE;
  const std::int64_t length = in.length();
  // Opened only to measure it; libcurl opens the file again by its path for the upload.
  in.close();
  if (length < 0)
    return RC_OP_INFILE;
  inLength = static_cast<unsigned long>(length);
  // The limit itself is allowed: with a maximum of 1000, a file of 1000 bytes passes and one of
  // 1001 gives 217.
  if (maxSize < length)
    return RC_INFILE_SIZE;
  // Opened last, so an unreadable or oversized input leaves the output path untouched. Note the
  // opposite conventions: this fopen reports success as 1, the input's open as 0.
  if (outPath == nullptr || outFile == nullptr || outFile->fopen(outPath, "wb") != 1)
    return RC_OP_OUTFILE;
  return RC_OK;
}

std::string MrvSealClient::timestampRequest() const
{
  return "{\"certificateAlias\": " + restclient::jsonText(m_certificateAlias) + "}";
}

int MrvSealClient::sealRequest(const char* inPath, const SignProperties& p, const GraphicalSignProperties* g,
                               std::string& request) const
{
  // Checked first, so an unsupported digest leaves `request` as it was.
  const auto digest = m_digestNames.find(p.digestAlgorithm);
  if (digest == m_digestNames.end())
    return RC_UNSUPPORTED_HASH;
  using restclient::jsonText;
  // The caller's texts are not checked against a list of values, but each goes through jsonText,
  // so a quote inside one cannot end its string early.
  request = "{\"signatureFormat\": " + jsonText(p.signatureFormat) +
            ",\"signatureType\": " + jsonText(p.signatureType) +
            ",\"signatureForm\": " + jsonText(p.signatureForm) +
            ",\"certificateAlias\": " + jsonText(m_certificateAlias) +
            ",\"systemId\": " + jsonText("morvelan") +
            ",\"digestAlgorithm\": " + jsonText(digest->second);
  // The comparison is exact and case-sensitive. Only the file name is sent, not the directories of
  // the local path.
  if (p.signatureType == "DETACHED")
    request += ",\"detachedSignatureFileName\": " + jsonText(fileNamePart(inPath));
  if (g != nullptr) {
    // Numbers go in without quotes, the image as a JSON string; without graphical properties the
    // whole object is left out.
    request += ", \"graphicSignature\" : {\"pageNum\": " + numberText(g->pageNum) +
               ",\"x\": " + numberText(g->x) + ",\"y\": " + numberText(g->y) +
               ",\"imageHeight\": " + numberText(g->imageHeight) +
               ",\"imageWidth\": " + numberText(g->imageWidth) +
               ",\"onPdfHeight\": " + numberText(g->onPdfHeight) +
               ",\"onPdfWidth\": " + numberText(g->onPdfWidth) +
               ",\"image\": " + jsonText(g->image) + " }";
  }
  request += "}";
  return RC_OK;
}

SealResult MrvSealClient::timestamp(const char* inPath, const char* outPath)
{
  logLine(ILogger::Info, "MrvSealClient::timestamp BEGIN");
  SealResult result;
  long maxSize = 0;
  result.code = getMaxFileSize(maxSize);
  if (result.code != RC_OK)
    return result;
  OutputFile out(false);
  unsigned long inLength = 0;
  result.code = analyzeFiles(inPath, outPath, &out, maxSize, inLength);
  if (result.code != RC_OK)
    return result;
  attachFileAndRequest(inPath, timestampRequest());
  logLine(ILogger::Info, "MrvSealClient::timestamp : send request to server " + m_serviceUrl);
  std::vector<char> body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode rc = perform(m_serviceUrl + "/timestamp", true, body, errorBuffer);
  // The request text here holds just the alias, so a size refusal is put down to the file (217).
  result = analyzeResult(rc, body, errorBuffer, outPath, &out, true);
  // fclose stands first in the condition so that it runs after a failed request too; its own
  // failure replaces the code only when there was no earlier error.
  if (out.fclose() != 1 && result.code == RC_OK)
    result.code = RC_WR_OUTFILE;
  // Reached with an intact answer only, so a refusal or a failed write never gets committed.
  if (result.code == RC_OK && out.commit() != 0)
    result.code = RC_WR_OUTFILE;
  logLine(ILogger::Info, "MrvSealClient::timestamp END return: " + std::to_string(result.code));
  return result;
}

SealResult MrvSealClient::sign(const char* inPath, const char* outPath, SignProperties& properties,
                               GraphicalSignProperties* graphical)
{
  SealResult result;
  long maxSize = 0;
  result.code = getMaxFileSize(maxSize);
  if (result.code != RC_OK)
    return result;
  OutputFile out(false);
  unsigned long inLength = 0;
  result.code = analyzeFiles(inPath, outPath, &out, maxSize, inLength);
  if (result.code != RC_OK)
    return result;
  std::string request;
  result.code = sealRequest(inPath, properties, graphical, request);
  // The request text must respect the upload limit as well, and a large image can push it over:
  // with a limit of 1000, a text of 1001 bytes gives 222 before anything is sent.
  if (result.code == RC_OK && request.size() > static_cast<unsigned long>(maxSize))
    result.code = RC_GRAPH_SIZE;
  if (result.code != RC_OK) {
    // analyzeFiles has already opened the output, so it is closed here without a commit.
    out.close();
    return result;
  }
  attachFileAndRequest(inPath, request);
  logLine(ILogger::Info, "mrvSealClient sign : send request to server " + m_serviceUrl);
  logLine(ILogger::Debug, "mrvSealClient sign : request: " + request);
  std::vector<char> body;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  CURLcode rc = perform(m_serviceUrl + "/sign", true, body, errorBuffer);
  // Each part may fit the limit while the service still refuses the upload for its size, so the
  // larger part gets the blame: a 5000-byte file with a 1200-byte request gives 217, an 800-byte
  // file gives 222, and a tie counts against the file.
  result = analyzeResult(rc, body, errorBuffer, outPath, &out, inLength >= request.size());
  if (out.fclose() != 1 && result.code == RC_OK)
    result.code = RC_WR_OUTFILE;
  if (result.code == RC_OK && out.commit() != 0)
    result.code = RC_WR_OUTFILE;
  return result;
}
