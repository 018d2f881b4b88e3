// Double of the two cloud services (remote signing and remote seal): a gSOAP
// server generated with soapcpp2 -S from the module's wire schema, on the
// runtime's OpenSSL layer, in a process of its own.
//
//   cloud_service_double --cert PEM [--tls 12|13] [--key KEY] [--pin PIN]
//                        [--password PSWD] [--token HEX] [--polls N] [--count N]
//                        [--ttl S] [--valid S] [--release PATH]
//
// Binds 127.0.0.1 on a port the kernel picks, prints "PORT n", serves at most
// N connections (default 60; 30 s for each accept, 10 s for each read and
// write) and exits. --cert: key and certificate (PEM); --tls: only that TLS
// version. Every connection prints
//   "CONN version=<TLS version> reused=<0|1>"
// every request "HTTP path=<path> proxyauth=<0|1> action=<SOAPAction>" and then
//   "REQUEST <operation> <field>=<value> ..." ("-" for an absent field).
//
// Answers are chosen by the first request field (devId, sessionId,
// sessionHsmId, keyId):
//   fault:ITEMS   remote signing: WSSignException with a problem whose errors
//                 and violations are ITEMS, comma-separated: e=CODE/MESSAGE or
//                 v=FIELD/MESSAGE (an empty part or no "/MESSAGE" is absent);
//                 remote seal: ns1:WSSignException with CODE/MESSAGE
//   rawfault:C/M  remote seal: the exception in another namespace
//   noproblem     remote signing: WSSignException without problem
//   junk          a detail holding another element
//   nodetail      a fault without detail
//   silent        no answer for 40 s
//   missing       a success without the response's content
// Remote signing: openSignSession gives the internal id "int-" + devId
// ("int-wrongpin" when --pin is set and differs); getSignSession by that id:
// int-accept is AWAITING_ACCEPTANCE for N-1 polls (--polls, default 2) and
// then OPEN; int-hold is AWAITING_ACCEPTANCE at every poll (an approval
// that never comes); int-reject, int-timeout, int-wrongpin give those states;
// int-nottl is OPEN without sessionTtlAfterSignSeconds, the others with S
// (--ttl, default 300) and validUntil now + S seconds since 1970 (--valid,
// default 3600; negative: already past). getSignSession of an HSM id
// ("hsm-" + internal id) gives the final state of that internal id.
// openSignSession of device "stall" answers "int-stall" (AWAITING_ACCEPTANCE
// at every poll) only once the file --release names exists (at most 30 s),
// printing "STALLED openSignSession" when it starts to wait, "CLIENT CLOSED
// openSignSession" when the client closes the connection meanwhile (which
// ends the wait, unanswered), and "RELEASED file" or "RELEASED time" when it
// ends otherwise: a login stalled at the
// service. Device "signstall" logs in at once (int-signstall is OPEN at the
// first poll); its signNoVerify waits in the same way ("STALLED signNoVerify")
// before it signs: a signature stalled at the service. Device "closestall"
// logs in at once as well; its closeSignSession waits in the same way. signNoVerify signs
// the data with --key: an RSA key signs it as a DER DigestInfo (PKCS#1
// v1.5), an EC key as a hash with ECDSA, answered as r and s of the field's
// length each, one after the other (the form PKCS#11 hands out for
// CKM_ECDSA); over 256 bytes of data the signature is 5a5a5a5a.
// Remote seal: CSCreateSignSession with a password refuses with WrongPswd
// when --password is set and differs, with InvalidAuthToken when --token is
// set and the token differs;
// else session "sess-" + keyId. CSSignDigest signs like signNoVerify.
// Stalled seal calls wait for --release as above: CSCreateSignSession of key
// "sealstall", CSSignDigest in session "sess-signstall" and
// CSCloseSignSession of session "sess-closestall" (each printing "STALLED"
// and the operation's name).
#include <arpa/inet.h>
#include <poll.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "soapH.h"

