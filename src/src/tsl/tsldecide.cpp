// Trust decisions from the loaded lists: a certificate under a usable service
// of a given type (recorded on its path), a CRL signed by a listed qualified
// CA of its issuer's country, and the CRL addresses the lists give for a CA.
#include <ctime>

#include "Logger.h"
#include "src/src/certstore/certmgr.h"
#include "src/src/validation/certpath.h"
#include "crl.h"
#include "report/infofile.h"
#include "src/src/validation/revmgr.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tsl/tslmanager.h"

namespace {

const char kLogTag[] = "tsl";

// Passes text from level 4 up, while errorLine does so from level 1.
void debugLine(const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level > 3)
    l.debug(text.c_str(), kLogTag);
}

void errorLine(const std::string& text)
{
  Logger& l = Logger::get();
  if (l.enabled && l.level > 0)
    l.error(text.c_str(), kLogTag);
}

// The countryName of a name as text; empty when there is none.
std::string countryOf(const DistinguishedName& name)
{
  const AttributeValue* country = name.findAttribute(AttributeValue::ATTR_C);
  if (country == nullptr)
    return std::string();
  // The first call has no buffer and only asks for the size; the second fills the text. A country
  // longer than 64 bytes is treated as absent, which also bounds the allocation made for data
  // taken from a certificate.
  unsigned long size = 0;
  AttributeValue::AsnStringToUtf8(country->value, nullptr, &size);
  if (size == 0 || size > 64)
    return std::string();
  std::vector<char> text(size + 1, '\0');
  size = static_cast<unsigned long>(text.size());
  AttributeValue::AsnStringToUtf8(country->value, text.data(), &size);
  return std::string(text.data());
}

// A load time in the future, as after the clock was set back, counts as stale. The limit itself is
// still fresh: with 1 day, an age of 86400 seconds passes and 86401 does not. The product is taken
// in 64 bits because 50000 days already exceed 32.
bool fresh(const TSL& list, unsigned maxAgeDays)
{
  const std::time_t now = std::time(nullptr);
  if (list.loadTime > now)
    return false;
  return static_cast<unsigned long long>(now - list.loadTime) <= static_cast<unsigned long long>(maxAgeDays) * 86400ull;
}

}  // namespace

bool TSLManager::mayDownload(const MRVctx* asking) const
{
  // Without a database directory the manager has not been set up: nothing is
  // fetched on a caller's behalf.
  if (dbDir.empty())
    return false;
  // A null context stands for no particular caller and may download; otherwise option 18 of the
  // caller must be 0.
  return asking == nullptr || asking->cfgManager.getIntOpt(18) == 0;
}

// Expects the caller to hold the lock, as it walks the services of the list. CA types look for a
// listed certificate that verifies the given one; TSA and OCSP types look for the given
// certificate itself. The first match ends the search, and the path is touched only then.
bool TSLManager::isVerifiedByTslInt(const TSL& list, const SignedCertificate& certificate,
                                    AuthorityKeyIdentifier* keyId, const char* serviceType, CertificatePath& path,
                                    InfoFile* report)
{
  const std::string type = serviceType != nullptr ? serviceType : "";
  std::vector<const std::vector<TSL::TSPService*>*> searched;
  bool byIssuer = false;
  if (type == TSL::tslQSrvType_CA) {
    // For the qualified CA type the qualified time-stamping services are searched too, after the
    // CA services.
    searched = {&list.caQcServices, &list.qualifiedTsaServices};
    byIssuer = true;
  } else if (type == TSL::tslNQSrvType_CA) {
    searched = {&list.caPkcServices};
    byIssuer = true;
  } else if (type == TSL::tslQSrvType_TSA) {
    searched = {&list.qualifiedTsaServices};
  } else if (type == TSL::tslNQSrvType_TSA) {
    searched = {&list.tsaServices};
  } else if (type == TSL::tslQSrvType_OCSP) {
    searched = {&list.ocspQcServices};
  } else if (type == TSL::tslNQSrvType_OCSP) {
    searched = {&list.ocspServices};
  } else {
    return false;
  }
  // Has to use the default SHA-1, because the services' certificate maps are keyed by that digest.
  const std::string digest = byIssuer ? std::string() : tslCertificateDigest(certificate);
  for (const auto* services : searched)
    for (const TSL::TSPService* s : *services) {
      const SignedCertificate* matched = nullptr;
      if (byIssuer) {
        for (const auto& kv : s->certificates)
          if (CertificateManager::isVerifiedByRootCrt(*kv.second, certificate, keyId) == 1) {
            matched = kv.second.get();
            break;
          }
      } else {
        auto it = s->certificates.find(digest);
        if (it != s->certificates.end())
          matched = it->second.get();
      }
      if (matched == nullptr)
        continue;
      // An issuer match also extends the path by the listed CA certificate. In a direct match the
      // certificate is itself the listed one, so there is nothing to add.
      path.setTslInfo(s);
      if (byIssuer)
        path.add(new CertificateItem(*matched));
      if (report != nullptr) {
        InfoFile::Level level(*report, byIssuer ? "Certyfikat został zweryfikowany przez punkt zaufania"
                                                : "Certyfikat znajduje sie bezpośrednio na TSL");
        *report << *matched;
      }
      return true;
    }
  return false;
}

