// ML-DSA (FIPS 204) arithmetic for the three parameter sets: key generation
// from a 32-byte seed, signing with a caller-given 32-byte randomness, and
// verification, all over the raw key and signature encodings. Used only by
// the key classes of lvml_dsa; nothing here allocates.
#ifndef LV_ML_DSA_CORE_H
#define LV_ML_DSA_CORE_H

#if defined(SUITE_MODULE_BUILD)

#include <cstddef>
#include <cstdint>

namespace lvmldsa {

struct Params {
    int level;  // NIST category: 2, 3, 5
    int k, l, eta, tau, beta, gamma1, gamma2, omega, lambda;
    int pkBytes, skBytes, sigBytes;
};

// The parameter set of a NIST level, null for any other level.
const Params* paramsForLevel(int level);

// Enough signing rounds that a valid key fails with probability far below
// 2^-128 (the expected count is at most about 5.1).
constexpr int kMaxSignRounds = 1000;
static_assert(kMaxSignRounds >= 814, "FIPS 204 Appendix C lower bound");

// A message handed over in up to three pieces (the M' prefix, a context and
// the message itself), so that nothing is concatenated into a buffer.
struct Msg {
    const uint8_t* p[3];
    size_t n[3];
};

// pk and sk receive pkBytes and skBytes octets.
void keyGen(const Params& P, const uint8_t seed[32], uint8_t* pk, uint8_t* sk);
// False when no signature was found in kMaxSignRounds rounds.
bool signInternal(const Params& P, const uint8_t* sk, const Msg& m, const uint8_t rnd[32], uint8_t* sig);
// `mu` given directly (the external-mu form); otherwise as signInternal.
bool signMu(const Params& P, const uint8_t* sk, const uint8_t mu[64], const uint8_t rnd[32], uint8_t* sig);
// Lengths are the caller's to check; pk and sig have the sizes of P.
bool verifyInternal(const Params& P, const uint8_t* pk, const Msg& m, const uint8_t* sig);

}  // namespace lvmldsa

#endif
#endif
