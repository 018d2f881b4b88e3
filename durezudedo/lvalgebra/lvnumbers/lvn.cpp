// LvN: construction, access, octets and the special-prime recognisers.
#include "lvn.h"

#include "LvDer.h"
#include "LvException.h"
#include "lvspecial.h"
#include "lvwordops.h"

using namespace lvw;

LvN::LvN() : storage(1), nDigits(1) {}

LvN::LvN(const LvN& other) : storage(other.storage), nDigits(other.nDigits) {}

// Keeps the word count asked for, with zero words on top: LvN(5, 4) has four digits, 5, 0, 0, 0. A
// count of 0 is taken as 1.
LvN::LvN(unsigned int value, unsigned int words)
    : storage(words ? words : 1), nDigits(words ? words : 1) {
    longClear(w(), nDigits);
    w()[0] = value;
}

LvN::LvN(const unsigned char* octets, unsigned int len, LvConvFmt format) : storage(), nDigits(1) {
    // Empty input and formats other than big-endian binary give zero.
    if (format != 0 || len == 0 || !octets) {
        storage = LvWordMem(1);
        w()[0] = 0;
        return;
    }
    storage = LvWordMem(octets, len, true);
    // There is no normalize() here, so leading zero octets can leave zero words on top. digits()
    // counts those, while bits() and octets() skip them.
    nDigits = storage.count();
}

LvN::LvN(const unsigned long* words, unsigned int n) : storage(), nDigits(1) {
    const LvWordLen s = words ? sigLen(words, n) : 0;
    nDigits = s ? s : 1;
    storage = LvWordMem(nDigits);
    if (s) longAssign(w(), words, s); else w()[0] = 0;
}

// Packs digits of `width` bits, least significant first. The width must divide 64, otherwise the
// result is zero. With width 16 a word takes 4 digits, so 5 digits need (5 + 3) / 4 = 2 words and
// digit 4 lands in the low bits of word 1.
LvN::LvN(const unsigned long* digitArray, unsigned int n, int width) : storage(), nDigits(1) {
    if (width <= 0 || width > 64 || 64 % width != 0 || !digitArray) {
        storage = LvWordMem(1);
        w()[0] = 0;
        return;
    }
    const unsigned per = 64u / (unsigned)width;
    while (n > 0 && digitArray[n - 1] == 0) --n;
    // A digit count that is not a multiple of the digits per word is padded with zero digits.
    const unsigned words = (n + per - 1) / per;
    nDigits = words ? words : 1;
    storage = LvWordMem(nDigits);
    longClear(w(), nDigits);
    for (unsigned i = 0; i < n; ++i) {
        // Width 64 is a case of its own because shifting a 64-bit word by 64 is undefined.
        const LvWord mask = width == 64 ? ~(LvWord)0 : (((LvWord)1 << width) - 1);
        w()[i / per] |= (digitArray[i] & mask) << (width * (i % per));
    }
    // The mask can turn a non-zero top digit into zero, for instance 0x100 at width 8, so the
    // length is taken again.
    normalize();
}

LvN::LvN(const LvWordMem& words) : storage(words), nDigits(1) {
    if (storage.count() == 0) storage = LvWordMem(1);
    nDigits = storage.count();
    normalize();
}

LvN::LvN(const LvConvAsn& der) : storage(), nDigits(1) {
    const unsigned char* p = der.getBuf();
    const unsigned int len = der.getLen();
    if (!p || len == 0) {
        storage = LvWordMem(1);
        w()[0] = 0;
        return;
    }
    const unsigned char* end = p + len;
    const unsigned char* c = leaveIL(p, end);
    const unsigned int clen = getLengthC(p, end);
    // c > end is tested before the subtraction, so end - c cannot be negative. A content length
    // beyond the octets left in the buffer throws instead of being read.
    if (!c || c > end || clen > (unsigned int)(end - c))
        LV_THROW(LvAccessException, "To large index.", "LvN::LvN(const LvConvAsn&)");
    if (clen == 0) {
        storage = LvWordMem(1);
        w()[0] = 0;
        return;
    }
    storage = LvWordMem(c, clen, true);
    nDigits = storage.count();
    // A positive DER INTEGER with its top bit set carries a leading 00 octet. Eight value octets
    // then become nine, and the extra zero word is dropped here.
    normalize();
}

LvN::~LvN() { nDigits = 0; }

