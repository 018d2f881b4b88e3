// LvEp's secret multiples and affine conversion for the word counts with
// fixed-size Montgomery routines (every brainpool field among them): the point
// kernel of ep_secret_impl.h with direct calls into mont_fixed.cpp, chosen by
// a switch on the public routine number (not through a function pointer), so
// that the binary constant-time check can follow every instruction the kernel
// runs.
#include "lvep/ep_secret_impl.h"

namespace lvepk {

void multipleFixed(LvWord* acc, const EpCurve* c, const LvWord* G, const LvWord* e, unsigned eWords,
                   unsigned bits, LvWord* scratch) {
    multiple<FixedMont>(acc, c, G, e, eWords, bits, scratch);
}

void affineFixed(const EpCurve* c, LvWord* w, const LvWord* P, LvWord* x, LvWord* y) {
    const unsigned n = c->n;
    LvWord* T = w + 2 * n;
    const LvWord* one = setOne<FixedMont>(c, w);
    LvWord *zi = T, *z2 = T + 2 * n, *plain = T + 3 * n;
    LvWord* table = w + 17 * n;
    LvWord* sel = table + 16 * n;
    LvWord* e = sel + n;
    // The exponent p − 2 (p odd, above 2).
    LvWord br = 0;
    for (unsigned i = 0; i < n; ++i) e[i] = lvw::subb(c->p[i], i == 0 ? 2 : 0, br);
    // Z^j for j < 16, in Montgomery form.
    copyWords(table, one, n);
    copyWords(table + n, P + 2 * n, n);
    for (unsigned j = 2; j < 16; ++j)
        fMul<FixedMont>(c, w, table + size_t(j) * n, table + size_t(j - 1) * n, P + 2 * n);
    // 1/Z = Z^(p − 2) by windows of four bits from the top; each window reads
    // the whole table by masks.
    copyWords(zi, one, n);
    for (unsigned j = (c->pBits + 3) / 4; j-- > 0;) {
        for (unsigned k = 0; k < 4; ++k) fSqr<FixedMont>(c, w, zi, zi);
        const LvWord d = (e[j / 16] >> (4 * (j % 16))) & 15;
        zeroWords(sel, n);
        for (unsigned k = 0; k < 16; ++k) {
            const LvWord diff = d ^ k;
            pick(sel, table + size_t(k) * n, ((diff | (LvWord(0) - diff)) >> 63) - 1, n);
        }
        fMul<FixedMont>(c, w, zi, zi, sel);
    }
    zeroWords(plain, n);
    plain[0] = 1;
    fSqr<FixedMont>(c, w, z2, zi);
    fMul<FixedMont>(c, w, x, P, z2);
    fMul<FixedMont>(c, w, x, x, plain);
    if (y) {
        fMul<FixedMont>(c, w, z2, z2, zi);
        fMul<FixedMont>(c, w, y, P + n, z2);
        fMul<FixedMont>(c, w, y, y, plain);
    }
}

}  // namespace lvepk
