// Generic addition kernel of GF(2^m): a ^= b over count words.
#include "gf2nfield_impl.h"

void gf2nfield_add(LvWord* a, const LvWord* b, unsigned count) { lvgf2n::addWords<0>(a, b, count); }
