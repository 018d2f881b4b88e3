#include "Base64File.h"

#include "Base64.h"
#include "CtDigit.h"
#include "MemFile.h"
#include "ZirizException.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes the reader drops from the text: NUL, space, TAB to CR.
// Found without a branch on the character (the text may be a private key);
// the answer, where white space stands, is the text's public layout.
inline bool isDropped(char ch)
{
  const std::uint32_t c = static_cast<unsigned char>(ch);
  std::uint32_t drop = (utct::equals(c, 0x00) | utct::equals(c, 0x20) | utct::inRange(c, 0x09, 0x0D)) & 1u;
  UT_CT_PUBLIC(&drop, sizeof drop);
  return drop != 0;
}

constexpr std::uint64_t kWorkChars = 3200;
// Decoded bytes between two kept reading states.
constexpr std::int64_t kMarkStep = 4096;

}  // namespace

Base64File::Base64File(GenericFile* inner, int lineLen, unsigned long limit)
    : binFile(inner), pendingTextLen(0), heldByteLen(0), pendingByteLen(0), outLineLen(lineLen), column(0),
      startPos(0), pos(0), cachedLength(-1), lengthFailed(false), decodeLimit(limit), consumed(0),
      readingValid(true), seekMark{}, seekMarkValid(false)
{
  ZIRIZ_ASSERT(binFile != NULL);
  startPos = binFile->get_pos();
  std::memset(pendingText, 0, sizeof pendingText);
  std::memset(heldBytes, 0, sizeof heldBytes);
  std::memset(pendingBytes, 0, sizeof pendingBytes);
}

Base64File::~Base64File()
{
  flush();
  std::memset(heldBytes, 0, sizeof heldBytes);
  std::memset(pendingBytes, 0, sizeof pendingBytes);
  dropMarks();
}

namespace {
void wipeMark(void* m, std::size_t n)
{
  volatile unsigned char* b = static_cast<volatile unsigned char*>(m);
  for (std::size_t i = 0; i < n; ++i) b[i] = 0;
}
}  // namespace

void Base64File::dropMarks()
{
  // The marks hold text and decoded bytes of the stream: cleared before freed.
  for (ReadMark& m : marks) wipeMark(&m, sizeof m);
  marks.clear();
  wipeMark(&seekMark, sizeof seekMark);
  seekMarkValid = false;
}

Base64File::ReadMark Base64File::currentMark() const
{
  ReadMark m{};
  m.pos = pos;
  m.consumed = consumed;
  std::memcpy(m.pendingText, pendingText, sizeof pendingText);
  m.pendingTextLen = pendingTextLen;
  std::memcpy(m.heldBytes, heldBytes, sizeof heldBytes);
  m.heldByteLen = heldByteLen;
  return m;
}

void Base64File::restoreMark(const ReadMark& m)
{
  resetReading();
  pos = m.pos;
  consumed = m.consumed;
  std::memcpy(pendingText, m.pendingText, sizeof pendingText);
  pendingTextLen = m.pendingTextLen;
  std::memcpy(heldBytes, m.heldBytes, sizeof heldBytes);
  heldByteLen = m.heldByteLen;
}

void Base64File::markReading()
{
  const std::int64_t last = marks.empty() ? 0 : marks.back().pos;
  if (pos - last < kMarkStep) return;
  ReadMark m = currentMark();
  try {
    marks.push_back(m);
  } catch (...) {
    // Without the mark a later seek back only decodes from farther back.
  }
  wipeMark(&m, sizeof m);
}

void Base64File::resetReading()
{
  pendingTextLen = 0;
  heldByteLen = 0;
  pendingByteLen = 0;
  std::memset(heldBytes, 0, sizeof heldBytes);
  std::memset(pendingBytes, 0, sizeof pendingBytes);
  column = 0;
  consumed = 0;
  pos = 0;
}

// ------------------------------------------------------------------ writing

