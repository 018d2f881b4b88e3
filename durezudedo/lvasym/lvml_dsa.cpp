/*
 * Holds ML-DSA keys as raw encoded bytes beside their security level and passes them to the
 * lvmldsa core. The core takes bare pointers, so sizes are matched here against its parameter
 * table before a key, signature or mu is handed over. Signing draws 32 random octets, puts the
 * context in front of the message and fills a buffer of the level's signature size; verification
 * builds the same message parts and answers with a bool. Private key bytes are zeroed before they
 * are replaced or freed.
 */
#include "lvml_dsa.h"

#if defined(SUITE_MODULE_BUILD)

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "LvException.h"
#include "LvRbg.h"
#include "LvRbgHashIso18031.h"
#include "LvTypes.h"
#include "lvml_dsa_core.h"

namespace {

const lvmldsa::Params& paramsOrThrow(LvCryptoMech::NISTSecurityLevel level, const char* text)
{
    const lvmldsa::Params* p = lvmldsa::paramsForLevel(level);
    if (p == nullptr)
        throw std::runtime_error(text);
    return *p;
}

// Works because the three encodings differ in length: 4032 bytes can only be level 3. The lookup
// for 2, 3 and 5 needs no null test, since the core's table holds these levels.
const lvmldsa::Params* paramsForPrivateLength(int length)
{
    for (int level : {2, 3, 5}) {
        const lvmldsa::Params* p = lvmldsa::paramsForLevel(level);
        if (p->skBytes == length)
            return p;
    }
    return nullptr;
}

const lvmldsa::Params* paramsForPublicLength(int length)
{
    for (int level : {2, 3, 5}) {
        const lvmldsa::Params* p = lvmldsa::paramsForLevel(level);
        if (p->pkBytes == length)
            return p;
    }
    return nullptr;
}

// The library's signing generator: a hash DRBG seeded once from the system
// and fed fresh system entropy on every draw, serialised by its own lock.
// Key generation never touches it: it takes its seed from the caller.
void drawSigningRandomness(unsigned char out[32])
{
    static std::mutex lock;
    static LvRbgHashIso18031* rbg = nullptr;
    LvOctet fresh[32];
    // Entropy is fetched before the lock is taken, so a slow system call does not hold up other
    // threads.
    lvRbgOsEntropy(fresh, sizeof fresh);
    std::lock_guard<std::mutex> g(lock);
    // The first caller builds the generator under the lock from 48 octets of its own; later
    // callers mix in fresh. The object is kept for the life of the process.
    if (rbg == nullptr) {
        LvOctet seed[48];
        lvRbgOsEntropy(seed, sizeof seed);
        rbg = new LvRbgHashIso18031(256, LV_HASH_DHF_ALGO_SHA512);
        rbg->init(seed, sizeof seed);
        lvSecureZero(seed, sizeof seed);
    } else {
        rbg->reinit(fresh, sizeof fresh);
    }
    rbg->fillOctets(out, 32);
    lvSecureZero(fresh, sizeof fresh);
}

// Describes the signed input as 0, context length, context, message without copying: a 3-octet
// context gives 00 03, then its octets. Msg holds pointers only, so prefix and both vectors must
// outlive its use. The length goes into one octet, so callers refuse contexts over 255 first; 256
// would be written as 0.
lvmldsa::Msg messageRepresentative(unsigned char prefix[2], const std::vector<char>& context,
                                   const std::vector<char>& message)
{
    prefix[0] = 0;  // pure ML-DSA
    prefix[1] = static_cast<unsigned char>(context.size());
    lvmldsa::Msg m;
    m.p[0] = prefix;
    m.n[0] = 2;
    m.p[1] = reinterpret_cast<const uint8_t*>(context.data());
    m.n[1] = context.size();
    m.p[2] = reinterpret_cast<const uint8_t*>(message.data());
    m.n[2] = message.size();
    return m;
}

}  // namespace

LvMLDSAPrivateKey& LvMLDSAPrivateKey::operator=(const LvMLDSAPrivateKey& other)
{
    if (this != &other) {
        // The vector may free its old buffer when it grows, so the old key is zeroed first. The
        // self test keeps a self-assignment from erasing the key.
        wipe();
        level = other.level;
        keyBytes = other.keyBytes;
    }
    return *this;
}

