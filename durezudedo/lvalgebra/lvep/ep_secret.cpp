// LvEp: multiples by secret scalars on fixed words. The coordinates stay in the
// Montgomery form of the field's modulus, as the points' residues hold them;
// the products are the fixed-size Montgomery routines of the modulus (or the
// constant-time product for other word counts), the sums and differences
// masked. Neither the steps nor the memory reads follow the scalar or the
// points' coordinates: the table is read whole by masks, every window adds
// (a zero window's sum is formed and dropped), and the point at infinity is
// taken by mask.
#include <initializer_list>

#include "LvException.h"
#include "lvep/lveppoint.h"
#include "lvnumbers/lvctcheck.h"
#include "lvnumbers/lvmontexp.h"
#include "lvnumbers/lvwordops.h"

namespace {

// The word counts that have fixed-size Montgomery routines (lvspecial.h).
bool hasFixedRoutines(unsigned n) {
    for (unsigned k : {3u, 4u, 5u, 6u, 7u, 8u, 12u, 16u})
        if (k == n) return true;
    return false;
}

// The empty asm hides a mask's value from the optimiser, which would
// otherwise see that it is all ones or zero and turn the masked reads below
// back into a choice of address or a branch.
inline LvWord hide(LvWord mask) {
    __asm__("" : "+r"(mask));
    return mask;
}

// All ones when the n words of a are zero, else 0.
LvWord zeroMask(const LvWord* a, unsigned n) {
    LvWord d = 0;
    for (unsigned i = 0; i < n; ++i) d |= a[i];
    return hide(((d | (LvWord(0) - d)) >> 63) - 1);
}

// r := a where mask is all ones, else r unchanged.
void pick(LvWord* r, const LvWord* a, LvWord mask, unsigned n) {
    mask = hide(mask);
    for (unsigned i = 0; i < n; ++i) r[i] = (a[i] & mask) | (r[i] & ~mask);
}

// The field GF(p) on n words in Montgomery form, values below p.
class Field {
public:
    Field(const LvModulus& m, LvWord* scratch)
        : n(m.digits()), p(m.words()), mp(m.getMontFactor()), t(scratch), mul_(nullptr), sqr_(nullptr) {
        if (hasFixedRoutines(n)) {
            mul_ = m.getMontMul();
            sqr_ = m.getMontSqr();
        }
    }

    // r := a·b; r may be a or b.
    void mul(LvWord* r, const LvWord* a, const LvWord* b) const {
        if (!mul_) {
            longMontMulCt(r, a, b, p, mp, n);
            return;
        }
        mul_(t, a, b, p, mp, n);
        for (unsigned i = 0; i < n; ++i) r[i] = t[i];
    }
    void sqr(LvWord* r, const LvWord* a) const {
        if (!sqr_) {
            longMontMulCt(r, a, a, p, mp, n);
            return;
        }
        sqr_(t, a, p, mp, n);
        for (unsigned i = 0; i < n; ++i) r[i] = t[i];
    }
    // r := a + b: the sum less p kept when the sum carried or did not borrow.
    void add(LvWord* r, const LvWord* a, const LvWord* b) const {
        LvWord c = 0, br = 0;
        for (unsigned i = 0; i < n; ++i) r[i] = lvw::addc(a[i], b[i], c);
        for (unsigned i = 0; i < n; ++i) t[i] = lvw::subb(r[i], p[i], br);
        pick(r, t, LvWord(0) - (c | (br ^ 1)), n);
    }
    // r := a − b: p added back by mask when the difference borrowed.
    void sub(LvWord* r, const LvWord* a, const LvWord* b) const {
        LvWord br = 0, c = 0;
        for (unsigned i = 0; i < n; ++i) r[i] = lvw::subb(a[i], b[i], br);
        const LvWord m = hide(LvWord(0) - br);
        for (unsigned i = 0; i < n; ++i) r[i] = lvw::addc(r[i], p[i] & m, c);
    }

    const unsigned n;
    const LvWord* const p;
    const LvWord mp;

private:
    LvWord* const t;  // 2n words
    LvMontMul mul_;
    LvMontSqr sqr_;
};

// Jacobian points (X, Y, Z) as 3n words; Z = 0 is the point at infinity.
class Kernel {
public:
    explicit Kernel(const LvEp& c)
        : mem(17 * c.getModulus()->digits()),
          f(*c.getModulus(), mem.getWords()),
          aMinus3(c.isAMinus3()),
          A(c.getA().getV().getWords()),
          R2(c.getModulus()->getMontR2().getWords()),
          pBits(c.getModulus()->bits()),
          T(mem.getWords() + 2 * f.n) {
        // Montgomery 1 = W^n mod p, from W^(2n) by a product with the plain 1.
        LvWord* plain = T;
        longClear(plain, f.n);
        plain[0] = 1;
        f.mul(T + 14 * f.n, R2, plain);
    }
    ~Kernel() { longClear(mem.getWords(), mem.count()); }

