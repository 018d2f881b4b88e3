// Constant tables of the table-driven Rijndael rounds (internal to this library).
// They are computed at compile time from the field arithmetic of GF(2^8), so the
// S-box, its inverse and the combined round tables have one source.
#ifndef LV_RIJNDAEL_TABLES_H
#define LV_RIJNDAEL_TABLES_H

#include <cstdint>

namespace lvbc {

struct RijndaelTables {
    // Words hold column octets with row 0 as the least significant octet.
    alignas(64) uint32_t te[4][256];  // S-box and MixColumns, in the four octet rotations
    alignas(64) uint32_t te4[256];    // S-box value in all four octets
    alignas(64) uint32_t td[4][256];  // inverse S-box and InvMixColumns, four rotations
    alignas(64) uint32_t td4[256];    // inverse S-box value in all four octets
    uint8_t log[256];                 // logarithm to the base 3 (log[0] unused)
    uint8_t alog[256];                // 3 to the power i
};

constexpr uint8_t gfXtime(uint8_t a) {
    return static_cast<uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0x00));
}

constexpr RijndaelTables makeRijndaelTables() {
    RijndaelTables t{};
    uint8_t p = 1;
    for (int i = 0; i < 256; ++i) {
        t.alog[i] = p;
        if (i < 255) t.log[p] = static_cast<uint8_t>(i);
        p = static_cast<uint8_t>(p ^ gfXtime(p));
    }
    auto mul = [&t](uint8_t a, uint8_t b) -> uint8_t {
        return (a && b) ? t.alog[(t.log[a] + t.log[b]) % 255] : 0;
    };
    uint8_t sbox[256] = {};
    uint8_t inv[256] = {};
    for (int x = 0; x < 256; ++x) {
        uint8_t b = x ? t.alog[255 - t.log[x]] : 0;
        uint8_t s = b;
        for (int r = 1; r <= 4; ++r) s ^= static_cast<uint8_t>((b << r) | (b >> (8 - r)));
        sbox[x] = static_cast<uint8_t>(s ^ 0x63);
    }
    for (int x = 0; x < 256; ++x) inv[sbox[x]] = static_cast<uint8_t>(x);
    for (int x = 0; x < 256; ++x) {
        uint32_t s = sbox[x], i = inv[x];
        uint32_t e = mul(2, sbox[x]) | (s << 8) | (s << 16) | (uint32_t(mul(3, sbox[x])) << 24);
        uint32_t d = mul(14, inv[x]) | (uint32_t(mul(9, inv[x])) << 8) |
                     (uint32_t(mul(13, inv[x])) << 16) | (uint32_t(mul(11, inv[x])) << 24);
        for (int r = 0; r < 4; ++r) {
            t.te[r][x] = r ? (e << (8 * r)) | (e >> (32 - 8 * r)) : e;
            t.td[r][x] = r ? (d << (8 * r)) | (d >> (32 - 8 * r)) : d;
        }
        t.te4[x] = s * 0x01010101u;
        t.td4[x] = i * 0x01010101u;
    }
    return t;
}

inline constexpr RijndaelTables RT = makeRijndaelTables();

}  // namespace lvbc

#endif
