// Sieved searches for the next probable or proven prime above a number.
#include <vector>

#include "LvException.h"
#include "LvOctMem.h"
#include "lvprime.h"

namespace lvprime_detail {
void drawBases(std::vector<LvN>& bases, const LvN& n, unsigned int count, LvRbg* rbg);

// x mod p for a small p, over the words of x.
uint32_t modSmall(const LvN& x, uint32_t p) {
    unsigned __int128 r = 0;
    const LvWord* w = x.words();
    for (unsigned int i = x.digits(); i-- > 0;) r = ((r << 64) | w[i]) % p;
    return (uint32_t)r;
}
}  // namespace lvprime_detail

namespace {

// Windows of candidates searched before the search gives up. A window holds
// 30 candidates per bit, about twenty times the mean gap between primes of
// that size, so even one empty window is far beyond any real prime gap.
const unsigned int MAX_WINDOWS = 64;

template <class Test>
LvN sieveSearch(const LvN& n, Test test) {
    const unsigned int b = n.bits();
    LvN m = n + 1u;
    const unsigned int c = 30 * b;
    const unsigned int k = 3 * b < lvPrimesCount ? 3 * b : lvPrimesCount;

    if (m <= lvPrimes[k - 1]) {
        if (m <= 2u) return LvN(2, 1);
        for (unsigned int i = 1; i < k; ++i)
            if (m <= lvPrimes[i]) return LvN(lvPrimes[i], 1);
    }

    LvOctMem flags(c);
    for (unsigned int window = 0; window < MAX_WINDOWS; ++window) {
        for (unsigned int i = 0; i < c; ++i) flags[i] = 0;
        for (unsigned int j = 0; j < k; ++j) {
            const uint32_t p = lvPrimes[j];
            const uint32_t r = lvprime_detail::modSmall(m, p);
            for (unsigned long off = r ? p - r : 0; off < c; off += p) flags[(unsigned int)off] = 1;
        }
        for (unsigned int i = 0; i < c; ++i) {
            if (flags[i]) continue;
            const LvN candidate = m + i;
            if (test(candidate)) return candidate;
        }
        m += c;
    }
    LV_THROW(LvInternalErrorException, "No prime found within the search bound.",
             "LvN sieveSearch(const LvN&, Test)");
}

}  // namespace

LvN nextStrongPseudoPrime(const LvN& n, LvRbg* rbg) {
    const unsigned int iterations = lvRabinMillerIterations(n.bits());
    std::vector<LvN> bases;
    return sieveSearch(n, [&](const LvN& candidate) {
        lvprime_detail::drawBases(bases, candidate, iterations, rbg);
        return rabinMillerTest(candidate, bases.data(), iterations);
    });
}

LvN nextPrime(const LvN& n) {
    return sieveSearch(n, [](const LvN& candidate) { return isPrime(candidate); });
}
