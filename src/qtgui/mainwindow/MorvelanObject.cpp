/*
 * Registers the wrapper's meta-type once and caches its id.
 */
#include "mainwindow/MorvelanObject.h"

int morvelanObjectTypeId()
{
  static const int id = qRegisterMetaType<MorvelanObject>("MorvelanObject");
  return id;
}

namespace {
// Static initialisation triggers the registration, without an explicit call.
[[maybe_unused]] const int registeredAtStart = morvelanObjectTypeId();
}  // namespace
