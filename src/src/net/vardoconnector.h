// The remote-seal SOAP client: it asks the seal service to sign a digest
// (CSSignDigest) and classifies the service's refusals. The SOAP runtime
// stays behind this header: the connector holds its context, the generated
// proxy and the TLS transport (SoapCryptCtx) by pointer.
#ifndef SRC_VARDOCONNECTOR_H
#define SRC_VARDOCONNECTOR_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct soap;
struct Namespace;
struct MRVctx;
class SoapCryptCtx;
namespace SealService {
class SignServiceSoapBindingProxy;
}

extern const char* const HTTP_PREFIX;   // "http://"
extern const char* const HTTPS_PREFIX;  // "https://"

// Result of a seal request: 0 success, 1-19 the service's errors, 20 a
// transport failure.
enum VardoServerError : std::uint8_t {
  VSE_OK = 0,
  VSE_SIGN_ERROR = 1,  // also an answer without a signature
  VSE_KEY_ERROR = 2,
  VSE_NO_SIGN_CONTEXT = 3,
  VSE_NO_KEY_TO_SIGN = 4,
  VSE_KEY_CONTEXT_EXPIRED = 5,
  VSE_WRONG_PSWD = 6,
  VSE_INTERNAL_ERROR = 7,  // also a fault detail that cannot be decoded
  VSE_KEY_ID_NOT_FOUND = 8,
  VSE_AUTH_TOKEN_IS_EMPTY = 9,
  VSE_WRONG_SIGNED_AUTH_TOKEN_FORMAT = 10,
  VSE_INVALID_TOKEN_SIGNATURE = 11,
  VSE_NO_RIGHT_TO_KEY = 12,
  VSE_INVALID_AUTH_TOKEN = 13,
  VSE_WRONG_KEY_TYPE = 14,
  VSE_OUT_OF_BANDWIDTH = 15,
  VSE_WRONG_KEY_USAGE_TIME = 16,
  VSE_KEY_NOT_LOADED = 17,
  VSE_KEY_CRT_EXPIRED = 18,
  VSE_INCORRECT_KEY_CRT_STATUS = 19,
  VSE_TRANSPORT = 20
};

// The service's error code numbers (0-18) of a typed fault and their results:
// 0-8 number plus one, 9-12 all 9, 13-18 number plus one.
extern const std::map<int, VardoServerError> vardoErrorCodesMap;
// A typed fault's code: its entry of the table, 7 for a number not in it.
VardoServerError vardoErrorFromCode(int code);

// Normalises the service address. An address of at least 8 characters that
// begins with "https://" loses the s of its scheme and turns `tls` on; when
// its host part names no port, ":443" is inserted before the slash that ends
// the host. Such an address without a path raises std::runtime_error
// "invalid address". Any other address stays as it is and `tls` is off.
std::string vardoNormalizeUrl(const std::string& url, bool& tls);

// HTTP proxy settings of a context, copied by the connector.
struct CtxProxyParam {
  std::string host;
  std::int32_t port = 0;
  std::string user;
  std::string password;
  bool useSystem = false;
};

class VardoServiceConnector {
 public:
  VardoServiceConnector();
  ~VardoServiceConnector();
  VardoServiceConnector(const VardoServiceConnector&) = delete;
  VardoServiceConnector& operator=(const VardoServiceConnector&) = delete;

  // The service's error code numbers to results (the typed-fault path).
  static const std::map<int, VardoServerError>& errorCodesMap;

  // Prepares the client for `url` (normalised as vardoNormalizeUrl does)
  // over the TLS of `ctx`. Throws std::runtime_error "invalid address", or
  // the transport's error; a failed init leaves the connector unusable until
  // the next init succeeds.
  void init(MRVctx* ctx, const char* url, const CtxProxyParam& proxy);

  // Signs `data` (the DER DigestInfo) with the seal of `sessionId`. On 0 the
  // signature bytes are in `signature`; otherwise `signature` is untouched.
  VardoServerError sign(std::string& signature, const char* sessionId, const unsigned char* data,
                        std::size_t length);

  // Classification of a failed call with SOAP error code `code`.
  VardoServerError processFault(SealService::SignServiceSoapBindingProxy* proxy, int code);
  // Decodes a raw fault detail: a WSSignException element of any namespace
  // whose code n is below 19 gives n + 1, anything else 7.
  static VardoServerError parseError(const char* detail);

  // A text for the user about the last call (logs what it finds).
  std::string normalizeErrorText(const std::string& unused) const;
  std::string getErrorString() const { return std::string(); }
  bool canDecodeString(const char* a, const char* b, std::string& out) const;

  // Configuration: the service namespace (ns1; taken by the next init) and
  // the help line named in error texts.
  void setServiceNamespace(const std::string& uri) { m_serviceNs = uri; }
  const std::string& serviceNamespace() const { return m_serviceNs; }
  void setHelpLine(const std::string& phone, const std::string& mail)
  {
    m_helpPhone = phone;
    m_helpMail = mail;
  }

  // State after init, for the key manager and the tests.
  const std::string& endpoint() const { return m_url; }
  bool tlsOn() const { return m_tls; }
  const SoapCryptCtx& transport() const { return *m_crypt; }

 private:
  void installNamespaces();

  soap* m_soap = nullptr;
  std::unique_ptr<SoapCryptCtx> m_crypt;
  SealService::SignServiceSoapBindingProxy* m_proxy = nullptr;
  std::string m_proxyHost;
  std::int32_t m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  std::string m_url;
  bool m_tls = false;
  std::string m_serviceNs;
  // The runtime keeps a pointer to the namespace table: it lives here.
  std::unique_ptr<Namespace[]> m_namespaces;
  std::string m_activeNs;
  std::string m_helpPhone;
  std::string m_helpMail;
};

#endif
