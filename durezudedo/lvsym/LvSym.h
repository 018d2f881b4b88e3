// Common base of the symmetric primitives: block ciphers, MACs, cipher modes,
// mask generators and key derivation functions.
#ifndef LV_SYM_H
#define LV_SYM_H

#include <cstdint>

class LvSym {
public:
    LvSym() : symValue(0) {}

    // One 32-bit value shared by every symmetric primitive; zero on construction.
    uint32_t symValue;
};

#endif
