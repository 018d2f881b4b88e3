#include "rezede/RezedeificationManager.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <regex>
#include <vector>

#include "asnbitst.h"
#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "engine/MVSecret.h"
#include "cards/Pkcs11Utils.h"
#include "documents/SelectUserCertificateDialog.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationTimeDialog.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/tokens/tokenapi.h"
#include "src/misc/copyrigh.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "x509time.h"

// The logged entry points of the token search (declared by the interface's
// entry table only).
extern "C" int mrvPkcs11GetTokenIterator(MRVctx* mrvCtx, Pkcs11TokenIterator** it) noexcept;
extern "C" int mrvPkcs11GetTokenInfo(Pkcs11TokenIterator* it, char* slotDescription, char* manufacturerID,
                                     char* tokenLabel, char** keyId, long* keyIdLen, SignedCertificate** crt,
                                     char** libName, long* libNameLen, char* tokenModel,
                                     char* tokenSerialNumber) noexcept;
extern "C" int mrvUnloadPkcs11Libraries() noexcept;

const char RezedeificationManager::SIGNATURE_TOKEN_NAME[] = "KARVEN";
const char RezedeificationManager::DALVON_ISSUER_DN[] = "Dalvon";

namespace {

RezedeificationLogger* logger()
{
  return RezedeificationLogger::get();
}

const char kKeyUsageOid[] = "2.5.29.15";
const char kProgramTitle[] = QT_TRANSLATE_NOOP("QObject", "MORVELAN Odnowienie certyfikatu");

QString trQ(const char* text)
{
  return QCoreApplication::translate("QObject", text);
}

// Overwrites the text (the suite's wipe: a buffer still shared with another
// holder is left to that holder, never copied and the copy wiped), then lets
// it go.
void wipe(QString& text) { mvWipe(text); }

void wipe(QByteArray& bytes)
{
  if (bytes.isEmpty())
    return;
  std::fill(bytes.begin(), bytes.end(), '\0');
  bytes.clear();
}

// The dotted parts of a version as numbers; a part that is not a number
// counts as -1, so that it never passes for a newer one.
std::vector<long long> versionParts(const QByteArray& version)
{
  std::vector<long long> parts;
  for (const QByteArray& p : version.split('.')) {
    bool ok = false;
    const long long n = p.trimmed().toLongLong(&ok);
    parts.push_back(ok && n >= 0 ? n : -1);
  }
  return parts;
}

QString dnText(const DistinguishedName& dn)
{
  QStringList lines;
  MVGuiUtils::convertDnToQStringList(&dn, lines, false, false);
  return lines.join(QStringLiteral(","));
}

// A blank-padded fixed field of the token iteration, trimmed.
QString fixedText(const char* field, std::size_t size)
{
  return QString::fromUtf8(field, static_cast<int>(strnlen(field, size))).trimmed();
}

bool isCaCertificate(const SignedCertificate& certificate)
{
  const Extension* e = certificate.tbsCertificate.extensions.inner.findExtension(kKeyUsageOid);
  ASNbitstr bits;
  return e != nullptr && bits.readFromOctStr(&e->extnValue, 0) > 0 && bits[5] != 0;
}

void setProfileText(MrvProfile* profile, long id, const QByteArray& value)
{
  if (profile != nullptr && !value.isEmpty())
    mrvSetProfileAttr(profile, id, value.constData(), static_cast<long>(value.size()));
}

}  // namespace

RezedeificationManager::RezedeificationManager(GuiCtx* ctx)
    : m_serviceConnector(ctx != nullptr               ? ctx->tlsCtx()
                         : GuiCtx::current() != nullptr ? GuiCtx::current()->tlsCtx()
                                                        : nullptr,
                         ctx != nullptr               ? ctx->confManager()
                         : GuiCtx::current() != nullptr ? GuiCtx::current()->confManager()
                                                        : nullptr),
      m_title(trQ(kProgramTitle)),
      m_ctx(ctx)
{
  logger()->info("RezedeificationManager inited");
}

RezedeificationManager::~RezedeificationManager()
{
  wipeSecrets();
  releaseNewCardCtx();
}

GuiCtx* RezedeificationManager::guiCtx() const
{
  return m_ctx != nullptr ? m_ctx : GuiCtx::current();
}

void RezedeificationManager::setNewCardCtx(MRVctx* ctx)
{
  if (ctx == m_newCardCtx)
    return;
  releaseNewCardCtx();
  m_newCardCtx = ctx;
}

void RezedeificationManager::releaseNewCardCtx()
{
  if (m_newCardCtx != nullptr)
    mrvDeleteObject(m_newCardCtx);
  m_newCardCtx = nullptr;
}

