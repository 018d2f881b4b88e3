// The value of one digit of the standard Base64 alphabet (RFC 4648), for the
// decoders that read Base64 a character at a time.
#ifndef LIBUT_BASE64DIGIT_H
#define LIBUT_BASE64DIGIT_H

#include "CtDigit.h"

// 0 to 63, or -1 for any other octet ('=' included). Computed without a table
// or a branch on the character: the callers decode PINs and keys.
inline int base64DigitValue(unsigned char c)
{
  std::uint32_t bad;
  const std::uint32_t v = utct::base64Digit(c, &bad);
  return static_cast<int>(utct::select(bad, v, ~0u));
}

#endif