namespace {

EVP_PKEY* g_key = nullptr;
std::string g_pin;
std::string g_password;
std::string g_token;
int g_polls = 2;
int g_ttl = 300;
long g_valid = 3600;
std::string g_release;
std::map<std::string, int> g_pollCount;
bool g_proxyAuth = false;
int (*g_parseHeader)(soap*, const char*, const char*) = nullptr;

const char* const kSealNs = "http://seal.cloud.invalid/signService";
const char* const kSignNs = "http://sign.cloud.invalid/signEndpoint";

std::string hex(const unsigned char* p, int n)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (int i = 0; p != nullptr && i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

std::string opt(const std::string* s) { return s != nullptr ? *s : std::string("-"); }

void request(const std::string& line)
{
  std::printf("REQUEST %s\n", line.c_str());
  std::fflush(stdout);
}

std::string escaped(const std::string& s)
{
  std::string out;
  for (char c : s) {
    if (c == '<')
      out += "&lt;";
    else if (c == '&')
      out += "&amp;";
    else
      out += c;
  }
  return out;
}

int refuse(soap* soap, const char* xml, bool withDetail = true)
{
  soap_receiver_fault(soap, "refused by the service double", nullptr);
  if (withDetail) {
    SOAP_ENV__Detail* d = soap_new_SOAP_ENV__Detail(soap);
    soap_default_SOAP_ENV__Detail(soap, d);
    d->__any = soap_strdup(soap, xml);
    soap->fault->detail = d;
  }
  return SOAP_FAULT;
}

// "A/B" into its parts; a part is absent when empty, B also without "/".
void split(const std::string& item, bool& hasA, std::string& a, bool& hasB, std::string& b)
{
  const std::size_t slash = item.find('/');
  a = item.substr(0, slash);
  hasA = !a.empty();
  b = slash == std::string::npos ? std::string() : item.substr(slash + 1);
  hasB = slash != std::string::npos && !b.empty();
}

// The common answers; SOAP_OK when the field asks for none of them.
int scripted(soap* soap, const std::string& field, bool sign)
{
  if (field.compare(0, 6, "fault:") == 0) {
    std::string xml;
    if (sign) {
      std::string errors, violations;
      std::string rest = field.substr(6);
      while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string item = rest.substr(0, comma);
        rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
        bool hasA, hasB;
        std::string a, b;
        split(item.size() > 2 ? item.substr(2) : std::string(), hasA, a, hasB, b);
        const bool error = item.compare(0, 2, "e=") == 0;
        std::string entry = error ? "<errors>" : "<violations>";
        if (hasA)
          entry += error ? "<code>" + escaped(a) + "</code>" : "<field>" + escaped(a) + "</field>";
        if (hasB)
          entry += "<message>" + escaped(b) + "</message>";
        entry += error ? "</errors>" : "</violations>";
        (error ? errors : violations) += entry;
      }
      xml = std::string("<ns2:WSSignException xmlns:ns2=\"") + kSignNs +
            "\"><ignored1>SIGN_SERVICE_ERROR</ignored1><problem><detail>d</detail><stackTrace>t</stackTrace>" +
            violations + errors + "</problem><message>refused</message></ns2:WSSignException>";
    } else {
      bool hasA, hasB;
      std::string a, b;
      split(field.substr(6), hasA, a, hasB, b);
      xml = std::string("<ns1:WSSignException xmlns:ns1=\"") + kSealNs + "\">" +
            (hasA ? "<code>" + escaped(a) + "</code>" : "") + (hasB ? "<message>" + escaped(b) + "</message>" : "") +
            "</ns1:WSSignException>";
    }
    return refuse(soap, xml.c_str());
  }
  if (field.compare(0, 9, "rawfault:") == 0) {
    bool hasA, hasB;
    std::string a, b;
    split(field.substr(9), hasA, a, hasB, b);
    const std::string xml = std::string("<x:WSSignException xmlns:x=\"urn:other-detail\">") +
                            (hasA ? "<code>" + escaped(a) + "</code>" : "") +
                            (hasB ? "<message>" + escaped(b) + "</message>" : "") + "</x:WSSignException>";
    return refuse(soap, xml.c_str());
  }
  if (field == "noproblem")
    return refuse(soap, (std::string("<ns2:WSSignException xmlns:ns2=\"") + kSignNs +
                         "\"><message>no problem</message></ns2:WSSignException>")
                            .c_str());
  if (field == "junk")
    return refuse(soap, "<other xmlns=\"urn:other-detail\">no exception here</other>");
  if (field == "nodetail")
    return refuse(soap, nullptr, false);
  if (field == "silent") {
    sleep(40);
    return SOAP_FAULT;
  }
  return SOAP_OK;
}

// A DER ECDSA-Sig-Value into r and s of `size` bytes each.
bool rawEcdsa(const std::vector<unsigned char>& der, int size, std::vector<unsigned char>& out)
{
  const unsigned char* p = der.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr)
    return false;
  out.assign(2 * static_cast<std::size_t>(size), 0);
  const bool ok = BN_bn2binpad(ECDSA_SIG_get0_r(sig), out.data(), size) == size &&
                  BN_bn2binpad(ECDSA_SIG_get0_s(sig), out.data() + size, size) == size;
  ECDSA_SIG_free(sig);
  return ok;
}

