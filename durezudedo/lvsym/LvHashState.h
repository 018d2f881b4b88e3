// Copying the running state of one iterated hash into another of the same
// algorithm without allocating (internal to this library).
#ifndef LV_HASH_STATE_H
#define LV_HASH_STATE_H

#include "LvHash.h"

// dst takes the complete state of src. Both must be of the same algorithm.
void lvHashAssignState(LvDhf &dst, const LvDhf &src);

// A new copy of an iterated hash, owned by the caller.
LvDhf *lvDhfCopy(const LvDhf &src);

#endif