long Base64File::encodeLines(GenericFile* out, const unsigned char* data, std::uint64_t count, long lineLen,
                             long room)
{
  const std::uint64_t whole = count / 3 * 3;
  if (whole == 0) return static_cast<long>(count);
  const int line = static_cast<int>(lineLen);
  long r;
  if (room <= 0) {
    if (out->write(2, "\r\n") != 0) return -1;
    r = base64_encode_buffer_to_file(data, whole, out, line);
  } else if (whole / 3 * 4 > static_cast<std::uint64_t>(room)) {
    // Fill and end the current line, then whole lines of lineLen.
    const std::uint64_t first = static_cast<std::uint64_t>(room) / 4 * 3;
    r = first == 0 ? 1 : base64_encode_buffer_to_file(data, first, out, static_cast<int>(room));
    if (r > 0) r = base64_encode_buffer_to_file(data + first, whole - first, out, line);
  } else {
    r = base64_encode_buffer_to_file(data, whole, out, static_cast<int>(room));
  }
  if (r <= 0) return -1;
  return static_cast<long>(count - whole);
}

long Base64File::emitGroups(const unsigned char* data, std::uint64_t count)
{
  if (count < 3) return static_cast<long>(count);
  // A line already at or beyond the line length (after set_output_line_len)
  // is ended before anything else is written.
  const std::int64_t room = outLineLen - static_cast<std::int64_t>(column);
  const bool restart = room <= 0;
  const long left = encodeLines(binFile, data, count, static_cast<long>(outLineLen), restart ? 0 : static_cast<long>(room));
  if (left < 0) return -1;
  const std::uint64_t groups = (count - static_cast<std::uint64_t>(left)) / 3;
  const std::uint64_t base = restart ? 0 : column;
  column = outLineLen > 0 ? (base + 4 * groups) % static_cast<std::uint64_t>(outLineLen) : 0;
  return left;
}

short Base64File::write(std::uint64_t count, const void* buff)
{
  if (count == 0) return 0;
  if (buff == nullptr) return -1;
  pos += static_cast<std::int64_t>(count);
  if (cachedLength >= 0 && cachedLength < pos) cachedLength = pos;
  lengthFailed = false;
  if (readingValid) {
    readingValid = false;
    dropMarks();
  }

  const unsigned char* p = static_cast<const unsigned char*>(buff);
  std::uint64_t n = count;
  if (pendingByteLen > 0) {
    const std::uint64_t need = 3 - static_cast<std::uint64_t>(pendingByteLen);
    if (n < need) {
      std::memcpy(pendingBytes + pendingByteLen, p, static_cast<std::size_t>(n));
      pendingByteLen += static_cast<int>(n);
      return 0;
    }
    unsigned char group[3];
    std::memcpy(group, pendingBytes, static_cast<std::size_t>(pendingByteLen));
    std::memcpy(group + pendingByteLen, p, static_cast<std::size_t>(need));
    const long r = emitGroups(group, 3);
    std::memset(group, 0, sizeof group);
    if (r < 0) return -1;
    pendingByteLen = 0;
    p += need;
    n -= need;
  }
  const long left = emitGroups(p, n);
  if (left < 0) return -1;
  std::memcpy(pendingBytes, p + (n - static_cast<std::uint64_t>(left)), static_cast<std::size_t>(left));
  pendingByteLen = static_cast<int>(left);
  return 0;
}

short Base64File::flush()
{
  if (pendingByteLen == 0) return 0;
  if (outLineLen > 0 && column >= static_cast<std::uint64_t>(outLineLen)) {
    if (binFile->write(2, "\r\n") != 0) return -1;
    column = 0;
  }
  const long r = base64_encode_buffer_to_file(pendingBytes, static_cast<std::size_t>(pendingByteLen), binFile,
                                              static_cast<int>(outLineLen - static_cast<std::int64_t>(column)));
  if (r < 0) return -1;
  pendingByteLen = 0;
  std::memset(pendingBytes, 0, sizeof pendingBytes);
  // A padded group never ends its line with CR LF: a line it fills stays
  // open, and the next group starts a new one.
  column += 4;
  return 0;
}

