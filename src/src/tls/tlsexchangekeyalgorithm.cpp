#include "src/src/tls/tlsexchangekeyalgorithm.h"

#include "LvException.h"
#include "LvRbgHashIso18031.h"
#include "libut/StrUtils.h"
#include "src/api/core/mrvctx.h"

namespace TLSAPI {

namespace {

constexpr int SEED_BYTES = 64;
// A cycle of a freshly seeded generator is a failure of the seed source; a few
// fresh starts are plenty, and the bound keeps a broken source from looping.
constexpr int MAX_SEED_ATTEMPTS = 4;

}  // namespace

TLSExchangeKeyAlgorithm::~TLSExchangeKeyAlgorithm() = default;

IOStatus TLSExchangeKeyAlgorithm::setDHClientPublicKey(const unsigned char*, std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSExchangeKeyAlgorithm::setECDHClientPublicKey(const TLSECParameters&, const unsigned char*, std::size_t)
{
    return IO_INTERNAL_ERROR;
}

IOStatus TLSExchangeKeyAlgorithm::generateExchangeKey(ServerDHParams*) { return IO_INTERNAL_ERROR; }

IOStatus TLSExchangeKeyAlgorithm::generateExchangeKey(ServerECDHParams*) { return IO_INTERNAL_ERROR; }

IOStatus TLSExchangeKeyAlgorithm::generateExchangeKey(TLS13KeyShare*) { return IO_INTERNAL_ERROR; }

IOStatus TLSExchangeKeyAlgorithm::seededKeyGeneration(const std::function<void(LvRbg*)>& generate)
{
    if (ctx == nullptr)
        return IO_INTERNAL_ERROR;
    for (int attempt = 0; attempt < MAX_SEED_ATTEMPTS; ++attempt) {
        unsigned char seed[SEED_BYTES];
        if (ctx->keyManager.rbgFill(seed, SEED_BYTES) != 0) {
            ZeroizeMemory(seed, sizeof seed);
            return IO_INTERNAL_ERROR;
        }
        try {
            LvRbgHashIso18031 rbg;
            rbg.init(seed, SEED_BYTES);
            ZeroizeMemory(seed, sizeof seed);
            generate(&rbg);
            return IO_OK;
        } catch (const LvRbgCycleException&) {
            ZeroizeMemory(seed, sizeof seed);
            continue;
        } catch (const LvException&) {
            ZeroizeMemory(seed, sizeof seed);
            return IO_INTERNAL_ERROR;
        }
    }
    return IO_INTERNAL_ERROR;
}

void TLSExchangeKeyAlgorithm::takeSecret(LvOctMem& secret, OutputBuffer& output)
{
    output.data.clear();
    output.write_fragment(static_cast<const unsigned char*>(secret), secret.length());
    secret.clear();
}

bool tlsEncodePoint(const LvGeneralDsaPublicKey& key, WireBytes& out)
{
    try {
        const unsigned n = key.getKeyOctets();
        out.assign(n, 0);
        const unsigned written = key.getH(out.data(), n);
        out.resize(written);
        return written > 0;
    } catch (const LvException&) {
        out.clear();
        return false;
    }
}

IOStatus tlsSetPeerPoint(LvGeneralDsaPublicKey& key, const LvGeneralDsaKeyDomain* domain,
                         const unsigned char* point, std::size_t length)
{
    if (point == nullptr || length == 0)
        return IO_OUT_OF_BOUNDS;
    if (domain == nullptr)
        return IO_DECODE_ERROR;
    try {
        // TLS carries points uncompressed only (04 || x || y); the library
        // would also take the compressed and hybrid forms.
        if (point[0] != 0x04)
            return IO_DECODE_ERROR;
        key.setDomain(domain);
        key.setH(point, static_cast<unsigned>(length));
        if (length != key.getKeyOctets() || !key.isValid())
            return IO_DECODE_ERROR;
    } catch (const LvException&) {
        return IO_DECODE_ERROR;
    }
    return IO_OK;
}

}  // namespace TLSAPI
