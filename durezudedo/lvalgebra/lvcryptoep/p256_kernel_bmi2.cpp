// The P-256 kernel compiled for processors with BMI2, ADX and AVX2: the field
// and order products in MULX/ADCX/ADOX code, the comb's masked row scan in
// 256-bit registers, the rest the same source as the portable build (the same
// results word for word). Every function of this unit carries the target; the
// caller takes it only when lvcpu::hasMulxAdx is set and the processor has AVX2.
#include "lvnumbers/lvaddmul_cpu.h"

#ifdef LV_HAVE_ADX_KERNEL

#include <cstddef>
#include <cstdint>
#include <memory>

#include <immintrin.h>

#include "lvcryptoep/p256_kernel.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("bmi2,adx,avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("bmi2,adx,avx2")
#endif

#define LV_P256K_MULX 1
#define LV_P256K_AVX2 1
#include "lvcryptoep/p256_kernel_impl.h"

namespace lvp256k {

const Kernel* bmi2Kernel() { return &kThisKernel; }

}  // namespace lvp256k

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
