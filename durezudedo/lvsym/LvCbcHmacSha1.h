// AES-CBC encryption and HMAC-SHA1 of the same plaintext in one pass, for
// MAC-then-encrypt records: the MAC covers a short prefix and the plaintext,
// the cipher covers plaintext, MAC and padding. The two run interleaved, so
// that the SHA-1 rounds fill the time the CBC chain waits on each AESENC.
// Only where the processor has AES-NI and the SHA extensions (available());
// elsewhere a caller keeps its separate cipher and MAC.
#ifndef LV_CBC_HMAC_SHA1_H
#define LV_CBC_HMAC_SHA1_H

#include <cstddef>
#include <cstdint>

#include "LvTypes.h"

class LvAesCbcHmacSha1 {
public:
    static constexpr unsigned int MAC_OCTETS = 20;
    static constexpr unsigned int MAX_PREFIX_OCTETS = 64;

    // AES-NI in use and the SHA extensions present.
    static bool available();

    LvAesCbcHmacSha1() = default;
    LvAesCbcHmacSha1(const LvAesCbcHmacSha1 &) = delete;
    LvAesCbcHmacSha1 &operator=(const LvAesCbcHmacSha1 &) = delete;
    ~LvAesCbcHmacSha1();

    // False (nothing keyed) when not available(), the AES key is not 16 or 32
    // octets, or the MAC key is longer than the SHA-1 block.
    bool setKeys(const LvOctet *aesKey, unsigned int aesOctets, const LvOctet *macKey, unsigned int macOctets);
    bool isKeyed() const { return keyed; }

    // out = CBC(iv; in || mac || pad + 1 octets of value pad), mac =
    // HMAC-SHA1(prefix || in); n + 21 + pad must be a multiple of 16 and
    // prefixOctets at most MAX_PREFIX_OCTETS. out may not overlap in.
    // Returns false, writing nothing, when unkeyed or the sizes are wrong.
    bool seal(const LvOctet *prefix, unsigned int prefixOctets, const LvOctet *in, size_t n, unsigned int pad,
              const LvOctet iv[16], LvOctet *out, LvOctet mac[MAC_OCTETS]) const;

private:
    uint32_t rk[60] = {};
    unsigned int rounds = 0;
    uint32_t inner[5] = {};  // SHA-1 state after the key ^ ipad block
    uint32_t outer[5] = {};  // and after the key ^ opad block
    bool keyed = false;
};

#endif
