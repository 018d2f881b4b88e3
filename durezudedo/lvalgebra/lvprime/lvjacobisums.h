// Jacobi-sums primality proof (APR-CL in the form of Cohen and Lenstra): the
// rings Z/nZ[ζ] of a root of unity of prime-power order, the Jacobi sums of
// one auxiliary prime, and the test itself.
#ifndef LVALGEBRA_LVJACOBISUMS_H
#define LVALGEBRA_LVJACOBISUMS_H

#include <cstdio>

#include "lvnumbers/lvmodulus.h"
#include "lvnumbers/lvn.h"
#include "lvnumbers/lvzn.h"

// The Jacobi sums J(p, q) of an auxiliary prime q for the primes p of
// {2, 3, 5, 7, 11, 13, 17} dividing q - 1 (q - 1 must factor over them).
class LvQJacobiSums {
public:
    explicit LvQJacobiSums(int q = 0);
    LvQJacobiSums(const LvQJacobiSums& other);
    LvQJacobiSums& operator=(const LvQJacobiSums& other);
    ~LvQJacobiSums();

    int getQ() const { return q; }
    // Exponent of p in q - 1 (0 when p is not one of the seven or does not divide it).
    int getK(int p) const;
    // p^k dividing q - 1 (1 when p is not one of the seven).
    int getPK(int p) const;
    // Coefficients of J(p, q), null when absent.
    const int* getJ(int p) const;
    // For 2^k >= 8: type 1 the second, type 2 the third array of p = 2; else J(2, q).
    const int* getJ2(int type) const;
    void fprintfJ(FILE* out, int p) const;
    void fprintfJ2(FILE* out, int type) const;

    static const int PRIMES[7];

private:
    void release();
    void copyFrom(const LvQJacobiSums& other);
    int index(int p) const;
    int arrayLength(int i) const;

    int q;
    int primes[7];
    int pk[7];
    int* j[7];
};

class LvCyclotomicExtension {
public:
    LvCyclotomicExtension();
    LvCyclotomicExtension(const LvCyclotomicExtension& other);
    LvCyclotomicExtension& operator=(const LvCyclotomicExtension& other);
    // Order m and the number n; Φ_m from cyclopol.
    LvCyclotomicExtension(unsigned int m, const LvN& n);
    LvCyclotomicExtension(unsigned int m, const LvN* n);
    // m = p^k and n; Φ_m in closed form.
    LvCyclotomicExtension(unsigned int m, unsigned int p, const LvN& n);
    LvCyclotomicExtension(unsigned int m, unsigned int p, const LvN* n);
    ~LvCyclotomicExtension();

    const LvModulus& getModulus() const { return n; }
    const int* getPolynomial() const { return pol; }
    unsigned int getPhi() const { return phi; }
    unsigned int getM() const { return m; }
    LvZn* getScratch() const { return scratch; }

private:
    void allocate();
    void release();

    LvModulus n;
    int* pol;
    unsigned int phi;
    unsigned int m;
    LvZn* scratch;  // φ + m residues for products
};

class LvCyclotomicRing {
public:
    LvCyclotomicRing();
    LvCyclotomicRing(const LvCyclotomicRing& other);
    explicit LvCyclotomicRing(const LvCyclotomicExtension& ext);
    explicit LvCyclotomicRing(const LvCyclotomicExtension* ext);
    LvCyclotomicRing(int c, const LvCyclotomicExtension& ext);
    LvCyclotomicRing(int c, const LvCyclotomicExtension* ext);
    LvCyclotomicRing(const int* roots, unsigned int count, const LvCyclotomicExtension& ext);
    LvCyclotomicRing(const int* roots, unsigned int count, const LvCyclotomicExtension* ext);
    ~LvCyclotomicRing();

    // Re-does the construction from a root-count array in place.
    void setRoots(const int* roots, unsigned int count);
    LvCyclotomicRing& operator=(const LvCyclotomicRing& other);
    LvCyclotomicRing& operator=(int c);
    LvZn& operator[](unsigned int i);
    const LvZn& operator[](unsigned int i) const;

    bool operator==(const LvCyclotomicRing& other) const;
    bool operator!=(const LvCyclotomicRing& other) const { return !(*this == other); }
    bool operator==(int c) const;
    bool operator!=(int c) const { return !(*this == c); }

    LvCyclotomicRing& operator*=(const LvCyclotomicRing& other);
    LvCyclotomicRing operator*(const LvCyclotomicRing& other) const;
    LvCyclotomicRing& operator*=(int c);
    LvCyclotomicRing operator*(int c) const;
    LvCyclotomicRing& operator^=(unsigned int e);
    LvCyclotomicRing operator^(unsigned int e) const;
    LvCyclotomicRing& operator^=(const LvN& e);
    LvCyclotomicRing operator^(const LvN& e) const;
    // Product over i coprime to m with e[i] != 0 of σ_i(x)^e[i] (e has m entries).
    LvCyclotomicRing& operator^=(const unsigned int* e);
    LvCyclotomicRing operator^(const unsigned int* e) const;

    // Reduces modulo Φ_m.
    void simply();
    // The i in 1..m with x = ζ^i (m for 1), 0 when x is no power of ζ.
    unsigned int rootOfUnity() const;

    const LvCyclotomicExtension* getExtension() const { return ext; }

private:
    void init(const LvCyclotomicExtension* e);
    void release();
    void square();
    void multiply(const LvCyclotomicRing& other);

    LvZn* coef;
    const LvCyclotomicExtension* ext;
};

// Reduces count coefficients modulo Φ_m of the extension, in place.
void simplyRoots(LvZn* coef, unsigned int count, const LvCyclotomicExtension* ext);
// Coefficients of Φ_m (lowest first, through the leading 1); returns φ(m).
unsigned int cyclopol(int* out, unsigned int m);
// With y = x^pk: 0 when y is zero or not y²; else with z = x^(pk/p): 1 when
// z = z², 2 when not (a primitive pk-th root of unity).
int rootOfUnityJS(LvCyclotomicRing x, unsigned int p, unsigned int pk);

// True exactly when n is prime (a proof up to 4362 bits).
bool jacobiSumTest(const LvN& n);

#endif
