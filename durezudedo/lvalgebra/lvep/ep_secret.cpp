// LvEp: multiples by secret scalars on fixed words. The coordinates stay in the
// Montgomery form of the field's modulus, as the points' residues hold them;
// the products are the fixed-size Montgomery routines of the modulus (or the
// constant-time product for other word counts), the sums and differences
// masked. Neither the steps nor the memory reads follow the scalar or the
// points' coordinates: the table is read whole by masks, every window adds
// (a zero window's sum is formed and dropped), and the point at infinity is
// taken by mask.
#include "LvException.h"
#include "lvep/ep_secret_impl.h"
#include "lvep/lveppoint.h"

namespace {

// The constant-time product of the word counts without fixed-size routines.
struct CtMont {
    static void mul(LvWord* t, const LvWord* a, const LvWord* b, const EpCurve* c) {
        longMontMulCt(t, a, b, c->p, c->mp, c->n);
    }
    static void sqr(LvWord* t, const LvWord* a, const EpCurve* c) {
        longMontMulCt(t, a, a, c->p, c->mp, c->n);
    }
};

// The fixed-size routine of n words (FixedMont's number), -1 where there is
// none; type1 as the modulus chooses it (words 1 ... n - 2 zero).
int fixedRoute(unsigned n, bool type1) {
#define LV_EPK_ROUTE(r, N) \
    if (n == N) return r + (type1 ? 1 : 0);
    LV_EPK_ROUTES(LV_EPK_ROUTE)
#undef LV_EPK_ROUTE
    return -1;
}

// The curve's public words for the kernel.
EpCurve curveWords(const LvEp& c) {
    const LvModulus& m = *c.getModulus();
    const unsigned n = m.digits();
    EpCurve k;
    k.p = m.words();
    k.A = c.getA().getV().getWords();
    k.R2 = m.getMontR2().getWords();
    k.mp = m.getMontFactor();
    k.n = n;
    k.pBits = m.bits();
    k.aMinus3 = c.isAMinus3() ? 1 : 0;
    k.route = n >= 3 ? fixedRoute(n, longEqualsZero(m.words() + 1, n - 2)) : -1;
    return k;
}

// x := X/Z² and y := Y/Z³ (y may be null) as plain words; Z ≠ 0. w is the
// kernel's scratch with the Montgomery 1 set (setOne).
template <class F>
void affine(const EpCurve* c, LvWord* w, const LvWord* P, LvWord* x, LvWord* y) {
    const unsigned n = c->n;
    LvWord* T = w + 2 * n;
    const LvWord* one = T + 14 * n;
    LvWord *zi = T, *e = T + n, *z2 = T + 2 * n, *plain = T + 3 * n;
    // 1/Z = Z^(p − 2) (plain) by fixed windows, back to Montgomery form.
    longAssign(e, c->p, n);
    longSubDigit(e, n, 2);
    longMontExpFixed(zi, P + 2 * n, e, n, c->pBits, c->p, c->mp, one, one, n);
    fMul<F>(c, w, zi, zi, c->R2);
    longClear(plain, n);
    plain[0] = 1;
    fSqr<F>(c, w, z2, zi);
    fMul<F>(c, w, x, P, z2);
    fMul<F>(c, w, x, x, plain);
    if (y) {
        fMul<F>(c, w, z2, z2, zi);
        fMul<F>(c, w, y, P + n, z2);
        fMul<F>(c, w, y, y, plain);
    }
}

const LvEpPoint* pt(const LvGroupElem* g) { return static_cast<const LvEpPoint*>(g); }

}  // namespace

bool LvEp::kernelServes(const LvGroupElem* g) const {
    return p.getReductionKind() == 1 && g && pt(g)->getCurve() == this && a.getRepresentation() == 1;
}

// The point kernel (ep_secret_impl.h) on the words of G, through the
// fixed-size routines where p has them (ep_secret_kernel.cpp).
void LvEp::multipleWords(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int bits,
                         const LvGroupElem* g) const {
    const LvEpPoint* G = pt(g);
    LvEpPoint* R = static_cast<LvEpPoint*>(r);
    // G is public (a generator or a peer's checked point).
    if (G->isInfinity()) {
        R->set(this);
        return;
    }
    const EpCurve c = curveWords(*this);
    const unsigned n = c.n;
    LvWordMem mem(lvepk::multipleScratch(n, bits) + 6 * size_t(n));
    LvWord* acc = mem.getWords();
    LvWord* g1 = acc + 3 * n;
    longAssign(g1, G->getX().getV().getWords(), n);
    longAssign(g1 + n, G->getY().getV().getWords(), n);
    longAssign(g1 + 2 * n, G->getZ().getV().getWords(), n);
    if (c.route >= 0)
        lvepk::multipleFixed(acc, &c, g1, e, eWords, bits, g1 + 3 * n);
    else
        multiple<CtMont>(acc, &c, g1, e, eWords, bits, g1 + 3 * n);
    // r may be g: the table holds what it needed of g.
    R->set(this);
    longAssign(R->X.representationWords(), acc, n);
    longAssign(R->Y.representationWords(), acc + n, n);
    longAssign(R->Z.representationWords(), acc + 2 * n, n);
    longClear(mem.getWords(), mem.count());
}

