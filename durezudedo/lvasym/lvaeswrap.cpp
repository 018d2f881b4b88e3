// RFC 3394 key wrap in its index form: six passes over the 64-bit blocks, the
// step counter XORed into the integrity register A.
#include "lvaeswrap.h"

#include <cstring>

#include "LvException.h"
#include "LvRijndael.h"

const char* const LvAesWrap::defaultIV = "A6A6A6A6A6A6A6A6";

namespace {

// Lengths are bounded so that every step counter n·6 fits 32 bits.
const unsigned long kMaxPlain = 0x80000000ul;

void xorCounter(unsigned char* a, unsigned long t) {
    for (int k = 7; k >= 0 && t != 0; --k, t >>= 8) a[k] ^= (unsigned char)(t & 0xFF);
}

}  // namespace

LvAesWrap::LvAesWrap(const unsigned char* k, unsigned long len) : iv(defaultIV), kek(k), kekLen(len) {}

unsigned LvAesWrap::wrap(unsigned char* plain, unsigned long plainLen, unsigned char* out, unsigned long outLen) {
    iv = LvOctMem(defaultIV);
    if (plainLen % 8 != 0 || plainLen < 16 || plainLen > kMaxPlain) return LV_AES_WRAP_BAD_LENGTH;
    if (outLen < plainLen + 8 || out == nullptr || plain == nullptr) return LV_AES_WRAP_BAD_LENGTH;
    LvAes aes;
    aes.setKey(kek, (unsigned int)kekLen, LV_KEY_EXPANSION_ENCRYPT);
    const unsigned long n = plainLen / 8;
    std::memmove(out + 8, plain, plainLen);
    unsigned char b[16];
    std::memcpy(b, (const unsigned char*)iv, 8);
    for (unsigned long j = 0; j < 6; ++j) {
        for (unsigned long i = 1; i <= n; ++i) {
            unsigned char* r = out + 8 * i;
            std::memcpy(b + 8, r, 8);
            aes.encryptBlock(b, b);
            xorCounter(b, n * j + i);
            std::memcpy(r, b + 8, 8);
        }
    }
    std::memcpy(out, b, 8);
    std::memset(b, 0, sizeof b);
    return LV_AES_WRAP_OK;
}

unsigned LvAesWrap::unwrapRaw(LvOctMem* a, const unsigned char* wrapped, unsigned long wrappedLen,
                              unsigned char* plain, unsigned long plainLen) {
    if (wrappedLen % 8 != 0 || wrappedLen < 24 || wrappedLen - 8 > kMaxPlain) return LV_AES_WRAP_BAD_LENGTH;
    if (plainLen < wrappedLen - 8 || plain == nullptr || wrapped == nullptr || a == nullptr)
        return LV_AES_WRAP_BAD_LENGTH;
    if (a->count() < 8) a->reallocate(8);
    LvAes aes;
    aes.setKey(kek, (unsigned int)kekLen, LV_KEY_EXPANSION_DECRYPT);
    const unsigned long n = wrappedLen / 8 - 1;
    std::memmove(plain, wrapped + 8, wrappedLen - 8);
    unsigned char b[16];
    std::memcpy(b, wrapped, 8);
    for (unsigned long j = 6; j-- > 0;) {
        for (unsigned long i = n; i >= 1; --i) {
            unsigned char* r = plain + 8 * (i - 1);
            xorCounter(b, n * j + i);
            std::memcpy(b + 8, r, 8);
            aes.decryptBlock(b, b);
            std::memcpy(r, b + 8, 8);
        }
    }
    std::memcpy((unsigned char*)*a, b, 8);
    std::memset(b, 0, sizeof b);
    return LV_AES_WRAP_OK;
}

unsigned LvAesWrap::unwrap(unsigned char* plain, unsigned long plainLen, const unsigned char* wrapped,
                           unsigned long wrappedLen) {
    LvOctMem a(8u);
    const unsigned rc = unwrapRaw(&a, wrapped, wrappedLen, plain, plainLen);
    if (rc != LV_AES_WRAP_OK) return rc;
    unsigned char diff = 0;
    for (unsigned k = 0; k < 8; ++k) diff |= (unsigned char)(a[k] ^ iv[k]);
    if (diff != 0) {
        std::memset(plain, 0, wrappedLen - 8);
        return LV_AES_WRAP_INTEGRITY_FAILED;
    }
    return LV_AES_WRAP_OK;
}
