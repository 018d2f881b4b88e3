// The renewal of one certificate: the service parameters, the carriers, the
// application and its signatures (recertify), then the contact data, the
// summary, the renewal request and the installation of the new certificate
// (finishRecertification, sendRenewalRequest). One modal conversation on
// the GUI thread; a cancel or a failure leaves as RezedeificationException.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QUrl>

#include <algorithm>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AcceptRezedeificationParametersDialog.h"
#include "CardActivatedDialog.h"
#include "MailDialog.h"
#include "RezedeTolvoActivationDialog.h"
#include "RezedeificationContractDialog.h"
#include "RezedeificationParametersDialog.h"
#include "RezedeificationSaveCertificateDialog.h"
#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "cards/Pkcs11Utils.h"
#include "engine/CoreHandles.h"
#include "engine/MVSecret.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "signcert.h"

namespace {

RezedeificationLogger* logger()
{
  return RezedeificationLogger::get();
}

const char kBegin[] = "RezedeificationManager::recertify(). BEGIN";
const char kCancelled[] = "RezedeificationManager::recertify(). Rezedeification cancelled";
// The END line of the cancels at card insertion and of the quiet refusals.
const char kEndScoped[] = "RezedeificationManager::recertify(). END";
// The END line of every other end the flow decides itself.
const char kEnd[] = "RezedeificationManager recertify(). END";

const char kProgramTitle[] = QT_TRANSLATE_NOOP("QObject", "MORVELAN Odnowienie certyfikatu");
const char kBadAnswer[] =
    QT_TRANSLATE_NOOP("RezedeificationManager", "Otrzymano błędny format odpowiedzi od serwera.");

QString programTitle()
{
  return QCoreApplication::translate("QObject", kProgramTitle);
}

// Which lines a cancel writes, and in which order.
enum class CancelLog { WarningThenEnd, EndThenWarning, EndOnly };

[[noreturn]] void cancelRun(CancelLog order, const char* endLine)
{
  if (order == CancelLog::EndThenWarning || order == CancelLog::EndOnly)
    logger()->info(endLine);
  if (order != CancelLog::EndOnly)
    logger()->warning(kCancelled);
  if (order == CancelLog::WarningThenEnd)
    logger()->info(endLine);
  throw RezedeificationException(RezedeificationManager::tr("Anulowano operację."));
}

// The cancel question of every guarded step; true for Yes.
bool cancelQuestion()
{
  MorvelanMessageBox box(QMessageBox::Question, RezedeificationManager::tr("Błąd"),
                         RezedeificationManager::tr("Czy chcesz anulować recertyfikację?"),
                         QMessageBox::Yes | QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

// Shows the dialog until it is accepted; Yes to the cancel question ends the
// run, No shows it again.
void runGuarded(QDialog& dialog, CancelLog order, const char* endLine = kEnd)
{
  while (dialog.exec() != QDialog::Accepted)
    if (cancelQuestion())
      cancelRun(order, endLine);
}

int informationResult(const QString& text, InformationDialog::ButtonType button, InformationDialog::IconType icon,
                      QWidget* parent, bool showBreak)
{
  InformationDialog dialog(programTitle(), text, button, icon, parent, showBreak);
  return dialog.exec();
}

// The page the card software is downloaded from: the host of the update
// setting (as the card diagnostics use it), else the built-in page.
QString downloadPage(GuiCtx* g)
{
  QString host;
  if (g != nullptr && g->confManager() != nullptr)
    host = QString::fromStdString(g->confManager()->GuiUpdateHost).trimmed();
  const QUrl url = QUrl::fromUserInput(host);
  if (host.isEmpty() || !url.isValid() || url.host().isEmpty())
    return QString::fromLatin1(DALVON_DOWNLOAD_PAGE);
  return QStringLiteral("https://") + url.host() + QStringLiteral("/pobierz/oprogramowanie/");
}

// The warning for a module that cannot be loaded, with the software to
// install where the module tells which.
QString moduleLoadText(int code, const QString& path, GuiCtx* g)
{
  const QString link = QStringLiteral("<a href='") + downloadPage(g).toHtmlEscaped() + QStringLiteral("'>Dalvon</a>");
  QString hint;
  if (path.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive))
    hint = RezedeificationManager::tr("Proszę zainstalować oprogramowanie SAC ze strony Dalvon ") + link;
  else if (path.contains(QLatin1String("novarip11.dll"), Qt::CaseInsensitive) ||
           path.contains(QLatin1String("libkarvenp11"), Qt::CaseInsensitive))
    hint = RezedeificationManager::tr("Proszę zainstalować oprogramowanie KARVEN ze strony ") + link;
  return Pkcs11Utils::getErrorText(code) + QStringLiteral("<br>") + hint +
         RezedeificationManager::tr(" i uruchomić ponownie MORVELAN Odnowienie certyfikatu.") +
         QStringLiteral("<br>") +
         RezedeificationManager::tr(
             "Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.");
}

// What the search for a certificate already waiting on the server ended in.
enum class Waiting { Nothing, Installed, NotYetValid };

// Installs a renewed certificate waiting for the token's key, if any; the
// lookup and the installation may throw (the caller passes over that).
Waiting installWaiting(RezedeificationManager& m, const TokenDescription& token)
{
  QByteArray certificate, keyId;
  bool later = false;
  if (!m.findCertificateForTokenOnServer(certificate, keyId, token, &later))
    return Waiting::Nothing;
  if (later)
    return Waiting::NotYetValid;
  if (!m.installCertificateOnToken(certificate, keyId, token))
    return Waiting::Nothing;
  informationResult(RezedeificationManager::tr("Certyfikat został nagrany. ") +
                        RezedeificationManager::tr("Procedura odnowienia certyfikatu zakończyła się sukcesem."),
                    InformationDialog::ButtonNext, InformationDialog::IconOk, m.m_parent, false);
  return Waiting::Installed;
}

// The SHA-1 identifier of a key, as the log shows it.
std::string keyIdOf(const SubPubKeyInfo& key)
{
  unsigned char id[20];
  if (!key.computeKeyIdentifierSha1Hash(id))
    return std::string();
  return RezedeificationManager::keyIdText(QByteArray(reinterpret_cast<const char*>(id), 20));
}

// Whether two keys are the same: their SHA-1 identifiers (over the key bits,
// so that an encoding of the algorithm's parameters does not matter).
bool sameKey(const SubPubKeyInfo& a, const SubPubKeyInfo& b)
{
  unsigned char x[20], y[20];
  return a.computeKeyIdentifierSha1Hash(x) && b.computeKeyIdentifierSha1Hash(y) && std::equal(x, x + 20, y);
}

QByteArray derOf(const SignedCertificate& certificate)
{
  std::vector<char> der;
  if (certificate.writeToVector(der) <= 0 || der.empty())
    return QByteArray();
  return QByteArray(der.data(), static_cast<int>(der.size()));
}

void logOldCard(const RezedeificationManager& m)
{
  logger()->info("RezedeificationManager::recertify(). publicKeyId: " +
                 keyIdOf(m.m_oldCert.tbsCertificate.subjectPublicKeyInfo));
  logger()->info("RezedeificationManager::recertify(). oldToken serial number: " +
                 m.m_oldToken.serialNumber.toStdString());
}

// The critical box of a certificate search the user gave up.
void showRefused(const RezedeificationManager& m)
{
  MorvelanMessageBox box(QMessageBox::Critical, m.m_title, RezedeificationManager::tr("Anulowano operację"));
  box.exec();
}

// The end of the new certificate's validity the card check compares: now
// plus the whole years of the validity (months left over dropped).
std::time_t supportCheckEnd(int validPeriodMonths)
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_year += validPeriodMonths / 12;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

}  // namespace

void RezedeificationManager::recertify()
{
  // The PINs and the recertification code serve this renewal only: they go
  // when it ends, whichever way.
  struct WipeAtEnd {
    RezedeificationManager* manager;
    ~WipeAtEnd() { manager->wipeSecrets(); }
  } wipeAtEnd{this};
  logger()->info(kBegin);
  GuiCtx* g = guiCtx();
  const auto moduleList = [g] { return g != nullptr ? g->getPkcs11LibraryList() : QStringList(); };

  // 1. A non-qualified session reads the periods of its own service.
  if (!m_isQualified) {
    QByteArray version;
    m_serviceConnector.getRezedeificationParameters(version, m_maxAdditionalPeriod, m_maxAdditionalPeriodForeignCa);
  }

  // 2. A foreign authority's renewal whose application is signed already.
  if (m_isRezedeForeignCa) {
    MorvelanMessageBox box(QMessageBox::Question, tr("Błąd"),
                           tr("Czy kontynuujesz rozpoczęty wcześniej proces przeniesienia certyfikatu i masz już "
                              "podpisany wniosek o wydanie nowego certyfikatu?"),
                           QMessageBox::Yes | QMessageBox::No, m_parent,
                           Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint, QMessageBox::No);
    if (box.exec() == QMessageBox::Yes) {
      logger()->warning("RezedeificationManager::recertify(). User has signed agreement");
      logger()->info(kEndScoped);
      recertifyWithAgreement();
      return;
    }
  }

  // 3. The session's parameters, confirmed.
  {
    auto* dialog = new RezedeificationParametersDialog(
        m_parent, m_isRezedeForeignCa ? m_maxAdditionalPeriodForeignCa : m_maxAdditionalPeriod, m_plusRemainingDays,
        m_hideDocumentNumber, m_restoreDocumentNumber, m_validPeriod,
        static_cast<RezedeificationServiceConnector::CarrierType>(m_carrierType), m_exchangeCardProgram,
        m_isRezedeForeignCa);
    // The parent owns a dialog that has one; a dialog without goes here.
    std::unique_ptr<QDialog> owned(m_parent == nullptr ? dialog : nullptr);
    runGuarded(*dialog, CancelLog::WarningThenEnd);
  }

  // 4. The card models the qualified service supports.
  if (m_isQualified) {
    OverrideCursor wait(Qt::WaitCursor);
    QList<SupportedCardModel> cards;
    for (const RezedeService::ns1__supportedCardModel* c : m_serviceConnector.getSupportedCards()) {
      SupportedCardModel model;
      model.model = QByteArray::fromStdString(c->model);
      model.hasMaxCertificateValidityDate = c->maxCertificateValidityDate != nullptr;
      model.maxCertificateValidityDate = model.hasMaxCertificateValidityDate ? *c->maxCertificateValidityDate : 0;
      cards.append(model);
    }
    m_supportedCards = cards;
  }

  // 5. Every module of the profile is loaded once; one that fails is told
  // with the software to install and does not stop the renewal. An empty
  // entry of the list names no module.
  for (const QString& path : moduleList()) {
    if (path.isEmpty())
      continue;
    const int rc = Pkcs11Utils::Instance().initLibrary(path);
    if (rc == Pkcs11Utils::P11R_OK)
      continue;
    logger()->warning("RezedeificationManager::recertify(). module not loaded: " + path.toStdString());
    MorvelanMessageBox box(QMessageBox::Warning, programTitle(), moduleLoadText(rc, path, g));
    box.setTextFormat(Qt::RichText);
    box.exec();
  }

  // 6. When the new certificate starts.
  m_dateChoice = RezedeificationParameters::NOW;
  if (!m_plusRemainingDays && !m_isRezedeForeignCa)
    m_dateChoice = getRezedeificationDateChoice();

  // 7. The old card, when the carrier stays.
  QByteArray publicKey;
  if (m_carrierType == RezedeificationServiceConnector::WITHOUT_CHANGES) {
    if (!showInsertCard(RezedeificationParameters::OLD_CARD))
      cancelRun(CancelLog::WarningThenEnd, kEndScoped);
    if (!findAndCheckCertificate(true, publicKey, true, m_dateChoice)) {
      showRefused(*this);
      logger()->warning(kCancelled);
      logger()->info(kEndScoped);
      return;
    }
    logOldCard(*this);
    if (!m_oldIsTolvo) {
      // A failing lookup must never stop the renewal.
      Waiting waiting = Waiting::Nothing;
      try {
        waiting = installWaiting(*this, m_oldToken);
      } catch (...) {
        logger()->info("RezedeificationManager recertify() nie znaleziono certyfikatu . END");
      }
      if (waiting == Waiting::Installed)
        logger()->info(kEnd);
      if (waiting != Waiting::Nothing)
        return;
    }
  }

  // 8. The kind of renewal. Only a new remote-signing token makes the new
  // carrier one (its pending message names the configuration program).
  m_recertificationType = getRezedeificationType();
  m_newIsTolvo = m_recertificationType == RezedeificationParameters::NEW_TOLVO;
  logger()->info(std::string("RezedeificationManager::recertify(). dateChoice: ") +
                 (m_dateChoice != RezedeificationParameters::NOW ? "AFTER_END_PREVIOUS" : "NOW"));

  // 9. The new card: one prepared for the new certificate, of a supported
  // model; its first public key is the one the application names.
  m_newCardPublicKey.clear();
  if (m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE) {
    for (;;) {
      if (!showInsertCard(RezedeificationParameters::NEW_CARD))
        cancelRun(CancelLog::WarningThenEnd, kEndScoped);
      TokenDescription token;
      Pkcs11Utils& p11 = Pkcs11Utils::Instance();
      bool chosen = p11.selectToken(token, true, false, false, false, true, true, moduleList());
      if (!chosen)
        chosen = p11.selectToken(token, false, true, false, true, true, true, moduleList());
      if (!chosen) {
        if (informationResult(tr("Nie znaleziono karty przygotowanej do nagrania nowego certyfikatu. Włóż "
                                 "odpowiednią kartę!"),
                              InformationDialog::ButtonOk, InformationDialog::IconWarning, m_parent,
                              true) == QDialog::Accepted)
          continue;
        logger()->warning(kCancelled);
        logger()->info(kEndScoped);
        return;
      }
      logger()->info("RezedeificationManager::recertify(). cardModel: " + token.model.toStdString());
      QString errorText;
      if (!cardIsSupported(errorText, token.model, token.slotDescription, supportCheckEnd(m_validPeriod))) {
        if (informationResult(errorText, InformationDialog::ButtonRetry, InformationDialog::IconWarning, m_parent,
                              true) == QDialog::Accepted)
          continue;
        logger()->warning(kCancelled);
        logger()->info(kEndScoped);
        return;
      }
      m_newToken = token;
      m_newIsTolvo = false;
      logger()->info("RezedeificationManager::recertify(). newToken serial number: " +
                     token.serialNumber.toStdString());
      Waiting waiting = Waiting::Nothing;
      try {
        waiting = installWaiting(*this, token);
      } catch (...) {
        logger()->debug("RezedeificationManager  recertify(). No certificate found on the server.");
      }
      if (waiting == Waiting::Installed)
        logger()->info(kEnd);
      if (waiting != Waiting::Nothing)
        return;
      std::list<std::pair<std::string, std::string>> keys;
      if (p11.getKeysFromToken(keys, token) == Pkcs11Utils::P11R_OK && !keys.empty())
        publicKey = QByteArray::fromStdString(keys.front().second);
      m_newCardPublicKey = publicKey;
      break;
    }
  }

  // 10. The application the service prepares (none for a non-qualified one).
  QByteArray application;
  {
    OverrideCursor wait(Qt::WaitCursor);
    const TokenDescription& carrier =
        m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE ? m_newToken : m_oldToken;
    application = m_serviceConnector.prepareAgreement(m_sessionId, carrier.serialNumber.toUtf8(), publicKey,
                                                      m_dateChoice, getLanguage());
  }

  QString savedPath;
  QByteArray signedByNewCard;
  // 11. The new card activated or logged in to; its key signs first.
  if (m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE) {
    while (!cardIsInReader(RezedeificationParameters::NEW_CARD)) {
    }
    if (!m_newIsTolvo && newCardIsActivated()) {
      for (;;) {
        CardActivatedDialog dialog(!m_newToken.cloudToken, m_parent);
        runGuarded(dialog, CancelLog::EndThenWarning);
        // Copies of their own, so that erasing the known PIN in place leaves
        // the login PIN and the dialog's buffers as they are.
        mvWipe(m_newCardKnownPin);
        mvAppendCopy(m_newCardKnownPin, dialog.cardPin);
        mvWipe(m_newCardPin);
        mvAppendCopy(m_newCardPin, dialog.signPin.isEmpty() ? dialog.cardPin : dialog.signPin);
        const int rc = Pkcs11Utils::Instance().login(m_newCardPin, 1);
        if (rc == Pkcs11Utils::P11R_OK)
          break;
        if (informationResult(Pkcs11Utils::getErrorText(rc), InformationDialog::ButtonNext,
                              InformationDialog::IconWarning, m_parent, true) != QDialog::Accepted)
          cancelRun(CancelLog::WarningThenEnd, kEndScoped);
      }
    } else if (!activateNewCard()) {
      logger()->info(kEnd);
      return;
    }
    while (!cardIsInReader(RezedeificationParameters::NEW_CARD)) {
    }
    loginToCard(RezedeificationParameters::NEW_CARD);
    {
      InformationDialog dialog(programTitle(),
                               tr("Program podpisze teraz Wniosek o wydanie certyfikatu, używając kluczy z nowej "
                                  "karty. Wciśnij klawisz Dalej."),
                               InformationDialog::ButtonNext, InformationDialog::IconDocumentSign, m_parent, false);
      runGuarded(dialog, CancelLog::EndOnly);
    }
    signedByNewCard = signContractByNewCard(application);
    RezedeificationContractDialog contract(signedByNewCard, m_isRezedeForeignCa, m_parent);
    runGuarded(contract, CancelLog::WarningThenEnd);
    savedPath = contract.filePath;
  } else if (m_isQualified) {
    // 12. The application shown for the other kinds.
    RezedeificationContractDialog contract(application, m_isRezedeForeignCa, m_parent);
    runGuarded(contract, CancelLog::EndThenWarning);
    savedPath = contract.filePath;
  }

  // 13. The signature with the certificate being renewed.
  const QString signWithOld = tr("Program podpisze teraz Wniosek o wydanie certyfikatu, używając Twojego "
                                 "dotychczasowego certyfikatu. Wciśnij klawisz Dalej.");
  const bool newCarrier = m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE ||
                          m_recertificationType == RezedeificationParameters::NEW_TOLVO;
  QByteArray signedApplication;
  if (newCarrier && m_isRezedeForeignCa) {
    // Signed in the other authority's software: the run may pause here.
    for (;;) {
      InformationDialog dialog(programTitle(),
                               tr("Podpisz teraz zapisany wniosek w oprogramowaniu, którego używałeś dotychczas."),
                               InformationDialog::ButtonNext, InformationDialog::IconDocumentSign, m_parent, false);
      if (dialog.exec() == QDialog::Accepted)
        break;
      MorvelanMessageBox box(QMessageBox::Question, tr("Błąd"),
                             tr("Czy chcesz przerwać recertyfikację?") + QStringLiteral("\n") +
                                 tr("Możesz wstrzymać bieżący proces i powrócić potem z podpisanym wnioskiem."),
                             QMessageBox::Yes | QMessageBox::No);
      if (box.exec() == QMessageBox::Yes) {
        logger()->warning(kCancelled);
        logger()->info(kEnd);
        throw RezedeificationException(tr("Proces został wstrzymany."));
      }
    }
    QByteArray digest;
    while (!getAndVerifyAgreement(signedApplication, savedPath, digest)) {
    }
  } else if (newCarrier) {
    if (!showInsertCard(RezedeificationParameters::OLD_CARD))
      cancelRun(CancelLog::WarningThenEnd, kEnd);
    QByteArray oldKeyId;
    if (!findAndCheckCertificate(true, oldKeyId, false, RezedeificationParameters::NOW)) {
      showRefused(*this);
      logger()->info(kEnd);
      return;
    }
    logOldCard(*this);
    InformationDialog dialog(programTitle(), signWithOld, InformationDialog::ButtonNext,
                             InformationDialog::IconDocumentSign, m_parent, false);
    runGuarded(dialog, CancelLog::WarningThenEnd);
    signedApplication = signContract(
        m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE ? signedByNewCard : application,
        RezedeificationParameters::OLD_CARD);
  } else if (m_isQualified) {
    InformationDialog dialog(programTitle(), signWithOld, InformationDialog::ButtonNext,
                             InformationDialog::IconDocumentSign, m_parent, false);
    runGuarded(dialog, CancelLog::WarningThenEnd);
    signedApplication = signContract(application, RezedeificationParameters::OLD_CARD);
  }

  // 14. The signed application shown.
  if (m_isQualified && !m_isRezedeForeignCa) {
    RezedeificationContractDialog contract(signedApplication, true, m_parent);
    runGuarded(contract, CancelLog::WarningThenEnd);
    savedPath = contract.filePath;
  }

  // 15. The install code of a new remote-signing token.
  if (m_recertificationType == RezedeificationParameters::NEW_TOLVO) {
    RezedeTolvoActivationDialog dialog(savedPath, m_parent);
    if (dialog.exec() != QDialog::Accepted && cancelQuestion())
      cancelRun(CancelLog::WarningThenEnd, kEnd);
    // A copy of its own: the dialog wipes its code when it goes.
    mvWipe(m_installTolvoCode);
    mvAppendCopy(m_installTolvoCode, dialog.getInstallCode());
  }

  // 16. The request and the installation.
  finishRecertification(signedApplication);
}

void RezedeificationManager::finishRecertification(const QByteArray& signedApplication)
{
  QByteArray application = signedApplication;
  QList<RezedeificationParameters::Agreement> consents;

  // 1. Contact data and consents; a remote-signing token needs a phone.
  if (m_isQualified) {
    const bool phoneOptional = m_recertificationType != RezedeificationParameters::SAME_TOLVO &&
                               m_recertificationType != RezedeificationParameters::NEW_TOLVO;
    MailDialog dialog(MailDialog::MailAndPhone, phoneOptional, true, m_parent);
    if (dialog.exec() != QDialog::Accepted && cancelQuestion())
      cancelRun(CancelLog::WarningThenEnd, kEnd);
    m_mail = dialog.getMail().trimmed();
    m_phoneNumber = dialog.getPhoneNumber();
    for (const RezedeificationParameters::Agreement& a : dialog.getAgreements())
      consents.append(a);
  } else {
    // 2. A non-qualified application is the old certificate itself.
    const QByteArray der = derOf(m_oldCert);
    if (der.isEmpty()) {
      logger()->error("RezedeificationManager findCertificateForTokenOnServer() throw Exception END");
      throw RezedeificationException(tr("Certyfikat ulegający procesowi recertyfikacji ma niepoprawny format."));
    }
    application = QByteArray::fromStdString(RezedeificationServiceConnector::certificateDud(der));
  }

  // 3. The days of the old certificate carried over, explained when the
  // old certificate ends after the additional period.
  const int additionalPeriod = m_isRezedeForeignCa ? m_maxAdditionalPeriodForeignCa : m_maxAdditionalPeriod;
  if (m_plusRemainingDays) {
    const long long limit = static_cast<long long>(std::time(nullptr)) + 86400LL * additionalPeriod;
    if (limit < m_oldCert.tbsCertificate.validity.notAfter.exportTime(true)) {
      InformationDialog dialog(m_title, m_serviceConnector.getPlusRemainingDaysInfo(m_isRezedeForeignCa),
                               InformationDialog::ButtonNext, InformationDialog::IconWarning, m_parent, false);
      dialog.exec();
    }
  }

  // 4. The new certificate's name and dates as the service announces them.
  std::vector<std::pair<int, QString>> newDn;
  QString validFrom, validTo;
  if (m_isQualified)
    for (const QPair<int, QString>& a :
         m_serviceConnector.getNewDn(m_dateChoice == RezedeificationParameters::NOW, m_oldCertDer,
                                     m_recertificationCode, validFrom, validTo))
      newDn.emplace_back(a.first, a.second);

  // 5. The summary.
  AcceptRezedeificationParametersDialog summary(
      newDn, validFrom, validTo, &m_oldCert, additionalPeriod, m_validPeriod, m_plusRemainingDays, m_dateChoice,
      m_mail, m_phoneNumber, static_cast<RezedeificationParameters::RezedeificationType>(m_recertificationType),
      m_oldIsTolvo, m_parent);
  runGuarded(summary, CancelLog::WarningThenEnd);

  // 6. The contact data as the summary left them; a phone number left out
  // before stays out.
  if (m_isQualified) {
    m_mail = summary.mail;
  } else {
    GuiCtx* g = guiCtx();
    m_mail = QString::fromStdString(g != nullptr && g->confManager() != nullptr
                                        ? g->confManager()->GuiRezedePlaceholderMail
                                        : ConfManager().GuiRezedePlaceholderMail);
  }
  if (!m_phoneNumber.isEmpty()) {
    m_phoneNumber = summary.phoneNumber;
    logger()->info("RezedeificationManager recertify(). phoneNumber: " + m_phoneNumber.toStdString(),
                   "PARAMETERS");
  }
  logger()->info("RezedeificationManager recertify(). mail: " + m_mail.toStdString(), "PARAMETERS");

  sendRenewalRequest(application, consents, m_newCardPublicKey);
}

void RezedeificationManager::sendRenewalRequest(const QByteArray& signedApplication,
                                                const QList<RezedeificationParameters::Agreement>& consents,
                                                const QByteArray& newCardKey)
{
  // 7. The request; 9. still being verified.
  QByteArray received;
  if (!requestRenewal(received, signedApplication, consents))
    return;

  // 8.1 The certificate issued. It is taken only for the key the
  // application named: the old certificate's for the same carrier, the new
  // card's for a new card (a new remote-signing token has no key here yet).
  const corehandles::CoreCertificate decoded(received.constData(), static_cast<std::size_t>(received.size()));
  bool keyMatches = decoded.get() != nullptr;
  if (keyMatches && m_recertificationType != RezedeificationParameters::NEW_TOLVO) {
    const SubPubKeyInfo& issuedKey = decoded.get()->tbsCertificate.subjectPublicKeyInfo;
    if (m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE) {
      SubPubKeyInfo cardKey;
      keyMatches = !newCardKey.isEmpty() && cardKey.readFromBuff(newCardKey.constData(), newCardKey.size(), 0) > 0 &&
                   sameKey(issuedKey, cardKey);
    } else {
      keyMatches = sameKey(issuedKey, m_oldCert.tbsCertificate.subjectPublicKeyInfo);
    }
    if (!keyMatches)
      logger()->error("RezedeificationManager recertify(). the new certificate is not for the application's key");
  }
  if (!keyMatches) {
    logger()->info(kEnd);
    throw RezedeificationException(tr(kBadAnswer));
  }
  m_newCertBytes = received;
  const SignedCertificate& newCertificate = *decoded.get();

  if (m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE) {
    // 8.2 The new card, inserted again.
    Pkcs11Utils::Instance().deinitLibrary();
    if (!showInsertCard(RezedeificationParameters::NEW_CARD)) {
      logger()->warning(kCancelled);
      logger()->info(kEnd);
      throw RezedeificationException(tr("Proces recertyfikacji zakończył się sukcesem, jednak nagranie certyfikatu "
                                        "na kartę zostało anulowane. Aby nagrać certyfikat pobierz go z serwera."));
    }
  }

  if (m_recertificationType == RezedeificationParameters::NEW_TOLVO) {
    // 8.3 A new remote-signing token is set up by its configuration program.
    announceNewTolvoCertificate();
  } else {
    // 8.4 Written to the card, or offered as a file when it starts later.
    const int carrier = m_carrierType == RezedeificationServiceConnector::WITHOUT_CHANGES
                            ? RezedeificationParameters::OLD_CARD
                            : RezedeificationParameters::NEW_CARD;
    while (!cardIsInReader(carrier)) {
    }
    const QString cardText = tr("Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.");
    QString closing;
    if (m_dateChoice != RezedeificationParameters::NOW) {
      if (m_carrierType == RezedeificationServiceConnector::NEW_CARD) {
        saveCertToCard(newCertificate, RezedeificationParameters::NEW_CARD);
        closing = cardText;
      } else {
        RezedeificationSaveCertificateDialog dialog(
            std::vector<char>(m_newCertBytes.constBegin(), m_newCertBytes.constEnd()), m_parent);
        dialog.exec();
      }
    } else {
      if (m_carrierType != RezedeificationServiceConnector::WITHOUT_CHANGES) {
        saveCertToCard(newCertificate, RezedeificationParameters::NEW_CARD);
      } else {
        SignedCertificate oldCertificate;
        if (m_oldCertDer.isEmpty() ||
            oldCertificate.readFromBuff(m_oldCertDer.constData(), m_oldCertDer.size(), 0) <= 0)
          throw RezedeificationException(tr("Błędny format certyfikatu na karcie."));
        installCertToCard(oldCertificate, newCertificate);
      }
      closing = m_recertificationType == RezedeificationParameters::SAME_TOLVO
                    ? tr("Nowy certyfikat został poprawnie wystawiony i zainstalowany w chmurze (tolvo).")
                    : cardText;
    }
    if (!closing.isEmpty()) {
      InformationDialog dialog(programTitle(), closing, InformationDialog::ButtonFinish,
                               InformationDialog::IconCertificate, m_parent, false);
      dialog.exec();
    }
  }
  // 8.5
  logger()->info(kEnd);
}

bool RezedeificationManager::requestRenewal(QByteArray& received, const QByteArray& signedApplication,
                                            const QList<RezedeificationParameters::Agreement>& consents)
{
  bool issued = false;
  {
    OverrideCursor wait(Qt::WaitCursor);
    // The install code's UTF-8 copy goes wiped, also when the call throws.
    struct Utf8Code {
      QByteArray bytes;
      ~Utf8Code() { mvWipe(bytes); }
    } installCode{m_installTolvoCode.toUtf8()};
    issued = m_serviceConnector.recertify(received, m_sessionId, signedApplication, consents, m_mail.toUtf8(),
                                          installCode.bytes, m_phoneNumber.toUtf8());
  }
  if (issued)
    return true;
  // The user is told how the renewal goes on once the certificate is issued.
  const QString next =
      m_newIsTolvo ? tr("Uruchom wtedy program MORVELAN Konfiguracja tolvo i skonfiguruj swój podpis")
                   : tr("Uruchom wtedy ponownie program MORVELAN Odnowienie certyfikatu i pobierz swój certyfikat "
                        "z serwera");
  MorvelanMessageBox box(QMessageBox::Information, programTitle(),
                         tr("Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja "
                            "się zakończy i zostanie wystawiony certyfikat") +
                             QStringLiteral(". ") + next + QStringLiteral("."));
  box.exec();
  return false;
}

void RezedeificationManager::announceNewTolvoCertificate()
{
  // After "tolvo, " and before "Aktywacja" stand no-break spaces.
  InformationDialog dialog(programTitle(), tr("Nowy certyfikat tolvo został wystawiony."),
                           tr("Teraz możesz skonfigurować program MORVELAN do używania Twojego nowego certyfikatu. "
                              "Za chwilę zostanie uruchomiony w tym celu program MORVELAN Konfiguracja tolvo, "
                              " wybierz polecenie Aktywacja i postępuj zgodnie z instrukcją wyświetlaną "
                              "przez program."),
                           InformationDialog::ButtonFinish, InformationDialog::IconTolvoLogo, m_parent, false);
  // The form with a heading keeps its initial size, too low for this
  // instruction: made as high as the text needs at its width, so that the
  // whole sentence shows.
  dialog.ensurePolished();
  if (const int needed = dialog.heightForWidth(dialog.width()); needed > dialog.height())
    dialog.resize(dialog.width(), needed);
  dialog.exec();
  runTolvoConfiguration(m_title);
}