bool keySign(const unsigned char* in, int n, std::vector<unsigned char>& out)
{
  if (g_key == nullptr) {
    const std::string s = "SIG(" + hex(in, n) + ")";
    out.assign(s.begin(), s.end());
    return true;
  }
  const bool ec = EVP_PKEY_base_id(g_key) == EVP_PKEY_EC;
  EVP_PKEY_CTX* c = EVP_PKEY_CTX_new(g_key, nullptr);
  size_t len = 0;
  bool ok = c != nullptr && EVP_PKEY_sign_init(c) > 0 &&
            (ec || EVP_PKEY_CTX_set_rsa_padding(c, RSA_PKCS1_PADDING) > 0) &&
            EVP_PKEY_sign(c, nullptr, &len, in, static_cast<size_t>(n)) > 0;
  std::vector<unsigned char> sig;
  if (ok) {
    sig.resize(len);
    ok = EVP_PKEY_sign(c, sig.data(), &len, in, static_cast<size_t>(n)) > 0;
    sig.resize(len);
  }
  EVP_PKEY_CTX_free(c);
  if (ok && ec)
    return rawEcdsa(sig, (EVP_PKEY_bits(g_key) + 7) / 8, out);
  out.swap(sig);
  return ok;
}

xsd__base64Binary* binary(soap* soap, const std::vector<unsigned char>& b)
{
  xsd__base64Binary* x = soap_new_xsd__base64Binary(soap);
  x->__size = static_cast<int>(b.size());
  x->__ptr = static_cast<unsigned char*>(soap_malloc(soap, b.size() + 1));
  if (!b.empty())
    std::memcpy(x->__ptr, b.data(), b.size());
  return x;
}

template <class T>
T* make(soap* soap, const T& v)
{
  T* p = static_cast<T*>(soap_malloc(soap, sizeof(T)));
  *p = v;
  return p;
}

std::string* str(soap* soap, const std::string& s)
{
  std::string* p = soap_new_std__string(soap);
  *p = s;
  return p;
}

int parseHeader(soap* soap, const char* key, const char* value)
{
  if (key != nullptr && strcasecmp(key, "Proxy-Authorization") == 0)
    g_proxyAuth = true;
  return g_parseHeader(soap, key, value);
}

int signature(soap* soap, const xsd__base64Binary& data, xsd__base64Binary*& out)
{
  std::vector<unsigned char> sig;
  if (data.__size > 256) {
    // Too long for the key: a fixed answer, so that long data still passes.
    sig.assign(4, 0x5a);
  } else if (!keySign(data.__ptr, data.__size, sig)) {
    return soap_receiver_fault(soap, "signing failed", nullptr);
  }
  out = binary(soap, sig);
  return SOAP_OK;
}

// Waits until the file --release names exists (at most 30 s), or until the
// client closes its end: nobody waits for the answer then, and the next
// connection is served.
void stall(soap* soap, const char* operation)
{
  std::printf("STALLED %s\n", operation);
  std::fflush(stdout);
  bool released = false;
  for (int i = 0; i < 3000 && !released; ++i) {
    released = !g_release.empty() && access(g_release.c_str(), F_OK) == 0;
    // The client's end of the connection, once it gives up waiting.
    pollfd p{soap->socket, POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
      std::printf("CLIENT CLOSED %s\n", operation);
      std::fflush(stdout);
      return;
    }
    if (!released)
      usleep(10000);
  }
  std::printf("RELEASED %s\n", released ? "file" : "time");
  std::fflush(stdout);
}

}  // namespace

// The runtime's namespace table: both services' prefixes.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns1", "http://seal.cloud.invalid/signService", nullptr, nullptr},
    {"ns2", "http://sign.cloud.invalid/signEndpoint", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};

// ---- remote signing

