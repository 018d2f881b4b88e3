// The common base of the cloud-service clients (signconnector.h).
#include "src/pkcs11/pkcs11impl/cloud/signconnector.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <stdsoap2.h>

#include "StrUtils.h"
#include "src/src/net/soapcryptctx.h"
#include "soap/replycapture.h"

namespace connector {

// The socket a client's call has open, for abort() from another thread: the
// runtime's own field is the calling thread's. The socket is recorded once
// connected and forgotten before it is closed, both under the mutex, so an
// abort never shuts down a descriptor that was closed and given out again.
struct SocketGuard {
  std::mutex mutex;
  SOAP_SOCKET socket = SOAP_INVALID_SOCKET;
  bool aborted = false;
  // Set with `aborted`, read without the mutex by every wait of the call in
  // flight (the transport's stopFlag), the connect's included.
  std::atomic<bool> stop{false};
  // Proxy settings requestProxy left for the calling thread to apply.
  bool proxyPending = false;
  CtxProxyParam proxy;
  SOAP_SOCKET (*open)(struct soap*, const char*, const char*, int) = nullptr;
  int (*closeSocket)(struct soap*, SOAP_SOCKET) = nullptr;
};

namespace {

const char* const kHttps = "https://";

// The guard of each client's context; the runtime's `user` field is the
// transport's.
std::mutex g_guardsMutex;
std::map<const struct soap*, SocketGuard*> g_guards;

SocketGuard* guardOf(const struct soap* s)
{
  std::lock_guard<std::mutex> hold(g_guardsMutex);
  auto it = g_guards.find(s);
  return it != g_guards.end() ? it->second : nullptr;
}

// The runtime's connect waits for its own time-out alone: this one, to the
// context's proxy when it names one (as the runtime's does), else to `host`
// and `port`, waits in the transport's watched poll, so that a cancel of the
// call or an abort ends it. The socket is handed back blocking, as the
// runtime's own is.
SOAP_SOCKET watchedConnect(struct soap* s, const char* host, int port)
{
  auto* transport = static_cast<SoapCryptCtx*>(s->user);
  if (s->proxy_host != nullptr && *s->proxy_host != '\0') {
    host = s->proxy_host;
    port = s->proxy_port;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (host == nullptr || transport == nullptr || getaddrinfo(host, service.c_str(), &hints, &found) != 0 ||
      found == nullptr) {
    soap_set_sender_error(s, "Host not found", "connect failed in tcp_connect()", SOAP_TCP_ERROR);
    return SOAP_INVALID_SOCKET;
  }
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, freeaddrinfo);
  int failure = ECONNREFUSED;
  bool cancelled = false;
  for (const addrinfo* a = found; a != nullptr && !cancelled; a = a->ai_next) {
    const int sk = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (sk < 0) {
      failure = errno;
      continue;
    }
    int rc = ::connect(sk, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      pollfd p{sk, POLLOUT, 0};
      const int ready = transport->pollWatched(p, SoapCryptCtx::timeoutMillis(s->connect_timeout), cancelled);
      int error = 0;
      socklen_t length = sizeof error;
      if (ready > 0 && ::getsockopt(sk, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
        rc = 0;
      else
        errno = ready > 0 ? error : ready == 0 ? ETIMEDOUT : errno;
    }
    if (rc == 0) {
      const int flags = ::fcntl(sk, F_GETFL);
      if (flags >= 0 && ::fcntl(sk, F_SETFL, flags & ~O_NONBLOCK) == 0)
        return sk;
    }
    failure = errno;
    ::close(sk);
  }
  if (cancelled) {
    transport->lastError = "SoapCryptCtx. Operacja anulowana.";
    errno = 0;
    soap_set_sender_error(s, "SoapCryptCtx. Operacja anulowana.", "connect failed in tcp_connect()",
                          SOAP_TCP_ERROR);
  } else {
    errno = failure;
    soap_set_sender_error(s, std::strerror(failure), "connect failed in tcp_connect()", SOAP_TCP_ERROR);
    errno = failure;
  }
  return SOAP_INVALID_SOCKET;
}

SOAP_SOCKET guardedOpen(struct soap* s, const char*, const char* host, int port)
{
  SocketGuard* g = guardOf(s);
  if (g == nullptr || g->open == nullptr) {
    s->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
  }
  {
    std::lock_guard<std::mutex> hold(g->mutex);
    if (g->aborted) {
      s->error = SOAP_TCP_ERROR;
      return SOAP_INVALID_SOCKET;
    }
  }
  const SOAP_SOCKET sk = watchedConnect(s, host, port);
  if (soap_valid_socket(sk)) {
    std::lock_guard<std::mutex> hold(g->mutex);
    g->socket = sk;
    // Aborted while connecting: the exchange ends at its first read.
    if (g->aborted)
      ::shutdown(sk, SHUT_RDWR);
  }
  return sk;
}

int guardedCloseSocket(struct soap* s, SOAP_SOCKET sk)
{
  SocketGuard* g = guardOf(s);
  if (g != nullptr) {
    std::lock_guard<std::mutex> hold(g->mutex);
    if (g->socket == sk)
      g->socket = SOAP_INVALID_SOCKET;
  }
  return g != nullptr && g->closeSocket != nullptr ? g->closeSocket(s, sk) : SOAP_OK;
}

// Points the context at the manager's proxy strings, or at none.
void applyProxy(struct soap* s, const std::string& host, int port, const std::string& user,
                const std::string& password)
{
  if (!host.empty() && port > 0) {
    s->proxy_host = host.c_str();
    s->proxy_port = port;
    s->proxy_userid = user.c_str();
    s->proxy_passwd = password.c_str();
  } else {
    s->proxy_host = nullptr;
    s->proxy_port = 0;
    s->proxy_userid = nullptr;
    s->proxy_passwd = nullptr;
  }
}

// True when the address holds a colon, one or more digits and a slash
// anywhere (the expression "(:\d+\/)").
bool namesPort(const std::string& url)
{
  for (std::size_t i = url.find(':'); i != std::string::npos; i = url.find(':', i + 1)) {
    std::size_t j = i + 1;
    while (j < url.size() && url[j] >= '0' && url[j] <= '9')
      ++j;
    if (j > i + 1 && j < url.size() && url[j] == '/')
      return true;
  }
  return false;
}

}  // namespace

void wipeSecret(std::string& s)
{
  s.resize(s.capacity());
  ZeroizeMemory(&s[0], s.size());
  s.clear();
}

std::string ServiceManager::normalizeUrl(const std::string& url)
{
  // The requests carry the PIN, the seal password and the token: only a
  // secured address is taken.
  if (url.compare(0, std::strlen(kHttps), kHttps) != 0)
    throw std::runtime_error("invalid address");
  std::string out = url;
  out.erase(4, 1);
  if (namesPort(out))
    return out;
  std::size_t slash = std::string::npos;
  for (int n = 0; n < 3; ++n) {
    slash = out.find('/', slash == std::string::npos ? 0 : slash + 1);
    if (slash == std::string::npos)
      throw std::runtime_error("invalid address");
  }
  out.insert(slash, ":443");
  return out;
}

ServiceManager::ServiceManager(MRVctx* ctx, const char* url, const CtxProxyParam& proxy)
    : m_ctx(ctx), m_proxyHost(proxy.host), m_proxyPort(proxy.port), m_proxyUser(proxy.user),
      m_proxyPassword(proxy.password)
{
  std::unique_ptr<SoapCryptCtx> transport(new SoapCryptCtx());
  m_url = normalizeUrl(url != nullptr ? std::string(url) : std::string());
  struct soap* s = soap_new();
  if (s == nullptr)
    throw std::runtime_error("soap_new failed");
  try {
    transport->init(s, ctx, true);
  } catch (...) {
    soap_free(s);
    throw;
  }
  soap_imode(s, SoapCryptCtx::answerInputMode());
  soap_omode(s, SOAP_IO_BUFFER | SOAP_C_UTFSTRING | SOAP_XML_STRICT);
  s->user = transport.get();
  s->fclose = &SoapCryptCtx::cryptClose;
  s->fsend = &SoapCryptCtx::cryptSend;
  s->frecv = &SoapCryptCtx::cryptRecv;
  // A silent service must not hold the module's lock for ever.
  s->connect_timeout = SERVICE_CONNECT_TIMEOUT;
  s->send_timeout = SERVICE_IO_TIMEOUT;
  s->recv_timeout = SERVICE_IO_TIMEOUT;
  if (m_proxyHost.empty() || m_proxyPort <= 0) {
    m_proxyHost.clear();
    m_proxyPort = 0;
    m_proxyUser.clear();
    wipeSecret(m_proxyPassword);
  }
  applyProxy(s, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword);
  std::unique_ptr<SocketGuard> guard(new SocketGuard());
  guard->open = s->fopen;
  guard->closeSocket = s->fclosesocket;
  s->fopen = &guardedOpen;
  s->fclosesocket = &guardedCloseSocket;
  {
    std::lock_guard<std::mutex> hold(g_guardsMutex);
    g_guards[s] = guard.get();
  }
  transport->stopFlag = &guard->stop;
  m_guard = guard.release();
  m_soap = s;
  m_transport = transport.release();
}

ServiceManager::~ServiceManager()
{
  if (m_soap != nullptr) {
    // The runtime's own hooks close what is still open; the context's
    // address may be another client's once freed.
    m_soap->fopen = m_guard->open;
    m_soap->fclosesocket = m_guard->closeSocket;
    {
      std::lock_guard<std::mutex> hold(g_guardsMutex);
      g_guards.erase(m_soap);
    }
    soap_destroy(m_soap);
    soap_end(m_soap);
    soap_free(m_soap);
  }
  wipeSecret(m_guard->proxy.password);
  delete m_guard;
  wipeSecret(m_proxyPassword);
  delete m_transport;
}

void ServiceManager::setProxy(const CtxProxyParam& proxy)
{
  {
    std::lock_guard<std::mutex> hold(m_guard->mutex);
    if (m_guard->proxyPending) {
      m_guard->proxyPending = false;
      wipeSecret(m_guard->proxy.password);
    }
  }
  if (!proxy.host.empty() && proxy.port > 0) {
    m_proxyHost = proxy.host;
    m_proxyPort = proxy.port;
    m_proxyUser = proxy.user;
    // The old password goes wiped, whether the new one fits its buffer or not.
    wipeSecret(m_proxyPassword);
    m_proxyPassword = proxy.password;
  } else {
    m_proxyPort = 0;
    m_proxyHost.clear();
    m_proxyUser.clear();
    wipeSecret(m_proxyPassword);
  }
  applyProxy(m_soap, m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword);
}

void ServiceManager::requestProxy(const CtxProxyParam& proxy)
{
  std::lock_guard<std::mutex> hold(m_guard->mutex);
  wipeSecret(m_guard->proxy.password);
  m_guard->proxy = proxy;
  m_guard->proxyPending = true;
}

void ServiceManager::setTimeouts(int connectSeconds, int ioSeconds)
{
  if (connectSeconds > 0)
    m_soap->connect_timeout = connectSeconds;
  if (ioSeconds > 0) {
    m_soap->send_timeout = ioSeconds;
    m_soap->recv_timeout = ioSeconds;
  }
}

void ServiceManager::abort()
{
  std::lock_guard<std::mutex> hold(m_guard->mutex);
  m_guard->aborted = true;
  m_guard->stop = true;
  if (soap_valid_socket(m_guard->socket))
    ::shutdown(m_guard->socket, SHUT_RDWR);
}

void ServiceManager::resume()
{
  std::lock_guard<std::mutex> hold(m_guard->mutex);
  m_guard->aborted = false;
  m_guard->stop = false;
}

int ServiceManager::processSimpleFault(int soapError, const char* faultString, std::string* text)
{
  if (text != nullptr) {
    const int err = errno;
    *text = faultString != nullptr ? faultString : "";
    *text += " error_code=" + std::to_string(soapError);
    if (err != 0) {
      *text += ", errno=";
      *text += std::strerror(err);
    }
  }
  return soapError == SOAP_SECURE_CHANNEL_ERROR ? RC_SECURE_CHANNEL : RC_FAILURE;
}

void ServiceManager::endCall()
{
  // Every call begins and ends here, on the calling thread: proxy settings
  // asked for meanwhile are taken now.
  CtxProxyParam pending;
  bool changed = false;
  {
    std::lock_guard<std::mutex> hold(m_guard->mutex);
    if (m_guard->proxyPending) {
      pending = m_guard->proxy;
      wipeSecret(m_guard->proxy.password);
      m_guard->proxyPending = false;
      changed = true;
    }
  }
  if (changed) {
    setProxy(pending);
    wipeSecret(pending.password);
  }
  soap_destroy(m_soap);
  soap_end(m_soap);
  m_soap->fault = nullptr;
  // The runtime's buffers keep the last request as sent (its PIN or
  // password with it) where no answer came to overwrite it: a failed,
  // cancelled or timed-out call leaves nothing behind.
  ZeroizeMemory(m_soap->buf, sizeof m_soap->buf);
  ZeroizeMemory(m_soap->msgbuf, sizeof m_soap->msgbuf);
  ZeroizeMemory(m_soap->tmpbuf, sizeof m_soap->tmpbuf);
  // A call that gets no reply must not read the last one's.
  replycapture::forget(m_soap);
}

}  // namespace connector
