// ML-DSA-44/65/87 keys of the crypto library: raw key bytes (the FIPS 204
// encodings), deterministic key generation from a 32-byte seed, hedged
// signing with a context and verification.
#ifndef LV_ML_DSA_H
#define LV_ML_DSA_H

#if defined(SUITE_MODULE_BUILD)

#include <vector>

#include "LvCryptoMech.h"

class LvMLDSAPublicKey;

class LvMLDSAPrivateKey {
public:
    LvMLDSAPrivateKey() : level(LvCryptoMech::LV_NIST_SECURITY_LEVEL_NONE) {}
    LvMLDSAPrivateKey(const LvMLDSAPrivateKey& other) = default;
    LvMLDSAPrivateKey& operator=(const LvMLDSAPrivateKey& other);
    ~LvMLDSAPrivateKey();

    // Sizes by level; any level but 2, 3, 5 throws std::runtime_error.
    static int getSignatureBytes(LvCryptoMech::NISTSecurityLevel level);
    static int getPrivateKeyBytes(LvCryptoMech::NISTSecurityLevel level);
    static int getPublicKeyBytes(LvCryptoMech::NISTSecurityLevel level);
    // 2560, 4032, 4896 → 2, 3, 5; else throws std::runtime_error.
    static LvCryptoMech::NISTSecurityLevel getNISTSecurityLevel(int privateKeyLength);

    // Level from the length; 0, with the key unchanged, for an unknown length.
    int set(const char* bytes, int length);
    void set(LvCryptoMech::NISTSecurityLevel level, const std::vector<char>& bytes);

    // Hedged signing: 32 fresh random octets from the library's generator.
    // A context over 255 octets or a failed search throws "ML-DSA signing error".
    std::vector<char> sign(const std::vector<char>& message, const std::vector<char>& context) const;
    // The same with the caller's 32 octets of randomness (all zero: the
    // deterministic variant).
    std::vector<char> sign(const std::vector<char>& message, const std::vector<char>& context,
                           const unsigned char rnd[32]) const;
    // Signing of a message representative mu (64 octets) computed by the caller.
    std::vector<char> signMu(const std::vector<char>& mu, const unsigned char rnd[32]) const;

    // Key pair from the 32-byte seed: the same seed always gives the same keys.
    static void generate(LvCryptoMech::NISTSecurityLevel level, LvMLDSAPublicKey& publicKey,
                         LvMLDSAPrivateKey& privateKey, const char* seed);

    LvCryptoMech::NISTSecurityLevel getLevel() const { return level; }
    const std::vector<char>& getKeyBytes() const { return keyBytes; }

    LvCryptoMech::NISTSecurityLevel level;
    std::vector<char> keyBytes;

private:
    void wipe();
};

class LvMLDSAPublicKey {
public:
    LvMLDSAPublicKey() : level(LvCryptoMech::LV_NIST_SECURITY_LEVEL_NONE) {}

    // 1312, 1952, 2592 → 2, 3, 5; else throws LvArgumentRangeException.
    static LvCryptoMech::NISTSecurityLevel getNISTSecurityLevel(int publicKeyLength);
    int set(const char* bytes, int length);
    void set(LvCryptoMech::NISTSecurityLevel level, const std::vector<char>& bytes);

    // False for a wrong signature length, a context over 255 octets, an unset
    // key or a signature that does not verify; never throws for bad input.
    bool verify(const std::vector<char>& message, const std::vector<char>& signature,
                const std::vector<char>& context) const;

    LvCryptoMech::NISTSecurityLevel getLevel() const { return level; }
    const std::vector<char>& getKeyBytes() const { return keyBytes; }

    LvCryptoMech::NISTSecurityLevel level;
    std::vector<char> keyBytes;
};

// Nothing to initialise: kept for callers of the earlier interface.
void lvInitPQ();

#endif
#endif
