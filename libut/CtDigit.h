// Digit values of the text encodings without a table and without a branch on
// the character, for text that may hold a key, a PIN or a password: every
// range test is a subtraction whose sign bit becomes a mask, so the time and
// the memory touched do not depend on the character.
#ifndef LIBUT_CTDIGIT_H
#define LIBUT_CTDIGIT_H

#include <cstdint>

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
// A value derived from secret text that the decoder makes public on purpose
// (the layout: where white space and padding stand, whether a group is
// malformed). The constant-time check runs the decoders under memcheck with
// the text marked undefined; outside such a run the mark does nothing.
#define UT_CT_PUBLIC(p, n) (void)VALGRIND_MAKE_MEM_DEFINED((p), (n))
#endif
#endif
#ifndef UT_CT_PUBLIC
#define UT_CT_PUBLIC(p, n) ((void)(p), (void)(n))
#endif

namespace utct {

// All ones when lo <= c <= hi, else 0 (c, lo, hi below 2^31): both
// differences are negative exactly inside the range.
inline std::uint32_t inRange(std::uint32_t c, std::uint32_t lo, std::uint32_t hi)
{
  return 0u - ((((lo - 1u) - c) & (c - (hi + 1u))) >> 31);
}

inline std::uint32_t equals(std::uint32_t c, std::uint32_t k) { return inRange(c, k, k); }

// The value (0 to 63) of a digit of the standard Base64 alphabet; *bad is all
// ones when c is not one ('=' included), and the value is then 0.
inline std::uint32_t base64Digit(std::uint32_t c, std::uint32_t* bad)
{
  const std::uint32_t upper = inRange(c, 'A', 'Z'), lower = inRange(c, 'a', 'z'), digit = inRange(c, '0', '9'),
                      plus = equals(c, '+'), slash = equals(c, '/');
  *bad = ~(upper | lower | digit | plus | slash);
  return (upper & (c - 'A')) | (lower & (c - 'a' + 26u)) | (digit & (c - '0' + 52u)) | (plus & 62u) |
         (slash & 63u);
}

// The value (0 to 15) of a hexadecimal digit of either case; *bad as above.
inline std::uint32_t hexDigit(std::uint32_t c, std::uint32_t* bad)
{
  const std::uint32_t digit = inRange(c, '0', '9'), lower = inRange(c, 'a', 'f'), upper = inRange(c, 'A', 'F');
  *bad = ~(digit | lower | upper);
  return (digit & (c - '0')) | (lower & (c - 'a' + 10u)) | (upper & (c - 'A' + 10u));
}

// `value` where `bad` is 0, `otherwise` where it is all ones.
inline std::uint32_t select(std::uint32_t bad, std::uint32_t value, std::uint32_t otherwise)
{
  return (value & ~bad) | (otherwise & bad);
}

}  // namespace utct

#endif
