// The module's client of the remote-signing service: open a signing session
// with a device identifier and the signing PIN, read its state while the user
// accepts it on another device, sign data in it and close it.
#ifndef PKCS11IMPL_TOLVOCONNECTOR_H
#define PKCS11IMPL_TOLVOCONNECTOR_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/pkcs11/pkcs11impl/cloud/signconnector.h"

namespace connector {

class SignEndpointSoapBindingProxy;

// Result of openSession.
struct TolvoOpenSessionInfo {
  std::string internalId;   // emptied when the response carries none
  int timeoutSeconds = 0;   // left as it was when the response carries none
  std::string errorText;
};

// Signing-session states as the service numbers them.
enum TolvoSignSessionStatus {
  SESSION_AWAITING_ACCEPTANCE = 0,
  SESSION_TRANSACTION_REJECTED = 1,
  SESSION_TRANSACTION_TIMED_OUT = 2,
  SESSION_OPEN = 3,
  SESSION_CLOSED_BY_USER = 4,
  SESSION_EXPIRED = 5,
  SESSION_ERROR = 6,
  SESSION_WRONG_PIN = 7
};

// Result of getSignSessionState.
struct TolvoSessionState {
  std::string sessionHsmId;   // emptied when the session data carries none
  int state = 0;              // TolvoSignSessionStatus
  int ttlAfterSign = 0;       // set only for SESSION_OPEN with sessionTtlAfterSignSeconds
  std::int64_t validUntil = 0;  // set together with ttlAfterSign
  std::string errorText;
};

// Largest data sent for signing, in bytes.
constexpr std::size_t TOLVO_MAX_SIGN_DATA = 5000;

class TolvoServiceManager : public ServiceManager {
public:
  // ServiceManager's constructor and exceptions.
  TolvoServiceManager(MRVctx* ctx, const char* url, const CtxProxyParam& proxy);
  ~TolvoServiceManager() override;

  int validConnection() override { return 1; }
  void setUrl(const std::string& url) override;

  // Each returns a ReturnCodes value: 0 success, 1 secure channel, 2 other
  // failure, 30..66 the service's error names.
  // openSession's request holds the PIN only until it is out: its copy is
  // wiped then, and `sent` (when given) is called there, on the calling
  // thread, for the caller's own copies.
  int openSession(const std::string& devId, const std::string& signPin, std::string* description,
                  TolvoOpenSessionInfo& info, const std::function<void()>& sent = nullptr);
  int getSignSessionState(const std::string& sessionId, TolvoSessionState& state);
  int closeSignSession(const std::string& sessionHsmId, std::string& text);
  // Data over TOLVO_MAX_SIGN_DATA bytes is refused with 2, nothing sent.
  int sign(const std::string& sessionHsmId, std::vector<char> data, std::vector<char>& signature,
           std::string* text);

  // Classification of the failed call that left its fault in the context:
  // appends the service's error and violation groups to `text`.
  int processFault(SignEndpointSoapBindingProxy* proxy, int soapError, std::string* text);
  // The same for a context `s` that holds the fault record.
  static int processFault(struct soap* s, int soapError, std::string* text);

  // The service's error names and their result codes.
  const std::map<std::string, int>& errorNames() const { return m_errorNames; }
  static const std::map<std::string, int>& errorNameTable();

private:
  std::map<std::string, int> m_errorNames;
  SignEndpointSoapBindingProxy* m_proxy = nullptr;
};

}  // namespace connector

#endif
