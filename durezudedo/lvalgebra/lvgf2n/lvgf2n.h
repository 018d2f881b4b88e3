// LvGF2n: an element of a binary field GF(2^m), a polynomial of degree below m
// in n words, with its own workspaces so that the compound operations allocate
// nothing once the element is bound to its field.
#ifndef LVALGEBRA_LVGF2N_H
#define LVALGEBRA_LVGF2N_H

#include "LvConv.h"
#include "LvWordMem.h"
#include "lvgf2n/lvgf2nfield.h"
#include "lvnumbers/lvn.h"

class LvGF2n {
public:
    LvGF2n();
    explicit LvGF2n(const LvGF2nField* f);
    LvGF2n(const char* text, const LvGF2nField* f);
    LvGF2n(const LvOctet* oct, unsigned len, const LvGF2nField* f);
    LvGF2n(const LvWord* w, unsigned count, const LvGF2nField* f);
    LvGF2n(const LvGF2n& other) = default;
    LvGF2n& operator=(const LvGF2n& other) = default;
    virtual ~LvGF2n();

    void initField(const LvGF2nField* f);
    void setField(const LvGF2nField* f) { initField(f); }
    const LvGF2nField* getField() const { return field; }
    unsigned getFieldDeg() const { return field ? field->getDeg() : 0; }

    void setPoly(const LvWord* w, unsigned count);
    void setPoly(const LvGF2n& other);
    void setPoly(const LvOctet* oct, unsigned len);
    void setPoly(const char* text);

    bool operator==(const LvGF2n& other) const;
    bool operator==(unsigned v) const;
    bool operator!=(const LvGF2n& other) const { return !(*this == other); }
    bool operator!=(unsigned v) const { return !(*this == v); }

    LvGF2n& operator+=(const LvGF2n& other);
    LvGF2n& operator-=(const LvGF2n& other) { return *this += other; }
    LvGF2n& operator*=(const LvGF2n& other);
    LvGF2n& operator/=(const LvGF2n& other);
    LvGF2n operator+(const LvGF2n& other) const { return LvGF2n(*this) += other; }
    LvGF2n operator-(const LvGF2n& other) const { return LvGF2n(*this) -= other; }
    LvGF2n operator*(const LvGF2n& other) const { return LvGF2n(*this) *= other; }
    LvGF2n operator/(const LvGF2n& other) const { return LvGF2n(*this) /= other; }

    // The value as ceil(m/8) big-endian octets; returns that count.
    unsigned asOctetString(LvOctet* oct, unsigned octLen) const;
    LvN asLvN() const;
    operator LvConvOS() const;
    operator LvConvASCII() const;

    // The n words of the value, least significant first.
    const LvWord* getWords() const { return value.getWords(); }
    unsigned getWordCount() const { return n; }

private:
    // Copies count words of src into dst[0..n), zero-extending.
    void load(LvWord* dst, const LvWord* src, unsigned count) const;

    const LvGF2nField* field;  // not owned
    LvWordMem value;
    uint32_t n;
    LvWordMem mulWs;
    LvWordMem invWs;
};

// Tr(x) = x + x^2 + ... + x^(2^(m-1)): 1 or 0.
unsigned trace(const LvGF2n& x);
// The sum of x^(4^i) for i = 0 to (m-1)/2; for odd m a root z of z^2 + z = x when Tr(x) = 0.
LvGF2n halfTrace(const LvGF2n& x);
// An element of trace 1 of the field; the same element on every call.
LvGF2n findWithTraceOne(const LvGF2nField* gf2nfield);
// The roots of x^2 + a·x + b = 0: returns 0 (none), 1 (a = 0: the square root of b) or 2.
unsigned int solve(const LvGF2n& a, const LvGF2n& b, LvGF2n& x1, LvGF2n& x2);

#endif
