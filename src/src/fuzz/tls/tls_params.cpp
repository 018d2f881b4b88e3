// TLS key-share entries, their lists, named-curve EC parameters and the DHE and
// ECDHE parameter blocks read from arbitrary bytes. The first byte chooses the
// reader (low bits) and the group-only key-share form (top bit). What reads
// completely must write back to exactly the bytes it consumed, and every shorter
// prefix of them must ask for more input. Key shares on a supported curve go on
// to the TLS 1.3 server's point check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "src/src/tls/serverdhparams.h"
#include "src/src/tls/serverecdhparams.h"
#include "src/api/core/mrvctx.h"
#include "src/src/tls/tls13ecdhe.h"
#include "src/src/tls/tls13keyshare.h"
#include "src/src/tls/tlsecparameters.h"

using namespace TLSAPI;

namespace {

// Reads an object of type T the way `read` does, then checks the round trip.
template <typename T, typename Read>
void check(const uint8_t* data, size_t size, Read read)
{
    InputBuffer in(data, size);
    T obj;
    if (read(obj, in) != IO_OK)
        return;
    const size_t used = in.pos;
    OutputBuffer out;
    obj.writeTLS(out);
    if (out.size() != used || (used != 0 && std::memcmp(out.data.data(), data, used) != 0))
        std::abort();
    if (used == 0)
        return;
    InputBuffer cut(data, used - 1);
    T again;
    if (read(again, cut) != IO_MORE_INPUT)
        std::abort();
}

MRVctx& context()
{
    static MRVctx* ctx = new MRVctx();
    return *ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    const bool groupOnly = (selector & 0x80) != 0;
    ++data;
    --size;
    switch (selector % 5) {
    case 0: {
        check<TLS13KeyShare>(data, size, [&](TLS13KeyShare& k, InputBuffer& in) {
            k.groupOnly = groupOnly;
            return k.read(in);
        });
        TLS13KeyShare share;
        share.groupOnly = groupOnly;
        InputBuffer in(data, size);
        if (share.read(in) == IO_OK && share.domain != nullptr && !groupOnly) {
            TLS13EcDhe server(TLS_END_SERVER, &context());
            const IOStatus rc = server.generateExchangeKey(&share);
            if (rc != IO_OK && rc != IO_DECODE_ERROR && rc != IO_OUT_OF_BOUNDS)
                std::abort();
        }
        break;
    }
    case 1:
        check<TLSECParameters>(data, size, [](TLSECParameters& p, InputBuffer& in) { return p.read(in); });
        break;
    case 2:
        check<ServerECDHParams>(data, size, [](ServerECDHParams& p, InputBuffer& in) { return p.read(in); });
        break;
    case 3:
        check<ServerDHParams>(data, size, [](ServerDHParams& p, InputBuffer& in) { return p.read(in); });
        break;
    default:
        check<VarLenVector<TLS13KeyShare, 2, 0, 65535>>(
            data, size, [](VarLenVector<TLS13KeyShare, 2, 0, 65535>& v, InputBuffer& in) { return v.read(in); });
        break;
    }
    return 0;
}
