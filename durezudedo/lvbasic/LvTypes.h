// Basic types of the crypto library.
#ifndef LV_TYPES_H
#define LV_TYPES_H

#include <cstddef>
#include <cstdint>

typedef uint8_t LvOctet;
typedef uint64_t LvWord;

// Overwrites n octets with zeros in a way the compiler may not drop.
void lvSecureZero(void *p, size_t n);

#endif
