// OCSP responses from hostile input: an outer response read keeping its
// octets writes them back unchanged and round-trips; the basic response in
// its response bytes does the same, its copies write the same octets, and the
// field-by-field copy of a decoded (not kept) reading writes what that
// reading writes (padding bits of BIT STRINGs cleared). Verification with the responder key of the certificates
// carried along never raises.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "ocspresp.h"
#include "tools/fuzz/roundtrip.h"

namespace {

std::vector<unsigned char> written(const ASNobject& obj)
{
    MemFile out;
    FUZZ_CHECK(obj.write(&out) > 0);
    FUZZ_CHECK(obj.getLength() == static_cast<long>(out.len));
    return std::vector<unsigned char>(out.pBuf, out.pBuf + out.len);
}

void basic(const uint8_t* data, size_t size)
{
    BasicOCSPResponse kept(0x30);
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    const long r = kept.read(&in, static_cast<long>(size), 0);
    if (r <= 0)
        return;
    const std::vector<unsigned char> der = written(kept);
    FUZZ_CHECK(der.size() == static_cast<size_t>(r) && std::equal(der.begin(), der.end(), data));
    BasicOCSPResponse copy(kept);
    FUZZ_CHECK(written(copy) == der);

    // Decoded without kept octets, then copied component by component.
    BasicOCSPResponse decoded(0x30);
    MemFile in2(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (decoded.ASNobject::read(&in2, static_cast<long>(size), 0) <= 0)
        return;
    std::vector<unsigned char> plain;
    try {
        plain = written(decoded);
    } catch (const ASNexception&) {
        // A character string that the writer refuses to encode.
        return;
    }
    BasicOCSPResponse deep(0x30);
    deep = decoded;
    const std::vector<unsigned char> copied = written(deep);
    // A copied BIT STRING clears the padding bits that a read one keeps, in
    // the signature as in the certificates carried along (which a list reads
    // without keeping their octets).
    const ASNbitstr& sig = decoded.signature;
    if (!decoded.certsPresent && (sig.getContentsLength() <= 1 || sig.getMemory()[0] == 0))
        FUZZ_CHECK(copied == plain);
    BasicOCSPResponse again(0x30);
    again = deep;
    FUZZ_CHECK(written(again) == copied);

    if (kept.certsPresent)
        for (__ListPosition* p = kept.certs.inner.GetHeadPosition(); p != nullptr;)
            (void)kept.verify(*TypedPointerList<SignedCertificate>::GetNext(p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 && data[0] == 'B') {
        basic(data + 1, size - 1);
        return 0;
    }
    fuzzsupport::roundTrip<OCSPResponse>(data, size);
    OCSPResponse resp(0x30);
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    if (resp.read(&in, static_cast<long>(size), 0) <= 0 || !resp.responseBytesPresent)
        return 0;
    const ASNoctstr& octets = resp.responseBytes.inner.response;
    if (octets.getContentsLength() > 0)
        basic(reinterpret_cast<const uint8_t*>(octets.getMemory()), static_cast<size_t>(octets.getContentsLength()));
    return 0;
}
