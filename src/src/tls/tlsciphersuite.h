#pragma once
// The cipher suites of the stack and the object that stands for one negotiated
// suite in one direction of a connection: its algorithm objects, its record
// keys and the protection of single records for TLS 1.0 to 1.3.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "LvCbcHmacSha1.h"
#include "LvHash.h"
#include "LvHmac.h"
#include "src/src/tls/aeadaad.h"
#include "src/src/tls/inputbuffer.h"
#include "src/src/tls/outputbuffer.h"
#include "src/src/tls/tlsasymmetricalgorithm.h"
#include "src/src/tls/tlsexchangekeyalgorithm.h"
#include "src/src/tls/tlskeyset.h"
#include "src/src/tls/tlsrecord.h"
#include "src/src/tls/tlssymmetricalgorithm.h"
#include "src/src/tls/tlstypes.h"

struct MRVctx;

namespace TLSAPI {

using TLSCipherSuite = uint32_t;
using TLSSignatureAlgorithm = uint8_t;

enum : uint8_t {
    TLS_SIG_RSA = 1,
    TLS_SIG_ECDSA = 3,
    TLS_SIG_LATER = 255,  // TLS 1.3: follows from the certificate
};

enum : uint8_t {
    BULK_3DES_EDE_CBC = 4,
    BULK_AES_128_CBC = 6,
    BULK_AES_256_CBC = 7,
    BULK_AES_128_GCM = 8,
    BULK_AES_256_GCM = 9,
};

class TLSCipherSuiteBase {
public:
    struct AlgoCombination {
        const char* name;
        LvHashAlgo hash;
        TLSSignatureAlgorithm signature;
        uint8_t bulkCipher;
        TLSKeyExchangeAlgorithm keyExchange;
    };
    using SuiteTable = std::vector<std::pair<TLSCipherSuite, AlgoCombination>>;

    // Preference order; read-only after start-up.
    static const SuiteTable tls13CipherSuites;
    static const SuiteTable availableCipherSuites;
    // MAC length by hash; TLSHashAlgorithm wire code to hash.
    static const std::map<LvHashAlgo, std::size_t> availableHashAlgo;
    static const std::map<uint8_t, LvHashAlgo> lvHashAlgoMap;

    // A new suite object for this version, or null when the number is not a
    // suite of that version (TLS 1.3 numbers only under TLS 1.3; the SHA-256,
    // SHA-384 and GCM suites only from TLS 1.2 on). The caller owns it.
    static TLSCipherSuiteBase* GetInstance(MRVctx* ctx, TLSCipherSuite suite, TLSConnectionEnd end,
                                           const VarLenInt<2>& version);

    TLSCipherSuiteBase(const TLSCipherSuiteBase&) = delete;
    TLSCipherSuiteBase& operator=(const TLSCipherSuiteBase&) = delete;
    ~TLSCipherSuiteBase();

    // Set-up.
    void transplantExchangeAlgoTLS13(TLSCipherSuiteBase& other);
    void setSignatureAlgo(TLSSignatureAlgorithm algo);

    // Key exchange.
    const LvDhGFpPublicKey_CTLSV1* getDHClientPublicKey() const;
    const LvGeneralDsaPublicKey* getECDHClientPublicKey() const;
    IOStatus setDHClientPublicKey(const unsigned char* value, std::size_t length);
    IOStatus setECDHClientPublicKey(const TLSECParameters& params, const unsigned char* point, std::size_t length);
    IOStatus generateExchangeKey(ServerDHParams* params);
    IOStatus generateExchangeKey(ServerECDHParams* params);
    IOStatus generateExchangeKey(TLS13KeyShare* share);
    // Server of a DHE suite: the finite-field group by its supported_groups
    // code (0 the RFC 5114 group); no effect on another key exchange.
    void setDHGroup(uint16_t code);
    // With the RSA key exchange the premaster carries `offeredVersion` (the
    // version of the ClientHello; the suite's version when null).
    IOStatus generatePreMasterSecret(OutputBuffer& output, std::string& error,
                                     const VarLenInt<2>* offeredVersion = nullptr);
    // 1 DHE, 2 ECDHE, 0 RSA (a signature object only).
    int getKeyExchangeAlgorithm() const;

