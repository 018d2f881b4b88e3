// LvZn: construction, representation, conversion and comparison.
#include "lvzn.h"

#include "LvException.h"
#include "lvwordops.h"

using namespace lvw;

// Builds residues from numbers, octets, text, ints or raw words, moves them between plain and
// Montgomery form, and compares them. Constructors given a modulus run init for a zeroed plain
// value, store any number reduced below n, then call setReprezentation, which multiplies by R; a
// second call on the same value would multiply again. asLvN takes the factor off. The modulus is
// held by pointer, so it must outlive the residue.
LvZn::LvZn() : v(), wordCount(0), n(nullptr), modulusWords(nullptr), representation(0), scratch() {}

LvZn::LvZn(const LvZn& o)
    : LvGroupElem(),
      v(o.v),
      wordCount(o.wordCount),
      n(o.n),
      modulusWords(o.modulusWords),
      representation(o.representation),
      scratch() {}

void LvZn::init(const LvModulus* mod) {
    n = mod;
    wordCount = mod->digits();
    v = LvWordMem(wordCount);
    longClear(vw(), wordCount);
    modulusWords = &mod->storage;
    representation = 0;
}

// Stores value mod n zero-extended to the modulus's words and converts it.
void LvZn::setValue(const LvN& value) {
    // The copy takes the division, as value is const. Longer numbers are accepted: for n = 7, 23
    // is stored as 2.
    LvN r(value);
    r %= *n;
    longvAssign(vw(), wordCount, r.words(), r.digits());
    setReprezentation();
}

LvZn::LvZn(const LvModulus& m) : LvZn(&m) {}
LvZn::LvZn(const LvModulus* m) : LvZn() {
    init(m);
    // Zero stays zero under conversion, but the call also sets the representation and word count
    // that comparisons test.
    setReprezentation();
}

LvZn::LvZn(LvN value, const LvModulus& m) : LvZn(value, &m) {}
LvZn::LvZn(LvN value, const LvModulus* m) : LvZn() {
    init(m);
    setValue(value);
}

LvZn::LvZn(const LvOctet* octets, unsigned int length, LvConvFmt format, const LvModulus& m)
    : LvZn(octets, length, format, &m) {}
LvZn::LvZn(const LvOctet* octets, unsigned int length, LvConvFmt format, const LvModulus* m)
    : LvZn() {
    init(m);
    setValue(LvN(octets, length, format));
}

LvZn::LvZn(const char* text, const LvModulus& m) : LvZn(text, &m) {}
LvZn::LvZn(const char* text, const LvModulus* m) : LvZn() {
    init(m);
    const bool negative = text && text[0] == '-';
    setValue(LvN(negative ? text + 1 : text));
    if (negative) *this = -*this;
}

LvZn::LvZn(int a, const LvModulus& m) : LvZn(a, &m) {}
LvZn::LvZn(int a, const LvModulus* m) : LvZn() {
    init(m);
    // The magnitude of a in 64 bits, so that INT_MIN has one too.
    const long mag = a < 0 ? -(long)a : (long)a;
    LvWord w = (LvWord)mag;
    LvN r(&w, 1);
    r %= *n;
    // A negative a becomes n − (|a| mod n): −3 mod 7 gives 7 − 3 = 4. A zero remainder is left
    // alone, since −7 would otherwise be stored as 7, which is not below n.
    if (a < 0 && !(r == 0u)) r = LvN(*n) - r;
    longvAssign(vw(), wordCount, r.words(), r.digits());
    setReprezentation();
}

LvZn::LvZn(const LvWord* words, unsigned int count, const LvModulus& m) : LvZn(words, count, &m) {}
LvZn::LvZn(const LvWord* words, unsigned int count, const LvModulus* m) : LvZn() {
    init(m);
    setValue(LvN(words, count));
}

LvZn::LvZn(const LvWordMem& words, const LvModulus& m) : LvZn(words, &m) {}
LvZn::LvZn(const LvWordMem& words, const LvModulus* m) : LvZn() {
    init(m);
    setValue(LvN(words));
}

LvZn::~LvZn() { n = nullptr; }

