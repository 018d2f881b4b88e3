// LvCryptoEp: the group primitives on coordinate arrays and the multiples of a
// point that keeps its multiples 2^i·P (non-adjacent form, additions only).
#include <memory>
#include <vector>

#include "LvException.h"
#include "lvcryptoep/cryptoep_fast.h"
#include "lvcryptoep/lvcryptoeppoint.h"
#include "lvnumbers/lvctcheck.h"

namespace {

inline LvCryptoEpPoint* pt(LvGroupElem* g) { return static_cast<LvCryptoEpPoint*>(g); }
inline const LvCryptoEpPoint* pt(const LvGroupElem* g) { return static_cast<const LvCryptoEpPoint*>(g); }

}  // namespace

void LvCryptoEp::assign(LvGroupElem* g, const LvGroupElem* h) const {
    if (h)
        *pt(g) = *pt(h);
    else
        *pt(g) = LvCryptoEpPoint(this);
}

void LvCryptoEp::assign(LvGroupElem* g, const unsigned char* oct, unsigned int len) const {
    std::unique_ptr<LvGroupElem> t(createNew(oct, len));
    assign(g, t.get());
}

LvGroupElem* LvCryptoEp::createNew(const LvGroupElem* h) const {
    if (h) return new LvCryptoEpPoint(*pt(h));
    return new LvCryptoEpPoint(this);
}

void LvCryptoEp::add(LvGroupElem* g) const { point_doubling(pt(g)->coordinates()); }

void LvCryptoEp::add(LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h)
        point_doubling(pt(g)->coordinates());
    else
        point_addition(pt(g)->coordinates(), pt(h)->coordinates(), 1);
}

void LvCryptoEp::sub(LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h)
        setInfinityWords(pt(g)->coordinates());
    else
        point_addition(pt(g)->coordinates(), pt(h)->coordinates(), -1);
}

void LvCryptoEp::rev(LvGroupElem* g) const { field.minus(pt(g)->coordinates() + stride); }

bool LvCryptoEp::eq(const LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h) return true;
    std::unique_ptr<LvGroupElem> d(createDif(g, h));
    return field.eq_zero(pt(d.get())->coordinates() + 2 * stride);
}

bool LvCryptoEp::isMember(const LvGroupElem* g) const { return pt(g)->getCurve() == this && pt(g)->isCorrectPoint(); }

bool LvCryptoEp::hasCombFor(const LvWord* G) const { return fast && fast->combBase && fast->combBase(*this, G); }

// With the multiples of g at hand, k·g is one addition or subtraction per nonzero
// digit of the non-adjacent form of k and no doubling; for the standard P-256
// generator, one per signed 7-bit window of the precomputed table instead. The
// scalar is first padded by the number of points (when known) to a fixed length,
// so that the loop runs the same number of steps for every scalar. Without them,
// the fixed window of the group interface runs on the coordinate arrays (the
// same width, table and steps, without an element object per entry).
void LvCryptoEp::assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    multiple(r, k, g, true);
}

// Public scalars: no padding, zero digits skipped (a point without a table by
// the width-5 non-adjacent form), and the result brought to affine form by the
// variable-time inversion.
void LvCryptoEp::assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    multiple(r, k, g, false);
}

void LvCryptoEp::multiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g, bool secret) const {
    const LvCryptoEpPoint* G = pt(g);
    if (!fast || G->getCurve() != this) {
        LvAbelianGroup::assignMultiple(r, k, g);
        return;
    }
    const LvN e = secret ? padScalar(k) : k;
    multipleOf(r, lvcryptoep::Scalar{e.words(), e.digits(), e.bits()}, &e, g, secret);
}

// The padded nonce's words and public length: the loops below read neither
// its value's length nor its value (but by masks).
void LvCryptoEp::assignMultipleSecret(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int eBits,
                                      const LvGroupElem* g) const {
    if (!fast || pt(g)->getCurve() != this) {
        LvAbelianGroup::assignMultipleSecret(r, e, eWords, eBits, g);
        return;
    }
    multipleOf(r, lvcryptoep::Scalar{e, eWords, eBits}, nullptr, g, true);
}

