// LvAbelianGroup: k1·g1 + k2·g2 with one joint table of j·P + i·Q.
#include "lvabeliangroup.h"

#include <vector>

// Computes k1·g1 + k2·g2 in one pass from the top bits down: the larger scalar's length sets a
// window width w, a table holds j·P + i·Q for all digits below 2^w, and each window then costs w
// doublings and at most one addition.
LvAbelianGroup::~LvAbelianGroup() {}

namespace {

uint32_t windowAt(const LvN& k, unsigned pos, unsigned w) {
    uint32_t u = 0;
    for (unsigned j = w; j-- > 0;) u = (u << 1) | (k(pos + j) != 0 ? 1u : 0u);
    return u;
}

// Owns its elements; slots start null so that a throw while the table is being filled still frees
// what was built.
struct ElemTable {
    std::vector<LvGroupElem*> e;
    explicit ElemTable(size_t n) : e(n, nullptr) {}
    ~ElemTable() {
        for (LvGroupElem* p : e) delete p;
    }
};

}  // namespace

void LvAbelianGroup::assignScalarProduct(LvGroupElem* r, const LvN& k1, const LvGroupElem* g1, const LvN& k2,
                                         const LvGroupElem* g2) const {
    if (g1 == g2) {
        assignMultiple(r, k1 + k2, g1);
        return;
    }
    // A takes the larger scalar; a tie takes the second pair.
    const bool firstLarger = k1 > k2;
    const LvN& A = firstLarger ? k1 : k2;
    const LvN& B = firstLarger ? k2 : k1;
    const LvGroupElem* P = firstLarger ? g1 : g2;
    const LvGroupElem* Q = firstLarger ? g2 : g1;
    const uint32_t bA = A.bits(), bB = B.bits();
    const uint32_t e = bA + bA / 2;
    uint32_t w;
    if (e <= 3) {
        w = 1;
    } else {
        uint32_t c = 2;
        // The shift count is taken modulo 32, which fixes the widths this method uses.
        while (c < 31 && e >= ((c * c) << ((c * c + 1) & 31))) ++c;
        // Additions plus table entries for both widths: bA = 256 gives c = 3, so lo = 128 + 16
        // beats hi = 85 + 64 and w = 2.
        const uint64_t lo = uint64_t(bA / (c - 1)) + (uint64_t(1) << (2 * (c - 1)));
        const uint64_t hi = uint64_t(bA / c) + (uint64_t(1) << (2 * c));
        w = lo < hi ? c - 1 : c;
    }
    const uint32_t side = 1u << w;
    ElemTable table(size_t(side) * side);
    table.e[0] = createNew(static_cast<const LvGroupElem*>(nullptr));
    for (uint32_t j = 0; j + 1 < side; ++j) table.e[j + 1] = createSum(table.e[j], P);
    for (uint32_t i = 1; i < side; ++i)
        for (uint32_t j = 0; j < side; ++j) table.e[i * side + j] = createSum(table.e[(i - 1) * side + j], Q);
    const uint32_t nA = (bA + w - 1) / w, nB = (bB + w - 1) / w;
    // P and Q are not read after the table is built, so r may be g1 or g2.
    assign(r, nullptr);
    // Above B's top window its digit is 0, so row 0, the multiples of P, suffices.
    for (uint32_t i = nA; i-- > nB;) {
        const uint32_t uA = windowAt(A, w * i, w);
        for (uint32_t j = 0; j < w; ++j) add(r);
        if (uA != 0) add(r, table.e[uA]);
    }
    for (uint32_t i = nB; i-- > 0;) {
        const uint32_t index = windowAt(B, w * i, w) * side + windowAt(A, w * i, w);
        for (uint32_t j = 0; j < w; ++j) add(r);
        if (index != 0) add(r, table.e[index]);
    }
}
