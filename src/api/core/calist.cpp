// The trusted hierarchy and the trusted roots of a context (see calist.h).
#include "src/api/core/calist_int.h"

#include <deque>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/api/core/mrvexception.h"

namespace {

constexpr int kDb = 158;          // EMRV_DB
constexpr int kNotImpl = 137;     // EMRV_NOT_IMPL
constexpr int kNoCaAuto = 63;     // EMRV_NO_CA_AUTO_CRT
constexpr int kCrtSign = 70;      // EMRV_CRTSIGN
constexpr int kCrtNotFound = 67;  // EMRV_CRTNOTFOUND
constexpr int kSftWrite = 86;     // EMRV_SFT_WRITE

[[noreturn]] void assertionFailed(const char* what)
{
  throw ZirizException((std::string("Assertion ") + what + " failed in src/api/calist").c_str());
}

void append(TypedPointerList<CADescription>& list, const DistinguishedName& name, std::uint8_t rootFlag,
            std::uint8_t marker)
{
  std::unique_ptr<CADescription> d(new CADescription());
  d->name = name;
  d->rootFlag = rootFlag;
  d->marker = marker;
  list.AddTail(d.get());
  d.release();
}

bool listed(const TypedPointerList<CADescription>& list, const DistinguishedName& name, std::uint8_t marker)
{
  for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
    const CADescription* d = TypedPointerList<CADescription>::GetNext(p);
    if (d->marker == marker && d->name == name)
      return true;
  }
  return false;
}

const RootDescription* rootAt(MRVctx* ctx, unsigned long index)
{
  if (index >= static_cast<unsigned long>(ctx->rootList.GetCount()))
    return nullptr;
  return TypedPointerList<RootDescription>::GetAt(ctx->rootList.FindIndex(static_cast<int>(index)));
}

// Table C of the configuration record's save, also after a removal (where
// more rows are assertions).
int savedConf(MRVctx* ctx, bool afterRemoval)
{
  const int km = ctx->keyManager.saveConf();
  if (afterRemoval) {
    for (int k : {8, 12, 21, 35, 37, 40, 41, 43, 44, 47})
      if (km == k)
        assertionFailed("saveConf() after delTrustedCA");
  }
  const int rc = mapSaveConfResult(km);
  if (rc < 0)
    assertionFailed("saveConf() result known");
  if (km == 13)
    ctx->removePINs();
  return rc;
}

// Table R of the roots store's save.
int savedRoots(MRVctx* ctx)
{
  const int km = ctx->keyManager.saveRoots(false);
  if (km == 51 || km == 53)
    assertionFailed("saveRoots() result known");
  if (km == 52) {
    ctx->removePINs();
    return 146;  // EMRV_ROOTS_PASSWORD
  }
  const int rc = mapSaveConfResult(km);
  if (rc < 0)
    assertionFailed("saveRoots() result known");
  if (km == 13)
    ctx->removePINs();
  return rc;
}

}  // namespace

int addChilCAsToList(MRVctx* ctx, TypedPointerList<CADescription>& list, SignedCertificate& root,
                     const ASNsequenceList<SignedCertificate>& caCerts, bool marker)
{
  if (ctx == nullptr)
    return mrvrc::kInvPar;
  std::vector<SignedCertificate*> candidates;
  for (__ListPosition* p = caCerts.GetHeadPosition(); p != nullptr;)
    candidates.push_back(const_cast<SignedCertificate*>(ASNsequenceList<SignedCertificate>::GetNext(p)));
  std::deque<SignedCertificate*> queue{&root};
  std::vector<SignedCertificate*> found;
  // Each candidate leaves the list when it is taken, so the walk ends.
  while (!queue.empty()) {
    SignedCertificate* parent = queue.front();
    queue.pop_front();
    for (auto it = candidates.begin(); it != candidates.end();) {
      SignedCertificate* c = *it;
      if (c->tbsCertificate.issuer == parent->tbsCertificate.subject && KeyManager::verifyCACrt(*c, *parent) == 0) {
        queue.push_back(c);
        found.push_back(c);
        it = candidates.erase(it);
      } else {
        ++it;
      }
    }
  }
  const std::uint8_t m = marker ? 1 : 0;
  for (SignedCertificate* c : found)
    if (!listed(list, c->tbsCertificate.subject, m))
      append(list, c->tbsCertificate.subject, 0, m);
  return mrvrc::kOk;
}

