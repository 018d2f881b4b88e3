#pragma once
// Finite-field Diffie-Hellman of the DHE suites. The server uses one of its
// built-in groups (an RFC 7919 group the client named in supported_groups, or
// the RFC 5114 group where that is enabled); the client takes the server's p,
// g and Ys after checking them.
#include "lvdhgfp.h"
#include "lvgfpkeydomain.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"

namespace TLSAPI {

class TLSDhe : public TLSExchangeKeyAlgorithm {
public:
    // A server group. instance() is the 2048-bit prime p with the 256-bit
    // prime-order subgroup of RFC 5114 (section 2.3); named() the RFC 7919
    // groups by their supported_groups code. One instance of each per process,
    // built on first use and read-only afterwards.
    class TLSDhGroup {
    public:
        static const TLSDhGroup& instance();
        // FFDHE_2048, FFDHE_3072 or FFDHE_4096; null for any other code.
        static const TLSDhGroup* named(uint16_t code);
        const LvDhGFpKeyDomain& getDomain() const { return domain; }
        // Octets of p.
        std::size_t size() const { return octets; }

    private:
        TLSDhGroup(const char* pHex, const char* qHex, const char* gHex);
        LvDhGFpKeyDomain domain;
        std::size_t octets = 0;
    };

    // The supported_groups codes of the RFC 7919 groups, in the server's order
    // of preference when the client's order gives none.
    static constexpr uint16_t FFDHE_2048 = 0x0100;
    static constexpr uint16_t FFDHE_3072 = 0x0101;
    static constexpr uint16_t FFDHE_4096 = 0x0102;
    static bool isFfdheCode(uint16_t code) { return code >= 0x0100 && code <= 0x01FF; }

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

    // Server: the group of the next key pair and of the client's Yc, by its
    // supported_groups code; 0 (or an unknown code) the RFC 5114 group.
    void setGroup(uint16_t code) { groupCode = code; }
    uint16_t group() const { return groupCode; }
    // Server: bits of the private exponent of the last key pair (0 before
    // one). An RFC 7919 group takes a short exponent of at least twice its
    // strength; the RFC 5114 group one below its 256-bit q.
    unsigned privateExponentBits() const;

private:
    IOStatus serverStep(ServerDHParams& params);
    IOStatus clientStep(ServerDHParams& params);
    const TLSDhGroup& serverGroup() const;

    LvDhGFpPrivateKey serverPrivate;
    LvDhGFpPublicKey_CTLSV1 clientPublic;
    LvDhGFpSecret_CTLSV1 clientAgreement;
    LvDhGFpPublicKey peerClientPublic;
    LvDhGFpPublicKey serverPublic;
    bool ownKeyReady = false;
    bool peerReady = false;
    uint16_t groupCode = 0;
};

}  // namespace TLSAPI
