// CRL verification: extensions, trust anchors, the CRL issuer's certification
// path and the network.
#include <memory>
#include <string>

#include "Logger.h"
#include "ZirizException.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/net/netmgr.h"
#include "src/src/validation/ocspcheck.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tsl/tslmanager.h"
#include "src/api/core/mrvctx.h"

using namespace revmgr;

namespace {

// keyUsage bit of cRLSign.
constexpr int kCrlSignBit = 6;

// A CRL signature result of a signer candidate: 0 verified, else the result
// the verification returns (1 out of memory, 4 bad format, 7 bad signature),
// or -3 for "try the next candidate" when `nextOnMismatch` is set.
int signatureOutcome(int r, bool nextOnMismatch)
{
  switch (r) {
  case 1: return 0;
  case 0: return 1;
  case -1:
  case -2:
  case -4: return 4;
  case -3: return nextOnMismatch ? -3 : 7;
  default: throw ZirizException("Assertion 0 failed in revmgr_crl");
  }
}

// Whether a certificate of the CRL's issuer name may have signed it: a CA
// whose keyUsage (when present) asserts cRLSign, or a dedicated CRL signer
// that is no CA but whose keyUsage asserts cRLSign (the issuer of an indirect
// CRL usually is one).
bool maySignCrls(const SignedCertificate& candidate)
{
  if (!keyUsageAllows(candidate, kCrlSignBit))
    return false;
  return candidate.isCaCrt() || candidate.tbsCertificate.extensions.inner.findExtension(kOidKeyUsage) != nullptr;
}

}  // namespace

int RevocationManager::verifyCrl(const SignedCertRevList* crl, const ASNgenTime* timemark,
                                 const ASNgenTime* currentTime, bool* expired,
                                 std::set<const SignedCertRevList*>* crlsInProgress,
                                 std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly,
                                 ItemsToArchive* archive)
{
  const int result =
      verifyCrlInt(crl, timemark, currentTime, expired, crlsInProgress, ocspInProgress, embeddedOnly, archive);
  Logger& log = Logger::get();
  const int severity = result != 0 ? ILogger::Error : ILogger::Debug;
  if (log.enabled && log.level >= severity) {
    const std::string line = "RevocationManager::verifyCrl. Result: " + std::to_string(result) +
                             ". Verified count: " + std::to_string(verifiedCrls.size()) +
                             ", non verified count: " + std::to_string(nonVerifiedCrls.size());
    log.log(static_cast<ILogger::Severity>(severity), line.c_str());
  }
  return result;
}

