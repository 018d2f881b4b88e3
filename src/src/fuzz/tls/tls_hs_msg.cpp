// Reads TLS handshake messages, alerts or ChangeCipherSpec from arbitrary bytes.
// The first byte chooses the reader, the protocol version, the key exchange and
// the handshake hash; the second where the input is cut into two arrivals, so
// that reads from partial input run too. Every message that reads is written
// again, and that encoding must read back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "src/src/tls/alertmsg.h"
#include "src/src/tls/changecipher.h"
#include "src/src/tls/handshake.h"

using namespace TLSAPI;

namespace {

struct Selector {
    int reader;  // 0, 1 handshake; 2 alert; 3 ChangeCipherSpec
    VarLenInt<2> version;
    TLSKeyExchangeAlgorithm kex;
    LvHashAlgo hash;
};

Selector selectorOf(uint8_t b)
{
    static const VarLenInt<2> versions[] = {TLS_VERSION_33, TLS_VERSION_34, TLS_VERSION_31, VarLenInt<2>(0)};
    static const TLSKeyExchangeAlgorithm kexes[] = {KEX_RSA, KEX_DHE, KEX_ECDHE, KEX_NONE};
    static const LvHashAlgo hashes[] = {LvHashAlgo(0), LV_HASH_DHF_ALGO_SHA256, LV_HASH_DHF_ALGO_SHA384,
                                        LV_HASH_DHF_ALGO_MD5};
    return {b & 3, versions[(b >> 2) & 3], kexes[(b >> 4) & 3], hashes[(b >> 6) & 3]};
}

IOStatus readOne(const Selector& s, InputBuffer& in, TLSMsg** out)
{
    switch (s.reader) {
    case 2: return AlertMsg::ReadAlertMsg(in, out);
    case 3: return ChangeCipherSpecMsg::ReadChangeCipher(in, out);
    default: return HandshakeMsg::ReadHandshakeMsg(s.kex, s.hash, nullptr, s.version, 0, in, out);
    }
}

void checkRoundTrip(const Selector& s, const TLSMsg& msg)
{
    OutputBuffer first;
    msg.write(first);
    if (first.size() != msg.getSize()) std::abort();
    InputBuffer in;
    in.add(first);
    TLSMsg* raw = nullptr;
    if (readOne(s, in, &raw) != 0 || raw == nullptr || in.remaining() != 0) std::abort();
    std::unique_ptr<TLSMsg> again(raw);
    OutputBuffer second;
    again->write(second);
    if (second.data != first.data) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const Selector s = selectorOf(data[0]);
    data += 2;
    size -= 2;
    const size_t cut = size ? data[-1] % (size + 1) : 0;

    InputBuffer in;
    in.add(data, cut);
    bool restAdded = false;
    // Each round either consumes bytes or waits for the second arrival, so the
    // loop ends after at most size + 2 rounds.
    for (size_t round = 0; round < size + 2; ++round) {
        TLSMsg* raw = nullptr;
        const size_t before = in.pos;
        const IOStatus r = readOne(s, in, &raw);
        std::unique_ptr<TLSMsg> msg(raw);
        if (r == 1) {
            if (in.pos != before || msg) std::abort();
            if (restAdded) break;
            in.add(data + cut, size - cut);
            restAdded = true;
            continue;
        }
        if (r == 0) {
            if (!msg) std::abort();
            checkRoundTrip(s, *msg);
        } else if (msg) {
            std::abort();
        }
        if (in.pos == before) break;  // an error that consumed nothing cannot recur differently
    }
    return 0;
}
