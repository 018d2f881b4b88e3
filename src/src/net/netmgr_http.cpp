// HTTP GET and POST of the network manager, and the one mapping of the HTTP
// client's results to result codes and report entries.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "ZirizException.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "src/src/net/netmgr.h"
#include "src/src/net/netmgr_internal.h"
#include "src/src/tls/tlsapi.h"
#include "zudavaruvo/Abs_Socket.h"

using namespace netmgr_detail;
using ZUDAVARUVO::Http_Client;
using ZUDAVARUVO::httpClientRet;

namespace {

// Redirections one GET follows; the next one ends it as a cyclic redirection.
const int kMaxRedirections = 10;
const char* const kUserAgent = "Morvelan/3.9";

// Used by httpGet alone, whose name is fixed in the prefix. A status result shows the server's
// code, so a 404 gives "HTTP status code: 404"; a result with no words of its own shows its enum
// number. The client's lastError follows in either case, even when empty.
std::string clientErrorText(httpClientRet rc, const Http_Client& client)
{
  std::string t = "NetworkManager::httpGet. Error: ";
  if (rc == ZUDAVARUVO::HTTP_CLIENT_STATUS)
    t += "HTTP status code: " + std::to_string(client.connection.statusCode);
  else if (rc == ZUDAVARUVO::HTTP_CLIENT_CONNECT_FAILED)
    t += "Could not connect";
  else
    t += std::to_string(static_cast<int>(rc));
  return t + "  Error description: " + client.lastError;
}

// Writes the raw numbers for diagnosis; the readable cause comes from
// mapHttpErrorCodesAndWriteInfoFile, which both callers run afterwards. A null socket is reported
// as error 0.
void reportClientFailure(MRVctx* ctx, httpClientRet rc, const Http_Client& client, const ZUDAVARUVO::Abs_Socket* s)
{
  reportError(ctx, "Błąd klienta HTTP: " + std::to_string(static_cast<int>(rc)));
  reportError(ctx, "Błąd gniazda: " + std::to_string(s != nullptr ? s->lastError : 0));
  if (!client.lastError.empty())
    reportError(ctx, "Treść wyjątku: " + client.lastError);
}

// Other 3xx codes, such as 307 and 308, do not count here, so httpGet judges them by the client's
// result.
bool isRedirection(int status) { return status == 301 || status == 302 || status == 303; }

}  // namespace

// Gives the client a fresh socket, the limits and the proxy for one request. The caller must fill
// in the proxy fields of request beforehand, and must keep request alive while the client works,
// because request owns the socket. Failures are reported here, so callers just pass the code on.
CommonError NetworkManager::prepareRequest(const char* url, Http_Client& client, Request& request, int64_t deadline)
{
  // This call stands outside the try block below, so an exception it throws for an unreadable URL
  // leaves the method instead of becoming a result code.
  const ProtocolType type = GetProtocolTypeFromUrl(url);
  if (type == PROTOCOL_HTTPS && TlsPeerCheckGuard::active()) {
    // A request made while a TLS peer is being checked on this thread would
    // need a peer check of its own.
    reportError(ctx, getErrDesc(CommonError(52)));
    return CommonError(52);
  }
  try {
    request.socket.reset(getSocketForUrl(type));
  } catch (const std::exception& e) {
    // The TLS socket could not be made (its context or session).
    reportError(ctx, std::string("Błąd protokołu TLS: ") + e.what());
    return CommonError(25);
  }
  // A null socket is a different case from an exception: there is no socket for this protocol at
  // all, hence 53 and not 25. Past this test the socket is never null, which the callers rely on
  // when they read its lastError.
  if (!request.socket) {
    reportError(ctx, std::string("Połączenia HTTPS nie są obsługiwane: ") + stripUrlCredentials(url));
    return CommonError(53);
  }
  // The client gets a plain pointer; ownership stays with request.
  client.set(request.socket.get());
  // The division drops the fraction: a timeoutMs of 2500 gives a read timeout of 2 seconds.
  client.readTimeoutSeconds = static_cast<int32_t>(timeoutMs / 1000);
  client.connectTimeoutSeconds = ctx->cfgManager.getIntOpt(17);
  // Zero means that no limit was configured, not that the body may have no bytes, so the default
  // takes its place.
  client.maxBodySize = maxBodySize != 0 ? maxBodySize : kDefaultMaxBodySize;
  client.deadlineMs = deadline;
  // Port 0 is the mark for "no proxy"; an address without a port is ignored.
  if (request.proxyPort != 0)
    client.setProxy(request.proxyAddress.c_str(), request.proxyPort, request.proxyUser.c_str(),
                    request.proxyPassword.c_str());
  return CE_OK;
}

