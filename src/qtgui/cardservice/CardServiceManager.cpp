// The card service's client and the helpers both service clients share
// (CardServiceManager.h).
#include "CardServiceManager.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <algorithm>
#include <stdexcept>

#include "CardServiceH.h"
#include "RezedeificationLogger.h"
#include "engine/MrvGuiCtx.h"
#include "envH.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// The translation of a text marked elsewhere (context QObject).
QString trText(const char* text)
{
  return QCoreApplication::translate("QObject", text);
}

void log(const std::string& text, const char* tag = nullptr)
{
  RezedeificationLogger::get()->info(text.c_str(), tag);
}

using serviceclient::utf8;

const char* localName(const xmlNode* n)
{
  const char* name = reinterpret_cast<const char*>(n->name);
  if (name == nullptr)
    return "";
  const char* colon = std::strrchr(name, ':');
  return colon != nullptr ? colon + 1 : name;
}

bool named(const xmlNode* n, const char* name)
{
  return n != nullptr && n->type == XML_ELEMENT_NODE && std::strcmp(localName(n), name) == 0;
}

// The text content of an element; the document has no DTD, so no entity
// reference can expand.
std::string textOf(const xmlNode* n)
{
  xmlChar* c = xmlNodeGetContent(n);
  std::string s = c != nullptr ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return s;
}

void readEntry(const xmlNode* entry, serviceclient::ErrorEntry& out)
{
  for (const xmlNode* c = entry->children; c != nullptr; c = c->next) {
    if (named(c, "code") && !out.hasCode) {
      out.hasCode = true;
      out.code = textOf(c);
    } else if (named(c, "message") && !out.hasMessage) {
      out.hasMessage = true;
      out.message = textOf(c);
    }
  }
}

}  // namespace

// ------------------------------------------------------------ shared helpers

