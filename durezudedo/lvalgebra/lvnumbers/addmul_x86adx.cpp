// Whether the MULX, ADCX and ADOX kernels run: the processor offers them (LvCpu).
#include "lvaddmul_cpu.h"

#include "LvCpu.h"

namespace lvcpu {

#ifdef LV_HAVE_ADX_KERNEL
bool hasMulxAdx = features().bmi2 && features().adx;
#else
bool hasMulxAdx = false;
#endif

}  // namespace lvcpu
