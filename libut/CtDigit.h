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

// All ones when c is white space of the C locale (HT, LF, VT, FF, CR and
// blank), else 0.
inline std::uint32_t space(std::uint32_t c) { return inRange(c, 9, 13) | equals(c, ' '); }

// c in lower case for the letters A to Z, else c as it is (the C locale's
// tolower without its table).
inline std::uint32_t asciiLower(std::uint32_t c) { return c + (inRange(c, 'A', 'Z') & 32u); }

// All ones when c is one of the characters of `set` (a public list ended by
// its zero), else 0: every character of the list is compared.
inline std::uint32_t oneOf(std::uint32_t c, const char* set)
{
  std::uint32_t m = 0;
  for (; *set != 0; ++set)
    m |= equals(c, static_cast<unsigned char>(*set));
  return m;
}

// One group of four Base64 characters into 1, 2 or 3 bytes ("xx==", "xxx="
// or "xxxx"); 0 when the group is malformed (a third "=" must be followed by
// a fourth one; bits a padded group leaves unused are ignored). The digit
// values come from arithmetic, and the only branches are on the count, which
// the caller learns anyway: the bytes a strict left-to-right reading stores
// before it stops are written, also for a malformed group.
inline int base64Group(const char* g, unsigned char* out)
{
  std::uint32_t ba, bb, bc, bd;
  const std::uint32_t a = base64Digit(static_cast<unsigned char>(g[0]), &ba);
  const std::uint32_t b = base64Digit(static_cast<unsigned char>(g[1]), &bb);
  const std::uint32_t c = base64Digit(static_cast<unsigned char>(g[2]), &bc);
  const std::uint32_t d = base64Digit(static_cast<unsigned char>(g[3]), &bd);
  const std::uint32_t pad2 = equals(static_cast<unsigned char>(g[2]), '=');
  const std::uint32_t pad3 = equals(static_cast<unsigned char>(g[3]), '=');
  // Masks of the bytes a strict left-to-right reading stores before it stops:
  // the first needs two digits, the second a third digit, the third a fourth.
  const std::uint32_t s1 = ~(ba | bb), s2 = s1 & ~pad2 & ~bc, s3 = s2 & ~pad3 & ~bd;
  // The group is whole as "xx==", "xxx=" or "xxxx".
  const std::uint32_t result = (s1 & pad2 & pad3 & 1u) | (s2 & pad3 & 2u) | (s3 & 3u);
  // Stored bytes in the low bits, the result above them: one public value.
  std::uint32_t shape = (s1 & 1u) + (s2 & 1u) + (s3 & 1u) + (result << 4);
  UT_CT_PUBLIC(&shape, sizeof shape);
  const std::uint32_t w = (a << 18) | (b << 12) | (c << 6) | d;
  const std::uint32_t stored = shape & 15u;
  if (stored > 0) out[0] = static_cast<unsigned char>(w >> 16);
  if (stored > 1) out[1] = static_cast<unsigned char>(w >> 8);
  if (stored > 2) out[2] = static_cast<unsigned char>(w);
  return static_cast<int>(shape >> 4);
}

}  // namespace utct

#endif
