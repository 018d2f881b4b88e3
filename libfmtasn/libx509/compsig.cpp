/*
 * Builds and splits composite signatures and public keys, and signs with a composite private key.
 * Signing runs from sign, which hashes the data, to signHash, which wraps the digest into M',
 * gives the same M' to both component keys and joins their results. The software key owns its
 * components: set or deserialize fills them and points the base class's mldsaKey and tradKey at
 * them, and before that signHash throws. setAlgo has to run first, since its parameters, label and
 * curve steer the later steps. No length is stored between halves, so splitting relies on the size
 * fixed by the ML-DSA level.
 */
#include "compsig.h"
#include "bytedigest.h"

#if defined(SUITE_MODULE_BUILD)

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "LvHashFactory.h"
#include "ecstdtab.h"
#include "lvml_dsa.h"

namespace {

const char* const kSignHashSig =
    "std::vector<char> CompositeSignatureIPrivateKey::signHash(LvHashAlgo, const std::vector<char>&, const "
    "std::vector<char>&)():Line:";
const char* const kSetRsaSig =
    "void CompositeSignatureIPrivateKeySoft::set(const AlgorithmIdentifier&, const std::vector<char>&, const "
    "RSAPrivateKey&, LvRbg&, MLDSAPublicKey*)():Line:";
const char* const kSetEcSig =
    "void CompositeSignatureIPrivateKeySoft::set(const AlgorithmIdentifier&, const std::vector<char>&, const "
    "ECPrivateKey&, LvRbg&, MLDSAPublicKey*)():Line:";

// Length of a BIT STRING value counting its unused-bits octet, and its bytes after it.
long bitValue(const ASNbitstr& b, const char*& bytes)
{
    bytes = b.getMemory();
    const long n = b.getContentsLength();
    if (bytes == nullptr || n <= 0)
        return 0;
    // Steps over the unused-bits octet, so the caller finds n - 1 value octets from `bytes` on. An
    // absent or empty value gives 0, which the callers see as n - 1 = -1 and treat as too short.
    ++bytes;
    return n;
}

// The value is built with no unused bits, and a build that fails is reported as lack of memory.
void buildBits(ASNbitstr& out, const char* p, size_t n)
{
    if (out.build(p, static_cast<long>(n), 0) <= 0)
        throw std::bad_alloc();
}

// Both RSA forms use one key type, so they take the same branches and differ only in usePss.
bool isRsaTrad(int trad) { return trad == SubPubKeyInfo::KEY_ALGO_RSA || trad == SubPubKeyInfo::KEY_ALGO_RSA_PSS; }

}  // namespace

// ---------------------------------------------------------------- CompositeSignature

std::vector<char> CompositeSignature::computeMprim(const std::string& label, const std::vector<char>& representative,
                                                   const std::vector<char>& context)
{
    // The order of the parts and the length octet belong to the signature format: changing either
    // makes existing signatures fail. With a 20-octet label, an empty context and a 64-octet
    // representative, M' has 32 + 20 + 1 + 0 + 64 = 117 octets.
    static const std::string prefix = "CompositeAlgorithmSignatures2025";
    std::vector<char> m;
    m.reserve(prefix.size() + label.size() + 1 + context.size() + representative.size());
    m.insert(m.end(), prefix.begin(), prefix.end());
    m.insert(m.end(), label.begin(), label.end());
    // Written for an empty context too, as 0x00, so the representative never follows the label
    // directly.
    m.push_back(static_cast<char>(context.size() & 0xFF));
    m.insert(m.end(), context.begin(), context.end());
    m.insert(m.end(), representative.begin(), representative.end());
    return m;
}

std::vector<char> CompositeSignature::serialize(const std::vector<char>& mldsaSignature,
                                                const std::vector<char>& tradSignature)
{
    // Nothing marks the boundary between the halves; deserialize finds it from the ML-DSA level
    // alone.
    std::vector<char> out(mldsaSignature);
    out.insert(out.end(), tradSignature.begin(), tradSignature.end());
    return out;
}

