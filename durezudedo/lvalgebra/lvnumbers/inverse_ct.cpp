// The inverse of a secret modulo an odd public modulus in constant time (the
// RSA masking value's inverse): the division steps of Bernstein and Yang,
// 62 at a time on the values' low limbs under masks, each batch's matrix
// then applied to the whole values and to their coefficients modulo m, for
// a number of steps that only the public bit length decides. No branch and
// no memory index follows the value, its inverse or the gcd.
#include <cstdint>

#include "lvlong.h"

namespace {

typedef __int128 i128;
constexpr LvWord M62 = ~LvWord(0) >> 2;

// The mask, hidden from the optimiser, which would otherwise turn a selection
// by a known bit back into a branch.
inline LvWord hide(LvWord m) {
    __asm__("" : "+r"(m));
    return m;
}

// Signed numbers are L limbs of 62 bits, the lowest first, the top limb
// signed and holding the rest. r = the n words of a (below 2^(62 L - 62)).
void toLimbs(int64_t* r, const LvWord* a, LvWordLen n, LvWordLen L) {
    for (LvWordLen j = 0; j < L; ++j) {
        const LvWordLen w = (LvWordLen)((62ull * j) / 64);
        const unsigned o = (unsigned)((62ull * j) % 64);
        LvWord v = 0;
        if (w < n) v = a[w] >> o;
        if (o > 2 && w + 1 < n) v |= a[w + 1] << (64 - o);
        r[j] = (int64_t)(v & M62);
    }
}

// Carries of every limb into the next: limbs below the top in [0, 2^62).
void propagate(int64_t* a, LvWordLen L) {
    for (LvWordLen i = 0; i + 1 < L; ++i) {
        a[i + 1] += a[i] >> 62;
        a[i] &= (int64_t)M62;
    }
}

// 62 division steps from delta on the low 62 bits of f (odd) and g: the
// matrix t = [u v; q r] with 2^62 (f', g') = (u f + v g, q f + r g), its
// entries at most 2^62 in size. A step: where delta > 0 and g is odd,
// (delta, f, g) become (-delta, g, -f); then g += f where g is odd, g /= 2,
// delta += 1.
int64_t divsteps62(int64_t delta, LvWord f, LvWord g, int64_t* t) {
    LvWord u = 1, v = 0, q = 0, r = 1;
    for (int i = 0; i < 62; ++i) {
        const LvWord sw = hide((LvWord)((0 - delta) >> 63) & (0 - (g & 1)));
        const LvWord xf = (f ^ g) & sw, xu = (u ^ q) & sw, xv = (v ^ r) & sw;
        f ^= xf;
        u ^= xu;
        v ^= xv;
        g = ((g ^ xf) ^ sw) - sw;
        q = ((q ^ xu) ^ sw) - sw;
        r = ((r ^ xv) ^ sw) - sw;
        delta = (int64_t)(((LvWord)delta ^ sw) - sw) + 1;
        const LvWord odd = hide(0 - (g & 1));
        g = (g + (f & odd)) >> 1;
        q += u & odd;
        r += v & odd;
        u <<= 1;
        v <<= 1;
    }
    t[0] = (int64_t)u;
    t[1] = (int64_t)v;
    t[2] = (int64_t)q;
    t[3] = (int64_t)r;
    return delta;
}

// (f, g) = t (f, g) / 2^62, exactly.
void updateFg(int64_t* f, int64_t* g, const int64_t* t, LvWordLen L) {
    const int64_t u = t[0], v = t[1], q = t[2], r = t[3];
    i128 cf = (i128)u * f[0] + (i128)v * g[0];
    i128 cg = (i128)q * f[0] + (i128)r * g[0];
    cf >>= 62;
    cg >>= 62;
    for (LvWordLen i = 1; i < L; ++i) {
        cf += (i128)u * f[i] + (i128)v * g[i];
        cg += (i128)q * f[i] + (i128)r * g[i];
        f[i - 1] = (int64_t)((LvWord)cf & M62);
        g[i - 1] = (int64_t)((LvWord)cg & M62);
        cf >>= 62;
        cg >>= 62;
    }
    f[L - 1] = (int64_t)cf;
    g[L - 1] = (int64_t)cg;
}

// (d, e) = t (d, e) / 2^62 (mod m), from and into (-2m, m): the multiples of
// m that clear the low 62 bits are added (with m once more for a negative
// input, which keeps the range), and the sum shifted down. mInv = m^-1 mod
// 2^62.
void updateDe(int64_t* d, int64_t* e, const int64_t* t, const int64_t* m, LvWord mInv, LvWordLen L) {
    const int64_t u = t[0], v = t[1], q = t[2], r = t[3];
    const int64_t sd = d[L - 1] >> 63, se = e[L - 1] >> 63;
    int64_t md = (u & sd) + (v & se);
    int64_t me = (q & sd) + (r & se);
    i128 cd = (i128)u * d[0] + (i128)v * e[0];
    i128 ce = (i128)q * d[0] + (i128)r * e[0];
    md -= (int64_t)((mInv * (LvWord)cd + (LvWord)md) & M62);
    me -= (int64_t)((mInv * (LvWord)ce + (LvWord)me) & M62);
    cd += (i128)m[0] * md;
    ce += (i128)m[0] * me;
    cd >>= 62;
    ce >>= 62;
    for (LvWordLen i = 1; i < L; ++i) {
        cd += (i128)u * d[i] + (i128)v * e[i] + (i128)m[i] * md;
        ce += (i128)q * d[i] + (i128)r * e[i] + (i128)m[i] * me;
        d[i - 1] = (int64_t)((LvWord)cd & M62);
        e[i - 1] = (int64_t)((LvWord)ce & M62);
        cd >>= 62;
        ce >>= 62;
    }
    d[L - 1] = (int64_t)cd;
    e[L - 1] = (int64_t)ce;
}

// a + m where a is negative (a above -2m), then the carries.
void addWhereNegative(int64_t* a, const int64_t* m, LvWordLen L) {
    const int64_t s = (int64_t)hide((LvWord)(a[L - 1] >> 63));
    for (LvWordLen i = 0; i < L; ++i) a[i] += m[i] & s;
    propagate(a, L);
}

// -a where s is all ones, then the carries.
void negateWhere(int64_t* a, int64_t s, LvWordLen L) {
    for (LvWordLen i = 0; i < L; ++i) a[i] = (a[i] ^ s) - s;
    propagate(a, L);
}

}  // namespace

