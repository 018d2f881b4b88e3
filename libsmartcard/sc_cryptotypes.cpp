/*
 * Keeps unsigned big-endian numbers in heap buffers that each object owns and wipes before
 * release. Constructors, assignment and most setters end in setNumber, which gets room through
 * ensureSize and, when the buffer is too small, reallocate. The stored length may be smaller than
 * the allocation, so wiping goes by the allocated size. Comparison and the normalized queries skip
 * leading zeros through one shared helper and leave the stored bytes unchanged. The clear methods
 * of the key and domain structs pass the wipe on to their numbers.
 */
#include "sc_cryptotypes.h"

#include <cstring>
#include <new>

#include "StrUtils.h"

namespace {
// Has static storage, so the pointer handed out for an empty number stays valid independently of
// the object.
const unsigned char kZeroByte = 0;

// Skips leading zero bytes; an all-zero or empty range gives length 0.
void stripLeadingZeros(const unsigned char*& p, unsigned int& n)
{
  // The count is tested before the byte is read, so a null pointer with length 0 is never
  // dereferenced.
  while (n > 0 && *p == 0) {
    ++p;
    --n;
  }
}
}  // namespace

SCBigNum::SCBigNum(const unsigned char* bytes, unsigned int len) { setNumber(bytes, len); }

SCBigNum::SCBigNum(const unsigned char* bytes, unsigned int len, bool normalize)
{
  if (normalize)
    setNumberNormalized(bytes, len);
  else
    setNumber(bytes, len);
}

SCBigNum::SCBigNum(const SCBigNum& other, bool normalize)
{
  if (normalize)
    setNumberNormalized(other.m_data, other.m_length);
  else
    setNumber(other.m_data, other.m_length);
}

SCBigNum& SCBigNum::operator=(const SCBigNum& other)
{
  if (this != &other)
    setNumber(other.m_data, other.m_length);
  return *this;
}

const unsigned char* SCBigNum::getNumber() const { return isEmpty() ? &kZeroByte : m_data; }

const unsigned char* SCBigNum::getNormalizedNumber() const
{
  const unsigned char* p = m_data;
  unsigned int n = isEmpty() ? 0 : m_length;
  stripLeadingZeros(p, n);
  // Zero still yields one readable byte, matching the length 1 from getNormalizedLength; 00 00
  // gives 00 with length 1.
  return n == 0 ? &kZeroByte : p;
}

unsigned int SCBigNum::getNormalizedLength() const
{
  const unsigned char* p = m_data;
  unsigned int n = isEmpty() ? 0 : m_length;
  stripLeadingZeros(p, n);
  return n == 0 ? 1 : n;
}

unsigned int SCBigNum::getBitLength() const
{
  const unsigned char* p = m_data;
  unsigned int n = isEmpty() ? 0 : m_length;
  stripLeadingZeros(p, n);
  if (n == 0)
    return 0;
  unsigned int bits = 8 * n;
  // Ends because stripping left a nonzero first byte. For 01 00, bits starts at 16 and seven
  // shifts bring the top bit up, giving 9.
  for (unsigned char top = p[0]; (top & 0x80) == 0; top = static_cast<unsigned char>(top << 1))
    --bits;
  return bits;
}

bool SCBigNum::isZero() const
{
  if (isEmpty())
    return true;
  for (unsigned int i = 0; i < m_length; ++i)
    if (m_data[i] != 0)
      return false;
  return true;
}

int SCBigNum::compare(const unsigned char* a, unsigned int aLen, const unsigned char* b, unsigned int bLen)
{
  // A null operand counts as empty and so compares equal to zero.
  if (a == nullptr)
    aLen = 0;
  if (b == nullptr)
    bLen = 0;
  stripLeadingZeros(a, aLen);
  stripLeadingZeros(b, bLen);
  // With leading zeros gone, the longer number is the larger: 00 01 00 against FF compares lengths
  // 2 and 1 and gives a positive result.
  if (aLen != bLen)
    return static_cast<int>(aLen) - static_cast<int>(bLen);
  for (unsigned int i = 0; i < aLen; ++i)
    if (a[i] != b[i])
      return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  return 0;
}

int SCBigNum::compare(const unsigned char* bytes, unsigned int len) const
{
  return compare(getNumber(), getLength(), bytes, len);
}

int SCBigNum::compare(const SCBigNum& other) const
{
  return compare(getNumber(), getLength(), other.getNumber(), other.getLength());
}

unsigned char* SCBigNum::allocate(unsigned int size, bool zero)
{
  // Asking for one byte at size 0 keeps null as the sign of failure only.
  unsigned char* p = new (std::nothrow) unsigned char[size == 0 ? 1 : size];
  if (p != nullptr && zero)
    std::memset(p, 0, size == 0 ? 1 : size);
  return p;
}

void SCBigNum::freemem(unsigned char* bytes, unsigned int len)
{
  if (bytes == nullptr)
    return;
  ZeroizeMemory(bytes, len);
  delete[] bytes;
}