bool CompositeSignature::deserialize(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& signature,
                                     ASNbitstr& mldsaSignature, ASNbitstr& tradSignature)
{
    const long s = LvMLDSAPrivateKey::getSignatureBytes(keyAlgoMLDSA2NISTSecurityLevel(mldsaAlgo));
    const char* p = nullptr;
    const long n = bitValue(signature, p);
    // n counts the unused-bits octet, so n - 1 octets are left to share out. With s = 100 and n =
    // 171 the halves get 100 and 70 octets; n = 101 leaves nothing for the second half and is
    // refused.
    if (n - 1 <= s)
        return false;
    buildBits(mldsaSignature, p, static_cast<size_t>(s));
    buildBits(tradSignature, p + s, static_cast<size_t>(n - 1 - s));
    return true;
}

// ---------------------------------------------------------------- CompositeSignaturePublicKey

void CompositeSignaturePublicKey::serialize(const MLDSAPublicKey& mldsa, const RSAPublicKey& rsa, ASNbitstr& out)
{
    // The ML-DSA key object holds bare key octets, with no unused-bits octet to skip, unlike the
    // EC key in the overload below.
    std::vector<char> v(mldsa.getMemory(), mldsa.getMemory() + mldsa.getContentsLength());
    std::vector<char> der;
    if (rsa.writeToVector(der) <= 0)
        throw std::runtime_error("CompositeSignaturePublicKey::serialize: RSA key not encodable");
    v.insert(v.end(), der.begin(), der.end());
    buildBits(out, v.data(), v.size());
}

void CompositeSignaturePublicKey::serialize(const MLDSAPublicKey& mldsa, const ECPublicKey& ec, ASNbitstr& out)
{
    std::vector<char> v(mldsa.getMemory(), mldsa.getMemory() + mldsa.getContentsLength());
    const char* p = nullptr;
    // ECPublicKey is itself a BIT STRING. Its unused-bits octet must not end up between the
    // halves, so only the n - 1 octets after it are appended.
    const long n = bitValue(ec, p);
    if (n > 1)
        v.insert(v.end(), p, p + (n - 1));
    buildBits(out, v.data(), v.size());
}

namespace {

// The ML-DSA half of a composite public key; the rest in `rest`/`restLen`.
bool splitKey(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& key, MLDSAPublicKey& mldsa, const char*& rest,
              long& restLen)
{
    const long pk = LvMLDSAPrivateKey::getPublicKeyBytes(keyAlgoMLDSA2NISTSecurityLevel(mldsaAlgo));
    const char* p = nullptr;
    const long n = bitValue(key, p);
    // Equality is refused as well, because the traditional half needs at least one octet. `rest`
    // points into the key's own memory, so it is valid only while `key` is unchanged.
    if (n - 1 <= pk)
        return false;
    // Filled before the caller looks at the traditional half, so a deserialize that returns false
    // may already have replaced `mldsa`.
    if (mldsa.build(p, static_cast<unsigned long>(pk)) <= 0)
        throw std::bad_alloc();
    rest = p + pk;
    restLen = n - 1 - pk;
    return true;
}

}  // namespace

bool CompositeSignaturePublicKey::deserialize(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& key,
                                              MLDSAPublicKey& mldsa, RSAPublicKey& rsa)
{
    const char* rest = nullptr;
    long restLen = 0;
    if (!splitKey(mldsaAlgo, key, mldsa, rest, restLen))
        return false;
    // The RSA key must fill the rest exactly.
    return rsa.readFromBuff(rest, restLen, 0) == restLen;
}

bool CompositeSignaturePublicKey::deserialize(SubPubKeyInfo::KeyAlgo mldsaAlgo, const ASNbitstr& key,
                                              MLDSAPublicKey& mldsa, ECPublicKey& ec)
{
    const char* rest = nullptr;
    long restLen = 0;
    if (!splitKey(mldsaAlgo, key, mldsa, rest, restLen))
        return false;
    // Drops what an earlier key left in the object. The remaining octets are then taken as they
    // stand, with the unused-bits octet that serialize removed supplied again by build.
    ec.clean();
    return ec.build(rest, restLen, 0) > 0;
}