int __ns2__openSignSession(soap* soap, _ns2__openSignSession* in, _ns2__openSignSessionResponse* out)
{
  const ns2__openSignSessionRequest* r = in->request;
  const std::string devId = r != nullptr ? r->devId : "-";
  request("openSignSession devId=" + devId + " description=" + opt(r ? r->description : nullptr) +
          " signPin=" + (r ? r->signPin : "-"));
  if (const int rc = scripted(soap, devId, true))
    return rc;
  if (devId == "missing")
    return SOAP_OK;
  if (devId == "stall")
    stall(soap, "openSignSession");
  out->signSessionResponse = soap_new_ns2__openSessionResponse(soap);
  const bool wrongPin = !g_pin.empty() && r != nullptr && r->signPin != g_pin;
  out->signSessionResponse->signSessionInternalId = str(soap, wrongPin ? "int-wrongpin" : "int-" + devId);
  out->signSessionResponse->timeoutSeconds = make(soap, 120);
  return SOAP_OK;
}

int __ns2__getSignSession(soap* soap, _ns2__getSignSession* in, _ns2__getSignSessionResponse* out)
{
  const std::string asked = in->sessionId;
  const int poll = ++g_pollCount[asked];
  request("getSignSession sessionId=" + asked + " poll=" + std::to_string(poll));
  // An HSM id stands for its session once open.
  const bool hsm = asked.compare(0, 8, "hsm-int-") == 0;
  const std::string id = hsm ? asked.substr(4) : asked;
  if (const int rc = scripted(soap, id, true))
    return rc;
  if (id == "missing")
    return SOAP_OK;
  ns2__signSessionDto* dto = soap_new_ns2__signSessionDto(soap);
  dto->internalId = str(soap, id);
  dto->validUntil = make<LONG64>(soap, static_cast<LONG64>(std::time(nullptr)) + g_valid);
  ns2__signSessionStatus status = ns2__signSessionStatus__ERROR;
  if (id == "int-accept")
    status = !hsm && poll < g_polls ? ns2__signSessionStatus__AWAITING_ACCEPTANCE : ns2__signSessionStatus__OPEN;
  else if (id == "int-hold" || id == "int-stall")
    status = ns2__signSessionStatus__AWAITING_ACCEPTANCE;
  else if (id == "int-reject")
    status = ns2__signSessionStatus__TRANSACTION_REJECTED;
  else if (id == "int-timeout")
    status = ns2__signSessionStatus__TRANSACTION_TIMED_OUT;
  else if (id == "int-wrongpin")
    status = ns2__signSessionStatus__WRONG_PIN;
  else if (id == "int-nottl" || id == "int-signstall" || id == "int-closestall")
    status = ns2__signSessionStatus__OPEN;
  dto->status = make(soap, status);
  if (status == ns2__signSessionStatus__OPEN) {
    dto->sessionHsmId = str(soap, "hsm-" + id);
    if (id != "int-nottl")
      dto->sessionTtlAfterSignSeconds = make(soap, g_ttl);
  }
  dto->errorCode = str(soap, "none");
  out->signSessionDto = dto;
  return SOAP_OK;
}

int __ns2__closeSignSession(soap* soap, _ns2__closeSignSession* in, _ns2__closeSignSessionResponse*)
{
  request("closeSignSession sessionHsmId=" + in->sessionHsmId);
  if (in->sessionHsmId == "hsm-int-closestall")
    stall(soap, "closeSignSession");
  return scripted(soap, in->sessionHsmId, true);
}

int __ns2__signNoVerify(soap* soap, _ns2__signNoVerify* in, _ns2__signNoVerifyResponse* out)
{
  const ns2__signDataRequest* r = in->request;
  request("signNoVerify sessionHsmId=" + in->sessionHsmId + " data=" + (r ? hex(r->data.__ptr, r->data.__size) : "-"));
  if (const int rc = scripted(soap, in->sessionHsmId, true))
    return rc;
  if (in->sessionHsmId == "missing" || r == nullptr)
    return SOAP_OK;
  if (in->sessionHsmId == "hsm-int-signstall")
    stall(soap, "signNoVerify");
  out->signDataResponse = soap_new_ns2__signDataResponse(soap);
  out->signDataResponse->sessionValidUntil = soap_strdup(soap, "<sessionValidUntil>2026-12-31</sessionValidUntil>");
  return signature(soap, r->data, out->signDataResponse->signData);
}

int __ns2__sign(soap* soap, _ns2__sign*, _ns2__signResponse*)
{
  request("sign");
  return soap_receiver_fault(soap, "not offered by the double", nullptr);
}

// ---- remote seal

