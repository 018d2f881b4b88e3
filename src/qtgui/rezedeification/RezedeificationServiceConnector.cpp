// The recertification and certificate services' client
// (RezedeificationServiceConnector.h).
#include "rezedeification/RezedeificationServiceConnector.h"

#include <QCoreApplication>
#include <QTextCodec>

#include <chrono>
#include <cstring>
#include <ctime>
#include <future>
#include <thread>
#include <utility>

#include "CertificateServiceH.h"
#include "RezedeServiceH.h"
#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "engine/MrvGuiCtx.h"
#include "libfmtasn/libx509/attrvalue.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"

namespace {

// The text goes to the logger as a C string, so it is cut at its first zero byte. The tag is
// optional; calls in this file that log arguments pass "PARAMETERS".
void log(const std::string& text, const char* tag = nullptr)
{
  RezedeificationLogger::get()->info(text.c_str(), tag);
}

const std::string kLogPrefix = "RezedeificationServiceConnector::";

using serviceclient::utf8;

// Copies by length rather than up to a terminator, so zero bytes inside binary data survive. The
// result owns its memory and no longer depends on the argument.
std::string bytes(const QByteArray& b)
{
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Deep copy by length, which makes a value returned to a caller independent of the SOAP context
// that held the answer. The size is narrowed to int, so the string must fit one.
QByteArray qbytes(const std::string& s)
{
  return QByteArray(s.data(), static_cast<int>(s.size()));
}

const std::string kEmpty;
// Reads an optional text of an answer, which gSOAP leaves as a null pointer when the element is
// absent. It returns a reference, not a copy: the fallback has to be the static kEmpty, because a
// temporary would be gone on return, and a reference to an answer's text lives no longer than that
// answer.
const std::string& textOr(const std::string* s)
{
  return s != nullptr ? *s : kEmpty;
}

const char* yes(bool b)
{
  return b ? "TRUE" : "FALSE";
}

// The base64Binary of a request over the bytes of `b`, which must outlive the
// call.
template <typename B>
void setBinary(B& out, const QByteArray& b)
{
  // No copy is made; the request points straight into the buffer of `b`. The const_cast is there
  // because gSOAP's binary type holds a non-const pointer, although sending merely reads from it.
  out.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(b.constData()));
  out.__size = b.size();
}

// Formats a moment as a day in the computer's own time zone, so the day may differ from the UTC
// one: 22:30 UTC on 30 June 2024 is shown as 01-07-2024 in a zone two hours ahead. An empty string
// means that the time could not be converted.
QString localDate(time_t t)
{
  struct tm fields {};
  if (localtime_r(&t, &fields) == nullptr)
    return QString();
  char text[32];
  // strftime returns 0 when the result does not fit. A date such as 01-07-2024 takes 10 characters
  // and the terminator, well within the 32 bytes.
  if (std::strftime(text, sizeof text, "%d-%m-%Y", &fields) == 0)
    return QString();
  return QString::fromLatin1(text);
}

QString generalRezede()
{
  return QCoreApplication::translate("QObject", "Wystąpił błąd podczas recertyfikacji!");
}

QString generalCertificate()
{
  return QCoreApplication::translate("QObject", "Wystąpił błąd podczas certyfikacji!");
}

// The default for timeoutNotice. exec() blocks the calling thread until the box closes while still
// running an event loop, so downloadDictionary waits here when its time is up.
void showTimeoutBox(const QString& title, const QString& text)
{
  InformationDialog box(title, text, InformationDialog::ButtonNone, InformationDialog::IconWarning, nullptr, true);
  box.exec();
}

}  // namespace

// Both service proxies are built over the one context m_soap, so they share its connection
// settings, limits and error state, and calls must run one after another. The TLS context and the
// settings are kept as plain pointers and not released here; both must outlive this object. No
// address is set yet, so operations that reach a service throw until init has succeeded.
RezedeificationServiceConnector::RezedeificationServiceConnector(MRVctx* tlsCtx, const ConfManager* settings,
                                                                 QObject* parent)
    : QObject(parent),
      timeoutNotice(&showTimeoutBox),
      m_soapProxyRezede(&m_soap.s),
      m_soapProxyCertificate(&m_soap.s),
      m_tlsCtx(tlsCtx),
      m_settings(settings)
{
  // The limits hold from the start; init sets them again on its fresh context.
  serviceclient::applyTimeouts(&m_soap.s, this->settings());
}

RezedeificationServiceConnector::~RezedeificationServiceConnector()
{
  // The context is detached from m_soapCryptCtx while both members still exist; after this body
  // they are destroyed one by one.
  serviceclient::detachTransport(&m_soap.s, m_soapCryptCtx);
}

// The settings given to the constructor win; without them the signing program's engine is asked.
// Where mrvGuiCtx is null, as in the recertification program, the result may be null, and init
// then reports that no server address is defined.
const ConfManager* RezedeificationServiceConnector::settings() const
{
  if (m_settings != nullptr)
    return m_settings;
  return mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
}

