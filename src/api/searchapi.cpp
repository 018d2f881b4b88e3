#include "searchapi.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "profileapi.h"
#include "src/api/mrvctx.h"
#include "src/api/mrvobject.h"
#include "src/src/crtfind.h"
#include "src/src/srvdsc.h"

namespace {

constexpr int EMRV_DB = 158;  // the database failed

// The filter behind a handle when it is a live DbSearchFilter; null otherwise.
// The registry is asked with the bare address before the pointer is converted or
// read. A filter's only base is MRVObject, so its handle is its own address.
DbSearchFilter* liveFilter(const void* handle)
{
  if (handle == nullptr || !MRVObject::isLiveHandle(handle))
    return nullptr;
  return dynamic_cast<DbSearchFilter*>(static_cast<MRVObject*>(const_cast<void*>(handle)));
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
  if (searchCtx == nullptr || ctx == nullptr)
    return EMRV_API_INV_PAR;
  const DbSearchFilter* f = nullptr;
  if (filter != nullptr && (f = liveFilter(filter)) == nullptr)
    return EMRV_API_INV_PAR;
  return callWithApiGuard([&] {
    std::unique_ptr<DbSearchCtx> search(new DbSearchCtx);
    if (!findCertsInDb(ctx, &search->cursor(), f))
      return EMRV_DB;
    *searchCtx = search.release();
    return 0;
  });
}
