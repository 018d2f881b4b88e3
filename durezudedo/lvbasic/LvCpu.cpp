// Processor features by CPUID and XGETBV, read once.
#include "LvCpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

namespace lvcpu {

namespace {

// Unset, empty and exactly "0" all mean not requested. Other values switch portable mode on, so
// "false" or "00" does too.
bool portableRequested() {
    const char* v = std::getenv("LV_CRYPTO_PORTABLE");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The register state the operating system saves on a context switch.
unsigned long long xgetbv0() {
    // XGETBV with ECX 0 returns XCR0 in EDX:EAX. The instruction faults unless the system has set
    // OSXSAVE, so detect() checks that bit before calling here.
    unsigned int lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

// Three CPUID leaves (0, 1 and 7), each asked once: under a hypervisor every
// CPUID traps and costs microseconds, which every program start pays.
Features detect() {
    Features f;
    unsigned int a = 0, b = 0, c = 0, d = 0;
    unsigned int max = 0;
    __cpuid(0, max, b, c, d);
    // A leaf above the reported maximum gives no meaningful answer, so the flags not yet read keep
    // their false defaults.
    if (max < 1) return f;
    __cpuid(1, a, b, c, d);
    const bool osxsave = (c >> 27) & 1;
    const unsigned long long xcr0 = osxsave ? xgetbv0() : 0;
    // An XCR0 of 0x7 gives ymm true and zmm false, since 0x7 & 0xE0 is 0; 0xE7 gives both.
    const bool ymm = (xcr0 & 0x6) == 0x6;            // SSE and AVX state
    const bool zmm = ymm && (xcr0 & 0xE0) == 0xE0;   // opmask and both ZMM halves
    f.ssse3 = (c >> 9) & 1;
    f.sse41 = (c >> 19) & 1;
    f.pclmul = (c >> 1) & 1;
    f.aesni = (c >> 25) & 1;
    f.avx = ymm && ((c >> 28) & 1);
    if (max < 7) return f;
    // Leaf 7 has subleaves, so ECX must be set to 0 explicitly. The AVX-family flags below build
    // on f.avx or f.avx512f, so none is set when the system does not save the registers it needs.
    __cpuid_count(7, 0, a, b, c, d);
    f.avx2 = f.avx && ((b >> 5) & 1);
    f.bmi2 = (b >> 8) & 1;
    f.adx = (b >> 19) & 1;
    f.sha = (b >> 29) & 1;
    f.avx512f = zmm && ((b >> 16) & 1);
    f.avx512ifma = f.avx512f && ((b >> 21) & 1);
    f.avx512bw = f.avx512f && ((b >> 30) & 1);
    f.avx512vl = f.avx512f && ((b >> 31) & 1);
    f.vaes = f.avx && ((c >> 9) & 1);
    f.vpclmul = f.avx && ((c >> 10) & 1);
    return f;
}
#else
Features detect() { return Features(); }
#endif

// Members initialise in declaration order: portable must stay before flags, whose initialiser
// reads it.
struct State {
    bool portable = portableRequested();
    Features flags = portable ? Features() : detect();
};

const State& state() {
    // The local static is built on the first call, also when threads race for it. Later changes to
    // the environment have no effect.
    static const State s;
    return s;
}

}  // namespace

const Features& features() { return state().flags; }

bool portableOnly() { return state().portable; }

std::string describe() {
    const Features& f = features();
    const struct {
        bool on;
        const char* name;
    } names[] = {{f.aesni, "aesni"},     {f.pclmul, "pclmul"},       {f.vaes, "vaes"},
                 {f.vpclmul, "vpclmul"}, {f.sha, "sha"},             {f.ssse3, "ssse3"},
                 {f.sse41, "sse4.1"},    {f.avx, "avx"},             {f.avx2, "avx2"},
                 {f.bmi2, "bmi2"},       {f.adx, "adx"},             {f.avx512f, "avx512f"},
                 {f.avx512vl, "avx512vl"}, {f.avx512bw, "avx512bw"}, {f.avx512ifma, "avx512ifma"}};
    std::string out;
    for (const auto& n : names) {
        if (!n.on) continue;
        if (!out.empty()) out += ' ';
        out += n.name;
    }
    // "portable" also appears when detection found no feature, so use portableOnly() to tell
    // whether the mode was requested.
    return out.empty() ? "portable" : out;
}

}  // namespace lvcpu
