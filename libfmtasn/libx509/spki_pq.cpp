// SubjectPublicKeyInfo in the module's build: ML-DSA and composite keys, and
// signature verification dispatched on the signature algorithm identifier.
#include "subpubki.h"

#if defined(SUITE_MODULE_BUILD)

#include <cstring>
#include <memory>
#include <stdexcept>

#include "LvException.h"
#include "LvHashFactory.h"
#include "algmap.h"
#include "compsig.h"
#include "pqalgos.h"

namespace {

const LvMgfAlgo kMgf1 = LV_MGF_ALGO_MGF1;
// Hash value 0 marks schemes that take the message itself; verifySignature tests for it to decide
// whether to hash first.
const LvHashAlgo kNoHash = static_cast<LvHashAlgo>(0);

// Names the algorithms that are recognised but answered with -4. The range test depends on the
// order of the enumeration: everything from KEY_ALGO_HASH_MLDSA44 up to, but not including,
// KEY_ALGO_COMPOSITE_FIRST.
bool isUncomputed(int algo)
{
    return algo == KEY_ALGO_ED25519 || algo == KEY_ALGO_ED448 ||
           (algo >= KEY_ALGO_HASH_MLDSA44 && algo < KEY_ALGO_COMPOSITE_FIRST);
}

// The digest of `n` bytes under `hash` into `out`; false when the hash is not available.
bool digestOf(LvHashAlgo hash, const unsigned char* p, size_t n, std::vector<unsigned char>& out)
{
    try {
        std::unique_ptr<LvHash> h(lvHashCreateObject(hash));
        if (!h)
            return false;
        h->init();
        while (n > 0) {
            // step takes an unsigned int count, so long input is fed in parts of at most 2^30
            // octets. An input of 2^31 + 5 octets is hashed as 2^30, 2^30 and 5; an empty one
            // skips the loop and yields the hash of nothing.
            const unsigned int part = n > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(n);
            h->step(p, part);
            p += part;
            n -= part;
        }
        h->finish();
        out.assign(h->getHashOctets(), 0);
        if (out.empty())
            return false;
        h->getHash(static_cast<unsigned int>(out.size()), out.data());
        return true;
    } catch (const LvException&) {
        return false;
    }
}

}  // namespace

// A nonzero tradAlgorithm is what marks a composite throughout this code: it names the traditional
// half that stands beside the ML-DSA half.
bool SubPubKeyInfo::isCompositeKey() const
{
    SignatureAlgoParameters p;
    return signatureAlgoIdToSignatureAlgoParameters(algorithm.algorithm, p) && p.tradAlgorithm != 0;
}

bool SubPubKeyInfo::buildMLDSA(const MLDSAPublicKey& key)
{
    LvCryptoMech::NISTSecurityLevel level;
    try {
        // The parameter set is derived from the key's length alone: 1952 octets means ML-DSA-65. A
        // length that belongs to no set throws, which becomes false before any member has changed.
        level = LvMLDSAPublicKey::getNISTSecurityLevel(static_cast<int>(key.getContentsLength()));
    } catch (const LvException&) {
        return false;
    }
    mldsaKey = key;
    if (subjectPublicKey.build(key.getMemory(), key.getContentsLength(), 0) <= 0)
        return false;
    return algorithm.buildMLDSASigAlgoOID(level, kNoHash);
}

bool SubPubKeyInfo::getMLDSA(const ASNbitstr& bits, MLDSAPublicKey& key) const
{
    const char* p = bits.getMemory();
    const long n = bits.getContentsLength();
    // Contents of one octet hold just the unused-bits count, so there is no key. That is not an
    // error: the key is emptied and the result is true.
    if (p == nullptr || n <= 1) {
        key.clean();
        return true;
    }
    // Skips the unused-bits octet: contents of 1953 octets give a key of 1952 starting at p + 1.
    if (key.build(p + 1, static_cast<unsigned long>(n - 1)) <= 0)
        throw std::bad_alloc();
    return true;
}

