// Rings Z/nZ[ζ] of a root of unity of order m: cyclotomic polynomials,
// reduction, products, powers and the Galois automorphisms σ_i.
#include <vector>

#include "LvException.h"
#include "cyclokernel.h"
#include "lvjacobisums.h"

namespace {

// Each prime factor is divided out once and flips the sign; if it still divides, x holds a square
// and the result is 0. A rest above 1 is one last prime. 30 loses 2 and 3, keeps 5 and gives −1;
// 12 gives 0.
int moebius(unsigned int x) {
    int mu = 1;
    for (unsigned int d = 2; d * d <= x; ++d) {
        if (x % d) continue;
        x /= d;
        if (x % d == 0) return 0;
        mu = -mu;
    }
    return x > 1 ? -mu : mu;
}

// a *= (x^d - 1), a has room for the grown degree.
void mulXdMinus1(std::vector<long long>& a, unsigned int d) {
    a.resize(a.size() + d, 0);
    // Runs from the top down because a[i - d] must still hold its old value. The lowest d entries
    // receive nothing and are only negated: {1} with d = 1 becomes {−1, 1}, that is x − 1.
    for (size_t i = a.size(); i-- > d;) a[i] = a[i - d] - a[i];
    for (size_t i = d; i-- > 0;) a[i] = -a[i];
}

// The word-level kernel serves rings of prime-power order m whose polynomial
// is Φ_m in closed form (as every ring of the Jacobi-sums test is).
bool kernelApplies(const LvCyclotomicExtension* ext) {
    const unsigned int m = ext->getM();
    if (!ext->getPolynomial() || !lvcyclo::Kernel::applies(m, ext->getModulus())) return false;
    unsigned int p = 2;
    while (m % p) ++p;
    const unsigned int step = m / p;
    if (ext->getPhi() != step * (p - 1)) return false;
    const int* pol = ext->getPolynomial();
    for (unsigned int i = 0; i <= ext->getPhi() && i < m; ++i)
        if (pol[i] != (i % step == 0 ? 1 : 0)) return false;
    return true;
}

}  // namespace

// Forms Φ_m as the product of (x^d − 1)^μ(m/d) over the divisors d of m, with the factors of μ = 1
// in num and those of μ = −1 in den. For m = 6, (x − 1)(x^6 − 1) over (x^2 − 1)(x^3 − 1) gives x^2
// − x + 1. Writes degree + 1 coefficients, lowest first, and returns the degree; m = 0 writes
// nothing.
unsigned int cyclopol(int* out, unsigned int m) {
    if (m == 0) return 0;
    std::vector<long long> num(1, 1), den(1, 1);
    for (unsigned int d = 1; d <= m; ++d) {
        if (m % d) continue;
        const int mu = moebius(m / d);
        if (mu == 1) mulXdMinus1(num, d);
        if (mu == -1) mulXdMinus1(den, d);
    }
    // Exact division of monic polynomials.
    const size_t dn = num.size() - 1, dd = den.size() - 1;
    std::vector<long long> quot(dn - dd + 1, 0);
    for (size_t i = dn + 1; i-- > dd;) {
        const long long c = num[i];
        quot[i - dd] = c;
        for (size_t j = 0; j <= dd; ++j) num[i - dd + j] -= c * den[j];
    }
    for (size_t i = 0; i < quot.size(); ++i) out[i] = (int)quot[i];
    return (unsigned int)(dn - dd);
}

// ---- extension ----

LvCyclotomicExtension::LvCyclotomicExtension() : n(), pol(nullptr), phi(0), m(0), scratch(nullptr) {}

// Needs n, phi and m set beforehand. pol has room for the leading coefficient at index φ because φ
// < m, and φ + m scratch entries hold the 2φ − 1 coefficients of an unreduced product.
void LvCyclotomicExtension::allocate() {
    pol = new int[m]();
    scratch = new LvZn[phi + m];
    for (unsigned int i = 0; i < phi + m; ++i) scratch[i] = LvZn(n);
}

