// Composite ML-DSA signatures: an ML-DSA signature and a traditional one
// (RSA PKCS#1 v1.5, RSASSA-PSS or ECDSA) over the same message
// representative M', under one algorithm identifier. Signatures, public and
// private keys are the concatenations of their halves, ML-DSA first.
#ifndef LIBX509_COMPSIG_H
#define LIBX509_COMPSIG_H

#if defined(SUITE_MODULE_BUILD)

#include <string>
#include <vector>

#include "LvRbg.h"
#include "algid.h"
#include "asnbitst.h"
#include "asnobjid.h"
#include "asnocstr.h"
#include "ecprvkey.h"
#include "ecpubkey.h"
#include "iprivkey.h"
#include "mldsakey.h"
#include "pqalgos.h"
#include "rsaprkey.h"
#include "rsapukey.h"
#include "softprivkey.h"

constexpr size_t ML_DSA_SEED_SIZE = 32;

class CompositeSignature {
public:
    // prefix || label || len(context) (low eight bits) || context || representative.
    static std::vector<char> computeMprim(const std::string& label, const std::vector<char>& representative,
                                          const std::vector<char>& context);
    static std::vector<char> serialize(const std::vector<char>& mldsaSignature,
                                       const std::vector<char>& tradSignature);
    // Splits a composite signature value by the ML-DSA half's level
    // (mldsaAlgo 300..302). False when the traditional half would be empty.
    static bool deserialize(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& signature, ASNbitstr& mldsaSignature,
                            ASNbitstr& tradSignature);
};

class CompositeSignaturePublicKey {
public:
    static void serialize(const MLDSAPublicKey& mldsa, const RSAPublicKey& rsa, ASNbitstr& out);
    static void serialize(const MLDSAPublicKey& mldsa, const ECPublicKey& ec, ASNbitstr& out);
    static bool deserialize(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& key, MLDSAPublicKey& mldsa,
                            RSAPublicKey& rsa);
    static bool deserialize(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& key, MLDSAPublicKey& mldsa,
                            ECPublicKey& ec);
};

// A composite key that signs through two component keys it does not own.
class CompositeSignatureIPrivateKey : public IPrivateKey {
public:
    CompositeSignatureIPrivateKey();
    ~CompositeSignatureIPrivateKey() override;

    // Throws for an identifier that is not composite.
    void setAlgo(const ASNobjectId& oid);

    using IPrivateKey::sign;
    // Pre-hashes `data` with the composite's hash (the argument is ignored).
    std::vector<char> sign(LvHashAlgo hash, const std::vector<char>& data, const std::vector<char>& context) override;
    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;
    // Signs the composite pre-hash `digest` made with `hash`.
    std::vector<char> signHash(LvHashAlgo hash, const std::vector<char>& digest, const std::vector<char>& context);

    LvRbg* rbg;            // not owned
    IPrivateKey* mldsaKey; // not owned
    IPrivateKey* tradKey;  // not owned
    std::string label;
    SignatureAlgoParameters params;
    ASNobjectId algorithm;
    ASNobjectId ecDomain;
};

// The software form: owns its halves, the ML-DSA one derived from a seed.
class CompositeSignatureIPrivateKeySoft : public CompositeSignatureIPrivateKey {
public:
    // `generator` signs the traditional half of keys restored by deserialize.
    explicit CompositeSignatureIPrivateKeySoft(LvRbg* generator = nullptr);
    ~CompositeSignatureIPrivateKeySoft() override;
    CompositeSignatureIPrivateKeySoft(const CompositeSignatureIPrivateKeySoft&) = delete;
    CompositeSignatureIPrivateKeySoft& operator=(const CompositeSignatureIPrivateKeySoft&) = delete;

    // Both throw std::string for a seed of a wrong size or a composite
    // without that traditional half, std::runtime_error for a curve that
    // differs from the composite's.
    void set(const AlgorithmIdentifier& algo, const std::vector<char>& mldsaSeed32, const RSAPrivateKey& key,
             LvRbg& generator, MLDSAPublicKey* publicKeyOut);
    void set(const AlgorithmIdentifier& algo, const std::vector<char>& mldsaSeed32, const ECPrivateKey& key,
             LvRbg& generator, MLDSAPublicKey* publicKeyOut);
    void generateMLDSA(const std::vector<char>& seed, MLDSAPublicKey* publicKeyOut);

    void getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const override;

    // seed || DER of the traditional private key.
    void serialize(ASNoctstr& out) const;
    // With setAlgo done; false for malformed input.
    bool deserialize(const ASNoctstr& in);

    SoftIRSAPrivateKey rsaKey;
    SoftIECDSAPrivateKey ecKey;
    MLDSAPrivateKey mldsaPrivateKey;
    std::vector<char> mldsaSeed;

private:
    void bindEcDomain();
};

#endif
#endif
