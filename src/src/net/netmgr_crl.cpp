// CRL retrieval of the network manager: by CA name (cache, configured CRL
// servers, distribution points of the trusted lists), by distribution-point
// URI (http, https, ldap, ftp), and the one dispatcher over server kinds that
// also drops the CRLs a server must not deliver.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "src/src/net/ftpclient.h"
#include "src/src/net/ldapclient.h"
#include "src/src/net/netmgr.h"
#include "src/src/net/netmgr_internal.h"
#include "src/src/tsl/tslmanager.h"
#include "urifmt.h"
#include "x509time.h"

using namespace netmgr_detail;

namespace {

// The codes this file returns or reacts to. Only 17 and 21 put a server on the bad-connection
// list; 16 is the general "no CRL obtained" that lets a caller try its next source.
const CommonError kNoMemory = CommonError(1);
const CommonError kDbError = CommonError(2);
const CommonError kCrlNotFound = CommonError(16);
const CommonError kConnectFailed = CommonError(17);
const CommonError kBadCredentials = CommonError(18);
const CommonError kSocketError = CommonError(20);
const CommonError kTimeout = CommonError(21);
const CommonError kProtocol = CommonError(25);
const CommonError kFileUnavailable = CommonError(26);
const CommonError kRefused = CommonError(27);
const CommonError kBadNetData = CommonError(28);
const CommonError kNoServer = CommonError(31);
const CommonError kWrongIssuer = CommonError(32);
const CommonError kBadParameter = CommonError(33);
const CommonError kFromFuture = CommonError(45);

// A server described by a URI has no configured name, so its descriptor carries this one.
const char* const kUriDescriptorName = "NetworkManager::queryForCRL";
// The password of an anonymous FTP login, in the e-mail form servers expect.
const char* const kAnonymousFtpPassword = "anonymous@localhost";

// Accepts a null report, so the callers need no test of their own before each line.
void line(InfoFile* report, const std::string& text)
{
  if (report != nullptr)
    *report << text.c_str();
}

// The text of a code as a plain line, when the code has one.
void codeLine(InfoFile* report, CommonError code)
{
  const char* text = getErrDesc(code);
  if (text != nullptr)
    line(report, text);
}

// One DER CRL that fills the whole body: appended, 0. A reader result of -2
// gives 1; anything else that is no complete CRL (no CRL, a read failure, a
// truncated or indefinite-length one, trailing bytes, an empty body) gives 28.
CommonError appendCrl(const char* data, size_t length, ASNsequenceList<SignedCertRevList>& crls)
{
  // The reader takes its length as a long, so a body above 2147483647 bytes is refused before the
  // conversion. Empty bodies end here too.
  if (data == nullptr || length == 0 || length > static_cast<size_t>(0x7FFFFFFF))
    return kBadNetData;
  auto crl = std::make_unique<SignedCertRevList>();
  const long read = crl->readFromBuff(data, static_cast<long>(length), 0);
  if (read == -2)
    return kNoMemory;
  // The reader must consume exactly the whole body. If a body of 1000 bytes holds a CRL of 990,
  // the 10 trailing bytes make the result 28 and nothing is appended.
  if (read <= 0 || static_cast<size_t>(read) != length)
    return kBadNetData;
  if (crls.AddTail(crl.get()) == nullptr)
    return kNoMemory;
  // The list has taken the pointer by now, so the unique_ptr must let go or the CRL would be
  // deleted twice. On the returns above it still owns the CRL and frees it.
  crl.release();
  return CE_OK;
}

// The cast matters: passing a negative char to isxdigit is undefined behaviour.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
int hexValue(char c)
{
  // Valid only for characters that isHexDigit accepts; both cases of a letter give the same value,
  // so "F" and "f" are 15.
  if (c >= '0' && c <= '9')
    return c - '0';
  return (std::tolower(static_cast<unsigned char>(c)) - 'a') + 10;
}

// Percent-decoding of an LDAP URL's path. Every "%" must be followed by two
// hexadecimal digits; otherwise `bad` receives the (at most two) characters
// after it and the result is false.
bool percentDecode(const std::string& in, std::string& out, std::string& bad)
{
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // Both digits must lie inside the text. For "a%4", i is 1 and i + 2 reaches the size 3, so
    // `bad` becomes "4"; a "%" at the very end leaves `bad` empty.
    if (i + 2 >= in.size() || !isHexDigit(in[i + 1]) || !isHexDigit(in[i + 2])) {
      bad = in.substr(i + 1, 2);
      return false;
    }
    // "%3F" gives 3 * 16 + 15 = 63, the character "?". The digits are then skipped, so decoded
    // text is not decoded again: "%253F" becomes "%3F".
    out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
    i += 2;
  }
  return true;
}

