#pragma once
// The engine of one certificate renewal in the recertification program: the
// service client, the session and its parameters, the carriers (the token
// with the certificate to renew and a new card or remote-signing token), the
// PINs typed during the renewal, contact data and the language. The main
// window holds one manager and drives it; every step runs on the GUI thread
// as a modal conversation, and failures travel as RezedeificationException
// with the user's text.
#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QString>

#include <ctime>
#include <string>
#include <utility>

#include "cards/TokenDescription.h"
#include "rezedeification/RezedeificationException.h"
#include "rezedeification/RezedeificationParameters.h"
#include "rezedeification/RezedeificationServiceConnector.h"
#include "signcert.h"

class GuiCtx;
class QWidget;
struct MRVctx;

// A card model the service supports, with the last date up to which a
// certificate on it may be valid (none: any date).
struct SupportedCardModel {
  QByteArray model;
  bool hasMaxCertificateValidityDate = false;
  std::time_t maxCertificateValidityDate = 0;
};

class RezedeificationManager {
  Q_DECLARE_TR_FUNCTIONS(RezedeificationManager)

public:
  // Label prefix of the maker's signature tokens.
  static const char SIGNATURE_TOKEN_NAME[];
  // Text the issuer name of a qualified certificate contains.
  static const char DALVON_ISSUER_DN[];
  // The most that the old certificate's remaining time adds (90 days).
  static constexpr long kMaxRemainingSeconds = 7776000;

  // `ctx`: the application context (null: the program's current one).
  explicit RezedeificationManager(GuiCtx* ctx = nullptr);
  ~RezedeificationManager();
  RezedeificationManager(const RezedeificationManager&) = delete;
  RezedeificationManager& operator=(const RezedeificationManager&) = delete;

  // Fetches the service parameters once and checks the program's version:
  // false while the service demands a newer program.
  bool init();
  // Ends a renewal: the login flags, PINs, contact data and session go; the
  // code, the carriers and the certificates stay.
  void deinit();
  void setQualSession();
  // Takes the new card's context, releasing the one held before (it carries
  // the new card's PIN).
  void setNewCardCtx(MRVctx* ctx);

  RezedeificationParameters::Language getLanguage() const;
  void setLanguage(const QString& language);
  int getRezedeificationType() const;

  // Whether the carrier of `cardType` is in its reader; a missing one is
  // told in a message box (false). Only a module that cannot be loaded throws.
  bool cardIsInReader(int cardType);
  // Asks for the carrier of `cardType`; false when the user cancels.
  bool showInsertCard(int cardType);
  RezedeificationParameters::DateChoice getRezedeificationDateChoice();
  // Overwrites the known PIN of the old (true) or new card with zeros.
  void erasePin(bool old);
  void deleteCertFromCard(const SignedCertificate& certificate);
  [[noreturn]] void registryCert(const SignedCertificate& certificate);

  // Picks the service set from the code, opens a session and keeps its
  // parameters; true when a session is open.
  bool checkRezedeificationCode(QString recertificationCode, QString pokCode);

  // The certificate to renew (oldCert) or the one on the new card, bound
  // into the signing context or the new card's: success, or the user's text.
  std::pair<bool, QString> findCertificate(bool oldCert, SignedCertificate& certificate, QByteArray& keyId,
                                           QString& readerName);
  // findCertificate until it succeeds or the user cancels ("Anulowano
  // operację."), then the card-support and validity rules.
  bool findAndCheckCertificate(bool oldCert, QByteArray& keyId, bool checkCard, int dateChoice);
  // Whether the card model may carry a certificate ending at
  // `newCertificateEnd` (seconds since the epoch; 0: not checked).
  bool cardIsSupported(QString& errorText, const QString& model, const QString& readerName,
                       std::time_t newCertificateEnd);
  // The end of the new certificate the card check compares (0 when none is
  // checked): from now or from the old certificate's end, plus the allowed
  // remaining time, plus the validity in whole years.
  std::time_t newCertificateEnd(int dateChoice, std::time_t now) const;
  // The token of any configured module with a public key of `keyId`; its
  // module stays loaded.
  bool findTokenByKeyId(TokenDescription& token, const QByteArray& keyId);

