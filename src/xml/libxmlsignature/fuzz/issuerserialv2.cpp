// The IssuerSerialV2 reader over hostile text (Base64 of a DER IssuerSerial):
// it gives a name and a serial number or raises MrvApiException; anything
// else traps.
#include <cstdint>
#include <string>

#include "src/api/core/MrvApiException.h"
#include "xadesparser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 16384)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        ASNinteger serial;
        DistinguishedName issuer;
        XadesPropertiesParser::processIssuerSerialV2(text, serial, issuer);
    } catch (const MrvApiException&) {
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
