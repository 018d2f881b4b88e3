/*
 * Judges a signature or a time stamp and leaves the verdict in a result as a status (1 could not
 * be checked, 2 negative, 3 incomplete, 4 correct) with a reason, writing Polish report entries on
 * the way. verifySignatureETSI analyses the properties and picks a procedure by form; verify_T,
 * verify_LONG and verify_A settle the time of the signature and end in verify_S, which judges the
 * certificate path. Before that, buildPathAndCheckSignature finds the path and checks the value,
 * and signatureChecked keeps it from running twice. Tokens go through a nested verifier on the
 * same context, so the entry is used recursively.
 */
#include "src/api/cades/signatureverifier.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "algmap.h"
#include "asnbitst.h"
#include "asnobjid.h"
#include "asnoids.h"
#include "libut/ZirizException.h"
#include "rsaparam.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/signaturepropertiespkcs7.h"
#include "src/misc/algnames.h"
#include "src/misc/messagedigests.h"
#include "src/src/certstore/dsainherit.h"
#include "src/src/net/timestamptoken.h"
#include "src/src/validation/tsausage.h"
#include "x509ext.h"

namespace {

const char* const kSigPrefix = "Błąd podczas weryfikacji podpisu: ";
// Stands alone as a whole entry, so it has no colon. verifyPath writes it when the manager refuses
// the path of a time stamp, before it looks for the item at fault.
const char* const kTsPrefix = "Błąd weryfikacji znacznika czasu";
// The time-stamp prefix before a detail, joined as the signature's one is.
const char* const kTsDetailPrefix = "Błąd weryfikacji znacznika czasu: ";
const char* const kNoPathText = "Brak możliwości zbudowania ścieżki certyfikatów";
const char* const kWrongKeyUsage = "Niepoprawne zastosowanie klucza w certyfikacie do weryfikacji podpisu";
const char* const kNoSignUsage = " znaleziony certyfikat nie posiada zastosowania do podpisywania lub niezaprzeczalnosci";
// The mathematically wrong value goes with reason 3 and the syntactically malformed one with
// reason 4. settle and the device branch of verifySignaturePkcs1 both keep these pairs, so a
// change to one needs the same change to the other.
const char* const kValueWrong = "Niepoprawna wartość podpisu RSA/DSA/... (matematycznie)";
const char* const kValueMalformed = "Niepoprawna wartość podpisu RSA/DSA/... (składniowo)";

// Throws ZirizException where verdict and environment errors use MrvApiException, so a broken
// internal assumption can be told from an error code. The noreturn mark is relied on: settle and
// several switches end in this call without returning a value after it.
[[noreturn]] void internalError(const char* condition)
{
  throw ZirizException(std::string("Assertion ") + condition + " failed in src/api/signatureproperties", 0);
}

InfoFile::Tag tagOf(const char* caption, int msgClass)
{
  InfoFile::Tag t(caption);
  t.msgClass = msgClass;
  return t;
}

// The class numbers do not follow severity: information is 1, an error 2 and a warning 3.
void reportError(MRVctx* ctx, const std::string& text) { ctx->report << tagOf("E", 2) << text; }
void reportWarning(MRVctx* ctx, const std::string& text) { ctx->report << tagOf("W", 3) << text; }
void reportInfo(MRVctx* ctx, const std::string& text) { ctx->report << tagOf("I", 1) << text; }

const char* prefixFor(bool isTimeStamp) { return isTimeStamp ? kTsDetailPrefix : kSigPrefix; }

// A failure of the device check: the code's text in the report, and the code
// leaves the verification.
[[noreturn]] void deviceFailure(MRVctx* ctx, int code)
{
  reportError(ctx, std::string(kSigPrefix) + mrvcodes::errorText(ctx, code));
  throw MrvApiException(code);
}

// Gives the text of a reason from 1 to 99 and throws for a number outside that range or one
// without a text. A status below 4 must therefore carry a real reason by the time it is reported:
// a reason still at 0 would end in an exception instead of an entry.
const char* reasonText(long long reason)
{
  // The range is checked before the cast, so a large 64-bit reason cannot be cut down to a small
  // number that happens to have a text.
  const char* t = reason > 0 && reason < 100 ? mrvReasonTextAPI(static_cast<int>(reason)) : nullptr;
  if (t == nullptr)
    internalError("reasonText != NULL");
  return t;
}

// The current time is built as an X509time and then assigned, because the path check and the
// tokens work with ASNgenTime.
void nowUtc(ASNgenTime& t)
{
  X509time x(TAG_UTCT_TIME);
  x.buildNow(true);
  t.assign(x);
}

// Both overloads export with the same argument, so the validity limits of a certificate and the
// times of evidence land on one scale and can be compared as plain numbers.
long long seconds(const X509time& t) { return t.exportTime(true); }
long long seconds(const ASNgenTime& t)
{
  X509time x;
  x.build(t);
  return x.exportTime(true);
}

// Writes a time, or "brak" when there is none, inside the named element.
void reportTime(MRVctx* ctx, const char* caption, const ASNgenTime* t)
{
  if (t != nullptr)
    ctx->report << InfoFile::Tag(caption) << *t;
  else
    ctx->report << InfoFile::Tag(caption) << "brak";
}

// Offers a store to the certificate manager for one step, when it holds a
// certificate, and withdraws it at the end of the step, also on an exception.
class OfferedStore {
public:
  OfferedStore(CertificateManager& cm, LCertificateStore& store) : m_cm(cm), m_store(store)
  {
    // The answer is kept because the store may gain certificates before the destructor runs.
    // Asking again there could withdraw a store that was not offered.
    m_offered = !store.certificates.empty();
    if (m_offered)
      m_cm.addTmpStore(&m_store);
  }
  ~OfferedStore()
  {
    if (m_offered)
      m_cm.removeTmpStore(&m_store);
  }
  // A copy would withdraw the same store a second time at its own end.
  OfferedStore(const OfferedStore&) = delete;
  OfferedStore& operator=(const OfferedStore&) = delete;

private:
  CertificateManager& m_cm;
  LCertificateStore& m_store;
  bool m_offered;
};

// Empties the revocation manager's temporary lists at the end of a step.
class TmpRevocationScope {
public:
  // Inserts nothing itself; it has to exist before the first insertToTmp so that an exception in
  // between still empties the lists. The whole lists are emptied, so two such scopes should not
  // overlap: verify_T and verify_A finish with their time stamps before they enter verify_S.
  explicit TmpRevocationScope(RevocationManager& rm) : m_rm(rm) {}
  ~TmpRevocationScope() { m_rm.emptyTmp(); }
  TmpRevocationScope(const TmpRevocationScope&) = delete;
  TmpRevocationScope& operator=(const TmpRevocationScope&) = delete;

private:
  RevocationManager& m_rm;
};

// What a signature check with a public key answered, by meaning.
enum class Answer { Ok, Wrong, Malformed, UnusableKey, NoMemory };

// True for a valid signature; otherwise the report entry and the reason (3
// wrong value, 4 malformed value, 1 unusable key).
bool settle(MRVctx* ctx, Answer a, int* reason)
{
  // There is no default here, so a compiler can point out an enumerator that was added and not
  // handled. A value outside the enumeration reaches the internalError below.
  switch (a) {
  case Answer::Ok:
    return true;
  // Lack of memory says nothing about the signature, so it leaves as an exception and not as a
  // reason.
  case Answer::NoMemory:
    throw MrvApiException(100);
  case Answer::Wrong:
    reportError(ctx, std::string(kSigPrefix) + kValueWrong);
    *reason = 3;
    return false;
  case Answer::Malformed:
    reportError(ctx, std::string(kSigPrefix) + kValueMalformed);
    *reason = 4;
    return false;
  // The one refusal without a report entry. verifySignatureValue turns its reason 1 into status 1,
  // could not be checked, while reasons 3 and 4 become status 2.
  case Answer::UnusableKey:
    *reason = 1;
    return false;
  }
  internalError("answer known");
}

unsigned digestLength(LvHashAlgo h)
{
  int n = 0;
  // An unknown algorithm gives 0, which verifySignedAttributes takes as a mismatch, so a
  // certificate hash that cannot be computed does not pass.
  if (digestToOidAndLen(h, nullptr, &n) == nullptr || n <= 0)
    return 0;
  return static_cast<unsigned>(n);
}

// RSA results: 0 valid, 1 invalid (also a length that does not fit the key),
// 2 key unusable, 3 wrong length or parameter, 4 unsupported algorithm.
Answer rsaAnswer(int r, unsigned sigLen, const RSAPublicKey& key)
{
  switch (r) {
  case 0:
    return Answer::Ok;
  // With a modulus of 256 bytes, an invalid value of 255 bytes is answered as Malformed and ends
  // as reason 4; one of 256 bytes is answered as Wrong and ends as reason 3.
  case 1:
    // A value of another length than the modulus is malformed, not wrong.
    return sigLen != static_cast<unsigned>(key.keyBytes()) ? Answer::Malformed : Answer::Wrong;
  case 2:
    return Answer::UnusableKey;
  case 3:
  case 4:
    return Answer::Malformed;
  // A result number not known here counts as a refusal, so a code added to the key class later
  // cannot pass as valid.
  default:
    return Answer::Malformed;
  }
}

// Only the DER of the value that fills the signature is verified.
bool decodeDsaSignature(const unsigned char* sig, unsigned sigLen, DSASignature& out)
{
  return out.readDer(sig, sigLen) == 1;
}

// Key usage: false only when the extension decodes and grants neither
// digitalSignature nor nonRepudiation. An extension that does not decode
// grants nothing.
bool keyUsageAllowsSigning(const SignedCertificate& cert)
{
  const Extension* ext = cert.tbsCertificate.extensions.inner.findExtension(OID_KEY_USAGE);
  // Without the extension the certificate does not restrict its key, so signing is allowed.
  if (ext == nullptr)
    return true;
  ASNbitstr bits;
  if (bits.readFromOctStr(&ext->extnValue, 0) <= 0)
    return false;
  // DER drops trailing zero bits, so the count has to be tested before each index. A key for
  // digitalSignature alone gives n = 1 and passes on bit 0 without bit 1 being read; a key for
  // certificate signing alone gives n = 6 with bits 0 and 1 both zero and is refused.
  const long n = bits.getBitCount();
  return (n > 0 && bits[0] != 0) || (n > 1 && bits[1] != 0);
}

// The copy of a signature value, overwritten with zeros before it is released.
class WipedBytes {
public:
  // The size is set once and the vector does not grow afterwards, so no earlier buffer holding the
  // value is released without being overwritten.
  explicit WipedBytes(unsigned n) : m_bytes(n) {}
  ~WipedBytes()
  {
    // The vector is released right after this loop, so plain writes could be dropped by the
    // optimiser as having no effect. Writes through a volatile pointer must be carried out.
    volatile unsigned char* p = m_bytes.data();
    for (std::size_t i = 0; i < m_bytes.size(); ++i)
      p[i] = 0;
  }
  WipedBytes(const WipedBytes&) = delete;
  WipedBytes& operator=(const WipedBytes&) = delete;
  // An empty value is given out as null, which the RSA checks test for and answer as malformed.
  unsigned char* data() { return m_bytes.empty() ? nullptr : m_bytes.data(); }

private:
  std::vector<unsigned char> m_bytes;
};

// Takes either of the two identifiers in use for a plain RSA key. A key marked for RSASSA-PSS is
// left out on purpose of this test; scheme 3 in verifySignatureValue recognises it by itself.
bool isRsaKeyOid(const ASNobjectId& oid) { return oid == OID_RSA_ENC || oid == OID_RSA; }

void copyPath(const CertificatePath& from, CertificatePath& to)
{
  // The target is emptied first so that nothing of an earlier path is left beside the cached
  // items.
  to.clear();
  from.copyTo(to);
}

// A path search that did not find a path: false with its report entry where
// no path exists, otherwise the error code.
bool refusedPath(MRVctx* ctx, int r, bool isTimeStamp)
{
  // Success has no case here and would end in the default exception, so callers handle CM_OK
  // before they call this. A return of false is a finding about the signature; an exception is a
  // failure of the surroundings.
  switch (r) {
  case CertificateManager::CM_NO_MEMORY:
    throw MrvApiException(100);
  case CertificateManager::CM_DB_ERROR:
    throw MrvApiException(158);
  // Both answers give the same entry. buildPath still tells a missing certificate from a missing
  // path, by the found flag that findPathTwice keeps.
  case CertificateManager::CM_NO_PATH:
  case CertificateManager::CM_NOT_FOUND:
    reportError(ctx, std::string(prefixFor(isTimeStamp)) + kNoPathText);
    return false;
  default: {
    InfoFile::Level w(ctx->report, "W");
    reportError(ctx, "Błąd budowania ścieżki");
  }
    throw MrvApiException(141);
  }
}

}  // namespace

