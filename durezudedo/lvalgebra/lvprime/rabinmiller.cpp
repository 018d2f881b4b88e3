// Rabin-Miller strong-pseudoprime test with given, random or table bases.
#include <vector>

#include "LvException.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "LvTypes.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvzn.h"
#include "lvprime.h"

unsigned int lvRabinMillerIterations(unsigned int bits) {
    if (bits <= 255) return 50;
    if (bits <= 511) return 16;
    if (bits <= 1023) return 7;
    return 5;
}

namespace {

// 1: prime, 0: composite, -1: not decided by the small-number rules.
int smallVerdict(const LvN& n) {
    if (n.digits() > 1 || n.asUI() > 12) return n.isEven() ? 0 : -1;
    switch (n.asUI()) {
        case 2: case 3: case 5: case 7: case 11: return 1;
        default: return 0;
    }
}

}  // namespace

bool rabinMillerTest(const LvN& n, const LvN* bases, unsigned int count) {
    const int small = smallVerdict(n);
    if (small >= 0) return small == 1;

    const LvModulus mod(n, LV_MODULUS_MONTGOMERY);
    const LvN nMinus1 = n - 1u;
    unsigned int s = 0;
    while (nMinus1(s) == 0) ++s;  // n - 1 is even and nonzero
    const LvN d = nMinus1 >> s;
    const LvZn minusOne(nMinus1, mod);

    for (unsigned int i = count; i-- > 0;) {
        const LvN& a = bases[i];
        if (n | a) continue;  // a ≡ 0: the base says nothing
        const LvN g = gcd(n, a);
        if (g > 1u && g < n) return false;
        LvZn x(a, mod);
        x ^= d;
        if (x == 1) continue;
        unsigned int counter = s;
        while (x != minusOne) {
            if (x == 1) return false;
            x *= x;
            if (--counter == 0) return false;
        }
    }
    return true;
}

bool rabinMillerTest(const LvN& n, const LvN& base) { return rabinMillerTest(n, &base, 1); }

namespace lvprime_detail {

// The bases of one Rabin-Miller run on n: random in [1, n - 1], or the first
// table primes without a generator.
void drawBases(std::vector<LvN>& bases, const LvN& n, unsigned int count, LvRbg* rbg) {
    bases.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
        if (!rbg) {
            bases[i] = LvN(lvPrimes[i], 1);
            continue;
        }
        bases[i].random(n, rbg);
        // A zero comes with probability at most 1/2 per draw (n = 2); a
        // generator that keeps giving it is broken.
        for (int tries = 0; bases[i] == 0u && n > 1u; ++tries) {
            if (tries == 4096)
                LV_THROW(LvInternalErrorException, "Random generator gives only zero bases.",
                         "void drawBases(std::vector<LvN>&, const LvN&, unsigned int, LvRbg*)");
            bases[i].random(n, rbg);
        }
    }
}

}  // namespace lvprime_detail

bool isProbablePrimeHostile(const LvN& n) {
    if (n < 3u) return n == 2u;
    if (n.isEven()) return false;
    LvOctet seed[LV_RBG_OS_ENTROPY_OCTETS];
    lvRbgOsEntropy(seed, sizeof seed);
    LvRbgHashIso18031 rbg;
    rbg.init(seed, sizeof seed);
    lvSecureZero(seed, sizeof seed);
    std::vector<LvN> bases;
    lvprime_detail::drawBases(bases, n, 64, &rbg);
    return rabinMillerTest(n, bases.data(), (unsigned int)bases.size());
}

bool isStrongPseudoPrime(const LvN& n, LvRbg* rbg) {
    std::vector<LvN> bases;
    lvprime_detail::drawBases(bases, n, lvRabinMillerIterations(n.bits()), rbg);
    return rabinMillerTest(n, bases.data(), (unsigned int)bases.size());
}
