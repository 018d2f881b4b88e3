// Double of the certification authority's card, recertification and
// certificate services and of the remote-signing account's activation and
// keys services: a gSOAP server generated with soapcpp2 -S from the service's
// wire schema (the same header the client is generated from), on the
// runtime's OpenSSL layer, in a process of its own. Built once per service
// (SERVICE_CARD, SERVICE_REZEDE, SERVICE_CERTIFICATE, SERVICE_ACTIVATION,
// SERVICE_KEYS).
//
//   <double> --cert PEM [--tls 12|13] [--script FILE] [--requests DIR] [--count N]
//
// Binds 127.0.0.1 on a port the kernel picks, prints "PORT n", serves at most
// N connections (default 40; 20 s for each accept, 10 s for each read and
// write) and exits. Every connection prints "CONN version=<TLS version>"
// (and "RESUMED" after it when its handshake resumed a session),
// every request "HTTP path=<path> action=<SOAPAction>", then
// "REQUEST <operation> <field>=<value> ..." (and "PROXYHEADER <operation>"
// when its head holds a Proxy-* header) and saves the request's XML as
// DIR/NNN-<operation>.xml.
//
// The script names the answer per operation, one line "<operation> <mode>";
// an operation without a line answers "ok". Modes:
//   ok                 a full answer
//   empty              a success without the answer's result element
//   delay:S[:MODE]     MODE (default ok) after S seconds
//   trickle:S[:MODE]   MODE with the answer sent in chunks over S seconds
//   silent             no answer for 30 s
//   fault:ITEMS        a fault whose detail holds a WSRezedeException of the
//                      services' namespace (a WSSignException, its namespace
//                      declared, for the activation and keys services);
//                      ITEMS, ';'-separated:
//                      e=CODE/MESSAGE (an errors entry; an empty half or no
//                      "/MESSAGE" leaves the child out), v=FIELD/MESSAGE (a
//                      violations entry, the same way), d=TEXT (the problem's
//                      detail), noproblem (no problem element), nodetail (a
//                      fault without detail), ns=URI (the exception declared
//                      in that namespace instead)
// and per operation: recertify completed|completed-nocert|completed:FILE (FILE's
// PEM text as the certificate)|pending|rejected|rejected-noreason;
// checkAdminPinAvailable false; openRezedeSessionNew nosession (an empty
// session id) or carrier:N[,foreign][,plus][,months=M] (carrier type N, 0 no
// change, 1 a new card, 2 a new remote-signing token; the foreign authority's
// and the carried-over days' flags only when named, M months of validity,
// default 24; without it a foreign authority's session for a new
// remote-signing token with the days carried over); getRezedeificationParameters version:V (V as the minimum
// version of this platform);
// getDeviceIdByInternalId awaiting:N:FINAL (N answers AWAITING_ACCEPTANCE,
// then FINAL for every later call: generated, generated-nodevid, rejected,
// timedout, inactive, rejected-once (the first decision a rejection, the
// later ones generated) or never, which stays awaiting);
// createNewDeviceId timeout:S (S as timeoutSeconds instead of 120);
// getCertificateByKeyId bare (the certificate's Base64 without armour) or
// index:FILE (FILE's lines "KEYID PEMFILE", read at every request: the PEM
// file's text for the request's key, an empty certificate for another key);
// getSupportedCardsV2 models:A,B (those models, no validity limit);
// getDictionary emptylist; prepareAgreement emptypdf or file:FILE (FILE's
// bytes as the application); getNewCertificateData
// unknownkeys; getRezedeificationContractData fromnow; getNewCertificate and
// getNewCertificateByPublicKey index:FILE (FILE's lines "KEY PEMFILE": the
// answer is the PEM file's text for the request's key, the old certificate's
// Base64 without armour and line breaks or the public-key text; no line for
// it answers as empty).
#include <arpa/inet.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "soapH.h"
// The double's namespace table (the server's own; the clients never use one).
#if defined(SERVICE_CARD)
#include "CardEndpointSoapBinding.nsmap"
#elif defined(SERVICE_REZEDE)
#include "RezedeEndpointSoapBinding.nsmap"
#elif defined(SERVICE_CERTIFICATE)
#include "CertificateEndpointSoapBinding.nsmap"
#elif defined(SERVICE_ACTIVATION)
#include "ActivationEndpointSoapBinding.nsmap"
#elif defined(SERVICE_KEYS)
#include "KeyEndpointSoapBinding.nsmap"
#endif

