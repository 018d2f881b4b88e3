// Number-theoretic helpers: gcd and lcm of numbers, the Kronecker symbol and
// small functions on 32-bit integers.
#include "lvn.h"
#include "lvwordops.h"

using namespace lvw;

// Computes gcd, lcm and the Kronecker symbol on word arrays, and prime tests, powers and inverses
// on 32-bit integers. The gcd with zero is the other number, settled before the binary algorithm
// runs. The symbol follows the Euclidean algorithm, collecting a sign in each round, and
// primepowinv gets its inverse as a power from modexp.
LvN gcd(const LvN& a, const LvN& b) {
    if (a == 0u) return b;
    if (b == 0u) return a;
    // The gcd divides the nonzero b, so it fits in b's words.
    Scratch r(b.digits());
    longvGcdStein(a.words(), a.digits(), b.words(), b.digits(), r.p, r.n);
    return LvN(r.p, r.n);
}

LvN lcm(const LvN& a, const LvN& b) { return (a * b) / gcd(a, b); }

int jacobi(const LvN& a, const LvN& n) {
    return longvJacobi(a.words(), a.digits(), n.words(), n.digits());
}

int LvN::jacobi(const LvN& n) const { return ::jacobi(*this, n); }

namespace {

// (x / 2) for the low word of x.
int symbolOfTwo(LvWord x0) {
    if (!(x0 & 1)) return 0;
    // Odd x gives 1 when it is 1 or 7 mod 8, else −1: 15 gives 1, 5 gives −1.
    const unsigned r = (unsigned)(x0 & 7);
    return (r == 1 || r == 7) ? 1 : -1;
}

// Removes the factors 2 of x (c words, nonzero); returns how many there were.
unsigned removeTwos(LvWord* x, LvWordLen c) {
    unsigned k = 0;
    LvWordLen i = 0;
    while (i < c && x[i] == 0) ++i;
    if (i == c) return 0;
    // x[i] is nonzero here, as __builtin_ctzl requires. For x = {0, 8} k is 64 + 3 = 67.
    k = 64 * i + (unsigned)__builtin_ctzl(x[i]);
    longBitShr(x, c, k);
    return k;
}

}  // namespace

int longvJacobi(const unsigned long* a, unsigned int na, const unsigned long* n, unsigned int nn) {
    // By definition (a / 0) is 1 for a = 1 and 0 for other natural numbers.
    if (longEqualsZero(n, nn)) return (na && longEqualsOne(a, na)) ? 1 : 0;
    const bool aEven = na == 0 || !(a[0] & 1);
    if (aEven && !(n[0] & 1)) return 0;
    const LvWordLen c = na > nn ? na : nn;
    Scratch s(2 * c);
    LvWord* A = s.p;
    LvWord* N = s.p + c;
    longvAssign(A, c, a, na);
    longvAssign(N, c, n, nn);
    int result = 1;
    // If n had a factor 2, a is odd here, so the symbol is 1 or −1; an even count of twos cancels
    // out.
    if (removeTwos(N, c) & 1) result = symbolOfTwo(A[0]);
    // Each round replaces (a, n) by (n mod a, a): the Euclidean bound on the rounds.
    while (result != 0 && !longEqualsZero(A, c)) {
        if (removeTwos(A, c) & 1) result *= symbolOfTwo(N[0]);
        // Both are odd now; their residues must be read before N is overwritten. Reciprocity flips
        // the sign when both are 3 mod 4: (3 / 7) flips once and ends as −1.
        const unsigned a4 = (unsigned)(A[0] & 3), n4 = (unsigned)(N[0] & 3);
        longvModClassical(N, c, A, c);
        if (a4 == 3 && n4 == 3) result = -result;
        longSwap(A, N, c);
    }
    if (result == 0) return 0;
    // N now holds the gcd of the odd parts; the symbol is 0 unless it is 1.
    return longEqualsOne(N, c) ? result : 0;
}

bool isprime(unsigned int a) {
    if (a <= 1) return false;
    if (a == 2 || a == 3 || a == 5 || a == 7) return true;
    if (a % 2 == 0) return false;
    // d is 64 bits wide, so d * d cannot wrap for a near 2^32.
    for (unsigned long d = 3; d * d <= a; d += 2)
        if (a % d == 0) return false;
    return true;
}

unsigned int gcd(unsigned int a, unsigned int b) {
    while (b) {
        unsigned int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

unsigned int modexp(unsigned int a, unsigned int e, unsigned int m) {
    if (m == 0) return 0;
    // Factors below m < 2^32 keep each product within 64 bits; 1 % m makes the result 0 for m = 1.
    unsigned long r = 1 % m, b = a % m;
    while (e) {
        if (e & 1) r = r * b % m;
        b = b * b % m;
        e >>= 1;
    }
    return (unsigned int)r;
}

unsigned int primepowinv(unsigned int x, unsigned int p, unsigned int pk) {
    if (pk == 0) pk = p;
    if (p == 0) return 0;
    // By Euler's theorem x^(phi − 1) inverts x when p is prime, pk a power of it and x not
    // divisible by p: x = 2, p = 3, pk = 9 gives phi = 6 and 2^5 mod 9 = 5.
    const unsigned long phi = (unsigned long)(pk / p) * (p - 1);
    if (phi == 1) return 1;
    return modexp(x, (unsigned int)(phi - 1), pk);
}
