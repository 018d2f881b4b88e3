/*
 * Clears memory through explicit_bzero; a null pointer or zero length does nothing.
 */
#include "LvTypes.h"

#include <string.h>

void lvSecureZero(void *p, size_t n) {
    if (p && n) explicit_bzero(p, n);
}
