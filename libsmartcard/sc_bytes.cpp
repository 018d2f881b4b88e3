#include "sc_bytes.h"

#include <cstring>
#include <new>

#include "StrUtils.h"

const SCBytesStruct SCBytesStruct::empty{};

bool SCBytesStruct::compare(const SCBytesStruct& other) const
{
  if (isEmpty() || other.isEmpty())
    return isEmpty() && other.isEmpty();
  return size == other.size && std::memcmp(data, other.data, size) == 0;
}

SCBytes::SCBytes(SCBytes&& other) noexcept
{
  data = other.data;
  size = other.size;
  other.data = nullptr;
  other.size = 0;
}

SCBytes& SCBytes::operator=(const SCBytes& other)
{
  if (this != &other)
    copyFrom(other);
  return *this;
}

SCBytes& SCBytes::operator=(const SCBytesStruct& other)
{
  copyFrom(other);
  return *this;
}

SCBytes& SCBytes::operator=(SCBytes&& other) noexcept
{
  if (this == &other)
    return *this;
  clear();
  data = other.data;
  size = other.size;
  other.data = nullptr;
  other.size = 0;
  return *this;
}

void SCBytes::fill(unsigned char value)
{
  if (data != nullptr && size != 0)
    std::memset(data, value, size);
}

void SCBytes::clear()
{
  if (data != nullptr) {
    ZeroizeMemory(data, size);
    delete[] data;
  }
  data = nullptr;
  size = 0;
}

unsigned char* SCBytes::reserve(std::uint64_t n, bool keep)
{
  if (data != nullptr && size == n)
    return data;
  if (n >= UINT64_MAX)
    return nullptr;
  unsigned char* fresh = new (std::nothrow) unsigned char[n + 1];
  if (fresh == nullptr)
    return nullptr;
  // Bytes not copied are zeroed too: nothing of the heap's former tenants shows.
  std::memset(fresh, 0, n + 1);
  if (keep && data != nullptr)
    std::memcpy(fresh, data, size < n ? size : n);
  clear();
  data = fresh;
  size = n;
  return data;
}

bool SCBytes::copyFrom(const unsigned char* p, std::uint64_t n)
{
  // A source inside our own storage would be released before it is read.
  if (p != nullptr && data != nullptr && p >= data && p <= data + size) {
    SCBytes copy(p, n);
    *this = std::move(copy);
    return true;
  }
  if (!resize(n, false))
    return false;
  if (n != 0) {
    if (p != nullptr)
      std::memcpy(data, p, n);
    else
      std::memset(data, 0, n);
  }
  return true;
}

bool SCBytes::setFilled(std::uint64_t n, unsigned char value)
{
  if (!resize(n, false))
    return false;
  fill(value);
  return true;
}
