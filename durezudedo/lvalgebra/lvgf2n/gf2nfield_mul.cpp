// Generic multiplication kernel of GF(2^m); the word count comes from m.
#include "gf2nfield_impl.h"

void gf2nfield_mul(LvWord* ws) { lvgf2n::mulKernel<0>(ws); }