int __ns1__CSCreateSignSession(soap* soap, _ns1__CSCreateSignSession* in, _ns1__CSCreateSignSessionResponse* out)
{
  const std::string token = in->signedAuthToken ? hex(in->signedAuthToken->__ptr, in->signedAuthToken->__size) : "-";
  request("CSCreateSignSession keyId=" + in->keyId + " password=" + opt(in->password) + " token=" + token);
  if (const int rc = scripted(soap, in->keyId, false))
    return rc;
  if (in->keyId == "sealstall")
    stall(soap, "CSCreateSignSession");
  if (!g_password.empty() && in->password != nullptr && *in->password != g_password)
    return scripted(soap, "fault:WrongPswd/wrong password", false);
  if (!g_token.empty() && in->password != nullptr && token != g_token)
    return scripted(soap, "fault:InvalidAuthToken/bad token", false);
  if (in->keyId == "missing")
    return SOAP_OK;
  out->return_ = soap_new_ns1__sessionData(soap);
  out->return_->sessionId = str(soap, "sess-" + in->keyId);
  out->return_->endTime = make<time_t>(soap, 1767225600);
  return SOAP_OK;
}

int __ns1__CSCloseSignSession(soap* soap, _ns1__CSCloseSignSession* in, _ns1__CSCloseSignSessionResponse*)
{
  request("CSCloseSignSession sessionId=" + in->sessionId);
  if (in->sessionId == "sess-closestall")
    stall(soap, "CSCloseSignSession");
  return scripted(soap, in->sessionId, false);
}

int __ns1__CSCloneSignSession(soap* soap, _ns1__CSCloneSignSession* in, _ns1__CSCloneSignSessionResponse* out)
{
  request("CSCloneSignSession sessionId=" + in->sessionId);
  if (const int rc = scripted(soap, in->sessionId, false))
    return rc;
  if (in->sessionId != "missing")
    out->return_ = str(soap, "clone-" + in->sessionId);
  return SOAP_OK;
}

int __ns1__CSGetChallenge(soap* soap, _ns1__CSGetChallenge* in, _ns1__CSGetChallengeResponse* out)
{
  request("CSGetChallenge keyId=" + in->keyId);
  if (const int rc = scripted(soap, in->keyId, false))
    return rc;
  if (in->keyId != "missing")
    out->return_ = str(soap, "challenge-" + in->keyId);
  return SOAP_OK;
}

int __ns1__CSGetKeysInformation(soap* soap, _ns1__CSGetKeysInformation* in, _ns1__CSGetKeysInformationResponse* out)
{
  const std::string token = hex(in->signedAuthToken.__ptr, in->signedAuthToken.__size);
  request("CSGetKeysInformation token=" + token);
  if (!g_token.empty() && token != g_token)
    return scripted(soap, "fault:InvalidAuthToken/bad token", false);
  ns1__keyInformation* full = soap_new_ns1__keyInformation(soap);
  full->expirationUseKey = make<time_t>(soap, 1767225600);
  full->numberOpenSession = 2;
  full->sid = str(soap, "key-1");
  full->status = make(soap, ns1__keyStatus__Unloaded);
  ns1__keyInformation* bare = soap_new_ns1__keyInformation(soap);
  bare->numberOpenSession = 0;
  bare->sid = str(soap, "key-2");
  out->return_.push_back(full);
  out->return_.push_back(bare);
  return SOAP_OK;
}

int __ns1__CSSignDigest(soap* soap, _ns1__CSSignDigest* in, _ns1__CSSignDigestResponse* out)
{
  request("CSSignDigest sessionId=" + in->sessionId + " password=" + opt(in->password) +
          " description=" + opt(in->description) + " hash=" + hex(in->hash.__ptr, in->hash.__size));
  if (const int rc = scripted(soap, in->sessionId, false))
    return rc;
  if (in->sessionId == "missing")
    return SOAP_OK;
  if (in->sessionId == "sess-signstall")
    stall(soap, "CSSignDigest");
  return signature(soap, in->hash, out->return_);
}

int __ns1__CSUnloadSealKey(soap* soap, _ns1__CSUnloadSealKey* in, _ns1__CSUnloadSealKeyResponse*)
{
  const std::string token = hex(in->signedAuthToken.__ptr, in->signedAuthToken.__size);
  request("CSUnloadSealKey token=" + token);
  if (!g_token.empty() && token != g_token)
    return scripted(soap, "fault:InvalidAuthToken/bad token", false);
  return SOAP_OK;
}

