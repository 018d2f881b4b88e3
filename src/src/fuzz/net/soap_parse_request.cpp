// Fuzz target: the reader of an HTTP request head used for the proxy tunnel.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "src/src/net/soapcryptctx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    std::string first, rest;
    std::map<std::string, std::string> headers;
    const int rc = SoapCryptCtx::parseRequest(reinterpret_cast<const char*>(data), static_cast<int>(size), first,
                                              headers, rest);
    if (rc != 0 && rc != 99)
        __builtin_trap();
    if (rc == 0 && (headers.empty() || rest.empty()))
        __builtin_trap();
    (void)maskCredentials(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
