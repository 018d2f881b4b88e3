// The peer side of the service call benchmarks: the recertification and the
// keys services' generated proxies (the very sources the desktop clients are
// built from) on the SOAP runtime's own OpenSSL layer, in a process of its
// own, because that runtime and the one the desktop library carries cannot
// share a program.
//
//   rezede_call_peer OPERATION URL CAFILE WARMUP CALLS
//
// OPERATION is getTransportCode (the recertification service) or
// getCertificateByKeyId (the keys service). Makes WARMUP calls of it (the
// first one the full handshake, the others resumed), then CALLS timed calls,
// each on a new connection that
// offers the last session for resumption, as the runtime does by itself.
// Only TLS 1.2 and the cipher suites the desktop client offers, in the
// order it offers them, so that the service picks the same suite for both;
// resumption by session id without tickets, as the desktop client resumes.
// The server's certificate is checked against CAFILE and the host name.
// Every answer must be the double's: "TC-<session id>", or its PEM
// certificate. Prints one line
//   CALLS n NS elapsed RESUMED r CIPHER name VERSION protocol
// (r: timed calls whose handshake was resumed) and exits 0; on a failure
// prints "ERROR text" and exits 1; 2 on a usage error.
#include <openssl/ssl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KeysServiceKeyEndpointSoapBindingProxy.h"
#include "RezedeServiceRezedeEndpointSoapBindingProxy.h"

namespace {

// The desktop client's suites of TLS 1.2 in the order its hello lists them
// (C028, 006B, 003D, C014, 0039, 0035, C013: the TLS layer orders the
// client's set by its own preference). The double takes the client's first
// suite it supports, so both sides get ECDHE-RSA-AES256-SHA384.
const char* const kCiphers =
    "ECDHE-RSA-AES256-SHA384:DHE-RSA-AES256-SHA256:AES256-SHA256:ECDHE-RSA-AES256-SHA:DHE-RSA-AES256-SHA:"
    "AES256-SHA:ECDHE-RSA-AES128-SHA";

int g_resumed = 0;
int (*g_disconnect)(struct soap*) = nullptr;

// Called before the runtime closes a connection, while its TLS state lives.
int countResumed(struct soap* s)
{
  if (s->ssl != nullptr && SSL_session_reused(s->ssl) == 1)
    ++g_resumed;
  return g_disconnect != nullptr ? g_disconnect(s) : SOAP_OK;
}

int fail(struct soap* s, const char* what)
{
  std::string text = what;
  if (s != nullptr && s->error != SOAP_OK) {
    const char* fault = *soap_faultstring(s);
    text += ": " + std::to_string(s->error) + (fault != nullptr ? std::string(" ") + fault : std::string());
  }
  std::printf("ERROR %s\n", text.c_str());
  return 1;
}

// The certificate text the keys service's double answers.
const char kDoubleCertificate[] = "-----BEGIN CERTIFICATE-----\nQUNDT1VOVA==\n-----END CERTIFICATE-----\n";

// One call of each operation; false when it failed or its answer is not the
// expected one.
bool call(RezedeService::RezedeEndpointSoapBindingProxy& proxy, int n)
{
  RezedeService::_ns1__getTransportCode request;
  request.sessionId = "S" + std::to_string(n);
  RezedeService::_ns1__getTransportCodeResponse response;
  const bool ok = proxy.getTransportCode(&request, &response) == SOAP_OK &&
                  response.transportCodeResponse != nullptr &&
                  response.transportCodeResponse->transportCode == "TC-" + request.sessionId;
  if (ok) {
    soap_destroy(proxy.soap);
    soap_end(proxy.soap);
  }
  return ok;
}

bool call(KeysService::KeyEndpointSoapBindingProxy& proxy, int n)
{
  KeysService::_tolvo__getCertificateByKeyId request;
  request.keyId = "KEY-" + std::to_string(n);
  KeysService::_tolvo__getCertificateByKeyIdResponse response;
  const bool ok = proxy.getCertificateByKeyId(&request, &response) == SOAP_OK && response.certificateDto != nullptr &&
                  response.certificateDto->certificateDud == kDoubleCertificate;
  if (ok) {
    soap_destroy(proxy.soap);
    soap_end(proxy.soap);
  }
  return ok;
}

// The calls of one proxy and the report; main's exit code.
template <class Proxy>
int run(const std::string& url, const char* cafile, int warmup, int calls)
{
  Proxy proxy(SOAP_IO_BUFFER | SOAP_C_UTFSTRING, SOAP_IO_BUFFER | SOAP_C_UTFSTRING);
  proxy.soap_endpoint = url.c_str();
  struct soap* s = proxy.soap;
  s->connect_timeout = 10;
  s->recv_timeout = 10;
  s->send_timeout = 10;
  if (soap_ssl_client_context(s, SOAP_SSL_DEFAULT | SOAP_TLSv1_2, nullptr, nullptr, cafile, nullptr, nullptr) !=
      SOAP_OK)
    return fail(s, "no TLS context");
  if (s->ctx == nullptr || SSL_CTX_set_cipher_list(s->ctx, kCiphers) != 1)
    return fail(nullptr, "the cipher suites were not taken");
  SSL_CTX_set_options(s->ctx, SSL_OP_NO_TICKET);
  g_disconnect = s->fdisconnect;
  s->fdisconnect = countResumed;
  for (int i = 0; i < warmup; ++i)
    if (!call(proxy, i))
      return fail(s, "warm-up call failed");
  if (g_resumed == 0 && warmup > 1)
    return fail(nullptr, "no warm-up call resumed the session");
  g_resumed = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i)
    if (!call(proxy, warmup + i))
      return fail(s, ("call " + std::to_string(i) + " failed").c_str());
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const SSL_SESSION* session = s->session;
  const SSL_CIPHER* cipher = session != nullptr ? SSL_SESSION_get0_cipher(session) : nullptr;
  const int version = session != nullptr ? SSL_SESSION_get_protocol_version(session) : 0;
  std::printf("CALLS %d NS %lld RESUMED %d CIPHER %s VERSION %s\n", calls,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
              g_resumed, cipher != nullptr ? SSL_CIPHER_get_name(cipher) : "-",
              version == TLS1_2_VERSION ? "TLSv1.2" : std::to_string(version).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 6)
    return 2;
  const std::string operation = argv[1];
  const std::string url = argv[2];
  const char* cafile = argv[3];
  const int warmup = std::atoi(argv[4]);
  const int calls = std::atoi(argv[5]);
  if (warmup < 1 || calls < 1)
    return 2;
  if (operation == "getTransportCode")
    return run<RezedeService::RezedeEndpointSoapBindingProxy>(url, cafile, warmup, calls);
  if (operation == "getCertificateByKeyId")
    return run<KeysService::KeyEndpointSoapBindingProxy>(url, cafile, warmup, calls);
  return 2;
}
