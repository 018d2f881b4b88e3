// A foreign authority's renewal resumed from its signed application: the
// signed PDF is chosen, every signature in it verified by its value, and the
// certificate being renewed, the new card's key and the contract's digest
// taken from the signatures; then the request and the installation follow
// from that file alone.
#include <QApplication>
#include <QFile>
#include <QMessageBox>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "AcceptRezedeificationParametersDialog.h"
#include "MailDialog.h"
#include "RezedeTolvoActivationDialog.h"
#include "RezedeificationForeignCaDialog.h"
#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "engine/CoreHandles.h"
#include "engine/MVSecret.h"
#include "libut/StrUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "signcert.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/optapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/protect/protectapi_int.h"

namespace {

RezedeificationLogger* logger()
{
  return RezedeificationLogger::get();
}

// The context option that verifies signatures by their values only, without
// certification paths or revocation checks.
constexpr long kVerifyOnlyMath = 37;
// mrvMsgType's type of a message whose signatures were verified.
constexpr long kVerifiedSignedMessage = 4;
constexpr long kSignatureValid = 4;

const char kVerify[] = "RezedeificationManager::getAndVerifyAgreement(). ";
const char kCancelled[] = "RezedeificationManager::recertifyWithAgreement(). Rezedeification cancelled";
const char kEnd[] = "RezedeificationManager recertifyWithAgreement(). END";

const char kVerifyFailed[] =
    QT_TRANSLATE_NOOP("RezedeificationManager", "Wystąpił błąd podczas weryfikacji podpisów!");
const char kBadAnswer[] =
    QT_TRANSLATE_NOOP("RezedeificationManager", "Otrzymano błędny format odpowiedzi od serwera.");
const char kCardDone[] = QT_TRANSLATE_NOOP("RezedeificationManager",
                                           "Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej "
                                           "karcie.");
const char kTitle[] = QT_TRANSLATE_NOOP("RezedeificationManager", "MORVELAN Odnowienie certyfikatu");
// The translation of a text marked above, in the manager's context.
QString trText(const char* text)
{
  return QCoreApplication::translate("RezedeificationManager", text);
}

// The critical box every refusal of the signed file ends in.
void errorBox(const QString& text)
{
  MorvelanMessageBox box(QMessageBox::Critical, QCoreApplication::translate("RezedeificationManager", "Błąd"), text);
  box.exec();
}

// A core result: 10 is a warning, 0 to 3 pass; anything else fails.
bool failed(int rc)
{
  return rc == 10 || rc > 3;
}

// Logs a failed core call as the warning or the error it is; the error line
// carries the core's text for the code when `withText` is set.
void logFailure(MRVctx* ctx, const char* call, int rc, bool withText)
{
  const std::string head = std::string(kVerify) + call;
  if (rc == 10) {
    logger()->warning(head + " return WMRV_GENERIC_WARNING");
    return;
  }
  std::string line = head + " return ret: " + std::to_string(rc);
  if (withText) {
    const char* text = mrvErrorText(ctx, rc);
    line += text != nullptr ? text : "";
  }
  logger()->error(line);
}

// The 20-byte SHA-1 identifier of the certificate's public key; empty when
// the key does not encode.
QByteArray keyIdentifier(const SignedCertificate& certificate)
{
  unsigned char id[20];
  if (!certificate.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(id))
    return QByteArray();
  return QByteArray(reinterpret_cast<const char*>(id), sizeof id);
}

// The message digest of a signature's signed attributes as bytes. False after
// its own log line when the attributes cannot be read; `found` tells whether
// a message digest was there.
bool readMessageDigest(SigInfo* signature, long language, QByteArray& digest, bool& found)
{
  found = false;
  long count = 0;
  if (mrvGetSignatureSignedAttributesCount(signature, &count) > 10) {
    logger()->warning(std::string(kVerify) + "mrvGetSignatureSignedAttributesCount error");
    return false;
  }
  for (long i = 0; i < count; ++i) {
    SignedAttributeType type = SIGATTR_UNKNOWN;
    void* buffer = nullptr;
    long length = 0;
    (void)mrvGetSignatureSignedAttribute(signature, i, &type, language, &buffer, &length);
    const long bufferLength = length;
    const char* text = static_cast<const char*>(buffer);
    // The length counts the terminating zero; -1 runs to it.
    if (text != nullptr && length == -1)
      length = static_cast<long>(std::strlen(text)) + 1;
    if (length > 1)
      --length;
    const bool isDigest = type == SIGATTR_PKCS9_MESSAGE_DIGEST && text != nullptr;
    QByteArray value;
    if (isDigest)
      value = QByteArray(text, static_cast<int>(length));
    if (buffer != nullptr)
      (void)mrvDeleteBuffer(buffer, bufferLength > 0 ? bufferLength : length + 1);
    if (!isDigest)
      continue;
    const int needed = Hex2Bin(value.constData(), value.size(), nullptr, 0);
    if (needed == INT_MIN) {
      logger()->warning(std::string(kVerify) + "bufferLength == INVALID_HEX_STRING");
      return false;
    }
    if (needed <= 0) {
      logger()->warning(std::string(kVerify) + "binBuff.allocate error");
      return false;
    }
    QByteArray bytes(needed, '\0');
    if (Hex2Bin(value.constData(), value.size(), reinterpret_cast<unsigned char*>(bytes.data()), needed) !=
        needed) {
      logger()->warning(std::string(kVerify) + "Hex2Bin error");
      return false;
    }
    digest = bytes;
    found = true;
    return true;
  }
  return true;
}

// Releases the verified message's information on every path out.
class MessageHolder {
public:
  MessageHolder() = default;
  ~MessageHolder()
  {
    if (info_ != nullptr)
      (void)mrvDeleteObject(info_);
  }
  MessageHolder(const MessageHolder&) = delete;
  MessageHolder& operator=(const MessageHolder&) = delete;
  MsgInfo** out() { return &info_; }
  MsgInfo* get() const { return info_; }

private:
  MsgInfo* info_ = nullptr;
};

template <typename T>
QList<T> toList(const std::vector<T>& values)
{
  QList<T> out;
  for (const T& v : values)
    out.append(v);
  return out;
}

// The renewal request with the signed file and the installation of what it
// returns, ending with the closing message (or the notice that the service
// still verifies the application).
void requestAndInstall(RezedeificationManager& m, const QByteArray& signedApplication,
                       const QList<RezedeificationParameters::Agreement>& consents)
{
  QByteArray received;
  if (!m.requestRenewal(received, signedApplication, consents)) {
    logger()->info("recertifyWithAgreement recertify(). END");
    return;
  }

  m.m_newCertBytes = received;
  const corehandles::CoreCertificate decoded(received.constData(), static_cast<std::size_t>(received.size()));
  if (decoded.get() == nullptr) {
    logger()->info(kEnd);
    throw RezedeificationException(trText(kBadAnswer));
  }
  const SignedCertificate certificate(*decoded.get());

  if (m.m_recertificationType == RezedeificationParameters::NEW_TOLVO) {
    m.announceNewTolvoCertificate();
    logger()->info("RezedeificationManager recertifyWithAgreement(). Success END");
    return;
  }

  // Only a certificate of the key the application named goes onto a card:
  // the new card's key when the file carries its signature, else the key of
  // the certificate being renewed.
  const QByteArray named = m.m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE
                               ? m.m_newKeyId
                               : keyIdentifier(m.m_oldCert);
  if (named.isEmpty() || keyIdentifier(certificate) != named) {
    logger()->error("RezedeificationManager recertifyWithAgreement(). the new certificate is not of the "
                    "application's key");
    logger()->info(kEnd);
    throw RezedeificationException(trText(kBadAnswer));
  }
  // Each miss is told in a box the user answers before the next look.
  while (!m.cardIsInReader(RezedeificationParameters::NEW_CARD))
    continue;
  m.saveCertToCard(certificate, RezedeificationParameters::NEW_CARD);
  InformationDialog dialog(trText(kTitle), trText(kCardDone), InformationDialog::ButtonFinish,
                           InformationDialog::IconCertificate, m.m_parent, false);
  dialog.exec();
  logger()->info("RezedeificationManager recertifyWithAgreement(). Success END");
}

}  // namespace

