// The revocation manager's lists: lifecycle, the temporary lists of one
// signature, the verified and non-verified CRL lists, the acceptance of CRL
// extensions, CRL checks against trust anchors, the reference checks and the
// newest verified CRL of an issuer.
#include "src/src/validation/revmgr.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "Logger.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/certstore/crldb.h"
#include "distpoint.h"
#include "src/src/validation/ocspcheck.h"
#include "ocspresp.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/sigrefs.h"

namespace revmgr {

// Converts the calendar fields to seconds from 1970, for example one day plus 01:02:03 gives 86400
// + 3600 + 120 + 3 = 90123. Failure comes back as X509time::TIME_ERROR in the same return value,
// so a caller has to compare with it before doing arithmetic.
long long utcSecondsOf(const X509time& t)
{
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Normalised and in UTC; years before 1970 count back from it.
  if (!t.exportTime(&y, &mo, &d, &h, &mi, &s, nullptr, nullptr, true, true))
    return X509time::TIME_ERROR;
  // The error value has to be caught before the multiplication below, which would turn it into an
  // ordinary looking time.
  const long long days = X509time::getTotalDays(y, mo, d);
  if (days == X509time::TIME_ERROR)
    return X509time::TIME_ERROR;
  return days * 86400 + h * 3600LL + mi * 60LL + s;
}

// Goes through whole seconds and rebuilds the time from them, so the normal result carries no
// fraction and no zone offset of the input.
X509time utcTimeOf(const ASNgenTime& t)
{
  X509time x;
  x.build(t);
  const long long s = utcSecondsOf(x);
  if (s == X509time::TIME_ERROR) {
    // Beyond the calendar (no encoded time gets here): the fields as given,
    // in whole seconds.
    x.hasFraction = false;
    x.fraction = 0;
    x.fractionDigits = 0;
    return x;
  }
  X509time out;
  out.build(static_cast<long>(s), true);
  return out;
}

// A null time stands for the present moment, read from the system clock at each call, so two calls
// with null may give different results.
X509time utcTimeOf(const ASNgenTime* t)
{
  if (t != nullptr)
    return utcTimeOf(*t);
  X509time now;
  now.build(static_cast<long>(std::time(nullptr)), true);
  return now;
}

std::string dotted(const ASNobjectId& oid)
{
  std::string s;
  oid.convToString(s);
  return s;
}

void addCertToNetStore(MRVctx* ctx, SignedCertificate& cert)
{
  if (ctx != nullptr)
    ctx->addCertToNetStore(cert);
}

// A certificate without keyUsage is not restricted, so the answer is true, while an extension that
// is present but unreadable refuses. A bit beyond the end of the string counts as not set: DER
// drops trailing zero bits, so asking for bit 6 of a string with 6 bits or fewer gives false.
bool keyUsageAllows(const SignedCertificate& cert, int bit)
{
  const Extension* e = cert.tbsCertificate.extensions.inner.findExtension(kOidKeyUsage);
  if (e == nullptr)
    return true;
  ASNbitstr bits;
  if (bits.readFromOctStr(&e->extnValue, 0) <= 0)
    return false;
  return bits.getBitCount() > bit && bits[bit] != 0;
}

// Unlike keyUsageAllows, a missing extension gives false here: the purpose has to be named
// explicitly. The comparison is exact, so a general "any purpose" entry does not stand in for the
// one asked for.
bool hasExtKeyUsage(const SignedCertificate& cert, const char* purpose)
{
  const Extension* e = cert.tbsCertificate.extensions.inner.findExtension(kOidExtKeyUsage);
  if (e == nullptr)
    return false;
  ASNsequenceList<ASNobjectId> purposes;
  if (purposes.readFromOctStr(&e->extnValue, 0) <= 0)
    return false;
  for (__ListPosition* p = purposes.GetHeadPosition(); p != nullptr;)
    if (*ASNsequenceList<ASNobjectId>::GetNext(p) == purpose)
      return true;
  return false;
}

}  // namespace revmgr

using namespace revmgr;

void CRLOrOCSPwithChosenSingleResponse::clear()
{
  crl.reset();
  ocspResponse.reset();
  // This pointer refers into a response that the caller holds, so it is only forgotten and not
  // deleted.
  singleResponse = nullptr;
  moreCrls.clear();
}

// ---------------------------------------------------------------- CrlContener

void CrlContener::chooseLatest()
{
  // The verified CRL is the starting point and a later candidate must be strictly newer to replace
  // it. With a verified CRL of 10:00, a non-verified one of 10:00 and a database one of 11:00, the
  // first comparison changes nothing and the second picks the database CRL and clears
  // latestIsVerified.
  latest = verifiedCrl;
  latestIsVerified = verifiedCrl != nullptr;
  for (SignedCertRevList* c : {nonVerifiedCrl, dbCrl}) {
    if (c == nullptr)
      continue;
    if (latest == nullptr || latest->tbsCertList.thisUpdate < c->tbsCertList.thisUpdate) {
      latest = c;
      latestIsVerified = false;
    }
  }
}

bool CrlContener::isCrlVerified()
{
  // The choice is made again at each call, so a candidate filled in after an earlier call is taken
  // into account. With no candidate at all the answer is false.
  chooseLatest();
  return latestIsVerified;
}

