// LvCryptoEp: the group primitives on coordinate arrays and the multiples of a
// point that keeps its multiples 2^i·P (non-adjacent form, additions only).
#include <memory>
#include <vector>

#include "LvException.h"
#include "lvcryptoep/lvcryptoeppoint.h"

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

// With the multiples of g at hand, k·g is one addition or subtraction per nonzero
// digit of the non-adjacent form of k and no doubling. The scalar is first padded
// by the number of points (when known) to a fixed length, so that the loop runs the
// same number of steps for every scalar.
void LvCryptoEp::assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    const LvCryptoEpPoint* G = pt(g);
    const LvN e = padScalar(k);
    const unsigned b = e.bits();
    if (!G->multiples || G->multipleCount < b + 2) {
        LvAbelianGroup::assignMultiple(r, k, g);
        return;
    }
    std::vector<int> naf(size_t(b) + 1, 0);
    e.getNAF(naf.data());
    // r may be g itself: the result is formed apart and assigned at the end.
    LvCryptoEpPoint acc(this);
    unsigned long* A = acc.coordinates();
    for (unsigned i = 0; i <= b; ++i) {
        if (naf[i] == 1)
            point_addition(A, G->multiples[i]->coordinates(), 1);
        else if (naf[i] == -1)
            point_addition(A, G->multiples[i]->coordinates(), -1);
        naf[i] = 0;
    }
    *pt(r) = acc;
}
