// Fixed-window exponentiation in Montgomery form for secret exponents: every
// window squares w times and multiplies once by a table entry that is read from
// the whole table under masks, and every product stays in n words through a
// masked subtraction, so neither the operations nor the memory reads follow the
// data.
#include <cstring>

#include "LvCpu.h"
#include "LvWordMem.h"
#include "lvmontexp.h"
#include "lvwordops.h"

namespace {

// r = s − top·m for top 0 or 1, without a branch on top (r may be s).
inline void subTop(LvWord* r, const LvWord* s, LvWord top, const LvWord* m, LvWordLen n) {
    const LvWord mask = 0 - top;
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) r[i] = lvw::subb(s[i], m[i] & mask, br);
}

// Products of values below W^n: a·b·W^(−n) is below W^n + m, and taking m off
// when it reaches W^n (the carry word) leaves it below W^n again, so the values
// stay in n words with one masked subtraction per product and no comparison.
// Only the result is brought below m.
struct Mont {
    const LvWord* m;
    LvWord mp;
    LvWordLen n;
    LvWord* t;  // 2n + 2 words of scratch
    bool adx;

    // r = a·b·W^(−n) mod m, below W^n; r may be a or b.
    void mul(LvWord* r, const LvWord* a, const LvWord* b) const {
#ifdef LV_HAVE_ADX_KERNEL
        if (adx) {
            std::memset(t, 0, sizeof(LvWord) * (2 * n + 2));
            const LvWord top = lvcpu::montMulAdx(t, a, b, m, mp, n);
            lvcpu::subTopAdx(r, t + n, top, m, n);
            return;
        }
#endif
        const LvWord top = longMontgomeryMulRsa(t, a, b, m, mp, n);
        subTop(r, t, top, m, n);
    }
    void sqr(LvWord* r, const LvWord* a) const {
#ifdef LV_HAVE_ADX_KERNEL
        if (adx) {
            lvcpu::sqrAdx(t, a, n);
            const LvWord top = lvcpu::montRedAdx(t, m, mp, n);
            lvcpu::subTopAdx(r, t + n, top, m, n);
            return;
        }
#endif
        longClassicSqr(t, a, n);
        const LvWord top = longMontgomeryReductionCarry(t, m, mp, n);
        subTop(r, t, top, m, n);
    }
};

#if defined(__x86_64__) && defined(__GNUC__)
// Chosen once: the portable switch clears the processor's features at start-up.
const bool SELECT_AVX2 = lvcpu::features().avx2;
#else
const bool SELECT_AVX2 = false;
#endif

void selectEntry(LvWord* r, const LvWord* table, unsigned int size, LvWord d, LvWordLen n) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (SELECT_AVX2 && n % 4 == 0) {
        longSelectEntryAvx2(r, table, size, d, n);
        return;
    }
#endif
    longSelectEntry(r, table, size, d, n);
}

// a = a − m when a ≥ m, without a branch (t: n words of scratch).
inline void reduceOnce(LvWord* a, LvWord* t, const LvWord* m, LvWordLen n) {
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) t[i] = lvw::subb(a[i], m[i], br);
    const LvWord keep = 0 - (br ^ 1);
    for (LvWordLen i = 0; i < n; ++i) a[i] ^= (a[i] ^ t[i]) & keep;
}

// a = 2a mod m for a < m, without a branch (t: n words of scratch).
inline void doubleMod(LvWord* a, LvWord* t, const LvWord* m, LvWordLen n) { lvw::shiftInMod(a, 0, t, m, n); }

inline LvWord exponentBits(const LvWord* e, LvWordLen eWords, unsigned int from, unsigned int w) {
    LvWord d = 0;
    for (unsigned int k = w; k-- > 0;) {
        const unsigned int bit = from + k;
        const LvWordLen word = bit / 64;
        const LvWord b = word < eWords ? (e[word] >> (bit % 64)) & 1 : 0;
        d = (d << 1) | b;
    }
    return d;
}

}  // namespace