    const LvWord* one() const { return T + 14 * f.n; }

    void setInfinity(LvWord* P) const {
        const unsigned n = f.n;
        longAssign(P, one(), n);
        longAssign(P + n, one(), n);
        longClear(P + 2 * n, n);
    }

    // P := 2P by the formulas alone: the infinity (X, Y, 0) stays at infinity
    // (Z' = 2·Y·Z), and no point of odd order has Y = 0.
    void dbl(LvWord* P) const {
        const unsigned n = f.n;
        LvWord *X = P, *Y = P + n, *Z = P + 2 * n;
        LvWord *M = T, *S = T + n, *U = T + 2 * n, *V = T + 3 * n;
        if (aMinus3) {
            // M = 3·(X − Z²)·(X + Z²)
            f.sqr(U, Z);
            f.sub(V, X, U);
            f.add(U, X, U);
            f.mul(V, V, U);
            f.add(M, V, V);
            f.add(M, M, V);
        } else {
            // M = 3·X² + a·Z⁴
            f.sqr(U, Z);
            f.sqr(U, U);
            f.mul(U, U, A);
            f.sqr(V, X);
            f.add(M, V, V);
            f.add(M, M, V);
            f.add(M, M, U);
        }
        f.mul(U, Y, Z);
        f.add(Z, U, U);  // 2·Y·Z
        f.sqr(V, Y);     // Y²
        f.mul(S, X, V);
        f.add(S, S, S);
        f.add(S, S, S);  // 4·X·Y²
        f.sqr(X, M);
        f.sub(X, X, S);
        f.sub(X, X, S);  // M² − 2S
        f.sqr(V, V);
        f.add(V, V, V);
        f.add(V, V, V);
        f.add(V, V, V);  // 8·Y⁴
        f.sub(S, S, X);
        f.mul(Y, M, S);
        f.sub(Y, Y, V);  // M·(S − X') − 8·Y⁴
        // A point of order 2 (Y = 0, on curves with even order) doubles to the
        // infinity; it is kept as (1, 1, 0), by mask.
        const LvWord inf = zeroMask(Z, n);
        pick(X, one(), inf, n);
        pick(Y, one(), inf, n);
    }

    // P := P + Q with no branch on either point: P at infinity is replaced by
    // Q and Q at infinity keeps P, by masks. Equal x (P = ±Q, or both at
    // infinity) is published and then doubles or gives the infinity: a secret
    // multiple of a point of prime order meets it only for a scalar that is a
    // multiple of the order, or by a chance of about 2^-(bits of p).
    void add(LvWord* P, const LvWord* Q) const {
        const unsigned n = f.n;
        LvWord *X = P, *Y = P + n, *Z = P + 2 * n;
        const LvWord *XQ = Q, *YQ = Q + n, *ZQ = Q + 2 * n;
        LvWord *U1 = T, *U2 = T + n, *S1 = T + 2 * n, *S2 = T + 3 * n, *H = T + 4 * n, *R = T + 5 * n;
        LvWord *ZZ = T + 6 * n, *QQ = T + 7 * n, *W = T + 8 * n, *V = T + 9 * n;
        const LvWord pInf = zeroMask(Z, n), qInf = zeroMask(ZQ, n);
        LvWord* saved = T + 10 * n;
        longAssign(saved, P, 3 * n);
        f.sqr(QQ, ZQ);
        f.sqr(ZZ, Z);
        f.mul(U1, X, QQ);
        f.mul(U2, XQ, ZZ);
        f.mul(S1, Y, QQ);
        f.mul(S1, S1, ZQ);
        f.mul(S2, YQ, ZZ);
        f.mul(S2, S2, Z);
        f.sub(H, U2, U1);
        f.sub(R, S2, S1);
        LvWord equalX = zeroMask(H, n);
        LV_CT_PUBLIC(&equalX, sizeof equalX);
        if (equalX) {
            LvWord same = zeroMask(R, n);
            LV_CT_PUBLIC(&same, sizeof same);
            if (same) {
                longAssign(P, Q, 3 * n);
                dbl(P);
            } else {
                setInfinity(P);
            }
            return;
        }
        f.mul(Z, Z, ZQ);
        f.mul(Z, Z, H);   // Z1·Z2·H
        f.sqr(W, H);      // H²
        f.mul(V, U1, W);  // U1·H²
        f.mul(W, W, H);   // H³
        f.sqr(X, R);
        f.sub(X, X, W);
        f.sub(X, X, V);
        f.sub(X, X, V);  // R² − H³ − 2·U1·H²
        f.sub(V, V, X);
        f.mul(Y, R, V);
        f.mul(S1, S1, W);
        f.sub(Y, Y, S1);  // R·(U1·H² − X') − S1·H³
        pick(P, Q, pInf, 3 * n);
        pick(P, saved, qInf, 3 * n);
    }

