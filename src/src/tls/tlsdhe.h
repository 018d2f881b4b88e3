#pragma once
// Finite-field Diffie-Hellman of the DHE suites. The server always uses the
// built-in group; the client takes the server's p, g and Ys after checking them.
#include "lvdhgfp.h"
#include "lvgfpkeydomain.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"

namespace TLSAPI {

class TLSDhe : public TLSExchangeKeyAlgorithm {
public:
    // The server's group: the 2048-bit prime p with the 256-bit prime-order
    // subgroup of RFC 5114 (section 2.3). One instance per process, built on
    // first use and read-only afterwards.
    class TLSDhGroup {
    public:
        static const TLSDhGroup& instance();
        const LvDhGFpKeyDomain& getDomain() const { return domain; }

    private:
        TLSDhGroup();
        LvDhGFpKeyDomain domain;
    };

    TLSDhe(TLSConnectionEnd end, MRVctx* ctx) : TLSExchangeKeyAlgorithm(end, ctx) {}

    TLSKeyExchangeAlgorithm getKeyExchangeAlgorithm() const override { return KEX_DHE; }
    IOStatus generatePreMasterSecret(OutputBuffer& output) override;
    // Server: the client's Yc over the built-in group.
    IOStatus setDHClientPublicKey(const unsigned char* value, std::size_t length) override;
    const LvDhGFpPublicKey_CTLSV1* getDHClientPublicKey() const override { return &clientPublic; }
    // Server: a fresh key pair, with p, g and Ys written into the params.
    // Client: checks the server's values and makes its own key pair.
    IOStatus generateExchangeKey(ServerDHParams* params) override;
    using TLSExchangeKeyAlgorithm::generateExchangeKey;
    using TLSExchangeKeyAlgorithm::setDHClientPublicKey;

private:
    IOStatus serverStep(ServerDHParams& params);
    IOStatus clientStep(ServerDHParams& params);

    LvDhGFpPrivateKey serverPrivate;
    LvDhGFpPublicKey_CTLSV1 clientPublic;
    LvDhGFpSecret_CTLSV1 clientAgreement;
    LvDhGFpPublicKey peerClientPublic;
    LvDhGFpPublicKey serverPublic;
    bool ownKeyReady = false;
    bool peerReady = false;
};

}  // namespace TLSAPI
