// Fuzz target: the host, port and CONNECT target taken from a service address.
#include <cstddef>
#include <cstdint>
#include <string>

#include "src/src/net/soapcryptctx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const std::string address(reinterpret_cast<const char*>(data), size);
    const std::string part = getHostFromAddress(address);
    if (part.find('/') != std::string::npos)
        __builtin_trap();
    std::string host;
    int port = -1;
    splitHostPort(part, host, port);
    if (port < 0 || port > 65535 || host.size() > part.size())
        __builtin_trap();
    return 0;
}