namespace {

std::map<std::string, std::string> g_script;
std::string g_requestDir;
int g_requestCount = 0;
std::string g_received;
std::size_t (*g_recv)(soap*, char*, std::size_t) = nullptr;
int (*g_send)(soap*, const char*, std::size_t) = nullptr;
// Seconds over which the current answer is sent, one chunk a second.
int g_trickle = 0;

const char* const kNs = "http://ca.dalvon.invalid/web-service/";
#if defined(SERVICE_ACTIVATION) || defined(SERVICE_KEYS)
// The remote-signing account's refusal, declared in the detail itself under
// the prefix its services use.
const char* const kException = "WSSignException";
const char* const kExceptionOpen = "<ns1:WSSignException xmlns:ns1=\"http://tolvo.dalvon.invalid/web-service/\">";
#else
const char* const kException = "WSRezedeException";
const char* const kExceptionOpen = "<ns1:WSRezedeException>";
#endif
// Calls of each operation so far (for answers that change over the calls).
std::map<std::string, int> g_calls;

std::size_t recordingRecv(soap* s, char* buf, std::size_t len)
{
  const std::size_t n = g_recv(s, buf, len);
  g_received.append(buf, n);
  return n;
}

int tricklingSend(soap* s, const char* data, std::size_t len)
{
  if (g_trickle <= 0)
    return g_send(s, data, len);
  const std::size_t chunks = static_cast<std::size_t>(g_trickle) + 1;
  const std::size_t step = (len + chunks - 1) / chunks;
  for (std::size_t at = 0; at < len; at += step) {
    if (at > 0)
      sleep(1);
    if (const int rc = g_send(s, data + at, std::min(step, len - at)))
      return rc;
  }
  return SOAP_OK;
}

[[maybe_unused]] std::string opt(const std::string* s)
{
  return s != nullptr ? *s : std::string("-");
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

[[maybe_unused]] std::string b64(const unsigned char* p, int n)
{
  static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (int i = 0; p != nullptr && i < n; i += 3) {
    unsigned v = p[i] << 16;
    if (i + 1 < n)
      v |= p[i + 1] << 8;
    if (i + 2 < n)
      v |= p[i + 2];
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < n ? t[(v >> 6) & 63] : '=';
    out += i + 2 < n ? t[v & 63] : '=';
  }
  return out;
}

// Logs the request line and saves the request's XML (after the HTTP head).
void request(const std::string& operation, const std::string& fields)
{
  std::printf("REQUEST %s%s\n", operation.c_str(), fields.c_str());
  // A request that reached us with a proxy's header (the tunnel should have
  // dropped them) says so.
  std::string head = g_received.substr(0, g_received.find("\r\n\r\n"));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (head.find("\nproxy-") != std::string::npos)
    std::printf("PROXYHEADER %s\n", operation.c_str());
  std::fflush(stdout);
  if (g_requestDir.empty())
    return;
  std::size_t body = g_received.find("\r\n\r\n");
  body = body == std::string::npos ? 0 : body + 4;
  char name[32];
  std::snprintf(name, sizeof name, "%03d-", g_requestCount++);
  std::ofstream(g_requestDir + "/" + name + operation + ".xml", std::ios::binary) << g_received.substr(body);
}

// A string in the context's memory.
[[maybe_unused]] std::string* sdup(soap* s, const char* v)
{
  std::string* p = soap_new_std__string(s);
  *p = v;
  return p;
}

template <typename T>
T* make(soap* s, const T& v)
{
  T* p = static_cast<T*>(soap_malloc(s, sizeof(T)));
  *p = v;
  return p;
}

// The mode of an operation, after any delay it asks for.
std::string modeOf(const std::string& operation)
{
  const auto it = g_script.find(operation);
  std::string mode = it == g_script.end() ? std::string("ok") : it->second;
  if (mode.compare(0, 6, "delay:") == 0) {
    const std::string rest = mode.substr(6);
    const std::size_t colon = rest.find(':');
    sleep(static_cast<unsigned>(std::atoi(rest.substr(0, colon).c_str())));
    mode = colon == std::string::npos ? std::string("ok") : rest.substr(colon + 1);
  }
  if (mode.compare(0, 8, "trickle:") == 0) {
    const std::string rest = mode.substr(8);
    const std::size_t colon = rest.find(':');
    g_trickle = std::atoi(rest.substr(0, colon).c_str());
    mode = colon == std::string::npos ? std::string("ok") : rest.substr(colon + 1);
  }
  if (mode == "silent") {
    sleep(30);
    return "empty";
  }
  return mode;
}

// A fault with the scripted detail; SOAP_OK when the mode asks for none.
int scripted(soap* s, const std::string& mode)
{
  if (mode.compare(0, 6, "fault:") != 0)
    return SOAP_OK;
  std::string errors, violations, detail, ns;
  bool problem = true, withDetail = true;
  std::string rest = mode.substr(6);
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string item = rest.substr(0, semi);
    rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
    if (item.compare(0, 2, "e=") == 0) {
      const std::string e = item.substr(2);
      const std::size_t slash = e.find('/');
      const std::string code = e.substr(0, slash);
      const std::string message = slash == std::string::npos ? std::string() : e.substr(slash + 1);
      errors += "<errors>";
      if (!code.empty())
        errors += "<code>" + escaped(code) + "</code>";
      if (!message.empty())
        errors += "<message>" + escaped(message) + "</message>";
      errors += "</errors>";
    } else if (item.compare(0, 2, "v=") == 0) {
      const std::string v = item.substr(2);
      const std::size_t slash = v.find('/');
      const std::string field = v.substr(0, slash);
      const std::string message = slash == std::string::npos ? std::string() : v.substr(slash + 1);
      violations += "<violations>";
      if (!field.empty())
        violations += "<field>" + escaped(field) + "</field>";
      if (!message.empty())
        violations += "<message>" + escaped(message) + "</message>";
      violations += "</violations>";
    } else if (item.compare(0, 2, "d=") == 0) {
      detail = "<detail>" + escaped(item.substr(2)) + "</detail>";
    } else if (item == "noproblem") {
      problem = false;
    } else if (item == "nodetail") {
      withDetail = false;
    } else if (item.compare(0, 3, "ns=") == 0) {
      ns = item.substr(3);
    }
  }
  soap_receiver_fault(s, "refused by the service double", nullptr);
  if (withDetail) {
    const std::string name = kException;
    const std::string open = ns.empty() ? kExceptionOpen : "<x:" + name + " xmlns:x=\"" + ns + "\">";
    const std::string close = ns.empty() ? "</ns1:" + name + ">" : "</x:" + name + ">";
    const std::string xml = open +
                            (problem ? "<problem>" + detail + "<stackTrace>at service</stackTrace>" + violations +
                                           errors + "</problem>"
                                     : "") +
                            "<message>refused</message>" + close;
    SOAP_ENV__Detail* d = soap_new_SOAP_ENV__Detail(s);
    soap_default_SOAP_ENV__Detail(s, d);
    d->__any = soap_strdup(s, xml.c_str());
    s->fault->detail = d;
  }
  return SOAP_FAULT;
}

}  // namespace