SignedCertRevList* CrlContener::getLastCrl()
{
  chooseLatest();
  return latest;
}

// ---------------------------------------------------------------- lifecycle

RevocationManager::RevocationManager()
    : m_sleeper([](long ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
}

RevocationManager::~RevocationManager()
{
  eraseVerifiedOCSPResponsesCache();
  emptyTmp();
  // Both CRL lists hold owning raw pointers, and a CRL sits in one of them at a time, so each is
  // deleted once. The temporary lists hold shared pointers and need no such loop.
  for (SignedCertRevList* c : verifiedCrls)
    delete c;
  for (SignedCertRevList* c : nonVerifiedCrls)
    delete c;
}

namespace {

// Returns a new CRL that the caller owns. The assignment may throw halfway, and the half-filled
// object is then deleted before the exception goes on.
SignedCertRevList* copyCrl(const SignedCertRevList& c)
{
  SignedCertRevList* n = new SignedCertRevList();
  try {
    *n = c;
  } catch (...) {
    delete n;
    throw;
  }
  return n;
}

}  // namespace

RevocationManager& RevocationManager::operator=(const RevocationManager& other)
{
  if (this == &other)
    return *this;
  // Copies of both lists are completed before anything of this object is touched, so a failure
  // while copying leaves its CRL lists as they were. Whatever was thrown reaches the caller as
  // std::bad_alloc.
  std::list<SignedCertRevList*> ver, nonVer;
  try {
    for (SignedCertRevList* c : other.verifiedCrls)
      ver.push_back(copyCrl(*c));
    for (SignedCertRevList* c : other.nonVerifiedCrls)
      nonVer.push_back(copyCrl(*c));
  } catch (...) {
    for (SignedCertRevList* c : ver)
      delete c;
    for (SignedCertRevList* c : nonVer)
      delete c;
    throw std::bad_alloc();
  }
  // The old CRLs are deleted first and the swap then puts their dead pointers into the local
  // lists, which are destroyed without being dereferenced.
  for (SignedCertRevList* c : verifiedCrls)
    delete c;
  for (SignedCertRevList* c : nonVerifiedCrls)
    delete c;
  verifiedCrls.swap(ver);
  nonVerifiedCrls.swap(nonVer);
  // The OCSP cache is merged, not replaced: an entry this manager already has for a certificate
  // stays, and only missing ones are copied. The context, the temporary lists, the sleeper and the
  // status hook are not taken over.
  for (const auto& e : other.verifiedOcspCache) {
    if (verifiedOcspCache.count(e.first) != 0)
      continue;
    verifiedOcspCache[e.first] = std::make_shared<BasicOCSPResponse>(*e.second);
  }
  return *this;
}

// Pointers obtained earlier from isInVer, isInNonVer or the list getters are dangling after this
// call. The verified OCSP cache is left alone; eraseVerifiedOCSPResponsesCache empties it.
void RevocationManager::clean()
{
  for (SignedCertRevList* c : verifiedCrls)
    delete c;
  for (SignedCertRevList* c : nonVerifiedCrls)
    delete c;
  verifiedCrls.clear();
  nonVerifiedCrls.clear();
  emptyTmp();
}

void RevocationManager::setSleeper(std::function<void(long)> sleeper) { m_sleeper = std::move(sleeper); }

void RevocationManager::setStatusHook(StatusHook hook) { m_statusHook = std::move(hook); }

// Without a context there is nowhere to write, and the text is dropped; reportError and
// reportWarning behave the same way.
void RevocationManager::report(const char* text)
{
  if (ctx != nullptr)
    ctx->report << text;
}

void RevocationManager::reportError(const char* text)
{
  if (ctx != nullptr)
    ctx->report << errorTag() << text;
}

void RevocationManager::reportWarning(const char* text)
{
  if (ctx != nullptr)
    ctx->report << warningTag() << text;
}

// ---------------------------------------------------------------- temporary lists

void RevocationManager::insertToTmp(std::shared_ptr<SignedCertRevList> crl) { tmpCrls.push_back(std::move(crl)); }

void RevocationManager::insertToTmp(std::shared_ptr<BasicOCSPResponse> response)
{
  tmpOcspResponses.push_back(std::move(response));
}

void RevocationManager::emptyTmp()
{
  tmpCrls.clear();
  tmpOcspResponses.clear();
}

// Matches by content through compareCRL, so a separate copy of a carried CRL is found too. A null
// argument matches nothing.
bool RevocationManager::isInTmp(const SignedCertRevList* crl) const
{
  for (const auto& c : tmpCrls)
    if (compareCRL(c.get(), crl))
      return true;
  return false;
}

// ---------------------------------------------------------------- CRL lists

bool RevocationManager::compareCRL(const SignedCertRevList* a, const SignedCertRevList* b)
{
  // Null equals nothing, not even another null, so a search with a null CRL finds no entry.
  if (a == nullptr || b == nullptr)
    return false;
  if (a == b)
    return true;
  const TBSCertRevList& x = a->tbsCertList;
  const TBSCertRevList& y = b->tbsCertList;
  if (!(x.issuer == y.issuer) || x.thisUpdate != y.thisUpdate)
    return false;
  // Presence is compared before the value, because nextUpdate has a meaning only when the field is
  // present. Two CRLs that both lack it still go on to the signature comparison.
  if ((x.nextUpdatePresent != 0) != (y.nextUpdatePresent != 0))
    return false;
  if (x.nextUpdatePresent != 0 && x.nextUpdate != y.nextUpdate)
    return false;
  return a->signatureValue == b->signatureValue;
}

int RevocationManager::insertNonVer(SignedCertRevList* crl)
{
  if (crl == nullptr)
    return 0;
  // Only the signature value decides what a duplicate is here, which is looser than compareCRL.
  // The pointer test keeps the same object from being listed, and later deleted, twice. The
  // verified list is not consulted.
  for (SignedCertRevList* c : nonVerifiedCrls)
    if (c == crl || c->signatureValue == crl->signatureValue)
      return 0;
  // New entries go to the front, so searches that run from the beginning meet the latest insertion
  // first.
  nonVerifiedCrls.push_front(crl);
  return 1;
}

// The returned pointer still belongs to the list. It is valid until the entry is removed, which
// moveToVerified does when a newer CRL of the same series arrives.
SignedCertRevList* RevocationManager::isInVer(SignedCertRevList* crl)
{
  for (SignedCertRevList* c : verifiedCrls)
    if (compareCRL(c, crl))
      return c;
  return nullptr;
}

SignedCertRevList* RevocationManager::isInNonVer(SignedCertRevList* crl)
{
  for (SignedCertRevList* c : nonVerifiedCrls)
    if (compareCRL(c, crl))
      return c;
  return nullptr;
}

namespace {

// The scope of a CRL (0 all, 1 CA only, 2 user only, 3 attribute
// certificates only); -1 when it cannot be read.
int scopeOf(const SignedCertRevList& crl)
{
  // An unreadable scope becomes a value of its own, so in sameSeries two such CRLs agree on scope
  // and the other criteria decide, while an unreadable one never matches a readable one.
  try {
    return getCrlScope(crl.tbsCertList.crlExtensions.inner);
  } catch (const MrvApiException&) {
    return -1;
  }
}

// The DER value of an extension of the CRL, empty when it is absent.
std::vector<char> extensionValue(const SignedCertRevList& crl, const char* oid)
{
  const Extension* e = crl.tbsCertList.crlExtensions.inner.findExtension(oid);
  if (e == nullptr || e->extnValue.getMemory() == nullptr)
    return {};
  return std::vector<char>(e->extnValue.getMemory(), e->extnValue.getMemory() + e->extnValue.getContentsLength());
}

// Whether a newer CRL replaces an older one: the same issuer, scope,
// distribution point, kind (complete or delta) and signing key, as far as the
// authority key identifiers tell. CRLs of other points or of another key of
// the issuer (before and after a key roll-over) answer for other certificates.
bool sameSeries(const SignedCertRevList& a, const SignedCertRevList& b)
{
  // The extension values are compared as encoded bytes, and an absent extension equals another
  // absent one. A difference in any criterion keeps both CRLs, so doubt leads to an extra entry
  // and not to a lost one.
  return a.tbsCertList.issuer == b.tbsCertList.issuer && scopeOf(a) == scopeOf(b) &&
         extensionValue(a, kOidIdp) == extensionValue(b, kOidIdp) &&
         (a.tbsCertList.crlExtensions.inner.findExtension(kOidDeltaIndicator) != nullptr) ==
             (b.tbsCertList.crlExtensions.inner.findExtension(kOidDeltaIndicator) != nullptr) &&
         extensionValue(a, kOidAki) == extensionValue(b, kOidAki);
}

}  // namespace

// The entry is looked up by content, so the argument may be a copy of the listed CRL. When the
// non-verified list has no match nothing happens, and the caller gets no sign of it.
void RevocationManager::moveToVerified(const SignedCertRevList* crl)
{
  auto it = nonVerifiedCrls.begin();
  while (it != nonVerifiedCrls.end() && !compareCRL(*it, crl))
    ++it;
  if (it == nonVerifiedCrls.end())
    return;
  // The same object changes lists, so a pointer to it stays valid across the move.
  SignedCertRevList* moved = *it;
  nonVerifiedCrls.erase(it);
  // Verified CRLs of the same series that are as old or older are deleted, and newer ones stay.
  // With Monday's and Wednesday's CRLs verified, moving Tuesday's deletes Monday's and leaves
  // Wednesday's and Tuesday's, in that order. The list is therefore not sorted by date.
  for (auto v = verifiedCrls.begin(); v != verifiedCrls.end();) {
    SignedCertRevList* c = *v;
    if (sameSeries(*c, *moved) && c->tbsCertList.thisUpdate <= moved->tbsCertList.thisUpdate) {
      delete c;
      v = verifiedCrls.erase(v);
    } else {
      ++v;
    }
  }
  verifiedCrls.push_back(moved);
}

void RevocationManager::moveAllVerifiedToNonVerified()
{
  std::list<SignedCertRevList*> held;
  for (SignedCertRevList* v : verifiedCrls) {
    // Non-verified twins are deleted first, so that the object from the verified list is the one
    // that survives.
    for (auto n = nonVerifiedCrls.begin(); n != nonVerifiedCrls.end();) {
      if (compareCRL(*n, v)) {
        delete *n;
        n = nonVerifiedCrls.erase(n);
      } else {
        ++n;
      }
    }
    held.push_back(v);
  }
  // The list is emptied before the objects are handed to insertNonVer, so none of them is listed
  // in two places.
  verifiedCrls.clear();
  // insertNonVer may still refuse a CRL that compareCRL found different but whose signature value
  // is already listed. Ownership then stays here, and the CRL has to be deleted.
  for (SignedCertRevList* c : held)
    if (insertNonVer(c) == 0)
      delete c;
}

int RevocationManager::insert(SignedCertRevList& crl)
{
  // Without a context no database is opened and this initial value 2 is returned, the database
  // error.
  int result = 2;
  if (ctx != nullptr) {
    CRLdb db(ctx);
    result = db.insert(crl);
  }
  Logger& log = Logger::get();
  const int severity = result != 0 ? ILogger::Error : ILogger::Debug;
  // The level is tested before the line is put together, so a disabled log costs no string
  // building.
  if (log.enabled && log.level >= severity) {
    const std::string line = "RevocationManager::insert. Result inserting into DB: " + std::to_string(result) +
                             ". Verified count: " + std::to_string(verifiedCrls.size()) +
                             ", non verified count: " + std::to_string(nonVerifiedCrls.size());
    log.log(static_cast<ILogger::Severity>(severity), line.c_str());
  }
  return result;
}

void RevocationManager::insertToDelta(SignedCertRevList&)
{
  throw ZirizException("Assertion 0 failed in revmgr");
}

SignedCertRevList* RevocationManager::findOnDelta(SignedCertRevList&, DistinguishedName&)
{
  throw ZirizException("Assertion 0 failed in revmgr");
}

// ---------------------------------------------------------------- extensions

namespace {

// The ReasonFlags of a bit string as a mask (bit n for ReasonFlags bit n).
unsigned reasonMask(const ASNbitstr& bits)
{
  // Bits 1 and 3 set give 0x002 | 0x008 = 0x00A. Bits beyond 8 are ignored, and a shorter string
  // leaves the remaining reasons unset.
  unsigned mask = 0;
  const long count = bits.getBitCount();
  for (long b = 0; b <= 8 && b < count; ++b)
    if (bits[b] != 0)
      mask |= 1u << b;
  return mask;
}

}  // namespace

bool isCrlExtensionAccepted(MRVctx* ctx, const Extension* ext)
{
  // A missing or non-critical extension is no ground for refusal, so only critical ones reach the
  // tests below.
  if (ext == nullptr)
    return true;
  if (static_cast<int>(ext->critical) == 0)
    return true;
  const ASNobjectId& id = ext->extnID;
  // These identifiers are accepted without reading their values at this point.
  if (id == kOidAki || id == kOidCrlNumber || id == "2.5.29.40" || id == "2.5.29.47")
    return true;
  // A delta CRL is verified like any CRL; whether it counts is decided with
  // its base CRL when a status is asked. Its indicator must name a base.
  if (id == kOidDeltaIndicator) {
    // The integer must fill the whole value and must not be negative, which the top bit of its
    // first byte shows. A value that fails falls through to the refusal at the end and is reported
    // as an unsupported critical extension.
    ASNinteger base;
    const long r = base.readFromOctStr(&ext->extnValue, 0);
    if (r > 0 && r == ext->extnValue.getContentsLength() && base.getContentsLength() > 0 &&
        (static_cast<unsigned char>(base.getMemory()[0]) & 0x80) == 0)
      return true;
  }
  auto refuse = [ctx](const std::string& text) {
    if (ctx != nullptr)
      ctx->report << errorTag() << text;
    return false;
  };
  if (id == kOidIdp) {
    IssuingDistributionPoint idp;
    const long r = idp.readFromOctStr(&ext->extnValue, 0);
    if (r <= 0 || r != ext->extnValue.getContentsLength())
      return refuse("Niepoprawny format rozszerzenia ISSUING_DISTRIBUTION_POINT w liście CRL");
    // Each isDefault_ call gives false when its flag is set, so this condition holds only when
    // both flags are set.
    if (!idp.isDefault_onlyUserCerts() && !idp.isDefault_onlyCACerts())
      return refuse("Rozsczerzenie ISSUING_DISTRIBUTION_POINT w liście CRL nie moze jednocześnie mieć ustawionych "
                    "flag onlyCACerts i onlyUserCerts");
    // A CRL for some reasons counts together with the CRLs of the other
    // reasons; one that names no reason at all answers for nothing.
    if (idp.onlySomeReasonsPresent != 0 && (reasonMask(idp.onlySomeReasons) & kAllCrlReasons) == 0)
      return refuse("Rozsczerzenie ISSUING_DISTRIBUTION_POINT w liście CRL zwiera nieobsługiwane pole onlySomeReasons");
    // Acceptance says only that the extension is understood. Whether the CRL covers a given
    // certificate is worked out in CrlPointsOf::reasonsOf.
    return true;
  }
  return refuse("Nieobsługiwane krytyczne rozszerzenie listy CRL: " + dotted(id));
}

bool RevocationManager::hasValidExtensions(const SignedCertRevList& crl)
{
  const Extensions& list = crl.tbsCertList.crlExtensions.inner;
  // The first refused extension ends the check, so the report names one reason at most. A CRL
  // without extensions passes.
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;)
    if (!isCrlExtensionAccepted(ctx, Extensions::GetNext(p)))
      return false;
  return true;
}

