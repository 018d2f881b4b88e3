// Byte ranges of the card library: a plain range, a non-owning view of one and
// an owning buffer that wipes its contents before it lets go of them.
#ifndef LIBSMARTCARD_SC_BYTES_H
#define LIBSMARTCARD_SC_BYTES_H

#include <cstdint>

struct SCBytesStruct {
  unsigned char* data = nullptr;
  std::uint64_t size = 0;

  static const SCBytesStruct empty;

  bool isSet() const { return data != nullptr; }
  bool isEmpty() const { return data == nullptr || size == 0; }
  // Equal when both are empty, or when sizes and bytes agree.
  bool compare(const SCBytesStruct& other) const;
  bool operator==(const SCBytesStruct& other) const { return compare(other); }
  bool operator!=(const SCBytesStruct& other) const { return !compare(other); }
};

class SCBytesView : public SCBytesStruct {
public:
  SCBytesView() = default;
  SCBytesView(const unsigned char* p, std::uint64_t n) { assign(p, n); }
  SCBytesView(const SCBytesStruct& other) : SCBytesStruct(other) {}
  SCBytesView& operator=(const SCBytesStruct& other)
  {
    data = other.data;
    size = other.size;
    return *this;
  }
  void assign(const unsigned char* p, std::uint64_t n)
  {
    data = const_cast<unsigned char*>(p);
    size = n;
  }
};

// Owns `data`: one byte more than `size` is allocated and always holds 0, so text
// contents read as a C string. Every release of storage goes through clear(),
// which wipes first.
class SCBytes : public SCBytesView {
public:
  SCBytes() = default;
  SCBytes(const unsigned char* p, std::uint64_t n) { copyFrom(p, n); }
  SCBytes(std::uint64_t n, unsigned char fillByte) { setFilled(n, fillByte); }
  SCBytes(const SCBytesStruct& other) { copyFrom(other); }
  SCBytes(const SCBytes& other) : SCBytesView() { copyFrom(other); }
  SCBytes(SCBytes&& other) noexcept;
  ~SCBytes() { clear(); }

  SCBytes& operator=(const SCBytes& other);
  SCBytes& operator=(const SCBytesStruct& other);
  SCBytes& operator=(SCBytes&& other) noexcept;

  unsigned char* getData() const { return data; }
  unsigned char* getDataBuffer() const { return data; }
  std::uint64_t getSize() const { return size; }
  const char* getCstr() const { return data != nullptr ? reinterpret_cast<const char*>(data) : ""; }

  void fill(unsigned char value);
  void zeroize() { fill(0); }
  void clear();
  // New storage of `n` bytes (and the terminating 0) unless the size is already
  // `n`; with `keep` the old bytes that fit are kept and the rest zeroed. Returns
  // the data, or null when memory is short (the old contents then stay).
  unsigned char* reserve(std::uint64_t n, bool keep);
  bool resize(std::uint64_t n, bool keep) { return reserve(n, keep) != nullptr; }
  bool copyFrom(const unsigned char* p, std::uint64_t n);
  bool copyFrom(const SCBytesStruct& other) { return copyFrom(other.data, other.size); }
  bool setFilled(std::uint64_t n, unsigned char value);
};

#endif
