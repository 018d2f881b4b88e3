#include "Base64.h"

#include "CtDigit.h"
#include "MemFile.h"
#include "StrUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

constexpr unsigned char kInvalid = 127;

// The group decoder shared by every decoder of the unit: 1, 2 or 3 bytes, 0
// when the group is malformed; the text may be a private key.
int decode(const char* g, unsigned char* out) { return utct::base64Group(g, out); }

// 1 for the white space a stream decoder skips, without a branch on the
// character; the answer is the text's public layout.
inline bool isSkipped(char ch, std::uint32_t c1, std::uint32_t c2, std::uint32_t c3)
{
  const std::uint32_t c = static_cast<unsigned char>(ch);
  std::uint32_t skip = (utct::equals(c, c1) | utct::equals(c, c2) | utct::equals(c, c3)) & 1u;
  UT_CT_PUBLIC(&skip, sizeof skip);
  return skip != 0;
}

// The character of a 6-bit value, computed without a table so that the text
// of a key or other secret leaves no trace in the data cache: each mask is
// all ones when v is past the end of one range of the alphabet.
inline char sextet(std::uint32_t v)
{
  std::uint32_t c = v + 'A';
  c += (0u - ((25u - v) >> 31)) & 6u;   // 26..51: 'a'..'z'
  c -= (0u - ((51u - v) >> 31)) & 75u;  // 52..61: '0'..'9'
  c -= (0u - ((61u - v) >> 31)) & 15u;  // 62: '+'
  c += (0u - ((62u - v) >> 31)) & 3u;   // 63: '/'
  return static_cast<char>(c);
}

// The characters of `n` 6-bit values in place: the arithmetic of sextet() on
// bytes, a loop the compiler turns into vector code.
inline void sextetsInPlace(char* text, std::size_t n)
{
  unsigned char* t = reinterpret_cast<unsigned char*>(text);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned v = t[i];
    // (v + k) >> 7 is 1 from the start of one range of the alphabet on (v < 64).
    const unsigned c =
        v + 'A' + ((v + 102) >> 7) * 6 - ((v + 76) >> 7) * 75 - ((v + 66) >> 7) * 15 + ((v + 65) >> 7) * 3;
    t[i] = static_cast<unsigned char>(c);
  }
}

// Two groups (6 of the 8 bytes of `w`, most significant octet first) to
// their eight 6-bit values, in text order.
inline void splitPair(std::uint64_t w, char* out)
{
  // One group in each 32-bit half, its four values in the half's four bytes.
  const std::uint64_t t = ((w >> 40) & 0xFFFFFFull) | ((w << 16) & 0x00FFFFFF00000000ull);
  const std::uint64_t x = ((t >> 18) & 0x0000003F0000003Full) | ((t >> 4) & 0x00003F0000003F00ull) |
                          ((t << 10) & 0x003F0000003F0000ull) | ((t << 24) & 0x3F0000003F000000ull);
  for (int k = 0; k < 8; ++k)
    out[k] = static_cast<char>(x >> (8 * k));
}

// `groups` complete groups of 3 bytes into 4 characters each: first the
// 6-bit values (two groups at a time while eight bytes may be read), then
// their characters.
inline void encodeGroups(const unsigned char* p, std::size_t groups, char* out)
{
  char* const start = out;
  const std::size_t chars = 4 * groups;
  for (; groups >= 3; groups -= 2, p += 6, out += 8) {
    std::uint64_t w = 0;
    for (int k = 0; k < 8; ++k)
      w = (w << 8) | p[k];
    splitPair(w, out);
  }
  for (; groups != 0; --groups, p += 3, out += 4) {
    out[0] = static_cast<char>(p[0] >> 2);
    out[1] = static_cast<char>(((p[0] & 3u) << 4) | (p[1] >> 4));
    out[2] = static_cast<char>(((p[1] & 15u) << 2) | (p[2] >> 6));
    out[3] = static_cast<char>(p[2] & 63u);
  }
  sextetsInPlace(start, chars);
}

