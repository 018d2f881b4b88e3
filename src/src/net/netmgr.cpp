// The network manager: life cycle, server choice with the bad-connection list,
// availability of network work, protocol and socket of a URL, and the
// credentials and identifiers a request takes from the configuration.
#include "src/src/net/netmgr.h"

#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netmgr_internal.h"
#include "src/src/tsl/tslmanager.h"
#include "src/src/profiles/srvparams.h"
#include "src/src/tls/tls_socket.h"
#include "zudavaruvo/Abs_Socket.h"

using namespace netmgr_detail;

namespace {

// Codes that steer the server walks below: 31 means no server is left or configured, 17 a failed
// connection or a server on the bad-connection list, 21 a time-out. Only 17 and 21 put a server on
// that list.
const CommonError kNoServer = CommonError(31);
const CommonError kConnectFailed = CommonError(17);
const CommonError kTimeout = CommonError(21);

// Counts the live guards of this thread. A counter instead of a flag lets guards nest: with two
// alive, ending the inner one leaves 1 and the check stays active. Other threads have their own
// count and are not affected.
thread_local int tlsPeerCheckDepth = 0;

// Gives the form in which getHttpAuth compares addresses, so both sides of a comparison must pass
// through it. The argument itself stays unchanged.
std::string trimmedLower(const std::string& text)
{
  std::string s = text;
  ZUDAVARUVO::trimStr(s);
  ZUDAVARUVO::toLower(s);
  return s;
}

}  // namespace

// ----------------------------------------------------------------- helpers

std::string netmgr_detail::stripUrlCredentials(const std::string& url)
{
  // Text without "://" has no authority part to clean and comes back as it is.
  const size_t sep = url.find("://");
  if (sep == std::string::npos)
    return url;
  const size_t start = sep + 3;
  // Credentials can stand only in the authority, which ends at the first "/", "?" or "#". An "@"
  // further on belongs to the path or query and must stay: after the scheme, "u:p@host/a@b"
  // becomes "host/a@b".
  const size_t end = url.find_first_of("/?#", start);
  // The search runs backwards from the end of the authority, so a password that itself contains
  // "@" is removed whole. With an empty authority it starts before `start`, and the test below
  // then returns the URL unchanged.
  const size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
  if (at == std::string::npos || at < start)
    return url;
  return url.substr(0, start) + url.substr(at + 1);
}

std::string netmgr_detail::proxyDescription(const char* address, int port, const char* user, const char* password,
                                            ProxyTextForm form)
{
  // Port 0 stands for "no proxy", whatever the other arguments hold. The forms differ only in
  // trailing blanks and, for time stamps, the comma before the authentication text, so the wording
  // must be kept exact for each form.
  if (port == 0)
    return form == ProxyTextForm::Ocsp ? "brak " : "brak";
  std::string d = (address != nullptr && *address != '\0') ? address : "NULL";
  d += ", port: " + std::to_string(port);
  const bool ts = form == ProxyTextForm::TimeStamp;
  if (user != nullptr && *user != '\0') {
    d += ", login: ";
    d += user;
    d += ", hasło: ";
    const bool hasPassword = password != nullptr && *password != '\0';
    // The password never enters the text, only whether there is one. For "proxy", 8080, user "u"
    // and a password, the plain result is "proxy, port: 8080, login: u, hasło: ******".
    d += hasPassword ? (ts ? "****** " : "******") : (ts ? "NULL " : "NULL");
  } else {
    d += ts ? ", uwierzytelnienie: brak " : ", uwierzytelnienie: brak";
  }
  return d;
}

NetworkManager::Request::~Request() = default;

// ----------------------------------------------------------------- guard

TlsPeerCheckGuard::TlsPeerCheckGuard() { ++tlsPeerCheckDepth; }
// Relies on the guard being destroyed on the thread that created it, because the count is per
// thread. Guards are not copyable, so each increment is matched by one decrement.
TlsPeerCheckGuard::~TlsPeerCheckGuard() { --tlsPeerCheckDepth; }
bool TlsPeerCheckGuard::active() { return tlsPeerCheckDepth > 0; }

// ----------------------------------------------------------------- life cycle

CacheManager NetworkManager::cacheMgr;

NetMgrSrvSeekCtx::~NetMgrSrvSeekCtx() = default;

