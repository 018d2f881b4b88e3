// Words to octal text.
#include "lvlong.h"

// buf must hold top / 3 + 2 characters, the terminator included.
void longLvWord2Oct(char* buf, const LvWord* a, LvWordLen n) {
    const unsigned top = longOldestBit(a, n);
    if (top == ~0u) {
        buf[0] = '0';
        buf[1] = 0;
        return;
    }
    const unsigned digits = top / 3 + 1;
    for (unsigned d = 0; d < digits; ++d) {
        const unsigned bit = 3 * d;
        LvWord v = a[bit / 64] >> (bit % 64);
        // Digit 21 starts at bit 63, so its upper two bits come from the next word.
        if (bit % 64 > 61 && bit / 64 + 1 < n) v |= a[bit / 64 + 1] << (64 - bit % 64);
        buf[digits - 1 - d] = (char)('0' + (v & 7));
    }
    buf[digits] = 0;
}
