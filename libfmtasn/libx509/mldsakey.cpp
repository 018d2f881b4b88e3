#include "mldsakey.h"

#if defined(SUITE_MODULE_BUILD)

#include <stdexcept>

#include "LvException.h"
#include "pqalgos.h"


// ---------------------------------------------------------------- public key

MLDSAPublicKey::~MLDSAPublicKey() {}

void MLDSAPublicKey::operator>>(LvMLDSAPublicKey& key) const
{
    const long n = getContentsLength();
    key.set(getMemory(), static_cast<int>(n > 0x7FFFFFFF ? -1 : n));
}

void MLDSAPublicKey::operator<<(const LvMLDSAPublicKey& key)
{
    if (build(key.keyBytes.data(), key.keyBytes.size()) <= 0)
        throw std::bad_alloc();
}

bool MLDSAPublicKey::verifySignature(const std::vector<char>& message, std::vector<char> signature,
                                     const std::vector<char>& context) const
{
    // A key of a wrong length is a failed verification, not an error.
    LvMLDSAPublicKey key;
    try {
        *this >> key;
    } catch (const LvException&) {
        return false;
    }
    return key.verify(message, signature, context);
}

bool MLDSAPublicKey::verifySignature(const std::vector<char>& message, const ASNbitstr& signature,
                                     const std::vector<char>& context) const
{
    const char* p = signature.getMemory();
    const long n = signature.getContentsLength();
    std::vector<char> sig;
    if (p != nullptr && n > 1)
        sig.assign(p + 1, p + n);
    return verifySignature(message, sig, context);
}

bool MLDSAPublicKey::verifySignature(const ASNobject& object, ASNbitstr& signature, LvHashAlgo hash,
                                     const std::vector<char>& context) const
{
    std::vector<char> message;
    if (static_cast<int>(hash) != 0)
        object.computeDigest(hash, message);
    else if (object.writeToVector(message) <= 0)
        return false;
    return verifySignature(message, static_cast<const ASNbitstr&>(signature), context);
}

// ---------------------------------------------------------------- private key

MLDSAPrivateKey::MLDSAPrivateKey(unsigned char tag)
    : ASNsequenceF(tag < 64 ? 0x30 : static_cast<unsigned char>(tag | 0x20)), publicKey(0x80), hasPublicKey(false)
{
    version = 0ULL;
}

MLDSAPrivateKey::~MLDSAPrivateKey() {}

void MLDSAPrivateKey::clean()
{
    version.clean();
    privateKeyAlgorithm.clean();
    privateKey.clean();
    publicKey.clean();
    hasPublicKey = false;
}

long MLDSAPrivateKey::read_contents(GenericFile* file, long length)
{
    const unsigned char f = static_cast<unsigned char>(flags & 0xFF);
    hasPublicKey = false;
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
    if (used >= length)
        return used == length ? 1 : EASN_NOMATCH;
    const long r = publicKey.read(file, length - used, f);
    if (r <= 0)
        return r;
    hasPublicKey = true;
    return used + r == length ? 1 : EASN_NOMATCH;
}

long MLDSAPrivateKey::write_contents(GenericFile* file) const
{
    const ASNobject* fields[4] = {&version, &privateKeyAlgorithm, &privateKey, &publicKey};
    for (int i = 0; i < (hasPublicKey ? 4 : 3); ++i) {
        const long r = fields[i]->write(file);
        if (r <= 0)
            return r;
    }
    return 1;
}

long MLDSAPrivateKey::lenOfBody() const
{
    long n = version.getLength() + privateKeyAlgorithm.getLength() + privateKey.getLength();
    if (hasPublicKey)
        n += publicKey.getLength();
    return n;
}

void MLDSAPrivateKey::digestOfBody(LvHash* hash) const
{
    version.computeDigest(hash);
    privateKeyAlgorithm.computeDigest(hash);
    privateKey.computeDigest(hash);
    if (hasPublicKey)
        publicKey.computeDigest(hash);
}

void MLDSAPrivateKey::operator>>(LvMLDSAPrivateKey& key) const
{
    const long n = privateKey.getContentsLength();
    if (n <= 0 || n > 0x7FFFFFFF || key.set(privateKey.getMemory(), static_cast<int>(n)) == 0)
        throw std::runtime_error("MLDSAPrivateKey::operator >>: invalid key ");
}

void MLDSAPrivateKey::operator<<(const LvMLDSAPrivateKey& key)
{
    const int level = key.level;
    if (level != 2 && level != 3 && level != 5)
        throw std::runtime_error("MLDSAPrivateKey::operator <<");
    if (privateKey.build(key.keyBytes.data(), key.keyBytes.size()) <= 0 ||
        !privateKeyAlgorithm.build(getMLDSASigAlgoOID(key.level), nullptr))
        throw std::bad_alloc();
}

MLDSAPrivateKey& MLDSAPrivateKey::operator=(const MLDSAPrivateKey& other)
{
    if (this != &other) {
        version = other.version;
        privateKeyAlgorithm = other.privateKeyAlgorithm;
        privateKey = other.privateKey;
        publicKey = other.publicKey;
        hasPublicKey = other.hasPublicKey;
    }
    takeLengthForms(other);
    return *this;
}

std::vector<char> MLDSAPrivateKey::sign(LvHashAlgo, const std::vector<char>& data, const std::vector<char>& context)
{
    LvMLDSAPrivateKey key;
    *this >> key;
    return key.sign(data, context);
}

void MLDSAPrivateKey::getAlgorithmIdentifier(LvHashAlgo, AlgorithmIdentifier& out) const
{
    out = privateKeyAlgorithm;
}

std::vector<char> MLDSAPrivateKey::prepareMForMLDSA(const std::vector<char>& message, const std::vector<char>& context,
                                                    const std::vector<char>& hashOid)
{
    std::vector<char> m;
    m.reserve(2 + context.size() + hashOid.size() + message.size());
    m.push_back(hashOid.empty() ? 0 : 1);
    m.push_back(static_cast<char>(context.size() & 0xFF));
    m.insert(m.end(), context.begin(), context.end());
    m.insert(m.end(), hashOid.begin(), hashOid.end());
    m.insert(m.end(), message.begin(), message.end());
    return m;
}

#endif
