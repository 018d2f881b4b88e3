// Signing the renewal application (a PDF) with the old card's key, or with
// the new card's key, which has no certificate yet: a temporary self-signed
// certificate of that key, made on the card, lets the core find and use it.
#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <ctime>
#include <list>
#include <string>
#include <utility>
#include <vector>

#include "algid.h"
#include "mainwindow/AtomicFileWriter.h"
#include "asnbitst.h"
#include "asnoids.h"
#include "cardservice/RezedeificationLogger.h"
#include "cards/Pkcs11Utils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationManager.h"
#include "rsaparam.h"
#include "signcert.h"
#include "src/api/core/ctxapi_int.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/protect/pdfprotectapi.h"
#include "src/src/profiles/mrvprofile_int.h"
#include "x509ext.h"

namespace {

RezedeificationLogger* logger()
{
  return RezedeificationLogger::get();
}

// Sets a profile attribute; an empty value is left unset.
void setAttr(MRVctx* ctx, long id, const QByteArray& value)
{
  // A null context or a context without a profile makes this a silent no-op. Because an empty
  // value is skipped, it does not clear what the profile already holds for that attribute.
  MrvProfile* profile = ctx != nullptr ? mrvGetProfileFromCtx(ctx) : nullptr;
  if (profile != nullptr && !value.isEmpty())
    (void)mrvSetProfileAttr(profile, id, value.constData(), static_cast<long>(value.size()));
}

// X.509 keeps each extension's value as an octet string around its own DER encoding, so the typed
// value is encoded into extnValue here. The list holds the pointer, which is why the element can
// be filled after it is appended.
void addExtension(TBSCertificate& tbs, const ASNobjectId& oid, bool critical, const ASNobject& value)
{
  Extension* e = new Extension();
  tbs.extensions.inner.AddTail(e);
  e->extnID = oid;
  e->critical = critical ? 1 : 0;
  value.writeToOctStr(&e->extnValue);
}

// The PIN as UTF-8 in a buffer that is cleared when it goes.
class Utf8Pin {
public:
  // toUtf8 makes a fresh array, so the clearing in the destructor overwrites exactly the bytes
  // handed out by get(). That pointer is valid only while the object lives, so callers keep the
  // object in a block around the store call.
  explicit Utf8Pin(const QString& pin) : bytes_(pin.toUtf8()) {}
  ~Utf8Pin() { bytes_.fill('\0'); }
  Utf8Pin(const Utf8Pin&) = delete;
  Utf8Pin& operator=(const Utf8Pin&) = delete;
  const char* get() const { return bytes_.constData(); }

private:
  QByteArray bytes_;
};

// Ends in a space because a second sentence, kPinText or kInsertText, is joined directly to it.
const char kTokenText[] = QT_TRANSLATE_NOOP("RezedeificationManager", "Nie udało się wybrać tokenu. ");
const char kInsertText[] = QT_TRANSLATE_NOOP(
    "RezedeificationManager", "Włóż kartę z certyfikatem do odnowienia i uruchom ponownie program.");
const char kPinText[] = QT_TRANSLATE_NOOP("RezedeificationManager", "Błąd podczas zapamiętania PIN'u do podpisu");
const char kContextText[] =
    QT_TRANSLATE_NOOP("RezedeificationManager", "Nie udało się zapisać w kontekście wybranego certyfikatu.");
const char kSignFailed[] = QT_TRANSLATE_NOOP("RezedeificationManager", "Nie udało się podpisać Wniosku. ");

// For the free functions here, which have no class to translate for. Inside the manager's methods
// name lookup finds the class's own tr first.
QString tr(const char* text)
{
  return QCoreApplication::translate("RezedeificationManager", text);
}

// The signed PDF, or the signing failure's exception.
QByteArray protectPdf(MRVctx* ctx, const QByteArray& pdf, GuiCtx* g)
{
  void* out = nullptr;
  long outLength = 0;
  // Signing is held to a stricter test than authentication: anything but 0 is a failure here, so a
  // generic warning (10) also ends in the exception.
  const int rc = mrvProtectPdfMem(ctx, nullptr, pdf.constData(), pdf.size(), &out, &outLength, 2, nullptr);
  if (rc != 0) {
    logger()->error("RezedeificationManager signContract(). mrvProtectPdfMem: " + std::to_string(rc));
    throw RezedeificationException(
        QCoreApplication::translate("RezedeificationManager", "Nie udało się podpisać wniosku o recertyfikację.") +
        QStringLiteral("\n") + (g != nullptr ? g->getErrorText(rc) : QString::number(rc)));
  }
  // The bytes are copied by length, since a PDF may hold zero bytes, and before the core's buffer
  // is released on the next line.
  QByteArray signedPdf(static_cast<const char*>(out), static_cast<int>(outLength));
  (void)mrvDeleteBuffer(out, outLength);
  return signedPdf;
}

// Being noreturn, it lets callers write a bare check of rc and carry on below it knowing the step
// succeeded. Without a GUI context the user sees the plain number instead of the core's text.
[[noreturn]] void contextFailure(int rc, GuiCtx* g, const char* step)
{
  logger()->error(std::string("RezedeificationManager signContract(). ") + step + ": " + std::to_string(rc));
  throw RezedeificationException(tr(kContextText) + QStringLiteral("\n") +
                                 (g != nullptr ? g->getErrorText(rc) : QString::number(rc)));
}

}  // namespace

