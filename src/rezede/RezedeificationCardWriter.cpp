// Writing a renewed certificate where its key lives: the old card, a new
// card, or the configuration file of a remote-signing token. The order of
// the write and the deletion on a card follows its PKCS#11 module.
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QList>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "asnoids.h"
#include "cardservice/RezedeificationLogger.h"
#include "cards/PinDialog.h"
#include "cards/Pkcs11Utils.h"
#include "engine/CoreHandles.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "qcstmt.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/pkcs11/pkcs11.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "tolvo/TolvoConfig.h"
#include "x509ext.h"

namespace {

RezedeificationLogger* logger()
{
  return RezedeificationLogger::get();
}

bool isMakersModule(const QString& path)
{
  return path.contains(QLatin1String("novarip11.dll"), Qt::CaseInsensitive) ||
         path.contains(QLatin1String("libkarvenp11"), Qt::CaseInsensitive);
}

bool isIdPrimeModule(const QString& path)
{
  return path.contains(QLatin1String("IDPrimePKCS11"), Qt::CaseInsensitive);
}

// "QUALIFIED" when the certificate's qcStatements decode and claim
// compliance; empty (no CKA_LABEL) otherwise.
QString objectLabel(const SignedCertificate& certificate)
{
  const Extension* e = certificate.tbsCertificate.extensions.inner.findExtension(OID_QC_STATEMENTS);
  QcStatements statements;
  if (e != nullptr && statements.readFromOctStr(&e->extnValue, 0) > 0 && statements.isQualified() != 0)
    return QStringLiteral("QUALIFIED");
  return QString();
}

QByteArray spkiDer(const SignedCertificate& certificate)
{
  std::vector<char> der;
  if (certificate.tbsCertificate.subjectPublicKeyInfo.writeToVector(der) <= 0)
    return QByteArray();
  return QByteArray(der.data(), static_cast<int>(der.size()));
}

// Closes a main-token session when the write is over, on every path.
class SessionCloser {
public:
  SessionCloser() = default;
  ~SessionCloser()
  {
    if (open_)
      (void)Pkcs11Utils::Instance().closeSession(session_);
  }
  SessionCloser(const SessionCloser&) = delete;
  SessionCloser& operator=(const SessionCloser&) = delete;
  void hold(unsigned long session)
  {
    session_ = session;
    open_ = true;
  }

private:
  unsigned long session_ = 0;
  bool open_ = false;
};

// True when the main token of the card whose signature token is labelled
// `signatureToken` is the selected token itself: a token of one PIN (a plain
// token of another maker's module) is its own main token. PKCS#11 keeps one
// login state per token for all sessions of the application, so a second
// login there would only ask for a card PIN the token does not have, and
// ending that session (C_Logout) would log the signature token out as well.
bool selectedTokenIsMainToken(const QString& signatureToken)
{
  const int cut = signatureToken.indexOf(QLatin1String(" (Digital"));
  const QString base = cut < 0 ? signatureToken : signatureToken.left(cut);
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  QList<TokenDescription> tokens;
  if (p11.getTokenList(tokens, false, false) != Pkcs11Utils::P11R_OK)
    return false;
  for (const TokenDescription& t : tokens)
    if (t.label == base)
      return t.slotIndex == p11.selectedSlotIndex();
  return false;
}

const char kBadAnswer[] =
    QT_TRANSLATE_NOOP("RezedeificationManager", "Otrzymano błędny format odpowiedzi od serwera.");

}  // namespace

