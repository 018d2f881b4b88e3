#include "src/src/tls/tls13ecdhe.h"

namespace TLSAPI {

IOStatus TLS13EcDhe::generateExchangeKey(TLS13KeyShare* share)
{
    if (connectionEnd == TLS_END_CLIENT) {
        if (share == nullptr || share->domain == nullptr)
            return IO_INTERNAL_ERROR;
        furtherReady = false;
        const IOStatus rc = generatePair(furtherPublic, share->domain);
        if (rc != IO_OK)
            return rc;
        WireBytes point;
        if (!tlsEncodePoint(furtherPublic, point))
            return IO_INTERNAL_ERROR;
        share->keyExchange.assign(point.data(), point.size());
        furtherReady = true;
        return IO_OK;
    }
    if (share == nullptr)
        return IO_INTERNAL_ERROR;
    furtherReady = false;
    privateReady = false;
    const IOStatus rc = tlsSetPeerPoint(furtherPublic, share->domain, share->keyExchange.bytes(),
                                        share->keyExchange.size());
    if (rc != IO_OK)
        return rc;
    furtherReady = true;
    return generatePair(ownPublic, share->domain);
}

IOStatus TLS13EcDhe::setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point,
                                            std::size_t length)
{
    return TLSEcDhe::setECDHClientPublicKey(params, point, length);
}

void TLS13EcDhe::setPrivateKey(const LvGeneralDsaPrivateKey& key)
{
    ownPrivate = key;
    privateReady = true;
}

IOStatus TLS13EcDhe::generatePreMasterSecret(OutputBuffer& output)
{
    if (!privateReady)
        return IO_INTERNAL_ERROR;
    if (connectionEnd == TLS_END_CLIENT)
        return peerPointReady ? agree(peerPoint, output) : IO_INTERNAL_ERROR;
    return furtherReady ? agree(furtherPublic, output) : IO_INTERNAL_ERROR;
}

}  // namespace TLSAPI