// Returns the signed PDF or throws; there is no empty result to test for. For the old card the
// order is profile, logout, login, PIN, authentication, token selection, and only then the
// signature.
QByteArray RezedeificationManager::signContract(const QByteArray& pdf, int cardType)
{
  logger()->info("RezedeificationManager signContract(). BEGIN");
  if (cardType == RezedeificationParameters::NEW_CARD)
    return signContractByNewCard(pdf);
  GuiCtx* g = guiCtx();
  MRVctx* ctx = g != nullptr ? g->ctx() : nullptr;
  // These attributes tell the core which token, reader, key, certificate and PKCS#11 module to
  // use. They are set before the PIN is stored because a signing PIN is offered only to the token
  // it was stored for.
  setAttr(ctx, MRVPROFILE_ATTR_SKEY_TOKEN, m_oldToken.label.toUtf8());
  setAttr(ctx, MRVPROFILE_ATTR_READER_NAME, m_oldToken.slotDescription.toUtf8());
  setAttr(ctx, MRVPROFILE_ATTR_SKEY_ID, m_oldKeyId);
  setAttr(ctx, MRVPROFILE_ATTR_SKEY_CERT, m_oldCertDer);
  setAttr(ctx, MRVPROFILE_ATTR_PKCS11_LIB, m_oldToken.libraryPath.toUtf8());
  (void)mrvLogoutDevice(ctx);
  // Comes before the block below, which reads the PIN from m_oldCardPin.
  loginToCard(RezedeificationParameters::OLD_CARD);
  {
    Utf8Pin pin(m_oldCardPin);
    if (mrvStorePINUtf8(ctx, 1, pin.get()) != 0) {
      logger()->error("RezedeificationManager signContract(). mrvStorePINUtf8 failed");
      throw RezedeificationException(tr(kTokenText) + tr(kPinText));
    }
  }
  // Results up to and including 10, the generic warning, pass; 11 and above throw.
  const int rc = mrvAuthenticateEx(ctx, 0);
  if (rc > 10)
    contextFailure(rc, g, "mrvAuthenticateEx");
  // The core and Pkcs11Utils choose their token separately, so the card is selected here too. If
  // serial number, label and slot no longer match a token, the exception comes before anything is
  // signed.
  if (!Pkcs11Utils::Instance().selectTokenBySerialNumberAndName(m_oldToken.serialNumber, m_oldToken.label,
                                                                 m_oldToken.slotDescription))
    throw RezedeificationException(tr(kTokenText) + tr(kInsertText));
  QByteArray signedPdf = protectPdf(ctx, pdf, g);
  logger()->info("RezedeificationManager signContract(). END");
  return signedPdf;
}

