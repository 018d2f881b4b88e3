#pragma once
// Elliptic-curve Diffie-Hellman of the ECDHE suites of TLS 1.0 to 1.2.
//   server: own pair = private key + further public key (sent in
//           ServerKeyExchange); peer = the point of ClientKeyExchange.
//   client: own pair = private key + own public key (sent in
//           ClientKeyExchange); peer = the further public key (the server's).
#include "lvgeneraldsa.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"

namespace TLSAPI {

class TLSEcDhe : public TLSExchangeKeyAlgorithm {
public:
    TLSEcDhe(TLSConnectionEnd end, MRVctx* ctx) : TLSExchangeKeyAlgorithm(end, ctx) {}

    TLSKeyExchangeAlgorithm getKeyExchangeAlgorithm() const override { return KEX_ECDHE; }
    // The x-coordinate of the shared point in the curve's field length.
    IOStatus generatePreMasterSecret(OutputBuffer& output) override;
    // Server: the client's point, on the curve of the params.
    IOStatus setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point,
                                    std::size_t length) override;
    const LvGeneralDsaPublicKey* getECDHClientPublicKey() const override { return &ownPublic; }
    // Server: a key pair on the params' curve, its point into the params.
    // Client: the server's point from the params, then a key pair on its curve.
    IOStatus generateExchangeKey(ServerECDHParams* params) override;
    using TLSExchangeKeyAlgorithm::generateExchangeKey;
    using TLSExchangeKeyAlgorithm::setECDHClientPublicKey;

protected:
    // The agreement of the private key with a peer point.
    IOStatus agree(const LvGeneralDsaPublicKey& peer, OutputBuffer& output);
    IOStatus generatePair(LvGeneralDsaPublicKey& publicKey, const LvGeneralDsaKeyDomain* domain);

    LvGeneralDsaPrivateKey ownPrivate;
    LvGeneralDsaPublicKey ownPublic;
    const LvGeneralDsaKeyDomain* peerDomain = nullptr;  // registry-owned
    LvGeneralDsaPublicKey peerPoint;
    LvGeneralDsaPublicKey furtherPublic;
    bool privateReady = false;
    bool peerPointReady = false;
    bool furtherReady = false;
};

}  // namespace TLSAPI
