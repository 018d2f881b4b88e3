// The portable build of the P-256 kernel, and the choice between the builds.
#include "lvcryptoep/p256_kernel_impl.h"
#include "LvCpu.h"
#include "lvnumbers/lvaddmul_cpu.h"

namespace lvp256k {

const LvWord kOrder[4] = {kN[0], kN[1], kN[2], kN[3]};

const Kernel& portableKernel() { return kThisKernel; }

#if !defined(LV_HAVE_ADX_KERNEL)
const Kernel* bmi2Kernel() { return nullptr; }
#endif

// lvcpu::hasMulxAdx is read on every call (it is set once at start-up, and
// cleared by the LV_CRYPTO_PORTABLE switch or by a test); AVX2 is asked once.
const Kernel& kernel() {
#if defined(LV_HAVE_ADX_KERNEL)
    static const bool avx2 = lvcpu::features().avx2;
    if (lvcpu::hasMulxAdx && avx2) return *bmi2Kernel();
#endif
    return kThisKernel;
}

}  // namespace lvp256k
