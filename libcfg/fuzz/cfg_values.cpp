// Fuzz target for the three value-text parsers. An integer text without a
// multiplier must read as strtol reads it in full; bytes written back as
// hexadecimal and as Base64 must read back to the same bytes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "conf.h"

namespace {

void check(bool ok)
{
  if (!ok) std::abort();
}

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes without '=' padding. One byte 0x41 gives v = 0x410000, both index values are 16, and the
// result is "QQ".
std::string base64(const std::string& bytes)
{
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
  } else if (bytes.size() - i == 2) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The parsers see the text only up to its first NUL byte.
  const char* t = text.c_str();

  bool flag = false;
  CfgBase::ParseBoolString(t, flag);

  long number = 0;
  if (CfgBase::ParseLongString(t, number)) {
    // The prefix is skipped because strtol does not know it: "int:0x10" is compared as "0x10",
    // which base 0 reads as 16. Texts ending in a multiplier letter are left out, since strtol
    // would stop at that letter.
    const char* digits = std::strncmp(t, "int:", 4) == 0 ? t + 4 : t;
    const std::size_t n = std::strlen(digits);
    const char last = n ? digits[n - 1] : 0;
    if (last != 'k' && last != 'K' && last != 'm' && last != 'M') {
      char* end = nullptr;
      // strtol sets errno on overflow but never resets it, so an old value would spoil the check.
      errno = 0;
      const long expect = std::strtol(digits, &end, 0);
      check(errno == 0 && *end == 0 && expect == number);
    }
  }
  unsigned long unsignedNumber = 0;
  // Run only to exercise the parser; the result is not compared.
  CfgBase::ParseUlongString(t, unsignedNumber);

  std::string bytes;
  if (CfgBase::ParseBinaryString(t, bytes)) {
    std::string hex;
    for (unsigned char b : bytes) {
      hex += "0123456789ABCDEF"[b >> 4];
      hex += "0123456789ABCDEF"[b & 15];
    }
    // The same string receives both results, so the parser has to replace its content, not append
    // to it. Empty bytes are tested too, as a bare "hex:" and "b64:".
    std::string again;
    check(CfgBase::ParseBinaryString(("hex:" + hex).c_str(), again) && again == bytes);
    check(CfgBase::ParseBinaryString(("b64:" + base64(bytes)).c_str(), again) && again == bytes);
  }
  return 0;
}