// f = m, g = x, d = 0, e = 1 keep d x = f and e x = g (mod m). After the
// steps that Bernstein and Yang's bound gives for bits (f^2 + 4 g^2 below
// 5 * 2^(2 bits)), g is zero and f is plus or minus gcd(x, m); further steps
// leave f and d.
LvWord longInverseOddCt(LvWord* inv, const LvWord* x, const LvWord* m, LvWordLen n, unsigned bits,
                        LvWord* work) {
    const LvWordLen L = longInverseOddCtLimbs(bits);
    int64_t* f = reinterpret_cast<int64_t*>(work);
    int64_t* g = f + L;
    int64_t* d = g + L;
    int64_t* e = d + L;
    int64_t* ml = e + L;
    toLimbs(ml, m, n, L);
    toLimbs(g, x, n, L);
    for (LvWordLen i = 0; i < L; ++i) {
        f[i] = ml[i];
        d[i] = 0;
        e[i] = 0;
    }
    e[0] = 1;
    // m^-1 mod 2^64 by Newton's steps from m (right to 3 bits for odd m).
    LvWord mInv = m[0];
    for (int k = 0; k < 5; ++k) mInv *= 2 - m[0] * mInv;
    const unsigned steps = bits < 46 ? (49 * bits + 80) / 17 : (49 * bits + 57) / 17;
    int64_t delta = 1;
    for (unsigned k = 0; k < steps; k += 62) {
        int64_t t[4];
        delta = divsteps62(delta, (LvWord)f[0], (LvWord)g[0], t);
        updateFg(f, g, t, L);
        updateDe(d, e, t, ml, mInv, L);
    }
    // The gcd is 1 where |f| = 1; then x^-1 = d for f = 1, -d for f = -1,
    // brought from (-2m, m) into [0, m).
    const int64_t sf = (int64_t)hide((LvWord)(f[L - 1] >> 63));
    negateWhere(f, sf, L);
    LvWord diff = (LvWord)f[0] ^ 1;
    for (LvWordLen i = 1; i < L; ++i) diff |= (LvWord)f[i];
    const LvWord ok = ((diff | (0 - diff)) >> 63) - 1;
    addWhereNegative(d, ml, L);
    negateWhere(d, sf, L);
    addWhereNegative(d, ml, L);
    for (LvWordLen w = 0; w < n; ++w) {
        const LvWordLen j = (LvWordLen)((64ull * w) / 62);
        const unsigned o = (unsigned)((64ull * w) % 62);
        LvWord v = j < L ? (LvWord)d[j] >> o : 0;
        if (j + 1 < L) v |= (LvWord)d[j + 1] << (62 - o);
        inv[w] = v & ok;
    }
    return ok;
}
