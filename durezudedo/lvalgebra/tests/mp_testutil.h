// Helpers of the multiprecision tests: conversions to and from OpenSSL's BIGNUM
// (the independent oracle) and a deterministic word generator.
#ifndef LVALGEBRA_MP_TESTUTIL_H
#define LVALGEBRA_MP_TESTUTIL_H

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lvnumbers/lvlong.h"

namespace mptest {

using Words = std::vector<LvWord>;

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Ctx = std::unique_ptr<BN_CTX, CtxFree>;

inline Bn toBn(const LvWord* w, size_t n) {
    std::vector<unsigned char> le(8 * n);
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) le[8 * i + k] = (unsigned char)(w[i] >> (8 * k));
    return Bn(BN_lebin2bn(le.data(), (int)le.size(), nullptr));
}
inline Bn toBn(const Words& w) { return toBn(w.data(), w.size()); }

inline Words fromBn(const BIGNUM* b, size_t n) {
    std::vector<unsigned char> le(8 * n);
    BN_bn2lebinpad(b, le.data(), (int)le.size());
    Words w(n);
    for (size_t i = 0; i < n; ++i)
        for (int k = 0; k < 8; ++k) w[i] |= (LvWord)le[8 * i + k] << (8 * k);
    return w;
}

inline std::string hexOf(const BIGNUM* b) {
    char* s = BN_bn2hex(b);
    std::string r(s);
    OPENSSL_free(s);
    return r;
}
inline std::string hexOf(const Words& w) { return hexOf(toBn(w).get()); }

// xorshift generator: reproducible inputs, with runs of all-ones and zero words
// mixed in so that carries and quotient corrections are exercised.
struct Rng {
    uint64_t s;
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    LvWord word() {
        switch (next() % 8) {
            case 0: return ~(LvWord)0;
            case 1: return 0;
            case 2: return (LvWord)1 << 63;
            default: return next();
        }
    }
    Words words(size_t n, bool topNonZero = true) {
        Words w(n);
        for (auto& x : w) x = word();
        if (topNonZero && n && w[n - 1] == 0) w[n - 1] = 1 + next() % 1000;
        return w;
    }
};

}  // namespace mptest

#endif
