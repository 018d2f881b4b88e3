// Whether a block cipher object holds a key (internal to this library).
#ifndef LV_BC_KEY_STATE_H
#define LV_BC_KEY_STATE_H

#include "LvBc.h"

namespace lvbc {

// Reads the cipher's protected key flag through a member pointer of a derived
// class, the one access C++ allows to it from outside the cipher hierarchy.
struct KeyStateAccess : LvBc {
    static bool hasKey(const LvBc &bc) { return bc.*(&KeyStateAccess::keySet); }
};

inline bool hasKey(const LvBc *bc) { return bc && KeyStateAccess::hasKey(*bc); }

}  // namespace lvbc

#endif
