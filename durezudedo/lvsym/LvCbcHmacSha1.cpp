/*
 * Prepares the keys for the combined AES-CBC and HMAC-SHA1 kernel and checks the arguments it
 * relies on. setKeys expands the AES key and reduces the MAC key to two SHA-1 states; seal then
 * reads these for each record without changing them.
 */
#include "LvCbcHmacSha1.h"

#include <cstring>

#include "LvAesImpl.h"
#include "LvCbcHmacSha1Impl.h"
#include "LvCpu.h"

namespace {

// The volatile writes keep the compiler from dropping the clearing of memory that is not read
// again.
void wipe(void *p, size_t n) {
    volatile LvOctet *v = static_cast<volatile LvOctet *>(p);
    while (n--) *v++ = 0;
}

}  // namespace

bool LvAesCbcHmacSha1::available() { return lvaes::aesNiActive() && lvcpu::features().sha; }

LvAesCbcHmacSha1::~LvAesCbcHmacSha1() {
    wipe(rk, sizeof rk);
    wipe(inner, sizeof inner);
    wipe(outer, sizeof outer);
}

bool LvAesCbcHmacSha1::setKeys(const LvOctet *aesKey, unsigned int aesOctets, const LvOctet *macKey,
                               unsigned int macOctets) {
    // Cleared first, so a refused key also makes the earlier one unusable.
    keyed = false;
    if (!available() || aesKey == nullptr || (aesOctets != 16 && aesOctets != 32) || macOctets > 64 ||
        (macKey == nullptr && macOctets != 0))
        return false;
    rounds = aesOctets == 16 ? 10 : 14;
    lvaes::niExpandEncrypt(aesKey, aesOctets / 4, rounds, rk);
    LvOctet block[64] = {};
    if (macOctets != 0)
        std::memcpy(block, macKey, macOctets);
    for (LvOctet &b : block) b ^= 0x36;
    lvcbcsha1::padState(block, inner);
    // XORing with both constants removes the inner pad and applies the outer one in a single pass.
    for (LvOctet &b : block) b ^= 0x36 ^ 0x5c;
    lvcbcsha1::padState(block, outer);
    wipe(block, sizeof block);
    keyed = true;
    return true;
}

bool LvAesCbcHmacSha1::seal(const LvOctet *prefix, unsigned int prefixOctets, const LvOctet *in, size_t n,
                            unsigned int pad, const LvOctet iv[16], LvOctet *out, LvOctet mac[MAC_OCTETS]) const {
    // For n = 16, 37 + pad must be a multiple of 16, so pad = 11 fits.
    if (!keyed || !available() || prefixOctets > MAX_PREFIX_OCTETS || (prefix == nullptr && prefixOctets != 0) ||
        (in == nullptr && n != 0) || pad > 255 || (n + MAC_OCTETS + 1 + pad) % 16 != 0 || iv == nullptr ||
        out == nullptr || mac == nullptr)
        return false;
    lvcbcsha1::seal(rk, rounds, inner, outer, prefix, prefixOctets, in, n, pad, iv, out, mac);
    return true;
}
