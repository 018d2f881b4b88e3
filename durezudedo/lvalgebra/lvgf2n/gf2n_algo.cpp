// Field algorithms of GF(2^m): trace, half-trace, an element of trace one and
// the roots of a quadratic equation (the decompression of binary-curve points).
#include <memory>

#include "LvException.h"
#include "LvOctMem.h"
#include "LvRbgDss.h"
#include "lvgf2n/lvgf2n.h"

namespace {

// Fixed seed of the candidate generator, so that the results depend on the field only.
const char* const kCandidateSeed = "0123456789abcdef02468ace13579bdf048c159d26ae37bf08192a3b4c5d6e7f";

std::unique_ptr<LvRbg> candidateGenerator() {
    std::unique_ptr<LvRbgDss31> rbg(new LvRbgDss31());
    // The candidates must be the same on every call: no OS entropy here.
    rbg->setOsEntropy(false);
    LvOctMem seed(kCandidateSeed);
    rbg->init(seed, seed.count());
    return std::unique_ptr<LvRbg>(rbg.release());
}

// The next candidate: ceil(m/8) octets, the first one cut to m mod 8 bits.
LvGF2n drawCandidate(LvRbg& rbg, const LvGF2nField* f) {
    const unsigned m = f->getDeg();
    const unsigned len = (m + 7) / 8;
    LvOctMem buf(len ? len : 1);
    rbg.fillOctets(buf, len);
    if (m % 8) buf[0u] &= LvOctet((1u << (m % 8)) - 1);
    return LvGF2n(static_cast<const LvOctet*>(buf), len, f);
}

}  // namespace

unsigned trace(const LvGF2n& x) {
    LvGF2n t(x);
    const unsigned m = x.getFieldDeg();
    for (unsigned i = 1; i < m; ++i) {
        t *= t;
        t += x;
    }
    return t == 1u ? 1 : 0;
}

LvGF2n halfTrace(const LvGF2n& x) {
    LvGF2n r(x);
    const unsigned rounds = (x.getFieldDeg() - 1) / 2;
    for (unsigned i = 0; i < rounds; ++i) {
        r *= r;
        r *= r;
        r += x;
    }
    return r;
}

LvGF2n findWithTraceOne(const LvGF2nField* gf2nfield) {
    if (gf2nfield->getDeg() % 2 == 1) {
        const LvWord one = 1;
        return LvGF2n(&one, 1, gf2nfield);
    }
    std::unique_ptr<LvRbg> rbg = candidateGenerator();
    for (uint32_t left = 0xFFFFFFFFu; left != 0; --left) {
        LvGF2n c = drawCandidate(*rbg, gf2nfield);
        if (trace(c) == 1) return c;
    }
    LV_THROW(LvCriticalException, "Library is unable to find binary field element with trace 1.",
             "LvGF2n findWithTraceOne(const LvGF2nField *gf2nfield)");
}

unsigned int solve(const LvGF2n& a, const LvGF2n& b, LvGF2n& x1, LvGF2n& x2) {
    const LvGF2nField* f = a.getField();
    const unsigned m = a.getFieldDeg();
    if (a == 0u) {
        // The square root b^(2^(m-1)).
        LvGF2n r(b);
        for (unsigned i = 1; i < m; ++i) r *= r;
        x1 = r;
        x2 = r;
        return 1;
    }
    const LvWord oneWord = 1;
    const LvGF2n one(&oneWord, 1, f);
    LvGF2n inv = one / a;
    LvGF2n beta = inv * inv;
    beta *= b;
    if (trace(beta) == 1) {
        x1 = LvGF2n();
        x2 = LvGF2n();
        return 0;
    }
    LvGF2n z(f);
    if (m % 2 == 1) {
        z = halfTrace(beta);
    } else {
        std::unique_ptr<LvRbg> rbg = candidateGenerator();
        bool found = false;
        for (uint32_t left = 0xFFFFFFFFu; left != 0 && !found; --left) {
            const LvGF2n tau = drawCandidate(*rbg, f);
            z = LvGF2n(f);
            LvGF2n w(tau);
            for (unsigned i = 1; i < m; ++i) {
                LvGF2n w2 = w * w;
                z *= z;
                z += w2 * beta;
                w = w2 + tau;
            }
            found = w != 0u;
        }
        if (!found)
            LV_THROW(LvCriticalException, "Library is unable to find roots of (solvable) quadratic equation.",
                     "unsigned int solve(const LvGF2n &a, const LvGF2n &b, LvGF2n &x1, LvGF2n &x2)");
    }
    x1 = a * z;
    x2 = a * (z + one);
    return 2;
}
