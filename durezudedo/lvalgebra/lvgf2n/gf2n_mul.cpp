// LvGF2n: multiplication through the field's kernel and the element's workspace.
#include "lvgf2n/lvgf2n.h"

void LvGF2n::load(LvWord* dst, const LvWord* src, unsigned count) const {
    for (unsigned i = 0; i < n; ++i) dst[i] = i < count ? src[i] : 0;
}

LvGF2n& LvGF2n::operator*=(const LvGF2n& other) {
    if (n == 0) return *this;
    LvWord* ws = mulWs.getWords();
    // Read the operand first: other may be this element.
    load(ws + 2 * n + 3, other.value.getWords(), other.n);
    load(ws + n + 3, value.getWords(), n);
    field->mulKernel(ws);
    load(value.getWords(), ws + 3 * n + 3, n);
    return *this;
}
