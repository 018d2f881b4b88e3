/*
 * Converts big integers between a caller's memory and ASNinteger objects. The reading and writing
 * calls each check their arguments, then switch on the layout inside a guard that turns an
 * exception into an interface code. The text and 64-bit writers both start from the magnitude
 * bytes with leading zeros removed, while the DER writer works from the number's own encoding.
 * Ownership passes to the caller on a successful read and ends with the delete call.
 */
#include "src/api/core/numberapi.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "MemFile.h"
#include "libut/ZirizException.h"
#include "src/api/core/callframe.h"
#include "src/api/core/mrvcodes.h"
#include "src/api/core/mrvexception.h"

namespace {

// The prepared form's mapping without a context.
template <class Work>
int guarded(Work&& work) noexcept
{
  return mrvGuardFamily(std::forward<Work>(work));
}

// The value's bytes without leading zero bytes (empty for zero).
std::string significant(const ASNinteger& n)
{
  // A leading zero byte, as DER puts before a high bit, goes away here: 00 80 becomes 80, and a
  // lone 00 becomes the empty string.
  const char* p = n.getMemory();
  long len = n.getContentsLength();
  if (p == nullptr || len <= 0)
    return std::string();
  long i = 0;
  while (i < len && p[i] == 0)
    ++i;
  return std::string(p + i, static_cast<std::size_t>(len - i));
}

}  // namespace

int mrvReadNumberFromMemAPI(ASNinteger** out, NumberFormat format, const char* data, long len)
{
  return guarded([&]() -> int {
    if (out == nullptr || data == nullptr || len <= 0)
      return mrvrc::kInvPar;
    // The number is held here until it has been read completely, so an early return frees it and
    // leaves `*out` untouched.
    std::unique_ptr<ASNinteger> n(new ASNinteger(0));
    switch (format) {
    case NUMBER_FORMAT_DER: {
      MemFile view(const_cast<char*>(data), len, 0);
      if (n->read(&view, len, 0) <= 0)
        return mrvrc::kInvPar;
      break;
    }
    case NUMBER_FORMAT_HEX: {
      // Only hexadecimal digits and white space, at least one digit.
      bool digit = false;
      // The text is checked before it is parsed, so a sign or a "0x" prefix is refused.
      for (long i = 0; i < len; ++i) {
        const char c = data[i];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
          digit = true;
        else if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
          return mrvrc::kInvPar;
      }
      if (!digit || n->buildHex(std::string(data, static_cast<std::size_t>(len)).c_str()) != 1)
        return mrvrc::kInvPar;
      break;
    }
    case NUMBER_FORMAT_UINT64: {
      if (len != 8)
        return mrvrc::kInvPar;
      std::uint64_t v = 0;
      // Copied rather than read through a cast pointer, because `data` need not be aligned for a
      // 64-bit integer.
      std::memcpy(&v, data, 8);
      *n = static_cast<unsigned long long>(v);
      break;
    }
    default:
      return mrvrc::kInvPar;
    }
    *out = n.release();
    return mrvrc::kOk;
  });
}

int mrvWriteNumberToMemAPI(const ASNinteger* number, NumberFormat format, char* buf, long* len)
{
  return guarded([&]() -> int {
    if (number == nullptr || len == nullptr)
      return mrvrc::kInvPar;
    switch (format) {
    case NUMBER_FORMAT_HEX: {
      const std::string bytes = significant(*number);
      std::string text;
      static const char digits[] = "0123456789ABCDEF";
      // Each byte gives two digits, so 0x0F is written "0F"; zero has no bytes left and becomes
      // the single digit "0".
      for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
      }
      if (text.empty())
        text = "0";
      // The size is reported before the room is compared, so a refused caller learns what to
      // allocate. The terminator is not counted: for "1234" a room of 4 gets no terminator and a
      // room of 5 does.
      const long m = static_cast<long>(text.size());
      const long room = *len;
      *len = m;
      if (room < m)
        return mrvrc::kBuffTooShort;
      if (buf != nullptr) {
        std::memcpy(buf, text.data(), text.size());
        if (room > m)
          buf[m] = '\0';
      }
      return mrvrc::kOk;
    }
    case NUMBER_FORMAT_UINT64: {
      if (*len != 8 || buf == nullptr)
        return mrvrc::kInvPar;
      const std::string bytes = significant(*number);
      // Counting after the zeros are removed lets FF FF FF FF FF FF FF FF through although its DER
      // contents take nine bytes.
      if (bytes.size() > 8)
        throw ZirizException("ASNinteger overflow");
      std::uint64_t v = 0;
      for (unsigned char c : bytes)
        v = (v << 8) | c;
      std::memcpy(buf, &v, 8);
      return mrvrc::kOk;
    }
    case NUMBER_FORMAT_DER: {
      const long m = number->getLength();
      if (m <= 0)
        return mrvrc::kInvPar;
      // A null buffer is a size query in this layout, whatever `*len` held.
      if (buf == nullptr) {
        *len = m;
        return mrvrc::kOk;
      }
      if (*len < m) {
        *len = m;
        return mrvrc::kBuffTooShort;
      }
      MemFile der;
      if (number->write(&der) <= 0 || der.len != m)
        throw ZirizException("Assertion number->write() failed in src/api/numberapi");
      std::memcpy(buf, der.pBuf, static_cast<std::size_t>(m));
      *len = m;
      return mrvrc::kOk;
    }
    default:
      return mrvrc::kInvPar;
    }
  });
}

int mrvDeleteNumberAPI(ASNinteger* number)
{
  if (number == nullptr)
    return mrvrc::kInvPar;
  delete number;
  return mrvrc::kOk;
}