bool RevocationManager::hasValidCRLentryExtensions(const ASNsequenceList<Extension>& extensions)
{
  for (__ListPosition* p = extensions.GetHeadPosition(); p != nullptr;) {
    const Extension* e = ASNsequenceList<Extension>::GetNext(p);
    if (static_cast<int>(e->critical) == 0)
      continue;
    // These critical entry extensions are accepted by identifier alone. Any other critical one
    // makes the whole list unacceptable, while unknown non-critical ones were skipped above.
    if (e->extnID == kOidReasonCode || e->extnID == kOidHoldInstruction || e->extnID == kOidInvalidityDate ||
        e->extnID == kOidCertificateIssuer)
      continue;
    if (ctx != nullptr)
      ctx->report << errorTag() << ("Nieobsługiwane krytyczne rozszerzenie listy CRL: " + dotted(e->extnID));
    return false;
  }
  return true;
}

bool isInCrtValidityTime(X509time& t, SignedCertificate& c) { return c.tbsCertificate.timeVerify(t) == 0; }

// ---------------------------------------------------------------- the certificates a CRL answers for

namespace {

// The names a distribution point name stands for: its fullName, or its
// nameRelativeToCRLIssuer appended to the CRL issuer's name. False when no
// alternative was read.
bool namesOf(const DistributionPointName& name, const DistinguishedName& crlIssuer, ASNsequenceList<GeneralName>& out)
{
  switch (name.getChosenIndex()) {
  case 0:
    for (__ListPosition* p = name.fullName.GetHeadPosition(); p != nullptr;)
      *out.AddNewTail() = *name.fullName.GetNext(p);
    return true;
  case 1: {
    // Works on a copy of the issuer's name. An issuer "C=XX, O=CA" with the relative name "CN=1"
    // gives the one full name "C=XX, O=CA, CN=1".
    DistinguishedName full(crlIssuer);
    RDname* last = full.AddNewTail();
    if (last == nullptr)
      return false;
    *last = name.nameRelativeToCRLIssuer;
    // The relative name comes from a field with its own context tag in the encoding. Inside a full
    // name each RDN is a SET, tag 0x31, and with another tag the encoded name would differ from
    // the same name written out in full.
    last->tag = 0x31;
    out.AddNewTail()->build(full);
    return true;
  }
  default: return false;
  }
}

bool sameName(const GeneralName& a, const GeneralName& b)
{
  try {
    return a == b;
  } catch (const std::runtime_error&) {
    // A kind of name the comparison does not know: equal encodings still match.
    std::vector<char> x, y;
    // Both encodings must succeed; otherwise two names that cannot be encoded would match as two
    // empty vectors.
    return a.writeToVector(x) > 0 && b.writeToVector(y) > 0 && x == y;
  }
}

// One common name is enough. When either list is empty the result is false.
bool anyNameMeets(const ASNsequenceList<GeneralName>& a, const ASNsequenceList<GeneralName>& b)
{
  for (__ListPosition* p = a.GetHeadPosition(); p != nullptr;) {
    const GeneralName* x = a.GetNext(p);
    for (__ListPosition* q = b.GetHeadPosition(); q != nullptr;)
      if (sameName(*x, *b.GetNext(q)))
        return true;
  }
  return false;
}

// A cRLIssuer field that names the CRL's own issuer only: the point is served
// by a direct CRL. Any other CRL issuer needs an indirect CRL.
bool namesOnly(const ASNsequenceList<GeneralName>& crlIssuers, const DistinguishedName& issuer)
{
  // Without this test an empty list would run through the loop and count as naming the issuer.
  if (crlIssuers.GetCount() == 0)
    return false;
  for (__ListPosition* p = crlIssuers.GetHeadPosition(); p != nullptr;) {
    const GeneralName* g = crlIssuers.GetNext(p);
    if (g->getChosenType() != GeneralName::directoryName || !g->directory.inner.dn.matches(issuer))
      return false;
  }
  return true;
}

// Whether a directoryName of the list is `name`.
bool namesDirectory(const ASNsequenceList<GeneralName>& names, const DistinguishedName& name)
{
  for (__ListPosition* p = names.GetHeadPosition(); p != nullptr;) {
    const GeneralName* g = names.GetNext(p);
    if (g->getChosenType() == GeneralName::directoryName && g->directory.inner.dn.matches(name))
      return true;
  }
  return false;
}

}  // namespace