  // Whether the new card's PIN is usable (false: it still needs activation);
  // an unknown or blocked PIN throws.
  bool newCardIsActivated();
  // Activates the new card with the session's transport code; true when its
  // new PINs are set (they stay in the manager for the following logins).
  bool activateNewCard();
  // Logs in to the carrier of `cardType` once per renewal, with a PIN known
  // already or asked for; throws when the user cancels or the PIN is blocked.
  void loginToCard(int cardType);
  // Logs in to the selected token again with a PIN held already (the
  // renewal's later logins), on a worker behind a wait box with cancel; the
  // login's code, or throws the cancel's text.
  int loginWithHeldPin(const QString& pin);
  // A session on the main token of an IDPrime card (the label before
  // " (Digital"), logged in with PIN#1; the caller closes it. Throws when the
  // user cancels.
  unsigned long loginToBaseToken(const QString& tokenLabel);
  // ---- writing renewed certificates (RezedeificationCardWriter.cpp)
  // Writes one certificate object on the old (0) or new (1) card; throws
  // with the user's text when the login or the write fails.
  void saveCertToCard(const SignedCertificate& certificate, int cardType);
  // Replaces the renewed certificate on the old carrier (nothing for a new
  // carrier): the configuration file of a remote-signing token, write then
  // delete on the maker's cards, delete then write on the others.
  void replaceCertificate(const SignedCertificate& oldCertificate, const SignedCertificate& newCertificate);
  // Logs in to the old card and replaces the certificate, when the carrier
  // does not change.
  void installCertToCard(const SignedCertificate& oldCertificate, const SignedCertificate& newCertificate);
  // Installs a certificate from the certificate service (text or DER) for
  // the token's key `keyId`: replaces the key's certificate on the token,
  // or adds it as the new card's when the key has none.
  bool installCertificateOnToken(const QByteArray& certificate, const QByteArray& keyId, TokenDescription token);

  // ---- signing the application (RezedeificationApplicationSigner.cpp)
  // The application signed with the old card (0) or the new card's key (1).
  QByteArray signContract(const QByteArray& pdf, int cardType);
  QByteArray signContractByNewCard(const QByteArray& pdf);
  // A temporary self-signed CA certificate of the new card's key, signed
  // through the new card's context; false (logged) on failure.
  bool generateCACert(SignedCertificate& certificate, const QByteArray& keyId, const QByteArray& publicKeyDer);
  // Replaces the file's contents with `data`; throws when it cannot be written.
  static void saveFile(const QString& path, const QByteArray& data);

  // ---- the renewal (RezedeificationRecertify.cpp)
  // One renewal of the session's certificate, from the service parameters
  // to the installed certificate; returns when the renewal has ended (also
  // with a message saying why), throws with the user's text when the user
  // cancels or a step fails.
  void recertify();
  // The closing steps once the signed application exists: contact data, the
  // summary, the renewal request and the installation.
  void finishRecertification(const QByteArray& signedApplication);
  // The renewal request with the signed application, the consents and the
  // contact data held, then the issued certificate written, saved or set up
  // (or the pending verification told). `newCardKey`: the DER
  // SubjectPublicKeyInfo of the new card's key the application names (a new
  // card only; the same carrier's is the old certificate's key). A
  // certificate for another key is refused.
  void sendRenewalRequest(const QByteArray& signedApplication,
                          const QList<RezedeificationParameters::Agreement>& consents, const QByteArray& newCardKey);
  // The renewal request itself (busy cursor): true with the certificate
  // received; false while the service still verifies the application,
  // which the user has then been told.
  bool requestRenewal(QByteArray& received, const QByteArray& signedApplication,
                      const QList<RezedeificationParameters::Agreement>& consents);
  // Tells that a new remote-signing certificate was issued and starts the
  // configuration program that sets it up.
  void announceNewTolvoCertificate();

  // ---- a foreign authority's application signed elsewhere
  // (RezedeificationAgreement.cpp)
  // Resumes a renewal from the signed application file alone.
  void recertifyWithAgreement();
  // Lets the user choose the signed application, verifies its signatures
  // and takes the renewed certificate, the new key's identifier and the
  // contract digest from them; false when the file is refused.
  bool getAndVerifyAgreement(QByteArray& signedApplication, QString& path, QByteArray& contractDigest);

