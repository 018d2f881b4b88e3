/*
 * Registers the meta type once, at start-up or at an earlier first call.
 */
#include "documents/TimeStampStatus.h"

int timeStampStatusTypeId()
{
  static const int id = qRegisterMetaType<TimeStampStatus>("TimeStampStatus");
  return id;
}

namespace {
[[maybe_unused]] const int registeredAtStart = timeStampStatusTypeId();
}  // namespace