void LvZn::setReprezentation() {
    switch (n->reductionKind) {
        case 1: {
            representation = 1;
            modulusWords = &n->storage;
            wordCount = n->digits();
            scratch.reallocate(2 * wordCount);
            // v·R²/R = v·R mod n. The product goes through scratch because the fixed-size routines
            // need a result buffer of 2c words; the residue is its low half.
            n->montMul(scratch.getWords(), vw(), n->montR2.getWords(), mw(), n->montFactor,
                       wordCount);
            longAssign(vw(), scratch.getWords(), wordCount);
            break;
        }
        case 2: {
            representation = 2;
            modulusWords = &n->rsaModulus;
            // Here R' = 2^(64(c+1)) for a c-word modulus, so value and modulus take one more word.
            // rsaMul omits the last subtraction, so the result may lie at or above n.
            wordCount = n->rsaWords;
            v.reallocate(wordCount);
            scratch.reallocate(2 * wordCount);
            n->rsaMul(scratch.getWords(), vw(), n->rsaR2.getWords(), mw(), n->montFactor,
                      wordCount);
            longAssign(vw(), scratch.getWords(), wordCount);
            break;
        }
        default:
            // Even moduli end up here too: Montgomery form needs an inverse of n modulo 2^64,
            // which an even n lacks.
            representation = 0;
            modulusWords = &n->storage;
            wordCount = n->digits();
            break;
    }
}

LvZn& LvZn::operator=(const LvZn& o) {
    if (this == &o) return *this;
    v = o.v;
    wordCount = o.wordCount;
    n = o.n;
    modulusWords = o.modulusWords;
    representation = o.representation;
    return *this;
}

LvZn& LvZn::operator=(int a) {
    if (!n || longEqualsZero(n->words(), n->digits()))
        LV_THROW(LvNotInitException, "Uninitialised modulus pointer or modulus equel zero.",
                 "LvZn& LvZn::operator=(int)");
    if (a == 0) {
        // 0·R is 0, so cleared words are right in each representation.
        longClear(vw(), wordCount);
        return *this;
    }
    return *this = LvZn(a, n);
}

// The stored form of 1, which is R mod n in Montgomery form. A plain residue gets nullptr, which
// callers must test and take as the literal 1.
const LvWord* LvZn::one() const {
    if (representation == 1) return n->montR.getWords();
    if (representation == 2) return n->rsaR.getWords();
    return nullptr;
}

void LvZn::reduceBelowModulus() {
    // Values stay below 2n (RSA kind) or n by construction; the fallback keeps a
    // value of any size bounded in work.
    for (int i = 0; i < 3; ++i) {
        if (longCmp(vw(), mw(), wordCount) < 0) return;
        longSub(vw(), mw(), wordCount, 0);
    }
    // A value of 3n + 1 takes all three subtractions and still reaches this division, which leaves
    // its 1 unchanged.
    longvModClassical(vw(), wordCount, mw(), wordCount);
}

bool LvZn::isZeroValue() const {
    // In the RSA kind zero may be held as n itself, so the test runs on a reduced copy.
    LvZn t(*this);
    t.reduceBelowModulus();
    return longEqualsZero(t.vw(), t.wordCount);
}

LvN LvZn::asLvN() const {
    if (!n) return LvN();
    LvWordMem out(wordCount);
    if (representation == 1) {
        // This divides by 2^(64·wordCount), which is R here and R' with the extra RSA word below,
        // so the stored form of 1 comes back as 1.
        longMnt2Int(out.getWords(), vw(), mw(), wordCount);
    } else if (representation == 2) {
        LvZn t(*this);
        t.reduceBelowModulus();
        longMnt2Int(out.getWords(), t.vw(), mw(), wordCount);
    } else {
        longAssign(out.getWords(), vw(), wordCount);
    }
    return LvN(out.getWords(), wordCount);
}

namespace {
template <class T>
LvConvASCII withModulus(const LvN& value, const LvN& mod) {
    LvConvASCII s((const char*)T(value));
    s |= " mod (";
    s |= (const char*)T(mod);
    s |= ")";
    return s;
}
}  // namespace

LvZn::operator LvConvASCII() const { return withModulus<LvConvASCII>(asLvN(), *n); }

LvZn::operator LvConvASCIIBin() const {
    LvConvASCIIBin out;
    out = (const char*)withModulus<LvConvASCIIBin>(asLvN(), *n);
    return out;
}

LvZn::operator LvConvASCIIHex() const {
    LvConvASCIIHex out;
    out = (const char*)withModulus<LvConvASCIIHex>(asLvN(), *n);
    return out;
}

bool LvZn::operator==(const LvZn& b) const {
    if (representation != b.representation) return false;
    // Two separate modulus objects match when their values are equal.
    if (n != b.n && !(n && b.n && *n == *b.n)) return false;
    if (b.wordCount < wordCount) return false;
    return longCmp(vw(), b.vw(), wordCount) == 0;
}

bool LvZn::operator==(int a) const {
    if (a == 0) return longEqualsZero(vw(), wordCount);
    if (a == 1) {
        // 1 is matched against the stored R mod n, which saves building a residue; other ints,
        // such as −1 for n − 1, are converted below.
        const LvWord* o = one();
        if (!o) return longEqualsOne(vw(), wordCount);
        return longCmp(vw(), o, wordCount) == 0;
    }
    return *this == LvZn(a, n);
}