namespace serviceclient {

const char* const kServiceNamespace = "http://ca.dalvon.invalid/web-service/";

SoapRuntime::SoapRuntime()
{
  soap_init1(&s, SOAP_IO_BUFFER | SOAP_C_UTFSTRING);
}

SoapRuntime::~SoapRuntime()
{
  soap_destroy(&s);
  soap_end(&s);
  soap_done(&s);
}

void SoapRuntime::reset()
{
  soap_destroy(&s);
  soap_end(&s);
  soap_done(&s);
  soap_init1(&s, SOAP_IO_BUFFER | SOAP_C_UTFSTRING);
}

std::string utf8(const QString& text)
{
  const QByteArray b = text.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

void attachTransport(struct soap* s, SoapCryptCtx& transport, MRVctx* tls)
{
  transport.init(s, tls, true);
  s->user = &transport;
  s->fsend = &SoapCryptCtx::cryptSend;
  s->frecv = &SoapCryptCtx::cryptRecv;
  s->fclose = &SoapCryptCtx::cryptClose;
  soap_set_imode(s, SOAP_IO_BUFFER | SOAP_C_UTFSTRING);
  soap_set_omode(s, SOAP_IO_BUFFER | SOAP_C_UTFSTRING);
}

bool ServiceProxy::read(const std::string& address)
{
  clear();
  QString h, u, p;
  if (!MVGuiUtils::getProxyForUrl(QString::fromStdString(address), h, &port, u, p))
    return false;
  host = utf8(h);
  user = utf8(u);
  password = utf8(p);
  return true;
}

void ServiceProxy::apply(struct soap* s) const
{
  if (host.empty())
    return;
  s->proxy_host = host.c_str();
  s->proxy_port = port;
  s->proxy_userid = user.c_str();
  s->proxy_passwd = password.c_str();
}

void ServiceProxy::clear()
{
  std::fill(password.begin(), password.end(), '\0');
  host.clear();
  user.clear();
  password.clear();
  port = 0;
}

void detachTransport(struct soap* s, SoapCryptCtx& transport)
{
  if (s->user == &transport)
    soap_closesock(s);
  transport.closeTlsSession();
  if (transport.origSend != nullptr)
    s->fsend = transport.origSend;
  if (transport.origRecv != nullptr)
    s->frecv = transport.origRecv;
  if (transport.origClose != nullptr)
    s->fclose = transport.origClose;
  if (s->user == &transport)
    s->user = nullptr;
}

namespace {
const ConfManager* settingsOr(const ConfManager* settings)
{
  if (settings != nullptr)
    return settings;
  return mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
}
}  // namespace

int timeoutSeconds(const ConfManager* settings)
{
  long seconds = 30;
  const ConfManager* c = settingsOr(settings);
  if (c != nullptr && c->GuiServiceTimeout > 0)
    seconds = c->GuiServiceTimeout;
  return static_cast<int>(seconds > 3600 ? 3600 : seconds);
}

void applyTimeouts(struct soap* s, const ConfManager* settings)
{
  const int t = timeoutSeconds(settings);
  s->connect_timeout = t;
  s->send_timeout = t;
  s->recv_timeout = t;
  s->accept_timeout = t;
}

QString helpDeskSentence(const ConfManager* settings)
{
  std::string line;
  if (const ConfManager* c = settingsOr(settings))
    line = c->GuiHelpLine;
  const std::size_t bar = line.find('|');
  const QString phone = QString::fromStdString(line.substr(0, bar));
  const QString mail = bar == std::string::npos ? QString() : QString::fromStdString(line.substr(bar + 1));
  return QCoreApplication::translate("QObject", "Skontaktuj się z infolinią Dalvon pod numerem tel. ") + phone +
         QCoreApplication::translate("QObject", " lub wysyłając mail na adres ") + mail + QStringLiteral(".");
}

QString communicationErrorText(const ConfManager* settings)
{
  return QCoreApplication::translate("QObject", "Błąd podczas komunikacji z serwerem. ") + helpDeskSentence(settings);
}

bool parseRezedeFault(const char* xml, RezedeFault& out)
{
  out = RezedeFault();
  if (xml == nullptr)
    return false;
  const std::size_t n = strnlen(xml, kMaxDetail + 1);
  if (n == 0 || n > kMaxDetail)
    return false;
  // A DOCTYPE inside element content is malformed XML: the wrapper leaves no
  // place for one, so no entity can be declared.
  std::string wrapped = std::string("<detail xmlns:ns1=\"") + kServiceNamespace + "\">";
  wrapped.append(xml, n);
  wrapped += "</detail>";
  xmlDoc* doc = xmlReadMemory(wrapped.data(), static_cast<int>(wrapped.size()), "detail.xml", "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA);
  if (doc == nullptr)
    return false;
  bool found = false;
  const xmlNode* root = xmlDocGetRootElement(doc);
  for (const xmlNode* e = root != nullptr ? root->children : nullptr; e != nullptr && !found; e = e->next) {
    if (!named(e, "WSRezedeException") || e->ns == nullptr || e->ns->href == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(e->ns->href), kServiceNamespace) != 0)
      continue;
    found = true;
    for (const xmlNode* c = e->children; c != nullptr; c = c->next) {
      if (!named(c, "problem"))
        continue;
      out.hasProblem = true;
      for (const xmlNode* p = c->children; p != nullptr; p = p->next) {
        if (named(p, "detail") && !out.hasDetail) {
          out.hasDetail = true;
          out.detail = textOf(p);
        } else if (named(p, "errors")) {
          out.errors.emplace_back();
          readEntry(p, out.errors.back());
        }
      }
      break;
    }
  }
  xmlFreeDoc(doc);
  return found;
}

const char* faultDetailText(const struct soap* s)
{
  if (s == nullptr || s->fault == nullptr)
    return nullptr;
  const SOAP_ENV__Detail* d = s->fault->detail != nullptr ? s->fault->detail : s->fault->SOAP_ENV__Detail;
  return d != nullptr ? d->__any : nullptr;
}

const char* faultString(const struct soap* s)
{
  if (s == nullptr || s->fault == nullptr)
    return nullptr;
  if (s->fault->faultstring != nullptr)
    return s->fault->faultstring;
  if (s->fault->SOAP_ENV__Reason != nullptr)
    return s->fault->SOAP_ENV__Reason->SOAP_ENV__Text;
  return nullptr;
}

}  // namespace serviceclient

// ------------------------------------------------------------ free functions

void normalizeAddressForGsoap(std::string& address)
{
  // The whole address must match
  //   (http|https)://([^/ :]+):?([^/ ]*)(/?[^ #?]*)\x3f?([^ #]*?)#?([^ ]*)
  // with the groups scheme, host, port and path. Every group after the host
  // takes any character but a blank, so the address matches exactly when
  // the host is not empty and no blank follows the scheme; the groups are
  // then the greedy runs below.
  std::string scheme;
  if (address.compare(0, 8, "https://") == 0)
    scheme = "https";
  else if (address.compare(0, 7, "http://") == 0)
    scheme = "http";
  else
    return;
  const std::size_t start = scheme.size() + 3;
  if (address.find(' ', start) != std::string::npos)
    return;
  const std::size_t hostEnd = address.find_first_of("/:", start);
  const std::size_t hostLen = (hostEnd == std::string::npos ? address.size() : hostEnd) - start;
  if (hostLen == 0)
    return;
  const std::string host = address.substr(start, hostLen);
  std::size_t at = start + hostLen;
  if (at < address.size() && address[at] == ':')
    ++at;
  const std::size_t portEnd = std::min(address.find('/', at), address.size());
  std::string port = address.substr(at, portEnd - at);
  at = portEnd;
  const std::size_t pathEnd = std::min(address.find_first_of("#?", at), address.size());
  const std::string path = address.substr(at, pathEnd - at);
  if (port.empty())
    port = scheme == "https" ? "443" : "80";
  address = "http://" + host + ":" + port + path;
}

QString getStringfromCode(const CardService::ns1__error* error)
{
  static const struct {
    const char* code;
    const char* text;
  } table[] = {
      {"INVALID_NUMBER_OF_SIGNATURES", QT_TRANSLATE_NOOP("QObject", "Niepoprawna liczba podpisów")},
      {"INVALID_TIME_IN_GET_PIN2_REQUEST", QT_TRANSLATE_NOOP("QObject", "Błędny czas żądania!")},
      {"NO_TIME_IN_GET_PIN2_REQUEST", QT_TRANSLATE_NOOP("QObject", "Brak czasu w żądaniu!")},
      {"CERT_NOT_BELONGING_TO_CARD", QT_TRANSLATE_NOOP("QObject", "Certyfikat nie pasuje do karty!")},
      {"INTERNAL_ERROR", QT_TRANSLATE_NOOP("QObject", "Błąd wewnętrzny serwera!")},
      {"SIGN_VERIF_ERROR", QT_TRANSLATE_NOOP("QObject", "Błąd weryfikacji podpisu!")},
      {"CERTIFICATE_BAD_FORMAT", QT_TRANSLATE_NOOP("QObject", "Certyfikat ma zły format!")},
  };
  if (error != nullptr && error->code != nullptr) {
    for (const auto& row : table)
      if (*error->code == row.code)
        return trText(row.text);
  }
  return QCoreApplication::translate("QObject", "Wystąpił błąd podczas recertyfikacji!") + QStringLiteral(" ") +
         serviceclient::helpDeskSentence();
}

// ------------------------------------------------------------ the connector

namespace {

// A call's failure text: the communication sentence, then the error text,
// which may already open with that sentence (it then stands once).
QString withCommunicationSentence(const QString& text)
{
  const QString sentence = QCoreApplication::translate("QObject", "Błąd podczas komunikacji z serwerem. ");
  return text.startsWith(sentence) ? text : sentence + text;
}

}  // namespace

CardServiceConnector::CardServiceConnector() : m_soapProxy(&m_soap.s)
{
  log("CardServiceConnector::CardServiceConnector BEGIN");
#if defined(MORVELAN_REZEDE)
  // Not offered in the recertification program: it has no operation engine
  // (its engine pointer stays null) to carry the TLS context.
  throw std::runtime_error(
      utf8(QCoreApplication::translate("QObject", "Konfiguracja: Brak zdefiniowanego adresu serwera.")));
#else
  if (mrvGuiCtx != nullptr && mrvGuiCtx->settings != nullptr)
    m_serverAddress = mrvGuiCtx->settings->GuiCardHost;
  if (m_serverAddress.empty())
    throw std::runtime_error(
        utf8(QCoreApplication::translate("QObject", "Konfiguracja: Brak zdefiniowanego adresu serwera.")));
  // The service carries the administrator PIN: only TLS is accepted.
  if (m_serverAddress.compare(0, 8, "https://") != 0)
    throw std::runtime_error(utf8(QCoreApplication::translate(
        "QObject", "Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie.")));
  normalizeAddressForGsoap(m_serverAddress);
  log("CardServiceConnector. m_serverAddress: " + m_serverAddress);
  if (!mrvGuiCtx->initMrvCtxTLS())
    throw std::runtime_error(utf8(QCoreApplication::translate("QObject", "Błąd inicjowania kontekstu TLS.")));

  serviceclient::attachTransport(&m_soap.s, m_soapCryptCtx, mrvGuiCtx->tlsCtx);
  serviceclient::applyTimeouts(&m_soap.s);

  if (!m_proxy.read(m_serverAddress))
    throw std::runtime_error(
        utf8(QCoreApplication::translate("QObject", "Konfiguracja: Błąd podczas odczytu ustawień proxy.")));
  m_proxy.apply(&m_soap.s);
  m_soapProxy.soap_endpoint = m_serverAddress.c_str();
  log("CardServiceConnector::init. END");
#endif
}

CardServiceConnector::~CardServiceConnector()
{
  releaseAnswer();
  serviceclient::detachTransport(&m_soap.s, m_soapCryptCtx);
}

void CardServiceConnector::releaseAnswer()
{
  soap_destroy(&m_soap.s);
  soap_end(&m_soap.s);
}

std::string CardServiceConnector::certificateDud(const QByteArray& der)
{
  return "-----BEGIN CERTIFICATE-----\n" + der.toBase64().toStdString() + "\n-----END CERTIFICATE-----";
}

bool CardServiceConnector::checkAdminPinAvailable(const QByteArray& certificateDer, const QString& cardSerialNumber)
{
  log("CardServiceConnector::checkAdminPinAvailable BEGIN");
  releaseAnswer();
  CardService::_ns1__checkAdminPinAvailable request;
  request.cardSerialNumber = utf8(cardSerialNumber);
  request.certificateDud = certificateDud(certificateDer);
  log("CardServiceConnector::checkAdminPinAvailable cert: " + certificateDer.toBase64().toStdString() +
          " cardSerialNumber: " + request.cardSerialNumber,
      "PARAMETERS");
  CardService::_ns1__checkAdminPinAvailableResponse response;
  if (m_soapProxy.send_checkAdminPinAvailable(m_serverAddress.c_str(), nullptr, &request) != SOAP_OK ||
      m_soapProxy.recv_checkAdminPinAvailable(&response) != SOAP_OK) {
    const QString text = getErrorString();
    log("CardServiceConnector:checkAdminPinAvailable END error " + utf8(text));
    throw std::runtime_error(utf8(withCommunicationSentence(text)));
  }
  if (response.adminPinAvailableResponse != nullptr && response.adminPinAvailableResponse->available) {
    log("CardServiceConnector::checkAdminPinAvailable END return: true");
    return true;
  }
  log("CardServiceConnector:checkAdminPinAvailable Na serwerze nie ma PUK'u");
  throw std::runtime_error(utf8(QCoreApplication::translate("QObject", "Na serwerze nie ma PUK'u.")));
}

QString CardServiceConnector::getAdminPin(const QString& cardSerialNumber, const QByteArray& signedRequest)
{
  log("CardServiceConnector::getAdminPin BEGIN");
  releaseAnswer();
  CardService::_ns1__getAdminPin request;
  request.cardSerialNumber = utf8(cardSerialNumber);
  request.message.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(signedRequest.constData()));
  request.message.__size = signedRequest.size();
  log("CardServiceConnector::getAdminPin cardSerialNumber: " + request.cardSerialNumber, "PARAMETERS");
  CardService::_ns1__getAdminPinResponse response;
  if (m_soapProxy.send_getAdminPin(m_serverAddress.c_str(), nullptr, &request) != SOAP_OK ||
      m_soapProxy.recv_getAdminPin(&response) != SOAP_OK) {
    const QString text = getErrorString();
    log("CardServiceConnector:getAdminPin END error" + utf8(text));
    throw std::runtime_error(utf8(withCommunicationSentence(text)));
  }
  if (response.adminPinResponse != nullptr) {
    log("CardServiceConnector::getAdminPin END");
    QString pin = QString::fromUtf8(response.adminPinResponse->adminPin.c_str());
    std::fill(response.adminPinResponse->adminPin.begin(), response.adminPinResponse->adminPin.end(), '\0');
    releaseAnswer();
    return pin;
  }
  log("CardServiceConnector:getAdminPin Na serwerze nie ma PUK'u");
  throw std::runtime_error(utf8(QCoreApplication::translate("QObject", "Na serwerze nie ma PUK'u.")));
}

