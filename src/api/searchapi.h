#pragma once
// The certificate-search filter functions of the C interface.
//
// A filter handle is a DbSearchFilter* handed out by mrvGetDbSearchFilterCtxAPI,
// owned by the caller and released with mrvDeleteObject. Every handle is looked
// up in the registry of live MRVObjects and checked for its type before use, so
// a null, released or foreign pointer answers 20 and is never read through.
//
// Result codes: 0 success, 20 invalid parameter; 141 and 161 from the
// interface's exception guard.
#include "src/src/dbsearchfilter.h"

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
