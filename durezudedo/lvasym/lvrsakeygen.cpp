// RSA key generation: auxiliary primes, Gordon's strong primes, the public
// exponent, the private key with its CRT data, and the final pair test.
#include "lvrsakeygen.h"

#include <vector>

#include "LvException.h"
#include "LvOctMem.h"
#include "LvRbg.h"
#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvzn.h"
#include "lvprime/lvprime.h"
#include "lvrsacipher.h"

namespace {

// ceil(sqrt(2) * 2^4095): the lower bound of the primes, shifted to their size.
const char SQRT2_4096[] = "0x"
    "b504f333f9de6484597d89b3754abe9f1d6f60ba893ba84ced17ac8583339915"
    "4afc83043ab8a2c3a8b1fe6fdc83db390f74a85e439c7b4a780487363dfa2768"
    "d2202e8742af1f4e53059c6011bc337bcab1bc911688458a460abc722f7c4e33"
    "c6d5a8a38bb7e9dccb2a634331f3c84df52f120f836e582eeaa4a0899040ca4a"
    "81394ab6d8fd0efdf4d3a02cebc93e0c4264dabcd528b651b8cf341b6f8236c7"
    "0104dc01fe32352f332a5e9f7bda1ebff6a1be3fca221307dea06241f7aa81c2"
    "c1fcbddea2f7dc3318838a2eaff5f3b2d24f4a763facb882fdfe170fd3b1f780"
    "f9acce41797f2805c246785e929570235fcf8f7bca3ea33b4d7c60a5e633e3e1"
    "485f3b494d82bc6085ac27da43e4927adb8fc16e69481b04ef744894c1ea7556"
    "8775190fba44fa353f48185f107dbb4a77dac64cc266eb850ed4822e1e899d03"
    "4211eb71c181ec80dd4ed1a3b3423cb62e6acb96e07f9aa061a094a16b203080"
    "f7b7e36f488a515a79246344e3005da0545ab5820feaef3706e86336a418ff3f"
    "ffababf23884c066deae134242ed2f48d9f17902db9392dcb8eb050fc4478450"
    "5370806676e1672decc57738f21713469bd3039791011a309ffe11229a1cf54b"
    "d4ccdb64f1e738fca6b04956709055c72a8706aa88b44318bbc67b01a86817f4"
    "2f94f645f2e395c03d7abb8dc12d985073c1bb548e046353f87c7991d9b140ea"
    ;

// Bounds on the searches: each one far beyond what a working generator needs.
const unsigned int MAX_FACTOR_WINDOWS = 64;
// Counted per window. The lower bound is about 0.707 * 2^bits, so a uniform draw lands in range
// nearly three times in ten.
const unsigned int MAX_START_DRAWS = 4096;
const unsigned int MAX_PRIME_WINDOWS = 64;
// A further try happens just when q falls too close to p.
const unsigned int MAX_Q_TRIES = 64;
const unsigned int MAX_EXPONENT_TRIES = 4096;

// A null callback means the search can't be interrupted. Any nonzero return ends it by exception,
// with the value passed along.
void checkInterrupt(int (*interrupt)(void*), void* ctx) {
    if (!interrupt) return;
    const int r = interrupt(ctx);
    if (r != 0) LV_THROW_ARGS(LvInterruptException, (r), "function terminated by user or application",
                              "void checkInterrupt(int (*)(void*), void*)");
}

// Horner's scheme from the most significant word down. The remainder stays below p, under 32 bits,
// so the shifted value fits well within 128 bits. For the words 2 (high) and 5 (low) mod 7, 2^64
// is 2 mod 7 and the result is (2 * 2 + 5) mod 7 = 2.
uint32_t modSmall(const LvN& x, uint32_t p) {
    unsigned __int128 r = 0;
    const LvWord* w = x.words();
    for (unsigned int i = x.digits(); i-- > 0;) r = ((r << 64) | w[i]) % p;
    return (uint32_t)r;
}

// x^-1 mod a prime p (x not divisible by p).
uint32_t invSmall(uint32_t x, uint32_t p) { return p == 2 ? 1 : modexp(x, p - 2, p); }

// x and m must be coprime, or there is no inverse to return.
LvN inverseMod(const LvN& x, const LvN& m) {
    const LvModulus mod(m, 0);
    return (1 / LvZn(x, mod)).asLvN();
}

}  // namespace