void encodeGroup(const unsigned char* b, int n, char* out)
{
  if (n == 3) {
    encodeGroups(b, 1, out);
    return;
  }
  out[0] = sextet(b[0] >> 2);
  if (n == 1) {
    out[1] = sextet((b[0] & 3u) << 4);
    out[2] = '=';
    out[3] = '=';
    return;
  }
  out[1] = sextet(((b[0] & 3u) << 4) | (b[1] >> 4));
  out[2] = sextet((b[1] & 15u) << 2);
  out[3] = '=';
}

long encodeAll(const unsigned char* p, std::size_t n, char* out)
{
  const std::size_t groups = n / 3;
  encodeGroups(p, groups, out);
  long o = static_cast<long>(4 * groups);
  if (n % 3 != 0) {
    encodeGroup(p + 3 * groups, static_cast<int>(n % 3), out + o);
    o += 4;
  }
  return o;
}

// Characters decoded at a time by decodeRun.
constexpr long kRunChars = 256;

// `chars` (a multiple of 4, at most kRunChars) digits into 3 bytes per group,
// with no branch on the text at all; all ones when any character is not a
// digit ('=' included), in which case the bytes mean nothing. Two plain loops
// over the run, which the compiler turns into vector code.
std::uint32_t decodeRun(const char* text, long chars, unsigned char* out)
{
  unsigned char v[kRunChars];
  std::uint32_t err = 0;
  for (long i = 0; i < chars; ++i) {
    std::uint32_t bad;
    v[i] = static_cast<unsigned char>(utct::base64Digit(static_cast<unsigned char>(text[i]), &bad));
    err |= bad;
  }
  for (long g = 0; g < chars / 4; ++g) {
    const std::uint32_t w = (std::uint32_t{v[4 * g]} << 18) | (std::uint32_t{v[4 * g + 1]} << 12) |
                            (std::uint32_t{v[4 * g + 2]} << 6) | v[4 * g + 3];
    out[3 * g] = static_cast<unsigned char>(w >> 16);
    out[3 * g + 1] = static_cast<unsigned char>(w >> 8);
    out[3 * g + 2] = static_cast<unsigned char>(w);
  }
  std::memset(v, 0, sizeof v);
  return err;
}

// A run of unpadded groups is decoded aside and taken whole when it has no
// fault; a run with padding or a fault is read again group by group, so that
// the bytes stored before a fault and the result are the group decoder's.
long decodeAll(const char* text, long length, unsigned char* out)
{
  if (text == nullptr || length <= 0 || length % 4 != 0) return 0;
  unsigned char run[kRunChars / 4 * 3];
  ZeroizedMemFile guard(run, sizeof run);
  long o = 0;
  for (long i = 0; i < length;) {
    const long chars = std::min(kRunChars, length - i);
    std::uint32_t err = decodeRun(text + i, chars, run);
    UT_CT_PUBLIC(&err, sizeof err);
    if (err == 0) {
      std::memcpy(out + o, run, static_cast<std::size_t>(chars / 4 * 3));
      o += chars / 4 * 3;
      i += chars;
      continue;
    }
    for (const long end = i + chars; i < end; i += 4) {
      const int n = decode(text + i, out + o);
      if (n == 0) return 0;
      o += n;
    }
  }
  return o;
}

// Line lengths are multiples of 4; 0 (or less) means a single line.
long roundLine(int lineLength)
{
  if (lineLength <= 0) return 0;
  return (static_cast<long>(lineLength) + 3) / 4 * 4;
}

// Encoder of the stream functions: whole lines at a time into a wiped work
// buffer, CR LF after every full line, the buffer written out when it is
// nearly full.
class LineEncoder {
public:
  // `buffer` of `capacity` bytes (at least 64) is the caller's; it is wiped
  // when the encoder is done with it.
  LineEncoder(GenericFile* out, long lineLength, char* buffer, std::size_t capacity)
      : out_(out), line_(lineLength), cap_(capacity), buf_(buffer), guard_(buffer, static_cast<long>(capacity))
  {
  }

