#include "src/src/tls/tlsecdhe.h"

#include "LvException.h"
#include "lvgeneraldh.h"

namespace TLSAPI {

IOStatus TLSEcDhe::generatePair(LvGeneralDsaPublicKey& publicKey, const LvGeneralDsaKeyDomain* domain)
{
    privateReady = false;
    const IOStatus rc = seededKeyGeneration([&](LvRbg* rbg) { generateAgreementKeyPair(publicKey, ownPrivate, domain, rbg); });
    privateReady = rc == IO_OK;
    return rc;
}

IOStatus TLSEcDhe::generateExchangeKey(ServerECDHParams* params)
{
    if (connectionEnd == TLS_END_SERVER) {
        if (params == nullptr || params->curveParams.domain == nullptr)
            return IO_INTERNAL_ERROR;
        furtherReady = false;
        const IOStatus rc = generatePair(furtherPublic, params->curveParams.domain);
        if (rc != IO_OK)
            return rc;
        WireBytes point;
        if (!tlsEncodePoint(furtherPublic, point))
            return IO_INTERNAL_ERROR;
        params->point.assign(point.data(), point.size());
        furtherReady = true;
        return IO_OK;
    }
    if (params == nullptr)
        return IO_INTERNAL_ERROR;
    furtherReady = false;
    privateReady = false;
    const IOStatus rc =
        tlsSetPeerPoint(furtherPublic, params->curveParams.domain, params->point.bytes(), params->point.size());
    if (rc != IO_OK)
        return rc;
    furtherReady = true;
    return generatePair(ownPublic, params->curveParams.domain);
}

IOStatus TLSEcDhe::setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point,
                                          std::size_t length)
{
    peerPointReady = false;
    if (point == nullptr || length == 0)
        return IO_OUT_OF_BOUNDS;
    peerDomain = params.domain;
    const IOStatus rc = tlsSetPeerPoint(peerPoint, peerDomain, point, length);
    peerPointReady = rc == IO_OK;
    return rc;
}

IOStatus TLSEcDhe::agree(const LvGeneralDsaPublicKey& peer, OutputBuffer& output)
{
    try {
        LvGeneralDhSecret agreement;
        agreement.setPrivateKey(&ownPrivate);
        agreement.setPublicKey(&peer);
        agreement.generateSecret();
        LvOctMem z(agreement.getSecretOctets());
        if (agreement.getSecret(z, z.length()) != z.length() || z.length() == 0)
            return IO_INTERNAL_ERROR;
        takeSecret(z, output);
        return IO_OK;
    } catch (const LvException&) {
        return IO_INTERNAL_ERROR;
    }
}

IOStatus TLSEcDhe::generatePreMasterSecret(OutputBuffer& output)
{
    if (!privateReady)
        return IO_INTERNAL_ERROR;
    if (connectionEnd == TLS_END_SERVER)
        return peerPointReady ? agree(peerPoint, output) : IO_INTERNAL_ERROR;
    return furtherReady ? agree(furtherPublic, output) : IO_INTERNAL_ERROR;
}

}  // namespace TLSAPI
