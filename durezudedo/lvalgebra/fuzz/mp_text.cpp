// Fuzz target: numbers read from text and from DER INTEGER encodings. Every
// text read must survive a round trip through the decimal and hexadecimal forms.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "LvException.h"
#include "lvnumbers/lvn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        LvN n(text.c_str());
        const LvConvASCII dec = n;
        const LvConvASCIIHex hex = n;
        const std::string h = std::string("0x") + (const char*)hex;
        if (!(LvN((const char*)dec) == n) || !(LvN(h.c_str()) == n)) std::abort();
        unsigned char out[4200];
        const unsigned int len = n.asOctetString(out, sizeof out, false);
        if (len == 0 || !(LvN(out, len, 0) == n)) std::abort();
    } catch (const LvException&) {
    }
    try {
        LvConvAsn der(data, data + size, true);
        LvN n(der);
        (void)n.bits();
    } catch (const LvException&) {
    }
    return 0;
}
