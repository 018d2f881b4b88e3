// LvCryptoEp: construction, the choice of the field functions and access.
#include "lvcryptoep/lvcryptoep.h"

#include <cstring>
#include <string>

#include "LvException.h"
#include "lvcryptoep/cryptoep_impl.h"

using lvcryptoep::kPrimes;

namespace {

// The table's hexadecimal texts have no prefix; the added 0x tells them apart from the decimal
// primes, which go to LvN as they stand.
LvN fromHex(const char* hex) { return LvN((std::string("0x") + hex).c_str()); }

}  // namespace

// Until init succeeds fast stays null, which multiple and its siblings test before they leave the
// generic group code.
LvCryptoEp::LvCryptoEp() : field(), words(0), stride(0), aIsMinus3(false), points(0, 1), fast(nullptr) {
    std::memset(&field, 0, sizeof field);
}

// Delegation completes the object before init runs, so if init throws, the destructor still
// releases the members.
LvCryptoEp::LvCryptoEp(const char* a_, const char* b_, const char* p_) : LvCryptoEp() {
    init(LvN(a_), LvN(b_), LvN(p_));
}

LvCryptoEp::LvCryptoEp(const unsigned char* a_, unsigned int aLen, const unsigned char* b_, unsigned int bLen,
                       const unsigned char* p_, unsigned int pLen)
    : LvCryptoEp() {
    init(LvN(a_, aLen, 0), LvN(b_, bLen, 0), LvN(p_, pLen, 0));
}

LvCryptoEp::~LvCryptoEp() {}

// The prime is compared with the six before any arithmetic, so that no other
// number (of any size) reaches the modulus set-up.
void LvCryptoEp::init(const LvN& a_, const LvN& b_, const LvN& prime) {
    if (!hasImplementation(prime))
        LV_THROW(LvLibNotImplementedException, "There is no special implementation for this prime field.",
                 "void LvCryptoEp::setFielaArithmetic(const LvN &p)");
    p = LvModulus(prime, 0);
    words = (prime.octets() + 7) >> 3;
    // A slot holds a residue and the 2k words above it where mul and sqr form their product. For
    // P-256 k = 4, the stride is 12 and a point's seven slots take 84 words.
    stride = 3 * words;
    // As p is odd, this is the inverse of 2 modulo p: for p = 7 it gives 4, and 2·4 = 8 ≡ 1.
    const LvN h = (prime + 1u) >> 1;
    const LvN ra = a_ % prime, rb = b_ % prime;
    half = LvWordMem(words);
    a = LvWordMem(words);
    b = LvWordMem(words);
    // A small value has fewer digits than words; the rest is zero-filled because the field
    // functions work on the full fixed width.
    for (unsigned i = 0; i < words; ++i) {
        half.getWords()[i] = i < h.digits() ? h.words()[i] : 0;
        a.getWords()[i] = i < ra.digits() ? ra.words()[i] : 0;
        b.getWords()[i] = i < rb.digits() ? rb.words()[i] : 0;
    }
    // Tested on a_ as passed, not on ra. The flag is also a condition for recognising the standard
    // curve below.
    aIsMinus3 = a_ == prime - 3u;
    setFielaArithmetic(prime);
    // The standard curve of the prime has a known number of points.
    for (const auto& e : kPrimes)
        if (LvN(e.decimal) == prime && aIsMinus3 && rb == fromHex(e.standardB)) points = fromHex(e.standardOrder);
}

// Replaces only the function table and the inline formulas; p, words and the coefficients stay, so
// the prime must be the one they were set up for.
void LvCryptoEp::setFielaArithmetic(const LvN& prime) {
    for (const auto& e : kPrimes) {
        if (LvN(e.decimal) == prime) {
            field = e.field;
            fast = e.fast;
            return;
        }
    }
    LV_THROW(LvLibNotImplementedException, "There is no special implementation for this prime field.",
             "void LvCryptoEp::setFielaArithmetic(const LvN &p)");
}

bool LvCryptoEp::hasImplementation(const LvN& prime) {
    for (const auto& e : kPrimes)
        if (LvN(e.decimal) == prime) return true;
    return false;
}

unsigned int LvCryptoEp::getP(unsigned char* oct, unsigned int len) const { return p.asOctetString(oct, len, false); }

LvZn LvCryptoEp::getA() const { return LvZn(a.getWords(), words, &p); }

LvZn LvCryptoEp::getB() const { return LvZn(b.getWords(), words, &p); }

// Writes exactly n octets, the length of p, even into a larger buffer, and returns n; a shorter
// buffer throws before anything is written.
unsigned int LvCryptoEp::coefficient(const LvWord* c, unsigned char* oct, unsigned int len) const {
    const unsigned int n = p.octets();
    if (len < n)
        LV_THROW(LvArgumentRangeException, "Too small output buffer (LvOctet *oct).",
                 "unsigned int LvCryptoEp::getA(LvOctet *oct, unsigned int len) const");
    LvN(reinterpret_cast<const unsigned long*>(c), words).asOctetString(oct, n, true);
    return n;
}

unsigned int LvCryptoEp::getA(unsigned char* oct, unsigned int len) const { return coefficient(a.getWords(), oct, len); }

unsigned int LvCryptoEp::getB(unsigned char* oct, unsigned int len) const { return coefficient(b.getWords(), oct, len); }

void LvCryptoEp::setPoints(const LvN& n) { points = n; }

LvN LvCryptoEp::getScalarPeriod() const { return points; }

// By Hasse's bound the group order can be one bit longer than p, as for secp160r1 with 161 bits
// against 160. multipleOf uses this as the least window length when it has the scalar as a number.
unsigned int LvCryptoEp::getScalarBits() const { return p.bits() + 1; }
