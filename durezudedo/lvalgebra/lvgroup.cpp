// LvGroup: derived operations and the generic multiples on top of the primitives.
#include "lvgroup.h"

#include "lvnumbers/lvlong.h"

#include <memory>
#include <vector>

// Builds sums, differences and multiples from the primitives that a concrete group supplies. The
// create forms fill a fresh element held by a unique_ptr, so it is freed if a step throws, and
// release it to the caller at the end. The Public forms and assignMultipleSecret fall back on the
// ordinary multiples unless a group overrides them. A null source passed to assign or createNew
// stands for the neutral element, from which the multiples start accumulating.
LvGroup::~LvGroup() {}

// r may be g, but not a separate h: the first assign overwrites r before h is read. Equal pointers
// take the doubling, which a group may implement differently from a general addition.
void LvGroup::assignSum(LvGroupElem* r, const LvGroupElem* g, const LvGroupElem* h) const {
    assign(r, g);
    if (g == h)
        add(r);
    else
        add(r, h);
}

void LvGroup::assignRev(LvGroupElem* r, const LvGroupElem* g) const {
    assign(r, g);
    rev(r);
}

void LvGroup::assignDif(LvGroupElem* r, const LvGroupElem* g, const LvGroupElem* h) const {
    // The same element on both sides gives the neutral element without calling sub, which also
    // covers r being that element.
    if (g == h) {
        assign(r, nullptr);
        return;
    }
    assign(r, g);
    sub(r, h);
}

LvGroupElem* LvGroup::createSum(const LvGroupElem* g, const LvGroupElem* h) const {
    std::unique_ptr<LvGroupElem> t(createNew(g));
    if (g == h)
        add(t.get());
    else
        add(t.get(), h);
    return t.release();
}

LvGroupElem* LvGroup::createRev(const LvGroupElem* g) const {
    std::unique_ptr<LvGroupElem> t(createNew(g));
    rev(t.get());
    return t.release();
}

LvGroupElem* LvGroup::createDif(const LvGroupElem* g, const LvGroupElem* h) const {
    if (g == h) return createNew(static_cast<const LvGroupElem*>(nullptr));
    std::unique_ptr<LvGroupElem> t(createNew(g));
    sub(t.get(), h);
    return t.release();
}

LvGroupElem* LvGroup::createMultiple(unsigned int n, const LvGroupElem* g) const {
    std::unique_ptr<LvGroupElem> t(createNew(static_cast<const LvGroupElem*>(nullptr)));
    assignMultiple(t.get(), n, g);
    return t.release();
}

LvGroupElem* LvGroup::createMultiple(const LvN& k, const LvGroupElem* g) const {
    std::unique_ptr<LvGroupElem> t(createNew(static_cast<const LvGroupElem*>(nullptr)));
    assignMultiple(t.get(), k, g);
    return t.release();
}

LvGroupElem* LvGroup::createScalarProduct(const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                          const LvGroupElem* g2) const {
    std::unique_ptr<LvGroupElem> t(createNew(static_cast<const LvGroupElem*>(nullptr)));
    assignScalarProduct(t.get(), k1, g1, k2, g2);
    return t.release();
}

void LvGroup::assignMultiplePublic(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    assignMultiple(r, k, g);
}

void LvGroup::assignScalarProductPublic(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                        const LvGroupElem* g2) const {
    assignScalarProduct(r, k1, g1, k2, g2);
}

LvGroupElem* LvGroup::createMultiplePublic(const LvN& k, const LvGroupElem* g) const {
    std::unique_ptr<LvGroupElem> t(createNew(static_cast<const LvGroupElem*>(nullptr)));
    assignMultiplePublic(t.get(), k, g);
    return t.release();
}

LvGroupElem* LvGroup::createScalarProductPublic(const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                                const LvGroupElem* g2) const {
    std::unique_ptr<LvGroupElem> t(createNew(static_cast<const LvGroupElem*>(nullptr)));
    assignScalarProductPublic(t.get(), k1, g1, k2, g2);
    return t.release();
}

// Right to left: the doubling follows every bit, the top one included.
void LvGroup::assignMultiple(LvGroupElem* r, unsigned int n, const LvGroupElem* g) const {
    // The copy is taken before r is cleared, so r may be g. For n = 5, r gains g and then 4g while
    // t runs through 2g, 4g and 8g; n = 0 leaves the neutral element.
    std::unique_ptr<LvGroupElem> t(createNew(g));
    assign(r, nullptr);
    while (n != 0) {
        if (n & 1) add(r, t.get());
        add(t.get());
        n >>= 1;
    }
}

LvN LvGroup::getScalarPeriod() const { return LvN(0, 1); }

unsigned int LvGroup::getScalarBits() const { return 0; }