int mrvGetCACountInt(MRVctx* ctx, unsigned long* count)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (count == nullptr)
    return mrvrc::kInvPar;
  try {
    ctx->caList.Clean();
    ASNsequenceList<SignedCertificate> cas;
    const int rc = ctx->certManager.findCaCerts(cas);
    if (rc == CertificateManager::CM_DB_ERROR)
      return kDb;
    if (rc != 0 && rc != CertificateManager::CM_NOT_FOUND)
      assertionFailed("0");
    std::vector<std::shared_ptr<SignedCertificate>> roots;
    for (const auto& anchor : ctx->keyManager.certsWithDesc)
      if (anchor.cert != nullptr)
        roots.push_back(anchor.cert);
    for (const auto& r : roots)
      append(ctx->caList, r->tbsCertificate.subject, 1, 0);
    for (const auto& r : roots) {
      const int walked = addChilCAsToList(ctx, ctx->caList, *r, cas, false);
      if (walked > mrvrc::kWarning)
        return walked;
    }
    *count = static_cast<unsigned long>(ctx->caList.GetCount());
    return mrvrc::kOk;
  } catch (const std::bad_alloc&) {
    return mrvrc::kMem;
  }
}

int mrvGetCADescriptionInt(MRVctx* ctx, unsigned long index, DistinguishedName** name,
                           unsigned long* firstAttribute, unsigned long* secondAttribute)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  __ListPosition* p = index < static_cast<unsigned long>(ctx->caList.GetCount())
                          ? ctx->caList.FindIndex(static_cast<int>(index))
                          : nullptr;
  if (p == nullptr)
    return mrvrc::kInvPar;
  const CADescription* d = TypedPointerList<CADescription>::GetAt(p);
  if (name != nullptr) {
    try {
      *name = new DistinguishedName(d->name);
    } catch (const std::bad_alloc&) {
      return mrvrc::kMem;
    }
  }
  if (firstAttribute != nullptr)
    *firstAttribute = d->rootFlag;
  if (secondAttribute != nullptr)
    *secondAttribute = d->marker;
  return mrvrc::kOk;
}

int mrvGetCACountAPI(MRVctx* ctx, unsigned long* count)
{
  return mrvApiCallBasic(ctx, [&] { return mrvGetCACountInt(ctx, count); });
}

int mrvGetCADescriptionAPI(MRVctx* ctx, unsigned long index, DistinguishedName** name, unsigned long* rootFlag,
                           unsigned long* marker)
{
  return mrvApiCallBasic(
      ctx,
      [&] {
        const int rc = mrvGetCADescriptionInt(ctx, index, name, rootFlag, marker);
        if (rc == 0 && name != nullptr)
          mrvHandOutInt(rc, name);
        return rc;
      },
      false);
}

int mrvGetRootCountAPI(MRVctx* ctx, unsigned long* count)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (count == nullptr)
    return mrvrc::kInvPar;
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  return mrvRunBasic(ctx, [&]() -> int {
    ctx->rootList.Clean();
    for (const auto& anchor : ctx->keyManager.certsWithDesc) {
      if (anchor.cert == nullptr)
        continue;
      std::unique_ptr<RootDescription> d(new RootDescription());
      d->certificate = *anchor.cert;
      d->location = static_cast<std::uint64_t>(anchor.location);
      ctx->rootList.AddTail(d.get());
      d.release();
    }
    *count = static_cast<unsigned long>(ctx->rootList.GetCount());
    return mrvrc::kOk;
  });
}