int RevocationManager::verifyCrlInt(const SignedCertRevList* crl, const ASNgenTime* timemark,
                                    const ASNgenTime* currentTime, bool* expired,
                                    std::set<const SignedCertRevList*>* crlsInProgress,
                                    std::set<BasicOCSPResponse*>* ocspInProgress, bool embeddedOnly,
                                    ItemsToArchive* archive)
{
  if (crl == nullptr || ctx == nullptr)
    throw ZirizException("Assertion 0 failed in revmgr_crl");
  const TBSCertRevList& tbs = crl->tbsCertList;
  const X509time checkTime = utcTimeOf(timemark != nullptr ? timemark : currentTime);

  if (expired != nullptr) {
    *expired = tbs.nextUpdatePresent != 0 && tbs.nextUpdate < checkTime;
    if (*expired)
      reportWarning("CRL przeterminowany");
  }

  if (!hasValidExtensions(*crl))
    return 4;

  // A CRL whose verification is under way higher up the call chain (its
  // signer's path needs it) is decided there.
  if (crlsInProgress != nullptr)
    for (const SignedCertRevList* c : *crlsInProgress)
      if (compareCRL(c, crl)) {
        noteAssumption();
        return 0;
      }

  AuthorityKeyIdentifier akiValue;
  const AuthorityKeyIdentifier* aki = nullptr;
  if (findExtension(tbs.crlExtensions.inner, ASNobjectId(kOidAki), akiValue) == 1)
    aki = &akiValue;

  // A qualified CA of the issuer's country listed on a trusted list, then
  // the key manager's trusted CA certificates.
  const int byTsl = TSLManager::getInstance()->isCrlVerifiedByRootFromAnyTsl(*crl, aki, &ctx->report);
  if (byTsl == 1) {
    moveToVerified(crl);
    return 0;
  }
  if (byTsl == -1)
    return 7;
  const int byRoot = isCrlVerifiedByRoot(*crl, aki, ctx->keyManager.certsWithDesc, &ctx->report);
  if (byRoot == 1) {
    moveToVerified(crl);
    return 0;
  }
  if (byRoot == -1)
    return 7;

  report("CRL nie został zweryfikowany bezpośrednio przez żaden punkt zaufania");
  std::set<const SignedCertRevList*> inProgress;
  if (crlsInProgress != nullptr)
    inProgress = *crlsInProgress;
  inProgress.insert(crl);

  CertificateManager& cm = ctx->certManager;
  const bool systemCerts = ctx->cfgManager.getIntOpt(kOptUseSystemCerts) != 0;

  if (aki != nullptr) {
    CertificatePath path;
    bool found = false;
    int r = cm.findPath(path, tbs.issuer, akiValue, PATH_TYPE_CRL, embeddedOnly, found);
    if (r != 0)
      return r;
    if (path.empty())
      return 10;
    r = cm.verifyPath(path, timemark, currentTime, false, PATH_TYPE_CRL, &inProgress, ocspInProgress, embeddedOnly,
                      nullptr, nullptr, archive);
    if (r != 0)
      return r;
    SignedCertificate& signer = path.first()->certificate;
    if (!keyUsageAllows(signer, kCrlSignBit)) {
      reportError("Certyfikat wystawcy listy CRL nie pozwala na podpisywanie list CRL (brak cRLSign)");
      return 10;
    }
    r = signatureOutcome(crl->verify(signer), false);
    if (r != 0)
      return r;
    moveToVerified(crl);
    return 0;
  }

  ASNsequenceList<SignedCertificate> local;
  int r = cm.find(local, tbs.issuer, nullptr, 0, embeddedOnly);
  if (r != 0 && r != 14)
    return r;
  for (__ListPosition* p = local.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* candidate = ASNsequenceList<SignedCertificate>::GetNext(p);
    if (!maySignCrls(*candidate))
      continue;
    const int s = signatureOutcome(crl->verify(*candidate), true);
    if (s == -3)
      continue;
    if (s != 0)
      return s;
    CertificatePath path;
    r = cm.findPath(path, *candidate, PATH_TYPE_CRL, embeddedOnly, nullptr, systemCerts);
    if (r != 0)
      return r;
    r = cm.verifyPath(path, timemark, currentTime, false, PATH_TYPE_CRL, &inProgress, ocspInProgress, embeddedOnly,
                      nullptr, nullptr, archive);
    if (r != 0)
      return r;
    moveToVerified(crl);
    return 0;
  }

  // No local signer: ask the network for the issuer's certificates.
  ASNsequenceList<SignedCertificate> downloaded;
  if (ctx->netManager.queryForCertificates(tbs.issuer, tbs.issuer, downloaded, 0) != 0)
    return 10;
  for (__ListPosition* p = downloaded.GetHeadPosition(); p != nullptr;) {
    SignedCertificate* candidate = ASNsequenceList<SignedCertificate>::GetNext(p);
    addCertToNetStore(ctx, *candidate);
    if (!maySignCrls(*candidate))
      continue;
    const int s = signatureOutcome(crl->verify(*candidate), true);
    if (s == -3)
      continue;
    if (s != 0)
      return s;
    CertificatePath path;
    r = cm.findPath(path, *candidate, PATH_TYPE_CRL, embeddedOnly, nullptr, systemCerts);
    if (r != 0)
      return r;
    r = cm.verifyPath(path, timemark, currentTime, false, PATH_TYPE_CRL, &inProgress, ocspInProgress, embeddedOnly,
                      nullptr, nullptr, nullptr);
    if (r != 0)
      return r;
    moveToVerified(crl);
    return 0;
  }
  return 10;
}