  // ---- certificates waiting on the service (RezedeificationServerInstall.cpp)
  // Asks the certificate service key by key for a renewed certificate of
  // the token: true with the certificate text and the token key's
  // identifier for one valid now; a later one is announced and sets
  // *validLater. Only a communication failure throws.
  bool findCertificateForTokenOnServer(QByteArray& newCertificate, QByteArray& keyId, TokenDescription token,
                                       bool* validLater);
  // Searches every token of every module of the profile with the qualified
  // or the other service set and installs the first certificate found; true
  // also when a failure was shown to the user.
  bool installCertificateFromServer(bool qualified);
  // The identifier as "%.2X " per byte (at most 20 bytes are shown).
  static std::string keyIdText(const QByteArray& keyId);

  // Whether a minimum version allows `version` (numbers compared part by
  // part; an empty minimum allows any).
  static bool versionAllows(const QByteArray& minimum, const QByteArray& version);

  // The renewal's state, read and written by the renewal steps by these names.
  QWidget* m_parent = nullptr;
  MRVctx* m_newCardCtx = nullptr;
  int m_maxAdditionalPeriod = 90;
  int m_maxAdditionalPeriodForeignCa = 90;
  RezedeificationServiceConnector m_serviceConnector;
  bool m_oldCardLoggedIn = false;
  bool m_newCardLoggedIn = false;
  bool m_oldCardBaseLoggedIn = false;
  bool m_newCardBaseLoggedIn = false;
  bool m_initialized = false;
  QString m_recertificationCode;
  QString m_oldCardKnownPin;
  QString m_oldCardPin;
  QString m_newCardKnownPin;
  QString m_newCardPin;
  QString m_mail;
  QString m_phoneNumber;
  QString m_installTolvoCode;
  QByteArray m_sessionId;
  int m_recertificationType = 0;
  int m_carrierType = RezedeificationServiceConnector::WITHOUT_CHANGES;
  int m_validPeriod = 0;
  bool m_plusRemainingDays = false;
  bool m_exchangeCardProgram = false;
  bool m_isRezedeForeignCa = false;
  bool m_hideDocumentNumber = false;
  bool m_restoreDocumentNumber = false;
  RezedeificationParameters::DateChoice m_dateChoice = RezedeificationParameters::NOW;
  QList<SupportedCardModel> m_supportedCards;
  QString m_language = QStringLiteral("pl");
  QString m_title;
  TokenDescription m_oldToken;
  QByteArray m_oldKeyId;
  QByteArray m_oldCertDer;
  bool m_oldIsTolvo = false;
  TokenDescription m_newToken;
  QByteArray m_newCertBytes;
  QByteArray m_newKeyId;
  // The new card's public key (DER SubjectPublicKeyInfo) its application names.
  QByteArray m_newCardPublicKey;
  bool m_newIsTolvo = false;
  bool m_isQualified = true;
  SignedCertificate m_oldCert;

  // The service's minimum program version from the last init.
  QByteArray m_minVersion;

private:
  // Replaces the new card's context, releasing the one held (it carries a PIN).
  void releaseNewCardCtx();
  // The secrets overwritten, then emptied.
  void wipeSecrets();
  // The carriers' PINs overwritten and emptied, and their logins forgotten.
  void wipeCardPins();
  // The cancel question; true when the user answers Yes.
  bool askCancel() const;
  GuiCtx* guiCtx() const;

  GuiCtx* m_ctx = nullptr;
};

// Lists the signing certificates the context sees (the maker's signature
// tokens and IDPrime "Digital" tokens, valid already, no CA certificates, in
// a qualified session only those of a "Dalvon" issuer), lets the user choose
// when there are several and loads the chosen one's module.
bool selectCertificate(MRVctx* ctx, QByteArray& keyId, QString& label, QString& slotDescription,
                       QByteArray& certificateDer, QByteArray& modulePath, QString& serialNumber, QString& model,
                       const QString& title, bool qualifiedOnly);

// The file the user chooses for saving a certificate; throws when none is chosen.
QString getCertSaveFilepath();
// The remote-signing configuration program beside this program (else under
// the install prefix).
QString tolvoConfigurationProgram();
// Starts that program in the background; a failed start is told in a message
// box with `title`.
void runTolvoConfiguration(const QString& title);
void runTolvoConfiguration(const QString& title, const QString& program);