bool TSLManager::isVerifiedByTsl(const SignedCertificate& certificate, AuthorityKeyIdentifier* keyId,
                                 const char* serviceType, unsigned maxAgeDays, CertificatePath& path,
                                 InfoFile* report, const MRVctx* asking)
{
  debugLine("TSLManager::isVerifiedByTsl. START");
  // downloadTSLInt sets a BusyMark while the lock is held exclusively. A check made in the course
  // of that download must turn back here, since the mutex is not recursive and waiting for it
  // would never end.
  if (BusyMark::busy())
    return false;
  // The country is the issuer's in the path's first certificate, or in the given one while the
  // path is empty.
  const SignedCertificate& first = path.first() != nullptr ? path.first()->certificate : certificate;
  const std::string country = countryOf(first.tbsCertificate.issuer);
  // Only a code that can be a store key is looked up at all.
  if (!isValidTslTerritory(country) || country == TSL::euTerritoryCode)
    return false;
  debugLine("TSLManager::isVerifiedByTsl. Country: " + country);
  if (country == "US")
    return false;

  std::shared_lock<std::shared_mutex> shared(lock);
  const bool net = mayDownload(asking);
  const TSL* eu = find(TSL::euTerritoryCode);
  // The EU list is refreshed first because it holds the addresses of the national lists. A shared
  // lock cannot be upgraded, so it is released, taken exclusively and then taken shared again;
  // pointers found before that must not be used afterwards, and the national list is looked up
  // only then.
  if (net && (eu == nullptr || !fresh(*eu, maxAgeDays))) {
    shared.unlock();
    {
      std::unique_lock<std::shared_mutex> g(lock);
      (void)refreshTSLInt(TSL::euTerritoryCode);
    }
    shared.lock();
  }
  const TSL* list = find(country);
  // A stale list is still used when downloading is not allowed. The answer is worked out under the
  // shared lock, which keeps the list in place meanwhile.
  if (list != nullptr && (fresh(*list, maxAgeDays) || !net)) {
    const bool r = isVerifiedByTslInt(*list, certificate, keyId, serviceType, path, report);
    if (r)
      debugLine("TSLManager::isVerifiedByTsl return: TRUE");
    else
      errorLine("TSLManager::isVerifiedByTsl return: FALSE");
    return r;
  }
  shared.unlock();

  std::unique_lock<std::shared_mutex> g(lock);
  // Looked up again because another thread may have installed or removed the list between the two
  // locks.
  list = find(country);
  if (list != nullptr) {
    if (net && !fresh(*list, maxAgeDays))
      (void)refreshTSLInt(country);
  } else if (!dbDir.empty()) {
    // For a list not in memory the stored file is tried first. If that fails, a download must
    // succeed or the answer is false; if it loads but is stale, a refresh is tried and its failure
    // ignored.
    bool loaded = false;
    try {
      loadTSLInt(country);
      loaded = true;
    } catch (const MrvApiException&) {
      if (report != nullptr)
        *report << ("Nie mogę załadować TSL dla kraju: " + country);
    }
    if (!loaded || find(country) == nullptr) {
      if (!net || refreshTSLInt(country) != 0) {
        errorLine("TSLManager::isVerifiedByTsl return FALSE");
        return false;
      }
    } else if (net && !fresh(*find(country), maxAgeDays)) {
      (void)refreshTSLInt(country);
    }
  }
  // Loading and refreshing change the set of lists, so the earlier pointer is not relied on.
  list = find(country);
  if (list == nullptr) {
    errorLine("TSLManager::isVerifiedByTsl return FALSE");
    return false;
  }
  const bool r = isVerifiedByTslInt(*list, certificate, keyId, serviceType, path, report);
  if (r)
    debugLine("TSLManager::isVerifiedByTsl return: TRUE");
  else
    errorLine("TSLManager::isVerifiedByTsl return: FALSE");
  return r;
}