bool SubPubKeyInfo::buildComposite(const AlgorithmIdentifier& algo, const MLDSAPublicKey& mldsa,
                                   const ASNobject& traditionalKey)
{
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(algo.algorithm, p) || p.tradAlgorithm == 0)
        return false;
    if (p.tradAlgorithm != KEY_ALGO_RSA && p.tradAlgorithm != KEY_ALGO_RSA_PSS && p.tradAlgorithm != KEY_ALGO_EC)
        return false;  // EdDSA halves are not built
    // The ML-DSA key must have the size of the set that the composite identifier names, so a
    // 1312-octet ML-DSA-44 key is refused for a composite built on ML-DSA-65.
    if (mldsa.getContentsLength() != LvMLDSAPrivateKey::getPublicKeyBytes(keyAlgoMLDSA2NISTSecurityLevel(p.keyAlgorithm)))
        return false;
    // The checks above leave the object as it was. From here on members are assigned step by step,
    // so after a false result the object must not be used as a finished key.
    algorithm = algo;
    mldsaKey = mldsa;
    std::vector<char> der;
    // The traditional key arrives as a general ASN.1 object; writing it out and reading it back
    // turns it into the concrete RSA or EC member.
    if (traditionalKey.writeToVector(der) <= 0)
        return false;
    if (p.tradAlgorithm != KEY_ALGO_EC) {
        if (rsaKey.readFromVector(der, 0) < 1)
            return false;
        CompositeSignaturePublicKey::serialize(mldsaKey, rsaKey, subjectPublicKey);
        return true;
    }
    if (ecKey.readFromVector(der, 0) < 1)
        return false;
    CompositeSignaturePublicKey::serialize(mldsaKey, ecKey, subjectPublicKey);
    // The curve comes from the composite identifier and is put into ecParams, where verification
    // later looks for it.
    ASNobjectId curve;
    if (!compositeOID2ECDomainOID(algo.algorithm, curve))
        return false;
    ecParams = curve;
    return true;
}

void SubPubKeyInfo::getKey(KeyAlgo algo, const ASNbitstr& bits)
{
    ASNbitstr saved;
    saved = subjectPublicKey;
    // The RSA, DSA and EC decoders receive no bit string as an argument, so bits takes the place
    // of subjectPublicKey while they run. The ML-DSA decoder is handed bits directly.
    subjectPublicKey = bits;
    bool ok = true;
    switch (algo) {
    case KEY_ALGO_RSA:
    case KEY_ALGO_RSA_PSS: ok = getRSA(rsaKey, nullptr); break;
    case KEY_ALGO_DSA: ok = getDSA(dsaKey, &dsaParams); break;
    case KEY_ALGO_EC: ok = getEC(ecKey, &ecParams); break;
    case KEY_ALGO_MLDSA44:
    case KEY_ALGO_MLDSA65:
    case KEY_ALGO_MLDSA87: ok = getMLDSA(bits, mldsaKey); break;
    // The old value is put back before the throw, so an unsupported algorithm leaves the object's
    // own key bits in place.
    default: subjectPublicKey = saved; throw std::runtime_error("SubPubKeyInfo::getKey");
    }
    subjectPublicKey = saved;
    (void)ok;
}

// True does not promise a decoded key: algorithms outside ML-DSA and the composites, and
// composites with an EdDSA half, also give true. False means that a key of a handled kind could
// not be read.
bool SubPubKeyInfo::decodePQKey()
{
    const KeyAlgo ka = getKeyAlgo();
    if (isMLDSAKey(ka))
        return getMLDSA(subjectPublicKey, mldsaKey);
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(algorithm.algorithm, p) || p.tradAlgorithm == 0)
        return true;  // any other algorithm is kept without a decoded key
    if (p.tradAlgorithm == KEY_ALGO_RSA || p.tradAlgorithm == KEY_ALGO_RSA_PSS)
        return CompositeSignaturePublicKey::deserialize(p.keyAlgorithm, subjectPublicKey, mldsaKey, rsaKey);
    if (p.tradAlgorithm != KEY_ALGO_EC)
        return true;  // EdDSA halves: recognised, not decoded
    ASNobjectId curve;
    if (!compositeOID2ECDomainOID(algorithm.algorithm, curve))
        return false;
    ecParams = curve;
    return CompositeSignaturePublicKey::deserialize(p.keyAlgorithm, subjectPublicKey, mldsaKey, ecKey);
}

