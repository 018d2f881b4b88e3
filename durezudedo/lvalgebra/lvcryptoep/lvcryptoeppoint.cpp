// LvCryptoEpPoint: construction, assignment, the curve check, the multiples of a
// generator (kept in affine form) and printing.
#include "lvcryptoep/lvcryptoeppoint.h"

#include "lvcryptoep/cryptoep_impl.h"
#include "lvcryptoep/p256_kernel.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

LvCryptoEpPoint::LvCryptoEpPoint() : curve(nullptr), multiples(nullptr), multipleCount(0) {}

LvCryptoEpPoint::LvCryptoEpPoint(const LvCryptoEp* c)
    : curve(c), coords(7 * c->getStride()), multiples(nullptr), multipleCount(0) {
    LvWord* w = coords.getWords();
    w[0] = 1;
    w[c->getStride()] = 1;
}

LvCryptoEpPoint::LvCryptoEpPoint(const LvCryptoEpPoint& o)
    : LvGroupElem(), curve(o.curve), multiples(nullptr), multipleCount(0), publicValue(o.publicValue) {
    if (!curve) return;
    const unsigned s = curve->getStride(), k = curve->getWords();
    coords = LvWordMem(7 * s);
    for (unsigned slot = 0; slot < 3; ++slot)
        for (unsigned i = 0; i < k; ++i) coords.getWords()[slot * s + i] = o.coords.getWords()[slot * s + i];
}

LvCryptoEpPoint::LvCryptoEpPoint(const LvN& x, const LvN& y, const LvCryptoEp* c) : LvCryptoEpPoint(c) {
    const LvN rx = x % c->getP(), ry = y % c->getP();
    const unsigned s = c->getStride(), k = c->getWords();
    LvWord* w = coords.getWords();
    for (unsigned i = 0; i < k; ++i) {
        w[i] = i < rx.digits() ? rx.words()[i] : 0;
        w[s + i] = i < ry.digits() ? ry.words()[i] : 0;
        w[2 * s + i] = i == 0 ? 1 : 0;
    }
}

LvCryptoEpPoint& LvCryptoEpPoint::operator=(const LvCryptoEpPoint& o) {
    if (this == &o) return *this;
    curve = o.curve;
    publicValue = o.publicValue;
    if (curve) {
        const unsigned s = curve->getStride(), k = curve->getWords();
        coords.reallocate(7 * s);
        for (unsigned slot = 0; slot < 3; ++slot)
            for (unsigned i = 0; i < k; ++i) coords.getWords()[slot * s + i] = o.coords.getWords()[slot * s + i];
    }
    deleteMultiples();
    return *this;
}

LvCryptoEpPoint::~LvCryptoEpPoint() { deleteMultiples(); }

void LvCryptoEpPoint::deleteMultiples() {
    if (multiples) {
        for (uint32_t i = 0; i < multipleCount; ++i) delete multiples[i];
        delete[] multiples;
    }
    multiples = nullptr;
    multipleCount = 0;
    combBase = false;
    multiplesWanted = false;
    multiplesBuilt.store(false, std::memory_order_relaxed);
}

bool LvCryptoEpPoint::isInfinity() const {
    return !curve || curve->getFieldFunctions().eq_zero(coords.getWords() + 2 * curve->getStride());
}

// Entry i is 2^i·P for i below bits(p) + 3: one more than the bit length of the
// order so that a secret scalar padded by the group order stays on this path.
// The entries are brought to Z = 1 with one inversion for all of them, which
// makes every addition of the multiplication a mixed one.
void LvCryptoEpPoint::asGenerator() {
    deleteMultiples();
    if (!curve) return;
    if (curve->hasCombFor(coordinates())) {
        combBase = true;
        return;
    }
    multiplesWanted = true;
}

void LvCryptoEpPoint::ensureMultiples() const {
    if (!multiplesWanted || multiplesBuilt.load(std::memory_order_acquire)) return;
    // One lock for all points: each point builds once in a process's life.
    static std::mutex building;
    std::lock_guard<std::mutex> lock(building);
    if (multiplesBuilt.load(std::memory_order_relaxed)) return;
    const_cast<LvCryptoEpPoint*>(this)->buildMultiples();
    multiplesBuilt.store(true, std::memory_order_release);
}