void longMontExpFixed(LvWord* r, const LvWord* x, const LvWord* e, LvWordLen eWords,
                      unsigned int bits, const LvWord* m, LvWord mp, const LvWord* one,
                      const LvWord* rr, LvWordLen n) {
    if (bits == 0) bits = 1;
    // Window width: the table costs 2^w products, the windows bits/w products
    // and 2^w·n words of masked reads each.
    const unsigned int w = bits > 768 ? 5 : bits > 160 ? 4 : bits > 40 ? 3 : 1;
    const unsigned int size = 1u << w;
    LvWordMem mem((size + 2) * n + 2 * n + 2);
    LvWord* table = mem.getWords();
    LvWord* acc = table + (size_t)size * n;
    LvWord* sel = acc + n;
#ifdef LV_HAVE_ADX_KERNEL
    const bool adx = n >= 4 && lvcpu::hasMulxAdx;
#else
    const bool adx = false;
#endif
    const Mont mont{m, mp, n, sel + n, adx};

    mont.mul(table + n, x, rr);
#ifdef LV_HAVE_ADX_KERNEL
    // The 52-bit limb kernels take the base and 1 in their own Montgomery form,
    // with R = W^n·2^k: the forms for W^n doubled k times, each doubling followed
    // by a masked subtraction (the values are below m, m having its top bit set).
    if (lvcpu::hasIfma && lvcpu::ifmaServes(n) && (m[n - 1] >> 63) != 0) {
        LvWord* base = table + n;
        LvWord* unit = table + 2 * n;
        std::memcpy(unit, one, sizeof(LvWord) * n);
        reduceOnce(base, sel, m, n);
        reduceOnce(unit, sel, m, n);
        for (unsigned int k = lvcpu::ifmaRadixShift(n); k > 0; --k) {
            doubleMod(base, sel, m, n);
            doubleMod(unit, sel, m, n);
        }
        lvcpu::montExpFixedIfma(r, base, unit, e, eWords, bits, w, m, mp, n);
        reduceOnce(r, sel, m, n);
        return;
    }
#endif
    std::memcpy(table, one, sizeof(LvWord) * n);
    for (unsigned int j = 2; j < size; ++j) {
        LvWord* entry = table + (size_t)j * n;
        if (j % 2 == 0) mont.sqr(entry, table + (size_t)(j / 2) * n);
        else mont.mul(entry, table + (size_t)(j - 1) * n, table + n);
    }

    const unsigned int windows = (bits + w - 1) / w;
    selectEntry(acc, table, size, exponentBits(e, eWords, (windows - 1) * w, w), n);
    // The entry is read before the window's squarings: the vector reads of the
    // table then overlap the integer work of the first squaring.
    for (unsigned int j = windows - 1; j-- > 0;) {
        selectEntry(sel, table, size, exponentBits(e, eWords, j * w, w), n);
        for (unsigned int k = 0; k < w; ++k) mont.sqr(acc, acc);
        mont.mul(acc, acc, sel);
    }
    // Out of Montgomery form: a product with the plain 1 gives at most m (m itself
    // when the power is 0 mod m), then one masked subtraction of m when r ≥ m.
    std::memset(sel, 0, sizeof(LvWord) * n);
    sel[0] = 1;
    mont.mul(r, acc, sel);
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) sel[i] = lvw::subb(r[i], m[i], br);
    const LvWord keep = 0 - (br ^ 1);  // all ones: r ≥ m, take the difference
    for (LvWordLen i = 0; i < n; ++i) r[i] ^= (r[i] ^ sel[i]) & keep;
}

bool longMontExpPairServes(const LvWord* mA, const LvWord* mB, LvWordLen n) {
#ifdef LV_HAVE_ADX_KERNEL
    return lvcpu::hasIfma && lvcpu::ifmaServesPair(n) && mA[n - 1] != 0 && mB[n - 1] != 0;
#else
    (void)mA, (void)mB, (void)n;
    return false;
#endif
}

bool longMontExpFixedPair(LvWord* rA, LvWord* rB, const LvWord* xA, const LvWord* xB,
                          const LvWord* eA, LvWordLen eAWords, unsigned int bitsA,
                          const LvWord* eB, LvWordLen eBWords, unsigned int bitsB,
                          const LvWord* mA, LvWord mpA, const LvWord* oneA, const LvWord* rrA,
                          const LvWord* mB, LvWord mpB, const LvWord* oneB, const LvWord* rrB,
                          LvWordLen n) {
    if (!longMontExpPairServes(mA, mB, n)) return false;
#ifdef LV_HAVE_ADX_KERNEL
    unsigned int bits = bitsA > bitsB ? bitsA : bitsB;
    if (bits == 0) bits = 1;
    const unsigned int w = bits > 768 ? 5 : bits > 160 ? 4 : bits > 40 ? 3 : 1;
    LvWordMem mem(5 * n);
    LvWord* baseA = mem.getWords();
    LvWord* unitA = baseA + n;
    LvWord* baseB = unitA + n;
    LvWord* unitB = baseB + n;
    LvWord* t = unitB + n;
    // The bases and 1 below m (the reduced product: the moduli need not have
    // their top bit set), then in the kernel's Montgomery form as in
    // longMontExpFixed.
    longMontMulCt(baseA, xA, rrA, mA, mpA, n);
    longMontMulCt(baseB, xB, rrB, mB, mpB, n);
    std::memcpy(unitA, oneA, sizeof(LvWord) * n);
    std::memcpy(unitB, oneB, sizeof(LvWord) * n);
    reduceOnce(unitA, t, mA, n);
    reduceOnce(unitB, t, mB, n);
    for (unsigned int k = lvcpu::ifmaRadixShift(n); k > 0; --k) {
        doubleMod(baseA, t, mA, n);
        doubleMod(unitA, t, mA, n);
        doubleMod(baseB, t, mB, n);
        doubleMod(unitB, t, mB, n);
    }
    lvcpu::montExpFixedIfmaPair(rA, rB, baseA, baseB, unitA, unitB, eA, eAWords, eB, eBWords,
                                bits, w, mA, mpA, mB, mpB, n);
    reduceOnce(rA, t, mA, n);
    reduceOnce(rB, t, mB, n);
    return true;
#else
    (void)rA, (void)rB, (void)xA, (void)xB, (void)eA, (void)eAWords, (void)bitsA, (void)eB;
    (void)eBWords, (void)bitsB, (void)mpA, (void)oneA, (void)rrA, (void)mpB, (void)oneB;
    (void)rrB;
    return false;
#endif
}

