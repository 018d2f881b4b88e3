// Octal text to words.
#include "lvlong.h"

namespace {
inline bool isOct(char c) { return c >= '0' && c <= '7'; }
}  // namespace

// Parsing stops at the first character that is not an octal digit (see longDec2LvWord).
unsigned longOct2LvWord(LvWord* a, const char* s) {
    a[0] = 0;
    unsigned used = 1;
    if (!s) return used;
    const char* p = s;
    while (isOct(*p)) {
        unsigned c = 0;
        LvWord v = 0;
        while (c < 21 && isOct(*p)) {
            v = (v << 3) ^ (LvWord)(*p - '0');
            ++p;
            ++c;
        }
        const unsigned sh = 3 * c;
        if (a[used - 1] >> (64 - sh)) a[used++] = 0;
        for (unsigned i = used; i > 1; --i) a[i - 1] = (a[i - 1] << sh) | (a[i - 2] >> (64 - sh));
        a[0] = (a[0] << sh) ^ v;
    }
    return used;
}