bool SCBigNum::containsMemory(const unsigned char* bytes, unsigned int len) const
{
  if (bytes == nullptr || len == 0 || m_data == nullptr || m_allocated == 0)
    return false;
  // Tests against the whole allocation, not just the stored length, because reallocate releases
  // all of it.
  const unsigned char* end = m_data + m_allocated;
  return bytes < end && bytes + len > m_data;
}

bool SCBigNum::reallocate(unsigned int len, bool keep)
{
  // The new buffer is obtained first, so a failure leaves the old number untouched. With keep, 12
  // 34 becomes 00 00 12 34 at length 4 and 34 at length 1.
  unsigned char* fresh = allocate(len, true);
  if (fresh == nullptr)
    return false;
  if (keep && m_data != nullptr && m_length != 0) {
    // Right-aligned: the value survives where it fits.
    if (len >= m_length)
      std::memcpy(fresh + (len - m_length), m_data, m_length);
    else
      std::memcpy(fresh, m_data + (m_length - len), len);
  }
  freemem(m_data, m_allocated);
  m_data = fresh;
  m_allocated = len;
  m_length = len;
  return true;
}

bool SCBigNum::ensureSize(unsigned int len, bool keep)
{
  if (m_data == nullptr || m_allocated < len)
    return reallocate(len, keep);
  m_length = len;
  return true;
}

unsigned char* SCBigNum::setSize(unsigned int len, bool keep) { return ensureSize(len, keep) ? m_data : nullptr; }

bool SCBigNum::setNumber(const unsigned char* bytes, unsigned int len)
{
  if (bytes == nullptr)
    len = 0;
  // Source bytes inside the own buffer are copied out first, since ensureSize may wipe and free
  // that buffer before the memmove reads them. normalize takes this path.
  if (containsMemory(bytes, len)) {
    SCBigNum copy(bytes, len);
    return setNumber(copy.m_data, copy.m_length);
  }
  if (!ensureSize(len, false))
    return false;
  if (len != 0)
    std::memmove(m_data, bytes, len);
  m_length = len;
  return true;
}

bool SCBigNum::setNumberNormalized(const unsigned char* bytes, unsigned int len)
{
  if (bytes == nullptr)
    len = 0;
  // Zero loses all its bytes here and is stored as an empty number, which getNumber still reads as
  // 00.
  stripLeadingZeros(bytes, len);
  return setNumber(bytes, len);
}

bool SCBigNum::SetNumber32(unsigned int value)
{
  unsigned char b[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
  return setNumberNormalized(b, 4);
}

bool SCBigNum::setNumber64(unsigned int low, unsigned int high)
{
  unsigned char b[8];
  for (int i = 0; i < 4; ++i) {
    b[i] = static_cast<unsigned char>(high >> (24 - 8 * i));
    b[4 + i] = static_cast<unsigned char>(low >> (24 - 8 * i));
  }
  return setNumberNormalized(b, 8);
}

bool SCBigNum::normalize() { return setNumberNormalized(m_data, m_length); }

bool SCBigNum::setZero(unsigned int len)
{
  if (len > 0 && !ensureSize(len, false))
    return false;
  // Clears the full allocation, so remains of a longer earlier value go too. Length 0 empties the
  // number but keeps its buffer.
  if (m_data != nullptr)
    std::memset(m_data, 0, m_allocated);
  m_length = len;
  return true;
}

bool SCBigNum::setByte(unsigned int index, unsigned char value, unsigned char mask)
{
  // index + 1 would wrap to 0 for this value.
  if (index == UINT32_MAX)
    return false;
  unsigned int need = index + 1;
  if (need > m_length || m_data == nullptr) {
    if (!ensureSize(need, true))
      return false;
  }
  // Only bits set in mask change: old F0, value 0F and mask 3C give C0 | 0C = CC.
  m_data[index] = static_cast<unsigned char>((m_data[index] & ~mask) | (value & mask));
  return true;
}

bool SCBigNum::setBit(unsigned int bit, bool on)
{
  // Bytes count from the start of the array, bits from the lowest of each byte: bit 10 is mask 04
  // in byte 1.
  unsigned char m = static_cast<unsigned char>(1u << (bit % 8));
  return setByte(bit / 8, on ? m : 0, m);
}

void SCBigNum::clear()
{
  freemem(m_data, m_allocated);
  // The reset leaves the object reusable, and the destructor's later clear finds null and frees
  // nothing.
  m_data = nullptr;
  m_length = 0;
  m_allocated = 0;
}

void SCRsaPublicKey::clear()
{
  attribute = -1;
  modulus.clear();
  publicExponent.clear();
}

void SCRsaPrivateKey::clear()
{
  attribute = -1;
  // The list has to name every SCBigNum member; one left out would keep its key bytes after clear.
  for (SCBigNum* n : {&modulus, &publicExponent, &privateExponent, &prime1, &prime2, &exponent1, &exponent2,
                      &coefficient})
    n->clear();
}

void SCDssParams::clear()
{
  G.clear();
  P.clear();
  Q.clear();
}