// Each pass of the loop sends one request and either returns or moves current to the redirection
// target. The caller's body is written only on success, so after an error it still holds what it
// held before the call.
CommonError NetworkManager::httpGet(const char* url, std::vector<char>& body)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(url != nullptr);
  std::string current = url;
  reportLine(ctx, "HTTP(GET): " + stripUrlCredentials(current));
  if (logAt(4))
    logDebug("Run NetworkManager::httpGet. Url: " + stripUrlCredentials(current));

  // Taken once, before the loop, so that all redirections share one time budget. Taking it inside
  // the loop would let a chain of slow answers run for many times the allowed period.
  const int64_t deadline = callDeadline();
  Http_Client client;
  std::vector<std::string> requested;
  for (;;) {
    Request request;
    // The proxy is chosen anew on each pass, since a redirection can lead to a host or scheme with
    // other proxy settings.
    if (ctx->profile != nullptr)
      ctx->profile->getProxyForUrl(stripUrlCredentials(current), request.proxyAddress, request.proxyPort,
                                   request.proxyUser, request.proxyPassword);
    CommonError rc = prepareRequest(current.c_str(), client, request, deadline);
    if (rc != CE_OK)
      return rc;
    const std::string proxyText =
        proxyDescription(request.proxyAddress.c_str(), request.proxyPort, request.proxyUser.c_str(),
                         request.proxyPassword.c_str(), ProxyTextForm::Http);
    if (logAt(4))
      logDebug(proxyText);
    ctx->report << InfoFile::Tag("Proxy HTTP") << proxyText;

    client.addHeader(std::string("User-Agent"), std::string(kUserAgent));
    const char* data = nullptr;
    int length = 0;
    // The status of an earlier answer must not pass for this one's.
    client.connection.statusCode = 0;
    const httpClientRet result = client.get(current.c_str(), &data, length);

    // Tested before result is looked at, because the status decides here whatever the client
    // returned for such an answer. A redirection without a location drops through to the checks on
    // result below.
    if (isRedirection(client.connection.statusCode)) {
      // The socket belongs to this pass's Request and is destroyed at the continue, so the
      // connection is closed while the socket still exists.
      client.disconnect();
      // Recorded before the search below, so that a page redirecting to itself is caught at once.
      requested.push_back(current);
      const std::string location = client.connection.location;
      if (!location.empty()) {
        std::string next;
        if (location[0] == '/') {
          const size_t slash = current.size() > 8 ? current.find('/', 8) : std::string::npos;
          next = (slash == std::string::npos ? current : current.substr(0, slash)) + location;
        } else {
          // Anything without a leading slash is taken as a complete URL and has to pass the
          // protocol test further down.
          next = location;
        }
        const bool seen = std::find(requested.begin(), requested.end(), next) != requested.end();
        // The tenth redirection leaves 10 entries and is followed; the eleventh makes 11 and
        // stops, so at most eleven requests go out. The search compares exact text, so a loop
        // whose URLs keep changing is ended by this count.
        if (seen || static_cast<int>(requested.size()) > kMaxRedirections) {
          const std::string shown = stripUrlCredentials(next);
          reportError(ctx, "Wykryto cykliczne przekierowanie HTTP dla adresu: " + shown);
          if (logAt(4))
            logError("NetworkManager::httpGet. Cyclic HTTP redirection detected for address: " + shown);
          // The mapping function also returns 17 for a failed connection; only the report tells
          // the two apart.
          return CommonError(17);
        }
        // Only http and https targets are followed.
        ProtocolType type = PROTOCOL_DC;
        // An exception leaves type at PROTOCOL_DC, which the next test rejects, so an unreadable
        // target ends like one with a foreign scheme: as a bad URL, code 33.
        try {
          type = GetProtocolTypeFromUrl(next.c_str());
        } catch (const std::runtime_error&) {
        }
        if (type != PROTOCOL_HTTP && type != PROTOCOL_HTTPS)
          return mapHttpErrorCodesAndWriteInfoFile(ctx, client, ZUDAVARUVO::HTTP_CLIENT_BAD_URL,
                                                   request.proxyUser.c_str());
        current = next;
        continue;
      }
    }

    if (result != ZUDAVARUVO::HTTP_CLIENT_OK) {
      if (logAt(4))
        logError(clientErrorText(result, client));
      reportClientFailure(ctx, result, client, request.socket.get());
      return mapHttpErrorCodesAndWriteInfoFile(ctx, client, result, request.proxyUser.c_str());
    }
    // The bytes are copied out because client is local to this call. An empty answer is a success
    // and clears whatever body held.
    if (data != nullptr && length > 0)
      body.assign(data, data + length);
    else
      body.clear();
    if (logAt(4))
      logDebug("NetworkManager::httpGet. Return no error.");
    return CE_OK;
  }
}

