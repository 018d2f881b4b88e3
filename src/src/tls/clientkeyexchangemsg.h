#pragma once
// The ClientKeyExchange of TLS 1.0 to 1.2: the RSA-encrypted premaster secret,
// or the client's ephemeral DH value or ECDH point.
#include <cstddef>

#include "src/src/tls/handshake.h"

struct MRVctx;
class RSAPublicKey;
class LvDhGFpPublicKey_CTLSV1;
class LvGeneralDsaPublicKey;

namespace TLSAPI {

class TLSCipherSuiteBase;

class ClientKeyExchangeMsg : public HandshakeMsg {
public:
    ClientKeyExchangeMsg(TLSKeyExchangeAlgorithm keyExchange, MRVctx* ctx);
    ~ClientKeyExchangeMsg() override;

    void write(OutputBuffer& out) const override;
    // The field of the key exchange: 1 short, 2 an empty DH value or point,
    // 7 an unknown key exchange.
    IOStatus read(InputBuffer& in) override;
    void updateLength() override;

    // The client's public value into the message; false for the wrong key
    // exchange, a missing key or a failure of the key.
    bool setDHPublicKey(const LvDhGFpPublicKey_CTLSV1* key);
    bool setECDHPublicKey(const LvGeneralDsaPublicKey* key);
    // Encrypts the 48-byte premaster secret to the server's key.
    bool generate(RSAPublicKey& serverKey, const OutputBuffer& preMasterSecret);
    // RSAES-PKCS1-v1_5 with a generator seeded afresh from the key manager.
    bool publicKeyEncrypt(RSAPublicKey& serverKey, const OutputBuffer& plain);

    // The server's side: writes exactly `expectedLength` bytes to `out`,
    // either the decrypted premaster secret or random bytes drawn before the
    // decryption. Which of the two is chosen without branching on the
    // plaintext, and a wrong padding, length or leading version (against
    // `offeredVersion`, the client_version of the ClientHello) gives 0 like a
    // good one, so that the peer learns nothing about the decryption.
    // 7: not the RSA key exchange, no random bytes, or a failure of the key
    // itself; 9: no ciphertext was sent (the random bytes are in `out`).
    IOStatus decryptPreMasterSecret(TLSCipherSuiteBase* suite, unsigned char* out, std::size_t expectedLength,
                                    const VarLenInt<2>& offeredVersion);

    MRVctx* ctx;  // not owned
    TLSKeyExchangeAlgorithm keyExchange;
    VarLenVector<VarLenInt<1>, 2, 0, 65535> encryptedPreMasterSecret;
    VarLenVector<VarLenInt<1>, 2, 1, 65535> dhPublic;
    VarLenVector<VarLenInt<1>, 1, 1, 255> ecdhPoint;
};

}  // namespace TLSAPI