  // Complete groups may end a line; a padded group (n % 3 != 0) only ends the text.
  bool putAll(const unsigned char* p, std::size_t n)
  {
    while (n >= 3) {
      // Room for at least one group and a line end.
      if (cap_ - used_ < 6 && !flush()) return false;
      std::size_t groups = n / 3;
      if (line_ != 0) groups = std::min(groups, static_cast<std::size_t>((line_ - col_) / 4));
      groups = std::min(groups, (cap_ - used_ - 2) / 4);
      encodeGroups(p, groups, buf_ + used_);
      const std::size_t chars = 4 * groups;
      used_ += chars;
      chars_ += static_cast<long>(chars);
      p += 3 * groups;
      n -= 3 * groups;
      if (line_ != 0) {
        col_ += static_cast<long>(chars);
        if (col_ == line_) {
          buf_[used_++] = '\r';
          buf_[used_++] = '\n';
          col_ = 0;
        }
      }
    }
    if (n == 0) return true;
    if (cap_ - used_ < 4 && !flush()) return false;
    encodeGroup(p, static_cast<int>(n), buf_ + used_);
    used_ += 4;
    chars_ += 4;
    return true;
  }
  bool flush()
  {
    if (used_ == 0) return true;
    const bool ok = out_ != nullptr && out_->write(used_, buf_) == 0;
    used_ = 0;
    return ok;
  }
  long chars() const { return chars_; }

private:
  GenericFile* out_;
  long line_;
  long col_ = 0;  // characters on the current line, below line_
  long chars_ = 0;
  std::size_t used_ = 0;
  std::size_t cap_;
  char* buf_;
  ZeroizedMemFile guard_;
};

inline bool isSkippedStreamSpace(char c) { return isSkipped(c, '\r', '\n', ' '); }

}  // namespace

// ------------------------------------------------------------ buffer functions

long base64_encode_buffer(const void* data, long length, char* out)
{
  if (data == nullptr || out == nullptr) return 0;
  const std::size_t n = length < 0 ? std::strlen(static_cast<const char*>(data)) : static_cast<std::size_t>(length);
  return encodeAll(static_cast<const unsigned char*>(data), n, out);
}

long base64_decode_buffer(const char* text, long length, void* out)
{
  if (text == nullptr || out == nullptr) return 0;
  if (length < 0) length = static_cast<long>(std::strlen(text));
  return decodeAll(text, length, static_cast<unsigned char*>(out));
}

// ------------------------------------------------------------ stream functions

namespace {

// Input piece of the file encoder: whole groups, so that padding only ends
// the text, and whole 64-character lines.
constexpr std::size_t kEncodePiece = 49152;
constexpr std::size_t kEncodeText = 65536;

// Fills `buffer` with up to `want` bytes, retrying short reads (a pipe or a
// terminal gives less than asked long before its end); false on a failed read.
bool readFull(GenericFile* in, void* buffer, std::uint64_t want, std::uint64_t* got)
{
  unsigned char* const buf = static_cast<unsigned char*>(buffer);
  *got = 0;
  while (*got < want) {
    std::uint64_t n = 0;
    if (in->read(want - *got, buf + *got, &n) != 0 || n > want - *got) return false;
    if (n == 0) break;
    *got += n;
  }
  return true;
}

}  // namespace

long base64_encode_buffer_to_file(const void* data, std::size_t length, GenericFile* out, int lineLength)
{
  if (data == nullptr) return 0;
  if (length == static_cast<std::size_t>(-1)) length = std::strlen(static_cast<const char*>(data));
  if (length == 0) return 0;
  // A work buffer on the stack: this form is called for every piece that a
  // Base64 file writer gets.
  char text[4096];
  LineEncoder enc(out, roundLine(lineLength), text, sizeof text);
  if (!enc.putAll(static_cast<const unsigned char*>(data), length) || !enc.flush()) return -2;
  return enc.chars();
}

