// The one place that asks the processor for MULX, ADCX and ADOX.
#include "lvaddmul_cpu.h"

namespace lvcpu {

#ifdef LV_HAVE_ADX_KERNEL
namespace {
bool detect() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("adx");
}
}  // namespace
const bool hasMulxAdx = detect();
#else
const bool hasMulxAdx = false;
#endif

}  // namespace lvcpu
