// P-256 product and square with MULX and ADCX/ADOX (processors with BMI2 and
// ADX; the caller checks lvcpu::hasMulxAdx): the eight product words are formed
// in registers and reduced there by the shared P-256 reduction, so the result is
// the one of the portable routines word for word.
#include "lvaddmul_cpu.h"

#ifdef LV_HAVE_ADX_KERNEL

#include <x86intrin.h>

#include "p256_reduce.h"

namespace {

#define LV_P256_TARGET __attribute__((target("bmi2,adx"), always_inline)) inline

// (h:m:l) += x·y, a column step of the product scan.
LV_P256_TARGET void mulAcc(unsigned long long& l, unsigned long long& m, unsigned long long& h,
                           unsigned long long x, unsigned long long y) {
    unsigned long long hi;
    const unsigned long long lo = _mulx_u64(x, y, &hi);
    unsigned char c = _addcarryx_u64(0, l, lo, &l);
    c = _addcarryx_u64(c, m, hi, &m);
    h += c;
}

// (h:m:l) += 2·x·y.
LV_P256_TARGET void mulAcc2(unsigned long long& l, unsigned long long& m, unsigned long long& h,
                            unsigned long long x, unsigned long long y) {
    unsigned long long hi;
    const unsigned long long lo = _mulx_u64(x, y, &hi);
    unsigned char c = _addcarryx_u64(0, l, lo, &l);
    c = _addcarryx_u64(c, m, hi, &m);
    h += c;
    c = _addcarryx_u64(0, l, lo, &l);
    c = _addcarryx_u64(c, m, hi, &m);
    h += c;
}

}  // namespace

namespace lvcpu {

// The columns of a·b into t, then the reduction into r[0..4); r[4..8) is
// cleared as the portable routine leaves it. r may hold a or b.
__attribute__((target("bmi2,adx"))) void mulP256Adx(LvWord* r, const LvWord* a, const LvWord* b) {
    const unsigned long long a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    const unsigned long long b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    LvWord t[8];
    unsigned long long l = 0, m = 0, h = 0;
    mulAcc(l, m, h, a0, b0);
    t[0] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a0, b1);
    mulAcc(l, m, h, a1, b0);
    t[1] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a0, b2);
    mulAcc(l, m, h, a1, b1);
    mulAcc(l, m, h, a2, b0);
    t[2] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a0, b3);
    mulAcc(l, m, h, a1, b2);
    mulAcc(l, m, h, a2, b1);
    mulAcc(l, m, h, a3, b0);
    t[3] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a1, b3);
    mulAcc(l, m, h, a2, b2);
    mulAcc(l, m, h, a3, b1);
    t[4] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a2, b3);
    mulAcc(l, m, h, a3, b2);
    t[5] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a3, b3);
    t[6] = l;
    t[7] = m;
    lvp256::reduce(r, t);
    r[4] = r[5] = r[6] = r[7] = 0;
}

// As mulP256Adx for a², each cross product taken once and added twice.
__attribute__((target("bmi2,adx"))) void sqrP256Adx(LvWord* r, const LvWord* a) {
    const unsigned long long a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    LvWord t[8];
    unsigned long long l = 0, m = 0, h = 0;
    mulAcc(l, m, h, a0, a0);
    t[0] = l, l = m, m = h, h = 0;
    mulAcc2(l, m, h, a0, a1);
    t[1] = l, l = m, m = h, h = 0;
    mulAcc2(l, m, h, a0, a2);
    mulAcc(l, m, h, a1, a1);
    t[2] = l, l = m, m = h, h = 0;
    mulAcc2(l, m, h, a0, a3);
    mulAcc2(l, m, h, a1, a2);
    t[3] = l, l = m, m = h, h = 0;
    mulAcc2(l, m, h, a1, a3);
    mulAcc(l, m, h, a2, a2);
    t[4] = l, l = m, m = h, h = 0;
    mulAcc2(l, m, h, a2, a3);
    t[5] = l, l = m, m = h, h = 0;
    mulAcc(l, m, h, a3, a3);
    t[6] = l;
    t[7] = m;
    lvp256::reduce(r, t);
    r[4] = r[5] = r[6] = r[7] = 0;
}

}  // namespace lvcpu

#endif
