// Word-array kernels of the multiprecision arithmetic.
//
// Numbers are arrays of 64-bit words, least significant word first, with their
// length in words beside them.  long<Op> takes operands of one common length,
// longv<Op> gives each operand its own length.  The kernels keep no state and
// never normalise their results unless stated.
#ifndef LVALGEBRA_LVLONG_H
#define LVALGEBRA_LVLONG_H

#include <cstdint>

#include "LvTypes.h"

typedef uint32_t LvWordLen;
typedef int LvRet;  // 0 success, 7 no inverse, 8 unusable modulus

static_assert(sizeof(LvWord) == 8, "LvWord must be 64 bits");

enum : LvRet { LV_RET_OK = 0, LV_RET_NO_INVERSE = 7, LV_RET_BAD_MODULUS = 8 };

// ---- copying and clearing ------------------------------------------------
void longAssign(LvWord* d, const LvWord* s, LvWordLen n);
void longAssign(LvWord* d, const LvWord* s, LvWordLen n, int k);
void longvAssign(LvWord* d, LvWordLen nd, const LvWord* s, LvWordLen ns);
void longSwap(LvWord* a, LvWord* b, LvWordLen n);
void longClear(LvWord* p, LvWordLen n);
void longvClear(unsigned count, ...);

// ---- addition and subtraction ---------------------------------------------
LvWord longAdd(LvWord* a, const LvWord* b, LvWordLen n, LvWord c);
LvWord longSub(LvWord* a, const LvWord* b, LvWordLen n, LvWord c);
LvWord longInc(LvWord* a, LvWordLen n);
LvWord longDec(LvWord* a, LvWordLen n);
LvWord longvAdd(LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb, LvWord c);
LvWord longvSub(LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb, LvWord c);
LvWord longvAdd(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord c,
                LvWord* r, LvWordLen nr);
LvWord longvSub(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord c,
                LvWord* r, LvWordLen nr);

// ---- comparison and tests -------------------------------------------------
int longCmp(const LvWord* a, const LvWord* b, LvWordLen n);
int longvCmp(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb);
bool longEqualsZero(const LvWord* a, LvWordLen n);
bool longEqualsOne(const LvWord* a, LvWordLen n);
bool longEqualsDigit(const LvWord* a, LvWordLen n, LvWord d);
int longCmpDigit(const LvWord* a, LvWordLen n, LvWord d);

// ---- one-word operands ----------------------------------------------------
LvWord longAddDigit(LvWord* a, LvWordLen n, LvWord d);
LvWord longSubDigit(LvWord* a, LvWordLen n, LvWord d);
void longAssignDigit(LvWord* a, LvWordLen n, LvWord d);

// ---- bits, nibbles, octets (all ones = no such index) -----------------------
unsigned longOldestBit(const LvWord* a, LvWordLen n);
unsigned longOldestNibble(const LvWord* a, LvWordLen n);
unsigned longOldestOctet(const LvWord* a, LvWordLen n);
unsigned longOldestWord(const LvWord* a, LvWordLen n);
unsigned longGetBit(const LvWord* a, LvWordLen n, unsigned i);
unsigned longSetBit(LvWord* a, LvWordLen n, unsigned i);
unsigned longInvertBit(LvWord* a, LvWordLen n, unsigned i);
unsigned longClearBit(LvWord* a, LvWordLen n, unsigned i);
unsigned longGetNibble(const LvWord* a, LvWordLen n, unsigned k);

// ---- shifts ------------------------------------------------------------------
void longWordShr(LvWord* a, LvWordLen n, unsigned k);
void longWordShl(LvWord* a, LvWordLen n, unsigned k);
void longSingleBitShr(LvWord* a, LvWordLen n);
void longSingleBitShl(LvWord* a, LvWordLen n);
LvWord longBitShr(LvWord* a, LvWordLen n, unsigned s);
LvWord longBitShl(LvWord* a, LvWordLen n, unsigned s);
LvWord longOctetShr(LvWord* a, LvWordLen n, unsigned k);
LvWord longOctetShl(LvWord* a, LvWordLen n, unsigned k);

// ---- division and text conversions ---------------------------------------------
void longvDivClassical(LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm, LvWord* q,
                       LvWordLen* nq);
void longvModClassical(LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm, LvWord* c,
                       LvWordLen cWords);
void longvModClassical(LvWord* x, LvWordLen nx, const LvWord* m, LvWordLen nm);
int longDec2LvWord(LvWord* a, const char* s);
int longHex2LvWord(LvWord* a, const char* s);
unsigned longOct2LvWord(LvWord* a, const char* s);
void longLvWord2Oct(char* buf, const LvWord* a, LvWordLen n);
void longOct2Dec(char* s);

// ---- multiplication by one word -------------------------------------------------
LvWord longAssignMultiple(LvWord* r, const LvWord* a, LvWord w, LvWordLen n);
LvWord longAddMultiple(LvWord* r, const LvWord* a, LvWord w, LvWordLen n);
LvWord longSubMultiple(LvWord* r, const LvWord* a, LvWord w, LvWordLen n);
LvWord longClassicMul(LvWord* a, LvWord w, LvWordLen n);

// ---- classical multiplication and squaring -----------------------------------------
void longMulClassical(const LvWord* a, const LvWord* b, LvWord* r, LvWordLen n);
void longvMulClassical(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb, LvWord* r,
                       LvWordLen nr);
void longClassicMul(LvWord* r, const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb);
void longSqrClassical(const LvWord* a, LvWord* r, LvWordLen n);
void longClassicSqr(LvWord* r, const LvWord* a, LvWordLen n);
LvWord longvAddMulClassical(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb,
                            LvWord* r, LvWordLen nr);
