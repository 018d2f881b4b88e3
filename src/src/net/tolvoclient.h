// TolvoClient: the JSON-over-HTTPS client of the remote-signing service. It
// asks the service to sign one digest (a Base64 DigestInfo) with the user's key
// inside an HSM session opened beforehand, and returns the signature with the
// session's expiry and the signatures left, as the service reports them. It
// shares the e-seal client's transfer settings (esealclient.h).
#ifndef SRC_TOLVOCLIENT_H
#define SRC_TOLVOCLIENT_H

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Key-manager results (KMRet) of the remote-signing client.
namespace tolvo {
constexpr int kOk = 0;
constexpr int kWrongPassword = 13;          // HTTP 401
constexpr int kNoKeyToSign = 37;            // "NO_KEY_TO_SIGN"
constexpr int kCancelled = 60;              // EKM_CANCELLED: the cancel flag ended the transfer
constexpr int kImproperSessionStatus = 81;  // "IMPROPER_SIGN_SESSION_STATUS"
constexpr int kSignServiceError = 82;       // "SIGN_SERVICE_ERROR"
constexpr int kKeyBlocked = 83;             // "KEY_BLOCKED"
constexpr int kSessionNotFound = 91;        // "SESSION_NOT_FOUND"
constexpr int kInternalError = 92;          // "INTERNAL_ERROR", or a code that is missing or unknown
constexpr int kSslCertError = 93;
constexpr int kSslError = 94;
constexpr int kMalformedUrl = 95;
constexpr int kCannotConnect = 96;
constexpr int kTimeout = 97;
constexpr int kTransferError = 98;
}  // namespace tolvo

struct TolvoResult {
  int code = 0;        // KMRet, 0 on success
  int httpStatus = 0;  // status of a refused request
  std::string message; // transfer error description or refusal body; empty on success
  std::string signData;          // the signature in Base64
  std::string sessionValidUntil; // as the service wrote it
  std::optional<std::int32_t> remainingSignatures;
};

class TolvoClient {
public:
  TolvoClient() = default;
  ~TolvoClient();
  TolvoClient(const TolvoClient&) = delete;
  TolvoClient& operator=(const TolvoClient&) = delete;

  // Sets the signing endpoint (taken up to its first zero byte) and makes a
  // fresh transfer handle, releasing one a former init made.
  void init(const char* serviceUrl);
  // Asks the service to sign `data`; `dataLength` is not used (the text ends
  // at its zero byte).
  TolvoResult sign(const char* data, std::size_t dataLength, const std::string& sessionId);

  TolvoResult analyzeResult(CURLcode& rc, const std::vector<char>& body, const char* errorBuffer);
  // The KMRet of a refused request, from its status and body.
  int getErrorFromResponse(const TolvoResult& result);
  static std::string getErrorDescription(CURLcode rc, const char* errorBuffer);
  bool checkReturnCode();
  long getResponseCode();
  static std::string getCurlVersion();
  void setCurlOptions(long long timeout, long long connectTimeout);
  static int curlErrorToKMError(CURLcode rc);

  // The service's error code texts and their KMRet values.
  static const std::map<std::string, int> errorCodesMap;

  CURL* curl = nullptr;
  std::string serviceUrl;
  // Nothing sets these: the credentials libcurl sends are the single ":".
  std::string certificateAlias;
  std::string user;
  std::string password;
  long long timeout = 100;
  long long connectTimeout = 100;
  // Watched during sign's transfer (null: none): once it reads true the
  // transfer ends and sign answers tolvo::kCancelled.
  const std::atomic<bool>* cancelFlag = nullptr;

private:
  int m_globalInits = 0;
};

// The three members a successful answer carries. Nothing else of the JSON is
// read; a text that is not JSON yields empty texts and no number.
void parseSignResponse(const std::string& answer, std::string& signData, std::string& sessionValidUntil,
                       std::optional<std::int32_t>& remainingSignatures);
// The quoted text after `"key":` (no blank before the colon); escapes are
// not interpreted, so an escaped quote ends the value. Empty when not found.
std::string extractString(const std::string& json, const std::string& key);
// The integer after `"key":` and optional white space; absent when the key is
// missing, the value is null or the number does not fit 32 bits; 0 when
// the value is no number.
std::optional<std::int32_t> extractIntOrNull(const std::string& json, const std::string& key);
// Same as writeDownloadedFileToMemory.
std::size_t writeDownloadedFileToMemoryTolvo(char* data, std::size_t size, std::size_t count, void* vector);

#endif
