#pragma once
// The certificate-search filter functions of the C interface.
//
// A filter handle is a DbSearchFilter* handed out by mrvGetDbSearchFilterCtxAPI,
// owned by the caller and released with mrvDeleteObject. Every handle is looked
// up in the registry of live MRVObjects and checked for its type before use, so
// a null, released or foreign pointer answers 20 and is never read through.
//
// A search context is a DbSearchCtx* handed out by mrvGetCrtDbSearchCtxAPI: the
// cursor over the certificates one finished search found. It refers to its
// context and is released with mrvDeleteObject before the context is closed.
//
// Result codes: 0 success, 20 invalid parameter, 158 database failure; 141 and
// 161 from the interface's exception guard.
#include "src/api/mrvobject.h"
#include "src/src/dbsearchfilter.h"
#include "src/src/dbwander.h"

struct MRVctx;

class DbSearchCtx : public MRVObject {
public:
  SearchWander& cursor() { return m_cursor; }

private:
  SearchWander m_cursor;
};

// A new filter with every criterion switched off in `*filter`; 20 when `filter`
// is null.
int mrvGetDbSearchFilterCtxAPI(DbSearchFilter** filter);

// Sets the status (type 0) or key-usage (type 1) criterion of `filter`: `onoff`
// 0 switches it off (its values stay); otherwise `value` must hold a 4-byte
// integer (`valueLen` 4) in the machine's byte order, which is added to the
// criterion's values, and the criterion is switched on. 20 for a bad handle,
// another type, a missing value or another length.
int mrvSetCrtDbSearchFilterAPI(DbSearchFilter* filter, SearchFilterType type, int onoff, const char* value,
                               long valueLen);

// Runs the certificate search of `filter` (null: every certificate) over the
// context's certificate database and hands out a new search context holding its
// hits in `*searchCtx`; 20 for a null context or output or a filter handle that
// is not a live filter, 158 when the search fails (nothing is handed out then).
int mrvGetCrtDbSearchCtxAPI(MRVctx* ctx, const DbSearchFilter* filter, DbSearchCtx** searchCtx);
