// The named members of the fixed-size multiplication family.
#include "lvmulfixed.h"
#include "lvmulfixed_impl.h"

// Gives each listed size N a plain function pair, mul_classicN and sqr_classicN, that forwards to
// the templates lvfixed::mul<N> and lvfixed::sqr<N>.
#define LV_MUL_FIXED_DEF(N)                                                                     \
    void mul_classic##N(LvWord* r, const LvWord* a, const LvWord* b) { lvfixed::mul<N>(r, a, b); } \
    void sqr_classic##N(LvWord* r, const LvWord* a) { lvfixed::sqr<N>(r, a); }

// An expansion ends in a function body, so no semicolon follows.
LV_MUL_FIXED_DEF(3)
LV_MUL_FIXED_DEF(4)
LV_MUL_FIXED_DEF(5)
LV_MUL_FIXED_DEF(6)
LV_MUL_FIXED_DEF(7)
LV_MUL_FIXED_DEF(8)
LV_MUL_FIXED_DEF(9)
LV_MUL_FIXED_DEF(12)
LV_MUL_FIXED_DEF(16)
LV_MUL_FIXED_DEF(17)
LV_MUL_FIXED_DEF(34)
