// Fixed-size classical multiplication and squaring: r[0..2N) = a·b or a².
// Each caller calls the member of its own word count; nothing allocates.
#ifndef LVALGEBRA_LVMULFIXED_H
#define LVALGEBRA_LVMULFIXED_H

#include "lvlong.h"

#define LV_MUL_FIXED_DECL(N)                                              \
    void mul_classic##N(LvWord* r, const LvWord* a, const LvWord* b);     \
    void sqr_classic##N(LvWord* r, const LvWord* a);

LV_MUL_FIXED_DECL(3)
LV_MUL_FIXED_DECL(4)
LV_MUL_FIXED_DECL(5)
LV_MUL_FIXED_DECL(6)
LV_MUL_FIXED_DECL(7)
LV_MUL_FIXED_DECL(8)
LV_MUL_FIXED_DECL(9)
LV_MUL_FIXED_DECL(12)
LV_MUL_FIXED_DECL(16)
LV_MUL_FIXED_DECL(17)
LV_MUL_FIXED_DECL(34)

#undef LV_MUL_FIXED_DECL

#endif
