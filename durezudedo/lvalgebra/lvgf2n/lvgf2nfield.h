// LvGF2nField: the binary field GF(2^m) given by its reduction polynomial f of
// degree m, in polynomial basis over n = floor(m/64) + 1 words.
#ifndef LVALGEBRA_LVGF2NFIELD_H
#define LVALGEBRA_LVGF2NFIELD_H

#include "LvTypes.h"
#include "LvWordMem.h"

// a ^= b over count words.
typedef void (*LvGF2nAddKernel)(LvWord* a, const LvWord* b, unsigned count);
// Multiplication or inversion over the workspace layouts of LvGF2n.
typedef void (*LvGF2nWsKernel)(LvWord* workspace);

class LvGF2nField {
public:
    LvGF2nField();
    LvGF2nField(const LvOctet* fOct, unsigned fLen);
    explicit LvGF2nField(const char* fHex);
    LvGF2nField(const LvGF2nField& other) = default;
    LvGF2nField& operator=(const LvGF2nField& other) = default;
    virtual ~LvGF2nField();

    // Installs the kernels for word count n.
    void initArithmetic(unsigned n);

    // f as floor(m/8) + 1 big-endian octets; returns that count.
    unsigned asOctetString(LvOctet* fOct, unsigned fLen) const;
    unsigned getDeg() const { return m; }
    unsigned getNumberOfNonzero() const;
    unsigned getIndexOfNonzero(unsigned i) const;

private:
    void setFromOctets(const LvOctet* oct, unsigned len);

    LvGF2nAddKernel addKernel;
    LvGF2nWsKernel mulKernel;
    LvGF2nWsKernel invKernel;
    uint32_t m;
    LvWordMem f;
    uint32_t n;

    friend class LvGF2n;
};

// ---- word kernels ---------------------------------------------------------
// Multiplication workspace: [0] bit mask, [1] 1 << (m mod 64), [2] m, [3..n+2] f,
// [n+3..2n+2] A (destroyed), [2n+3..3n+2] B, [3n+3..4n+2] product.
// Inversion workspace: [0] 1 << (m mod 64), [1] m, [2..n+1] f, [n+2..2n+1] u = f
// (receives the inverse), [2n+2..3n+1] v = d, [3n+2..4n+1] g_u = 0, [4n+2..5n+1] g_v = 1.
void gf2nfield_add(LvWord* a, const LvWord* b, unsigned count);
void gf2nfield_mul(LvWord* workspace);
void gf2nfield_inv(LvWord* workspace);

#define LV_GF2N_KERNEL_DECL(N)                                    \
    void gf2nfield_add_##N(LvWord* a, const LvWord* b, unsigned count); \
    void gf2nfield_mul_##N(LvWord* workspace);                     \
    void gf2nfield_inv_##N(LvWord* workspace);
LV_GF2N_KERNEL_DECL(3)
LV_GF2N_KERNEL_DECL(4)
LV_GF2N_KERNEL_DECL(5)
LV_GF2N_KERNEL_DECL(6)
LV_GF2N_KERNEL_DECL(7)
LV_GF2N_KERNEL_DECL(8)
LV_GF2N_KERNEL_DECL(9)
LV_GF2N_KERNEL_DECL(13)
LV_GF2N_KERNEL_DECL(18)
#undef LV_GF2N_KERNEL_DECL

#endif