int mrvGetRootCertAPI(MRVctx* ctx, unsigned long index, SignedCertificate** cert, unsigned long* location,
                      unsigned long* second)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  const RootDescription* d = rootAt(ctx, index);
  if (d == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&]() -> int {
    if (cert != nullptr) {
      *cert = new SignedCertificate(d->certificate);
      mrvHandOutInt(0, cert);
    }
    if (location != nullptr)
      *location = static_cast<unsigned long>(d->location);
    if (second != nullptr)
      *second = static_cast<unsigned long>(d->second);
    return mrvrc::kOk;
  });
}

int mrvInstallRootInt(MRVctx* ctx, SignedCertificate* cert, TrustPointLocation location)
{
  if (cert == nullptr || location <= KM_LOCATION_UNKNOWN || location >= KM_LOCATION_FIRST_INVALID)
    return mrvrc::kInvPar;
  KeyManager& km = ctx->keyManager;
  const int added = km.addTrustedCA(*cert, static_cast<KeyManager::KMLocation>(location));
  int rc = 0;
  switch (added) {
  case 0:
  case 39: break;
  case 3: return kNotImpl;
  case 4: return mrvrc::kMem;
  case 7: return kSftWrite;
  case 15: return kNoCaAuto;
  case 17: return kCrtSign;
  default:
    ctx->report << ("addTrustedCA error: " + std::to_string(added));
    throw std::runtime_error("Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: " +
                             std::to_string(added));
  }
  {
    InfoFile::Tag tag("Liczba CA");
    ctx->report << tag << std::to_string(km.certsWithDesc.size());
    for (const auto& anchor : km.certsWithDesc)
      if (anchor.cert != nullptr)
        ctx->report << *anchor.cert;
  }
  // A root already trusted there changes nothing to save.
  if (added == 0) {
    if (location == KM_LOCATION_CONFIG)
      rc = savedConf(ctx, false);
    else if (location == KM_LOCATION_ROOTS_STORE)
      rc = savedRoots(ctx);
  }
  return rc;
}

int mrvInstallRootAPI(MRVctx* ctx, SignedCertificate* cert, TrustPointLocation location, unsigned long)
{
  return mrvApiCallFamily(ctx, [&] { return mrvInstallRootInt(ctx, cert, location); });
}

int mrvRemoveRootAPI(MRVctx* ctx, unsigned long index)
{
  const int checked = checkMRVctx(ctx);
  if (checked != 0)
    return checked;
  if (ctx->authDone == 0)
    return mrvrc::kNotInited;
  const RootDescription* d = rootAt(ctx, index);
  if (d == nullptr)
    return mrvrc::kInvPar;
  return mrvRunBasic(ctx, [&]() -> int {
    const std::uint64_t location = d->location;
    if (location <= KM_LOCATION_UNKNOWN || location >= KM_LOCATION_FIRST_INVALID)
      assertionFailed("!(location <= KM_LOCATION_UNKNOWN || location >= KM_LOCATION_FIRST_INVALID)");
    SignedCertificate copy(d->certificate);
    const int removed = ctx->keyManager.delTrustedCA(copy, static_cast<KeyManager::KMLocation>(location));
    switch (removed) {
    case 0: break;
    case 3: return kNotImpl;
    case 4: return mrvrc::kMem;
    case 7: return kSftWrite;
    case 15: return kNoCaAuto;
    case 17: return kCrtSign;
    case 38: return kCrtNotFound;
    default: assertionFailed("delTrustedCA() result known");
    }
    if (location == KM_LOCATION_CONFIG)
      return savedConf(ctx, true);
    if (location == KM_LOCATION_ROOTS_STORE)
      return savedRoots(ctx);
    return mrvrc::kOk;
  });
}
