// Reads a ServerHello or HelloRetryRequest body from arbitrary bytes (the
// first byte sets TLS_DISABLE_EXTENSIONS), runs every getter, and writes the
// message back: the encoding must read again to the same bytes and the same
// negotiated version.
#include <cstdint>
#include <cstdlib>

#include "src/src/tls/serverhellomsg.h"

using namespace TLSAPI;

namespace {

void getters(const ServerHelloMsg& m)
{
    TLS13KeyShare full, group;
    group.groupOnly = true;
    VarLenInt<2> v;
    RenegotiationInfo ri;
    CookieData c;
    m.getServerKeyShare(full);
    m.getServerKeyShare(group);
    m.getSelectedPSKIdentity(v);
    m.getProtocolVersionExtension(v);
    m.getRenegotiationInfoExtension(ri);
    m.getCookieData(c);
    m.isHelloRetryRequest();
    for (uint16_t t : {41, 43, 44, 51, 65281})
        m.getExtensionFromServerHelloExtensionList(TLSExtensionType(t));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int disabled = data[0] & 1;
    ServerHelloMsg m(nullptr, disabled);
    InputBuffer in(data + 1, size - 1);
    if (m.read(in) != IO_OK)
        return 0;
    getters(m);
    OutputBuffer first;
    m.write(first);
    if (first.size() != m.getSize())
        std::abort();
    ServerHelloMsg again(nullptr, disabled);
    InputBuffer body(first.data.data() + 4, first.size() - 4);
    if (again.read(body) != IO_OK || body.remaining() != 0 || again.protocolVersion != m.protocolVersion ||
        again.isHelloRetryRequest() != m.isHelloRetryRequest())
        std::abort();
    OutputBuffer second;
    again.write(second);
    if (second.data != first.data)
        std::abort();
    return 0;
}
