#pragma once
// The transport of the gSOAP clients over our TLS: replacement send, receive
// and close hooks of a gSOAP context, which wrap every byte through the tls*
// functions, tunnel through an HTTP proxy with CONNECT when the runtime has a
// proxy host, keep the resumption parameters of the last handshake for the
// next connection and leave a readable error text. Nothing is thrown into the
// runtime: the hooks return its error codes (30 for a TLS failure, 99 for our
// own) with the text in errorText().
#include <poll.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/src/tls/tlsapi.h"

struct soap;
struct MRVctx;
struct _xmlDoc;
struct _xmlNode;
typedef struct _xmlDoc xmlDoc;
typedef struct _xmlNode xmlNode;

class SoapCryptCtx {
public:
    enum : int { SOAP_TLS_FAILURE = 30, SOAP_CRYPT_FAILURE = 99 };

    SoapCryptCtx() = default;
    ~SoapCryptCtx();
    SoapCryptCtx(const SoapCryptCtx&) = delete;
    SoapCryptCtx& operator=(const SoapCryptCtx&) = delete;

    // Keeps `ctx` and the runtime's current hooks; with `useTls` makes the
    // TLS client context. Throws std::runtime_error on failure.
    void init(soap* s, MRVctx* ctx, bool useTls);

    // The hooks a client installs as fsend, frecv and fclose; each finds its
    // instance through the runtime's `user` field.
    static int cryptSend(soap* s, const char* data, std::size_t len);
    static std::size_t cryptRecv(soap* s, char* buf, std::size_t len);
    static int cryptClose(soap* s);

    // Makes the runtime refuse a reply whose Content-Length is not a plain
    // decimal number or exceeds what it may receive (recv_maxlength, else
    // 1 GiB): the runtime allocates the length it reads before the body
    // arrives. init installs it; a runtime without our hooks may call it.
    static void guardReplyLength(soap* s);
    // The input mode every client reads a service's answer in: buffered,
    // UTF-8 strings, and as an XML tree, without SOAP multi-reference
    // id/href resolution (the services send none, and the runtime's id
    // table copies an id onto itself).
    static int answerInputMode();

    int tlsSend(soap* s, const char* data, std::size_t len);
    std::size_t tlsReceive(soap* s, char* buf, std::size_t len);
    int tlsClose(soap* s);
    void createTlsSession(soap* s);
    void doClientHandshake(soap* s, std::string& appData);
    void closeTlsSession();

    // The CONNECT exchange with the proxy for the request `data`: 0 when the
    // tunnel is open, 99 otherwise (the cause in the log and in errorText()).
    int connectToProxy(soap* s, const char* data, int len);

    // Reads an HTTP message head: the first line, the headers (a later one
    // of the same name wins) and what follows the blank line; 0 when there
    // were headers and data after the blank line, else 99.
    static int parseRequest(const char* data, int len, std::string& firstLine,
                            std::map<std::string, std::string>& headers, std::string& rest);

    // Puts an empty WS-Security header before the Body of the envelope in
    // `doc`: 0 done, 1 the envelope has a header already, 2 a libxml2 call
    // failed, 3 no envelope of the expected shape.
    static int addSoapHeader(xmlDoc* doc);

    const std::string& errorText() const { return lastError; }

    // State, visible to the tests.
    MRVctx* ctx = nullptr;          // not owned
    TLSCtx* tlsCtx = nullptr;       // owned
    TLSSession* session = nullptr;  // owned
    std::vector<unsigned char> resumeParams;
    bool connected = false;
    bool haveResumeParams = false;
    std::string lastError;
    std::vector<unsigned char> pending;
    int (*origSend)(soap*, const char*, std::size_t) = nullptr;
    std::size_t (*origRecv)(soap*, char*, std::size_t) = nullptr;
    int (*origClose)(soap*) = nullptr;
    // Watched by every wait of a call on its connection: the connect, each
    // send and each wait for the server's bytes (null: none). Once either
    // reads true the wait ends within a slice and the call fails. The caller
    // of one call sets cancelFlag; stopFlag belongs to the client's owner,
    // which may end any call from another thread.
    const std::atomic<bool>* cancelFlag = nullptr;
    const std::atomic<bool>* stopFlag = nullptr;
    // Called once when the call's request is out and its answer is awaited
    // (the first receive after the request): where the caller wipes the
    // request's secrets, which a call left waiting for its answer would
    // otherwise keep. The caller sets it for one call and clears it after.
    std::function<void()> requestSent;

    // poll(2) on `p` for up to `timeoutMs` (negative: no limit), in slices
    // while a flag above is set: `cancelled` and the result 0 once one reads
    // true. Otherwise as poll (EINTR retried).
    int pollWatched(pollfd& p, long timeoutMs, bool& cancelled) const;
    // The runtime's time-out `t` (seconds, or microseconds when negative;
    // 0: none) in milliseconds for pollWatched.
    static long timeoutMillis(int t);

    // The proxy tunnel of the current connection is open.
    bool tunnelOpen = false;
    // The host name (without port) the current connection's server must prove.
    std::string serverName;

private:
    int sendThroughProxy(soap* s, const char* data, std::size_t len);
    int sendRaw(soap* s, const unsigned char* data, std::size_t len);
    // The runtime's receive, after a wait for the socket that cancelFlag ends.
    std::size_t receiveRaw(soap* s, char* buf, std::size_t len);
    void replaceResumeParams(const unsigned char* p, std::size_t n);
    void wipeResumeParams();
    void wipePending();
    // Delivers decrypted bytes behind the `o` already in `buf`; the rest
    // replaces `pending`.
    void deliver(const unsigned char* data, std::size_t n, char* buf, std::size_t len, std::size_t& o);
    std::string alertMessage(const char* who);
    void connectionEnded();

    // The head of a tunnelled request that has not arrived whole yet.
    std::string headWaiting;
    // Without TLS: bytes of the answer to the last request have arrived.
    bool plainAnswerStarted = false;
};

// The host part of a service address: the scheme and everything from the
// first '/' on removed; a port stays.
std::string getHostFromAddress(std::string address);
// The address's host without port (IPv6 brackets removed) and its port (443
// when it has none; 0 when the port is not a number in 1..65535).
void splitHostPort(const std::string& hostAndPort, std::string& host, int& port);
// "Liczba ostrzeżeń: N. " and the text of each warning of `ctx`.
std::string getWarningsText(MRVctx* ctx);
// The node when it is an element, else its next element sibling, or null.
xmlNode* getNextNode(xmlNode* node);
// True when the node has a name equal to `name`.
bool checkNodeName(const xmlNode* node, const std::string& name);
// Depth-first from `node` through its siblings and their descendants: the
// first element named `name`.
xmlNode* findNode(const xmlNode* node, const std::string& name);
// `text` up to its last '>' with the values of Authorization and
// Proxy-Authorization headers and the content of token, password and PIN
// elements masked.
std::string maskCredentials(const std::string& text);

// The Polish text of an alert (declared with the TLS socket layer).
std::string getAlertText(TLSAlertLevelC level, TLSAlertDescriptionC description);

// The names the module's cloud-service clients use for the transport and
// its helpers.
namespace connector {
using SoapCryptCtx = ::SoapCryptCtx;
inline std::string GetAlertText(TLSAlertLevelC level, TLSAlertDescriptionC description)
{
    return ::getAlertText(level, description);
}
inline xmlNode* getNextElementNode(xmlNode* node) { return ::getNextNode(node); }
// Kept for the clients' debugging hook: saves nothing.
inline int debugSave(const char*, const char*, long) { return 1; }
}  // namespace connector
