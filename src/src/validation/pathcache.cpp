/*
 * Keeps verified certification paths and the expiry times of CRLs in two maps, so that later
 * verifications can look them up. Paths are grouped by the octets of the serial number and told
 * apart by issuer name within a group; CRL times are found by the encoded issuer name. Expiry is
 * noticed only on lookup: isCrtInCache removes an expired path, and isCrlActual, on meeting an
 * expired CRL, drops all paths.
 */
#include "src/src/validation/pathcache.h"

#include <ctime>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"

namespace {

std::vector<char> serialKey(const ASNinteger& serial)
{
  const char* m = serial.getMemory();
  return std::vector<char>(m, m + serial.getContentsLength());
}

// An expired time lies before the present second.
bool beforeNow(const X509time& t) { return t.compare(static_cast<long>(std::time(nullptr))) < 0; }

std::vector<char> nameKey(const DistinguishedName& name)
{
  std::vector<char> der;
  if (name.writeToVector(der) <= 0)
    throw MrvApiException(100);
  return der;
}

}  // namespace

CachedCertificate::CachedCertificate(CertificatePath* source, long type) : signatureType(type)
{
  source->copyTo(path);
  // The pointer leads into the object's own copy of the path, so it doesn't depend on the source
  // path living on.
  if (!path.empty())
    certificate = &path.first()->certificate;
  // The flag makes the first notAfter count whatever the default time is. Certificates that end in
  // 50, 30 and 90 days give 30.
  bool first = true;
  for (const auto& it : path.items) {
    const X509time& na = it->certificate.tbsCertificate.validity.notAfter;
    if (first || na < validUntil)
      validUntil = na;
    first = false;
  }
}

bool CrtCache::enabled() const { return ctx != nullptr && ctx->cfgManager.getIntOpt(23) != 0; }

bool CrtCache::addCrtToCache(CertificatePath* path, long signatureType)
{
  if (!enabled() || path == nullptr || path->empty())
    return false;
  auto rec = std::make_unique<CachedCertificate>(path, signatureType);
  // A path for the same certificate is added behind the earlier ones, and lookups meet the oldest
  // first.
  cachedPaths[serialKey(rec->certificate->tbsCertificate.serialNumber)].push_back(std::move(rec));
  return true;
}

bool CrtCache::isCrtInCache(const IssuerAndSerialNumber* ias)
{
  if (!enabled() || ias == nullptr)
    return false;
  const auto it = cachedPaths.find(serialKey(ias->serialNumber));
  if (it == cachedPaths.end())
    return false;
  for (auto r = it->second.begin(); r != it->second.end(); ++r) {
    if (!((*r)->certificate->tbsCertificate.issuer == ias->issuer))
      continue;
    if (!beforeNow((*r)->validUntil))
      return true;
    // Erasing invalidates the iterator, so the loop is left at once.
    it->second.erase(r);
    return false;
  }
  return false;
}

// Doesn't look at expiry, so isCrtInCache should be asked first. The cache keeps ownership; the
// pointer ends with the entry's removal or a clear.
CachedCertificate* CrtCache::getCachedCrt(const IssuerAndSerialNumber* ias)
{
  if (!enabled() || ias == nullptr)
    return nullptr;
  const auto it = cachedPaths.find(serialKey(ias->serialNumber));
  if (it == cachedPaths.end())
    return nullptr;
  for (const auto& r : it->second)
    if (r->certificate->tbsCertificate.issuer == ias->issuer)
      return r.get();
  return nullptr;
}

bool CrtCache::isCrlActual(const DistinguishedName* issuer)
{
  if (!enabled() || issuer == nullptr)
    return false;
  const auto it = crlExpiry.find(nameKey(*issuer));
  if (it == crlExpiry.end())
    return false;
  if (!beforeNow(*it->second))
    return true;
  crlExpiry.erase(it);
  // Paths don't record which CRL they relied on, so all of them go, whatever their issuer.
  clearCrts();
  return false;
}

void CrtCache::addActualCRL(SignedCertRevList& crl)
{
  if (!enabled())
    return;
  auto t = std::make_unique<X509time>();
  if (crl.tbsCertList.nextUpdatePresent)
    *t = crl.tbsCertList.nextUpdate;
  crlExpiry[nameKey(crl.tbsCertList.issuer)] = std::move(t);
}

void CrtCache::clearCrts() { cachedPaths.clear(); }

void CrtCache::clearCrls() { crlExpiry.clear(); }

void CrtCache::clearAll()
{
  clearCrls();
  clearCrts();
}