// ---------------------------------------------------------------- construction

SignatureVerifier::SignatureVerifier(MRVctx* context) : ctx(context)
{
  // Every later step reads the context, starting with the options on the next line, so a null one
  // is refused with code 20 at once.
  if (ctx == nullptr)
    throw MrvApiException(20);
  includeSystemCerts = ctx->cfgManager.getIntOpt(54) != 0;
  // A PDF verification offers its document's stored validation data.
  extraCrtValues = ctx->pdfLtvValues.certificates;
  // Both are plain pointers into data held elsewhere and are not freed here, so that data has to
  // outlive the verifier.
  extraRevValues = ctx->pdfLtvValues.revocations;
}

SignatureVerifier::~SignatureVerifier() = default;

// Ranks the reasons that make a signature incomplete, from a suspended certificate (15) down to
// 22, and returns 1, -1 or 0. For the same fault the signer's reason outranks the issuers' one, as
// with 9 over 12, but the kind of fault counts first: reasonCmp(12, 10) compares 50 with 40 and
// gives 1, so missing evidence for an issuer outranks expired evidence for the signer.
int SignatureVerifier::reasonCmp(long long a, long long b)
{
  auto weight = [](long long r) {
    switch (r) {
    case 15: return 70;
    case 9: return 60;
    case 12: return 50;
    case 10: return 40;
    case 13: return 30;
    case 11: return 20;
    case 14: return 10;
    case 22: return 5;
    default: return 0;
    }
  };
  const int wa = weight(a), wb = weight(b);
  // Zero also stands for "not comparable". For 9 against 7 the second has no weight, so the answer
  // is 0 and verifyPath keeps the reason it already has.
  if (wa == 0 || wb == 0)
    return 0;
  return wa > wb ? 1 : (wa < wb ? -1 : 0);
}

void SignatureVerifier::setResult(SigInfo* result, long long status, long long reason)
{
  result->status = status;
  result->reason = reason;
}

void SignatureVerifier::reportSignatureType(long type, bool isTimeStamp)
{
  // A time stamp is judged by bit 0 of the type alone, while a signature needs bits 0 and 1
  // together. Type 1 is thus a qualified issuer for a stamp but an unqualified signature; type 3
  // is qualified in both cases.
  if (isTimeStamp)
    reportInfo(ctx, (type & 1) != 0 ? "Znacznik czasu wystawiony przez kwalifikowany podmiot"
                                    : "Znacznik czasu wystawiony przez zwykły podmiot");
  else
    reportInfo(ctx, (type & 3) == 3 ? "Kwalifikowany podpis elektroniczny" : "Niekwalifikowany podpis elektroniczny");
}

// ---------------------------------------------------------------- path building

int SignatureVerifier::findPathTwice(CertificatePath* path, SignedCertificate* cert, const DistinguishedName* issuer,
                                     const ASNinteger* serial, PATH_TYPE type, SignatureCrtRefs* refs, bool* found)
{
  // The search goes either by a certificate or by issuer and serial number. When cert is null the
  // other two are dereferenced, so both must then be given.
  CertificateManager& cm = ctx->certManager;
  auto ask = [&]() {
    if (cert != nullptr)
      return cm.findPath(*path, *cert, type, localPathOnly, refs, includeSystemCerts);
    bool f = false;
    const int r = cm.findPath(*path, *issuer, *serial, type, localPathOnly, refs, f);
    // The flag is gathered over both searches: a certificate that was found locally stays found
    // even if the networked search reports nothing.
    if (found != nullptr)
      *found = *found || f;
    return r;
  };
  // A configuration that keeps the network off is honoured: only then is
  // the second, networked search skipped.
  const bool networkAllowed = ctx->cfgManager.getIntOpt(18) == 0;
  int r;
  {
    // Local sources first, the network only when they give no path.
    MrvOptionGuard noNet(ctx, 18, 1);
    // networkAllowed was read before the guard set option 18 for this block, so it still holds the
    // configured value. Read inside the block, it would say that the network is off.
    r = ask();
  }
  // Only the two answers that mean "nothing found" justify a second search. An error such as lack
  // of memory or a database fault goes straight back to the caller.
  if (networkAllowed && (r == CertificateManager::CM_NO_PATH || r == CertificateManager::CM_NOT_FOUND)) {
    // A failed search may leave certificates in the path, which buildPathAndCheckSignature makes
    // use of, so the second search has to begin from an empty one.
    path->clear();
    MrvOptionGuard net(ctx, 18, 0);
    r = ask();
  }
  return r;
}

bool SignatureVerifier::buildPathInt(const DistinguishedName& issuer, const ASNinteger& serial, bool isTimeStamp,
                                     CertificatePath* path, long* signatureType, SignatureCrtRefs* refs,
                                     bool* certificateFound)
{
  // tmpStore stays offered until this method returns, so both the local and the networked search
  // can use the certificates that came with the signature.
  OfferedStore offered(ctx->certManager, tmpStore);
  {
    InfoFile::Level level(ctx->report, "Poszukiwanie certyfikatu do weryfikacji podpisu");
    ctx->report << InfoFile::Tag("Numer seryjny") << serial;
    ctx->report << InfoFile::Tag("Wystawiony przez") << issuer;
  }
  bool found = false;
  const int r = findPathTwice(path, nullptr, &issuer, &serial, isTimeStamp ? PATH_TYPE_TSA : PATH_TYPE_CERTIFICATE,
                              refs, &found);
  // Set before the result is examined, because the caller needs it above all when the search
  // fails: buildPath chooses between reasons 2 and 1 by it.
  if (certificateFound != nullptr)
    *certificateFound = found;
  switch (r) {
  case CertificateManager::CM_OK: {
    reportInfo(ctx, "Budowanie ścieżki certyfikacji powiodło się");
    // Refers into the path itself, so the path must not be changed while the entries below are
    // written.
    const SignedCertificate& first = path->first()->certificate;
    {
      InfoFile::Level level(ctx->report, "Odnaleziono certyfikat do weryfikacji podpisu");
      ctx->report << InfoFile::Tag("Numer seryjny") << first.tbsCertificate.serialNumber;
    }
    ctx->report << InfoFile::Tag("Wystawiony dla") << first.tbsCertificate.subject;
    const long type = path->getSignatureTypeForFirstCertificate();
    if (signatureType != nullptr)
      *signatureType = type;
    reportSignatureType(type, isTimeStamp);
    return true;
  }
  default:
    return refusedPath(ctx, r, isTimeStamp);
  }
}