void RezedeificationManager::wipeCardPins()
{
  // Their last use: the buffers are overwritten whoever shares them (the four
  // may share one another's).
  for (QString* s : {&m_oldCardKnownPin, &m_oldCardPin, &m_newCardKnownPin, &m_newCardPin}) {
    mvWipeInPlace(*s);
    s->clear();
  }
  // Without their PINs the carriers are logged in to again when next needed.
  m_oldCardLoggedIn = m_newCardLoggedIn = false;
}

void RezedeificationManager::wipeSecrets()
{
  for (QString* s : {&m_recertificationCode, &m_oldCardKnownPin, &m_oldCardPin, &m_newCardKnownPin, &m_newCardPin,
                     &m_installTolvoCode})
    wipe(*s);
}

bool RezedeificationManager::versionAllows(const QByteArray& minimum, const QByteArray& version)
{
  if (minimum.trimmed().isEmpty())
    return true;
  std::vector<long long> need = versionParts(minimum);
  std::vector<long long> have = versionParts(version);
  const std::size_t n = std::max(need.size(), have.size());
  need.resize(n, 0);
  have.resize(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (need[i] < 0)
      return false;
    if (have[i] != need[i])
      return have[i] > need[i];
  }
  return true;
}

bool RezedeificationManager::init()
{
  if (m_initialized)
    return true;
  logger()->info("RezedeificationManager::init(). BEGIN");
  m_serviceConnector.setQualCertService();
  m_minVersion.clear();
  m_serviceConnector.getRezedeificationParameters(m_minVersion, m_maxAdditionalPeriod,
                                                  m_maxAdditionalPeriodForeignCa);
  const QByteArray version = QByteArray(Copyright()[4]);
  logger()->info("RezedeificationManager::init(). minimal version: " + m_minVersion.toStdString() +
                     " program version: " + version.toStdString(),
                 "PARAMETERS");
  if (!versionAllows(m_minVersion, version)) {
    logger()->warning("RezedeificationManager::init(). the program is older than the service demands");
    logger()->info("RezedeificationManager::init(). return false END");
    return false;
  }
  m_initialized = true;
  logger()->info("RezedeificationManager::init(). return true END");
  return true;
}

void RezedeificationManager::deinit()
{
  logger()->info("RezedeificationManager::deinit(). BEGIN");
  m_oldCardLoggedIn = m_newCardLoggedIn = m_oldCardBaseLoggedIn = m_newCardBaseLoggedIn = false;
  wipeSecrets();
  m_mail.clear();
  m_phoneNumber.clear();
  wipe(m_sessionId);
  m_oldKeyId.clear();
  m_newKeyId.clear();
  releaseNewCardCtx();
  Pkcs11Utils::Instance().deinitLibrary();
  if (GuiCtx* ctx = guiCtx(); ctx != nullptr && ctx->ctx() != nullptr)
    mrvClearSetUserCrtAndKeys(ctx->ctx(), true);
  logger()->info("RezedeificationManager::deinit(). END");
}

void RezedeificationManager::setQualSession()
{
  m_serviceConnector.setQualCertService();
}

RezedeificationParameters::Language RezedeificationManager::getLanguage() const
{
  if (m_language.compare(QLatin1String("pl"), Qt::CaseInsensitive) == 0)
    return RezedeificationParameters::POLISH;
  if (m_language.compare(QLatin1String("uk"), Qt::CaseInsensitive) == 0)
    return RezedeificationParameters::UKRAINIAN;
  if (m_language.compare(QLatin1String("ru"), Qt::CaseInsensitive) == 0)
    return RezedeificationParameters::RUSSIAN;
  return RezedeificationParameters::ENGLISH;
}

void RezedeificationManager::setLanguage(const QString& language)
{
  m_language = language;
  m_title = trQ(kProgramTitle);
  QString text;
  try {
    m_serviceConnector.downloadDictionary(getLanguage());
    return;
  } catch (const RezedeificationException& e) {
    text = QString::fromLocal8Bit(e.what());
  } catch (const std::exception&) {
    logger()->error("RezedeificationManager::setLanguage(). downloadDictionary exception");
    text = QCoreApplication::translate("QObject", "Wystąpił nieoczekiwany błąd");
  }
  m_title = trQ(kProgramTitle);
  InformationDialog dialog(m_title, text, InformationDialog::ButtonNone, InformationDialog::IconWarning, m_parent,
                           true);
  dialog.exec();
}