// The scalar's words as they are stored, over the longer of the curve's scalar
// length and those words: the length shows, not the value.
void LvEp::assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    if (!kernelServes(g)) {
        LvAbelianGroup::assignMultiple(r, k, g);
        return;
    }
    unsigned bits = 64 * k.digits();
    if (bits < getScalarBits()) bits = getScalarBits();
    const unsigned c = (bits + 63) / 64;
    LvWordMem e(c);
    longvAssign(e.getWords(), c, k.words(), k.digits());
    multipleWords(r, e.getWords(), c, bits, g);
    longClear(e.getWords(), c);
}

void LvEp::assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    LvAbelianGroup::assignMultiple(r, k, g);
}

void LvEp::assignMultipleSecret(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int eBits,
                                const LvGroupElem* g) const {
    if (!kernelServes(g)) {
        LvAbelianGroup::assignMultipleSecret(r, e, eWords, eBits, g);
        return;
    }
    multipleWords(r, e, eWords, eBits, g);
}

bool LvEp::affineWords(const LvGroupElem* g, LvWord* x, LvWord* y) const {
    const LvEpPoint* P = pt(g);
    const EpCurve c = curveWords(*this);
    const unsigned n = c.n;
    const size_t scratch = lvepk::affineScratch(n);
    LvWordMem w(scratch + 3 * size_t(n));
    LvWord* pw = w.getWords() + scratch;
    longAssign(pw, P->getX().getV().getWords(), n);
    longAssign(pw + n, P->getY().getV().getWords(), n);
    longAssign(pw + 2 * n, P->getZ().getV().getWords(), n);
    const bool inf = publicZero(pw + 2 * n, n);
    if (!inf) {
        if (c.route >= 0) {
            lvepk::affineFixed(&c, w.getWords(), pw, x, y);
        } else {
            setOne<CtMont>(&c, w.getWords());
            affine<CtMont>(&c, w.getWords(), pw, x, y);
        }
    }
    longClear(w.getWords(), w.count());
    return !inf;
}

// x of a point from a secret multiple, published once formed.
LvN LvEp::asPublicLvN(const LvGroupElem* g) const {
    if (!kernelServes(g)) return asLvN(g);
    const unsigned n = p.digits();
    LvWordMem x(n);
    if (!affineWords(g, x.getWords(), nullptr))
        LV_THROW(LvDivByZeroException, "Converted element is point at infinity.",
                 "LvN LvEp::asPublicLvN(const LvGroupElem *g) const");
    LV_CT_PUBLIC(x.getWords(), sizeof(LvWord) * n);
    return LvN(reinterpret_cast<const unsigned long*>(x.getWords()), n);
}

// The affine form by the fixed chain, then published: the point becomes (x, y,
// 1) as a decoded point is.
void LvEp::publishSecret(LvGroupElem* g) const {
    if (!kernelServes(g)) return;
    const unsigned n = p.digits();
    LvWordMem x(n), y(n);
    if (!affineWords(g, x.getWords(), y.getWords())) return;
    LV_CT_PUBLIC(x.getWords(), sizeof(LvWord) * n);
    LV_CT_PUBLIC(y.getWords(), sizeof(LvWord) * n);
    *static_cast<LvEpPoint*>(g) = LvEpPoint(LvN(reinterpret_cast<const unsigned long*>(x.getWords()), n),
                                            LvN(reinterpret_cast<const unsigned long*>(y.getWords()), n), this);
}

// 04, x and y of a secret point (a shared secret) from the words of its affine
// coordinates, by shifts.
bool LvEp::secretOctets(const LvGroupElem* g, unsigned char* oct) const {
    const unsigned n = p.digits(), len = fieldOctets();
    LvWordMem x(n), y(n);
    if (!affineWords(g, x.getWords(), y.getWords())) return false;
    oct[0] = 0x04;
    for (unsigned i = 0; i < len; ++i) {
        const unsigned sh = 8 * (i % 8);
        oct[len - i] = (unsigned char)(x.getWords()[i / 8] >> sh);
        oct[2 * len - i] = (unsigned char)(y.getWords()[i / 8] >> sh);
    }
    longClear(x.getWords(), n);
    longClear(y.getWords(), n);
    return true;
}