LvMLDSAPrivateKey::~LvMLDSAPrivateKey() { wipe(); }

// Zeroes the octets but leaves the vector's length and the level as they were, so callers replace
// both or let the object die next.
void LvMLDSAPrivateKey::wipe()
{
    if (!keyBytes.empty())
        lvSecureZero(keyBytes.data(), keyBytes.size());
}

int LvMLDSAPrivateKey::getSignatureBytes(LvCryptoMech::NISTSecurityLevel level)
{
    return paramsOrThrow(level, "LvML_DSAPrivateKey::getSignatureBytes() invalid level").sigBytes;
}

int LvMLDSAPrivateKey::getPrivateKeyBytes(LvCryptoMech::NISTSecurityLevel level)
{
    return paramsOrThrow(level, "LvML_DSAPrivateKey::getPrivateKeyBytes() invalid level").skBytes;
}

int LvMLDSAPrivateKey::getPublicKeyBytes(LvCryptoMech::NISTSecurityLevel level)
{
    return paramsOrThrow(level, "LvML_DSAPrivateKey::getPublicKeyBytes() invalid level").pkBytes;
}

LvCryptoMech::NISTSecurityLevel LvMLDSAPrivateKey::getNISTSecurityLevel(int privateKeyLength)
{
    const lvmldsa::Params* p = paramsForPrivateLength(privateKeyLength);
    if (p == nullptr)
        throw std::runtime_error("LvML_DSAPrivateKey::getNISTSecurityLevel() invalid size");
    return static_cast<LvCryptoMech::NISTSecurityLevel>(p->level);
}

int LvMLDSAPrivateKey::set(const char* bytes, int length)
{
    const lvmldsa::Params* p = paramsForPrivateLength(length);
    if (p == nullptr || bytes == nullptr)
        return 0;
    // Reached only with good input, so a refused call keeps the old key. bytes must not point into
    // this key's own buffer, which is zeroed before the copy.
    wipe();
    keyBytes.assign(bytes, bytes + length);
    level = static_cast<LvCryptoMech::NISTSecurityLevel>(p->level);
    return p->level;
}

void LvMLDSAPrivateKey::set(LvCryptoMech::NISTSecurityLevel lvl, const std::vector<char>& bytes)
{
    if (static_cast<int>(bytes.size()) != getPrivateKeyBytes(lvl))
        throw std::runtime_error("Invalid ML-DSA private key size");
    wipe();
    keyBytes = bytes;
    level = lvl;
}

std::vector<char> LvMLDSAPrivateKey::sign(const std::vector<char>& message, const std::vector<char>& context) const
{
    unsigned char rnd[32];
    drawSigningRandomness(rnd);
    std::vector<char> sig;
    try {
        sig = sign(message, context, rnd);
    } catch (...) {
        lvSecureZero(rnd, sizeof rnd);
        throw;
    }
    lvSecureZero(rnd, sizeof rnd);
    return sig;
}

std::vector<char> LvMLDSAPrivateKey::sign(const std::vector<char>& message, const std::vector<char>& context,
                                          const unsigned char rnd[32]) const
{
    const lvmldsa::Params& P = paramsOrThrow(level, "LvML_DSAPrivateKey::getSignatureBytes() invalid level");
    // signInternal reads skBytes octets without a length of its own; an unset key holds none, so
    // it is stopped before that call.
    if (context.size() > 255 || static_cast<int>(keyBytes.size()) != P.skBytes)
        throw std::runtime_error("ML-DSA signing error");
    std::vector<char> sig(static_cast<size_t>(P.sigBytes));
    unsigned char prefix[2];
    const lvmldsa::Msg m = messageRepresentative(prefix, context, message);
    if (!lvmldsa::signInternal(P, reinterpret_cast<const uint8_t*>(keyBytes.data()), m, rnd,
                               reinterpret_cast<uint8_t*>(sig.data())))
        throw std::runtime_error("ML-DSA signing error");
    return sig;
}

