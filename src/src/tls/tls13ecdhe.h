#pragma once
// Elliptic-curve Diffie-Hellman of the TLS 1.3 key shares.
//   client: own pair = private key + further public key (its key share);
//           peer = the point of the server's share.
//   server: own pair = private key + own public key (its key share);
//           peer = the further public key (the client's share).
#include "src/src/tls/tlsecdhe.h"

namespace TLSAPI {

class TLS13EcDhe : public TLSEcDhe {
public:
    TLS13EcDhe(TLSConnectionEnd end, MRVctx* ctx) : TLSEcDhe(end, ctx) {}

    IOStatus generatePreMasterSecret(OutputBuffer& output) override;
    // Client: the server's share, on the curve of the params.
    IOStatus setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point,
                                    std::size_t length) override;
    // Client: a key pair on the share's curve, its point into the share.
    // Server: checks the client's share and makes a key pair on its curve.
    IOStatus generateExchangeKey(TLS13KeyShare* share) override;
    // The TLS 1.3 objects take no ServerKeyExchange parameters.
    IOStatus generateExchangeKey(ServerECDHParams*) override { return IO_INTERNAL_ERROR; }
    using TLSExchangeKeyAlgorithm::generateExchangeKey;
    using TLSExchangeKeyAlgorithm::setECDHClientPublicKey;

    // Copies a given private key into the object (a key share kept from an
    // earlier ClientHello).
    void setPrivateKey(const LvGeneralDsaPrivateKey& key);
};

}  // namespace TLSAPI
