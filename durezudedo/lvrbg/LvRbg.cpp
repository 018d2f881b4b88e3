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

#include <sys/random.h>

#include <cerrno>

#include "LvException.h"
#include "LvRbgDss.h"
#include "LvRbgHashIso18031.h"
#include "LvRbgOfb.h"

LvRbg *lvRbgCreateObject(LvRbgAlgo id) {
    switch (id) {
        case LV_RBG_ALGO_OFB: return new LvRbgOfb();
        case LV_RBG_ALGO_DSS31: return new LvRbgDss31();
        case LV_RBG_ALGO_DSS32: return new LvRbgDss32();
        case LV_RBG_ALGO_HASH_ISO18031: return new LvRbgHashIso18031();
    }
    LV_THROW(LvArgumentRangeException, "Nieznany identyfikator RBG", "lvRbgCreateObject");
}

void lvRbgOsEntropy(LvOctet *dst, unsigned int n) {
    // A bounded number of attempts: interrupted calls are retried, nothing else is.
    for (int attempts = 0; n && attempts < 1000; ++attempts) {
        ssize_t got = getrandom(dst, n, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            break;
        }
        dst += got;
        n -= static_cast<unsigned int>(got);
    }
    if (n)
        LV_THROW(LvInternalErrorException, "No entropy from the operating system.",
                 "void lvRbgOsEntropy(LvOctet *dst, unsigned int n)");
}
