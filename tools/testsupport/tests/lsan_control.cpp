// Leaks of ours through the third-party libraries the tests load, on purpose:
// LeakSanitizer, run with the test trees' suppressions, must report each one
// (a check that the suppressions hide no leak of ours). Each case exits 0 and
// leaves the report to LeakSanitizer at exit.
//
//   lsan_control libcrypto   a digest context libcrypto allocates for us and we
//                            never free, and a string our error-print callback
//                            allocates while libcrypto calls it
//   lsan_control softhsm     the mutexes our CreateMutex callback makes while
//                            SoftHSM initialises, which our DestroyMutex keeps
#include <dlfcn.h>
#include <sys/stat.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "pkcs11/pkcs11.h"

namespace {

// Where the lost blocks pass through, so that the compiler keeps the
// allocations; cleared before the case returns, which loses them.
void* volatile lastBlock = nullptr;

// Called by libcrypto for every queued error line; the copy is lost.
extern "C" int leakingErrorLine(const char* str, size_t len, void*) {
    char* copy = static_cast<char*>(std::malloc(len + 1));
    std::memcpy(copy, str, len);
    copy[len] = 0;
    lastBlock = copy;
    return 1;
}

int leakThroughLibcrypto() {
    // An object libcrypto allocates for the caller, never freed.
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || !EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr)) return 1;
    lastBlock = ctx;
    // An error to print: a certificate of three octets.
    const unsigned char bad[] = {0x30, 0x81, 0x05};
    const unsigned char* p = bad;
    X509* cert = d2i_X509(nullptr, &p, sizeof bad);
    if (cert) return 1;
    ERR_print_errors_cb(leakingErrorLine, nullptr);
    lastBlock = nullptr;
    return 0;
}

extern "C" CK_RV leakingCreateMutex(CK_VOID_PTR_PTR mutex) {
    *mutex = std::malloc(64);
    lastBlock = *mutex;
    return CKR_OK;
}
extern "C" CK_RV keepingDestroyMutex(CK_VOID_PTR) { return CKR_OK; }
extern "C" CK_RV noLock(CK_VOID_PTR) { return CKR_OK; }

int leakThroughSofthsm(const char* module) {
    char dir[] = "/tmp/lsan_control.XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string tokens = std::string(dir) + "/tokens", conf = std::string(dir) + "/softhsm2.conf";
    if (mkdir(tokens.c_str(), 0700) != 0) return 1;
    std::ofstream(conf) << "directories.tokendir = " << tokens << "\nobjectstore.backend = file\nlog.level = ERROR\n";
    setenv("SOFTHSM2_CONF", conf.c_str(), 1);
    void* lib = dlopen(module, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "cannot load %s: %s\n", module, dlerror());
        return 1;
    }
    auto getList = reinterpret_cast<CK_RV (*)(CK_FUNCTION_LIST_PTR_PTR)>(dlsym(lib, "C_GetFunctionList"));
    CK_FUNCTION_LIST_PTR f = nullptr;
    if (!getList || getList(&f) != CKR_OK) return 1;
    CK_C_INITIALIZE_ARGS args = {};
    args.CreateMutex = leakingCreateMutex;
    args.DestroyMutex = keepingDestroyMutex;
    args.LockMutex = noLock;
    args.UnlockMutex = noLock;
    const CK_RV rv = f->C_Initialize(&args);
    if (rv != CKR_OK) {
        std::fprintf(stderr, "C_Initialize: 0x%lx\n", (unsigned long)rv);
        return 1;
    }
    f->C_Finalize(nullptr);
    lastBlock = nullptr;
    unlink(conf.c_str());
    rmdir(tokens.c_str());
    rmdir(dir);
    // The module stays loaded, so that its frames can be named at exit.
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "libcrypto") return leakThroughLibcrypto();
    if (what == "softhsm" && argc > 2) return leakThroughSofthsm(argv[2]);
    std::fprintf(stderr, "usage: lsan_control libcrypto | softhsm MODULE\n");
    return 2;
}
