// LvGF2n: division, the inverse of the divisor by the binary extended Euclidean
// kernel followed by a multiplication.
#include "lvgf2n/lvgf2n.h"

#include "LvException.h"

// Inverts d in invWs, then multiplies in mulWs; both already hold the field constants from
// initField, so just the operand areas are refilled.
LvGF2n& LvGF2n::operator/=(const LvGF2n& d) {
    bool zero = true;
    for (unsigned i = 0; i < d.n; ++i)
        if (d.value.getWords()[i]) zero = false;
    if (zero)
        LV_THROW(LvDivByZeroException, "Division by zero.", "LvGF2n& LvGF2n::operator /=(const LvGF2n& gf2n)");
    if (n == 0) return *this;
    LvWord* iw = invWs.getWords();
    const LvWord* fw = iw + 2;
    // The kernel starts from u = f, v = d, g_u = 0 and g_v = 1, which satisfies its invariant.
    for (unsigned i = 0; i < n; ++i) {
        iw[n + 2 + i] = fw[i];
        iw[3 * n + 2 + i] = 0;
        iw[4 * n + 2 + i] = i == 0 ? 1 : 0;
    }
    load(iw + 2 * n + 2, d.value.getWords(), d.n);
    field->invKernel(iw);
    LvWord* mw = mulWs.getWords();
    load(mw + n + 3, value.getWords(), n);
    // The kernel leaves the inverse where u was.
    load(mw + 2 * n + 3, iw + n + 2, n);
    field->mulKernel(mw);
    load(value.getWords(), mw + 3 * n + 3, n);
    return *this;
}
