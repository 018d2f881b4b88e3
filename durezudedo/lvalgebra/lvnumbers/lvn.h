// LvN: the crypto library's non-negative integer of any size.
#ifndef LVALGEBRA_LVN_H
#define LVALGEBRA_LVN_H

#include "LvConv.h"
#include "LvWordMem.h"
#include "lvlong.h"

class LvRbg;

// Format of octet input to the number constructors: 0 is big-endian binary.
typedef int LvConvFmt;

// The value lies in 64-bit words, least significant first. The first nDigits words of storage
// count, and storage may hold more. Code that reads word 0 or word nDigits − 1 relies on there
// being at least one digit, also for zero.
class LvN {
public:
    LvN();
    LvN(const LvN& other);
    LvN(unsigned int value, unsigned int words);
    // Keeps LvN(0, 1) from also matching the word-array constructor.
    LvN(int value, unsigned int words) : LvN((unsigned int)value, words) {}
    // A format other than 0 gives the value zero and no error, so the caller has to check the
    // format if that matters.
    LvN(const unsigned char* octets, unsigned int len, LvConvFmt format);
    LvN(const char* text);
    LvN(const unsigned long* words, unsigned int n);
    LvN(const unsigned long* digitArray, unsigned int n, int width);
    LvN(const LvWordMem& words);
    // Reads the content octets of one DER element and throws LvAccessException if its length runs
    // past the buffer. An empty buffer or empty content gives zero.
    LvN(const LvConvAsn& der);
    // Virtual because LvModulus derives from this class and owns memory that its own destructor
    // must free.
    virtual ~LvN();

    // ---- access ----
    LvWord& operator[](unsigned int i);
    // Returns the masked word, not 0 or 1: a set bit 67 is bit 3 of word 1 and comes back as 8.
    // Test it against zero, and do not narrow it to 32 bits first.
    LvWord operator()(unsigned int bit) const;
    // May include zero words on top after a constructor that keeps a fixed length, so it is no
    // measure of the value's size; bits() is.
    unsigned int digits() const { return nDigits; }
    unsigned int bits() const;
    unsigned int octets() const;
    // Points to the LvWordMem object itself, not to its words, and is valid only as long as this
    // number lives.
    const void* getV() const { return &storage; }
    // Gives the lowest word only and drops the rest without notice: 2^64 + 5 gives 5.
    LvWord asUI() const { return storage.getWords()[0]; }
    bool isOdd() const { return (storage.getWords()[0] & 1) != 0; }
    bool isEven() const { return !isOdd(); }
    unsigned int asOctetString(unsigned char* out, unsigned int len, bool pad) const;
    unsigned int get(unsigned char* out, unsigned int len) const;
    void set(const unsigned char* octets, unsigned int len);
    operator LvConvASCIIBin() const;
    operator LvConvASCIIHex() const;
    operator LvConvASCII() const;
    // Writes one int per digit, lowest first, and returns no length. The array needs room for
    // bits() + 1 entries, since 7 has three bits but four digits. Entries past the last digit are
    // not touched, and for zero nothing is written.
    void getNAF(int* naf) const;

    bool isSecgP160() const;
    bool isFipsP192() const;
    bool isFipsP224() const;
    bool isFipsP256() const;
    bool isFipsP384() const;
    bool isFipsP521() const;
    bool isFftP544() const;
    bool isFftP1088() const;

    // ---- assignment and arithmetic ----
    LvN& operator=(const LvN& other);
    LvN& operator=(unsigned int value);
    LvN& operator+=(const LvN& y);
    LvN& operator+=(unsigned int y);
    LvN& operator++();
    LvN& operator++(int);
    LvN& operator-=(const LvN& y);
    LvN& operator-=(unsigned int y);
    LvN& operator--();
    LvN& operator--(int);
    LvN& operator*=(const LvN& y);
    LvN& operator*=(unsigned int y);
    LvN& operator/=(const LvN& d);
    LvN& operator/=(unsigned int d);
    LvN& operator%=(const LvN& m);
    LvN& operator%=(unsigned int m);
    LvN& operator<<=(unsigned int n);
    LvN& operator>>=(unsigned int n);
    LvN& operator^=(unsigned int e);

    // The binary operators work on a copy of the left operand, so neither operand changes and x +
    // x is fine. The copy is a plain LvN, so an LvModulus on the left loses its reduction and
    // factor data in the result.
    LvN operator+(const LvN& y) const { return LvN(*this) += y; }
    LvN operator+(unsigned int y) const { return LvN(*this) += y; }
    LvN operator-(const LvN& y) const { return LvN(*this) -= y; }
    LvN operator-(unsigned int y) const { return LvN(*this) -= y; }
    LvN operator*(const LvN& y) const { return LvN(*this) *= y; }
    LvN operator*(unsigned int y) const { return LvN(*this) *= y; }
    LvN operator/(const LvN& y) const { return LvN(*this) /= y; }
    LvN operator/(unsigned int y) const { return LvN(*this) /= y; }
    LvN operator%(const LvN& y) const { return LvN(*this) %= y; }
    LvN operator%(unsigned int y) const { return LvN(*this) %= y; }
    LvN operator<<(unsigned int n) const { return LvN(*this) <<= n; }
    LvN operator>>(unsigned int n) const { return LvN(*this) >>= n; }
    // In C++ ^ binds more weakly than + and ==, so a ^ 2 + b means a ^ (2 + b). Use parentheses.
    LvN operator^(unsigned int e) const { return LvN(*this) ^= e; }

