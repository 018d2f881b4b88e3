#pragma once
// Ephemeral key exchange of a handshake: the keys it makes, the peer values it
// takes and checks, and the premaster (or TLS 1.3 shared) secret. The RSA key
// exchange has no object of this kind; the signature algorithm makes and
// decrypts its premaster secret.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "LvRbg.h"
#include "src/src/tls/inputbuffer.h"
#include "lvdhgfp.h"
#include "lvgeneraldsa.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/serverdhparams.h"
#include "src/src/tls/serverecdhparams.h"
#include "src/src/tls/tls13keyshare.h"
#include "src/src/tls/tlsecparameters.h"
#include "src/src/tls/tlstypes.h"

struct MRVctx;

namespace TLSAPI {

enum TLSConnectionEnd : uint8_t {
    TLS_END_SERVER = 0,
    TLS_END_CLIENT = 1,
};

// Statuses: 0 success, 2 a required value is empty, 4 the peer's key data was
// refused, 7 internal failure (also every operation a class does not offer).
class TLSExchangeKeyAlgorithm {
public:
    TLSExchangeKeyAlgorithm(TLSConnectionEnd end, MRVctx* ctx) : connectionEnd(end), ctx(ctx) {}
    TLSExchangeKeyAlgorithm(const TLSExchangeKeyAlgorithm&) = delete;
    TLSExchangeKeyAlgorithm& operator=(const TLSExchangeKeyAlgorithm&) = delete;
    virtual ~TLSExchangeKeyAlgorithm();

    virtual TLSKeyExchangeAlgorithm getKeyExchangeAlgorithm() const = 0;
    // Replaces the output's contents with the secret.
    virtual IOStatus generatePreMasterSecret(OutputBuffer& output) = 0;
    virtual IOStatus setDHClientPublicKey(const unsigned char* value, std::size_t length);
    virtual const LvDhGFpPublicKey_CTLSV1* getDHClientPublicKey() const { return nullptr; }
    virtual IOStatus setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point,
                                            std::size_t length);
    virtual const LvGeneralDsaPublicKey* getECDHClientPublicKey() const { return nullptr; }
    virtual IOStatus generateExchangeKey(ServerDHParams* params);
    virtual IOStatus generateExchangeKey(ServerECDHParams* params);
    virtual IOStatus generateExchangeKey(TLS13KeyShare* share);

    // The same with the byte vectors of the messages.
    template <typename Vec>
    IOStatus setDHClientPublicKey(const Vec& value)
    {
        return setDHClientPublicKey(value.bytes(), value.size());
    }
    template <typename Vec>
    IOStatus setECDHClientPublicKey(const TLSECParameters& params, const Vec& point)
    {
        return setECDHClientPublicKey(params, point.bytes(), point.size());
    }

    TLSConnectionEnd getConnectionEnd() const { return connectionEnd; }

protected:
    // Runs one key generation with a fresh generator seeded from 64 bytes of the
    // key manager; a repeated output block starts again with fresh seed. 0, or 7
    // when the seed, the generator or the generation fails.
    IOStatus seededKeyGeneration(const std::function<void(LvRbg*)>& generate);
    // Copies the secret into the output (its contents dropped) and wipes the copy.
    static void takeSecret(LvOctMem& secret, OutputBuffer& output);

    TLSConnectionEnd connectionEnd;
    MRVctx* ctx;  // not owned
};

// Encoded EC public point of a key (uncompressed, as long as its encoded size).
bool tlsEncodePoint(const LvGeneralDsaPublicKey& key, WireBytes& out);
// Puts a peer's point on a curve and checks it: 0, 2 empty, 4 refused or invalid.
IOStatus tlsSetPeerPoint(LvGeneralDsaPublicKey& key, const LvGeneralDsaKeyDomain* domain,
                         const unsigned char* point, std::size_t length);

}  // namespace TLSAPI