// Until init() binds a context, ctx is null and the methods that assert on it cannot be used. The
// 45000 ms set here give a whole call 90000 ms, as totalTimeoutMs is 0.
NetworkManager::NetworkManager()
    : timeoutMs(45000), ctx(nullptr), httpsFactory(nullptr), maxBodySize(kDefaultMaxBodySize), totalTimeoutMs(0)
{
}

NetworkManager::~NetworkManager()
{
  // Deleting needs the complete factory type, which the header only declares and tls_socket.h
  // supplies. The factory may never have been made, and deleting null does nothing. The context is
  // not owned and is left alone.
  delete httpsFactory;
  httpsFactory = nullptr;
}

int NetworkManager::init(MRVctx* owner)
{
  ctx = owner;
  return 0;
}

int64_t NetworkManager::callDeadline() const
{
  // An explicit total limit wins; otherwise the limit is twice the read time-out. With
  // totalTimeoutMs 10000 the call gets 10 seconds, with 0 and timeoutMs 45000 it gets 90. If
  // neither is positive the result is 0, meaning no deadline.
  const long span = totalTimeoutMs > 0 ? totalTimeoutMs : (timeoutMs > 0 ? 2 * timeoutMs : 0);
  if (span <= 0)
    return 0;
  // A point on the steady clock, not a duration, so compare it only with other steadyNowMs()
  // values.
  return ZUDAVARUVO::Http_Client::steadyNowMs() + span;
}

// ----------------------------------------------------------------- servers

CommonError NetworkManager::skipBad(NetMgrSrvSeekCtx* seek, SrvDsc& server)
{
  // Moves `server` forward until it is one that is not on the bad-connection list; a server that
  // is already fine costs no step. The walk's own flag decides, so getNextSrv keeps the choice
  // made in getFirstSrv.
  while (seek->skipBadServers && cacheMgr.isInBadConnectionList(server.address.c_str(), server.port)) {
    const int rc = ctx->cfgManager.getNextSrv(seek, server);
    // Reaching the end here means that at least one server was passed over, hence 17 and not 31.
    // After a good server A and a listed server B, the next step gives 17; with nothing after A it
    // gives 31.
    if (rc == kNoServer)
      return kConnectFailed;
    if (rc != 0)
      return CommonError(rc);
  }
  return CE_OK;
}

CommonError NetworkManager::getFirstSrv(NetMgrSrvSeekCtx* seek, ServerUsage usage, const DistinguishedName* caName,
                                        bool skipBadServers, SrvDsc& out)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(seek != nullptr);
  // Stored in the cursor because getNextSrv has no such parameter and must follow the same rule.
  seek->skipBadServers = skipBadServers;
  // The walk works on a local descriptor, so `out` changes only on success.
  SrvDsc server;
  int rc = ctx->cfgManager.getFirstSrv(seek, usage, caName, server);
  if (rc != 0)
    return CommonError(rc);
  rc = skipBad(seek, server);
  if (rc != 0)
    return CommonError(rc);
  out = server;
  return CE_OK;
}

CommonError NetworkManager::getNextSrv(NetMgrSrvSeekCtx* seek, SrvDsc& out)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(seek != nullptr);
  SrvDsc server;
  int rc = ctx->cfgManager.getNextSrv(seek, server);
  if (rc != 0)
    return CommonError(rc);
  rc = skipBad(seek, server);
  if (rc != 0)
    return CommonError(rc);
  out = server;
  return CE_OK;
}

