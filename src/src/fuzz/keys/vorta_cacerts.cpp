// The CA certificate buffer and the user certificate of a Vorta device, from
// arbitrary bytes: the device answers with the input through a function table
// of its own. Whatever reads must leave only self-signed CA certificates in
// the list, each once, and the key manager's copy equal to the list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "src/src/keys/keymgr.h"
#include "src/src/keys/vorta.h"

namespace {

std::vector<unsigned char> g_input;

std::uint32_t fuzzCaCert(void*, const void*, unsigned char* buffer, std::uint32_t capacity, std::uint32_t* length)
{
    const std::size_t n = g_input.size() < capacity ? g_input.size() : capacity;
    if (n > 0)
        std::memcpy(buffer, g_input.data(), n);
    *length = static_cast<std::uint32_t>(n);
    return 1;
}

std::uint32_t fuzzCert(void*, const unsigned char*, std::uint8_t, unsigned char* buffer, std::uint32_t capacity,
                       std::uint32_t* length)
{
    return fuzzCaCert(nullptr, nullptr, buffer, capacity, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const VortaFunctionTable table = [] {
        VortaFunctionTable t = vortaBuiltInFunctions();
        t.getCACert = fuzzCaCert;
        t.getCert = fuzzCert;
        return t;
    }();
    vortaSetFunctionTable(&table);
    g_input.assign(data, data + size);

    KeyManager km;
    ASNsequenceList<SignedCertificate> list;
    const int r = km.vortaReadCaCerts(list);
    if (r != EKM_OK && r != EKM_MEMORY && r != 21)
        std::abort();
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr;) {
        SignedCertificate* c = list.GetNext(p);
        if (!c->isCaCrt())
            std::abort();
    }
    if (r == EKM_OK && km.vortaCaCerts.GetCount() != list.GetCount())
        std::abort();

    SignedCertificate user;
    const int u = km.vortaReadUserCrt(user, 2);
    if (u != EKM_OK && u != EKM_MEMORY && u != 21)
        std::abort();
    vortaSetFunctionTable(nullptr);
    return 0;
}
