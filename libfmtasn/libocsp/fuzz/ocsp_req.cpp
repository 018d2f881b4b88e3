// OCSP requests from hostile input, read with and without keeping their
// octets: what reads writes, measures what it writes and re-reads to the same
// octets; kept octets come back unchanged. Verification with the keys of the
// certificates carried along never raises.
#include <algorithm>
#include <cstdint>

#include "MemFile.h"
#include "ocspreq.h"
#include "tools/fuzz/roundtrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        fuzzsupport::roundTrip<OCSPRequest>(data, size, 0);
    } catch (const ASNexception&) {
        // A character string that the writer refuses to encode.
    }
    OCSPRequest req;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    const long r = req.read(&in, static_cast<long>(size), 3);
    if (r <= 0)
        return 0;
    MemFile out;
    FUZZ_CHECK(req.write(&out) == r);
    FUZZ_CHECK(std::equal(out.pBuf, out.pBuf + out.len, data));
    const Signature& sig = req.optionalSignature.inner;
    if (req.optionalSignaturePresent && sig.certsPresent)
        for (__ListPosition* p = sig.certs.inner.GetHeadPosition(); p != nullptr;)
            (void)req.verify(*TypedPointerList<SignedCertificate>::GetNext(p));
    return 0;
}
