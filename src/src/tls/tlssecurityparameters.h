#pragma once
// The cryptographic state of one handshake: the hello randoms, the running
// transcript hashes, the negotiated session and every key derivation of TLS
// 1.0 to 1.3 (PRFs, master secret, key blocks, Finished values, the TLS 1.3
// HKDF schedule, resumption PSKs, binders and KeyUpdate).
//
// Key operations always take the pair (write, read): the local side's keys go
// to the write suite. The session's 48-byte master-secret field holds the TLS
// 1.0-1.2 master secret, or the working secret of the TLS 1.3 schedule (early,
// handshake, master, resumption master secret in turn).
#include <cstddef>
#include <memory>
#include <string>

#include "LvHash.h"
#include "LvMd5.h"
#include "LvSha1.h"
#include "LvSha2.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/sessionparameters.h"
#include "src/src/tls/tlsciphersuite.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"

struct MRVctx;

namespace TLSAPI {

class HandshakeMsg;

// A new hash object owned by the caller for SHA-1, SHA-256, SHA-384, SHA-512
// and MD5; another code throws std::runtime_error.
LvHash* makeHashAlgorithm(LvHashAlgo algo);

class TLSSecurityParameters {
public:
    // Restores the five transcript states (and the kept message bytes) at
    // destruction: whatever was fed meanwhile leaves no trace.
    class HandshakeHashGuard {
    public:
        explicit HandshakeHashGuard(TLSSecurityParameters& params);
        ~HandshakeHashGuard();
        HandshakeHashGuard(const HandshakeHashGuard&) = delete;
        HandshakeHashGuard& operator=(const HandshakeHashGuard&) = delete;

    private:
        TLSSecurityParameters& params;
        LvMd5 md5;
        LvSha1 sha1;
        LvSha256 sha256;
        LvSha384 sha384;
        LvSha512 sha512;
        std::size_t messagesSize;
    };

    unsigned char clientRandom[32] = {};
    unsigned char serverRandom[32] = {};
    LvMd5 md5Hash, md5HashCopy;
    LvSha1 sha1Hash, sha1HashCopy;
    LvSha256 sha256Hash, sha256HashCopy;
    LvSha384 sha384Hash, sha384HashCopy;
    LvSha512 sha512Hash, sha512HashCopy;
    TLSConnectionEnd connectionEnd = TLS_END_CLIENT;
    SessionParameters session;
    std::unique_ptr<OutputBuffer> messages;

    TLSSecurityParameters();
    TLSSecurityParameters(const TLSSecurityParameters&) = delete;
    TLSSecurityParameters& operator=(const TLSSecurityParameters&) = delete;
    ~TLSSecurityParameters();

    // Zeroes the randoms and restarts the five hashes; with keepMessages a new
    // empty copy of the transcript bytes is kept from now on.
    void init(bool keepMessages);
    // Two suite objects of the session's suite, version and this side. False
    // when no suite is set, an output is missing or a creation fails.
    bool createCipherSuites(MRVctx* ctx, TLSCipherSuiteBase** read, TLSCipherSuiteBase** write);

    void updateHandshakeHash(const unsigned char* bytes, std::size_t length);
    // The message's header and body.
    void updateHandshakeHash(const HandshakeMsg* msg);
    // The digest so far (16, 20, 32, 48, 64 bytes); the transcript goes on.
    void getHandshakeHashMd5(unsigned char* out);
    void getHandshakeHashSha1(unsigned char* out);
    void getHandshakeHashSha256(unsigned char* out);
    void getHandshakeHashSha384(unsigned char* out);
    void getHandshakeHashSha512(unsigned char* out);
    // After a HelloRetryRequest: the SHA-2 transcripts become the message_hash
    // of what they held (254, 0, 0, digest length, digest).
    void truncateHandshakeHashTLS13();

    // HKDF and the TLS 1.3 HKDF-Expand-Label. Library failures
    // throw ZirizException with the library's text.
    static void HKDF_extract(LvHashAlgo hash, const unsigned char* salt, std::size_t saltLength,
                             const unsigned char* ikm, std::size_t ikmLength, unsigned char* out,
                             std::size_t outLength);
    static void HKDF_expand(LvHashAlgo hash, const unsigned char* prk, std::size_t prkLength,
                            const unsigned char* info, std::size_t infoLength, unsigned char* out,
                            std::size_t outLength);
    static void HKDF_expand_label(LvHashAlgo hash, const unsigned char* secret, std::size_t secretLength,
                                  const std::string& label, const unsigned char* context, std::size_t contextLength,
                                  unsigned char* out, std::size_t outLength);
    static void HKDF_expand_label(LvHashAlgo hash, const unsigned char* secret, std::size_t secretLength,
                                  const std::string& label, unsigned char* out, std::size_t outLength);

    // TLS 1.3 schedule.
    void computeEarlySecretTLS13(LvHashAlgo hash, const unsigned char* psk = nullptr, std::size_t pskLength = 0);
    void computeHandshakeKeySetTLS13(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read,
                                     const unsigned char* shared, std::size_t sharedLength);
    void computeKeySetTLS13(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read);
    void computeResMasterSecretTLS13(LvHashAlgo hash);
    // PSK = Expand-Label(resumption master secret, "resumption", nonce, L).
    void computePSK(LvHashAlgo hash, const unsigned char* nonce, std::size_t nonceLength, SecretBytes& psk);
    // The binder (L bytes) over the given transcript digest.
    void computeBinderData(LvHashAlgo hash, const unsigned char* psk, std::size_t pskLength,
                           const unsigned char* transcriptHash, unsigned char* binder);
    // Advances the application traffic secret of each suite given (b may be null).
    void updateApplicationKeysTLS13(TLSCipherSuiteBase* a, TLSCipherSuiteBase* b);

    // TLS 1.0 to 1.2.
    static void P_hash(LvHashAlgo hash, const unsigned char* secret, std::size_t secretLength,
                       const unsigned char* seed, std::size_t seedLength, unsigned char* out, std::size_t outLength);
    static void PRF(const unsigned char* secret, std::size_t secretLength, const std::string& label,
                    const unsigned char* seed, std::size_t seedLength, unsigned char* out, std::size_t outLength);
    static void PRF_hash(LvHashAlgo hash, const unsigned char* secret, std::size_t secretLength,
                         const std::string& label, const unsigned char* seed, std::size_t seedLength,
                         unsigned char* out, std::size_t outLength);
    // The session's master secret; an extended one (session.extendedMasterSecret)
    // takes the transcript so far as the session hash, so it is called right
    // after the ClientKeyExchange entered the transcript.
    void computeMasterSecret(const unsigned char* premaster, std::size_t length, LvHashAlgo hash);
    void computeKeySet(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read);
    void computeKeySetTLS10(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read);
    void computeKeySetTLS11(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read);
    // Finished verify_data of the side `end` (1 client, 0 server). Under TLS
    // 1.3 `suite` is the one whose key set holds that side's handshake secret.
    void computeVerifyData(TLSConnectionEnd end, TLSCipherSuiteBase* suite, unsigned char* out,
                           std::size_t outLength, LvHashAlgo hash);

private:
    std::size_t tls13Transcript(LvHashAlgo hash, unsigned char* out);
    void tls13TrafficKeys(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read, const char* clientLabel,
                          const char* serverLabel);
    void deriveSecretEmpty(LvHashAlgo hash, const char* label);
};

}  // namespace TLSAPI