void LvCyclotomicExtension::release() {
    delete[] pol;
    delete[] scratch;
    pol = nullptr;
    scratch = nullptr;
}

LvCyclotomicExtension::LvCyclotomicExtension(unsigned int mm, const LvN& nn) : LvCyclotomicExtension(mm, &nn) {}
// An order below 2 is raised to 2, so that φ < m holds and the leading coefficient fits into pol.
LvCyclotomicExtension::LvCyclotomicExtension(unsigned int mm, const LvN* nn)
    : n(*nn, LV_MODULUS_MONTGOMERY), pol(nullptr), phi(0), m(mm < 2 ? 2 : mm), scratch(nullptr) {
    std::vector<int> p(m + 1, 0);
    phi = cyclopol(p.data(), m);
    allocate();
    for (unsigned int i = 0; i <= phi && i < m; ++i) pol[i] = p[i];
}

LvCyclotomicExtension::LvCyclotomicExtension(unsigned int mm, unsigned int p, const LvN& nn)
    : LvCyclotomicExtension(mm, p, &nn) {}
// Writes Φ_m in closed form, which is right only when m is a power of the prime p: m = 9, p = 3
// gives φ = 6 and ones at 0, 3 and 6.
LvCyclotomicExtension::LvCyclotomicExtension(unsigned int mm, unsigned int p, const LvN* nn)
    : n(*nn, LV_MODULUS_MONTGOMERY), pol(nullptr), phi(mm / p * (p - 1)), m(mm), scratch(nullptr) {
    allocate();
    for (unsigned int i = 0; i < p; ++i) pol[i * (m / p)] = 1;
}

LvCyclotomicExtension::LvCyclotomicExtension(const LvCyclotomicExtension& o)
    : n(o.n), pol(nullptr), phi(o.phi), m(o.m), scratch(nullptr) {
    if (o.pol) {
        allocate();
        for (unsigned int i = 0; i < m; ++i) pol[i] = o.pol[i];
    }
}

LvCyclotomicExtension& LvCyclotomicExtension::operator=(const LvCyclotomicExtension& o) {
    if (this == &o) return *this;
    release();
    n = o.n;
    phi = o.phi;
    m = o.m;
    if (o.pol) {
        allocate();
        for (unsigned int i = 0; i < m; ++i) pol[i] = o.pol[i];
    }
    return *this;
}

LvCyclotomicExtension::~LvCyclotomicExtension() { release(); }

// ---- reduction ----

void simplyRoots(LvZn* c, unsigned int count, const LvCyclotomicExtension* ext) {
    const unsigned int phi = ext->getPhi();
    const int* pol = ext->getPolynomial();
    // Goes from the top down, because replacing x^i by −x^(i − φ) times the lower terms of pol
    // changes coefficients below i that may still lie at φ or above. For m = 3, φ = 2, {a, b, c}
    // becomes {a − c, b − c, 0}. With count ≤ φ nothing happens.
    for (unsigned int i = count; i-- > phi;) {
        if (c[i] == 0) continue;
        const LvZn top(c[i]);
        for (unsigned int j = 0; j < phi; ++j) {
            const int f = pol[j];
            if (f == 0) continue;
            if (f == 1) {
                c[i - phi + j] -= top;
            } else if (f == -1) {
                c[i - phi + j] += top;
            } else {
                c[i - phi + j] -= top * f;
            }
        }
        c[i] = 0;
    }
}

// ---- ring elements ----

void LvCyclotomicRing::init(const LvCyclotomicExtension* e) {
    ext = e;
    coef = new LvZn[e->getM()];
    for (unsigned int i = 0; i < e->getM(); ++i) coef[i] = LvZn(e->getModulus());
}

void LvCyclotomicRing::release() {
    delete[] coef;
    coef = nullptr;
}

