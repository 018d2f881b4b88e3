// BER-TLV and COMPACT-TLV codecs. Every reader checks what remains before it
// reads; nesting is bounded so that hostile card data cannot exhaust the stack.
#include "bertlv.h"

#include <cstring>

namespace {

// Indefinite-length elements and constructed-string elements may nest this deep
// below the outer object.
constexpr unsigned int kMaxNesting = 20;
// Upper bound on the search depth a caller may ask for.
constexpr unsigned int kMaxFindDepth = 64;
// Definite lengths above this are refused: no card object comes near it, and
// everything downstream can keep lengths in a signed 32-bit int.
constexpr uint64_t kMaxDefiniteLength = 0x7FFFFFFF;

// Tags are held as their encoded bytes, first byte highest, so the leading byte sits at a place
// that depends on the tag's length. For 5F20 the length is 2, the shift is 8 and the result is 5F.
// Tag 0 gives 0.
unsigned int firstByte(unsigned int tag)
{
  const size_t n = asnBerTlvGetLengthOfTag(tag);
  return n == 0 ? 0 : (tag >> (8 * (n - 1))) & 0xFF;
}

// The tag with its constructed bit cleared: searches and constructed strings
// compare class and number only.
unsigned int primitiveForm(unsigned int tag)
{
  const size_t n = asnBerTlvGetLengthOfTag(tag);
  // The constructed bit belongs to the first byte, so the mask moves with the tag's length: 30
  // becomes 10, and 7F21 is masked with ~2000 and becomes 5F21.
  return n == 0 ? 0 : tag & ~(0x20u << (8 * (n - 1)));
}

// Measures the object at the start of [buffer, buffer + length). Indefinite
// elements inside it are followed at most `levels` levels down.
size_t measure(const unsigned char* buffer, size_t length, unsigned int levels, unsigned int* tag,
               size_t* headerLength, size_t* contentLength, size_t* endLength)
{
  unsigned int t = 0;
  uint64_t v = 0;
  const size_t h = asnBerTlvReadHeader(buffer, length, &t, &v);
  if (h == 0) return 0;
  size_t content = 0, end = 0, total = 0;
  if (v != SC_TLV_INDEFINITE) {
    // Compares with what remains instead of adding h and v, so a large length cannot wrap around.
    // h is at most length because the header was read from this buffer.
    if (v > length - h) return 0;
    content = static_cast<size_t>(v);
    total = h + content;
  } else {
    if (length - h < 2) return 0;
    size_t pos = h;
    for (;;) {
      // Every element takes at least two bytes, so the walk ends.
      if (length - pos < 2) return 0;
      // 00 cannot start a tag, so here it must be the first half of the end marker 00 00. The
      // marker counts towards the total but not the contents: 30 80 02 01 05 00 00 gives header 2,
      // contents 3, end 2 and total 7.
      if (buffer[pos] == 0x00) {
        if (buffer[pos + 1] != 0x00) return 0;
        content = pos - h;
        end = 2;
        total = pos + 2;
        break;
      }
      uint64_t ev = 0;
      const size_t eh = asnBerTlvReadHeader(buffer + pos, length - pos, nullptr, &ev);
      if (eh == 0) return 0;
      // A definite element is skipped by its length without looking inside, so it uses up no
      // nesting level.
      if (ev != SC_TLV_INDEFINITE) {
        if (ev > length - pos - eh) return 0;
        pos += eh + static_cast<size_t>(ev);
      } else {
        // An indefinite element has no length to skip by; its end is found by measuring it the
        // same way. This is the one place that recurses, and levels bounds it.
        if (levels == 0) return 0;
        const size_t sub = measure(buffer + pos, length - pos, levels - 1, nullptr, nullptr, nullptr, nullptr);
        if (sub == 0) return 0;
        pos += sub;
      }
    }
  }
  if (tag) *tag = t;
  if (headerLength) *headerLength = h;
  if (contentLength) *contentLength = content;
  if (endLength) *endLength = end;
  return total;
}

// Reassembles the contents of one object into destination[acc, capacity),
// counting the whole contents length in acc. `wanted` (non-zero for elements)
// is the class and number every element must carry. Returns the encoded length.
size_t gather(const unsigned char* buffer, size_t length, unsigned int wanted, unsigned int levels,
              unsigned int* tagOut, unsigned char* destination, size_t capacity, size_t& acc)
{
  unsigned int t = 0;
  uint64_t v = 0;
  const size_t h = asnBerTlvReadHeader(buffer, length, &t, &v);
  if (h == 0) return 0;
  // The outermost call passes 0 and accepts whatever tag is there. For the elements, the
  // constructed bit is ignored, so pieces tagged 04 or 24 both fit inside an outer 24.
  if (wanted != 0 && primitiveForm(t) != wanted) return 0;
  if (tagOut) *tagOut = t;
  if (!asnBerTlvIsTagConstructed(t)) {
    if (v > length - h) return 0;
    const size_t n = static_cast<size_t>(v);
    // Copies what still fits and goes on counting in acc, so the caller learns the full size
    // needed. Testing acc < capacity first keeps the subtraction from wrapping.
    if (destination && acc < capacity) {
      const size_t room = capacity - acc;
      std::memcpy(destination + acc, buffer + h, n < room ? n : room);
    }
    acc += n;
    return h + n;
  }
  // Unlike in measure, a constructed element uses up a level here whether its length is definite
  // or not, because its pieces have to be visited either way.
  if (levels == 0) return 0;
  const unsigned int want = primitiveForm(t);
  if (v != SC_TLV_INDEFINITE) {
    if (v > length - h) return 0;
    const size_t end = h + static_cast<size_t>(v);
    size_t pos = h;
    while (pos < end) {
      // Each piece is limited to the rest of this object, not of the buffer, so pos cannot run
      // past end and the loop stops exactly on it.
      const size_t sub = gather(buffer + pos, end - pos, want, levels - 1, nullptr, destination, capacity, acc);
      if (sub == 0) return 0;
      pos += sub;
    }
    return end;
  }
  size_t pos = h;
  for (;;) {
    if (length - pos < 2) return 0;
    // The return value includes the two marker bytes, so the caller can step straight to the next
    // element.
    if (buffer[pos] == 0x00) return buffer[pos + 1] == 0x00 ? pos + 2 : 0;
    const size_t sub = gather(buffer + pos, length - pos, want, levels - 1, nullptr, destination, capacity, acc);
    if (sub == 0) return 0;
    pos += sub;
  }
}

// NotFound lets the outer level go on with the next object; Stop ends the whole search, because
// after padding or a malformed object the position of the next one is unknown.
enum class Search { Found, NotFound, Stop };

// Searches in encoding order, entering a constructed object before moving to the one after it.
// depth is the number of levels that may still be entered; at 0 just the objects at this level are
// compared.
Search find(const unsigned char* buffer, size_t length, unsigned int wanted, unsigned int depth,
            const unsigned char** at, size_t* headerLength, size_t* contentLength, size_t* endLength)
{
  size_t pos = 0;
  while (pos < length) {
    // A zero byte where an object would start is padding: nothing follows.
    if (buffer[pos] == 0x00) return Search::Stop;
    unsigned int t = 0;
    size_t h = 0, c = 0, e = 0;
    // The limit on following nested indefinite elements shrinks with the search depth. If an
    // object needs more levels than that, measure fails and the search stops there.
    const unsigned int levels = depth < kMaxNesting ? depth : kMaxNesting;
    const size_t total = measure(buffer + pos, length - pos, levels, &t, &h, &c, &e);
    if (total == 0) return Search::Stop;
    // An object that matches is returned before its contents are searched, so the outermost of
    // several nested matches wins.
    if (primitiveForm(t) == wanted) {
      *at = buffer + pos;
      if (headerLength) *headerLength = h;
      if (contentLength) *contentLength = c;
      if (endLength) *endLength = e;
      return Search::Found;
    }
    if (depth > 0 && asnBerTlvIsTagConstructed(t)) {
      // c leaves out the end marker, so the inner search of an indefinite object doesn't mistake
      // 00 00 for padding and stop everything.
      const Search inner = find(buffer + pos + h, c, wanted, depth - 1, at, headerLength, contentLength, endLength);
      if (inner != Search::NotFound) return inner;
    }
    pos += total;
  }
  return Search::NotFound;
}

// Checks that the tag would read back as the same bytes: the writers call it before they put out
// anything.
bool validTag(unsigned int tag)
{
  const size_t n = asnBerTlvGetLengthOfTag(tag);
  if (n == 0) return false;
  const unsigned int b0 = firstByte(tag);
  // Low five bits all set announce further bytes, so they must not appear in a one-byte tag and
  // must appear in a longer one.
  if (n == 1) return (b0 & 0x1F) != 0x1F;
  if ((b0 & 0x1F) != 0x1F) return false;
  for (size_t i = 1; i < n; ++i) {
    const unsigned int b = (tag >> (8 * (n - 1 - i))) & 0xFF;
    const bool last = i == n - 1;
    // The top bit means that another byte follows, so it has to be set on each byte except the
    // last. 5F20 passes; 5F81 fails because its last byte promises more.
    if (last == ((b & 0x80) != 0)) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------- reading

size_t asnBerTlvReadTag(const unsigned char* buffer, size_t length, unsigned int* tag)
{
  // A leading 00 is an end marker or padding. Refusing it here also leaves the tag value 0 free to
  // mean no tag.
  if (buffer == nullptr || length == 0 || buffer[0] == 0x00) return 0;
  size_t n = 1;
  if ((buffer[0] & 0x1F) == 0x1F) {
    for (size_t i = 1;; ++i) {
      // The tag has to fit in 32 bits, so a fourth byte that still asks for another ends in
      // failure, as does a buffer that ends too early.
      if (i >= length || i > 3) return 0;
      if ((buffer[i] & 0x80) == 0) {
        n = i + 1;
        break;
      }
    }
  }
  if (tag) {
    unsigned int t = 0;
    for (size_t i = 0; i < n; ++i) t = (t << 8) | buffer[i];
    *tag = t;
  }
  return n;
}

size_t asnBerTlvReadLength(const unsigned char* buffer, size_t length, uint64_t* value)
{
  if (buffer == nullptr || length == 0) return 0;
  const unsigned char b = buffer[0];
  if (b < 0x80) {
    if (value) *value = b;
    return 1;
  }
  // 80 announces an indefinite length, reported as a special value. Callers have to test for it
  // before they use the value as a size.
  if (b == 0x80) {
    if (value) *value = SC_TLV_INDEFINITE;
    return 1;
  }
  const size_t n = b & 0x7F;
  if (n > length - 1) return 0;
  size_t i = 1;
  while (i <= n && buffer[i] == 0x00) ++i;
  // Leading zero bytes are legal padding and don't count towards the four-byte limit. In 85 00 00
  // 00 01 00 two significant bytes remain, the value is 256 and the function returns 6, zeros
  // included.
  if (n + 1 - i > 4) return 0;
  uint64_t v = 0;
  for (; i <= n; ++i) v = (v << 8) | buffer[i];
  if (v > kMaxDefiniteLength) return 0;
  if (value) *value = v;
  return n + 1;
}

size_t asnBerTlvReadHeader(const unsigned char* buffer, size_t length, unsigned int* tag, uint64_t* value)
{
  unsigned int t = 0;
  const size_t h = asnBerTlvReadTag(buffer, length, &t);
  if (h == 0) return 0;
  uint64_t v = 0;
  const size_t l = asnBerTlvReadLength(buffer + h, length - h, &v);
  if (l == 0) return 0;
  // The end of an indefinite object is found by walking the elements inside it, and a primitive
  // object has none.
  if (v == SC_TLV_INDEFINITE && !asnBerTlvIsTagConstructed(t)) return 0;
  // Outputs are set after both parts have been accepted, so a bad length doesn't leave a tag
  // behind in the caller's variable.
  if (tag) *tag = t;
  if (value) *value = v;
  return h + l;
}

size_t asnBerTlvReadEndOfContents(const unsigned char* buffer, size_t length)
{
  return buffer != nullptr && length >= 2 && buffer[0] == 0x00 && buffer[1] == 0x00 ? 2 : 0;
}

size_t asnBerTlvGetObjectInfo(const unsigned char* buffer, size_t length, unsigned int* tag,
                              size_t* headerLength, size_t* contentLength, size_t* endLength)
{
  return measure(buffer, length, kMaxNesting, tag, headerLength, contentLength, endLength);
}

size_t asnBerTlvReadObject(const unsigned char* buffer, size_t length, unsigned int* tag,
                           const unsigned char** contents, size_t* contentLength)
{
  size_t h = 0;
  const size_t total = measure(buffer, length, kMaxNesting, tag, &h, contentLength, nullptr);
  // Points into the caller's buffer, without a copy, and is valid as long as that buffer is. For
  // an indefinite object, contentLength leaves out the end marker.
  if (total != 0 && contents) *contents = buffer + h;
  return total;
}

size_t asnBerTlvReadObjectContents(const unsigned char* buffer, size_t length, unsigned int* tag,
                                   unsigned char* destination, size_t* size)
{
  size_t acc = 0;
  // Without a size there is nowhere to report a count, so nothing is copied; the call checks the
  // structure and returns the encoded length.
  if (size == nullptr) return gather(buffer, length, 0, kMaxNesting, tag, nullptr, 0, acc);
  // A null destination makes this a size query: with capacity 0 nothing is written, and *size
  // receives the length needed.
  const size_t capacity = destination ? *size : 0;
  unsigned int t = 0;
  const size_t encoded = gather(buffer, length, 0, kMaxNesting, &t, destination, capacity, acc);
  if (encoded == 0) return 0;
  if (tag) *tag = t;
  *size = acc;
  // 1 tells the caller that the buffer is too small. It cannot be confused with an encoded length,
  // since an object takes at least two bytes. *size then holds the length needed, and the part
  // that fitted has been copied.
  if (destination && capacity < acc) return 1;
  return encoded;
}

const unsigned char* asnBerTlvFindObject(const unsigned char* buffer, size_t length, unsigned int tag,
                                         size_t* headerLength, size_t* contentLength, size_t* endLength,
                                         unsigned int depth)
{
  if (buffer == nullptr || tag == 0) return nullptr;
  const unsigned char* at = nullptr;
  // Caps the requested depth, because find recurses once for each level it enters.
  const unsigned int d = depth < kMaxFindDepth ? depth : kMaxFindDepth;
  // The tag is compared without its constructed bit, so asking for 30 or 10 finds the same object.
  // A malformed buffer and a missing object both give null.
  if (find(buffer, length, primitiveForm(tag), d, &at, headerLength, contentLength, endLength) != Search::Found)
    return nullptr;
  return at;
}

size_t asnBerTlvReadInteger(const unsigned char* buffer, size_t length, unsigned int* tag,
                            const unsigned char** contents, size_t* contentLength)
{
  unsigned int t = 0;
  uint64_t v = 0;
  const size_t h = asnBerTlvReadHeader(buffer, length, &t, &v);
  if (h == 0) return 0;
  // 1 marks a constructed object, which no complete object can have as its length, and so differs
  // from 0 for unreadable data.
  if (asnBerTlvIsTagConstructed(t)) return 1;
  // A caller that passes no tag pointer cannot see what was read, so just the standard integer tag
  // 02 is accepted. With a pointer, other primitive tags pass and are reported.
  if (tag == nullptr && t != 0x02) return 0;
  if (v > length - h) return 0;
  const unsigned char* p = buffer + h;
  size_t n = static_cast<size_t>(v);
  // Removes sign and padding zeros but keeps the last byte, so zero stays one byte long. 02 02 00
  // 80 gives the single byte 80, while the return value still counts all four encoded bytes.
  while (n > 1 && p[0] == 0x00) {
    ++p;
    --n;
  }
  if (tag) *tag = t;
  if (contents) *contents = p;
  if (contentLength) *contentLength = n;
  return h + static_cast<size_t>(v);
}

size_t asnBerTlvReadBitString(const unsigned char* buffer, size_t length, unsigned int* tag,
                              const unsigned char** contents, size_t* contentLength, unsigned int* unusedBits)
{
  unsigned int t = 0;
  uint64_t v = 0;
  const size_t h = asnBerTlvReadHeader(buffer, length, &t, &v);
  if (h == 0) return 0;
  if (asnBerTlvIsTagConstructed(t)) return 1;
  if (tag == nullptr && t != 0x03) return 0;
  // The first content byte holds the number of unused bits, so empty contents are malformed.
  if (v > length - h || v < 1) return 0;
  const unsigned int unused = buffer[h];
  // At most 7 bits of the last byte can be unused. A caller that passes no unusedBits can't learn
  // of a partial byte, so it gets whole-byte strings or a failure: 03 02 04 F0 is refused without
  // the pointer and otherwise gives F0 with 4 unused bits.
  if (unused > 7 || (unusedBits == nullptr && unused != 0)) return 0;
  if (tag) *tag = t;
  if (contents) *contents = buffer + h + 1;
  if (contentLength) *contentLength = static_cast<size_t>(v) - 1;
  if (unusedBits) *unusedBits = unused;
  return h + static_cast<size_t>(v);
}

// ---------------------------------------------------------------- writing

size_t asnBerTlvWriteTag(unsigned int tag, unsigned char* destination, size_t size)
{
  if (!validTag(tag)) return 0;
  const size_t n = asnBerTlvGetLengthOfTag(tag);
  // Without a destination the function returns the size needed and ignores size. The other writers
  // work the same way, so a caller can measure first and then write.
  if (destination == nullptr) return n;
  if (size < n) return 0;
  for (size_t i = 0; i < n; ++i) destination[i] = static_cast<unsigned char>(tag >> (8 * (n - 1 - i)));
  return n;
}

size_t asnBerTlvWriteLength(uint64_t value, unsigned char* destination, size_t size)
{
  const size_t n = asnBerTlvGetLengthOfLength(value);
  if (n == 0) return 0;
  if (destination == nullptr) return n;
  if (size < n) return 0;
  if (value == SC_TLV_INDEFINITE) {
    destination[0] = 0x80;
  } else if (n == 1) {
    destination[0] = static_cast<unsigned char>(value);
  } else {
    // The first byte is 80 plus the number of length bytes after it. For 300 (12C hex) n is 3, and
    // the bytes are 82 01 2C.
    destination[0] = static_cast<unsigned char>(0x80 + n - 1);
    for (size_t i = 1; i < n; ++i) destination[i] = static_cast<unsigned char>(value >> (8 * (n - 1 - i)));
  }
  return n;
}

size_t asnBerTlvWriteHeader(unsigned int tag, uint64_t value, unsigned char* destination, size_t size)
{
  if (!validTag(tag)) return 0;
  // An indefinite primitive would not read back.
  if (value == SC_TLV_INDEFINITE && !asnBerTlvIsTagConstructed(tag)) return 0;
  const size_t n = asnBerTlvGetLengthOfHeader(tag, value);
  if (n == 0) return 0;
  if (destination == nullptr) return n;
  if (size < n) return 0;
  const size_t t = asnBerTlvWriteTag(tag, destination, size);
  // The result needs no check: the value was measured above, and size covers tag and length
  // together.
  asnBerTlvWriteLength(value, destination + t, size - t);
  return n;
}

size_t asnBerTlvWriteObject(unsigned int tag, const unsigned char* contents, uint64_t contentLength,
                            unsigned char* destination, size_t size)
{
  // An indefinite object needs an end marker, which this function doesn't write. Callers build one
  // from the header and end-of-contents writers.
  if (contentLength == SC_TLV_INDEFINITE) return 0;
  if (contents == nullptr && contentLength > 0) return 0;
  const size_t h = asnBerTlvWriteHeader(tag, contentLength, nullptr, 0);
  if (h == 0) return 0;
  const size_t total = h + static_cast<size_t>(contentLength);
  if (destination == nullptr) return total;
  if (size < total) return 0;
  // Contents may already sit where they belong (built in place after the header).
  if (contentLength > 0) std::memmove(destination + h, contents, static_cast<size_t>(contentLength));
  // The header goes in after the contents have moved. Written first, it could overwrite contents
  // that still lie at the start of destination.
  asnBerTlvWriteHeader(tag, contentLength, destination, size);
  return total;
}

size_t asnBerTlvWriteEndOfContents(unsigned char* destination, size_t size)
{
  if (destination == nullptr) return 2;
  if (size < 2) return 0;
  destination[0] = 0x00;
  destination[1] = 0x00;
  return 2;
}

size_t asnBerTlvWriteInteger(unsigned int tag, const unsigned char* magnitude, size_t length,
                             unsigned char* destination, size_t size)
{
  if (asnBerTlvIsTagConstructed(tag)) return 1;
  if (magnitude == nullptr && length > 0) return 0;
  while (length > 1 && magnitude[0] == 0x00) {
    ++magnitude;
    --length;
  }
  // A set top bit would make the number negative when read as a signed integer, so a zero byte
  // goes in front. The magnitude 80 is written with tag 02 as 02 02 00 80, while 7F needs no
  // padding.
  const size_t pad = length > 0 && (magnitude[0] & 0x80) ? 1 : 0;
  const size_t content = length + pad;
  const size_t h = asnBerTlvWriteHeader(tag, content, nullptr, 0);
  if (h == 0) return 0;
  const size_t total = h + content;
  if (destination == nullptr) return total;
  if (size < total) return 0;
  // Moves the magnitude before the padding byte and header are stored, since it may overlap the
  // places they go to.
  if (length > 0) std::memmove(destination + h + pad, magnitude, length);
  if (pad) destination[h] = 0x00;
  asnBerTlvWriteHeader(tag, content, destination, size);
  return total;
}

size_t asnBerTlvWriteBitString(unsigned int tag, const unsigned char* bytes, size_t length, unsigned int unusedBits,
                               unsigned char* destination, size_t size)
{
  // More than 7 unused bits cover whole bytes, which are dropped from the end. 3 bytes with 10
  // unused bits become 2 bytes with 2 unused bits; if nothing is left, an empty string is written.
  if (unusedBits > 7) {
    const size_t drop = unusedBits / 8;
    length = length > drop ? length - drop : 0;
    unusedBits %= 8;
  }
  // An empty string has no last byte in which bits could be unused, so the count must be 0 and the
  // contents are the single byte 00.
  if (bytes == nullptr || length == 0) {
    length = 0;
    unusedBits = 0;
  }
  const size_t content = length + 1;
  const size_t h = asnBerTlvWriteHeader(tag, content, nullptr, 0);
  if (h == 0) return 0;
  const size_t total = h + content;
  if (destination == nullptr) return total;
  if (size < total) return 0;
  if (length > 0) {
    std::memmove(destination + h + 1, bytes, length);
    // Sets the unused low bits to zero, in the copy and not in the caller's data unless the two
    // overlap. With 4 unused bits the mask is F0, and a last byte AF becomes A0.
    destination[h + length] &= static_cast<unsigned char>(0xFF << unusedBits);
  }
  destination[h] = static_cast<unsigned char>(unusedBits);
  asnBerTlvWriteHeader(tag, content, destination, size);
  return total;
}

// ---------------------------------------------------------------- tags

size_t asnBerTlvGetLengthOfTag(unsigned int tag)
{
  // Counts bytes up to the highest one that isn't zero: 5F20 gives 2 and tag 0 gives 0, which
  // callers treat as invalid.
  size_t n = 0;
  while (tag != 0) {
    ++n;
    tag >>= 8;
  }
  return n;
}

size_t asnBerTlvGetLengthOfLength(uint64_t value)
{
  // Gives the shortest form: one byte below 80 hex, otherwise one count byte plus the value bytes,
  // so 127 takes 1 byte and 128 takes 2. Values of more than 32 bits give 0.
  if (value == SC_TLV_INDEFINITE || value < 0x80) return 1;
  if (value < 0x100) return 2;
  if (value < 0x10000) return 3;
  if (value <= 0xFFFFFF) return 4;
  if (value <= 0xFFFFFFFF) return 5;
  return 0;
}

size_t asnBerTlvGetLengthOfHeader(unsigned int tag, uint64_t value)
{
  const size_t t = asnBerTlvGetLengthOfTag(tag);
  const size_t l = asnBerTlvGetLengthOfLength(value);
  // 0 from either part has to make the sum 0 as well; otherwise an invalid tag or length would
  // look like a short header.
  return t == 0 || l == 0 ? 0 : t + l;
}

size_t asnBerTlvGetLengthOfObject(unsigned int tag, uint64_t value)
{
  if (value == SC_TLV_INDEFINITE) return 0;
  const size_t h = asnBerTlvGetLengthOfHeader(tag, value);
  return h == 0 ? 0 : h + static_cast<size_t>(value);
}

unsigned int asnBerTlvGetTagClass(unsigned int tag)
{
  return firstByte(tag) >> 6;
}

bool asnBerTlvIsTagConstructed(unsigned int tag)
{
  return (firstByte(tag) & 0x20) != 0;
}

unsigned int asnBerTlvGetTagNumber(unsigned int tag)
{
  const size_t n = asnBerTlvGetLengthOfTag(tag);
  const unsigned int b0 = firstByte(tag);
  if ((b0 & 0x1F) != 0x1F) return n == 1 ? (b0 & 0x1F) : 0;
  if (!validTag(tag)) return 0;
  unsigned int number = 0;
  // Each byte after the first carries seven bits of the number, highest first. For 5F8101 that is
  // (1 << 7) | 1 = 129.
  for (size_t i = 1; i < n; ++i) number = (number << 7) | ((tag >> (8 * (n - 1 - i))) & 0x7F);
  return number;
}

unsigned int asnBerTlvBuildTag(unsigned int number, unsigned int tagClass, bool constructed)
{
  const unsigned int first = ((tagClass & 3u) << 6) | (constructed ? 0x20u : 0u);
  // 31 in the low five bits is the sign for a longer tag, so just the numbers 0 to 30 fit into one
  // byte.
  if (number < 31) return first | number;
  const unsigned int lead = (first | 0x1F);
  if (number <= 0x7F) return (lead << 8) | number;
  // The byte before the last has its top bit set to show that another follows. Number 201 in class
  // 1, constructed, gives the lead 7F, then 81 and 49, so the tag is 7F8149.
  if (number <= 0x3FFF) return (lead << 16) | ((0x80 | (number >> 7)) << 8) | (number & 0x7F);
  if (number <= 0x1FFFFF)
    return (lead << 24) | ((0x80 | (number >> 14)) << 16) | ((0x80 | ((number >> 7) & 0x7F)) << 8) | (number & 0x7F);
  // Three bytes of seven bits are all that fit behind the lead byte in 32 bits; larger numbers
  // give 0.
  return 0;
}

// ---------------------------------------------------------------- COMPACT-TLV

size_t asnCompactTlvReadHeader(const unsigned char* buffer, size_t length, unsigned int* tag, size_t* valueLength)
{
  // One byte holds both fields, the tag in the high half and the length in the low half: 73 is tag
  // 7 with three value bytes. A 00 byte is refused, which makes a search end at padding.
  if (buffer == nullptr || length == 0 || buffer[0] == 0x00) return 0;
  if (tag) *tag = buffer[0] >> 4;
  if (valueLength) *valueLength = buffer[0] & 0x0F;
  return 1;
}

size_t asnCompactTlvReadObject(const unsigned char* buffer, size_t length, unsigned int* tag,
                               const unsigned char** value, size_t* valueLength)
{
  unsigned int t = 0;
  size_t n = 0;
  if (asnCompactTlvReadHeader(buffer, length, &t, &n) == 0) return 0;
  // The header reader has already refused an empty buffer, so length - 1 cannot wrap.
  if (n > length - 1) return 0;
  if (tag) *tag = t;
  if (value) *value = buffer + 1;
  if (valueLength) *valueLength = n;
  return n + 1;
}

const unsigned char* asnCompactTlvFindObject(const unsigned char* buffer, size_t length, unsigned int tag,
                                             size_t* valueLength)
{
  size_t pos = 0;
  while (pos < length) {
    unsigned int t = 0;
    const unsigned char* value = nullptr;
    size_t n = 0;
    // A successful step covers at least the header byte, so the loop moves forward. In 31 80 73 C0
    // 01 02 a search for tag 7 skips two bytes and returns the three after 73; a malformed object
    // ends the search with null.
    const size_t step = asnCompactTlvReadObject(buffer + pos, length - pos, &t, &value, &n);
    if (step == 0) return nullptr;
    if (t == tag) {
      if (valueLength) *valueLength = n;
      return value;
    }
    pos += step;
  }
  return nullptr;
}

size_t asnCompactTlvWriteHeader(unsigned int tag, size_t valueLength, unsigned char* destination, size_t size)
{
  // Both fields must fit in four bits. Tag 0 is refused too, since with an empty value it would
  // produce the 00 byte that the reader rejects.
  if (tag < 1 || tag > 15 || valueLength > 15) return 0;
  if (destination == nullptr) return 1;
  if (size == 0) return 0;
  destination[0] = static_cast<unsigned char>((tag << 4) | valueLength);
  return 1;
}

size_t asnCompactTlvWriteObject(unsigned int tag, const unsigned char* value, size_t valueLength,
                                unsigned char* destination, size_t size)
{
  if (tag < 1 || tag > 15 || valueLength > 15) return 0;
  if (value == nullptr && valueLength > 0) return 0;
  if (destination == nullptr) return valueLength + 1;
  if (valueLength + 1 > size) return 0;
  // The value moves before the header byte is stored, so it may already lie in destination, even
  // at its first byte.
  if (valueLength > 0) std::memmove(destination + 1, value, valueLength);
  asnCompactTlvWriteHeader(tag, valueLength, destination, size);
  return valueLength + 1;
}

unsigned int asnCompactTlvConvertToBerTlvTag(unsigned int tag)
{
  // Adds the tag to 40 hex, so tag 7 becomes 47. Values that don't fit in four bits give 0, which
  // is not a valid BER tag.
  return tag < 16 ? 0x40 + tag : 0;
}

int asnCompactTlvConvertFromBerTlvTag(unsigned int tag)
{
  // Reverses the conversion for 41 to 4F, so 47 gives 7. Other tags, 40 among them, give -1.
  return tag >= 0x41 && tag <= 0x4F ? static_cast<int>(tag & 0x0F) : -1;
}
