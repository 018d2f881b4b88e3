// LvGF2n: equality of elements and with a small constant.
#include "lvgf2n/lvgf2n.h"

// Compares elements word by word as stored, without reducing them; missing high words of a shorter
// right operand count as zero.
bool LvGF2n::operator==(const LvGF2n& other) const {
    const LvWord* a = value.getWords();
    const LvWord* b = other.value.getWords();
    for (unsigned i = 0; i < n; ++i)
        if (a[i] != (i < other.n ? b[i] : 0)) return false;
    return true;
}

bool LvGF2n::operator==(unsigned v) const {
    // An element without a field has no words and counts as zero.
    if (n == 0) return v == 0;
    const LvWord* a = value.getWords();
    if (a[0] != v) return false;
    for (unsigned i = 1; i < n; ++i)
        if (a[i]) return false;
    return true;
}
