// The one place that asks the processor for MULX, ADCX and ADOX.
#include "lvaddmul_cpu.h"

#ifdef LV_HAVE_ADX_KERNEL
#include <cpuid.h>
#endif

namespace lvcpu {

#ifdef LV_HAVE_ADX_KERNEL
namespace {
bool detect() {
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const unsigned int BMI2 = 1u << 8, ADX = 1u << 19;
    return (b & BMI2) && (b & ADX);
}
}  // namespace
bool hasMulxAdx = detect();
#else
bool hasMulxAdx = false;
#endif

}  // namespace lvcpu
