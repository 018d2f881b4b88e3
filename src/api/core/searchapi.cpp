#include "src/api/core/searchapi.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "src/api/core/profileapi_int.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/mrvobject_int.h"
#include "src/src/certstore/crtfind.h"
#include "src/src/net/srvdsc.h"
#include "src/api/core/mrvexception.h"

namespace {

constexpr int EMRV_DB = 158;            // the database failed
constexpr int EMRV_CRTNOTFOUND = 67;    // no certificate found
constexpr int EMRV_MEM = 100;           // out of memory

// Results of the certificate manager's look-ups.
constexpr int kCmFound = 0;
constexpr int kCmMem = 1;
constexpr int kCmDb = 2;
constexpr int kCmNotFound = 14;

// The filter behind a handle when it is a live DbSearchFilter; null otherwise.
// The registry is asked with the bare address before the pointer is converted or
// read. A filter's only base is MRVObject, so its handle is its own address.
DbSearchFilter* liveFilter(const void* handle)
{
  if (handle == nullptr || !MRVObject::isLiveHandle(handle))
    return nullptr;
  return dynamic_cast<DbSearchFilter*>(static_cast<MRVObject*>(const_cast<void*>(handle)));
}

// The search context behind a handle when it is a live one; null otherwise.
DbSearchCtx* liveSearch(const void* handle)
{
  if (handle == nullptr || !MRVObject::isLiveHandle(handle))
    return nullptr;
  return dynamic_cast<DbSearchCtx*>(static_cast<MRVObject*>(const_cast<void*>(handle)));
}

// The code of a look-up result; a result the manager never gives is an
// internal fault.
int lookupCode(int cm)
{
  switch (cm) {
  case kCmFound: return 0;
  case kCmNotFound: return EMRV_CRTNOTFOUND;
  case kCmMem: return EMRV_MEM;
  case kCmDb: return EMRV_DB;
  default: throw ZirizException("Assertion 0 failed in " __FILE__);
  }
}

// Runs a list look-up into a new list and hands it out on success; an empty
// list counts as nothing found.
template <class Find>
int listLookup(CertificateList** out, Find&& find)
{
  std::unique_ptr<CertificateList> list(new CertificateList);
  int rc = lookupCode(find(*list));
  if (rc == 0 && list->GetCount() == 0)
    rc = EMRV_CRTNOTFOUND;
  if (rc != 0)
    return rc;
  *out = list.release();
  return mrvHandOutInt(0, out);
}

}  // namespace

int mrvGetDbSearchFilterCtxAPI(DbSearchFilter** filter)
{
  if (filter == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    *filter = new DbSearchFilter;
    return 0;
  });
}

int mrvSetCrtDbSearchFilterAPI(DbSearchFilter* filter, SearchFilterType type, int onoff, const char* value,
                               long valueLen)
{
  DbSearchFilter* f = liveFilter(filter);
  if (f == nullptr)
    return EMRV_API_INV_PAR;
  if (type != SEARCH_FILTER_STATUS && type != SEARCH_FILTER_KEY_USAGE)
    return EMRV_API_INV_PAR;
  if (onoff == 0) {
    f->setFilterOnOff(type, false);
    return 0;
  }
  if (value == nullptr || valueLen != 4)
    return EMRV_API_INV_PAR;
  std::int32_t v = 0;
  std::memcpy(&v, value, sizeof v);  // the caller's buffer need not be aligned
  return callWithApiGuard([&] {
    if (type == SEARCH_FILTER_STATUS)
      f->addCrtStatusFilter(static_cast<SearchFilterCrtStatus>(v));
    else
      f->addKeyUsageFilter(static_cast<SearchFilterCrtKeyUsage>(v));
    f->setFilterOnOff(type, true);
    return 0;
  });
}

int mrvGetCrtDbSearchCtxAPI(MRVctx* ctx, const DbSearchFilter* filter, DbSearchCtx** searchCtx)
{
  if (searchCtx == nullptr)
    return EMRV_API_INV_PAR;
  return mrvApiCallFamily(
      ctx,
      [&]() -> int {
        const DbSearchFilter* f = nullptr;
        if (filter != nullptr && (f = liveFilter(filter)) == nullptr)
          return EMRV_API_INV_PAR;
        std::unique_ptr<DbSearchCtx> search(new DbSearchCtx);
        if (!findCertsInDb(ctx, &search->cursor(), f))
          return EMRV_DB;
        *searchCtx = search.release();
        return 0;
      },
      false);
}

int mrvGetCrtDbCountAPI(const DbSearchCtx* searchCtx, int* count)
{
  DbSearchCtx* s = liveSearch(searchCtx);
  if (s == nullptr || count == nullptr)
    return EMRV_API_INV_PAR;
  *count = static_cast<int>(s->cursor().getCount());
  return 0;
}

int mrvGetCrtDbFetchAPI(DbSearchCtx* searchCtx, int start, int count, CertificateList** out)
{
  if (count <= 0 || out == nullptr)
    return EMRV_API_INV_PAR;
  DbSearchCtx* s = liveSearch(searchCtx);
  if (s == nullptr)
    return EMRV_API_INV_PAR;
  return mrvGuardFamily([&] {
    std::unique_ptr<CertificateList> list(new CertificateList);
    SearchWander& cursor = s->cursor();
    if (start >= 0 && start < cursor.getCount()) {
      SignedCertificate* c = nullptr;
      bool ok = cursor.skipTo(start, &c) == 1 && c != nullptr;
      while (ok) {
        list->AddTail(new SignedCertificate(*c));
        ok = list->GetCount() < count && cursor.getNext(&c) == 1 && c != nullptr;
      }
    }
    *out = list.release();
    return mrvHandOutInt(0, out);
  });
}

int mrvFindCertInDb1API(MRVctx* ctx, SignedCertificate** out, const DistinguishedName* issuer,
                        const ASNinteger* serial)
{
  return mrvApiCallFamily(
      ctx,
      [&]() -> int {
        if (out == nullptr || issuer == nullptr || serial == nullptr)
          return EMRV_API_INV_PAR;
        std::unique_ptr<SignedCertificate> cert(new SignedCertificate);
        const int rc = lookupCode(ctx->certManager.find(*cert, *issuer, *serial, false));
        if (rc != 0)
          return rc;
        *out = cert.release();
        return mrvHandOutInt(0, out);
      },
      false);
}

int mrvFindCertInDb2API(MRVctx* ctx, CertificateList** out, const char* email, int forEncryption)
{
  return mrvApiCallFamily(
      ctx,
      [&]() -> int {
        if (out == nullptr || email == nullptr)
          return EMRV_API_INV_PAR;
        return listLookup(out, [&](CertificateList& list) {
          return ctx->certManager.find(list, email, forEncryption, false);
        });
      },
      false);
}

int mrvFindCertInDb3API(MRVctx* ctx, CertificateList** out, const DistinguishedName* subject,
                        DistinguishedName* issuer, int forEncryption)
{
  return mrvApiCallFamily(
      ctx,
      [&]() -> int {
        if (out == nullptr || subject == nullptr)
          return EMRV_API_INV_PAR;
        return listLookup(out, [&](CertificateList& list) {
          return ctx->certManager.find(list, *subject, issuer, forEncryption, false);
        });
      },
      false);
}