std::string trimmed(const std::string& text)
{
  std::string s = text;
  ZUDAVARUVO::trimStr(s);
  return s;
}

// The text before the next "?" of `rest` (all of it when there is none),
// removed from `rest` with the "?".
std::string nextUrlPart(std::string& rest)
{
  const size_t q = rest.find('?');
  std::string part = rest.substr(0, q);
  // Once no "?" is left, `rest` becomes empty and further calls return empty parts. This lets the
  // caller ask for four parts even when the URL has fewer.
  rest = q == std::string::npos ? std::string() : rest.substr(q + 1);
  return part;
}

// The search of an LDAP URL's path (RFC 4516: dn ? attributes ? scope ?
// filter) over the defaults already in `server`; 0, or 33 after its line.
CommonError applyLdapUrlPath(const std::string& path, SrvDsc& server, InfoFile* report)
{
  // The values for parts that the URL leaves out. The root DN is not reset here, so an empty dn
  // part keeps the one already in `server`.
  server.ldapAttributes = {"*"};
  server.ldapFilter = "(objectClass=*)";
  server.ldapScope = SrvDsc::SCOPE_BASE;
  // Split first, then decode each part: an encoded "?" belongs to its part.
  std::string rest = path;
  // For "dc=a?x,y?sub" the parts are "dc=a", "x,y", "sub" and an empty filter. That yields root
  // "dc=a", attributes x and y, subtree scope and the default filter. Text after a fourth "?" is
  // ignored.
  std::string parts[4];
  for (std::string& part : parts) {
    std::string bad;
    if (!percentDecode(nextUrlPart(rest), part, bad)) {
      line(report, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznana sekwencja: " + bad);
      return kBadParameter;
    }
  }
  const std::string& dn = parts[0];
  if (!dn.empty())
    server.ldapRootDn = dn;
  const std::string& attributes = parts[1];
  if (!attributes.empty()) {
    std::vector<std::string> list;
    std::string items = attributes;
    for (;;) {
      const size_t comma = items.find(',');
      // Blanks around a name are dropped and empty items skipped, so "a, ,b" gives a and b.
      // Without a comma, substr takes the whole remainder and the loop ends after it.
      const std::string item = trimmed(items.substr(0, comma));
      if (!item.empty())
        list.push_back(item);
      if (comma == std::string::npos)
        break;
      items = items.substr(comma + 1);
    }
    server.ldapAttributes = list;
  }
  std::string scope = trimmed(parts[2]);
  // Lower-cased so that "SUB" is accepted as well. An empty scope keeps the base scope set above,
  // while an unknown word is an error and does not fall back to it.
  ZUDAVARUVO::toLower(scope);
  if (scope == "base")
    server.ldapScope = SrvDsc::SCOPE_BASE;
  else if (scope == "one")
    server.ldapScope = SrvDsc::SCOPE_ONE;
  else if (scope == "sub")
    server.ldapScope = SrvDsc::SCOPE_SUB;
  else if (!scope.empty()) {
    line(report, "Pobieranie listy CRL: niepoprawny format URI - nieznany scope: " + scope);
    return kBadParameter;
  }
  const std::string filter = trimmed(parts[3]);
  if (!filter.empty())
    server.ldapFilter = filter;
  return CE_OK;
}

// The code of a failed FTP step. `step` 0 login, 1 binary, 2 get, 3 close.
CommonError ftpStepError(int step, int rc)
{
  // FTP_NOT_CONNECTED would mean a step was run before open() succeeded, which is a mistake in the
  // calling order and not a server failure.
  ZIRIZ_ASSERT(rc != FTP_NOT_CONNECTED);
  switch (rc) {
  case FTP_OTHER:
    return kProtocol;
  case FTP_TIMEOUT:
    return kTimeout;
  case FTP_IO:
    return kSocketError;
  case FTP_UNEXPECTED:
    // The same FTP result means different things at different steps. A refusal, FTP_REFUSED, gives
    // 17 at login but 27 at the binary, get and close steps. FTP_UNAVAILABLE gives 26 only for
    // get, where it concerns the file itself.
    return step == 0 ? kRefused : kConnectFailed;
  case FTP_LOGIN_REFUSED:
    return step == 0 ? kBadCredentials : kConnectFailed;
  case FTP_REFUSED:
    return step == 0 ? kConnectFailed : kRefused;
  case FTP_UNAVAILABLE:
    return step == 2 ? kFileUnavailable : kConnectFailed;
  case FTP_NOT_CONFIRMED:
    return step == 2 ? kSocketError : kConnectFailed;
  default:
    // Results without a case of their own count as a failed connection, which also makes the
    // server a candidate for the bad-connection list.
    return kConnectFailed;
  }
}

// The distribution points that the trusted lists give for a CA.
std::vector<std::string> crlUrlsFromTrustedLists(const DistinguishedName& caName)
{
  std::vector<std::string> urls;
  TSLManager::getInstance()->getCrlUrlsForCa(caName, urls);
  return urls;
}

}  // namespace

