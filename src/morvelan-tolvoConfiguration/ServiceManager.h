#pragma once
// The common base of the configuration program's two SOAP clients (the
// activation and the keys service of the remote-signing account): one gSOAP
// context per client, its HTTP carried over the suite's TLS, the proxy of the
// configuration, the time-outs of the settings, the table of the services'
// error-code names and the reading of a fault's literal detail.
#include <stdsoap2.h>

#include <map>
#include <string>
#include <vector>

#include "cardservice/CardServiceManager.h"
#include "src/src/net/soapcryptctx.h"
#include "src/src/net/vardoconnector.h"

struct MRVctx;

// One errors entry of a fault's detail: the error-code name and the
// service's text.
struct ErrorInfo {
  std::string code;
  std::string message;
};

// The errors pairs of the first errors element of a fault detail's text,
// matched literally (no namespaces, no entities). At most kMaxDetail bytes of
// `detail` are looked into.
std::vector<ErrorInfo> parseErrors(const std::string& detail);

class ServiceManager {
public:
  enum ReturnCodes : int {
    SUCCESS = 0,
    TLS_PROTOCOL_ERROR = 1,
    OTHER_FAILURE = 2,
    ACCOUNT_NOT_FOUND = 30,
    DEVICE_NOT_FOUND = 31,
    ACTIVATE_ERROR = 32,
    TRANSACTION_NOT_FOUND = 33,
    NOTIFICATION_ERROR = 34,
    WRONG_DEVICE_STATUS = 36,
    CERTIFICATE_VALIDITY_PERIOD_PASSED = 37,
    CERTIFICATE_EXCEPTION = 38,
    CERTIFICATE_NOT_FOUND = 39,
    VALID_CERTIFICATE_NOT_FOUND = 40,
    DEVICE_ID_ALREADY_GENERATED = 41,
    IMPROPER_TRANSACTION_STATUS = 42,
    IMPROPER_ACCOUNT_STATUS = 43,
    ACTIVATION_CODE_GENERATION = 44,
    QR_CODE_GENERATION = 45,
    NON_UNIQUE_KEY_ID = 46,
    IMPROPER_SIGN_SESSION_STATUS = 47,
    SIGN_SESSION_NOT_FOUND = 48,
    AUDITED_ACTION_NOT_FOUND = 49,
    SMS_LIMIT_REACHED = 50
  };

  // Prepares the context for `address`, which must be an "https://" address
  // with a path; anything else throws std::runtime_error("invalid address").
  // The transport's TLS set-up failures pass as they are.
  ServiceManager(MRVctx* tlsContext, const char* address, const CtxProxyParam& proxy);
  virtual ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  // The return code of the failed call whose fault `s` holds; fills `text`.
  virtual int processFault(struct soap* s, std::string* text) = 0;
  virtual bool validConnection() = 0;
  virtual void setUrl(const std::string& address) = 0;

  const std::map<std::string, ReturnCodes>& errorNames() const { return m_errorNames; }
  const std::string& endpoint() const { return m_endpoint; }
  struct soap* context() { return &m_soap.s; }
  const SoapCryptCtx& transport() const { return m_transport; }

protected:
  // The code of an error-code name of the table; 0 for another name.
  int codeOfName(const std::string& name) const;
  // The context's error text of a call that failed without any fault:
  // `prefix`, the error in decimal, "]" and the transport's last error.
  std::string returnCodeText(const char* prefix, int error) const;
  // Frees what the last answer left in the context (after it was copied).
  void releaseAnswer();

  std::map<std::string, ReturnCodes> m_errorNames;
  MRVctx* m_tlsContext = nullptr;  // not owned
  SoapCryptCtx m_transport;
  serviceclient::SoapRuntime m_soap;
  // Host, port, user and password of the proxy; the password is never logged
  // and is wiped when the client goes.
  serviceclient::ServiceProxy m_proxy;
  std::string m_endpoint;
};
