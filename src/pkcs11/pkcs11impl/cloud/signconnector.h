// The common base of the module's two cloud-service SOAP clients: one gSOAP
// context, the TLS transport that carries its HTTP exchanges, the service
// address, the HTTP proxy and the classification of failures that carry no
// service-specific detail.
#ifndef PKCS11IMPL_SIGNCONNECTOR_H
#define PKCS11IMPL_SIGNCONNECTOR_H

#include <string>

#include "src/src/net/vardoconnector.h"  // CtxProxyParam

struct soap;
struct MRVctx;
class SoapCryptCtx;

namespace connector {

// Result of a cloud-service operation.
enum ReturnCodes {
  RC_OK = 0,
  RC_SECURE_CHANNEL = 1,  // gSOAP error 30: the TLS channel failed
  RC_FAILURE = 2,         // any other failure without a recognised service error
  RC_NO_AUTH_TOKEN = 10,  // the seal authentication token is empty; nothing was sent
  // 4..29: remote-seal service errors (vardoconnector.h);
  // 30..66: remote-signing service errors (tolvoconnector.h).
};

// gSOAP's error number of a failed TLS send.
constexpr int SOAP_SECURE_CHANNEL_ERROR = 30;

// Time-outs of every exchange, in seconds (connect; send and receive).
constexpr int SERVICE_CONNECT_TIMEOUT = 30;
constexpr int SERVICE_IO_TIMEOUT = 60;
// The same for the closes of the sessions left after an aborted call: best
// effort, while C_Finalize waits for them.
constexpr int SERVICE_CLOSE_CONNECT_TIMEOUT = 5;
constexpr int SERVICE_CLOSE_IO_TIMEOUT = 5;

// The connection of a client that abort() may shut down (signconnector.cpp).
struct SocketGuard;

// Overwrites the whole buffer of a string that held a PIN or a password
// (past its text too), then empties it.
void wipeSecret(std::string& s);

class ServiceManager {
public:
  // Builds the client for `url`, which must begin with "https://"; an address
  // without a port gets ":443" before the slash that ends its host. Throws
  // std::runtime_error "invalid address" for any other address or an https
  // address without a path, and passes on the transport's std::runtime_error
  // when its TLS client cannot be prepared. Nothing stays allocated then.
  ServiceManager(MRVctx* ctx, const char* url, const CtxProxyParam& proxy);
  virtual ~ServiceManager();
  ServiceManager(const ServiceManager&) = delete;
  ServiceManager& operator=(const ServiceManager&) = delete;

  virtual int validConnection() = 0;
  // Points the client at another address: the same rules as the constructor
  // (std::runtime_error "invalid address", the stored address unchanged).
  virtual void setUrl(const std::string& url) = 0;

  // Replaces the proxy settings; a host that is empty or a port <= 0 clears
  // the proxy, so that the next request goes direct. Only where no call is
  // in flight on the client.
  void setProxy(const CtxProxyParam& proxy);
  // setProxy from any thread while another one may be in a call: the
  // settings take effect where the call in flight ends (or at the next one),
  // without waiting for it. A later setProxy replaces them.
  void requestProxy(const CtxProxyParam& proxy);

  // Time-outs of the exchanges in seconds (> 0); the defaults are above.
  void setTimeouts(int connectSeconds, int ioSeconds);

  // May be called from any thread while another one is in a call: the
  // exchange in flight ends at once, also in its connect or a wait to send
  // (its connection is shut down and its waits watch the abort), and every
  // later call fails without connecting.
  void abort();
  // After an aborted call has returned: later calls connect again.
  void resume();

  // A failed call without fault detail: 1 for error 30, else 2. `text`, when
  // given, becomes the fault string, " error_code=" and the error number,
  // then ", errno=" and the system's text when errno is set.
  static int processSimpleFault(int soapError, const char* faultString, std::string* text);

  // The normalised service address.
  const std::string& getUrl() const { return m_url; }
  const std::string& getProxyHost() const { return m_proxyHost; }
  int getProxyPort() const { return m_proxyPort; }
  SoapCryptCtx* getTransport() const { return m_transport; }
  const struct soap* getRuntime() const { return m_soap; }

protected:
  // "invalid address" unless `url` is an https address; the result begins
  // with "http://" (our TLS layer, not gSOAP, secures the connection).
  static std::string normalizeUrl(const std::string& url);
  // Frees what the context allocated for the last call and forgets its
  // fault record and its reply.
  void endCall();

  MRVctx* m_ctx = nullptr;                 // not owned
  SoapCryptCtx* m_transport = nullptr;     // owned
  struct soap* m_soap = nullptr;           // owned
  std::string m_proxyHost;
  int m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
  std::string m_url;

private:
  SocketGuard* m_guard = nullptr;  // owned
};

}  // namespace connector

#endif
