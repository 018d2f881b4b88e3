#ifndef SRC_API_CORE_CALIST_H
#define SRC_API_CORE_CALIST_H
// Where a trusted root is kept (mrvInstallRoot, mrvGetRootCert); the root and
// CA entry points themselves are declared in src/api/core/mrvlog.h.
#include "src/api/core/mrvcapi.h"


// Where a trusted root is kept: 1 the signed configuration record, 2 the
// context only, 3 refused, 4 the profile's roots store.
MRV_ENUM(TrustPointLocation, unsigned long) {
  KM_LOCATION_UNKNOWN = 0,
  KM_LOCATION_CONFIG = 1,
  KM_LOCATION_CONTEXT = 2,
  KM_LOCATION_BUILT_IN = 3,
  KM_LOCATION_ROOTS_STORE = 4,
  KM_LOCATION_FIRST_INVALID = 5,
};

#endif