LvWord longvSubMulClassical(const LvWord* a, LvWordLen na, const LvWord* b, LvWordLen nb,
                            LvWord* r, LvWordLen nr);

// ---- Karatsuba ------------------------------------------------------------------------
void longMulKaratsuba(LvWord* x, LvWord* y, LvWord* r, LvWordLen n);
void longMulKaratsubaInternal(LvWord* x, LvWord* y, LvWord* r, LvWordLen n, LvWordLen t);
void longSqrKaratsuba(LvWord* x, LvWord* r, LvWordLen n);
LvWord longvMulKaratsuba(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                         LvWordLen nr);
LvWord longvMulKaratsubaInternal(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                                 LvWordLen nr, LvWordLen t);
LvWord longvAddMulKaratsuba(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                            LvWordLen nr, LvWordLen t);
LvWord longvSubMulKaratsuba(LvWord* x, LvWordLen nx, LvWord* y, LvWordLen ny, LvWord* r,
                            LvWordLen nr, LvWordLen t);
LvWord longSubShifted(LvWord* r, LvWordLen n, LvWordLen g);
LvWord longCumulativeAddShifted(LvWord* r, LvWordLen n, LvWordLen g);

// ---- gcd and inversion ---------------------------------------------------------------
void longGcdEuclid(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord* r,
                   LvWordLen nr);
void longvGcdStein(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny, LvWord* r,
                   LvWordLen nr);
void longGcdStein(LvWord* x, LvWord* y, LvWord* r, LvWordLen n);
bool longAreCoprime(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny);
LvRet longInverseEuclid(LvWord* e, LvWordLen eWords, LvWord* f, LvWordLen fWords, LvWord* inv,
                        LvWordLen invWords);
LvRet longvInverseSteinOddModulus(LvWord* a, LvWordLen na, LvWord* b, LvWordLen nb, LvWord* inv);
LvRet longvInverseStein(LvWord* a, LvWordLen na, LvWord* b, LvWordLen nb, LvWord* inv, LvWordLen);
LvRet longInverseStein(LvWord* a, LvWord* b, LvWord* inv, LvWordLen n);
LvRet longvInverseSteinEgcd(const LvWord* x, LvWordLen nx, const LvWord* y, LvWordLen ny,
                            LvWord* inv, LvWordLen);
LvRet longInverseSteinEgcd(LvWord* x, LvWord* y, LvWord* inv, LvWordLen n);
int specialmodinv(LvWord* inv, const LvWord* x, const LvWord* m, LvWordLen n);
// inv = x^-1 mod m for an odd public m > 1 and a secret x, both of n words
// and below 2^bits (bits public, at most 64 n), in constant time: the steps
// of the safe gcd for that length. work: 5 longInverseOddCtLimbs(bits)
// words, left secret. Returns all ones when gcd(x, m) = 1; else zero, with
// inv zero (x = 0 among them).
LvWord longInverseOddCt(LvWord* inv, const LvWord* x, const LvWord* m, LvWordLen n, unsigned bits,
                        LvWord* work);
// The 62-bit limbs of its signed values for a length of bits.
inline LvWordLen longInverseOddCtLimbs(unsigned bits) { return (bits + 61) / 62 + 1; }
LvWord signedAdd(LvWord* a, LvWordLen na, int* sa, const LvWord* b, LvWordLen nb, int sb);
LvWord signedSub(LvWord* a, LvWordLen na, int* sa, const LvWord* b, LvWordLen nb, int sb);
void signedReduce(LvWord* A, int* sA, const LvWord* y, LvWordLen ny, LvWord* B, int* sB,
                  const LvWord* x, LvWordLen nx);

// ---- modular reduction ------------------------------------------------------------------
void longMontgomeryMul(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m, LvWord mp,
                       LvWordLen n);
LvWord longMontgomeryMulRsa(LvWord* r, const LvWord* x, const LvWord* y, const LvWord* m,
                            LvWord mp, LvWordLen n);
void longMontgomerySqr(LvWord* r, const LvWord* x, const LvWord* m, LvWord mp, LvWordLen n);
void longMontgomerySqrRsa(LvWord* r, const LvWord* x, const LvWord* m, LvWord mp, LvWordLen n);
void longMontgomeryReduction(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n);
void longMontgomeryReductionRsa(LvWord* t, const LvWord* m, LvWord mp, LvWordLen n);
void longMnt2Int(LvWord* r, const LvWord* a, const LvWord* m, LvWordLen n);

LvRet longInvModMontgomeryDgt(LvWord* m, LvWordLen n, LvWord* mp);
LvRet longvResMontgomeryDgt(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen nm);
void longvModMontgomeryDgt(LvWord* t, LvWordLen nt, LvWord* m, LvWordLen n, LvWord* mp,
                           LvWord* r, LvWordLen nr);
void longvModMontgomeryDgt(LvWord* t, LvWordLen nt, LvWord* m, LvWordLen n, LvWord* mp);

LvRet longModBarrettSetup(LvWord* mu, LvWord* m, LvWordLen k);
void longModBarrettClear(LvWord* mu, LvWordLen k);
LvRet longvModBarrett(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* mu, LvWord* r,
                      LvWordLen nr);
LvRet longvModBarrett(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* mu);
LvRet longModFindlaySetup(LvWord* tab, LvWord* m, LvWordLen k);
void longModFindlayClear(LvWord* tab, LvWordLen k);
LvRet longvModFindlay(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* tab, LvWord* r,
                      LvWordLen nr);
LvRet longvModFindlay(LvWord* x, LvWordLen nx, LvWord* m, LvWordLen k, LvWord* tab);

// -n0^-1 mod 2^64 for an odd n0 (Newton's iteration).
LvWord longMontFactor(LvWord n0);

#endif
