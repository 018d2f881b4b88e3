#include "mrvobject.h"

#include <string>

#include "logwriter.h"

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

int mrvDeleteObject(void* object)
{
  LogWriter& log = LogWriter::Get(nullptr);
  log.write(LogFile::Info, "BEGIN", "mrvDeleteObject");
  const int result = mrvDeleteObjectAPI(object);
  if (log.enabled())
    log.write(result <= 10 ? LogFile::Info : LogFile::Error, ("END. Wynik: " + std::to_string(result)).c_str(),
              "mrvDeleteObject");
  return result;
}
