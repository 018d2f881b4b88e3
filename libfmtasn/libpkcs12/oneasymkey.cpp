/*
 * Encodes, decodes and builds a private key with its algorithm, optional attributes and optional
 * public key. Two readers fill the same members, one for bodies of known length and one for bodies
 * closed by end-of-contents octets. Writing, measuring and digesting walk the fields in one shared
 * order, so a field added to one has to be added to the others. The builders store the key as
 * octets and set the version by whether a public key came along. The getters check algorithm and
 * version before they decode those octets.
 */
#include "oneasymkey.h"

#if defined(SUITE_MODULE_BUILD)

#include <new>
#include <stdexcept>
#include <vector>

#include "asnany.h"
#include "asnopt.h"
#include "pqalgos.h"

namespace {

// Tag octets as encoded: 0x80 for the context class, 0x20 for constructed, plus the field number.
// The list gives 0x80 + 0x20 + 0 = 0xA0, the primitive bit string 0x80 + 1 = 0x81, so a
// constructed [1], 0xA1, does not match.
const unsigned char kAttributesTag = 0xA0;
const unsigned char kPublicKeyTag = 0x81;

const int GET_OK = 0;
const int GET_MALFORMED = 2;
const int GET_READ_ERROR = 3;

}  // namespace

OneAsymmetricKey::OneAsymmetricKey(unsigned char tag)
    : ASNsequenceF(tag < 64 ? 0x30 : static_cast<unsigned char>(tag | 0x20))
{
}

OneAsymmetricKey::~OneAsymmetricKey() {}

// Drops the optional fields too, which assignment does not do when the source lacks them.
void OneAsymmetricKey::clean()
{
    version.clean();
    privateKeyAlgorithm.clean();
    privateKey.clean();
    attributes.reset();
    publicKey.reset();
}

OneAsymmetricKey& OneAsymmetricKey::operator=(const OneAsymmetricKey& other)
{
    if (this == &other)
        return *this;
    version = other.version;
    privateKeyAlgorithm = other.privateKeyAlgorithm;
    privateKey = other.privateKey;
    if (other.attributes) {
        std::unique_ptr<ASNsequenceList<Attribute>> list(new ASNsequenceList<Attribute>(kAttributesTag));
        *list = *other.attributes;
        // Set again because the assignment may bring the source's tag along; the field has to be
        // written as [0].
        list->tag = kAttributesTag;
        attributes = std::move(list);
    }
    if (other.publicKey) {
        std::unique_ptr<ASNbitstr> bits(new ASNbitstr(kPublicKeyTag));
        *bits = *other.publicKey;
        bits->tag = kPublicKeyTag;
        publicKey = std::move(bits);
    }
    takeLengthForms(other);
    return *this;
}

bool OneAsymmetricKey::takePublicKey(const ASNany& element)
{
    // Decodes into a local object, so a refused element leaves the current public key as it was.
    std::unique_ptr<ASNbitstr> bits(new ASNbitstr(kPublicKeyTag));
    if (bits->readAny(&element) != 1)
        return false;
    bits->tag = kPublicKeyTag;
    publicKey = std::move(bits);
    return true;
}

bool OneAsymmetricKey::takeAttributes(const ASNany& element)
{
    std::unique_ptr<ASNsequenceList<Attribute>> list(new ASNsequenceList<Attribute>(kAttributesTag));
    if (list->readAny(&element) != 1)
        return false;
    list->tag = kAttributesTag;
    attributes = std::move(list);
    return true;
}

long OneAsymmetricKey::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    // Optional fields of an earlier read would otherwise survive into a key that has none.
    attributes.reset();
    publicKey.reset();
    long used = 0;
    ASNobject* fields[3] = {&version, &privateKeyAlgorithm, &privateKey};
    for (ASNobject* o : fields) {
        if (used >= length)
            return EASN_NOMATCH;
        const long r = o->read(file, length - used, f);
        if (r <= 0)
            return r;
        used += r;
    }
    ASNopt<ASNsequenceList<Attribute>, 0, kAttributesTag> opt;
    std::unique_ptr<ASNany> pending;
    // Runs even with nothing left, so it has to answer 0 for a key that ends after privateKey. An
    // element that is read but is not the attributes comes back in pending, its length not counted
    // in the result.
    const long a = opt.readOptional(file, length - used, pending, f);
    if (a < 0)
        return EASN_NOMATCH;
    used += a;
    if (opt.present())
        attributes = std::move(opt.value);
    if (pending) {
        if (pending->tag != kPublicKeyTag || !takePublicKey(*pending))
            return EASN_NOMATCH;
        // With 50 octets of mandatory fields, no attributes and a 10-octet public key, used ends
        // at 60. A body of 60 succeeds; a body of 61 is refused for the trailing octet.
        used += pending->getLength();
        return used == length ? 1 : EASN_NOMATCH;
    }
    if (used == length)
        return 1;
    ASNany next(TAG_ANY);
    const long r = next.read(file, length - used, f);
    if (r <= 0 || next.tag != kPublicKeyTag || !takePublicKey(next))
        return EASN_NOMATCH;
    used += r;
    return used == length ? 1 : EASN_NOMATCH;
}

