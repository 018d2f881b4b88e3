#pragma once
// Little-endian fields of the table files.
#include <cstdint>
#include <cstring>

namespace dbbytes {

inline void put16(unsigned char* p, int16_t v)
{
  const uint16_t u = static_cast<uint16_t>(v);
  p[0] = static_cast<unsigned char>(u);
  p[1] = static_cast<unsigned char>(u >> 8);
}

inline void put64(unsigned char* p, int64_t v)
{
  const uint64_t u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline int16_t get16(const unsigned char* p)
{
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

inline int64_t get64(const unsigned char* p)
{
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i)
    u = (u << 8) | p[i];
  return static_cast<int64_t>(u);
}

// True when a key field of `width` bytes holds its terminating zero.
inline bool terminated(const unsigned char* field, int width)
{
  return width > 0 && std::memchr(field, 0, static_cast<size_t>(width)) != nullptr;
}

}  // namespace dbbytes
