// Software RSA and EC private keys held in memory, signing through
// IPrivateKey for the module's core.
#ifndef LIBX509_SOFTPRIVKEY_H
#define LIBX509_SOFTPRIVKEY_H

#if defined(SUITE_MODULE_BUILD)

#include <vector>

#include "LvMgf.h"
#include "LvRbg.h"
#include "ecprvkey.h"
#include "keyiface.h"
#include "lvgeneraldsa.h"
#include "rsaprkey.h"

class SoftIRSAPrivateKey : public IRSAPrivateKey {
public:
    SoftIRSAPrivateKey();
    ~SoftIRSAPrivateKey() override;

    using IPrivateKey::sign;
    // Hashes `data`; PKCS#1 v1.5 or, with usePss, RSASSA-PSS (MGF1, salt of
    // the digest's length). The context is ignored.
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context) override;
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;
    std::vector<char> signPkcs(LvHashAlgo hash, const std::vector<char>& digest) const override;
    // mgf and saltLength are not consulted: the key's MGF setting and a salt
    // of the digest's length are used.
    std::vector<char> signPss(LvHashAlgo hash, const std::vector<char>& digest, LvMgfAlgo mgf,
                              unsigned long saltLength) const override;
    std::vector<char> decrypt(const unsigned char* data, int length) const override;
    long getKeyLength() const override;

    // Filled by the owner; signing operations may cache the converted key.
    mutable RSAPrivateKey key;
    LvRbg* rbg;  // not owned
    bool usePss;
    LvMgfAlgo mgfAlgo;
};

class SoftIECDSAPrivateKey : public IECDSAPrivateKey {
public:
    // Empty: the owner fills `key` and `rbg`.
    SoftIECDSAPrivateKey();
    // Throws std::runtime_error when the key cannot be built from `dsaKey`.
    SoftIECDSAPrivateKey(const LvGeneralDsaPrivateKey& dsaKey, LvRbg* rbg);
    ~SoftIECDSAPrivateKey() override;

    using IPrivateKey::sign;
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context) override;
    // The digest form of the refinement: signHash.
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& digest) const override;
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;
    // DER of SEQUENCE { r, s } over a digest made with `hash`.
    std::vector<char> signHash(LvHashAlgo hash, const std::vector<char>& digest) const;
    ECPrivateKey* getKey() const override;

    mutable ECPrivateKey key;
    LvRbg* rbg;  // not owned
};

#endif
#endif
