// Inversion in GF(2^m) for 13-word elements.
#include "gf2nfield_impl.h"

LV_GF2N_INV_DEFINE(13)