long OneAsymmetricKey::read_ndfl_contents(GenericFile* file, long maxLen)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    attributes.reset();
    publicKey.reset();
    long used = 0;
    // A maxLen of 0 or less means no limit and is passed on unchanged.
    auto room = [&]() { return maxLen > 0 ? maxLen - used : maxLen; };
    auto skipEnd = [&]() {
        file->set_pos(file->get_pos() + 2);
        return 1L;
    };
    ASNobject* fields[3] = {&version, &privateKeyAlgorithm, &privateKey};
    for (ASNobject* o : fields) {
        // Going on needs at least two octets, the size of the end marker: with maxLen 40 and used
        // 39 the read fails. This also keeps room() from reaching 0, which would look like no
        // limit.
        if (isNdefEnd(file) != 0 || (maxLen > 0 && used + 1 >= maxLen))
            return EASN_NOMATCH;
        const long r = o->read(file, room(), f);
        if (r <= 0)
            return r;
        used += r;
    }
    // After the key, and after the attributes, the end-of-contents octets may come.
    for (int step = 0; step < 2; ++step) {
        const int end = isNdefEnd(file);
        if (end == 1)
            return skipEnd();
        if (end != 0 || (maxLen > 0 && used + 1 >= maxLen))
            return EASN_NOMATCH;
        ASNany next(TAG_ANY);
        const long r = next.read(file, room(), f);
        if (r <= 0)
            return EASN_NOMATCH;
        used += r;
        // Attributes are accepted in the first round only; a second 0xA0 falls through to the
        // public-key test and is refused.
        if (step == 0 && next.tag == kAttributesTag) {
            if (!takeAttributes(next))
                return EASN_NOMATCH;
            continue;
        }
        if (next.tag != kPublicKeyTag || !takePublicKey(next))
            return EASN_NOMATCH;
        return isNdefEnd(file) == 1 ? skipEnd() : EASN_NOMATCH;
    }
    return EASN_NOMATCH;
}

long OneAsymmetricKey::write_contents(GenericFile* file) const
{
    const ASNobject* fields[3] = {&version, &privateKeyAlgorithm, &privateKey};
    for (const ASNobject* o : fields) {
        const long r = o->write(file);
        if (r <= 0)
            return r;
    }
    if (attributes && attributes->write(file) <= 0)
        return 0;
    if (publicKey && publicKey->write(file) <= 0)
        return 0;
    return 1;
}

long OneAsymmetricKey::lenOfBody() const
{
    // Has to add up to exactly what write_contents puts out, since the length octets stand before
    // the body.
    long n = version.getLength() + privateKeyAlgorithm.getLength() + privateKey.getLength();
    if (attributes)
        n += attributes->getLength();
    if (publicKey)
        n += publicKey->getLength();
    return n;
}

void OneAsymmetricKey::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    privateKeyAlgorithm.computeDigest(hash);
    privateKey.computeDigest(hash);
    if (attributes)
        attributes->computeDigest(hash);
    if (publicKey)
        publicKey->computeDigest(hash);
}

bool OneAsymmetricKey::isVersionKnown() const
{
    // The readers do not check the version number. A key with version 2 can therefore be read and
    // written back, while the getters answer 2 for it. An unset version passes.
    if (version.getContentsLength() <= 0)
        return true;
    return version == 0ULL || version == 1ULL;
}

bool OneAsymmetricKey::isMLDSAKey() const
{
    const SubPubKeyInfo::KeyAlgo a = pqKeyAlgoOfOid(privateKeyAlgorithm.algorithm);
    // Relies on the enumerators between these two being ML-DSA algorithms only.
    return a >= KEY_ALGO_MLDSA44 && a <= KEY_ALGO_MLDSA87;
}

bool OneAsymmetricKey::isCompositeKey() const
{
    SignatureAlgoParameters p;
    return signatureAlgoIdToSignatureAlgoParameters(privateKeyAlgorithm, p) && p.tradAlgorithm != 0;
}