void RezedeificationManager::saveCertToCard(const SignedCertificate& certificate, int cardType)
{
  logger()->info("RezedeificationManager::saveCertToCard(). BEGIN");
  const bool newCard = cardType == RezedeificationParameters::NEW_CARD;
  const QString label = objectLabel(certificate);
  SessionCloser mainSession;
  if (newCard) {
    if (isIdPrimeModule(m_newToken.libraryPath) && !m_newCardBaseLoggedIn) {
      mainSession.hold(loginToBaseToken(m_newToken.label));
      m_newCardBaseLoggedIn = true;
    }
    if (m_newCardPin.isEmpty())
      loginToCard(RezedeificationParameters::NEW_CARD);
  } else if (isIdPrimeModule(m_oldToken.libraryPath) && !m_oldCardLoggedIn) {
    mainSession.hold(loginToBaseToken(m_oldToken.label));
  }
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const int loginRc = loginWithHeldPin(newCard ? m_newCardPin : m_oldCardPin);
  if (loginRc != Pkcs11Utils::P11R_OK) {
    logger()->error("RezedeificationManager::saveCertToCard(). login Error: " + std::to_string(loginRc));
    throw RezedeificationException(tr("Nie udało się zalogować."));
  }
  const int installRc = p11.installCert(certificate, label);
  if (installRc != Pkcs11Utils::P11R_OK) {
    logger()->error("RezedeificationManager::saveCertToCard(). installCert Error: " + std::to_string(installRc));
    throw RezedeificationException(tr("Nie udało się zainstalować certyfikatu na karcie."));
  }
  logger()->info("RezedeificationManager::saveCertToCard(). END");
}

void RezedeificationManager::replaceCertificate(const SignedCertificate& oldCertificate,
                                                const SignedCertificate& newCertificate)
{
  logger()->info("RezedeificationManager::replaceCertificate(). BEGIN");
  if (m_recertificationType == 2 || m_recertificationType == 3) {
    logger()->info("RezedeificationManager::replaceCertificate(). new carrier END");
    return;
  }
  GuiCtx* g = guiCtx();
  if (m_oldIsTolvo) {
    logger()->info("RezedeificationManager::replaceCertificate(). oldIsTolvo");
    QString path = g != nullptr && g->confManager() != nullptr
                       ? QString::fromStdString(g->confManager()->GuiTolvoConfigurationPath)
                       : QString();
    if (path.isEmpty()) {
      logger()->info("RezedeificationManager::replaceCertificate(). GuiTolvoConfigurationPath is empty");
      path = QDir::homePath() + QStringLiteral("/.novariCloud.ini");
    }
    try {
      TolvoConfig config(path.toStdString(), std::string(), std::string(), std::string(), true);
      config.updateCertificateInConfiguration(newCertificate);
    } catch (const std::exception& e) {
      logger()->error(std::string("RezedeificationManager::replaceCertificate(). ") + e.what());
      throw RezedeificationException(tr("Nie udało się zapisać nowego certyfikatu."));
    } catch (...) {
      logger()->error("RezedeificationManager::replaceCertificate(). unknown failure");
      throw RezedeificationException(tr("Nie udało się zapisać nowego certyfikatu."));
    }
    logger()->info("RezedeificationManager::replaceCertificate(). END");
    return;
  }
  if (isMakersModule(m_oldToken.libraryPath)) {
    // The new certificate is on the card before the old one goes.
    logger()->info("RezedeificationManager::replaceCertificate(). KARVEN");
    saveCertToCard(newCertificate, RezedeificationParameters::OLD_CARD);
    deleteCertFromCard(oldCertificate);
    logger()->info("RezedeificationManager::replaceCertificate(). END");
    return;
  }
  logger()->info("RezedeificationManager::replaceCertificate(). IDPRIME");
  char label[128] = {};
  long length = sizeof label - 1;
  MrvProfile* profile = g != nullptr ? g->profile() : nullptr;
  if (profile == nullptr || mrvGetProfileAttr(profile, MRVPROFILE_ATTR_SKEY_TOKEN, label, &length) != 0)
    length = 0;
  label[length > 0 && length < static_cast<long>(sizeof label) ? length : 0] = 0;
  // The renewal binds the old token into the signing context, not into this
  // profile: then the token found for the renewal names the card.
  const QString signatureToken = label[0] != 0 ? QString::fromUtf8(label) : m_oldToken.label;
  SessionCloser mainSession;
  if (selectedTokenIsMainToken(signatureToken))
    logger()->info("RezedeificationManager::replaceCertificate(). the selected token is its own main token");
  else
    mainSession.hold(loginToBaseToken(signatureToken));
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (loginWithHeldPin(m_oldCardPin) != Pkcs11Utils::P11R_OK)
    throw RezedeificationException(tr("Wystąpił błąd podczas logowania do karty."));
  // These cards take the renewed certificate only once the old one is gone.
  // A refused write puts the old certificate back, so the card is never left
  // without one.
  deleteCertFromCard(oldCertificate);
  try {
    saveCertToCard(newCertificate, RezedeificationParameters::OLD_CARD);
  } catch (const RezedeificationException&) {
    logger()->error("RezedeificationManager::replaceCertificate(). writing the old certificate back");
    if (p11.installCert(oldCertificate, objectLabel(oldCertificate)) != Pkcs11Utils::P11R_OK)
      logger()->error("RezedeificationManager::replaceCertificate(). the old certificate could not be restored");
    throw;
  }
  logger()->info("RezedeificationManager::replaceCertificate(). END");
}

