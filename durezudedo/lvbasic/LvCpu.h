// What the processor offers the crypto kernels, asked once at start-up. Each
// kernel with an instruction-set path keeps its portable code and chooses
// between them from these flags. With LV_CRYPTO_PORTABLE set to anything but
// "" or "0" in the environment at start-up every flag is false, so the whole
// library runs its portable code on any machine (the tests do this in CI).
#ifndef LVBASIC_LVCPU_H
#define LVBASIC_LVCPU_H

#include <string>

namespace lvcpu {

struct Features {
    bool aesni = false;       // AES-NI
    bool pclmul = false;      // PCLMULQDQ
    bool vaes = false;        // VAES (with AVX-512: 512-bit vectors)
    bool vpclmul = false;     // VPCLMULQDQ
    bool sha = false;         // SHA extensions (SHA-1 and SHA-256)
    bool ssse3 = false;
    bool sse41 = false;
    bool avx = false;         // AVX with the operating system saving the YMM state
    bool avx2 = false;
    bool bmi2 = false;
    bool adx = false;
    bool avx512f = false;     // AVX-512 foundation with the ZMM state saved
    bool avx512vl = false;
    bool avx512bw = false;
    bool avx512ifma = false;
};

// The flags of this process; every flag false in portable mode.
const Features& features();
// True when LV_CRYPTO_PORTABLE switched the instruction-set paths off.
bool portableOnly();
// The flags that are set, by name ("aesni pclmul avx2 ..."), or "portable".
std::string describe();

}  // namespace lvcpu

#endif