// Sieves 10000 consecutive numbers from a random start, then runs the probabilistic test on the
// survivors in ascending order. The bases are drawn once and serve every window.
LvN largePrimeFactor(LvRbg* rbg) {
    LvN bases[10];
    for (unsigned int i = 0; i < 10; ++i) {
        bases[i].random(100, rbg);
        // A zero base tells nothing about a candidate. The bases stay below 2^100 and so below
        // every candidate.
        if (bases[i] == 0u) bases[i] = LvN(i + 1, 1);
    }
    const LvN top = LvN(1, 1) << 100;
    const unsigned int window = 10000;
    LvOctMem flags(window);
    for (unsigned int round = 0; round < MAX_FACTOR_WINDOWS; ++round) {
        LvN x;
        x.random(100, rbg);
        x += top;
        for (unsigned int i = 0; i < window; ++i) flags[i] = 0;
        for (unsigned int j = 0; j < 1200; ++j) {
            const uint32_t p = lvPrimes[j];
            // The first offset at which p divides x + off. With x mod 7 = 3 it is 4; with x mod 7
            // = 0 the outer remainder turns 7 into 0, so x itself is struck. Candidates are at
            // least 2^100, so none is struck for being a table prime itself.
            for (unsigned long off = (p - modSmall(x, p)) % p; off < window; off += p) flags[(unsigned int)off] = 1;
        }
        for (unsigned int i = 0; i < window; ++i) {
            if (flags[i]) continue;
            const LvN c = x + i;
            if (rabinMillerTest(c, bases, 10)) return c;
        }
    }
    LV_THROW(LvInternalErrorException, "No prime found within the search bound.", "LvN largePrimeFactor(LvRbg*)");
}