void RezedeificationManager::installCertToCard(const SignedCertificate& oldCertificate,
                                               const SignedCertificate& newCertificate)
{
  logger()->info("RezedeificationManager::installCertToCard(). BEGIN");
  if (m_carrierType == RezedeificationServiceConnector::WITHOUT_CHANGES) {
    loginToCard(RezedeificationParameters::OLD_CARD);
    replaceCertificate(oldCertificate, newCertificate);
  }
  logger()->info("RezedeificationManager::installCertToCard(). END");
}

bool RezedeificationManager::installCertificateOnToken(const QByteArray& certificate, const QByteArray& keyId,
                                                       TokenDescription token)
{
  logger()->info("RezedeificationManager::installCertificateOnToken(). BEGIN");
  const corehandles::CoreCertificate received(certificate.constData(), static_cast<std::size_t>(certificate.size()));
  if (received.get() == nullptr)
    throw RezedeificationException(tr(kBadAnswer));
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  const std::string id(keyId.constData(), static_cast<std::size_t>(keyId.size()));
  // Only a certificate of the very key it was asked for is written: the
  // service's answer is not trusted to name the right key.
  std::list<std::pair<std::string, std::string>> keys;
  bool keyMatches = false;
  if (p11.getPublicKeysFromToken(keys, token) == Pkcs11Utils::P11R_OK) {
    const QByteArray spki = spkiDer(*received.get());
    for (const auto& k : keys)
      keyMatches = keyMatches || (k.first == id && !spki.isEmpty() && k.second == spki.toStdString());
  }
  if (!keyMatches) {
    logger()->error("RezedeificationManager::installCertificateOnToken(). the key does not match");
    throw RezedeificationException(tr(kBadAnswer));
  }
  p11.setSelectedSlot(token);
  SignedCertificate found;
  if (p11.getCertificateFromTokenByPublickKeyID(&found, token, id) != Pkcs11Utils::P11R_OK) {
    m_newIsTolvo = token.cloudToken && token.slotDescription.contains(QLatin1String("tolvo"), Qt::CaseSensitive);
    m_newToken = token;
    loginToCard(RezedeificationParameters::NEW_CARD);
    m_recertificationType = m_newIsTolvo ? 3 : 2;
    saveCertToCard(*received.get(), RezedeificationParameters::NEW_CARD);
    erasePin(false);
  } else {
    m_oldIsTolvo = Pkcs11Utils::isKarvenLib(token.libraryPath) &&
                   token.slotDescription.contains(QLatin1String("tolvo"), Qt::CaseSensitive);
    m_oldToken = token;
    loginToCard(RezedeificationParameters::OLD_CARD);
    m_recertificationType = m_oldIsTolvo ? 1 : 0;
    replaceCertificate(found, *received.get());
    erasePin(true);
  }
  logger()->info("RezedeificationManager::installCertificateOnToken(). END");
  return true;
}
