// Says in every run's context which processor features the kernels may use, and
// the multiprecision path the RSA and DSA operations take (the MULX/ADX kernels
// run where the processor has both), private and public.
#include <benchmark/benchmark.h>

#include <string>

#include "LvCpu.h"

namespace {

const bool registered = [] {
    benchmark::AddCustomContext("cpu_features", lvcpu::describe());
    const bool adx = lvcpu::features().bmi2 && lvcpu::features().adx;
    benchmark::AddCustomContext("mp_path", adx ? "mulx-adx" : "portable");
    benchmark::AddCustomContext("rsa_private_path",
                                std::string(adx ? "mulx-adx unrolled 16/24-word" : "portable") +
                                    " Montgomery CRT halves, fixed 5-bit windows, table read by masks (" +
                                    (lvcpu::features().avx2 ? "avx2" : "generic") + " select)");
    benchmark::AddCustomContext("rsa_public_path",
                                std::string(adx ? "mulx-adx" : "portable") +
                                    " Montgomery words, one-word exponents left to right, "
                                    "last product by the plain base");
    return true;
}();

}  // namespace
