// The Jacobi-sums primality test of n and isPrime.
#include <algorithm>
#include <vector>

#include "LvException.h"
#include "lvprime.h"

namespace {

struct TRow {
    unsigned int maxBits;
    unsigned int t;
};

// First row whose bound holds; above the last bound the last t.
const TRow T_TABLE[] = {
    {17, 6},          {31, 12},         {33, 24},         {43, 48},         {53, 36},        {64, 60},
    {77, 120},        {101, 180},       {103, 240},       {107, 504},       {126, 360},      {135, 420},
    {152, 720},       {164, 840},       {167, 1440},      {204, 1260},      {220, 1680},     {268, 2520},
    {277, 3360},      {344, 5040},      {384, 13860},     {423, 10080},     {441, 16380},    {446, 21840},
    {496, 18480},     {525, 27720},     {583, 32760},     {620, 36960},     {704, 55440},    {764, 65520},
    {774, 98280},     {906, 110880},    {1002, 131040},   {1035, 166320},   {1117, 196560},  {1139, 262080},
    {1194, 277200},   {1224, 360360},   {1259, 480480},   {1366, 332640},   {1428, 554400},  {1566, 720720},
    {1575, 665280},   {1656, 831600},   {1732, 1113840},  {1988, 1441440},  {2082, 1663200}, {2158, 2227680},
    {2306, 2162160},  {2361, 2827440},  {2498, 3326400},  {2619, 3603600},  {2729, 6126120}, {3008, 4324320},
    {3101, 6683040},  {3261, 7207200},  {3276, 11138400}, {3491, 8648640},  {~0u, 24504480},
};

const unsigned int P7[7] = {2, 3, 5, 7, 11, 13, 17};

unsigned int chooseT(unsigned int bits) {
    // Bounds are inclusive and rise down the table, but t does not always rise with them: 43 bits
    // take 48, 44 bits take 36.
    for (const TRow& r : T_TABLE)
        if (bits <= r.maxBits) return r.t;
    return T_TABLE[sizeof(T_TABLE) / sizeof(T_TABLE[0]) - 1].t;
}

// x must not be 0, or the loop would not end.
unsigned int valuation(unsigned int x, unsigned int p) {
    unsigned int v = 0;
    while (x % p == 0) {
        x /= p;
        ++v;
    }
    return v;
}

// Auxiliary primes searched in steps 7 and 8 are kept to sizes whose tables
// and rings stay small; q - 1 must factor over the seven primes, which the
// Jacobi sums need for their generator.
const unsigned int MAX_EXTRA_Q = 1u << 20;
const unsigned int MAX_EXTRA_PK = 256;
// Counted separately for each p, and only for those q whose step is really run.
const unsigned int MAX_EXTRA_TRIES = 2000;

bool factorsOverP(unsigned int x) {
    for (unsigned int p : P7)
        while (x % p == 0) x /= p;
    return x == 1;
}

// S = (J^a)^(n div pk) · J^b in the ring of order pk for the prime p, with J
// the element of the counts j (for p = 2, k >= 3: J(2,q)·second array).
LvCyclotomicRing jacobiPower(const LvN& n, const LvCyclotomicExtension& ext, const LvCyclotomicRing& j,
                             unsigned int p, unsigned int pk, bool twoMod8) {
    const unsigned int r = (unsigned int)(n % pk).asUI();
    std::vector<unsigned int> a(pk, 0), b(pk, 0);
    for (unsigned int x = 0; x < pk; ++x) {
        // Only units have an inverse; for p = 2 with k ≥ 3 just those ≡ 1 or 3 mod 8 take part.
        if (twoMod8 ? (x % 8 != 1 && x % 8 != 3) : (x % p == 0)) continue;
        const unsigned int inv = primepowinv(x, p, pk);
        a[inv] = x;
        // x·(n div pk) + floor(x·r / pk) equals floor(x·n / pk), so a single power with a large
        // exponent is enough and b makes up for the remainder r. For n = 25, pk = 9, x = 2: 2·2 +
        // floor(14 / 9) = 5 = floor(50 / 9).
        b[inv] = (unsigned int)((unsigned long)x * r / pk);
    }
    LvCyclotomicRing s = j ^ a.data();
    s ^= n / pk;
    s *= j ^ b.data();
    (void)ext;
    return s;
}

// 0: composite; 1: a root of unity that is not primitive; 2: a primitive one.
int rootClass(const LvCyclotomicRing& s, unsigned int p) {
    // ζ^h is primitive exactly when p does not divide h. The element 1 comes back as the ring
    // order, which p divides, and so falls in class 1.
    const unsigned int h = s.rootOfUnity();
    if (h == 0) return 0;
    return (h % p) ? 2 : 1;
}

// The p = 2 step for one auxiliary prime; false proves n composite.
bool stepTwo(const LvN& n, const LvQJacobiSums& js, bool& l2) {
    const int k = js.getK(2);
    const unsigned int q = (unsigned int)js.getQ();
    const LvModulus mod(n, LV_MODULUS_MONTGOMERY);
    const LvN nm1 = n - 1u;
    // For q ≡ 3 mod 4 the only roots of unity in question are ±1, so (−q)^((n − 1)/2) mod n
    // decides without a ring. Any other value rejects n; −1 meets the condition for 2 only when n
    // ≡ 1 mod 4.
    if (k == 1) {
        LvZn z(LvN(q, 1), mod);
        z = -z;
        z ^= nm1 >> 1;
        const bool minusOne = z.asLvN() == nm1;
        if (!(z == 1) && !minusOne) return false;
        if (minusOne && (n.asUI() & 3) == 1) l2 = true;
        return true;
    }
    const unsigned int pk = (unsigned int)js.getPK(2);
    const LvCyclotomicExtension ext(pk, 2, n);
    LvCyclotomicRing s(&ext);
    if (k >= 3) {
        const LvCyclotomicRing j1(js.getJ(2), pk, &ext);
        const LvCyclotomicRing j2(js.getJ2(1), pk, &ext);
        const LvCyclotomicRing j3 = j1 * j2;
        s = jacobiPower(n, ext, j3, 2, pk, true);
        const unsigned int r8 = (unsigned int)(n.asUI() & 7);
        // n is odd here, so the classes left over are 1 and 3 mod 8; for 5 and 7 the element of
        // the third array enters squared.
        if (r8 == 5 || r8 == 7) {
            const LvCyclotomicRing third(js.getJ2(2), pk, &ext);
            s *= third;
            s *= third;
        }
    } else {
        // For q ≡ 5 mod 8, S = (q·J²)^(n div 4), times J² if n ≡ 3 mod 4.
        LvCyclotomicRing w(js.getJ(2), pk, &ext);
        w *= w;
        LvCyclotomicRing wq = w * (int)q;
        s = wq ^ (n >> 2);
        if ((n.asUI() & 3) == 3) s *= w;
    }
    const int h = rootClass(s, 2);
    if (h == 0) return false;
    if (h == 2) {
        // A primitive root alone does not settle the condition for 2; q^((n − 1)/2) ≡ −1 mod n is
        // needed as well. Without it l2 stays as it was and n is not rejected.
        LvZn z(LvN(q, 1), mod);
        z ^= nm1 >> 1;
        if (z.asLvN() == nm1) l2 = true;
    }
    return true;
}

// The step for an odd prime p and one auxiliary prime; false proves n composite.
bool stepOdd(const LvN& n, const LvQJacobiSums& js, unsigned int p, bool& lp) {
    const unsigned int pk = (unsigned int)js.getPK((int)p);
    const LvCyclotomicExtension ext(pk, p, n);
    const LvCyclotomicRing j(js.getJ((int)p), pk, &ext);
    const LvCyclotomicRing s = jacobiPower(n, ext, j, p, pk, false);
    const int h = rootClass(s, p);
    if (h == 0) return false;
    if (h == 2) lp = true;
    return true;
}

}  // namespace