bool RezedeificationManager::getAndVerifyAgreement(QByteArray& signedApplication, QString& path,
                                                   QByteArray& contractDigest)
{
  logger()->info(std::string(kVerify) + "BEGIN");
  RezedeificationForeignCaDialog chooser(m_parent);
  if (chooser.exec() != QDialog::Accepted) {
    MorvelanMessageBox box(QMessageBox::Question, tr("Błąd"),
                           tr("Czy chcesz anulować recertyfikację?") + QStringLiteral("\n") +
                               tr("Możesz wstrzymać bieżący proces i powrócić potem z podpisanym wnioskiem."),
                           QMessageBox::Yes | QMessageBox::No);
    if (box.exec() == QMessageBox::Yes) {
      logger()->info("RezedeificationManager getAndVerifyAgreement(). END");
      throw RezedeificationException(tr("Proces został wstrzymany."));
    }
    return false;
  }
  path = chooser.filePath;
  if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
    errorBox(tr("Plik powinien być w formacie PDF!"));
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const qint64 limit = static_cast<qint64>(m_serviceConnector.m_maxContractFileSize) * 1048576;
  if (file.size() > limit) {
    errorBox(tr("Rozmiar pliku jest zbyt duży!"));
    return false;
  }
  const QByteArray bytes = file.readAll();
  file.close();

  GuiCtx* g = guiCtx();
  MRVctx* ctx = g != nullptr ? g->ctx() : nullptr;
  const std::string endFalse = std::string(kVerify) + "END return FALSE";
  // Verifying by the values only is for this file alone: the option returns
  // to what it was when this operation leaves, whichever way it does, so
  // that the rest of the run verifies certification paths again.
  MrvOptionGuard restore(ctx, kVerifyOnlyMath, 0);
  if (mrvSetOption(ctx, kVerifyOnlyMath, 1) != 0) {
    errorBox(tr("Błąd wewnętrzny!"));
    logger()->warning(std::string(kVerify) + "mrvSetOption return error");
    logger()->info(endFalse);
    return false;
  }
  auto refuse = [&endFalse] {
    logger()->info(endFalse);
    errorBox(tr(kVerifyFailed));
    return false;
  };

  MessageHolder message;
  void* content = nullptr;
  long contentLength = 0;
  int rc = mrvUnprotectMessageMem(ctx, bytes.constData(), static_cast<long>(bytes.size()), &content,
                                  &contentLength, message.out());
  // A PDF signed more than once always draws the core's warnings about the
  // revisions after each earlier signature: a warning is logged and every
  // signature is then judged by its own status below.
  if (rc == 10) {
    logFailure(ctx, "mrvUnprotectMessageMem", rc, false);
  } else if (failed(rc)) {
    logFailure(ctx, "mrvUnprotectMessageMem", rc, false);
    return refuse();
  }
  if (content != nullptr)
    (void)mrvDeleteBuffer(content, contentLength);

  long type = 0;
  rc = mrvMsgType(message.get(), &type);
  if (failed(rc)) {
    logFailure(ctx, "mrvMsgType", rc, true);
    return refuse();
  }
  if (type != kVerifiedSignedMessage) {
    logger()->warning(std::string(kVerify) + "msgType != MSG_VER_SIGN");
    return refuse();
  }

  long count = 0;
  rc = mrvGetMessageSignatureCount(message.get(), &count);
  if (failed(rc)) {
    if (rc == 10)
      logger()->warning("RezedeificationManager::mrvGetMessageSignatureCount() return WMRV_GENERIC_WARNING");
    else
      logFailure(ctx, "mrvGetMessageSignatureCount", rc, true);
    return refuse();
  }
  const long expected = m_recertificationType == RezedeificationParameters::NEW_CARD_TYPE ? 3 : 2;
  if (count != expected) {
    logger()->error(std::string(kVerify) + "mrvGetMessageSignatureCount return sgnCount: " + std::to_string(count));
    logger()->info(endFalse);
    errorBox(tr("Dokument nie zawiera dokładnie %n podpisów!", nullptr, static_cast<int>(expected)));
    return false;
  }

  const long language = g != nullptr ? static_cast<long>(g->getLanguageNumber()) : 0;
  for (long i = 0; i < count; ++i) {
    logger()->info(std::string(kVerify) + "Verify SIGNATURE: " + std::to_string(i));
    SigInfo* signature = nullptr;
    rc = mrvGetMessageSignature(message.get(), i, &signature);
    if (failed(rc)) {
      logFailure(ctx, "mrvGetMessageSignature", rc, true);
      return refuse();
    }
    long status = 0, qualification = 0, reason = 0;
    rc = mrvSignatureStatus(signature, &status, &qualification, &reason);
    if (failed(rc)) {
      logFailure(ctx, "mrvSignatureStatus", rc, true);
      return refuse();
    }
    if (status != kSignatureValid) {
      if (status == 1)
        logger()->info("RezedeificationManager::getAndVerifyAgreement().Verify status SGN_NOT_VER");
      else if (status == 2)
        logger()->info(std::string(kVerify) + "Verify status SGN_INV");
      else if (status == 3)
        logger()->info(std::string(kVerify) + "Verify status SGN_PART_OK");
      logger()->info(std::string(kVerify) + "Verify reason: " + std::to_string(reason));
      errorBox(tr(kVerifyFailed));
      return false;
    }
    SignedCertificate* signer = nullptr;
    if (i == 0 || (i == 1 && count == 3)) {
      rc = mrvGetSenderCertificate(signature, &signer);
      if (rc != 0 || signer == nullptr) {
        logFailure(ctx, "mrvGetSenderCertificate", rc, true);
        return refuse();
      }
    }
    if (i == 0) {
      m_oldCert = *signer;
      std::vector<char> der;
      m_oldCertDer = m_oldCert.writeToVector(der) > 0 ? QByteArray(der.data(), static_cast<int>(der.size()))
                                                      : QByteArray();
    }
    if (i == 1 && count == 3)
      m_newKeyId = keyIdentifier(*signer);
    if (i == count - 1) {
      QByteArray digest;
      bool found = false;
      if (!readMessageDigest(signature, language, digest, found)) {
        errorBox(tr(kVerifyFailed));
        return false;
      }
      if (found)
        contractDigest = digest;
    }
    logger()->info(std::string(kVerify) + "Verify OK");
  }
  signedApplication = bytes;
  logger()->info(std::string(kVerify) + "END return TRUE");
  return true;
}

