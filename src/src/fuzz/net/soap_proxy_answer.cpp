// Fuzz target: the proxy's answer to our CONNECT, read through the runtime's
// receive hook in pieces whose sizes the input chooses.
#include <stdsoap2.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "src/src/net/soapcryptctx.h"

namespace {

struct Feed {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int sendNothing(struct soap*, const char*, size_t) { return SOAP_OK; }

size_t recvFeed(struct soap* s, char* buf, size_t len)
{
    auto* f = static_cast<Feed*>(s->user);
    if (f->pos >= f->size)
        return 0;
    // The first byte of each piece is its length.
    size_t n = f->data[f->pos++] + 1u;
    n = std::min({n, len, f->size - f->pos});
    std::memcpy(buf, f->data + f->pos, n);
    f->pos += n;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 17)
        return 0;
    // Only the hook fields are used: plain zeroed storage stands in for a
    // runtime context, so that the target needs no generated service code.
    alignas(struct soap) static unsigned char storage[sizeof(struct soap)];
    std::memset(storage, 0, sizeof storage);
    struct soap* s = reinterpret_cast<struct soap*>(storage);
    Feed feed{data, size, 0};
    SoapCryptCtx crypt;
    s->fsend = sendNothing;
    s->frecv = recvFeed;
    crypt.init(s, nullptr, false);
    s->user = &feed;
    const char request[] = "POST http://service.example:8443/x HTTP/1.1\r\nHost: service.example:8443\r\n"
                           "Proxy-Authorization: Basic dTpw\r\n\r\n<e/>";
    const int rc = crypt.connectToProxy(s, request, static_cast<int>(sizeof request - 1));
    if (rc != 0 && rc != 99)
        __builtin_trap();
    if (rc == 0 && (!crypt.tunnelOpen || crypt.serverName != "service.example"))
        __builtin_trap();
    return 0;
}