#if defined(SERVICE_CARD)

int __ns1__checkAdminPinAvailable(soap* s, _ns1__checkAdminPinAvailable* in, _ns1__checkAdminPinAvailableResponse* out)
{
  request("checkAdminPinAvailable", " cardSerialNumber=" + in->cardSerialNumber);
  const std::string mode = modeOf("checkAdminPinAvailable");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->adminPinAvailableResponse = soap_new_ns1__adminPinAvailableResponse(s);
  out->adminPinAvailableResponse->available = mode != "false";
  return SOAP_OK;
}

int __ns1__getAdminPin(soap* s, _ns1__getAdminPin* in, _ns1__getAdminPinResponse* out)
{
  request("getAdminPin",
          " cardSerialNumber=" + in->cardSerialNumber + " message=" + b64(in->message.__ptr, in->message.__size));
  const std::string mode = modeOf("getAdminPin");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->adminPinResponse = soap_new_ns1__adminPinResponse(s);
  out->adminPinResponse->adminPin = "87654321";
  return SOAP_OK;
}

#elif defined(SERVICE_REZEDE)

int __ns1__openRezedeSessionNew(soap* s, _ns1__openRezedeSessionNew* in, _ns1__openRezedeSessionNewResponse* out)
{
  request("openRezedeSessionNew", " rezedeCode=" + in->rezedeCode + " partnerName=" + opt(in->partnerName));
  const std::string mode = modeOf("openRezedeSessionNew");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  ns1__RecerSessionDto* dto = soap_new_ns1__RecerSessionDto(s);
  dto->sessionId = mode == "nosession" ? std::string() : "sess-" + in->rezedeCode;
  // "carrier:N[,foreign][,plus][,months=M]": that carrier type, the foreign
  // authority's and the carried-over days' flags only when named.
  const bool scriptedCarrier = mode.compare(0, 8, "carrier:") == 0;
  const auto named = [&](const std::string& item) {
    return scriptedCarrier && ("," + mode.substr(8) + ",").find("," + item + ",") != std::string::npos;
  };
  dto->isRezedeForeignCA = !scriptedCarrier || named("foreign");
  {
    dto->rezedeData = soap_new_ns1__rezedeDataDto(s);
    dto->rezedeData->carriereType =
        scriptedCarrier ? static_cast<ns1__rezedeCarrierType>(std::atoi(mode.c_str() + 8))
                        : ns1__rezedeCarrierType__NEW_USCORETOLVO;
    const std::size_t months = mode.find("months=");
    dto->rezedeData->validPeriod = scriptedCarrier && months != std::string::npos
                                       ? std::atoi(mode.c_str() + months + 7)
                                       : 24;
    dto->rezedeData->cardExchangeProgram = false;
    dto->rezedeData->plusRemainingDays = !scriptedCarrier || named("plus");
    for (const char* code : {"OTHER", "", "HIDE_DOCUMENT_NUMBER", "-"}) {
      ns1__sharedFeatureAssignationDto* f = soap_new_ns1__sharedFeatureAssignationDto(s);
      if (std::strcmp(code, "-") != 0) {
        f->feature = soap_new_ns1__featureDtoLite(s);
        if (*code != '\0')
          f->feature->code = sdup(s, code);
      }
      dto->rezedeData->features.push_back(f);
    }
  }
  out->recerSessionDto = dto;
  return SOAP_OK;
}