LvCyclotomicRing::LvCyclotomicRing() : coef(nullptr), ext(nullptr) {}
LvCyclotomicRing::LvCyclotomicRing(const LvCyclotomicRing& o) : coef(nullptr), ext(nullptr) {
    if (o.ext) {
        init(o.ext);
        for (unsigned int i = 0; i < ext->getM(); ++i) coef[i] = o.coef[i];
    }
}
LvCyclotomicRing::LvCyclotomicRing(const LvCyclotomicExtension& e) : LvCyclotomicRing(&e) {}
LvCyclotomicRing::LvCyclotomicRing(const LvCyclotomicExtension* e) : coef(nullptr), ext(nullptr) { init(e); }
LvCyclotomicRing::LvCyclotomicRing(int c, const LvCyclotomicExtension& e) : LvCyclotomicRing(c, &e) {}
LvCyclotomicRing::LvCyclotomicRing(int c, const LvCyclotomicExtension* e) : coef(nullptr), ext(nullptr) {
    init(e);
    coef[0] = LvZn(c, e->getModulus());
}
LvCyclotomicRing::LvCyclotomicRing(const int* roots, unsigned int count, const LvCyclotomicExtension& e)
    : LvCyclotomicRing(roots, count, &e) {}
LvCyclotomicRing::LvCyclotomicRing(const int* roots, unsigned int count, const LvCyclotomicExtension* e)
    : coef(nullptr), ext(nullptr) {
    init(e);
    setRoots(roots, count);
}
LvCyclotomicRing::~LvCyclotomicRing() { release(); }

void LvCyclotomicRing::setRoots(const int* roots, unsigned int count) {
    const unsigned int m = ext->getM();
    for (unsigned int i = 0; i < m; ++i) coef[i] = 0;
    // ζ^m = 1, so entry i counts for ζ^(i mod m) and the array may be longer than m.
    for (unsigned int i = 0; i < count; ++i)
        if (roots[i]) coef[i % m] += LvZn(roots[i], ext->getModulus());
    simply();
}

LvCyclotomicRing& LvCyclotomicRing::operator=(const LvCyclotomicRing& o) {
    if (this == &o) return *this;
    if (!o.ext) {
        release();
        ext = nullptr;
        return *this;
    }
    if (ext != o.ext) {
        release();
        init(o.ext);
    }
    for (unsigned int i = 0; i < ext->getM(); ++i) coef[i] = o.coef[i];
    return *this;
}

LvCyclotomicRing& LvCyclotomicRing::operator=(int c) {
    for (unsigned int i = 1; i < ext->getM(); ++i) coef[i] = 0;
    coef[0] = LvZn(c, ext->getModulus());
    return *this;
}

// The index wraps modulo m. After a write at φ or above, simply() must run before a product or
// comparison, since those read only the first φ coefficients.
LvZn& LvCyclotomicRing::operator[](unsigned int i) { return coef[i % ext->getM()]; }
const LvZn& LvCyclotomicRing::operator[](unsigned int i) const { return coef[i % ext->getM()]; }

// Both sides must be reduced and of the same extension; the reduced form is unique, so φ residues
// decide equality.
bool LvCyclotomicRing::operator==(const LvCyclotomicRing& o) const {
    for (unsigned int i = 0; i < ext->getPhi(); ++i)
        if (coef[i].asLvN() != o.coef[i].asLvN()) return false;
    return true;
}

bool LvCyclotomicRing::operator==(int c) const {
    if (!(coef[0] == LvZn(c, ext->getModulus()))) return false;
    for (unsigned int i = 1; i < ext->getPhi(); ++i)
        if (!(coef[i] == 0)) return false;
    return true;
}

void LvCyclotomicRing::simply() { simplyRoots(coef, ext->getM(), ext); }

