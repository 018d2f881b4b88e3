#include "src/api/core/mrvobject_int.h"

#include <string>


namespace {
const int kInvalidParameter = 20;  // EMRV_API_INV_PAR
}

int mrvDeleteObjectAPI(void* object)
{
  if (object == nullptr)
    return kInvalidParameter;
  // The registry no longer holds the handle, so no other release can reach it.
  if (MRVObject* o = MRVObject::takeObject(object)) {
    delete o;
    return 0;
  }
  if (const MRVObject::Deleter deleter = MRVObject::takeForeign(object)) {
    deleter(object);
    return 0;
  }
  return kInvalidParameter;
}