long base64_decode_buffer_to_file(const char* text, std::size_t length, GenericFile* out, std::size_t outputLimit)
{
  if (length == 0) return 0;
  if (text == nullptr || out == nullptr) return 0;
  unsigned char obuf[2400];
  ZeroizedMemFile guard(obuf, sizeof obuf);
  // The characters kept (white space dropped) and not yet decoded.
  char kept[kRunChars];
  ZeroizedMemFile guardKept(kept, sizeof kept);
  std::size_t k = 0, used = 0;
  long total = 0;
  long result = 0;
  // The work buffer is written after the group that takes it past 2396 bytes;
  // a run of whole groups ends there at the latest.
  auto runChars = [&] { return 4 * std::min<std::size_t>(kRunChars / 4, (2396 - used) / 3 + 1); };
  // False when decoding ends here with `result`.
  auto written = [&] {
    if (used <= 2396) return true;
    if (out->write(used, obuf) != 0) {
      result = -2;
      return false;
    }
    total += static_cast<long>(used);
    used = 0;
    if (outputLimit != 0 && static_cast<std::size_t>(total) >= outputLimit) {
      result = total;
      return false;
    }
    return true;
  };
  // A run without a fault or padding is taken whole; any other is read again
  // group by group, as the bytes written before a fault must be.
  auto takeRun = [&](std::size_t chars) {
    std::uint32_t err = decodeRun(kept, static_cast<long>(chars), obuf + used);
    UT_CT_PUBLIC(&err, sizeof err);
    if (err == 0) {
      used += chars / 4 * 3;
      return written();
    }
    for (std::size_t g = 0; g < chars; g += 4) {
      const int n = decode(kept + g, obuf + used);
      if (n == 0) {
        result = 0;
        return false;
      }
      used += static_cast<std::size_t>(n);
      if (!written()) return false;
    }
    return true;
  };
  std::size_t want = runChars();
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (isSkippedStreamSpace(c)) continue;
    kept[k++] = c;
    if (k < want) continue;
    if (!takeRun(k)) return result;
    k = 0;
    want = runChars();
  }
  const std::size_t whole = k / 4 * 4;
  if (whole > 0 && !takeRun(whole)) return result;
  if (used > 0) {
    if (out->write(used, obuf) != 0) return -2;
    total += static_cast<long>(used);
  }
  return k != whole ? 0 : total;
}

long base64_encode_file(GenericFile* in, GenericFile* out, std::size_t inputLimit, int lineLength)
{
  if (in == nullptr || out == nullptr) return -1;
  std::unique_ptr<unsigned char[]> ibuf(new unsigned char[kEncodePiece]);
  ZeroizedMemFile guard(ibuf.get(), static_cast<long>(kEncodePiece));
  // Large writes keep the system calls per megabyte few.
  std::unique_ptr<char[]> text(new char[kEncodeText]);
  LineEncoder enc(out, roundLine(lineLength), text.get(), kEncodeText);
  std::size_t remaining = inputLimit;
  for (;;) {
    std::uint64_t ask = kEncodePiece;
    if (inputLimit != 0) {
      if (remaining == 0) break;
      if (remaining < ask) ask = remaining;
    }
    std::uint64_t got = 0;
    if (!readFull(in, ibuf.get(), ask, &got)) return -1;
    if (inputLimit != 0 && got != ask) return -1;
    if (!enc.putAll(ibuf.get(), static_cast<std::size_t>(got))) return -2;
    if (inputLimit != 0) remaining -= static_cast<std::size_t>(got);
    if (got < ask) break;
  }
  return enc.flush() ? enc.chars() : -2;
}

