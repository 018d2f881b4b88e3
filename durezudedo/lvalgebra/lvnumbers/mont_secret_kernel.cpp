// Fixed-window powers and Fermat inverses on plain words for secret exponents
// and bases (mont_secret_kernel.h). Every window squares w times and multiplies
// once by an entry read from the whole table under masks; every product stays
// in n words through a masked subtraction. The products are this unit's own
// loops or the MULX/ADX and IFMA kernels, chosen by the processor flags, and
// every value reaches them as a pointer or a number, so that the binary
// constant-time check follows each instruction the DSA nonce runs.
#include "mont_secret_kernel.h"

#include "lvaddmul_cpu.h"
#include "lvmontexp.h"
#include "lvwordops.h"

namespace {

// The products are inlined into the power: out of line, their pointers and
// the word count would reach them joined over every call, which the binary
// check can no longer tell apart from secrets.
#define LV_MONTK_INLINE inline __attribute__((always_inline))

// The empty asm hides a mask's value from the optimiser, which would
// otherwise see that it is all ones or zero and turn it back into a branch.
inline LvWord hide(LvWord mask) {
    __asm__("" : "+r"(mask));
    return mask;
}

inline void zeroWords(LvWord* d, unsigned n) {
    for (unsigned i = 0; i < n; ++i) d[i] = 0;
}

// r = s − top·m for top 0 or 1, without a branch on top (r may be s).
inline void subTop(LvWord* r, const LvWord* s, LvWord top, const LvWord* m, unsigned n) {
    const LvWord mask = hide(LvWord(0) - top);
    LvWord br = 0;
    for (unsigned i = 0; i < n; ++i) r[i] = lvw::subb(s[i], m[i] & mask, br);
}

// a = a − m when a ≥ m, without a branch (t: n words of scratch).
inline void reduceOnce(LvWord* a, LvWord* t, const LvWord* m, unsigned n) {
    LvWord br = 0;
    for (unsigned i = 0; i < n; ++i) t[i] = lvw::subb(a[i], m[i], br);
    const LvWord keep = hide(LvWord(0) - (br ^ 1));
    for (unsigned i = 0; i < n; ++i) a[i] ^= (a[i] ^ t[i]) & keep;
}

// t[0..n] = a·b·W^(−n) + u·m·W^(−n) word by word (operand scanning, one
// reduction step per word of a), for a, b below W^n; returns t[n], 0 or 1: the
// value stays below 2·W^n at every step and ends below W^n + m. t: n + 2 words.
LV_MONTK_INLINE LvWord montMulPortable(LvWord* t, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp,
                              unsigned n) {
    zeroWords(t, n + 2);
    for (unsigned i = 0; i < n; ++i) {
        LvWord c = 0;
        for (unsigned j = 0; j < n; ++j) t[j] = lvw::mac(a[i], b[j], t[j], c, c);
        LvWord cy = 0;
        t[n] = lvw::addc(t[n], c, cy);
        t[n + 1] = cy;
        const LvWord u = t[0] * mp;
        lvw::mac(u, m[0], t[0], 0, c);  // the low word, zero by the choice of u
        for (unsigned j = 1; j < n; ++j) t[j - 1] = lvw::mac(u, m[j], t[j], c, c);
        cy = 0;
        t[n - 1] = lvw::addc(t[n], c, cy);
        t[n] = t[n + 1] + cy;
    }
    return t[n];
}

// Whether the MULX/ADX kernels serve n words. The flag is read at each
// product, not kept: clang spills a kept flag as the low octet of a word
// whose other octets held secrets, which the binary check then reads as one.
LV_MONTK_INLINE bool adxServes(unsigned n) {
#ifdef LV_HAVE_ADX_KERNEL
    return n >= 4 && lvcpu::hasMulxAdx;
#else
    (void)n;
    return false;
#endif
}

// r = a·b·W^(−n) mod m, below W^n, for a, b below W^n (r may be a or b); t:
// 2n + 2 words of scratch.
LV_MONTK_INLINE void mul(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp, unsigned n,
                         LvWord* t) {
#ifdef LV_HAVE_ADX_KERNEL
    if (adxServes(n)) {
        zeroWords(t, 2 * n + 2);
        const LvWord top = lvcpu::montMulAdx(t, a, b, m, mp, n);
        lvcpu::subTopAdx(r, t + n, top, m, n);
        return;
    }
#endif
    const LvWord top = montMulPortable(t, a, b, m, mp, n);
    subTop(r, t, top, m, n);
}

LV_MONTK_INLINE void sqr(LvWord* r, const LvWord* a, const LvWord* m, LvWord mp, unsigned n, LvWord* t) {
#ifdef LV_HAVE_ADX_KERNEL
    if (adxServes(n)) {
        lvcpu::sqrAdx(t, a, n);
        const LvWord top = lvcpu::montRedAdx(t, m, mp, n);
        lvcpu::subTopAdx(r, t + n, top, m, n);
        return;
    }
#endif
    mul(r, a, a, m, mp, n, t);
}

// The w bits of e from bit `from` up (0 above its eWords words); from is public.
inline LvWord exponentBits(const LvWord* e, unsigned eWords, unsigned from, unsigned w) {
    LvWord d = 0;
    for (unsigned k = w; k-- > 0;) {
        const unsigned bit = from + k;
        const unsigned word = bit / 64;
        const LvWord b = word < eWords ? (e[word] >> (bit % 64)) & 1 : 0;
        d = (d << 1) | b;
    }
    return d;
}

}  // namespace

