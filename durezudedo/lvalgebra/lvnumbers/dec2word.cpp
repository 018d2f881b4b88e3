// Decimal text to words.
#include "lvlong.h"
#include "lvwordops.h"

namespace {
inline bool isDec(char c) { return c >= '0' && c <= '9'; }
}  // namespace

// Parsing stops at the first character that is not a decimal digit, so that no text
// can make the value outgrow the room the caller sized from the text's length.
int longDec2LvWord(LvWord* a, const char* s) {
    a[0] = 0;
    int used = 1;
    if (!s) return used;
    for (const char* p = s; isDec(*p);) {
        LvWord v, mult;
        if (isDec(p[1])) {
            v = (LvWord)(10 * (p[0] - '0') + (p[1] - '0'));
            mult = 100;
            p += 2;
        } else {
            v = (LvWord)(p[0] - '0');
            mult = 10;
            p += 1;
        }
        LvWord carry = v;
        for (int i = 0; i < used; ++i) a[i] = lvw::mac(a[i], mult, carry, 0, carry);
        if (carry) a[used++] = carry;
    }
    return used;
}
