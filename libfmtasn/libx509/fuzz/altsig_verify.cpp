// Fuzz target: a hostile certificate verified against itself through
// ISigned, main and alternative signature. Any input gives a result code.
// Built in the module's build only.
#include <cstddef>
#include <cstdint>

#include <cstdlib>
#include <vector>

#include "isigned.h"
#include "signcert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<char> in(data, data + size);
    SignedCertificate cert;
    if (cert.readFromVector(in, 0) <= 0)
        return 0;
    const ISigned& s = cert;
    const int r = s.verify(cert);
    if (r < -5 || r > 1)
        abort();
    (void)s.getPreTbsDataToBeSigned();
    (void)s.getObjectToBeSignedWithoutSignatureAndAddSignatureField();
    return 0;
}
