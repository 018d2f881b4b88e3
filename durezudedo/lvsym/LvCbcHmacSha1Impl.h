// The AES-NI and SHA extensions kernels of LvAesCbcHmacSha1 (internal to this
// library), callable only when LvAesCbcHmacSha1::available().
#ifndef LV_CBC_HMAC_SHA1_IMPL_H
#define LV_CBC_HMAC_SHA1_IMPL_H

#include <cstddef>
#include <cstdint>

#include "LvTypes.h"

namespace lvcbcsha1 {

// The SHA-1 state after one block from the initial state.
void padState(const LvOctet block[64], uint32_t state[5]);
// LvAesCbcHmacSha1::seal over the encryption schedule rk and the HMAC's two
// key-block states; the sizes are checked by the caller.
void seal(const uint32_t *rk, unsigned int rounds, const uint32_t inner[5], const uint32_t outer[5],
          const LvOctet *prefix, unsigned int prefixOctets, const LvOctet *in, size_t n, unsigned int pad,
          const LvOctet iv[16], LvOctet *out, LvOctet mac[20]);

}  // namespace lvcbcsha1

#endif
