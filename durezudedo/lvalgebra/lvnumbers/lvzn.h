// LvZn: a residue modulo an LvModulus, held plain, in Montgomery form or in the
// Montgomery form of the RSA kind, as its modulus chooses.
#ifndef LVALGEBRA_LVZN_H
#define LVALGEBRA_LVZN_H

#include "lvgroupelem.h"
#include "lvmodulus.h"

class LvZn : public LvGroupElem {
public:
    LvZn();
    LvZn(const LvZn& other);
    explicit LvZn(const LvModulus& n);
    explicit LvZn(const LvModulus* n);
    LvZn(LvN value, const LvModulus& n);
    LvZn(LvN value, const LvModulus* n);
    LvZn(const LvOctet* octets, unsigned int length, LvConvFmt format, const LvModulus& n);
    LvZn(const LvOctet* octets, unsigned int length, LvConvFmt format, const LvModulus* n);
    LvZn(const char* text, const LvModulus& n);
    LvZn(const char* text, const LvModulus* n);
    LvZn(int a, const LvModulus& n);
    LvZn(int a, const LvModulus* n);
    LvZn(const LvWord* words, unsigned int count, const LvModulus& n);
    LvZn(const LvWord* words, unsigned int count, const LvModulus* n);
    LvZn(const LvWordMem& words, const LvModulus& n);
    LvZn(const LvWordMem& words, const LvModulus* n);
    ~LvZn() override;

    void setGroup(const LvGroup* g) override { LvGroupElem::setGroup(g); }
    const LvGroup* getGroup() const override { return LvGroupElem::getGroup(); }
    void asGenerator() override {}

    void setReprezentation();
    LvZn& operator=(const LvZn& other);
    LvZn& operator=(int a);
    const LvWordMem& getV() const { return v; }
    // The words of the value as its representation holds them (getWordCount()
    // of them), written by fixed-word kernels that keep values below the
    // modulus in that representation.
    LvWord* representationWords() { return v.getWords(); }
    LvN asLvN() const;
    operator LvN() const { return asLvN(); }
    operator LvConvASCII() const;
    operator LvConvASCIIBin() const;
    operator LvConvASCIIHex() const;
    const LvModulus* getModulus() const { return n; }
    int getRepresentation() const { return representation; }
    unsigned int getWordCount() const { return wordCount; }

    LvZn& operator+=(const LvZn& b);
    LvZn& operator+=(int b);
    LvZn operator+(const LvZn& b) const { return LvZn(*this) += b; }
    LvZn operator+(int b) const { return LvZn(*this) += b; }
    LvZn& operator++();
    LvZn& operator++(int);
    LvZn& operator-=(const LvZn& b);
    LvZn& operator-=(int b);
    LvZn operator-(const LvZn& b) const { return LvZn(*this) -= b; }
    LvZn operator-(int b) const;
    LvZn operator-() const;
    LvZn& operator--();
    LvZn& operator--(int);
    LvZn& operator*=(const LvZn& b);
    LvZn& operator*=(int b);
    LvZn operator*(const LvZn& b) const { return LvZn(*this) *= b; }
    LvZn operator*(int b) const { return LvZn(*this) *= b; }
    LvZn& operator/=(LvZn a);
    LvZn& operator/=(int a);
    LvZn operator/(const LvZn& a) const { return LvZn(*this) /= a; }
    LvZn operator/(int a) const { return LvZn(*this) /= a; }
    LvZn& operator^=(unsigned int e);
    LvZn operator^(unsigned int e) const { return LvZn(*this) ^= e; }
    // Public exponents (verification, encryption, checks of public keys); a
    // modulus that knows its factorisation takes the CRT of secretExp.
    LvZn& operator^=(const LvN& e);
    LvZn operator^(const LvN& e) const { return LvZn(*this) ^= e; }
    // Variable windows, whose time follows e: public exponents only.
    LvZn& windowExp(const LvN& e);
    // Secret exponents (private keys, nonces): fixed windows with masked table
    // reads over `bits` bits, the bit length of the modulus or of the group
    // order, whatever the length of e; an e beyond 2^bits is read at its whole
    // word length. The products and memory reads follow neither e nor the base
    // (moduli of the plain Montgomery kind, and plain residues of odd moduli).
    // With RSA data or a prime factorisation, the CRT of such powers.
    LvZn& secretExp(const LvN& e, unsigned int bits);
    LvZn& secretExp(const LvWord* e, unsigned int eWords, unsigned int bits);
    // The private power of an RSA key by the CRT (a modulus with RSA data; else
    // LvNotInitException) with its stored exponents dP = d mod (p − 1) and
    // dQ = d mod (q − 1): the bases reduced by Montgomery reductions, Garner's
    // recombination with masked corrections and no division. Neither the
    // products nor the memory reads follow p, q, dP, dQ, the coefficient or the
    // halves; only the lengths of p, q and n show.
    LvZn& secretCrtExp(const LvN& dP, const LvN& dQ);
    // True when the secret power modulo m (a modulus with RSA data) runs both CRT
    // halves side by side in one pass (longMontExpFixedPair), false when it runs
    // them one after the other.
    static bool crtPairServes(const LvModulus& m);

    bool operator==(const LvZn& b) const;
    bool operator!=(const LvZn& b) const { return !(*this == b); }
    bool operator==(int a) const;
    bool operator!=(int a) const { return !(*this == a); }

private:
    void init(const LvModulus* mod);
    void setValue(const LvN& value);
    const LvWord* one() const;
    void reduceBelowModulus();
    // The CRT power of secretCrtExp with the exponents in the words of p and q.
    void crtPower(const LvWord* ep, const LvWord* eq);
    bool isZeroValue() const;
    LvWord* vw() { return v.getWords(); }
    const LvWord* vw() const { return v.getWords(); }
    const LvWord* mw() const { return modulusWords->getWords(); }

    LvWordMem v;
    uint32_t wordCount;
    const LvModulus* n;
    const LvWordMem* modulusWords;
    int32_t representation;
    LvWordMem scratch;
};

LvZn operator+(int a, const LvZn& z);
LvZn operator-(int a, const LvZn& z);
LvZn operator*(int a, const LvZn& z);
LvZn operator/(int a, const LvZn& z);
inline bool operator==(int a, const LvZn& z) { return z == a; }
inline bool operator!=(int a, const LvZn& z) { return z != a; }

// x in [0, m0·…·m(k−1)) with x ≡ a[i] (mod m[i]); pairwise coprime moduli, k ≥ 1.
LvN crt(const LvZn* a, unsigned int k);
// A square root of a modulo an odd prime; a non-residue raises LvArgumentRangeException.
LvZn sqrt(const LvZn& a);

#endif