int RezedeificationManager::getRezedeificationType() const
{
  switch (m_carrierType) {
    case RezedeificationServiceConnector::WITHOUT_CHANGES:
      return m_oldIsTolvo ? RezedeificationParameters::SAME_TOLVO : RezedeificationParameters::SAME_CARD;
    case RezedeificationServiceConnector::NEW_TOLVO:
      return RezedeificationParameters::NEW_TOLVO;
    default:
      return RezedeificationParameters::NEW_CARD_TYPE;
  }
}

bool RezedeificationManager::cardIsInReader(int cardType)
{
  const TokenDescription& token = cardType != RezedeificationParameters::OLD_CARD ? m_newToken : m_oldToken;
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (p11.initLibrary(token.libraryPath) != Pkcs11Utils::P11R_OK)
    throw RezedeificationException(tr("Nie udało sie zainicjować biblioteki PKCS#11"));
  if (p11.selectTokenBySerialNumberAndName(token.serialNumber, token.label, token.slotDescription))
    return true;
  const QString text =
      tr("Nie udało się wybrać tokenu. ") +
      (cardType != RezedeificationParameters::OLD_CARD
           ? tr("Włóż nową kartę, na której został rozpoczęty proces odnowienia.")
           : tr("Włóż kartę z certyfikatem do odnowienia, na której został rozpoczęty proces odnowienia."));
  MorvelanMessageBox box(QMessageBox::Critical, m_title, text, QMessageBox::Ok, m_parent);
  box.exec();
  return false;
}

bool RezedeificationManager::askCancel() const
{
  MorvelanMessageBox box(QMessageBox::Question, tr("Błąd"), tr("Czy chcesz anulować recertyfikację?"),
                         QMessageBox::Yes | QMessageBox::No, m_parent);
  return box.exec() == QMessageBox::Yes;
}

bool RezedeificationManager::showInsertCard(int cardType)
{
  for (;;) {
    logger()->info("RezedeificationManager showInsertCard(). BEGIN");
    const QString text = cardType != RezedeificationParameters::OLD_CARD
                             ? tr("Proszę włożyć nową kartę.")
                             : tr("Włóż dotychczasową kartę z certyfikatem do odnowienia lub kliknij Dalej w "
                                  "przypadku odnowienia certyfikatu tolvo.");
    InformationDialog dialog(trQ(kProgramTitle), text, InformationDialog::ButtonNext, InformationDialog::IconCard,
                             m_parent, false);
    if (dialog.exec() == QDialog::Accepted)
      return true;
    if (askCancel()) {
      logger()->warning("RezedeificationManager::showInsertCard(). Rezedeification cancelled");
      logger()->info("RezedeificationManager showInsertCard(). END");
      return false;
    }
  }
}

RezedeificationParameters::DateChoice RezedeificationManager::getRezedeificationDateChoice()
{
  logger()->info("RezedeificationManager getRezedeificationDateChoice(). BEGIN ");
  for (;;) {
    RezedeificationTimeDialog dialog(m_parent);
    if (dialog.exec() == QDialog::Accepted) {
      logger()->info("RezedeificationManager getRezedeificationDateChoice(). END ");
      return dialog.getDateChoice();
    }
    if (askCancel()) {
      logger()->info("RezedeificationManager getRezedeificationDateChoice(). END ");
      throw RezedeificationException(tr("Anulowano operację."));
    }
  }
}

void RezedeificationManager::erasePin(bool old)
{
  QString& pin = old ? m_oldCardKnownPin : m_newCardKnownPin;
  if (pin.isEmpty())
    return;
  // A literal in read-only storage (no typed secret) gets a writable copy.
  if (pin.data_ptr()->ref.isStatic())
    pin.detach();
  // In the stored buffer itself: writing through begin() would detach and
  // zero a fresh copy, leaving the PIN where every other holder reads it.
  mvWipeInPlace(pin);
}

void RezedeificationManager::deleteCertFromCard(const SignedCertificate& certificate)
{
  if (Pkcs11Utils::Instance().removeCert(certificate) != Pkcs11Utils::P11R_OK)
    throw RezedeificationException(tr("Nie udało się skasować starego certyfikatu z karty."));
}

void RezedeificationManager::registryCert(const SignedCertificate&)
{
  throw RezedeificationException(tr("Nie można zarejestrować certyfikatu w magazynie systemowym."));
}

// ------------------------------------------------------------ session opening