// Only the count shrinks; the storage keeps its size. Zero keeps one digit.
void LvN::normalize() {
    LvWordLen s = sigLen(w(), nDigits);
    nDigits = s ? s : 1;
}

LvWord& LvN::operator[](unsigned int i) {
    if (i >= nDigits) LV_THROW(LvAccessException, "To large index.", "LvWord& LvN::operator[](unsigned int)");
    return w()[i];
}

LvWord LvN::operator()(unsigned int bit) const {
    if (bit / 64 >= nDigits) return 0;
    return words()[bit / 64] & ((LvWord)1 << (bit % 64));
}

// A number made from fixed-length octets or words may carry zero words on
// top (a private value kept on all of its order's words); its length is the
// value's, so those words are skipped.
unsigned int LvN::bits() const {
    LvWordLen n = nDigits;
    if (words()[n - 1] == 0) n = sigLen(words(), n);
    // Zero counts as one bit here, but as no octets in octets().
    if (n == 0) return 1;
    return 64 * (n - 1) + bitLen(words()[n - 1]);
}

unsigned int LvN::octets() const {
    LvWordLen n = nDigits;
    if (words()[n - 1] == 0) n = sigLen(words(), n);
    if (n == 0) return 0;
    return 8 * (n - 1) + (bitLen(words()[n - 1]) + 7) / 8;
}

// Writes big-endian and returns the octets written, or 0 with nothing written if len is too small.
// The value 0x0102 with len 4 gives 00 00 01 02 and returns 4 when padded, or 01 02 and returns 2
// when not. Zero takes one 00 octet.
unsigned int LvN::asOctetString(unsigned char* out, unsigned int len, bool pad) const {
    unsigned int n = octets();
    if (n == 0) n = 1;
    if (len < n) return 0;
    unsigned char* p = out;
    if (pad)
        for (unsigned int i = 0; i < len - n; ++i) *p++ = 0;
    for (unsigned int i = n; i-- > 0;) *p++ = (unsigned char)(words()[i / 8] >> (8 * (i % 8)));
    return pad ? len : n;
}

unsigned int LvN::get(unsigned char* out, unsigned int len) const {
    return asOctetString(out, len, false);
}

// Goes through the LvWordMem constructor, which normalizes, so leading zero words are dropped
// here.
void LvN::set(const unsigned char* octets, unsigned int len) {
    if (len == 0 || !octets) {
        *this = 0u;
        return;
    }
    *this = LvN(LvWordMem(octets, len, true));
}

void LvN::getNAF(int* naf) const {
    LvN k(*this);
    for (unsigned int i = 0; !(k.nDigits == 1 && k.w()[0] == 0); ++i) {
        if (k.isOdd()) {
            // Gives 1 for k ≡ 1 and −1 for k ≡ 3 mod 4. Taking d away leaves a multiple of four,
            // so the next digit is 0. For 7 the digits are −1, 0, 0, 1, by way of k = 8, 4, 2, 1.
            const int d = 2 - (int)(k.w()[0] & 3);
            naf[i] = d;
            if (d == 1) --k; else ++k;
        } else {
            naf[i] = 0;
        }
        k >>= 1;
    }
}

namespace {
// The digit count must match first, so longCmp reads c words on both sides. A prime held with a
// zero word on top is therefore not recognised.
bool sameWords(const LvN& n, const LvWord* p, unsigned int c) {
    return n.digits() == c && longCmp(n.words(), p, c) == 0;
}
}  // namespace

bool LvN::isSecgP160() const { return sameWords(*this, SECG_P160, 3); }
bool LvN::isFipsP192() const { return sameWords(*this, FIPS_P192, 3); }
bool LvN::isFipsP224() const { return sameWords(*this, FIPS_P224, 4); }
bool LvN::isFipsP256() const { return sameWords(*this, FIPS_P256, 4); }
bool LvN::isFipsP384() const { return sameWords(*this, FIPS_P384, 6); }
bool LvN::isFipsP521() const { return sameWords(*this, FIPS_P521, 9); }
bool LvN::isFftP544() const { return sameWords(*this, FFT_P544, 9); }
bool LvN::isFftP1088() const { return sameWords(*this, FFT_P1088, 17); }

int compare(const LvN& a, const LvN& b) { return longvCmp(a.words(), a.digits(), b.words(), b.digits()); }

int compare(const LvN& a, unsigned int b) {
    const LvWord d = b;
    return longvCmp(a.words(), a.digits(), &d, 1);
}
