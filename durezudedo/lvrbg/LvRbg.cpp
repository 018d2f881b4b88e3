#include "LvRbg.h"

LvRbg::~LvRbg() {}

LvOctet LvRbg::getOctet() {
    LvOctet o = 0;
    fillOctets(&o, 1);
    return o;
}

void LvRbg::fillWords(LvWord *words, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        LvWord w = 0;
        for (int k = 0; k < 8; ++k) w = (w << 8) | getOctet();
        words[i] = w;
    }
}

LvWord LvRbg::getWord() {
    LvWord w = 0;
    fillWords(&w, 1);
    return w;
}
