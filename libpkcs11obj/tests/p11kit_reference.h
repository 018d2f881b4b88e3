#ifndef LIBPKCS11OBJ_TESTS_P11KIT_REFERENCE_H
#define LIBPKCS11OBJ_TESTS_P11KIT_REFERENCE_H

#include <cstddef>

struct P11KitConstant {
  const char* name;
  unsigned long value;
};

// Null with a count of 0 when the reference header is not installed.
const P11KitConstant* P11KitConstants(std::size_t* count);

#endif
