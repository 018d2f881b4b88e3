// The signature-policy reader over hostile documents: the loaded document's
// root is read by loadSignaturePolicy. Format failures are result codes or
// the engine's MrvApiException; anything else escaping traps.
#include <libxml/xmlerror.h>

#include <cstdint>

#include "src/api/MrvApiException.h"
#include "src/api/mrvctx.h"
#include "xmlpolicy.h"
#include "xmlsignature.h"

namespace {

void quiet(void*, const char*, ...) {}
[[maybe_unused]] const bool kQuiet = [] {
    xmlSetGenericErrorFunc(nullptr, quiet);
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 65536)
        return 0;
    XmlReader reader;
    if (reader.loadXml(reinterpret_cast<const char*>(data), static_cast<unsigned>(size)) != 0)
        return 0;
    MRVctx ctx;
    SignaturePolicyInfo info;
    try {
        (void)loadSignaturePolicy(&ctx, reader.getRoot(), info);
    } catch (const MrvApiException&) {
    }
    reader.freeDoc();
    return 0;
}
