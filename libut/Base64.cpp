#include "Base64.h"

#include "MemFile.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr unsigned char kInvalid = 127;

struct DecodeTable {
  unsigned char v[256];
  constexpr DecodeTable() : v()
  {
    for (int i = 0; i < 256; ++i) v[i] = kInvalid;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
  }
};
constexpr DecodeTable kDecode;

inline unsigned val(char c) { return kDecode.v[static_cast<unsigned char>(c)]; }

// The group decoder shared by every decoder of the unit: 1, 2 or 3 bytes, 0
// when the group is malformed. A third "=" must be followed by a fourth one;
// bits unused by a padded group are ignored.
int decode(const char* g, unsigned char* out)
{
  const unsigned a = val(g[0]), b = val(g[1]);
  if (a == kInvalid || b == kInvalid) return 0;
  out[0] = static_cast<unsigned char>((a << 2) | (b >> 4));
  if (g[2] == '=') {
    if (g[3] != '=') return 0;
    return 1;
  }
  const unsigned c = val(g[2]);
  if (c == kInvalid) return 0;
  out[1] = static_cast<unsigned char>(((b & 15) << 4) | (c >> 2));
  if (g[3] == '=') return 2;
  const unsigned d = val(g[3]);
  if (d == kInvalid) return 0;
  out[2] = static_cast<unsigned char>(((c & 3) << 6) | d);
  return 3;
}

void encodeGroup(const unsigned char* b, int n, char* out)
{
  out[0] = kAlphabet[b[0] >> 2];
  if (n == 1) {
    out[1] = kAlphabet[(b[0] & 3) << 4];
    out[2] = '=';
    out[3] = '=';
    return;
  }
  out[1] = kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
  if (n == 2) {
    out[2] = kAlphabet[(b[1] & 15) << 2];
    out[3] = '=';
    return;
  }
  out[2] = kAlphabet[((b[1] & 15) << 2) | (b[2] >> 6)];
  out[3] = kAlphabet[b[2] & 63];
}

long encodeAll(const unsigned char* p, std::size_t n, char* out)
{
  long o = 0;
  for (; n >= 3; n -= 3, p += 3, o += 4) encodeGroup(p, 3, out + o);
  if (n > 0) {
    encodeGroup(p, static_cast<int>(n), out + o);
    o += 4;
  }
  return o;
}

long decodeAll(const char* text, long length, unsigned char* out)
{
  if (text == nullptr || length <= 0 || length % 4 != 0) return 0;
  long o = 0;
  for (long i = 0; i < length; i += 4) {
    const int n = decode(text + i, out + o);
    if (n == 0) return 0;
    o += n;
  }
  return o;
}

// Line lengths are multiples of 4; 0 (or less) means a single line.
long roundLine(int lineLength)
{
  if (lineLength <= 0) return 0;
  return (static_cast<long>(lineLength) + 3) / 4 * 4;
}

// Encoder of the stream functions: groups into a wiped work buffer, CR LF
// after every full line, the buffer written out when it is nearly full.
class LineEncoder {
public:
  LineEncoder(GenericFile* out, long lineLength) : out_(out), line_(lineLength) {}

  // A complete group (n == 3) may end a line; a padded one never does.
  bool put(const unsigned char* b, int n)
  {
    encodeGroup(b, n, buf_ + used_);
    used_ += 4;
    chars_ += 4;
    if (n == 3 && line_ != 0 && chars_ % line_ == 0) {
      buf_[used_++] = '\r';
      buf_[used_++] = '\n';
    }
    return used_ > 3195 ? flush() : true;
  }
  bool putAll(const unsigned char* p, std::size_t n)
  {
    for (; n >= 3; n -= 3, p += 3)
      if (!put(p, 3)) return false;
    return n == 0 || put(p, static_cast<int>(n));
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
  long chars_ = 0;
  std::size_t used_ = 0;
  char buf_[3202];
  ZeroizedMemFile guard_{buf_, sizeof buf_};
};

inline bool isSkippedStreamSpace(char c) { return c == '\r' || c == '\n' || c == ' '; }

// Collects groups of 4 across calls and decodes them strictly.
struct GroupCollector {
  char g[4];
  int n = 0;
  ~GroupCollector() { std::memset(g, 0, sizeof g); }
};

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

long base64_encode_buffer_to_file(const void* data, std::size_t length, GenericFile* out, int lineLength)
{
  if (data == nullptr) return 0;
  if (length == static_cast<std::size_t>(-1)) length = std::strlen(static_cast<const char*>(data));
  if (length == 0) return 0;
  LineEncoder enc(out, roundLine(lineLength));
  if (!enc.putAll(static_cast<const unsigned char*>(data), length) || !enc.flush()) return -2;
  return enc.chars();
}

long base64_decode_buffer_to_file(const char* text, std::size_t length, GenericFile* out, std::size_t outputLimit)
{
  if (length == 0) return 0;
  if (text == nullptr || out == nullptr) return 0;
  unsigned char obuf[2400];
  ZeroizedMemFile guard(obuf, sizeof obuf);
  GroupCollector grp;
  std::size_t used = 0;
  long total = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (isSkippedStreamSpace(c)) continue;
    grp.g[grp.n++] = c;
    if (grp.n < 4) continue;
    grp.n = 0;
    const int k = decode(grp.g, obuf + used);
    if (k == 0) return 0;
    used += static_cast<std::size_t>(k);
    if (used > 2396) {
      if (out->write(used, obuf) != 0) return -2;
      total += static_cast<long>(used);
      used = 0;
      if (outputLimit != 0 && static_cast<std::size_t>(total) >= outputLimit) return total;
    }
  }
  if (used > 0) {
    if (out->write(used, obuf) != 0) return -2;
    total += static_cast<long>(used);
  }
  return grp.n != 0 ? 0 : total;
}

