// LvGF2n: addition (and subtraction, the same in characteristic 2).
#include "lvgf2n/lvgf2n.h"

LvGF2n& LvGF2n::operator+=(const LvGF2n& other) {
    if (n == 0) return *this;
    if (other.n >= n) {
        field->addKernel(value.getWords(), other.value.getWords(), n);
    } else {
        LvWord* v = value.getWords();
        for (unsigned i = 0; i < other.n; ++i) v[i] ^= other.value.getWords()[i];
    }
    return *this;
}