// Does for the new card what signContract does for the old one, but in a cloned context and with a
// certificate it has to make first. The core authenticates three times on the way: without a
// certificate, with the provisional one inside generateCACert, and with the finished one.
QByteArray RezedeificationManager::signContractByNewCard(const QByteArray& pdf)
{
  logger()->info("RezedeificationManager signContractByNewCard(). BEGIN");
  GuiCtx* g = guiCtx();
  Pkcs11Utils& p11 = Pkcs11Utils::Instance();
  if (!p11.selectTokenBySerialNumberAndName(m_newToken.serialNumber, m_newToken.label, m_newToken.slotDescription))
    throw RezedeificationException(tr(kTokenText) + tr(kInsertText));
  MRVctx* clone = nullptr;
  // The new card's attributes, PIN and module go to the clone, so this method does not set them on
  // the context signContract uses for the old card.
  int rc = mrvCloneCtx(g != nullptr ? g->ctx() : nullptr, &clone);
  if (rc > 10)
    contextFailure(rc, g, "mrvCloneCtx");
  // From here on the code reaches the clone through m_newCardCtx, which generateCACert also reads;
  // it must be set before that call.
  setNewCardCtx(clone);
  // Refused before any login: the key to sign with must be the card's only one.
  std::list<std::pair<std::string, std::string>> keys;
  QString refusal;
  // A failed listing and an empty one give the same refusal. One key leaves the refusal text empty
  // and signing goes on; two or more are refused because nothing here could tell which one the
  // application means.
  if (p11.getKeysFromToken(keys, m_newToken) != Pkcs11Utils::P11R_OK || keys.empty())
    refusal = tr(kSignFailed) + tr("Na karcie nie ma kluczy.");
  else if (keys.size() > 1)
    refusal = tr(kSignFailed) + tr("Za dużo kluczy na karcie");
  // The user sees the text in a box, and the exception then carries the same text to the caller.
  if (!refusal.isEmpty()) {
    logger()->error("RezedeificationManager signContractByNewCard(). keys: " + std::to_string(keys.size()));
    MorvelanMessageBox box(QMessageBox::Critical, m_title, refusal, QMessageBox::Ok, m_parent);
    box.exec();
    throw RezedeificationException(refusal);
  }
  // This is the identifier as the card reports it, which may be shorter than 20 bytes. A renewal
  // resumed from a signed file fills the same field with the key's 20-byte SHA-1 identifier
  // instead.
  m_newKeyId = QByteArray::fromStdString(keys.front().first);
  const QByteArray publicKey = QByteArray::fromStdString(keys.front().second);
  // Same attributes as for the old card except the certificate, which does not exist yet and is
  // set once it has been made.
  setAttr(m_newCardCtx, MRVPROFILE_ATTR_SKEY_TOKEN, m_newToken.label.toUtf8());
  setAttr(m_newCardCtx, MRVPROFILE_ATTR_READER_NAME, m_newToken.slotDescription.toUtf8());
  setAttr(m_newCardCtx, MRVPROFILE_ATTR_SKEY_ID, m_newKeyId);
  setAttr(m_newCardCtx, MRVPROFILE_ATTR_PKCS11_LIB, m_newToken.libraryPath.toUtf8());
  loginToCard(RezedeificationParameters::NEW_CARD);
  // The PIN the card took is stored once the profile names the new card: the
  // core offers a signing PIN only to the token it was stored for.
  {
    Utf8Pin pin(m_newCardPin);
    if (mrvStorePINUtf8(m_newCardCtx, 1, pin.get()) != 0) {
      logger()->error("RezedeificationManager signContractByNewCard(). mrvStorePINUtf8 failed");
      throw RezedeificationException(tr(kTokenText) + tr(kPinText));
    }
  }
  // Held in a local so that the pointer passed to the next call stays valid during it.
  const QByteArray module = m_newToken.libraryPath.toUtf8();
  rc = mrvSetConfigPkcsLib(m_newCardCtx, module.constData());
  if (rc > 10)
    contextFailure(rc, g, "mrvSetConfigPkcsLib");
  // The module is configured first, then the device reloaded, then the context authenticated; each
  // step relies on the one before.
  rc = mrvReloadDevice(m_newCardCtx);
  if (rc > 10)
    contextFailure(rc, g, "mrvReloadDevice");
  rc = mrvAuthenticateEx(m_newCardCtx, 0);
  if (rc > 10)
    contextFailure(rc, g, "mrvAuthenticateEx");
  SignedCertificate temporary;
  // Needs the authenticated m_newCardCtx, because the card itself signs the certificate.
  if (!generateCACert(temporary, m_newKeyId, publicKey))
    throw RezedeificationException(tr("Nie udało się stworzyć tymczasowego certyfikatu do podpisu."));
  std::vector<char> der;
  temporary.writeToVector(der);
  // Holds the temporary certificate for now; when the service returns the real one,
  // requestAndInstall overwrites this field.
  m_newCertBytes = QByteArray(der.data(), static_cast<int>(der.size()));
  // Replaces the provisional certificate that generateCACert left in the profile, whose signature
  // is all zeros. The authentication after it makes the core take up the finished one.
  setAttr(m_newCardCtx, MRVPROFILE_ATTR_SKEY_CERT, m_newCertBytes);
  rc = mrvAuthenticateEx(m_newCardCtx, 0);
  if (rc > 10)
    contextFailure(rc, g, "mrvAuthenticateEx");
  QByteArray signedPdf = protectPdf(m_newCardCtx, pdf, g);
  logger()->info("RezedeificationManager signContractByNewCard(). END");
  return signedPdf;
}