// Prepares both proxies for the qualified or the non-qualified services and may be called again to
// switch between them. Each configuration problem is thrown as a finished message. Calling it
// discards the memory of earlier answers, so card models from getSupportedCards and the bytes from
// prepareAgreement must be copied or dropped first.
void RezedeificationServiceConnector::init(bool isQualService)
{
  log(kLogPrefix + "init. BEGIN");
  log(kLogPrefix + "init. isQualService: " + (isQualService ? "true" : "false"), "PARAMETERS");
  // Cleared first and set again as the last step, so an exception anywhere between leaves the
  // client refusing calls instead of using a half-prepared context or an address pointer from the
  // previous set.
  m_ready = false;
  const ConfManager* s = settings();
  m_serverAddressRezede = s == nullptr    ? std::string()
                          : isQualService ? s->GuiRezedeificationHost
                                          : s->GuiRezedeificationHostNonQual;
  m_isQualService = isQualService;
  m_codec = QTextCodec::codecForName("UTF-8");
  // A fresh context: the answers of the last set (and their memory), its
  // limits and proxy go; the proxies are bound to it again below.
  serviceclient::detachTransport(&m_soap.s, m_soapCryptCtx);
  // The transport is detached before the reset, while the context it was attached to is still
  // intact. The proxies keep pointing at the same m_soap.s, which is why the object is reset in
  // place and not replaced.
  m_soap.reset();
  m_proxy.clear();

  if (m_serverAddressRezede.empty())
    throw RezedeificationException(
        QCoreApplication::translate("QObject", "Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji."));
  // The services carry the recertification and install codes: TLS only.
  if (m_serverAddressRezede.compare(0, 7, "http://") == 0)
    throw RezedeificationException(QCoreApplication::translate(
        "QObject", "Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://)."));
  if (m_serverAddressRezede.compare(0, std::strlen(HTTPS_PREFIX), HTTPS_PREFIX) != 0)
    throw RezedeificationException(QCoreApplication::translate(
        "QObject", "Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie."));
  // Normalised before it is used for the proxy look-up and before its c_str() is handed to the
  // proxy. Changing the string afterwards could move its buffer.
  normalizeAddressForGsoap(m_serverAddressRezede);
  log(kLogPrefix + "init. m_serverAddressRezede: " + m_serverAddressRezede);

  serviceclient::attachTransport(&m_soap.s, m_soapCryptCtx, m_tlsCtx);
  serviceclient::applyTimeouts(&m_soap.s, settings());

  if (!m_proxy.read(m_serverAddressRezede))
    throw RezedeificationException(
        QCoreApplication::translate("QObject", "Konfiguracja: Błąd podczas odczytu ustawień proxy."));
  // The HTTP proxy is chosen by the recertification address but applied to the shared context, so
  // calls to the certificate service go through it as well.
  m_proxy.apply(&m_soap.s);

  // The context's current modes are passed back in, so preparing the proxy keeps whatever modes
  // the context has by now.
  m_soapProxyRezede.RezedeEndpointSoapBindingProxy_init(m_soap.s.imode, m_soap.s.omode);
  // soap_endpoint is a bare pointer into m_serverAddressRezede. The member string must therefore
  // stay unchanged until the next init.
  m_soapProxyRezede.soap_endpoint = m_serverAddressRezede.c_str();

  m_serverAddressCertificate = s == nullptr    ? std::string()
                               : isQualService ? s->GuiRezedeificationHostCertificateService
                                               : s->GuiRezedeificationHostNonQualCertificateService;
  normalizeAddressForGsoap(m_serverAddressCertificate);
  log(kLogPrefix + "init. m_serverAddressCertificate: " + m_serverAddressCertificate);
  m_soapProxyCertificate.CertificateEndpointSoapBindingProxy_init(m_soap.s.imode, m_soap.s.omode);
  // As above, the proxy borrows the buffer of m_serverAddressCertificate, which is why the address
  // is a member and not a local variable.
  m_soapProxyCertificate.soap_endpoint = m_serverAddressCertificate.c_str();
  m_ready = true;
  log(kLogPrefix + "init. END");
}

void RezedeificationServiceConnector::requireInit() const
{
  // A client whose init failed (or never ran) has no transport to use.
  if (!m_ready)
    throw RezedeificationException(
        QCoreApplication::translate("QObject", "Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji."));
}

// Opens each operation that reaches a service. Since both proxies share one context, the fault,
// the error code and the TLS error text of an earlier call would otherwise still be there and be
// reported for this one. It frees nothing: earlier answers keep their memory until the next init.
void RezedeificationServiceConnector::beginCall()
{
  requireInit();
  m_soap.s.fault = nullptr;
  m_soap.s.error = SOAP_OK;
  m_soapCryptCtx.lastError.clear();
}

// Turns the state left by a failed call into an exception and does not return, so callers need no
// return after it. `rezede` chooses which service's error texts are used. It has to run before
// another beginCall, which would wipe the fault it reads.
void RezedeificationServiceConnector::failCall(const char* operation, bool rezede, bool endLine)
{
  const std::string op = kLogPrefix + operation;
  if (std::strcmp(operation, "openSession") == 0)
    log(op + ". throw Exception");
  else if (std::strcmp(operation, "getTransportCode") != 0)
    log(op + ". throw exception");
  // The text is built before the closing log line, so the details that errorString logs appear
  // between the operation's "throw exception" and "END" entries.
  const QString text = rezede ? getErrorStringRezedeService() : getErrorStringCertificateService();
  if (endLine)
    log(op + ". END");
  throw RezedeificationException(text);
}

// ------------------------------------------------------------ operations

