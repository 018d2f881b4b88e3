// Whether the MULX, ADCX and ADOX kernels and the IFMA ones run: the processor offers them (LvCpu).
#include "lvaddmul_cpu.h"

#include "LvCpu.h"

namespace lvcpu {

#ifdef LV_HAVE_ADX_KERNEL
bool hasMulxAdx = features().bmi2 && features().adx;
bool hasIfma = features().avx512ifma && features().avx512vl;
#else
bool hasMulxAdx = false;
bool hasIfma = false;
#endif

}  // namespace lvcpu