int __ns1__openRezedeSession(soap* s, _ns1__openRezedeSession*, _ns1__openRezedeSessionResponse*)
{
  request("openRezedeSession", "");
  return soap_receiver_fault(s, "not offered", nullptr);
}

int __ns1__getRezedeificationParameters(soap* s, _ns1__getRezedeificationParameters*,
                                        _ns1__getRezedeificationParametersResponse* out)
{
  request("getRezedeificationParameters", "");
  const std::string mode = modeOf("getRezedeificationParameters");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  ns1__recertificationParametersResponse* r = soap_new_ns1__recertificationParametersResponse(s);
  r->rezedeDaysBeforeEndCrtValid = 30;
  r->morvelanMinVersionWindows = "9.9.9";
  r->morvelanMinVersionMacos = "8.8.8";
  r->morvelanMinVersionLinux = mode.compare(0, 8, "version:") == 0 ? mode.substr(8) : std::string("3.9.27");
  r->maxContractFileSize = 1048576;
  r->maxAdditionalPeriod = 90;
  r->foreignCaMaxAdditionalPeriod = 45;
  out->recertificationParametersResponse = r;
  return SOAP_OK;
}

int __ns1__getSupportedCardsV2(soap* s, _ns1__getSupportedCardsV2*, _ns1__getSupportedCardsV2Response* out)
{
  request("getSupportedCardsV2", "");
  const std::string mode = modeOf("getSupportedCardsV2");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->supportedCardsV2Response = soap_new_ns1__supportedCardsV2Response(s);
  ns1__supportedCardModel* a = soap_new_ns1__supportedCardModel(s);
  a->model = "IDPrime 940";
  a->maxCertificateValidityDate = make<time_t>(s, 1893456000);
  ns1__supportedCardModel* b = soap_new_ns1__supportedCardModel(s);
  b->model = "Karven 2";
  out->supportedCardsV2Response->supportedModels = {a, b};
  if (mode.compare(0, 7, "models:") == 0) {
    // "models:A,B": these models instead, without a validity limit.
    out->supportedCardsV2Response->supportedModels.clear();
    std::string rest = mode.substr(7);
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      ns1__supportedCardModel* m = soap_new_ns1__supportedCardModel(s);
      m->model = rest.substr(0, comma);
      out->supportedCardsV2Response->supportedModels.push_back(m);
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 1);
    }
  }
  return SOAP_OK;
}

int __ns1__getSupportedCards(soap* s, _ns1__getSupportedCards*, _ns1__getSupportedCardsResponse*)
{
  request("getSupportedCards", "");
  return soap_receiver_fault(s, "not offered", nullptr);
}