// The kernel path converts the factors, multiplies and converts back. The other path builds the
// schoolbook product in the extension's scratch and writes coef only after folding, so o may be
// *this. Elements of one extension share that scratch, so two such products must not run at the
// same time.
void LvCyclotomicRing::multiply(const LvCyclotomicRing& o) {
    if (kernelApplies(ext)) {
        lvcyclo::Kernel k(ext->getM(), ext->getModulus());
        lvcyclo::Kernel::Elem a = k.in(coef);
        if (&o == this) {
            k.sqr(a, a);
        } else {
            k.mul(a, a, k.in(o.coef));
        }
        k.out(a, coef, ext->getModulus());
        return;
    }
    const unsigned int phi = ext->getPhi();
    LvZn* t = ext->getScratch();
    const unsigned int len = 2 * phi - 1;
    for (unsigned int i = 0; i < len; ++i) t[i] = 0;
    LvZn prod(coef[0]);
    for (unsigned int i = 0; i < phi; ++i) {
        if (coef[i] == 0) continue;
        for (unsigned int j = 0; j < phi; ++j) {
            prod = coef[i];
            prod *= o.coef[j];
            t[i + j] += prod;
        }
    }
    simplyRoots(t, len, ext);
    for (unsigned int i = 0; i < phi; ++i) coef[i] = t[i];
}

void LvCyclotomicRing::square() {
    if (kernelApplies(ext)) {
        // multiply() recognises its own object and uses the kernel's squaring; it does not call
        // square(), so the two cannot recurse.
        multiply(*this);
        return;
    }
    const unsigned int phi = ext->getPhi();
    LvZn* t = ext->getScratch();
    const unsigned int len = 2 * phi - 1;
    for (unsigned int i = 0; i < len; ++i) t[i] = 0;
    LvZn prod(coef[0]);
    for (unsigned int i = 0; i < phi; ++i) {
        for (unsigned int j = i + 1; j < phi; ++j) {
            prod = coef[i];
            prod *= coef[j];
            t[i + j] += prod;
        }
    }
    // Mixed products were formed once each and count twice, the squares added below count once, so
    // the doubling has to come first: a + bx gives a², 2ab and b².
    for (unsigned int i = 0; i < len; ++i) t[i] += t[i];
    for (unsigned int i = 0; i < phi; ++i) {
        prod = coef[i];
        prod *= coef[i];
        t[2 * i] += prod;
    }
    simplyRoots(t, len, ext);
    for (unsigned int i = 0; i < phi; ++i) coef[i] = t[i];
}

LvCyclotomicRing& LvCyclotomicRing::operator*=(const LvCyclotomicRing& o) {
    if (&o == this) {
        square();
    } else {
        multiply(o);
    }
    return *this;
}

LvCyclotomicRing LvCyclotomicRing::operator*(const LvCyclotomicRing& o) const { return LvCyclotomicRing(*this) *= o; }

LvCyclotomicRing& LvCyclotomicRing::operator*=(int c) {
    for (unsigned int i = 0; i < ext->getM(); ++i) coef[i] *= c;
    return *this;
}

LvCyclotomicRing LvCyclotomicRing::operator*(int c) const { return LvCyclotomicRing(*this) *= c; }

LvCyclotomicRing& LvCyclotomicRing::operator^=(unsigned int e) {
    // Converts once and stays in the kernel's form for the whole power, where repeated multiply()
    // calls would convert at every step.
    if (kernelApplies(ext)) {
        lvcyclo::Kernel k(ext->getM(), ext->getModulus());
        lvcyclo::Kernel::Elem x = k.in(coef);
        k.pow(x, e);
        k.out(x, coef, ext->getModulus());
        return *this;
    }
    LvCyclotomicRing b(*this);
    *this = 1;
    while (e) {
        if (e & 1) multiply(b);
        e >>= 1;
        if (e) b.square();
    }
    return *this;
}

LvCyclotomicRing LvCyclotomicRing::operator^(unsigned int e) const { return LvCyclotomicRing(*this) ^= e; }

