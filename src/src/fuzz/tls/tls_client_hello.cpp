// Reads a ClientHello body from arbitrary bytes (the first byte sets
// TLS_DISABLE_EXTENSIONS), runs every getter, and writes the message back: the
// encoding must read again to the same bytes. A pre_shared_key that decodes
// takes its own binders again in the second pass without changing them.
#include <cstdint>
#include <cstdlib>

#include "src/src/tls/clienthellomsg.h"

using namespace TLSAPI;

namespace {

void getters(const ClientHelloMsg& m)
{
    SupportedGroups g;
    SignatureAlgorithms s;
    SupportedVersions v;
    CookieData c;
    PSKExchangeModes pm;
    KeyShareList ks;
    RenegotiationInfo ri;
    PSKIdentities ids;
    PSKBinders bs;
    m.getSupportedEllipticCurvesExtension(g);
    m.getSupportedSignatureAlgorithms(s);
    m.getSupportedVersionsExtension(v);
    m.getCookieData(c);
    m.getPSKExchangeModesExtension(pm);
    m.getKeyShareExtension(ks);
    m.getRenegotiationInfoExtension(ri);
    if (m.getSupportedProtocolVersions().empty())
        std::abort();
    for (uint16_t t : {0, 10, 13, 41, 43, 44, 45, 51, 65281})
        m.getExtensionFromClientHelloExtensionList(TLSExtensionType(t));
    if (m.getPSKExtension(ids, bs)) {
        ClientHelloMsg copy(m);
        copy.setPSKExtensionPart2(bs);
        PSKIdentities ids2;
        PSKBinders bs2;
        if (!copy.getPSKExtension(ids2, bs2) || copy.extensions.back().type != EXT_PRE_SHARED_KEY ||
            copy.length.value != m.length.value)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int disabled = data[0] & 1;
    ClientHelloMsg m(nullptr, disabled);
    InputBuffer in(data + 1, size - 1);
    if (m.read(in) != IO_OK)
        return 0;
    getters(m);
    OutputBuffer first;
    m.write(first);
    if (first.size() != m.getSize())
        std::abort();
    ClientHelloMsg again(nullptr, disabled);
    InputBuffer body(first.data.data() + 4, first.size() - 4);
    if (again.read(body) != IO_OK || body.remaining() != 0)
        std::abort();
    OutputBuffer second;
    again.write(second);
    if (second.data != first.data)
        std::abort();
    return 0;
}
