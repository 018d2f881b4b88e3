#pragma once
// The client of the certification authority's recertification and
// certificate services: one SOAP context shared by both generated proxies,
// the suite's TLS below it, every failure turned into a
// RezedeificationException with the user's text, and the text dictionary the
// service supplies for its error codes.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>
#include <string>
#include <vector>

// The card service client first: it brings the process's SOAP environment
// before any generated proxy.
#include "cardservice/CardServiceManager.h"
#include "CertificateServiceCertificateEndpointSoapBindingProxy.h"
#include "RezedeServiceRezedeEndpointSoapBindingProxy.h"
#include "rezedeification/RezedeificationException.h"
#include "rezedeification/RezedeificationParameters.h"
#include "src/src/net/soapcryptctx.h"

class ConfManager;
class QTextCodec;
struct MRVctx;

class RezedeificationServiceConnector : public QObject {
public:
  // Values of the wire enumeration of the carrier.
  enum CarrierType : int { WITHOUT_CHANGES = 0, NEW_CARD = 1, NEW_TOLVO = 2 };

  // One error read from a fault's raw detail text.
  struct ErrorInfo {
    QByteArray code;
    QByteArray message;
  };

  static constexpr const char* HTTP_PREFIX = "http://";
  static constexpr const char* HTTPS_PREFIX = "https://";

  // `tlsCtx`: the context that carries TLS to the services (the application
  // context's); `settings`: the settings store (null: the engine's).
  explicit RezedeificationServiceConnector(MRVctx* tlsCtx = nullptr, const ConfManager* settings = nullptr,
                                           QObject* parent = nullptr);
  ~RezedeificationServiceConnector() override;

  void setTlsContext(MRVctx* tlsCtx) { m_tlsCtx = tlsCtx; }

  void init(bool isQualService);
  void setQualCertService() { init(true); }
  void setNonQualCertService() { init(false); }

  QByteArray openSession(int& carrierType, int& validPeriod, bool& plusRemainingDays, bool& exchangeCardProgram,
                         bool& isForeignCa, bool& hideDocumentNumber, bool& restoreDocumentNumber,
                         const QString& rezedeCode, const QString& pokCode);
  void getRezedeificationParameters(QByteArray& minVersion, int& maxAdditionalDays, int& maxAdditionalDaysForeignCa);
  std::vector<RezedeService::ns1__supportedCardModel*> getSupportedCards();
  QByteArray prepareAgreement(const QByteArray& sessionId, const QByteArray& cardSerialNumber,
                              const QByteArray& publicKey, RezedeificationParameters::DateChoice dateChoice,
                              RezedeificationParameters::Language language);
  QByteArray getTransportCode(const QByteArray& sessionId);
  QList<QPair<int, QString>> getNewDn(bool fromNow, const QByteArray& oldCertificate, const QString& rezedeCode,
                                      QString& validFrom, QString& validTo);
  bool recertify(QByteArray& newCertificate, const QByteArray& sessionId, const QByteArray& signedAgreement,
                 const QList<RezedeificationParameters::Agreement>& agreements, const QByteArray& email,
                 const QByteArray& installCode, const QByteArray& phoneNumber);
  bool getRezedeificationContractData(const QByteArray& contractDigest);
  QByteArray getNewCertificate(const QByteArray& oldCertificate);
  QByteArray getNewCertificateByPublicKey(const QByteArray& cardSerialNumber, const QByteArray& publicKey);
  QMap<QByteArray, QByteArray> downloadDictionary(RezedeificationParameters::Language language);
  QString getPlusRemainingDaysInfo(bool foreignCa) const;

  QString getErrorStringRezedeService();
  QString getErrorStringCertificateService();
  QString getStringfromCode(const RezedeService::ns1__error* error) const;
  QString getStringfromCode(const CertificateService::ns1__error* error) const;
  QString getStringfromCode(const ErrorInfo& error) const;
  static QList<ErrorInfo> parseErrors(const QByteArray& text);
  static QString normalizeErrorText(const char* text);
  static bool canDecodeString(const char* codecName, const char* text, QString& out);

  // The attribute type of a dotted OID text of a name, -1 for any other.
  static int oidToId(const std::string& oid);
  // "-----BEGIN CERTIFICATE-----\n", the Base64 of `der` on one line,
  // "\n-----END CERTIFICATE-----".
  static std::string certificateDud(const QByteArray& der);

  // Shows the dictionary's time-out notice (title, text) and returns when it
  // has closed; by default a modal warning box.
  std::function<void(const QString&, const QString&)> timeoutNotice;

  int m_rezedeDaysBeforeEndCrtValid = 0;
  int m_maxContractFileSize = 0;
  QMap<QByteArray, QByteArray> m_dictionary;

private:
  // The error text of the fault in `s` by the rules shared by both services.
  QString errorString(struct soap* s, bool rezede);
  QString entryText(const std::string* code, const std::string* message, bool rezede) const;
  // Before each call: no fault or transport error left from the last one.
  void beginCall();
  [[noreturn]] void failCall(const char* operation, bool rezede, bool endLine = true);
  const ConfManager* settings() const;
  void requireInit() const;

  serviceclient::SoapRuntime m_soap;
  std::string m_serverAddressRezede;
  std::string m_serverAddressCertificate;
  serviceclient::ServiceProxy m_proxy;
  bool m_isQualService = false;
  bool m_ready = false;
  QTextCodec* m_codec = nullptr;
  RezedeService::RezedeEndpointSoapBindingProxy m_soapProxyRezede;
  CertificateService::CertificateEndpointSoapBindingProxy m_soapProxyCertificate;
  SoapCryptCtx m_soapCryptCtx;
  MRVctx* m_tlsCtx = nullptr;
  const ConfManager* m_settings = nullptr;
};
