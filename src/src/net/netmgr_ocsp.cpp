// OCSP (RFC 6960 over HTTP) and RFC 3161 time-stamp transport: the request goes
// out as an HTTP POST of its DER, the DER answer comes back decoded. Building
// the requests and judging the answers belong to their callers.
#include <string>
#include <vector>

#include "StrUtils.h"
#include "ZirizException.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netmgr.h"
#include "src/src/net/netmgr_internal.h"
#include "ocspreq.h"
#include "ocspresp.h"
#include "tsp.h"
#include "urifmt.h"
#include "zudavaruvo/Abs_Socket.h"

using namespace netmgr_detail;
using ZUDAVARUVO::Http_Client;
using ZUDAVARUVO::httpClientRet;

namespace {

// The numbers for a failed connection and a timeout must stay equal to those
// mapHttpErrorCodesAndWriteInfoFile returns, because queryForOcsp compares against them to decide
// whether a server is listed as bad.
const CommonError kConnectFailed = CommonError(17);
const CommonError kTimeout = CommonError(21);
const CommonError kNoServer = CommonError(31);
const CommonError kBadParameter = CommonError(33);
const CommonError kBadNetData = CommonError(28);

// An answer counts only when the reader took the whole body: -2 (no memory)
// gives 1; a value that is no answer, a read failure, a truncated or an
// indefinite-length answer, and trailing bytes give 28.
CommonError decodeAnswer(MRVctx* ctx, ASNobject& answer, const char* reply, int length)
{
  // With no bytes to read, -1 stands in for a reader failure, so an empty HTTP body is reported as
  // bad data.
  const long read = length > 0 && reply != nullptr ? answer.readFromBuff(reply, length, 0) : -1;
  // Must come before the general test, which would otherwise turn lack of memory into 28.
  if (read == -2) {
    reportError(ctx, getErrDesc(CommonError(1)));
    return CommonError(1);
  }
  // For a reply of 200 bytes of which the reader takes 198, the two left over make the whole
  // answer invalid.
  if (read <= 0 || read != length) {
    reportError(ctx, getErrDesc(kBadNetData));
    return kBadNetData;
  }
  return CE_OK;
}

// Shows the user name but replaces the password with a fixed number of asterisks, so not even its
// length can be read from the report. "NULL" marks a user without a password.
std::string authDescription(const char* user, const char* password, bool timeStamp)
{
  if (user == nullptr || *user == '\0')
    return "brak ";
  const bool hasPassword = password != nullptr && *password != '\0';
  std::string d = std::string("login: ") + user + ", hasło: ";
  if (timeStamp)
    d += hasPassword ? "****** " : "NULL ";
  else
    d += hasPassword ? "******" : "NULL";
  return d;
}

// Building a std::string from a null pointer is undefined behaviour, so optional C strings pass
// through here first.
const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }

}  // namespace

// ----------------------------------------------------------------- OCSP

CommonError NetworkManager::queryForOcsp(const DistinguishedName& caName, bool ignoreBadList, OCSPRequest& request,
                                         OCSPResponse& response)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  // The lambda asks one server. It captures request and response by reference, so an attempt
  // decodes straight into the caller's response object.
  return enumerateCaServers(ctx, caName, SU_OCSP, ignoreBadList, [&](MRVctx*, SrvDsc& server) {
    return queryForOcspSrv(&server, request, response);
  });
}