// The search for a certificate already at hand, used by verifyCrtStatus. It reports the serial
// number and subject from the given certificate, where the other overload reads them from the
// first item of the path it found.
bool SignatureVerifier::buildPathInt(SignedCertificate& cert, bool isTimeStamp, CertificatePath* path,
                                     long* signatureType, SignatureCrtRefs* refs)
{
  OfferedStore offered(ctx->certManager, tmpStore);
  {
    InfoFile::Level level(ctx->report, "Poszukiwanie certyfikatu do weryfikacji podpisu");
    ctx->report << InfoFile::Tag("Numer seryjny") << cert.tbsCertificate.serialNumber;
    ctx->report << InfoFile::Tag("Wystawca") << cert.tbsCertificate.issuer;
  }
  const int r =
      findPathTwice(path, &cert, nullptr, nullptr, isTimeStamp ? PATH_TYPE_TSA : PATH_TYPE_CERTIFICATE, refs, nullptr);
  switch (r) {
  case CertificateManager::CM_OK: {
    reportInfo(ctx, "Budowanie ścieżki certyfikacji powiodło się");
    {
      InfoFile::Level level(ctx->report, "Odnaleziono certyfikat do weryfikacji podpisu");
      ctx->report << InfoFile::Tag("Numer seryjny") << cert.tbsCertificate.serialNumber;
      ctx->report << InfoFile::Tag("Wystawiony dla") << cert.tbsCertificate.subject;
    }
    const long type = path->getSignatureTypeForFirstCertificate();
    if (signatureType != nullptr)
      *signatureType = type;
    reportSignatureType(type, isTimeStamp);
    // A search that starts from a certificate has no signature value to check. From here on
    // buildPathAndCheckSignature returns true at once on this verifier.
    signatureChecked = true;
    return true;
  }
  default:
    return refusedPath(ctx, r, isTimeStamp);
  }
}

// Gathers the certificates that came with the signature into tmpStore, then takes the signer's
// path from the cache or searches for it. On false the status and reason are already set, though
// the path may still hold a certificate that leads nowhere.
bool SignatureVerifier::buildPath(SigInfo* result, SignatureProperties* props)
{
  // Has to be reset for each search, since verify_S leaves out the judging of the path while this
  // is true.
  pathFromCache = false;
  if (const ASNsetList<SignedCertificate>* carried = props->getCertificates()) {
    for (__ListPosition* p = carried->GetHeadPosition(); p != nullptr;) {
      const SignedCertificate* c = carried->GetNext(p);
      // The list gives out plain pointers to its own elements, so the store gets a copy with
      // shared ownership. The certificates in the values below are already shared and are passed
      // on as they are.
      if (c != nullptr)
        tmpStore.addIfNotPresent(std::make_shared<SignedCertificate>(*c));
    }
  }
  if (extraCertificates != nullptr) {
    for (__ListPosition* p = extraCertificates->GetHeadPosition(); p != nullptr;) {
      const SignedCertificate* c = extraCertificates->GetNext(p);
      if (c != nullptr)
        tmpStore.addIfNotPresent(std::make_shared<SignedCertificate>(*c));
    }
  }
  if (const SignatureCrtValues* values = props->getCrtValues())
    for (const auto& c : values->certificates)
      if (c)
        tmpStore.addIfNotPresent(c);
  if (extraCrtValues != nullptr)
    for (const auto& c : extraCrtValues->certificates)
      if (c)
        tmpStore.addIfNotPresent(c);

  // Without issuer and serial number there is nothing to look up the signer by, so the signature
  // cannot be checked: status 1 with reason 1.
  const IssuerAndSerialNumber* ias = props->getIssuerAndSerialNumber();
  if (ias == nullptr) {
    setResult(result, 1, 1);
    return false;
  }
  if (CachedCertificate* cached = ctx->crtCache.getCachedCrt(ias)) {
    // A cached path is used only while the cache holds the issuer's CRL to be current and the path
    // has items. Otherwise the normal search below runs as if nothing were cached.
    if (ctx->crtCache.isCrlActual(&ias->issuer) && !cached->path.empty()) {
      copyPath(cached->path, result->path);
      // Points into the path of the result, not at a copy. Whoever clears that path must drop this
      // pointer first, as verifySignatureETSI does.
      props->signerCertificate = &result->path.first()->certificate;
      result->status = 4;
      result->signatureType = cached->signatureType;
      // verify_S will stop early because of this flag, so the status 4 set above stands as the
      // judgement of the path. The signature value itself is still checked by
      // buildPathAndCheckSignature.
      pathFromCache = true;
      return true;
    }
  }

  long type = 0;
  bool found = false;
  if (buildPathInt(ias->issuer, ias->serialNumber, props->isTimeStamp, &result->path, &type, nullptr, &found)) {
    props->signerCertificate = &result->path.first()->certificate;
    result->signatureType = type;
    return true;
  }
  // Reason 2 says that the certificate was found but no path was built from it, reason 1 that
  // there was no certificate at all.
  setResult(result, 1, found ? 2 : 1);
  return false;
}

// Returns true once a path exists and the value and signed attributes agree with it. On false the
// verdict is already in the result, so the form procedures simply return.
bool SignatureVerifier::buildPathAndCheckSignature(SigInfo* result, SignatureProperties* props)
{
  if (signatureChecked)
    return true;
  const int afterError = ctx->cfgManager.getIntOpt(47);
  if (buildPath(result, props)) {
    if (!verifySignatureValue(result, props))
      return false;
    signatureChecked = true;
    return true;
  }
  // Option 47 set to 1 asks for the value to be checked even without a path. With another setting
  // the verdict of buildPath stands.
  if (afterError != 1)
    return false;
  if (result->path.empty()) {
    setResult(result, 1, 1);
    return false;
  }
  // The value against the certificate found, although no path leads to it.
  props->signerCertificate = &result->path.first()->certificate;
  // A wrong value replaces the verdict about the path: status 1 with reason 2 becomes, for
  // example, status 2 with reason 3.
  if (!verifySignatureValue(result, props))
    return false;
  // A correct value does not make up for the missing path. The verdict stays at status 1, now with
  // reason 24, signatureChecked remains false, and the caller is told to stop.
  setResult(result, 1, 24);
  return false;
}

// ---------------------------------------------------------------- adding forms

void SignatureVerifier::addRefForm(SignatureProperties* props)
{
  // Applies to forms up to 5; a higher form is left as it is. The items passed on are filled while
  // paths are verified, and only with collectArchiveItems set, so a verification has to come
  // first.
  if (props->form <= 5)
    props->addRefForm(&items);
}

void SignatureVerifier::addLongForm(SignatureProperties* props)
{
  // Option 34 asks for the references to be added before the values. The order matters because
  // addRefForm is meant for forms up to 5 and the long form is added on top of it.
  if (ctx->cfgManager.getIntOpt(34) != 0 && props->form <= 5)
    props->addRefForm(&items);
  props->addLongForm(&items);
}

void SignatureVerifier::addArchiveForm(SignatureProperties* props, MRVctx* tsaCtx)
{
  if (ctx->cfgManager.getIntOpt(34) != 0 && props->form <= 5)
    props->addRefForm(&items);
  // The form is read anew after the step above. A signature of form 6 gets the long form and then
  // the archive form, while one of form 9 or higher goes straight to the archive form.
  if (props->form <= 8)
    props->addLongForm(&items);
  props->addArchiveForm(tsaCtx);
}

// ---------------------------------------------------------------- value checks

bool SignatureVerifier::verifySignaturePkcs1Rsa(MRVctx* ctx, RSAPublicKey& key, const unsigned char* sig,
                                                unsigned sigLen, const unsigned char* digest, unsigned digestLen,
                                                LvHashAlgo hash, int* reason)
{
  // The answer starts as malformed, so a missing value or digest is refused with reason 4 and not
  // passed over.
  Answer a = Answer::Malformed;
  if (sig != nullptr && sigLen != 0 && digest != nullptr)
    a = rsaAnswer(key.verifySignatureDigestPkcsV15(digest, digestLen, hash, sig, sigLen), sigLen, key);
  return settle(ctx, a, reason);
}

bool SignatureVerifier::verifySignatureRsaPss(MRVctx* ctx, RSAPublicKey& key, const unsigned char* sig,
                                              unsigned sigLen, const unsigned char* digest, unsigned digestLen,
                                              LvHashAlgo hash, LvMgfAlgo mgf, LvHashAlgo mgfHash, unsigned saltLen,
                                              int* reason)
{
  Answer a = Answer::Malformed;
  if (sig != nullptr && sigLen != 0 && digest != nullptr)
    a = rsaAnswer(key.verifySignatureDigestPkcsPss(digest, digestLen, hash, sig, sigLen, mgf, mgfHash,
                                                   static_cast<long>(saltLen)),
                  sigLen, key);
  return settle(ctx, a, reason);
}

bool SignatureVerifier::verifySignaturePkcs1Dsa(MRVctx* ctx, DSAPublicKey& key, DSAParameters& params,
                                                const unsigned char* sig, unsigned sigLen,
                                                const unsigned char* digest, unsigned digestLen, LvHashAlgo hash,
                                                int* reason)
{
  DSASignature value;
  Answer a = Answer::Malformed;
  // A value that does not decode keeps the answer malformed and does not reach the key. The same
  // holds for the EC check below.
  if (digest != nullptr && decodeDsaSignature(sig, sigLen, value)) {
    // Zero means valid here, whereas the EC check answers 1 for valid and 0 for lack of memory.
    // The two mappings look alike but must not be merged.
    switch (key.dsaVerify(digest, digestLen, hash, params, value)) {
    case 0: a = Answer::Ok; break;
    case 1: a = Answer::Wrong; break;
    case 2: a = Answer::UnusableKey; break;
    default: a = Answer::Malformed; break;
    }
  }
  return settle(ctx, a, reason);
}