long base64_encode_file(GenericFile* in, GenericFile* out, std::size_t inputLimit, int lineLength)
{
  if (in == nullptr || out == nullptr) return -1;
  unsigned char ibuf[2400];
  ZeroizedMemFile guard(ibuf, sizeof ibuf);
  LineEncoder enc(out, roundLine(lineLength));
  std::size_t remaining = inputLimit;
  for (;;) {
    std::uint64_t ask = sizeof ibuf;
    if (inputLimit != 0) {
      if (remaining == 0) break;
      if (remaining < ask) ask = remaining;
    }
    std::uint64_t got = 0;
    if (in->read(ask, ibuf, &got) != 0 || got > ask) return -1;
    if (inputLimit != 0 && got != ask) return -1;
    // Chunks are multiples of 3 except the last, so padding only ends the text.
    if (!enc.putAll(ibuf, static_cast<std::size_t>(got)) || !enc.flush()) return -2;
    if (inputLimit != 0) remaining -= static_cast<std::size_t>(got);
    if (got < sizeof ibuf) break;
  }
  return enc.chars();
}

long base64_decode_file(GenericFile* in, GenericFile* out, std::size_t inputLimit, std::size_t outputLimit,
                        std::size_t* consumed)
{
  if (in == nullptr || out == nullptr) return -1;
  char ibuf[3200];
  unsigned char obuf[2400];
  ZeroizedMemFile guardIn(ibuf, sizeof ibuf);
  ZeroizedMemFile guardOut(obuf, sizeof obuf);
  GroupCollector grp;
  std::size_t remaining = inputLimit;
  long total = 0;
  for (;;) {
    std::uint64_t ask = sizeof ibuf;
    if (inputLimit != 0) {
      if (remaining == 0) break;
      if (remaining < ask) ask = remaining;
    }
    std::uint64_t got = 0;
    if (in->read(ask, ibuf, &got) != 0 || got > ask) return -1;
    if (inputLimit != 0 && got != ask) return -1;
    if (consumed) *consumed += static_cast<std::size_t>(got);
    // At most 3 carried + 3200 new characters: 800 groups, 2400 bytes.
    std::size_t used = 0;
    for (std::size_t i = 0; i < got; ++i) {
      if (isSkippedStreamSpace(ibuf[i])) continue;
      grp.g[grp.n++] = ibuf[i];
      if (grp.n < 4) continue;
      grp.n = 0;
      const int k = decode(grp.g, obuf + used);
      if (k == 0) return 0;
      used += static_cast<std::size_t>(k);
    }
    if (used > 0) {
      if (out->write(used, obuf) != 0) return -2;
      total += static_cast<long>(used);
    }
    if (inputLimit != 0) remaining -= static_cast<std::size_t>(got);
    // Stopping at the output limit is deliberate, not the end of the text.
    if (outputLimit != 0 && static_cast<std::size_t>(total) >= outputLimit) return total;
    if (inputLimit == 0 && got < sizeof ibuf) break;
  }
  return grp.n != 0 ? 0 : total;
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

int DecodeBase64::decValue(int c) { return val(static_cast<char>(c)); }

// The alphabet is taken from one table rather than from the locale's letter
// classes, so that a single-byte locale cannot let other letters through.
int DecodeBase64::decode(const char* g, unsigned char* out) { return ::decode(g, out); }

int DecodeBase64::processBuffer(GenericFile& out)
{
  unsigned char obuf[(sizeof inBuf + 3) / 4 * 3];
  ZeroizedMemFile guard(obuf, sizeof obuf);
  std::size_t used = 0;
  for (int i = 0; i < inLen; ++i) {
    const char c = inBuf[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;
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
