// LvGF2n: octet, number and text forms of an element.
#include "lvgf2n/lvgf2n.h"

#include <string>

#include "LvException.h"

// Turns an element into big-endian octets, an integer or hexadecimal text, reading the words of
// value, which run least significant first. LvConvOS goes through the octet form of ceil(m/8)
// octets, while the text form covers whole words, 16 digits each, leading zeros included.
unsigned LvGF2n::asOctetString(LvOctet* oct, unsigned octLen) const {
    const unsigned need = (getFieldDeg() + 7) / 8;
    if (octLen < need)
        LV_THROW(LvArgumentRangeException, "Too small output buffer (LvOctet *oct).",
                 "unsigned int LvGF2n::asOctetString(LvOctet *oct, unsigned int octLen) const");
    const LvWord* w = value.getWords();
    for (unsigned i = 0; i < need; ++i) {
        const unsigned k = need - 1 - i;  // significance of the octet
        // For m = 163, need is 21: octet 0 has k = 20 and takes word 2 shifted right by 32.
        oct[i] = k / 8 < n ? LvOctet(w[k / 8] >> (8 * (k % 8))) : 0;
    }
    return need;
}

LvN LvGF2n::asLvN() const {
    if (n == 0) return LvN(0, 1);
    return LvN(reinterpret_cast<const unsigned long*>(value.getWords()), n);
}

LvGF2n::operator LvConvOS() const {
    const unsigned need = (getFieldDeg() + 7) / 8;
    LvOctMem buf(need ? need : 1);
    asOctetString(buf, need);
    return LvConvOS(buf, need);
}

LvGF2n::operator LvConvASCII() const {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(16 * n);
    for (unsigned i = n; i-- > 0;) {
        const LvWord w = value.getWords()[i];
        for (int s = 60; s >= 0; s -= 4) text.push_back(digits[(w >> s) & 15]);
    }
    return LvConvASCII(text.c_str());
}
