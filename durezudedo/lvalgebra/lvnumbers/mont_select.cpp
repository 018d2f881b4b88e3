// The portable selection of a table entry under masks for the fixed-window
// powers (lvmontexp.h), in a unit of its own so that the binary-level
// constant-time check follows its object as the compilers leave it.
#include <cstring>

#include "lvmontexp.h"

namespace {

// All ones when a == b, else zero, without a branch. The empty asm hides the
// mask's value from the optimiser, which would otherwise see that it is all
// ones or zero and turn the masked reads back into a branch on b (clang does
// so in the odd-length tail of select).
inline LvWord maskEq(LvWord a, LvWord b) {
    const LvWord x = a ^ b;
    LvWord mask = ((x | (0 - x)) >> 63) - 1;
    __asm__("" : "+r"(mask));
    return mask;
}

typedef LvWord Pair __attribute__((vector_size(16)));

// r = table[d] for a table of `size` entries of n words, reading every entry,
// two words at a time in vectors of the compiler's generic vector extension; N
// words when N is not zero (the accumulators then stay in registers), else n.
template <LvWordLen N>
void select(LvWord* r, const LvWord* table, unsigned int size, LvWord d, LvWordLen n) {
    const LvWordLen len = N ? N : n;
    const LvWordLen pairs = len / 2;
    Pair acc[N ? N / 2 : 1];
    for (LvWordLen k = 0; k < pairs; k += (N ? pairs : 1)) {
        const LvWordLen count = N ? pairs : 1;
        for (LvWordLen q = 0; q < count; ++q) acc[q] = Pair{0, 0};
        const LvWord* p = table + 2 * k;
        for (unsigned int j = 0; j < size; ++j, p += len) {
            const LvWord mw = maskEq(j, d);
            const Pair mk = {mw, mw};
            for (LvWordLen q = 0; q < count; ++q) {
                Pair v;
                std::memcpy(&v, p + 2 * q, sizeof v);
                acc[q] |= v & mk;
            }
        }
        std::memcpy(r + 2 * k, acc, sizeof(Pair) * count);
    }
    if (len % 2) {
        LvWord a = 0;
        for (unsigned int j = 0; j < size; ++j) a |= table[(size_t)j * len + len - 1] & maskEq(j, d);
        r[len - 1] = a;
    }
}

}  // namespace

void longSelectEntry(LvWord* r, const LvWord* table, unsigned int size, LvWord d, LvWordLen n) {
    switch (n) {
        case 16: select<16>(r, table, size, d, n); break;
        case 24: select<24>(r, table, size, d, n); break;
        case 32: select<32>(r, table, size, d, n); break;
        default: select<0>(r, table, size, d, n); break;
    }
}