// Walks an arithmetic progression with step r = p1 * p2, so each candidate keeps the residues that
// p0 has modulo p1 and p2. Sieving is done on the index j in that progression, not on consecutive
// integers.
LvN strongPrime(unsigned int bits, const LvN& p1, const LvN& p2, LvRbg* rbg, int (*interrupt)(void*),
                void* interruptCtx) {
    #undef FN
#define FN "LvN strongPrime(unsigned int, const LvN&, const LvN&, LvRbg*, int (*)(void*), void*)"
    const LvN r = p1 * p2;
    // Chinese remaindering: the second term is 1 mod p1 and 0 mod p2, the third is 0 mod p1 and 1
    // mod p2. Adding r keeps the result positive. For p1 = 3 and p2 = 5 this is 15 + 10 - 6 = 19,
    // which is 1 mod 3 and -1 mod 5.
    const LvN p0 = r + p2 * inverseMod(p2, p1) - p1 * inverseMod(p1, p2);
    const LvN sqrt2(SQRT2_4096);
    // Both primes lie above sqrt(2) * 2^(size - 1), so their product has the full length: two
    // 1024-bit primes give more than 2 * 2^2046 = 2^2047, hence 2048 bits.
    const LvN L = bits <= 4096 ? sqrt2 >> (4096 - bits) : sqrt2 << (bits - 4096);
    const unsigned int W = 30 * bits;
    const LvN full = LvN(1, 1) << bits;
    const LvN Wr = r * W;
    // Without this check the upper bound below would not be positive. Factors from
    // largePrimeFactor make r at least 2^200, so 200 bits are refused.
    if (Wr >= full) LV_THROW(LvArgumentRangeException, "Prime size is too small for its factors.", FN);
    // With y <= U even the last candidate, y + (W - 1) * r, stays below 2^bits.
    const LvN U = full - Wr;

    const unsigned int t = lvRabinMillerIterations(bits);
    std::vector<LvN> bases(t);
    for (unsigned int i = 0; i < t; ++i) bases[i].random(bits, rbg);
    const unsigned int sieveCount = 3 * bits < lvPrimesCount ? 3 * bits : lvPrimesCount;
    static const uint32_t EXPONENTS[] = {3, 5, 17, 257, 65537};
    LvOctMem flags(W);

    for (unsigned int window = 0; window < MAX_PRIME_WINDOWS; ++window) {
        // A new start value for every window, so a window without a prime is
        // never searched again.
        LvN y;
        unsigned int draws = 0;
        do {
            if (++draws > MAX_START_DRAWS) LV_THROW(LvInternalErrorException, "No start value within the bounds.", FN);
            y.random(bits, rbg);
            // Rounds down to a multiple of r, then adds p0. With r = 15, p0 = 19 and a draw of 100
            // this gives 90 + 19 = 109. The range is checked afterwards because p0 moves the
            // value.
            y = y - (y % r) + p0;
        } while (!(y > L && y <= U));

        for (unsigned int j = 0; j < W; ++j) flags[j] = 0;
        for (unsigned int i = 0; i < sieveCount; ++i) {
            const uint32_t q = lvPrimes[i];
            // Needs r not divisible by q, which holds when p1 and p2 are primes larger than those
            // in the table.
            const uint32_t rInv = invSmall(modSmall(r, q), q);
            const uint64_t negY = (q - modSmall(y, q)) % q;
            // Solves y + j * r = 0 mod q for the first j. With q = 7, y = 3 and r = 2, the inverse
            // of r is 4, so j = 4 * 4 mod 7 = 2, and 3 + 2 * 2 = 7.
            for (uint64_t j = negY * rInv % q; j < W; j += q) flags[(unsigned int)j] = 1;
        }
        // Strikes candidates that are 1 mod m, so that m does not divide the prime minus one. This
        // is what lets generateKeyPair use a fixed exponent without a gcd test.
        for (uint32_t m : EXPONENTS) {
            const uint32_t rInv = invSmall(modSmall(r, m), m);
            const uint64_t oneMinusY = (1 + m - modSmall(y, m)) % m;
            for (uint64_t j = oneMinusY * rInv % m; j < W; j += m) flags[(unsigned int)j] = 1;
        }
        LvN candidate = y;
        // The candidate advances for struck indices too; otherwise it would no longer match
        // flags[j].
        for (unsigned int j = 0; j < W; ++j, candidate += r) {
            if (!flags[j] && rabinMillerTest(candidate, bases.data(), t)) return candidate;
            checkInterrupt(interrupt, interruptCtx);
        }
    }
    LV_THROW(LvInternalErrorException, "No prime found within the search bound.", FN);
}

// Encrypts a random block with the public key, decrypts it with the private key and compares. A
// library exception on the way counts as a mismatch.
bool isComplementaryKeyPair(LvRsaPublicKey& publicKey, LvRsaPrivateKey& privateKey, LvRbg* rbg) {
    const unsigned int k = publicKey.getKeyOctets();
    if (k < 2 || privateKey.getKeyOctets() != k) return false;
    LvOctMem a(k), c(k), back(k);
    rbg->fillOctets(a, k);
    // The zero octet keeps the number below n, and the 0xFF after it keeps the number large.
    // Encryption takes the k - 1 octets after the zero, while decryption returns all k, so the
    // comparison covers the zero as well.
    a[0u] = 0x00;
    a[1u] = 0xFF;
    try {
        LvRsaCipher cipher;
        cipher.setPublicKey(&publicKey);
        cipher.encrypt((const LvOctet*)a + 1, k - 1, c, k);
        cipher.setPrivateKey(&privateKey);
        if (cipher.decrypt(c, k, back, k) != k) return false;
    } catch (const LvException&) {
        return false;
    }
    unsigned int diff = 0;
    for (unsigned int i = 0; i < k; ++i) diff |= a[i] ^ back[i];
    return diff == 0;
}