bool jacobiSumTest(const LvN& n) {
    if (n.digits() == 1 && n.asUI() <= 12) {
        switch (n.asUI()) {
            case 2: case 3: case 5: case 7: case 11: return true;
            default: return false;
        }
    }
    const unsigned int t = chooseT(n.bits());

    // Auxiliary primes q: q - 1 divides t, in increasing order, until s² > n.
    std::vector<unsigned int> divisors(1, 1);
    for (unsigned int p : P7) {
        const unsigned int v = valuation(t, p);
        const size_t count = divisors.size();
        unsigned int pw = 1;
        for (unsigned int e = 1; e <= v; ++e) {
            pw *= p;
            for (size_t i = 0; i < count; ++i) divisors.push_back(divisors[i] * pw);
        }
    }
    std::sort(divisors.begin(), divisors.end());
    // s starts with its power of 2, which is why the loop leaves out q = 2. Each q enters with
    // exponent v_q(t) + 1. For n = 13, t = 6, s starts at 8, q = 3 raises it to 8·9 = 72, and the
    // loop stops there.
    LvN s = LvN(1, 1) << (valuation(t, 2) + 2);
    std::vector<LvQJacobiSums> aux;
    for (unsigned int d : divisors) {
        const unsigned int q = d + 1;
        if (q < 3 || !isprime(q)) continue;
        s *= LvN(q, 1) ^ (valuation(t, q) + 1);
        aux.emplace_back((int)q);
        if (s * s > n) break;
    }

    // s is even, so past this point n is odd, as Montgomery arithmetic requires, and coprime to
    // the auxiliary q and to the primes dividing t.
    if (gcd(n, s * t) > 1u) return false;

    bool l[7] = {false, false, false, false, false, false, false};
    for (unsigned int i = 1; i < 7; ++i) {
        const unsigned int p = P7[i];
        if (t % p) continue;
        const LvModulus p2(LvN(p * p, 1), 0);
        LvZn x(n % (p * p), p2);
        // The condition for p is met at once when n^(p − 1) is not 1 mod p². For p = 3, n ≡ 1 or 8
        // mod 9 leaves it open for the steps below.
        x ^= p - 1;
        if (!(x.asLvN() == 1u)) l[i] = true;
    }

    for (const LvQJacobiSums& js : aux)
        if (!stepTwo(n, js, l[0])) return false;
    for (unsigned int i = 1; i < 7; ++i) {
        const unsigned int p = P7[i];
        if (t % p) continue;
        for (const LvQJacobiSums& js : aux) {
            if (((unsigned int)js.getQ() - 1) % p) continue;
            if (!stepOdd(n, js, p, l[i])) return false;
        }
    }

    // Conditions L_p not yet met: further auxiliary primes.
    if (!l[0]) {
        unsigned int tries = 0;
        // Stepping by 8 keeps q ≡ 1 mod 8, so stepTwo takes its k ≥ 3 branch. Reaching a limit
        // ends the test with false.
        for (unsigned int q = 9; !l[0]; q += 8) {
            if (q > MAX_EXTRA_Q || tries >= MAX_EXTRA_TRIES) return false;
            if (!isprime(q) || t % (q - 1) == 0 || !factorsOverP(q - 1)) continue;
            // A prime q dividing n settles the answer: n is prime only if it is q itself.
            if ((n % q) == 0u) return n == LvN(q, 1);
            const LvQJacobiSums js((int)q);
            if ((unsigned int)js.getPK(2) > MAX_EXTRA_PK) continue;
            ++tries;
            if (!stepTwo(n, js, l[0])) return false;
        }
    }
    for (unsigned int i = 1; i < 7; ++i) {
        const unsigned int p = P7[i];
        if (t % p || l[i]) continue;
        unsigned int tries = 0;
        // Starting at p + 1 in steps of p keeps q ≡ 1 mod p, so the Jacobi sum for p exists.
        for (unsigned int q = p + 1; !l[i]; q += p) {
            if (q > MAX_EXTRA_Q || tries >= MAX_EXTRA_TRIES) return false;
            if (!isprime(q) || !factorsOverP(q - 1)) continue;
            if ((n % q) == 0u) return n == LvN(q, 1);
            const LvQJacobiSums js((int)q);
            if ((unsigned int)js.getPK((int)p) > MAX_EXTRA_PK) continue;
            ++tries;
            if (!stepOdd(n, js, p, l[i])) return false;
        }
    }

    // Any divisor of n is ≡ n^i (mod s) for some i < t.
    const LvN nModS = n % s;
    LvN r(1, 1);
    // With s² > n, a composite n has a divisor below s, which equals its own residue and so turns
    // up as some r. i = 0 is left out as it gives only 1, and r never becomes 0 because n is
    // coprime to s.
    for (unsigned int i = 1; i < t; ++i) {
        r = (r * nModS) % s;
        if (r != 1u && r != n && (r | n)) return false;
    }
    return true;
}

bool isPrime(const LvN& n) { return jacobiSumTest(n); }