bool SubPubKeyInfo::isPQSignatureAlgo(const AlgorithmIdentifier& sigAlg)
{
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(sigAlg.algorithm, p))
        return false;
    // Relies on the enumeration order: values from KEY_ALGO_ED25519 upwards count, so the EdDSA
    // algorithms give true here as well.
    return p.tradAlgorithm != 0 || p.keyAlgorithm >= KEY_ALGO_ED25519;
}

int SubPubKeyInfo::checkRSAPSSParameters(const AlgorithmIdentifier& algo, LvMgfAlgo& mgf, LvHashAlgo& mgfHash,
                                         unsigned& saltLength)
{
    // With absent parameters the outputs keep the caller's values, so callers must set their
    // defaults before the call.
    if (!algo.parametersPresent)
        return 1;
    LvHashAlgo hash = kNoHash, mh = kNoHash;
    unsigned long salt = 0, trailer = 0;
    LvMgfAlgo m = kMgf1;
    bool present = false;
    if (!rsaPssAlgoIdToSignatureParams(algo, &hash, &salt, &m, &mh, &trailer, &present))
        return -4;
    // 0xFFFFFFFF is the callers' mark for a salt length that was not given. An encoded length that
    // large is refused, so it can never be mistaken for the mark.
    if (salt > 0xFFFFFFFEul)
        return -4;
    mgf = m;
    mgfHash = mh;
    saltLength = static_cast<unsigned>(salt);
    return 1;
}

// 0 when the key can carry signatures of this algorithm; -4 for algorithms
// that are recognised but not computed, -1 for a key of another kind.
int SubPubKeyInfo::fitsAlgorithm(const SignatureAlgoParameters& p) const
{
    const KeyAlgo mine = getKeyAlgo();
    if (p.tradAlgorithm != 0) {
        if (isUncomputed(p.tradAlgorithm))
            return -4;
        // A composite key carries the same identifier as its signatures, so both halves and their
        // hashes have to agree at once.
        return mine == p.signatureAlgorithm ? 0 : -1;
    }
    if (isUncomputed(p.keyAlgorithm))
        return -4;
    switch (p.keyAlgorithm) {
    case KEY_ALGO_RSA: return mine == KEY_ALGO_RSA ? 0 : -1;
    // The relation is one-sided: a plain RSA key may verify PSS signatures, but a key marked as
    // PSS is refused for PKCS#1 v1.5.
    case KEY_ALGO_RSA_PSS: return mine == KEY_ALGO_RSA || mine == KEY_ALGO_RSA_PSS ? 0 : -1;
    case KEY_ALGO_DSA: return mine == KEY_ALGO_DSA ? 0 : -1;
    case KEY_ALGO_EC: return isEcKey() ? 0 : -1;
    case KEY_ALGO_MLDSA44:
    case KEY_ALGO_MLDSA65:
    case KEY_ALGO_MLDSA87: return mine == p.keyAlgorithm ? 0 : -1;
    default: return -4;
    }
}