// Hands back the first non-zero result of a listed certificate, whatever its value; 0 means that
// none gave one.
int TSLManager::isCrlVerifiedByRootFromTslItemList(const SignedCertRevList& crl, const AuthorityKeyIdentifier* keyId,
                                                   const std::vector<TSL::TSPService*>& services, InfoFile* report)
{
  for (const TSL::TSPService* s : services)
    for (const auto& kv : s->certificates) {
      const int r = RevocationManager::isCrlVerifiedByRootCrt(crl, keyId, *kv.second, report);
      if (r != 0)
        return r;
    }
  return 0;
}

int TSLManager::isCrlVerifiedByRootFromAnyTsl(const SignedCertRevList& crl, const AuthorityKeyIdentifier* keyId,
                                              InfoFile* report)
{
  if (BusyMark::busy())
    return 0;
  const std::string country = countryOf(crl.tbsCertList.issuer);
  if (!isValidTslTerritory(country) || country == TSL::euTerritoryCode)
    return 0;
  std::shared_lock<std::shared_mutex> shared(lock);
  // Unlike isVerifiedByTsl this never downloads and ignores the list's age: a list missing from
  // memory is only read from its stored file.
  if (find(country) == nullptr) {
    shared.unlock();
    {
      std::unique_lock<std::shared_mutex> g(lock);
      // Checked again under the exclusive lock, since another thread may have loaded the list in
      // the meantime.
      if (find(country) == nullptr && !dbDir.empty()) {
        try {
          loadTSLInt(country);
        } catch (const MrvApiException&) {
          return 0;
        }
      }
    }
    shared.lock();
  }
  const TSL* list = find(country);
  if (list == nullptr)
    return 0;
  return isCrlVerifiedByRootFromTslItemList(crl, keyId, list->caQcServices, report);
}

// Appends all supply points of a service once per certificate with that subject: two such
// certificates and 3 addresses add 6 entries, so callers must expect repeats.
void TSLManager::getCrlUrlsForCaItemList(const DistinguishedName& caName, const std::vector<TSL::TSPService*>& services,
                                         std::vector<std::string>& addresses)
{
  for (const TSL::TSPService* s : services)
    for (const auto& kv : s->certificates)
      if (kv.second->tbsCertificate.subject == caName)
        addresses.insert(addresses.end(), s->supplyPoints.begin(), s->supplyPoints.end());
}

void TSLManager::getCrlUrlsForCa(const DistinguishedName& caName, std::vector<std::string>& addresses)
{
  if (BusyMark::busy())
    return;
  std::shared_lock<std::shared_mutex> g(lock);
  // Goes through every list in memory, not just the one of the CA's country, and loads nothing.
  for (const auto& kv : lists) {
    getCrlUrlsForCaItemList(caName, kv.second->caQcServices, addresses);
    getCrlUrlsForCaItemList(caName, kv.second->caPkcServices, addresses);
  }
}

bool TSLManager::isAvailableSrvInTsl(ServerUsage usage, const DistinguishedName& caName)
{
  if (usage != SU_CRL)
    return false;
  std::vector<std::string> addresses;
  getCrlUrlsForCa(caName, addresses);
  return !addresses.empty();
}