CrlPointsOf::CrlPointsOf(const SignedCertificate& cert) : m_cert(cert), m_isCa(cert.isCaCrt())
{
  if (const Extension* e = cert.tbsCertificate.extensions.inner.findExtension(OID_CRL_DISTRIBUTION_POINT)) {
    // Bytes left over after the sequence also count as unreadable. Clean then drops the points
    // decoded so far, so a partly read list is not used.
    const long r = m_points.readFromOctStr(&e->extnValue, 0);
    // Unreadable points count as none: the issuer's default point.
    if (r <= 0 || r != e->extnValue.getContentsLength())
      m_points.Clean();
  }
}

// Rejects the CRL as a whole first, then collects the reasons of each matching point and cuts them
// to those of the CRL. Example: a matching point lists reasons 1 and 2 (0x006), the CRL's
// onlySomeReasons are 1 and 3 (0x00A), and the result is 0x006 & 0x00A & 0x1FE = 0x002.
unsigned CrlPointsOf::reasonsOf(const SignedCertRevList& crl) const
{
  try {
    const Extensions& ext = crl.tbsCertList.crlExtensions.inner;
    const DistinguishedName& crlIssuer = crl.tbsCertList.issuer;
    const DistinguishedName& certIssuer = m_cert.tbsCertificate.issuer;
    const Extension* idpExt = ext.findExtension(kOidIdp);
    // Only an indirect CRL (it has an issuingDistributionPoint) answers for
    // another issuer's certificates: most CRLs are told apart here.
    const bool sameIssuer = crlIssuer.matches(certIssuer);
    if (!sameIssuer && idpExt == nullptr)
      return 0;
    IssuingDistributionPoint idp;
    if (idpExt != nullptr) {
      const long r = idp.readFromOctStr(&idpExt->extnValue, 0);
      if (r <= 0 || r != idpExt->extnValue.getContentsLength())
        return 0;
      // The kinds of certificate the CRL lists (both flags: a malformed CRL).
      const bool caOnly = static_cast<int>(idp.onlyContainsCACerts) != 0;
      const bool userOnly = static_cast<int>(idp.onlyContainsUserCerts) != 0;
      // A CRL for attribute certificates only, or for the other kind of certificate, answers
      // nothing here. A CRL with neither flag serves both kinds.
      if ((caOnly && userOnly) || static_cast<int>(idp.onlyContainsAttributeCerts) != 0 || (caOnly && !m_isCa) ||
          (userOnly && m_isCa))
        return 0;
    }
    const bool hasIdp = idpExt != nullptr;
    // A CRL that names no reasons covers all of them.
    const unsigned idpReasons = hasIdp && idp.onlySomeReasonsPresent != 0 ? reasonMask(idp.onlySomeReasons)
                                                                           : kAllCrlReasons;
    const bool indirect = hasIdp && !idp.isDefault_indirectCRL();
    // The earlier test let another issuer's CRL through because it has the extension. Now that the
    // extension is decoded, it must also assert indirectCRL.
    if (!sameIssuer && !indirect)
      return 0;
    ASNsequenceList<GeneralName> idpNames;
    const bool idpNamed = hasIdp && idp.distributionPointPresent != 0;
    if (idpNamed && !namesOf(idp.distributionPoint, crlIssuer, idpNames))
      return 0;

    // Without distribution points the issuer's own CRLs for every point answer.
    if (m_points.GetCount() == 0)
      return sameIssuer && !idpNamed ? idpReasons & kAllCrlReasons : 0;

    unsigned reasons = 0;
    for (__ListPosition* p = m_points.GetHeadPosition(); p != nullptr;) {
      const DistributionPoint* dp = m_points.GetNext(p);
      // Who issues the CRLs of this point: the certificate's issuer, or the
      // cRLIssuer named, whose CRL must then say it is indirect.
      if (dp->cRLIssuerPresent && !namesOnly(dp->cRLIssuer, certIssuer)) {
        // The point names a foreign CRL issuer, so a CRL of the certificate's own issuer does not
        // serve it either, unless it is indirect and listed there.
        if (!indirect || !namesDirectory(dp->cRLIssuer, crlIssuer))
          continue;
      } else if (!sameIssuer) {
        continue;
      }
      // A CRL without a point name is not tied to one point, so it serves each point whose issuer
      // test passed.
      if (idpNamed) {
        ASNsequenceList<GeneralName> names;
        if (dp->distributionPointPresent) {
          if (!namesOf(dp->distributionPoint, crlIssuer, names))
            continue;
        } else if (dp->cRLIssuerPresent) {
          // No point name: the CRL issuer's names stand for it.
          for (__ListPosition* q = dp->cRLIssuer.GetHeadPosition(); q != nullptr;)
            *names.AddNewTail() = *dp->cRLIssuer.GetNext(q);
        }
        // A point with neither a name nor a cRLIssuer leaves the list empty and so does not match
        // a CRL that names its point.
        if (!anyNameMeets(idpNames, names))
          continue;
      }
      // Points add up: two matching points with reasons 0x006 and 0x018 give 0x01E. A point
      // without reasons contributes all of them.
      reasons |= dp->reasonsPresent != 0 ? reasonMask(dp->reasons) : kAllCrlReasons;
    }
    // The last mask removes bit 0, which is no reason a status must cover, so a result made of
    // that bit alone becomes 0.
    return reasons & idpReasons & kAllCrlReasons;
  } catch (const std::runtime_error&) {
    // A name that cannot be copied or compared: no evidence.
    return 0;
  }
}

