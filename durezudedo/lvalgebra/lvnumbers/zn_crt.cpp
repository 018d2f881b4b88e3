// Chinese remaindering (Garner) and square roots modulo a prime (Tonelli–Shanks).
#include <vector>

#include "LvException.h"
#include "lvzn.h"

LvN crt(const LvZn* a, unsigned int k) {
    if (k == 0) return LvN();
    std::vector<LvZn> coef;
    coef.reserve(k);
    coef.emplace_back();
    for (unsigned int i = 1; i < k; ++i) {
        const LvModulus* mi = a[i].getModulus();
        LvZn prod(1, mi);
        for (unsigned int j = 0; j < i; ++j) prod *= LvZn(LvN(*a[j].getModulus()), mi);
        coef.push_back(1 / prod);
    }
    LvN x = a[0].asLvN();
    LvN M(*a[0].getModulus());
    for (unsigned int i = 1; i < k; ++i) {
        const LvModulus* mi = a[i].getModulus();
        LvZn y = a[i] - LvZn(x, mi);
        y *= coef[i];
        x += y.asLvN() * M;
        M *= *mi;
    }
    return x;
}

namespace {
// Compared as plain values, whatever the representation.
bool isOne(const LvZn& x) { return x.asLvN() == 1u; }
}  // namespace

#define LV_SQRT_NONRESIDUE "Number a is not a quadratic residue modulo n."

LvZn sqrt(const LvZn& a) {
    if (a == 0) return a;
    const LvModulus* pm = a.getModulus();
    const LvN p(*pm);
    if ((p.asUI() & 3) == 3) {
        LvZn r = a ^ ((p + 1u) >> 2);
        // Only a residue has a root; a non-residue is refused, never returned as a root.
        if (!((r * r).asLvN() == a.asLvN()))
            LV_THROW(LvArgumentRangeException, LV_SQRT_NONRESIDUE, "LvZn sqrt(const LvZn&)");
        return r;
    }
    const LvN av = a.asLvN();
    if (jacobi(av, p) != 1)
        LV_THROW(LvArgumentRangeException, LV_SQRT_NONRESIDUE, "LvZn sqrt(const LvZn&)");
    // The least non-residue of a prime is small; the bound stops a composite n.
    unsigned int c = 2;
    for (unsigned int tries = 0;; ++tries) {
        if (tries > 10000)
            LV_THROW(LvArgumentRangeException, LV_SQRT_NONRESIDUE, "LvZn sqrt(const LvZn&)");
        if (jacobi(LvN(c, 1), p) == -1) break;
        do ++c; while (!isprime(c));
    }
    LvN q = p - 1u;
    unsigned int s = 0;
    while (q.isEven()) {
        q >>= 1;
        ++s;
    }
    LvZn z = LvZn(LvN(c, 1), pm) ^ q;
    LvZn r = a ^ ((q - 1u) >> 1);
    LvZn t = a * r * r;
    r *= a;
    while (!isOne(t)) {
        unsigned int i = 0;
        LvZn tt(t);
        while (!isOne(tt)) {
            tt *= tt;
            if (++i >= s)
                LV_THROW(LvArgumentRangeException, LV_SQRT_NONRESIDUE, "LvZn sqrt(const LvZn&)");
        }
        LvZn b(z);
        for (unsigned int j = 0; j + i + 1 < s; ++j) b *= b;
        z = b * b;
        r *= b;
        t *= z;
        s = i;
    }
    return r;
}
