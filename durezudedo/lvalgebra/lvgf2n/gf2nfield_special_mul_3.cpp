// Addition and multiplication in GF(2^m) for 3-word elements.
#include "gf2nfield_impl.h"

LV_GF2N_MUL_DEFINE(3)