std::vector<DistinguishedName> CrlPointsOf::otherCrlIssuers() const
{
  // Names are returned in the order in which the points first mention them, each once. Names of
  // other kinds than directoryName are left out, as they cannot be compared with an issuer's name.
  std::vector<DistinguishedName> out;
  for (__ListPosition* p = m_points.GetHeadPosition(); p != nullptr;) {
    const DistributionPoint* dp = m_points.GetNext(p);
    if (dp->cRLIssuerPresent == 0)
      continue;
    for (__ListPosition* q = dp->cRLIssuer.GetHeadPosition(); q != nullptr;) {
      const GeneralName* g = dp->cRLIssuer.GetNext(q);
      if (g->getChosenType() != GeneralName::directoryName || g->directory.inner.dn.matches(m_cert.tbsCertificate.issuer))
        continue;
      bool known = false;
      for (const DistinguishedName& n : out)
        known = known || n == g->directory.inner.dn;
      if (!known)
        out.push_back(g->directory.inner.dn);
    }
  }
  return out;
}

unsigned crlReasonsForCertificate(const SignedCertificate& cert, const SignedCertRevList& crl)
{
  return CrlPointsOf(cert).reasonsOf(crl);
}

bool isCrlForCertificate(const SignedCertificate& cert, const SignedCertRevList& crl)
{
  return crlReasonsForCertificate(cert, crl) != 0;
}

