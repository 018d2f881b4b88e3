// HTTP/1.0 client: one GET or POST to a URL, over a plain or TLS socket, directly
// or through a proxy (a CONNECT tunnel for https), with Basic authorization for
// the server and the proxy. Every outcome is a result code; no exception leaves
// get or post.
#ifndef LIBUT_ZUDAVARUVO_HTTP_CLIENT_H
#define LIBUT_ZUDAVARUVO_HTTP_CLIENT_H

#include "zudavaruvo/Http_Connection.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

class Logger;

namespace ZUDAVARUVO {

enum httpClientRet : int32_t {
    HTTP_CLIENT_OK = 0,            // also a plain GET answered with 301, 302 or 303
    HTTP_CLIENT_BAD_URL = 1,
    HTTP_CLIENT_TOO_LARGE = 2,
    HTTP_CLIENT_MALFORMED = 3,
    HTTP_CLIENT_TIMEOUT = 4,
    HTTP_CLIENT_STATUS = 5,        // a status other than 200 (see the request forms)
    HTTP_CLIENT_CLOSED = 10,
    HTTP_CLIENT_CONNECTED = 12,    // connect called while already connected
    HTTP_CLIENT_CONNECT_FAILED = 13,
    HTTP_CLIENT_ERROR = 14,
    HTTP_CLIENT_TLS = 15,
    HTTP_CLIENT_TLS_EXPECTED = 16, // the peer answered with a TLS alert record
    HTTP_CLIENT_CYCLIC_REDIRECT = 17, // a redirection back to an address already asked (found by the caller)
};

class Http_Client {
public:
    Http_Client();
    ~Http_Client();
    Http_Client(const Http_Client&) = delete;
    Http_Client& operator=(const Http_Client&) = delete;

    // The socket is not owned; its owner deletes it after the client.
    void set(Abs_Socket* socket);
    void setHttpAuth(const char* user, const char* password);
    void setProxy(const char* host, int port, const char* user, const char* password);
    void addHeader(const std::string& name, const std::string& value);
    void addHeader(const char* name, const char* value, int length);
    const char* getHeader(const char* name);

    // Milliseconds of a monotonic clock, the time base of deadlineMs.
    static int64_t steadyNowMs();

    static void buildAuthorizationString(std::string& out, const char* scheme, const char* data, int length);
    static void buildBasicAuthorizationString(std::string& out, const char* user, const char* password);
    void addBasicAuthHeader(const char* name, const char* user, const char* password);
    void addHttpAuthHeader();
    void addProxyAuthHeader();
    void buildHttpAuthHeader(std::ostringstream& request);
    void buildProxyAuthHeader(std::ostringstream& request);

    // Sets host, port and path; false for an unusable URL (other scheme, bad
    // port, or a host or path holding blanks or control characters).
    bool parseURL(const char* url, int& secure);
    std::string getHttpVersionHeaderString();
    httpClientRet connect(const char* host, int port);
    httpClientRet connectProxy(const char* host, int port);
    void logLocalPort();
    bool checkStatus(HttpReadStatus status, httpClientRet* result);

    // On 0 with status 200, *body points into the client's buffer (valid until
    // the next request) and length is its size; otherwise both are untouched.
    httpClientRet get(const char* url, const char** body, int& length);
    httpClientRet get(const char* url, int port, const char** body, int& length);
    httpClientRet post(const char* url, const char* data, int dataLength, const char** body, int& length);
    httpClientRet post(const char* url, int port, const char* data, int dataLength, const char** body, int& length);

    httpClientRet getPriv(const char** body, int& length);
    httpClientRet getSecurePriv(const char** body, int& length);
    httpClientRet postPriv(const char* data, int dataLength, const char** body, int& length);
    httpClientRet postSecurePriv(const char* data, int dataLength, const char** body, int& length);
    void disconnect();

    std::string lastError;
    Abs_Socket* socket;
    Http_Client_Connection connection;
    uint32_t maxBodySize;
    int32_t readTimeoutSeconds;
    int32_t connectTimeoutSeconds;
    // When set (steadyNowMs() time), no connect, write or read of a request
    // runs past it: the request ends with HTTP_CLIENT_TIMEOUT. 0: none.
    int64_t deadlineMs;
    bool connected;
    bool proxyConnected;
    std::map<std::string, std::string> headers;
    std::string host;
    int32_t port;
    std::string httpUser;
    std::string httpPassword;
    std::string proxyHost;
    int32_t proxyPort;
    std::string proxyUser;
    std::string proxyPassword;
    std::string path;
    int32_t tlsAlertLevel;
    int32_t tlsAlertDescription;
    int32_t versionSetting;
    Logger* logger;

private:
    enum class Form { PlainGet, PlainPost, SecureGet, SecurePost };
    httpClientRet exchange(Form form, const char* data, int dataLength, const char** body, int& length);
    std::string buildRequest(Form form, bool viaProxy, bool tunnel, int dataLength);
    bool fieldsValid();
    // reused: an open connection from an earlier exchange was kept.
    httpClientRet connectForExchange(bool& reused);
    httpClientRet openTunnel(bool isGet, bool& reused);
    httpClientRet readAnswer(bool wantBody, bool skipInterim, bool getForm);
    httpClientRet finishOk(const char** body, int& length);
    void closeAfterAnswer();
    // A descriptor that served an earlier connection is replaced before the
    // next one, so that a reconnect starts from a fresh socket.
    void freshSocket();
    // The wait of a connect or a read: `limit` (0 none) shortened to what is
    // left before the deadline; false when the deadline has passed.
    bool budgetMs(unsigned int limit, unsigned int& budget) const;
    bool deadlinePassed() const;
    bool socketUsed = false;
};

} // namespace ZUDAVARUVO

// Raises EnDb_Exception "Brak parametru konfiguracyjnego: " + name.
[[noreturn]] void throwNoCfgParamException(const char* name);

namespace ZUDAVARUVO {
using ::throwNoCfgParamException;
}

#endif