// Signs mu as given, with no prefix, context or tr added. For verify() to accept the result, mu
// must be the 64-octet SHAKE256 output over tr, the two prefix octets, the context and the
// message.
std::vector<char> LvMLDSAPrivateKey::signMu(const std::vector<char>& mu, const unsigned char rnd[32]) const
{
    const lvmldsa::Params& P = paramsOrThrow(level, "LvML_DSAPrivateKey::getSignatureBytes() invalid level");
    if (mu.size() != 64 || static_cast<int>(keyBytes.size()) != P.skBytes)
        throw std::runtime_error("ML-DSA signing error");
    std::vector<char> sig(static_cast<size_t>(P.sigBytes));
    if (!lvmldsa::signMu(P, reinterpret_cast<const uint8_t*>(keyBytes.data()),
                         reinterpret_cast<const uint8_t*>(mu.data()), rnd, reinterpret_cast<uint8_t*>(sig.data())))
        throw std::runtime_error("ML-DSA signing error");
    return sig;
}

void LvMLDSAPrivateKey::generate(LvCryptoMech::NISTSecurityLevel lvl, LvMLDSAPublicKey& publicKey,
                                 LvMLDSAPrivateKey& privateKey, const char* seed)
{
    const lvmldsa::Params* P = lvmldsa::paramsForLevel(lvl);
    if (P == nullptr || seed == nullptr)
        throw std::runtime_error("ML-DSA key generation error");
    // Both keys are built in local buffers and swapped in after keyGen, so an exception before
    // that leaves the caller's objects unchanged. seed must hold 32 octets; no length comes with
    // it.
    std::vector<char> pk(static_cast<size_t>(P->pkBytes));
    std::vector<char> sk(static_cast<size_t>(P->skBytes));
    lvmldsa::keyGen(*P, reinterpret_cast<const uint8_t*>(seed), reinterpret_cast<uint8_t*>(pk.data()),
                    reinterpret_cast<uint8_t*>(sk.data()));
    privateKey.wipe();
    privateKey.keyBytes.swap(sk);
    privateKey.level = lvl;
    publicKey.keyBytes.swap(pk);
    publicKey.level = lvl;
    if (!sk.empty())
        lvSecureZero(sk.data(), sk.size());
}

LvCryptoMech::NISTSecurityLevel LvMLDSAPublicKey::getNISTSecurityLevel(int publicKeyLength)
{
    const lvmldsa::Params* p = paramsForPublicLength(publicKeyLength);
    if (p == nullptr)
        LV_THROW(LvArgumentRangeException, "Niepoprawna dlugosc klucza publicznego ML-DSA.",
                 "LvMLDSAPublicKey::getNISTSecurityLevel");
    return static_cast<LvCryptoMech::NISTSecurityLevel>(p->level);
}

int LvMLDSAPublicKey::set(const char* bytes, int length)
{
    // Throws for an unknown length, where the private key's set returns 0, and does so before the
    // stored key changes.
    const LvCryptoMech::NISTSecurityLevel lvl = getNISTSecurityLevel(length);
    if (bytes == nullptr)
        LV_THROW(LvArgumentRangeException, "Brak danych klucza.", "LvMLDSAPublicKey::set");
    keyBytes.assign(bytes, bytes + length);
    level = lvl;
    return lvl;
}

void LvMLDSAPublicKey::set(LvCryptoMech::NISTSecurityLevel lvl, const std::vector<char>& bytes)
{
    if (static_cast<int>(bytes.size()) != LvMLDSAPrivateKey::getPublicKeyBytes(lvl))
        throw std::runtime_error("Invalid ML-DSA public key size");
    keyBytes = bytes;
    level = lvl;
}

bool LvMLDSAPublicKey::verify(const std::vector<char>& message, const std::vector<char>& signature,
                              const std::vector<char>& context) const
{
    const lvmldsa::Params* P = lvmldsa::paramsForLevel(level);
    // Every length is checked before any arithmetic.
    if (P == nullptr || static_cast<int>(keyBytes.size()) != P->pkBytes ||
        static_cast<int>(signature.size()) != P->sigBytes || context.size() > 255)
        return false;
    unsigned char prefix[2];
    const lvmldsa::Msg m = messageRepresentative(prefix, context, message);
    return lvmldsa::verifyInternal(*P, reinterpret_cast<const uint8_t*>(keyBytes.data()), m,
                                   reinterpret_cast<const uint8_t*>(signature.data()));
}

void lvInitPQ() {}

#endif