bool isIndirectCrl(const SignedCertRevList& crl)
{
  const Extension* e = crl.tbsCertList.crlExtensions.inner.findExtension(kOidIdp);
  if (e == nullptr)
    return false;
  IssuingDistributionPoint idp;
  const long r = idp.readFromOctStr(&e->extnValue, 0);
  // A CRL whose extension does not read completely counts as not indirect.
  return r > 0 && r == e->extnValue.getContentsLength() && !idp.isDefault_indirectCRL();
}

// ---------------------------------------------------------------- trust anchors

int RevocationManager::isCrlVerifiedByRootCrt(const SignedCertRevList& crl, const AuthorityKeyIdentifier* aki,
                                              SignedCertificate& anchor, InfoFile* report)
{
  // The tests up to keyUsage ask whether this anchor is the designated signer at all, and their 0
  // lets the search go on. Only after them is the signature computed, and from there a failure is
  // final.
  if (!(anchor.tbsCertificate.subject == crl.tbsCertList.issuer))
    return 0;
  if (aki != nullptr && !CertificateManager::isPointedBy(&anchor, aki))
    return 0;
  // An anchor whose keyUsage does not assert cRLSign signs no CRL.
  if (!keyUsageAllows(anchor, 6))
    return 0;
  // 1 is a good signature and 0 down to -4 are failures; a result outside that range breaks the
  // contract assumed here and raises the exception below.
  const int r = crl.verify(anchor);
  if (r == 1) {
    if (report != nullptr)
      *report << InfoFile::Tag("CRL został bezpośrednio zweryfikowany przez punkt zaufania") << anchor;
    return 1;
  }
  // A signature value that cannot be read (0) under an anchor that the names
  // and identifier designate is a failed check, never "not this anchor".
  if (r >= -4 && r <= 0)
    return -1;
  throw ZirizException("Assertion 0 failed in revmgr");
}