CommonError NetworkManager::queryForOcsp(const char* uri, DistinguishedName& caName, bool ignoreBadList,
                                         OCSPRequest& request, OCSPResponse& response)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  std::string scheme, host, path, user, password;
  bool hasPort = false, hasCredentials = false;
  unsigned int port = 0;
  // The null test comes first and keeps analyseURI from being called without a URI. Both cases end
  // as a bad parameter, 33.
  if (uri == nullptr ||
      !analyseURI(uri, scheme, host, hasPort, port, path, hasCredentials, user, password, &ctx->report)) {
    reportError(ctx, "Pobieranie odpowiedzi OCSP: analiza URI nie powiodła się");
    return kBadParameter;
  }
  // Credentials in the URI win; they go into the Basic authorization, and the
  // URI is used without them from here on, so they reach neither the request
  // line, nor the report, nor the bad-connection list.
  const std::string address = stripUrlCredentials(uri);
  // Only a URI without credentials of its own falls back to getHttpAuth. The strings are cleared
  // first so that nothing left by the analysis mixes with what the lookup supplies.
  if (!hasCredentials) {
    user.clear();
    password.clear();
    getHttpAuth(ctx, uri, caName, SU_OCSP, user, password);
  }

  // The comparisons below are exact, so a scheme written as "HTTPS" matches only after this.
  ZUDAVARUVO::trimStr(scheme);
  ZUDAVARUVO::toLower(scheme);
  SrvDsc server;
  if (scheme == "http") {
    server.type = ST_HTTP;
    // The port set here serves as part of the key of the bad-connection list. The request itself
    // is sent to the URL in address, which carries its own port if it has one. A URI without a
    // port is listed under 80, or 443 for https.
    server.port = hasPort ? static_cast<int>(port) : 80;
  } else if (scheme == "https") {
    server.type = ST_HTTPS;
    server.port = hasPort ? static_cast<int>(port) : 443;
  } else {
    reportError(ctx, "Pobieranie odpowiedzi OCSP: niepoprawny format URI - nierozpoznany schemat: " + scheme);
    return kBadParameter;
  }
  // The lookup uses the same pair of address and port as the insertion below; the two must stay
  // alike or listed servers would not be found. ignoreBadList skips only this check: a failing
  // server is still added afterwards.
  if (!ignoreBadList && cacheMgr.isInBadConnectionList(address.c_str(), server.port)) {
    reportError(ctx, "Pobieranie odpowiedzi OCSP: serwer na liście niedostępnych serwerów sieciowych: " + address);
    return kConnectFailed;
  }
  server.usage = SU_OCSP;
  server.name = "NetworkManager::queryForOcsp";
  // This field holds the whole URL, not just a host name, because queryForOcspSrv passes it on as
  // the request URL.
  server.address = address;
  server.user = user;
  server.password = password;

  const CommonError rc = queryForOcspSrv(&server, request, response);
  if (rc != CE_OK) {
    reportError(ctx, "Pobieranie odpowiedzi OCSP: pobranie odpowiedzi z serwera sieciowego (" + address +
                         ") nie powiodło się");
    // Only 17 and 21 speak against the server's availability; an HTTP 404, mapped to 26, does not
    // list it. A cancelled call may fail in the same way without the server being at fault, so it
    // is left out too.
    if (!ctx->callsCancelled.load() && (rc == kConnectFailed || rc == kTimeout))
      cacheMgr.addToBadConnectionList(address.c_str(), server.port);
    return rc;
  }
  reportInfo(ctx, "Pobieranie odpowiedzi OCSP: pobrano odpowiedź z serwera sieciowego");
  return CE_OK;
}

// Checks the configuration, finds the proxy and passes the server's URL and credentials on. Both
// overloads of queryForOcsp come through here, so the switches below apply however the server was
// found.
CommonError NetworkManager::queryForOcspSrv(SrvDsc* server, OCSPRequest& request, OCSPResponse& response)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(server != nullptr);
  // Any non-zero value turns the network off, and 16 is returned before a proxy is looked up or a
  // socket made. queryForTimeStamp tests this option as well, but not option 16.
  if (ctx->cfgManager.getIntOpt(18) != 0) {
    reportWarning(ctx, "Praca sieciowa jest wyłączona");
    return CommonError(16);
  }
  if (ctx->cfgManager.getIntOpt(16) != 0) {
    reportWarning(ctx, "Pobieranie list CRL/odpowiedzi OSCP z sieci jest wyłączone");
    return CommonError(16);
  }
  ZIRIZ_ASSERT(server->type == ST_HTTP || server->type == ST_HTTPS);
  std::string proxyAddress, proxyUser, proxyPassword;
  int proxyPort = 0;
  if (ctx->profile != nullptr)
    ctx->profile->getProxyForUrl(server->address, proxyAddress, proxyPort, proxyUser, proxyPassword);
  return queryForOcspHttp(server->address.c_str(), proxyAddress.c_str(), proxyPort, proxyUser.c_str(),
                          proxyPassword.c_str(), server->user.c_str(), server->password.c_str(), request, response);
}

CommonError NetworkManager::queryForOcspHttp(const char* url, const char* proxyAddress, int proxyPort,
                                             const char* proxyUser, const char* proxyPassword, const char* httpUser,
                                             const char* httpPassword, OCSPRequest& request, OCSPResponse& response)
{
  // Passes the request as an object with no bytes, which makes postDerRequest do the encoding;
  // false selects the OCSP headers and texts.
  return postDerRequest(false, url, proxyAddress, proxyPort, proxyUser, proxyPassword, httpUser, httpPassword,
                        &request, nullptr, 0, response);
}

