// The card service's client and the helpers both service clients share
// (CardServiceManager.h).
#include "CardServiceManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QThread>
#include <QTextCodec>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>

#include "CardServiceH.h"
#include "PleaseWaitDialog.h"
#include "RezedeificationLogger.h"
#include "actions/MVWorkerAction.h"
#include "cards/Pkcs11Utils.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "envH.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "signcert.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/protect/protectapi_int.h"
#include "src/api/tokens/tokenapi.h"
#include "src/src/keys/msgctx.h"
#include "x509time.h"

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
  // Codes and passwords pass here too: the conversion's own buffer goes
  // wiped.
  QByteArray b = text.toUtf8();
  std::string out(b.constData(), static_cast<std::size_t>(b.size()));
  mvWipe(b);
  return out;
}

void attachTransport(struct soap* s, SoapCryptCtx& transport, MRVctx* tls)
{
  transport.init(s, tls, true);
  s->user = &transport;
  s->fsend = &SoapCryptCtx::cryptSend;
  s->frecv = &SoapCryptCtx::cryptRecv;
  s->fclose = &SoapCryptCtx::cryptClose;
  soap_set_imode(s, SoapCryptCtx::answerInputMode());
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
  mvWipe(p);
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

const struct SOAP_ENV__Detail* faultDetail(const struct soap* s)
{
  if (s == nullptr || s->fault == nullptr)
    return nullptr;
  return s->fault->detail != nullptr ? s->fault->detail : s->fault->SOAP_ENV__Detail;
}

const char* faultDetailText(const struct soap* s)
{
  const SOAP_ENV__Detail* d = faultDetail(s);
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
  if (m_serverAddress.compare(0, 7, "http://") == 0)
    throw std::runtime_error(utf8(QCoreApplication::translate(
        "QObject", "Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://).")));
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
  // A sequence cut off at the end is kept back by the codec, not counted as
  // invalid: the text does not decode either way.
  return state.invalidChars == 0 && state.remainingChars == 0;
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

// ------------------------------------------------------------ the manager

// The administrator-PIN request is a tool of the signing program: it signs
// through the program's operation engine, which the recertification program
// does not have (there the client above refuses to start).
#if !defined(MORVELAN_REZEDE)

extern "C" int mrvPkcs11GetTokenIterator(MRVctx* mrvCtx, Pkcs11TokenIterator** it) noexcept;
extern "C" int mrvPkcs11GetTokenInfo(Pkcs11TokenIterator* it, char* slotDescription, char* manufacturerID,
                                     char* tokenLabel, char** keyId, long* keyIdLen, SignedCertificate** crt,
                                     char** libName, long* libNameLen, char* tokenModel,
                                     char* tokenSerialNumber) noexcept;

namespace {

constexpr long kMathOnlyOption = 37;  // certificates checked mathematically only
constexpr int kPkcsNotInit = 130;
constexpr std::size_t kLabelLength = 32;

void logError(const std::string& text)
{
  RezedeificationLogger::get()->error(text.c_str());
}

[[noreturn]] void fail(const char* text)
{
  throw std::runtime_error(utf8(QCoreApplication::translate("CardServiceManager", text)));
}

MRVctx* workingCtx()
{
  return mrvGuiCtx != nullptr ? static_cast<MRVctx*>(mrvGuiCtx->ctx) : nullptr;
}

// The wait cursor as the application's override; its removal is the
// caller's. Off the GUI thread the change is queued to the GUI thread.
void setWaitCursor()
{
  QCoreApplication* app = QCoreApplication::instance();
  if (qobject_cast<QApplication*>(app) == nullptr)
    return;
  if (QThread::currentThread() == app->thread())
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QMetaObject::invokeMethod(app, [] { QApplication::setOverrideCursor(Qt::WaitCursor); }, Qt::QueuedConnection);
}

// One entry of the token iteration, released when it goes.
struct TokenEntry {
  char label[kLabelLength] = {};
  char* keyId = nullptr;
  long keyIdLength = 0;
  SignedCertificate* certificate = nullptr;
  char* modulePath = nullptr;
  long modulePathLength = 0;

  TokenEntry() = default;
  TokenEntry(const TokenEntry&) = delete;
  TokenEntry& operator=(const TokenEntry&) = delete;
  ~TokenEntry()
  {
    if (keyId != nullptr)
      mrvDeleteBuffer(keyId, keyIdLength);
    if (modulePath != nullptr)
      mrvDeleteBuffer(modulePath, modulePathLength);
    if (certificate != nullptr)
      mrvDeleteObject(certificate);
  }
};

struct IteratorRelease {
  void operator()(Pkcs11TokenIterator* it) const
  {
    if (it != nullptr)
      mrvDeleteObject(it);
  }
};

// A certificate the request may be made with.
struct KeptCertificate {
  std::vector<char> der;
  std::string keyId;
  std::string modulePath;
};

bool qualifies(const TokenEntry& e, std::time_t now)
{
  const QString label = QString::fromUtf8(e.label, static_cast<int>(strnlen(e.label, kLabelLength))).trimmed();
  if (!label.contains(QLatin1String("Digital")))
    return false;
  // Only the start of validity counts: an expired certificate still proves
  // the holder.
  const long long notBefore = e.certificate->tbsCertificate.validity.notBefore.exportTime(true);
  if (notBefore == X509time::TIME_ERROR || notBefore >= static_cast<long long>(now))
    return false;
  QStringList issuer;
  if (!MVGuiUtils::convertDnToQStringList(&e.certificate->tbsCertificate.issuer, issuer, false, false))
    return false;
  return issuer.join(QLatin1Char(',')).contains(QLatin1String(CardServiceManager::DALVON_ISSUER_DN),
                                                 Qt::CaseInsensitive);
}

}  // namespace

const char* const CardServiceManager::DALVON_ISSUER_DN = "Dalvon";

std::string adminPinRequestText(std::time_t when)
{
  std::tm local{};
  char stamp[64] = {};
  if (localtime_r(&when, &local) == nullptr || std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z", &local) == 0)
    return std::string();
  std::string text = std::string("GET PIN#2 FOR THE CARD") + stamp;
  // +hhmm becomes +hh:mm
  text.insert(text.size() - 2, 1, ':');
  return text;
}

bool CardServiceManager::checkAdminPinAvailable(QString idPrimeLib, QString serialNumber)
{
  log("CardServiceManager::checkAdminPinAvailable BEGIN");
  log("CardServiceManager::checkAdminPinAvailable libraryPath: " + utf8(idPrimeLib) +
          " cardSerialNumber: " + utf8(serialNumber),
      "PARAMETERS");
  Pkcs11TokenIterator* raw = nullptr;
  const int rc = mrvPkcs11GetTokenIterator(workingCtx(), &raw);
  std::unique_ptr<Pkcs11TokenIterator, IteratorRelease> iterator(raw);
  if (rc != 0) {
    logError("CardServiceManager::checkAdminPinAvailable mrvPkcs11GetTokenIterator return error: " +
             std::to_string(rc));
    fail(rc == kPkcsNotInit ? QT_TRANSLATE_NOOP("CardServiceManager", "Błąd podczas inicjowania bibliotek PKCS#11!")
                            : QT_TRANSLATE_NOOP("CardServiceManager",
                                                "Nie udało się przeszukać dostępnych certyfikatów!"));
  }
  const std::time_t now = std::time(nullptr);
  std::vector<KeptCertificate> kept;
  for (;;) {
    TokenEntry e;
    const int r = mrvPkcs11GetTokenInfo(iterator.get(), nullptr, nullptr, e.label, &e.keyId, &e.keyIdLength,
                                        &e.certificate, &e.modulePath, &e.modulePathLength, nullptr, nullptr);
    if (r != 0) {
      // An entry that cannot be read leaves the list unknown: the scan ends
      // rather than asking with a certificate that may not be the first.
      logError("CardServiceManager::checkAdminPinAvailable mrvPkcs11GetTokenInfo return error: " +
               std::to_string(r));
      fail(QT_TRANSLATE_NOOP("CardServiceManager", "Nie udało się przeszukać dostępnych certyfikatów!"));
    }
    if (e.certificate == nullptr)
      break;
    if (!qualifies(e, now))
      continue;
    KeptCertificate k;
    if (e.certificate->writeToVector(k.der) <= 0 || k.der.empty())
      fail(QT_TRANSLATE_NOOP("CardServiceManager", "Nie udało się przeszukać dostępnych certyfikatów!"));
    if (e.keyId != nullptr && e.keyIdLength > 0)
      k.keyId.assign(e.keyId, static_cast<std::size_t>(e.keyIdLength));
    if (e.modulePath != nullptr && e.modulePathLength > 0)
      k.modulePath.assign(e.modulePath, static_cast<std::size_t>(e.modulePathLength));
    kept.push_back(std::move(k));
  }
  if (kept.empty()) {
    logError("CardServiceManager::checkAdminPinAvailable (crtList.size= 0 END");
    fail(QT_TRANSLATE_NOOP("CardServiceManager",
                           "Nie można zmienić PIN'u jeżeli nie ma na karcie żadnego certyfikatu."));
  }
  const std::vector<char>& der = kept.front().der;
  const bool available =
      CardServiceConnector::checkAdminPinAvailable(QByteArray(der.data(), static_cast<int>(der.size())), serialNumber);
  log(std::string("CardServiceManager::checkAdminPinAvailable END return: ") + (available ? "true" : "false"));
  return available;
}

bool CardServiceManager::authentication(QString idPrimeLib, QString tokenName)
{
  log("CardServiceManager::authentication BEGIN");
  log("CardServiceManager::authentication libraryPath: " + utf8(idPrimeLib), "PARAMETERS");
  log("CardServiceManager::authentication tokenName: " + utf8(tokenName), "PARAMETERS");
  if (mrvGuiCtx == nullptr)
    return false;
  // The PIN is asked again even when the engine holds a session.
  mrvGuiCtx->authenticated = false;
  const Pkcs11Utils::Pkcs11Ret loaded = Pkcs11Utils::Instance().initLibrary(idPrimeLib);
  if (loaded != Pkcs11Utils::P11R_OK)
    throw std::runtime_error(utf8(Pkcs11Utils::getErrorText(loaded)));
  if (!mrvGuiCtx->init())
    return false;

  MRVctx* ctx = workingCtx();
  if (MrvProfile* profile = mrvGetProfileFromCtx(ctx)) {
    const std::string label = utf8(tokenName) + " (Digital";
    const std::string module = utf8(idPrimeLib);
    (void)mrvSetProfileAttr(profile, MRVPROFILE_ATTR_SKEY_TOKEN, label.data(), static_cast<long>(label.size()));
    (void)mrvSetProfileAttr(profile, MRVPROFILE_ATTR_PKCS11_LIB, module.data(), static_cast<long>(module.size()));
  }

  MorvelanMessageBox box(QMessageBox::Information, appDisplayName(),
                         QCoreApplication::translate(
                             "CardServiceManager",
                             "W celu autoryzacji zostaniesz teraz poproszony o podanie PIN'u do podpisu."),
                         QMessageBox::Ok | QMessageBox::Cancel);
  box.setDefaultButton(static_cast<QPushButton*>(nullptr));
  if (box.exec() != QMessageBox::Ok)
    fail(QT_TRANSLATE_NOOP("CardServiceManager", "Anulowano operację."));

  setWaitCursor();
  // The key manager takes the card's certificate whatever its validity; the
  // option is off again when the authentication fails or throws.
  (void)mrvSetOption(ctx, kMathOnlyOption, 0);
  bool ok = false;
  {
    MrvOptionGuard mathOnly(ctx, kMathOnlyOption, 1);
    ok = mrvGuiCtx->auth(true, false, true, true, false, false, nullptr);
  }
  // It stays on for the signing that follows.
  if (ok)
    (void)mrvSetOption(ctx, kMathOnlyOption, 1);
  return ok;
}

QString CardServiceManager::getAdminPinFromServer(QString serialNumber)
{
  log("CardServiceManager::getAdminPinFromServer BEGIN");
  log("CardServiceManager::getAdminPinFromServer cardSerialNumber: " + utf8(serialNumber), "PARAMETERS");
  const std::string text = adminPinRequestText(std::time(nullptr));
  setWaitCursor();
  MRVctx* ctx = workingCtx();
  void* signedMem = nullptr;
  long signedLen = 0;
  int rc = 0;
  {
    // On for the signing only, off on every way out of it.
    (void)mrvSetOption(ctx, kMathOnlyOption, 0);
    MrvOptionGuard mathOnly(ctx, kMathOnlyOption, 1);
    rc = ctx == nullptr ? 21
                        : mrvProtectMessageMem(ctx, nullptr, text.data(), static_cast<long>(text.size()), &signedMem,
                                               &signedLen, MSG_SIGN);
  }
  if (rc != 0) {
    if (signedMem != nullptr)
      mrvDeleteBuffer(signedMem, signedLen);
    logError("CardServiceManager::getAdminPinFromServer mrvProtectMessageMem return ret: " + std::to_string(rc));
    fail(QT_TRANSLATE_NOOP("CardServiceManager", "Nie udało się pobrać z serwera PUK'u do karty."));
  }
  const QByteArray message(static_cast<const char*>(signedMem), static_cast<int>(signedLen));
  mrvDeleteBuffer(signedMem, signedLen);
  const QString pin = CardServiceConnector::getAdminPin(serialNumber, message);
  log("CardServiceManager::getAdminPinFromServer END return pin size: " + std::to_string(pin.size()));
  return pin;
}

QString CardServiceManager::getAdminPin(QString idPrimeLib, QString tokenName, QString serialNumber)
{
  try {
    if (!authentication(idPrimeLib, tokenName))
      fail(QT_TRANSLATE_NOOP("CardServiceManager", "Autoryzacja zakończona niepowodzeniem."));
    // The signed request and the service's answer run on a worker behind the
    // wait box, which repaints and offers cancel. The work has a client of
    // its own and its own copies: an abandoned one reaches nothing of the
    // caller's.
    struct Answer {
      QString pin;
      std::string error;
      bool failed = false;
      // A PIN that reaches no caller (the wait was cancelled) is wiped.
      ~Answer() { mvWipe(pin); }
    };
    const auto answer = std::make_shared<Answer>();
    const auto client = std::make_shared<CardServiceManager>();
    const QString serial = serialNumber;
    // The service call cannot be stopped inside: a cancel abandons it after a
    // short grace.
    const MVWaitResult ran = mvRunWithWait(
        nullptr,
        [client, serial, answer](const std::atomic<bool>&) {
          try {
            answer->pin = client->getAdminPinFromServer(serial);
          } catch (const std::exception& e) {
            answer->error = e.what();
            answer->failed = true;
          }
        },
        {}, nullptr, 250);
    if (ran == MVWaitResult::Cancelled)
      fail(QT_TRANSLATE_NOOP("CardServiceManager", "Anulowano operację."));
    if (answer->failed)
      throw std::runtime_error(answer->error);
    QString pin;
    pin.swap(answer->pin);
    return pin;
  } catch (const std::runtime_error& e) {
    (void)mrvSetOption(workingCtx(), kMathOnlyOption, 0);
    throw std::runtime_error(e.what());
  }
}

#endif  // !MORVELAN_REZEDE