bool RezedeificationManager::checkRezedeificationCode(QString recertificationCode, QString pokCode)
{
  static const char* const kEndFalse = "RezedeificationManager::checkRezedeificationCode(). return false END";
  logger()->info("RezedeificationManager::checkRezedeificationCode(). BEGIN");
  if (!pokCode.isEmpty())
    logger()->info("RezedeificationManager::checkRezedeificationCode(). pokCode: " + pokCode.toStdString(),
                   "PARAMETERS");
  // Non-qualified codes carry the prefix at their start or have 8 characters.
  const bool nonQualified = recertificationCode.startsWith(QLatin1String("UNQUAL"), Qt::CaseSensitive) ||
                            recertificationCode.size() == 8;
  m_isQualified = !nonQualified;
  if (m_isQualified)
    m_serviceConnector.setQualCertService();
  else
    m_serviceConnector.setNonQualCertService();
  // A copy of its own (the code dialog wipes its copy when it goes); a code
  // refused before goes wiped.
  wipe(m_recertificationCode);
  mvAppendCopy(m_recertificationCode, recertificationCode);
  m_hideDocumentNumber = false;
  m_restoreDocumentNumber = false;

  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  try {
    m_sessionId = m_serviceConnector.openSession(m_carrierType, m_validPeriod, m_plusRemainingDays,
                                                 m_exchangeCardProgram, m_isRezedeForeignCa, m_hideDocumentNumber,
                                                 m_restoreDocumentNumber, recertificationCode, pokCode);
  } catch (const RezedeificationException& e) {
    QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    MorvelanMessageBox box(QMessageBox::Critical, m_title, QString::fromLocal8Bit(e.what()));
    box.exec();
    QApplication::restoreOverrideCursor();
    logger()->info(kEndFalse);
    return false;
  } catch (...) {
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();

  if (!m_sessionId.isEmpty()) {
    logger()->info("RezedeificationManager  m_serviceConnector.openSession() return sessionID: " +
                   m_sessionId.toStdString());
    logger()->info("RezedeificationManager::checkRezedeificationCode(). return true END");
    return true;
  }
  logger()->error("RezedeificationManager  m_serviceConnector.openSession() return EMPTY sessionID");
  logger()->info(kEndFalse);
  return false;
}

// ------------------------------------------------------------ the certificate to renew

bool selectCertificate(MRVctx* ctx, QByteArray& keyId, QString& label, QString& slotDescription,
                       QByteArray& certificateDer, QByteArray& modulePath, QString& serialNumber, QString& model,
                       const QString& title, bool qualifiedOnly)
{
  static const std::string kPrefix = "selectCertificate(). ";
  logger()->info(kPrefix + "BEGIN");
  Pkcs11TokenIterator* raw = nullptr;
  if (mrvPkcs11GetTokenIterator(ctx, &raw) != 0 || raw == nullptr) {
    logger()->error(kPrefix + "no token iterator END");
    return false;
  }
  struct IteratorRelease {
    void operator()(Pkcs11TokenIterator* it) const { mrvDeleteObject(it); }
  };
  std::unique_ptr<Pkcs11TokenIterator, IteratorRelease> iterator(raw);

  X509time now;
  now.buildNow(true);
  const long long nowSeconds = now.exportTime(true);
  std::list<CertificateDesc> candidates;
  // Each entry's certificate and buffers, released whether it is kept or not.
  struct Entry {
    char slotDescription[64] = {};
    char manufacturer[32] = {};
    char label[32] = {};
    char model[16] = {};
    char serialNumber[16] = {};
    char* keyId = nullptr;
    long keyIdLength = 0;
    SignedCertificate* certificate = nullptr;
    char* modulePath = nullptr;
    long modulePathLength = 0;
    ~Entry()
    {
      if (keyId != nullptr)
        mrvDeleteBuffer(keyId, keyIdLength);
      if (modulePath != nullptr)
        mrvDeleteBuffer(modulePath, modulePathLength);
      if (certificate != nullptr)
        mrvDeleteObject(certificate);
    }
  };
  // The iteration ends at its first entry without a certificate; the bound
  // only keeps a broken module from running it for ever.
  for (int guard = 0; guard < 100000; ++guard) {
    Entry e;
    if (mrvPkcs11GetTokenInfo(iterator.get(), e.slotDescription, e.manufacturer, e.label, &e.keyId, &e.keyIdLength,
                              &e.certificate, &e.modulePath, &e.modulePathLength, e.model, e.serialNumber) != 0 ||
        e.certificate == nullptr)
      break;
    const QString entryLabel = fixedText(e.label, sizeof e.label);
    const std::string path = e.modulePath != nullptr ? std::string(e.modulePath, strnlen(e.modulePath,
                                                           static_cast<std::size_t>(e.modulePathLength)))
                                                     : std::string();
    logger()->info(kPrefix + "label: " + entryLabel.toStdString() + " module: " + path);
    const long long notBefore = e.certificate->tbsCertificate.validity.notBefore.exportTime(true);
    const bool signatureToken = entryLabel.startsWith(QLatin1String(RezedeificationManager::SIGNATURE_TOKEN_NAME)) ||
                                entryLabel.contains(QLatin1String("Digital"), Qt::CaseSensitive);
    if (!signatureToken || notBefore < 0 || notBefore >= nowSeconds)
      continue;
    logger()->info(kPrefix + "subject: " + dnText(e.certificate->tbsCertificate.subject).toStdString());
    if (isCaCertificate(*e.certificate))
      continue;
    const QString issuer = dnText(e.certificate->tbsCertificate.issuer);
    if (qualifiedOnly && !issuer.contains(QLatin1String(RezedeificationManager::DALVON_ISSUER_DN),
                                          Qt::CaseInsensitive))
      continue;
    CertificateDesc d;
    std::memcpy(d.slotDescription, e.slotDescription, sizeof d.slotDescription);
    std::memcpy(d.tokenManufacturer, e.manufacturer, sizeof d.tokenManufacturer);
    std::memcpy(d.tokenLabel, e.label, sizeof d.tokenLabel);
    std::memcpy(d.tokenModel, e.model, sizeof d.tokenModel);
    std::memcpy(d.tokenSerialNumber, e.serialNumber, sizeof d.tokenSerialNumber);
    if (e.keyId != nullptr && e.keyIdLength > 0)
      d.keyId.assign(e.keyId, static_cast<std::size_t>(e.keyIdLength));
    d.modulePath = path;
    d.certificate = *e.certificate;
    e.certificate->writeToVector(d.certificateDer);
    candidates.push_back(std::move(d));
  }
  iterator.reset();

  if (candidates.empty()) {
    logger()->info(kPrefix + "no candidate END");
    return false;
  }
  const CertificateDesc* chosen = &candidates.front();
  if (candidates.size() > 1) {
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    SelectUserCertificateDialog dialog(nullptr);
    SignedCertificateList list;
    for (CertificateDesc& d : candidates)
      list.append(&d.certificate);
    dialog.setCertificates(list);
    const int answer = dialog.exec();
    const SignedCertificate* picked = dialog.getSelectedCertificate();
    QApplication::restoreOverrideCursor();
    if (answer == 0 || picked == nullptr) {
      logger()->info(kPrefix + "selection rejected END");
      return false;
    }
    chosen = nullptr;
    for (const CertificateDesc& d : candidates)
      if (&d.certificate == picked)
        chosen = &d;
    if (chosen == nullptr)
      return false;
  }

  keyId = QByteArray(chosen->keyId.data(), static_cast<int>(chosen->keyId.size()));
  label = fixedText(chosen->tokenLabel, sizeof chosen->tokenLabel);
  slotDescription = fixedText(chosen->slotDescription, sizeof chosen->slotDescription);
  model = fixedText(chosen->tokenModel, sizeof chosen->tokenModel);
  serialNumber = fixedText(chosen->tokenSerialNumber, sizeof chosen->tokenSerialNumber);
  certificateDer = QByteArray(chosen->certificateDer.data(), static_cast<int>(chosen->certificateDer.size()));
  modulePath = QByteArray(chosen->modulePath.c_str());

  const QString module = QString::fromUtf8(modulePath);
  if (GuiCtx* g = GuiCtx::current())
    g->setPkcs11Library(module);
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  p11.deinitLibrary();
  const int rc = p11.initLibrary(module);
  if (rc != Pkcs11Utils::P11R_OK) {
    MorvelanMessageBox box(QMessageBox::Critical, title, Pkcs11Utils::getErrorText(rc), QMessageBox::Ok);
    box.exec();
    logger()->error(kPrefix + "module not loaded END");
    return false;
  }
  logger()->info(kPrefix + "END");
  return true;
}

std::pair<bool, QString> RezedeificationManager::findCertificate(bool oldCert, SignedCertificate& certificate,
                                                                 QByteArray& keyId, QString& readerName)
{
  static const std::string kPrefix = "RezedeificationManager::findCertificate(). ";
  logger()->info(kPrefix + "BEGIN");
  GuiCtx* g = guiCtx();
  MRVctx* ctx = oldCert ? (g != nullptr ? g->ctx() : nullptr) : m_newCardCtx;
  MrvProfile* profile = ctx != nullptr ? mrvGetProfileFromCtx(ctx) : nullptr;
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (oldCert && !m_newToken.serialNumber.isEmpty()) {
    p11.deinitLibrary();
    p11.initLibrary(m_newToken.libraryPath);
  }
  mrvUnloadPkcs11Libraries();

  QByteArray foundKeyId, der, modulePath;
  QString label, slotDescription, serialNumber, model;
  if (ctx == nullptr || !selectCertificate(ctx, foundKeyId, label, slotDescription, der, modulePath, serialNumber,
                                           model, m_title, m_isQualified)) {
    logger()->info(kPrefix + "Certificate not found");
    return {false, tr("Nie znaleziono certyfikatu. ") +
                       tr("Włóż kartę z certyfikatem do odnowienia lub skonfiguruj token tolvo na tym komputerze.")};
  }
  const bool isKarven = Pkcs11Utils::isKarvenLib(QString::fromUtf8(modulePath));
  readerName = slotDescription;

  setProfileText(profile, MRVPROFILE_ATTR_SKEY_TOKEN, label.toUtf8());
  setProfileText(profile, MRVPROFILE_ATTR_READER_NAME, slotDescription.toUtf8());
  setProfileText(profile, MRVPROFILE_ATTR_SKEY_ID, foundKeyId);
  setProfileText(profile, MRVPROFILE_ATTR_PKCS11_LIB, modulePath);
  setProfileText(profile, MRVPROFILE_ATTR_SKEY_CERT, der);
  int rc = mrvSetConfigPkcsLib(ctx, modulePath.constData());
  if (rc <= 10)
    rc = mrvReloadDevice(ctx);
  if (rc <= 10)
    rc = mrvAuthenticateEx(ctx, 0);
  if (rc > 10) {
    logger()->error(kPrefix + "binding failed: " + std::to_string(rc));
    return {false, tr("Nie udało się zapisać w kontekście wybranego certyfikatu.") + QStringLiteral("\n") +
                       (g != nullptr ? g->getErrorText(rc) : QString::number(rc))};
  }
  if (certificate.readFromBuff(der.constData(), der.size(), 0) <= 0)
    return {false, tr("Niepoprawny format certyfikatu.")};

  // The token is kept as its slot shows it (the maker and the slot too), so
  // that later lookups find this token of the card and no other.
  QString manufacturerId;
  int slotIndex = 0;
  if (!p11.selectTokenByName(label, slotDescription)) {
    MorvelanMessageBox box(QMessageBox::Critical, m_title,
                           tr("Nie udało się wybrać tokenu. ") + tr("Włóż kartę z certyfikatem do odnowienia."));
    box.exec();
  } else {
    slotIndex = p11.selectedSlotIndex();
    QString slotLabel, slotSerial, slotReader, slotModel;
    if (p11.getTokenInfo(slotIndex, slotLabel, slotSerial, slotReader, slotModel, manufacturerId) !=
        Pkcs11Utils::P11R_OK)
      manufacturerId.clear();
  }
  const bool tolvo = isKarven && slotDescription.contains(QLatin1String("tolvo"), Qt::CaseSensitive);
  logger()->info(kPrefix + (tolvo ? "Selected cert is tolvo" : "Selected cert isn't tolvo"));
  TokenDescription& token = oldCert ? m_oldToken : m_newToken;
  token.label = label;
  token.slotDescription = slotDescription;
  token.serialNumber = serialNumber;
  token.model = model;
  token.manufacturerId = manufacturerId;
  token.slotIndex = slotIndex;
  token.libraryPath = QString::fromUtf8(modulePath);
  if (oldCert) {
    m_oldIsTolvo = tolvo;
    m_oldKeyId = foundKeyId;
    m_oldCertDer = der;
  } else {
    m_newIsTolvo = tolvo;
    m_newKeyId = foundKeyId;
    m_newCertBytes = der;
  }
  keyId = foundKeyId;
  logger()->info(kPrefix + "Certificate selected");
  return {true, QString()};
}

std::time_t RezedeificationManager::newCertificateEnd(int dateChoice, std::time_t now) const
{
  std::time_t base = now;
  if (m_plusRemainingDays || dateChoice == RezedeificationParameters::AFTER_END_PREVIOUS) {
    const long long notAfter = m_oldCert.tbsCertificate.validity.notAfter.exportTime(true);
    if (dateChoice != RezedeificationParameters::NOW && notAfter >= 0)
      base = static_cast<std::time_t>(notAfter);
    if (m_plusRemainingDays && notAfter >= 0)
      base += static_cast<std::time_t>(std::min<long long>(std::max<long long>(notAfter - now, 0),
                                                           kMaxRemainingSeconds));
  }
  std::tm local{};
  localtime_r(&base, &local);
  local.tm_year += m_validPeriod / 12;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

bool RezedeificationManager::findAndCheckCertificate(bool oldCert, QByteArray& keyId, bool checkCard,
                                                     int dateChoice)
{
  static const std::string kPrefix = "RezedeificationManager::findAndCheckCertificate(). ";
  logger()->info(kPrefix + "BEGIN");
  const QString title = trQ(kProgramTitle);
  QString readerName;
  std::pair<bool, QString> found = findCertificate(oldCert, m_oldCert, keyId, readerName);
  while (!found.first) {
    InformationDialog dialog(title, found.second, InformationDialog::ButtonNext, InformationDialog::IconWarning,
                             m_parent, true);
    if (dialog.exec() != QDialog::Accepted && askCancel()) {
      logger()->warning(kPrefix + "Rezedeification cancelled");
      throw RezedeificationException(tr("Anulowano operację."));
    }
    found = findCertificate(oldCert, m_oldCert, keyId, readerName);
  }

  const std::time_t now = std::time(nullptr);
  if (checkCard) {
    const QString model = oldCert ? m_oldToken.model : m_newToken.model;
    const std::time_t end = oldCert && !m_oldIsTolvo ? newCertificateEnd(dateChoice, now) : 0;
    QString errorText;
    if (!cardIsSupported(errorText, model, readerName, end)) {
      InformationDialog dialog(title, errorText, InformationDialog::ButtonNone, InformationDialog::IconWarning,
                               m_parent, true);
      dialog.exec();
      return false;
    }
  }
  if (!oldCert)
    return true;

  const long long notAfter = m_oldCert.tbsCertificate.validity.notAfter.exportTime(true);
  const long long notBefore = m_oldCert.tbsCertificate.validity.notBefore.exportTime(true);
  const int days = m_serviceConnector.m_rezedeDaysBeforeEndCrtValid;
  QString text;
  int retryChoice = dateChoice;
  if (notAfter < now) {
    logger()->info(kPrefix + "Expired certificate");
    text = tr("Certyfikat jest przeterminowany. Odnowienie przeterminowanego certyfikatu nie jest możliwe. ");
  } else if (notBefore > now) {
    logger()->info(kPrefix + "Certificate before validity time");
    text = tr("Certyfikat jest przed terminem ważności. Odnowienie takiego certyfikatu nie jest możliwe. ");
  } else if (dateChoice == RezedeificationParameters::AFTER_END_PREVIOUS &&
             notAfter > static_cast<long long>(now) + static_cast<long long>(days) * 86400) {
    text = tr("Stary certyfikat konczy się poźniej niż %n dni. ", nullptr, static_cast<int>(days)) +
           tr("Odnowienie takiego certyfikatu od daty końca poprzedniego nie jest możliwe. ");
    retryChoice = RezedeificationParameters::AFTER_END_PREVIOUS;
  }
  if (!text.isEmpty()) {
    InformationDialog dialog(title, text, InformationDialog::ButtonRetry, InformationDialog::IconWarning, m_parent,
                             true);
    if (dialog.exec() == QDialog::Accepted)
      return findAndCheckCertificate(true, keyId, checkCard, retryChoice);
    return false;
  }
  if (m_plusRemainingDays) {
    const long long remaining = notAfter - now;
    const long long added = remaining >= kMaxRemainingSeconds ? 90 : remaining / 86400;
    logger()->info(kPrefix + "days added: " + std::to_string(added));
  }
  logger()->info(kPrefix + "END");
  return true;
}

bool RezedeificationManager::cardIsSupported(QString& errorText, const QString& model, const QString& readerName,
                                             std::time_t newCertificateEnd)
{
  static const std::string kPrefix = "RezedeificationManager::cardIsSupported(). ";
  if (!m_isQualified || model.contains(QLatin1String("tolvo"), Qt::CaseSensitive)) {
    logger()->info(kPrefix + "Card model is supported!");
    return true;
  }
  QString fullName = model;
  if (model.contains(QLatin1String("ID Prime"), Qt::CaseSensitive) && !readerName.isEmpty()) {
    try {
      const QString kind = Pkcs11Utils::getCardTypeForThales(readerName);
      if (!kind.isEmpty())
        fullName = model + QStringLiteral("_") + kind;
    } catch (...) {
      // The type stays unknown: the plain model is compared.
    }
  }
  const QByteArray wanted = fullName.toUtf8();
  const auto it = std::find_if(m_supportedCards.cbegin(), m_supportedCards.cend(),
                               [&](const SupportedCardModel& c) { return c.model == wanted; });
  if (it == m_supportedCards.cend()) {
    logger()->info(kPrefix + "Card model is not supported!");
    errorText = tr("Ten model karty nie jest obsługiwany.");
    return false;
  }
  if (newCertificateEnd != 0 && it->hasMaxCertificateValidityDate) {
    logger()->info(kPrefix + "card limit: " + std::to_string(it->maxCertificateValidityDate) +
                   " new end: " + std::to_string(newCertificateEnd));
    if (it->maxCertificateValidityDate < newCertificateEnd) {
      logger()->info(kPrefix + "End time of certificate is after validity of Card!");
      errorText = tr("Recertyfikacja na taki okres nie jest możliwa") +
                  tr(", ponieważ data końca ważności nowego certyfikatu jest późniejsza niż data ważności karty.");
      return false;
    }
  }
  logger()->info(kPrefix + "Card model is supported!");
  return true;
}

bool RezedeificationManager::findTokenByKeyId(TokenDescription& token, const QByteArray& keyId)
{
  static const std::string kPrefix = "RezedeificationManager::findTokenByKeyId(). ";
  logger()->info(kPrefix + "BEGIN");
  QString text;
  try {
    GuiCtx* g = guiCtx();
    const QStringList modules = g != nullptr ? g->getPkcs11LibraryList() : QStringList();
    Pkcs11Utils& p11 = Pkcs11Utils::Instance();
    const std::string wanted(keyId.constData(), static_cast<std::size_t>(keyId.size()));
    for (const QString& path : modules) {
      if (path.isEmpty() || p11.initLibrary(path) != Pkcs11Utils::P11R_OK)
        continue;
      QList<TokenDescription> tokens;
      p11.getTokenList(tokens, true, false);
      for (TokenDescription& t : tokens) {
        std::list<std::pair<std::string, std::string>> keys;
        if (p11.getPublicKeysFromToken(keys, t) != Pkcs11Utils::P11R_OK)
          continue;
        logger()->info(kPrefix + "keys: " + std::to_string(keys.size()));
        for (const auto& k : keys)
          if (k.first == wanted) {
            token = t;
            if (token.libraryPath.isEmpty())
              token.libraryPath = path;
            logger()->info(kPrefix + "END");
            return true;
          }
      }
      p11.deinitLibrary();
    }
    throw RezedeificationException(tr("Nie znaleziono żadnego tokenu dla wybranego wniosku!"));
  } catch (const RezedeificationException& e) {
    text = QString::fromLocal8Bit(e.what());
  } catch (const std::regex_error& e) {
    text = tr("Wystąpił nieznany błąd. ") + QString::fromLocal8Bit(e.what());
  } catch (...) {
    text = tr("Wystąpił nieznany błąd.");
  }
  QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  MorvelanMessageBox box(QMessageBox::Warning, m_title, text, QMessageBox::Ok);
  box.exec();
  QApplication::restoreOverrideCursor();
  logger()->info(kPrefix + "not found END");
  return false;
}

// ------------------------------------------------------------ free functions

QString getCertSaveFilepath()
{
  const QString filters = QCoreApplication::translate("RezedeificationManager", "Certyfikat (*.crt *.cer *.pem)") +
                          QStringLiteral(";;") +
                          QCoreApplication::translate("RezedeificationManager", "Wszystkie pliki (*.*)");
  const QString proposed = MVGuiUtils::getUserLastPath() + QDir::separator() +
                           QCoreApplication::translate("RezedeificationManager", "certyfikat") +
                           QStringLiteral(".cer");
  QFileDialog::Options options = QFileDialog::DontResolveSymlinks;
  GuiCtx* g = GuiCtx::current();
  if (g != nullptr && g->confManager() != nullptr && g->confManager()->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  const QString path = QFileDialog::getSaveFileName(
      nullptr, QCoreApplication::translate("RezedeificationManager", "Zapisz certyfikat"), proposed, filters,
      nullptr, options);
  if (path.isEmpty())
    throw RezedeificationException(QCoreApplication::translate(
        "RezedeificationManager", "Błąd podczas wyboru ścieżki pod którą ma być zapisany certyfikat."));
  return path;
}

QString tolvoConfigurationProgram()
{
  static const QString kName = QStringLiteral("morvelan_tolvoconfiguration");
  const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kName;
  if (QFileInfo(beside).isExecutable())
    return beside;
  return QStringLiteral(MORVELAN_INSTALL_PREFIX "/bin/") + kName;
}

void runTolvoConfiguration(const QString& title)
{
  runTolvoConfiguration(title, tolvoConfigurationProgram());
}

void runTolvoConfiguration(const QString& title, const QString& program)
{
  // Started in the background, without a shell: the program path is used as
  // it stands, and a failed start is seen here.
  if (QProcess::startDetached(program, QStringList()))
    return;
  logger()->error("runTolvoConfiguration: the program could not be started: " + program.toStdString());
  MorvelanMessageBox box(QMessageBox::Critical, title,
                         QCoreApplication::translate("RezedeificationManager",
                                                     "Wystąpił błąd przy uruchamianiu MORVELAN Tolvo Konfiguracja!!!"));
  box.exec();
}