// Sends a single request and follows no redirection. As in httpGet, body changes only when CE_OK
// is returned.
CommonError NetworkManager::httpPost(const char* url, const char* data, int length, std::vector<char>& body,
                                     bool closeConnection)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  ZIRIZ_ASSERT(url != nullptr);
  const std::string shownUrl = stripUrlCredentials(url);
  reportLine(ctx, "Próba połączenia z serwerem HTTP(POST): " + shownUrl);
  if (logAt(4))
    logDebug("NetworkManager::httpPost url" + shownUrl);

  Http_Client client;
  Request request;
  // Has to come before prepareRequest, which hands the proxy fields to the client. Without a
  // profile the port stays 0 and the connection is direct.
  if (ctx->profile != nullptr)
    ctx->profile->getProxyForUrl(shownUrl, request.proxyAddress, request.proxyPort, request.proxyUser,
                                 request.proxyPassword);
  CommonError rc = prepareRequest(url, client, request, callDeadline());
  if (rc != CE_OK)
    return rc;
  if (closeConnection)
    client.addHeader(std::string("Connection"), std::string("close"));
  const std::string proxyText =
      "Proxy HTTP: " + proxyDescription(request.proxyAddress.c_str(), request.proxyPort, request.proxyUser.c_str(),
                                        request.proxyPassword.c_str(), ProxyTextForm::Http);
  if (logAt(4))
    logDebug(proxyText);
  reportLine(ctx, proxyText);

  const char* reply = nullptr;
  int replyLength = 0;
  const httpClientRet result = client.post(url, data, length, &reply, replyLength);
  if (result != ZUDAVARUVO::HTTP_CLIENT_OK) {
    reportClientFailure(ctx, result, client, request.socket.get());
    if (logAt(4)) {
      // The socket can be read without a null test because prepareRequest returned CE_OK.
      std::string t = "NetworkManager::httpPost Błąd klienta HTTP: " + std::to_string(static_cast<int>(result)) +
                      "\nBłąd gniazda: " + std::to_string(request.socket->lastError);
      if (!client.lastError.empty())
        t += "Treść wyjątku: " + client.lastError;
      logDebug(t);
    }
  }
  // Called for success as well, unlike in httpGet, so a good POST also leaves its success line in
  // the report.
  rc = mapHttpErrorCodesAndWriteInfoFile(ctx, client, result, request.proxyUser.c_str());
  if (rc == CE_OK) {
    if (reply != nullptr && replyLength > 0)
      body.assign(reply, reply + replyLength);
    else
      body.clear();
  }
  return rc;
}

