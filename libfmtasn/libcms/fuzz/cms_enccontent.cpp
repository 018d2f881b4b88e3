// Fuzz target: EncryptedContentInfo and EncryptedData read one-shot and as a
// stream in chunks, and a PKCS#12 decryption attempt over what was read.
// Nothing may crash; when both readers accept the input they agree.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MemFile.h"
#include "encdata.h"
#include "enccontent.h"
#include "tools/fuzz/roundtrip.h"

namespace {

std::string joined(const ASNoctstr& o)
{
    return o.getContentsLength() > 0 ? std::string(o.getMemory(), static_cast<std::size_t>(o.getContentsLength()))
                                     : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    EncryptedContentInfo eci;
    MemFile m(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    long r = eci.read(&m, static_cast<long>(size), 0);
    if (r > 0) {
        fuzzsupport::checkWrite(eci);
        // A short iteration count keeps the attempt quick; the reader's own
        // limit still applies to the parsed parameters.
        const char pw[] = {0, 'p', 0, 0};
        ASNoctstr plain;
        int d = eci.decryptBcWithSha1(LV_BC_ALGO_TDES, pw, 4, plain);
        FUZZ_CHECK(d >= -2 && d <= 1);
    }
    for (size_t chunkSize : {1u, 5u, 64u}) {
        EncryptedContentInfo s;
        const long sr = fuzzsupport::streamed(s, data, size, chunkSize);
        if (r > 0 && sr > 0) {
            FUZZ_CHECK(s.encryptedContentPresent == eci.encryptedContentPresent);
            FUZZ_CHECK(joined(s.encryptedContent) == joined(eci.encryptedContent));
            FUZZ_CHECK(s.contentType == eci.contentType);
        }
    }
    EncryptedData ed;
    MemFile m2(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (ed.read(&m2, static_cast<long>(size), 0) > 0) {
        MemFile w;
        FUZZ_CHECK(ed.write(&w) > 0);
    }
    return 0;
}