// ----------------------------------------------------------------- by CA name

CommonError NetworkManager::queryForCRL(const DistinguishedName& caName, ASNsequenceList<SignedCertRevList>& crls,
                                        InfoFile* report, bool useCache, bool bulkDownload)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  if (report != nullptr)
    *report << "Pobieranie listy CRL urzędu: " << caName;
  // The sources are tried from the cheapest on, and the first success ends the search: cache,
  // configured servers, then trusted lists. The last argument asks for a full CRL, not a delta.
  if (useCache && cacheMgr.getCrlFromCache(caName, crls, false)) {
    line(report, "Lista CRL pobrana z cache");
    if (logAt(4))
      logDebug("NetworkManager::queryForCRL. CRL taken from cache");
    return CE_OK;
  }
  const CommonError r1 = queryForCRLusingSrvFromDb(caName, crls, report, useCache);
  if (r1 == CE_OK) {
    if (logAt(4))
      logDebug("NetworkManager::queryForCRL. Server DB. Downloaded: " + std::to_string(crls.GetCount()));
    return CE_OK;
  }
  const CommonError r2 = queryForCrlFromTsl(caName, crls, report, bulkDownload);
  if (r2 == CE_OK) {
    if (logAt(4))
      logDebug("NetworkManager::queryForCRL. TSL. Downloaded: " + std::to_string(crls.GetCount()));
    return CE_OK;
  }
  // When the trusted lists offer nothing, the configured servers' code says more. Without any
  // configured server and without any distribution point the caller thus gets 31, not 16.
  return r2 == kCrlNotFound ? r1 : r2;
}