void longMontMulCt(LvWord* r, const LvWord* a, const LvWord* b, const LvWord* m, LvWord mp,
                   LvWordLen n) {
    LvWordMem mem(3 * n + 2);
    LvWord* v = mem.getWords();
#ifdef LV_HAVE_ADX_KERNEL
    const bool adx = n >= 4 && lvcpu::hasMulxAdx;
#else
    const bool adx = false;
#endif
    const Mont mont{m, mp, n, v + n, adx};
    // a·b·W^(−n) < b + m < 2m: one masked subtraction brings it below m.
    mont.mul(v, a, b);
    LvWord* d = v + n;
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) d[i] = lvw::subb(v[i], m[i], br);
    const LvWord keep = 0 - (br ^ 1);
    for (LvWordLen i = 0; i < n; ++i) r[i] = v[i] ^ ((v[i] ^ d[i]) & keep);
}

void longModWideCt(LvWord* r, const LvWord* t, const LvWord* m, LvWord mp, const LvWord* rr,
                   LvWordLen n) {
    LvWordMem mem(2 * n);
    LvWord* u = mem.getWords();
    longAssign(u, t, 2 * n);
    // t·W^(−n), below W^n + m, brought below W^n; the product with W^(2n) mod m
    // then gives t mod m.
    const LvWord top = longMontgomeryReductionCarry(u, m, mp, n);
    subTop(u, u, top, m, n);
    longMontMulCt(r, u, rr, m, mp, n);
}

void longMontExpPublic(LvWord* r, const LvWord* x, LvWord e, const LvWord* m, LvWord mp,
                       const LvWord* rr, LvWordLen n) {
    if (e == 0) {
        longClear(r, n);
        r[0] = n == 1 && m[0] == 1 ? 0 : 1;
        return;
    }
    LvWordMem mem(4 * n + 2);
    LvWord* xm = mem.getWords();
    LvWord* plain = xm + n;
#ifdef LV_HAVE_ADX_KERNEL
    const bool adx = n >= 4 && lvcpu::hasMulxAdx;
#else
    const bool adx = false;
#endif
    const Mont mont{m, mp, n, plain + n, adx};
    longAssign(plain, x, n);
    mont.mul(xm, x, rr);
    longAssign(r, xm, n);
    // Left to right from below the top bit; the product for bit 0 takes the plain x,
    // which takes the power out of Montgomery form. An even e ends with a product
    // by the plain 1 instead.
    int bit = 63 - __builtin_clzll(e);
    if (bit == 0) {
        longClear(plain, n);
        plain[0] = 1;
        mont.mul(r, r, plain);
    }
    while (bit-- > 0) {
        mont.sqr(r, r);
        if ((e >> bit) & 1u) {
            mont.mul(r, r, bit ? xm : plain);
        } else if (bit == 0) {
            longClear(plain, n);
            plain[0] = 1;
            mont.mul(r, r, plain);
        }
    }
    // A product with a plain factor below m is below 2m: one masked subtraction of m
    // (the base may be a secret, as in the check of a decryption).
    LvWord br = 0;
    for (LvWordLen i = 0; i < n; ++i) plain[i] = lvw::subb(r[i], m[i], br);
    const LvWord keep = 0 - (br ^ 1);
    for (LvWordLen i = 0; i < n; ++i) r[i] ^= (r[i] ^ plain[i]) & keep;
}