// The path follows e.bits only, which for a secret scalar is its padded length.
// A public one also comes as the number itself (publicE) for the width-5 form.
void LvCryptoEp::multipleOf(LvGroupElem* r, const lvcryptoep::Scalar& e, const LvN* publicE, const LvGroupElem* g,
                            bool secret) const {
    const LvCryptoEpPoint* G = pt(g);
    const unsigned b = e.bits;
    // r may be g itself: the result is formed apart and assigned at the end.
    LvCryptoEpPoint acc(this);
    acc.publicValue = !secret;
    G->ensureMultiples();
    if ((G->multiples || G->combBase) && fast->comb &&
        fast->comb(*this, acc.coordinates(), e, G->coordinates(), this->b.getWords(), secret)) {
    } else if (G->multiples && G->multipleCount >= b + 2 && b <= lvcryptoep::kNafMaxBits) {
        fast->nafSum(*this, acc.coordinates(), e, G->multiples, secret);
    } else if (!secret && publicE) {
        fast->wnaf(*this, acc.coordinates(), *publicE, G->coordinates());
    } else {
        // A secret scalar's windows cover its own padded length: the top one
        // holds its top bit.
        uint32_t a = b;
        if (a < getScalarBits() && publicE) a = getScalarBits();
        const uint32_t ex = a + a / 2;
        uint32_t w;
        if (ex <= 3) {
            w = 1;
        } else {
            uint32_t c = 2;
            while (c < 16 && ex >= ((c * c) << (c + 1))) ++c;
            w = (a / (c - 1) + (1u << (c - 1)) < a / c + (1u << c)) ? c - 1 : c;
        }
        LvWordMem table((1u << w) * 7 * stride);
        fast->window(*this, acc.coordinates(), e, a, w, table.getWords(), G->coordinates());
    }
    *pt(r) = acc;
}

// x of a point from a secret multiple: the inversion by the fixed chain of the
// prime and products on fixed words; only whether it is the infinity and x
// itself are published.
LvN LvCryptoEp::asPublicLvN(const LvGroupElem* g) const {
    const LvCryptoEpPoint* P = pt(g);
    if (!fast || !fast->inv || P->getCurve() != this) return asLvN(g);
    const unsigned k = words, s = stride;
    const LvWord* w = P->coordinates();
    LvWord any = 0;
    for (unsigned i = 0; i < k; ++i) any |= w[2 * s + i];
    LvWord inf = ((any | (LvWord(0) - any)) >> 63) ^ 1;
    LV_CT_PUBLIC(&inf, sizeof inf);
    if (inf)
        LV_THROW(LvDivByZeroException, "Converted element is point at infinity.",
                 "LvN LvCryptoEp::asPublicLvN(const LvGroupElem *g) const");
    LvWordMem zi(3 * k), x(3 * k);
    fast->inv(zi.getWords(), w + 2 * s);
    field.sqr(zi.getWords());
    field.copy(x.getWords(), w);
    field.mul(x.getWords(), zi.getWords());
    LV_CT_PUBLIC(x.getWords(), sizeof(LvWord) * k);
    const LvN v(reinterpret_cast<const unsigned long*>(x.getWords()), k);
    longClear(zi.getWords(), 3 * k);
    return v;
}

// k1·g1 + k2·g2 for public scalars: each multiple on its own public path (the
// generator's from its table, no doubling) and one addition.
void LvCryptoEp::assignScalarProductPublic(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                           const LvGroupElem* g2) const {
    if (!fast || pt(g1)->getCurve() != this || pt(g2)->getCurve() != this) {
        LvAbelianGroup::assignScalarProduct(r, k1, g1, k2, g2);
        return;
    }
    LvCryptoEpPoint a(this), b2(this);
    multiple(&a, k1, g1, false);
    multiple(&b2, k2, g2, false);
    point_addition(a.coordinates(), b2.coordinates(), 1);
    *pt(r) = a;
    pt(r)->publicValue = true;
}
