#include "mrvobject.h"

#include <string>


namespace {
const int kInvalidParameter = 20;  // EMRV_API_INV_PAR
}

int mrvDeleteObjectAPI(void* object)
{
  if (object == nullptr || !MRVObject::takeHandle(object))
    return kInvalidParameter;
  // The registry no longer holds the handle, so no other release can reach it.
  delete static_cast<MRVObject*>(object);
  return 0;
}