int __ns1__CSUpdateSealKeyUsagePeriod(soap* soap, _ns1__CSUpdateSealKeyUsagePeriod* in,
                                      _ns1__CSUpdateSealKeyUsagePeriodResponse* out)
{
  const std::string token = hex(in->signedAuthToken.__ptr, in->signedAuthToken.__size);
  request("CSUpdateSealKeyUsagePeriod token=" + token);
  if (!g_token.empty() && token != g_token)
    return scripted(soap, "fault:InvalidAuthToken/bad token", false);
  out->return_ = make<time_t>(soap, 1767225600);
  return SOAP_OK;
}

int main(int argc, char** argv)
{
  const char* cert = nullptr;
  int version = 0;
  int count = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    const char* v = argv[i + 1];
    if (o == "--cert") {
      cert = v;
    } else if (o == "--tls") {
      version = std::atoi(v);
    } else if (o == "--key") {
      FILE* f = std::fopen(v, "r");
      EVP_PKEY_free(g_key);
      g_key = f ? PEM_read_PrivateKey(f, nullptr, nullptr, nullptr) : nullptr;
      if (f)
        std::fclose(f);
      if (g_key == nullptr) {
        std::fprintf(stderr, "cannot read the key %s\n", v);
        return 2;
      }
    } else if (o == "--pin") {
      g_pin = v;
    } else if (o == "--password") {
      g_password = v;
    } else if (o == "--token") {
      g_token = v;
    } else if (o == "--polls") {
      g_polls = std::atoi(v);
    } else if (o == "--ttl") {
      g_ttl = std::atoi(v);
    } else if (o == "--valid") {
      g_valid = std::atol(v);
    } else if (o == "--release") {
      g_release = v;
    } else if (o == "--count") {
      count = std::atoi(v);
    } else {
      return 2;
    }
  }
  if (cert == nullptr)
    return 2;
  // A client that hung up on a stalled answer ends that answer, not the double.
  signal(SIGPIPE, SIG_IGN);
  struct soap* soap = soap_new1(SOAP_C_UTFSTRING);
  soap_set_namespaces(soap, namespaces);
  const unsigned short versions = version == 12 ? SOAP_TLSv1_2 : version == 13 ? SOAP_TLSv1_3 : (SOAP_TLSv1_2 | SOAP_TLSv1_3);
  if (soap_ssl_server_context(soap, SOAP_SSL_NO_AUTHENTICATION | versions, cert, nullptr, nullptr, nullptr, nullptr,
                              nullptr, "cloud_service_double") != SOAP_OK) {
    soap_print_fault(soap, stderr);
    return 1;
  }
  // The test that started the double stops it; until then it waits for its
  // next client for up to five minutes: on a loaded machine a test may take
  // longer than half a minute between two calls (a scan of its memory, a
  // module initialised again).
  soap->accept_timeout = 300;
  soap->recv_timeout = 10;
  soap->send_timeout = 10;
  soap->bind_flags = SO_REUSEADDR;
  if (!soap_valid_socket(soap_bind(soap, "127.0.0.1", 0, 10))) {
    soap_print_fault(soap, stderr);
    return 1;
  }
  sockaddr_in address{};
  socklen_t n = sizeof address;
  getsockname(soap->master, reinterpret_cast<sockaddr*>(&address), &n);
  std::printf("PORT %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  g_parseHeader = soap->fparsehdr;
  soap->fparsehdr = parseHeader;
  for (int i = 0; i < count; ++i) {
    if (!soap_valid_socket(soap_accept(soap)))
      break;
    if (soap_ssl_accept(soap) == SOAP_OK) {
      std::printf("CONN version=%s reused=%d\n", SSL_get_version(soap->ssl), SSL_session_reused(soap->ssl));
      std::fflush(stdout);
      g_proxyAuth = false;
      // One request per connection: the clients close after each answer.
      if (soap_begin_serve(soap) == SOAP_OK) {
        std::printf("HTTP path=%s proxyauth=%d action=%s\n", soap->path, g_proxyAuth ? 1 : 0,
                    soap->action != nullptr ? soap->action : "-");
        std::fflush(stdout);
        if (soap_serve_request(soap) != SOAP_OK && soap->error != SOAP_STOP)
          soap_send_fault(soap);
      } else if (soap->error != SOAP_EOF) {
        soap_send_fault(soap);
      }
    }
    soap_destroy(soap);
    soap_end(soap);
  }
  EVP_PKEY_free(g_key);
  soap_free(soap);
  return 0;
}