QByteArray RezedeificationServiceConnector::openSession(int& carrierType, int& validPeriod, bool& plusRemainingDays,
                                                        bool& exchangeCardProgram, bool& isForeignCa,
                                                        bool& hideDocumentNumber, bool& restoreDocumentNumber,
                                                        const QString& rezedeCode, const QString& pokCode)
{
  // The output arguments are written after the answer has been checked, so when this throws they
  // still hold the caller's values.
  log(kLogPrefix + "openSession. BEGIN");
  beginCall();
  const std::string pok = utf8(pokCode);
  log(kLogPrefix + "openSession. partnerName: " + (pok.empty() ? std::string("empty") : pok), "PARAMETERS");
  RezedeService::_ns1__openRezedeSessionNew request;
  request.rezedeCode = utf8(rezedeCode);
  // The request field takes a pointer to a non-const string, hence the second copy beside the
  // const `pok`. The pointer is set even for an empty code, so the element is sent empty and not
  // left out.
  std::string partner = pok;
  request.partnerName = &partner;
  RezedeService::_ns1__openRezedeSessionNewResponse response;
  // The answer is read only when sending succeeded, because || stops at the first failure.
  const bool failed = m_soapProxyRezede.send_openRezedeSessionNew(nullptr, nullptr, &request) != SOAP_OK ||
                      m_soapProxyRezede.recv_openRezedeSessionNew(&response) != SOAP_OK;
  // The request's copy of the recertification code is overwritten as soon as the exchange is over.
  // This stands before the failure check so that it also happens when failCall throws.
  std::fill(request.rezedeCode.begin(), request.rezedeCode.end(), '\0');
  // A failed exchange whose error code is still SOAP_OK does not go to failCall, which would have
  // nothing to describe. It falls through to the null check and is reported there as an empty
  // answer. The other operations follow the same pattern.
  if (failed && m_soap.s.error != SOAP_OK)
    failCall("openSession", true);
  const RezedeService::ns1__RecerSessionDto* dto = response.recerSessionDto;
  if (dto == nullptr || dto->rezedeData == nullptr)
    throw RezedeificationException(QCoreApplication::translate("QObject", "Otrzymano pustą odpowiedź od serwera."));
  // The service's number is passed on unchecked; the caller must be ready for values outside 0 to
  // 2. Just the log below limits it: 1 is logged as "NEW CARD", 5 as "?".
  carrierType = static_cast<int>(dto->rezedeData->carriereType);
  validPeriod = dto->rezedeData->validPeriod;
  plusRemainingDays = dto->rezedeData->plusRemainingDays;
  exchangeCardProgram = dto->rezedeData->cardExchangeProgram;
  isForeignCa = dto->isRezedeForeignCA;
  hideDocumentNumber = false;
  restoreDocumentNumber = false;
  // Features are optional at each level, so the entry, its feature and its code are tested for
  // null in turn. Unknown codes are skipped, and a flag whose code does not occur stays false as
  // set above.
  for (const RezedeService::ns1__sharedFeatureAssignationDto* f : dto->rezedeData->features) {
    if (f == nullptr || f->feature == nullptr || f->feature->code == nullptr)
      continue;
    if (*f->feature->code == "HIDE_DOCUMENT_NUMBER")
      hideDocumentNumber = true;
    else if (*f->feature->code == "RESTORE_DOCUMENT_NUMBER")
      restoreDocumentNumber = true;
  }
  static const char* const carriers[] = {"NO CHANGES", "NEW CARD", "NEW TOLVO"};
  const std::string p = kLogPrefix + "openSession. ";
  log(p + "carriereType: " + (carrierType >= 0 && carrierType <= 2 ? carriers[carrierType] : "?"), "PARAMETERS");
  log(p + "validPeriod: " + std::to_string(validPeriod), "PARAMETERS");
  log(p + "plusRemainingDays: " + yes(plusRemainingDays), "PARAMETERS");
  log(p + "exchangeCardProgram: " + yes(exchangeCardProgram), "PARAMETERS");
  log(p + "isRezedeForeignCA: " + yes(isForeignCa), "PARAMETERS");
  log(kLogPrefix + "openSession. END");
  return qbytes(dto->sessionId);
}