// ---------------------------------------------------------------- CompositeSignatureIPrivateKey

CompositeSignatureIPrivateKey::CompositeSignatureIPrivateKey()
    : rbg(nullptr), mldsaKey(nullptr), tradKey(nullptr), params()
{
}

CompositeSignatureIPrivateKey::~CompositeSignatureIPrivateKey() {}

void CompositeSignatureIPrivateKey::setAlgo(const ASNobjectId& oid)
{
    // Both lookups finish before a member is assigned, so an identifier that is refused leaves the
    // earlier algorithm, label and parameters in place.
    SignatureAlgoParameters p = {};
    const bool found = signatureAlgoIdToSignatureAlgoParameters(oid, p);
    const std::string& l = compositeOID2Label(oid);  // throws for a non-composite identifier
    if (!found)
        throw std::runtime_error("CompositeSignatureIPrivateKey::setAlgo: unknown algorithm");
    params = p;
    algorithm = oid;
    ASNobjectId curve;
    // The curve found here is what set and deserialize later compare an EC key with, and what
    // bindEcDomain gives to a key that names none.
    if (compositeOID2ECDomainOID(oid, curve))
        ecDomain = curve;
    label = l;
}

void CompositeSignatureIPrivateKey::getAlgorithmIdentifier(LvHashAlgo, AlgorithmIdentifier& out) const
{
    // Built without parameters. The hash argument has no effect, because the composite identifier
    // already fixes the hash.
    if (!out.build(algorithm, nullptr))
        throw std::bad_alloc();
}

std::vector<char> CompositeSignatureIPrivateKey::signHash(LvHashAlgo hash, const std::vector<char>& digest,
                                                          const std::vector<char>& context)
{
    // A digest does not show how it was made, so the caller names its hash and a mismatch is
    // refused before anything is signed.
    if (hash != params.hashAlgo)
        throw std::runtime_error(std::string(kSignHashSig) + "30:niezgodne algorytmy skrótu");
    if (rbg == nullptr || mldsaKey == nullptr || tradKey == nullptr || label.empty())
        throw std::runtime_error(std::string(kSignHashSig) + "32:obiekt niezanicjowany");
    const std::vector<char> m = CompositeSignature::computeMprim(label, digest, context);
    const std::vector<char> labelBytes(label.begin(), label.end());
    // ML-DSA receives the label as its context string, while the traditional key receives an empty
    // context. The caller's context reaches both halves only through M'. A verifier has to use the
    // same arguments.
    const std::vector<char> mldsaSig = mldsaKey->sign(static_cast<LvHashAlgo>(0), m, labelBytes);
    const std::vector<char> tradSig = tradKey->sign(params.componentHashAlgo, m, std::vector<char>());
    return CompositeSignature::serialize(mldsaSig, tradSig);
}

std::vector<char> CompositeSignatureIPrivateKey::sign(LvHashAlgo, const std::vector<char>& data,
                                                      const std::vector<char>& context)
{
    // Hashing and the check in signHash use the same params.hashAlgo, so that check cannot fail on
    // this path.
    return signHash(params.hashAlgo, digestOfBytes(params.hashAlgo, data), context);
}

// ---------------------------------------------------------------- CompositeSignatureIPrivateKeySoft

CompositeSignatureIPrivateKeySoft::CompositeSignatureIPrivateKeySoft(LvRbg* generator)
{
    rbg = generator;
}

CompositeSignatureIPrivateKeySoft::~CompositeSignatureIPrivateKeySoft()
{
    // The ML-DSA private key can be regenerated from the seed, so the seed is overwritten before
    // the vector gives up its memory.
    std::fill(mldsaSeed.begin(), mldsaSeed.end(), 0);
}