long base64_decode_file(GenericFile* in, GenericFile* out, std::size_t inputLimit, std::size_t outputLimit,
                        std::size_t* consumed)
{
  if (in == nullptr || out == nullptr) return -1;
  char ibuf[3200];
  unsigned char obuf[2400];
  // The characters kept of a piece, after at most 3 of an incomplete group.
  char kept[3 + sizeof ibuf];
  ZeroizedMemFile guardIn(ibuf, sizeof ibuf);
  ZeroizedMemFile guardOut(obuf, sizeof obuf);
  ZeroizedMemFile guardKept(kept, sizeof kept);
  std::size_t carried = 0;
  std::size_t remaining = inputLimit;
  long total = 0;
  for (;;) {
    std::uint64_t ask = sizeof ibuf;
    if (inputLimit != 0) {
      if (remaining == 0) break;
      if (remaining < ask) ask = remaining;
    }
    std::uint64_t got = 0;
    if (!readFull(in, ibuf, ask, &got)) return -1;
    if (inputLimit != 0 && got != ask) return -1;
    if (consumed) *consumed += static_cast<std::size_t>(got);
    std::size_t k = carried;
    for (std::size_t i = 0; i < got; ++i)
      if (!isSkippedStreamSpace(ibuf[i])) kept[k++] = ibuf[i];
    // At most 3 carried + 3200 new characters: 800 groups, 2400 bytes.
    const std::size_t whole = k / 4 * 4;
    std::size_t used = 0;
    if (whole > 0) {
      const long n = decodeAll(kept, static_cast<long>(whole), obuf);
      if (n == 0) return 0;
      used = static_cast<std::size_t>(n);
    }
    carried = k - whole;
    std::memmove(kept, kept + whole, carried);
    if (used > 0) {
      if (out->write(used, obuf) != 0) return -2;
      total += static_cast<long>(used);
    }
    if (inputLimit != 0) remaining -= static_cast<std::size_t>(got);
    // Stopping at the output limit is deliberate, not the end of the text.
    if (outputLimit != 0 && static_cast<std::size_t>(total) >= outputLimit) return total;
    if (inputLimit == 0 && got < ask) break;
  }
  return carried != 0 ? 0 : total;
}

// ------------------------------------------------------------------ filters

DecodeBase::~DecodeBase() = default;
EncodeBase::~EncodeBase() = default;

DecodeBase64::DecodeBase64() { clean(); }

DecodeBase64::~DecodeBase64() { clean(); }

void DecodeBase64::clean()
{
  std::memset(inBuf, 0, sizeof inBuf);
  std::memset(group, 0, sizeof group);
  inLen = 0;
  groupLen = 0;
}

int DecodeBase64::decValue(int c)
{
  std::uint32_t bad;
  const std::uint32_t v = utct::base64Digit(static_cast<unsigned char>(c), &bad);
  return static_cast<int>(utct::select(bad, v, kInvalid));
}

// The alphabet is fixed arithmetic rather than the locale's letter classes,
// so that a single-byte locale cannot let other letters through.
int DecodeBase64::decode(const char* g, unsigned char* out) { return ::decode(g, out); }

int DecodeBase64::processBuffer(GenericFile& out)
{
  unsigned char obuf[(sizeof inBuf + 3) / 4 * 3];
  ZeroizedMemFile guard(obuf, sizeof obuf);
  std::size_t used = 0;
  for (int i = 0; i < inLen; ++i) {
    const char c = inBuf[i];
    if (isSkipped(c, '\t', '\n', '\r')) continue;
    group[groupLen++] = c;
    if (groupLen < 4) continue;
    groupLen = 0;
    const int k = decode(group, obuf + used);
    if (k == 0) return 107;
    used += static_cast<std::size_t>(k);
  }
  inLen = 0;
  if (used > 0 && out.write(used, obuf) != 0) return 103;
  return 0;
}

int DecodeBase64::doData(GenericFile& in, bool final, GenericFile& out)
{
  for (;;) {
    const std::uint64_t space = sizeof inBuf - static_cast<std::size_t>(inLen);
    std::uint64_t got = 0;
    if (in.read(space, inBuf + inLen, &got) != 0) {
      if (!(final && in.length() == 0)) return 102;
      got = 0;
    }
    if (got > space) return 102;
    if (got == 0) break;
    inLen += static_cast<int>(got);
    if (final || inLen == static_cast<int>(sizeof inBuf)) {
      const int r = processBuffer(out);
      if (r != 0) return r;
    }
  }
  if (final) {
    if (inLen > 0) {
      const int r = processBuffer(out);
      if (r != 0) return r;
    }
    if (groupLen != 0) return 107;
  }
  return 0;
}