CommonError NetworkManager::queryForCRLusingSrvFromDb(const DistinguishedName& caName,
                                                      ASNsequenceList<SignedCertRevList>& crls, InfoFile* report,
                                                      bool useCache)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  NetMgrSrvSeekCtx seek;
  SrvDsc server;
  // useCache also decides whether the walk passes over servers on the bad-connection list. A
  // caller that wants fresh data therefore has listed servers asked again.
  const CommonError first = getFirstSrv(&seek, SU_CRL, &caName, useCache, server);
  if (first == kNoServer) {
    line(report, "Brak skonfigurowanego serwera");
    return kNoServer;
  }
  // Servers are configured but all of them are on the list. The report names the connection
  // failure, while the caller gets 16, as after a walk in which every server failed.
  if (first == kConnectFailed) {
    line(report, "Błąd nawiązania połączenia");
    return kCrlNotFound;
  }
  if (first == kDbError)
    return kDbError;
  // Codes other than 0, 2, 17 and 31 are not expected from the walk and fail the assertion.
  ZIRIZ_ASSERT(first == CE_OK);

  for (;;) {
    CommonError rc = queryForCRLSrv(&server, crls);
    // A server that answers success without a CRL failed like any other.
    if (rc == CE_OK && crls.GetCount() == 0)
      rc = kCrlNotFound;
    if (rc == CE_OK) {
      const ASNsequenceList<SignedCertRevList>& crlList = crls;
      line(report, "Z serwera: " + server.name + " pobrano listy unieważnień w liczbie: " +
                       std::to_string(crlList.GetCount()));
      // Only the first CRL of the reply goes into the cache, marked as a full CRL. GetAt is valid
      // here because the count was found to be above zero.
      if (useCache)
        cacheMgr.addToCrlCache(*crlList.GetAt(crlList.GetHeadPosition()), false);
      return CE_OK;
    }
    // A cancelled call can look like a broken connection or a time-out, but it tells nothing about
    // the server, so it must not put the server on the list.
    if (!ctx->callsCancelled.load() && (rc == kConnectFailed || rc == kTimeout))
      cacheMgr.addToBadConnectionList(server.address.c_str(), server.port);
    line(report, "Nieudana próba pobrania z serwera: " + server.name);
    codeLine(report, rc);
    // Any code but success ends the walk, and the codes of the single servers survive only in the
    // report.
    if (getNextSrv(&seek, server) != CE_OK)
      return kCrlNotFound;
  }
}

CommonError NetworkManager::queryForCrlFromTsl(const DistinguishedName& caName,
                                               ASNsequenceList<SignedCertRevList>& crls, InfoFile* report,
                                               bool bulkDownload)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  const std::vector<std::string> urls = crlUrlsFromTrustedLists(caName);
  for (const std::string& uri : urls) {
    // bulkDownload is passed on as skipCache, so a bulk run fetches from the network even if a
    // cached CRL exists. The first distribution point that delivers ends the loop; the failure of
    // one only leads to the next.
    if (queryForCRL(uri.c_str(), caName, crls, false, report, bulkDownload) == CE_OK)
      return CE_OK;
  }
  return kCrlNotFound;
}

// ----------------------------------------------------------------- by URI