void CompositeSignatureIPrivateKeySoft::getAlgorithmIdentifier(LvHashAlgo hash, AlgorithmIdentifier& out) const
{
    CompositeSignatureIPrivateKey::getAlgorithmIdentifier(hash, out);
}

void CompositeSignatureIPrivateKeySoft::set(const AlgorithmIdentifier& algo, const std::vector<char>& mldsaSeed32,
                                            const RSAPrivateKey& key, LvRbg& generator,
                                            MLDSAPublicKey* publicKeyOut)
{
    // Tested before any member changes. This error and the one for a wrong traditional half are
    // thrown as std::string, which a handler for std::exception does not catch.
    if (mldsaSeed32.size() != ML_DSA_SEED_SIZE)
        throw std::string(kSetRsaSig) + "72:mldsaSeed32.size() != ML_DSA_SEED_SIZE";
    rbg = &generator;
    // Must precede the test below and generateMLDSA, which both read params.
    setAlgo(algo.algorithm);
    if (!isRsaTrad(params.tradAlgorithm))
        throw std::string(kSetRsaSig) + "78:algorytm kompozytowy nie zawiera RSA";
    generateMLDSA(mldsaSeed32, publicKeyOut);
    rsaKey.rbg = &generator;
    rsaKey.key = key;
    rsaKey.usePss = params.tradAlgorithm == SubPubKeyInfo::KEY_ALGO_RSA_PSS;
    // The pointers are set last: if a step above throws on a fresh object, they are still null and
    // signHash refuses to sign.
    mldsaKey = &mldsaPrivateKey;
    tradKey = &rsaKey;
}

void CompositeSignatureIPrivateKeySoft::set(const AlgorithmIdentifier& algo, const std::vector<char>& mldsaSeed32,
                                            const ECPrivateKey& key, LvRbg& generator, MLDSAPublicKey* publicKeyOut)
{
    if (mldsaSeed32.size() != ML_DSA_SEED_SIZE)
        throw std::string(kSetEcSig) + "mldsaSeed32.size() != ML_DSA_SEED_SIZE";
    setAlgo(algo.algorithm);
    rbg = &generator;
    if (params.tradAlgorithm != SubPubKeyInfo::KEY_ALGO_EC)
        throw std::string(kSetEcSig) + "96:algorytm kompozytowy nie zawiera EC";
    // Only a key that names its curve can disagree with the composite. One without parameters, or
    // with parameters of type 3, passes and gets its curve from bindEcDomain.
    if (key.hasParameters && key.parameters.inner.getType() != 3 && !key.parameters.inner.compare(ecDomain))
        throw std::runtime_error(std::string(kSetEcSig) +
                                 "100:Dziedzina EC klucza prywatnego niezgodna z identyfikatorem algorytmu "
                                 "kompozytowego");
    generateMLDSA(mldsaSeed32, publicKeyOut);
    ecKey.rbg = &generator;
    ecKey.key = key;
    // Has to follow the assignment of ecKey.key, which would otherwise overwrite the domain set
    // here.
    bindEcDomain();
    mldsaKey = &mldsaPrivateKey;
    tradKey = &ecKey;
}

void CompositeSignatureIPrivateKeySoft::bindEcDomain()
{
    // A key stored without its curve signs on the composite's curve.
    if (!ecKey.key.hasParameters || ecKey.key.parameters.inner.getType() == 3)
        ecKey.key.lvDomain = getStdECDomainByOID(ecDomain);
}