CommonError enumerateCaServers(MRVctx* ctx, const DistinguishedName& caName, ServerUsage usage, bool ignoreBadList,
                               std::function<CommonError(MRVctx*, SrvDsc&)> query)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  reportInfo(ctx, std::string("Wyszukiwanie serwerów o zastosowaniu: ") + getSrvUsageTxt(usage));
  ctx->report << InfoFile::Tag("Dla CCK") << caName;

  NetMgrSrvSeekCtx seek;
  SrvDsc server;
  // The walk does not skip listed servers itself. The loop has to see them in order to report
  // them, and to ask them when ignoreBadList is set.
  CommonError rc = ctx->netManager.getFirstSrv(&seek, usage, &caName, false, server);
  if (rc == kNoServer) {
    reportWarning(ctx, "Nie znaleziono żadnego serwera");
    return kNoServer;
  }
  // Any other code, a database error for instance, ends in the assertion and not in a return
  // value.
  ZIRIZ_ASSERT(rc == CE_OK);

  CommonError result = kNoServer;
  for (;;) {
    const std::string who = server.name + "(" + stripUrlCredentials(server.address) + ")";
    if (!ignoreBadList && NetworkManager::cacheMgr.isInBadConnectionList(server.address.c_str(), server.port)) {
      reportLine(ctx, "Serwer " + who + " jest na liscie niedostępnych serwerów sieciowych");
      // Recorded as the outcome in case this is the last server: when all servers are listed, the
      // caller gets 17 without a single query having run.
      result = kConnectFailed;
    } else {
      reportLine(ctx, "Wykonanie zapytania do serwera " + who);
      result = query(ctx, server);
      if (result == CE_OK) {
        reportLine(ctx, "Serwer " + who + " zwrócił sukces");
        return CE_OK;
      }
      reportLine(ctx, "Pobranie odpowiedzi z serwera sieciowego " + who + " zakończyło się niepowodzeniem.\r\n");
      // A cancelled call says nothing of the server, and asks no other.
      if (ctx->callsCancelled.load(std::memory_order_acquire))
        return result;
      // Other failures come from a server that did answer, so it stays available to later walks.
      if (result == kConnectFailed || result == kTimeout)
        NetworkManager::cacheMgr.addToBadConnectionList(server.address.c_str(), server.port);
    }
    // The end of the walk and an error in it are treated alike: the last server's result is
    // returned, not the walk's code.
    if (ctx->netManager.getNextSrv(&seek, server) != CE_OK)
      return result;
  }
}

// ----------------------------------------------------------------- availability

bool NetworkManager::isAvailable(ServerUsage usage, const DistinguishedName* caName) const
{
  ZIRIZ_ASSERT(ctx != nullptr);
  // The switches come first, so a disabled network answers false without a search for servers. The
  // second switch concerns CRL and OCSP only; time stamps, for example, stay available.
  if (ctx->cfgManager.getIntOpt(18) != 0) {
    reportWarning(ctx, "Praca sieciowa jest wyłączona");
    return false;
  }
  if ((usage == SU_CRL || usage == SU_OCSP) && ctx->cfgManager.getIntOpt(16) != 0) {
    reportWarning(ctx, "Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone");
    return false;
  }
  NetMgrSrvSeekCtx seek;
  SrvDsc server;
  // Asks the configuration directly, so the bad-connection list plays no part: a server that is
  // configured but unreachable still counts as available. Any failure, not only "no server", falls
  // through to the trusted lists.
  if (ctx->cfgManager.getFirstSrv(&seek, usage, caName, server) == 0)
    return true;
  if (caName != nullptr)
    return isAvailableSrvInTsl(usage, *caName);
  return false;
}

bool NetworkManager::isAvailableSrvInTsl(ServerUsage usage, const DistinguishedName& caName) const
{
  return TSLManager::getInstance()->isAvailableSrvInTsl(usage, caName);
}

// ----------------------------------------------------------------- protocol

ProtocolType NetworkManager::GetProtocolTypeFromUrl(const char* url)
{
  // A null URL is treated as an empty one and so ends in the exception for a missing "://".
  const std::string u = url != nullptr ? url : "";
  const size_t sep = u.find("://");
  if (sep == std::string::npos)
    throw std::runtime_error("Brak sekwencji :// w url-u (" + u + ")");
  std::string scheme = u.substr(0, sep);
  // The table holds lower-case names and the match is exact, so "HTTPS" gives PROTOCOL_HTTPS while
  // "ldaps" is refused.
  ZUDAVARUVO::toLower(scheme);
  static const struct {
    const char* scheme;
    ProtocolType type;
  } kSchemes[] = {{"dc", PROTOCOL_DC},
                  {"ldap", PROTOCOL_LDAP},
                  {"ftp", PROTOCOL_FTP},
                  {"http", PROTOCOL_HTTP},
                  {"https", PROTOCOL_HTTPS}};
  for (const auto& s : kSchemes)
    if (scheme == s.scheme)
      return s.type;
  throw std::runtime_error("nieznany typ protokołu: " + scheme + " (" + u + ")");
}