CommonError NetworkManager::queryForCRL(const char* uri, const DistinguishedName& caName,
                                        ASNsequenceList<SignedCertRevList>& crls, bool freshest, InfoFile* report,
                                        bool skipCache)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  // Unlike the query by CA name, this one empties the caller's list first, so earlier entries are
  // lost even when the URI turns out to be invalid.
  crls.Clean();
  std::string scheme, host, path, user, password;
  bool hasPort = false, hasCredentials = false;
  unsigned int port = 0;
  if (uri == nullptr || !analyseURI(uri, scheme, host, hasPort, port, path, hasCredentials, user, password, report)) {
    line(report, "Pobieranie listy CRL: analiza URI nie powiodła się");
    return kBadParameter;
  }
  // Keeps anything the analysis may have left in the outputs from being used as a login.
  if (!hasCredentials) {
    user.clear();
    password.clear();
  }

  ZUDAVARUVO::trimStr(scheme);
  ZUDAVARUVO::toLower(scheme);
  SrvDsc server;
  if (scheme == "ldap") {
    // The defaults must be set before the URL's own values, which then override them. A URL
    // without a path runs the search entirely on these defaults.
    setDefaultLdapValues(&server, SU_CRL, &caName);
    server.address = host;
    server.port = hasPort ? static_cast<int>(port) : 389;
    if (!path.empty()) {
      const CommonError rc = applyLdapUrlPath(path, server, report);
      if (rc != CE_OK)
        return rc;
    }
  } else if (scheme == "http" || scheme == "https") {
    const bool https = scheme == "https";
    server.type = https ? ST_HTTPS : ST_HTTP;
    // HTTP keeps the complete URI as the address, because httpGet takes a URL, while LDAP and FTP
    // store the host alone. Entries of the bad-connection list are thus per URI for HTTP and per
    // host and port for the other two.
    server.address = uri;
    // An explicit port wins, otherwise the scheme decides: 443 for https and 80 for http.
    server.port = hasPort ? static_cast<int>(port) : (https ? 443 : 80);
  } else if (scheme == "ftp") {
    server.type = ST_FTP;
    server.address = host;
    server.path = path;
    server.port = hasPort ? static_cast<int>(port) : 21;
    if (!hasCredentials) {
      user = "anonymous";
      password = kAnonymousFtpPassword;
    }
  } else {
    line(report, "Pobieranie listy CRL: niepoprawny format URI - nierozpoznany schemat: " + scheme);
    return kBadParameter;
  }
  server.usage = SU_CRL;
  server.name = kUriDescriptorName;
  // queryForCRLSrv compares the issuer of each CRL with this name, so without it every downloaded
  // CRL would be dropped.
  server.setCaDn(caName);
  server.user = user;
  server.password = password;

  // The address of an HTTP server may carry a user and password; only this cleaned form goes into
  // the report, while the lookups use the full address.
  const std::string shown = stripUrlCredentials(server.address);
  // Comes before the cache lookup, so a listed server gives 17 without the cache being asked.
  if (cacheMgr.isInBadConnectionList(server.address.c_str(), server.port)) {
    line(report, "Pobieranie listy CRL: serwer na liście niedostępnych serwerów sieciowych: " + shown);
    return kConnectFailed;
  }
  if (!skipCache && cacheMgr.getCrlFromCache(caName, crls, freshest)) {
    line(report, "Pobieranie listy CRL: znaleziono listę CRL");
    return CE_OK;
  }
  // The download starts with an empty list whatever the cache lookup did, as queryForCRLSrv counts
  // and filters everything it finds in it.
  crls.Clean();
  const CommonError rc = queryForCRLSrv(&server, crls);
  if (rc != CE_OK) {
    codeLine(report, rc);
    if (!ctx->callsCancelled.load() && (rc == kConnectFailed || rc == kTimeout))
      cacheMgr.addToBadConnectionList(server.address.c_str(), server.port);
    return rc;
  }
  line(report, "Pobieranie listy CRL: pobrano listę CRL z serwera sieciowego");
  if (crls.GetCount() > 0)
    cacheMgr.addToCrlCache(*crls.GetAt(crls.GetHeadPosition()), freshest);
  return CE_OK;
}

// ----------------------------------------------------------------- one server

CommonError NetworkManager::queryForCRLSrv(const SrvDsc* server, ASNsequenceList<SignedCertRevList>& crls)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(server != nullptr);
  // Checked here as well because both the walk over configured servers and the query by URI pass
  // through this method. With the network switched off the result is 16, so no server gets onto
  // the bad-connection list for it.
  if (ctx->cfgManager.getIntOpt(18) != 0) {
    reportWarning(ctx, "Praca sieciowa jest wyłączona");
    return kCrlNotFound;
  }
  if (ctx->cfgManager.getIntOpt(16) != 0) {
    reportWarning(ctx, "Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone");
    return kCrlNotFound;
  }
  CommonError rc = CE_OK;
  switch (server->type) {
  case ST_DC:
    // Directory servers are reached by a numeric IPv4 address only; a host name gives 17 without a
    // connection attempt.
    rc = isDottedQuad(server->address)
             ? queryForCRLDc(server->address.c_str(), server->port, server->caDn, nullptr, crls)
             : kConnectFailed;
    break;
  case ST_FTP:
    rc = queryForCRLFtp(server->address.c_str(), server->port, server->user.c_str(), server->password.c_str(),
                        server->path.c_str(), crls);
    break;
  case ST_HTTP:
  case ST_HTTPS:
    rc = queryForCRLHttp(server->address.c_str(), crls);
    break;
  case ST_LDAP:
    rc = queryForCRLLdap(server, crls);
    break;
  default:
    // Reached only for a type without a case above, so the condition is false and the assertion
    // fails. A new server kind needs both a case and an entry here.
    ZIRIZ_ASSERT(server->type == ST_DC || server->type == ST_FTP || server->type == ST_HTTP ||
                 server->type == ST_HTTPS || server->type == ST_LDAP);
  }
  // Success without a CRL in the reply is the server's failure.
  if (rc == CE_OK && crls.GetCount() == 0)
    rc = kCrlNotFound;
  if (rc != CE_OK) {
    codeLine(&ctx->report, rc);
    return rc;
  }

  // Only CRLs of the server's CA that were already issued count.
  X509time now;
  now.buildNow(true);
  bool droppedIssuer = false, droppedTime = false;
  for (__ListPosition* p = crls.GetHeadPosition(); p != nullptr;) {
    // GetNext moves `p` on before the CRL may be deleted, so the loop never continues from a
    // removed element.
    SignedCertRevList* crl = crls.GetNext(p);
    if (!(crl->tbsCertList.issuer == server->caDn)) {
      crls.Delete(crl);
      droppedIssuer = true;
    } else if (crl->tbsCertList.thisUpdate > now) {
      crls.Delete(crl);
      droppedTime = true;
    }
  }
  // One usable CRL is enough for success, even if others were dropped. With none left, the time
  // reason goes before the issuer reason: one CRL of each kind gives 45, not 32.
  if (crls.GetCount() > 0)
    return CE_OK;
  if (droppedTime)
    return kFromFuture;
  if (droppedIssuer)
    return kWrongIssuer;
  return kCrlNotFound;
}

