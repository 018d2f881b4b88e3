// The processor flags the kernels choose from: they agree with the processor's
// own CPUID reading, and the portable switch clears them all. Each check runs
// in a child of this program started with the environment it needs, so both
// run whatever LV_CRYPTO_PORTABLE this process was started with.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "LvCpu.h"

namespace {

bool portableAsked()
{
    const char* v = std::getenv("LV_CRYPTO_PORTABLE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

struct ChildRun {
    int status = -1;     // as waitpid reports it
    std::string output;  // the child's stdout and stderr
};

// Runs the test `name` of this program in a child whose LV_CRYPTO_PORTABLE is
// `portable` (unset when null).
ChildRun runChild(const char* portable, const char* name)
{
    ChildRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0) _exit(90);
        if (portable)
            setenv("LV_CRYPTO_PORTABLE", portable, 1);
        else
            unsetenv("LV_CRYPTO_PORTABLE");
        const std::string filter = std::string("--gtest_filter=") + name;
        execl("/proc/self/exe", "cpu_features_child", "--gtest_also_run_disabled_tests", filter.c_str(),
              static_cast<char*>(nullptr));
        _exit(91);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return run;
    }
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

// The child passed exactly the one test it was started for.
void expectChildPassed(const ChildRun& run)
{
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "child status " << run.status << "\n"
                                                                        << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test."), std::string::npos) << run.output;
}

// This process honours the switch it was started with, whichever it was.
TEST(LvCpu, HonoursTheSwitchAtStartUp)
{
    EXPECT_EQ(lvcpu::portableOnly(), portableAsked()) << lvcpu::describe();
    if (portableAsked()) {
        EXPECT_EQ(lvcpu::describe(), "portable");
    }
}

// Started with LV_CRYPTO_PORTABLE=1: portable mode, every flag cleared.
TEST(LvCpu, DISABLED_ChildInPortableMode)
{
    ASSERT_TRUE(lvcpu::portableOnly());
    EXPECT_EQ(lvcpu::describe(), "portable");
    const lvcpu::Features& f = lvcpu::features();
    EXPECT_FALSE(f.aesni || f.pclmul || f.vaes || f.vpclmul || f.sha || f.ssse3 || f.sse41 || f.avx || f.avx2 ||
                 f.bmi2 || f.adx || f.avx512f || f.avx512vl || f.avx512bw || f.avx512ifma);
}

TEST(LvCpu, PortableSwitchClearsEveryFlag)
{
    expectChildPassed(runChild("1", "LvCpu.DISABLED_ChildInPortableMode"));
}

#if defined(__x86_64__) && defined(__GNUC__)
// Whether the processor has VAES, read without the library: clang 14 knows no
// "vaes" for __builtin_cpu_supports, so take the CPUID bit, which counts only
// with the AVX state saved (as the compilers' own reading does).
bool cpuHasVaes()
{
#if defined(__clang__) && __clang_major__ < 15
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return __builtin_cpu_supports("avx") && (c & bit_VAES) != 0;
#else
    return __builtin_cpu_supports("vaes") != 0;
#endif
}

// Started with LV_CRYPTO_PORTABLE unset: the flags are the processor's.
TEST(LvCpu, DISABLED_ChildWithInstructionSets)
{
    ASSERT_FALSE(lvcpu::portableOnly());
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
    EXPECT_EQ(f.vaes, cpuHasVaes());
    EXPECT_EQ(f.vpclmul, __builtin_cpu_supports("vpclmulqdq") != 0);
}

TEST(LvCpu, FlagsAgreeWithTheCompilersReading)
{
    expectChildPassed(runChild(nullptr, "LvCpu.DISABLED_ChildWithInstructionSets"));
}
#endif

}  // namespace
