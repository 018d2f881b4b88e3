// Says in every run's context which processor features the kernels may use, and
// the multiprecision path the RSA and DSA operations take (the MULX/ADX kernels
// run where the processor has both).
#include <benchmark/benchmark.h>

#include "LvCpu.h"

namespace {

const bool registered = [] {
    benchmark::AddCustomContext("cpu_features", lvcpu::describe());
    benchmark::AddCustomContext("mp_path", lvcpu::features().bmi2 && lvcpu::features().adx ? "mulx-adx" : "portable");
    return true;
}();

}  // namespace