// Besides filling the output arguments it stores the renewal window in days and the contract size
// limit in members, so those two are up to date only after this call has succeeded.
void RezedeificationServiceConnector::getRezedeificationParameters(QByteArray& minVersion, int& maxAdditionalDays,
                                                                   int& maxAdditionalDaysForeignCa)
{
  log(kLogPrefix + "getRezedeificationParameters. BEGIN");
  beginCall();
  RezedeService::_ns1__getRezedeificationParameters request;
  RezedeService::_ns1__getRezedeificationParametersResponse response;
  if ((m_soapProxyRezede.send_getRezedeificationParameters(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyRezede.recv_getRezedeificationParameters(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("getRezedeificationParameters", true);
  const RezedeService::ns1__recertificationParametersResponse* r = response.recertificationParametersResponse;
  if (r == nullptr) {
    log(kLogPrefix + "getRezedeificationParameters. There is no parameters on the server.");
    throw RezedeificationException(QCoreApplication::translate("QObject", "Na serwerze nie ma żadnych parametrów."));
  }
  const std::string p = kLogPrefix + "getRezedeificationParameters. ";
  m_rezedeDaysBeforeEndCrtValid = r->rezedeDaysBeforeEndCrtValid;
  m_maxContractFileSize = r->maxContractFileSize;
  maxAdditionalDays = r->maxAdditionalPeriod;
  maxAdditionalDaysForeignCa = r->foreignCaMaxAdditionalPeriod;
  log(p + "rezedeDaysBeforeEndCrtValid: " + std::to_string(m_rezedeDaysBeforeEndCrtValid));
  log(p + "maxContractFileSize: " + std::to_string(m_maxContractFileSize));
  log(p + "maxAdditionalPeriod: " + std::to_string(maxAdditionalDays));
  log(p + "maxAdditionalPeriodForeignCa: " + std::to_string(maxAdditionalDaysForeignCa));
  // For the non-qualified services `minVersion` is left exactly as the caller passed it; it is not
  // cleared.
  if (m_isQualService) {
    minVersion = qbytes(r->morvelanMinVersionLinux);
    log(p + "morvelanMinVersion: " + r->morvelanMinVersionLinux);
  }
  log(kLogPrefix + "getRezedeificationParameters. END");
}

std::vector<RezedeService::ns1__supportedCardModel*> RezedeificationServiceConnector::getSupportedCards()
{
  log(kLogPrefix + "getSupportedCards. BEGIN");
  beginCall();
  RezedeService::_ns1__getSupportedCardsV2 request;
  RezedeService::_ns1__getSupportedCardsV2Response response;
  if ((m_soapProxyRezede.send_getSupportedCardsV2(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyRezede.recv_getSupportedCardsV2(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("getSupportedCards", true);
  if (response.supportedCardsV2Response == nullptr)
    throw RezedeificationException(QCoreApplication::translate("QObject", "Otrzymano pustą odpowiedź od serwera."));
  // The list is the caller's, but the models it points to belong to the SOAP context. They last
  // until the next init or the end of this object and must not be deleted. Null entries are
  // dropped, so each pointer in the list can be followed.
  std::vector<RezedeService::ns1__supportedCardModel*> out;
  for (RezedeService::ns1__supportedCardModel* m : response.supportedCardsV2Response->supportedModels)
    if (m != nullptr)
      out.push_back(m);
  log(kLogPrefix + "getSupportedCards. END");
  return out;
}

QByteArray RezedeificationServiceConnector::prepareAgreement(const QByteArray& sessionId,
                                                             const QByteArray& cardSerialNumber,
                                                             const QByteArray& publicKey,
                                                             RezedeificationParameters::DateChoice dateChoice,
                                                             RezedeificationParameters::Language language)
{
  log(kLogPrefix + "prepareAgreement. BEGIN");
  // Non-qualified renewals have no contract. The empty result comes back before beginCall, so
  // neither a connection nor a successful init is needed, and callers have to treat empty as
  // "nothing to sign" and not as an error.
  if (!m_isQualService) {
    log(kLogPrefix + "prepareAgreement nonQual. END");
    return QByteArray();
  }
  beginCall();
  std::string key;
  switch (language) {
    case RezedeificationParameters::POLISH:
      key = "language-version.polish";
      break;
    case RezedeificationParameters::UKRAINIAN:
      key = "language-version.ukrainian";
      break;
    case RezedeificationParameters::RUSSIAN:
      key = "language-version.russian";
      break;
    // English and any number outside the enum share this branch. The dictionary download differs
    // here: it falls back to Polish for an unknown language.
    default:
      key = "language-version.english";
      break;
  }
  log(kLogPrefix + "prepareAgreement. sessionId: " + bytes(sessionId) +
          " cardSerialNumber: " + (cardSerialNumber.isEmpty() ? std::string("empty") : bytes(cardSerialNumber)) +
          "publicKey: " + (publicKey.isEmpty() ? std::string("empty") : bytes(publicKey)) + "language: " + key,
      "PARAMETERS");
  RezedeService::ns1__prepareAgreementRequest inner;
  inner.cardSn = bytes(cardSerialNumber);
  setBinary(inner.publicKey, publicKey);
  // Any choice other than NOW, including a number outside the enum, means a start at the end of
  // the old certificate.
  inner.periodOfValidity = dateChoice == RezedeificationParameters::NOW
                               ? RezedeService::ns1__rezedePeriodOfValidity__FROM_USCORENOW
                               : RezedeService::ns1__rezedePeriodOfValidity__FROM_USCOREEND_USCOREOLD_USCORECRT;
  inner.languageVersionKey = &key;
  RezedeService::_ns1__prepareAgreement request;
  request.sessionId = bytes(sessionId);
  // `inner` and `key` are locals that the request merely points to, so they have to stay in scope
  // until the send is done.
  request.request = &inner;
  RezedeService::_ns1__prepareAgreementResponse response;
  if ((m_soapProxyRezede.send_prepareAgreement(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyRezede.recv_prepareAgreement(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("prepareAgreement", true);
  const RezedeService::ns1__preparedAgreement* a = response.preparedAgreeemnt;
  if (a == nullptr || a->agreement.__ptr == nullptr || a->agreement.__size <= 0) {
    log(kLogPrefix + "prepareAgreement. Recieved empty contract from server.");
    throw RezedeificationException(QCoreApplication::translate("QObject", "Otrzymano pustą odpowiedź od serwera."));
  }
  log(kLogPrefix + "prepareAgreement. END");
  // fromRawData does not copy: the returned array borrows the contract's bytes from the SOAP
  // context. A caller that keeps it past the next init or past this object needs a deep copy; an
  // ordinary QByteArray assignment still shares the borrowed bytes.
  return QByteArray::fromRawData(reinterpret_cast<const char*>(a->agreement.__ptr), a->agreement.__size);
}

QByteArray RezedeificationServiceConnector::getTransportCode(const QByteArray& sessionId)
{
  log(kLogPrefix + "getTransportCode. BEGIN");
  beginCall();
  log(kLogPrefix + "getTransportCode. sessionId: " + bytes(sessionId), "PARAMETERS");
  RezedeService::_ns1__getTransportCode request;
  request.sessionId = bytes(sessionId);
  RezedeService::_ns1__getTransportCodeResponse response;
  if ((m_soapProxyRezede.send_getTransportCode(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyRezede.recv_getTransportCode(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("getTransportCode", true);
  if (response.transportCodeResponse == nullptr)
    throw RezedeificationException(QCoreApplication::translate("QObject", "Otrzymano pustą odpowiedź od serwera."));
  log(kLogPrefix + "getTransportCode. END");
  // qbytes copies, so unlike the contract from prepareAgreement this result stays valid after the
  // context is reset.
  return qbytes(response.transportCodeResponse->transportCode);
}

// Asks what the renewed certificate will contain. The subject comes back as a list and not a map,
// so the service's order and repeated attributes, such as two organisational units, are preserved.
// The two dates are local days in text form and are empty if they cannot be converted.
QList<QPair<int, QString>> RezedeificationServiceConnector::getNewDn(bool fromNow, const QByteArray& oldCertificate,
                                                                     const QString& rezedeCode, QString& validFrom,
                                                                     QString& validTo)
{
  log(kLogPrefix + "getNewDn. BEGIN");
  beginCall();
  const std::string dud = certificateDud(oldCertificate);
  log(kLogPrefix + "getNewDn. fromNow: " + (fromNow ? "True" : "False") + " oldCert: " + dud, "PARAMETERS");
  RezedeService::ns1__newCertificateDataSoapRequest inner;
  inner.certificateDud = dud;
  inner.code = utf8(rezedeCode);
  inner.certificateBeginningType =
      fromNow ? RezedeService::ns1__certificateBeginningType__NOW
              : RezedeService::ns1__certificateBeginningType__OLD_USCORECERTIFICATE_USCOREEXPIRATION;
  RezedeService::_ns1__getNewCertificateData request;
  request.request = &inner;
  RezedeService::_ns1__getNewCertificateDataResponse response;
  const bool failed = m_soapProxyRezede.send_getNewCertificateData(nullptr, nullptr, &request) != SOAP_OK ||
                      m_soapProxyRezede.recv_getNewCertificateData(&response) != SOAP_OK;
  // Overwrites the request's copy of the code before either way out, success or exception.
  std::fill(inner.code.begin(), inner.code.end(), '\0');
  if (failed && m_soap.s.error != SOAP_OK)
    failCall("getNewDn", true);
  const RezedeService::ns1__newCertificateDataResponse* r = response.newCertificateDataResponse;
  if (r == nullptr) {
    log(kLogPrefix + "getNewDn. Recieved empty contract from server.");
    throw RezedeificationException(QCoreApplication::translate("QObject", "Otrzymano pustą odpowiedź od serwera."));
  }
  QList<QPair<int, QString>> out;
  if (r->dn != nullptr) {
    for (const RezedeService::ns1__dnEntry* e : r->dn->entry) {
      if (e == nullptr)
        continue;
      // An attribute whose OID is not in oidToId's table gives -1 and is left out of the list, so
      // the result may be shorter than the subject the service sent. A missing key is skipped in
      // the same way.
      const int id = oidToId(textOr(e->key));
      if (id >= 0)
        out.append(qMakePair(id, QString::fromUtf8(textOr(e->value).c_str())));
    }
  }
  validFrom = localDate(r->notBefore);
  validTo = localDate(r->notAfter);
  log(kLogPrefix + "getNewDn. END");
  return out;
}

// Sends the signed contract with the holder's consents and has three outcomes: true with
// `newCertificate` filled, false while the service is still verifying (`newCertificate`
// untouched), or an exception carrying the reason.
bool RezedeificationServiceConnector::recertify(QByteArray& newCertificate, const QByteArray& sessionId,
                                                const QByteArray& signedAgreement,
                                                const QList<RezedeificationParameters::Agreement>& agreements,
                                                const QByteArray& email, const QByteArray& installCode,
                                                const QByteArray& phoneNumber)
{
  log(kLogPrefix + "recertify. BEGIN");
  beginCall();
  log(kLogPrefix + "recertify. sessionId: " + bytes(sessionId), "PARAMETERS");
  log(kLogPrefix + "recertify. signedAgreement: " +
          std::string(signedAgreement.constData(),
                      qstrnlen(signedAgreement.constData(), static_cast<uint>(signedAgreement.size()))),
      "PARAMETERS");
  if (!phoneNumber.isEmpty())
    log(kLogPrefix + "recertify. phoneNumber: " + bytes(phoneNumber), "PARAMETERS");
  RezedeService::ns1__recertifyRequest inner;
  setBinary(inner.signedAgreement, signedAgreement);
  inner.email = bytes(email);
  std::string install = bytes(installCode);
  std::string phone = bytes(phoneNumber);
  // A null pointer leaves the optional element out of the message, while a pointer to an empty
  // string would send it empty. So an empty install code or phone number is not sent at all.
  inner.installTolvoCode = install.empty() ? nullptr : &install;
  inner.phoneNumber = phone.empty() ? nullptr : &phone;
  // Sized once before the loop, because the request stores the address of each element. Growing
  // the vector inside the loop could move the elements and leave the earlier pointers dangling.
  std::vector<RezedeService::ns1__marketingAgreement> consents(static_cast<std::size_t>(agreements.size()));
  for (int i = 0; i < agreements.size(); ++i) {
    RezedeService::ns1__marketingAgreement& c = consents[static_cast<std::size_t>(i)];
    c.agreementType = utf8(agreements[i].type);
    c.agreementVersion = agreements[i].version;
    c.agreed = agreements[i].agreed;
    inner.marketingAgreements.push_back(&c);
  }
  RezedeService::_ns1__recertify request;
  request.sessionId = bytes(sessionId);
  request.request = &inner;
  RezedeService::_ns1__recertifyResponse response;
  const bool failed = m_soapProxyRezede.send_recertify(nullptr, nullptr, &request) != SOAP_OK ||
                      m_soapProxyRezede.recv_recertify(&response) != SOAP_OK;
  // The request points at `install` and holds no copy of its own, so overwriting this string
  // clears the code in the request too. It must come after the send.
  std::fill(install.begin(), install.end(), '\0');
  if (failed && m_soap.s.error != SOAP_OK)
    failCall("recertify", true);
  const RezedeService::ns1__recertifyResult* r = response.recertifyResult;
  if (r == nullptr) {
    log(kLogPrefix + "recertify. recieved empty response from server");
    throw RezedeificationException(QCoreApplication::translate("QObject", "Otrzymano pustą odpowiedź od serwera."));
  }
  if (r->status == RezedeService::ns1__recertificationStatus__VERIFICATION_USCOREIN_USCOREPROGRESS) {
    log(kLogPrefix + "recertify. Verification in progress...");
    log(kLogPrefix + "recertify. END");
    return false;
  }
  if (r->status == RezedeService::ns1__recertificationStatus__COMPLETED) {
    // A missing certificate text becomes an empty array while the result is still true, so callers
    // should check the array before using it.
    newCertificate = qbytes(textOr(r->newCertificateDud));
    log(kLogPrefix + "recertify. END");
    return true;
  }
  log(kLogPrefix + "recertify. recieved response from server: " + std::to_string(static_cast<int>(r->status)));
  // Any status other than in progress or completed ends here, including ones the code does not
  // know. The service's reason is appended when it gave one.
  throw RezedeificationException(
      QCoreApplication::translate("QObject", "Recertyfikacja została zakończona niepowodzeniem.") +
      QString::fromUtf8(textOr(r->reasonFailure).c_str()));
}

// Looks up a contract by its digest, given as raw bytes and sent in base64. The result is true
// when the new certificate starts at the end of the old one and false when it starts at once; an
// unknown contract is an exception, not false.
bool RezedeificationServiceConnector::getRezedeificationContractData(const QByteArray& contractDigest)
{
  log(kLogPrefix + "getRezedeificationContractData. BEGIN");
  beginCall();
  RezedeService::_ns1__getRezedeificationContractData request;
  request.digestB64 = contractDigest.toBase64().toStdString();
  log(kLogPrefix + "getRezedeificationContractData. contractDigest: " + request.digestB64, "PARAMETERS");
  RezedeService::_ns1__getRezedeificationContractDataResponse response;
  if ((m_soapProxyRezede.send_getRezedeificationContractData(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyRezede.recv_getRezedeificationContractData(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("getRezedeificationContractData", true);
  if (response.recertificationContractDataResponse == nullptr) {
    log(kLogPrefix + "getRezedeificationContractData. There is no parameters on the server.");
    throw RezedeificationException(QCoreApplication::translate("QObject", "Na serwerze nie ma informacji o wniosku."));
  }
  log(kLogPrefix + "getRezedeificationContractData. END");
  return response.recertificationContractDataResponse->periodOfValidity !=
         RezedeService::ns1__rezedePeriodOfValidity__FROM_USCORENOW;
}

// The certificate service is reached through the second proxy but over the same context, so
// beginCall serves it as well. Passing false to failCall selects that service's error texts.
QByteArray RezedeificationServiceConnector::getNewCertificate(const QByteArray& oldCertificate)
{
  log(kLogPrefix + "getNewCertificate. BEGIN");
  beginCall();
  CertificateService::_ns1__getNewCertificate request;
  request.oldCertificateDud = certificateDud(oldCertificate);
  log(kLogPrefix + "getNewCertificate. oldCert: " + request.oldCertificateDud, "PARAMETERS");
  CertificateService::_ns1__getNewCertificateResponse response;
  if ((m_soapProxyCertificate.send_getNewCertificate(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyCertificate.recv_getNewCertificate(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("getNewCertificate", false);
  if (response.rezedeCertificateDto == nullptr) {
    log(kLogPrefix + "getNewCertificate. There is no new certificate on the server.");
    throw RezedeificationException(
        QCoreApplication::translate("QObject", "Na serwerze nie czeka na Ciebie żaden nowy certyfikat."));
  }
  log(kLogPrefix + "getNewCertificate. END");
  return qbytes(response.rezedeCertificateDto->certificateDud);
}

QByteArray RezedeificationServiceConnector::getNewCertificateByPublicKey(const QByteArray& cardSerialNumber,
                                                                         const QByteArray& publicKey)
{
  log(kLogPrefix + "getNewCertificateByPublicKey. BEGIN");
  beginCall();
  log(kLogPrefix + "getNewCertificateByPublicKey. cardSerialNumber: " + bytes(cardSerialNumber) +
          " publicKey: " + bytes(publicKey),
      "PARAMETERS");
  CertificateService::ns1__getNewCertificateByPublicKeyRequest inner;
  inner.cardSn = bytes(cardSerialNumber);
  // The key is not copied into the request, so `publicKey` must stay alive and unchanged until the
  // send below has finished.
  setBinary(inner.publicKey, publicKey);
  CertificateService::_ns1__getNewCertificateByPublicKey request;
  request.request = &inner;
  CertificateService::_ns1__getNewCertificateByPublicKeyResponse response;
  if ((m_soapProxyCertificate.send_getNewCertificateByPublicKey(nullptr, nullptr, &request) != SOAP_OK ||
       m_soapProxyCertificate.recv_getNewCertificateByPublicKey(&response) != SOAP_OK) &&
      m_soap.s.error != SOAP_OK)
    failCall("getNewCertificateByPublicKey", false);
  if (response.rezedeCertificateDto == nullptr) {
    log(kLogPrefix + "getNewCertificateByPublicKey. There is no new certificate on the server.");
    throw RezedeificationException(
        QCoreApplication::translate("QObject", "Na serwerze nie czeka na Ciebie żaden nowy certyfikat."));
  }
  log(kLogPrefix + "getNewCertificateByPublicKey. END");
  return qbytes(response.rezedeCertificateDto->certificateDud);
}

// ------------------------------------------------------------ dictionary

QMap<QByteArray, QByteArray> RezedeificationServiceConnector::downloadDictionary(
    RezedeificationParameters::Language language)
{
  log(kLogPrefix + "downloadDictionary BEGIN");
  // Checked on the calling thread first, so a client without a successful init is reported before
  // any thread is started.
  requireInit();
  // Runs on the worker thread but uses this object's context, proxy and dictionary without a lock.
  // That works because the caller waits for the worker and makes no other call meanwhile. An
  // exception thrown in here is stored in the future and does not end the program.
  auto work = [this, language]() -> QMap<QByteArray, QByteArray> {
    beginCall();
    RezedeService::_ns1__getDictionary request;
    request.dictionaryId = "REZEDE_TRANSLATOR";
    // The number is cast unchanged, so both enums have to number the four languages alike. A value
    // outside 0 to 3 becomes Polish.
    request.language = language >= 0 && language <= 3 ? static_cast<RezedeService::ns1__language>(language)
                                                      : RezedeService::ns1__language__PL;
    // These limits hold for every later call of both proxies until the
    // next init.
    m_soap.s.recv_timeout = 2;
    m_soap.s.send_timeout = 2;
    m_soap.s.connect_timeout = 2;
    m_soap.s.accept_timeout = 2;
    RezedeService::_ns1__getDictionaryResponse response;
    if ((m_soapProxyRezede.send_getDictionary(nullptr, nullptr, &request) != SOAP_OK ||
         m_soapProxyRezede.recv_getDictionary(&response) != SOAP_OK) &&
        m_soap.s.error != SOAP_OK) {
      log(kLogPrefix + "downloadDictionary. SOAP error");
      throw RezedeificationException(getErrorStringRezedeService());
    }
    if (response.getDictionaryResponse == nullptr || response.getDictionaryResponse->list.empty()) {
      log(kLogPrefix + "downloadDictionary. Empty response");
      throw RezedeificationException(
          QCoreApplication::translate("QObject", "Wystąpił błąd podczas pobierania słownika"));
    }
    // The old dictionary is cleared once a non-empty answer has arrived, so a failed download
    // leaves the previous texts in use.
    m_dictionary.clear();
    for (const RezedeService::ns1__DictionaryEntryDto* e : response.getDictionaryResponse->list) {
      if (e == nullptr)
        continue;
      const QByteArray key = qbytes(textOr(e->key));
      // The first entry for a key wins; later duplicates are ignored.
      if (m_dictionary.contains(key))
        continue;
      // Decoding and encoding again replaces malformed UTF-8 by the replacement character, so what
      // is stored is valid for the fromUtf8 calls that read it. m_codec is set by init, one more
      // reason for the requireInit above.
      m_dictionary.insert(key, m_codec->fromUnicode(m_codec->toUnicode(textOr(e->value).c_str())));
    }
    return m_dictionary;
  };

  std::packaged_task<QMap<QByteArray, QByteArray>()> task(work);
  // The future has to be taken before the task is moved into the thread; afterwards `task` is
  // empty.
  std::future<QMap<QByteArray, QByteArray>> result = task.get_future();
  std::thread worker;
  try {
    // Starting a thread can itself fail with std::system_error when resources are short. No worker
    // exists in that case, so there is nothing to join.
    worker = std::thread(std::move(task));
  } catch (const std::exception& e) {
    log(kLogPrefix + "downloadDictionary. Exception: " + e.what());
    throw RezedeificationException(QCoreApplication::translate("QObject", "Błąd podczas pobierania słownika: ") +
                                   QString::fromLocal8Bit(e.what()));
  }
  // The 2-second limits apply to each network step, not to the whole exchange, so a total is
  // needed too. Connecting in 1.5 seconds and answering 1.8 seconds later breaks neither limit,
  // yet takes 3.3 seconds and counts as a timeout here.
  const bool timedOut = result.wait_for(std::chrono::seconds(3)) != std::future_status::ready;
  if (timedOut) {
    log(kLogPrefix + "downloadDictionary. Timeout occurred.");
    const QString text = QCoreApplication::translate("QObject", "Przekroczono limit czasu pobierania słownika.");
    // The worker may still be using the SOAP context while the notice is on screen, so nothing
    // started from the notice may call this object. An empty timeoutNotice skips the message, and
    // the exception below still carries the text.
    if (timeoutNotice)
      timeoutNotice(QCoreApplication::translate("QObject", "MORVELAN Odnowienie certyfikatu"), text);
    // The worker uses `this`, and destroying a std::thread that was not joined ends the program,
    // so the join comes before the throw. The call can therefore last longer than 3 seconds. A
    // late result is discarded for the caller, although the worker may still have filled
    // m_dictionary.
    worker.join();
    throw RezedeificationException(text);
  }
  worker.join();
  try {
    // get() hands over the map or rethrows here, on the calling thread, whatever the worker threw.
    QMap<QByteArray, QByteArray> copy = result.get();
    log(kLogPrefix + "downloadDictionary. END");
    return copy;
  } catch (const RezedeificationException&) {
    // This handler must stand before the one for std::exception, its base class. Otherwise a
    // finished message would be wrapped in the general download text a second time.
    throw;
  } catch (const std::exception& e) {
    log(kLogPrefix + "downloadDictionary. Exception: " + e.what());
    throw RezedeificationException(QCoreApplication::translate("QObject", "Błąd podczas pobierania słownika: ") +
                                   QString::fromLocal8Bit(e.what()));
  }
}

// Needs an earlier downloadDictionary and throws when no dictionary has been loaded. A loaded
// dictionary without the key gives an empty string, not an exception.
QString RezedeificationServiceConnector::getPlusRemainingDaysInfo(bool foreignCa) const
{
  if (m_dictionary.isEmpty())
    throw RezedeificationException(QCoreApplication::translate("QObject", "Słownik jest pusty"));
  const QByteArray key(foreignCa ? "REZEDE_WITH_PLUS_FOREIGN_CA" : "REZEDE_WITH_PLUS");
  return QString::fromUtf8(m_dictionary.value(key));
}

// ------------------------------------------------------------ error texts

QString RezedeificationServiceConnector::entryText(const std::string* code, const std::string* message,
                                                   bool rezede) const
{
  // An ordinary code is a key into the downloaded dictionary. The result is empty when the
  // dictionary is not loaded or does not know the code, and errorString takes empty as the sign to
  // try its next source. "OPERATION_ERROR" is the one code that bypasses the dictionary.
  const std::string& c = textOr(code);
  if (c != "OPERATION_ERROR")
    return QString::fromUtf8(m_dictionary.value(qbytes(c)));
  const QString general = rezede ? generalRezede() : generalCertificate();
  // For an operation error the message itself is shown after the general sentence. When the
  // message merely repeats "OPERATION_ERROR" it tells the user nothing, so the help desk sentence
  // takes its place.
  const std::string& m = textOr(message);
  if (m == "OPERATION_ERROR")
    return general + QStringLiteral(" ") + serviceclient::helpDeskSentence(settings());
  return general + QString::fromUtf8(m.c_str());
}

QString RezedeificationServiceConnector::getStringfromCode(const RezedeService::ns1__error* error) const
{
  return error == nullptr ? QString() : entryText(error->code, error->message, true);
}

QString RezedeificationServiceConnector::getStringfromCode(const CertificateService::ns1__error* error) const
{
  return error == nullptr ? QString() : entryText(error->code, error->message, false);
}

QString RezedeificationServiceConnector::getStringfromCode(const ErrorInfo& error) const
{
  const std::string code = bytes(error.code);
  const std::string message = bytes(error.message);
  return entryText(&code, &message, false);
}

// A plain text search for code and message pairs, used when the fault detail does not parse as a
// typed fault. It returns whatever full pairs it found before the first missing tag, and nothing
// without a complete errors block. Entities are not decoded, and tags with attributes or prefixes
// are not recognised.
QList<RezedeificationServiceConnector::ErrorInfo> RezedeificationServiceConnector::parseErrors(const QByteArray& text)
{
  QList<ErrorInfo> out;
  const int open = text.indexOf("<errors>");
  if (open < 0)
    return out;
  const int close = text.indexOf("</errors>", open);
  if (close < 0)
    return out;
  // The 9 is the length of "</errors>", so the block includes its closing tag. The offsets 6, 7
  // and 9 below are the lengths of "<code>", "</code>" and "<message>".
  const QByteArray block = text.mid(open, close - open + 9);
  // Each round moves past a "</message>", so the loop ends within the block.
  int at = 0;
  for (;;) {
    const int c0 = block.indexOf("<code>", at);
    if (c0 < 0)
      break;
    const int c1 = block.indexOf("</code>", c0 + 6);
    if (c1 < 0)
      break;
    const int m0 = block.indexOf("<message>", c1 + 7);
    if (m0 < 0)
      break;
    const int m1 = block.indexOf("</message>", m0 + 9);
    if (m1 < 0)
      break;
    // In "<errors><code>A1</code><message>Bad</message></errors>" c0 is 8 and c1 is 16, so the
    // code starts at 14 and has 16 - 8 - 6 = 2 characters. m0 is 23 and m1 is 35, so the message
    // starts at 32 and has 35 - 23 - 9 = 3.
    out.append(ErrorInfo{block.mid(c0 + 6, c1 - c0 - 6), block.mid(m0 + 9, m1 - m0 - 9)});
    at = m1;
  }
  return out;
}

// Finds the most specific text for a failed call, in this order: a TLS error (recertification
// service), the typed fault, the pairs found by parseErrors, and finally the general communication
// text. It reads the state of the last call, so it has to run before the next beginCall.
QString RezedeificationServiceConnector::errorString(struct soap* s, bool rezede)
{
  const char* fs = serviceclient::faultString(s);
  if (rezede) {
    if (s->fault != nullptr)
      log(std::string("RezedeificationServiceConnector:error. m_soapProxyRezede.soap_fault()->faultstring:") +
          (fs != nullptr ? fs : ""));
    else
      log("RezedeificationServiceConnector:error. m_soapProxyRezede.soap_fault() is NULL");
  }
  // With a TLS error recorded, the recertification service gets the communication text at once.
  // For the certificate service the error is logged and the fault detail is still examined.
  if (!m_soapCryptCtx.errorText().empty()) {
    log("RezedeificationServiceConnector: m_soapCryptCtx.errorText(): " + m_soapCryptCtx.errorText());
    if (rezede)
      return serviceclient::communicationErrorText(settings());
  }
  const char* raw = serviceclient::faultDetailText(s);
  serviceclient::RezedeFault typed;
  bool isTyped = false;
  QList<ErrorInfo> parsed;
  if (raw != nullptr) {
    log(std::string("RezedeificationServiceConnector:error. detail: ") +
        std::string(raw, strnlen(raw, serviceclient::kMaxDetail)));
    // The text search is a fallback for details that the typed parser rejects, so at most one of
    // `typed` and `parsed` supplies the message. The length given to the log and to the search is
    // capped at kMaxDetail.
    isTyped = serviceclient::parseRezedeFault(raw, typed);
    if (!isTyped)
      parsed = parseErrors(QByteArray(raw, static_cast<int>(strnlen(raw, serviceclient::kMaxDetail))));
  }
  // Just the first error of the fault is shown. If it has no text in the dictionary, the fault's
  // own detail is used, and without that the general sentence with the help desk. A typed fault
  // without errors goes on to the communication text at the end.
  if (isTyped && !typed.errors.empty()) {
    const serviceclient::ErrorEntry& first = typed.errors.front();
    log("RezedeificationServiceConnector:error code: " + first.code);
    const QString text =
        entryText(first.hasCode ? &first.code : nullptr, first.hasMessage ? &first.message : nullptr, rezede);
    if (!text.isEmpty())
      return text;
    if (!typed.detail.empty())
      return QString::fromUtf8(typed.detail.c_str());
    return generalRezede() + QStringLiteral(" ") + serviceclient::helpDeskSentence(settings());
  }
  if (!isTyped && !parsed.isEmpty()) {
    const QString text = getStringfromCode(parsed.front());
    if (!text.isEmpty())
      return text;
  }
  if (s->fault != nullptr)
    log(std::string("RezedeificationServiceConnector:error code: ") + (fs != nullptr ? fs : ""));
  else if (rezede)
    log("RezedeificationServiceConnector:error soap_fault is NULL");
  else
    log("RezedeificationServiceConnector:errorm_soapProxyCertificate.soap_fault() is NULL");
  return serviceclient::communicationErrorText(settings());
}

QString RezedeificationServiceConnector::getErrorStringRezedeService()
{
  return errorString(&m_soap.s, true);
}

QString RezedeificationServiceConnector::getErrorStringCertificateService()
{
  return errorString(&m_soap.s, false);
}

QString RezedeificationServiceConnector::normalizeErrorText(const char* text)
{
  return CardServiceConnector::normalizeErrorText(text);
}

bool RezedeificationServiceConnector::canDecodeString(const char* codecName, const char* text, QString& out)
{
  return CardServiceConnector::canDecodeString(codecName, text, out);
}

int RezedeificationServiceConnector::oidToId(const std::string& oid)
{
  static const std::vector<std::pair<std::string, int>> oidMap = {
      {"2.5.4.3", AttributeValue::ATTR_CN},
      {"2.5.4.6", AttributeValue::ATTR_C},
      {"2.5.4.11", AttributeValue::ATTR_OU},
      {"2.5.4.10", AttributeValue::ATTR_O},
      {"2.5.4.4", AttributeValue::ATTR_SN},
      {"2.5.4.8", AttributeValue::ATTR_ST},
      {"1.2.840.113549.1.9.1", AttributeValue::ATTR_EMAIL},
      {"2.5.4.7", AttributeValue::ATTR_L},
      {"2.5.4.65", AttributeValue::ATTR_PSEUDONYM},
      {"2.5.4.5", AttributeValue::ATTR_SERIAL_NUMBER},
      {"2.5.4.42", AttributeValue::ATTR_GN},
  };
  for (const auto& row : oidMap)
    if (row.first == oid)
      return row.second;
  return -1;
}

std::string RezedeificationServiceConnector::certificateDud(const QByteArray& der)
{
  return CardServiceConnector::certificateDud(der);
}
