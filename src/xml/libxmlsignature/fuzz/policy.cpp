// The signature-policy reader over hostile documents: the loaded document's
// root is read by loadSignaturePolicy. Format failures are result codes or
// the engine's MrvApiException; anything else escaping traps.

#include <cstdint>

#include "src/api/core/MrvApiException.h"
#include "src/api/core/mrvctx.h"
#include "xmlpolicy.h"
#include "xmlsignature.h"
#include "fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    XmlReader reader;
    if (!loadFuzzDocument(reader, data, size))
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