// ----------------------------------------------------------------- protocols

CommonError NetworkManager::queryForCRLHttp(const char* url, ASNsequenceList<SignedCertRevList>& crls)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(url != nullptr);
  std::vector<char> body;
  const CommonError rc = httpGet(url, body);
  if (rc != CE_OK)
    return rc;
  if (logAt(4))
    logDebug("NetworkManager::queryForCRLHttp. Url: " + stripUrlCredentials(url) +
             ". Response length: " + std::to_string(body.size()));
  // The whole body has to be a single DER CRL, so an HTML error page sent with a success status
  // ends as 28.
  return appendCrl(body.data(), body.size(), crls);
}

CommonError NetworkManager::queryForCRLLdap(const SrvDsc* server, ASNsequenceList<SignedCertRevList>& crls)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(server != nullptr);
  LdapClient client;
  client.connectTimeout = ctx->cfgManager.getIntOpt(17);
  client.cancelFlag = &ctx->callsCancelled;
  // The client counts in whole seconds. 45000 ms give 45, and anything from 1 to 999 ms is raised
  // to 1, since the division alone would give 0. Without a positive time-out the client keeps its
  // own value.
  if (timeoutMs > 0)
    client.networkTimeout = static_cast<int>(timeoutMs >= 1000 ? timeoutMs / 1000 : 1);
  return CommonError(client.findCrl(server, crls));
}

CommonError NetworkManager::queryForCRLFtp(const char* host, int port, const char* user, const char* password,
                                           const char* path, ASNsequenceList<SignedCertRevList>& crls)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(host != nullptr && user != nullptr && password != nullptr && path != nullptr);
  try {
    Ftp_Client client;
    client.cancelFlag = &ctx->callsCancelled;
    client.readTimeout = static_cast<int>(timeoutMs / 1000);
    client.connectTimeout = ctx->cfgManager.getIntOpt(17);
    // The steps must run in this order: connect, log in, switch to binary, fetch, close. Without
    // binary mode a server could convert line ends and damage the DER data. The first failing step
    // decides the code.
    int rc = client.open(host, port);
    ZIRIZ_ASSERT(rc != FTP_NOT_CONNECTED);
    if (rc != FTP_OK)
      return kConnectFailed;
    if ((rc = client.login(user, password)) != FTP_OK)
      return ftpStepError(0, rc);
    if ((rc = client.binary()) != FTP_OK)
      return ftpStepError(1, rc);
    std::string data;
    if ((rc = client.get(path, data)) != FTP_OK)
      return ftpStepError(2, rc);
    // The data is parsed only after a clean close, so a failure here discards a file that has
    // already been received.
    if ((rc = client.close()) != FTP_OK)
      return ftpStepError(3, rc);
    return appendCrl(data.data(), data.size(), crls);
  } catch (const ZirizException&) {
    throw;
  } catch (const std::exception& e) {
    throw ZirizException(std::string("NetworkManager::queryForCRLFtp: ") + e.what(), __LINE__);
  }
}