LvCyclotomicRing& LvCyclotomicRing::operator^=(const LvN& e) {
    if (kernelApplies(ext)) {
        lvcyclo::Kernel k(ext->getM(), ext->getModulus());
        lvcyclo::Kernel::Elem x = k.in(coef);
        k.pow(x, e);
        k.out(x, coef, ext->getModulus());
        return *this;
    }
    // table[d] holds x^d for d = 1 .. 15; entry 0 is never read, because a zero digit skips the
    // multiplication.
    std::vector<LvCyclotomicRing> table(16, LvCyclotomicRing(ext));
    table[1] = *this;
    for (unsigned int i = 2; i < 16; ++i) {
        table[i] = table[i - 1];
        table[i].multiply(*this);
    }
    *this = 1;
    // Rounds up to whole 4-bit digits, taken from the top. e = 43 has two: digit 2 gives x^2, four
    // squarings give x^32, and digit 11 gives x^43.
    const unsigned int windows = (e.bits() + 3) / 4;
    for (unsigned int w = windows; w-- > 0;) {
        for (int s = 0; s < 4; ++s) square();
        unsigned int d = 0;
        for (unsigned int b = 4; b-- > 0;) d = (d << 1) | (e(4 * w + b) ? 1u : 0u);
        if (d) multiply(table[d]);
    }
    return *this;
}

LvCyclotomicRing LvCyclotomicRing::operator^(const LvN& e) const { return LvCyclotomicRing(*this) ^= e; }

// e is indexed by the automorphism and read from 1 to m − 1, so it needs m entries.
LvCyclotomicRing& LvCyclotomicRing::operator^=(const unsigned int* e) {
    if (kernelApplies(ext)) {
        lvcyclo::Kernel k(ext->getM(), ext->getModulus());
        lvcyclo::Kernel::Elem x = k.in(coef);
        k.powVector(x, e);
        k.out(x, coef, ext->getModulus());
        return *this;
    }
    const unsigned int m = ext->getM();
    LvCyclotomicRing result(1, ext), sigma(ext);
    for (unsigned int i = 1; i < m; ++i) {
        if (e[i] == 0 || gcd(i, m) != 1) continue;
        for (unsigned int j = 0; j < m; ++j) sigma.coef[j] = 0;
        // σ_i sends ζ^j to ζ^(ij mod m). Images can land at φ or above and must be folded before
        // the power: for m = 9, σ_2 takes ζ^4 to ζ^8, which becomes −ζ^5 − ζ^2.
        for (unsigned int j = 0; j < m; ++j)
            if (!(coef[j] == 0)) sigma.coef[(unsigned long)i * j % m] += coef[j];
        sigma.simply();
        sigma ^= e[i];
        result.multiply(sigma);
    }
    return *this = result;
}

LvCyclotomicRing LvCyclotomicRing::operator^(const unsigned int* e) const { return LvCyclotomicRing(*this) ^= e; }

// Compares with each ζ^i and returns the exponent in 1 .. m, or 0 when none matches. The element 1
// yields m, which keeps 0 free for failure.
unsigned int LvCyclotomicRing::rootOfUnity() const {
    const unsigned int m = ext->getM();
    LvCyclotomicRing z(ext);
    for (unsigned int i = m; i >= 1; --i) {
        for (unsigned int j = 0; j < m; ++j) z.coef[j] = 0;
        z.coef[i % m] = 1;
        z.simply();
        if (*this == z) return i;
    }
    return 0;
}

// Gives 0 unless y = x^pk is nonzero with y² = y, 1 if x^(pk/p) is already its own square, and 2
// otherwise. For pk = 9, p = 3, x = 1 gives 1 and x = ζ gives 2, since ζ^9 = 1 but ζ^3 differs
// from ζ^6.
int rootOfUnityJS(LvCyclotomicRing x, unsigned int p, unsigned int pk) {
    LvCyclotomicRing y = x ^ pk;
    if (y == 0) return 0;
    LvCyclotomicRing y2 = y * y;
    if (y != y2) return 0;
    LvCyclotomicRing z = x ^ (pk / p);
    LvCyclotomicRing z2 = z * z;
    return z == z2 ? 1 : 2;
}
