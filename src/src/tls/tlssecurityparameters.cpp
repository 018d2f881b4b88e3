#include "src/src/tls/tlssecurityparameters.h"

#include <string.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "LvException.h"
#include "LvHashFactory.h"
#include "LvHmac.h"
#include "LvMgf.h"
#include "ZirizException.h"
#include "src/src/tls/handshake.h"
#include "src/src/tls/tlssymmetricalgorithm.h"

namespace TLSAPI {

namespace {

// Scratch bytes that may hold secrets; zeroed when released.
class Scratch {
public:
    explicit Scratch(std::size_t n) : bytes(n, 0) {}
    ~Scratch()
    {
        if (!bytes.empty())
            explicit_bzero(bytes.data(), bytes.size());
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    unsigned char* data() { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }

private:
    std::vector<unsigned char> bytes;
};

std::size_t hashLength(LvHashAlgo hash) { return TLSCipherSuiteBase::availableHashAlgo.at(hash); }

// The TLS 1.3 derivations run with SHA-256 and SHA-384 only.
void requireTls13Hash(LvHashAlgo hash)
{
    if (hash != LV_HASH_DHF_ALGO_SHA256 && hash != LV_HASH_DHF_ALGO_SHA384)
        throw ZirizException("todo hashalgo");
}

// Runs a computation; the crypto library's exceptions leave it as
// ZirizException with the library's text.
template <typename F>
void guarded(F&& f)
{
    try {
        f();
    } catch (const LvException& e) {
        throw ZirizException(e.what());
    }
}

void hmac(LvHashAlgo hash, const unsigned char* key, std::size_t keyLength, const unsigned char* data,
          std::size_t dataLength, unsigned char* out, std::size_t outLength)
{
    LvHmac mac(hash);
    mac.setKey(key, static_cast<unsigned>(keyLength));
    mac.process(data, static_cast<unsigned>(dataLength));
    mac.getMac(static_cast<unsigned>(outLength), out);
}

void emptyDigest(LvHashAlgo hash, unsigned char* out)
{
    std::unique_ptr<LvHash> h(makeHashAlgorithm(hash));
    h->init();
    h->finish();
    h->getHash(static_cast<unsigned>(hashLength(hash)), out);
}

// Hash state copies do not go through the library's virtual copy.
template <typename H>
void digestOf(H& running, H& scratch, unsigned char* out)
{
    guarded([&] {
        scratch = running;
        running.finish();
        running.getHash(0, out);
        running = scratch;
    });
}

}  // namespace

LvHash* makeHashAlgorithm(LvHashAlgo algo)
{
    switch (algo) {
    case LV_HASH_DHF_ALGO_SHA1: return new LvSha1();
    case LV_HASH_DHF_ALGO_SHA256: return new LvSha256();
    case LV_HASH_DHF_ALGO_SHA384: return new LvSha384();
    case LV_HASH_DHF_ALGO_SHA512: return new LvSha512();
    case LV_HASH_DHF_ALGO_MD5: return new LvMd5();
    default: throw std::runtime_error("makeHashAlgorithm. nieznany algorytm hashujacy");
    }
}

// ---- guard

TLSSecurityParameters::HandshakeHashGuard::HandshakeHashGuard(TLSSecurityParameters& p)
    : params(p),
      md5(p.md5Hash),
      sha1(p.sha1Hash),
      sha256(p.sha256Hash),
      sha384(p.sha384Hash),
      sha512(p.sha512Hash),
      messagesSize(p.messages ? p.messages->size() : 0)
{
}

TLSSecurityParameters::HandshakeHashGuard::~HandshakeHashGuard()
{
    params.md5Hash = md5;
    params.sha1Hash = sha1;
    params.sha256Hash = sha256;
    params.sha384Hash = sha384;
    params.sha512Hash = sha512;
    if (params.messages && params.messages->size() > messagesSize)
        params.messages->data.resize(messagesSize);
}

// ---- set-up and transcript

TLSSecurityParameters::TLSSecurityParameters() { init(false); }

TLSSecurityParameters::~TLSSecurityParameters()
{
    explicit_bzero(clientRandom, sizeof clientRandom);
    explicit_bzero(serverRandom, sizeof serverRandom);
}

void TLSSecurityParameters::init(bool keepMessages)
{
    std::memset(clientRandom, 0, sizeof clientRandom);
    std::memset(serverRandom, 0, sizeof serverRandom);
    guarded([&] {
        md5Hash.init();
        sha1Hash.init();
        sha256Hash.init();
        sha384Hash.init();
        sha512Hash.init();
    });
    // The raw transcript grows with the messages (a few KiB).
    if (keepMessages)
        messages = std::make_unique<OutputBuffer>();
}

bool TLSSecurityParameters::createCipherSuites(MRVctx* ctx, TLSCipherSuiteBase** read, TLSCipherSuiteBase** write)
{
    if (read == nullptr || write == nullptr)
        return false;
    *read = nullptr;
    *write = nullptr;
    if (session.cipherSuite == 0)
        return false;
    // Both or neither: a first object made is destroyed when the second fails.
    std::unique_ptr<TLSCipherSuiteBase> r(
        TLSCipherSuiteBase::GetInstance(ctx, session.cipherSuite, connectionEnd, session.version));
    if (!r)
        return false;
    std::unique_ptr<TLSCipherSuiteBase> w(
        TLSCipherSuiteBase::GetInstance(ctx, session.cipherSuite, connectionEnd, session.version));
    if (!w)
        return false;
    *read = r.release();
    *write = w.release();
    return true;
}

void TLSSecurityParameters::updateHandshakeHash(const unsigned char* bytes, std::size_t length)
{
    if (length == 0)
        return;
    guarded([&] {
        const unsigned n = static_cast<unsigned>(length);
        md5Hash.step(bytes, n);
        sha1Hash.step(bytes, n);
        sha256Hash.step(bytes, n);
        sha384Hash.step(bytes, n);
        sha512Hash.step(bytes, n);
    });
    if (messages)
        messages->write_fragment(bytes, length);
}

void TLSSecurityParameters::updateHandshakeHash(const HandshakeMsg* msg)
{
    OutputBuffer out;
    msg->write(out);
    updateHandshakeHash(out.data.data(), out.size());
}

void TLSSecurityParameters::getHandshakeHashMd5(unsigned char* out) { digestOf(md5Hash, md5HashCopy, out); }
void TLSSecurityParameters::getHandshakeHashSha1(unsigned char* out) { digestOf(sha1Hash, sha1HashCopy, out); }
void TLSSecurityParameters::getHandshakeHashSha256(unsigned char* out) { digestOf(sha256Hash, sha256HashCopy, out); }
void TLSSecurityParameters::getHandshakeHashSha384(unsigned char* out) { digestOf(sha384Hash, sha384HashCopy, out); }
void TLSSecurityParameters::getHandshakeHashSha512(unsigned char* out) { digestOf(sha512Hash, sha512HashCopy, out); }

void TLSSecurityParameters::truncateHandshakeHashTLS13()
{
    unsigned char d[64];
    auto restart = [&](LvDhf& h, std::size_t n) {
        unsigned char head[4] = {254, 0, 0, static_cast<unsigned char>(n)};
        h.init();
        h.step(head, 4);
        h.step(d, static_cast<unsigned>(n));
    };
    getHandshakeHashSha256(d);
    guarded([&] { restart(sha256Hash, 32); });
    getHandshakeHashSha384(d);
    guarded([&] { restart(sha384Hash, 48); });
    getHandshakeHashSha512(d);
    guarded([&] { restart(sha512Hash, 64); });
}

// ---- HKDF

void TLSSecurityParameters::HKDF_extract(LvHashAlgo hash, const unsigned char* salt, std::size_t saltLength,
                                         const unsigned char* ikm, std::size_t ikmLength, unsigned char* out,
                                         std::size_t outLength)
{
    guarded([&] {
        std::unique_ptr<LvHash> h(lvHashCreateObject(hash));
        LvHKdf::extract(*h, salt, static_cast<unsigned>(saltLength), ikm, static_cast<unsigned>(ikmLength), out,
                        static_cast<unsigned>(outLength));
    });
}

void TLSSecurityParameters::HKDF_expand(LvHashAlgo hash, const unsigned char* prk, std::size_t prkLength,
                                        const unsigned char* info, std::size_t infoLength, unsigned char* out,
                                        std::size_t outLength)
{
    guarded([&] {
        std::unique_ptr<LvHash> h(lvHashCreateObject(hash));
        LvHKdf::expand(*h, prk, static_cast<unsigned>(prkLength), info, static_cast<unsigned>(infoLength), out,
                       static_cast<unsigned>(outLength));
    });
}

void TLSSecurityParameters::HKDF_expand_label(LvHashAlgo hash, const unsigned char* secret,
                                              std::size_t secretLength, const std::string& label,
                                              const unsigned char* context, std::size_t contextLength,
                                              unsigned char* out, std::size_t outLength)
{
    static const char prefix[] = "tls13 ";
    const std::size_t labelLength = sizeof prefix - 1 + label.size();
    if (labelLength > 255 || contextLength > 255 || outLength > 65535)
        throw ZirizException("TLSSecurityParameters::HKDF_expand_label. label, context or length too long");
    std::vector<unsigned char> info;
    info.reserve(4 + labelLength + contextLength);
    info.push_back(static_cast<unsigned char>(outLength >> 8));
    info.push_back(static_cast<unsigned char>(outLength));
    info.push_back(static_cast<unsigned char>(labelLength));
    info.insert(info.end(), prefix, prefix + sizeof prefix - 1);
    info.insert(info.end(), label.begin(), label.end());
    info.push_back(static_cast<unsigned char>(contextLength));
    if (contextLength)
        info.insert(info.end(), context, context + contextLength);
    HKDF_expand(hash, secret, secretLength, info.data(), info.size(), out, outLength);
}

void TLSSecurityParameters::HKDF_expand_label(LvHashAlgo hash, const unsigned char* secret,
                                              std::size_t secretLength, const std::string& label,
                                              unsigned char* out, std::size_t outLength)
{
    HKDF_expand_label(hash, secret, secretLength, label, nullptr, 0, out, outLength);
}

// ---- TLS 1.3 schedule

std::size_t TLSSecurityParameters::tls13Transcript(LvHashAlgo hash, unsigned char* out)
{
    requireTls13Hash(hash);
    if (hash == LV_HASH_DHF_ALGO_SHA256) {
        getHandshakeHashSha256(out);
        return 32;
    }
    getHandshakeHashSha384(out);
    return 48;
}

void TLSSecurityParameters::deriveSecretEmpty(LvHashAlgo hash, const char* label)
{
    const std::size_t L = hashLength(hash);
    unsigned char e[64];
    guarded([&] { emptyDigest(hash, e); });
    Scratch next(L);
    HKDF_expand_label(hash, session.masterSecret, L, label, e, L, next.data(), L);
    std::memcpy(session.masterSecret, next.data(), L);
}

void TLSSecurityParameters::computeEarlySecretTLS13(LvHashAlgo hash, const unsigned char* psk,
                                                    std::size_t pskLength)
{
    const std::size_t L = hashLength(hash);
    Scratch ikm(L);
    if (psk != nullptr)
        std::memcpy(ikm.data(), psk, std::min(pskLength, L));
    // One zero byte of salt is the same HMAC key as L zero bytes.
    static const unsigned char zeroSalt[1] = {0};
    HKDF_extract(hash, zeroSalt, 1, ikm.data(), L, session.masterSecret, L);
}

void TLSSecurityParameters::tls13TrafficKeys(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read,
                                             const char* clientLabel, const char* serverLabel)
{
    const LvHashAlgo hash = read->getHash();
    const std::size_t L = hashLength(hash);
    unsigned char h[64];
    tls13Transcript(hash, h);
    const bool client = connectionEnd == TLS_END_CLIENT;
    TLSCipherSuiteBase* suites[2] = {write, read};
    const char* labels[2] = {client ? clientLabel : serverLabel, client ? serverLabel : clientLabel};
    for (int i = 0; i < 2; ++i) {
        TLSKeySet& ks = suites[i]->nextKeySet;
        ks.secret.resize(L);
        HKDF_expand_label(hash, session.masterSecret, L, labels[i], h, L, ks.secret.data(), L);
        ks.key.resize(suites[i]->getKeyLength());
        HKDF_expand_label(hash, ks.secret.data(), L, "key", ks.key.data(), ks.key.size());
        ks.iv.resize(suites[i]->getIVLength());
        HKDF_expand_label(hash, ks.secret.data(), L, "iv", ks.iv.data(), ks.iv.size());
    }
}

void TLSSecurityParameters::computeHandshakeKeySetTLS13(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read,
                                                        const unsigned char* shared, std::size_t sharedLength)
{
    const LvHashAlgo hash = read->getHash();
    requireTls13Hash(hash);
    const std::size_t L = hashLength(hash);
    deriveSecretEmpty(hash, "derived");
    Scratch salt(L);
    std::memcpy(salt.data(), session.masterSecret, L);
    HKDF_extract(hash, salt.data(), L, shared, sharedLength, session.masterSecret, L);
    tls13TrafficKeys(write, read, "c hs traffic", "s hs traffic");
}

void TLSSecurityParameters::computeKeySetTLS13(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read)
{
    const LvHashAlgo hash = read->getHash();
    requireTls13Hash(hash);
    const std::size_t L = hashLength(hash);
    deriveSecretEmpty(hash, "derived");
    Scratch salt(L), zeros(L);
    std::memcpy(salt.data(), session.masterSecret, L);
    HKDF_extract(hash, salt.data(), L, zeros.data(), L, session.masterSecret, L);
    tls13TrafficKeys(write, read, "c ap traffic", "s ap traffic");
}

void TLSSecurityParameters::computeResMasterSecretTLS13(LvHashAlgo hash)
{
    const std::size_t L = hashLength(hash);
    unsigned char h[64];
    tls13Transcript(hash, h);
    Scratch next(L);
    HKDF_expand_label(hash, session.masterSecret, L, "res master", h, L, next.data(), L);
    std::memcpy(session.masterSecret, next.data(), L);
}

void TLSSecurityParameters::computePSK(LvHashAlgo hash, const unsigned char* nonce, std::size_t nonceLength,
                                       SecretBytes& psk)
{
    const std::size_t L = hashLength(hash);
    psk.resize(L);
    HKDF_expand_label(hash, session.masterSecret, L, "resumption", nonce, nonceLength, psk.data(), L);
}

void TLSSecurityParameters::computeBinderData(LvHashAlgo hash, const unsigned char* psk, std::size_t pskLength,
                                              const unsigned char* transcriptHash, unsigned char* binder)
{
    const std::size_t L = hashLength(hash);
    computeEarlySecretTLS13(hash, psk, pskLength);
    unsigned char e[64];
    try {
        emptyDigest(hash, e);
    } catch (const LvException&) {
        throw ZirizException("TLSSecurityParameters::computeBinderData. TLS 1.3 blad obliczania pustego hasha");
    }
    Scratch binderKey(L), finishedKey(L);
    HKDF_expand_label(hash, session.masterSecret, L, "res binder", e, L, binderKey.data(), L);
    std::memcpy(session.masterSecret, binderKey.data(), L);
    HKDF_expand_label(hash, session.masterSecret, L, "finished", finishedKey.data(), L);
    try {
        hmac(hash, finishedKey.data(), L, transcriptHash, L, binder, L);
    } catch (const LvException&) {
        throw ZirizException("TLSSecurityParameters::computeBinderData. TLS 1.3 blad obliczania HMAC");
    }
}

void TLSSecurityParameters::updateApplicationKeysTLS13(TLSCipherSuiteBase* a, TLSCipherSuiteBase* b)
{
    for (TLSCipherSuiteBase* s : {a, b}) {
        if (s == nullptr)
            continue;
        const LvHashAlgo hash = s->getHash();
        requireTls13Hash(hash);
        const std::size_t L = hashLength(hash);
        TLSKeySet& ks = s->keySet;
        Scratch next(L);
        HKDF_expand_label(hash, ks.secret.data(), ks.secret.size(), "traffic upd", next.data(), L);
        ks.secret.assign(next.data(), next.data() + L);
        ks.key.resize(s->getKeyLength());
        HKDF_expand_label(hash, ks.secret.data(), L, "key", ks.key.data(), ks.key.size());
        ks.iv.resize(s->getIVLength());
        HKDF_expand_label(hash, ks.secret.data(), L, "iv", ks.iv.data(), ks.iv.size());
    }
}

// ---- TLS 1.0 to 1.2

void TLSSecurityParameters::P_hash(LvHashAlgo hash, const unsigned char* secret, std::size_t secretLength,
                                   const unsigned char* seed, std::size_t seedLength, unsigned char* out,
                                   std::size_t outLength)
{
    guarded([&] {
        LvHmac mac(hash);
        mac.setKey(secret, static_cast<unsigned>(secretLength));
        const std::size_t n = mac.getMacOctets();
        Scratch a(n), block(n);
        // A(1) = HMAC(secret, seed)
        mac.process(seed, static_cast<unsigned>(seedLength));
        mac.getMac(static_cast<unsigned>(n), a.data());
        for (std::size_t done = 0; done < outLength;) {
            mac.init();
            mac.step(a.data(), static_cast<unsigned>(n));
            mac.step(seed, static_cast<unsigned>(seedLength));
            mac.finish();
            mac.getMac(static_cast<unsigned>(n), block.data());
            const std::size_t take = std::min(n, outLength - done);
            std::memcpy(out + done, block.data(), take);
            done += take;
            if (done < outLength) {
                mac.process(a.data(), static_cast<unsigned>(n));
                mac.getMac(static_cast<unsigned>(n), a.data());
            }
        }
    });
}

namespace {

std::vector<unsigned char> labelAndSeed(const std::string& label, const unsigned char* seed, std::size_t seedLength)
{
    std::vector<unsigned char> s(label.begin(), label.end());
    if (seedLength)
        s.insert(s.end(), seed, seed + seedLength);
    return s;
}

}  // namespace

void TLSSecurityParameters::PRF(const unsigned char* secret, std::size_t secretLength, const std::string& label,
                                const unsigned char* seed, std::size_t seedLength, unsigned char* out,
                                std::size_t outLength)
{
    const std::vector<unsigned char> ls = labelAndSeed(label, seed, seedLength);
    const std::size_t half = (secretLength + 1) / 2;
    Scratch sha1Part(outLength);
    P_hash(LV_HASH_DHF_ALGO_MD5, secret, half, ls.data(), ls.size(), out, outLength);
    P_hash(LV_HASH_DHF_ALGO_SHA1, secret + (secretLength - half), half, ls.data(), ls.size(), sha1Part.data(),
           outLength);
    for (std::size_t i = 0; i < outLength; ++i)
        out[i] ^= sha1Part.data()[i];
}

void TLSSecurityParameters::PRF_hash(LvHashAlgo hash, const unsigned char* secret, std::size_t secretLength,
                                     const std::string& label, const unsigned char* seed, std::size_t seedLength,
                                     unsigned char* out, std::size_t outLength)
{
    // Suites with SHA-1 as their MAC hash use the SHA-256 PRF of TLS 1.2.
    if (hash == LV_HASH_DHF_ALGO_SHA1)
        hash = LV_HASH_DHF_ALGO_SHA256;
    const std::vector<unsigned char> ls = labelAndSeed(label, seed, seedLength);
    P_hash(hash, secret, secretLength, ls.data(), ls.size(), out, outLength);
}

void TLSSecurityParameters::computeMasterSecret(const unsigned char* premaster, std::size_t length, LvHashAlgo hash)
{
    if (session.version == TLS_VERSION_34)
        throw ZirizException("w tej wersji tego sie nie robi");
    if (session.extendedMasterSecret) {
        // RFC 7627: the seed is the session hash, the transcript up to and
        // including the ClientKeyExchange, with the PRF's hash (MD5 and SHA-1
        // side by side before TLS 1.2).
        unsigned char sessionHash[48];
        std::size_t n = 0;
        if (session.version == TLS_VERSION_33) {
            if (hash == LV_HASH_DHF_ALGO_SHA384) {
                getHandshakeHashSha384(sessionHash);
                n = 48;
            } else {
                getHandshakeHashSha256(sessionHash);
                n = 32;
            }
            PRF_hash(hash, premaster, length, "extended master secret", sessionHash, n, session.masterSecret, 48);
        } else {
            getHandshakeHashMd5(sessionHash);
            getHandshakeHashSha1(sessionHash + 16);
            n = 36;
            PRF(premaster, length, "extended master secret", sessionHash, n, session.masterSecret, 48);
        }
        return;
    }
    unsigned char seed[64];
    std::memcpy(seed, clientRandom, 32);
    std::memcpy(seed + 32, serverRandom, 32);
    if (session.version == TLS_VERSION_33)
        PRF_hash(hash, premaster, length, "master secret", seed, 64, session.masterSecret, 48);
    else
        PRF(premaster, length, "master secret", seed, 64, session.masterSecret, 48);
}

void TLSSecurityParameters::computeKeySet(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read)
{
    if (session.version == TLS_VERSION_34)
        computeKeySetTLS13(write, read);
    else if (session.version == TLS_VERSION_31)
        computeKeySetTLS10(write, read);
    else
        computeKeySetTLS11(write, read);
}

void TLSSecurityParameters::computeKeySetTLS10(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read)
{
    const std::size_t M = read->getMacLength(), K = read->getKeyLength(), V = read->getIVLength();
    unsigned char seed[64];
    std::memcpy(seed, serverRandom, 32);
    std::memcpy(seed + 32, clientRandom, 32);
    Scratch block(2 * (M + K + V));
    PRF(session.masterSecret, 48, "key expansion", seed, 64, block.data(), block.size());
    TLSKeySet& c = (connectionEnd == TLS_END_CLIENT ? write : read)->keySet;
    TLSKeySet& s = (connectionEnd == TLS_END_CLIENT ? read : write)->keySet;
    const unsigned char* p = block.data();
    c.secret.assign(p, p + M);
    s.secret.assign(p + M, p + 2 * M);
    p += 2 * M;
    c.key.assign(p, p + K);
    s.key.assign(p + K, p + 2 * K);
    p += 2 * K;
    c.iv.assign(p, p + V);
    s.iv.assign(p + V, p + 2 * V);
}

void TLSSecurityParameters::computeKeySetTLS11(TLSCipherSuiteBase* write, TLSCipherSuiteBase* read)
{
    const bool aead = read->getSymmetricCipherType() == CIPHER_TYPE_AEAD;
    const std::size_t M = read->getMacLength(), K = read->getKeyLength(), A = aead ? read->getIVLength() : 0;
    const std::size_t F = aead ? read->getIVFixedLength() : 0, X = aead ? read->getIVExplicitLength() : 0;
    unsigned char seed[64];
    std::memcpy(seed, serverRandom, 32);
    std::memcpy(seed + 32, clientRandom, 32);
    Scratch block(2 * (M + K + A));
    if (session.version == TLS_VERSION_33)
        PRF_hash(read->getHash(), session.masterSecret, 48, "key expansion", seed, 64, block.data(), block.size());
    else
        PRF(session.masterSecret, 48, "key expansion", seed, 64, block.data(), block.size());
    TLSKeySet& c = (connectionEnd == TLS_END_CLIENT ? write : read)->keySet;
    TLSKeySet& s = (connectionEnd == TLS_END_CLIENT ? read : write)->keySet;
    const unsigned char* p = block.data();
    c.secret.assign(p, p + M);
    s.secret.assign(p + M, p + 2 * M);
    p += 2 * M;
    c.key.assign(p, p + K);
    s.key.assign(p + K, p + 2 * K);
    p += 2 * K;
    c.iv.clear();
    s.iv.clear();
    c.fixedIV.clear();
    s.fixedIV.clear();
    c.explicitIV.clear();
    s.explicitIV.clear();
    if (aead) {
        c.fixedIV.assign(p, p + F);
        c.buidIVForGcm();
        s.fixedIV.assign(p + F, p + 2 * F);
        s.buidIVForGcm();
        p += 2 * F;
        c.explicitIV.assign(p, p + X);
        c.buidIVForGcm();
        s.explicitIV.assign(p + X, p + 2 * X);
        s.buidIVForGcm();
    }
}

void TLSSecurityParameters::computeVerifyData(TLSConnectionEnd end, TLSCipherSuiteBase* suite, unsigned char* out,
                                              std::size_t outLength, LvHashAlgo hash)
{
    const char* label = end == TLS_END_CLIENT ? "client finished" : "server finished";
    unsigned char digest[64];
    if (session.version == TLS_VERSION_34) {
        const std::size_t n = tls13Transcript(hash, digest);
        const TLSKeySet& ks = suite->keySet;
        Scratch finishedKey(outLength);
        HKDF_expand_label(hash, ks.secret.data(), ks.secret.size(), "finished", finishedKey.data(), outLength);
        try {
            hmac(hash, finishedKey.data(), outLength, digest, n, out, outLength);
        } catch (const LvException&) {
            throw ZirizException("TLSSecurityParameters::computeVerifyData. TLS 1.3 blad obliczania HMAC");
        }
    } else if (session.version == TLS_VERSION_33) {
        std::size_t n;
        if (hash == LV_HASH_DHF_ALGO_SHA384) {
            getHandshakeHashSha384(digest);
            n = 48;
        } else {
            getHandshakeHashSha256(digest);
            n = 32;
        }
        PRF_hash(hash, session.masterSecret, 48, label, digest, n, out, outLength);
    } else {
        getHandshakeHashMd5(digest);
        getHandshakeHashSha1(digest + 16);
        PRF(session.masterSecret, 48, label, digest, 36, out, outLength);
    }
}

}  // namespace TLSAPI
