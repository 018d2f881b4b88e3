// The value of one digit of the standard Base64 alphabet (RFC 4648), for the
// decoders that read Base64 a character at a time.
#ifndef LIBUT_BASE64DIGIT_H
#define LIBUT_BASE64DIGIT_H

// 0 to 63, or -1 for any other octet ('=' included).
inline int base64DigitValue(unsigned char c)
{
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

#endif