    // Signatures.
    IOStatus sign(const unsigned char* data, std::size_t length, LvHashAlgo hash, unsigned char* output,
                  std::size_t& outputLength, std::string& error);
    IOStatus signPkcs1(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                       std::size_t& outputLength, std::string& error);
    IOStatus signPss(LvHashAlgo hash, const unsigned char* digest, std::size_t length, unsigned char* output,
                     std::size_t& outputLength, std::string& error);
    IOStatus verify(RSAPublicKey& key, const unsigned char* data, std::size_t length, const unsigned char* signature,
                    std::size_t signatureLength);
    IOStatus verify(ECPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                    const unsigned char* signature, std::size_t signatureLength);
    IOStatus verifyPkcs1(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                         const unsigned char* signature, std::size_t signatureLength);
    IOStatus verifyPss(RSAPublicKey& key, LvHashAlgo hash, const unsigned char* digest, std::size_t length,
                       const unsigned char* signature, std::size_t signatureLength);
    IOStatus decrypt(const unsigned char* input, std::size_t length, unsigned char* output,
                     std::size_t& outputLength);
    IOStatus decryptPreMaster(const unsigned char* input, std::size_t length, const unsigned char* substitute,
                              unsigned char* output, std::size_t outputLength);
    uint8_t getClientCrtType() const;

    // Bulk cipher.
    unsigned getKeyLength() const;
    unsigned getIVLength() const;
    unsigned getIVFixedLength() const;
    unsigned getIVExplicitLength() const;
    uint8_t getSymmetricCipherType() const;