int RevocationManager::isCrlVerifiedByRoot(const SignedCertRevList& crl, const AuthorityKeyIdentifier* aki,
                                           const std::vector<SignedCertificateWithDesc>& anchors, InfoFile* report)
{
  for (const SignedCertificateWithDesc& a : anchors) {
    if (!a.cert)
      continue;
    const int r = isCrlVerifiedByRootCrt(crl, aki, *a.cert, report);
    // Both 1 and -1 end the search; only 0 passes on to the next anchor. A caller that tests
    // merely for non-zero would take a failed signature for success.
    if (r != 0)
      return r;
  }
  return 0;
}

bool RevocationManager::checkIfInReferences(const SignedCertRevList* crl, const SignatureCrlOrOcspRefs* refs)
{
  if (crl == nullptr || refs == nullptr)
    throw ZirizException("Assertion 0 failed in revmgr");
  // No recorded references means no restriction, so any CRL is accepted. As soon as there is one
  // entry, even one for OCSP only, the CRL has to match a CRL reference.
  if (refs->entries.empty())
    return true;
  for (const auto& e : refs->entries)
    if (e.crl && e.crl->isReferenceOf(crl))
      return true;
  return false;
}

bool RevocationManager::checkIfInReferences(const BasicOCSPResponse* response, const SignatureCrlOrOcspRefs* refs)
{
  if (response == nullptr || refs == nullptr)
    throw ZirizException("Assertion 0 failed in revmgr");
  // Same rule as for CRLs: an empty list admits any response, a filled one only those it refers
  // to.
  if (refs->entries.empty())
    return true;
  for (const auto& e : refs->entries)
    if (e.ocsp && e.ocsp->isReferenceOf(response))
      return true;
  return false;
}

// ---------------------------------------------------------------- newest verified CRL