// Shared transport for OCSP and time stamps. The request comes either as an object to be encoded
// or, when request is null, as ready DER in data and length. HTTP and decoding failures come back
// as codes, while unexpected exceptions leave as ZirizException.
CommonError NetworkManager::postDerRequest(bool timeStamp, const char* url, const char* proxyAddress, int proxyPort,
                                           const char* proxyUser, const char* proxyPassword, const char* httpUser,
                                           const char* httpPassword, const ASNobject* request, const char* data,
                                           int length, ASNobject& answer)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(url != nullptr);
  try {
    const char* what = timeStamp ? "znacznika czasu" : "OCSP";
    reportLine(ctx, std::string("Próba pobrania ") + what + " z serwera: " + stripUrlCredentials(url) + " ");
    Http_Client client;
    Request req;
    // The proxy fields are filled in before prepareRequest, which reads them when it sets up the
    // client.
    req.proxyAddress = orEmpty(proxyAddress);
    req.proxyPort = proxyPort;
    req.proxyUser = orEmpty(proxyUser);
    req.proxyPassword = orEmpty(proxyPassword);
    CommonError rc = prepareRequest(url, client, req, callDeadline());
    if (rc != CE_OK)
      return rc;
    client.addHeader(std::string("Content-Type"),
                     std::string(timeStamp ? "application/timestamp-query" : "application/ocsp-request"));
    client.addHeader(std::string("Cache-Control"), std::string("no-cache"));
    client.addHeader(std::string("Pragma"), std::string("no-cache"));
    reportLine(ctx, "Proxy HTTP: " + proxyDescription(proxyAddress, proxyPort, proxyUser, proxyPassword,
                                                      timeStamp ? ProxyTextForm::TimeStamp : ProxyTextForm::Ocsp));
    // The user name decides: a password given without one is not sent.
    if (httpUser != nullptr && *httpUser != '\0')
      client.setHttpAuth(httpUser, orEmpty(httpPassword));
    reportLine(ctx, "Uwierzytelnienie HTTP: " + authDescription(httpUser, httpPassword, timeStamp));

    // Declared outside the if block because data points into it until the post has finished.
    std::vector<char> encoding;
    if (request != nullptr) {
      // An object that cannot be encoded, or encodes to nothing, ends the call before anything is
      // sent.
      if (request->writeToVector(encoding) <= 0 || encoding.empty()) {
        reportError(ctx, "Błąd zapisu żądania OCSP");
        return CommonError(1);
      }
      data = encoding.data();
      length = static_cast<int>(encoding.size());
    }
    const char* reply = nullptr;
    int replyLength = 0;
    const httpClientRet result = client.post(url, data, length, &reply, replyLength);
    if (result != ZUDAVARUVO::HTTP_CLIENT_OK) {
      reportError(ctx, "Błąd klienta HTTP: " + std::to_string(static_cast<int>(result)));
      reportError(ctx, "Błąd gniazda: " + std::to_string(req.socket->lastError));
      if (!client.lastError.empty())
        reportError(ctx, "Treść wyjątku: " + client.lastError);
    }
    // Decoding waits for this check, so the body of an HTTP error page is never read as DER.
    rc = mapHttpErrorCodesAndWriteInfoFile(ctx, client, result, proxyUser);
    if (rc != CE_OK)
      return rc;
    return decodeAnswer(ctx, answer, reply, replyLength);
  } catch (const ZirizException&) {
    // Caught first and passed on unchanged, so that it keeps its own message and is not wrapped a
    // second time by the handler below.
    throw;
  } catch (const std::exception& e) {
    // The prefix names the operation that was running, since both kinds of request share this
    // code.
    throw ZirizException(std::string(timeStamp ? "NetworkManager::queryForTimeStampHttp: "
                                               : "NetworkManager::queryForOcspHttp: ") +
                             e.what(),
                         __LINE__);
  }
}

// ----------------------------------------------------------------- time stamps

CommonError NetworkManager::queryForTimeStamp(const char* data, int length, TimeStampResponse* response,
                                              const SrvDsc& server, const std::string& httpUser,
                                              const std::string& httpPassword)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  // Here a switched-off network gives 31, whereas the OCSP path gives 16 for the same setting.
  if (ctx->cfgManager.getIntOpt(18) != 0) {
    reportWarning(ctx, "Praca sieciowa jest wyłączona");
    return kNoServer;
  }
  // Plain ST_HTTP is refused: an HTTP server has to be entered as ST_HTTP_TS. No report entry is
  // written for a wrong type, just the code.
  if (server.type != ST_HTTP_TS && server.type != ST_HTTPS)
    return kNoServer;
  std::string proxyAddress, proxyUser, proxyPassword;
  int proxyPort = 0;
  if (ctx->profile != nullptr)
    ctx->profile->getProxyForUrl(server.address, proxyAddress, proxyPort, proxyUser, proxyPassword);
  // The HTTP credentials come from the parameters; the user and password fields of server are not
  // consulted.
  return queryForTimeStampHttp(server.address.c_str(), proxyAddress.c_str(), proxyPort, proxyUser.c_str(),
                               proxyPassword.c_str(), httpUser.c_str(), httpPassword.c_str(), data, length,
                               response);
}

CommonError NetworkManager::queryForTimeStampHttp(const char* url, const char* proxyAddress, int proxyPort,
                                                  const char* proxyUser, const char* proxyPassword,
                                                  const char* httpUser, const char* httpPassword, const char* data,
                                                  int length, TimeStampResponse* response)
{
  // The pointer is dereferenced in the call below, so null must be ruled out first.
  ZIRIZ_ASSERT(response != nullptr);
  // The null request tells postDerRequest to send data as it stands, so the caller must have
  // finished the DER encoding.
  return postDerRequest(true, url, proxyAddress, proxyPort, proxyUser, proxyPassword, httpUser, httpPassword,
                        nullptr, data, length, *response);
}
