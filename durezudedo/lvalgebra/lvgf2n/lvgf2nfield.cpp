// LvGF2nField: construction from the reduction polynomial, kernel choice and access.
#include "lvgf2nfield.h"

#include <cstring>

#include "LvConv.h"
#include "LvException.h"

// The octet and hex constructors strip leading zeros and pass the rest to setFromOctets, which
// derives the degree m and word count n, stores the polynomial in f and picks kernels for n. The
// octet output and the two queries on nonzero terms then read f, m and n and change nothing. The
// fields belong together: kernels chosen for one n do not fit an f of another length. A
// default-constructed field has null kernels until one is assigned to it or initArithmetic runs.
LvGF2nField::LvGF2nField() : addKernel(nullptr), mulKernel(nullptr), invKernel(nullptr), m(0), n(0) {}

LvGF2nField::LvGF2nField(const LvOctet* fOct, unsigned fLen) : LvGF2nField() {
    // Leading zero octets go while more than one octet remains.
    while (fLen > 1 && fOct[0] == 0) {
        ++fOct;
        --fLen;
    }
    setFromOctets(fOct, fLen);
}

LvGF2nField::LvGF2nField(const char* fHex) : LvGF2nField() {
    // Leading pairs of zero digits go while at least one character follows the pair.
    size_t len = std::strlen(fHex);
    while (len > 2 && fHex[0] == '0' && fHex[1] == '0') {
        fHex += 2;
        len -= 2;
    }
    LvConvOS oct(fHex);
    setFromOctets(oct.getBuf(), oct.getLen());
}

LvGF2nField::~LvGF2nField() {}

void LvGF2nField::setFromOctets(const LvOctet* oct, unsigned len) {
    unsigned firstBits = 0;
    if (len > 0)
        for (LvOctet o = oct[0]; o; o >>= 1) ++firstBits;
    // The degree is the index of the highest set bit. For octets 01 1B, len is 2 and firstBits is
    // 1, so m = 8 + 1 - 1 = 8. Empty or zero input gives 0.
    m = (len == 0 || firstBits == 0) ? 0 : 8 * (len - 1) + firstBits - 1;
    // Bit m itself needs room: m = 63 gives one word, m = 64 gives two.
    n = m / 64 + 1;
    LvWordMem words(oct, len, true);
    f = LvWordMem(n);
    for (unsigned i = 0; i < n && i < words.count(); ++i) f.getWords()[i] = words.getWords()[i];
    initArithmetic(n);
}

void LvGF2nField::initArithmetic(unsigned count) {
    switch (count) {
#define LV_GF2N_CASE(N)                 \
    case N:                             \
        addKernel = gf2nfield_add_##N;  \
        mulKernel = gf2nfield_mul_##N;  \
        invKernel = gf2nfield_inv_##N;  \
        break;
        LV_GF2N_CASE(3)
        LV_GF2N_CASE(4)
        LV_GF2N_CASE(5)
        LV_GF2N_CASE(6)
        LV_GF2N_CASE(7)
        LV_GF2N_CASE(8)
        LV_GF2N_CASE(9)
        LV_GF2N_CASE(13)
        LV_GF2N_CASE(18)
#undef LV_GF2N_CASE
    default:
        addKernel = gf2nfield_add;
        mulKernel = gf2nfield_mul;
        invKernel = gf2nfield_inv;
        break;
    }
}

unsigned LvGF2nField::asOctetString(LvOctet* fOct, unsigned fLen) const {
    const unsigned need = m / 8 + 1;
    if (fLen < need)
        LV_THROW(LvArgumentRangeException, "Too small output buffer (LvOctet *fOct).",
                 "unsigned int LvGF2nField::asOctetString(LvOctet *fOct, unsigned int fLen) const");
    const LvWord* w = f.getWords();
    for (unsigned i = 0; i < need; ++i) {
        // Octet of significance k, taken from the low-order end of the 8n-octet form.
        const unsigned k = need - 1 - i;
        // For k = 9 this takes word 1 shifted right by 8 bits.
        fOct[i] = (w && k / 8 < n) ? LvOctet(w[k / 8] >> (8 * (k % 8))) : 0;
    }
    return need;
}

unsigned LvGF2nField::getNumberOfNonzero() const {
    unsigned count = 0;
    for (unsigned i = 0; i < n; ++i) count += unsigned(__builtin_popcountll(f.getWords()[i]));
    return count;
}

// Counts set bits from the low end, starting at 0. For 0x11B, i = 2 gives 3 and i = 4 gives 8; i =
// 5 finds none and gives m + 1 = 9.
unsigned LvGF2nField::getIndexOfNonzero(unsigned i) const {
    unsigned seen = 0;
    for (unsigned bit = 0; bit < 64 * n; ++bit) {
        if ((f.getWords()[bit / 64] >> (bit % 64)) & 1) {
            if (seen == i) return bit;
            ++seen;
        }
    }
    return m + 1;
}