    // ---- random numbers ----
    LvN& random(unsigned int bits, LvRbg* rbg);
    LvN& random(const LvN& bound, LvRbg* rbg);

    // Kronecker symbol (this / n).
    int jacobi(const LvN& n) const;

    // Words in use, least significant first (for the modular classes of this library).
    const LvWord* words() const { return storage.getWords(); }

protected:
    LvWord* w() { return storage.getWords(); }
    // To be called after writing through w() when the top words may have become zero.
    void normalize();
    // Grows the storage to at least n words (new words zero).
    void grow(unsigned int n) { storage.reallocate(n); }
    // Sets the count alone, without touching or checking the storage. d must lie between 1 and
    // capacity(), and words newly counted in must hold valid values.
    void setDigits(unsigned int d) { nDigits = d; }
    unsigned int capacity() const { return storage.count(); }

    LvWordMem storage;
    uint32_t nDigits;

    friend class LvZn;
    // Derivation alone would let LvModulus reach protected members only through LvModulus objects;
    // as a friend it can also use those of a plain LvN.
    friend class LvModulus;
};

// The sign gives the order: negative for a < b, zero for equal, positive for a > b. Zero words on
// top are no part of the value.
int compare(const LvN& a, const LvN& b);
inline bool operator==(const LvN& a, const LvN& b) { return compare(a, b) == 0; }
inline bool operator!=(const LvN& a, const LvN& b) { return compare(a, b) != 0; }
inline bool operator<(const LvN& a, const LvN& b) { return compare(a, b) < 0; }
inline bool operator<=(const LvN& a, const LvN& b) { return compare(a, b) <= 0; }
inline bool operator>(const LvN& a, const LvN& b) { return compare(a, b) > 0; }
inline bool operator>=(const LvN& a, const LvN& b) { return compare(a, b) >= 0; }
int compare(const LvN& a, unsigned int b);
inline bool operator==(const LvN& a, unsigned int b) { return compare(a, b) == 0; }
inline bool operator!=(const LvN& a, unsigned int b) { return compare(a, b) != 0; }
inline bool operator<(const LvN& a, unsigned int b) { return compare(a, b) < 0; }
inline bool operator<=(const LvN& a, unsigned int b) { return compare(a, b) <= 0; }
inline bool operator>(const LvN& a, unsigned int b) { return compare(a, b) > 0; }
inline bool operator>=(const LvN& a, unsigned int b) { return compare(a, b) >= 0; }
inline bool operator==(unsigned int a, const LvN& b) { return compare(b, a) == 0; }
inline bool operator!=(unsigned int a, const LvN& b) { return compare(b, a) != 0; }
// The operands are swapped in the call, so the test is turned round: 3 < b with b = 5 calls
// compare(5, 3), which is positive.
inline bool operator<(unsigned int a, const LvN& b) { return compare(b, a) > 0; }
inline bool operator<=(unsigned int a, const LvN& b) { return compare(b, a) >= 0; }
inline bool operator>(unsigned int a, const LvN& b) { return compare(b, a) < 0; }
inline bool operator>=(unsigned int a, const LvN& b) { return compare(b, a) <= 0; }

// Free functions, because the left operand is a built-in type and cannot have member operators.
LvN operator+(unsigned int a, const LvN& b);
LvN operator-(unsigned int a, const LvN& b);
LvN operator*(unsigned int a, const LvN& b);
LvN operator/(unsigned int a, const LvN& b);
LvN operator%(unsigned int a, const LvN& b);

// Divisibility: d | n is true when d divides n.
bool operator|(const LvN& d, const LvN& n);
// | binds more weakly than ==, so a comparison of the result needs parentheses, as in (3u | n) ==
// false.
bool operator|(unsigned int d, const LvN& n);
bool operator|(const LvN& d, unsigned int n);

// ---- number-theoretic helpers ----
LvN gcd(const LvN& a, const LvN& b);
LvN lcm(const LvN& a, const LvN& b);
int jacobi(const LvN& a, const LvN& n);
int longvJacobi(const unsigned long* a, unsigned int na, const unsigned long* n, unsigned int nn);
bool isprime(unsigned int a);
unsigned int gcd(unsigned int a, unsigned int b);
unsigned int primepowinv(unsigned int x, unsigned int p, unsigned int pk);
unsigned int modexp(unsigned int a, unsigned int e, unsigned int m);

#endif