// Both key arguments stay untouched until all numbers are found, so an interruption leaves them as
// they were.
void generateKeyPair(LvRsaPublicKey& publicKey, LvRsaPrivateKey& privateKey, unsigned int keyBits, LvRbg* rbg,
                     LvRsaPublicExponent publicExponent, int (*interrupt)(void*), void* interruptCtx) {
    #undef FN
#define FN "void generateKeyPair(LvRsaPublicKey&, LvRsaPrivateKey&, unsigned int, LvRbg*, LvRsaPublicExponent, int (*)(void*), void*)"
    if (keyBits < 512) LV_THROW(LvLibNotImplementedException, "You are trying to generate too small keys.", FN);
    if (keyBits > LV_MODULUS_MAX_BITS) LV_THROW(LvArgumentRangeException, "You are trying to generate too large keys.", FN);
    if (!rbg) LV_THROW(LvNotInitException, "There is no random bit generator.", FN);

    const unsigned int pBits = keyBits / 2;
    // q takes the odd bit: 1025 bits split into 512 and 513.
    const unsigned int qBits = keyBits / 2 + keyBits % 2;
    LvN p1 = largePrimeFactor(rbg);
    LvN p2 = largePrimeFactor(rbg);
    const LvN p = strongPrime(pBits, p1, p2, rbg, interrupt, interruptCtx);
    // Primes close together would let n be factored by a search near its square root. For 2048
    // bits the distance is at least 2^924.
    const LvN minDistance = LvN(1, 1) << (keyBits / 2 - 100);
    LvN q;
    for (unsigned int tries = 0;; ++tries) {
        if (tries == MAX_Q_TRIES) LV_THROW(LvInternalErrorException, "No second prime far enough from the first.", FN);
        // Fresh auxiliary primes for each try, so q does not share those of p.
        p1 = largePrimeFactor(rbg);
        p2 = largePrimeFactor(rbg);
        q = strongPrime(qBits, p1, p2, rbg, interrupt, interruptCtx);
        const LvN distance = p > q ? p - q : q - p;
        if (distance >= minDistance) break;
    }

    const LvN n = p * q;
    const LvN pm1 = p - 1u, qm1 = q - 1u;
    // phi is even, so the Montgomery option, which needs an odd modulus, is left out.
    const LvModulus phi(pm1 * qm1, 0);
    LvN e;
    if (publicExponent < 10) {
        static const unsigned int FIXED[] = {3, 5, 17, 257, 65537};
        // Two choices map to each entry: 8 and 9 both give index 4, 65537. Negative choices give
        // 3.
        e = LvN(FIXED[publicExponent < 0 ? 0 : publicExponent / 2], 1);
    } else {
        unsigned int size;
        switch (publicExponent) {
            case 10: size = 64; break;
            case 11: size = 128; break;
            case 12: size = 256; break;
            case 13: size = 512; break;
            default: size = lcm(pm1, qm1).bits(); break;
        }
        e.random(size, rbg);
        // Clearing the second highest bit leaves room for the steps to the next prime: with size
        // 64 the start is below 2^63 + 2^62, so the result stays below 2^64.
        if (publicExponent <= 13 && e(size - 2)) e -= LvN(1, 1) << (size - 2);
        checkInterrupt(interrupt, interruptCtx);
        e = nextStrongPseudoPrime(e, rbg);
        // e must be coprime to phi to have an inverse d; a prime that divides phi is passed over
        // for the next one.
        for (unsigned int tries = 0; gcd(e, phi) > 1u; ++tries) {
            if (tries == MAX_EXPONENT_TRIES) LV_THROW(LvInternalErrorException, "No public exponent found.", FN);
            checkInterrupt(interrupt, interruptCtx);
            e = nextStrongPseudoPrime(e, rbg);
        }
    }
    const LvN d = (1 / LvZn(e, phi)).asLvN();

    publicKey = LvRsaPublicKey(n, e);
    privateKey = LvRsaPrivateKey(n, d, p);
    // Version 0 is the PKCS#1 mark of a two-prime key.
    privateKey.setV("0");
    if (!isComplementaryKeyPair(publicKey, privateKey, rbg))
        LV_THROW(LvInvalidKeyException, "Key pair is not complementary.", FN);
}
