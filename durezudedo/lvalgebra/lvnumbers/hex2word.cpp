// Hexadecimal text to words.
#include "lvlong.h"

#include <cstring>

int longHex2LvWord(LvWord* a, const char* s) {
    a[0] = 0;
    if (!s) return 1;
    while (*s == '0') ++s;
    const size_t len = std::strlen(s);
    if (len == 0) return 1;
    const size_t words = (len + 15) / 16;
    for (size_t k = 0; k < words; ++k) {
        LvWord w = 0;
        // Piece k ends 16·k characters before the end of the text.
        const size_t end = len - 16 * k;
        const size_t begin = end >= 16 ? end - 16 : 0;
        for (size_t i = begin; i < end; ++i) {
            const unsigned char c = (unsigned char)s[i];
            unsigned v = c > 0x60 ? c - 0x57u : c > 0x40 ? c - 0x37u : c;
            w = (w << 4) | (v & 0xF);
        }
        a[k] = w;
    }
    return (int)words;
}
