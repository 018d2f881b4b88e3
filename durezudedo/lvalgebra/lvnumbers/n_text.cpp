// LvN: text input and output (decimal, hexadecimal, octal in; bits, hexadecimal, decimal out).
#include <cstring>
#include <vector>

#include "lvn.h"
#include "lvwordops.h"

using namespace lvw;

// Turns text into a number and back. The start of the text picks the base: 0x means hexadecimal,
// another leading 0 octal, anything else decimal; null, empty text and a lone 0 give zero. Output
// goes through a temporary character buffer that is wiped once the result object has been filled.
LvN::LvN(const char* text) : storage(1), nDigits(1) {
    w()[0] = 0;
    if (!text) return;
    const size_t len = std::strlen(text);
    if (len == 0 || (len == 1 && text[0] == '0')) return;
    // Room in words for a text of len characters, as the parsers expect it.
    if (text[0] != '0') {
        // Four bits a character are enough for decimal, as 10 < 2^4: 16 characters get two words.
        storage = LvWordMem((unsigned int)((4 * len) / 64 + 1));
        nDigits = (unsigned int)longDec2LvWord(w(), text);
    } else if (text[1] == 'x') {
        // Only a small x counts; 0X10 goes to the octal parser, which stops at the X and yields 0.
        storage = LvWordMem((unsigned int)((4 * len) / 64 + 1));
        nDigits = (unsigned int)longHex2LvWord(w(), text + 2);
    } else {
        storage = LvWordMem((unsigned int)((3 * len) / 64 + 1));
        nDigits = longOct2LvWord(w(), text + 1);
    }
    normalize();
}

LvN::operator LvConvASCIIBin() const {
    std::vector<char> buf(64 * (size_t)nDigits + 1);
    size_t k = 0;
    const LvWord top = words()[nDigits - 1];
    // The top word is written without leading zeros, the lower ones with all 64 digits. Zero
    // writes nothing here and gets its single 0 below.
    for (unsigned b = bitLen(top); b-- > 0;) buf[k++] = (char)('0' + ((top >> b) & 1));
    for (unsigned i = nDigits - 1; i-- > 0;)
        for (unsigned b = 64; b-- > 0;) buf[k++] = (char)('0' + ((words()[i] >> b) & 1));
    if (k == 0) buf[k++] = '0';
    buf[k] = 0;
    LvConvASCIIBin out;
    out = buf.data();
    lvSecureZero(buf.data(), buf.size());
    return out;
}

LvN::operator LvConvASCIIHex() const {
    static const char digitsHex[] = "0123456789abcdef";
    std::vector<char> buf(16 * (size_t)nDigits + 1);
    size_t k = 0;
    const LvWord top = words()[nDigits - 1];
    // Bits round up to whole hex digits: a top word 0x1f has 5 bits, so (5 + 3) / 4 = 2 digits.
    for (unsigned q = (bitLen(top) + 3) / 4; q-- > 0;) buf[k++] = digitsHex[(top >> (4 * q)) & 15];
    for (unsigned i = nDigits - 1; i-- > 0;)
        for (unsigned q = 16; q-- > 0;) buf[k++] = digitsHex[(words()[i] >> (4 * q)) & 15];
    if (k == 0) buf[k++] = '0';
    buf[k] = 0;
    LvConvASCIIHex out;
    out = buf.data();
    lvSecureZero(buf.data(), buf.size());
    return out;
}

LvN::operator LvConvASCII() const {
    // Room for the octal digits and the end mark: one word needs 22 + 1 = 23. The decimal text,
    // never longer, replaces them in place.
    std::vector<char> buf(64 * (size_t)nDigits / 3 + 2);
    longLvWord2Oct(buf.data(), words(), nDigits);
    longOct2Dec(buf.data());
    LvConvASCII out(buf.data());
    lvSecureZero(buf.data(), buf.size());
    return out;
}