// Verifies with one decoded key and brings the different result codes of the key objects to one
// scale: 1 valid, 0 not valid or unreadable, -1 key does not fit, -4 not available. For ML-DSA,
// digest is the whole message, and only there is context used. An algorithm without a case throws.
int SubPubKeyInfo::verifySignatureDigest(KeyAlgo algo, LvHashAlgo hash, const unsigned char* digest,
                                         unsigned long digestLength, const ASNbitstr& signature, LvMgfAlgo mgf,
                                         LvHashAlgo mgfHash, unsigned saltLength, const std::vector<char>& context)
{
    const char* sp = signature.getMemory();
    long sn = signature.getContentsLength();
    const unsigned char* sig = nullptr;
    unsigned long sigLen = 0;
    // The first contents octet is the unused-bits count. With nothing after it sig stays null,
    // which the RSA, DSA and EC cases answer with 0.
    if (sp != nullptr && sn > 1) {
        sig = reinterpret_cast<const unsigned char*>(sp + 1);
        sigLen = static_cast<unsigned long>(sn - 1);
    }
    // Keeps the later casts to unsigned and int from changing the value. ML-DSA passes its message
    // through here too, so the limit applies to that as well.
    if (digestLength > 0x7FFFFFFFul)
        return 0;
    static const unsigned char none[1] = {0};
    // Gives the key objects a pointer they can take when an empty message comes with a null one.
    const unsigned char* dg = digest != nullptr ? digest : none;
    switch (algo) {
    case KEY_ALGO_RSA:
    case KEY_ALGO_RSA_PSS: {
        if (sig == nullptr)
            return 0;
        const int r = algo == KEY_ALGO_RSA
                          ? rsaKey.verifySignatureDigestPkcsV15(dg, static_cast<unsigned>(digestLength), hash, sig,
                                                                static_cast<unsigned>(sigLen))
                          : rsaKey.verifySignatureDigestPkcsPss(
                                dg, static_cast<unsigned>(digestLength), hash, sig, static_cast<unsigned>(sigLen),
                                mgf, mgfHash, saltLength == 0xFFFFFFFFu ? -1L : static_cast<long>(saltLength));
        switch (r) {
        case 0: return 1;
        case 2: return -1;
        case 4: return -4;
        default: return 0;
        }
    }
    case KEY_ALGO_DSA:
    case KEY_ALGO_EC: {
        if (sig == nullptr)
            return 0;
        DSASignature ds(0);
        if (ds.readDer(sig, sigLen) != 1)
            return 0;
        if (algo == KEY_ALGO_DSA) {
            const int r = dsaKey.dsaVerify(dg, static_cast<unsigned>(digestLength), hash, dsaParams, ds);
            return r == 0 ? 1 : (r == 2 ? -1 : 0);
        }
        // The domain is set on a copy, so ecKey itself stays as it was decoded.
        ECPublicKey key(ecKey);
        if (!key.setKeyDomain(ecParams))
            return -1;
        switch (key.verifySignatureDigest(dg, static_cast<int>(digestLength), ds)) {
        case 1: return 1;
        case -3: return -4;
        case -4: return -1;
        default: return 0;
        }
    }
    case KEY_ALGO_MLDSA44:
    case KEY_ALGO_MLDSA65:
    case KEY_ALGO_MLDSA87: {
        const std::vector<char> message(reinterpret_cast<const char*>(dg), reinterpret_cast<const char*>(dg) + digestLength);
        return mldsaKey.verifySignature(message, signature, context) ? 1 : 0;
    }
    default: break;
    }
    throw std::runtime_error("SubPubKeyInfo::verifySignatureDigest");
}