EncodeBase64::EncodeBase64() { clean(); }

EncodeBase64::~EncodeBase64() { clean(); }

void EncodeBase64::clean()
{
  std::memset(inBuf, 0, sizeof inBuf);
  inLen = 0;
  column = 0;
}

long EncodeBase64::computeLength(long n)
{
  if (n <= 0) return 0;
  const long chars = 4 * ((n + 2) / 3);
  return chars + 2 * ((chars + 63) / 64);
}

void EncodeBase64::encode(const unsigned char* g, int count, char* out)
{
  if (count < 1 || count > 3) return;
  encodeGroup(g, count, out);
}

int EncodeBase64::processBuffer(GenericFile& out, bool last)
{
  // 43 groups of 4 characters, a CR LF per 64 characters and a closing CR LF.
  char obuf[172 + 2 * 3 + 2];
  ZeroizedMemFile guard(obuf, sizeof obuf);
  std::size_t used = 0;
  int i = 0;
  const int stop = last ? inLen : inLen - inLen % 3;
  while (i < stop) {
    const int n = stop - i < 3 ? stop - i : 3;
    encodeGroup(inBuf + i, n, obuf + used);
    used += 4;
    i += n;
    column += 4;
    if (column >= 64) {
      obuf[used++] = '\r';
      obuf[used++] = '\n';
      column = 0;
    }
  }
  if (last && column > 0) {
    obuf[used++] = '\r';
    obuf[used++] = '\n';
    column = 0;
  }
  // Keep an incomplete group at the front for the next read.
  const int rest = inLen - i;
  if (rest > 0) std::memmove(inBuf, inBuf + i, static_cast<std::size_t>(rest));
  inLen = rest;
  if (used > 0 && out.write(used, obuf) != 0) return 103;
  return 0;
}

int EncodeBase64::doData(GenericFile& in, bool final, GenericFile& out)
{
  for (;;) {
    const std::uint64_t space = sizeof inBuf - static_cast<std::size_t>(inLen);
    std::uint64_t got = 0;
    if (in.read(space, inBuf + inLen, &got) != 0 || got > space) return 102;
    if (got == 0) break;
    inLen += static_cast<int>(got);
    if (final || inLen == static_cast<int>(sizeof inBuf)) {
      const int r = processBuffer(out, false);
      if (r != 0) return r;
    }
  }
  if (final) return processBuffer(out, true);
  return 0;
}

bool isBase64Encoded(const void* buffer, std::size_t length, bool complete)
{
  if (length == 0) return true;
  if (buffer == nullptr) return false;
  MemFile in(const_cast<void*>(buffer), static_cast<long>(length), 0);
  ZeroFile scratch;
  DecodeBase64 decoder;
  return decoder.doData(in, complete, scratch) == 0;
}

// ------------------------------------------------------- text of a secret

namespace {

// Stores the bytes of one decoded group: 0, -1 for a malformed group, -2
// past the capacity. Only the (public) count is branched on.
long storeGroup(const char* group, unsigned char* out, std::size_t capacity, std::size_t* n, int* got)
{
  unsigned char bytes[3];
  *got = utct::base64Group(group, bytes);
  long rv = 0;
  if (*got == 0)
    rv = -1;
  else if (*n + static_cast<std::size_t>(*got) > capacity)
    rv = -2;
  else {
    std::memcpy(out + *n, bytes, static_cast<std::size_t>(*got));
    *n += static_cast<std::size_t>(*got);
  }
  ZeroizeMemory(bytes, sizeof bytes);
  return rv;
}

}  // namespace

