// Octal text to decimal text, in place (Knuth's hand rule: 8·D + d = 10·D + d − 2·D).
#include "lvlong.h"

#include <cstring>

// Converts octal digits to decimal within the same buffer, in time quadratic in the length. After
// round i the first i + 2 digits hold the decimal value of that octal prefix: 100 becomes 080,
// then 064, and loses its leading zero.
void longOct2Dec(char* s) {
    const size_t len = std::strlen(s);
    if (len <= 1) return;
    for (size_t i = 0; i < len; ++i) s[i] = (char)(s[i] - '0');
    for (size_t i = 0; i + 1 < len; ++i) {
        int borrow = 0, dcarry = 0;
        for (size_t p = i + 1; p >= 1; --p) {
            // Going right to left, s[p - 1] is read before the next step changes it.
            const int dbl = 2 * s[p - 1] + dcarry;
            dcarry = dbl > 9 ? 1 : 0;
            int v = s[p] - borrow - dbl % 10;
            borrow = 0;
            if (v < 0) {
                v += 10;
                borrow = 1;
            }
            s[p] = (char)v;
        }
        s[0] = (char)(s[0] - borrow - dcarry);
    }
    size_t lead = 0;
    while (lead + 1 < len && s[lead] == 0) ++lead;
    for (size_t i = lead; i < len; ++i) s[i - lead] = (char)(s[i] + '0');
    s[len - lead] = 0;
}
