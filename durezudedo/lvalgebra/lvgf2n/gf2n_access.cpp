// LvGF2n: binding to a field, which loads the field constants into the workspaces.
#include "lvgf2n/lvgf2n.h"

void LvGF2n::initField(const LvGF2nField* f) {
    field = f;
    n = f ? f->n : 0;
    value.reallocate(n);
    mulWs.reallocate(4 * n + 3);
    invWs.reallocate(5 * n + 2);
    for (unsigned i = 0; i < value.count(); ++i) value.getWords()[i] = 0;
    if (!f || n == 0) return;
    const LvWord top = LvWord(1) << (f->m % 64);
    const LvWord* fw = f->f.getWords();
    LvWord* mw = mulWs.getWords();
    mw[0] = 0;
    mw[1] = top;
    mw[2] = f->m;
    LvWord* iw = invWs.getWords();
    iw[0] = top;
    iw[1] = f->m;
    for (unsigned i = 0; i < n; ++i) {
        mw[3 + i] = fw[i];
        iw[2 + i] = fw[i];
    }
}