    // Record protection by the object's version: 0 success, 7 internal
    // failure, 10 bad record (every unprotection failure). encrypt appends the
    // protected fragment to the output record's fragment (empty for a fresh
    // record); decrypt replaces it with the plaintext.
    IOStatus encrypt(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    IOStatus decrypt(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    void calculateMAC(uint64_t& sequenceNumber, const TLSRecord& record);

    IOStatus encryptTLS10(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    IOStatus decryptTLS10(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    IOStatus encryptTLS11(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    IOStatus decryptTLS11(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    IOStatus encryptTLS13(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    IOStatus decryptTLS13(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out);
    // decryptTLS13 over a received fragment where it lies (no copy of the ciphertext).
    IOStatus decryptTLS13From(uint64_t& sequenceNumber, const unsigned char* body, std::size_t length,
                              TLSRecord& out);
    // encryptTLS13 of `length` bytes at `data` with the inner content type
    // `innerType`, read in place: the protected fragment is appended to `out`.
    IOStatus encryptTLS13From(uint64_t& sequenceNumber, const unsigned char* data, std::size_t length,
                              uint8_t innerType, OutputBuffer& out);
    // TLS 1.1/1.2 AEAD protection of `length` bytes of content type `type`
    // at `data`, read in place: explicit nonce, ciphertext and tag are
    // appended to `out`, the nonce and additional data are built on the stack.
    IOStatus encryptAeadFrom(uint64_t& sequenceNumber, uint8_t type, const unsigned char* data, std::size_t length,
                             OutputBuffer& out);
    // TLS 1.1/1.2 AEAD unprotection of a received fragment where it lies
    // (record header type `type`, version `recordVersion`): the plaintext
    // replaces out.fragment.
    IOStatus decryptAeadFrom(uint64_t& sequenceNumber, uint8_t type, uint16_t recordVersion,
                             const unsigned char* body, std::size_t length, TLSRecord& out);
    // Whether records of this object go through encryptAeadFrom and
    // decryptAeadFrom: an AEAD suite of TLS 1.1 or 1.2.
    bool sealsAead12() const;
    // decryptTLS13From into caller memory with room for `length` bytes: the
    // inner plaintext (content, type, padding) fills `produced` bytes of
    // `dst`; on a failure nothing in `dst` counts and it is wiped.
    IOStatus decryptTLS13To(uint64_t& sequenceNumber, const unsigned char* body, std::size_t length,
                            unsigned char* dst, std::size_t& produced);

    LvHashAlgo getHash() const { return hash; }
    std::size_t getMacLength() const { return macLength; }
    const unsigned char* getMacValue() const { return macValue; }
    const VarLenInt<2>& getVersion() const { return version; }
    const std::string& getName() const { return name; }
    uint16_t getSuite() const { return suiteNumber; }
    MRVctx* context() const { return ctx; }
    bool hasSymmetricAlgorithm() const { return symmetricAlgorithm != nullptr; }
    bool hasSignatureAlgorithm() const { return asymmetricAlgorithm != nullptr; }
    bool hasKeyExchangeAlgorithm() const { return keyExchangeAlgorithm != nullptr; }
    const TLSSymmetricAlgorithm* symmetric() const { return symmetricAlgorithm.get(); }
    const TLSAsymmetricAlgorithm* signatureAlgorithm() const { return asymmetricAlgorithm.get(); }
    const TLSExchangeKeyAlgorithm* exchangeAlgorithm() const { return keyExchangeAlgorithm.get(); }

    TLSKeySet keySet;
    TLSKeySet nextKeySet;

    // Record buffers the record layer borrows, so that sealing and opening a
    // record allocate nothing once they have grown.
    OutputBuffer recordScratch[2];

private:
    TLSCipherSuiteBase(MRVctx* ctx, TLSCipherSuite suite, const AlgoCombination& row, const VarLenInt<2>& version);

    IOStatus encryptCbc(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out, bool explicitIV,
                        const char* opName);
    IOStatus decryptCbc(uint64_t& sequenceNumber, TLSRecord& in, TLSRecord& out, bool explicitIV);
    void keyMac();
    // True when the one-pass seal serves this record (a MAC field of its
    // size), keyed with the current keys.
    bool stitchedReady(std::size_t macField);
    IOStatus decryptTLS13Bytes(uint64_t& sequenceNumber, const OutputBuffer* in, const unsigned char* body,
                               std::size_t length, TLSRecord& out);

    LvHashAlgo hash;
    std::size_t macLength = 0;
    alignas(64) unsigned char macValue[64] = {};
    VarLenInt<2> version;
    MRVctx* ctx;  // not owned
    std::string name;
    uint16_t suiteNumber = 0;
    std::shared_ptr<TLSSymmetricAlgorithm> symmetricAlgorithm;
    std::shared_ptr<TLSAsymmetricAlgorithm> asymmetricAlgorithm;
    std::shared_ptr<TLSExchangeKeyAlgorithm> keyExchangeAlgorithm;

    // MAC state: the HMAC keyed with the MAC key it was last given, and a
    // second one that absorbs the blocks that keep CBC unprotection's hashing
    // work independent of the padding.
    std::unique_ptr<LvHmac> hmac;
    std::unique_ptr<LvHmac> padHmac;
    SecretBytes hmacKey;
    bool hmacKeyed = false;
    // AES-CBC with HMAC-SHA1 in one pass for the sealing of TLS 1.1-1.2
    // records, where the processor allows it; keyed with the cipher key and
    // MAC key it holds a copy of, and the MAC's prefix of the record sealed.
    std::unique_ptr<LvAesCbcHmacSha1> stitched;
    SecretBytes stitchedKeys;
    unsigned char macPrefix[13] = {};
    OutputBuffer content;  // plaintext with MAC and padding, or decrypted content
    OutputBuffer aad;
    AeadAAD aeadAAD;
};

}  // namespace TLSAPI