int RevocationManager::getVerifiedCrl(const DistinguishedName& issuer, bool forCa, char** out, int* outLen)
{
  if (out == nullptr || outLen == nullptr)
    throw ZirizException("Assertion 0 failed in revmgr");
  CrlContener box;
  // Picks the newest complete CRL in scope from one list, or null. On equal dates the entry met
  // first wins.
  auto best = [&](const std::list<SignedCertRevList*>& list) {
    SignedCertRevList* b = nullptr;
    for (SignedCertRevList* c : list) {
      // A delta CRL is not a whole CRL of the issuer.
      if (!isInScope(issuer, forCa, *c) || c->tbsCertList.crlExtensions.inner.findExtension(kOidDeltaIndicator))
        continue;
      if (b == nullptr || b->tbsCertList.thisUpdate < c->tbsCertList.thisUpdate)
        b = c;
    }
    return b;
  };
  box.verifiedCrl = best(verifiedCrls);
  box.nonVerifiedCrl = best(nonVerifiedCrls);
  // This first choice covers the two lists only; its date is handed to the database search below.
  box.chooseLatest();
  std::unique_ptr<SignedCertRevList> dbCrl;
  if (ctx != nullptr) {
    CRLdb db(ctx);
    SignedCertRevList* found = nullptr;
    X509time newer;
    if (box.latest != nullptr)
      newer = box.latest->tbsCertList.thisUpdate;
    const int r = db.find(&found, issuer, forCa, box.latest != nullptr ? &newer : nullptr, nullptr);
    // The result is taken into ownership before the return code is examined, so it is freed on the
    // error path too. A non-zero code ends the method even when one of the lists had a candidate.
    dbCrl.reset(found);
    if (r != 0)
      return r;
  }
  // The box only borrows this CRL, so the owning pointer is declared outside the block and lives
  // until the method returns.
  box.dbCrl = dbCrl.get();
  box.chooseLatest();
  if (box.latest == nullptr)
    return 16;
  const SignedCertRevList* chosen = box.latest;
  if (!box.latestIsVerified) {
    // The newest CRL may belong to the local database result, so the non-verified list gets its
    // own copy. If the CRL came from that list, insertNonVer refuses the copy, and the listed
    // object is used instead.
    SignedCertRevList* copy = copyCrl(*box.latest);
    if (insertNonVer(copy) == 0) {
      delete copy;
      copy = isInNonVer(box.latest);
    }
    // A CRL that is newest but not verified must pass verification before it is handed out. On
    // failure the result is returned as it is, without falling back to an older verified CRL.
    const int r = verifyCrl(copy, nullptr, nullptr, nullptr, nullptr, nullptr, false, nullptr);
    if (r != 0)
      return r;
    chosen = copy;
  }
  std::vector<char> der;
  if (chosen->writeToVector(der) <= 0 || der.empty())
    return 4;
  // The non-throwing form turns lack of memory into result 1. The output parameters are written
  // only on success, so the caller must not free the buffer after any other result.
  char* buf = new (std::nothrow) char[der.size()];
  if (buf == nullptr)
    return 1;
  std::memcpy(buf, der.data(), der.size());
  *out = buf;
  *outLen = static_cast<int>(der.size());
  return 0;
}

// ---------------------------------------------------------------- verified OCSP cache

void RevocationManager::insertToVerifiedOCSPResponsesCache(SignedCertificate& cert, BasicOCSPResponse& response)
{
  // The key is the certificate's full encoding, so a renewed certificate with the same name gets
  // its own entry. A certificate that does not encode is silently not cached.
  std::vector<char> key;
  if (cert.writeToVector(key) <= 0)
    return;
  // A response the signature carries is shared with the temporary list; any
  // other is copied, since the caller's object may change or go away.
  std::shared_ptr<BasicOCSPResponse> entry;
  // The test is by address, not content: only the very object held in the temporary list is
  // shared.
  for (const auto& member : tmpOcspResponses)
    if (member.get() == &response) {
      entry = member;
      break;
    }
  if (!entry)
    entry = std::make_shared<BasicOCSPResponse>(response);
  // An earlier response for the same certificate is replaced.
  verifiedOcspCache[std::move(key)] = std::move(entry);
}

std::shared_ptr<BasicOCSPResponse> RevocationManager::verifiedCacheEntry(SignedCertificate& cert) const
{
  // Saves encoding the certificate when there is nothing to find.
  if (verifiedOcspCache.empty())
    return nullptr;
  std::vector<char> key;
  if (cert.writeToVector(key) <= 0)
    return nullptr;
  auto it = verifiedOcspCache.find(key);
  return it != verifiedOcspCache.end() ? it->second : nullptr;
}

bool RevocationManager::checkIfInVerifiedOCSPResponsesCache(SignedCertificate& cert, BasicOCSPResponse** out)
{
  if (out == nullptr)
    return false;
  // Holding the shared pointer keeps the response alive while it is copied. The caller receives
  // its own object and must delete it; on false the output is not written.
  const std::shared_ptr<BasicOCSPResponse> found = verifiedCacheEntry(cert);
  if (!found)
    return false;
  *out = new BasicOCSPResponse(*found);
  return true;
}

void RevocationManager::eraseVerifiedOCSPResponsesCache()
{
  // Both go together: verifiedResponses records checks made since the cache was last emptied, and
  // keeping it would let old results outlive the cache.
  verifiedOcspCache.clear();
  verifiedResponses.clear();
}