// Fills the certificate, has the card sign it and returns true. Every false return has its own log
// line and may leave the certificate half filled, so the caller must then discard it.
bool RezedeificationManager::generateCACert(SignedCertificate& certificate, const QByteArray& keyId,
                                            const QByteArray& publicKeyDer)
{
  static const std::string kPrefix = "RezedeificationManager generateCACert(). ";
  TBSCertificate& t = certificate.tbsCertificate;
  // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
  t.version.inner = 2ULL;
  t.serialNumber = 2ULL;
  if (!t.signature.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256) ||
      !t.issuer.buildRfc2253("CN=Podpis kluczami z nowej karty", -1, false)) {
    logger()->error(kPrefix + "the name or the algorithm could not be built");
    return false;
  }
  // Issuer and subject are the same name, as a self-signed certificate requires.
  t.subject = t.issuer;
  const long now = static_cast<long>(std::time(nullptr));
  t.validity.notBefore.build(now, true);
  // Seven days, 604800 seconds, after the start.
  t.validity.notAfter.build(now + 7L * 24 * 3600, true);
  // The decoder must consume the whole input: a key followed by stray bytes is refused as well as
  // one that does not parse.
  if (t.subjectPublicKeyInfo.readFromBuff(publicKeyDer.constData(), publicKeyDer.size(), 0) != publicKeyDer.size()) {
    logger()->error(kPrefix + "the public key does not decode");
    return false;
  }
  // Both key identifier extensions carry 20 bytes: the first 20 of the
  // card's identifier, or, where the card names its key by a shorter one
  // (a PKCS#15 card's one-byte ID), the key's own SHA-1 identifier.
  char identifier[20] = {};
  // A 32-byte identifier is cut to its first 20 bytes; a one-byte one takes the SHA-1 branch,
  // which needs the public key decoded above.
  if (keyId.size() >= 20) {
    std::memcpy(identifier, keyId.constData(), sizeof identifier);
  } else if (!t.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(reinterpret_cast<unsigned char*>(identifier))) {
    logger()->error(kPrefix + "no key identifier for the public key");
    return false;
  }
  BasicConstraints constraints;
  constraints.cA = 1;
  constraints.pathLenConstraintPresent = false;
  addExtension(t, OID_BASIC_CONSTRAINTS, true, constraints);
  ASNbitstr usage;
  // KeyUsage defines nine bits, 0 to 8; only bit 0, digitalSignature, is set.
  usage.build(9);
  usage.setBit(0, 1);
  usage.normalize();
  addExtension(t, OID_KEY_USAGE, false, usage);
  // The certificate is its own issuer, so the authority and subject identifiers carry the same 20
  // bytes.
  AuthorityKeyIdentifier authority;
  authority.keyIdentifier.build(identifier, 20);
  authority.keyIdentifierPresent = true;
  addExtension(t, OID_AUTHORITY_KEY_IDENTIFIER, false, authority);
  ASNoctstr subjectKeyId;
  subjectKeyId.build(identifier, 20);
  addExtension(t, OID_SUBJECT_KEY_IDENTIFIER, false, subjectKeyId);
  // X.509 requires the outer algorithm to equal the inner one. It is set before the provisional
  // copy is taken, so both certificates carry it.
  certificate.signatureAlgorithm = t.signature;

  unsigned char digest[32] = {};
  // The digest covers the whole to-be-signed part, so any change to t after this line would
  // invalidate the signature.
  const int digested = static_cast<const ASNobject&>(t).computeDigest(LV_HASH_DHF_ALGO_SHA256, digest, sizeof digest);
  // PKCS#1 v1.5 signs the digest wrapped together with its algorithm identifier, not the bare 32
  // bytes.
  PKCS1DigestEnv digestInfo;
  digestInfo.digestAlgorithm.buildDigestAlgoId(LV_HASH_DHF_ALGO_SHA256);
  digestInfo.digest.build(reinterpret_cast<const char*>(digest), sizeof digest);
  std::vector<char> encoded;
  // A failed digest is caught before its zero-filled buffer is encoded or signed.
  if (digested != 1 || digestInfo.writeToVector(encoded) <= 0) {
    logger()->error(kPrefix + "the digest could not be encoded");
    return false;
  }
  // The core signs only with a key bound to a certificate: the certificate
  // itself, with a placeholder signature, binds the key for this one raw
  // signature.
  {
    SignedCertificate provisional(certificate);
    // Rounds bits up to whole bytes, so the placeholder is as long as a real RSA signature: 2048
    // bits give 2055 / 8 = 256, 3072 give 384. An unknown key length falls back to 256.
    const long modulusBytes = (t.keyLen() + 7) / 8;
    const std::vector<char> zeros(static_cast<std::size_t>(modulusBytes > 0 ? modulusBytes : 256), '\0');
    std::vector<char> der;
    if (provisional.signatureValue.build(zeros.data(), static_cast<long>(zeros.size()), 0) <= 0 ||
        provisional.writeToVector(der) <= 0) {
      logger()->error(kPrefix + "the provisional certificate could not be encoded");
      return false;
    }
    setAttr(m_newCardCtx, MRVPROFILE_ATTR_SKEY_CERT, QByteArray(der.data(), static_cast<int>(der.size())));
    const int bound = mrvAuthenticateEx(m_newCardCtx, 0);
    if (bound > 10) {
      logger()->error(kPrefix + "mrvAuthenticateEx: " + std::to_string(bound));
      return false;
    }
  }
  void* signature = nullptr;
  long signatureLength = 0;
  const int rc = mrvSignRawMem(m_newCardCtx, static_cast<RawSigMode>(3), static_cast<HashAlgo>(0), encoded.data(),
                               static_cast<long>(encoded.size()), &signature, &signatureLength);
  if (rc != 0) {
    const char* text = mrvErrorText(m_newCardCtx, rc);
    logger()->error(kPrefix + "mrvSignRawMem: " + std::to_string(rc) + " " + (text != nullptr ? text : ""));
    return false;
  }
  // The result is judged only after the core's buffer is released, so the buffer is freed on
  // failure too.
  const int built = certificate.signatureValue.build(static_cast<const char*>(signature), signatureLength, 0);
  (void)mrvDeleteBuffer(signature, signatureLength);
  if (built <= 0) {
    logger()->error(kPrefix + "the signature could not be stored");
    return false;
  }
  return true;
}

// Returning means the data was written; a failure is reported by exception, never by a return
// value.
void RezedeificationManager::saveFile(const QString& path, const QByteArray& data)
{
  // Written beside the target and renamed over it: a failed write leaves the
  // old contents.
  if (!AtomicFileWriter::writeFile(path, data, nullptr, 0644)) {
    logger()->error("RezedeificationManager saveFile(). cannot write " + path.toStdString());
    throw RezedeificationException(tr("Nie udało się otworzyć pliku do zapisu."));
  }
}