int __ns1__getDictionary(soap* s, _ns1__getDictionary* in, _ns1__getDictionaryResponse* out)
{
  request("getDictionary",
          " dictionaryId=" + in->dictionaryId + " language=" + std::to_string(static_cast<int>(in->language)));
  const std::string mode = modeOf("getDictionary");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->getDictionaryResponse = soap_new_ns1__dictionaryDto(s);
  if (mode == "emptylist")
    return SOAP_OK;
  const char* const rows[][2] = {{"EXPIRED_CODE", "Kod wygasł"},
                                 {"SESSION_NOT_FOUND", "Nie znaleziono sesji"},
                                 {"EXPIRED_CODE", "second text"},
                                 {"REZEDE_WITH_PLUS", "Pozostałe dni dochodzą"},
                                 {"VERIFICATION_IN_PROGRESS",
                                  "Trwa weryfikacja wniosku. Zostaniesz powiadomiony mailem, gdy weryfikacja się "
                                  "zakończy."},
                                 {nullptr, "no key"},
                                 {"NO_VALUE", nullptr}};
  for (const auto& row : rows) {
    ns1__DictionaryEntryDto* e = soap_new_ns1__DictionaryEntryDto(s);
    if (row[0] != nullptr)
      e->key = sdup(s, row[0]);
    if (row[1] != nullptr)
      e->value = sdup(s, row[1]);
    out->getDictionaryResponse->list.push_back(e);
  }
  return SOAP_OK;
}