void RezedeificationManager::recertifyWithAgreement()
{
  logger()->info("RezedeificationManager::recertifyWithAgreement(). BEGIN");
  m_recertificationType = getRezedeificationType();
  m_newIsTolvo = m_recertificationType == RezedeificationParameters::NEW_TOLVO;
  QByteArray signedApplication;
  QString path;
  QByteArray contractDigest;
  if (!getAndVerifyAgreement(signedApplication, path, contractDigest)) {
    recertify();
    return;
  }
  {
    OverrideCursor busy(Qt::WaitCursor);
    m_dateChoice = m_serviceConnector.getRezedeificationContractData(contractDigest)
                       ? RezedeificationParameters::AFTER_END_PREVIOUS
                       : RezedeificationParameters::NOW;
  }

  QList<RezedeificationParameters::Agreement> consents;
  if (m_recertificationType == RezedeificationParameters::NEW_TOLVO) {
    // A closed dialog of a new remote-signing token ends the renewal quietly.
    RezedeTolvoActivationDialog activation(path, m_parent);
    if (activation.exec() != QDialog::Accepted) {
      logger()->warning(kCancelled);
      logger()->info(kEnd);
      return;
    }
    // A copy of its own: the dialog wipes its code when it goes.
    mvWipe(m_installTolvoCode);
    mvAppendCopy(m_installTolvoCode, activation.getInstallCode());
    MailDialog contact(MailDialog::MailAndPhone, false, true, m_parent);
    if (contact.exec() != QDialog::Accepted) {
      logger()->warning(kCancelled);
      logger()->info(kEnd);
      return;
    }
    m_mail = contact.getMail().trimmed();
    m_phoneNumber = contact.getPhoneNumber();
    consents = toList(contact.getAgreements());
  } else {
    (void)showInsertCard(RezedeificationParameters::NEW_CARD);
    if (!findTokenByKeyId(m_newToken, m_newKeyId)) {
      recertify();
      return;
    }
    MailDialog contact(MailDialog::MailAndPhone, true, true, m_parent);
    if (contact.exec() != QDialog::Accepted && askCancel()) {
      logger()->warning(kCancelled);
      logger()->info(kEnd);
      throw RezedeificationException(tr("Anulowano operację."));
    }
    m_mail = contact.getMail().trimmed();
    m_phoneNumber = contact.getPhoneNumber();
    consents = toList(contact.getAgreements());
  }

  QString validFrom, validTo;
  QList<QPair<int, QString>> newName;
  {
    OverrideCursor busy(Qt::WaitCursor);
    newName = m_serviceConnector.getNewDn(m_dateChoice == RezedeificationParameters::NOW, m_oldCertDer,
                                          m_recertificationCode, validFrom, validTo);
  }
  std::vector<std::pair<int, QString>> newDn;
  for (const QPair<int, QString>& p : newName)
    newDn.emplace_back(p.first, p.second);

  AcceptRezedeificationParametersDialog summary(
      newDn, validFrom, validTo, &m_oldCert,
      m_isRezedeForeignCa ? m_maxAdditionalPeriodForeignCa : m_maxAdditionalPeriod, m_validPeriod,
      m_plusRemainingDays, m_dateChoice, m_mail, m_phoneNumber,
      static_cast<RezedeificationParameters::RezedeificationType>(m_recertificationType), m_oldIsTolvo, m_parent);
  while (summary.exec() != QDialog::Accepted) {
    if (askCancel()) {
      logger()->warning(kCancelled);
      logger()->info(kEnd);
      throw RezedeificationException(tr("Anulowano operację."));
    }
  }
  m_mail = summary.mail;
  m_phoneNumber = summary.phoneNumber;
  if (!m_phoneNumber.isEmpty())
    logger()->info("RezedeificationManager recertifyWithAgreement(). phoneNumber: " + m_phoneNumber.toStdString(),
                   "PARAMETERS");
  logger()->info("RezedeificationManager recertifyWithAgreement(). mail: " + m_mail.toStdString(), "PARAMETERS");

  requestAndInstall(*this, signedApplication, consents);
}
