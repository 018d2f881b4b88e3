// Octet-order helpers shared by the block ciphers of this library (internal).
#ifndef LV_BC_OCTETS_H
#define LV_BC_OCTETS_H

#include <cstdint>
#include <cstring>

#include "LvTypes.h"

namespace lvbc {

// memcpy allows any alignment of p. The octets 01 00 00 00 read as 1 on either byte order.
inline uint32_t loadLe32(const LvOctet *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    return v;
}

inline void storeLe32(LvOctet *p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap32(v);
#endif
    std::memcpy(p, &v, 4);
}

// p[0] becomes the most significant octet, as the DES bit numbering needs.
inline uint64_t loadBe64(const LvOctet *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

inline void storeBe64(LvOctet *p, uint64_t v) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    std::memcpy(p, &v, 8);
}

// n must be 0 to 31. The mask covers n = 0, where a shift by 32 would be undefined; both terms are
// then x.
inline uint32_t rotl32(uint32_t x, unsigned n) { return (x << n) | (x >> ((32 - n) & 31)); }
inline uint32_t rotr32(uint32_t x, unsigned n) { return (x >> n) | (x << ((32 - n) & 31)); }

}  // namespace lvbc

#endif