long base64_decode_text(const char* text, std::size_t length, const Base64TextRules& rules, unsigned char* out,
                        std::size_t capacity)
{
  if (text == nullptr && length != 0) return -1;
  const char* skipped = rules.skipped != nullptr ? rules.skipped : "";
  char group[4] = {};
  int have = 0;
  std::size_t n = 0;
  bool ended = false;
  long rv = 0;
  for (std::size_t i = 0; i < length && rv == 0; ++i) {
    // Where white space stands is the text's layout, public.
    std::uint32_t skip = utct::oneOf(static_cast<unsigned char>(text[i]), skipped) & 1u;
    UT_CT_PUBLIC(&skip, sizeof skip);
    if (skip != 0) continue;
    if (ended) {
      rv = -1;
      break;
    }
    group[have++] = text[i];
    if (have < 4) continue;
    have = 0;
    int got = 0;
    rv = storeGroup(group, out, capacity, &n, &got);
    if (got < 3 && !rules.paddedInside) ended = true;
  }
  if (rv == 0 && have != 0) {
    if (!rules.completeTail || have == 1) rv = -1;
    if (rv == 0 && !rules.tailPadded) {
      std::uint32_t pad = 0;
      for (int k = 0; k < have; ++k)
        pad |= utct::equals(static_cast<unsigned char>(group[k]), '=');
      pad &= 1u;
      UT_CT_PUBLIC(&pad, sizeof pad);
      if (pad != 0) rv = -1;
    }
    if (rv == 0) {
      for (int k = have; k < 4; ++k)
        group[k] = '=';
      int got = 0;
      rv = storeGroup(group, out, capacity, &n, &got);
    }
  }
  ZeroizeMemory(group, sizeof group);
  if (rv != 0) {
    if (out != nullptr) ZeroizeMemory(out, capacity);
    return rv;
  }
  return static_cast<long>(n);
}

// --------------------------------------------------------- ZUDAVARUVO texts

namespace ZUDAVARUVO {

long encode_text(const void* data, long length, char* out) { return base64_encode_buffer(data, length, out); }

long decode_text(const char* text, long length, void* out)
{
  if (out == nullptr) return 0;
  return decodeAll(text, length, static_cast<unsigned char*>(out));
}

long encode_file(GenericFile* in, GenericFile* out, std::size_t count)
{
  if (count == 0) return 0;
  if (in == nullptr || out == nullptr) return -1;
  unsigned char ibuf[2400];
  char obuf[3200 + 2 * 50];
  ZeroizedMemFile guardIn(ibuf, sizeof ibuf);
  ZeroizedMemFile guardOut(obuf, sizeof obuf);
  long chars = 0;
  std::size_t remaining = count;
  while (remaining > 0) {
    const std::uint64_t ask = remaining < sizeof ibuf ? remaining : sizeof ibuf;
    std::uint64_t got = 0;
    if (in->read(ask, ibuf, &got) != 0 || got != ask) return -1;
    std::size_t used = 0;
    for (std::size_t p = 0; p < got; p += 48) {
      const std::size_t piece = got - p < 48 ? got - p : 48;
      const long n = encodeAll(ibuf + p, piece, obuf + used);
      used += static_cast<std::size_t>(n);
      chars += n;
      if (chars % 64 == 0) {
        obuf[used++] = '\r';
        obuf[used++] = '\n';
      }
    }
    if (out->write(used, obuf) != 0) return -1;
    remaining -= static_cast<std::size_t>(got);
  }
  return chars;
}

long encode_txt_to_file(const void* data, std::size_t length, GenericFile* out)
{
  if (length == 0 || data == nullptr || out == nullptr) return 0;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  char line[3 + 64];
  ZeroizedMemFile guard(line, sizeof line);
  long chars = 0;
  while (length > 0) {
    const std::size_t piece = length < 48 ? length : 48;
    line[0] = '\r';
    line[1] = '\n';
    line[2] = ' ';
    const long n = encodeAll(p, piece, line + 3);
    if (out->write(static_cast<std::uint64_t>(3 + n), line) != 0) return 0;
    chars += n;
    p += piece;
    length -= piece;
  }
  return chars;
}

}  // namespace ZUDAVARUVO