namespace lvmontk {

void powFixed(LvWord* r, const LvWord* x, const LvWord* e, unsigned eWords, unsigned bits, const LvWord* m,
              LvWord mp, const LvWord* rr, unsigned n, LvWord* w) {
    if (bits == 0) bits = 1;
    const unsigned wb = windowBits(bits), size = 1u << wb;
    LvWord* table = w;
    LvWord* acc = table + size_t(size) * n;
    LvWord* sel = acc + n;
    LvWord* t = sel + n;
    // The base and the Montgomery 1 (W^2n · 1 · W^(−n)), below W^n.
    mul(table + n, x, rr, m, mp, n, t);
    zeroWords(sel, n);
    sel[0] = 1;
    mul(table, rr, sel, m, mp, n, t);
#ifdef LV_HAVE_ADX_KERNEL
    // The 52-bit limb kernel takes the base and 1 below m in its own
    // Montgomery form, R = W^n·2^k: both doubled k times, each doubling
    // followed by a masked subtraction (m has its top bit set, so one
    // subtraction brings a value below W^n under m).
    if (lvcpu::hasIfma && lvcpu::ifmaServes(n) && (m[n - 1] >> 63) != 0) {
        LvWord* base = table + n;
        LvWord* unit = table;
        reduceOnce(base, sel, m, n);
        reduceOnce(unit, sel, m, n);
        for (unsigned k = lvcpu::ifmaRadixShift(n); k > 0; --k) {
            lvw::shiftInMod(base, 0, sel, m, n);
            lvw::shiftInMod(unit, 0, sel, m, n);
        }
        lvcpu::montExpFixedIfma(r, base, unit, e, eWords, bits, wb, m, mp, n);
        reduceOnce(r, sel, m, n);
        return;
    }
#endif
    for (unsigned j = 2; j < size; ++j) {
        LvWord* entry = table + size_t(j) * n;
        if (j % 2 == 0) sqr(entry, table + size_t(j / 2) * n, m, mp, n, t);
        else mul(entry, table + size_t(j - 1) * n, table + n, m, mp, n, t);
    }
    const unsigned windows = (bits + wb - 1) / wb;
    longSelectEntry(acc, table, size, exponentBits(e, eWords, (windows - 1) * wb, wb), n);
    for (unsigned j = windows - 1; j-- > 0;) {
        longSelectEntry(sel, table, size, exponentBits(e, eWords, j * wb, wb), n);
        for (unsigned k = 0; k < wb; ++k) sqr(acc, acc, m, mp, n, t);
        mul(acc, acc, sel, m, mp, n, t);
    }
    // Out of Montgomery form: the product with the plain 1 is at most m (m
    // itself when the power is 0 mod m); one masked subtraction brings it below.
    zeroWords(sel, n);
    sel[0] = 1;
    mul(r, acc, sel, m, mp, n, t);
    reduceOnce(r, sel, m, n);
}

void inverseFixed(LvWord* r, const LvWord* a, const LvWord* m, LvWord mp, const LvWord* rr, unsigned n,
                  unsigned bits, LvWord* w) {
    LvWord* e = w + powScratch(n, bits);
    LvWord br = 0;
    for (unsigned i = 0; i < n; ++i) e[i] = lvw::subb(m[i], i == 0 ? 2 : 0, br);
    powFixed(r, a, e, n, bits, m, mp, rr, n, w);
}

void mulModFixed(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp, const LvWord* rr,
                 unsigned n, LvWord* w) {
    LvWord* t = w;              // the products' 2n + 2
    LvWord* u = t + 2 * n + 2;  // a·b·W^(−n)
    LvWord* v = u + n;          // the masked subtractions' scratch
    // With b below m each product is below 2m: one masked subtraction brings
    // it below m.
    mul(u, a, b, m, mp, n, t);
    reduceOnce(u, v, m, n);
    mul(r, u, rr, m, mp, n, t);
    reduceOnce(r, v, m, n);
}

LvWord finishPrivate(unsigned char* out, unsigned k, const LvWord* s, const LvWord* b, const LvWord* x,
                     const LvWord* e, unsigned eWords, unsigned eBits, const LvWord* m, LvWord mp, const LvWord* rr,
                     unsigned n, LvWord* w) {
    LvWord* v = w;      // the message
    LvWord* u = v + n;  // the check's power
    LvWord* p = u + n;  // the scratch of the product, then of the power
    mulModFixed(v, s, b, m, mp, rr, n, p);
    // The check against the public key: every word compared, one answer.
    powFixed(u, v, e, eWords, eBits, m, mp, rr, n, p);
    LvWord diff = 0;
    for (unsigned i = 0; i < n; ++i) diff |= u[i] ^ x[i];
    const LvWord same = hide(((diff | (0 - diff)) >> 63) ^ 1);
    // Octet i from the end is octet i % 8 of word i / 8: the positions follow
    // k and n only.
    for (unsigned i = 0; i < k; ++i) {
        const unsigned word = i / 8;
        const LvWord value = word < n ? v[word] : 0;
        out[k - 1 - i] = static_cast<unsigned char>(value >> (8 * (i % 8)));
    }
    return 0 - same;
}

}  // namespace lvmontk
