// Generic inversion kernel of GF(2^m); the word count comes from m.
#include "gf2nfield_impl.h"

void gf2nfield_inv(LvWord* ws) { lvgf2n::invKernel<0>(ws); }
