// The processor flags the kernels choose from: they agree with the compiler's
// own CPUID reading, and the portable switch clears them all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "LvCpu.h"

namespace {

bool portableAsked()
{
    const char* v = std::getenv("LV_CRYPTO_PORTABLE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

TEST(LvCpu, PortableSwitchClearsEveryFlag)
{
    ASSERT_EQ(lvcpu::portableOnly(), portableAsked());
    if (!lvcpu::portableOnly()) GTEST_SKIP() << "instruction-set paths are on: " << lvcpu::describe();
    EXPECT_EQ(lvcpu::describe(), "portable");
    const lvcpu::Features& f = lvcpu::features();
    EXPECT_FALSE(f.aesni || f.pclmul || f.vaes || f.vpclmul || f.sha || f.ssse3 || f.sse41 || f.avx || f.avx2 ||
                 f.bmi2 || f.adx || f.avx512f || f.avx512vl || f.avx512bw || f.avx512ifma);
}

#if defined(__x86_64__) && defined(__GNUC__)
TEST(LvCpu, FlagsAgreeWithTheCompilersReading)
{
    if (lvcpu::portableOnly()) GTEST_SKIP() << "portable mode";
    __builtin_cpu_init();
    const lvcpu::Features& f = lvcpu::features();
    EXPECT_EQ(f.aesni, __builtin_cpu_supports("aes") != 0);
    EXPECT_EQ(f.pclmul, __builtin_cpu_supports("pclmul") != 0);
    EXPECT_EQ(f.ssse3, __builtin_cpu_supports("ssse3") != 0);
    EXPECT_EQ(f.sse41, __builtin_cpu_supports("sse4.1") != 0);
    EXPECT_EQ(f.avx2, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(f.bmi2, __builtin_cpu_supports("bmi2") != 0);
    EXPECT_EQ(f.avx512f, __builtin_cpu_supports("avx512f") != 0);
    EXPECT_EQ(f.avx512ifma, __builtin_cpu_supports("avx512ifma") != 0);
    EXPECT_EQ(f.vaes, __builtin_cpu_supports("vaes") != 0);
    EXPECT_EQ(f.vpclmul, __builtin_cpu_supports("vpclmulqdq") != 0);
}
#endif

}  // namespace
