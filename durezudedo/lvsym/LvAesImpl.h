// AES instruction-set kernels and the run-time choice between them and the
// table code (internal to this library). Both paths use the same key
// schedules: round keys as the little-endian words of LvRijndael, so the
// schedule's memory is the round keys' octets in order, and the decryption
// schedule is the equivalent inverse cipher's.
#ifndef LV_AES_IMPL_H
#define LV_AES_IMPL_H

#include <cstddef>
#include <cstdint>

#include "LvBc.h"
#include "LvTypes.h"

namespace lvaes {

// True when the AES-NI kernels run; decided once from lvcpu::features().
bool aesNiActive();
// True when the processor offers the kernels (false in portable mode).
bool aesNiSupported();
// Test hook: switches the kernels off or back on (only when supported).
void setAesNiForTest(bool on);
// True when GCM runs its AES-NI and PCLMULQDQ bulk loop.
bool gcmClmulActive();
// True when CTR runs on VAES with 256-bit vectors (implies aesNiActive()).
bool vaesActive();
// True when the processor offers VAES, VPCLMULQDQ and AVX2 besides AES-NI.
bool vaesSupported();
// Test hook: switches the 256-bit kernels off or back on (only when supported).
void setVaesForTest(bool on);
// True when GCM's bulk loop runs on VAES and VPCLMULQDQ (implies gcmClmulActive()).
bool gcmVaesActive();
// Which AES path runs, for reports ("vaes", "aesni", "portable").
const char *pathName();

// The expanded schedule of an AES cipher object, when the AES-NI path handles
// it: bc must be LvAes with a key; the wanted schedule is expanded first.
struct Schedule {
    const uint32_t *rk;  // (rounds + 1) * 4 words
    unsigned int rounds;
};
bool fastSchedule(LvBc *bc, bool decrypt, Schedule &s);

// Kernels (aes_ni.cpp), callable only when aesNiActive().
void niExpandEncrypt(const LvOctet *key, unsigned int keyWords, unsigned int rounds, uint32_t *rk);
void niExpandDecrypt(const uint32_t *encRk, unsigned int rounds, uint32_t *decRk);
void niEncryptBlocks(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out, size_t blocks);
void niEncryptOne(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out);
void niDecryptOne(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out);
void niDecryptBlocks(const uint32_t *rk, unsigned int rounds, const LvOctet *in, LvOctet *out, size_t blocks);
// CBC over whole blocks; iv is the chain value, updated in place.
void niCbcEncrypt(const uint32_t *rk, unsigned int rounds, LvOctet *iv, const LvOctet *in, LvOctet *out,
                  size_t blocks);
void niCbcDecrypt(const uint32_t *rk, unsigned int rounds, LvOctet *iv, const LvOctet *in, LvOctet *out,
                  size_t blocks);
// The CBC-MAC chain over whole blocks: chain = E(chain ^ block), updated in place.
void niCbcMac(const uint32_t *rk, unsigned int rounds, LvOctet *chain, const LvOctet *in, size_t blocks);
// CTR with the whole 16-octet counter as one big-endian integer, updated in place.
void niCtr128(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const LvOctet *in, LvOctet *out,
              size_t blocks);

// The same on VAES with two blocks per 256-bit register (aes_vaes.cpp),
// callable only when vaesActive().
void vaesCtr128(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const LvOctet *in, LvOctet *out,
                size_t blocks);
// Whichever of the two runs.
void ctr128(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const LvOctet *in, LvOctet *out,
            size_t blocks);

// GCM bulk loop (gcm_clmul.cpp): counter mode with the 32-bit increment of the
// last counter word (counter holds the last block used and is advanced) and
// GHASH of the ciphertext into xi (16 octets, GHASH's byte order). powers are
// the hash key powers of LvGhash128's clmul layout.
void gcmClmulEncrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                     LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks);
void gcmClmulDecrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                     LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks);
// The same on VAES and VPCLMULQDQ (gcm_vaes.cpp), callable only when
// gcmVaesActive(); it takes the 256-bit powers of the same layout.
void gcmVaesEncrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                    LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks);
void gcmVaesDecrypt(const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
                    LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks);
// Whichever of the two bulk loops runs, callable when gcmClmulActive().
void gcmBulk(bool encrypt, const uint32_t *rk, unsigned int rounds, LvOctet *counter, const uint64_t *powers,
             LvOctet *xi, const LvOctet *in, LvOctet *out, size_t blocks);

}  // namespace lvaes

#endif