void CompositeSignatureIPrivateKeySoft::generateMLDSA(const std::vector<char>& seed, MLDSAPublicKey* publicKeyOut)
{
    if (seed.size() != ML_DSA_SEED_SIZE)
        throw std::runtime_error("CompositeSignatureIPrivateKeySoft::generateMLDSA: seed size");
    // The old seed is zeroed first, since the assignment may move to new memory and release the
    // old block as it was. `seed` must therefore not refer to mldsaSeed itself.
    std::fill(mldsaSeed.begin(), mldsaSeed.end(), 0);
    mldsaSeed = seed;
    // The level comes from params, so setAlgo must have run. The key pair is derived from the
    // stored seed, which is why serialize needs to write only the seed for this half.
    const LvCryptoMech::NISTSecurityLevel level = keyAlgoMLDSA2NISTSecurityLevel(params.keyAlgorithm);
    LvMLDSAPublicKey pub;
    LvMLDSAPrivateKey prv;
    LvMLDSAPrivateKey::generate(level, pub, prv, mldsaSeed.data());
    mldsaPrivateKey << prv;
    if (publicKeyOut != nullptr)
        *publicKeyOut << pub;
}

void CompositeSignatureIPrivateKeySoft::serialize(ASNoctstr& out) const
{
    std::vector<char> der;
    const long r = isRsaTrad(params.tradAlgorithm) ? rsaKey.key.writeToVector(der) : ecKey.key.writeToVector(der);
    if (r <= 0)
        throw std::runtime_error("CompositeSignatureIPrivateKeySoft::serialize: key not encodable");
    std::vector<char> v(mldsaSeed);
    v.insert(v.end(), der.begin(), der.end());
    // The temporary copies of the private key are zeroed once used; `v` is cleared before `b` is
    // tested, so this happens when build reports failure too.
    std::fill(der.begin(), der.end(), 0);
    const int b = out.build(v.data(), v.size());
    std::fill(v.begin(), v.end(), 0);
    if (b <= 0)
        throw std::bad_alloc();
}

bool CompositeSignatureIPrivateKeySoft::deserialize(const ASNoctstr& in)
{
    const char* p = in.getMemory();
    const long n = in.getContentsLength();
    // At least one octet must follow the seed: 32 octets are refused, while 153 leave 121 for the
    // traditional key.
    if (p == nullptr || n <= static_cast<long>(ML_DSA_SEED_SIZE))
        return false;
    // Without setAlgo the parameters are still zero, which lies outside this range, so the call
    // returns false instead of deriving a key for an unknown level.
    if (params.keyAlgorithm < KEY_ALGO_MLDSA44 || params.keyAlgorithm > KEY_ALGO_MLDSA87)
        return false;
    const char* rest = p + ML_DSA_SEED_SIZE;
    const long restLen = n - static_cast<long>(ML_DSA_SEED_SIZE);
    if (isRsaTrad(params.tradAlgorithm)) {
        RSAPrivateKey k;
        // The DER must use up the rest exactly. It is parsed into a local key before generateMLDSA
        // runs, so malformed input leaves the current keys as they were.
        if (k.readFromBuff(rest, restLen, 0) != restLen)
            return false;
        generateMLDSA(std::vector<char>(p, rest), nullptr);
        rsaKey.key = k;
        rsaKey.usePss = params.tradAlgorithm == SubPubKeyInfo::KEY_ALGO_RSA_PSS;
        // The input holds no generator; the one given to the constructor or an earlier set is
        // used. If it is null, deserialize still succeeds but signHash throws.
        rsaKey.rbg = rbg;
        mldsaKey = &mldsaPrivateKey;
        tradKey = &rsaKey;
        return true;
    }
    if (params.tradAlgorithm != SubPubKeyInfo::KEY_ALGO_EC)
        return false;  // EdDSA halves are not computed
    ECPrivateKey k;
    k.version = 1ULL;
    if (k.readFromBuff(rest, restLen, 0) != restLen)
        return false;
    // The same curve rule as in set, but answered with false because here the key comes from the
    // input.
    if (k.hasParameters && k.parameters.inner.getType() != 3 && !k.parameters.inner.compare(ecDomain))
        return false;
    generateMLDSA(std::vector<char>(p, rest), nullptr);
    ecKey.key = k;
    ecKey.rbg = rbg;
    bindEcDomain();
    mldsaKey = &mldsaPrivateKey;
    tradKey = &ecKey;
    return true;
}

#endif
