#pragma once
// The client of the certification authority's card service (administrator
// PIN of a card) and the helpers the recertification service client shares
// with it: the address rewrite for the SOAP runtime, the help-desk texts, the
// service limits and the reading of a service refusal from a fault's detail.
// The messages are generated from soap/card_service.h into CardService; the
// bytes travel over the suite's TLS (SoapCryptCtx).
#include <QByteArray>
#include <QString>

#include <stdsoap2.h>

#include <ctime>
#include <string>
#include <vector>

// The process's SOAP environment (fault and header types) comes before the
// generated proxies, which leave those types to it.
#include "envH.h"
#include "CardServiceCardEndpointSoapBindingProxy.h"
#include "src/src/net/soapcryptctx.h"

struct MRVctx;
class ConfManager;

// Rewrites a service address for the SOAP runtime: "http://host:port/path"
// (the port 443 for https, 80 for http when none is given; query and
// fragment dropped). An address that does not match is left as it is.
void normalizeAddressForGsoap(std::string& address);

// The user text of one card-service error entry.
QString getStringfromCode(const CardService::ns1__error* error);

namespace serviceclient {

// The target namespace of the certification authority's services.
extern const char* const kServiceNamespace;

// The UTF-8 bytes of `text`.
std::string utf8(const QString& text);

// Connect, send and receive limit of the services' clients, in seconds (the
// setting GuiServiceTimeout; 30 without one). The settings are `settings`,
// or the engine's when it is null (below as well).
int timeoutSeconds(const ConfManager* settings = nullptr);
// Applies timeoutSeconds() to all four limits of `s`.
void applyTimeouts(struct soap* s, const ConfManager* settings = nullptr);

// "Skontaktuj się z infolinią Dalvon pod numerem tel. <phone> lub wysyłając
// mail na adres <mail>." with the help line of the setting GuiHelpLine.
QString helpDeskSentence(const ConfManager* settings = nullptr);
// "Błąd podczas komunikacji z serwerem. " and the help-desk sentence.
QString communicationErrorText(const ConfManager* settings = nullptr);

// A SOAP runtime context that lives as long as its owner: the context the
// generated proxies of a client share.
struct SoapRuntime {
  SoapRuntime();
  ~SoapRuntime();
  SoapRuntime(const SoapRuntime&) = delete;
  SoapRuntime& operator=(const SoapRuntime&) = delete;
  // Frees the answers' memory and starts the context afresh (no limits, no
  // proxy, no hooks).
  void reset();
  struct soap s;
};

// Closes the connection of `s` while its TLS transport still lives and
// gives the context its own hooks back, so that ending the context later
// calls nothing of the transport.
void detachTransport(struct soap* s, SoapCryptCtx& transport);
// Puts the TLS of the core context `tls` under `s` through `transport`, with
// buffered UTF-8 input and output.
void attachTransport(struct soap* s, SoapCryptCtx& transport, MRVctx* tls);

// The HTTP proxy the settings give for a service address. The texts the
// context points at live here; the password is wiped when it goes.
struct ServiceProxy {
  ServiceProxy() = default;
  ~ServiceProxy() { clear(); }
  ServiceProxy(const ServiceProxy&) = delete;
  ServiceProxy& operator=(const ServiceProxy&) = delete;
  // Reads the proxy of `address`; false when the settings cannot be read.
  bool read(const std::string& address);
  // Sets the proxy on `s` when there is one.
  void apply(struct soap* s) const;
  void clear();