LvN LvGroup::padScalar(const LvN& k) const {
    const LvN period = getScalarPeriod();
    if (period == 0u) return k;
    // With period 11, top is 4. k = 3 gives 14, whose bit 4 is clear, so 11 is added again to make
    // 25; k = 7 gives 18, whose bit 4 is already set. Both results have five bits and leave the
    // multiple unchanged.
    const LvN e1 = k % period + period;
    // e1 is below 2·period: a second period only where bit bits(period) is
    // clear, chosen by mask over the words of e1 + period.
    const unsigned top = period.bits();
    // Room for top + 1 bits is enough: the second period is kept only if e1 is below 2^top, and
    // then the sum is below 2^(top+1).
    const unsigned c = (top + 1 + 63) / 64;
    LvWordMem a(c), b(c);
    longvAssign(a.getWords(), c, e1.words(), e1.digits() < c ? e1.digits() : c);
    longvAssign(b.getWords(), c, a.getWords(), c);
    longvAdd(b.getWords(), c, period.words(), period.digits(), 0);
    // All ones when bit top of e1 is clear, zero when it is set, so the loop takes b or a without
    // branching.
    const LvWord low = LvWord(0) - (((a.getWords()[top / 64] >> (top % 64)) & 1) ^ 1);
    for (unsigned i = 0; i < c; ++i)
        a.getWords()[i] = (b.getWords()[i] & low) | (a.getWords()[i] & ~low);
    return LvN(a);
}

void LvGroup::assignMultipleSecret(LvGroupElem* r, const LvWord* e, unsigned int eWords, unsigned int,
                                   const LvGroupElem* g) const {
    // The bit length is not used here. The call is virtual, so a group that overrides
    // assignMultiple gets its own version.
    assignMultiple(r, LvN(reinterpret_cast<const unsigned long*>(e), eWords), g);
}

LvN LvGroup::asPublicLvN(const LvGroupElem* g) const { return asLvN(g); }

void LvGroup::publishSecret(LvGroupElem*) const {}

namespace {

// The low w bits of k >> pos.
uint32_t windowAt(const LvN& k, unsigned pos, unsigned w) {
    uint32_t u = 0;
    for (unsigned j = w; j-- > 0;) u = (u << 1) | (k(pos + j) != 0 ? 1u : 0u);
    return u;
}

// Deletes the table entries on every way out.
struct ElemTable {
    // Entries start null and deleting null does nothing, so a table only partly filled when
    // createSum throws is still released properly.
    std::vector<LvGroupElem*> e;
    explicit ElemTable(size_t n) : e(n, nullptr) {}
    ~ElemTable() {
        for (LvGroupElem* p : e) delete p;
    }
};

}  // namespace

// Left to right with a fixed window whose width follows the bit length.
void LvGroup::assignMultiple(LvGroupElem* r, const LvN& k, const LvGroupElem* g) const {
    const LvN e = padScalar(k);
    uint32_t a = e.bits();
    // A short scalar is read as if it had leading zero bits, so the number of windows follows the
    // group's fixed length.
    if (a < getScalarBits()) a = getScalarBits();
    const uint32_t ex = a + a / 2;
    uint32_t w;
    if (ex <= 3) {
        w = 1;
    } else {
        uint32_t c = 2;
        while (c < 16 && ex >= ((c * c) << (c + 1))) ++c;
        // Weighs about a/w additions against a table of 2^w entries. For a = 256, ex is 384 and
        // the search stops at c = 4; width 3 costs 85 + 8 = 93 and width 4 costs 64 + 16 = 80, so
        // w is 4.
        w = (a / (c - 1) + (1u << (c - 1)) < a / c + (1u << c)) ? c - 1 : c;
    }
    ElemTable table(size_t(1) << w);
    table.e[1] = createNew(g);
    // Entry j holds j·g, and entry 0 stays null. Entry 1 is a copy at another address, so the base
    // createSum forms 2g with the two-operand add, which must therefore accept equal values.
    for (uint32_t j = 1; j + 1 < (1u << w); ++j) table.e[j + 1] = createSum(table.e[j], g);
    const uint32_t windows = (a + w - 1) / w;
    assign(r, nullptr);
    // The w doublings make room for the next window. With e = 13 and w = 2 the windows are 3 and
    // 1: r becomes 3g, then 12g, then 13g.
    for (uint32_t i = windows; i-- > 0;) {
        const uint32_t u = windowAt(e, w * i, w);
        for (uint32_t j = 0; j < w; ++j) add(r);
        if (u != 0) add(r, table.e[u]);
    }
}

// The base form for a group that is not abelian.
void LvGroup::assignScalarProduct(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                  const LvGroupElem* g2) const {
    if (g1 == g2) {
        assignMultiple(r, k1 + k2, g1);
        return;
    }
    // The first multiple stays on the left, as a non-abelian group requires. r must not be g2
    // here, because it is overwritten before g2 is read.
    assignMultiple(r, k1, g1);
    std::unique_ptr<LvGroupElem> t(createMultiple(k2, g2));
    add(r, t.get());
}