ZUDAVARUVO::Abs_Socket* NetworkManager::getSocketForUrl(ProtocolType type)
{
  ZUDAVARUVO::Abs_Socket* socket = nullptr;
  if (type == PROTOCOL_HTTP)
    socket = new ZUDAVARUVO::Abs_Socket(SOCK_STREAM);
  else if (type == PROTOCOL_HTTPS)
    socket = httpsSocketFactory()->getSocket();
  ZIRIZ_ASSERT(type == PROTOCOL_HTTP || type == PROTOCOL_HTTPS);
  // The context's cancel ends the socket's waits.
  if (socket != nullptr && ctx != nullptr)
    socket->cancelFlag = &ctx->callsCancelled;
  return socket;
}

ZUDAVARUVO::Tls_Socket_Factory* NetworkManager::httpsSocketFactory()
{
  // One factory for every HTTPS connection of the manager, so that its
  // sockets share the session cache; made on first use by any thread.
  static std::mutex creation;
  // The lock covers the test and the creation, so two threads cannot both make a factory. The
  // mutex is static and therefore shared by all managers.
  std::lock_guard<std::mutex> lock(creation);
  if (httpsFactory == nullptr) {
    const std::vector<TLSCipherSuiteC> suites(kHttpsCipherSuites, kHttpsCipherSuites + kHttpsCipherSuiteCount);
    auto* f = new ZUDAVARUVO::Tls_Socket_Factory(ctx, ZUDAVARUVO::Tls_Socket_Factory::TLS_SIDE_CLIENT, suites.data(),
                                                 static_cast<int>(suites.size()), false);
    // The member is set only after the set-up has succeeded. If a step throws, the half-configured
    // factory is deleted, httpsFactory stays null and a later call starts again.
    try {
      f->setProtocolVersion(kHttpsProtocolVersions.tls10, kHttpsProtocolVersions.tls11,
                            kHttpsProtocolVersions.tls12, kHttpsProtocolVersions.tls13);
      // Without a user certificate a server that merely asks for one (most
      // do, CRL servers among them) gets an empty Certificate instead of a
      // failed handshake; one that requires it still refuses.
      if (ctx == nullptr || ctx->keyManager.signCert == nullptr)
        f->setAllowEmptyClientCert(true);
    } catch (...) {
      delete f;
      throw;
    }
    httpsFactory = f;
  }
  return httpsFactory;
}

// ----------------------------------------------------------------- credentials

void getHttpAuth(MRVctx* ctx, const char* url, const DistinguishedName& caName, ServerUsage usage,
                 std::string& user, std::string& password)
{
  if (url == nullptr)
    return;
  ZIRIZ_ASSERT(ctx != nullptr);
  const std::string wanted = trimmedLower(url);
  NetMgrSrvSeekCtx seek;
  SrvDsc server;
  // Neither this call nor the cursor's default flag skips listed servers, so the credentials are
  // found even for a server on the bad-connection list.
  int rc = ctx->cfgManager.getFirstSrv(&seek, usage, &caName, server);
  while (rc == 0) {
    // Compares the whole address, path included, and the first match ends the walk. An address
    // that differs by a final "/" is a different one.
    if (trimmedLower(server.address) == wanted) {
      user = server.user;
      password = server.password;
      return;
    }
    rc = ctx->netManager.getNextSrv(&seek, server);
  }
}

std::string NetworkManager::getCaName()
{
  std::string name;
  if (ctx == nullptr || ctx->profile == nullptr)
    return std::string();
  if (ctx->profile->getAttr(MRVPROFILE_ATTR_CA_NAME, name) != 0)
    return std::string();
  return name;
}

bool NetworkManager::getUserIdFromProfile(long& id)
{
  if (ctx == nullptr || ctx->profile == nullptr)
    return false;
  // Read into a local first, so `id` keeps the caller's value whenever the result is false.
  long value = 0;
  if (ctx->profile->getAttr(MRVPROFILE_ATTR_USER_ID, value) != 0)
    return false;
  id = value;
  return true;
}

bool NetworkManager::getDomainIdFromProfile(long& id)
{
  if (ctx == nullptr || ctx->profile == nullptr)
    return false;
  // Same contract as for the user identifier: `id` is written only together with a true result.
  long value = 0;
  if (ctx->profile->getAttr(MRVPROFILE_ATTR_DOMAIN_ID, value) != 0)
    return false;
  id = value;
  return true;
}