void LvCryptoEpPoint::buildMultiples() {
    const uint32_t c = curve->getP().bits() + 3;
    multiples = new LvCryptoEpPoint*[c]();
    multipleCount = c;
    multiples[0] = new LvCryptoEpPoint(*this);
    for (uint32_t i = 1; i < c; ++i) {
        multiples[i] = new LvCryptoEpPoint(*multiples[i - 1]);
        curve->point_doubling(multiples[i]->coordinates());
    }
    const LvCryptoEpField& f = curve->getFieldFunctions();
    const unsigned s = curve->getStride(), k = curve->getWords();
    // prefix[i] = Z_0·…·Z_i over the finite entries (3k words each, for the products).
    std::vector<LvWord> prefix(size_t(c) * s, 0);
    std::vector<LvWord> acc(s, 0), t(s, 0);
    acc[0] = 1;
    for (uint32_t i = 0; i < c; ++i) {
        const LvWord* Z = multiples[i]->coords.getWords() + 2 * s;
        if (!f.eq_zero(Z)) f.mul(acc.data(), Z);
        f.copy(prefix.data() + size_t(i) * s, acc.data());
    }
    if (f.eq_zero(acc.data())) return;
    LvZn inv(1, curve->getModulus());
    inv /= LvZn(acc.data(), k, curve->getModulus());
    const LvN invN = inv.asLvN();
    for (unsigned i = 0; i < k; ++i) acc[i] = i < invN.digits() ? invN.words()[i] : 0;
    // acc = 1/(Z_0·…·Z_i), walking down.
    for (uint32_t i = c; i-- > 0;) {
        LvWord* w = multiples[i]->coords.getWords();
        LvWord* Z = w + 2 * s;
        if (f.eq_zero(Z)) continue;
        // zi = acc·prefix[i-1] is 1/Z_i; then acc := acc·Z_i.
        f.copy(t.data(), acc.data());
        if (i > 0) f.mul(t.data(), prefix.data() + size_t(i - 1) * s);
        f.mul(acc.data(), Z);
        LvWord* T = w + 3 * s;
        f.copy(T, t.data());
        f.sqr(T);
        f.mul(w, T);
        f.mul(T, t.data());
        f.mul(w + s, T);
        f.sub(Z, Z);
        Z[0] = 1;
    }
}

bool LvCryptoEpPoint::isCorrectPoint() const {
    if (!curve) return false;
    const LvModulus* m = curve->getModulus();
    const unsigned s = curve->getStride(), k = curve->getWords();
    const LvWord* w = coords.getWords();
    const LvZn X(w, k, m), Y(w + s, k, m), Z(w + 2 * s, k, m);
    const LvZn z2 = Z * Z;
    const LvZn z4 = z2 * z2;
    LvZn rhs = X * X;
    rhs *= X;
    LvZn t = curve->getA() * X;
    t *= z4;
    rhs += t;
    t = curve->getB() * z4;
    t *= z2;
    rhs += t;
    return Y * Y == rhs;
}

// The results of scalar multiples with secret scalars (signatures, public keys)
// come here, so 1/Z is the fixed chain of the prime (Fermat) rather than the
// variable-time inversion of LvZn; results of the public-scalar multiples
// (verification) take the latter, except on P-256, whose kernel's chain is the
// faster of the two.
void LvCryptoEpPoint::getAffine(LvN& x, LvN& y) const {
    const LvModulus* m = curve->getModulus();
    const unsigned s = curve->getStride(), k = curve->getWords();
    const LvWord* w = coords.getWords();
    const LvCryptoEpFast* fast = nullptr;
    for (const auto& e : lvcryptoep::kPrimes)
        if (e.field.mul == curve->getFieldFunctions().mul) fast = e.fast;
    if (fast == &lvcryptoep::kFastP256 && (!publicValue || !isInfinity())) {
        // The dedicated kernel: its fixed chain is also the faster inversion.
        LvWord xw[4], yw[4];
        lvp256k::kernel().affine(xw, yw, w, s);
        x = LvN(reinterpret_cast<const unsigned long*>(xw), 4);
        y = LvN(reinterpret_cast<const unsigned long*>(yw), 4);
        return;
    }
    LvZn zi(1, m);
    if (fast && fast->inv && !publicValue) {
        std::vector<LvWord> z(k);
        fast->inv(z.data(), w + 2 * s);
        zi = LvZn(z.data(), k, m);
    } else {
        zi /= LvZn(w + 2 * s, k, m);
    }
    LvZn zi2 = zi * zi;
    x = (LvZn(w, k, m) * zi2).asLvN();
    zi2 *= zi;
    y = (LvZn(w + s, k, m) * zi2).asLvN();
}

void LvCryptoEpPoint::printTxt() const {
    if (isInfinity()) {
        std::fputs("O", stdout);
        return;
    }
    LvN x, y;
    getAffine(x, y);
    std::printf("(%s, %s)", (const char*)LvConvASCII(x), (const char*)LvConvASCII(y));
}