  std::string host;
  std::string user;
  std::string password;
  int port = 0;
};

// The largest fault detail that is looked into.
constexpr std::size_t kMaxDetail = 256 * 1024;

// One entry of a refusal's problem (both children optional).
struct ErrorEntry {
  bool hasCode = false;
  std::string code;
  bool hasMessage = false;
  std::string message;
};

// A WSRezedeException read from a fault's detail.
struct RezedeFault {
  bool hasProblem = false;
  bool hasDetail = false;
  std::string detail;  // the problem's readable description
  std::vector<ErrorEntry> errors;
};

// True when the detail XML `xml` (the runtime's literal text of the detail's
// content) holds a WSRezedeException of the services' namespace, read into
// `out`. The namespace declarations of the envelope do not reach the detail
// text, so the prefix "ns1" stands for the services' namespace unless the
// text declares it otherwise. A document type declaration, a text over
// kMaxDetail or malformed XML gives false.
bool parseRezedeFault(const char* xml, RezedeFault& out);

// The detail of the context's fault (SOAP 1.1 or 1.2): null when there is no
// fault or no detail.
const struct SOAP_ENV__Detail* faultDetail(const struct soap* s);
// The raw detail text the runtime kept for the context's fault: null when
// there is no fault or no detail.
const char* faultDetailText(const struct soap* s);
// The fault string of the context's fault: null when there is none.
const char* faultString(const struct soap* s);

}  // namespace serviceclient

class CardServiceConnector {
public:
  // A ready client for the address of GuiCardHost, over the TLS context of
  // the engine (MrvGuiCtx::initMrvCtxTLS). Throws std::runtime_error with the
  // user's text on any configuration or TLS failure.
  CardServiceConnector();
  ~CardServiceConnector();
  CardServiceConnector(const CardServiceConnector&) = delete;
  CardServiceConnector& operator=(const CardServiceConnector&) = delete;

  // True when the service holds an administrator PIN for the card; throws
  // otherwise.
  bool checkAdminPinAvailable(const QByteArray& certificateDer, const QString& cardSerialNumber);
  // The administrator PIN of the card; throws on failure.
  QString getAdminPin(const QString& cardSerialNumber, const QByteArray& signedRequest);

  // The user text of the last failed call; writes the failure to the log.
  QString getErrorString();

  static QString normalizeErrorText(const char* text);
  static bool canDecodeString(const char* codecName, const char* text, QString& out);

  // The DUD text of a certificate: the Base64 of its DER on one line between
  // the begin and end lines, no line feed at the end.
  static std::string certificateDud(const QByteArray& der);

protected:
  serviceclient::SoapRuntime m_soap;
  std::string m_serverAddress;
  CardService::CardEndpointSoapBindingProxy m_soapProxy;
  SoapCryptCtx m_soapCryptCtx;
  serviceclient::ServiceProxy m_proxy;

private:
  // Frees what the last answer left in the context.
  void releaseAnswer();
};

// The text the administrator-PIN request signs: "GET PIN#2 FOR THE CARD"
// directly followed by the local time of `when` as 2026-03-07T09:05:03+01:00.
std::string adminPinRequestText(std::time_t when);

// The administrator-PIN request's client over the connector. It works on the
// engine's working context; the caller keeps other users of that context
// away while a call runs.
class CardServiceManager : public CardServiceConnector {
public:
  CardServiceManager() = default;
  using CardServiceConnector::checkAdminPinAvailable;
  using CardServiceConnector::getAdminPin;

  // The issuer of a qualifying certificate contains this text (any case).
  static const char* const DALVON_ISSUER_DN;

  // True when the service holds an administrator PIN for the card, asked with
  // the first certificate of the certification authority on a visible
  // "Digital" token; throws with the user's text otherwise. The module path
  // is only logged. Any thread.
  bool checkAdminPinAvailable(QString idPrimeLib, QString serialNumber);
  // Authenticates the user with the signing PIN of the named token (GUI
  // thread). On true the mathematical-check option stays on for the signing
  // of getAdminPinFromServer; on false or a throw it is off.
  bool authentication(QString idPrimeLib, QString tokenName);
  // The card's administrator PIN from the service; the context must be
  // authenticated. Any thread; the wait cursor is set on the GUI thread.
  QString getAdminPinFromServer(QString serialNumber);
  // authentication, then the request on a worker behind the wait dialog,
  // which offers cancel (GUI thread); a cancel throws "Anulowano operację.".
  QString getAdminPin(QString idPrimeLib, QString tokenName, QString serialNumber);
};