bool SignatureVerifier::verifySignaturePkcs1ECDsa(MRVctx* ctx, ECPublicKey& key, const unsigned char* sig,
                                                  unsigned sigLen, const unsigned char* digest, unsigned digestLen,
                                                  LvHashAlgo hash, int* reason)
{
  // An ECDSA value has the same encoding as a DSA one, a sequence of the two integers r and s, so
  // the same class decodes it.
  DSASignature value;
  Answer a = Answer::Malformed;
  if (digest != nullptr && decodeDsaSignature(sig, sigLen, value)) {
    // 1 valid, -1 invalid, 0 no memory, -2 unknown algorithm, -3 digest
    // length or point unusable, -4 no domain.
    switch (key.verifySignatureDigest(digest, static_cast<int>(digestLen), hash, value)) {
    case 1: a = Answer::Ok; break;
    case -1: a = Answer::Wrong; break;
    case 0: a = Answer::NoMemory; break;
    case -3:
    case -4: a = Answer::UnusableKey; break;
    // An unknown algorithm, result -2, also ends here and is reported as a malformed value with
    // reason 4.
    default: a = Answer::Malformed; break;
    }
  }
  return settle(ctx, a, reason);
}

bool SignatureVerifier::verifySignaturePkcs1(SignedCertificate& cert, const unsigned char* sig, unsigned sigLen,
                                             const unsigned char* digest, unsigned digestLen, LvHashAlgo hash,
                                             int* reason)
{
  SubPubKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
  // The key of the certificate decides the kind of check, since no scheme is passed in. A key with
  // neither RSA identifier is tried as a DSA key, and one that verificationKey refuses gives
  // reason 1 without a report entry.
  if (isRsaKeyOid(spki.algorithm.algorithm)) {
    RSAPublicKey key;
    if (!spki.getRSA(key, nullptr)) {
      *reason = 1;
      return false;
    }
    return verifySignaturePkcs1Rsa(ctx, key, sig, sigLen, digest, digestLen, hash, reason);
  }
  DSAPublicKey key;
  DSAParameters params;
  if (!dsainherit::verificationKey(spki, key, params)) {
    *reason = 1;
    return false;
  }
  return verifySignaturePkcs1Dsa(ctx, key, params, sig, sigLen, digest, digestLen, hash, reason);
}

bool SignatureVerifier::verifySignaturePkcs1(CertificatePath& path, const unsigned char* sig, unsigned sigLen,
                                             const unsigned char* digest, unsigned digestLen, LvHashAlgo hash,
                                             int* reason)
{
  if (path.empty())
    internalError("path.GetCount() > 0");
  // The device is used only when it is the configured one and skipDevice is off. In the other
  // cases the value is checked here in software with the first certificate of the path.
  if (ctx->cfgManager.getDevType() != KDEV_VORTA || skipDevice)
    return verifySignaturePkcs1(path.first()->certificate, sig, sigLen, digest, digestLen, hash, reason);

  // On the Vorta device: the path is loaded into a sequence of the device,
  // which then checks the value with the signer's key it holds.
  KeyManager& km = ctx->keyManager;
  // The device calls number their results separately, so equal numbers do not mean equal things:
  // code 39 comes from result 20 when a sequence begins or ends, but from result 9 while the path
  // is loaded.
  switch (km.beginVrtSequence(&vortaSequence)) {
  case 0: break;
  // No break is needed after this call or the others like it, because deviceFailure does not
  // return.
  case 20: deviceFailure(ctx, 39);
  default: internalError("beginVrtSequence result");
  }
  switch (ctx->certManager.vortaBuildPath(vortaSequence, path)) {
  case 0: break;
  case 1: deviceFailure(ctx, 100);
  case 9: deviceFailure(ctx, 39);
  case 44: deviceFailure(ctx, 135);
  default: internalError("vortaBuildPath result");
  }
  switch (km.verifySignatureRsaVorta(vortaSequence, sig, static_cast<int>(sigLen), digest, static_cast<int>(digestLen),
                                     hash)) {
  case 0: break;
  case 4: deviceFailure(ctx, 100);
  // Results 14 and 17 are findings about the value, so they come back as false with a reason. The
  // remaining failures of the device leave as exceptions.
  case 14:
    reportError(ctx, std::string(kSigPrefix) + kValueWrong);
    *reason = 3;
    return false;
  case 17:
    reportError(ctx, std::string(kSigPrefix) + kValueMalformed);
    *reason = 4;
    return false;
  default: internalError("verifySignatureRsaVorta result");
  }
  // A failed check leaves the sequence open; a correct one closes it.
  switch (km.endVrtSequence(&vortaSequence)) {
  case 0: return true;
  case 20: deviceFailure(ctx, 39);
  default: internalError("endVrtSequence result");
  }
}

// Checks the usage of the signer's certificate, then the value by scheme (0 RSA, 1 DSA, 2 EC, 3
// RSA-PSS), then the signed attributes; the first failure sets the verdict and ends the check. The
// path must already hold the signer's certificate as its first item.
bool SignatureVerifier::verifySignatureValue(SigInfo* result, SignatureProperties* props)
{
  if (result->path.empty())
    internalError("result->path.GetCount() > 0");
  SignedCertificate& cert = result->path.first()->certificate;
  // A time-stamp authority's certificate must also name time stamping as its
  // only purpose, critically: any certificate holder could issue time stamps
  // otherwise. The report says which of the two usages is wrong.
  const bool signs = keyUsageAllowsSigning(cert);
  // For an ordinary signature the time-stamping usage is not examined and counts as having no
  // fault.
  const TsaUsageFault tsaUsage = props->isTimeStamp ? tsaUsageFault(cert) : TsaUsageFault::None;
  if (!signs || tsaUsage != TsaUsageFault::None) {
    setResult(result, 1, 2);
    reportError(ctx, kWrongKeyUsage);
    if (!signs)
      reportError(ctx, std::string(prefixFor(props->isTimeStamp)) + kNoSignUsage);
    // Not an alternative to the entry above: a certificate with both faults gets both entries.
    if (tsaUsage != TsaUsageFault::None)
      reportError(ctx, std::string(kTsDetailPrefix) + tsaUsageFaultText(tsaUsage));
    return false;
  }

  std::string digest;
  props->getMessageDigestValue(props->digestAlgorithm, digest);
  unsigned sigLen = 0;
  // The first call passes no buffer and only asks for the length; the second fills the buffer made
  // to that size. An empty value leaves out the second call and is refused later as malformed.
  props->getSignatureValue(nullptr, &sigLen);
  WipedBytes value(sigLen);
  if (sigLen != 0)
    props->getSignatureValue(value.data(), &sigLen);
  const unsigned char* dg = reinterpret_cast<const unsigned char*>(digest.data());
  const unsigned dgLen = static_cast<unsigned>(digest.size());

  SubPubKeyInfo& spki = cert.tbsCertificate.subjectPublicKeyInfo;
  const ASNobjectId& keyOid = spki.algorithm.algorithm;
  int reason = 0;
  bool ok = false;
  switch (props->signatureScheme) {
  case 0: {
    RSAPublicKey key;
    // The scheme of the signature has to fit the key algorithm of the certificate before the key
    // is decoded. A mismatch means that this certificate cannot check the value, hence status 1
    // and not a negative verdict.
    if (!isRsaKeyOid(keyOid) || !spki.getRSA(key, nullptr)) {
      setResult(result, 1, 1);
      return false;
    }
    ok = verifySignaturePkcs1Rsa(ctx, key, value.data(), sigLen, dg, dgLen, props->digestAlgorithm, &reason);
    break;
  }
  case 1: {
    DSAPublicKey key;
    DSAParameters params;
    // The signer's key may inherit its domain from its path (held by the
    // path item's copy of the certificate).
    if (!(keyOid == OID_DSA) || !dsainherit::verificationKey(spki, key, params)) {
      setResult(result, 1, 1);
      return false;
    }
    ok = verifySignaturePkcs1Dsa(ctx, key, params, value.data(), sigLen, dg, dgLen, props->digestAlgorithm, &reason);
    break;
  }
  case 2: {
    ECPublicKey key;
    ECDomainParameters params;
    if (!(keyOid == OID_EC_PUBLIC_KEY) || !spki.getEC(key, &params)) {
      setResult(result, 1, 1);
      return false;
    }
    const int domainType = params.getType();
    // Types 1 and 2 are handed to the key explicitly. For another type the key goes on as getEC
    // left it; if it then lacks a domain, the check answers -4, an unusable key, which ends as
    // status 1 with reason 1.
    if ((domainType == 1 || domainType == 2) && !key.setKeyDomain(params)) {
      setResult(result, 1, 1);
      return false;
    }
    ok = verifySignaturePkcs1ECDsa(ctx, key, value.data(), sigLen, dg, dgLen, props->digestAlgorithm, &reason);
    break;
  }
  case 3: {
    // Under this scheme faults of the key and of the parameters count as a malformed signature,
    // status 2 with reason 4, where the schemes above answer an unfit key with status 1 and reason
    // 1.
    auto refuse = [&]() {
      reportError(ctx, kWrongKeyUsage);
      setResult(result, 2, 4);
      return false;
    };
    // The key may be marked for PSS, perhaps with parameters of its own, or be a general RSA key.
    // Only the first kind is compared with the parameters of the signature below.
    const bool pssKey = keyOid == OID_RSASSA_PSS;
    if (!pssKey && !(keyOid == OID_RSA_ENC))
      return refuse();
    LvHashAlgo hash{}, mgfHash{};
    LvMgfAlgo mgf{};
    unsigned long salt = 0, trailer = 0;
    bool present = false;
    if (!rsaPssAlgoIdToSignatureParams(props->signatureAlgorithm, &hash, &salt, &mgf, &mgfHash, &trailer, &present))
      return refuse();
    RSAPublicKey key;
    if (pssKey) {
      RsaPssParams keyParams;
      if (!spki.getRSAPss(key, &keyParams))
        return refuse();
      LvHashAlgo kHash{}, kMgfHash{};
      LvMgfAlgo kMgf{};
      unsigned long kSalt = 0, kTrailer = 0;
      // Without parameters in the key's identifier, the key accepts whatever the signature names.
      // With them, the digest, the mask function and its digest must be equal, and the salt length
      // is a minimum: for 32 in the key, a signature with a salt of 20 is refused and one with 64
      // passes.
      bool kPresent = false;
      AlgorithmIdentifier keyAlgo(spki.algorithm);
      if (!rsaPssAlgoIdToSignatureParams(keyAlgo, &kHash, &kSalt, &kMgf, &kMgfHash, &kTrailer, &kPresent))
        return refuse();
      // Key parameters restrict the signatures the key may make.
      if (kPresent && (kHash != hash || kMgf != mgf || kMgfHash != mgfHash || salt < kSalt))
        return refuse();
    } else if (!spki.getRSA(key, nullptr)) {
      return refuse();
    }
    // The digest algorithm is the one named in the PSS parameters of the signature, where the
    // schemes above pass props->digestAlgorithm.
    ok = verifySignatureRsaPss(ctx, key, value.data(), sigLen, dg, dgLen, hash, mgf, mgfHash,
                               static_cast<unsigned>(salt), &reason);
    break;
  }
  default:
    // No value check exists for this scheme: the signature is not verified.
    reportError(ctx, std::string(prefixFor(props->isTimeStamp)) + reasonText(21));
    setResult(result, 1, 21);
    return false;
  }
  if (!ok) {
    // A key the check cannot use leaves the signature unverifiable.
    if (reason == 1)
      setResult(result, 1, 1);
    else
      setResult(result, 2, reason);
    return false;
  }
  // With signed attributes present, a CMS signature value covers those attributes and not the
  // content directly. A correct value therefore says nothing about the content until the digests
  // inside the attributes are compared as well.
  if (props->getSignedAttributes() != nullptr)
    return verifySignedAttributes(result, props);
  return true;
}