int __ns1__prepareAgreement(soap* s, _ns1__prepareAgreement* in, _ns1__prepareAgreementResponse* out)
{
  const ns1__prepareAgreementRequest* r = in->request;
  request("prepareAgreement", " sessionId=" + in->sessionId + " cardSn=" + (r ? r->cardSn : "-") +
                                  " publicKey=" + (r ? b64(r->publicKey.__ptr, r->publicKey.__size) : "-") +
                                  " period=" + (r ? std::to_string(static_cast<int>(r->periodOfValidity)) : "-") +
                                  " languageVersionKey=" + (r ? opt(r->languageVersionKey) : "-"));
  const std::string mode = modeOf("prepareAgreement");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->preparedAgreeemnt = soap_new_ns1__preparedAgreement(s);
  if (mode == "emptypdf")
    return SOAP_OK;
  if (mode.compare(0, 5, "file:") == 0) {
    // The application is a PDF file the test made.
    std::ifstream file(mode.substr(5), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    out->preparedAgreeemnt->agreement.__ptr = static_cast<unsigned char*>(soap_malloc(s, text.size() + 1));
    std::memcpy(out->preparedAgreeemnt->agreement.__ptr, text.data(), text.size());
    out->preparedAgreeemnt->agreement.__size = static_cast<int>(text.size());
    return SOAP_OK;
  }
  static const char pdf[] = "%PDF-1.4 agreement";
  out->preparedAgreeemnt->agreement.__ptr = static_cast<unsigned char*>(soap_malloc(s, sizeof pdf - 1));
  std::memcpy(out->preparedAgreeemnt->agreement.__ptr, pdf, sizeof pdf - 1);
  out->preparedAgreeemnt->agreement.__size = sizeof pdf - 1;
  return SOAP_OK;
}

int __ns1__getTransportCode(soap* s, _ns1__getTransportCode* in, _ns1__getTransportCodeResponse* out)
{
  request("getTransportCode", " sessionId=" + in->sessionId);
  const std::string mode = modeOf("getTransportCode");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->transportCodeResponse = soap_new_ns1__transportCodeResponse(s);
  // "code:<text>" hands out that text (an activation code) instead.
  out->transportCodeResponse->transportCode = mode.compare(0, 5, "code:") == 0 ? mode.substr(5) : "TC-" + in->sessionId;
  return SOAP_OK;
}

int __ns1__getNewCertificateData(soap* s, _ns1__getNewCertificateData* in, _ns1__getNewCertificateDataResponse* out)
{
  const ns1__newCertificateDataSoapRequest* r = in->request;
  request("getNewCertificateData", " code=" + (r ? r->code : "-") + " beginning=" +
                                       (r ? std::to_string(static_cast<int>(r->certificateBeginningType)) : "-"));
  const std::string mode = modeOf("getNewCertificateData");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  ns1__newCertificateDataResponse* d = soap_new_ns1__newCertificateDataResponse(s);
  d->dn = soap_new_ns1__dn(s);
  const char* const known[][2] = {
      {"2.5.4.3", "Jan Kowalski"}, {"9.9.9", "skipped"}, {"2.5.4.6", "PL"}, {nullptr, "no key"}, {"2.5.4.42", nullptr}};
  const char* const unknown[][2] = {{"1.2.3", "a"}, {"2.5.4.99", "b"}};
  if (mode == "unknownkeys") {
    for (const auto& row : unknown) {
      ns1__dnEntry* e = soap_new_ns1__dnEntry(s);
      e->key = sdup(s, row[0]);
      e->value = sdup(s, row[1]);
      d->dn->entry.push_back(e);
    }
  } else {
    for (const auto& row : known) {
      ns1__dnEntry* e = soap_new_ns1__dnEntry(s);
      if (row[0] != nullptr)
        e->key = sdup(s, row[0]);
      if (row[1] != nullptr)
        e->value = sdup(s, row[1]);
      d->dn->entry.push_back(e);
    }
  }
  d->notBefore = 1798761600;  // 2027-01-01T00:00:00Z
  d->notAfter = 1861920000;   // 2029-01-01T00:00:00Z
  out->newCertificateDataResponse = d;
  return SOAP_OK;
}

int __ns1__recertify(soap* s, _ns1__recertify* in, _ns1__recertifyResponse* out)
{
  const ns1__recertifyRequest* r = in->request;
  std::string consents;
  if (r != nullptr)
    for (const ns1__marketingAgreement* a : r->marketingAgreements)
      consents += a->agreementType + "/" + std::to_string(a->agreementVersion) + "/" + (a->agreed ? "1" : "0") + ",";
  request("recertify", " sessionId=" + in->sessionId + " email=" + (r ? r->email : "-") +
                           " installTolvoCode=" + (r ? opt(r->installTolvoCode) : "-") +
                           " phoneNumber=" + (r ? opt(r->phoneNumber) : "-") + " consents=" + consents);
  std::string mode = modeOf("recertify");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  if (mode == "ok")
    mode = "completed";
  ns1__recertifyResult* res = soap_new_ns1__recertifyResult(s);
  if (mode == "completed" || mode == "completed-nocert") {
    res->status = ns1__recertificationStatus__COMPLETED;
    if (mode == "completed")
      res->newCertificateDud = sdup(s, "-----BEGIN CERTIFICATE-----\nTkVX\n-----END CERTIFICATE-----");
  } else if (mode.compare(0, 10, "completed:") == 0) {
    // The issued certificate is the text of a PEM file the test made.
    std::ifstream pem(mode.substr(10), std::ios::binary);
    res->status = ns1__recertificationStatus__COMPLETED;
    res->newCertificateDud =
        sdup(s, std::string(std::istreambuf_iterator<char>(pem), std::istreambuf_iterator<char>()).c_str());
  } else if (mode == "pending") {
    res->status = ns1__recertificationStatus__VERIFICATION_USCOREIN_USCOREPROGRESS;
  } else {
    res->status = ns1__recertificationStatus__REJECTED;
    if (mode == "rejected")
      res->reasonFailure = sdup(s, " Dane się nie zgadzają.");
  }
  out->recertifyResult = res;
  return SOAP_OK;
}

int __ns1__getRezedeificationContractData(soap* s, _ns1__getRezedeificationContractData* in,
                                          _ns1__getRezedeificationContractDataResponse* out)
{
  request("getRezedeificationContractData", " digestB64=" + in->digestB64);
  const std::string mode = modeOf("getRezedeificationContractData");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->recertificationContractDataResponse = soap_new_ns1__recertificationContractData(s);
  out->recertificationContractDataResponse->periodOfValidity =
      mode == "fromnow" ? ns1__rezedePeriodOfValidity__FROM_USCORENOW
                        : ns1__rezedePeriodOfValidity__FROM_USCOREEND_USCOREOLD_USCORECRT;
  return SOAP_OK;
}

#elif defined(SERVICE_CERTIFICATE)

namespace {
// The PEM text the index file names for `key`; empty when none.
std::string indexed(const std::string& indexFile, const std::string& key)
{
  std::ifstream index(indexFile);
  std::string k, pemFile;
  for (int lines = 0; lines < 64 && index >> k >> pemFile; ++lines)
    if (k == key) {
      std::ifstream pem(pemFile, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(pem), std::istreambuf_iterator<char>());
    }
  return std::string();
}

int certificateAnswer(soap* s, const std::string& operation, ns1__rezedeCertificateDto*& out,
                      const std::string& key)
{
  const std::string mode = modeOf(operation);
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  std::string text = "-----BEGIN CERTIFICATE-----\nUkVORVdFRA==\n-----END CERTIFICATE-----";
  if (mode.compare(0, 6, "index:") == 0) {
    text = indexed(mode.substr(6), key);
    if (text.empty())
      return SOAP_OK;
  }
  out = soap_new_ns1__rezedeCertificateDto(s);
  out->sn = "0A0B";
  out->certificateDud = text;
  return SOAP_OK;
}

// The Base64 body of a certificate's armoured text, without line breaks.
std::string armourBody(const std::string& dud)
{
  std::string out;
  const std::size_t begin = dud.find("-----\n");
  const std::size_t end = dud.find("-----END");
  if (begin == std::string::npos || end == std::string::npos || end < begin)
    return out;
  for (std::size_t i = begin + 6; i < end; ++i)
    if (!std::isspace(static_cast<unsigned char>(dud[i])))
      out += dud[i];
  return out;
}
}  // namespace

int __ns1__getNewCertificate(soap* s, _ns1__getNewCertificate* in, _ns1__getNewCertificateResponse* out)
{
  const std::string body = armourBody(in->oldCertificateDud);
  request("getNewCertificate", "");
  std::printf("ASKED oldCert=%s\n", body.c_str());
  std::fflush(stdout);
  return certificateAnswer(s, "getNewCertificate", out->rezedeCertificateDto, body);
}

int __ns1__getNewCertificateByPublicKey(soap* s, _ns1__getNewCertificateByPublicKey* in,
                                        _ns1__getNewCertificateByPublicKeyResponse* out)
{
  const ns1__getNewCertificateByPublicKeyRequest* r = in->request;
  const std::string key = r != nullptr && r->publicKey.__ptr != nullptr
                              ? std::string(reinterpret_cast<const char*>(r->publicKey.__ptr),
                                            static_cast<std::size_t>(r->publicKey.__size))
                              : std::string();
  request("getNewCertificateByPublicKey", " cardSn=" + (r ? r->cardSn : "-"));
  std::printf("ASKED publicKey=%s\n", key.c_str());
  std::fflush(stdout);
  return certificateAnswer(s, "getNewCertificateByPublicKey", out->rezedeCertificateDto, key);
}

#elif defined(SERVICE_ACTIVATION)

int __tolvo__createNewDeviceId(soap* s, _tolvo__createNewDeviceId* in, _tolvo__createNewDeviceIdResponse* out)
{
  const tolvo__createNewDeviceIdRequest* r = in->request;
  request("createNewDeviceId", " keyId=" + (r ? opt(r->keyId) : "-") + " deviceName=" + (r ? opt(r->deviceName) : "-") +
                                   " description=" + (r ? opt(r->description) : "-"));
  const std::string mode = modeOf("createNewDeviceId");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  out->createDeviceIdResponse = soap_new_tolvo__createDeviceIdResponse(s);
  out->createDeviceIdResponse->deviceIdInternalId = "int-" + (r && r->keyId ? *r->keyId : std::string("none"));
  out->createDeviceIdResponse->timeoutSeconds =
      mode.compare(0, 8, "timeout:") == 0 ? std::atoi(mode.c_str() + 8) : 120;
  return SOAP_OK;
}

int __tolvo__getDeviceIdByInternalId(soap* s, _tolvo__getDeviceIdByInternalId* in,
                                     _tolvo__getDeviceIdByInternalIdResponse* out)
{
  request("getDeviceIdByInternalId", " deviceInternalId=" + in->deviceInternalId);
  const int call = g_calls["getDeviceIdByInternalId"]++;
  std::string mode = modeOf("getDeviceIdByInternalId");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  if (mode == "ok")
    mode = "awaiting:0:generated";
  std::string final = "never";
  int awaiting = 0;
  if (mode.compare(0, 9, "awaiting:") == 0) {
    const std::string rest = mode.substr(9);
    const std::size_t colon = rest.find(':');
    awaiting = std::atoi(rest.substr(0, colon).c_str());
    if (colon != std::string::npos)
      final = rest.substr(colon + 1);
  }
  tolvo__deviceIdDto* dto = soap_new_tolvo__deviceIdDto(s);
  dto->id = "reg-" + in->deviceInternalId;
  dto->created = 1798761600;
  dto->deviceName = "desk";
  dto->active = make<bool>(s, false);
  dto->status = tolvo__deviceIdStatus__AWAITING_USCOREACCEPTANCE;
  if (call >= awaiting) {
    // The first decision a rejection, every later one a success.
    static int decisions = 0;
    if (final == "rejected-once")
      final = decisions++ == 0 ? "rejected" : "generated";
    if (final == "generated" || final == "generated-nodevid") {
      dto->status = tolvo__deviceIdStatus__GENERATED;
      dto->generated = make<LONG64>(s, 1798761660);
      *dto->active = true;
      if (final == "generated")
        dto->devId = sdup(s, ("DEV-" + in->deviceInternalId).c_str());
    } else if (final == "rejected") {
      dto->status = tolvo__deviceIdStatus__TRANSACTION_USCOREREJECTED;
    } else if (final == "timedout") {
      dto->status = tolvo__deviceIdStatus__TRANSACTION_USCORETIMED_USCOREOUT;
    } else if (final == "inactive") {
      dto->status = tolvo__deviceIdStatus__INACTIVE;
    }
  }
  out->deviceIdDto = dto;
  return SOAP_OK;
}

int __tolvo__inactivateDeviceIdByInternalId(soap* s, _tolvo__inactivateDeviceIdByInternalId*,
                                            _tolvo__inactivateDeviceIdByInternalIdResponse*)
{
  request("inactivateDeviceIdByInternalId", "");
  return soap_receiver_fault(s, "not offered", nullptr);
}

#elif defined(SERVICE_KEYS)

int __tolvo__getCertificateByKeyId(soap* s, _tolvo__getCertificateByKeyId* in,
                                   _tolvo__getCertificateByKeyIdResponse* out)
{
  request("getCertificateByKeyId", " keyId=" + in->keyId);
  const std::string mode = modeOf("getCertificateByKeyId");
  if (const int rc = scripted(s, mode))
    return rc;
  if (mode == "empty")
    return SOAP_OK;
  tolvo__certificateDto* c = soap_new_tolvo__certificateDto(s);
  c->id = "crt-" + in->keyId;
  c->installed = 1798761600;
  c->certificateDud = mode == "bare" ? "QUNDT1VOVA=="
                                     : "-----BEGIN CERTIFICATE-----\nQUNDT1VOVA==\n-----END CERTIFICATE-----\n";
  if (mode.compare(0, 6, "index:") == 0) {
    // Read at every request, so that a test can renew a key's certificate
    // while the double runs.
    std::ifstream index(mode.substr(6));
    std::string k, pemFile;
    c->certificateDud.clear();
    for (int lines = 0; lines < 64 && index >> k >> pemFile; ++lines)
      if (k == in->keyId) {
        std::ifstream pem(pemFile, std::ios::binary);
        c->certificateDud.assign(std::istreambuf_iterator<char>(pem), std::istreambuf_iterator<char>());
        break;
      }
  }
  c->notBefore = "2027-01-01T00:00:00Z";
  c->notAfter = "2029-01-01T00:00:00Z";
  c->serialNumberHex = "0A0B";
  c->subjectCN = sdup(s, "Jan Kowalski");
  out->certificateDto = c;
  return SOAP_OK;
}

int __tolvo__getKeyId(soap* s, _tolvo__getKeyId*, _tolvo__getKeyIdResponse*)
{
  request("getKeyId", "");
  return soap_receiver_fault(s, "not offered", nullptr);
}

#endif

int main(int argc, char** argv)
{
  const char* cert = nullptr;
  int version = 0;
  int count = 40;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string o = argv[i];
    const char* v = argv[i + 1];
    if (o == "--cert") {
      cert = v;
    } else if (o == "--tls") {
      version = std::atoi(v);
    } else if (o == "--script") {
      std::ifstream f(v);
      std::string line;
      while (std::getline(f, line)) {
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos)
          g_script[line.substr(0, blank)] = line.substr(blank + 1);
      }
    } else if (o == "--requests") {
      g_requestDir = v;
    } else if (o == "--count") {
      count = std::atoi(v);
    } else {
      return 2;
    }
  }
  if (cert == nullptr)
    return 2;
  struct soap* soap = soap_new1(SOAP_C_UTFSTRING);
  soap_set_namespaces(soap, namespaces);
  const unsigned short versions = version == 12   ? SOAP_TLSv1_2
                                  : version == 13 ? SOAP_TLSv1_3
                                                  : (SOAP_TLSv1_2 | SOAP_TLSv1_3);
  if (soap_ssl_server_context(soap, SOAP_SSL_NO_AUTHENTICATION | versions, cert, nullptr, nullptr, nullptr, nullptr,
                              nullptr, "service_double") != SOAP_OK) {
    soap_print_fault(soap, stderr);
    return 1;
  }
  soap->accept_timeout = 20;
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
  g_recv = soap->frecv;
  soap->frecv = recordingRecv;
  g_send = soap->fsend;
  soap->fsend = tricklingSend;
  (void)kNs;
  for (int i = 0; i < count; ++i) {
    if (!soap_valid_socket(soap_accept(soap)))
      break;
    g_received.clear();
    g_trickle = 0;
    if (soap_ssl_accept(soap) == SOAP_OK) {
      std::printf("CONN version=%s\n", SSL_get_version(soap->ssl));
      if (SSL_session_reused(soap->ssl) == 1)
        std::printf("RESUMED\n");
      std::fflush(stdout);
      if (soap_begin_serve(soap) == SOAP_OK) {
        std::printf("HTTP path=%s action=%s\n", soap->path, soap->action != nullptr ? soap->action : "-");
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
  soap_free(soap);
  return 0;
}
