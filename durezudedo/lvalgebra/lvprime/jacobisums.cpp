// Jacobi sums J(p, q) of one auxiliary prime q.
#include <vector>

#include "LvException.h"
#include "lvjacobisums.h"

// 2 must stay first: the code below takes index 0 for the prime 2 and its extra arrays.
const int LvQJacobiSums::PRIMES[7] = {2, 3, 5, 7, 11, 13, 17};

int LvQJacobiSums::index(int p) const {
    for (int i = 0; i < 7; ++i)
        if (primes[i] == p) return i;
    return -1;
}

// Zero when the prime does not divide q − 1, so that no array is made. For 2 with pk ≥ 8, three
// arrays of pk entries lie back to back in one block.
int LvQJacobiSums::arrayLength(int i) const {
    if (pk[i] <= 1) return 0;
    return (i == 0 && pk[i] >= 8) ? 3 * pk[i] : pk[i];
}

LvQJacobiSums::LvQJacobiSums(int qq) : q(qq) {
    for (int i = 0; i < 7; ++i) {
        primes[i] = PRIMES[i];
        pk[i] = 1;
        j[i] = nullptr;
    }
    // Leaves an empty object; with q = 1 the search for prime powers below would never end, as
    // everything divides 0.
    if (q < 3) {
        q = 0;
        return;
    }
    const unsigned int qm1 = (unsigned int)q - 1;
    for (int i = 0; i < 7; ++i) {
        while (qm1 % (unsigned int)(pk[i] * primes[i]) == 0) pk[i] *= primes[i];
        const int len = arrayLength(i);
        if (len) j[i] = new int[len]();
    }
    // Least generator candidate: no power (q-1)/p is 1.
    unsigned int g = 2;
    // Passing for these p proves g a generator only if q is prime and q − 1 factors over the seven
    // primes. For q = 7, 2 fails because 2^3 = 1, and 3 passes.
    for (; g < (unsigned int)q; ++g) {
        bool ok = true;
        for (int i = 0; i < 7 && ok; ++i)
            if (pk[i] > 1 && modexp(g, qm1 / (unsigned int)primes[i], (unsigned int)q) == 1) ok = false;
        if (ok) break;
    }
    // Discrete logarithms and f(x) = ind(1 - g^x).
    std::vector<unsigned int> ind(q, 0);
    unsigned long pw = 1;
    for (unsigned int i = 1; i <= qm1 - 1; ++i) {
        pw = pw * g % (unsigned long)q;
        ind[pw] = i;
    }
    std::vector<unsigned int> f(q, 0);
    pw = 1;
    for (unsigned int x = 1; x <= qm1 - 1; ++x) {
        pw = pw * g % (unsigned long)q;
        // g^x is not 1 for x in 1 .. q − 2, so the argument is nonzero; adding q first keeps the
        // unsigned difference from wrapping.
        f[x] = ind[(1 + (unsigned long)q - pw) % (unsigned long)q];
    }
    for (int i = 0; i < 7; ++i) {
        if (!j[i]) continue;
        const unsigned int m = (unsigned int)pk[i];
        // Entry e counts the x with x + f(x) ≡ e mod m and is the coefficient of ζ^e. For q = 7, g
        // = 3, m = 3 the counts are {2, 0, 3}.
        for (unsigned int x = 1; x <= qm1 - 1; ++x) j[i][(x + f[x]) % m]++;
        if (i == 0 && m >= 8) {
            for (unsigned int x = 1; x <= qm1 - 1; ++x) {
                j[i][m + (2 * x + f[x]) % m]++;
                // Scaling by m/8 writes a power of an 8th root of unity as a power of ζ_m: with m
                // = 16, exponent 3 goes to entry 6 of the third array.
                j[i][2 * m + (m / 8) * ((3 * x + f[x]) % 8)]++;
            }
        }
    }
}

void LvQJacobiSums::release() {
    for (int i = 0; i < 7; ++i) {
        delete[] j[i];
        j[i] = nullptr;
    }
}

// Overwrites the pointers without freeing them, so an object that owns arrays must call release()
// first.
void LvQJacobiSums::copyFrom(const LvQJacobiSums& o) {
    q = o.q;
    for (int i = 0; i < 7; ++i) {
        primes[i] = o.primes[i];
        pk[i] = o.pk[i];
        const int len = o.j[i] ? o.arrayLength(i) : 0;
        j[i] = len ? new int[len] : nullptr;
        for (int x = 0; x < len; ++x) j[i][x] = o.j[i][x];
    }
}

LvQJacobiSums::LvQJacobiSums(const LvQJacobiSums& o) { copyFrom(o); }

LvQJacobiSums& LvQJacobiSums::operator=(const LvQJacobiSums& o) {
    if (this == &o) return *this;
    release();
    copyFrom(o);
    return *this;
}

LvQJacobiSums::~LvQJacobiSums() { release(); }

int LvQJacobiSums::getK(int p) const {
    const int i = index(p);
    if (i < 0) return 0;
    int k = 0;
    for (int x = pk[i]; x > 1; x /= p) ++k;
    return k;
}

int LvQJacobiSums::getPK(int p) const {
    const int i = index(p);
    return i < 0 ? 1 : pk[i];
}

const int* LvQJacobiSums::getJ(int p) const {
    const int i = index(p);
    return i < 0 ? nullptr : j[i];
}

// With pk below 8 there are no extra arrays, and any type yields the plain one or null.
const int* LvQJacobiSums::getJ2(int type) const {
    if (pk[0] >= 8 && j[0]) {
        if (type == 1) return j[0] + pk[0];
        if (type == 2) return j[0] + 2 * pk[0];
    }
    return j[0];
}

namespace {
void printArray(FILE* out, const int* a, int len) {
    for (int i = 0; i < len; ++i) std::fprintf(out, i + 1 < len ? "%d, " : "%d]\n", a[i]);
}
}  // namespace

void LvQJacobiSums::fprintfJ(FILE* out, int p) const {
    const int i = index(p);
    if (i < 0 || !j[i]) return;
    std::fprintf(out, "J(%d,%d) = [", p, q);
    printArray(out, j[i], pk[i]);
}

void LvQJacobiSums::fprintfJ2(FILE* out, int type) const {
    if (pk[0] < 8 || !j[0]) return;
    if (type == 1) {
        std::fprintf(out, "J3(2,%d) = [", q);
        printArray(out, j[0] + pk[0], pk[0]);
    } else if (type == 2) {
        std::fprintf(out, "J2(2,%d) = [", q);
        printArray(out, j[0] + 2 * pk[0], pk[0]);
    }
}
