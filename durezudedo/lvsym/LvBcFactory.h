// Block cipher factory by identifier.
#ifndef LV_BC_FACTORY_H
#define LV_BC_FACTORY_H

#include "LvBc.h"

// A new cipher of the identifier, without a key; the caller deletes it.
// Unknown identifiers throw LvLibNotImplementedException.
LvBc *lvBcCreateObject(LvBcAlgo algo);

#endif