void Base64File::set_output_line_len(int length)
{
  // The current line keeps its characters; when they already reach the new
  // length, the next group starts a new line.
  outLineLen = length;
  if (outLineLen > 0 && column > static_cast<std::uint64_t>(outLineLen)) column = static_cast<std::uint64_t>(outLineLen);
}

// ------------------------------------------------------------------ reading

short Base64File::read(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  const short st = readText(count, buff, readCount);
  // A failed read may have dropped text it had taken: the next seek starts over.
  if (st != 0) readingValid = false;
  return st;
}

short Base64File::readText(std::uint64_t count, void* buff, std::uint64_t* readCount)
{
  if (readCount) *readCount = 0;
  if (count == 0) return 0;
  ZIRIZ_ASSERT(buff != NULL);
  unsigned char* out = static_cast<unsigned char*>(buff);
  std::uint64_t delivered = 0;
  auto report = [&] {
    if (readCount) *readCount = delivered;
  };

  if (heldByteLen > 0) {
    const int n = static_cast<int>(std::min<std::uint64_t>(count, static_cast<std::uint64_t>(heldByteLen)));
    std::memcpy(out, heldBytes, static_cast<std::size_t>(n));
    std::memmove(heldBytes, heldBytes + n, static_cast<std::size_t>(heldByteLen - n));
    heldByteLen -= n;
    delivered = static_cast<std::uint64_t>(n);
    count -= delivered;
    if (count == 0) {
      report();
      return 0;
    }
  }

  char work[kWorkChars];
  ZeroizedMemFile guard(work, sizeof work);
  std::uint64_t p = static_cast<std::uint64_t>(pendingTextLen);
  std::memcpy(work, pendingText, static_cast<std::size_t>(p));
  pendingTextLen = 0;

  for (;;) {
    // At the top of every pass fewer than 4 characters are buffered.
    const std::uint64_t want = std::min<std::uint64_t>((count + 2) / 3 * 4, kWorkChars);
    std::uint64_t ask = want > p ? want - p : 0;
    bool ended = false;
    if (decodeLimit != 0 && ask > decodeLimit - consumed) {
      ask = decodeLimit - consumed;
      if (ask == 0) ended = true;
    }
    if (ask > 0) {
      std::uint64_t got = 0;
      const short st = binFile->read(ask, work + p, &got);
      if (st != 0) {
        report();
        return st;
      }
      if (got > ask) {
        report();
        return -1;
      }
      consumed += got;
      std::uint64_t w = p;
      for (std::uint64_t i = p; i < p + got; ++i)
        if (!isDropped(work[i])) work[w++] = work[i];
      p = w;
      ended = got < ask;
    }

    // Complete groups go straight to the caller while each one surely fits;
    // the group that would overrun the request is decoded aside and the rest
    // of its bytes held for the next read.
    std::uint64_t off = 0;
    while (count > 0 && p - off >= 4) {
      const std::uint64_t k = std::min((p - off) / 4, count / 3);
      if (k > 0) {
        const long n = base64_decode_buffer(work + off, static_cast<long>(4 * k), out + delivered);
        if (n <= 0) {
          report();
          return -1;
        }
        off += 4 * k;
        delivered += static_cast<std::uint64_t>(n);
        count -= static_cast<std::uint64_t>(n);
        pos += n;
      } else {
        unsigned char scratch[3];
        const long n = base64_decode_buffer(work + off, 4, scratch);
        if (n <= 0) {
          report();
          return -1;
        }
        off += 4;
        pos += n;
        const std::uint64_t d = std::min<std::uint64_t>(count, static_cast<std::uint64_t>(n));
        std::memcpy(out + delivered, scratch, static_cast<std::size_t>(d));
        delivered += d;
        count -= d;
        heldByteLen = static_cast<int>(static_cast<std::uint64_t>(n) - d);
        std::memcpy(heldBytes, scratch + d, static_cast<std::size_t>(heldByteLen));
        std::memset(scratch, 0, sizeof scratch);
      }
    }
    std::memmove(work, work + off, static_cast<std::size_t>(p - off));
    p -= off;

    if (count == 0) {
      // Reaching the request consumes every complete group read for it, so at
      // most an incomplete group remains.
      ZIRIZ_ASSERT(p <= sizeof pendingText);
      std::memcpy(pendingText, work, static_cast<std::size_t>(p));
      pendingTextLen = static_cast<int>(p);
      if (readingValid) markReading();
      report();
      return 0;
    }
    if (ended) {
      // End of the text or of the limit: an incomplete group is malformed.
      report();
      return p > 0 ? -1 : 0;
    }
  }
}

