// Records read from arbitrary bytes, without a suite or with one of a few
// fixed-key suites. The first byte chooses the suite and protocol version (low
// three bits); the rest is the input stream. Records are read until the input
// is used up or a read fails; with a suite, the same bytes are also written as
// protected records and must read back unchanged. Each record is also read
// in place into caller memory (the stream transports' path) by a second
// reader, which must come to the same status, type and content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "src/api/core/mrvctx.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsrecord.h"

using namespace TLSAPI;

namespace {

struct Choice {
    TLSCipherSuite suite;  // 0: no suite
    uint16_t version;
};

const Choice kChoices[8] = {
    {0, 0x0303}, {0x002F, 0x0301}, {0x0035, 0x0302}, {0xC028, 0x0303},
    {0xC02F, 0x0303}, {0x1301, 0x0304}, {0x000A, 0x0301}, {0, 0x0304},
};

MRVctx& context()
{
    static MRVctx* ctx = [] {
        MRVctx* c = new MRVctx;
        static const unsigned char seed[32] = {7};
        c->rbg.seedFixed(seed, sizeof seed);
        return c;
    }();
    return *ctx;
}

std::unique_ptr<TLSCipherSuiteBase> keyed(const Choice& c)
{
    std::unique_ptr<TLSCipherSuiteBase> s(
        TLSCipherSuiteBase::GetInstance(&context(), c.suite, TLS_END_CLIENT, VarLenInt<2>(c.version)));
    if (!s)
        std::abort();
    s->keySet.secret.assign(s->getMacLength(), 0x11);
    s->keySet.key.assign(s->getKeyLength(), 0x22);
    if (c.version == 0x0304)
        s->keySet.iv.assign(12, 0x33);
    else if (s->getSymmetricCipherType() == CIPHER_TYPE_AEAD)
        s->keySet.fixedIV.assign(4, 0x33);
    else if (c.version == 0x0301)
        s->keySet.iv.assign(s->getIVLength(), 0x33);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const Choice& c = kChoices[data[0] & 7];
    const VarLenInt<2> version(c.version);
    std::unique_ptr<TLSCipherSuiteBase> reader;
    if (c.suite != 0)
        reader = keyed(c);

    std::unique_ptr<TLSCipherSuiteBase> sinkReader;
    if (c.suite != 0)
        sinkReader = keyed(c);
    static unsigned char memory[TLSRecord::MAX_WIRE_FRAGMENT];

    InputBuffer in(data + 1, size - 1);
    uint64_t seq = 0, sinkSeq = 0;
    while (in.remaining() > 0) {
        const std::size_t before = in.pos;
        TLSRecord rec;
        rec.version = version;
        std::size_t missing = 0;
        TLSRecord other;
        other.version = version;
        PlainSink sink;
        sink.at = memory;
        sink.room = sizeof memory;
        std::size_t consumed = 0, otherMissing = 0;
        const IOStatus otherSt =
            other.read(sinkSeq, sinkReader.get(), in.current(), in.remaining(), consumed, otherMissing, &sink);
        const IOStatus st = rec.read(seq, reader.get(), in, missing);
        if (st != otherSt || seq != sinkSeq)
            std::abort();
        if (st == IO_OK) {
            const unsigned char* content = other.inSink ? memory : other.fragment.data.data();
            const std::size_t length = other.inSink ? sink.length : other.fragment.size();
            if (other.type != rec.type || consumed != in.pos - before || length != rec.fragment.size() ||
                (length && std::memcmp(content, rec.fragment.data.data(), length)))
                std::abort();
        }
        if (st == IO_MORE_INPUT && (missing == 0 || in.pos < before || missing != otherMissing))
            std::abort();
        if (st == IO_OK && (!rec.complete || rec.fragment.size() > TLSRecord::MAX_PLAINTEXT))
            std::abort();
        if (st != IO_OK && st != IO_ALERT_RECORDED)
            break;
        if (in.pos <= before)
            std::abort();
    }

    if (c.suite != 0) {
        std::unique_ptr<TLSCipherSuiteBase> w = keyed(c), r = keyed(c);
        OutputBuffer plain, wire;
        plain.write_fragment(data + 1, size - 1);
        uint64_t ws = 0, rs = 0;
        if (TLSRecord::WriteTLSRecords(ws, version, w.get(), CT_APPLICATION_DATA, plain, wire) != IO_OK)
            std::abort();
        InputBuffer back(wire.data.data(), wire.size());
        std::size_t got = 0;
        while (back.remaining() > 0) {
            TLSRecord rec;
            rec.version = version;
            std::size_t missing = 0;
            if (rec.read(rs, r.get(), back, missing) != IO_OK || rec.type != CT_APPLICATION_DATA ||
                got + rec.fragment.size() > size - 1 ||
                (rec.fragment.size() && std::memcmp(rec.fragment.data.data(), data + 1 + got, rec.fragment.size())))
                std::abort();
            got += rec.fragment.size();
        }
        if (got != size - 1 || ws != rs)
            std::abort();
    }
    return 0;
}