    // x := X/Z² and y := Y/Z³ (y may be null) as plain words; Z ≠ 0.
    void affine(const LvWord* P, LvWord* x, LvWord* y) const {
        const unsigned n = f.n;
        LvWord *zi = T, *e = T + n, *z2 = T + 2 * n, *plain = T + 3 * n;
        // 1/Z = Z^(p − 2) (plain) by fixed windows, back to Montgomery form.
        longAssign(e, f.p, n);
        longSubDigit(e, n, 2);
        longMontExpFixed(zi, P + 2 * n, e, n, pBits, f.p, f.mp, one(), one(), n);
        f.mul(zi, zi, R2);
        longClear(plain, n);
        plain[0] = 1;
        f.sqr(z2, zi);
        f.mul(x, P, z2);
        f.mul(x, x, plain);
        if (y) {
            f.mul(z2, z2, zi);
            f.mul(y, P + n, z2);
            f.mul(y, y, plain);
        }
    }

private:
    LvWordMem mem;

public:
    const Field f;

private:
    const bool aMinus3;
    const LvWord* const A;
    const LvWord* const R2;
    const unsigned pBits;
    LvWord* const T;  // 15n words of scratch; the last n hold the Montgomery 1
};

// Bit i of the n words of e (0 above them); i is public.
inline LvWord bitAt(const LvWord* e, unsigned n, unsigned i) {
    const unsigned j = i / 64;
    return j < n ? (e[j] >> (i & 63)) & 1 : 0;
}

const LvEpPoint* pt(const LvGroupElem* g) { return static_cast<const LvEpPoint*>(g); }

}  // namespace

bool LvEp::kernelServes(const LvGroupElem* g) const {
    return p.getReductionKind() == 1 && g && pt(g)->getCurve() == this && a.getRepresentation() == 1;
}

// Left to right with a fixed window: the table of j·G for j = 1 … 2^w − 1
// (entry 0 repeats G, whose sum a zero window forms and drops), w doublings
// and one masked addition per window, over `bits` bits of e.
void LvEp::multipleWords(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int bits,
                         const LvGroupElem* g) const {
    const LvEpPoint* G = pt(g);
    LvEpPoint* R = static_cast<LvEpPoint*>(r);
    // G is public (a generator or a peer's checked point).
    if (G->isInfinity()) {
        R->set(this);
        return;
    }
    Kernel k(*this);
    const unsigned n = k.f.n, P3 = 3 * n;
    const unsigned w = bits > 300 ? 5 : 4, size = 1u << w;
    LvWordMem mem(size_t(size + 3) * P3);
    LvWord* table = mem.getWords();
    LvWord* acc = table + size_t(size) * P3;
    LvWord* sum = acc + P3;
    LvWord* sel = sum + P3;
    LvWord* e1 = table + P3;
    longAssign(e1, G->getX().getV().getWords(), n);
    longAssign(e1 + n, G->getY().getV().getWords(), n);
    longAssign(e1 + 2 * n, G->getZ().getV().getWords(), n);
    longAssign(table, e1, P3);
    longAssign(table + 2 * P3, e1, P3);
    k.dbl(table + 2 * P3);
    for (unsigned j = 3; j < size; ++j) {
        LvWord* E = table + size_t(j) * P3;
        longAssign(E, E - P3, P3);
        k.add(E, e1);
    }
    k.setInfinity(acc);
    for (unsigned i = (bits + w - 1) / w; i-- > 0;) {
        LvWord u = 0;
        for (unsigned j = w; j-- > 0;) u = (u << 1) | bitAt(e, eWords, w * i + j);
        for (unsigned j = 0; j < w; ++j) k.dbl(acc);
        longSelectEntry(sel, table, size, u, P3);
        longAssign(sum, acc, P3);
        k.add(sum, sel);
        pick(acc, sum, LvWord(0) - ((u | (LvWord(0) - u)) >> 63), P3);
    }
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
    Kernel k(*this);
    const unsigned n = k.f.n;
    LvWordMem w(3 * n);
    longAssign(w.getWords(), P->getX().getV().getWords(), n);
    longAssign(w.getWords() + n, P->getY().getV().getWords(), n);
    longAssign(w.getWords() + 2 * n, P->getZ().getV().getWords(), n);
    LvWord inf = zeroMask(w.getWords() + 2 * n, n);
    LV_CT_PUBLIC(&inf, sizeof inf);
    if (!inf) k.affine(w.getWords(), x, y);
    longClear(w.getWords(), 3 * n);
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