// Ties the signature to the certificate the signer named and to the signed content. It runs after
// the value was found correct, since before that the attributes prove nothing.
bool SignatureVerifier::verifySignedAttributes(SigInfo* result, SignatureProperties* props)
{
  SignedAttributes* sa = props->getSignedAttributes();
  if (sa == nullptr)
    internalError("sa != NULL");
  // Zero means that the attributes carry no hash of the signer's certificate, and the comparison
  // is left out.
  const int algo = sa->getSgnCertHashAlgo();
  if (algo != 0) {
    if (result->path.empty())
      internalError("result->path.GetCount() > 0");
    const SignedCertificate& cert = result->path.first()->certificate;
    const unsigned n = digestLength(static_cast<LvHashAlgo>(algo));
    unsigned char buf[64] = {};
    const std::string carried = sa->getSgnCertHash();
    // The lengths are compared before the bytes, so memcmp does not read past either one. An
    // algorithm of unknown length, n = 0, or one longer than the buffer also counts as a mismatch.
    bool same = n != 0 && n <= sizeof buf && carried.size() == n;
    if (same) {
      // Two certificates can hold the same key and would both pass the value check. The digest of
      // the whole certificate shows that the one used here is the one the signer named.
      cert.computeDigest(static_cast<LvHashAlgo>(algo), buf, sizeof buf);
      same = std::memcmp(buf, carried.data(), n) == 0;
    }
    if (!same) {
      reportError(ctx, std::string(prefixFor(props->isTimeStamp)) + "Brak możliwości zbudowania ścieżki certyfikacji");
      setResult(result, 1, 1);
      return false;
    }
  }
  // checkMessageDigests runs even when a mismatch is to be ignored; ignoreDigestMismatch takes
  // away only the negative verdict.
  if (!props->checkMessageDigests() && !props->ignoreDigestMismatch) {
    reportError(ctx, std::string(prefixFor(props->isTimeStamp)) + "Niezgodność podpisu ze skrótem wiadomości");
    setResult(result, 2, 5);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- path verification

void SignatureVerifier::verifyPath(CertificatePath* path, long long* status, long long* reason,
                                   const ASNgenTime* timemark, const ASNgenTime* verificationTime, bool isTimeStamp,
                                   long, const SignatureCrlOrOcspRefs*)
{
  // Status and reason are written only when something is found, so the caller has to preset them,
  // as a rule to 4 and 0. A correct path leaves them untouched.
  OfferedStore offered(ctx->certManager, tmpStore);
  const int r = ctx->certManager.verifyPath(*path, timemark, verificationTime, !ignoreRevocationTime,
                                            isTimeStamp ? PATH_TYPE_TSA : PATH_TYPE_CERTIFICATE, nullptr, nullptr,
                                            localPathOnly, nullptr, isTimeStamp ? nullptr : &ctx->report,
                                            collectArchiveItems ? &items : nullptr);
  // For a time stamp the list of certificates is left out of the report, as is the report handed
  // to the manager above.
  if (!isTimeStamp) {
    InfoFile::Level level(ctx->report, "Ścieżka certyfikacji");
    for (int i = 0; i < path->GetCount(); ++i)
      ctx->report << InfoFile::Tag("Certyfikat") << path->at(i)->certificate.tbsCertificate.subject;
  }
  switch (r) {
  case CertificateManager::CM_OK:
    if (collectArchiveItems && !path->empty())
      items.signerCertificate.reset(new SignedCertificate(path->first()->certificate));
    // The manager accepted the path, so the certificates themselves are valid. What remains is the
    // quality of the revocation evidence, which can lower the verdict to incomplete but not to
    // negative.
    for (int i = 0; i < path->GetCount(); ++i) {
      const CertificateItem* ci = path->at(i);
      if (ci->certStatus != CRT_STATUS_VALID)
        internalError("ci->wwc == WWC_OK");
      // The first item is the signer and the others are issuers, and each fault has a number for
      // both: none at hand is 9 or 12, expired 10 or 13, too old 11 or 14.
      const bool first = i == 0;
      long long candidate = 0;
      switch (ci->revocationCheck) {
      case REV_OK:
        break;
      case REV_NO_EVIDENCE:
        candidate = first ? 9 : 12;
        break;
      case REV_EVIDENCE_EXPIRED:
        candidate = first ? 10 : 13;
        break;
      case REV_EVIDENCE_TOO_OLD:
        // For a time stamp, evidence older than the stamp is not held against it.
        if (!isTimeStamp)
          candidate = first ? 11 : 14;
        break;
      case REV_EVIDENCE_TOO_OLD_AND_EXPIRED:
        // Expired evidence is never excused by "made before the evidence".
        candidate = first ? 10 : 13;
        break;
      default:
        internalError("revocationCheck known");
      }
      // The gravest reason is kept, not the last one. With expired evidence for the signer the
      // reason becomes 10; if an issuer then has no evidence, reasonCmp(12, 10) is 1 and the
      // reason becomes 12. In the opposite order of weight the first reason would stay.
      if (candidate != 0) {
        *status = 3;
        if (*reason == 0 || reasonCmp(candidate, *reason) > 0)
          *reason = candidate;
      }
    }
    return;
  case CertificateManager::CM_NO_MEMORY:
    throw MrvApiException(100);
  case CertificateManager::CM_DB_ERROR:
    throw MrvApiException(158);
  case 9:
    throw MrvApiException(39);
  case CertificateManager::CM_NOT_VALID: {
    if (isTimeStamp)
      reportError(ctx, kTsPrefix);
    // The walk goes from the signer upwards and stops at the first fault that decides the verdict,
    // so the reason names the fault nearest to the signer.
    for (int i = 0; i < path->GetCount(); ++i) {
      const CertificateItem* ci = path->at(i);
      const bool first = i == 0;
      switch (ci->certStatus) {
      case CRT_STATUS_UNKNOWN:
        // An unknown status decides the verdict only when the CRL check failed. Otherwise the walk
        // goes on and the policy status below has the last word.
        if (ci->revocationCheck == REV_CRL_FAILED) {
          *status = 1;
          *reason = first ? 18 : 19;
          return;
        }
        break;
      case CRT_STATUS_VALID:
        break;
      case CRT_STATUS_REVOKED:
        *status = 2;
        *reason = 6;
        return;
      case CRT_STATUS_EXPIRED:
      case CRT_STATUS_NOT_YET_VALID:
        *status = 2;
        *reason = 7;
        return;
      // A suspension is noted but does not end the walk, because a later item may be worse: a
      // revoked issuer after a suspended signer changes status 3 with reason 15 into status 2 with
      // reason 6.
      case CRT_STATUS_SUSPENDED:
        *status = 3;
        *reason = 15;
        break;
      default:
        internalError("ci->wwc <= 5");
      }
    }
    // Reached when no item ended the walk. A policy fault, 1 or 2, is negative and replaces a
    // suspension noted above.
    switch (path->policyStatus) {
    case 1:
      *status = 2;
      *reason = 8;
      return;
    case 2:
      *status = 2;
      *reason = 17;
      return;
    // The policy raised no objection here. A suspended path keeps status 3 with reason 15; in the
    // other case the walk found no cause, and the refused path must not go back with the preset
    // status 4.
    case 0:
      // Nothing but a suspension may remain when the manager refused the path.
      if (*status != 3) {
        *status = 2;
        *reason = 17;
      }
      return;
    default:
      internalError("policyStatus known");
    }
  }
  default:
    internalError("verifyPath result known");
  }
}

// Judges a certificate by itself, without a signature: the same cache, path search and verifyPath
// as for a signer, with the verdict put into the certificate's own result.
void SignatureVerifier::verifyCrtStatus(CertInfo* info, const SignedCertificate* cert, const ASNgenTime* timemark,
                                        const ASNgenTime* verificationTime)
{
  if (info == nullptr || cert == nullptr)
    throw MrvApiException(20);
  // Declared outside the branch because verificationTime may point at it until the end of the
  // method.
  ASNgenTime now;
  if (verificationTime == nullptr) {
    nowUtc(now);
    verificationTime = &now;
  }
  info->status = 4;
  info->reason = 0;
  info->signatureType = 0;
  info->path.clear();

  IssuerAndSerialNumber ias;
  ias.issuer = cert->tbsCertificate.issuer;
  ias.serialNumber = cert->tbsCertificate.serialNumber;
  // A usable cached path ends the check with the status 4 preset above and without a verdict entry
  // in the report.
  if (CachedCertificate* cached = ctx->crtCache.getCachedCrt(&ias)) {
    if (ctx->crtCache.isCrlActual(&ias.issuer) && !cached->path.empty()) {
      copyPath(cached->path, info->path);
      info->signatureType = cached->signatureType;
      return;
    }
  }

  // The search takes a certificate it may change, while the caller's one is constant, so it works
  // on a copy.
  SignedCertificate subject(*cert);
  long type = 0;
  if (!buildPathInt(subject, false, &info->path, &type, nullptr)) {
    info->status = 1;
    info->reason = 2;
    return;
  }
  info->signatureType = type;
  long long status = 4, reason = 0;
  verifyPath(&info->path, &status, &reason, timemark, verificationTime, false);
  info->status = static_cast<int>(status);
  info->reason = static_cast<int>(reason);
  switch (status) {
  case 4:
    reportInfo(ctx, "Podpis poprawnie zweryfikowany");
    // Only a path judged correct is put into the cache here, since a later hit is taken as status
    // 4 without being judged again.
    ctx->crtCache.addCrtToCache(&info->path, type);
    return;
  case 3:
    reportWarning(ctx, "Podpis niekompletnie zweryfikowany");
    break;
  case 2:
    reportError(ctx, "Podpis negatywnie zweryfikowany");
    break;
  default:
    reportError(ctx, "Brak możliwości przystąpienia do weryfikacji podpisu");
    break;
  }
  // Reached for statuses below 4 only. The reason must have a text by now, otherwise reasonText
  // throws.
  reportError(ctx, std::string("Powód: ") + reasonText(reason));
}

// ---------------------------------------------------------------- the entry

// The verdict of a result: its status, the reason of any status below 4,
// and the evidence's age where an expired one is older than the signature.
void SignatureVerifier::reportVerdict(MRVctx* ctx, const SigInfo& result, bool ts)
{
  switch (result.status) {
  case 1:
    reportError(ctx, ts ? "Brak możliwości przystąpienia do weryfikacji znacznika czasu"
                        : "Brak możliwości przystąpienia do weryfikacji podpisu");
    break;
  case 2:
    reportError(ctx, ts ? "Znacznik czasu negatywnie zweryfikowany" : "Podpis negatywnie zweryfikowany");
    break;
  case 3:
    reportWarning(ctx, ts ? "Znacznik czasu niekompletnie zweryfikowany" : "Podpis niekompletnie zweryfikowany");
    break;
  case 4:
    reportInfo(ctx, ts ? "Znacznik czasu poprawnie zweryfikowany" : "Podpis poprawnie zweryfikowany");
    break;
  default:
    internalError("status known");
  }
  // The reason stands in the same element as its label: a reader of the
  // report finds it with the status it explains.
  if (result.status != 4)
    reportError(ctx, std::string("Powód: ") + reasonText(result.reason));
  // Reason 10 (13) stands for expired evidence whatever its age; where the
  // evidence is also older than the signature, the report says both.
  if (result.status == 3 && (result.reason == 10 || result.reason == 13)) {
    // Reason 10 concerns the signer at index 0, reason 13 the issuers after it.
    const bool signer = result.reason == 10;
    for (int i = 0; i < result.path.GetCount(); ++i) {
      // Skips the items the reason is not about. For reason 13 signer is false, so index 0 gives
      // true != false and is passed over, while index 1 gives false != false and is examined. The
      // first match is reported and the loop ends.
      if ((i == 0) != signer || result.path.at(i)->revocationCheck != REV_EVIDENCE_TOO_OLD_AND_EXPIRED)
        continue;
      reportWarning(ctx, signer
                             ? "Lista CRL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana"
                             : "Lista ARL lub odpowiedź OCSP wcześniejsza niż data utworzenia podpisu i przeterminowana");
      break;
    }
  }
}

// The entry for signatures and, through verifyTimeStamp, for tokens. Findings come back in the
// result; null arguments, failed analysis and unknown forms leave as MrvApiException.
void SignatureVerifier::verifySignatureETSI(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                                            const ASNgenTime* verificationTime)
{
  if (result == nullptr || props == nullptr)
    throw MrvApiException(20);
  ASNgenTime now;
  nowUtc(now);
  // The form procedures get this time and so do not see null from here, while the report below
  // still shows whether the caller gave one.
  const ASNgenTime* working = verificationTime != nullptr ? verificationTime : &now;
  result->status = 4;
  result->reason = 0;
  result->signatureType = 0;
  // A result verified again (a counter-signature the caller verifies anew)
  // starts afresh: the signer's path and the time stamps of the earlier
  // verification would otherwise be judged, and reported, once more.
  if (!result->path.empty() && props->signerCertificate == &result->path.first()->certificate)
    props->signerCertificate = nullptr;
  // Cleared only now, because the test above compares the signer's pointer with the address of the
  // first item and needs that item to exist.
  result->path.clear();
  result->signatureTimeStamps.clear();

  int analysed = 0;
  try {
    analysed = props->analyze(static_cast<ml::Lang>(0));
  } catch (...) {
    // Whatever the analysis throws is turned into the single code 141, so callers have one kind of
    // exception to handle.
    throw MrvApiException(141);
  }
  if (analysed != 0) {
    const std::string prefix = prefixFor(props->isTimeStamp);
    // Three codes of the analysis are findings about the signature and become a verdict with its
    // entry. The others say that the analysis itself failed and go on as exceptions.
    switch (analysed) {
    case 94:
      reportError(ctx, prefix + kValueWrong);
      setResult(result, 2, 3);
      return;
    case 89:
      reportError(ctx, prefix + reasonText(21));
      setResult(result, 1, 21);
      return;
    case 92:
      reportError(ctx, prefix + "Nieznany algorytm skrótu !!!");
      setResult(result, 1, 21);
      return;
    default:
      throw MrvApiException(analysed);
    }
  }

  reportTime(ctx, "Timemark (UTC)", timemark);
  reportTime(ctx, "Podany czas weryfikacji (UTC)", verificationTime);
  ctx->report << InfoFile::Tag("Forma podpisu")
              << SignatureProperties::signatureFormToString(props->form, props->isXmlSignature());

  // Forms that share a case are judged alike. A form without a case, such as 7 or 8, gets no
  // verdict and ends in the exception with code 89.
  switch (props->form) {
  case 3:
  case 4:
    verify_S(result, props, timemark, working);
    break;
  case 5:
    verify_T(result, props, timemark, working);
    break;
  case 6:
  case 9:
  case 10:
  case 11:
    verify_LONG(result, props, timemark, working);
    break;
  case 12:
    verify_A(result, props, timemark, working);
    break;
  default:
    throw MrvApiException(89);
  }
  result->form = props->form;
  // With verdictByCaller set, the result is complete but the closing entries are left out, so that
  // the caller can write them through reportVerdict.
  if (!verdictByCaller)
    reportVerdict(ctx, *result, props->isTimeStamp);
  // Certificates that came with the signature are kept for later use only after a correct or
  // incomplete verdict. Those of a signature that failed or could not be checked are not passed
  // on.
  if (result->status != 3 && result->status != 4)
    return;
  if (const ASNsetList<SignedCertificate>* carried = props->getCertificates()) {
    for (__ListPosition* p = carried->GetHeadPosition(); p != nullptr;) {
      SignedCertificate* c = carried->GetNext(p);
      if (c != nullptr)
        ctx->addCertToNetStore(*c);
    }
  }
}

// ---------------------------------------------------------------- form procedures

void SignatureVerifier::verify_S(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                                 const ASNgenTime* verificationTime)
{
  InfoFile::Level level(ctx->report, "Weryfikacja podstawowej formy podpisu");
  if (!props->isTimeStamp) {
    reportTime(ctx, "Podany czas weryfikacji (UTC)", verificationTime);
    reportTime(ctx, "Timemark (UTC)", timemark);
  }
  // The reference time of the result is the timemark, or the current time when there is none; the
  // verification time has no part in it.
  if (timemark != nullptr) {
    result->referenceTime.build(*timemark);
  } else {
    result->referenceTime.buildNow(true);
  }
  // On false the verdict is already set. A procedure such as verify_T has done this step before,
  // and signatureChecked then lets this one pass.
  if (!signatureChecked && !buildPathAndCheckSignature(result, props))
    return;

  RevocationManager& rm = ctx->revManager;
  // Must stand before the first offer, so that the temporary lists are emptied on each way out,
  // the early return for a cached path and exceptions included.
  TmpRevocationScope scope(rm);
  auto offer = [&rm](const SignatureRevValues* values) {
    if (values == nullptr)
      return;
    for (const auto& v : values->values) {
      if (!v)
        continue;
      if (v->m_crl) {
        rm.insertToTmp(v->m_crl);
        // Besides the temporary list, a CRL known to neither permanent list is stored as one not
        // yet verified, so it outlasts this step.
        if (rm.isInVer(v->m_crl.get()) == nullptr && rm.isInNonVer(v->m_crl.get()) == nullptr) {
          auto* copy = new SignedCertRevList();
          *copy = *v->m_crl;
          // A result of 0 means that the manager did not take the copy, which is then still owned
          // here. In the other case it belongs to the manager and must not be deleted.
          if (rm.insertNonVer(copy) == 0)
            delete copy;
        }
      }
      if (v->m_ocsp)
        rm.insertToTmp(v->m_ocsp);
    }
  };
  offer(props->getRevValues());
  offer(extraRevValues);

  // The judgement of a cached path was set by buildPath. This return stands after the offers, so
  // new CRLs from the signature still reach the manager.
  if (pathFromCache)
    return;
  long long status = result->status, reason = result->reason;
  verifyPath(&result->path, &status, &reason, timemark, verificationTime, props->isTimeStamp);
  result->status = status;
  result->reason = reason;
  if (status != 4)
    return;
  // Under signature values only (option 37) no revocation evidence is
  // asked for.
  if (timemark != nullptr && !props->isTimeStamp && !result->path.empty() && ctx->cfgManager.getIntOpt(37) == 0) {
    // An expired signer certificate needs a CRL issued within its validity,
    // which shows that it was not revoked before it expired.
    CertificateItem* first = result->path.first();
    const TBSCertificate& tbs = first->certificate.tbsCertificate;
    ASNgenTime now;
    nowUtc(now);
    // Compared with the end of validity below, this decides whether the signer's certificate has
    // expired at the time of judging, not at the time of signing.
    const long long at = seconds(verificationTime != nullptr ? *verificationTime : now);
    if (seconds(tbs.validity.notAfter) < at) {
      const bool crlRecorded = first->evidenceKind == 1;
      const long long issued = crlRecorded ? seconds(first->evidenceTime) : 0;
      // With validity from 100 to 200 and judging at 250, a CRL issued at 180 is enough. One
      // issued at 220, or evidence that is not a CRL, lowers the verdict to status 3 with reason
      // 22.
      if (!crlRecorded || issued < seconds(tbs.validity.notBefore) || issued > seconds(tbs.validity.notAfter)) {
        result->status = 3;
        result->reason = 22;
      }
    }
  }
  ctx->crtCache.addCrtToCache(&result->path, result->signatureType);
}

// Verifies the signature time stamps first, because the one chosen among them supplies the time at
// which verify_S then judges the signer's path.
void SignatureVerifier::verify_T(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                                 const ASNgenTime* verificationTime)
{
  if (!signatureChecked && !buildPathAndCheckSignature(result, props))
    return;
  const auto& tokens = props->getSignatureTimeStampTokens();
  verifySignatureTimeStamps(result, props, tokens, timemark, verificationTime);
  std::shared_ptr<TimeStampToken> supplier;
  // Every token goes into the result, whatever its verdict. The one marked by
  // verifySignatureTimeStamps is picked out on the way.
  for (const auto& t : tokens) {
    result->signatureTimeStamps.push_back(t);
    if (t && t->usedAsSignatureTime)
      supplier = t;
  }
  ASNgenTime chosen;
  const ASNgenTime* mark = timemark;
  if (supplier) {
    // The earlier of the two times counts. With a timemark of 100 a stamp at 120 loses its mark
    // and 100 is used; a stamp at 90 is used in place of the timemark. On equal times the stamp is
    // taken.
    if (timemark != nullptr && *timemark < supplier->tstInfo.genTime) {
      supplier->usedAsSignatureTime = false;
      supplier.reset();
    } else {
      // Copied into a variable declared outside the branch, since mark points at it during the
      // call of verify_S.
      chosen = supplier->tstInfo.genTime;
      mark = &chosen;
    }
  } else if (timemark == nullptr && props->form > 5) {
    reportWarning(ctx, "Brak poprawnie zweryfikowanego znacznika czasu oraz nie podano z zewnątrz czasu weryfikacji "
                       "podpisu");
  }
  verify_S(result, props, mark, verificationTime);
  // A signature dated by an incompletely verified stamp cannot be better than that stamp, so a
  // correct verdict drops to incomplete with the stamp's reason. A verdict that is already lower
  // keeps its own reason.
  if (supplier && supplier->status == 3 && result->status == 4) {
    reportWarning(ctx, "Podpis uznany za niekompletnie zweryfikowany ponieważ znacznik czasu jest niekompletnie "
                       "zweryfikowany");
    result->status = 3;
    result->reason = static_cast<long long>(supplier->reason);
  }
}

void SignatureVerifier::verify_LONG(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                                    const ASNgenTime* verificationTime)
{
  if (!signatureChecked && !buildPathAndCheckSignature(result, props))
    return;
  // A given timemark takes the place of the verification time, so the path is judged at the time
  // of the signature and not at the present.
  const ASNgenTime* judged = timemark != nullptr ? timemark : verificationTime;
  // A token of this form is judged at the verification time alone. Its timemark is not passed on,
  // so the reference time becomes the present and the rule for expired signers does not apply.
  if (props->isTimeStamp)
    verify_S(result, props, nullptr, verificationTime);
  else if (!props->getSignatureTimeStampTokens().empty())
    verify_T(result, props, timemark, judged);
  else
    verify_S(result, props, timemark, judged);
}

void SignatureVerifier::verify_A(SigInfo* result, SignatureProperties* props, const ASNgenTime* timemark,
                                 const ASNgenTime* verificationTime)
{
  if (!signatureChecked && !buildPathAndCheckSignature(result, props))
    return;
  // The present stays the verification time given (or now) throughout: each
  // archive time-stamp that verifies proves that what it covers existed at
  // its time, and every path is judged at its own time with the revocation
  // data at hand now, also data issued after the stamps.
  ASNgenTime present;
  if (verificationTime != nullptr)
    present = *verificationTime;
  else
    nowUtc(present);
  // Stays at the present until a stamp is accepted, so a signature without a usable archive stamp
  // is still judged at a definite time.
  ASNgenTime judging(present);
  // True until the first stamp is accepted. One that is rejected leaves it true, so the next stamp
  // then takes the place of the newest.
  bool newest = true;
  bool newestIncomplete = false;
  long long newestReason = 0;
  for (const auto& token : props->getArchiveTimeStampTokens()) {
    if (!token)
      continue;
    // A token that was verified before keeps its verdict; only the entries on its status below are
    // written again.
    if (!token->verified) {
      {
        InfoFile::Level level(ctx->report, "Weryfikacja archiwalnego znacznika czasu (");
        const char* name = getHashAlgoName(token->imprintAlgo);
        ctx->report << (name != nullptr ? name : "");
        ctx->report << token->tstInfo.genTime;
        ctx->report << ") na czas (UTC) ";
        ctx->report << present;
      }
      // A stamp whose digest could not be computed names the cause; with no
      // digest to match its imprint it verifies negatively below.
      if (!token->digestFault.empty())
        reportError(ctx, "Błąd podczas weryfikacji postaci archiwalnej: " + token->digestFault);
      checkOneTimeStamp(*token, props, token->digestValues, &present);
    }
    // An incomplete verdict is tolerated for the newest stamp alone, as later evidence may still
    // complete it; the signature then ends as incomplete at best. An older stamp with status 3
    // goes to the branch below and is left out.
    if (newest && token->status == 3) {
      newestIncomplete = true;
      newestReason = static_cast<long long>(token->reason);
      reportInfo(ctx, std::string("Niepełna weryfikacja archiwalnego znacznika czasu: ") + "Powód: " +
                          reasonText(newestReason));
    } else if (token->status != 4) {
      reportError(ctx, "Błąd weryfikacji archiwalnego znacznika czasu: ");
      switch (token->status) {
      case 2:
        reportError(ctx, "Znacznik czasu negatywnie zweryfikowany");
        break;
      case 3:
        reportWarning(ctx, "Znacznik czasu niekompletnie zweryfikowany");
        break;
      case 1:
        reportError(ctx, "Brak możliwości przystąpienia do weryfikacji znacznika czasu");
        break;
      default:
        internalError("token status known");
      }
      reportInfo(ctx, std::string("Powód: ") + reasonText(static_cast<long long>(token->reason)));
      // A stamp that does not verify withdraws only its own proof of
      // existence: the signature is judged by the other evidence.
      continue;
    }
    if ((result->signatureType & 3) == 3 && token->statusFlag == 0)
      reportWarning(ctx, "Uwaga: archiwalny znacznik czasu jest niekwalifikowany, a certyfikat jest kwalifikowany ");
    // Overwritten by each accepted stamp, so the last one counts, the oldest when they come newest
    // first. For stamps at 300, 200 and 100 of which the middle one fails, the result is 100.
    judging = token->tstInfo.genTime;
    newest = false;
  }
  // The signature existed at the timemark given or else at the oldest
  // archive time-stamp that verified (a PDF's first document time-stamp);
  // its own signature time-stamp, verified at the present, dates it earlier.
  const ASNgenTime* existed = timemark != nullptr ? timemark : &judging;
  // A token without an accepted archive stamp and without a timemark gets null, since the present
  // would otherwise pass for a proven time of existence.
  if (props->isTimeStamp)
    verify_S(result, props, newest && timemark == nullptr ? nullptr : existed, &present);
  else if (!props->getSignatureTimeStampTokens().empty())
    verify_T(result, props, existed, &present);
  else
    verify_S(result, props, existed, &present);
  if (newestIncomplete && result->status == 4) {
    result->status = 3;
    result->reason = newestReason;
  }
}

// ---------------------------------------------------------------- time stamps

bool SignatureVerifier::checkTimeStamp(ContentInfo<SignedData>* token, TimeStampTokenInfo* info, LvHashAlgo* algo)
{
  return recogniseTimeStampToken(token, info, algo);
}

// Returns the digest algorithm of an archive time-stamp attribute, or 0 when the attribute is of
// another type, does not hold exactly one value, does not decode as a time stamp, or names a
// digest that cannot be computed here.
LvHashAlgo SignatureVerifier::archiveStampImprintAlgo(const Attribute& attr)
{
  if (!(attr.attrType == OID_PKCS9_archiveTimeStamp || attr.attrType == OID_PKCS9_archiveTimeStampV2 ||
        attr.attrType == OID_archiveTimeStampV3) ||
      attr.attrValues.GetCount() != 1)
    return static_cast<LvHashAlgo>(0);
  const ASNany* v = ASNsetList<ASNany>::GetAt(attr.attrValues.GetHeadPosition());
  ContentInfo<SignedData> token;
  TimeStampTokenInfo info;
  LvHashAlgo algo = static_cast<LvHashAlgo>(0);
  // The order of the tests matters: the value must decode before checkTimeStamp can fill in the
  // algorithm, which the last two tests read.
  if (v == nullptr || (token << *v) != 1 || !checkTimeStamp(&token, &info, &algo) || algo == 0 ||
      !MessageDigestCtx::canDigest(algo))
    return static_cast<LvHashAlgo>(0);
  return algo;
}

void SignatureVerifier::verifyTimeStamp(MRVctx* ctx, ContentInfo<SignedData>* token, TimeStampTokenInfo* info,
                                        SigInfo* result, SignatureProperties* owner,
                                        const std::list<std::string>& digests, LvHashAlgo algo,
                                        const ASNgenTime* timemark, const ASNgenTime* verificationTime,
                                        bool localPathOnly, bool collectArchiveItems, ItemsToArchive* items)
{
  if (ctx == nullptr || token == nullptr || info == nullptr || result == nullptr)
    throw MrvApiException(20);
  InfoFile::Level level(ctx->report, "Weryfikacja znacznika czasu");
  // The digests passed in were computed with algo. If the token names another algorithm, comparing
  // them means nothing, so the result is status 1 with reason 21 and not a mismatch.
  LvHashAlgo imprint{};
  int imprintLen = 0;
  if (digestOidToParameters(info->messageImprint.hashAlgorithm.algorithm, &imprintLen, &imprint) == nullptr ||
      imprint != algo) {
    result->status = 1;
    result->reason = 21;
    return;
  }
  const ASNoctstr& hashed = info->messageImprint.hashedMessage;
  const char* imprintBytes = hashed.getMemory();
  const std::string value = imprintBytes != nullptr && hashed.getContentsLength() > 0
                                ? std::string(imprintBytes, static_cast<std::size_t>(hashed.getContentsLength()))
                                : std::string();
  // An imprint whose length does not fit its algorithm, or an empty list of digests, counts as a
  // mismatch: status 2 with reason 5.
  if (imprintLen <= 0 || value.size() != static_cast<std::size_t>(imprintLen) || digests.empty()) {
    result->status = 2;
    result->reason = 5;
    return;
  }
  bool matched = false;
  // One equal digest is enough, so a caller can pass several ways of computing the stamped data.
  for (const std::string& d : digests) {
    // The imprint is known to have the right length here, so a digest of another length is a
    // mistake of the caller and ends in an exception, not in a verdict.
    if (d.size() != value.size())
      throw ZirizException("Assertion digest.size() == tsDigestLen failed in src/api/signatureproperties", 0);
    if (d == value) {
      matched = true;
      break;
    }
  }
  if (!matched) {
    result->status = 2;
    result->reason = 5;
    return;
  }

  SignedData& sd = token->content.inner;
  SignerInfo* signer = nullptr;
  // Only the first signer of the token is verified; a token without signers cannot be checked.
  if (__ListPosition* first = sd.signerInfos.GetHeadPosition())
    signer = sd.signerInfos.GetNext(first);
  if (signer == nullptr) {
    result->status = 1;
    result->reason = 21;
    return;
  }
  auto* props = new SignaturePropertiesPkcs7(ctx, nullptr, &sd, signer, true, false);
  // The result owns the token's properties, as every result owns its own.
  delete result->properties;
  // Handed over before the nested verification starts, so an exception there does not leave the
  // new properties without an owner.
  result->properties = props;
  // The nested verifier has its own temporary store, items and signatureChecked flag, so the state
  // of the outer signature is not touched. The report, caches and managers of the context are
  // shared.
  SignatureVerifier verifier(ctx);
  verifier.collectArchiveItems = collectArchiveItems;
  verifier.localPathOnly = localPathOnly;
  if (owner != nullptr) {
    verifier.extraCertificates = owner->getCertificates();
    const SignatureCrtValues* tstCrt = owner->getTstCrtValues();
    const SignatureRevValues* tstRev = owner->getTstRevValues();
    // Values stored for time stamps come first; if there are none, those of the signature itself
    // are used. They replace the document's values that the constructor took from the context.
    verifier.extraCrtValues = tstCrt != nullptr && !tstCrt->certificates.empty() ? tstCrt : owner->getCrtValues();
    verifier.extraRevValues = tstRev != nullptr && !tstRev->values.empty() ? tstRev : owner->getRevValues();
  }
  verifier.verifySignatureETSI(result, props, timemark, verificationTime);

  if (result->status == 4 && collectArchiveItems) {
    if (items != nullptr) {
      // The stamp's signer goes among the additional certificates, since the signer's place in the
      // items belongs to the signature that carries the stamp.
      if (!result->path.empty())
        items->additional.addPtrIfNotPresent(std::make_shared<SignedCertificate>(result->path.first()->certificate));
      items->additional.moveFrom(verifier.items);
    }
    verifier.addLongForm(props);
  }
}

void SignatureVerifier::checkOneTimeStamp(TimeStampToken& token, SignatureProperties* props,
                                          const std::list<std::string>& digests, const ASNgenTime* verificationTime)
{
  SigInfo one;
  // The stamp's own time serves as its timemark, so the authority's path is judged with regard to
  // the moment of issue.
  ASNgenTime genTime(token.tstInfo.genTime);
  verifyTimeStamp(ctx, &token.contentInfo, &token.tstInfo, &one, props, digests, token.imprintAlgo, &genTime,
                  verificationTime, localPathOnly, collectArchiveItems, &items);
  token.reason = static_cast<unsigned long long>(one.reason);
  // Bit 0 of the type marks a qualified issuer, so the flag is 1 for such a stamp and 0 for the
  // others.
  token.statusFlag = static_cast<unsigned char>(one.signatureType & 1);
  token.status = static_cast<unsigned long long>(one.status);
  // Set whatever the verdict is; verify_A and verifySignatureTimeStamps skip a token marked this
  // way.
  token.verified = true;
  // The path stays empty when the check ended before a certificate was found, for instance on a
  // wrong imprint, and the token then gets no signer data.
  if (!one.path.empty()) {
    const SignedCertificate& tsa = one.path.first()->certificate;
    token.setSigningCertificate(&tsa);
    token.setDn(&tsa.tbsCertificate.issuer);
    token.setSubjectDn(&tsa.tbsCertificate.subject);
  }
}

// Verifies the stamps on the signature value and marks at most one as the source of the
// signature's time. True means that the stamps were gone through, even if none was usable; false
// means that the signature itself failed.
bool SignatureVerifier::verifySignatureTimeStamps(SigInfo* result, SignatureProperties* props,
                                                  const std::vector<std::shared_ptr<TimeStampToken>>& tokens,
                                                  const ASNgenTime*, const ASNgenTime* verificationTime)
{
  if (!signatureChecked && !buildPathAndCheckSignature(result, props))
    return false;
  // Starts as the verification time, so an incomplete stamp dated later than that is not chosen.
  ASNgenTime best;
  if (verificationTime != nullptr)
    best = *verificationTime;
  else
    nowUtc(best);
  std::shared_ptr<TimeStampToken> chosen;
  bool correctFound = false;
  const bool verifyAll = ctx->cfgManager.getIntOpt(12) != 0;
  for (const auto& token : tokens) {
    if (!token)
      continue;
    if (!token->verified) {
      LvHashAlgo algo{};
      if (digestOidToParameters(token->tstInfo.messageImprint.hashAlgorithm.algorithm, nullptr, &algo) == nullptr)
        internalError("imprint algorithm known");
      token->imprintAlgo = algo;
      std::string digest;
      // Each token may name its own algorithm, so the digest of the signature value is computed
      // separately for each.
      props->getSignatureDigestValue(token.get(), algo, digest);
      checkOneTimeStamp(*token, props, std::list<std::string>{digest}, verificationTime);
    }
    if (token->status == 1 || token->status == 2)
      continue;
    // A signature whose type has bit 0 set accepts its time only from a stamp with a qualified
    // issuer.
    if ((result->signatureType & 1) != 0 && token->statusFlag == 0)
      continue;
    // The first correct stamp wins over incomplete ones, even earlier ones. At verification time
    // 500, incomplete stamps at 300 and 200 are chosen in turn, then a correct one at 400 replaces
    // them. With option 12 set the rest are still verified, but the choice stands.
    if (token->status == 4) {
      if (!correctFound) {
        chosen = token;
        best = token->tstInfo.genTime;
      }
      correctFound = true;
      if (!verifyAll)
        break;
    } else if (token->status == 3) {
      // Among incomplete stamps the earliest is taken; on equal times the later one in the list
      // replaces the other.
      if (!correctFound && !(best < token->tstInfo.genTime)) {
        chosen = token;
        best = token->tstInfo.genTime;
      }
    }
  }
  // verify_T finds its supplier of the time by this mark.
  if (chosen)
    chosen->usedAsSignatureTime = true;
  return true;
}