// Turns a client result into the code callers see and writes one report entry for it. Several
// results share a code: 17 covers a failed connection and a cyclic redirection, 25 a malformed
// answer and TLS errors. Code that branches on the return value cannot separate these. proxyUser
// matters for status 407 only and may be null.
CommonError mapHttpErrorCodesAndWriteInfoFile(MRVctx* ctx, Http_Client& client, httpClientRet result,
                                              const char* proxyUser)
{
  ZIRIZ_ASSERT(ctx != nullptr);
  switch (result) {
  case ZUDAVARUVO::HTTP_CLIENT_OK:
    reportLine(ctx, "Sukces operacji HTTP(S)");
    return CE_OK;
  case ZUDAVARUVO::HTTP_CLIENT_BAD_URL:
    reportError(ctx, "Niepoprawny URL w operacji HTTP(S)");
    return CommonError(33);
  case ZUDAVARUVO::HTTP_CLIENT_TOO_LARGE:
    reportError(ctx, "Za duży rozmiar odpowiedzi HTTP(s)");
    return CommonError(22);
  case ZUDAVARUVO::HTTP_CLIENT_MALFORMED:
    reportError(ctx, "Niepoprawna odpowiedź serwera");
    return CommonError(25);
  case ZUDAVARUVO::HTTP_CLIENT_TIMEOUT:
    reportError(ctx, "Wystąpił timeout");
    return CommonError(21);
  case ZUDAVARUVO::HTTP_CLIENT_STATUS: {
    // The result says only that the status was an error; the number itself is read from the
    // connection, which must still hold the values of this request.
    const int status = client.connection.statusCode;
    switch (status) {
    case 400:
      reportError(ctx, "Serwer zwrócił błąd 400 (Niepoprawne żądanie)");
      return CommonError(27);
    case 401:
      reportError(ctx, "Serwer zwrócił błąd 401 (Brak autoryzacji)");
      return CommonError(27);
    case 403:
      reportError(ctx, "Serwer zwrócił błąd 403 (Dostęp zabroniony)");
      return CommonError(26);
    case 404:
      reportError(ctx, "Serwer zwrócił błąd 404 (Plik nie znaleziony)");
      return CommonError(26);
    case 407:
      // The code depends on whether a proxy user was configured: 50 with one, 51 without.
      if (proxyUser != nullptr && *proxyUser != '\0') {
        reportError(ctx, "Serwer zwrócił błąd 407 (Wymagane uwierzytelnienie proxy)");
        return CommonError(50);
      }
      reportError(ctx, "Serwer zwrócił błąd 407 (Błąd uwierzytelnienia proxy)");
      return CommonError(51);
    // Any status not listed above, such as 500, gives 19 and appears in the report by number.
    default:
      reportError(ctx, "Serwer zwrócił błąd " + std::to_string(status));
      return CommonError(19);
    }
  }
  case ZUDAVARUVO::HTTP_CLIENT_CLOSED:
    reportError(ctx, "Połączenie sieciowe zostało zamknięte");
    return CommonError(19);
  case ZUDAVARUVO::HTTP_CLIENT_CONNECTED:
    reportError(ctx, "CE_NET_CONN");
    return CommonError(17);
  case ZUDAVARUVO::HTTP_CLIENT_CONNECT_FAILED:
    reportError(ctx, "Błąd nawiązania połączenia");
    return CommonError(17);
  case ZUDAVARUVO::HTTP_CLIENT_ERROR:
    reportError(ctx, client.lastError.empty() ? std::string("Błąd operacji sieciowej")
                                              : "Błąd operacji sieciowej " + client.lastError);
    return CommonError(20);
  case ZUDAVARUVO::HTTP_CLIENT_TLS: {
    // The alert's own text says what went wrong (an untrusted server
    // certificate is unknown_ca). A failure without an alert (level 0) has
    // no text to name: its numbers are kept.
    std::string text;
    // 1 and 2 are the warning and fatal levels of TLS; for other levels no text is looked up.
    if (client.tlsAlertLevel == 1 || client.tlsAlertLevel == 2) {
      char* alert = nullptr;
      long length = 0;
      tlsGetAlertText(client.tlsAlertLevel, client.tlsAlertDescription, &alert, &length);
      if (alert != nullptr && length > 0)
        text.assign(alert, static_cast<std::size_t>(length));
      // The buffer comes from tlsGetAlertText and is released here, after its bytes were copied
      // into text.
      tlsFreeBuffer(alert, length);
    }
    // Also reached when a real alert has no text: level 2 with description 80 would then read
    // "alert 2/80".
    if (text.empty())
      text = "alert " + std::to_string(client.tlsAlertLevel) + "/" + std::to_string(client.tlsAlertDescription);
    reportError(ctx, "Błąd protokołu TLS: " + text);
    return CommonError(25);
  }
  case ZUDAVARUVO::HTTP_CLIENT_TLS_EXPECTED:
    // A TLS server answered a plain HTTP request: the peer's answer, not a
    // fault of the caller.
    reportError(ctx, "Błąd protokołu TLS: serwer oczekuje połączenia TLS");
    return CommonError(25);
  case ZUDAVARUVO::HTTP_CLIENT_CYCLIC_REDIRECT:
    reportError(ctx, "Wykryto cykliczne przekierowanie (HTTP 301)");
    return CommonError(17);
  }
  // Reached by a result value that has no case above, so a new client result needs its own case.
  // 40 is returned if the assertion lets execution go on.
  ZIRIZ_ASSERT(0 && "unexpected HTTP client result");
  return CommonError(40);
}
