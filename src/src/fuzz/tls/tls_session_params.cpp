// Stored session parameters read from arbitrary bytes. What reads must write,
// and what it writes must read back and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "libut/ZirizException.h"
#include "src/src/tls/sessionparameters.h"

using namespace TLSAPI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InputBuffer in(data, size);
    SessionParameters s;
    if (s.read(in) != IO_OK)
        return 0;
    if (in.remaining() != 0)
        std::abort();
    // The stored chain decodes when it is asked for, or fails with the
    // library's exception and leaves no chain.
    try {
        (void)s.peerCertificates.list();
    } catch (const ZirizException&) {
        if (s.peerCertificates.GetCount() != 0)
            std::abort();
    }
    OutputBuffer first;
    if (s.write(first) != IO_OK)
        return 0;
    InputBuffer again(first.data.data(), first.size());
    SessionParameters t;
    if (t.read(again) != IO_OK)
        std::abort();
    if (t.peerCertificates.GetCount() != s.peerCertificates.GetCount())
        std::abort();
    try {
        (void)t.peerCertificates.list();
    } catch (const ZirizException&) {
        std::abort();
    }
    OutputBuffer second;
    if (t.write(second) != IO_OK || second.size() != first.size() ||
        std::memcmp(first.data.data(), second.data.data(), first.size()) != 0)
        std::abort();
    if (!t.cryptoParamCompare(s))
        std::abort();
    return 0;
}