QString CardServiceConnector::getErrorString()
{
  if (!m_soapCryptCtx.errorText().empty())
    log("CardServiceConnector: m_soapCryptCtx.errorText(): " + m_soapCryptCtx.errorText());
  serviceclient::RezedeFault fault;
  if (serviceclient::parseRezedeFault(serviceclient::faultDetailText(&m_soap.s), fault) && !fault.errors.empty()) {
    const serviceclient::ErrorEntry& first = fault.errors.front();
    log("CardServiceConnector:error code: " + first.code);
    std::string code = first.code;
    std::string message = first.message;
    CardService::ns1__error entry;
    entry.code = first.hasCode ? &code : nullptr;
    entry.message = first.hasMessage ? &message : nullptr;
    return getStringfromCode(&entry);
  }
  if (m_soap.s.fault != nullptr) {
    const char* faultText = serviceclient::faultString(&m_soap.s);
    log(std::string("CardServiceConnector:error code: ") + (faultText != nullptr ? faultText : ""));
  } else {
    log("CardServiceConnector:error soap_fault is NULL");
  }
  return serviceclient::communicationErrorText();
}

bool CardServiceConnector::canDecodeString(const char* codecName, const char* text, QString& out)
{
  if (codecName == nullptr || text == nullptr)
    return false;
  QTextCodec* codec = QTextCodec::codecForName(codecName);
  if (codec == nullptr)
    return false;
  QTextCodec::ConverterState state;
  out = codec->toUnicode(text, static_cast<int>(std::strlen(text)), &state);
  return state.invalidChars == 0;
}

QString CardServiceConnector::normalizeErrorText(const char* text)
{
  QString out;
  if (canDecodeString("UTF-8", text, out))
    return out;
  if (canDecodeString("Windows-1250", text, out))
    return out;
  return QString::fromUtf8(text != nullptr ? text : "");
}

void CardServiceManager::refuse()
{
  throw std::runtime_error(QCoreApplication::translate("CardServiceManager", "Nie udało się pobrać z serwera PUK'u do karty.")
                               .toStdString());
}

bool CardServiceManager::checkAdminPinAvailable(QString, QString) { refuse(); }

bool CardServiceManager::authentication(QString, QString) { refuse(); }

QString CardServiceManager::getAdminPinFromServer(QString) { refuse(); }

QString CardServiceManager::getAdminPin(QString, QString, QString) { refuse(); }