short Base64File::set_pos(std::int64_t position)
{
  if (position < 0) return -1;
  // The inner stream stands where reading left it: startPos + consumed.
  if (readingValid && position >= get_pos()) {
    if (binFile->set_pos(startPos + static_cast<std::int64_t>(consumed)) != 0) return -1;
  } else {
    // The nearest kept state at or before the place (a state's place is
    // what it had delivered: pos less the bytes it held).
    const ReadMark* from = nullptr;
    if (readingValid) {
      for (const ReadMark& m : marks) {
        if (m.pos - m.heldByteLen > position) break;
        from = &m;
      }
      if (seekMarkValid && seekMark.pos - seekMark.heldByteLen <= position &&
          (from == nullptr || seekMark.pos - seekMark.heldByteLen > from->pos - from->heldByteLen))
        from = &seekMark;
    }
    if (from != nullptr) {
      if (binFile->set_pos(startPos + static_cast<std::int64_t>(from->consumed)) != 0) return -1;
      restoreMark(*from);
    } else {
      // The kept states stay right: they were taken from this same text.
      if (binFile->set_pos(startPos) != 0) return -1;
      resetReading();
      readingValid = true;
    }
  }
  const std::int64_t skip = position - get_pos();
  if (skip > 0) {
    ZeroFile sink;
    std::uint64_t copied = 0;
    if (copyTo(sink, static_cast<std::uint64_t>(skip), &copied) != 0 || copied != static_cast<std::uint64_t>(skip))
      return -1;
  }
  if (readingValid) {
    wipeMark(&seekMark, sizeof seekMark);
    seekMark = currentMark();
    seekMarkValid = true;
  }
  return 0;
}

// Bytes decoded ahead and still held for the next read are not yet delivered.
std::int64_t Base64File::get_pos() const { return pos - heldByteLen; }

std::int64_t Base64File::length() const
{
  if (cachedLength >= 0) return cachedLength;
  if (lengthFailed) return -1;
  const std::int64_t saved = binFile->get_pos();
  if (saved < 0) return -1;
  Base64File probe(binFile, static_cast<int>(outLineLen), static_cast<unsigned long>(decodeLimit));
  std::memcpy(probe.pendingText, pendingText, sizeof pendingText);
  probe.pendingTextLen = pendingTextLen;
  std::memcpy(probe.heldBytes, heldBytes, sizeof heldBytes);
  probe.heldByteLen = heldByteLen;
  probe.column = column;
  probe.startPos = startPos;
  probe.pos = pos;
  probe.consumed = consumed;
  ZeroFile sink;
  const short r = probe.copyTo(sink);
  if (r != 0) {
    lengthFailed = true;
    binFile->set_pos(saved);
    return -1;
  }
  cachedLength = probe.pos;
  if (binFile->set_pos(saved) != 0) return -1;
  return cachedLength;
}

short Base64File::set_decode_limits(std::int64_t start, std::uint64_t limit)
{
  if (binFile->set_pos(start) != 0) return -1;
  resetReading();
  startPos = start;
  decodeLimit = limit;
  cachedLength = -1;
  lengthFailed = false;
  dropMarks();
  readingValid = true;
  return 0;
}