bool OneAsymmetricKey::build(const AlgorithmIdentifier& algorithm, const ASNobject& key,
                             const ASNobject* publicKeyObject)
{
    // Replaced before the encodings are made: after a false return the algorithm, and possibly the
    // private key, can be new while version and publicKey are still the old ones.
    privateKeyAlgorithm = algorithm;
    std::vector<char> der;
    if (key.writeToVector(der) <= 0 || privateKey.build(der.data(), der.size()) <= 0)
        return false;
    if (publicKeyObject == nullptr) {
        version = 0ULL;
        return true;
    }
    std::vector<char> pub;
    std::unique_ptr<ASNbitstr> bits(new ASNbitstr(kPublicKeyTag));
    if (publicKeyObject->writeToVector(pub) <= 0 || bits->build(pub.data(), static_cast<long>(pub.size()), 0) <= 0)
        return false;
    bits->tag = kPublicKeyTag;
    publicKey = std::move(bits);
    version = 1ULL;
    return true;
}

bool OneAsymmetricKey::build(const ASNobjectId& oid, const ASNoctstr& keyOctets, const ASNbitstr* publicKeyBits)
{
    if (!privateKeyAlgorithm.build(oid, nullptr))
        return false;
    privateKey = keyOctets;
    if (publicKeyBits == nullptr) {
        version = 0ULL;
        return true;
    }
    std::unique_ptr<ASNbitstr> bits(new ASNbitstr(kPublicKeyTag));
    *bits = *publicKeyBits;
    bits->tag = kPublicKeyTag;
    publicKey = std::move(bits);
    version = 1ULL;
    return true;
}

bool OneAsymmetricKey::buildMLDSA(const MLDSAPrivateKey& key, const MLDSAPublicKey* publicKeyIn)
{
    return build(key.privateKeyAlgorithm, key, publicKeyIn);
}

bool OneAsymmetricKey::buildComposite(const CompositeSignatureIPrivateKeySoft& key, const ASNbitstr* publicKeyBits)
{
    ASNoctstr octets;
    key.serialize(octets);
    AlgorithmIdentifier alg;
    // Only the identifier is used from alg; the build called below passes no parameters.
    key.getAlgorithmIdentifier(static_cast<LvHashAlgo>(0), alg);
    return build(alg.algorithm, octets, publicKeyBits);
}

bool OneAsymmetricKey::buildComposite(const CompositeSignatureIPrivateKeySoft& key, const MLDSAPublicKey& mldsa,
                                      const RSAPublicKey* rsa)
{
    // Without the traditional public key there is nothing to join, so mldsa is left out as well
    // and the version becomes 0.
    if (rsa == nullptr)
        return buildComposite(key, static_cast<const ASNbitstr*>(nullptr));
    ASNbitstr joined;
    CompositeSignaturePublicKey::serialize(mldsa, *rsa, joined);
    return buildComposite(key, &joined);
}

bool OneAsymmetricKey::buildComposite(const CompositeSignatureIPrivateKeySoft& key, const MLDSAPublicKey& mldsa,
                                      const ECPublicKey* ec)
{
    if (ec == nullptr)
        return buildComposite(key, static_cast<const ASNbitstr*>(nullptr));
    ASNbitstr joined;
    CompositeSignaturePublicKey::serialize(mldsa, *ec, joined);
    return buildComposite(key, &joined);
}

int OneAsymmetricKey::getMLDSA(MLDSAPrivateKey& key, std::shared_ptr<MLDSAPublicKey>* publicKeyOut) const
{
    if (!isMLDSAKey() || !isVersionKnown())
        return GET_MALFORMED;
    const long n = privateKey.getContentsLength();
    try {
        if (n <= 0 || key.readFromBuff(privateKey.getMemory(), n, 0) != n)
            return GET_MALFORMED;
        // A key without a stored public key still succeeds, and publicKeyOut stays as the caller
        // set it.
        if (publicKeyOut != nullptr && publicKey) {
            const char* p = publicKey->getMemory();
            const long m = publicKey->getContentsLength();
            std::shared_ptr<MLDSAPublicKey> pub(new MLDSAPublicKey());
            // The first content octet of a BIT STRING counts the unused bits, so decoding starts
            // at p + 1: 100 content octets leave 99, and all 99 must be used. The private key is
            // already filled in when this fails, so rely on it only with result 0.
            if (p == nullptr || m <= 1 || pub->readFromBuff(p + 1, m - 1, 0) != m - 1)
                return GET_MALFORMED;
            *publicKeyOut = pub;
        }
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
    return GET_OK;
}

int OneAsymmetricKey::getComposite(CompositeSignatureIPrivateKeySoft& key) const
{
    if (!isCompositeKey() || !isVersionKnown())
        return GET_MALFORMED;
    // The algorithm is stored beside the octets, not passed with them, so key has to be given it
    // before deserialize.
    key.setAlgo(privateKeyAlgorithm.algorithm);
    try {
        return key.deserialize(privateKey) ? GET_OK : GET_MALFORMED;
    } catch (const std::bad_alloc&) {
        return GET_READ_ERROR;
    }
}

#endif
