// MrvSealClient: client of the server-side electronic seal service, a REST
// service reached over HTTPS with HTTP basic authentication. It seals and
// time-stamps documents with the service's key, hands out the seal
// certificate and reads the largest document the service accepts. One libcurl
// easy handle per client; a client lives for one operation of one thread.
//
// The transfer settings and helpers below the class are shared with the
// remote-signing client (tolvoclient.h).
#ifndef SRC_ESEALCLIENT_H
#define SRC_ESEALCLIENT_H

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LvHash.h"

class File;
class OutputFile;
class GenericFile;
class SignedCertificate;

// Result of the operations that pass through result analysis.
struct SealResult {
  int code = 0;        // API result code, 0 on success
  int httpStatus = 0;  // meaningful only when the server answered
  std::string message; // transfer error description, refusal body, or empty
};

// Seal request parameters; the three texts go to the service as given.
struct SignProperties {
  std::string signatureFormat;
  std::string signatureType;
  std::string signatureForm;
  LvHashAlgo digestAlgorithm = LV_HASH_DHF_ALGO_SHA256;
};

// The visible seal; `image` is the Base64 text of the picture.
struct GraphicalSignProperties {
  std::int32_t pageNum = 0;
  double x = 0;
  double y = 0;
  double imageHeight = 0;
  double imageWidth = 0;
  double onPdfHeight = 0;
  double onPdfWidth = 0;
  std::string image;
};

class MrvSealClient {
public:
  MrvSealClient(const std::string& serviceUrl, const std::string& certificateAlias, const std::string& user,
                const std::string& password);
  ~MrvSealClient();
  MrvSealClient(const MrvSealClient&) = delete;
  MrvSealClient& operator=(const MrvSealClient&) = delete;

  // API result code of the login check.
  int testConnection();
  // Fills `cert` from the service's seal certificate.
  SealResult getCertificate(SignedCertificate* cert);
  // The service's largest accepted upload, in bytes.
  int getMaxFileSize(long& size);
  // Time-stamps (or seals) the input; on success the output file holds the
  // service's answer. Once the output is open it exists after the call, and is
  // empty unless the service accepted the request.
  SealResult timestamp(const char* inPath, const char* outPath);
  SealResult sign(const char* inPath, const char* outPath, SignProperties& properties,
                  GraphicalSignProperties* graphical);

  // Applies the common transfer options with these limits (seconds).
  void setCurlOptions(long long timeout, long long connectTimeout);
  // Bounds the connection and every wait for the next bytes of the answer
  // by `seconds` (a service that takes the connection and never answers
  // ends the call with RC_TCP_TIMEOUT); the whole call keeps its own bound.
  void setStallTimeout(long seconds);
  // Watches `flag` (null: none) during every transfer: once it reads true
  // the transfer ends and the call answers RC_ACTION_CANCELLED (165). The
  // flag must outlive the client.
  void setCancelFlag(const std::atomic<bool>* flag);
  // Turns a finished transfer into a result. On status 200 the body goes to
  // `out` (when given); `largerFile` chooses the code of a size refusal.
  SealResult analyzeResult(CURLcode& rc, const std::vector<char>& body, const char* errorBuffer,
                           const char* outPath, GenericFile* out, bool largerFile);
  static std::string getErrorDescription(CURLcode rc, const char* errorBuffer);
  static int curlErrorToMrvError(CURLcode rc);
  bool checkReturnCode();
  long getResponseCode();
  // The number after "maxFileUploadSize"; throws the conversion error ("stoi")
  // when there is none that fits 32 bits.
  static int getFileSizeFromJson(const std::string& answer);
  // Attaches the two-part form ("file" read from `path`, "request" the JSON
  // text) as the body of the next transfer; it is released after that transfer.
  void attachFileAndRequest(const char* path, const std::string& request);
  // The input and output checks of a time-stamp or seal: 0, 56, 217 or 57.
  // The output replaces the caller's file only once it is kept.
  int analyzeFiles(const char* inPath, const char* outPath, OutputFile* outFile, long& maxSize,
                   unsigned long& inLength);
  static std::string getCurlVersion();

  // The request texts, as sent.
  std::string timestampRequest() const;
  // 0, or 215 for a digest the service does not take.
  int sealRequest(const char* inPath, const SignProperties& properties, const GraphicalSignProperties* graphical,
                  std::string& request) const;

private:
  // One GET (form == false) or multipart POST of `url` into `body`.
  CURLcode perform(const std::string& url, bool post, std::vector<char>& body, char* errorBuffer);
  void releaseForm();
  std::string query(const char* path, const std::string& value);

  CURL* m_curl = nullptr;
  std::string m_serviceUrl;
  std::string m_certificateAlias;
  std::string m_user;
  std::string m_password;
  long long m_timeout = 100;
  long long m_connectTimeout = 100;
  std::map<LvHashAlgo, std::string> m_digestNames;
  curl_mime* m_form = nullptr;
  curl_slist* m_headers = nullptr;
  const std::atomic<bool>* m_cancelFlag = nullptr;
};

// The body sink of every transfer of both clients: appends to the
// std::vector<char> given as `vector`. Takes nothing (so that libcurl ends the
// transfer with a write error) when an argument is missing or the answer
// would pass restclient::kMaxAnswer.
std::size_t writeDownloadedFileToMemory(char* data, std::size_t size, std::size_t count, void* vector);

namespace restclient {

// Largest answer body either client takes.
constexpr std::size_t kMaxAnswer = std::size_t(64) << 20;
// Redirects followed at most.
constexpr long kMaxRedirects = 10;

// libcurl's global state, taken once per client; guarded, since whether the
// library's own initialisation is thread-safe depends on its build.
void globalInit();
void globalCleanup();

// The transfer options both clients share: limits, TLS verification, basic
// credentials "user:password", redirects (http and https only) and `sink` as
// the body writer.
void setCommonOptions(CURL* curl, long long timeout, long long connectTimeout, const std::string& user,
                      const std::string& password, curl_write_callback sink);

// libcurl's text for the code, then "; Error description: " and the buffer.
std::string errorDescription(CURLcode rc, const char* errorBuffer);
// libcurl's version text (also the User-Agent).
std::string curlVersion();
// The HTTP status of the last answer of the handle, 0 when there was none.
long responseCode(CURL* curl);

// A JSON string literal: the text in double quotes with quote, backslash and
// the control characters escaped.
std::string jsonText(const std::string& text);
// A query value, percent-encoded.
std::string queryValue(CURL* curl, const std::string& value);

// Ends every transfer of `curl` once `flag` reads true (null: never), through
// libcurl's progress callback, which libcurl calls while it waits too; the
// transfer then fails with CURLE_ABORTED_BY_CALLBACK (no other callback of
// the clients ends a transfer that way).
void setCancelFlag(CURL* curl, const std::atomic<bool>* flag);

// Clears a text that held a secret before it is released.
void wipeText(std::string& text);

}  // namespace restclient

#endif
