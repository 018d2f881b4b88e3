// EC domain parameters, specified domains and RFC 5915 private keys read from
// hostile BER: what reads writes and measures consistently, re-reads to an
// equal value, and a private key on a usable curve derives its public point
// without a fault. The first octet picks the structure and the read flags.
#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "ecdomain.h"
#include "ecprvkey.h"
#include "ecstdtab.h"
#include "tools/fuzz/roundtrip.h"

namespace {

template <class T>
void roundTrip(const T& v, T& again)
{
    MemFile out;
    FUZZ_CHECK(v.write(&out) > 0);
    FUZZ_CHECK(v.getLength() == static_cast<long>(out.len));
    MemFile in(out.pBuf, static_cast<long>(out.len), 0, 0);
    FUZZ_CHECK(again.read(&in, static_cast<long>(out.len), 0) == static_cast<long>(out.len));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const unsigned char sel = data[0];
    const unsigned char flags = (sel & 0x80) ? ASN_FLAG_CONST : 0;
    MemFile in(const_cast<uint8_t*>(data + 1), static_cast<long>(size - 1), 0, 0);
    const long n = static_cast<long>(size - 1);
    switch (sel % 3) {
    case 0: {
        ECDomainParameters p(0x30);
        if (p.read(&in, n, flags) <= 0)
            return 0;
        (void)p.keyBits();
        (void)p.getGenOrder();
        ECDomainParameters q(0x30);
        roundTrip(p, q);
        FUZZ_CHECK(p == q);
        if (p.getType() == 1 && p.getLvDomain() != nullptr)
            FUZZ_CHECK(q.compare(*p.getLvDomain()));
        break;
    }
    case 1: {
        ECSpecifiedDomain d(0x30);
        if (d.read(&in, n, flags) <= 0)
            return 0;
        FUZZ_CHECK(d.getLvDomain() != nullptr);
        (void)findStdECIdBySpecifiedDomain(d, 0);
        ECSpecifiedDomain e(0x30);
        roundTrip(d, e);
        FUZZ_CHECK(d == e);
        break;
    }
    default: {
        ECPrivateKey k;
        if (k.read(&in, n, flags) <= 0)
            return 0;
        (void)k.keyBits();
        ECPrivateKey again;
        roundTrip(k, again);
        FUZZ_CHECK(k == again);
        if (k.loadDomain()) {
            ECPublicKey pub;
            ECPrivateKey bare;
            bare = k;
            bare.hasPublicKey = false;
            (void)bare.pubExport(pub, nullptr);
        }
        break;
    }
    }
    return 0;
}