// Takes data already hashed with the identifier's hash, or the message itself where the scheme has
// none. For a composite both halves must verify: the ML-DSA half is checked first, and its result
// is returned at once if it is not 1.
int SubPubKeyInfo::verifySignatureDigest(const AlgorithmIdentifier& sigAlg, const unsigned char* data,
                                         unsigned long length, const ASNbitstr& signature)
{
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(sigAlg, p))
        return -4;
    const int fit = fitsAlgorithm(p);
    if (fit != 0)
        return fit;
    const std::vector<char> noContext;
    if (p.tradAlgorithm == 0) {
        if (p.keyAlgorithm == KEY_ALGO_RSA_PSS) {
            LvMgfAlgo mgf = kMgf1;
            LvHashAlgo mgfHash = kNoHash;
            // These starting values remain when the identifier has no parameters, and the salt
            // then reaches the RSA key as -1.
            unsigned salt = 0xFFFFFFFFu;
            const int r = checkRSAPSSParameters(sigAlg, mgf, mgfHash, salt);
            if (r != 1)
                return r;
            return verifySignatureDigest(KEY_ALGO_RSA_PSS, p.hashAlgo, data, length, signature, mgf, mgfHash, salt,
                                         noContext);
        }
        return verifySignatureDigest(p.keyAlgorithm, p.hashAlgo, data, length, signature, kMgf1, kNoHash, 0,
                                     noContext);
    }
    ASNbitstr mldsaPart, tradPart;
    if (!CompositeSignature::deserialize(p.keyAlgorithm, signature, mldsaPart, tradPart))
        return 0;
    const std::string& label = compositeOID2Label(sigAlg.algorithm);
    const std::vector<char> representative(reinterpret_cast<const char*>(data),
                                           reinterpret_cast<const char*>(data) + (data != nullptr ? length : 0));
    // Both halves sign this combined value, not the data directly, which binds them to the
    // composite's label. The ML-DSA half takes it whole, with the label as context; the
    // traditional half takes its digest under the component hash.
    const std::vector<char> m = CompositeSignature::computeMprim(label, representative, noContext);
    const std::vector<char> labelBytes(label.begin(), label.end());
    const int r = verifySignatureDigest(p.keyAlgorithm, kNoHash, reinterpret_cast<const unsigned char*>(m.data()),
                                        m.size(), mldsaPart, kMgf1, kNoHash, 0, labelBytes);
    if (r != 1)
        return r;
    std::vector<unsigned char> tradDigest;
    if (!digestOf(p.componentHashAlgo, reinterpret_cast<const unsigned char*>(m.data()), m.size(), tradDigest))
        return -4;
    if (p.tradAlgorithm == KEY_ALGO_RSA_PSS) {
        LvMgfAlgo mgf = kMgf1;
        LvHashAlgo mgfHash = kNoHash;
        unsigned salt = 0xFFFFFFFFu;
        const int c = checkRSAPSSParameters(sigAlg, mgf, mgfHash, salt);
        if (c != 1)
            return c;
        // The component hash belongs here, not p.hashAlgo: the latter was applied to the message
        // before this call, the former to the combined value above.
        return verifySignatureDigest(KEY_ALGO_RSA_PSS, p.componentHashAlgo, tradDigest.data(), tradDigest.size(),
                                     tradPart, mgf, mgfHash, salt, noContext);
    }
    return verifySignatureDigest(p.tradAlgorithm, p.componentHashAlgo, tradDigest.data(), tradDigest.size(), tradPart,
                                 kMgf1, kNoHash, 0, noContext);
}

int SubPubKeyInfo::verifySignature(const AlgorithmIdentifier& sigAlg, const ASNobject& obj, const ASNbitstr& signature)
{
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(sigAlg, p))
        return -4;
    // Checked before the object is encoded, so a key that cannot match costs no encoding and its
    // result is not hidden by an encoding failure, which gives 0.
    const int fit = fitsAlgorithm(p);
    if (fit != 0)
        return fit;
    std::vector<char> der;
    if (obj.writeToVector(der) <= 0)
        return 0;
    return verifySignature(sigAlg, reinterpret_cast<const unsigned char*>(der.data()), der.size(), signature);
}

int SubPubKeyInfo::verifySignature(const AlgorithmIdentifier& sigAlg, const unsigned char* data, unsigned long length,
                                   const ASNbitstr& signature)
{
    SignatureAlgoParameters p;
    if (!signatureAlgoIdToSignatureAlgoParameters(sigAlg, p))
        return -4;
    const int fit = fitsAlgorithm(p);
    if (fit != 0)
        return fit;
    // A null pointer is accepted only together with length 0, as the empty message.
    if (data == nullptr && length != 0)
        return 0;
    // Without a hash of its own the scheme signs the message itself, as plain ML-DSA does, so the
    // data goes on unhashed.
    if (static_cast<int>(p.hashAlgo) == 0)
        return verifySignatureDigest(sigAlg, data, length, signature);
    std::vector<unsigned char> digest;
    static const unsigned char none[1] = {0};
    if (!digestOf(p.hashAlgo, data != nullptr ? data : none, length, digest))
        return -4;
    return verifySignatureDigest(sigAlg, digest.data(), digest.size(), signature);
}

#endif
