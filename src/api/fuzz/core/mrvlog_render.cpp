// The trace's text renderings of hostile bytes: a text with control bytes and a
// counted text whose count is drawn from the input. A counted text lies in a
// buffer of exactly its bytes, without a zero byte after it, so that a read
// beyond the count is a sanitizer failure. Every control byte comes out as
// "\xNN" and no other byte changes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/api/core/mrvlog_int.h"
#include "tools/fuzz/roundtrip.h"

namespace {

// The expected rendering of `n` bytes, built independently of the renderer.
std::string escaped(const unsigned char* p, std::size_t n)
{
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] < 0x20 || p[i] == 0x7F) {
      out += "\\x";
      out += hex[p[i] >> 4];
      out += hex[p[i] & 15];
    } else {
      out += static_cast<char>(p[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 3 || size > (1u << 16))
    return 0;
  // Two bytes of count (signed, from -32768 to 32767), then the text.
  const long count = static_cast<int16_t>(static_cast<uint16_t>(data[0] | (data[1] << 8)));
  const unsigned char* text = data + 2;
  const std::size_t n = size - 2;

  // The whole text, escaped.
  std::string whole;
  mrvlog::appendEscaped(whole, reinterpret_cast<const char*>(text), n);
  FUZZ_CHECK(whole == escaped(text, n));
  for (unsigned char c : whole)
    FUZZ_CHECK(c >= 0x20 && c != 0x7F);

  // A counted text never reads past its count, nor past the buffer when the
  // count is larger than the text (the buffer then ends in a zero byte).
  const bool fits = count <= static_cast<long>(n);
  char* buffer = static_cast<char*>(std::malloc(fits ? (n == 0 ? 1 : n) : n + 1));
  std::memcpy(buffer, text, n);
  if (!fits)
    buffer[n] = 0;
  std::size_t expected = 0;
  while (count > 0 && expected < static_cast<std::size_t>(count) && expected < n && text[expected] != 0)
    ++expected;
  FUZZ_CHECK(mrvlog::renderCounted(buffer, count) == escaped(text, expected));
  FUZZ_CHECK(mrvlog::renderCounted(nullptr, count) == "nullptr");
  std::free(buffer);
  return 0;
}
